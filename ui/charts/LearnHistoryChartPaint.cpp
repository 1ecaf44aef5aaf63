/*
 * Paints a loudness-history chart: the panel, curves over a plot whose trim window and excluded
 * ranges set which parts are kept and which are dimmed, then the grid, the empty-chart text, the
 * target line, the legend header, the time footer, the trim and exclusion handles and a hover
 * read-out. paint() works out the kept region (the trim window minus the excluded ranges, clipped
 * to the plot) and its complement, shades the complement, and hands both to paintCurves, which
 * draws every curve strip by strip in kept or dimmed colours. The later layers are painted in a
 * fixed order, each over the ones before, with the read-out last. paintHeader rebuilds
 * legendHitRects on every paint, so the legend hit areas follow the last painted layout. Values
 * reach pixels through fractionToX and valueToY, or a copy of valueToY's sums taken once per
 * paint.
 */
#include "ui/charts/LearnHistoryChart.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace
{
namespace colours = trw::ui::colours;
using trw::ui::atOpacity;

// Fixed ARGB colours for the dimmed partner, self and total curves, the below-gate line and the
// read-out background; the alpha constants below go to hidden legend toggles, locked handles, the
// read-out fill and the outline of the expanded read-out box.
constexpr juce::uint32 dimmedPartner = 0xff676b71;
constexpr juce::uint32 dimmedCurve = 0xff3e846f;
constexpr juce::uint32 belowGateLine = 0xff9ca5b8;
constexpr juce::uint32 dimmedTotal = 0xff8c5b1d;
constexpr juce::uint32 readoutFill = 0xff141b24;
constexpr juce::uint8 hiddenAlpha = 0x3e;
constexpr juce::uint8 lockedHandleAlpha = 0x59;
constexpr juce::uint8 readoutAlpha = 0x73;
constexpr juce::uint8 readoutOutlineAlpha = 0x2e;

// legendFont serves both the legend labels and, in the compact read-out, the values as well.
juce::Font legendFont() { return trw::ui::monoFont (11.0f, juce::Font::bold); }
juce::Font readoutFont() { return trw::ui::dinFont (11.0f); }
juce::Font emptyTextFont() { return trw::ui::dinFont (12.0f); }

// Half the width of the TARGET LUFS line, the thickest line drawn across the plot; the empty-chart
// text keeps clear of the pixel rows its edges reach.
constexpr float lineHalfWidth = 0.6f;

float widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

// Built from whole tenths so that a value just under zero never reads "-0.0".
juce::String oneDecimal (double value)
{
    // Rounding to whole tenths first decides the sign: -0.04 gives llround(-0.4) = 0 and reads
    // "0.0", while -1.25 gives llround(-12.5) = -13 (halves round away from zero), magnitude 13,
    // read "-1.3".
    const auto tenths = std::llround (value * 10.0);
    const auto magnitude = tenths < 0 ? -tenths : tenths;
    return juce::String (tenths < 0 ? "-" : "") + juce::String ((juce::int64) (magnitude / 10)) + "."
         + juce::String ((juce::int64) (magnitude % 10));
}

// Column widths come from the widest digit so that the read-out does not jitter as it moves.
juce::String digitsAsEights (const juce::String& text)
{
    // Every digit becomes '8' and all other characters stay, so "12.5 s" measures as "88.8 s".
    juce::String result;
    for (auto c : text)
        result += juce::CharacterFunctions::isDigit (c) ? juce::juce_wchar ('8') : c;
    return result;
}

// Each channel × 5/9, truncated, in integers so that no channel lands one below through rounding.
juce::Colour darkenedFiveNinths (juce::Colour colour)
{
    // Integer multiply before the divide: a channel of 200 gives 1000 / 9 = 111; alpha is kept
    // unchanged.
    const auto scale = [] (juce::uint8 c) { return (juce::uint8) ((int) c * 5 / 9); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}

// A 2-pixel bar centred on x over the full plot height, plus a 6×8 rounded tab at each end; the
// top tab spans y - 3 to y + 5 and the bottom one bottom - 5 to bottom + 3, so both stick 3 pixels
// out of the plot.
void drawHandle (juce::Graphics& g, float x, juce::Rectangle<int> plot, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (x - 1.0f, (float) plot.getY(), 2.0f, (float) plot.getHeight()));
    g.fillRoundedRectangle ({ x - 3.0f, (float) plot.getY() - 3.0f, 6.0f, 8.0f }, 2.5f);
    g.fillRoundedRectangle ({ x - 3.0f, (float) plot.getBottom() - 5.0f, 6.0f, 8.0f }, 2.5f);
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<float> area, juce::Justification justification)
{
    // Only glyphs the face lacks (the dash of a missing value) need the per-character runs.
    if (trw::ui::missingGlyphs (text, trw::ui::faceOf (font)).isNotEmpty())
    {
        trw::ui::drawFittedTextWithFallback (g, text, font, colour, area, justification, 1.0f);
        return;
    }

    g.setFont (font);
    g.setColour (colour);
    // The last argument turns off ellipsis truncation, so text wider than its area is drawn whole.
    g.drawText (text, area, justification, false);
}

// The value of a series at a fraction of its length, interpolated between the two frames around it.
std::optional<float> valueAt (const std::vector<float>& series, float fraction)
{
    if (series.empty())
        return std::nullopt;

    const auto n = series.size();
    // Example: five frames at fraction 0.3 give index 1.2, so i0 = 1, i1 = 2 and the result is a +
    // 0.2 × (b - a); fraction 1.0 gives index 4 and both neighbours clamp to the last frame.
    const auto index = (double) fraction * (double) (n - 1);
    const auto i0 = std::min ((size_t) std::floor (index), n - 1);
    const auto i1 = std::min (i0 + 1, n - 1);
    const auto a = series[i0];
    const auto b = series[i1];
    // A non-finite neighbour yields no value, which the read-out shows as its placeholder and
    // leaves without a dot.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return std::nullopt;

    return a + (b - a) * (float) (index - (double) i0);
}
} // namespace

