// How the Tone Match panel draws its knobs, its fit range and its text buttons.

#include "ui/panels/ToneMatchEditor.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace colours = trw::ui::colours;

namespace
{
// Every caption uses this size; only the face and weight change with the toggle state.
constexpr float buttonFontHeight = 14.0f;
// Pixels trimmed from each side of the knob's bounds before its radius is taken, leaving room
// around the arc.
constexpr float knobInset = 5.0f;
constexpr float arcThickness = 2.0f;
// 76 of 255, roughly 30% opacity, applied to the arc and pointer of a disabled knob.
constexpr juce::uint8 disabledKnobAlpha = 76;
} // namespace

// The toggle state picks both the weight (bold when on) and the text colour.
void ToneMatchEditor::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    const auto text = button.getButtonText();

    // The framework has no glyph fallback: Japanese captions draw in the Japanese face.
    const auto font = trw::ui::needsJapaneseFont (text)
                          ? (on ? trw::ui::japaneseBoldFont (buttonFontHeight) : trw::ui::japaneseFont (buttonFontHeight))
                          : trw::ui::monoFont (buttonFontHeight, on ? juce::Font::bold : 0);
    const auto w = button.getWidth();

    g.setFont (font);
    g.setColour (juce::Colour (on ? colours::tone::buttonOnText : colours::text));
    // The text starts 3 px in and is 6 px narrower, leaving 3 px on each side. A button 6 px wide
    // or less gets zero width instead of a negative one. The text is fitted on one line.
    g.drawFittedText (text, 3, 0, w < 7 ? 0 : w - 6, button.getHeight(), juce::Justification::centred, 1);
}

void ToneMatchEditor::Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                              juce::Slider& slider)
{
    // Only the two-thumb horizontal style is drawn here; every other style uses the LookAndFeel_V4
    // drawing.
    if (style != juce::Slider::TwoValueHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto enabled = slider.isEnabled();
    const auto cy = (float) y + (float) height / 2.0f;
    const auto accent = juce::Colour (colours::accent);

    g.setColour (juce::Colour (colours::tone::rule));
    // Full-width 4 px track centred on the slider's vertical middle.
    g.fillRoundedRectangle ((float) x, cy - 2.0f, (float) width, 4.0f, 2.0f);

    g.setColour (accent.withAlpha (enabled ? colours::tone::rangeAlpha : colours::tone::rangeAlphaDisabled));
    // The filled span between the thumbs is at least 1 px wide, so a range whose thumbs coincide
    // still shows.
    g.fillRoundedRectangle (minSliderPos, cy - 2.0f, juce::jmax (maxSliderPos - minSliderPos, 1.0f), 4.0f, 2.0f);

    // Enabled thumbs are fully opaque; disabled ones use the theme's disabled alpha.
    g.setColour (accent.withAlpha (enabled ? (juce::uint8) 0xff : colours::tone::thumbAlphaDisabled));
    for (const auto pos : { minSliderPos, maxSliderPos })
        g.fillRoundedRectangle (pos - 3.0f, cy - 8.0f, 6.0f, 16.0f, 2.0f);
}

void ToneMatchEditor::Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                              float startAngle, float endAngle, juce::Slider& slider)
{
    // jmax keeps the size at zero, not negative, when the knob is under 10 px in either direction.
    const juce::Rectangle<float> inner ((float) x + knobInset, (float) y + knobInset, juce::jmax ((float) width - 2.0f * knobInset, 0.0f),
                                        juce::jmax ((float) height - 2.0f * knobInset, 0.0f));
    // Radius of the largest circle in the inner box. Example: a 60 by 40 knob gives an inner box
    // of 50 by 30 and r = 15.
    const auto r = juce::jmin (inner.getWidth(), inner.getHeight()) / 2.0f;
    const auto centre = inner.getCentre();
    // Linear between the end angles. Example: proportion 0.25 with angles -2.5 and 2.5 gives
    // -1.25.
    const auto angle = startAngle + proportion * (endAngle - startAngle);
    const auto alpha = slider.isEnabled() ? (juce::uint8) 255 : disabledKnobAlpha;
    const auto accent = juce::Colour (colours::accent).withAlpha (alpha);
    const juce::PathStrokeType stroke (arcThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (juce::Colour (colours::tone::rule));
    g.strokePath (track, stroke);

    // The tilt is bipolar: its arc grows from 12 o'clock.
    const auto arcStart = slider.getComponentID() == "tone-tilt" ? (startAngle + endAngle) / 2.0f : startAngle;
    juce::Path value;
    value.addCentredArc (centre.x, centre.y, r, r, 0.0f, arcStart, angle, true);
    g.setColour (accent);
    g.strokePath (value, stroke);

    // The knob body sits 4 px inside the arc, with its radius clamped at 0.
    const auto knobRadius = juce::jmax (r - 4.0f, 0.0f);
    g.setColour (juce::Colour (colours::tone::panel));
    g.fillEllipse (centre.x - knobRadius, centre.y - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius);
    g.setColour (juce::Colour (colours::tone::rule));
    g.drawEllipse (centre.x - knobRadius, centre.y - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius, 1.0f);

    // Angles run clockwise from 12 o'clock, so x uses sin and y subtracts cos because screen y
    // grows downward. Angle 0 points straight up.
    const auto pointAt = [&] (float distance)
    { return juce::Point<float> (centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle)); };
    g.setColour (accent);
    // The pointer runs from 35% of the radius to 8 px short of the arc.
    g.drawLine ({ pointAt (0.35f * r), pointAt (r - 8.0f) }, 2.0f);
}
