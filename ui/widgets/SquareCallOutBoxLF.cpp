/*
 * Draws call-out boxes as plain field-coloured rectangles with a one-pixel border and no arrow,
 * ignoring the path and cached image it is given. Text editors get a square one-pixel outline.
 */
#include "ui/widgets/SquareCallOutBoxLF.h"

#include "ui/widgets/Theme.h"

void SquareCallOutBoxLF::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Disabled editors draw no outline.
    if (! editor.isEnabled())
        return;

    // The focused colour is used only for an editable editor that has focus itself or through a
    // child.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void SquareCallOutBoxLF::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path&,
                                                   juce::Image&)
{
    using namespace trw::ui;

    const auto bounds = box.getLocalBounds();
    g.setColour (juce::Colour (colours::field));
    g.fillRect (bounds);
    g.setColour (juce::Colour (colours::border));
    g.drawRect (bounds, 1);
}

int SquareCallOutBoxLF::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    // No border is reserved around the box's content.
    return 0;
}
