/*
 * Implements the range edit popup and the helpers both edit popups share: number parsing, title
 * height and frame painting. The constructor fills each field from formatValue, and the optional
 * tilt and smoothing rows exist only when their values were given. The AUTO row exists only once
 * setAutoProvider has set a provider, and preferredHeight and resized both follow which rows
 * exist. OK parses every field, falling back to the value the popup opened with, calls onApply,
 * onTilt and onSmoothing in that order, and then dismisses the call-out box unless a callback
 * already destroyed the popup.
 */
#include "ui/panels/RangeEditPopup.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>

// Both edit popups share this file's number rules and button look. Nothing here applies a value
// before OK: Reset and AUTO only rewrite the fields.

namespace
{
// The popup's fixed width. columnsFor splits it into three columns for the label, field and unit
// rows and for the button row.
constexpr int popupWidth = 232;
constexpr int margin = 12;
constexpr int columnGap = 6;
constexpr int rowHeight = 26;
constexpr int rowGap = 6;
constexpr int buttonRowHeight = 28;
constexpr int maxFieldCharacters = 6;

// Title, min row, max row, the gaps and the button row, without the title's own height.
constexpr int heightWithEveryRow = 238;
// The full height is 238: the top margin and the margin under the title (12 each), the min and max
// rows with their gap (58), the tilt and smoothing rows (32 each), a margin (12), the AUTO row
// with its margin (40), the button row (28) and a bottom margin (12). An absent row subtracts
// exactly its own share.
constexpr int tiltRowHeight = rowGap + rowHeight;
constexpr int smoothingRowHeight = rowGap + rowHeight;
// The AUTO button's row plus the margin resized leaves below it before the Reset, Cancel and OK
// row.
constexpr int autoRowHeight = buttonRowHeight + margin;

// Reset writes these into the tilt and smoothing fields. Smoothing is in percent here because its
// field shows percent, not the fraction the constructor receives.
constexpr float resetTiltDbPerOct = 4.5f;
constexpr float resetSmoothingPercent = 50.0f;

// k is the width of the first two columns, x1 to x3 are their left edges, and thirdWidth takes
// whatever integer division left over.
struct Columns
{
    int k, x1, x2, x3, thirdWidth;
};

Columns columnsFor (int width)
{
    // The margins come off both sides, and a width below 24 clamps to 0 instead of going negative.
    const auto w = juce::jmax (0, width - 2 * margin);
    // At the popup's 232 px: w = 208, k = (208 - 12) / 3 = 65, so x1 = 12, x2 = 83, x3 = 154 and
    // thirdWidth = 208 - 130 - 12 = 66.
    const auto k = (w - 2 * columnGap) / 3;
    return { k, margin, margin + k + columnGap, margin + 2 * k + 2 * columnGap, w - 2 * k - 2 * columnGap };
}
} // namespace

std::optional<float> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Rejects any character beyond digits, '.', '+' and '-' before scanning, so "1e3" gives
    // nothing. "12-3" passes this check, and the scan below stops at the '-' and reads 12.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+"))
        return std::nullopt;

    // The leading number as the framework reads one; it must hold a digit, or a typo such as
    // "--" would read as 0.
    auto end = 0;
    // Only one leading sign is skipped. In "+-5" the second sign ends the scan with no digits, so
    // it gives nothing.
    if (trimmed[0] == '-' || trimmed[0] == '+')
        ++end;

    auto digits = 0;
    auto seenPoint = false;
    // Stops at a second point or at a sign after the start. For "-3.5.2", end stops at the second
    // '.', and the substring read below is "-3.5".
    for (; end < trimmed.length(); ++end)
    {
        const auto c = trimmed[end];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && ! seenPoint)
            seenPoint = true;
        else
            break;
    }

    if (digits == 0)
        return std::nullopt;

    const auto value = (float) trimmed.substring (0, end).getDoubleValue();
    // A digit string too long for a float reads as infinity, which this check turns into no value.
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

int popupTitleHeight (const juce::String& title)
{
    // Rounded up, so the title row is never shorter than the font's line and the glyphs are not
    // clipped.
    return (int) std::ceil (trw::ui::fontForText (title, 12.0f).getHeight());
}

