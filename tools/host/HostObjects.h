#pragma once

// The objects a host lends a plug-in through the raw VST3 interfaces: its name, a block's
// parameter changes, a recorder of the controller's edits, and the frame of a plug-in window.
// They live as long as the plug-in may use them, so their reference counts own nothing.

#include <juce_core/juce_core.h>

#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include "HostRunLoop.h"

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

inline bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

template <typename Interface, typename Object>
tresult answerQuery (Object* object, const Steinberg::TUID queried, const Steinberg::TUID interfaceIid, void** obj)
{
    if (sameIid (queried, interfaceIid) || sameIid (queried, Steinberg::FUnknown_iid))
    {
        *obj = static_cast<Interface*> (object);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

class HostApplication final : public vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (vst::String128 name) override
    {
        const auto text = juce::String ("Ostrevan view host").toUTF16();
        std::memset (name, 0, sizeof (vst::String128));
        std::memcpy (name, text.getAddress(), sizeof (Steinberg::char16) * juce::jmin ((size_t) 127, text.length()));
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        // Component and controller are connected directly, so no messages need allocating.
        *obj = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        return answerQuery<vst::IHostApplication> (this, queried, vst::IHostApplication_iid, obj);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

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
// A stream in memory, as a DAW hands a plug-in to save its state into.
class MemoryStream final : public Steinberg::IBStream
{
public:
    const juce::MemoryBlock& getData() const noexcept { return data; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;

        const auto count = juce::jmin (juce::jmax ((Steinberg::int64) data.getSize() - position, (Steinberg::int64) 0),
                                       (Steinberg::int64) numBytes);

        std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;

        if ((size_t) position + (size_t) numBytes > data.getSize())
            data.setSize ((size_t) position + (size_t) numBytes, true);

        data.copyFrom (buffer, (size_t) position, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? (Steinberg::int64) data.getSize() : 0;

        if ((mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd) || base + pos < 0)
            return kInvalidArgument;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        return answerQuery<Steinberg::IBStream> (this, queried, Steinberg::IBStream_iid, obj);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    juce::MemoryBlock data;
    Steinberg::int64 position = 0;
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
