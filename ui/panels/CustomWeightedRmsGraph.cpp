// The response graph of the Custom Weighted RMS panel. Drawing only strokes cached paths: the
// seven responses (the whole curve and each band alone) are designed and sampled again only when
// the pending curve, the size or the vertical range changed, so hovering repaints cheaply.

#include "ui/panels/CustomWeightedRmsEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/charts/ToneSpectrumCurves.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>

namespace colours = trw::ui::colours::cwrms;
using Graph = CustomWeightedRmsEditor::ResponseGraph;

namespace
{
// Draws the frequency response of six filter bands on a log-frequency, dB-level plot and lets the
// user edit them with mouse, wheel and keys. Curves are designed and sampled into cached paths by
// rebuildCurves, and turned into filled outlines by rebuildOutlines, which depend on selection and
// bypass state only, so paint usually just fills paths. Edits write straight into the owner's
// pendingBands and report through onBandEdited. Drag state is split between this graph (dragging,
// dragGain, dragX) and the owner's dragBand, and both are reset together. The nested RangeSelector
// sets the owner's vertical range and marks the curves dirty.
constexpr float plotLeft = 42.0f, plotTop = 34.0f, plotRight = 16.0f, plotBottom = 26.0f;
// Pointer distance in pixels within which a node counts as hit.
constexpr double hitRadius = 14.0;
// The plot spans three decades; xToFrequency below maps 0..1 across them.
constexpr double minimumHz = 20.0, maximumHz = 20000.0;

bool usesGain (int type)
{
    // High- and low-pass bands have no gain: their nodes sit on 0 dB, gain editing is skipped and
    // a slope is shown instead.
    return type != trw::highPass && type != trw::lowPass;
}
} // namespace

//==============================================================================
Graph::ResponseGraph (CustomWeightedRmsEditor& owningPanel) : owner (&owningPanel), rangeSelector (*this)
{
    // The range selector is a child drawn over the top-right margin of the graph.
    addAndMakeVisible (rangeSelector);
    setWantsKeyboardFocus (true);
    // Its arrow keys move the selected band's node: it shows when it holds them.
    setHasFocusOutline (true);
}

double Graph::xToFrequency (double x) noexcept
{
    // Logarithmic mapping: 0 gives 20 Hz, 1 gives 20 kHz, 0.5 gives 20 * sqrt(1000) ≈ 632 Hz;
    // input outside 0..1 is clamped to the ends.
    return minimumHz * std::pow (1000.0, std::clamp (x, 0.0, 1.0));
}

float Graph::frequencyX (const PlotArea& plot, double frequencyHz) noexcept
{
    return plot.left + plot.width * trw::ui::frequencyToX (frequencyHz);
}

float Graph::levelY (const PlotArea& plot, double levelDb) noexcept
{
    // The wide clamp only keeps extreme or infinite dB values finite so path coordinates stay
    // usable; values beyond ±range still land outside the plot and are cut off by the clip in
    // paint.
    const auto v = std::clamp (levelDb, -400.0, 400.0);
    // -range maps to the bottom and +range to the top; with range 12, +6 dB is (6 + 12) / 24 =
    // 0.75 of the height up from the bottom.
    return (float) (plot.bottom() + (plot.top - plot.bottom()) * (v + plot.range) / (2.0 * plot.range));
}

Graph::PlotArea Graph::plotArea() const
{
    PlotArea plot;
    plot.left = plotLeft;
    plot.top = plotTop;
    // Insets are removed in two clamped steps so a tiny component gives 0, never a negative size;
    // a width of 600 gives 600 - 42 - 16 = 542.
    plot.width = std::max (0.0f, std::max (0.0f, (float) getWidth() - plotLeft) - plotRight);
    plot.height = std::max (0.0f, std::max (0.0f, (float) getHeight() - plotTop) - plotBottom);
    plot.range = owner->verticalRangeDb;
    return plot;
}

