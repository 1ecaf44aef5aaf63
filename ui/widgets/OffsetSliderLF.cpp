/*
 * Draws the offset sliders in two parts: getSliderLayout keeps a margin on each side and a scale
 * strip below, and drawLinearSlider paints into the area that layout leaves. The painting goes in
 * layers: the grey track, then, on an OffsetSlider with showTargetRange set, the target window as
 * a glow under a gradient band, then the accent fill between 0 dB and the thumb, the ticks and
 * labels, and the thumb last so it covers them. Every position comes from the slider's
 * getPositionOfValue, so the drawing follows the slider's own value mapping. A disabled slider is
 * drawn at 0.35 opacity throughout.
 */
#include "ui/widgets/OffsetSliderLF.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/OffsetSlider.h"
#include "ui/widgets/Theme.h"

#include <array>

namespace
{
// Room beside the slider area for the thumb and the outer labels, and below it for the scale.
constexpr int sideMargin = 16;
// Height of the label strip. Labels are drawn from the bottom of the slider area down into it, so
// the layout has to take it away from the slider bounds.
constexpr int scaleHeight = 14;
constexpr float labelWidth = 32.0f;
constexpr float trackHeight = 3.0f;
constexpr float bandHeight = 9.0f;
constexpr int glowSteps = 16;
constexpr float glowSpread = 10.0f;
constexpr float tickGap = 4.0f;
constexpr float thumbDiameter = 14.0f;
constexpr std::array<int, 5> scaleValues { -12, -6, 0, 6, 12 };

float opacityOf (const juce::Component& component)
{
    return component.isEnabled() ? 1.0f : 0.35f;
}

bool isLinearStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical
        || style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
}

// Positive marks get an explicit sign: 6 gives "+6", while 0 and -6 stay "0" and "-6".
juce::String scaleLabel (int value)
{
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}
} // namespace

juce::Slider::SliderLayout OffsetSliderLF::getSliderLayout (juce::Slider& slider)
{
    const auto h = slider.getHeight();
    juce::Slider::SliderLayout layout;
    // A component no taller than the strip gets a zero-height slider area. For example, height 40
    // leaves 26 px for the track and 14 px for the labels, and a width under 32 px clamps to zero.
    layout.sliderBounds = { sideMargin, 0, juce::jmax (slider.getWidth() - 2 * sideMargin, 0),
                            h <= scaleHeight ? 0 : h - scaleHeight };
    return layout;
}

void OffsetSliderLF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                       float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    using namespace trw::ui;

    const auto opacity = opacityOf (slider);
    const auto left = (float) x;
    const auto fullWidth = (float) width;
    const auto cy = (float) y + (float) height / 2.0f;
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    const auto positionOf = [&slider] (double value) { return slider.getPositionOfValue (value); };

    g.setColour (atOpacity (colours::mutedText, opacity));
    g.fillRoundedRectangle (left, cy - trackHeight / 2.0f, fullWidth, trackHeight, trackHeight / 2.0f);

    const auto* offsetSlider = dynamic_cast<const OffsetSlider*> (&slider);

    if (offsetSlider != nullptr && offsetSlider->showTargetRange && isLinearStyle (style))
    {
        // The ends are clamped into the range first, so a target reaching past the slider's range
        // is drawn cut off at the track end.
        const auto lx = positionOf (juce::jlimit (minimum, maximum, (double) offsetSlider->targetLo));
        const auto hx = positionOf (juce::jlimit (minimum, maximum, (double) offsetSlider->targetHi));

        // A window with targetLo above targetHi, or one clamped flat against one end, is skipped.
        // So is any window narrower than half a pixel.
        if (hx > lx + 0.5f)
        {
            const juce::Colour accent (colours::accent);

            // Sixteen passes go from widest and faintest to the band itself. Pass i grows the band
            // by (1 - i/16) * 10 px on every side, with an alpha built from 0.03 * (i/16)^2, so
            // pass 1 lies 9.4 px out and is almost clear. The overlaps add up toward the band.
            for (int i = 1; i <= glowSteps; ++i)
            {
                const auto f = (float) i / (float) glowSteps;
                const auto d = (1.0f - f) * glowSpread;
                const auto glowHeight = bandHeight + 2.0f * d;
                g.setColour (accent.withAlpha (alphaFor (0.03f * f * f * opacity)));
                g.fillRoundedRectangle (lx - d, cy - bandHeight / 2.0f - d, hx - lx + 2.0f * d, glowHeight, glowHeight / 2.0f);
            }

            const auto top = cy - bandHeight / 2.0f;
            // The band is 0.12 at its top and bottom edges and 0.36 across its middle, so it is
            // brightest along the track line.
            juce::ColourGradient band (accent.withAlpha (alphaFor (0.12f * opacity)), 0.0f, top,
                                       accent.withAlpha (alphaFor (0.12f * opacity)), 0.0f, top + bandHeight, false);
            band.addColour (0.5, accent.withAlpha (alphaFor (0.36f * opacity)));
            g.setGradientFill (band);
            g.fillRoundedRectangle (lx, top, hx - lx, bandHeight, bandHeight / 2.0f);
        }
    }

    // The fill runs from the 0 dB position to the thumb, on whichever side the thumb is. It is
    // skipped for an empty or reversed range, and skipped when it would be under half a pixel, so
    // no dot is drawn at 0 dB.
    if (maximum > minimum)
    {
        const auto zero = positionOf (0.0);
        const auto from = juce::jmin (sliderPos, zero);
        const auto to = juce::jmax (sliderPos, zero);

        if (to - from > 0.5f)
        {
            g.setColour (atOpacity (colours::accent, opacity));
            g.fillRoundedRectangle (from, cy - trackHeight / 2.0f, to - from, trackHeight, trackHeight / 2.0f);
        }
    }

    const bool hideZero = offsetSlider != nullptr && offsetSlider->hideZeroLabel;
    const auto bottom = (float) (y + height);
    g.setColour (atOpacity (colours::mutedText, opacity));
    g.setFont (monoFont (11.0f));

    // Only the fixed marks inside the range are drawn. A -24..+24 range shows all five, while a
    // -6..+6 range shows only -6, 0 and +6. hideZeroLabel drops only the "0" text; its tick stays.
    for (const auto value : scaleValues)
    {
        if ((double) value < minimum || (double) value > maximum)
            continue;

        const auto p = positionOf ((double) value);
        g.drawLine (p, cy + tickGap, p, bottom - 1.0f, 1.0f);

        if (value != 0 || ! hideZero)
            g.drawText (scaleLabel (value), juce::Rectangle<float> (p - labelWidth / 2.0f, bottom, labelWidth, (float) scaleHeight),
                        juce::Justification::centred);
    }

    // The thumb is clamped to the track ends, so it never sits past the drawn track.
    const auto tx = juce::jlimit (left, left + fullWidth, sliderPos);
    const auto thumb = juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre ({ tx, cy });
    g.setColour (atOpacity (colours::accent, opacity));
    g.fillEllipse (thumb);
    // The ring in the background colour separates the thumb from the accent fill beneath it.
    g.setColour (atOpacity (colours::sliderBackground, opacity));
    g.drawEllipse (thumb, 1.0f);
}
