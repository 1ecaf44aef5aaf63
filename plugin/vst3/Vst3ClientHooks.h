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
