// The meter row: the Vocal and Inst bars with their captions and clicks, the learn button, and
// the refreshers that feed the bars from the processor's published levels.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/editor/EditorShared.h"
#include "ui/widgets/Fonts.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// Level written where there is no reading; updateMeterReadouts treats anything at -119 or below as
// no reading.
constexpr float noLevel = -120.0f;
constexpr juce::uint32 captionColour = 0xffeaefe9;
constexpr juce::uint32 subCaptionColour = 0xff7e7f83;
// Marker colour once the section is matched; plainMarkerColour otherwise.
constexpr juce::uint32 matchedMarkerColour = 0xffe0922f;
constexpr juce::uint32 plainMarkerColour = 0xffffffff;

// The three levels of one meter reading: on a VOCAL the own level, the own level after the
// gain and the INST level; on an INST the VOCAL partner's, none, and the own.
struct LevelTriple
{
    float first = noLevel;
    float second = noLevel;
    float third = noLevel;
};

// Measurement mode 0 picks the loudness window by meterDispMode (1 momentary, 2 section histogram,
// anything else short-term); every other measurement mode reads the same RMS levels whatever the
// display mode.
LevelTriple readTriple (const TarrowinProcessor& p, int measurementMode)
{
    if (measurementMode != 0)
        return { p.vocalRmsDb.load(), p.vocalRmsOutDb.load(), p.instRmsDb.load() };

    switch (p.meterDispMode.load())
    {
        case 1: return { p.vocalMomentaryLufs.load(), p.vocalMomentaryOutLufs.load(), p.instMomentaryLufs.load() };
        case 2: return { p.vocalSectionHistLufs.load(), p.vocalSectionHistOutLufs.load(), p.instSectionHistLufs.load() };
        default: break;
    }

    return { p.vocalShortTermLufs.load(), p.vocalShortTermOutLufs.load(), p.instShortTermLufs.load() };
}

// Writes only a differing value and reports whether it did, so the writers below repaint a bar
// only when something moved.
template <typename Value>
bool assign (Value& field, Value value)
{
    if (field == value)
        return false;

    field = value;
    return true;
}

// What one refresh writes into a bar; the bar is repainted only when a field moved.
struct BarValues
{
    float level = noLevel;
    float referenceLevel = noLevel;
    float markerLevel = noLevel;
    float targetLevel = noLevel;
    float peakLeft = noLevel;
    float peakRight = noLevel;
    // Copied into the bar as it is; updateVocalMeters derives it from the learn state.
    int kind = 0;
    juce::Colour markerColour { plainMarkerColour };
};

bool writeBase (MeterBarBase& bar, const BarValues& values)
{
    auto changed = assign (bar.markerLevel, values.markerLevel);
    // assign stands left of || so it always runs; with changed first, a true would short-circuit
    // and skip the remaining writes.
    changed = assign (bar.targetLevel, values.targetLevel) || changed;
    changed = assign (bar.peakLeft, values.peakLeft) || changed;
    changed = assign (bar.peakRight, values.peakRight) || changed;
    changed = assign (bar.kind, values.kind) || changed;
    return changed;
}

void writeBar (VocalMeterBar& bar, const BarValues& values)
{
    auto changed = writeBase (bar, values);
    changed = assign (bar.referenceLevel, values.referenceLevel) || changed;
    changed = assign (bar.level, values.level) || changed;
    changed = assign (bar.markerColour, values.markerColour) || changed;

    if (changed)
        bar.repaint();
}

// An InstMeterBar takes only level beyond the base fields; referenceLevel and markerColour in the
// values go unused.
void writeBar (InstMeterBar& bar, const BarValues& values)
{
    auto changed = writeBase (bar, values);
    changed = assign (bar.level, values.level) || changed;

    if (changed)
        bar.repaint();
}

// Right-aligns the caption and makes it visible, which also shows the captions buildMeterRow added
// hidden.
void setUpCaption (juce::Label& label, const juce::String& text, juce::uint32 colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setVisible (true);
}

// Bar values of one linked vocal peer, read from its shared slot.
BarValues partnerBarValues (const LinkSlot& slot, int measurementMode, int displayMode)
{
    BarValues values;
    const auto keep = slot.keepActive.load();

    // While the peer keeps a level, its kept input and output loudness are shown in every mode,
    // and the section marker stays at noLevel.
    if (keep)
    {
        values.referenceLevel = slot.keepInputLufs.load();
        values.level = slot.keepOutputLufs.load();
    }
    else if (measurementMode == 0)
    {
        switch (displayMode)
        {
            case 1:
                values.referenceLevel = slot.momentaryLufs.load();
                values.level = slot.momentaryOutLufs.load();
                break;
            case 2:
                values.referenceLevel = slot.sectionHistogramLufs.load();
                values.level = slot.sectionHistogramOutLufs.load();
                break;
            default:
                values.referenceLevel = slot.shortTermLufs.load();
                values.level = slot.shortTermOutLufs.load();
                break;
        }
    }
    else
    {
        // Measurement mode 2 takes the custom RMS as reference, any other RMS mode the K-weighted
        // one; the level is the RMS after gain in both.
        values.referenceLevel = measurementMode == 2 ? slot.customRmsDb.load() : slot.kRmsDb.load();
        values.level = slot.rmsOutDb.load();
    }

    // Peaks are read whichever branch ran above.
    values.peakLeft = slot.peakDb[0].load();
    values.peakRight = slot.peakDb[1].load();
    // The bar shows the level after the gain, so the section mark must be on the same side of it.
    values.markerLevel = measurementMode == 0 && ! keep ? slot.sectionIntegratedOutLufs.load() : noLevel;
    values.markerColour = juce::Colour (slot.sectionMatched.load() ? matchedMarkerColour : plainMarkerColour);
    return values;
}
} // namespace

