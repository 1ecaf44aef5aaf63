/*
 * A text button with two faces. Idle shows a gradient face that follows hover and press. Active
 * shows a flat face with a pulsing dot before the label. In both faces a progress fraction widens
 * a light overlay from the left edge, and setPulse only changes anything while the button is
 * active.
 */
#include "ui/widgets/ProgressButton.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace
{
constexpr float letterSpacing = 0.12f;
constexpr float dotGap = 7.0f;

juce::Font labelFont (float height)
{
    return trw::ui::dinFont (height, juce::Font::bold).withExtraKerningFactor (letterSpacing);
}
} // namespace

ProgressButton::ProgressButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

ProgressButton::~ProgressButton() = default;

void ProgressButton::setPulse (float newPulse)
{
    const auto clamped = juce::jlimit (0.0f, 1.0f, newPulse);

    // The value is clamped to 0..1. While inactive it is ignored, and a change of a thousandth or
    // less is neither stored nor repainted, so calling this every frame with a steady value causes
    // no repaint.
    if (active && std::abs (clamped - pulse) > 0.001f)
    {
        pulse = clamped;
        repaint();
    }
}

void ProgressButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    namespace colours = trw::ui::colours;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float d = juce::jmax (w - 1.0f, 0.0f);
    const float e = juce::jmax (h - 1.0f, 0.0f);
    // The face is one pixel smaller than the bounds and offset by half a pixel, so the 1 px
    // outlines land on whole pixels.
    const juce::Rectangle<float> face (0.5f, 0.5f, d, e);
    const juce::Rectangle<float> filled (0.5f, 0.5f, progress * d, e);
    // The label is half the button height, capped at 15 px.
    const float fontHeight = juce::jmin (h / 2.0f, 15.0f);

    if (! active)
    {
        const juce::Colour base (shouldDrawButtonAsDown          ? colours::progressFacePressed
                                 : shouldDrawButtonAsHighlighted ? colours::progressFaceHover
                                                                 : colours::progressFace);
        // The gradient runs from a lightened base at the top to a darker scaled base at the
        // bottom, with the base chosen by press first, then hover.
        g.setGradientFill (juce::ColourGradient::vertical (trw::ui::towardWhite (base, 0.89285713f), 0.5f,
                                                           trw::ui::scaledChannels (base, 0.8333333f), e + 0.5f));
        g.fillRoundedRectangle (face, 5.0f);

        if (progress > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
            g.fillRoundedRectangle (filled, 5.0f);
        }

        g.setColour (juce::Colour (colours::progressInnerLine));
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (d - 2.0f, 0.0f), juce::jmax (e - 2.0f, 0.0f), 4.0f, 1.0f);
        g.setColour (juce::Colour (colours::progressOutline));
        g.drawRoundedRectangle (face, 5.0f, 1.0f);

        trw::ui::drawFittedLine (g, getButtonText(), labelFont (fontHeight), juce::Colour (colours::progressText),
                                 getLocalBounds(), juce::Justification::centred);
        return;
    }

    g.setColour (juce::Colour (colours::progressActiveFace));
    g.fillRoundedRectangle (face, 5.0f);

    if (progress > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
        g.fillRoundedRectangle (filled, 5.0f);
    }

    g.setColour (juce::Colour (colours::progressActiveOutline));
    g.drawRoundedRectangle (face, 5.0f, 1.2f);

    const auto label = getButtonText();
    const float dotSize = juce::jmin (0.22f * h, 9.0f);
    auto font = labelFont (fontHeight);
    auto textWidth = font.getStringWidthFloat (label);
    // The room for text is the face width minus the dot and 15 px of margin.
    const float available = d - dotSize - 15.0f;

    // Text too wide shrinks in proportion, but not below 8 px. For example, at 15 px a 120 px
    // label with 90 px available drops to 11.25 px. It is then measured again, because the width
    // need not scale exactly with the height.
    if (textWidth > available && textWidth > 0.0f && available > 0.0f)
    {
        font = labelFont (juce::jmax (8.0f, fontHeight * available / textWidth));
        textWidth = font.getStringWidthFloat (label);
    }

    // Centres the dot, the gap and the text as one group on the face.
    const float x0 = d / 2.0f + 0.5f - (dotSize + dotGap + textWidth) / 2.0f;

    // At pulse 0 the dot is 60% of its size at alpha 0.2. At pulse 1 it is full size and opaque
    // black.
    const float diameter = (0.6f + 0.4f * pulse) * dotSize;
    g.setColour (juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, 0.2f + 0.8f * pulse)));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre ({ x0 + dotSize / 2.0f, e / 2.0f + 0.5f }));

    // Sized to the text so that nothing is cut or replaced by an ellipsis.
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (label, juce::Rectangle<float> (x0 + dotSize + dotGap, 0.0f, textWidth + 1.0f, h),
                juce::Justification::centredLeft, false);
}