juce::Point<float> Graph::nodePosition (int band, const PlotArea& plot) const
{
    // The index is clamped so an out-of-range band number still reads a real band.
    const auto& b = owner->pendingBands.bands[(size_t) std::clamp (band, 0, 5)];
    // Bypassed bands and bands without gain put their node on the 0 dB line.
    const auto level = b.enabled && usesGain (b.type) ? b.gainDb : 0.0;
    // Gain is clamped to the visible range so a node never leaves the plot vertically, even when
    // its curve does.
    return { frequencyX (plot, b.frequencyHz), levelY (plot, std::clamp (level, (double) -plot.range, (double) plot.range)) };
}

// Returns the nearest node within hitRadius, or -1; with includeBypassed false only enabled bands
// can be hit.
int Graph::hitTestNode (juce::Point<float> position, const PlotArea& plot, bool includeBypassed) const
{
    auto best = hitRadius;
    int index = -1;
    for (int i = 0; i < 6; ++i)
    {
        if (! includeBypassed && ! owner->pendingBands.bands[(size_t) i].enabled)
            continue;

        const auto node = nodePosition (i, plot);
        const auto distance = std::hypot ((double) (position.x - node.x), (double) (position.y - node.y));
        // "<=" means that on an exact tie the higher band index wins.
        if (distance <= best)
        {
            best = distance;
            index = i;
        }
    }
    return index;
}

