// The Tone Match panel: a working copy of the processor's Tone Match settings that every edit
// changes and applies at once, and a 200 ms timer that takes in changes made elsewhere (undo, A/B,
// state loads) and refits when a gain the fits weigh, a section's learned data or a lock changes.
// Locked sections and a learning processor refuse every edit silently; the controls' enablement
// mirrors that at every tick.

#include "ui/panels/ToneMatchEditor.h"

#include "BinaryData.h"
#include "plugin/TarrowinProcessor.h"
#include "plugin/ToneMatchState.h"
#include "plugin/vst3/ClickFocus.h"
#include "ui/widgets/ClickOnlyControls.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>
#include <limits>
#include <utility>

namespace colours = trw::ui::colours;

namespace
{
// The tick interval. timerCallback runs this often to take in outside changes and to refresh
// enablement and preview.
constexpr int panelTickMs = 200;
constexpr int numSections = trw::tone::numSections;
constexpr float captionFontHeight = 13.0f;
constexpr float titleFontHeight = 15.0f;
constexpr int knobTextBoxWidth = 80;
constexpr int tiltTextBoxWidth = 108;
constexpr int textBoxHeight = 24;
// The audible range: the bounds of the pivot knob, the fit range, and the frequencies
// keepInaudibleRefit checks.
constexpr float minimumHz = 20.0f;
constexpr float maximumHz = 20000.0f;
constexpr float maximumTilt = 12.0f;
// Differences in applied tilt or manual offset smaller than this count as none, both for the
// pending-EQ test and for enabling Reset.
constexpr float tiltTolerance = 1.0e-5f;
// An applied tilt no larger than this is drawn as flat in the preview of what currently plays.
constexpr float flatTilt = 1.0e-6f;
// A refit whose EQ line stays this close to the applied one everywhere from 20 Hz to 20 kHz is
// not applied: well under the smallest level change a listener can tell.
constexpr double inaudibleRefitDb = 0.1;
// The band centres the preview curves are drawn at: 128 bands over 20 Hz..20 kHz.
constexpr double spanRatio = 1000.0;

bool validIndex (int section)
{
    // Sections are numbered from 0 to numSections - 1.
    return section >= 0 && section < numSections;
}

juce::String hzText (float hz)
{
    // Truncates rather than rounds: 999.7 shows "999 Hz".
    return juce::String ((int) hz) + " Hz";
}

juce::String sectionText (int section)
{
    // Letters count from A: section 2 gives "SECTION C".
    return "SECTION " + juce::String::charToString ((juce::juce_wchar) ('A' + section));
}

void setCaption (juce::Label& label, const juce::String& text, bool japanese)
{
    // The framework has no glyph fallback: Japanese text needs the Japanese face.
    label.setFont (japanese && trw::ui::needsJapaneseFont (text) ? trw::ui::japaneseFont (captionFontHeight)
                                                                 : juce::Font (captionFontHeight));
    label.setText (text, juce::dontSendNotification);
}

float appliedOrFlat (const trw::ToneMatchSettings& settings, int s)
{
    const auto i = (size_t) s;
    // A section contributes its applied slope only while the EQ is enabled, its fit is valid and
    // it is not bypassed. Otherwise it counts as flat.
    return settings.enabled && settings.valid[i] && ! settings.bypassed[i] ? settings.appliedSlope[i] : 0.0f;
}

void design (trw::CustomWeightingFilterSet& set, SpectrumChart::Bands& curveDb, float tilt, float pivotHz, double rate)
{
    // The filter set is cleared first, so only band 0 carries the tilt and every other band is
    // left empty.
    set = {};
    set.sampleRate = rate;
    set.bands[0] = trw::tone::designTilt (tilt, rate, (double) pivotHz);

    for (size_t b = 0; b < curveDb.size(); ++b)
    {
        // Band b of N is centred at 20 Hz · 1000^((b + 0.5) / N), so the centres sit half a step
        // inside both ends of the range.
        const auto hz = (double) minimumHz * std::pow (spanRatio, ((double) b + 0.5) / (double) curveDb.size());
        curveDb[b] = (float) trw::weighting::responseDb (set, hz);
    }
}
} // namespace

