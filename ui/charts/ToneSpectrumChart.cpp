/*
 * SpectrumChart's behaviour: it reads the own and partner live rings, folds their analysis into
 * the selected section's record, keeps or restores per-section backups, and turns mouse motion
 * over the plot into tilt/pivot or fit-range values. Those values leave only through the
 * onTiltDrag and onFitRangeDrag callbacks. The chart never edits tonePreview itself, so a drag
 * only moves when the owner answers with setTonePreview. A drag is owned by dragMode and
 * dragSection and ends only through resetHover. allSectionsDirty guards the cached all-sections
 * average. Every change to these members ends in repaint.
 */
#include "ui/charts/ToneSpectrumChart.h"

#include <algorithm>
#include <cmath>

namespace sc = trw::ui::spectrumchart;

namespace
{
// Distance in pixels from the pivot handle's centre within which a press grabs the handle
// (hitTestDrag compares with <=).
constexpr float pivotGrabRadius = 11.0f;
// Horizontal distance in pixels from either fit-range edge within which a press grabs that edge
// rather than the whole band.
constexpr float rangeEdgeGrab = 7.0f;

// Default time source; setClock falls back to it when handed an empty function.
double steadyMilliseconds()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String legendLabel (const juce::String& label)
{
    return label == "VOCAL" ? juce::String ("VO") : label;
}

// Guards every index into sections; the "no selection" value -1 fails it.
bool validSection (int index) noexcept
{
    return index >= 0 && index < SpectrumChart::numSections;
}
} // namespace

// Both live curves start at the floor of the initial display range and tilt, so the first paint
// shows no stale level.
SpectrumChart::SpectrumChart() : clock (steadyMilliseconds)
{
    setInterceptsMouseClicks (true, true);
    const auto floorDb = floorLevel();
    sc::dropToFloor (ownCurve, floorDb);
    sc::dropToFloor (partnerCurve, floorDb);
}

SpectrumChart::~SpectrumChart()
{
    // Goes through resetHover so unbounded mouse movement is switched off before the component
    // goes away.
    resetHover();
}

void SpectrumChart::setClock (std::function<double()> millisecondClock)
{
    // An empty function falls back to the steady clock, so clock() in advanceLive is always
    // callable.
    clock = millisecondClock != nullptr ? std::move (millisecondClock) : std::function<double()> (steadyMilliseconds);
}

//==================================================================================================
void SpectrumChart::feedSpectra (std::shared_ptr<LinkSlot> ownSlot, const juce::String& ownLabel,
                                 std::shared_ptr<LinkSlot> partnerSlot, const juce::String& partnerLabel)
{
    // A side whose slot pointer changed takes the new slot and restarts its read count at 0. Any
    // change also resets both live curves. Labels are updated on every call either way.
    bool changed = false;

    for (auto* side : { &ownCurve, &partnerCurve })
    {
        auto& slot = side == &ownCurve ? ownSlot : partnerSlot;
        if (side->slot != slot)
        {
            side->slot = std::move (slot);
            side->lastReadCount = 0;
            changed = true;
        }
    }

    if (changed)
        resetLiveCurves();

    ownCurve.label = legendLabel (ownLabel);
    partnerCurve.label = legendLabel (partnerLabel);
}