//==============================================================================
void LearnHistoryChart::paint (juce::Graphics& g)
{
    // The panel goes down first so that every later layer paints over it.
    trw::ui::drawPanel (g, getLocalBounds().toFloat(), 1, 6.0f);

    // The trim window, at least a pixel wide, less what the excluded ranges cut out of it.
    const auto plot = plotBounds();
    const auto left = juce::roundToInt (fractionToX (trimStart));
    // Forcing right past left keeps a one-pixel kept strip even when the trim handles meet.
    const auto right = std::max (juce::roundToInt (fractionToX (trimEnd)), left + 1);

    juce::RectangleList<int> active (juce::Rectangle<int> (left, plot.getY(), right - left, plot.getHeight()));
    for (const auto& range : excludedRanges)
    {
        // Each excluded range is first cut to the trim window; a range wholly outside it, empty,
        // or with a NaN bound fails the test below and is skipped.
        const auto start = std::max (range.start, trimStart);
        const auto end = std::min (range.end, trimEnd);
        if (! (end > start))
            continue;

        const auto x0 = juce::roundToInt (fractionToX (start));
        const auto x1 = juce::roundToInt (fractionToX (end));
        // A range that rounds to less than one pixel cuts nothing.
        if (x1 > x0)
            active.subtract (juce::Rectangle<int> (x0, plot.getY(), x1 - x0, plot.getHeight()));
    }
    // The rounded trim x positions can fall beyond the plot, so the kept region is trimmed to it.
    active.clipTo (plot);

    // The dimmed region is the rest of the plot: everything outside the trim window plus the
    // excluded ranges inside it.
    juce::RectangleList<int> dimmed (plot);
    dimmed.subtract (active);

    if (! dimmed.isEmpty())
    {
        // The saved state drops the shading clip again before the curves are painted.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (dimmed);
        g.setColour (atOpacity (colours::black, 0.52f));
        g.fillRect (plot);
    }

    // Curves go over the shade but under the grid, so grid lines stay visible across both regions.
    paintCurves (g, active, dimmed);
    paintGrid (g);

    if (! hasFrames() && emptyText.isNotEmpty())
        trw::ui::drawFittedLine (g, emptyText, emptyTextFont(), juce::Colour (colours::mutedText), emptyTextArea(),
                                 juce::Justification::centred, 0.7f);

    // The target line is 2 × lineHalfWidth = 1.2 pixels tall, which is what emptyTextArea assumes
    // when it keeps the text clear of it.
    if (targetLineShown())
    {
        g.setColour (atOpacity (colours::historyLine, 0.55f));
        g.fillRect (juce::Rectangle<float> ((float) plot.getX(), valueToY (targetLufs) - lineHalfWidth, (float) plot.getWidth(),
                                            2.0f * lineHalfWidth));
    }

    // The header, footer, handles and read-out come last, in that order, so the hover read-out
    // overlays everything.
    paintHeader (g);
    paintFooter (g);
    paintMarkers (g);
    paintReadout (g);
}

juce::Rectangle<int> LearnHistoryChart::emptyTextArea() const
{
    // Example: a plot from y 40 to 200 with grid lines at 80, 120 and 160 gives gaps 41–79,
    // 81–119, 121–159 and 161–199; with a middle of 120 and 14-pixel text, the second and third
    // gaps are both 20 away, the second wins as the upper one, and the area is y 93, 14 high.
    const auto plot = plotBounds();
    const auto textHeight = (int) std::ceil (emptyTextFont().getHeight());

    // The lines an empty chart draws across the plot: the level grid and the TARGET LUFS line.
    std::vector<float> lines { (float) plot.getY(), (float) plot.getBottom() };
    for (const auto v : trw::ui::historyLevelGridLines (lufsMin, lufsMax))
        lines.push_back (valueToY ((float) v));
    if (targetLineShown())
        lines.push_back (valueToY (targetLufs));
    // Sorting puts the target line among the grid lines wherever it falls, so each gap lies
    // between neighbours from top to bottom.
    std::sort (lines.begin(), lines.end());

    // The gap nearest the middle that holds the text, the upper one of two as near; where none
    // does (a plot only a few rows high), the tallest.
    struct Gap
    {
        int top, bottom;
        int height() const noexcept { return bottom - top; }
    };

    const auto middle = (float) plot.getCentreY();
    std::optional<Gap> nearest;
    auto nearestDistance = 0.0f;
    // Starting from a zero-height gap means that, if no gap has a positive height, the result is a
    // zero-height area at the plot top.
    Gap tallest { plot.getY(), plot.getY() };

    for (size_t i = 1; i < lines.size(); ++i)
    {
        // Each edge moves inward by lineHalfWidth and is rounded to whole rows; two lines less
        // than about a pixel apart give a gap of zero or negative height, which never wins.
        const Gap gap { (int) std::ceil (lines[i - 1] + lineHalfWidth), (int) std::floor (lines[i] - lineHalfWidth) };
        if (gap.height() > tallest.height())
            tallest = gap;

        const auto distance = std::abs ((float) (gap.top + gap.bottom) / 2.0f - middle);
        // The 0.01 margin lets a gap replace the current choice only when it is clearly nearer, so
        // on a tie the earlier, upper gap stays.
        if (gap.height() >= textHeight && (! nearest.has_value() || distance < nearestDistance - 0.01f))
        {
            nearest = gap;
            nearestDistance = distance;
        }
    }

    const auto chosen = nearest.value_or (tallest);
    // A gap shorter than the text shrinks the area to the gap height, and the text area is centred
    // in the chosen gap.
    const auto height = std::min (textHeight, chosen.height());
    return { plot.getX(), chosen.top + (chosen.height() - height) / 2, plot.getWidth(), height };
}

