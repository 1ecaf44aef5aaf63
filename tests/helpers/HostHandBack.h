#pragma once

#include "plugin/TarrowinProcessor.h"

#include <utility>
#include <vector>

namespace testrig
{
// What a VST3 host does with every value the processor announces: it records the edit and hands
// it back in the next audio block, as a point at offset 0 that the changed client passes to the
// automation sink, then through the stock handling, which sets the parameter only when it
// differs. Call handBack() right before each processBlock of the processor.
class HostHandBack : private juce::AudioProcessorListener
{
public:
    explicit HostHandBack (TarrowinProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostHandBack() override { processor.removeListener (this); }

    void handBack()
    {
        processor.beginAutomationBlock();

        auto edits = std::exchange (pending, {});
        const juce::ScopedValueSetter<bool> inBlock (handingBack, true);

        for (const auto& [index, value] : edits)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
            if (parameter == nullptr)
                continue;

            const auto id = parameter->getParameterID();
            if (id == "section")
                processor.addSectionPoint (0, value);
            else if (id.startsWith ("offset_"))
                processor.addOffsetPoint ((int) (id.getLastCharacter() - 'A'), 0, value);

            if (parameter->getValue() != value)
                parameter->setValueNotifyingHost (value);
        }
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // A value the host sets itself is not sent back to it.
        if (! handingBack)
            pending.emplace_back (index, value);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    TarrowinProcessor& processor;
    std::vector<std::pair<int, float>> pending;
    bool handingBack = false;
};
} // namespace testrig