void paintPopupFrame (juce::Graphics& g, const juce::Component& popup, const juce::String& title,
                      juce::Rectangle<int> titleBounds)
{
    using namespace trw::ui;

    g.fillAll (juce::Colour (colours::field));
    g.setColour (juce::Colour (colours::border));
    g.drawRect (popup.getLocalBounds(), 1);

    drawFittedLine (g, title, fontForText (title, 12.0f), juce::Colour (colours::text), titleBounds,
                    juce::Justification::centred);
}

juce::String RangeEditPopup::formatValue (float value)
{
    const auto rounded = std::round ((double) value);

    // A value within 0.05 of a whole number prints as that integer. The cast also turns -0.04,
    // which rounds to -0.0, into "0" rather than "-0".
    if (std::abs ((double) value - rounded) < 0.05)
        return juce::String ((juce::int64) rounded);

    // Otherwise one decimal is shown: 2.94 gives "2.9".
    return juce::String (value, 1);
}

//==============================================================================
RangeEditPopup::RangeEditPopup (float min, float max, float defaultMinValue, float defaultMaxValue,
                                const Texts& popupTexts, std::optional<float> tiltDbPerOct,
                                std::optional<float> smoothingFraction)
    : texts (popupTexts),
      initialMin (min),
      initialMax (max),
      defaultMin (defaultMinValue),
      defaultMax (defaultMaxValue),
      tilt (tiltDbPerOct),
      smoothing (smoothingFraction)
{
    // Each field shows its starting value through formatValue. Smoothing arrives as a fraction and
    // is shown ×100, so 0.5 shows "50".
    setUpField (minEditor, min);
    setUpField (maxEditor, max);

    if (tilt.has_value())
        setUpField (tiltEditor, *tilt);

    if (smoothing.has_value())
        setUpField (smoothingEditor, *smoothing * 100.0f);

    // The AUTO button is left out of this loop. It is added, and given this look, only by
    // setAutoProvider.
    for (auto* button : { &resetButton, &cancelButton, &okButton })
    {
        addAndMakeVisible (*button);
        button->setLookAndFeel (&buttonLF);
    }

    resetButton.setButtonText (texts[3]);
    cancelButton.setButtonText (texts[4]);
    okButton.setButtonText (texts[5]);

    resetButton.onClick = [this] { reset(); };
    cancelButton.onClick = [this] { close(); };
    okButton.onClick = [this] { apply(); };
    autoButton.onClick = [this] { proposeAutoRange(); };

    // The height here leaves out the AUTO row, because no provider is set yet. setAutoProvider
    // sets the size again.
    setSize (popupWidth, preferredHeight());
}

RangeEditPopup::~RangeEditPopup()
{
    // Clears the look from every button, AUTO included, before buttonLF is destroyed.
    for (auto* button : { &autoButton, &resetButton, &cancelButton, &okButton })
        button->setLookAndFeel (nullptr);
}

void RangeEditPopup::setUpField (juce::TextEditor& editor, float value)
{
    using namespace trw::ui;

    editor.setJustification (juce::Justification::centred);
    // Six characters at most, with no '+' allowed, even though parseNumber would accept one.
    editor.setInputRestrictions (maxFieldCharacters, "0123456789.-");
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (colours::card));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (colours::text));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (colours::border));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (colours::accent));
    editor.applyFontToAllText (dinFont (12.0f));
    editor.setText (formatValue (value), false);
    // A value typed into a field replaces the one it shows, wherever the caret was.
    editor.setSelectAllWhenFocused (true);
    addAndMakeVisible (editor);
}

void RangeEditPopup::setAutoProvider (AutoProvider provider)
{
    autoProvider = std::move (provider);

    if (autoProvider != nullptr)
    {
        addAndMakeVisible (autoButton);
        autoButton.setLookAndFeel (&buttonLF);
        // The enablement is probed once, with the tilt the popup opened with (0 without a tilt
        // row). A tilt typed later is only used when AUTO is pressed.
        autoButton.setEnabled (autoProvider (tilt.value_or (0.0f)).has_value());
    }
    else
    {
        // Clearing the provider takes the button out again.
        removeChildComponent (&autoButton);
    }

    // The AUTO row counts toward the height only while a provider is set, so the size is
    // recomputed either way.
    setSize (getWidth(), preferredHeight());
}

