#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The vertical level meters of the window: a filled column on a display range with the level as a
// number above it, marker and target lines, two faint peak columns, 6 dB ticks and an optional
// scale. The bars read nothing themselves: their owner writes the fields (repainting only when a
// value changed) and reacts to the callbacks.
namespace trw::ui
{
// One label of the scale column, in the order the labels are placed.
struct MeterScaleLabel
{
    float value = 0.0f;
    juce::String text;
    float y = 0.0f; // centre of the label, where the value lies on the column
};

// The scale labels a column shows: max, min, -18 and the 6 dB steps, each kept only when it lies
// at least 11 px from every label placed before it. A range that is not finite or narrower than
// 1 dB is taken as -36..0.
std::vector<MeterScaleLabel> meterScaleLabels (float rangeMin, float rangeMax, float columnTop, float columnHeight);

// The number above the column and the font height it is drawn at in a bar of that width.
struct MeterNumber
{
    juce::String text;
    float fontHeight = 15.0f;
};

MeterNumber meterNumber (float level, float areaWidth);

// Paints a whole bar into the area. A fill colour whose ARGB value is 0 counts as none given
// (drawn in the meter green); levels at or below -119 (marker, target, peaks) and at or below
// -150 (reference) are not drawn.
void drawMeterBar (juce::Graphics& g, juce::Rectangle<float> area, float level, float fillAlpha, int kind,
                   float referenceLevel, float markerLevel, float targetLevel, bool targetLineWanted, bool showScale,
                   const juce::String& caption, juce::Colour fillColour, juce::Colour referenceColour,
                   juce::Colour targetColour, juce::Colour markerColour, bool scaleOnRight, float peakLeft,
                   float peakRight, float barWidth, float rangeMin, float rangeMax);
} // namespace trw::ui

class MeterBarBase : public juce::Component
{
public:
    MeterBarBase();
    ~MeterBarBase() override;

    std::function<void (bool shiftDown)> onClick;
    std::function<void (bool inside)> onHover;

    float markerLevel = -200.0f;
    float targetLevel = -200.0f;
    float peakLeft = -120.0f;
    float peakRight = -120.0f;
    float barWidth = 0.0f; // 0 or less: 30 px
    float rangeMin = -36.0f;
    float rangeMax = 0.0f;
    // Clicks closer than this to the left or right edge go to whatever lies behind the bar.
    int hitInset = 0;
    juce::String label; // stored only
    juce::String caption;
    int kind = 0; // 0 normal, 1 highlighted, 2 skipped
    bool showScale = false;

    void setLabelText (const juce::String& text);
    void setCaptionText (const juce::String& text);

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBarBase)
};

// The vocal's bar: the level after the gain, with the level before it as a reference segment and
// the scale on the right.
class VocalMeterBar : public MeterBarBase
{
public:
    VocalMeterBar();
    ~VocalMeterBar() override;

    float referenceLevel = -120.0f;
    float level = -120.0f;
    juce::Colour markerColour { juce::Colours::white };
    juce::Colour barColour;
    bool hasBarColour = false;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalMeterBar)
};

// The INST's bar: one level, a target line, the scale on the left.
class InstMeterBar : public MeterBarBase
{
public:
    InstMeterBar();
    ~InstMeterBar() override;

    float level = -120.0f;
    juce::Colour barColour { 0xff8f9994 };

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstMeterBar)
};