// Draws the partner line, then the self curve's filled area and its line in normal and below-gate
// runs, then the total curve as the self series shifted by gainOffsetDb. Each line is built per
// strip of the kept and dimmed regions, either as a stroked polyline or, for histories denser than
// the pixel columns, as one filled rectangle per column.
void LearnHistoryChart::paintCurves (juce::Graphics& g, const juce::RectangleList<int>& active,
                                     const juce::RectangleList<int>& dimmed)
{
    const auto plot = plotBounds();
    if (plot.isEmpty())
        return;

    const auto plotX = (float) plot.getX();
    const auto columns = plot.getWidth();

    // The kept and the dimmed region are full-height strips. Each curve is built and filled strip
    // by strip under that strip's own rectangle: clipping one long curve to a region of several
    // strips costs more than drawing the curve.
    struct Strip
    {
        juce::Rectangle<int> area;
        bool kept;
    };

    // Each rectangle of the two region lists becomes its own strip, kept strips first.
    std::vector<Strip> strips;
    for (const auto& r : active)
        strips.push_back ({ r, true });
    for (const auto& r : dimmed)
        strips.push_back ({ r, false });

    // valueToY with the plot's numbers taken once: the curves map every frame.
    const auto plotBottom = (float) plot.getBottom();
    // The floor on the range keeps the scale finite when lufsMin equals lufsMax.
    const auto pixelsPerDb = (float) plot.getHeight() / std::max (lufsMax - lufsMin, 0.000001f);
    const auto low = lufsMin;
    const auto pointOf = [&plot, plotX, plotBottom, pixelsPerDb, low] (const std::vector<float>& series, float offset, size_t i)
    {
        // Frames spread evenly from the plot's left edge to its right edge, so a series of n
        // frames has a step of width / (n - 1); a single frame uses a divisor of 1. A non-finite
        // value is drawn at -1000 LUFS, far below the plot, so the line dips out of view instead
        // of carrying NaN coordinates.
        const auto step = (float) plot.getWidth() / (float) std::max (series.size() - 1, (size_t) 1);
        const auto v = series[i] + offset;
        return juce::Point<float> (plotX + (float) i * step, plotBottom - ((std::isfinite (v) ? v : -1000.0f) - low) * pixelsPerDb);
    };

    // The frames whose segments reach into [x0, x1), with two to spare on each side so that the
    // joins next to a strip's edge are drawn whole.
    const auto framesWithin = [&] (size_t n, size_t first, size_t last, int x0, int x1)
    {
        const auto step = (float) plot.getWidth() / (float) std::max (n - 1, (size_t) 1);
        // Example: a 400-pixel plot with 401 frames has a step of 1, so a strip from plotX + 100
        // to plotX + 150 takes frames 98 to 152, then clamps them to [first, last].
        const auto lo = (long) std::floor (((float) x0 - plotX) / step) - 2;
        const auto hi = (long) std::ceil (((float) x1 - plotX) / step) + 2;
        return std::pair<size_t, size_t> ((size_t) juce::jlimit ((long) first, (long) last, lo),
                                          (size_t) juce::jlimit ((long) first, (long) last, hi));
    };

    // A history longer than the plot is wide puts several frames on each pixel column, and a
    // stroked polyline through all of them costs tens of milliseconds to fill. There a line is
    // drawn as the span it covers in each column: from the highest to the lowest point the
    // polyline reaches inside the column (its crossings of the column edges included), widened by
    // the line's thickness. Shorter histories are stroked as they are.
    const auto dense = [columns] (const std::vector<float>& series) { return series.size() > (size_t) columns + 1; };

    // Columns [first, last] of the plot; top and bottom are indexed from first.
    struct Envelope
    {
        std::vector<float> topY, bottomY; // y extremes per column
        int first = 0;
        int last = -1;

        float top (int c) const { return topY[(size_t) (c - first)]; }
        float bottom (int c) const { return bottomY[(size_t) (c - first)]; }
    };

    const auto envelopeOf = [&] (const std::vector<float>& series, float offset, size_t first, size_t last)
    {
        // The last frame sits exactly on the plot's right edge, where floor gives columns; the
        // clamp folds it into the last column.
        const auto columnOf = [&] (size_t i) { return juce::jlimit (0, columns - 1, (int) std::floor (pointOf (series, offset, i).x - plotX)); };
        Envelope e;
        e.first = columnOf (first);
        e.last = columnOf (last);
        // Tops start at the largest float and bottoms at the lowest, so a column no point reaches
        // keeps top above bottom and is skipped when the rectangles are filled.
        e.topY.assign ((size_t) (e.last - e.first + 1), std::numeric_limits<float>::max());
        e.bottomY.assign ((size_t) (e.last - e.first + 1), std::numeric_limits<float>::lowest());

        const auto touch = [&e] (int column, float y)
        {
            const auto k = (size_t) (juce::jlimit (e.first, e.last, column) - e.first);
            e.topY[k] = std::min (e.topY[k], y);
            e.bottomY[k] = std::max (e.bottomY[k], y);
        };

        auto previous = pointOf (series, offset, first);
        touch ((int) std::floor (previous.x - plotX), previous.y);

        for (auto i = first + 1; i <= last; ++i)
        {
            const auto p = pointOf (series, offset, i);
            const auto from = (int) std::floor (previous.x - plotX);
            const auto to = (int) std::floor (p.x - plotX);

            // Where the segment crosses a column edge, both columns reach the crossing height.
            for (auto edge = from + 1; edge <= to; ++edge)
            {
                // Example: a segment from 9.6 to 10.4 pixels into the plot crosses edge 10 at t =
                // 0.5, so the midpoint height is added to both columns 9 and 10; the division only
                // runs when the two x values fall in different columns and so differ.
                const auto t = (plotX + (float) edge - previous.x) / (p.x - previous.x);
                const auto y = previous.y + (p.y - previous.y) * t;
                touch (edge - 1, y);
                touch (edge, y);
            }

            touch (to, p.y);
            previous = p;
        }

        return e;
    };

    // Columns of an envelope that reach into [x0, x1), one to spare on each side.
    const auto columnsWithin = [plotX] (const Envelope& e, int x0, int x1)
    {
        // A strip that lies wholly outside the envelope yields c1 below c0, and the loops over it
        // then do nothing.
        return std::pair<int, int> (std::max (e.first, (int) std::floor ((float) x0 - plotX) - 1),
                                    std::min (e.last, (int) std::ceil ((float) x1 - plotX) + 1));
    };

    // The x of a column's point: its centre, or its outer edge at either end of the envelope, where
    // the line ends on the first and the last frame.
    const auto columnX = [plotX] (const Envelope& e, int c)
    {
        // For an envelope over columns 0 to 299, column 0 uses plotX, column 299 uses plotX + 300
        // (the plot's right edge) and the rest their centres, so the filled area reaches the same
        // ends as the line.
        return plotX + (float) c + (c == e.first ? 0.0f : c == e.last ? 1.0f : 0.5f);
    };

    const auto addStroke = [&] (juce::Path& path, const std::vector<float>& series, float offset, size_t first, size_t last,
                                float thickness, int x0, int x1)
    {
        // Only the frames near this strip are stroked; each piece is stroked on its own and added
        // to one path, which is then filled in a single call.
        const auto [from, to] = framesWithin (series.size(), first, last, x0, x1);
        juce::Path line;
        line.startNewSubPath (pointOf (series, offset, from));
        for (auto i = from + 1; i <= to; ++i)
            line.lineTo (pointOf (series, offset, i));

        juce::Path outline;
        juce::PathStrokeType (thickness).createStrokedPath (outline, line);
        path.addPath (outline);
    };

    // A line through frames [first, last] of a series, in any number of pieces of one style.
    struct Piece
    {
        size_t first, last;
        Envelope envelope; // dense series only
    };

    const auto fillLine = [&] (const std::vector<float>& series, float offset, const std::vector<Piece>& pieces, float thickness,
                               juce::Colour keptColour, juce::Colour dimmedColour)
    {
        for (const auto& strip : strips)
        {
            const auto x0 = strip.area.getX();
            const auto x1 = strip.area.getRight();
            // Each strip gets its own clip and colour, restored when the state goes out of scope.
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (strip.area);
            g.setColour (strip.kept ? keptColour : dimmedColour);

            if (dense (series))
            {
                // One rectangle per column: filling them costs next to nothing beside a path.
                const auto half = thickness / 2.0f;
                for (const auto& piece : pieces)
                {
                    const auto& e = piece.envelope;
                    const auto [c0, c1] = columnsWithin (e, x0, x1);
                    for (auto c = c0; c <= c1; ++c)
                        if (e.top (c) <= e.bottom (c))
                            g.fillRect (juce::Rectangle<float> (plotX + (float) c, e.top (c) - half, 1.0f,
                                                                e.bottom (c) - e.top (c) + thickness));
                }
                continue;
            }

            juce::Path shape;
            for (const auto& piece : pieces)
                addStroke (shape, series, offset, piece.first, piece.last, thickness, x0, x1);
            g.fillPath (shape);
        }
    };

    const auto pieceOf = [&] (const std::vector<float>& series, float offset, size_t first, size_t last)
    {
        // Envelopes are only built for dense series; a sparse piece carries an empty one that is
        // never read.
        return Piece { first, last, dense (series) ? envelopeOf (series, offset, first, last) : Envelope {} };
    };

    // The partner line is drawn only outside instMode, as one piece over all its frames.
    if (! instMode && ! seriesHidden[partnerSeries] && ! partnerLufs.empty())
        fillLine (partnerLufs, 0.0f, { pieceOf (partnerLufs, 0.0f, 0, partnerLufs.size() - 1) }, 1.2f,
                  atOpacity (colours::historyLine, 0.45f), atOpacity (dimmedPartner, 0.28f));

    // With no self frames there is neither a self curve nor a total curve, as both come from
    // selfLufs.
    if (selfLufs.empty())
        return;

    const auto n = selfLufs.size();

    // The whole-series piece is built once and reused by the area fill and by a line that never
    // changes side of the gate.
    const auto whole = pieceOf (selfLufs, 0.0f, 0, n - 1);

    if (! seriesHidden[selfSeries])
    {
        const auto top = (float) plot.getY();
        const auto bottom = (float) plot.getBottom();
        // Both fills fade from the plot top to its bottom, the dimmed one from a darker colour.
        const auto keptFill = juce::ColourGradient::vertical (atOpacity (colours::curve, 0.20f), top, atOpacity (colours::curve, 0.02f), bottom);
        const auto dimmedFill = juce::ColourGradient::vertical (atOpacity (dimmedCurve, 0.18f), top, atOpacity (dimmedCurve, 0.01f), bottom);

        // The area under the line, closed along the plot bottom.
        for (const auto& strip : strips)
        {
            const auto x0 = strip.area.getX();
            const auto x1 = strip.area.getRight();
            juce::Path area;
            float left = 0.0f, right = 0.0f;

            if (dense (selfLufs))
            {
                const auto& e = whole.envelope;
                const auto [c0, c1] = columnsWithin (e, x0, x1);
                // A strip with no envelope columns in reach gets no area.
                if (c1 < c0)
                    continue;

                area.startNewSubPath (columnX (e, c0), e.top (c0));
                for (auto c = c0 + 1; c <= c1; ++c)
                    area.lineTo (columnX (e, c), e.top (c));
                // The area's left and right ends are where its top edge starts and ends, so the
                // drop to the plot bottom lines up with the line's ends in this strip.
                left = columnX (e, c0);
                right = columnX (e, c1);
            }
            else
            {
                const auto [from, to] = framesWithin (n, 0, n - 1, x0, x1);
                area.startNewSubPath (pointOf (selfLufs, 0.0f, from));
                for (auto i = from + 1; i <= to; ++i)
                    area.lineTo (pointOf (selfLufs, 0.0f, i));
                left = pointOf (selfLufs, 0.0f, from).x;
                right = pointOf (selfLufs, 0.0f, to).x;
            }

            // Closing along the plot bottom turns the top edge into a filled shape under the
            // curve.
            area.lineTo (right, bottom);
            area.lineTo (left, bottom);
            area.closeSubPath();

            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (strip.area);
            g.setFillType (strip.kept ? keptFill : dimmedFill);
            g.fillPath (area);
        }

        // Runs of frames on the same side of the gate; each run starts at the last point of the one
        // before, so the line never breaks where the style changes.
        const auto gated = [this] (size_t i) { return i < belowGate.size() && belowGate[i]; };
        const auto gateActive = atOpacity (belowGateLine, 0.45f);
        const auto gateDimmed = darkenedFiveNinths (gateActive);

        std::vector<Piece> normalRuns, gatedRuns;
        size_t runStart = 0;
        // Example: gate flags F F T T F F give a normal run over frames 0–1, a gated run over 1–3
        // and a normal run over 3–5; each run after the first starts one frame early, on the last
        // frame of the run before.
        auto runBelow = gated (0);
        for (size_t i = 1; i <= n; ++i)
        {
            if (i < n && gated (i) == runBelow)
                continue;

            // The first run has no frame before it, so it starts at frame 0.
            const auto from = runStart == 0 ? (size_t) 0 : runStart - 1;
            // A single run over every frame reuses the whole-series piece instead of building its
            // envelope again.
            if (from == 0 && i == n)
                (runBelow ? gatedRuns : normalRuns).push_back (whole);
            else
                (runBelow ? gatedRuns : normalRuns).push_back (pieceOf (selfLufs, 0.0f, from, i - 1));
            runStart = i;
            if (i < n)
                runBelow = gated (i);
        }

        // Normal runs are 1.8 pixels thick and drawn first; gated runs are 1.2 pixels and drawn
        // over them in a paler colour.
        fillLine (selfLufs, 0.0f, normalRuns, 1.8f, juce::Colour (colours::curve), juce::Colour (dimmedCurve));
        fillLine (selfLufs, 0.0f, gatedRuns, 1.2f, gateActive, gateDimmed);
    }

    // The total curve shifts every self value by gainOffsetDb before the non-finite check in
    // pointOf.
    if (showGainCurve && ! seriesHidden[totalSeries])
        fillLine (selfLufs, gainOffsetDb, { pieceOf (selfLufs, gainOffsetDb, 0, n - 1) }, 1.6f, juce::Colour (colours::warning),
                  atOpacity (dimmedTotal, 0.45f));
}

