/*
 * Edits one offset target's name and its min and max in dB, then hands the result to the onSave or
 * onDelete callback. The texts array supplies the title (index 0), the three row labels (1 to 3)
 * and the delete, cancel and OK captions (4 to 6). On commit, each number that fails to parse
 * falls back to its starting value, and the values go to onSave. A false answer outlines the name
 * in the error colour and keeps the popup open; success or cancel dismisses its call-out box.
 * resized computes a three-column grid and stores the label and unit boxes that paint draws into.
 */
#include "ui/panels/OffsetTargetEditPopup.h"

#include "settings/OffsetTargets.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>

// The popup checks nothing itself: ordering, ranges and names are the save callback's to judge,
// so the rule lives in one place.

namespace
{
constexpr int popupWidth = 272;
// Title gap, three rows with their gaps, the button row and the bottom margin.
constexpr int heightBelowTitle = 166;
constexpr int margin = 12;
constexpr int columnGap = 6;
constexpr int rowHeight = 26;
constexpr int rowGap = 6;
constexpr int buttonRowHeight = 28;
constexpr int nameIndent = 6;
// Six characters fit a value such as "-120.5".
constexpr int maxNumberCharacters = 6;
} // namespace

// The starting min and max are kept as fallbacks for fields that fail to parse.
OffsetTargetEditPopup::OffsetTargetEditPopup (const juce::String& name, float min, float max, bool existing,
                                              const Texts& popupTexts)
    : texts (popupTexts), initialMin (min), initialMax (max), isExisting (existing)
{
    setUpField (nameEditor, name, false);
    setUpField (minEditor, juce::String (min, 1), true);
    setUpField (maxEditor, juce::String (max, 1), true);

    deleteButton.setButtonText (texts[4]);
    cancelButton.setButtonText (texts[5]);
    okButton.setButtonText (texts[6]);

    for (auto* button : { &deleteButton, &cancelButton, &okButton })
    {
        button->setLookAndFeel (&buttonLF);
        addAndMakeVisible (*button);
    }

    // Delete is offered only for an existing target.
    deleteButton.setVisible (isExisting);

    // Return commits and Escape closes from any of the three fields.
    for (auto* editor : { &nameEditor, &minEditor, &maxEditor })
    {
        editor->onReturnKey = [this] { commit(); };
        editor->onEscapeKey = [this] { close(); };
    }

    // Any edit of the name clears the error outline and refits the font.
    nameEditor.onTextChange = [this]
    {
        setNameError (false);
        fitNameFont();
    };

    okButton.onClick = [this] { commit(); };
    cancelButton.onClick = [this] { close(); };
    deleteButton.onClick = [this]
    {
        // Closing may delete this popup; the copy outlives it.
        const auto callback = onDelete;
        close();

        if (callback != nullptr)
            callback();
    };

    // The height grows with the title's height.
    setSize (popupWidth, heightBelowTitle + popupTitleHeight (texts[0]));
}

// The buttons hold a pointer to buttonLF; it is cleared here so no button keeps it.
OffsetTargetEditPopup::~OffsetTargetEditPopup()
{
    for (auto* button : { &deleteButton, &cancelButton, &okButton })
        button->setLookAndFeel (nullptr);
}

void OffsetTargetEditPopup::setUpField (juce::TextEditor& editor, const juce::String& text, bool numeric)
{
    using namespace trw::ui;

    if (numeric)
    {
        editor.setJustification (juce::Justification::centred);
        // Only digits, signs and points can be typed into a number field.
        editor.setInputRestrictions (maxNumberCharacters, "0123456789.-+");
        editor.setIndents (0, 0);
    }
    else
    {
        editor.setJustification (juce::Justification::centredLeft);
        editor.setInputRestrictions (OffsetTarget::maxNameLength);
        editor.setIndents (nameIndent, 0);
    }

    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (colours::card));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (colours::text));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (colours::border));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (colours::accent));
    editor.applyFontToAllText (dinFont (12.0f));
    editor.setText (text, false);
    editor.setSelectAllWhenFocused (true);
    addAndMakeVisible (editor);

    // Fits the font to the starting name as well.
    if (! numeric)
        fitNameFont();
}

void OffsetTargetEditPopup::fitNameFont()
{
    // D-DIN has no Japanese glyphs and the framework no fallback: a Japanese name is shown in the
    // Japanese face, two points larger as everywhere in the window.
    const auto font = trw::ui::fontForText (nameEditor.getText(), 12.0f);

    // The font is reapplied only when the typeface changes, not on every keystroke.
    if (nameEditor.getFont().getTypefacePtr() != font.getTypefacePtr())
        nameEditor.applyFontToAllText (font);
}