//==================================================================================================
ToneMatchEditor::ToneMatchEditor (TarrowinProcessor& p) : processor (&p)
{
    setComponentID ("tone-match-editor");
    setLookAndFeel (&look);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Marks the panel as one that keeps keyboard input, together with its own focus container and
    // traverser.
    getProperties().set (trw::trwHoldsKeyboard, true);

    addAndMakeVisible (content);

    closeButton.setComponentID ("tone-close");
    resetButton.setComponentID ("tone-reset-tilt");

    powerButton.setComponentID ("tone-enabled");
    powerButton.setSvg (BinaryData::icon_bypass_svg, (size_t) BinaryData::icon_bypass_svgSize);
    powerButton.colours = { colours::tone::caption, colours::accent };
    // A click flips the state before onClick runs, so onPowerClicked reads the new state and has
    // to undo it when the click is refused.
    powerButton.setClickingTogglesState (true);

    strengthKnob.setComponentID ("tone-strength");
    strengthKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    strengthKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, textBoxHeight);
    // Whole percent steps. onStrengthChanged stores the value ×0.01.
    strengthKnob.setRange (0.0, 100.0, 1.0);
    strengthKnob.setTextValueSuffix (" %");

    pivotKnob.setComponentID ("tone-frequency");
    pivotKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    pivotKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, textBoxHeight);
    pivotKnob.setRange (minimumHz, maximumHz, 1.0);
    // The skew puts 1 kHz at the knob's centre.
    pivotKnob.setSkewFactorFromMidPoint (1000.0);
    pivotKnob.setTextValueSuffix (" Hz");

    fitRange.setComponentID ("tone-fit-range");
    fitRange.setSliderStyle (juce::Slider::TwoValueHorizontal);
    fitRange.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    fitRange.setRange (minimumHz, maximumHz, 1.0);

    tiltKnob.setComponentID ("tone-tilt");
    tiltKnob.setSliderStyle (juce::Slider::Rotary);
    tiltKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, tiltTextBoxWidth, textBoxHeight);
    // An interval of 0 makes the tilt continuous. Only the display is rounded, to two decimals.
    tiltKnob.setRange (-maximumTilt, maximumTilt, 0.0);
    tiltKnob.setNumDecimalPlacesToDisplay (2);
    tiltKnob.setTextValueSuffix (" dB/oct");

    for (auto* field : { &lowField, &highField })
    {
        // Editable on a single click or a double click. Losing focus does not discard the text.
        field->setEditable (true, true, false);
        field->setJustificationType (juce::Justification::centred);
        field->setColour (juce::Label::backgroundColourId, juce::Colour (colours::tone::fieldBackground));
        field->setColour (juce::Label::textColourId, juce::Colour (colours::text));
        field->onEditorShow = [field]
        {
            if (auto* editor = field->getCurrentTextEditor())
                editor->setInputRestrictions (5, "0123456789");
        };
        field->onTextChange = [this] { onFieldEdited(); };
    }
    lowField.setComponentID ("tone-low");
    highField.setComponentID ("tone-high");

    title.setFont (trw::ui::monoFont (titleFontHeight, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colour (colours::text));

    for (auto* caption : { &sectionCaption, &strengthCaption, &fitRangeCaption, &tiltCaption, &pivotCaption })
    {
        caption->setFont (juce::Font (captionFontHeight));
        caption->setColour (juce::Label::textColourId, juce::Colour (colours::tone::caption));
    }

    for (auto* child : std::initializer_list<juce::Component*> { &title, &strengthCaption, &strengthKnob, &fitRangeCaption,
                                                                 &fitRange, &lowField, &highField, &powerButton, &sectionCaption,
                                                                 &tiltCaption, &tiltKnob, &pivotCaption, &pivotKnob,
                                                                 &resetButton, &closeButton })
        content.addAndMakeVisible (child);

    // The drag remembers its section. A value change arriving after the panel moved to another
    // section is then refused by sameSection.
    strengthKnob.onDragStart = [this]
    {
        strengthDragSection = sectionIndex;
        beginGesture();
    };
    // The drag end clears the section, closes the gesture (which applies any refit a chart range
    // drag held back), and shows the settled values.
    strengthKnob.onDragEnd = [this]
    {
        strengthDragSection = -1;
        endGesture();
        refreshControls();
    };
    strengthKnob.onValueChange = [this] { onStrengthChanged(); };

    tiltKnob.onDragStart = [this]
    {
        tiltDragSection = sectionIndex;
        beginGesture();
    };
    tiltKnob.onDragEnd = [this]
    {
        tiltDragSection = -1;
        endGesture();
        refreshControls();
    };
    tiltKnob.onValueChange = [this] { onTiltChanged(); };

    pivotKnob.onDragStart = [this]
    {
        pivotDragSection = sectionIndex;
        beginGesture();
    };
    pivotKnob.onDragEnd = [this]
    {
        pivotDragSection = -1;
        endGesture();
        refreshControls();
    };
    pivotKnob.onValueChange = [this] { onPivotChanged(); };

    // The fit range reloads once at the drag's end, so it applies once and needs no gesture.
    fitRange.onDragStart = [this]
    {
        rangeDragSection = sectionIndex;
        notePress();
    };
    fitRange.onDragEnd = [this] { onFitRangeDragEnd(); };
    fitRange.onValueChange = [this] { onFitRangeChanged(); };

    resetButton.onClick = [this] { onResetClicked(); };
    powerButton.onClick = [this] { onPowerClicked(); };
    closeButton.onClick = [this] { closePanel(); };
}

ToneMatchEditor::~ToneMatchEditor()
{
    // The timer stops first, so no tick runs while members are torn down.
    stopTimer();

    if (gestureChart != nullptr)
        gestureChart->removeMouseListener (&gestureEnd);

    setLookAndFeel (nullptr);
}

//==================================================================================================
bool ToneMatchEditor::learning() const
{
    return processor->isLearning();
}

bool ToneMatchEditor::sectionLocked (int section) const
{
    // An out-of-range index counts as unlocked.
    return validIndex (section) && processor->getSection (section).locked.load();
}

bool ToneMatchEditor::vocalRole() const
{
    return processor->getRoleValue() == roleVocal;
}

void ToneMatchEditor::setGlobalsFromSection (int section)
{
    // The index is clamped, so a stray index reads the nearest section rather than going out of
    // bounds.
    const auto s = (size_t) juce::jlimit (0, numSections - 1, section);
    model.strength = model.sectionStrength[s];
    model.lowHz = model.sectionLowHz[s];
    model.highHz = model.sectionHighHz[s];
}