void SpectrumChart::advanceLive (float sectionSeconds)
{
    const auto now = clock();
    // The first tick after a reset (lastTimeMs 0) assumes 0.05 s. Otherwise dt is the real gap,
    // e.g. now 1250 ms and last 1200 ms gives 0.05 s.
    const auto dt = lastTimeMs <= 0.0 ? 0.05 : (now - lastTimeMs) * 0.001;
    lastTimeMs = now;

    const auto floorDb = floorLevel();
    sc::readRing (ownCurve, ringScratch, dt, floorDb);
    sc::readRing (partnerCurve, ringScratch, dt, floorDb);

    // Rings are read on every tick, but they are accumulated into a section only while one is
    // selected.
    if (validSection (selectedSection))
    {
        auto& section = sections[(size_t) selectedSection];
        // With a negative sectionSeconds the chart advances its own time by dt clamped to
        // 0.01..0.25 s, e.g. 3.0 s plus a 0.4 s gap gives 3.25 s.
        const auto t = sectionSeconds >= 0.0f ? sectionSeconds
                                              : section.liveSeconds + (float) std::clamp (dt, 0.01, 0.25);
        section.liveSeconds = t;
        section.rangeApplied = false;

        // Only the own side's result dirties the all-sections cache; that curve is used only when
        // the own side is shown (see computeAutoRange).
        if (sc::accumulateAnalysis (ownCurve, t, floorDb, section.ownFrames, section.ownPeakDb, section.ownHasData,
                                    section.ownSums))
            allSectionsDirty = true;
        sc::accumulateAnalysis (partnerCurve, t, floorDb, section.partnerFrames, section.partnerPeakDb,
                                section.partnerHasData, section.partnerSums);

        sc::finaliseDisplay (section.ownDisplayDb, section.ownDisplayValid, section.ownSums, section.ownPeakDb, dt, false);
        sc::finaliseDisplay (section.partnerDisplayDb, section.partnerDisplayValid, section.partnerSums,
                             section.partnerPeakDb, dt, false);
    }

    // Repaints even without a selected section so the live view keeps moving.
    repaint();
}

void SpectrumChart::selectSection (int index, const juce::String& key)
{
    // An out-of-range index becomes -1. Reselecting the same index with the same key does nothing;
    // a change of either ends any drag and restarts the live curves.
    const auto newIndex = validSection (index) ? index : -1;
    if (newIndex == selectedSection && key == selectionKey)
        return;

    resetHover();
    selectedSection = newIndex;
    selectionKey = key;
    resetLiveCurves();
    repaint();
}

void SpectrumChart::resetLiveCurves()
{
    const auto floorDb = floorLevel();
    sc::resetLiveCurve (ownCurve, floorDb);
    sc::resetLiveCurve (partnerCurve, floorDb);
    lastTimeMs = 0.0;
}

void SpectrumChart::resetSection (int index, bool keepBackup)
{
    // Indexes past the end are ignored; a negative index resets every section.
    if (index >= numSections)
        return;

    const auto resetOne = [this, keepBackup] (int s)
    {
        // One bit per section in backupMask, which holds only while numSections is at most 32.
        const auto bit = 1u << (unsigned) s;
        if (keepBackup)
        {
            // The backup array is allocated on the first reset that keeps a backup.
            if (sectionBackups == nullptr)
                sectionBackups = std::make_unique<std::array<SectionSpectrum, numSections>>();
            (*sectionBackups)[(size_t) s] = std::move (sections[(size_t) s]);
            backupMask |= bit;
        }
        else
        {
            // Without keepBackup the old backup stops being restorable, though its storage stays
            // allocated.
            backupMask &= ~bit;
        }

        sections[(size_t) s] = SectionSpectrum();
    };

    if (index < 0)
        for (int s = 0; s < numSections; ++s)
            resetOne (s);
    else
        resetOne (index);

    allSectionsDirty = true;
    // Keeping a backup leaves the live curves running; a plain reset restarts them as well.
    if (! keepBackup)
        resetLiveCurves();
    repaint();
}

bool SpectrumChart::restoreSection (int index)
{
    // Returns false when the index is invalid, no backup array exists, or the section's bit is
    // clear.
    if (! validSection (index) || sectionBackups == nullptr || (backupMask & (1u << (unsigned) index)) == 0)
        return false;

    sections[(size_t) index] = std::move ((*sectionBackups)[(size_t) index]);
    (*sectionBackups)[(size_t) index] = SectionSpectrum();
    allSectionsDirty = true;
    backupMask &= ~(1u << (unsigned) index);
    repaint();
    return true;
}