int RangeEditPopup::preferredHeight() const
{
    // With no tilt, no smoothing and no provider: 238 - 32 - 32 - 40 = 134 px plus the title's
    // height.
    return popupTitleHeight (texts[0]) + heightWithEveryRow - (tilt.has_value() ? 0 : tiltRowHeight)
           - (smoothing.has_value() ? 0 : smoothingRowHeight) - (autoProvider != nullptr ? 0 : autoRowHeight);
}

void RangeEditPopup::reset()
{
    // Reset only rewrites the field text. Nothing reaches the callbacks until OK.
    minEditor.setText (formatValue (defaultMin), false);
    maxEditor.setText (formatValue (defaultMax), false);

    if (tilt.has_value())
        tiltEditor.setText (formatValue (resetTiltDbPerOct), false);

    if (smoothing.has_value())
        smoothingEditor.setText (formatValue (resetSmoothingPercent), false);
}

void RangeEditPopup::apply()
{
    // Text that does not parse keeps the value the popup opened with, so a blanked field changes
    // nothing.
    const auto min = parseNumber (minEditor.getText()).value_or (initialMin);
    const auto max = parseNumber (maxEditor.getText()).value_or (initialMax);

    // A callback may take the box, and this popup with it, down.
    const juce::Component::SafePointer<RangeEditPopup> alive (this);

    if (onApply != nullptr)
        onApply (min, max);

    // Checked again after each callback, because any of them may have destroyed the popup.
    if (alive != nullptr && tilt.has_value() && onTilt != nullptr)
        onTilt (parseNumber (tiltEditor.getText()).value_or (*tilt));

    if (alive != nullptr && smoothing.has_value() && onSmoothing != nullptr)
    {
        const auto percent = parseNumber (smoothingEditor.getText());
        // The percent goes back to a fraction: "25" gives 0.25. Unparsable text keeps the opening
        // fraction.
        onSmoothing (percent.has_value() ? *percent * 0.01f : *smoothing);
    }

    if (alive != nullptr)
        close();
}

float RangeEditPopup::tiltForAuto() const
{
    // A tilt typed but not yet applied takes precedence. Without a tilt row the field is empty, so
    // this falls back to 0.
    if (const auto typed = parseNumber (tiltEditor.getText()))
        return *typed;

    return tilt.value_or (0.0f);
}

void RangeEditPopup::proposeAutoRange()
{
    if (autoProvider == nullptr)
        return;

    // A provider that returns no range leaves both fields as they were.
    if (const auto range = autoProvider (tiltForAuto()))
    {
        minEditor.setText (formatValue (range->first), false);
        maxEditor.setText (formatValue (range->second), false);
    }
}

void RangeEditPopup::close()
{
    trw::ui::dismissCallOutBoxOf (*this);
}

//==============================================================================
void RangeEditPopup::resized()
{
    const auto c = columnsFor (getWidth());
    // The width the title and AUTO button span: the popup's width inside both margins.
    const auto w = juce::jmax (0, getWidth() - 2 * margin);
    // Rows come off the top; removeFromTop caps each at what is left.
    auto area = getLocalBounds().withTrimmedTop (margin);

    // Each row puts its label, field and unit into the same three columns, so the rows line up
    // with each other and with the buttons below.
    const auto placeRow = [&] (juce::Rectangle<int>& label, juce::TextEditor& editor, juce::Rectangle<int>& unit)
    {
        const auto row = area.removeFromTop (rowHeight);
        label = { c.x1, row.getY(), c.k, row.getHeight() };
        editor.setBounds (c.x2, row.getY(), c.k, row.getHeight());
        unit = { c.x3, row.getY(), c.thirdWidth, row.getHeight() };
    };

    // The title gets exactly the height preferredHeight counted for it, so the rows below land
    // inside the size set.
    const auto title = area.removeFromTop (popupTitleHeight (texts[0]));
    titleBounds = { margin, title.getY(), w, title.getHeight() };
    area.removeFromTop (margin);

    placeRow (minLabelBounds, minEditor, minUnitBounds);
    area.removeFromTop (rowGap);
    placeRow (maxLabelBounds, maxEditor, maxUnitBounds);

    if (tilt.has_value())
    {
        area.removeFromTop (rowGap);
        placeRow (tiltLabelBounds, tiltEditor, tiltUnitBounds);
    }

    if (smoothing.has_value())
    {
        area.removeFromTop (rowGap);
        placeRow (smoothingLabelBounds, smoothingEditor, smoothingUnitBounds);
    }

    area.removeFromTop (margin);

    // Present only while a provider is set, matching the autoRowHeight that preferredHeight
    // subtracts otherwise.
    if (autoProvider != nullptr)
    {
        const auto row = area.removeFromTop (buttonRowHeight);
        autoButton.setBounds (margin, row.getY(), w, row.getHeight());
        area.removeFromTop (margin);
    }

    // The last row takes the three columns: Reset, Cancel, and OK in the widest column.
    const auto buttons = area.removeFromTop (buttonRowHeight);
    resetButton.setBounds (c.x1, buttons.getY(), c.k, buttons.getHeight());
    cancelButton.setBounds (c.x2, buttons.getY(), c.k, buttons.getHeight());
    okButton.setBounds (c.x3, buttons.getY(), c.thirdWidth, buttons.getHeight());
}

