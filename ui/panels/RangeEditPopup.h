#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

// A number typed into a popup's field: an optional sign, digits and one decimal point, read up to
// the first character that does not fit. Text without such a leading number (empty, "-", ".",
// "--", "+.", a letter) gives nothing, so the caller keeps its value instead of taking 0.
std::optional<float> parseNumber (const juce::String& text);

// The edit popups' title height: one line of the title's font for its language, at 12 points.
int popupTitleHeight (const juce::String& title);

// The edit popups' face: the field colour inside a 1 px border, and the title centred in its
// bounds.
void paintPopupFrame (juce::Graphics& g, const juce::Component& popup, const juce::String& title,
                      juce::Rectangle<int> titleBounds);

// The call-out popup that edits a displayed range (min and max), and for the spectrum its tilt
// and smoothing. It only edits text: OK hands the values to the callbacks and closes it.
class RangeEditPopup : public juce::Component
{
public:
    // Title, min label, max label, Reset, Cancel, OK, unit.
    using Texts = std::array<juce::String, 7>;
    using AutoProvider = std::function<std::optional<std::pair<float, float>> (float tiltDbPerOct)>;

    // Smoothing is a fraction (0.5 is 50 %); an absent tilt or smoothing hides its row.
    RangeEditPopup (float min, float max, float defaultMin, float defaultMax, const Texts& texts,
                    std::optional<float> tiltDbPerOct, std::optional<float> smoothing);
    ~RangeEditPopup() override;

    std::function<void (float min, float max)> onApply;
    std::function<void (float tiltDbPerOct)> onTilt;
    std::function<void (float smoothing)> onSmoothing;

    // Shows the AUTO button, enabled when the provider has a range for the initial tilt.
    void setAutoProvider (AutoProvider provider);

    // Whole numbers without a decimal, anything else with one: 2.96 gives "3", 4.5 gives "4.5".
    static juce::String formatValue (float value);

    int preferredHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The look of the edit popups' buttons: square faces, text in the font for its language.
    class PopupBtnLF : public FlatLookAndFeel
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

private:
    Texts texts;
    float initialMin;
    float initialMax;
    float defaultMin;
    float defaultMax;
    AutoProvider autoProvider;

public:
    juce::TextButton autoButton { "AUTO" };

private:
    std::optional<float> tilt;

public:
    juce::TextEditor tiltEditor;

private:
    juce::Rectangle<int> tiltLabelBounds, tiltUnitBounds;
    std::optional<float> smoothing;

public:
    juce::TextEditor smoothingEditor;

private:
    juce::Rectangle<int> smoothingLabelBounds, smoothingUnitBounds;
    // Declared before the buttons, so it outlives them.
    PopupBtnLF buttonLF;

public:
    juce::TextEditor minEditor;
    juce::TextEditor maxEditor;
    juce::TextButton resetButton;
    juce::TextButton cancelButton;
    juce::TextButton okButton;

private:
    juce::Rectangle<int> titleBounds, minLabelBounds, maxLabelBounds, minUnitBounds, maxUnitBounds;

    void setUpField (juce::TextEditor& editor, float value);
    void reset();
    void apply();
    void proposeAutoRange();
    float tiltForAuto() const;
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeEditPopup)
};