void SpectrumChart::setSectionRange (int index, float start, float end, float seconds,
                                     const std::vector<ExcludedRange>& excludedRanges)
{
    if (! validSection (index))
        return;

    // The cache is invalidated and the chart repainted only when applySectionRange reports a
    // change.
    if (sc::applySectionRange (sections[(size_t) index], start, end, seconds, excludedRanges))
    {
        allSectionsDirty = true;
        repaint();
    }
}

void SpectrumChart::setSelectedSectionRange (float start, float end, float seconds,
                                             const std::vector<ExcludedRange>& excludedRanges)
{
    // With no selection (-1) validSection fails in setSectionRange and nothing happens.
    setSectionRange (selectedSection, start, end, seconds, excludedRanges);
}

//==================================================================================================
void SpectrumChart::setTonePreview (const TonePreview& preview)
{
    // During a drag, an incoming preview ends it when it is inactive, no longer allows the current
    // drag kind, belongs to another section, or comes from elsewhere with a different edit token.
    if (dragMode != dragNone)
    {
        const bool modeAllowed = dragMode == dragPivotTilt ? (preview.hasSection && preview.tiltEditable)
                                                           : preview.rangeEditable;
        // A preview the drag itself caused (sent from inside onFitRangeDrag) carries the panel's
        // new edit; only a preview from elsewhere with another edit ends the drag.
        const bool sameEdit = inFitRangeCallback || preview.editToken == tonePreview.editToken;

        if (! preview.active || ! modeAllowed || preview.section != dragSection || ! sameEdit)
            resetHover();
    }

    // The preview is stored even when it just ended the drag.
    tonePreview = preview;
    repaint();
}

void SpectrumChart::setTiltDbPerOct (float tilt)
{
    // A non-finite tilt becomes 4.5; others are clamped to 1.5..9, e.g. 12 becomes 9. An unchanged
    // value skips the repaint.
    const auto value = std::isfinite (tilt) ? std::clamp (tilt, 1.5f, 9.0f) : 4.5f;
    if (value == tiltDbPerOct)
        return;

    tiltDbPerOct = value;
    repaint();
}

void SpectrumChart::setSmoothing (float amount)
{
    // A non-finite amount becomes 0.5; others are clamped to 0..1.
    const auto value = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.5f;
    if (value == smoothing)
        return;

    smoothing = value;
    repaint();
}

void SpectrumChart::setDisplayRange (float minDb, float maxDb)
{
    // displayRangeFor turns the requested pair into the span actually used; the chart repaints
    // only if that span differs.
    const auto span = sc::displayRangeFor (minDb, maxDb);
    if (span.minDb == displayMinDb && span.maxDb == displayMaxDb)
        return;

    displayMinDb = span.minDb;
    displayMaxDb = span.maxDb;
    repaint();
}

void SpectrumChart::setHeaderRightInset (int inset)
{
    if (inset == headerRightInset)
        return;

    headerRightInset = inset;
    repaint();
}

void SpectrumChart::setExpanded (bool shouldBeExpanded)
{
    if (shouldBeExpanded == expanded)
        return;

    expanded = shouldBeExpanded;
    repaint();
}

void SpectrumChart::setIdleMessage (const juce::String& message)
{
    if (message == idleMessage)
        return;

    idleMessage = message;
    repaint();
}

void SpectrumChart::setChartTooltip (const juce::String& text)
{
    chartTooltip = text;

    // The new text is applied at once only when the mouse is not over a toggle, so a toggle's own
    // tooltip stays up.
    if (! hoverDisplayToggle && ! hoverTotalToggle)
        setTooltip (chartTooltip);
}

void SpectrumChart::setDisplayRangeTooltip (const juce::String& text)
{
    displayRangeTooltip = text;

    // Shown at once only while the mouse is over the DISPLAY toggle; otherwise it waits for
    // mouseMove.
    if (hoverDisplayToggle)
        setTooltip (displayRangeTooltip);
}

