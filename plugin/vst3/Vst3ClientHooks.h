#pragma once

// What the plug-in adds to the framework's VST3 client. Included by the patched client only, in
// the one translation unit that also compiles the VST3 SDK's interface ids. That unit defines
// Component as a macro for older plug-in code; our headers name juce::Component themselves.

#pragma push_macro ("Component")
#undef Component

#include "plugin/TarrowinProcessor.h"
#include "plugin/vst3/ChunkTrailer.h"
#include "plugin/vst3/ClickFocus.h"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

namespace Steinberg
{
// Lets a host learn which classes this plug-in replaces. The bundled SDK predates it, so it is
// declared here from its published interface.
class IPluginCompatibility : public FUnknown
{
public:
    // Writes a UTF-8 JSON array of {"New": class id, "Old": [class ids]} records.
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;

    static const FUID iid;
};

DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)
DEF_CLASS_IID (IPluginCompatibility)
} // namespace Steinberg

namespace trw::vst3
{
inline trw::SectionAutomationSink* sinkOf (juce::AudioProcessor* processor)
{
    return TarrowinProcessor::asSectionAutomationSink (processor);
}

// [audio thread] Before the block's parameter changes are read.
inline void beginAutomationBlock (juce::AudioProcessor* processor)
{
    if (auto* sink = sinkOf (processor))
        sink->beginAutomationBlock();
}

// [audio thread] Every point of `section` and `offset_A`..`offset_P` reaches the processor at
// its sample offset; the stock code then applies the last point as usual.
inline void forwardAutomationPoints (juce::AudioProcessor* processor, juce::AudioProcessorParameter& parameter,
                                     Steinberg::Vst::IParamValueQueue& queue)
{
    auto* sink = sinkOf (processor);
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter);

    if (sink == nullptr || withId == nullptr)
        return;

    const auto& id = withId->paramID;
    const bool isSection = id == "section";
    const bool isOffset = ! isSection && id.startsWith ("offset_");

    if (! isSection && ! isOffset)
        return;

    const auto sectionIndex = (int32_t) (id.getLastCharacter() - 'A');
    const auto numPoints = queue.getPointCount();

    for (Steinberg::int32 j = 0; j < numPoints; ++j)
    {
        Steinberg::int32 offset = 0;
        Steinberg::Vst::ParamValue value = 0.0;

        if (queue.getPoint (j, offset, value) != Steinberg::kResultTrue)
            continue;

        if (isSection)
            sink->addSectionPoint (offset, (float) value);
        else
            sink->addOffsetPoint (sectionIndex, offset, (float) value);
    }
}

// [host UI thread] The edit controller's IAutomationState.
inline void forwardAutomationState (juce::AudioProcessor* processor, Steinberg::int32 state)
{
    if (auto* sink = sinkOf (processor))
        sink->setHostAutomationState (state);
}

inline void markClickFocus (juce::Component& contentWrapper)
{
    contentWrapper.getProperties().set (trwVst3ClickFocus, true);
}

// [host UI thread] IPlugView::onKeyDown: hosts that keep the keyboard for their own window hand
// keys over this way. The view takes them only while it holds the keyboard (a text field, a
// popup or question the user goes through with keys), and only the keys it uses there; any
// other key goes back to the host, so its shortcuts (space for play) keep working.
inline Steinberg::tresult forwardKeyDown (juce::Component* view, HostKeyPresses& presses, Steinberg::char16 key,
                                          Steinberg::int16 keyCode, Steinberg::int16 modifiers)
{
    if (view == nullptr)
        return Steinberg::kResultFalse;

    const auto keyPress = keyPressFromHost ((char16_t) key, keyCode, modifiers);
    return presses.press (*view, juce::Component::getCurrentlyFocusedComponent(), keyPress) ? Steinberg::kResultTrue
                                                                                           : Steinberg::kResultFalse;
}