void LearnHistoryChart::paintGrid (juce::Graphics& g)
{
    const auto plot = plotBounds();
    g.setColour (atOpacity (colours::white, 0.06f));
    // The plot's two outer edges always get a one-pixel line, with or without frames.
    g.fillRect (plot.getX(), plot.getY(), 1, plot.getHeight());
    g.fillRect (plot.getRight() - 1, plot.getY(), 1, plot.getHeight());

    // Time lines need frames and a duration above 0.05 s; each time t lands at the fraction t /
    // seconds of the width, so with 10 s on a 400-pixel plot, t = 2.5 falls 100 pixels in.
    if (! selfLufs.empty() && seconds > 0.05f)
        for (const auto t : trw::ui::historyTimeGridLines (seconds))
            g.fillRect ((int) ((double) plot.getX() + t / (double) seconds * (double) plot.getWidth()), plot.getY(), 1,
                        plot.getHeight());

    const auto lines = trw::ui::historyLevelGridLines (lufsMin, lufsMax);
    for (const auto v : lines)
        g.fillRect (juce::Rectangle<float> ((float) plot.getX(), valueToY ((float) v) - 0.4f, (float) plot.getWidth(), 0.8f));

    if (expanded)
        for (const auto v : lines)
        {
            const auto y = juce::roundToInt (valueToY ((float) v));
            // In the expanded chart each level label is right-aligned in a 70×12 box ending 4
            // pixels inside the plot's right edge and 2 pixels above its line.
            trw::ui::drawFittedLine (g, trw::ui::historyLevelText (v), trw::ui::monoFont (11.0f), juce::Colour (colours::mutedText),
                                     { plot.getRight() - 74, y - 14, 70, 12 }, juce::Justification::bottomRight);
        }
}