//==============================================================================
void Graph::buildCurve (juce::Path& path, const trw::CustomWeightingBands& bands, double sampleRate,
                        const PlotArea& plot) const
{
    // About 1.5 samples per pixel, held to 200..1600 points; a 542-pixel plot gives ceil(813) =
    // 813 points, a 100-pixel one is raised to 200, and count - 1 is never zero.
    const auto count = std::clamp ((int) std::ceil (1.5f * plot.width), 200, 1600);
    const auto design = trw::weighting::designFilters (bands, sampleRate);

    path.clear();
    // Reserves room for every point up front so the loop does not regrow the path.
    path.preallocateSpace (3 * count + 3);
    for (int j = 0; j < count; ++j)
    {
        // Points are spaced evenly in x, which is evenly in log frequency because xToFrequency is
        // logarithmic.
        const auto t = (double) j / (double) (count - 1);
        const auto f = xToFrequency (t);
        const juce::Point<float> point ((float) (plot.left + t * plot.width), levelY (plot, trw::weighting::responseDb (design, f)));
        if (j == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
}

void Graph::rebuildCurves (const PlotArea& plot)
{
    // The plot is recorded first so paint can compare against it on the next call and skip the
    // rebuild.
    cachedPlot = plot;
    curvesDirty = false;

    const auto reported = owner->processor->getSampleRate();
    // A reported rate of 1000 Hz or less (for example 0 before playback is prepared) is replaced
    // by 48 kHz so the filters can still be designed.
    const auto rate = reported > 1000.0 ? reported : 48000.0;

    // The total curve uses the bands as they are, bypass flags included.
    buildCurve (totalCurve, owner->pendingBands, rate, plot);
    for (int i = 0; i < 6; ++i)
    {
        // A bypassed band is drawn as it would sound when switched on.
        auto alone = owner->pendingBands;
        // Every band except i is switched off in the copy, so the curve shows band i alone.
        for (int k = 0; k < 6; ++k)
            alone.bands[(size_t) k].enabled = k == i;
        buildCurve (bandCurves[(size_t) i], alone, rate, plot);
    }

    // Outlines are built from bandCurves, so they must be rebuilt after the curves.
    rebuildOutlines (plot);
}

// True when the cached outlines were made for the current selection and the same bypass flags;
// frequency, gain and Q edits are caught by curvesDirty instead.
bool Graph::outlinesMatchBands() const
{
    if (outlines.selectedBand != owner->selectedBand)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (outlines.enabled[i] != owner->pendingBands.bands[i].enabled)
            return false;
    return true;
}

void Graph::rebuildOutlines (const PlotArea& plot)
{
    // The state used here is stored so outlinesMatchBands can tell later whether it still holds.
    outlines.selectedBand = owner->selectedBand;
    for (size_t i = 0; i < 6; ++i)
        outlines.enabled[i] = owner->pendingBands.bands[i].enabled;

    const float longDash[] = { 4.0f, 3.0f };
    const float shortDash[] = { 3.0f, 3.0f };
    // Cleared so that with no selected enabled band nothing is filled under a curve.
    outlines.selectedArea.clear();

    for (int i = 0; i < 6; ++i)
    {
        const auto s = i == outlines.selectedBand;
        const auto e = outlines.enabled[(size_t) i];
        const auto& curve = bandCurves[(size_t) i];
        auto& outline = outlines.bands[(size_t) i];
        // Selected curves are drawn thickest, then enabled ones, then bypassed ones.
        const juce::PathStrokeType stroke (s ? 1.6f : (e ? 1.2f : 1.0f), juce::PathStrokeType::curved);

        outline.clear();
        if (e)
            stroke.createStrokedPath (outline, curve);
        else
        {
            juce::Path dashed;
            // Bypassed curves are dashed; the selected one gets a longer dash so it stands out.
            stroke.createDashedStroke (dashed, curve, s ? longDash : shortDash, 2);
            outline = std::move (dashed);
        }

        if (s && e)
        {
            // The area between the curve and the 0 dB line.
            outlines.selectedArea = curve;
            const auto zeroY = levelY (plot, 0.0);
            // The copied curve is closed along the 0 dB line, running right then back left, so
            // filling it shades the band's boost or cut.
            outlines.selectedArea.lineTo (plot.right(), zeroY);
            outlines.selectedArea.lineTo (plot.left, zeroY);
            outlines.selectedArea.closeSubPath();
        }
    }

    outlines.total.clear();
    // The total curve is stroked once into a fill path with butt ends, so paint only has to fill
    // it.
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (outlines.total, totalCurve);
}

//==============================================================================
Graph::NodeStyle Graph::nodeStyle (int band, bool enabled, bool selected, bool hovered) noexcept
{
    // Builds the node's colours and sizes from its band colour and state; a zero entry has alpha
    // 0, so paintNode skips that layer.
    const auto c = juce::Colour (cwrms::bandColour (band));
    const auto argb = [] (juce::Colour colour) { return colour.getARGB(); };
    const auto cAt = [&] (juce::uint8 alpha) { return argb (c.withAlpha (alpha)); };

    NodeStyle style;
    // Selected nodes are larger than unselected ones, and bypassed nodes are drawn hollow with
    // band-coloured edges.
    if (selected && enabled)
        style = { 9.0f, 1.5f, cAt (0x33), argb (c), colours::nodeOutline, colours::nodeRing, colours::darkText };
    else if (selected)
        style = { 9.0f, 2.0f, cAt (0x1a), colours::nodeFace, argb (c), colours::nodeRingBypassed, argb (c) };
    else if (enabled)
        style = { 7.5f, 1.5f, 0, argb (c), hovered ? colours::nodeHoverOutline : colours::nodeOutline, 0, colours::darkText };
    else
        style = { 7.0f, 1.5f, 0, colours::nodeFace, cAt (hovered ? 0xf2 : 0x99), 0, cAt (0xd9) };
    return style;
}

juce::StringArray Graph::readoutLines (int band) const
{
    // The band index is clamped, as in nodePosition.
    const auto& b = owner->pendingBands.bands[(size_t) std::clamp (band, 0, 5)];
    juce::StringArray lines;
    // The frequency line is always first, so the returned array is never empty.
    lines.add (cwrms::formatFrequency (b.frequencyHz));

    if (! b.enabled)
    {
        // A bypassed band shows only its frequency and a bypass marker.
        lines.add (owner->isJapanese() ? juce::String (juce::CharPointer_UTF8 (u8"バイパス中")) : juce::String ("BYPASSED"));
        return lines;
    }

    if (usesGain (b.type))
        lines.add ((b.gainDb >= 0.0 ? "+" : "") + juce::String (b.gainDb, 1) + " dB");
    // Every type but flat tilt shows Q; high- and low-pass bands add their slope.
    if (b.type != trw::flatTilt)
        lines.add ("Q " + juce::String (b.q, 2));
    if (! usesGain (b.type))
        lines.add (cwrms::formatSlope (b.slopeDbPerOct));
    return lines;
}

//==============================================================================
void Graph::paintBackground (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The panel look is redrawn into an image only when the size or the physical pixel scale
    // changes, such as on a move to another display.
    if (background.image.isNull() || background.bounds != bounds || background.scale != scale)
    {
        background.bounds = bounds;
        background.scale = scale;
        // The image is sized in physical pixels, at least 1 by 1, and drawn with the scale applied
        // so it stays sharp at high DPI.
        background.image = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) bounds.getWidth() * scale)),
                                        std::max (1, juce::roundToInt ((float) bounds.getHeight() * scale)), true);
        juce::Graphics cached (background.image);
        cached.addTransform (juce::AffineTransform::scale (scale));
        trw::ui::drawPanel (cached, bounds.toFloat(), 1, 6.0f);
    }

    g.drawImage (background.image, bounds.toFloat());
}

