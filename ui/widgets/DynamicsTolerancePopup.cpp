/*
 * Lays out the tolerance editor at a fixed 272 by 130 px: a title, a text editor with an LU label
 * beside it, and Cancel and OK buttons. Return and OK call apply. apply either passes the rounded
 * value to onApply and closes the call-out box, or turns the editor's outline red and gives it
 * focus again. onTextChange turns the outline back to the accent colour on the next edit.
 */
#include "ui/widgets/DynamicsTolerancePopup.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace
{
constexpr juce::uint32 refusedOutline = 0xffcd5c5c;
// Shared by the editor's input filter and isWellFormed.
const char* const allowedCharacters = "0123456789.";

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Digits with at most one point: the editor's filter lets through "." alone and "1.2.3", and a
// pasted text may hold anything.
bool isWellFormed (const juce::String& text)
{
    // Examples: "12", "12." and ".5" pass. "." fails for having no digit, and "1.2.3" fails
    // because its first and last points differ.
    return text.isNotEmpty() && text.containsOnly (allowedCharacters) && text.containsAnyOf ("0123456789")
        && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<int> area, juce::Justification justification)
{
    if (trw::ui::missingGlyphs (text, trw::ui::faceOf (font)).isNotEmpty())
    {
        trw::ui::drawFittedTextWithFallback (g, text, font, colour, area.toFloat(), justification);
        return;
    }

    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}
} // namespace

DynamicsTolerancePopup::DynamicsTolerancePopup (float currentTolerance, bool japanese)
    : title (japanese ? utf8 ("ダイナミクス警告の許容差") : juce::String ("Dynamics warning tolerance"))
{
    using namespace trw::ui;

    valueEditor.setName ("Dynamics tolerance");
    // A length of 0 sets no length limit; only digits and the point can be typed.
    valueEditor.setInputRestrictions (0, allowedCharacters);
    valueEditor.setJustification (juce::Justification::centred);
    valueEditor.setFont (dinFont (12.0f));
    valueEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (colours::card));
    valueEditor.setColour (juce::TextEditor::textColourId, juce::Colour (colours::text));
    valueEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (colours::border));
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (colours::accent));
    // Shown with one decimal place, without sending a change message.
    valueEditor.setText (juce::String (currentTolerance, 1), false);
    // A value typed at once replaces the one shown.
    valueEditor.setSelectAllWhenFocused (true);
    valueEditor.onReturnKey = [this] { apply(); };
    valueEditor.onEscapeKey = [this] { close(); };
    // A refused entry stays red only until the user edits it.
    valueEditor.onTextChange = [this] { setFocusedOutline (juce::Colour (trw::ui::colours::accent)); };
    addAndMakeVisible (valueEditor);

    cancelButton.setButtonText (japanese ? utf8 ("キャンセル") : juce::String ("Cancel"));
    cancelButton.setLookAndFeel (&buttonLookAndFeel);
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible (cancelButton);

    okButton.setButtonText ("OK");
    okButton.setLookAndFeel (&buttonLookAndFeel);
    okButton.onClick = [this] { apply(); };
    addAndMakeVisible (okButton);

    // The fixed positions in paint and resized assume this size.
    setSize (272, 130);
}

DynamicsTolerancePopup::~DynamicsTolerancePopup()
{
    // Detaches the buttons from buttonLookAndFeel before the members are destroyed.
    cancelButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
}

void DynamicsTolerancePopup::paint (juce::Graphics& g)
{
    using namespace trw::ui;

    g.fillAll (juce::Colour (colours::field));
    g.setColour (juce::Colour (colours::border));
    g.drawRect (getLocalBounds(), 1);

    // The title spans the width inside 12 px margins. The LU label starts 12 px right of the
    // editor.
    drawLine (g, title, needsJapaneseFont (title) ? japaneseFont (14.0f) : dinFont (12.0f), juce::Colour (colours::text),
              { 12, 12, 248, 16 }, juce::Justification::centred);
    drawLine (g, "LU", dinFont (12.0f), juce::Colour (colours::icon), { 134, 40, 126, 26 },
              juce::Justification::centredLeft);
}

void DynamicsTolerancePopup::resized()
{
    // The two buttons split the 248 px between the 12 px side margins, with a 6 px gap between
    // them.
    valueEditor.setBounds (52, 40, 70, 26);
    cancelButton.setBounds (12, 90, 121, 28);
    okButton.setBounds (139, 90, 121, 28);
}

void DynamicsTolerancePopup::apply()
{
    // Spaces around the entry are ignored.
    const auto text = valueEditor.getText().trim();

    if (isWellFormed (text))
    {
        // Parsed by the framework, whatever the process's locale says a decimal point is.
        const auto value = text.getDoubleValue();
        if (std::isfinite (value) && value >= 0.0)
        {
            // The callback may close the box itself, taking this popup with it.
            const juce::Component::SafePointer<DynamicsTolerancePopup> alive (this);
            if (onApply)
                onApply ((float) (std::round (value * 10.0) / 10.0));

            // Closes only if onApply did not already destroy this popup.
            if (alive != nullptr)
                close();
            return;
        }
    }

    // The outline stays red until onTextChange restores the accent colour.
    setFocusedOutline (juce::Colour (refusedOutline));

    // Focus goes back to the editor so the entry can be corrected at once. This is skipped while
    // the editor is not on screen.
    if (valueEditor.isShowing())
        valueEditor.grabKeyboardFocus();
}

void DynamicsTolerancePopup::setFocusedOutline (juce::Colour colour)
{
    // The framework's text editor does not repaint for a new colour of its own.
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId, colour);
    valueEditor.repaint();
}

void DynamicsTolerancePopup::close()
{
    // Nothing happens when this popup is not inside a call-out box.
    trw::ui::dismissCallOutBoxOf (*this);
}