void LearnHistoryChart::paintHeader (juce::Graphics& g)
{
    // The title is drawn here only when titleWidth is negative.
    if (titleWidth < 0)
        trw::ui::drawFittedLine (g, "LEARN HISTORY", trw::ui::monoFont (16.0f, juce::Font::bold), juce::Colour (colours::mutedText),
                                 { 16, 7, 200, 18 }, juce::Justification::centredLeft, 1.0f);

    const auto layout = layoutHeader();
    const auto font = legendFont();
    auto x = layout.legendX;
    // Hit areas are cleared on every paint, so a series whose toggle is not drawn this time has
    // none.
    legendHitRects = {};

    const auto toggle = [&] (int series, const juce::String& label, juce::Colour colour)
    {
        // A hidden series still gets its toggle, drawn faint with hiddenAlpha, so it can be turned
        // back on.
        const auto c = seriesHidden[(size_t) series] ? colour.withAlpha (hiddenAlpha) : colour;
        const auto start = x;
        const auto centre = x + 3.0f + 7.0f;

        // A power symbol: an arc open at the top and a stroke down into the gap.
        juce::Path icon;
        // The arc runs from 0.65 radians to 2π - 0.65 with angles measured clockwise from twelve
        // o'clock, which leaves its gap at the top; the stroke from y 11.2 to 15.6 drops through
        // that gap to near the arc's centre.
        icon.addCentredArc (centre, 16.0f, 3.6f, 3.6f, 0.0f, 0.65f, juce::MathConstants<float>::twoPi - 0.65f, true);
        icon.startNewSubPath (centre, 16.0f - 4.8f);
        icon.lineTo (centre, 16.0f - 0.4f);
        g.setColour (c);
        g.strokePath (icon, juce::PathStrokeType (1.0f));

        const auto textX = x + 20.0f;
        const auto textWidth = widthOf (font, label);
        drawText (g, label, font, c, { textX, 7.0f, textWidth + 3.0f, 18.0f }, juce::Justification::centredLeft);

        // The hit area runs from the icon's start to 2 pixels past the label, over rows 7 to 25,
        // rounded out to whole pixels.
        legendHitRects[(size_t) series] = juce::Rectangle<float> (start, 7.0f, textX + textWidth + 2.0f - start, 18.0f).getSmallestIntegerContainer();
        x = textX + textWidth;
    };

    const auto separator = [&]
    {
        const auto space = widthOf (font, " ");
        drawText (g, " ", font, juce::Colour (colours::mutedText), { x, 7.0f, space, 18.0f }, juce::Justification::centredLeft);
        x += space;
    };

    // The self toggle is always shown, the total toggle only when the layout gives it a label, and
    // the partner toggle only outside instMode; in instMode a target-line key takes its place when
    // showTarget is set.
    toggle (selfSeries, instMode ? "INST" : "VO", atOpacity (colours::curve, 0.9f));

    if (layout.legendLabel.isNotEmpty())
    {
        separator();
        toggle (totalSeries, layout.legendLabel, atOpacity (colours::warning, 0.95f));
    }

    if (! instMode)
    {
        separator();
        toggle (partnerSeries, "INST", atOpacity (colours::historyLine, 0.7f));
    }
    else if (showTarget)
    {
        separator();
        const auto colour = atOpacity (colours::historyLine, 0.85f);
        const auto start = x + 3.0f;
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (start, 16.0f - 0.6f, 14.0f, 1.2f));
        drawText (g, "TARGET LUFS", font, colour, { start + 17.0f, 7.0f, widthOf (font, "TARGET LUFS") + 3.0f, 18.0f },
                  juce::Justification::centredLeft);
    }

    trw::ui::drawGradientFace (g, layout.rangeLabel.toFloat(), 1.0f);
    // The range text is centred in the range label less 6 pixels on each side, and brightens while
    // the pointer is over the label.
    trw::ui::drawFittedLine (g, layout.rangeText, trw::ui::dinFont (11.0f),
                             juce::Colour (hoverOnRangeLabel ? colours::text : colours::mutedText),
                             layout.rangeLabel.withTrimmedLeft (6).withTrimmedRight (6), juce::Justification::centred, 0.7f);
}