void Graph::paint (juce::Graphics& g)
{
    // The recessed card's full-size gradient is the dearest fill of a repaint, so it is kept.
    paintBackground (g);

    const auto plot = plotArea();
    // Below 8 pixels in either direction only the background is drawn.
    if (plot.width < 8.0f || plot.height < 8.0f)
        return;

    // Comparisons written so that a NaN in the cache counts as a change.
    const auto same = [] (float a, float b) { return a == b; };
    if (curvesDirty || ! same (plot.left, cachedPlot.left) || ! same (plot.top, cachedPlot.top)
        || ! same (plot.width, cachedPlot.width) || ! same (plot.height, cachedPlot.height)
        || ! same (plot.range, cachedPlot.range))
        rebuildCurves (plot);
    else if (! outlinesMatchBands())
        rebuildOutlines (plot);

    paintLevelGrid (g, plot);
    paintFrequencyGrid (g, plot);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Curves beyond the visible range are cut at the plot edges.
        g.reduceClipRegion (juce::Rectangle<float> (plot.left, plot.top, plot.width, plot.height).getSmallestIntegerContainer());

        const auto selected = owner->selectedBand;
        for (int i = 0; i < 6; ++i)
            if (i != selected)
                paintBandCurve (g, i);
        // The selected band is drawn last so it lies over the others, and the total curve goes
        // over all of them.
        paintBandCurve (g, selected);

        g.setColour (juce::Colour (colours::text));
        g.fillPath (outlines.total);
    }

    for (int i = 0; i < 6; ++i)
        if (i != owner->selectedBand)
            paintNode (g, i, plot);
    // Nodes are drawn after the curves, and the selected node last, so it is never hidden by a
    // neighbour.
    paintNode (g, owner->selectedBand, plot);

    // The readout bubble is drawn last so it covers everything under it.
    paintReadout (g, plot);
}

void Graph::paintLevelGrid (juce::Graphics& g, const PlotArea& plot) const
{
    const auto font = trw::ui::dinFont (11.0f);
    const auto labelColour = juce::Colour (colours::muted);
    const auto r = (double) plot.range;
    const auto labelArea = [&] (double v)
    { return juce::Rectangle<int> ((int) plot.left - 40, (int) levelY (plot, v) - 6, 32, 12); };
    const auto labelText = [] (double v) { return (v > 0.0 ? "+" : "") + cwrms::formatDb (v); };

    // The edges of the range get labels but no line, since they are the plot's top and bottom.
    for (const auto v : { r, -r })
        trw::ui::drawFittedLine (g, labelText (v), font, labelColour, labelArea (v), juce::Justification::centredRight);

    for (const auto factor : { 0.75, 0.5, 0.25, 0.0, -0.25, -0.5, -0.75 })
    {
        const auto v = factor * r;
        // On plots under 140 pixels tall only 0 dB and ±half the range are kept; with range 12
        // that is 0 and ±6 instead of 0, ±3, ±6 and ±9.
        if (plot.height < 140.0f && ! (std::abs (v) <= 0.01 || std::abs (std::abs (v) - 0.5 * r) <= 0.01))
            continue;

        // The 0 dB line gets its own colour.
        g.setColour (juce::Colour (std::abs (v) < 0.01 ? colours::gridZero : colours::grid));
        // The y value is truncated to a whole pixel so the 1-pixel line stays crisp.
        g.fillRect (juce::Rectangle<float> (plot.left, (float) (int) levelY (plot, v), plot.width, 1.0f));
        trw::ui::drawFittedLine (g, labelText (v), font, labelColour, labelArea (v), juce::Justification::centredRight);
    }

    // The unit caption sits above the top label, in the same column.
    trw::ui::drawFittedLine (g, "dB", trw::ui::dinFont (10.0f).withExtraKerningFactor (0.06f), juce::Colour (colours::dim),
                             { (int) plot.left - 40, (int) plot.top - 22, 32, 12 }, juce::Justification::centredRight);
}

