/*
 * Draws a learn history as level curves over time and lets the user edit a trim window and
 * excluded ranges on it with the mouse. The setters store copies of the data, and plotBounds,
 * fractionToX and valueToY map that data to pixels. A drag snapshots the window and ranges in
 * mouseDown and changes them live in mouseDrag. In mouseUp the edit is either reverted, when it
 * leaves no included frame, or reported through the ranges callback; Escape or hiding the chart
 * reverts it earlier through cancelDrag. setData, clear and each committed change to the window or
 * ranges bump revision, and the right-click menu's responder checks revision before acting. The
 * trw::ui functions at the end pick grid steps on a log scale and format level values.
 */
#include "ui/charts/LearnHistoryChart.h"

#include "ui/widgets/Fonts.h"

#include <algorithm>
#include <cmath>

namespace
{
// Left margin of the plot in pixels; plotBounds leaves the same margin on the right (width minus
// 32), and fractionToX, fractionAt and updateHover all measure from here.
constexpr int plotLeft = 16;
constexpr float edgeReach = 8.0f; // how near an edge the mouse must be to grab it

// A juce::String built straight from a char pointer treats the bytes as ASCII, so the non-ASCII
// menu and tooltip text goes through this UTF-8 wrapper.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// start <= x < end, or x at 1 in a range that ends at 1: a range owns its start, not its end,
// except at the very end of the history.
bool isExcluded (float x, const std::vector<ExcludedRange>& ranges) noexcept
{
    // Example with {0.2, 0.5}: 0.2 is excluded and 0.5 is not; with {0.8, 1.0}, x = 1 is excluded
    // as well.
    for (const auto& range : ranges)
        if ((range.start <= x && x < range.end) || (x == 1.0f && range.end == 1.0f))
            return true;

    return false;
}

bool sameRanges (const std::vector<ExcludedRange>& a, const std::vector<ExcludedRange>& b) noexcept
{
    // Element-wise comparison, so order matters; callers compare lists that are both normalised.
    return a == b;
}

juce::Font legendFont()
{
    return trw::ui::monoFont (11.0f, juce::Font::bold);
}

juce::Font titleFont()
{
    return trw::ui::monoFont (16.0f, juce::Font::bold);
}

float widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

//==============================================================================
LearnHistoryChart::LearnHistoryChart()
{
    // Only a drag takes the keyboard focus (for Esc); a plain click leaves it where it is.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

LearnHistoryChart::~LearnHistoryChart() = default;

//==============================================================================
void LearnHistoryChart::setData (const HistoryChartData& data)
{
    // Ends any drag first; cancelDrag also sets dragCancelled, so the pending mouseUp reports
    // nothing about data that has just been replaced.
    cancelDrag();
    // Bumping revision voids a right-click menu that is still open over the old data.
    ++revision;
    selfLufs = data.selfLufs;
    partnerLufs = data.partnerLufs;
    belowGate = data.belowGate;
    repaint();

    // Uses the same 0.05 s threshold as setSeconds; no repaint is needed here because one is
    // already queued above.
    if (std::abs (data.seconds - seconds) > 0.05f)
        seconds = data.seconds;

    // Runs after the series are stored because minimumTrimWidth depends on the new frame count;
    // both setters clamp or normalise what they receive.
    setTrimWindow (data.trimStart, data.trimEnd, data.editable);
    setExcludedRanges (data.excludedRanges);
}

void LearnHistoryChart::clear()
{
    // Ends any drag so that its mouseUp cannot restore or report ranges that no longer apply.
    cancelDrag();
    ++revision;
    excludedRanges.clear();
    selfLufs.clear();
    partnerLufs.clear();
    belowGate.clear();
    trimStart = 0.0f;
    trimEnd = 1.0f;
    editable = false;
    hoverInPlot = false;
    repaint();
}

void LearnHistoryChart::appendPoint (float self, float partner, bool isBelowGate)
{
    // Example: -120 becomes -100 and +3 becomes 0; NaN and infinities pass through unchanged, and
    // valueToY draws them far below the plot. Appending does not bump revision.
    const auto clampLevel = [] (float v) { return std::isfinite (v) ? juce::jlimit (-100.0f, 0.0f, v) : v; };
    selfLufs.push_back (clampLevel (self));
    partnerLufs.push_back (clampLevel (partner));
    belowGate.push_back (isBelowGate);
    repaint();
}

void LearnHistoryChart::setExcludedRanges (const std::vector<ExcludedRange>& ranges)
{
    // Normalising before the comparison means an equivalent list causes no revision bump and no
    // repaint. Like every setter, this never calls onRangesChanged; only user edits do that.
    auto normalised = trw::normaliseRanges (ranges);
    if (sameRanges (normalised, excludedRanges))
        return;

    excludedRanges = std::move (normalised);
    ++revision;
    repaint();
}

void LearnHistoryChart::setTrimWindow (float start, float end, bool shouldBeEditable)
{
    // Turning editing off ends an ongoing drag, which restores its snapshot before the new window
    // is applied.
    if (! shouldBeEditable)
        cancelDrag();

    // The order of start and end is ignored, and both are clamped to 0..1.
    auto lo = juce::jlimit (0.0f, 1.0f, std::min (start, end));
    auto hi = juce::jlimit (0.0f, 1.0f, std::max (start, end));
    const auto m = minimumTrimWidth();

    // The window is widened to at least one frame. Example with 10 frames (m = 0.1): 0.95..0.97
    // first becomes 0.95..1.05, then is pushed back to 0.9..1. With no frames m is 1, so the
    // window is always 0..1.
    hi = std::max (lo + m, hi);
    if (hi > 1.0f)
    {
        lo = std::max (1.0f - m, 0.0f);
        hi = 1.0f;
    }

    // An unchanged window leaves revision alone, so an open menu stays valid.
    if (lo == trimStart && hi == trimEnd && shouldBeEditable == editable)
        return;

    ++revision;
    trimStart = lo;
    trimEnd = hi;
    editable = shouldBeEditable;
    repaint();
}

void LearnHistoryChart::setSeconds (float newSeconds)
{
    if (std::abs (newSeconds - seconds) > 0.05f)
    {
        seconds = newSeconds;
        repaint();
    }
}

void LearnHistoryChart::setLufsRange (float low, float high)
{
    // A non-finite range, or one narrower than 1 dB, falls back to the default -30..-6. Example:
    // -20..-19.5 becomes -30..-6.
    if (! std::isfinite (low) || ! std::isfinite (high) || high - low < 1.0f)
    {
        low = -30.0f;
        high = -6.0f;
    }

    if (low == lufsMin && high == lufsMax)
        return;

    lufsMin = low;
    lufsMax = high;
    repaint();
}

void LearnHistoryChart::setGainCurve (float offsetDb, bool show)
{
    // When show is unchanged and the curve is hidden, the call returns early and the passed offset
    // is not stored.
    if (show == showGainCurve && (! show || std::abs (offsetDb - gainOffsetDb) <= 0.01f))
        return;

    gainOffsetDb = offsetDb;
    showGainCurve = show;
    repaint();
}

void LearnHistoryChart::setTargetLine (float lufs, bool show)
{
    // When show is unchanged and the level differs by at most 0.01, the call returns; because of
    // the negated form, a NaN level also returns without being stored.
    if (show == showTarget && ! (std::abs (lufs - targetLufs) > 0.01f))
        return;

    targetLufs = lufs;
    showTarget = show;
    repaint();
}

void LearnHistoryChart::setOnRangesChanged (RangesCallback callback)
{
    onRangesChanged = std::move (callback);
}

void LearnHistoryChart::setOnRangeLabelClicked (std::function<void()> callback)
{
    onRangeLabelClicked = std::move (callback);
}

void LearnHistoryChart::setUnit (const juce::String& unitText)
{
    if (unit != unitText)
    {
        unit = unitText;
        repaint();
    }
}

void LearnHistoryChart::setInstMode (bool shouldBeInstMode)
{
    if (instMode != shouldBeInstMode)
    {
        instMode = shouldBeInstMode;
        repaint();
    }
}

void LearnHistoryChart::setMenuLookAndFeel (juce::LookAndFeel* newLookAndFeel)
{
    // Stored as a plain pointer and not owned; createRangeMenu hands it to each menu.
    menuLookAndFeel = newLookAndFeel;
}

void LearnHistoryChart::setJapanese (bool shouldBeJapanese)
{
    if (japanese != shouldBeJapanese)
    {
        japanese = shouldBeJapanese;
        repaint();
    }
}

void LearnHistoryChart::setRangeTooltip (const juce::String& text)
{
    if (rangeTooltip != text)
    {
        rangeTooltip = text;
        repaint();
    }
}

void LearnHistoryChart::setChartTooltip (const juce::String& text)
{
    // Applied right away only where updatePointer would show it; over the range pill or while
    // editing, it waits until mouseExit or a later mouse move.
    chartTooltip = text;

    if (! hoverOnRangeLabel && ! editable)
        setTooltip (chartTooltip);
}

void LearnHistoryChart::setEmptyText (const juce::String& text)
{
    if (emptyText != text)
    {
        emptyText = text;
        repaint();
    }
}

void LearnHistoryChart::setTitleWidth (int width)
{
    if (titleWidth != width)
    {
        titleWidth = width;
        repaint();
    }
}

void LearnHistoryChart::setHeaderRightInset (int inset)
{
    if (headerRightInset != inset)
    {
        headerRightInset = inset;
        repaint();
    }
}

void LearnHistoryChart::setExpanded (bool shouldBeExpanded)
{
    if (expanded != shouldBeExpanded)
    {
        expanded = shouldBeExpanded;
        repaint();
    }
}

//==============================================================================
int LearnHistoryChart::getFrameCount() const noexcept
{
    // The longer of the two series sets the frame count, so one of them may be shorter or empty.
    return (int) std::max (selfLufs.size(), partnerLufs.size());
}

bool LearnHistoryChart::isSeriesHidden (int series) const noexcept
{
    // Indices outside 0..2 count as not hidden.
    return series >= 0 && series < (int) seriesHidden.size() && seriesHidden[(size_t) series];
}

juce::Rectangle<int> LearnHistoryChart::plotBounds() const noexcept
{
    // 10 px margins top and bottom, then up to 24 px each for the header and footer bands.
    // Example: height 200 gives a plot at y 34 with height 132; height 30 gives a top band of 10
    // and a plot of height 0.
    const auto avail = std::max (getHeight() - 20, 0);
    const auto topBand = std::min (avail, 24);
    const auto bottomBand = std::min (avail - topBand, 24);
    return { plotLeft, 10 + topBand, std::max (getWidth() - 32, 0), avail - topBand - bottomBand };
}

float LearnHistoryChart::fractionToX (float fraction) const noexcept
{
    // Fractions outside 0..1 land on the plot edges.
    return (float) plotLeft + juce::jlimit (0.0f, 1.0f, fraction) * (float) plotBounds().getWidth();
}

float LearnHistoryChart::valueToY (float value) const noexcept
{
    const auto plot = plotBounds();
    // lufsMin maps to the bottom edge and lufsMax to the top. Example: -30..-6 on a plot at y 34,
    // height 132, puts -18 at y 100. Non-finite values become -1000, well below the plot, and the
    // divisor floor guards against a zero-width range.
    const auto v = std::isfinite (value) ? value : -1000.0f;
    return (float) plot.getY() + (float) plot.getHeight()
         - (v - lufsMin) / std::max (lufsMax - lufsMin, 0.000001f) * (float) plot.getHeight();
}

float LearnHistoryChart::minimumTrimWidth() const noexcept
{
    const auto n = getFrameCount();
    // One frame's share of the history. Example: 4 frames give 0.25; no frames give the whole
    // width.
    return n == 0 ? 1.0f : 1.0f / (float) n;
}

float LearnHistoryChart::fractionAt (float x) const noexcept
{
    const auto width = plotBounds().getWidth();
    // The inverse of fractionToX, clamped to 0..1; a plot with no width maps every x to 0.
    return width > 0 ? juce::jlimit (0.0f, 1.0f, (x - (float) plotLeft) / (float) width) : 0.0f;
}

void LearnHistoryChart::notifyRangesChanged()
{
    // Revision is bumped before the callback so that a menu opened earlier is void by the time
    // anything reacts.
    ++revision;
    if (onRangesChanged)
        onRangesChanged (trimStart, trimEnd, excludedRanges);
    repaint();
}

//==============================================================================
trw::ui::AutoRange LearnHistoryChart::computeAutoRange() const
{
    trw::ui::MinMax collected;

    // Samples one series inside the trim window. Frame b stands at fraction b/(n-1); the two
    // window edges are interpolated between their neighbouring frames, and every whole frame in
    // between is added unless it is excluded.
    const auto collect = [&] (const std::vector<float>& series, float offset)
    {
        const auto n = series.size();
        if (n == 0)
            return;

        const auto d = (double) (n - 1);
        const auto add = [&] (float v) { collected.add (v + offset); };

        const auto interpolated = [&] (float fraction)
        {
            const auto index = (double) fraction * d;
            const auto i0 = std::min ((size_t) std::floor (index), n - 1);
            const auto i1 = std::min (i0 + 1, n - 1);
            const auto a = series[i0];
            const auto b = series[i1];
            // An interpolated edge is skipped when either neighbour is not finite.
            if (! std::isfinite (a) || ! std::isfinite (b))
                return;

            const auto t = (float) (index - (double) i0);
            add (a + (b - a) * t);
        };

        if (! isExcluded (trimStart, excludedRanges))
            interpolated (trimStart);
        if (! isExcluded (trimEnd, excludedRanges))
            interpolated (trimEnd);

        // Example: n = 5 and a window of 0.3..0.8 interpolate at indices 1.2 and 3.2, then add
        // frames 2 and 3. A single frame gives d = 0 and only frame 0.
        const auto last = (double) trimEnd * d;
        for (auto b = (size_t) std::ceil ((double) trimStart * d); (double) b <= last && b < n; ++b)
        {
            const auto x = d > 0.0 ? (float) ((double) b / d) : 0.0f;
            if (! isExcluded (x, excludedRanges))
                add (series[b]);
        }
    };

    if (! seriesHidden[selfSeries])
        collect (selfLufs, 0.0f);
    // The total curve is the self series shifted by gainOffsetDb, so it is collected again with
    // that offset.
    if (showGainCurve && ! seriesHidden[totalSeries])
        collect (selfLufs, gainOffsetDb);
    if (! instMode && ! seriesHidden[partnerSeries])
        collect (partnerLufs, 0.0f);

    // The target level widens the range only in inst mode, only once a curve value has been
    // collected, and only above the -100 floor.
    if (instMode && showTarget && collected.valid && std::isfinite (targetLufs) && targetLufs > -100.0f)
        collected.add (targetLufs);

    return trw::ui::autoDisplayRange (collected);
}

juce::Rectangle<int> LearnHistoryChart::getRangeLabelBoundsInTopLevel() const
{
    const auto area = layoutHeader().rangeLabel;
    auto* top = getTopLevelComponent();
    // When the chart is its own top-level component, no conversion is needed.
    if (top == this)
        return area;

    return top->getLocalArea (this, area);
}

juce::String LearnHistoryChart::rangeLabelText (float low, float high)
{
    // Example: -30..-6 gives "RANGE -30 to -6".
    return "RANGE " + trw::ui::historyLevelText (low) + " to " + trw::ui::historyLevelText (high);
}

LearnHistoryChart::HeaderLayout LearnHistoryChart::layoutHeader() const
{
    HeaderLayout layout;
    const auto legend = legendFont();
    const auto rangeFont = trw::ui::dinFont (11.0f);

    // The legend must start at least 28 px right of the title. A negative titleWidth means the
    // title's width is measured from its text.
    layout.legendLimit = (titleWidth >= 0 ? (float) titleWidth : widthOf (titleFont(), "LEARN HISTORY")) + 28.0f;
    layout.rangeText = rangeLabelText (lufsMin, lufsMax);
    layout.legendLabel = showGainCurve ? juce::String (instMode ? "INST+TOTAL GAIN" : "VO+TOTAL") : juce::String();

    const auto textWidth = widthOf (rangeFont, layout.rangeText);
    // The pill is the range text plus 7 px of padding on each side.
    const auto pillWidth = textWidth + 2.0f * 7.0f;
    const auto space = widthOf (legend, " ");
    float legendWidth = 0.0f;

    // Lays the header out from the right: the pill sits against the right edge (16 px plus
    // headerRightInset), and the legend ends 12 px before it. Each legend entry takes 20 px of
    // swatch plus its text, with entries separated by a space.
    const auto place = [&]
    {
        if (instMode)
        {
            legendWidth = widthOf (legend, "INST") + 20.0f;
            if (layout.legendLabel.isNotEmpty())
                legendWidth += space + 20.0f + widthOf (legend, layout.legendLabel);
            if (showTarget)
                legendWidth += space + 20.0f + widthOf (legend, "TARGET LUFS");
        }
        else
        {
            legendWidth = widthOf (legend, "VO") + 20.0f + space + 20.0f + widthOf (legend, "INST");
            if (layout.legendLabel.isNotEmpty())
                legendWidth += space + 20.0f + widthOf (legend, layout.legendLabel);
        }

        layout.legendX = (float) getWidth() - 16.0f - (float) headerRightInset - (12.0f + legendWidth + pillWidth);
        layout.rangeLabel = { juce::roundToInt (layout.legendX + legendWidth + 12.0f), 8, juce::roundToInt (pillWidth), 16 };
    };

    place();

    // When cramped in inst mode, the shorter "INST+TOTAL" label is tried before the pill is
    // squeezed.
    if (instMode && showGainCurve && layout.legendX < layout.legendLimit)
    {
        layout.legendLabel = "INST+TOTAL";
        place();
    }

    if (layout.legendX < layout.legendLimit)
    {
        // The pill gives way from its left, down to 70 % of its text, before the legend overlaps the title.
        const auto shift = (int) std::ceil (layout.legendLimit - layout.legendX);
        // Example: a limit of 150 with legendX 140 gives a shift of 10. A text width of 100 gives
        // a pill of 114 with a minimum of 84, so 30 is spare and the pill's left edge moves 10 px
        // right. When the spare width is smaller than the shift, the legend stays left of the
        // limit.
        const auto spare = layout.rangeLabel.getWidth() - (int) std::ceil (0.7f * textWidth + 14.0f);
        const auto give = std::min (std::max (spare, 0), shift);
        layout.rangeLabel.setLeft (layout.rangeLabel.getX() + give);
        layout.legendX += (float) give;
    }

    return layout;
}

//==============================================================================
int LearnHistoryChart::hitTestEdge (juce::Point<float> p) const
{
    // Only the self series counts here, so there are no edge hits without it.
    if (! editable || selfLufs.empty())
        return noDrag;

    const auto plot = plotBounds();
    // Edges can be grabbed up to edgeReach above or below the plot.
    if (p.y < (float) plot.getY() - edgeReach || p.y > (float) plot.getBottom() + edgeReach)
        return noDrag;

    const auto ds = std::abs (p.x - fractionToX (trimStart));
    const auto de = std::abs (p.x - fractionToX (trimEnd));
    // Trim edges take priority over range edges, and a tie goes to the start.
    if (ds <= edgeReach || de <= edgeReach)
        return ds <= de ? dragTrimStart : dragTrimEnd;

    auto best = edgeReach;
    int result = noDrag;
    for (const auto& range : excludedRanges)
    {
        // Only range edges strictly inside the trim window can be grabbed.
        if (range.start > trimStart && range.start < trimEnd)
        {
            const auto distance = std::abs (p.x - fractionToX (range.start));
            // A start edge accepts an equal distance while an end edge needs a strictly smaller
            // one, so where a start and an end coincide, the start wins.
            if (distance <= best)
            {
                result = dragRangeStart;
                best = distance;
            }
        }

        if (range.end > trimStart && range.end < trimEnd)
        {
            const auto distance = std::abs (p.x - fractionToX (range.end));
            if (distance < best)
            {
                result = dragRangeEnd;
                best = distance;
            }
        }
    }

    return result;
}

void LearnHistoryChart::cancelDrag()
{
    if (dragMode == noDrag)
        return;

    // Restores the snapshot taken in mouseDown and reports nothing; dragCancelled makes the
    // matching mouseUp return early.
    trimStart = savedTrimStart;
    trimEnd = savedTrimEnd;
    excludedRanges = savedRanges;
    dragCancelled = true;
    dragMode = noDrag;
    dragRangeIndex = -1;
    repaint();
}

void LearnHistoryChart::mouseDown (const juce::MouseEvent& e)
{
    // Reset on every press, so only a cancel within this press swallows its mouseUp.
    dragCancelled = false;

    if (e.mods.isRightButtonDown())
    {
        cancelDrag();
        // The right button's mouseUp must not toggle a legend entry or click the pill.
        suppressMouseUp = true;
        showRangeMenu (e.position);
        return;
    }

    suppressMouseUp = false;

    // A press on the range pill never starts a drag, so mouseUp can treat it as a click.
    if (! e.mods.isLeftButtonDown() || ! editable || ! hasFrames()
        || layoutHeader().rangeLabel.toFloat().contains (e.position))
        return;

    // Snapshot for Escape, for hiding, and for the revert in mouseUp.
    savedTrimStart = trimStart;
    savedTrimEnd = trimEnd;
    savedRanges = excludedRanges;

    dragMode = hitTestEdge (e.position);
    dragAnchor = juce::jlimit (trimStart, trimEnd, fractionAt (e.position.x));

    const auto plot = plotBounds().toFloat();
    // A press strictly inside the trim window that is not on an edge starts a new exclusion.
    if (dragMode == noDrag && plot.contains (e.position) && e.position.x > fractionToX (trimStart)
        && e.position.x < fractionToX (trimEnd))
        dragMode = dragNewExclusion;

    dragRangeIndex = -1;

    // hitTestEdge reports only the kind of edge, so the nearest range with that kind of edge is
    // found again here, within just over edgeReach.
    if (dragMode == dragRangeStart || dragMode == dragRangeEnd)
    {
        auto best = 8.01f;
        for (size_t i = 0; i < excludedRanges.size(); ++i)
        {
            const auto edge = dragMode == dragRangeStart ? excludedRanges[i].start : excludedRanges[i].end;
            const auto distance = std::abs (e.position.x - fractionToX (edge));
            if (distance < best)
            {
                best = distance;
                dragRangeIndex = (int) i;
            }
        }

        // An edge hit always names a range; without one there is nothing to move.
        if (dragRangeIndex < 0)
            dragMode = noDrag;
    }

    // Focus is for Escape during the drag; a chart that is not on screen cannot take it.
    if (dragMode != noDrag && isShowing())
        grabKeyboardFocus();

    updateHover (e.position);
    repaint();
}

void LearnHistoryChart::mouseDrag (const juce::MouseEvent& e)
{
    updateHover (e.position);
    if (dragMode == noDrag)
        return;

    // The pointer fraction is already clamped to 0..1, so the trim window cannot leave the
    // history.
    const auto f = fractionAt (e.position.x);
    const auto m = minimumTrimWidth();

    switch (dragMode)
    {
        case dragTrimStart:
            // The start stays at least one frame before the end.
            trimStart = std::min (trimEnd - m, f);
            break;

        case dragTrimEnd:
            trimEnd = std::max (trimStart + m, std::min (f, 1.0f));
            break;

        case dragRangeStart:
        {
            auto& range = excludedRanges[(size_t) dragRangeIndex];
            // A range start stays inside the window and at least one frame before its end, unless
            // that would put it before trimStart.
            range.start = juce::jlimit (trimStart, std::max (range.end - m, trimStart), f);
            break;
        }

        case dragRangeEnd:
        {
            auto& range = excludedRanges[(size_t) dragRangeIndex];
            // A range end stays at least one frame after its start, but never past trimEnd.
            range.end = juce::jlimit (std::min (range.start + m, trimEnd), trimEnd, f);
            break;
        }

        case dragNewExclusion:
        {
            // The list is rebuilt from the snapshot on each move, so the new range replaces the
            // previous one instead of piling up.
            excludedRanges = savedRanges;
            const auto c = juce::jlimit (trimStart, trimEnd, f);
            // A new range appears only after the pointer has moved more than 2 px and spans at
            // least one frame. Example with 10 frames: an anchor at 0.3 adds nothing at 0.35 and a
            // range at 0.45. The anchor may lie on either side of the pointer.
            if (e.getDistanceFromDragStart() > 2 && std::abs (c - dragAnchor) >= m)
            {
                auto ranges = savedRanges;
                ranges.push_back ({ dragAnchor, c });
                excludedRanges = trw::normaliseRanges (std::move (ranges));
            }
            break;
        }

        default:
            break;
    }

    repaint();
}

void LearnHistoryChart::mouseUp (const juce::MouseEvent& e)
{
    updateHover (e.position);

    // A drag cancelled by Escape, by hiding or by a right press ends here, with nothing reported.
    if (dragCancelled)
    {
        dragCancelled = false;
        suppressMouseUp = false;
        return;
    }

    if (suppressMouseUp || e.mods.isRightButtonDown())
    {
        suppressMouseUp = false;
        return;
    }

    // A click without a drag toggles a legend entry first and otherwise clicks the pill.
    if (dragMode == noDrag)
    {
        for (size_t i = 0; i < legendHitRects.size(); ++i)
        {
            if (! legendHitRects[i].isEmpty() && legendHitRects[i].toFloat().contains (e.position))
            {
                seriesHidden[i] = ! seriesHidden[i];
                repaint();
                return;
            }
        }

        if (onRangeLabelClicked && layoutHeader().rangeLabel.toFloat().contains (e.position))
            onRangeLabelClicked();

        return;
    }

    excludedRanges = trw::normaliseRanges (excludedRanges);
    const auto n = (uint64_t) getFrameCount();

    // An edit that leaves no included frame is reverted whole, and the callback is not called.
    if (trw::history::includedFrameCount (n, trimStart, trimEnd, excludedRanges) == 0)
    {
        trimStart = savedTrimStart;
        trimEnd = savedTrimEnd;
        excludedRanges = savedRanges;
        dragMode = noDrag;
        dragCancelled = true;
        dragRangeIndex = -1;
        repaint();
        return;
    }

    // Nothing is reported when the drag ends where it started, for example after a plain click
    // inside the plot.
    const auto changed = trimStart != savedTrimStart || trimEnd != savedTrimEnd || ! sameRanges (excludedRanges, savedRanges);
    dragMode = noDrag;
    dragRangeIndex = -1;
    if (changed)
        notifyRangesChanged();

    repaint();
}

bool LearnHistoryChart::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && dragMode != noDrag)
    {
        cancelDrag();
        return true;
    }