void LearnHistoryChart::paintFooter (juce::Graphics& g)
{
    // With no frames the total is zero, so all three times read "0.0s".
    const auto total = selfLufs.empty() ? 0.0f : seconds;
    // Kept length is the trim window's fraction minus each excluded range's overlap with it,
    // floored at zero: trim 0.1–0.9 with exclusions 0.2–0.3 and 0.85–0.95 gives 0.8 - 0.1 - 0.05 =
    // 0.65, which at 20 s reads "Length 13.0s".
    auto kept = std::max (trimEnd - trimStart, 0.0f);
    for (const auto& range : excludedRanges)
        kept -= std::max (std::min (range.end, trimEnd) - std::max (range.start, trimStart), 0.0f);
    kept = std::max (kept, 0.0f);

    const auto font = trw::ui::monoFont (14.0f, juce::Font::bold);
    const auto colour = juce::Colour (colours::mutedText);
    const auto y = getHeight() - 24;
    const auto w = getWidth();

    // Start and End clamp their fractions to 0–1 before scaling by the total time.
    trw::ui::drawFittedLine (g, "Start " + oneDecimal (juce::jlimit (0.0f, 1.0f, trimStart) * total) + "s", font, colour,
                             { 16, y, 130, 18 }, juce::Justification::centredLeft);
    trw::ui::drawFittedLine (g, "Length " + oneDecimal (kept * total) + "s", font, colour, { w / 2 - 70, y, 140, 18 },
                             juce::Justification::centred);
    trw::ui::drawFittedLine (g, "End " + oneDecimal (juce::jlimit (0.0f, 1.0f, trimEnd) * total) + "s", font, colour,
                             { w - 146, y, 130, 18 }, juce::Justification::centredRight);
}