//==================================================================================================
void ToneMatchEditor::openForCurrentSection()
{
    // isOpen stays false until the end, so the reload below recomputes fits but
    // pushSettingsToProcessor pushes nothing.
    isOpen = false;
    gestureOpen = false;
    rangeRefitPending = false;
    processor->resetToneGainMatch();

    model = baseline = processor->getToneMatchSettings();
    sectionIndex = juce::jlimit (0, numSections - 1, processor->getCurrentSection());

    // Every section without its own fit values takes the globals and is marked individual. From
    // here on, each section carries its own strength and range.
    for (size_t s = 0; s < (size_t) numSections; ++s)
    {
        if (model.individualFit[s])
            continue;

        model.sectionStrength[s] = model.strength;
        model.sectionLowHz[s] = model.lowHz;
        model.sectionHighHz[s] = model.highHz;
        model.individualFit[s] = true;
    }

    setGlobalsFromSection (sectionIndex);

    // Recorded before the reload, which can make the reference valid.
    const auto hadReference = model.referenceValid;
    reloadFromProcessor();

    if (hadReference || model.referenceValid)
    {
        // When the reload has just made a reference valid, the controls are shown enabled before
        // the processor applies anything.
        if (! hadReference)
        {
            model.enabled = true;
            refreshControls();
        }

        model.enabled = true;
        model.bypassed.fill (false);

        // Keeps the instance as it was in the other A/B slot, so A/B compares it without and with
        // the EQ; the processor copies the slot only when this changes something.
        if (processor->applyToneMatch (model, true))
            model = baseline = processor->getToneMatchSettings();
    }

    // Pushes are allowed only from here on, once the model is settled.
    isOpen = true;
    setVisible (true);
    toFront (true);
    refreshControls();
    startTimer (panelTickMs);
}

void ToneMatchEditor::closePanel()
{
    processor->resetToneGainMatch();
    isOpen = false;
    gestureOpen = false;
    rangeRefitPending = false;
    setVisible (false);
    stopTimer();

    if (onClose != nullptr)
        onClose();
}

void ToneMatchEditor::applyTexts()
{
    // A value of 1 selects the Japanese texts. Every other value gives English.
    const auto japanese = processor->tooltipLang.load() == 1;

    powerButton.setTooltip (japanese ? juce::String::fromUTF8 ("このSectionのEQを有効・無効にします。点灯中はEQが有効です。")
                                     : juce::String ("EQ power for this Section. Lit means ON."));

    setCaption (strengthCaption, "SCALE", japanese);
    setCaption (fitRangeCaption, japanese ? juce::String::fromUTF8 ("解析帯域") : juce::String ("FIT RANGE"), japanese);
    closeButton.setButtonText (japanese ? juce::String::fromUTF8 ("閉じる") : juce::String ("Close"));
    resetButton.setButtonText (japanese ? juce::String::fromUTF8 ("提案に戻す") : juce::String ("Reset"));
    // The title and section caption follow sectionIndex, so this is rerun on each section change
    // through refreshControls.
    title.setText (sectionText (sectionIndex), juce::dontSendNotification);
    setCaption (sectionCaption, sectionText (sectionIndex), japanese);
    setCaption (tiltCaption, "TILT", japanese);
    setCaption (pivotCaption, "FREQ", japanese);
}

void ToneMatchEditor::refreshControls()
{
    // Set while the controls are written, so the value and click handlers that check it ignore
    // these writes.
    refreshing = true;

    const auto s = (size_t) sectionIndex;

    strengthKnob.setValue (model.strength * 100.0, juce::dontSendNotification);
    lowField.setText (hzText (model.lowHz), juce::dontSendNotification);
    highField.setText (hzText (model.highHz), juce::dontSendNotification);
    fitRange.setMinAndMaxValues (model.lowHz, model.highHz, juce::dontSendNotification);

    // The button is lit only while the EQ is enabled and this section is not bypassed. It is
    // repainted only when that changes.
    const auto powered = model.enabled && ! model.bypassed[s];
    if (powerButton.getToggleState() != powered)
    {
        powerButton.setToggleState (powered, juce::dontSendNotification);
        powerButton.repaint();
    }
    applyTexts();

    // An out-of-range section shows 1 kHz.
    pivotKnob.setValue (validIndex (sectionIndex) ? model.pivotHz (sectionIndex) : 1000.0f, juce::dontSendNotification);
    tiltKnob.setValue (model.appliedSlope[s], juce::dontSendNotification);

    refreshing = false;
    // One tick runs now, so enablement and preview match the new values without waiting for the
    // timer.
    timerCallback();
    repaint();
}

void ToneMatchEditor::pushSettingsToProcessor (bool refitAfterGainChange)
{
    // Nothing is pushed while the panel is closed or a Learn pass runs. The model then stays ahead
    // of the processor until a later reload.
    if (! isOpen || learning())
        return;

    // Inside a gesture the undo step was taken when it began; a refit after a gain change
    // belongs to the step that changed the gain.
    if (! processor->applyToneMatch (model, false, ! gestureOpen && ! refitAfterGainChange))
        return;

    // The revisions are taken right after the push, so the next tick does not count this push as a
    // data change and refit again.
    model = baseline = processor->getToneMatchSettings();
    for (size_t s = 0; s < (size_t) numSections; ++s)
        sectionRevisions[s] = processor->sectionDataRevision[s].load();
}

