// Read-outs: the INST target panel, the connection line and the Tone Match status line.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/editor/EditorShared.h"
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/QuietSetters.h"

#include <array>
#include <cmath>
#include <utility>

using trw::ui::setTextIfChanged;

namespace
{
constexpr juce::uint32 mainText = 0xffeaefe9;
constexpr juce::uint32 learningColour = 0xffe0922f;
constexpr juce::uint32 conflictColour = 0xffcc4444;
constexpr juce::uint32 connectedColour = 0xff3ecf82;

// Compares before setting, so callers can pass the same colour on every update without re-setting
// it.
void setTextColourIfChanged (juce::Label& label, juce::Colour colour)
{
    if (label.findColour (juce::Label::textColourId) != colour)
        label.setColour (juce::Label::textColourId, colour);
}

// Reads the parameter's raw atomic value; an id with no parameter gives the fallback.
float readParameter (TarrowinProcessor& processor, const char* id, float fallback)
{
    const auto* value = processor.getValueTreeState().getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

// Decodes byte literals as UTF-8 rather than through the default char conversion.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

//==================================================================================================
TarrowinEditor::ConnectionStatus TarrowinEditor::describeConnection (int role, bool conflict, bool connected,
                                                                     int vocalPartners, int fxMode,
                                                                     const trw::FxGainMatchStatus& fx)
{
    // Depends only on its arguments. A conflict takes conflictColour even when connected;
    // otherwise connected picks connectedColour, and anything else learningColour.
    ConnectionStatus result;
    result.colour = juce::Colour (conflict ? conflictColour : connected ? connectedColour : learningColour);

    // The text follows the same priority as the colour: conflict, then not connected, then the
    // Inst count, then a generic partner line.
    if (conflict)
        result.text = juce::String ("another instance already uses ") + (role == roleInst ? "Inst" : "this role");
    else if (! connected)
        result.text = "Not connected (set roles on both sides)";
    else if (role == roleInst)
        result.text = "Connected to " + juce::String (vocalPartners) + " Vocal" + (vocalPartners == 1 ? "" : "s");
    else
        result.text = "Connected to partner instance";

    // The FX part is appended after a separator. When the role is none, the link text is cleared
    // first, so only the FX part shows.
    if (fxMode != 0)
    {
        // Without a role the link line says nothing useful; the FX state stands alone.
        if (role == roleNone)
            result.text = {};
        else
            result.text << "  |  ";

        result.text << "FX " << trw::FxGainMatchEngine::statusText (fx.status);

        // Status 1 shows no gain figure. Every other status appends the applied gain to one
        // decimal, such as "FX <status> -3.2 dB".
        if (fx.status != 1)
            result.text << " " << juce::String (fx.appliedGainDb, 1) << " dB";
    }

    return result;
}

void TarrowinEditor::updateConnectionStatus()
{
    const auto& fx = processorRef.getFxGainMatch();
    // When the engine is inactive, a default status is passed, and describeConnection ignores it
    // because fxMode is 0.
    const auto fxMode = fx.isActive() ? 1 : 0;
    const auto status = fx.isActive() ? fx.getStatus() : trw::FxGainMatchStatus {};

    const auto next = describeConnection (processorRef.getRoleValue(), processorRef.roleConflict.load(),
                                          processorRef.hasPartner.load(), processorRef.partnerCount.load(), fxMode,
                                          status);

    setTextColourIfChanged (connectionLabel, next.colour);
    setTextIfChanged (connectionLabel, next.text);
}

void TarrowinEditor::updateInstStatusCard()
{
    // The window paints the card itself, so no label repaints it when its text changes, and the
    // button under it moves with the height of that text.
    const std::pair<int, int> shown { processorRef.tooltipLang.load() == 1 ? 1 : 0,
                                      processorRef.hasPartner.load() ? (int) processorRef.partnerCount.load() : 0 };

    // An unchanged pair skips both the relayout and the repaint.
    if (shown == instCardShown)
        return;

    instCardShown = shown;
    // The relayout runs before the repaint so the button under the card has moved to match the new
    // text height.
    resized();

    // Repaints below a header of at most 46 and above a bottom strip of up to 26. A 600-high
    // window repaints y 46 to 574; a 30-high one repaints nothing.
    const auto header = juce::jmin (getHeight(), 46);
    const auto rest = getHeight() - header;
    repaint (0, header, getWidth(), rest - juce::jmin (rest, 26));
}

//==================================================================================================
juce::String TarrowinEditor::toneMatchStatusText (int state, int suffix, bool japanese)
{
    // State 0 returns empty text, and the badge text is then cleared.
    if (state == 0)
        return {};

    juce::String text ("ToneMatch");

    // State 1 adds " OFF", state 2 adds " BYPASS", and any other nonzero state adds no word.
    if (state == 1)
        text << " OFF";
    else if (state == 2)
        text << " BYPASS";

    // Only the measuring and required suffixes are tested; any other suffix value gets the
    // "complete" text.
    if (suffix == toneSuffixMeasuring)
        text << utf8 (japanese ? " \xc2\xb7 GainMatch\xe8\xa8\x88\xe6\xb8\xac\xe4\xb8\xad" : " \xc2\xb7 GainMatch measuring");
    else if (suffix == toneSuffixRequired)
        text << utf8 (japanese ? " \xc2\xb7 GainMatch\xe6\x9c\xaa\xe5\xae\x9f\xe6\x96\xbd" : " \xc2\xb7 GainMatch required");
    else
        text << utf8 (japanese ? " \xc2\xb7 GainMatch\xe5\xae\x8c\xe4\xba\x86" : " \xc2\xb7 GainMatch complete");

    return text;
}

void TarrowinEditor::updateToneMatchStatus()
{
    auto anyChanged = false;

    // All 16 slots are polled. A change in state, tilt or pivot replaces the whole cached record
    // and flags the section list for a repaint.
    for (int i = 0; i < 16; ++i)
    {
        const auto next = processorRef.getToneSectionStatus (i);
        auto& cached = toneStatusCache[(size_t) i];

        if (next.state != cached.state || ! (next.tiltDbPerOct == cached.tiltDbPerOct) || ! (next.pivotHz == cached.pivotHz))
        {
            cached = next;
            anyChanged = true;
        }
    }

    // Clamps the shown section before it indexes the 16-entry cache.
    const auto s = juce::jlimit (0, 15, shownSection);
    const auto& record = toneStatusCache[(size_t) s];
    const auto isVocal = processorRef.getRoleValue() == roleVocal;
    const auto japanese = processorRef.tooltipLang.load() == 1;

    // The chart is repainted only when its state, tilt or badge visibility differs; the badge
    // shows only for the Vocal role.
    if (spectrumChart.eqStatus != record.state || ! (spectrumChart.eqStatusTilt == record.tiltDbPerOct)
        || spectrumChart.showEqBadge != isVocal)
    {
        spectrumChart.eqStatus = record.state;
        spectrumChart.eqStatusTilt = record.tiltDbPerOct;
        spectrumChart.showEqBadge = isVocal;
        spectrumChart.repaint();
    }

    juce::String text;

    // The text stays empty unless the role is Vocal and the state is nonzero, which clears the
    // badge in other cases.
    if (isVocal && record.state != 0)
    {
        const auto& section = processorRef.getSection (s);
        // A section counts as matched only when its tone gain is matched, it is frozen, it needs
        // no remeasure and no mode data is missing.
        const auto matched = section.toneGainMatched.load() && section.frozen.load() && ! section.toneNeedsRemeasure.load()
                             && ! section.modeDataMissing.load();
        // A section that is learning reads as measuring even when it is already matched.
        const auto suffix = processorRef.getLearningSection() == s ? toneSuffixMeasuring
                            : matched                                 ? toneSuffixComplete
                                                                      : toneSuffixRequired;
        text = toneMatchStatusText (record.state, suffix, japanese);
    }

    if (spectrumChart.eqBadgeText != text)
    {
        spectrumChart.eqBadgeText = text;
        spectrumChart.repaint();
    }

    if (anyChanged)
        sectionList.repaint();
}

//==================================================================================================
bool TarrowinEditor::isLiveSectionUnlocked (int section) const
{
    // Any index outside 0 to 15 reads as not unlocked.
    if (section < 0 || section > 15)
        return false;

    const auto learning = processorRef.getLearningSection();
    // The learning section wins; the tracked section counts only when nothing is learning. For
    // example, learning -1 and tracked 3 makes section 3 live unless it is locked.
    const auto live = learning >= 0 ? learning : processorRef.trackedSection.load();
    return section == live && ! processorRef.getSection (section).locked.load();
}

//==================================================================================================
void TarrowinEditor::layoutInstLufsValue (bool measuring)
{
    // While measuring, the value takes the wide area and the unit is hidden with empty bounds.
    // Otherwise the number and the unit take their own areas side by side.
    if (measuring)
    {
        instPanelLufsValue.setBounds (instCardAreas[instValueWide]);
        instPanelLufsUnit.setBounds ({});
        instPanelLufsUnit.setVisible (false);
    }
    else
    {
        instPanelLufsValue.setBounds (instCardAreas[instValueNumber]);
        instPanelLufsUnit.setBounds (instCardAreas[instValueUnit]);
        instPanelLufsUnit.setVisible (true);
    }
}

void TarrowinEditor::updateTargetModePanel (bool measuring)
{
    using trw::editor::formatTenths;
    using trw::editor::noValueText;
    using trw::editor::toTenths;

    auto& state = targetModeState;
    auto& chart = instHistoryChart;

    // There are three cases: measuring plots live points, the first idle call after measuring
    // loads the stored history, and later idle calls reload only on a new revision.
    if (measuring)
    {
        // The chart is cleared only on the first measuring call, so live points build up across
        // calls.
        if (! state.wasMeasuring)
        {
            chart.clear();
            chart.setSeconds (0.0f);
            state.chartLoaded = false;
        }

        const auto live = processorRef.instLiveLufs.load();
        // Appends the live reading, with the third argument true when the reading is below -70.
        chart.appendPoint (live, 0.0f, live < -70.0f);
        state.wasMeasuring = true;
    }
    else if (state.wasMeasuring)
    {
        const auto data = processorRef.getInstHistoryChartData();

        // With no history the live points stay and chartLoaded stays false, so the next idle call
        // fetches again.
        if (data.hasData)
        {
            chart.setData (data);
            state.revision = processorRef.instDataRevision.load();
        }

        state.chartLoaded = data.hasData;
        state.wasMeasuring = false;
    }
    else
    {
        const auto revision = processorRef.instDataRevision.load();

        // No reload happens while the chart is being dragged. Otherwise it reloads when nothing is
        // loaded yet or the revision has moved.
        if (chart.getDragMode() == LearnHistoryChart::noDrag && (! state.chartLoaded || revision != state.revision))
        {
            const auto data = processorRef.getInstHistoryChartData();

            if (data.hasData)
                chart.setData (data);
            else if (chart.getFrameCount() > 0)
                chart.clear();

            state.revision = revision;
            // Set even when no data came back, so an empty result is not fetched again until the
            // revision changes.
            state.chartLoaded = true;
        }

        state.wasMeasuring = false;
    }

    const auto frozen = processorRef.instFrozen.load();
    const auto matchGainDb = processorRef.instMatchGain.load();
    const auto instOffsetDb = readParameter (processorRef, "instOffset", 0.0f);
    const auto targetLufs = processorRef.getTargetLufs();

    // The curve is the match gain plus the offset; it is shown only when idle, frozen and the
    // chart holds frames.
    chart.setGainCurve (matchGainDb + instOffsetDb, ! measuring && frozen && chart.getFrameCount() > 0);
    chart.setTargetLine (targetLufs, true);

    const auto measuredLufs = processorRef.instMeasuredLufs.load();
    // A frozen reading at or below -119 counts as no measurement and shows as "-inf".
    const auto hasMeasure = frozen && measuredLufs > -119.0f;
    const auto measured = toTenths (measuredLufs);
    const auto target = toTenths (targetLufs);
    const auto offset = toTenths (instOffsetDb);
    // With a measurement, the match is target minus measured, limited to the tenths of ±24 dB.
    // Without one, it falls back to the processor's stored match gain.
    const auto match = hasMeasure ? juce::jlimit (toTenths (-24.0), toTenths (24.0), target - measured) : toTenths (matchGainDb);

    // The target text is not overwritten while the user is typing in it.
    if (! targetLufsValue.isBeingEdited())
        setTextIfChanged (targetLufsValue, formatTenths (target, false));

    layoutInstLufsValue (measuring);

    {
        auto& value = instPanelLufsValue;
        const auto justification = measuring ? juce::Justification::centred : juce::Justification::bottomRight;
        const auto font = trw::ui::monoFont (measuring ? 25.0f : 39.0f, juce::Font::bold);
        const auto colour = juce::Colour (measuring ? learningColour : mainText);

        if (value.getJustificationType() != justification)
            value.setJustificationType (justification);

        if (value.getFont() != font)
            value.setFont (font);

        setTextColourIfChanged (value, colour);

        // The order decides the text: "Learning" while measuring, the no-value text before
        // anything is frozen, "-inf" for a frozen reading with no measurement, and otherwise the
        // measured loudness.
        if (measuring)
            setTextIfChanged (value, "Learning");
        else if (! frozen)
            setTextIfChanged (value, noValueText);
        else if (! hasMeasure)
            setTextIfChanged (value, "-inf");
        else
            setTextIfChanged (value, formatTenths (measured, false));

        setTextIfChanged (instPanelLufsUnit, measuring ? juce::String() : juce::String ("LUFS"));
    }

    setTextColourIfChanged (instMatchGainValue, juce::Colour (mainText));
    // The match figure shows only when idle with a measurement.
    setTextIfChanged (instMatchGainValue, ! measuring && hasMeasure ? formatTenths (match, true) : noValueText);
    setTextIfChanged (instMatchGainUnit, "dB");

    if (! instOffsetGainValue.isBeingEdited())
        setTextIfChanged (instOffsetGainValue, formatTenths (offset, true));

    // The total adds the offset to the match, which is the stored gain when there is no
    // measurement.
    setTextIfChanged (instTotalGainValue, measuring ? noValueText : formatTenths (offset + match, true));

    {
        const auto lift = trw::editor::baselineOffset (36.0f, 17.0f);

        const std::array<std::pair<juce::Label*, juce::Label*>, 3> rows { { { &instMatchGainValue, &instMatchGainUnit },
                                                                            { &instOffsetGainValue, &instOffsetGainUnit },
                                                                            { &instTotalGainValue, &instTotalGainUnit } } };

        for (const auto& [value, unit] : rows)
            trw::editor::placeValueWithUnit (value->getBounds(), *value, *unit, 30, lift);
    }

    {
        auto& button = instLearnButton;
        const auto armed = processorRef.instArmed.load();
        const auto active = measuring || armed;

        // Any leftover progress is zeroed, with a repaint only when it was nonzero.
        if (std::abs (button.progress) > 0.001f)
        {
            button.progress = 0.0f;
            button.repaint();
        }

        if (button.active != active)
        {
            button.active = active;
            button.repaint();
        }

        juce::String text ("MATCH TO TARGET LUFS");

        if (active)
        {
            // A one-second cosine pulse: t = 0 gives 1, t = 250 gives 0.5 and t = 500 gives 0.
            const auto t = juce::Time::getMillisecondCounter() % 1000u;
            button.setPulse (0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) t / 1000.0f));

            // Armed takes priority over the transport link. An inactive button keeps "MATCH TO
            // TARGET LUFS".
            text = armed                                            ? "WAITING FOR PLAY"
                   : processorRef.linkMeasurementToTransport.load() ? "STOPS WITH PLAYBACK"
                                                                    : "STOP";
        }

        if (button.getButtonText() != text)
            button.setButtonText (text);
    }
}