void LearnHistoryChart::paintMarkers (juce::Graphics& g)
{
    const auto plot = plotBounds();
    // The handle being dragged turns to the warning colour; when the chart is not editable every
    // handle fades to lockedHandleAlpha.
    const auto handleColour = [this] (int mode)
    {
        const auto colour = juce::Colour (dragMode == mode ? colours::warning : colours::accent);
        return editable ? colour : colour.withAlpha (lockedHandleAlpha);
    };

    drawHandle (g, fractionToX (trimStart), plot, handleColour (dragTrimStart));
    drawHandle (g, fractionToX (trimEnd), plot, handleColour (dragTrimEnd));

    const auto edgeColour = editable ? juce::Colour (colours::warning) : atOpacity (colours::warning, 0.35f);
    for (const auto& range : excludedRanges)
    {
        const auto start = std::max (range.start, trimStart);
        const auto end = std::min (range.end, trimEnd);
        if (! (end > start))
            continue;

        const auto x0 = fractionToX (start);
        const auto x1 = fractionToX (end);
        // An exclusion edge gets a handle only where it lies strictly inside the trim window,
        // since an edge on the window's bound would sit on the trim handle.
        if (start > trimStart)
            drawHandle (g, x0, plot, edgeColour);
        if (end < trimEnd)
            drawHandle (g, x1, plot, edgeColour);

        const auto width = x1 - x0;
        // The label needs at least 58 pixels once 5 are taken from each side, so ranges narrower
        // than 68 pixels go unlabelled.
        if (width - 10.0f >= 58.0f)
        {
            g.setFont (trw::ui::monoFont (10.0f, juce::Font::bold));
            g.setColour (atOpacity (colours::warning, 0.75f));
            g.drawText ("EXCLUDED", juce::Rectangle<float> (x0 + 5.0f, (float) plot.getY() + 9.0f, width - 10.0f, 15.0f),
                        juce::Justification::centred, true);
        }
    }
}

