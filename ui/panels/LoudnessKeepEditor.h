#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class TarrowinProcessor;

// The Loudness Keep panel, which replaces the VOCAL panel while the instance keeps one target.
// It has no timer: the window creates it, lays it out and refreshes it on its own tick, and each
// of its actions refreshes it once more so the answer shows at once.
class LoudnessKeepEditor : public juce::Component
{
public:
    explicit LoudnessKeepEditor (TarrowinProcessor& processor);
    ~LoudnessKeepEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // [message thread] Brings every control, the status text and the graph up to date.
    void refresh();

    // "--" for no level, else one decimal.
    static juce::String formatLufs (float lufs);

    // The graph's value <-> pixel mapping, so tests need no render.
    struct GraphScale
    {
        float topLufs = 0.0f;
        float bottomLufs = 0.0f;
        juce::Rectangle<float> plot;

        float yFor (float lufs) const noexcept;
        float xFor (int index, int count) const noexcept;
    };

    GraphScale graphScale() const;

    struct GraphPoint
    {
        float inputLufs = -120.0f;
        float targetLufs = -120.0f;
        float outputLufs = -120.0f;
    };

    TarrowinProcessor& processor;

    // The target's slider, whose text box keeps the target when the typed text holds no number:
    // the framework would read such a text as 0 LUFS.
    class TargetField : public juce::Slider
    {
    public:
        double getValueFromText (const juce::String& text) override;
    };

    TargetField targetField;
    juce::TextButton learnButton, cancelButton, sectionLevelButton, setButton, holdButton, bypassButton;
    std::array<juce::TextButton, 3> speedButtons;

    const juce::String& getStatusText() const noexcept { return statusText; }
    const std::vector<GraphPoint>& getGraphPoints() const noexcept { return graphPoints; }
    juce::Rectangle<int> getGraphBox() const noexcept { return graphBox; }

    // How long without an audio block, past a minimum, counts as no audio.
    static constexpr double minimumSilenceSeconds = 0.5;
    static constexpr int historySize = 300;

private:
    bool audioPresent() const;
    void updateStatusText (bool audio);
    void copyHistory();
    void paintReadouts (juce::Graphics& g);
    void paintSettingsCard (juce::Graphics& g);
    void paintGraph (juce::Graphics& g);

    juce::Rectangle<int> titleBox, subtitleRow, readoutRow, settingsCard, statusRow, graphBox;
    juce::String statusText;
    std::vector<GraphPoint> graphPoints;
    bool targetDragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessKeepEditor)
};
