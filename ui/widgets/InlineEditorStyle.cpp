#include "ui/widgets/InlineEditorStyle.h"

#include <cmath>

namespace trw::ui
{
void styleInlineEditor (juce::Label& label, juce::TextEditor& editor)
{
    // The editor re-lays itself out and repaints only when the justification really changes.
    editor.setJustification (label.getJustificationType());
    editor.setScrollbarsShown (false);

    // The editor keeps 2 px free at its right edge for the caret; taking them off the right
    // inset puts right-aligned text where the label draws it.
    const auto border = label.getBorderSize();
    editor.setIndents (border.getLeft(), border.getTop());
    editor.setBorder ({ 0, 0, border.getBottom(), juce::jmax (0, border.getRight() - 2) });

    const auto font = label.getFont();
    editor.applyFontToAllText (font);

    const auto height = juce::jmin (label.getHeight(),
                                    border.getTop() + border.getBottom() + (int) std::ceil (font.getHeight()));
    editor.setBounds (0, label.getHeight() - height, label.getWidth(), height);

    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId })
        editor.setColour (id, juce::Colour (0x00000000));
}
} // namespace trw::ui