    // Other keys, and Escape outside a drag, are left for the parent components.
    return false;
}

void LearnHistoryChart::visibilityChanged()
{
    if (! isVisible())
    {
        // A hidden chart can get no mouseUp or Escape, so its drag is reverted here.
        cancelDrag();
        hoverInPlot = false;
    }
}

//==============================================================================
juce::PopupMenu LearnHistoryChart::createRangeMenu (juce::Point<float> position, int& rangeIndex) const
{
    // rangeIndex stays -1 unless the click lies inside a range; an empty menu makes showRangeMenu
    // open nothing.
    rangeIndex = -1;
    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLookAndFeel);

    if (! editable || excludedRanges.empty() || ! plotBounds().toFloat().contains (position))
        return menu;

    const auto f = fractionAt (position.x);
    // Both ends are inclusive, and the last matching range wins.
    for (size_t i = 0; i < excludedRanges.size(); ++i)
        if (excludedRanges[i].start <= f && f <= excludedRanges[i].end)
            rangeIndex = (int) i;

    // Item ids 1 and 2 are the ones rangeMenuResponder acts on; a result of 0, a dismissed menu,
    // does nothing.
    if (rangeIndex >= 0)
        menu.addItem (1, japanese ? utf8 ("\xe3\x81\x93\xe3\x81\xae\xe5\x8c\xba\xe9\x96\x93\xe3\x81\xae\xe9\x99\xa4\xe5\xa4\x96\xe3\x82\x92\xe8\xa7\xa3\xe9\x99\xa4")
                                  : juce::String ("Restore this interval"));

    menu.addItem (2, japanese ? utf8 ("\xe4\xb8\xad\xe9\x96\x93\xe5\x8c\xba\xe9\x96\x93\xe3\x81\xae\xe9\x99\xa4\xe5\xa4\x96\xe3\x82\x92\xe3\x81\x99\xe3\x81\xb9\xe3\x81\xa6\xe8\xa7\xa3\xe9\x99\xa4")
                              : juce::String ("Restore all excluded intervals"));
    return menu;
}