trw::ui::AutoRange SpectrumChart::computeAutoRange (float tilt)
{
    // Without a selected section a default AutoRange is returned.
    if (! validSection (selectedSection))
        return {};

    const auto& section = sections[(size_t) selectedSection];
    // With TOTAL active the own side is lifted by totalGainDb; the partner side always gets 0 (see
    // the later addSide call).
    const auto raise = totalActive() ? totalGainDb : 0.0f;
    trw::ui::MinMax extremes;

    const auto addSide = [&] (const LiveCurve& curve, const Bands& peakDb, bool hasData, const BandAccumulator& sums,
                              float sideRaise)
    {
        // A hidden side or one without data adds nothing to the extremes.
        if (curve.hidden || ! hasData)
            return;

        // usableBands is clamped to 0..numBands before indexing the band arrays.
        const auto n = std::clamp (curve.analyser.usableBands, 0, numBands);
        const auto peak = sc::sampleAndSmooth (peakDb.data(), n, smoothing);
        Bands capped;
        capped.fill (sc::noLevelDb);
        for (size_t b = 0; b < (size_t) n; ++b)
            if (sums.sum[b] > 0.0)
                capped[b] = std::min (trw::spectrum::averageDb (sums.sum[b], sums.count[b]), peakDb[b]);
        const auto average = sc::sampleAndSmooth (capped.data(), n, smoothing);

        for (int b = 0; b < n; ++b)
        {
            const auto p = peak[(size_t) b];
            // Skips bands whose smoothed peak is non-finite or not above noLevelDb; the negated
            // comparison also rejects NaN.
            if (! std::isfinite (p) || ! (p > sc::noLevelDb))
                continue;

            const auto tiltHere = sc::tiltAt (b, tilt);
            // A band adds its peak plus tilt plus raise, e.g. -20 dB peak, +3 dB tilt and +2 dB
            // raise gives -15. The average is added only where the band has sums.
            extremes.add (p + tiltHere + sideRaise);
            if (sums.sum[(size_t) b] > 0.0)
                extremes.add (std::min (average[(size_t) b], p) + tiltHere + sideRaise);
        }
    };

    // When a preview applies to the selected section, its two curves stand in for the own record
    // in the range.
    if (previewApplies())
    {
        if (! ownCurve.hidden)
            if (const auto* preview = activePreview())
                for (int k = 0; k < 2; ++k)
                {
                    const auto curve = sc::previewCurve (*preview, k, smoothing);
                    for (int b = 0; b < numBands; ++b)
                        if (curve[(size_t) b] > sc::noLevelDb)
                            extremes.add (curve[(size_t) b] + sc::tiltAt (b, tilt) + raise);
                }
    }
    else
    {
        addSide (ownCurve, section.ownPeakDb, section.ownHasData, section.ownSums, raise);
    }

    addSide (partnerCurve, section.partnerPeakDb, section.partnerHasData, section.partnerSums, 0.0f);

    // The all-sections curve adds tilt but no raise.
    if (! ownCurve.hidden)
    {
        const auto all = shownAllSectionsCurve();
        for (int b = 0; b < numBands; ++b)
            if (all[(size_t) b] > sc::noLevelDb)
                extremes.add (all[(size_t) b] + sc::tiltAt (b, tilt));
    }

    return trw::ui::autoDisplayRange (extremes);
}

//==================================================================================================
juce::Rectangle<float> SpectrumChart::plotArea() const noexcept
{
    // The plot is inset 16 px left and right and 34 px top and bottom, e.g. a 400×268 component
    // gives a 368×200 plot. Sizes below zero are clamped.
    return { 16.0f, 34.0f, (float) std::max (getWidth() - 32, 0), (float) std::max (getHeight() - 68, 0) };
}

