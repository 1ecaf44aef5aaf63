#pragma once

// The objects the view host lends a plug-in through the raw VST3 interfaces besides those every
// host here lends (Vst3Host.h): a block's parameter changes, a recorder of the controller's
// edits, and the frame of a plug-in window. They live as long as the plug-in may use them, so
// their reference counts own nothing.

#include "HostRunLoop.h"
#include "Vst3Host.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trw::viewhost
{
namespace vst = Steinberg::Vst;

using Steinberg::int32;
using Steinberg::kInvalidArgument;
using Steinberg::kNoInterface;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using vst3::answerQuery;
using vst3::HostApplication;
using vst3::MemoryStream;
using vst3::sameIid;

// One point per parameter at the block's start: a value set between two blocks.
class PointQueue final : public vst::IParamValueQueue
{
public:
    PointQueue (vst::ParamID id, vst::ParamValue v) : parameterId (id), value (v) {}

    vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kResultFalse;

        sampleOffset = 0;
        pointValue = value;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, vst::ParamValue, int32&) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        return answerQuery<vst::IParamValueQueue> (this, queried, vst::IParamValueQueue_iid, obj);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    vst::ParamID parameterId;
    vst::ParamValue value;
};

class BlockChanges final : public vst::IParameterChanges
{
public:
    // A later value of the same parameter replaces the earlier one.
    void set (vst::ParamID id, vst::ParamValue value)
    {
        for (auto& queue : queues)
        {
            if (queue.getParameterId() == id)
            {
                queue = PointQueue (id, value);
                return;
            }
        }

        queues.emplace_back (id, value);
    }

    void clear() { queues.clear(); }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    // The plug-in's output changes are not read back.
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        return answerQuery<vst::IParameterChanges> (this, queried, vst::IParameterChanges_iid, obj);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<PointQueue> queues;
};

struct Edit
{
    const char* kind;
    vst::ParamID id;
    vst::ParamValue value;
};

//==============================================================================
// What the controller tells its host. Edits also reach the processor in its next block, as in
// a DAW, so the plug-in's own knobs are heard.
class EditRecorder final : public vst::IComponentHandler
{
public:
    using Forward = std::function<void (vst::ParamID, vst::ParamValue)>;

    explicit EditRecorder (Forward forwardToProcessor) : forward (std::move (forwardToProcessor)) {}

    tresult PLUGIN_API beginEdit (vst::ParamID id) override
    {
        record ({ "begin", id, 0.0 });
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (vst::ParamID id, vst::ParamValue value) override
    {
        record ({ "perform", id, value });
        forward (id, value);
        return kResultOk;
    }

    tresult PLUGIN_API endEdit (vst::ParamID id) override
    {
        record ({ "end", id, 0.0 });
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        return answerQuery<vst::IComponentHandler> (this, queried, vst::IComponentHandler_iid, obj);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Edit> recorded() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return edits;
    }

private:
    void record (const Edit& edit)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        edits.push_back (edit);
    }

    Forward forward;
    mutable std::mutex mutex;
    std::vector<Edit> edits;
};

//==============================================================================
// The host's side of a plug-in window: resizes the X window when the plug-in asks, and lends
// the run loop the plug-in's events and timers run on.
class Frame final : public Steinberg::IPlugFrame
{
public:
    Frame (Display* d, Window w, HostRunLoop& loopToLend) : display (d), window (w), loop (loopToLend) {}

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
            return kInvalidArgument;

        XResizeWindow (display, window, (unsigned int) newSize->getWidth(), (unsigned int) newSize->getHeight());
        XSync (display, False);
        waitForSize (newSize->getWidth(), newSize->getHeight());
        view->onSize (newSize);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (sameIid (queried, Steinberg::Linux::IRunLoop::iid))
        {
            *obj = static_cast<Steinberg::Linux::IRunLoop*> (&loop);
            return kResultOk;
        }

        return answerQuery<Steinberg::IPlugFrame> (this, queried, Steinberg::IPlugFrame::iid, obj);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Under a window manager the resize is only a request, granted a little later; the view is
    // told its new size once the window has it, as a DAW does on the configure notice. A manager
    // that refuses the size leaves the view to follow what it was asked for.
    void waitForSize (int width, int height)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            XWindowAttributes attributes {};
            if (! XGetWindowAttributes (display, window, &attributes) || (attributes.width == width && attributes.height == height))
                return;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    Display* display;
    Window window;
    HostRunLoop& loop;
};

} // namespace trw::viewhost
