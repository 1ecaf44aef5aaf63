#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class TarrowinProcessor;

// The plug-in window. The host opens and closes it; its tabs, sidebar, meters and charts are
// built into this class as they arrive.
class TarrowinEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 972;
    static constexpr int baseHeight = 612;

    explicit TarrowinEditor (TarrowinProcessor& processor);
    ~TarrowinEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // A transparent area that reports presses to its owner.
    class ClickCatcher : public juce::Component
    {
    public:
        std::function<void (const juce::MouseEvent&)> callback;

        void mouseDown (const juce::MouseEvent& event) override
        {
            if (callback != nullptr)
                callback (event);
        }
    };

private:
    TarrowinProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarrowinEditor)
};