sc::LevelMapping SpectrumChart::levelMapping() const noexcept
{
    return { displayMinDb, displayMaxDb, tiltDbPerOct };
}

const SpectrumChart::TonePreview* SpectrumChart::activePreview() const noexcept
{
    if (tonePreview.active)
        return &tonePreview;
    if (appliedPreview.active)
        return &appliedPreview;
    return nullptr;
}

bool SpectrumChart::previewApplies() const noexcept
{
    const auto* preview = activePreview();
    // A preview counts only when it names a section and that section is the selected one.
    return preview != nullptr && preview->hasSection && preview->section == selectedSection;
}

juce::Colour SpectrumChart::ownColour() const noexcept
{
    return juce::Colour (totalActive() ? 0xffe0922fu : 0xff78ffd6u);
}

float SpectrumChart::ownOffsetPixels() const noexcept
{
    if (! totalActive())
        return 0.0f;

    // Shifts the own curve up (negative y) by the gain in pixels, e.g. a 200 px plot, 3 dB gain
    // and a 90 dB range gives about -6.7 px.
    return -plotArea().getHeight() * totalGainDb / (displayMaxDb - displayMinDb);
}

float SpectrumChart::currentEqScale() const noexcept
{
    // During a drag the scale frozen at mouseDown is used, so pixels per dB stay constant while
    // dragging.
    return dragMode != dragNone ? dragEqScaleDb : sc::eqScale (tonePreview);
}

const SpectrumChart::Bands& SpectrumChart::allSectionsAverage()
{
    // Recomputed only after a section change marks the cache dirty.
    if (allSectionsDirty)
    {
        allSectionsCache = sc::allSectionsAverage (sections);
        allSectionsDirty = false;
    }

    return allSectionsCache;
}

SpectrumChart::Bands SpectrumChart::shownAllSectionsCurve()
{
    const auto* preview = activePreview();
    const bool reference = preview != nullptr && preview->hasReference;
    Bands curve;

    // TOTAL off uses the preview's reference, else the cached average. TOTAL on uses totalCurveDb
    // when there is a reference and an applied preview, else the gain-weighted average.
    if (! totalActive())
        curve = reference ? preview->referenceDb : allSectionsAverage();
    else if (reference && appliedPreview.active)
        curve = totalCurveDb;
    else
        curve = sc::gainWeightedAverage (sections, sectionGainDb);

    return sc::smoothBands (curve, numBands, smoothing);
}

sc::SideCurves SpectrumChart::sectionCurves (bool own) const
{
    // previewApplies guarantees activePreview is non-null here.
    if (own && previewApplies())
        return sc::previewCurves (*activePreview(), smoothing);

    if (! validSection (selectedSection))
        return {};

    const auto& section = sections[(size_t) selectedSection];
    if (own)
        return sc::recordCurves (section.ownPeakDb, section.ownHasData, section.ownDisplayDb, section.ownDisplayValid,
                                 ownCurve.analyser.usableBands, smoothing);

    return sc::recordCurves (section.partnerPeakDb, section.partnerHasData, section.partnerDisplayDb,
                             section.partnerDisplayValid, partnerCurve.analyser.usableBands, smoothing);
}

//==================================================================================================
bool SpectrumChart::pivotHandleEnabled() const
{
    // The pivot handle is grabbable only when every condition holds, including a tiltable preview
    // for the selected section and a tilt callback to report to.
    return isVisible() && ! measuring && ! ownCurve.hidden && tonePreview.active && tonePreview.hasSection
           && tonePreview.tiltEditable && tonePreview.section == selectedSection && onTiltDrag != nullptr;
}

bool SpectrumChart::fitRangeEnabled() const
{
    return isVisible() && ! measuring && tonePreview.active && tonePreview.rangeEditable && onFitRangeDrag != nullptr;
}

