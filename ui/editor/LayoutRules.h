#pragma once

#include "ui/widgets/TextBuilders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Placement rules several of the window's cards share, and the painters that draw the cards
// behind them; a painter's lines match the rule that placed the children above it.
namespace trw::editor
{
// Rounds to the nearest integer, halves to even.
int roundHalfEven (double value);

// A card of three captioned values over a slider: the captions, the values, then the slider.
struct ThreeColumnCard
{
    std::array<juce::Rectangle<int>, 3> captions;
    std::array<juce::Rectangle<int>, 3> values;
    juce::Rectangle<int> slider;
};

ThreeColumnCard threeColumnCardLayout (juce::Rectangle<int> card, juce::BorderSize<int> captionBorder);

// Puts the value into the area, centred at the bottom, and its unit right after the text.
void placeValueWithUnit (juce::Rectangle<int> area, juce::Label& value, juce::Label& unit, int unitWidth, int lift);
// Moves the unit so that its text starts 10 px after the value's text.
void placeUnitLabel (juce::Label& value, juce::Label& unit, int unitWidth, int lift);
// How far below a big JetBrains Mono Bold figure a smaller one's top sits when both share a
// baseline.
int baselineOffset (float bigHeight, float smallHeight);

// The font at the largest height, from its own down to minimumHeight, at which a label of that
// text area shows the whole text: on as many lines as the area's height holds, broken at spaces
// and never squeezed, as the framework lays a label's text out. At minimumHeight when none does.
juce::Font fontShowingWhole (const juce::Font& font, const juce::String& text, juce::Rectangle<int> textArea,
                             float minimumHeight);

void drawTwoCards (juce::Graphics& g, juce::Rectangle<int> area);
void drawGainCardGrid (juce::Graphics& g, juce::Rectangle<int> area);

// A text block of the quick-start guide, laid out at the column width and trimmed to its ink.
juce::TextLayout layoutGuideText (juce::AttributedString text, float columnWidth);
// The texts of the centred card of an INST-role window (its status, or ROLE CONFLICT): the
// title's lead and tail pieces in leadColour and its role piece in the accent colour, the body
// muted, both centred and in the language's card fonts.
struct RoleCardTexts
{
    juce::AttributedString title;
    juce::AttributedString body;
};

RoleCardTexts roleCardTexts (const RoleStatusTexts& texts, bool japanese, juce::Colour leadColour);

} // namespace trw::editor