void LearnHistoryChart::paintReadout (juce::Graphics& g)
{
    // No read-out while the pointer is outside the plot, while a handle is being dragged, or when
    // there are no frames.
    if (! hoverInPlot || dragMode != noDrag || ! hasFrames())
        return;

    const auto plot = plotBounds();
    const auto plotWidth = (float) plot.getWidth();
    // The hover position becomes a 0–1 fraction of the plot width, clamped, and x is that fraction
    // mapped back, so the cursor line never leaves the plot.
    const auto f = plot.getWidth() > 0 ? juce::jlimit (0.0f, 1.0f, (hoverX - (float) plot.getX()) / plotWidth) : 0.0f;
    const auto x = (float) plot.getX() + f * plotWidth;

    struct Row
    {
        bool shown = false;
        std::optional<float> value;
        juce::String label;
        juce::Colour colour;
    };

    const auto offsetBy = [] (std::optional<float> v, float offset) { return v ? std::optional<float> (*v + offset) : v; };
    // The three rows are fixed; shown decides whether a row appears, and value may be empty where
    // the series has no finite value at f.
    const Row rows[] = {
        { ! seriesHidden[selfSeries], valueAt (selfLufs, f), instMode ? "INST" : "VO", juce::Colour (colours::curve) },
        { showGainCurve && ! seriesHidden[totalSeries], offsetBy (valueAt (selfLufs, f), gainOffsetDb),
          instMode ? "INST+TOTAL" : "VO+TOTAL", juce::Colour (colours::warning) },
        { ! instMode && ! seriesHidden[partnerSeries], valueAt (partnerLufs, f), "INST", juce::Colour (colours::historyLine) },
    };

    // If no shown row has a value, nothing is drawn, not even the cursor line.
    if (std::none_of (std::begin (rows), std::end (rows), [] (const Row& row) { return row.shown && row.value.has_value(); }))
        return;

    const auto top = (float) plot.getY();
    const auto bottom = (float) plot.getBottom();
    const float dashes[] = { 3.0f, 3.0f };
    g.setColour (atOpacity (colours::white, 0.42f));
    g.drawDashedLine ({ x, top, x, bottom }, dashes, 2, 1.0f);

    for (const auto& row : rows)
    {
        if (! row.shown || ! row.value)
            continue;

        const auto y = valueToY (*row.value);
        // A value off the plot's height gets no dot but is still listed in the read-out.
        if (y < top || y > bottom)
            continue;

        g.setColour (juce::Colour (colours::card));
        g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
        g.setColour (row.colour);
        g.drawEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f, 1.3f);
    }

    const auto labelFont = legendFont();
    const auto valueFont = expanded ? readoutFont() : legendFont();
    const auto timeText = oneDecimal (f * seconds) + " s";
    // The time column is as wide as the wider of the full duration and the current time with every
    // digit read as 8, so it does not change width while the pointer moves.
    const auto timeColumn = std::max (widthOf (readoutFont(), digitsAsEights (oneDecimal (seconds) + " s")),
                                      widthOf (readoutFont(), digitsAsEights (timeText)));

    // A row without a value shows a placeholder, the kind of text drawText sends down its fallback
    // path.
    const auto valueText = [] (const Row& row) { return row.value ? oneDecimal (*row.value) : juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")); };
    const auto valueColumn = [&] (const Row& row)
    { return std::max (widthOf (valueFont, "-88.8"), widthOf (valueFont, digitsAsEights (valueText (row)))); };

    const auto muted = juce::Colour (colours::mutedText);
    const auto fill = juce::Colour (readoutFill).withAlpha (readoutAlpha);

    if (! expanded)
    {
        // The compact bar's content is the time column plus, for each shown row, a 12-pixel gap,
        // the label with a trailing space and its value column.
        auto contentWidth = timeColumn;
        for (const auto& row : rows)
            if (row.shown)
                contentWidth += 12.0f + widthOf (labelFont, row.label + " ") + valueColumn (row);

        const auto barWidth = std::min (contentWidth + 16.0f, plotWidth - 4.0f);
        // The bar is at most 4 pixels narrower than the plot, centred in a span that starts at x
        // 18, and sits 2 pixels above the plot bottom, 21 pixels tall.
        const juce::Rectangle<float> bar (18.0f + (plotWidth - 4.0f - barWidth) / 2.0f, bottom - 23.0f, barWidth, 21.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (bar, 3.0f);

        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bar.getSmallestIntegerContainer());
        // Content wider than the bar less 12 pixels is squeezed horizontally about the bar's
        // centre, never stretched: content of 300 in a bar of 250 scales by 238 / 300, about 0.79.
        const auto scale = std::min (std::max (barWidth - 12.0f, 1.0f) / contentWidth, 1.0f);
        g.addTransform (juce::AffineTransform::scale (scale, 1.0f, bar.getCentreX(), 0.0f));

        auto cx = bar.getCentreX() - contentWidth / 2.0f;
        drawText (g, timeText, readoutFont(), muted, { cx, bar.getY(), timeColumn, bar.getHeight() }, juce::Justification::centredRight);
        cx += timeColumn;

        for (const auto& row : rows)
        {
            if (! row.shown)
                continue;

            cx += 12.0f;
            const auto labelColumn = widthOf (labelFont, row.label + " ");
            drawText (g, row.label, labelFont, row.colour, { cx, bar.getY(), labelColumn, bar.getHeight() }, juce::Justification::centredLeft);
            cx += labelColumn;
            const auto column = valueColumn (row);
            drawText (g, valueText (row), valueFont, row.colour, { cx, bar.getY(), column, bar.getHeight() },
                      juce::Justification::centredRight);
            cx += column;
        }
        return;
    }

    // The expanded box lists one line per shown row, under a line holding the time and unit.
    int shownRows = 0;
    float widestValue = 0.0f;
    float widestLabel = 0.0f;
    for (const auto& row : rows)
    {
        if (! row.shown)
            continue;

        ++shownRows;
        widestValue = std::max (widestValue, valueColumn (row));
        widestLabel = std::max (widestLabel, widthOf (labelFont, row.label));
    }

    const auto plotHeight = (float) plot.getHeight();
    // Its width is the wider of the time line (unit, time column and an 18-pixel gap) and the row
    // line (widest value, widest label and 18), plus 16 of padding, rounded up; its height is 16
    // per line plus 16, so three rows make 80.
    auto boxWidth = std::ceil (std::max (widthOf (readoutFont(), unit) + timeColumn + 18.0f, widestValue + widestLabel + 18.0f) + 16.0f);
    auto boxHeight = (float) ((shownRows + 1) * 16 + 16);
    boxWidth = std::min (boxWidth, plotWidth - 4.0f);
    boxHeight = std::min (boxHeight, plotHeight - 4.0f);

    // The box sits 12 pixels right of and below the cursor, and flips to the left or above when it
    // would cross the plot's right edge or bottom.
    auto bx = x + 12.0f;
    if (bx + boxWidth > (float) plot.getRight())
        bx = x - 12.0f - boxWidth;
    auto by = hoverY + 12.0f;
    if (by + boxHeight > bottom)
        by = hoverY - 12.0f - boxHeight;

    // After flipping, the box is clamped into the plot with a margin, using the same left start of
    // 18 as the compact bar.
    bx = juce::jlimit (18.0f, 18.0f + std::max (plotWidth - 4.0f - boxWidth, 0.0f), bx);
    by = juce::jlimit (top + 2.0f, top + 2.0f + std::max (plotHeight - 4.0f - boxHeight, 0.0f), by);

    const juce::Rectangle<float> box (bx, by, boxWidth, boxHeight);
    g.setColour (fill);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (readoutOutlineAlpha));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // Inside 8 pixels of padding each line takes 16 pixels from the top; when the box height was
    // capped, the last lines run past it.
    auto inner = box.reduced (8.0f);
    auto line = inner.removeFromTop (16.0f);
    drawText (g, timeText, readoutFont(), muted, line, juce::Justification::centredLeft);
    drawText (g, unit, readoutFont(), muted, line, juce::Justification::centredRight);

    for (const auto& row : rows)
    {
        if (! row.shown)
            continue;

        line = inner.removeFromTop (16.0f);
        drawText (g, row.label, labelFont, row.colour, line, juce::Justification::centredLeft);
        drawText (g, valueText (row), readoutFont(), row.colour, line, juce::Justification::centredRight);
    }
}