void ToneMatchEditor::reloadFromProcessor (bool refitAfterGainChange)
{
    // Restored at the end rather than cleared, so a reload nested in another leaves the outer
    // one's flag set.
    const auto wasReloading = reloading;
    reloading = true;
    // Each reload starts a new edit generation for the chart preview.
    ++previewGeneration;

    model.sanitise();
    for (size_t s = 0; s < (size_t) numSections; ++s)
        sectionRevisions[s] = processor->sectionDataRevision[s].load();

    // The processor refits every section from the sanitised model. The result replaces the model,
    // fits included.
    bandStats = processor->computeToneBandStats (model);
    model = bandStats.settings;

    const auto current = processor->getToneMatchSettings();
    // Before anything is pushed, each refit too small to hear is swapped for the fit already
    // applied.
    for (int s = 0; s < numSections; ++s)
        keepInaudibleRefit (current, s);

    // A locked section shows what the processor applies, and so does every section when the
    // reload only takes in a change made elsewhere.
    for (size_t s = 0; s < (size_t) numSections; ++s)
    {
        if (! showApplied && ! sectionLocked ((int) s))
            continue;

        model.slope[s] = current.slope[s];
        model.appliedSlope[s] = current.appliedSlope[s];
        model.manualOffset[s] = current.manualOffset[s];
        model.autoPivotHz[s] = current.autoPivotHz[s];
        model.manualPivotHz[s] = current.manualPivotHz[s];
        model.valid[s] = current.valid[s];
        model.bypassed[s] = current.bypassed[s];
    }

    // The push happens last, after locked sections were restored, so a locked section is never
    // changed by the push.
    pushSettingsToProcessor (refitAfterGainChange);
    refreshControls();
    reloading = wasReloading;
}

void ToneMatchEditor::keepInaudibleRefit (const trw::ToneMatchSettings& current, int section)
{
    const auto s = (size_t) section;
    // Nothing is compared unless both the new and the applied fit are valid.
    if (! model.valid[s] || ! current.valid[s])
        return;

    // Both fits as the EQ would apply them, with the section's own strength, offset and pivot:
    // straight lines over log frequency, so they differ most at an end of the audible range.
    auto kept = model;
    kept.slope[s] = current.slope[s];
    kept.autoPivotHz[s] = current.autoPivotHz[s];

    const auto line = [section] (const trw::ToneMatchSettings& fit, double octave)
    {
        return (double) fit.appliedTilt (section) * (octave - std::log2 ((double) fit.pivotHz (section)));
    };

    // The lines are compared only at 20 Hz and 20 kHz, since their gap is largest at an end.
    // Example: with a 1 kHz pivot, tilts 0.01 dB/oct apart differ by 0.01 × (log2 20 - log2 1000)
    // ≈ 0.056 dB at 20 Hz and by 0.043 dB at 20 kHz. That is below 0.1, so the applied fit is
    // kept.
    auto largest = 0.0;
    for (const auto hz : { (double) minimumHz, (double) maximumHz })
    {
        const auto octave = std::log2 (hz);
        largest = std::max (largest, std::abs (line (model, octave) - line (kept, octave)));
    }

    // Loaded spectra come back rounded to 0.01 dB and a gain may move by a hair: such a refit
    // changes no sound anyone could hear, yet applied it would ask for another Learn pass.
    if (largest >= inaudibleRefitDb)
        return;

    model.slope[s] = current.slope[s];
    model.autoPivotHz[s] = current.autoPivotHz[s];
    // The applied slope is recomputed from the kept fit with the model's own strength and offset.
    model.appliedSlope[s] = model.appliedTilt (section);
}

void ToneMatchEditor::applyGlobalToSections (bool rangeEdit)
{
    if (sectionLocked (sectionIndex) || learning())
        return;

    // A section is edited together with this one when offsets are linked for all sections, or when
    // both share the same nonzero link group.
    const auto group = processor->getSection (sectionIndex).linkGroup.load();
    const auto all = processor->linkOffsets.load();

    for (int j = 0; j < numSections; ++j)
    {
        const auto s = (size_t) j;
        if (sectionLocked (j))
            continue;

        if (! (j == sectionIndex || all || (group > 0 && processor->getSection (j).linkGroup.load() == group)))
            continue;

        // A section without its own values first takes them from the baseline, so the value this
        // edit does not touch keeps what it had.
        if (! model.individualFit[s])
        {
            const auto own = baseline.individualFit[s];
            model.sectionStrength[s] = own ? baseline.sectionStrength[s] : baseline.strength;
            model.sectionLowHz[s] = own ? baseline.sectionLowHz[s] : baseline.lowHz;
            model.sectionHighHz[s] = own ? baseline.sectionHighHz[s] : baseline.highHz;
        }

        model.individualFit[s] = true;

        // A range edit copies only the range. A strength edit copies only the strength.
        if (rangeEdit)
        {
            model.sectionLowHz[s] = model.lowHz;
            model.sectionHighHz[s] = model.highHz;
        }
        else
        {
            model.sectionStrength[s] = model.strength;
        }
    }
}

void ToneMatchEditor::closeTextEntries()
{
    // Open text entries are closed and their text discarded, so text typed for one section is not
    // applied to the next.
    for (auto* slider : std::initializer_list<juce::Slider*> { &tiltKnob, &pivotKnob, &strengthKnob })
        slider->hideTextBox (true);

    for (auto* field : { &lowField, &highField })
        field->hideEditor (true);
}

void ToneMatchEditor::selectSection (int index)
{
    index = juce::jlimit (0, numSections - 1, index);
    if (index == sectionIndex)
        return;

    closeTextEntries();
    sectionIndex = index;

    // A section with its own values shows them. Otherwise the globals stay as they are.
    if (model.individualFit[(size_t) index])
        setGlobalsFromSection (index);

    ++previewGeneration;
    refreshControls();
}