//==================================================================================================
void TarrowinEditor::buildMeterRow()
{
    // Repaints only when the scale is switched on for the first time.
    if (assign (vocalMeter.showScale, true))
        vocalMeter.repaint();

    vocalMeter.setLabelText ("Vocal");
    instMeter.setLabelText ("Inst");
    vocalMeter.setCaptionText ({});
    instMeter.setCaptionText ({});

    // The shift state goes on to vocalMeterClicked or instMeterClicked, which choose the kind of
    // reset.
    vocalMeter.onClick = [this] (bool shiftDown) { vocalMeterClicked (shiftDown); };
    instMeter.onClick = [this] (bool shiftDown) { instMeterClicked (shiftDown); };

    // Added here so that they sit below the controls built later; shown by the learn controls.
    for (auto* component : std::initializer_list<juce::Component*> { &vocalMeter, &instMeter, &readoutModeButton })
        addChildComponent (*component);

    // addChildComponent leaves these hidden; setUpCaption in buildLearnControls shows them.
    for (auto* caption : { &vocalMeterCaption, &instMeterCaption, &vocalMeterSubCaption, &instMeterSubCaption })
        addChildComponent (*caption);

    applyMeterRange();
}

void TarrowinEditor::buildLearnControls()
{
    learnButton.onClick = [this] { processorRef.toggleLearn(); };
    addAndMakeVisible (learnButton);

    vocalMeter.setVisible (true);
    instMeter.setVisible (true);

    // Placeholder texts; updateMeterModeLabels at the end replaces them with the wording of the
    // current mode.
    setUpCaption (vocalMeterCaption, "Vocal LUFS", captionColour);
    setUpCaption (instMeterCaption, "Inst LUFS", captionColour);

    for (auto* subCaption : { &vocalMeterSubCaption, &instMeterSubCaption })
    {
        subCaption->setFont (trw::ui::monoFont (9.0f));
        setUpCaption (*subCaption, "Short-term", subCaptionColour);
    }

    readoutModeButton.setVisible (true);
    readoutModeButton.onClick = [this] { showMeterModeMenu(); };

    // Has to come after the setUpCaption calls, or the placeholders would overwrite the mode
    // texts.
    updateMeterModeLabels();
}

//==================================================================================================
void TarrowinEditor::vocalMeterClicked (bool shiftDown)
{
    // Shift resets only this instance's own meters; a plain click requests a reset of the linked
    // meters.
    if (shiftDown)
        processorRef.resetOwnMeters();
    else
        processorRef.requestLinkedMeterReset();
}

void TarrowinEditor::instMeterClicked (bool shiftDown)
{
    // Shift resets only the INST meter; a plain click requests the linked reset, as on the vocal
    // meter.
    if (shiftDown)
        processorRef.requestInstMeterReset();
    else
        processorRef.requestLinkedMeterReset();
}

//==================================================================================================
void TarrowinEditor::refreshMeterCaptions()
{
    // The same packing that updateMeterModeLabels stores in meterCaptionState, so an unchanged
    // mode and RMS time return early without touching any label.
    const auto mode = (int64_t) processorRef.meterDispMode.load() * 4 + trw::editor::clampedMeasurementMode (processorRef);
    const auto rmsTime = processorRef.rmsTimeSec.load();

    if (mode == meterCaptionState.mode && rmsTime == meterCaptionState.value)
        return;

    updateMeterModeLabels();
}