#if JUCE_LINUX || JUCE_BSD
// Gives the keyboard back to the host's window when typing in the view ends. A Linux host embeds
// the view's own X window, and a click into a text field moves the X input focus there: the only
// way keys reach the field in a host that hands none over through the view. Left there, the
// host's shortcuts (space for play) would reach it after Return only as keys the view passes on
// (juce_gui_basics.patch), and its own window would not be the one typed into.
class HostKeyboardReturn : private juce::FocusChangeListener
{
public:
    HostKeyboardReturn (juce::Component& viewToWatch, void* hostWindowHandle)
        : view (viewToWatch), hostWindow ((::Window) (juce::pointer_sized_uint) hostWindowHandle)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~HostKeyboardReturn() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        // Typing goes on while the focus moves from a field to the next one of a form, to a
        // popup's button or to the question that Return in a field asked.
        const auto wasTyping = std::exchange (typing, keyboardBelongsToView (view, focused));

        // Only the end of typing with the keyboard still on the view: a click into the host's
        // window already took the keyboard back, and a click on a control of the view keeps it.
        auto* peer = view.getPeer();
        if (! wasTyping || typing || peer == nullptr || ! peer->isFocused())
            return;

        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const auto host = clientWindowOf (display, hostWindow);

        if (display == nullptr || host == 0)
            return;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSetInputFocus (display, host, RevertToParent, CurrentTime);
    }

    // The host's top-level window that the window manager manages (it carries WM_STATE), or the
    // outermost one below the screen's root when no window manager runs.
    static ::Window clientWindowOf (::Display* display, ::Window window)
    {
        if (display == nullptr || window == 0)
            return 0;

        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto wmState = x11->xInternAtom (display, "WM_STATE", True);

        for (;;)
        {
            if (wmState != 0)
            {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, remaining = 0;
                unsigned char* data = nullptr;
                const auto found = x11->xGetWindowProperty (display, window, wmState, 0, 0, False, AnyPropertyType, &type,
                                                            &format, &items, &remaining, &data)
                                       == Success
                                   && type != 0;
                if (data != nullptr)
                    x11->xFree (data);

                if (found)
                    return window;
            }

            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (x11->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                x11->xFree (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }

    juce::Component& view;
    const ::Window hostWindow;
    bool typing = false;
};
#endif

// [host UI thread] IPlugView::onKeyUp: the release belongs to whoever took the press.
inline Steinberg::tresult forwardKeyUp (HostKeyPresses& presses, Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers)
{
    return presses.release (keyPressFromHost ((char16_t) key, keyCode, modifiers)) ? Steinberg::kResultTrue
                                                                                   : Steinberg::kResultFalse;
}

// The component class id as a host writes class ids: the four words in hexadecimal.
inline std::string classIdText (const Steinberg::TUID cid)
{
    char text[33] {};
    Steinberg::FUID::fromTUID (cid).toString (text);
    return text;
}

// Answers IPluginCompatibility: this plug-in replaces no other class.
class PluginCompatibility : public Steinberg::IPluginCompatibility
{
public:
    explicit PluginCompatibility (std::string componentClassId) : componentId (std::move (componentClassId)) {}
    virtual ~PluginCompatibility() = default;

    Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) override
    {
        if (stream == nullptr)
            return Steinberg::kInvalidArgument;

        const auto json = "[{\"New\":\"" + componentId + "\",\"Old\":[]}]";
        Steinberg::int32 written = 0;
        const auto result = stream->write (const_cast<char*> (json.data()), (Steinberg::int32) json.size(), &written);

        return result == Steinberg::kResultOk && written == (Steinberg::int32) json.size() ? Steinberg::kResultOk
                                                                                           : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID targetIid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (targetIid, Steinberg::IPluginCompatibility::iid)
            || Steinberg::FUnknownPrivate::iidEqual (targetIid, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::IPluginCompatibility*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

private:
    std::atomic<Steinberg::uint32> references { 1 };
    std::string componentId;
};
} // namespace trw::vst3

#pragma pop_macro ("Component")