//==================================================================================================
void ToneMatchEditor::notePress()
{
    dragCancelled = false;
}

void ToneMatchEditor::beginGesture()
{
    notePress();
    // A refused gesture leaves the undo step at 0 and gestureOpen false.
    gestureUndoStep = 0;

    if (! isOpen || learning() || sectionLocked (sectionIndex))
        return;

    // One undo snapshot covers the whole drag. Every push inside it then skips its own undo step.
    gestureUndoStep = processor->pushUndoSnapshot();
    gestureOpen = true;
}

bool ToneMatchEditor::dragRunning() const noexcept
{
    return gestureOpen || strengthDragSection >= 0 || rangeDragSection >= 0 || tiltDragSection >= 0 || pivotDragSection >= 0;
}

bool ToneMatchEditor::cancelDrag()
{
    // Nothing to cancel returns false, so the caller can treat Escape as closing the panel
    // instead.
    if (dragCancelled || ! dragRunning())
        return false;

    // The processor goes back as at the press, unless a Learn pass began meanwhile. What the
    // panel had at the press is not always what plays now: a refit that a gain change brought
    // during the drag went back with the drag, or stayed in the processor alone (a fit range
    // drag takes no undo step), or the drag's own changes stayed. The panel takes what the
    // processor applies and forgets the gains its fits weighed, so its tick (the refresh below
    // runs one) fits again from the gains as they are now, or once a running pass ends; a refit
    // nobody could hear changes nothing and marks no section.
    if (gestureOpen)
        processor->revertToneMatchGesture (gestureUndoStep);

    model = baseline = processor->getToneMatchSettings();
    if (model.individualFit[(size_t) sectionIndex])
        setGlobalsFromSection (sectionIndex);
    // NaN gains never compare equal, so the next tick treats every section as changed and refits
    // once the gains are known again.
    bandStats.sectionGainDb.fill (std::numeric_limits<float>::quiet_NaN());

    gestureOpen = false;
    rangeRefitPending = false;
    // Set after the reset, so the value changes and drag end that follow from this same drag are
    // swallowed. The next press clears it.
    dragCancelled = true;
    ++previewGeneration;
    refreshControls();
    return true;
}

bool ToneMatchEditor::ignoreCancelledDrag()
{
    if (! dragCancelled)
        return false;

    // The controls go back to the model, because the value the slider reports still holds the
    // cancelled drag's position.
    refreshControls();
    return true;
}

void ToneMatchEditor::endGesture()
{
    // The refit a chart range drag held back applies inside the gesture's undo step.
    if (rangeRefitPending)
    {
        // Cleared before the reload. The reload's push runs while gestureOpen is still true, so
        // the refit joins the gesture's undo step.
        rangeRefitPending = false;
        if (isOpen)
            reloadFromProcessor();
    }

    gestureOpen = false;
    dragCancelled = false;
}

void ToneMatchEditor::listenForGestureEnd (juce::Component& chart)
{
    // Only one chart is listened to at a time. Registering a new one detaches the old.
    if (gestureChart != nullptr)
        gestureChart->removeMouseListener (&gestureEnd);

    gestureChart = &chart;
    chart.addMouseListener (&gestureEnd, false);
}

//==================================================================================================
void ToneMatchEditor::onStrengthChanged()
{
    if (refreshing || ignoreCancelledDrag())
        return;

    // A value change from a drag begun in another section is refused, even if the mouse is still
    // down.
    if (learning() || sectionLocked (sectionIndex) || ! sameSection (strengthDragSection))
        return;

    // The knob shows percent: 75 gives 0.75.
    model.strength = (float) strengthKnob.getValue() * 0.01f;
    applyGlobalToSections (false);
    ++previewGeneration;

    // Every unlocked section is recomputed, using its own strength when it has one. Example: a
    // slope of -2 at a strength of 0.5 with an offset of 0.3 applies -0.7.
    for (int j = 0; j < numSections; ++j)
    {
        const auto s = (size_t) j;
        if (sectionLocked (j))
            continue;

        const auto strength = model.individualFit[s] ? model.sectionStrength[s] : model.strength;
        model.appliedSlope[s] = model.valid[s] ? model.slope[s] * strength + model.manualOffset[s] : 0.0f;
    }

    pushSettingsToProcessor();
    refreshControls();
}

void ToneMatchEditor::onTiltChanged()
{
    const auto s = (size_t) sectionIndex;
    if (refreshing || ignoreCancelledDrag())
        return;

    if (learning() || ! sameSection (tiltDragSection) || sectionLocked (sectionIndex) || ! model.valid[s])
        return;

    // The offset is whatever separates the knob from the matched tilt: the knob at -1.5 against
    // -1.0 stores -0.5.
    model.manualOffset[s] = (float) tiltKnob.getValue() - model.matchedTilt (sectionIndex);
    model.appliedSlope[s] = model.appliedTilt (sectionIndex);
    ++previewGeneration;
    pushSettingsToProcessor();
    refreshControls();
}

void ToneMatchEditor::onPivotChanged()
{
    const auto s = (size_t) sectionIndex;
    if (refreshing || ignoreCancelledDrag())
        return;

    if (learning() || ! sameSection (pivotDragSection) || sectionLocked (sectionIndex) || ! model.valid[s])
        return;

    // A manual pivot is stored as a frequency. Reset sets it back to 0, which means the fit's own
    // pivot is used.
    model.manualPivotHz[s] = (float) pivotKnob.getValue();
    ++previewGeneration;
    pushSettingsToProcessor();
    refreshControls();
}

