/*
 * Paints the level meters. drawMeterBar draws one bar in a single pass, from the background column
 * through fill, pre-gain stretch, ticks, scale, target and marker lines, kind extras and number to
 * the peak washes, so later parts cover earlier ones. meterScaleLabels and meterNumber work out
 * the scale labels and the number's text and size. MeterBarBase holds the texts and forwards
 * clicks and hover to callbacks, and the vocal and instrument bars paint through drawMeterBar with
 * their own fixed options.
 */
#include "ui/widgets/MeterBars.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace trw::ui
{
namespace
{
    constexpr juce::uint32 columnTop = 0xff121519;
    constexpr juce::uint32 columnBottom = 0xff090c10;
    constexpr juce::uint32 tickLine = 0x73242b26;
    constexpr juce::uint32 peakWash = 0x21ffffff;
    constexpr juce::uint32 skipText = 0xff828d85;

    // Levels at or below noLevel count as absent for the marker, target and peaks; references at
    // or below noReference hide the pre-gain stretch.
    constexpr float noLevel = -119.0f;
    constexpr float noReference = -150.0f;
    constexpr float scaleMarkerLevel = -18.0f;
    constexpr float labelSpacing = 11.0f;

    struct Range
    {
        float min = -36.0f;
        float max = 0.0f;

        float proportion (float value) const noexcept
        {
            // Fraction of the range from its bottom, clamped to 0..1: in -36..0, -18 gives 0.5, +3
            // gives 1 and -50 gives 0.
            const auto p = (value - min) / (max - min);
            return p > 0.0f ? juce::jmin (p, 1.0f) : 0.0f; // NaN reads as the bottom
        }
    };

    Range rangeOf (float rangeMin, float rangeMax)
    {
        // A non-finite bound or a span under 1 dB, such as (-10, -9.5), falls back to -36..0,
        // which also keeps every later division by the span nonzero.
        if (! std::isfinite (rangeMin) || ! std::isfinite (rangeMax) || rangeMax - rangeMin < 1.0f)
            return {};

        return { rangeMin, rangeMax };
    }

    float yOf (const Range& range, float value, float top, float height)
    {
        return top + height - range.proportion (value) * height;
    }

    juce::Colour withOpacity (juce::Colour colour, float opacity)
    {
        return colour.withAlpha (alphaFor (opacity));
    }

    // One line of text without shrinking or ellipsis; a character the font's face lacks is drawn
    // from the fallback faces.
    void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                   juce::Rectangle<float> area, juce::Justification justification)
    {
        if (text.isEmpty() || area.isEmpty())
            return;

        // Fallback runs are drawn at minimum scale 1, so they are never squeezed.
        if (missingGlyphs (text, faceOf (font)).isNotEmpty())
        {
            drawFittedTextWithFallback (g, text, font, colour, area, justification, 1.0f);
            return;
        }

        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, area, justification, false);
    }

    juce::String labelText (float value)
    {
        // Within 0.05 of a whole number prints as that integer: -17.96 gives "-18", -17.9 gives
        // "-17.9".
        const auto whole = std::round (value);
        if (std::abs (value - whole) <= 0.05f)
            return juce::String ((int) whole);

        return juce::String (value, 1);
    }

    void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Rectangle<float> column, float y)
    {
        drawLine (g, caption, monoFont (10.0f, juce::Font::bold), withOpacity (juce::Colours::white, 0.95f),
                  { column.getRight() + 3.0f, y - 7.0f, 44.0f, 14.0f }, juce::Justification::centredLeft);
    }
} // namespace