std::function<void (int)> LearnHistoryChart::rangeMenuResponder (int rangeIndex)
{
    // The weak reference makes a choice do nothing once the chart is gone; the captured revision
    // voids it after any commit, setData or clear.
    return [chart = juce::WeakReference<LearnHistoryChart> (this), openedAt = revision, rangeIndex] (int result)
    {
        auto* self = chart.get();
        if (self == nullptr || self->revision != openedAt)
            return;

        if (result == 1)
        {
            // Item 1 only exists when rangeIndex is 0 or more, so this removes one range.
            self->removeExcludedRange (rangeIndex);
        }
        else if (result == 2)
        {
            if (self->editable && self->dragMode == noDrag && ! self->excludedRanges.empty())
            {
                self->excludedRanges.clear();
                self->notifyRangesChanged();
            }
        }
    };
}

void LearnHistoryChart::showRangeMenu (juce::Point<float> position)
{
    int rangeIndex = -1;
    auto menu = createRangeMenu (position, rangeIndex);
    if (menu.getNumItems() == 0)
        return;

    const auto screen = localPointToGlobal (position.roundToInt());
    // A 1x1 screen area at the click point makes the menu open at the pointer.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ screen.x, screen.y, 1, 1 }),
                        rangeMenuResponder (rangeIndex));
}