void ToneMatchEditor::onResetClicked()
{
    const auto s = (size_t) sectionIndex;
    if (learning() || sectionLocked (sectionIndex))
        return;

    const auto strength = model.individualFit[s] ? model.sectionStrength[s] : model.strength;
    model.manualOffset[s] = 0.0f;
    model.manualPivotHz[s] = 0.0f;
    // Without an offset, the applied slope is the fit scaled by the section's strength. An invalid
    // fit applies nothing.
    model.appliedSlope[s] = model.valid[s] ? model.slope[s] * strength : 0.0f;
    ++previewGeneration;
    pushSettingsToProcessor();
    refreshControls();
}

void ToneMatchEditor::onPowerClicked()
{
    if (refreshing || learning() || sectionLocked (sectionIndex))
    {
        // The button flipped itself; a refused click must not leave it showing the other state.
        refreshControls();
        return;
    }

    // Switching a section on also enables the EQ as a whole. The section is bypassed exactly when
    // the button is now unlit.
    model.enabled = true;
    model.bypassed[(size_t) sectionIndex] = ! powerButton.getToggleState();
    ++previewGeneration;
    pushSettingsToProcessor();
    refreshControls();
}

void ToneMatchEditor::onFitRangeChanged()
{
    if (refreshing || ignoreCancelledDrag())
        return;

    // A change from a drag begun in another section is refused.
    if (! sameSection (rangeDragSection) || learning() || sectionLocked (sectionIndex))
        return;

    model.lowHz = (float) fitRange.getMinValue();
    model.highHz = (float) fitRange.getMaxValue();
    lowField.setText (hzText (model.lowHz), juce::dontSendNotification);
    highField.setText (hzText (model.highHz), juce::dontSendNotification);

    // During a drag only the model and the fields follow; the costly reload waits for its end.
    if (rangeDragSection < 0 && ! fitRange.isMouseButtonDown())
    {
        applyGlobalToSections (true);
        reloadFromProcessor();
    }
}

void ToneMatchEditor::onFitRangeDragEnd()
{
    // A cancelled drag ends here with no refit, and the cancel flag is cleared for the next press.
    if (std::exchange (dragCancelled, false))
    {
        rangeDragSection = -1;
        refreshControls();
        return;
    }

    // The refit runs only for the section the drag began in. A drag that outlived a section change
    // just shows the model.
    if (rangeDragSection == sectionIndex)
    {
        rangeDragSection = -1;
        if (refreshing || learning() || sectionLocked (sectionIndex))
        {
            refreshControls();
            return;
        }

        // The model is read back from the slider, because a refused change may have left it behind
        // the slider's final position.
        model.lowHz = (float) fitRange.getMinValue();
        model.highHz = (float) fitRange.getMaxValue();
        applyGlobalToSections (true);
        reloadFromProcessor();
        return;
    }

    rangeDragSection = -1;
    refreshControls();
}

void ToneMatchEditor::onFieldEdited()
{
    if (refreshing || learning() || sectionLocked (sectionIndex))
        return;

    // Both fields are clamped so low stays below high. Low "5" becomes 20. High "10" against a low
    // of 20 becomes 21. Low "25000" becomes 19999, which forces high to 20000.
    const auto low = juce::jlimit (20, 19999, juce::roundToInt (lowField.getText().getDoubleValue()));
    const auto high = juce::jlimit (low + 1, 20000, juce::roundToInt (highField.getText().getDoubleValue()));
    model.lowHz = (float) low;
    model.highHz = (float) high;
    lowField.setText (hzText (model.lowHz), juce::dontSendNotification);
    highField.setText (hzText (model.highHz), juce::dontSendNotification);

    // While the range slider is held, its drag end refits instead.
    if (! fitRange.isMouseButtonDown())
    {
        applyGlobalToSections (true);
        reloadFromProcessor();
    }
}

//==================================================================================================
void ToneMatchEditor::setTiltAndPivotFromChart (int section, float tiltDbPerOct, float pivotHz)
{
    const auto s = (size_t) sectionIndex;
    if (ignoreCancelledDrag())
        return;

    // Only the vocal role on the visible panel accepts chart edits, and only for the section it
    // shows.
    if (! isVisible() || section != sectionIndex || ! vocalRole() || learning() || sectionLocked (sectionIndex)
        || ! model.valid[s] || ! std::isfinite (tiltDbPerOct) || ! std::isfinite (pivotHz))
        return;

    model.manualOffset[s] = juce::jlimit (-maximumTilt, maximumTilt, tiltDbPerOct) - model.matchedTilt (sectionIndex);
    model.appliedSlope[s] = model.appliedTilt (sectionIndex);

    // The pivot is stored as manual only when it moved, so a drag that changes only the tilt
    // leaves an automatic pivot automatic.
    if (pivotHz != model.pivotHz (sectionIndex))
        model.manualPivotHz[s] = juce::jlimit (minimumHz, maximumHz, pivotHz);

    // The generation stays: a new one would end the chart's drag.
    pushSettingsToProcessor();
    refreshControls();
}