void TarrowinEditor::updateVocalMeters()
{
    // Captions are brought up to date before the bars are filled with the levels of the current
    // mode.
    refreshMeterCaptions();

    auto& p = processorRef;
    const auto measurementMode = trw::editor::clampedMeasurementMode (p);
    const auto lufs = measurementMode == 0;
    const auto triple = readTriple (p, measurementMode);

    BarValues vocal;
    // The vocal bar shows the own level before the gain as its reference and the level after the
    // gain as its main level.
    vocal.referenceLevel = triple.first;
    vocal.level = triple.second;
    vocal.peakLeft = p.vocalPeakDb[0].load();
    vocal.peakRight = p.vocalPeakDb[1].load();
    vocal.markerLevel = lufs ? p.vocalSectionLufs.load() : noLevel;
    // Read back from the bar itself, so this field never causes a repaint.
    vocal.targetLevel = vocalMeter.targetLevel;

    const auto& record = p.getSection (shownSection);
    // The marker takes the matched colour once the shown section has a learned match.
    const auto matched = record.learnedMatchDb().has_value();
    vocal.markerColour = juce::Colour (matched ? matchedMarkerColour : plainMarkerColour);

    // Learning the shown section gives kind 1, or 2 while short-term loudness is below -70, e.g.
    // -75 gives 2; otherwise kind is 2 while a learn is pending and 0 when none is.
    if (isShownSectionLearning())
        vocal.kind = p.vocalShortTermLufs.load() < -70.0f ? 2 : 1;
    else
        vocal.kind = p.learnPending.load() ? 2 : 0;

    BarValues inst;
    inst.level = triple.third;
    inst.peakLeft = p.instPeakDb[0].load();
    inst.peakRight = p.instPeakDb[1].load();
    inst.markerLevel = lufs ? p.instSectionLufs.load() : noLevel;
    // The section target is drawn on the inst bar only in loudness mode.
    inst.targetLevel = lufs ? p.sectionTargetLufs.load() : noLevel;

    writeBar (vocalMeter, vocal);
    writeBar (instMeter, inst);

    const auto peers = getVisibleVocalPeers();
    const auto displayMode = p.meterDispMode.load();
    // Works on a copy of the stored partner captions sized to the partner meters; entries left
    // without a peer keep their stored values.
    auto shown = partnerMeterState;
    shown.resize (partnerMeters.size());

    // Runs only as far as both the visible peers and the partner meters reach.
    for (size_t i = 0; i < juce::jmin (peers.size(), partnerMeters.size()); ++i)
    {
        const auto& slot = peers[i];

        if (slot == nullptr || partnerMeters[i] == nullptr)
            continue;

        writeBar (*partnerMeters[i], partnerBarValues (*slot, measurementMode, displayMode));
        const auto name = slot->getInstanceName();
        shown[i].name = juce::String::fromUTF8 (name->data(), (int) name->size());
        shown[i].vocalIndex = slot->vocalIndex.load();
    }

    const auto ownSlot = p.getLinkSlot();
    const auto ownIndex = ownSlot != nullptr ? (int) ownSlot->vocalIndex.load() : 0;

    // Only names and indices are compared: levels repaint their own bars through writeBar, while a
    // change in these needs a repaint of the whole editor.
    const auto sameCaptions = shown.size() == partnerMeterState.size()
                              && std::equal (shown.begin(), shown.end(), partnerMeterState.begin(),
                                             [] (const PartnerMeterLevels& a, const PartnerMeterLevels& b)
                                             { return a.name == b.name && a.vocalIndex == b.vocalIndex; });

    // The own vocal index is cached in meterRefreshState, so a change of it also repaints the
    // editor.
    if (! sameCaptions || ownIndex != meterRefreshState)
    {
        partnerMeterState = std::move (shown);
        meterRefreshState = ownIndex;
        repaint();
    }
}

// On this path vocalMeter receives the INST's own signal before and after its gain, and instMeter
// the vocal level.
void TarrowinEditor::updateMeterReadouts()
{
    refreshMeterCaptions();

    auto& p = processorRef;
    const auto measurementMode = trw::editor::clampedMeasurementMode (p);
    const auto lufs = measurementMode == 0;
    const auto triple = readTriple (p, measurementMode);

    // The gain stays 0 while the INST is learning; otherwise it is the match gain plus the
    // instOffset parameter, or the match gain alone when that parameter is not found.
    auto gain = 0.0f;

    if (! p.instLearning.load())
    {
        const auto* offset = p.getValueTreeState().getRawParameterValue ("instOffset");
        gain = p.instMatchGain.load() + (offset != nullptr ? offset->load() : 0.0f);
    }

    // The INST's own signal, before and after the gain it applies in target mode.
    BarValues before;
    // Removes the gain to get the level before it, e.g. -18 with a 3 dB gain gives -21; a missing
    // reading stays at noLevel instead of dropping below it.
    before.referenceLevel = triple.third > -119.0f ? triple.third - gain : noLevel;
    before.level = triple.third;
    before.peakLeft = p.instPeakDb[0].load();
    before.peakRight = p.instPeakDb[1].load();
    before.markerLevel = lufs ? p.instSectionLufs.load() : noLevel;
    // Taken from the bar itself, as in updateVocalMeters, so it never forces a repaint.
    before.targetLevel = vocalMeter.targetLevel;

    BarValues vocal;
    vocal.level = triple.first;
    vocal.peakLeft = p.vocalPeakDb[0].load();
    vocal.peakRight = p.vocalPeakDb[1].load();
    vocal.markerLevel = lufs ? p.vocalSectionLufs.load() : noLevel;

    // A vocal partner that keeps its level shows its kept output instead, with no section marker.
    if (const auto partner = p.findPartnerSlot (roleVocal); partner != nullptr && partner->keepActive.load())
    {
        vocal.level = partner->keepOutputLufs.load();
        vocal.markerLevel = noLevel;
    }

    writeBar (vocalMeter, before);
    writeBar (instMeter, vocal);
}