std::vector<MeterScaleLabel> meterScaleLabels (float rangeMin, float rangeMax, float columnTop, float columnHeight)
{
    const auto range = rangeOf (rangeMin, rangeMax);

    // Priority order: max, min, the -18 dB marker when more than 0.25 dB inside the range, then
    // multiples of 6 from the first above min + 0.5 up to but not including max, skipping any
    // within 0.5 dB of -18.
    std::vector<float> candidates { range.max, range.min };
    if (scaleMarkerLevel > range.min + 0.25f && scaleMarkerLevel < range.max - 0.25f)
        candidates.push_back (scaleMarkerLevel);

    for (auto step = std::ceil ((range.min + 0.5f) / 6.0f) * 6.0f; step <= range.max - 0.001f; step += 6.0f)
        if (std::abs (step - scaleMarkerLevel) > 0.5f)
            candidates.push_back (step);

    std::vector<MeterScaleLabel> placed;
    // Greedy: a candidate is kept only if it lies labelSpacing or more from every kept label, so
    // earlier ones win. With -36..0 over 110 px each 6 dB is about 18.3 px and all seven labels
    // fit; over 55 px it is about 9.2 px, leaving only 0, -36 and -18.
    for (const auto value : candidates)
    {
        const auto y = yOf (range, value, columnTop, columnHeight);
        bool clear = true;
        for (const auto& label : placed)
            clear = clear && std::abs (label.y - y) >= labelSpacing;

        if (clear)
            placed.push_back ({ value, labelText (value), y });
    }

    return placed;
}

MeterNumber meterNumber (float level, float areaWidth)
{
    const auto font = monoFont (15.0f, juce::Font::bold);
    // The negated comparison makes NaN, like any level below -100, show "-inf".
    const bool none = ! (level >= -100.0f);

    // Shrunk so the text and 4 px of air fit the bar's width.
    const auto fitted = [&] (const juce::String& text)
    {
        const auto width = font.getStringWidthFloat (text) + 4.0f;
        // Scales 15 by how far the text and air overshoot: 40 px in a 30 px bar gives 11.25.
        return width > areaWidth ? areaWidth * 15.0f / width : 15.0f;
    };

    MeterNumber number { none ? juce::String ("-inf") : juce::String (level, 1), 15.0f };
    number.fontHeight = fitted (number.text);

    // Below 11 the decimal is dropped to gain width, so -12.3 becomes -12; "-inf" is never
    // shortened.
    if (number.fontHeight < 11.0f && ! none)
    {
        number.text = juce::String ((int) std::lround (level));
        number.fontHeight = fitted (number.text);
    }

    number.fontHeight = juce::jlimit (10.0f, 15.0f, number.fontHeight);
    return number;
}