void LearnHistoryChart::removeExcludedRange (int index)
{
    if (! editable || dragMode != noDrag || excludedRanges.empty())
        return;

    // A negative index clears every range; an index past the end changes nothing and reports
    // nothing.
    if (index < 0)
        excludedRanges.clear();
    else if (index < (int) excludedRanges.size())
        excludedRanges.erase (excludedRanges.begin() + index);
    else
        return;

    notifyRangesChanged();
}

//==============================================================================
void LearnHistoryChart::updateHover (juce::Point<float> p)
{
    const auto plot = plotBounds();
    // Half-open test: the right and bottom edges lie outside the plot.
    const auto inside = p.x >= (float) plotLeft && p.y >= (float) plot.getY() && p.x < (float) (plotLeft + plot.getWidth())
                     && p.y < (float) plot.getBottom();

    // A repaint is needed only when the pointer enters or leaves the plot or moves within it; the
    // position is stored in every case.
    if (inside != hoverInPlot || (inside && (p.x != hoverX || p.y != hoverY)))
        repaint();

    hoverInPlot = inside;
    hoverX = p.x;
    hoverY = p.y;
}

void LearnHistoryChart::updatePointer (juce::Point<float> p)
{
    const auto onLabel = layoutHeader().rangeLabel.toFloat().contains (p);
    if (onLabel != hoverOnRangeLabel)
    {
        hoverOnRangeLabel = onLabel;
        repaint();
    }

    // Tooltip precedence: the range pill, then the editing hint while editable, then the chart
    // tooltip.
    if (onLabel)
        setTooltip (rangeTooltip);
    else if (editable)
        setTooltip (japanese ? utf8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\x83\xe3\x82\xb0\xe3\x81\xa7\xe5\x8c\xba\xe9\x96\x93\xe3\x82\x92\xe9\x99\xa4\xe5\xa4\x96\xe3\x80\x82"
                                     "\xe5\xa2\x83\xe7\x95\x8c\xe3\x82\x92\xe3\x83\x89\xe3\x83\xa9\xe3\x83\x83\xe3\x82\xb0\xe3\x81\x97\xe3\x81\xa6\xe8\xaa\xbf\xe6\x95\xb4\xe3\x80\x82"
                                     "\xe5\x8f\xb3\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x83\xe3\x82\xaf\xe3\x81\xa7\xe8\xa7\xa3\xe9\x99\xa4\xe3\x80\x82"
                                     "Esc\xe3\x81\xa7\xe5\x8f\x96\xe6\xb6\x88\xe3\x80\x82")
                              : juce::String ("Drag to exclude a range; drag its edges to resize. Right-click to restore. Esc cancels."));
    else
        setTooltip (chartTooltip);

    // Cursor precedence: a hand over the pill, then a resize cursor over any edge hitTestEdge
    // would let a drag grab.
    if (onLabel)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (hitTestEdge (p) != noDrag)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void LearnHistoryChart::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
    updatePointer (e.position);
}