juce::Point<float> SpectrumChart::pivotHandleCentre() const
{
    const auto plot = plotArea();
    // The x position follows the pivot frequency on the log axis; y is fixed at the plot's
    // vertical middle.
    return { plot.getX() + plot.getWidth() * sc::frequencyPosition (tonePreview.pivotHz),
             plot.getY() + 0.5f * plot.getHeight() };
}

juce::Rectangle<float> SpectrumChart::fitRangeBand() const
{
    const auto plot = plotArea();
    const auto xLow = plot.getX() + plot.getWidth() * sc::frequencyPosition (tonePreview.lowHz);
    const auto xHigh = plot.getX() + plot.getWidth() * sc::frequencyPosition (tonePreview.highHz);
    return { xLow, fitBandTop, xHigh - xLow, fitBandHeight };
}

juce::Rectangle<float> SpectrumChart::fitRangeGrip (float edgeX) noexcept
{
    // The grip is 6 px wide, centred on the edge.
    return { edgeX - 3.0f, fitBandTop, 6.0f, fitBandHeight };
}

SpectrumChart::DragMode SpectrumChart::hitTestDrag (juce::Point<float> position) const
{
    const auto plot = plotArea();
    if (! plot.contains (position))
        return dragNone;

    // The pivot handle wins over the fit range when both are under the mouse.
    if (pivotHandleEnabled() && position.getDistanceFrom (pivotHandleCentre()) <= pivotGrabRadius)
        return dragPivotTilt;

    if (! fitRangeEnabled())
        return dragNone;

    const auto band = fitRangeBand();
    const auto toLow = std::abs (position.x - band.getX());
    const auto toHigh = std::abs (position.x - band.getRight());

    // The nearer edge wins and a tie goes to the high edge, e.g. a band from 100 to 108 px pressed
    // at 104 px grabs the high edge.
    if (toLow <= rangeEdgeGrab || toHigh <= rangeEdgeGrab)
        return toLow < toHigh ? dragRangeLow : dragRangeHigh;

    // A whole-band grab also requires the press to be inside the band's vertical span.
    if (band.getX() <= position.x && position.x < band.getRight() && band.getY() <= position.y && position.y < band.getBottom())
        return dragRangeWhole;

    return dragNone;
}

