/*
 * Draws the Link All button's text exactly as the base look-and-feel does.
 */
#include "ui/widgets/LinkAllLF.h"

void LinkAllLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver, bool isDown)
{
    FlatLookAndFeel::drawButtonText (g, button, isOver, isDown);
}