void LearnHistoryChart::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void LearnHistoryChart::mouseExit (const juce::MouseEvent&)
{
    // Both hover flags are cleared and the chart tooltip is restored, undoing whatever
    // updatePointer set.
    if (hoverInPlot)
    {
        hoverInPlot = false;
        repaint();
    }

    if (hoverOnRangeLabel)
    {
        hoverOnRangeLabel = false;
        repaint();
    }

    setTooltip (chartTooltip);
}

//==============================================================================
namespace trw::ui
{
juce::Rectangle<int> historyChartRangeArea (const LearnHistoryChart& chart)
{
    return chart.getRangeLabelBoundsInTopLevel();
}

namespace
{
    // The candidate nearest the wanted value on a log scale; the first wins a tie.
    template <size_t N>
    double nearestInLogScale (const double (&candidates)[N], double wanted)
    {
        // A wanted value that is zero, negative, NaN or infinite gives the first candidate.
        if (! (wanted > 0.0) || ! std::isfinite (wanted))
            return candidates[0];

        auto best = candidates[0];
        // Distance is the log of the ratio, so 5 and 10 are equally far from about 7.07. Example:
        // for 7, 5 scores 0.336 and 10 scores 0.357, so 5 wins.
        auto bestDistance = std::abs (std::log (candidates[0] / wanted));
        for (size_t i = 1; i < N; ++i)
        {
            const auto distance = std::abs (std::log (candidates[i] / wanted));
            if (distance < bestDistance)
            {
                best = candidates[i];
                bestDistance = distance;
            }
        }
        return best;
    }
} // namespace

double historyTimeGridStep (double seconds)
{
    static const double steps[] = { 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 };
    // Aims at about nine intervals across the span. Example: 60 s gives 6.67, and the nearest step
    // is 5.
    return nearestInLogScale (steps, seconds / 9.0);
}

std::vector<double> historyTimeGridLines (double seconds)
{
    std::vector<double> lines;
    // Spans of 0.05 s or less, or NaN, get no lines.
    if (! (seconds > 0.05))
        return lines;

    const auto step = historyTimeGridStep (seconds);
    // Multiples of the step strictly inside the span, with a 1 ms margin at the end. Example: 60 s
    // gives lines at 5 through 55, eleven in all.
    for (int k = 1; (double) k * step < seconds - 0.001; ++k)
        lines.push_back ((double) k * step);
    return lines;
}

double historyLevelGridStep (double low, double high)
{
    static const double steps[] = { 0.5, 1.0, 2.0, 3.0, 6.0, 12.0 };
    // Aims at about 7.5 intervals. Example: -30..-6 spans 24 dB, giving 3.2 and a step of 3.
    return nearestInLogScale (steps, (high - low) * 12.0 / 90.0);
}

std::vector<double> historyLevelGridLines (double low, double high)
{
    std::vector<double> lines;
    if (! std::isfinite (low) || ! std::isfinite (high))
        return lines;

    const auto step = historyLevelGridStep (low, high);
    // Example: -30..-6 with a step of 3 starts at k = -9 and gives lines at -27 through -9; both
    // ends are left out by the 0.001 margins.
    for (auto k = (int) std::ceil ((low + 0.001) / step); (double) k * step < high - 0.001; ++k)
        if ((double) k * step > low + 0.001)
            lines.push_back ((double) k * step);
    return lines;
}

juce::String historyLevelText (double value)
{
    const auto whole = std::round (value);
    // Example: -5.02 prints as "-5".
    if (std::abs (value - whole) <= 0.05)
        return juce::String ((int) whole);

    // The sign is written separately so that values between -1 and 0 keep it. Example: -0.3 gives
    // tenths -3, printed as "-0.3", and -23.4 prints as "-23.4".
    const auto tenths = std::lround (value * 10.0);
    const auto magnitude = std::labs (tenths);
    return juce::String (tenths < 0 ? "-" : "") + juce::String ((juce::int64) (magnitude / 10)) + "."
         + juce::String ((juce::int64) (magnitude % 10));
}
} // namespace trw::ui