void OffsetTargetEditPopup::commit()
{
    // For example, an emptied min field keeps the min the popup opened with.
    const auto min = parseNumber (minEditor.getText()).value_or (initialMin);
    const auto max = parseNumber (maxEditor.getText()).value_or (initialMax);

    // Without an onSave callback the popup simply closes.
    if (onSave != nullptr && ! onSave (nameEditor.getText(), min, max))
    {
        setNameError (true);

        // The framework asserts when a component that is not on screen takes the focus.
        if (nameEditor.isShowing())
            nameEditor.grabKeyboardFocus();

        return;
    }

    close();
}

void OffsetTargetEditPopup::setNameError (bool hasError)
{
    using namespace trw::ui;

    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (hasError ? colours::error : colours::border));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId,
                          juce::Colour (hasError ? colours::error : colours::accent));
    // The framework's text editor does not repaint for a new colour of its own.
    nameEditor.repaint();
}

void OffsetTargetEditPopup::close()
{
    trw::ui::dismissCallOutBoxOf (*this);
}

void OffsetTargetEditPopup::resized()
{
    const auto w = juce::jmax (0, getWidth() - 2 * margin);
    // With a width of 272: w = 248, k = 78, x2 = 96, x3 = 180 and thirdWidth = 80, so the third
    // column takes the rounding remainder.
    const auto k = (w - 2 * columnGap) / 3;
    const auto x1 = margin;
    const auto x2 = margin + k + columnGap;
    const auto x3 = margin + 2 * k + 2 * columnGap;
    const auto thirdWidth = w - 2 * k - 2 * columnGap;

    // Rows come off the top; removeFromTop caps each at what is left.
    auto area = getLocalBounds().withTrimmedTop (margin);

    const auto title = area.removeFromTop (popupTitleHeight (texts[0]));
    titleBounds = { margin, title.getY(), w, title.getHeight() };
    area.removeFromTop (margin);

    const auto nameRow = area.removeFromTop (rowHeight);
    nameLabelBounds = { x1, nameRow.getY(), k, nameRow.getHeight() };
    // The name field spans columns two and three to the right margin, 164 px at the default width.
    nameEditor.setBounds (x2, nameRow.getY(), w + margin - x2, nameRow.getHeight());
    area.removeFromTop (rowGap);

    const auto minRow = area.removeFromTop (rowHeight);
    minLabelBounds = { x1, minRow.getY(), k, minRow.getHeight() };
    minEditor.setBounds (x2, minRow.getY(), k, minRow.getHeight());
    minUnitBounds = { x3, minRow.getY(), thirdWidth, minRow.getHeight() };
    area.removeFromTop (rowGap);

    const auto maxRow = area.removeFromTop (rowHeight);
    maxLabelBounds = { x1, maxRow.getY(), k, maxRow.getHeight() };
    maxEditor.setBounds (x2, maxRow.getY(), k, maxRow.getHeight());
    maxUnitBounds = { x3, maxRow.getY(), thirdWidth, maxRow.getHeight() };
    area.removeFromTop (margin);

    const auto buttons = area.removeFromTop (buttonRowHeight);
    deleteButton.setBounds (x1, buttons.getY(), k, buttons.getHeight());
    cancelButton.setBounds (x2, buttons.getY(), k, buttons.getHeight());
    okButton.setBounds (x3, buttons.getY(), thirdWidth, buttons.getHeight());
}

void OffsetTargetEditPopup::paint (juce::Graphics& g)
{
    using namespace trw::ui;

    // Draws the frame and title, then labels and units into the boxes set in resized; paint should
    // follow a resized call.
    paintPopupFrame (g, *this, texts[0], titleBounds);

    const auto centred = juce::Justification::centred;

    const auto labelColour = juce::Colour (colours::mutedText);
    drawFittedLine (g, texts[1], fontForText (texts[1], 12.0f), labelColour, nameLabelBounds, centred);
    drawFittedLine (g, texts[2], fontForText (texts[2], 12.0f), labelColour, minLabelBounds, centred);
    drawFittedLine (g, texts[3], fontForText (texts[3], 12.0f), labelColour, maxLabelBounds, centred);

    drawFittedLine (g, "dB", dinFont (12.0f), juce::Colour (colours::icon), minUnitBounds, centred);
    drawFittedLine (g, "dB", dinFont (12.0f), juce::Colour (colours::icon), maxUnitBounds, centred);
}