void drawMeterBar (juce::Graphics& g, juce::Rectangle<float> area, float level, float fillAlpha, int kind,
                   float referenceLevel, float markerLevel, float targetLevel, bool targetLineWanted, bool showScale,
                   const juce::String& caption, juce::Colour fillColour, juce::Colour referenceColour,
                   juce::Colour targetColour, juce::Colour markerColour, bool scaleOnRight, float peakLeft,
                   float peakRight, float barWidth, float rangeMin, float rangeMax)
{
    const auto range = rangeOf (rangeMin, rangeMax);
    const auto span = range.max - range.min;

    // Layout: the number's band on top, the column below, the scale beside it.
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto s = juce::jmin (w, showScale ? 22.0f : 0.0f);
    const auto columnAreaX = scaleOnRight ? x : x + s;
    const auto scaleX = scaleOnRight ? x + w - s : x;
    const auto columnAreaWidth = w - s;
    const auto band = juce::jmin (h, 20.0f);
    // A barWidth of 0 or less means 30 px, and the bar never exceeds the width beside the scale.
    const auto cw = juce::jmin (barWidth > 0.0f ? barWidth : 30.0f, w - s);
    const auto centredX = columnAreaX + (columnAreaWidth - cw) / 2.0f;
    // Example: a 60 by 200 area with the scale on the right gives s 22, a 30 px bar centred in the
    // 38 px beside it at x 4, and a column at x 5, y 22, 28 by 176.
    const juce::Rectangle<float> column (centredX + 1.0f, y + band + 2.0f, juce::jmax (cw - 2.0f, 0.0f),
                                         juce::jmax (h - band - 4.0f, 0.0f));

    const auto top = column.getY();
    const auto height = column.getHeight();
    const auto bottom = column.getBottom();
    const auto yAt = [&] (float value) { return yOf (range, value, top, height); };
    const auto across = [&] (float centreY, float thickness)
    { return juce::Rectangle<float> (column.getX(), centreY - thickness / 2.0f, column.getWidth(), thickness); };

    if (! column.isEmpty())
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (columnTop), top, juce::Colour (columnBottom), bottom));
        g.fillRect (column);
    }

    const auto fillHeight = height * range.proportion (level);
    if (fillHeight > 0.5f)
    {
        juce::Colour fill;
        // Kind 1 fills in accent, kind 2 in faint muted text ignoring fillAlpha, any other kind in
        // fillColour, or meter green when fillColour's ARGB is zero.
        if (kind == 1)
            fill = atOpacity (colours::accent, fillAlpha);
        else if (kind == 2)
            fill = atOpacity (colours::mutedText, 0.3f);
        else
            fill = withOpacity (fillColour.getARGB() != 0 ? fillColour : juce::Colour (colours::meterGreen), fillAlpha);

        g.setColour (fill);
        g.fillRect (column.withTop (bottom - fillHeight));
    }

    // The stretch between the level before the gain and the level after it.
    if (kind == 0 && referenceLevel > noReference && std::abs (referenceLevel - level) > 0.1f)
    {
        // Only for kind 0, a reference above noReference and a gap over 0.1 dB; InstMeterBar
        // passes -200, so its bars never show it. A raise paints in referenceColour, a cut in
        // muted text.
        const bool raised = level > referenceLevel;
        const auto yReference = yAt (referenceLevel);
        const auto yLevel = yAt (level);

        g.setColour (raised ? referenceColour : atOpacity (colours::mutedText, 0.55f));
        g.fillRect (juce::Rectangle<float> (column.getX(), juce::jmin (yReference, yLevel), column.getWidth(),
                                            std::abs (yReference - yLevel)));

        g.setColour (raised ? withOpacity (referenceColour, 0.95f) : atOpacity (colours::mutedText, 0.95f));
        g.fillRect (across (yReference, 1.0f));
    }

    g.setColour (juce::Colour (tickLine));
    // One line per multiple of 6 dB strictly inside the range: -36..0 gives -30, -24, -18, -12 and
    // -6.
    for (auto tick = std::floor ((range.min + 0.001f) / 6.0f) * 6.0f + 6.0f; tick < range.max - 0.001f; tick += 6.0f)
        g.fillRect (juce::Rectangle<float> (column.getX() + 2.0f, yAt (tick) - 0.5f, juce::jmax (column.getWidth() - 4.0f, 0.0f), 1.0f));

    if (showScale && s > 0.0f)
    {
        const auto font = monoFont (10.0f, juce::Font::bold);
        const auto colour = atOpacity (colours::mutedText, 0.9f);
        const auto justification = scaleOnRight ? juce::Justification::centred : juce::Justification::centredRight;

        for (const auto& label : meterScaleLabels (range.min, range.max, top, height))
        {
            // Each 12 px box is centred on its level but clamped inside the whole area, so the
            // labels at max and min stay within it.
            const auto boxY = juce::jmax (y, juce::jmin (label.y - 6.0f, y + h - 12.0f));
            drawLine (g, label.text, font, colour, { scaleX, boxY, s, 12.0f }, justification);
        }
    }

    // A 1.5 px line over a 2.5 px dark one, hidden within 0.1 dB of the marker.
    const bool targetLine = targetLineWanted && targetLevel > noLevel && std::abs (targetLevel - markerLevel) > 0.1f;
    if (targetLine)
    {
        const auto yTarget = yAt (targetLevel);
        g.setColour (atOpacity (colours::black, 0.6f));
        g.fillRect (across (yTarget, 2.5f));
        g.setColour (withOpacity (targetColour, 0.9f));
        g.fillRect (across (yTarget, 1.5f));

        if (caption.isNotEmpty())
            drawCaption (g, caption, column, yTarget);
    }

    if (markerLevel > noLevel)
    {
        const auto yMarker = yAt (markerLevel);
        g.setColour (withOpacity (markerColour, 0.95f));
        g.fillRect (juce::Rectangle<float> (column.getX(), yMarker - 1.0f, column.getWidth(), 2.0f));

        // The caption follows the target line when one is wanted and the marker otherwise, so a
        // bar wanting a target line whose target is hidden shows no caption.
        if (! targetLineWanted && caption.isNotEmpty())
            drawCaption (g, caption, column, yMarker);
    }

    if (kind == 1)
    {
        g.setColour (atOpacity (colours::accent, 0.9f));
        g.drawRect (column, 1.0f);
    }
    else if (kind == 2)
    {
        // Fills the bottom 6 dB of the column: -36..0 over 180 px gives 30 px; rangeOf keeps the
        // span at least 1.
        const auto skipHeight = 6.0f / span * height;
        drawLine (g, "Skip", monoFont (8.0f, juce::Font::bold), juce::Colour (skipText),
                  { column.getX(), bottom - skipHeight, column.getWidth(), skipHeight }, juce::Justification::centred);
    }

    // The level as a number, shrunk to the bar's width.
    {
        // Sized to the whole area, not the column; boxWidth never exceeds w, so the box can be
        // centred on the column and clamped inside the area.
        const auto number = meterNumber (level, w);
        const auto font = monoFont (number.fontHeight, juce::Font::bold);
        const auto boxWidth = juce::jmin (font.getStringWidthFloat (number.text) + 4.0f, w);
        const auto boxX = juce::jlimit (x, x + w - boxWidth, column.getCentreX() - boxWidth / 2.0f);
        drawLine (g, number.text, font, juce::Colour (kind == 2 ? colours::mutedText : colours::text),
                  { boxX, y, boxWidth, band }, juce::Justification::centred);
    }

    // Peaks on a fixed -48..0 dB scale, whatever the display range.
    const auto halfWidth = column.getWidth() / 2.0f;
    const auto drawPeak = [&] (float peak, float left)
    {
        if (! (peak > noLevel))
            return;

        // A -12 dB peak fills 0.75 of the height; each peak takes one half of the column's width,
        // and a peak at or below noLevel or NaN draws nothing.
        const auto peakHeight = height * juce::jlimit (0.0f, 1.0f, (peak + 48.0f) / 48.0f);
        g.setColour (juce::Colour (peakWash));
        g.fillRect (juce::Rectangle<float> (left, bottom - peakHeight, halfWidth, peakHeight));
    };

    drawPeak (peakLeft, column.getX());
    drawPeak (peakRight, column.getX() + halfWidth);
}
} // namespace trw::ui

