#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's base look-and-feel: the theme colours, JetBrains Mono for every font without a
// typeface of its own, flat buttons and a white tooltip box in the Japanese font. Every other
// look-and-feel of the window derives from it; none of them holds state or colours of its own.
class FlatLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FlatLookAndFeel();
    ~FlatLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label& label) override;

    // A slider's text box holds the keys for its slider (they move it) and shows the slider's mark.
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    // The keyboard focus mark of a control that takes arrow keys: a thin accent outline on its
    // bounds, on the slider as a whole when its text box holds the focus.
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component& component) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    // The control whose mark shows while `focused` holds the keys.
    static juce::Component* markedControl (juce::Component& focused);
    juce::TextLayout layoutTooltip (const juce::String& text, float maximumWidth);

    juce::Typeface::Ptr monoRegular;
    juce::Typeface::Ptr monoBold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatLookAndFeel)
};