void Graph::paintFrequencyGrid (juce::Graphics& g, const PlotArea& plot) const
{
    static const std::pair<double, const char*> marks[] = { { 20.0, "20" },    { 50.0, "50" },   { 100.0, "100" },
                                                            { 200.0, "200" },  { 500.0, "500" }, { 1000.0, "1k" },
                                                            { 2000.0, "2k" },  { 5000.0, "5k" }, { 10000.0, "10k" },
                                                            { 20000.0, "20k" } };
    const auto font = trw::ui::dinFont (11.0f);
    // Frequency labels start 8 pixels below the plot.
    const auto labelTop = (int) plot.bottom() + 8;

    for (const auto& [frequency, text] : marks)
    {
        const auto x = frequencyX (plot, frequency);
        g.setColour (juce::Colour (colours::grid));
        g.fillRect (juce::Rectangle<float> ((float) (int) x, plot.top, 1.0f, plot.height));

        juce::Rectangle<int> area;
        auto justification = juce::Justification::centred;
        // The end labels are aligned inward at the plot edges so they do not run past it; the
        // others are centred on their grid line.
        if (frequency == minimumHz)
        {
            area = { (int) plot.left, labelTop, 30, 12 };
            justification = juce::Justification::centredLeft;
        }
        else if (frequency == maximumHz)
        {
            area = { (int) plot.right() - 30, labelTop, 30, 12 };
            justification = juce::Justification::centredRight;
        }
        else
        {
            area = { (int) x - 15, labelTop, 30, 12 };
        }
        trw::ui::drawFittedLine (g, text, font, juce::Colour (colours::muted), area, justification);
    }

    // "Hz" sits in the level-label column, on the frequency-label row.
    trw::ui::drawFittedLine (g, "Hz", trw::ui::dinFont (10.0f).withExtraKerningFactor (0.06f), juce::Colour (colours::dim),
                             { (int) plot.left - 40, labelTop, 32, 12 }, juce::Justification::centredRight);
}

void Graph::paintBandCurve (juce::Graphics& g, int band) const
{
    const auto c = juce::Colour (cwrms::bandColour (band));
    const auto s = band == owner->selectedBand;
    const auto e = owner->pendingBands.bands[(size_t) band].enabled;

    // The shaded area is filled first so the curve outline lies on top of it.
    if (s && e)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x29));
        g.fillPath (outlines.selectedArea);
    }

    // Opacity falls from selected to unselected and from enabled to bypassed.
    g.setColour (c.withAlpha (s ? (e ? 0.95f : 0.55f) : (e ? 0.5f : 0.3f)));
    g.fillPath (outlines.bands[(size_t) band]);
}

void Graph::paintNode (juce::Graphics& g, int band, const PlotArea& plot) const
{
    const auto selected = band == owner->selectedBand;
    // Only unselected nodes take the hover style.
    const auto style = nodeStyle (band, owner->pendingBands.bands[(size_t) band].enabled, selected,
                                  ! selected && band == hoverBand);
    const auto p = nodePosition (band, plot);
    const auto r = style.radius, t = style.outlineThickness;
    const auto visible = [] (juce::uint32 argb) { return (argb >> 24) != 0; };

    if (visible (style.haloColour))
    {
        g.setColour (juce::Colour (style.haloColour));
        // The halo is a fixed 34-pixel disc whatever the node radius.
        g.fillEllipse (p.x - 17.0f, p.y - 17.0f, 34.0f, 34.0f);
    }

    const juce::Rectangle<float> face (p.x - r, p.y - r, 2.0f * r, 2.0f * r);
    if (visible (style.fillColour))
    {
        g.setColour (juce::Colour (style.fillColour));
        g.fillEllipse (face);
    }
    if (visible (style.outlineColour))
    {
        g.setColour (juce::Colour (style.outlineColour));
        // The ellipse is inset by half the thickness so the stroke stays inside the node's face.
        g.drawEllipse (p.x - r + t / 2.0f, p.y - r + t / 2.0f, 2.0f * r - t, 2.0f * r - t, t);
    }
    if (visible (style.ringColour))
    {
        g.setColour (juce::Colour (style.ringColour));
        // The ring is a fixed 22-pixel circle around the node.
        g.drawEllipse (p.x - 11.0f, p.y - 11.0f, 22.0f, 22.0f, 1.6f);
    }

    g.setColour (juce::Colour (style.labelColour));
    g.setFont (trw::ui::dinFont (selected ? 11.0f : 10.0f, juce::Font::bold));
    // Bands are numbered from 1 on screen.
    g.drawText (juce::String (band + 1), face.getSmallestIntegerContainer(), juce::Justification::centred, false);
}