//==============================================================================
MeterBarBase::MeterBarBase() = default;
MeterBarBase::~MeterBarBase() = default;

void MeterBarBase::setLabelText (const juce::String& text)
{
    if (label == text)
        return;

    label = text;
    repaint();
}

void MeterBarBase::setCaptionText (const juce::String& text)
{
    if (caption == text)
        return;

    caption = text;
    repaint();
}

// Only x is tested: points within hitInset of either side, at any y, are not part of the bar.
bool MeterBarBase::hitTest (int x, int)
{
    return x >= hitInset && x < getWidth() - hitInset;
}

void MeterBarBase::mouseDown (const juce::MouseEvent& event)
{
    if (onClick)
        onClick (event.mods.isShiftDown());
}

void MeterBarBase::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover (true);
}

void MeterBarBase::mouseExit (const juce::MouseEvent&)
{
    if (onHover)
        onHover (false);
}

//==============================================================================
VocalMeterBar::VocalMeterBar() = default;
VocalMeterBar::~VocalMeterBar() = default;

void VocalMeterBar::paint (juce::Graphics& g)
{
    using namespace trw::ui;

    // Fill alpha 0.95, accent unless a bar colour is set, scale on the right, and no target line,
    // so the caption sits at the marker.
    drawMeterBar (g, getLocalBounds().toFloat(), level, 0.95f, kind, referenceLevel, markerLevel, targetLevel, false,
                  showScale, caption, hasBarColour ? barColour : juce::Colour (colours::accent), juce::Colour (0xffd7fbec),
                  juce::Colour (colours::warning), markerColour, true, peakLeft, peakRight, barWidth, rangeMin, rangeMax);
}

//==============================================================================
InstMeterBar::InstMeterBar() = default;
InstMeterBar::~InstMeterBar() = default;

void InstMeterBar::paint (juce::Graphics& g)
{
    using namespace trw::ui;

    // Reference -200 turns the pre-gain stretch off, the target line carries the caption, the
    // marker is white and the scale sits on the left; a zero barColour becomes meter green in
    // drawMeterBar.
    drawMeterBar (g, getLocalBounds().toFloat(), level, 0.85f, kind, -200.0f, markerLevel, targetLevel, true, showScale,
                  caption, barColour, juce::Colour(), juce::Colour (colours::warning), juce::Colours::white, false,
                  peakLeft, peakRight, barWidth, rangeMin, rangeMax);
}
