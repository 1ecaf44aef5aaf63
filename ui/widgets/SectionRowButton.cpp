/*
 * Paints nothing; the button only takes clicks over whatever lies beneath it.
 */
#include "ui/widgets/SectionRowButton.h"

SectionRowButton::SectionRowButton() : juce::Button ({}) {}

SectionRowButton::~SectionRowButton() = default;

void SectionRowButton::paintButton (juce::Graphics&, bool, bool) {}