void Graph::paintReadout (juce::Graphics& g, const PlotArea& plot) const
{
    // While dragging, the readout follows the dragged band even if the pointer has left its node.
    const auto band = dragging ? owner->dragBand : hoverBand;
    if (band < 0 || band > 5)
        return;

    const auto lines = readoutLines (band);
    const auto fontOf = [] (const juce::String& line)
    { return trw::ui::needsJapaneseFont (line) ? trw::ui::japaneseFont (15.0f) : trw::ui::dinFont (12.0f); };
    // Lines are separated by the width of three spaces in the Latin font.
    const auto gap = trw::ui::dinFont (12.0f).getStringWidthFloat ("   ");

    float total = 0.0f;
    std::vector<float> widths;
    for (const auto& line : lines)
    {
        // Each line is measured in the font it will be drawn with, since Japanese text uses a
        // different face.
        widths.push_back (fontOf (line).getStringWidthFloat (line));
        total += widths.back();
    }
    // lines always holds at least the frequency, so this count is never negative.
    total += gap * (float) (lines.size() - 1);

    // The 32 extra pixels hold the colour dot and left padding (text starts 22 pixels in) and 10
    // pixels of right padding.
    const auto w = std::ceil (total) + 32.0f;
    constexpr float h = 24.0f;
    const auto node = nodePosition (band, plot);
    auto bx = node.x + 14.0f;
    // The bubble sits right of and above the node, flipping to the left or below when it would
    // cross the plot's right or top edge.
    if (bx + w > plot.right() - 4.0f)
        bx = node.x - 14.0f - w;
    auto by = node.y - 38.0f;
    if (by < plot.top + 4.0f)
        by = node.y + 16.0f;
    // The lower bounds win when the plot is too small for the bubble.
    bx = std::max (plot.left + 4.0f, std::min (bx, std::max (plot.right() - w - 4.0f, plot.left + 4.0f)));
    by = std::max (plot.top + 4.0f, std::min (by, std::max (plot.bottom() - 28.0f, plot.top + 4.0f)));

    const juce::Rectangle<float> bubble (bx, by, w, h);
    juce::DropShadow (juce::Colour (colours::bubbleShadow), 10, { 0, 4 }).drawForRectangle (g, bubble.getSmallestIntegerContainer());
    g.setColour (juce::Colour (colours::bubble));
    g.fillRoundedRectangle (bubble, 4.0f);
    g.setColour (juce::Colour (colours::border));
    // The border is inset half a pixel so the 1-pixel line falls on whole pixels.
    g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, std::max (w - 1.0f, 0.0f), 23.0f, 4.0f, 1.0f);
    g.setColour (juce::Colour (cwrms::bandColour (band)));
    g.fillEllipse (bx + 10.0f - 3.0f, by + 9.0f - 3.0f, 6.0f, 6.0f);

    // Text starts right of the dot and is laid out using the widths measured above.
    auto x = bx + 22.0f;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto width = widths[(size_t) i];
        trw::ui::drawFittedLine (g, lines[i], fontOf (lines[i]), juce::Colour (colours::text),
                                 juce::Rectangle<float> (x, by, width + 2.0f, h).toNearestInt(),
                                 juce::Justification::centredLeft);
        x += width + gap;
    }
}

//==============================================================================
bool Graph::cancelDrag()
{
    // Returns true only when a drag was actually running, so an Escape with no drag stays
    // unhandled and can reach other components.
    if (dragging && owner->dragBand >= 0)
    {
        dragging = false;
        owner->dragBand = -1;
        // The owner is told the press was cancelled, unlike mouseUp, which ends the drag without
        // this call.
        owner->cancelPress();
        return true;
    }

    dragging = false;
    return false;
}