void ToneMatchEditor::setFitRangeFromChart (float lowHz, float highHz)
{
    if (ignoreCancelledDrag())
        return;

    if (! isVisible() || ! vocalRole() || learning() || sectionLocked (sectionIndex) || ! std::isfinite (lowHz)
        || ! std::isfinite (highHz))
        return;

    // The same clamping as the text fields, after rounding to whole hertz.
    model.lowHz = (float) juce::jlimit (20, 19999, juce::roundToInt (lowHz));
    model.highHz = (float) juce::jlimit ((int) model.lowHz + 1, 20000, juce::roundToInt (highHz));
    applyGlobalToSections (true);

    // Refitting all 16 sections takes longer than a mouse move may: during a chart drag only the
    // range follows the pointer, and the refit runs once when the drag ends.
    if (gestureOpen)
    {
        rangeRefitPending = true;
        ++previewGeneration;
        refreshControls();
        return;
    }

    reloadFromProcessor();
}

void ToneMatchEditor::updatePreview()
{
    const auto current = processor->getToneMatchSettings();
    const auto inRange = validIndex (sectionIndex);
    const auto s = (size_t) juce::jlimit (0, numSections - 1, sectionIndex);

    auto currentTiltNow = 0.0f;
    if (inRange && current.valid[s] && current.enabled && ! current.bypassed[s])
    {
        const auto& record = processor->getSection (sectionIndex);
        // A section bypassed in its record still counts as playing while it is the one being
        // learned.
        const auto bypassedByRecord = record.bypass.load() && processor->getLearningSection() != sectionIndex;
        if (! bypassedByRecord && std::abs (current.appliedSlope[s]) > flatTilt)
            currentTiltNow = current.appliedSlope[s];
    }
    const auto currentPivotNow = inRange ? current.pivotHz (sectionIndex) : 1000.0f;

    const auto newTiltNow = inRange ? appliedOrFlat (model, sectionIndex) : 0.0f;
    const auto newPivotNow = inRange ? model.pivotHz (sectionIndex) : 1000.0f;

    // 48 kHz stands in until the processor reports a sample rate.
    const auto rateNow = processor->getSampleRate() > 0.0 ? processor->getSampleRate() : 48000.0;

    auto newRedesigned = false;
    // A curve is redesigned only when its rate, tilt or pivot changed. Both checks compare against
    // the old rate, which is updated only after them.
    if (rateNow != filterRate || newTiltNow != newTilt || newPivotNow != newPivotHz)
    {
        design (newCurve, newCurveDb, newTiltNow, newPivotNow, rateNow);
        newTilt = newTiltNow;
        newPivotHz = newPivotNow;
        newRedesigned = true;
    }

    if (rateNow != filterRate || currentTiltNow != currentTilt || currentPivotNow != currentPivotHz)
    {
        design (currentCurve, currentCurveDb, currentTiltNow, currentPivotNow, rateNow);
        currentTilt = currentTiltNow;
        currentPivotHz = currentPivotNow;
        filterRate = rateNow;
        repaint();
    }
    else
    {
        filterRate = rateNow;
        if (newRedesigned)
            repaint();
    }

    if (onPreviewChanged == nullptr)
        return;

    const auto editableBase = isVisible() && vocalRole() && ! learning() && ! sectionLocked (sectionIndex);
    // The model differs audibly from what plays. The preview then auditions the new EQ.
    const auto pending = model.enabled != current.enabled || model.valid[s] != current.valid[s]
                      || std::abs (appliedOrFlat (model, (int) s) - appliedOrFlat (current, (int) s)) > tiltTolerance
                      || model.pivotHz ((int) s) != current.pivotHz ((int) s);

    SpectrumChart::TonePreview preview;
    preview.active = true;
    preview.hasSection = model.valid[s] && bandStats.sections[s].valid;
    preview.hasReference = model.referenceValid;
    preview.auditionEq = pending;
    preview.tiltEditable = editableBase && model.enabled && ! model.bypassed[s];
    preview.rangeEditable = editableBase;
    preview.lowHz = model.lowHz;
    preview.highHz = model.highHz;
    // The chart is told of each new edit generation. Chart drags leave it unchanged on purpose,
    // because a new one ends the drag.
    preview.editToken = (uint64_t) previewGeneration;
    preview.section = sectionIndex;
    preview.eqScaleDb = 1.0f;
    preview.tiltDbPerOct = newTilt;
    preview.secondTiltDbPerOct = currentTilt;
    preview.pivotHz = newPivotHz;
    preview.secondPivotHz = currentPivotHz;
    preview.sectionDb = bandStats.sections[s].spectrumDb;
    preview.sectionPeakDb = bandStats.sections[s].peakDb;
    std::copy (model.reference.begin(), model.reference.end(), preview.referenceDb.begin());
    preview.previewEqDb = newCurveDb;
    preview.appliedEqDb = currentCurveDb;
    onPreviewChanged (preview);
}

//==================================================================================================
void ToneMatchEditor::updateEnablement()
{
    const auto s = (size_t) sectionIndex;
    const auto notLearning = ! learning();
    // The strength and range need no valid fit. The tilt, pivot and power controls need one too.
    const auto rangeEditable = vocalRole() && ! sectionLocked (sectionIndex) && notLearning;
    const auto editable = rangeEditable && model.valid[s];
    // A manual pivot counts when it is above 0, and 0 means none, matching what Reset writes.
    const auto hasManual = std::abs (model.manualOffset[s]) > tiltTolerance || model.manualPivotHz[s] > 0.0f;

    for (auto* control : std::initializer_list<juce::Component*> { &strengthKnob, &fitRange, &lowField, &highField })
        control->setEnabled (rangeEditable);

    for (auto* control : std::initializer_list<juce::Component*> { &powerButton, &tiltKnob, &pivotKnob })
        control->setEnabled (editable);

    resetButton.setEnabled (editable && hasManual);
}

