#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The call-out box of the dynamics tolerance popup: a square box without an arrow, and flat
// outlines for the text fields inside it.
class SquareCallOutBoxLF : public FlatLookAndFeel
{
public:
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                   juce::Image& cachedImage) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox& box) override;
};