//==================================================================================================
void SpectrumChart::resetHover()
{
    dragMode = dragNone;
    dragSection = -1;
    endUnboundedMovement();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void SpectrumChart::endUnboundedMovement()
{
    // Unbounded movement is switched off only when it was switched on and the source is still
    // remembered.
    if (unboundedMouse && dragSource.has_value())
        dragSource->enableUnboundedMouseMovement (false);

    unboundedMouse = false;
}

void SpectrumChart::mouseDown (const juce::MouseEvent& event)
{
    // A drag still in force is ended before a new press is handled.
    if (dragMode != dragNone)
        resetHover();
    pressPending = false;

    if (! event.mods.isLeftButtonDown())
        return;

    const auto mode = hitTestDrag (event.position);
    if (mode == dragNone)
        return;

    // Scale, width and pixels per dB are captured at the press so the drag maps consistently, e.g.
    // a 200 px plot with a 12 dB scale gives about 6.3 px per dB.
    dragEqScaleDb = sc::eqScale (tonePreview);
    // Uses the same insets as plotArea.
    dragPlotWidth = (float) std::max (getWidth() - 32, 0);
    dragPixelsPerDb = (float) std::max (getHeight() - 68, 0) * 0.38f / dragEqScaleDb;
    dragTilt = tonePreview.tiltDbPerOct;
    dragPivotHz = tonePreview.pivotHz;
    lastDragPos = event.position;
    dragMode = mode;
    dragSection = tonePreview.section;
    dragSource.emplace (event.source);
    // Marks that the next mouseUp ends this drag instead of acting as a click.
    pressPending = true;
    hoverActive = false;

    if (onDragStart != nullptr)
        onDragStart();

    // The drag works on the mouse's movement, so it may go on past the screen's edges. The
    // cursor stays visible until it would leave the screen.
    if (dragMode != dragNone && dragSource->canDoUnboundedMovement())
    {
        dragSource->enableUnboundedMouseMovement (true, true);
        unboundedMouse = true;
    }

    repaint();
}

void SpectrumChart::mouseDrag (const juce::MouseEvent& event)
{
    if (dragMode == dragNone)
        return;

    // Holding Shift moves at a tenth of the speed.
    const auto fine = event.mods.isShiftDown() ? 0.1 : 1.0;

    if (dragMode == dragPivotTilt)
    {
        // The drag is abandoned if the handle is no longer usable or the preview moved to another
        // section.
        if (! pivotHandleEnabled() || dragSection != tonePreview.section)
        {
            resetHover();
            return;
        }

        const auto delta = event.position - lastDragPos;
        lastDragPos = event.position;

        const auto width = std::max (dragPlotWidth, 1.0f);
        // u maps 20 Hz..20 kHz to 0..1 on a log axis. For example 1000 Hz gives u ≈ 0.57, and
        // moving half the plot width to the right clamps u to 1, which is 20 kHz.
        const auto u = std::clamp (std::log (dragPivotHz / 20.0) / std::log (1000.0) + (double) delta.x / width * fine, 0.0, 1.0);
        dragPivotHz = 20.0 * std::pow (1000.0, u);
        // Dragging up raises the tilt. At 6.3 px per dB, 12.6 px of motion changes it by 1 dB/oct.
        // The result is clamped to ±12.
        dragTilt = std::clamp (dragTilt - (double) delta.y / (2.0 * dragPixelsPerDb) * fine, -12.0, 12.0);

        if (onTiltDrag != nullptr)
            onTiltDrag (dragSection, (float) dragTilt, (float) dragPivotHz);
        return;
    }

    // The range drag is abandoned once the range is no longer editable or the preview names
    // another section.
    if (! fitRangeEnabled() || tonePreview.section != dragSection)
    {
        resetHover();
        return;
    }

    const auto width = (double) std::max (getWidth() - 32, 1);
    auto d = (double) (event.position.x - lastDragPos.x) / width * fine;
    lastDragPos = event.position;

    // Edges are read back from the current preview on each move, so they only advance if the owner
    // answers the callback with a new preview.
    auto lo = (double) sc::frequencyPosition (tonePreview.lowHz);
    auto hi = (double) sc::frequencyPosition (tonePreview.highHz);

    if (dragMode == dragRangeWhole)
    {
        // The shift is clamped so neither edge leaves 0..1, e.g. with lo 0.2 and hi 0.9 a shift of
        // 0.3 becomes 0.1.
        d = std::clamp (d, -lo, 1.0 - hi);
        lo += d;
        hi += d;
    }
    else if (dragMode == dragRangeLow)
    {
        lo = std::clamp (lo + d, 0.0, hi);
    }
    else
    {
        hi = std::clamp (hi + d, lo, 1.0);
    }

    if (onFitRangeDrag != nullptr)
    {
        // Lets setTonePreview treat a preview sent from inside this callback as part of the drag.
        inFitRangeCallback = true;
        onFitRangeDrag ((float) (20.0 * std::pow (1000.0, lo)), (float) (20.0 * std::pow (1000.0, hi)));
        inFitRangeCallback = false;
    }
}

void SpectrumChart::mouseUp (const juce::MouseEvent& event)
{
    // A release that ends a drag press does no click handling.
    if (pressPending)
    {
        pressPending = false;
        resetHover();
        return;
    }

    const auto position = event.position;

    // Clicks toggle a legend's curve, fire the DISPLAY callback, or flip TOTAL; TOTAL ignores
    // clicks while measuring.
    if (ownLegendBounds.toFloat().contains (position))
    {
        ownCurve.hidden = ! ownCurve.hidden;
        repaint();
    }
    else if (partnerLegendBounds.toFloat().contains (position))
    {
        partnerCurve.hidden = ! partnerCurve.hidden;
        repaint();
    }
    else if (displayToggleBounds().toFloat().contains (position))
    {
        if (onDisplayClicked != nullptr)
            onDisplayClicked();
    }
    else if (totalToggleBounds().toFloat().contains (position))
    {
        if (! measuring)
        {
            totalOn = ! totalOn;
            repaint();
        }
    }
}

void SpectrumChart::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.position;
    hoverPos = position;
    const auto underMouse = hitTestDrag (position);
    // Hover is active only away from any drag target.
    hoverActive = underMouse == dragNone;
    repaint();

    // A toggle is hit when x is inside its bounds and y is between 8 and 23 inclusive.
    const auto inToggle = [&position] (juce::Rectangle<int> toggle)
    { return (float) toggle.getX() <= position.x && position.x < (float) toggle.getRight() && position.y >= 8.0f && position.y <= 23.0f; };

    const auto overDisplay = inToggle (displayToggleBounds());
    const auto overTotal = inToggle (totalToggleBounds());
    if (overDisplay != hoverDisplayToggle || overTotal != hoverTotalToggle)
    {
        hoverDisplayToggle = overDisplay;
        hoverTotalToggle = overTotal;
        repaint();
    }

    if (overTotal)
        setTooltip (measuring ? "TOTAL GAIN OFF while measuring" : "TOTAL GAIN ON / OFF");
    else if (overDisplay)
        setTooltip (displayRangeTooltip);
    else
        setTooltip (chartTooltip);

    updateCursor (underMouse, position);
}