void RangeEditPopup::paint (juce::Graphics& g)
{
    using namespace trw::ui;

    paintPopupFrame (g, *this, texts[0], titleBounds);

    const auto centred = juce::Justification::centred;

    // The min and max labels come from texts and use the font for their language.
    for (const auto& [label, bounds] : { std::pair (texts[1], minLabelBounds), std::pair (texts[2], maxLabelBounds) })
        drawFittedLine (g, label, fontForText (label, 12.0f), juce::Colour (colours::mutedText), bounds, centred);

    // These captions read the same in both languages.
    const auto unitFont = dinFont (12.0f);
    const auto unitColour = juce::Colour (colours::icon);
    // Both rows show the same unit text from texts[6].
    drawFittedLine (g, texts[6], unitFont, unitColour, minUnitBounds, centred);
    drawFittedLine (g, texts[6], unitFont, unitColour, maxUnitBounds, centred);

    if (tilt.has_value())
    {
        // The tilt and smoothing captions and units are fixed text in the DIN font.
        drawFittedLine (g, "TILT", unitFont, unitColour, tiltLabelBounds, centred);
        drawFittedLine (g, "dB/oct", unitFont, unitColour, tiltUnitBounds, centred);
    }

    if (smoothing.has_value())
    {
        drawFittedLine (g, "SMOOTH", unitFont, unitColour, smoothingLabelBounds, centred);
        drawFittedLine (g, "%", unitFont, unitColour, smoothingUnitBounds, centred);
    }
}

//==============================================================================
void RangeEditPopup::PopupBtnLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool isOver, bool isDown)
{
    using namespace trw::ui;

    // Inset by half a pixel, so the 1 px outline falls on whole pixels.
    const auto face = button.getLocalBounds().toFloat().reduced (0.5f);
    // Pressed takes precedence over hover, and hover over the plain face.
    g.setColour (juce::Colour (isDown ? colours::buttonFacePressed : isOver ? colours::buttonFaceHover : colours::buttonFace));
    g.fillRect (face);

    juce::Path outline;
    outline.addRectangle (face);
    // A button reached with Tab shows it as a focused field does, so the user sees what Return
    // presses.
    g.setColour (juce::Colour (button.hasKeyboardFocus (false) ? colours::accent : colours::border));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

juce::Font RangeEditPopup::PopupBtnLF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Text is 0.7 of the button's height, capped at 12: a 28 px button gives 19.6, so 12 is used.
    return trw::ui::fontForText (button.getButtonText(), juce::jmin (0.7f * (float) buttonHeight, 12.0f));
}

void RangeEditPopup::PopupBtnLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text colour is the button's off colour in every state, and 2 px of padding keep the text
    // clear of the outline.
    trw::ui::drawFittedLine (g, button.getButtonText(), getTextButtonFont (button, button.getHeight()),
                             button.findColour (juce::TextButton::textColourOffId),
                             button.getLocalBounds().reduced (2), juce::Justification::centred);
}
