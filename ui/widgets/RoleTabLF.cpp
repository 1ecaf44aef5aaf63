/*
 * Draws the role tabs. The background step paints only an accent underline, centred under a
 * selected tab and sized to its caption. The text step draws the caption in tabFont, coloured by
 * selection and hover. Both steps measure with the same tabFont, so the underline matches the
 * drawn caption's width.
 */
#include "ui/widgets/RoleTabLF.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

namespace
{
constexpr float underlineHeight = 2.0f;
// From the tab's bottom edge to the underline's top.
constexpr float underlineRise = 7.0f;

juce::Font tabFont (const juce::String& text, int height)
{
    // The size is half the tab height, capped at 15: a 24-pixel tab gets 12 and a 40-pixel tab
    // gets 15. Captions that need the Japanese face draw 3 larger.
    const auto size = juce::jmin (0.5f * (float) height, 15.0f);
    if (trw::ui::needsJapaneseFont (text))
        return trw::ui::japaneseBoldFont (size + 3.0f);

    return trw::ui::dinFont (size, juce::Font::bold).withExtraKerningFactor (0.07f);
}
} // namespace

void RoleTabLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    // Unselected tabs draw no background at all.
    if (! button.getToggleState())
        return;

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto text = button.getButtonText();
    // The underline is the caption's width plus 2, but never wider than the tab less 4 pixels.
    const auto bar = juce::jmin (w - 4.0f, tabFont (text, button.getHeight()).getStringWidthFloat (text) + 2.0f);

    g.setColour (juce::Colour (trw::ui::colours::accent));
    g.fillRoundedRectangle (w / 2.0f - bar / 2.0f, h - underlineRise, bar, underlineHeight, 1.0f);
}

void RoleTabLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver, bool)
{
    using namespace trw::ui;

    const auto text = button.getButtonText();
    const auto colour = button.getToggleState() ? colours::text : isOver ? colours::mutedTextHover : colours::mutedText;
    drawFittedLine (g, text, tabFont (text, button.getHeight()), juce::Colour (colour),
                    { 2, 0, button.getWidth() - 4, button.getHeight() }, juce::Justification::centred);
}