void Graph::mouseMove (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    // Enabled nodes are tested first so they win over a bypassed node nearby; bypassed ones get a
    // pointing cursor because a click only selects them.
    auto band = hitTestNode (e.position, plot, false);
    if (band >= 0)
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
    else
    {
        band = hitTestNode (e.position, plot, true);
        setMouseCursor (band >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }

    // Repaint only when the hovered band changes, so plain movement costs nothing.
    if (band != hoverBand)
    {
        hoverBand = band;
        repaint();
    }
}

void Graph::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (hoverBand != -1)
    {
        hoverBand = -1;
        repaint();
    }
}

void Graph::mouseDown (const juce::MouseEvent& e)
{
    // Only left presses select or drag.
    if (! e.mods.isLeftButtonDown())
        return;

    const auto plot = plotArea();
    auto band = hitTestNode (e.position, plot, false);
    if (band < 0)
        band = hitTestNode (e.position, plot, true);
    if (band < 0)
        return;

    owner->selectBand (band);
    if (isShowing())
        grabKeyboardFocus();

    const auto& b = owner->pendingBands.bands[(size_t) band];
    if (! b.enabled)
        return;

    dragging = true;
    owner->dragBand = band;
    owner->notePress();
    // The unrounded gain and x position are kept here and accumulated during the drag, because the
    // band itself receives a rounded frequency and a clamped gain.
    dragGain = b.gainDb;
    lastMousePosition = e.position;
    dragX = trw::ui::frequencyToX (b.frequencyHz);
    repaint();
}

void Graph::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    // Ignored unless a drag started in mouseDown and the plot has a size to divide by.
    if (! dragging || owner->dragBand < 0 || ! (plot.width > 0.0f && plot.height > 0.0f))
        return;

    // Holding Shift scales movement to a fifth for fine adjustment.
    const auto k = e.mods.isShiftDown() ? 0.2 : 1.0;
    const auto delta = e.position - lastMousePosition;
    lastMousePosition = e.position;

    auto& b = owner->pendingBands.bands[(size_t) owner->dragBand];
    // Horizontal movement is a fraction of the plot width, so dragging across the whole plot spans
    // all three decades.
    dragX = std::clamp (dragX + (double) delta.x * k / (double) plot.width, 0.0, 1.0);
    // Frequency is stored in whole hertz.
    b.frequencyHz = std::round (xToFrequency (dragX));
    if (usesGain (b.type))
    {
        // The full height equals twice the range in dB, and screen y grows downward, hence the
        // minus; with range 12 and a 240-pixel plot, 10 pixels up adds 1 dB, or 0.2 dB with Shift,
        // and the result is held to ±24 dB.
        dragGain = std::clamp (dragGain - (double) delta.y * k * 2.0 * (double) plot.range / (double) plot.height, -24.0, 24.0);
        b.gainDb = dragGain;
    }
    owner->onBandEdited (true);
}

void Graph::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    owner->dragBand = -1;
    repaint();
}

void Graph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto band = hitTestNode (e.position, plotArea(), true);
    // Double-click only switches on a bypassed band; enabled bands are left alone.
    if (band < 0 || owner->pendingBands.bands[(size_t) band].enabled)
        return;

    owner->pendingBands.bands[(size_t) band].enabled = true;
    owner->selectBand (band);
    owner->onBandEdited (true);
}

void Graph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel acts on enabled nodes only and selects them even when Q is not editable.
    const auto band = hitTestNode (e.position, plotArea(), false);
    if (band < 0)
        return;

    owner->selectBand (band);
    auto& b = owner->pendingBands.bands[(size_t) band];
    if (b.type == trw::flatTilt)
        return;

    const auto k = e.mods.isShiftDown() ? 0.2 : 1.0;
    // Q changes by a factor of 1.18 for each 0.2 of wheel delta (1.18^(5 × 0.2) = 1.18); with
    // Shift the same step gives about 1.034.
    b.q *= std::pow (1.18, 5.0 * (double) wheel.deltaY * k);
    owner->onBandEdited (true);
}

