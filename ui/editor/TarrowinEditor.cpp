#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

namespace
{
const juce::Colour background { 0xff15171a };
const juce::Colour brandText { 0xffe8eaed };
constexpr int margin = 24;
constexpr int brandHeight = 48;
constexpr float brandFontHeight = 32.0f;
} // namespace

TarrowinEditor::TarrowinEditor (TarrowinProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setComponentID ("tarrowin-editor");
    setSize (baseWidth, baseHeight);
}

TarrowinEditor::~TarrowinEditor() = default;

void TarrowinEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);

    g.setColour (brandText);
    g.setFont (juce::Font (brandFontHeight, juce::Font::bold));
    g.drawText (processor.getName(), getLocalBounds().reduced (margin).removeFromTop (brandHeight),
                juce::Justification::centredLeft);
}

void TarrowinEditor::resized() {}