void ToneMatchEditor::timerCallback()
{
    const auto current = processor->getToneMatchSettings();

    auto lockMask = 0;
    auto anyChanged = false;
    for (int i = 0; i < numSections; ++i)
    {
        const auto s = (size_t) i;
        if (sectionLocked (i))
            lockMask |= 1 << i;

        // A NaN gain, on either side, counts as changed, as does a section whose data revision
        // moved since the last reload or push.
        const auto gain = processor->getToneFitGainDb (i);
        const auto stored = bandStats.sectionGainDb[s];
        if (std::isnan (gain) || std::isnan (stored) || gain != stored
            || processor->sectionDataRevision[s].load() != sectionRevisions[s])
            anyChanged = true;
    }

    // Outside changes are detected by comparing the settings as written state trees, so any stored
    // difference counts.
    const auto sameTrees = writeToneMatchState (current).isEquivalentTo (writeToneMatchState (baseline));

    // With nothing new, or only gain and data changes while learning, the tick only refreshes
    // enablement and preview.
    if (reloading || (sameTrees && lockMask == lastLockedMask && (! anyChanged || learning())))
    {
        updateEnablement();
        updatePreview();
        return;
    }

    processor->resetToneGainMatch();
    lastLockedMask = lockMask;
    // The baseline takes what the processor has now, so the same outside change is not seen twice.
    baseline = current;

    if (! sameTrees || learning())
    {
        // Undo, A/B or a state load: the panel takes the settings as they are, shows the fit the
        // processor applies and pushes nothing back; a lock changed during a Learn pass is
        // shown the same way, as nothing can be applied then.
        if (! sameTrees)
        {
            model = current;
            if (model.individualFit[(size_t) sectionIndex])
                setGlobalsFromSection (sectionIndex);
        }

        // isOpen is cleared so the reload pushes nothing back, and showApplied makes it show the
        // processor's fits. Both are restored after it.
        const auto wasOpen = isOpen;
        isOpen = false;
        showApplied = wasOpen;
        reloadFromProcessor();
        showApplied = false;
        isOpen = wasOpen;
        return;
    }

    // A gain the fits weigh moved (an offset, a new Learn result), a section's data or a lock
    // changed: the fits are made again and applied. This settles: the statistics weigh each
    // section at the match it had before its EQ last changed, so neither the re-measure a refit
    // asks for nor the Learn pass that ends it moves a fit again.
    reloadFromProcessor (true);
}

//==================================================================================================
void ToneMatchEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (juce::Colour (colours::tone::panel));
    g.setColour (juce::Colour (colours::tone::rule));

    // A 1 px rule along the top edge.
    if (w > 0)
        g.fillRect (0, 0, w, 1);

    // A vertical divider at the centre, 10 px short of each end, drawn only when the panel is tall
    // enough for it.
    if (h > 20)
        g.fillRect (w / 2, 10, 1, h - 20);
}

void ToneMatchEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The fit range's width: at 800 px wide, 400 - 124 = 276, and at or below 448 px wide it stays
    // 100.
    const auto c = w / 2 <= 224 ? 100 : w / 2 - 124;
    const auto e = w / 2 + 12;
    // Each of the tilt and pivot columns gets half the space between the centre and the buttons,
    // never less than 90: at 800 px, (800 - 102 - 412 - 12) / 2 = 137.
    const auto f = juce::jmax (90, (w - 102 - e - 12) / 2);

    content.setBounds (0, 0, w, h);
    title.setBounds (12, 6, 110, 22);
    strengthCaption.setBounds (12, 30, 84, 20);
    strengthKnob.setBounds (12, 50, 84, 76);
    fitRangeCaption.setBounds (108, 30, c, 20);
    fitRange.setBounds (108, 55, c, 34);
    lowField.setBounds (108, 96, 76, 24);
    // Placed at c + 32, its right edge c + 108 lines up with the fit range's right edge.
    highField.setBounds (c + 32, 96, 76, 24);
    powerButton.setBounds (w / 2 + 12, 6, 24, 22);
    sectionCaption.setBounds (w / 2 + 40, 6, 100, 22);
    tiltCaption.setBounds (e, 32, f, 20);
    tiltKnob.setBounds (e, 50, f, 76);
    pivotCaption.setBounds (e + f, 32, f, 20);
    pivotKnob.setBounds (e + f, 50, f, 76);
    resetButton.setBounds (w - 102, 32, 90, 26);
    closeButton.setBounds (w - 102, 100, 90, 26);
}

bool ToneMatchEditor::keyPressed (const juce::KeyPress& key)
{
    if (trw::ui::keepTabInsidePanel (*this, key))
        return true;

    const auto mods = key.getModifiers();
    // Only a bare Escape acts. It cancels a running drag first and closes the panel only when
    // there was none.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (! cancelDrag())
            closePanel();
        return true;
    }

    return false;
}

std::unique_ptr<juce::ComponentTraverser> ToneMatchEditor::createKeyboardFocusTraverser()
{
    // Tab and focus movement go through the panel's own traverser, to match the keyboard focus
    // container set in the constructor.
    return std::make_unique<trw::ui::PanelFocusTraverser>();
}