bool Graph::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // A plain Escape only cancels a drag; with modifiers it falls through and is not handled here.
    if (code == juce::KeyPress::escapeKey && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
        return cancelDrag();

    auto& b = owner->pendingBands.bands[(size_t) owner->selectedBand];
    // A bypassed selected band takes no keys, leaving them to other components.
    if (! b.enabled)
        return false;

    const auto fine = mods.isShiftDown();
    // Each arrow press multiplies or divides the frequency by 1.01, or 1.002 with Shift.
    const auto ratio = fine ? 1.002 : 1.01;
    const auto stepDb = fine ? 0.1 : 0.5;

    if (code == juce::KeyPress::rightKey)
        b.frequencyHz *= ratio;
    else if (code == juce::KeyPress::leftKey)
        b.frequencyHz /= ratio;
    else if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) && usesGain (b.type))
        b.gainDb += code == juce::KeyPress::upKey ? stepDb : -stepDb;
    else
        return false;

    owner->onBandEdited (true);
    return true;
}

void Graph::resized()
{
    // Placed at the top right, 16 pixels from the edge, in the margin above the plot.
    rangeSelector.setBounds (getWidth() - 146, 7, 130, 20);
    // A new size changes pixel positions and the sample count, so the curves are rebuilt on the
    // next paint.
    curvesDirty = true;
}

//==============================================================================
Graph::RangeSelector::RangeSelector (ResponseGraph& owningGraph) : graph (owningGraph)
{
    setComponentID ("cwrms-range");
    for (size_t i = 0; i < segments.size(); ++i)
    {
        auto& segment = segments[i];
        const auto value = rangesDb[i];
        addAndMakeVisible (segment);
        // Every segment is drawn through the shared segmentLF.
        segment.setLookAndFeel (&segmentLF);
        // Each segment gets an id that includes its range value.
        segment.setComponentID ("cwrms-range-" + juce::String (value));
        segment.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (value));
        segment.onClick = [this, value]
        {
            // Clicking stores the chosen range on the owner, then updates the toggle highlights
            // and forces the curves to be resampled for the new vertical scale.
            graph.owner->verticalRangeDb = (float) value;
            updateToggles();
            graph.curvesDirty = true;
            graph.repaint();
        };
    }
    // The initial highlight follows the owner's current range.
    updateToggles();
}

Graph::RangeSelector::~RangeSelector()
{
    // The look-and-feel is detached from each segment so no button keeps a pointer to segmentLF.
    for (auto& segment : segments)
        segment.setLookAndFeel (nullptr);
}

void Graph::RangeSelector::updateToggles()
{
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i].setToggleState (std::abs ((float) rangesDb[i] - graph.owner->verticalRangeDb) < 0.01f,
                                    juce::dontSendNotification);
}

void Graph::RangeSelector::updateTooltips (const juce::String& prefix)
{
    // The tooltip reads the given prefix and the same value text the button shows, with a dB unit.
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i].setTooltip (prefix + ": " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (rangesDb[i])
                                + " dB");
}

void Graph::RangeSelector::paint (juce::Graphics& g)
{
    cwrms::drawInsetBox (g, getLocalBounds().toFloat(), 1.0f);
}

void Graph::RangeSelector::resized()
{
    for (int i = 0; i < (int) segments.size(); ++i)
        segments[(size_t) i].setBounds (2 + 32 * i, 2, 30, std::max (0, getHeight() - 4));
}

void Graph::RangeSelector::SegmentLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                            bool, bool)
{
    // Only the active segment gets a background; the others show the inset box behind them.
    if (! button.getToggleState())
        return;

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (juce::Colour (colours::accent).withAlpha ((juce::uint8) 0x1f));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (juce::Colour (colours::accent));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
}

void Graph::RangeSelector::SegmentLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    // The active segment is accent-coloured, a hovered one uses the text colour and the rest are
    // muted.
    const auto colour = button.getToggleState() ? colours::accent : highlighted ? colours::text : colours::muted;
    trw::ui::drawFittedLine (g, button.getButtonText(), trw::ui::dinFont (11.0f), juce::Colour (colour),
                             button.getLocalBounds(), juce::Justification::centred);
}