void SpectrumChart::updateCursor (DragMode underMouse, juce::Point<float> position)
{
    // Drag targets get the hand or resize cursor. Clickable toggles and legends get the pointing
    // hand, and the TOTAL toggle counts only when not measuring.
    if (underMouse == dragPivotTilt || underMouse == dragRangeWhole)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (underMouse == dragRangeLow || underMouse == dragRangeHigh)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (hoverDisplayToggle || (hoverTotalToggle && ! measuring) || ownLegendBounds.toFloat().contains (position)
             || partnerLegendBounds.toFloat().contains (position))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SpectrumChart::mouseExit (const juce::MouseEvent&)
{
    hoverActive = false;
    // The cursor is left alone while a drag is in force.
    if (dragMode == dragNone)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();

    if (hoverDisplayToggle || hoverTotalToggle)
    {
        hoverDisplayToggle = false;
        hoverTotalToggle = false;
        setTooltip (chartTooltip);
        repaint();
    }
}

void SpectrumChart::visibilityChanged()
{
    // Hiding the chart ends any drag.
    if (! isVisible())
    {
        resetHover();
        return;
    }

    // Whatever the rings held while the chart was away would arrive as one jump.
    const auto floorDb = floorLevel();
    // Each curve is dropped to the floor with no signal, and lastTimeMs 0 makes the next tick
    // assume 0.05 s.
    for (auto* curve : { &ownCurve, &partnerCurve })
    {
        sc::dropToFloor (*curve, floorDb);
        curve->lastReadCount = 0;
        curve->hasSignal = false;
    }
    lastTimeMs = 0.0;
}

juce::Rectangle<int> SpectrumChart::displayToggleBounds() const
{
    const auto layout = getToggleLayout();
    // Toggles sit 16 px tall at y 8 in the header, with x and width from getToggleLayout.
    return { juce::roundToInt (layout.displayX), 8, juce::roundToInt (layout.displayWidth), 16 };
}

juce::Rectangle<int> SpectrumChart::totalToggleBounds() const
{
    const auto layout = getToggleLayout();
    return { juce::roundToInt (layout.totalX), 8, juce::roundToInt (layout.totalWidth), 16 };
}
