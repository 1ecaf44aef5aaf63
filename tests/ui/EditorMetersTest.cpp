/*
 * Drives the editor's meter row by writing levels straight into processor fields and link slots,
 * then calling the editor's update methods or clicking the widgets, and checks which value each
 * bar field ends up holding. The vocal view reads its own processor's published levels, chosen by
 * measurement mode and display mode. The INST target view swaps the bars' roles and takes the INST
 * gain off its own level. Partner bars read each peer's link slot. Meter clicks are checked
 * through the meter reset counters in the link slots, and the learn button through the section
 * entry, the pending flag, the hold flag and the undo history.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/widgets/Fonts.h"

#include <string>
#include <vector>

// The meter row: which published level lands in which bar field per measurement and display
// mode, the partner bars fed from the peers' link slots, the meter clicks checked by the reset
// counters they move, and the learn button on real processors.
using namespace editortest;

namespace
{
// Level every bar field is expected to hold when it has nothing to show; the cases below also
// count an input of -119.5 as missing.
constexpr float none = -120.0f;
// Marker colour expected when the shown section is matched; white is expected for the unmatched
// cases below.
constexpr juce::uint32 orange = 0xffe0922f;
constexpr juce::uint32 white = 0xffffffff;

// Every published level different, so a level read from the wrong field shows.
void publishLevels (TarrowinProcessor& p)
{
    // The tens give the field family (short-term -20s, momentary -30s, section histogram -40s, RMS
    // -50s), and -x0, -x9, -x1 give vocal before, vocal after and INST.
    p.vocalShortTermLufs = -20.0f;
    p.vocalShortTermOutLufs = -19.0f;
    p.instShortTermLufs = -21.0f;
    p.vocalMomentaryLufs = -30.0f;
    p.vocalMomentaryOutLufs = -29.0f;
    p.instMomentaryLufs = -31.0f;
    p.vocalSectionHistLufs = -40.0f;
    p.vocalSectionHistOutLufs = -39.0f;
    p.instSectionHistLufs = -41.0f;
    p.vocalRmsDb = -50.0f;
    p.vocalRmsOutDb = -49.0f;
    p.instRmsDb = -51.0f;
    // Section loudness and the target feed the markers, not the bars.
    p.vocalSectionLufs = -22.0f;
    p.instSectionLufs = -23.0f;
    p.sectionTargetLufs = -24.0f;
    // Index 0 of each peak pair lands in peakLeft and index 1 in peakRight.
    p.vocalPeakDb[0] = -3.0f;
    p.vocalPeakDb[1] = -4.0f;
    p.instPeakDb[0] = -5.0f;
    p.instPeakDb[1] = -6.0f;
}

using uitest::hex;
using uitest::rightButton;

// Tests read this counter before and after a click and compare the difference, so clicks from
// earlier passes of the same loop don't matter.
int resets (const TarrowinProcessor& p)
{
    return p.getLinkSlot()->meterResetCounter.load();
}
} // namespace

using EditorMeters = EditorTest;

//==================================================================================================
TEST_F (EditorMeters, TheRowIsBuiltWithItsLabelsAndCaptionStyles)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);

    EXPECT_EQ (editor.vocalMeter.label, "Vocal");
    EXPECT_EQ (editor.instMeter.label, "Inst");
    EXPECT_TRUE (editor.vocalMeter.showScale);
    EXPECT_FALSE (editor.instMeter.showScale);
    // Captions live in the separate labels checked below, so the bars' own caption strings stay
    // empty.
    EXPECT_TRUE (editor.vocalMeter.caption.isEmpty());
    EXPECT_TRUE (editor.instMeter.caption.isEmpty());

    // Main captions and sub-captions share right justification but differ in colour; mono marks
    // the sub-captions, whose font is checked as well.
    struct Case
    {
        juce::Label* label;
        juce::uint32 colour;
        bool mono;
    };

    for (const auto& c : { Case { &editor.vocalMeterCaption, 0xffeaefe9, false },
                           Case { &editor.instMeterCaption, 0xffeaefe9, false },
                           Case { &editor.vocalMeterSubCaption, 0xff7e7f83, true },
                           Case { &editor.instMeterSubCaption, 0xff7e7f83, true } })
    {
        SCOPED_TRACE (c.label->getText().toStdString());
        EXPECT_EQ (c.label->getJustificationType(), juce::Justification::centredRight);
        EXPECT_EQ (hex (c.label->findColour (juce::Label::textColourId)), hex (juce::Colour (c.colour)));

        if (c.mono)
        {
            const auto font = c.label->getFont();
            // Sub-captions use the regular mono typeface at height 9, not bold.
            EXPECT_FLOAT_EQ (font.getHeight(), 9.0f);
            EXPECT_FALSE (font.isBold());
            EXPECT_EQ (font.getTypefaceName(), trw::ui::monoRegularTypeface()->getName());
        }
    }
}

//==================================================================================================
TEST_F (EditorMeters, VocalBarsShowTheTripleOfTheModes)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    publishLevels (vocal);
    // A non-zero value, so the caption value check shows it is copied from rmsTimeSec in every
    // case.
    vocal.rmsTimeSec = 4.5f;

    // before and after are the vocal bar's reference and level, and inst is the INST bar's level;
    // the markers and target show only under measurement mode 0.
    struct Case
    {
        int measMode;
        int dispMode;
        float before, after, inst;
        float vocalMarker, instMarker, target;
        int64_t captionMode;
    };

    // Caption mode is min(measMode, 2) + 4 * dispMode: measMode 9 with dispMode 1 gives 2 + 4 = 6,
    // while dispMode 7 is not clamped and gives 28. Measurement modes 1 and 2 both read the RMS
    // fields, whatever the display mode.
    const std::vector<Case> cases {
        { 0, 0, -20.0f, -19.0f, -21.0f, -22.0f, -23.0f, -24.0f, 0 },
        { 0, 1, -30.0f, -29.0f, -31.0f, -22.0f, -23.0f, -24.0f, 4 },
        { 0, 2, -40.0f, -39.0f, -41.0f, -22.0f, -23.0f, -24.0f, 8 },
        { 0, 7, -20.0f, -19.0f, -21.0f, -22.0f, -23.0f, -24.0f, 28 }, // an unknown display mode reads short-term
        { 1, 0, -50.0f, -49.0f, -51.0f, none, none, none, 1 },
        { 1, 1, -50.0f, -49.0f, -51.0f, none, none, none, 5 },
        { 1, 2, -50.0f, -49.0f, -51.0f, none, none, none, 9 },
        { 2, 0, -50.0f, -49.0f, -51.0f, none, none, none, 2 },
        { 2, 1, -50.0f, -49.0f, -51.0f, none, none, none, 6 },
        { 2, 2, -50.0f, -49.0f, -51.0f, none, none, none, 10 },
        { 9, 1, -50.0f, -49.0f, -51.0f, none, none, none, 6 }, // a measurement mode past 2 counts as 2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("measMode " + std::to_string (c.measMode) + " dispMode " + std::to_string (c.dispMode));
        vocal.measMode = c.measMode;
        vocal.meterDispMode = c.dispMode;
        // The refresh runs when the test calls it, so every field is checked right after this
        // call.
        editor.updateVocalMeters();

        EXPECT_FLOAT_EQ (editor.vocalMeter.referenceLevel, c.before);
        EXPECT_FLOAT_EQ (editor.vocalMeter.level, c.after);
        EXPECT_FLOAT_EQ (editor.vocalMeter.markerLevel, c.vocalMarker);
        // Peaks ignore both modes: the vocal bar gets the vocal peaks and the INST bar the INST
        // peaks in every case.
        EXPECT_FLOAT_EQ (editor.vocalMeter.peakLeft, -3.0f);
        EXPECT_FLOAT_EQ (editor.vocalMeter.peakRight, -4.0f);

        EXPECT_FLOAT_EQ (editor.instMeter.level, c.inst);
        EXPECT_FLOAT_EQ (editor.instMeter.markerLevel, c.instMarker);
        EXPECT_FLOAT_EQ (editor.instMeter.targetLevel, c.target);
        EXPECT_FLOAT_EQ (editor.instMeter.peakLeft, -5.0f);
        EXPECT_FLOAT_EQ (editor.instMeter.peakRight, -6.0f);
        // The INST bar keeps kind 0 in the vocal view.
        EXPECT_EQ (editor.instMeter.kind, 0);

        EXPECT_EQ (editor.meterCaptionState.mode, c.captionMode);
        EXPECT_FLOAT_EQ (editor.meterCaptionState.value, 4.5f);
    }
}

TEST_F (EditorMeters, VocalBarMarkerColourAndStateFollowTheShownSection)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    publishLevels (vocal);
    vocal.measMode = 0;
    vocal.meterDispMode = 0;

    // The marker follows the section the editor shows, so the record and link entry are taken at
    // that index.
    const auto shown = editor.shownSection;
    auto& record = vocal.getSection (shown);
    auto& entry = vocal.getLinkSlot()->selfEntries[(size_t) shown];

    struct Case
    {
        const char* name;
        bool frozen;
        float self, partner;
        bool learning, pending;
        float shortTerm;
        juce::uint32 colour;
        int kind;
    };

    // Orange needs the record frozen and both self and partner loudness present. While learning,
    // kind is 1 when the vocal short-term level is at or above -70 and 2 below it; a pending learn
    // without learning also gives 2.
    const std::vector<Case> cases {
        { "matched", true, -18.0f, -20.0f, false, false, -20.0f, orange, 0 },
        { "not frozen", false, -18.0f, -20.0f, false, false, -20.0f, white, 0 },
        { "no INST loudness", true, -18.0f, -119.5f, false, false, -20.0f, white, 0 },
        { "no own loudness", true, -120.0f, -20.0f, false, false, -20.0f, white, 0 },
        { "learning a signal", false, -120.0f, -120.0f, true, false, -20.0f, white, 1 },
        { "learning at the gate", false, -120.0f, -120.0f, true, false, -70.0f, white, 1 },
        { "learning below the gate", false, -120.0f, -120.0f, true, false, -70.5f, white, 2 },
        { "learn pending", false, -120.0f, -120.0f, false, true, -20.0f, white, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every field is rewritten on each pass, so no case inherits state from the one before.
        record.frozen = c.frozen;
        record.selfLufs = c.self;
        record.partnerLufs = c.partner;
        entry.learning = c.learning;
        vocal.learnPending = c.pending;
        vocal.vocalShortTermLufs = c.shortTerm;
        editor.updateVocalMeters();

        EXPECT_EQ (hex (editor.vocalMeter.markerColour), hex (juce::Colour (c.colour)));
        EXPECT_EQ (editor.vocalMeter.kind, c.kind);
        EXPECT_EQ (editor.instMeter.kind, 0);
    }
}

//==================================================================================================
TEST_F (EditorMeters, InstTargetBarsShowTheInstBeforeAndAfterItsGain)
{
    auto& inst = addView (scene, View::instTarget);
    auto& window = open (inst);
    enterView (window, View::instTarget);
    auto& editor = *window;
    // This slot's keepActive and keepOutputLufs decide the INST bar's level in the Loudness Keep
    // case.
    auto& vocalSlot = *scene[1].getLinkSlot();

    publishLevels (inst);
    inst.meterDispMode = 0;
    inst.instMatchGain = 2.5f;
    // Together with instMatchGain 2.5 this gives 3.5 dB to take off the own level: -20 - 3.5 =
    // -23.5, or -51 - 3.5 = -54.5 under RMS.
    testrig::setParameter (inst, "instOffset", 1.0f);
    vocalSlot.keepOutputLufs = -14.0f;

    struct Case
    {
        const char* name;
        int measMode;
        bool learning;
        float own;
        bool keep;
        float before, instLevel, instMarker, vocalMarker;
    };

    // The vocal bar shows the INST processor's own level, with its reference equal to own minus
    // the gain. The INST bar shows the vocal fields: -20 short-term, -50 RMS, or the keep output
    // -14. The gain is skipped while instLearning, and an own level of -119.5 gives no reference.
    const std::vector<Case> cases {
        { "gain of match and offset", 0, false, -20.0f, false, -23.5f, -20.0f, -22.0f, -23.0f },
        { "no gain while measuring", 0, true, -20.0f, false, -20.0f, -20.0f, -22.0f, -23.0f },
        { "no own level", 0, false, -119.5f, false, none, -20.0f, -22.0f, -23.0f },
        { "VOCAL in Loudness Keep", 0, false, -20.0f, true, -23.5f, -14.0f, none, -23.0f },
        { "RMS", 1, false, -51.0f, false, -54.5f, -50.0f, none, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        inst.measMode = c.measMode;
        inst.instLearning = c.learning;
        inst.instShortTermLufs = c.own;
        vocalSlot.keepActive = c.keep;
        // Left over from a VOCAL view: the read-outs own these fields too.
        editor.vocalMeter.kind = 2;
        editor.vocalMeter.markerColour = juce::Colour (orange);
        editor.instMeter.kind = 1;
        editor.instMeter.targetLevel = -10.0f;
        editor.updateMeterReadouts();

        EXPECT_FLOAT_EQ (editor.vocalMeter.referenceLevel, c.before);
        EXPECT_FLOAT_EQ (editor.vocalMeter.level, c.own);
        EXPECT_FLOAT_EQ (editor.vocalMeter.markerLevel, c.vocalMarker);
        // Peaks swap as well: the vocal bar takes the INST peaks and the INST bar takes the vocal
        // ones.
        EXPECT_FLOAT_EQ (editor.vocalMeter.peakLeft, -5.0f);
        EXPECT_FLOAT_EQ (editor.vocalMeter.peakRight, -6.0f);
        EXPECT_EQ (hex (editor.vocalMeter.markerColour), hex (juce::Colour (white)));
        EXPECT_EQ (editor.vocalMeter.kind, 0);

        EXPECT_FLOAT_EQ (editor.instMeter.level, c.instLevel);
        EXPECT_FLOAT_EQ (editor.instMeter.markerLevel, c.instMarker);
        // The read-outs reset the target, both kinds and the marker colour left by the vocal view,
        // whatever the case.
        EXPECT_FLOAT_EQ (editor.instMeter.targetLevel, none);
        EXPECT_FLOAT_EQ (editor.instMeter.peakLeft, -3.0f);
        EXPECT_FLOAT_EQ (editor.instMeter.peakRight, -4.0f);
        EXPECT_EQ (editor.instMeter.kind, 0);
    }
}

//==================================================================================================
TEST_F (EditorMeters, PartnerBarsReadTheirPeersSlot)
{
    // The fixture is given 1 here; the assert below expects exactly one partner bar from it.
    auto& vocal = addView (scene, View::vocal, 1);
    auto& editor = *open (vocal);
    ASSERT_EQ (editor.partnerMeters.size(), 1u) << "one visible peer, one partner bar";

    // scene[2] is taken as that peer; its slot fields are set once, and the cases only change the
    // modes and keepActive.
    auto& peer = scene[2];
    auto& slot = *peer.getLinkSlot();
    slot.shortTermLufs = -20.0f;
    slot.shortTermOutLufs = -19.0f;
    slot.momentaryLufs = -30.0f;
    slot.momentaryOutLufs = -29.0f;
    slot.sectionHistogramLufs = -40.0f;
    slot.sectionHistogramOutLufs = -39.0f;
    // Measurement mode 1 reads kRmsDb and mode 2 reads customRmsDb as the reference, both with
    // rmsOutDb as the level.
    slot.kRmsDb = -50.0f;
    slot.customRmsDb = -55.0f;
    slot.rmsOutDb = -49.0f;
    slot.sectionIntegratedLufs = -27.0f;
    slot.sectionIntegratedOutLufs = -22.0f;
    slot.keepInputLufs = -16.0f;
    slot.keepOutputLufs = -14.0f;
    slot.peakDb[0] = -3.0f;
    slot.peakDb[1] = -4.0f;
    slot.sectionMatched = true;
    peer.setInstanceName ("Lead Vox");

    struct Case
    {
        int measMode;
        int dispMode;
        bool keep;
        float before, after, marker;
    };

    // Loudness Keep overrides both modes with keepInputLufs and keepOutputLufs (-16 and -14) and
    // drops the marker. Otherwise the marker is sectionIntegratedOutLufs (-22), under mode 0 only.
    const std::vector<Case> cases {
        { 0, 0, false, -20.0f, -19.0f, -22.0f },
        { 0, 1, false, -30.0f, -29.0f, -22.0f },
        { 0, 2, false, -40.0f, -39.0f, -22.0f },
        { 1, 0, false, -50.0f, -49.0f, none },
        { 2, 2, false, -55.0f, -49.0f, none },
        { 0, 1, true, -16.0f, -14.0f, none },
        { 2, 0, true, -16.0f, -14.0f, none },
    };

    // Held across every update, so the loop relies on updateVocalMeters keeping the same bar
    // object.
    auto& bar = *editor.partnerMeters[0];

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("measMode " + std::to_string (c.measMode) + " dispMode " + std::to_string (c.dispMode)
                      + (c.keep ? " Loudness Keep" : ""));
        vocal.measMode = c.measMode;
        vocal.meterDispMode = c.dispMode;
        slot.keepActive = c.keep;
        editor.updateVocalMeters();

        EXPECT_FLOAT_EQ (bar.referenceLevel, c.before);
        EXPECT_FLOAT_EQ (bar.level, c.after);
        EXPECT_FLOAT_EQ (bar.markerLevel, c.marker);
        EXPECT_FLOAT_EQ (bar.peakLeft, -3.0f);
        EXPECT_FLOAT_EQ (bar.peakRight, -4.0f);
        EXPECT_EQ (hex (bar.markerColour), hex (juce::Colour (orange)));
    }

    // With every mode giving orange above, the marker colour is left to the peer's sectionMatched.
    slot.sectionMatched = false;
    editor.updateVocalMeters();
    EXPECT_EQ (hex (bar.markerColour), hex (juce::Colour (white)));

    // Each partner entry caches the peer's instance name and vocal index, and the refresh state
    // holds the own vocal index.
    ASSERT_EQ (editor.partnerMeterState.size(), 1u);
    EXPECT_EQ (editor.partnerMeterState[0].name, "Lead Vox");
    EXPECT_EQ (editor.partnerMeterState[0].vocalIndex, slot.vocalIndex.load());
    // A non-zero index keeps the equality above from passing on two default values.
    EXPECT_NE (slot.vocalIndex.load(), 0);
    EXPECT_EQ (editor.meterRefreshState, vocal.getLinkSlot()->vocalIndex.load());

    peer.setInstanceName ("Backing");
    editor.updateVocalMeters();
    EXPECT_EQ (editor.partnerMeterState[0].name, "Backing") << "a renamed peer is shown on the next refresh";
}

//==================================================================================================
TEST_F (EditorMeters, MeterClicksResetTheMetersTheyReach)
{
    // Three processors, one INST and two vocals, run before the editor opens on the first vocal.
    auto& inst = scene.add (roleInst);
    auto& vocal = scene.add (roleVocal);
    auto& peer = scene.add (roleVocal);
    scene.run();
    auto& editor = *open (vocal);

    struct Case
    {
        const char* name;
        bool vocalBar;
        juce::ModifierKeys mods;
        int own, partnerInst, vocalPeer;
        bool peaksCleared;
    };

    // A plain or right click resets the own meters and those of the INST partner and the vocal
    // peer, once each. Shift narrows it: on the vocal bar only the own counter moves and the own
    // peaks drop to none; on the INST bar only the INST partner's counter moves.
    const std::vector<Case> cases {
        { "Vocal bar", true, leftButton, 1, 1, 1, false },
        { "Vocal bar, right button", true, rightButton, 1, 1, 1, false },
        { "Vocal bar with Shift", true, leftWithShift, 1, 0, 0, true },
        { "Inst bar", false, leftButton, 1, 1, 1, false },
        { "Inst bar, right button", false, rightButton, 1, 1, 1, false },
        { "Inst bar with Shift", false, leftWithShift, 0, 1, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Published again on each pass, because a Shift case clears the peaks and later cases
        // check them again.
        publishLevels (vocal);
        const auto own = resets (vocal);
        const auto partnerInst = resets (inst);
        const auto vocalPeer = resets (peer);

        // Both meters are taken as plain components, so one click helper serves either.
        auto& bar = c.vocalBar ? static_cast<juce::Component&> (editor.vocalMeter)
                               : static_cast<juce::Component&> (editor.instMeter);
        click (bar, centreOf (bar), c.mods);

        EXPECT_EQ (resets (vocal) - own, c.own);
        EXPECT_EQ (resets (inst) - partnerInst, c.partnerInst);
        EXPECT_EQ (resets (peer) - vocalPeer, c.vocalPeer);

        // Peaks are read from the shown processor; without Shift on the vocal bar they stay as
        // published.
        const auto expectedPeak = [&] (float published) { return c.peaksCleared ? none : published; };
        EXPECT_FLOAT_EQ (vocal.vocalPeakDb[0].load(), expectedPeak (-3.0f));
        EXPECT_FLOAT_EQ (vocal.vocalPeakDb[1].load(), expectedPeak (-4.0f));
        EXPECT_FLOAT_EQ (vocal.instPeakDb[0].load(), expectedPeak (-5.0f));
        EXPECT_FLOAT_EQ (vocal.instPeakDb[1].load(), expectedPeak (-6.0f));
    }
}

TEST_F (EditorMeters, ShiftClickOnTheInstBarWithoutAnInstPartnerDoesNothing)
{
    // Shift on the INST bar needs an INST partner: both on the INST processor itself and on a
    // vocal with no INST in its scene, no counter moves.
    for (const auto withInst : { true, false })
    {
        SCOPED_TRACE (withInst ? "on the INST itself" : "on an unlinked VOCAL");
        // Each pass gets a scene of its own, so the fixture's shared scene plays no part.
        Scene local;
        auto& shown = local.add (withInst ? roleInst : roleVocal);
        auto* other = withInst ? &local.add (roleVocal) : nullptr;
        local.run();

        OpenEditor window (shown);
        const auto own = resets (shown);
        const auto partner = other != nullptr ? resets (*other) : 0;

        click (window->instMeter, centreOf (window->instMeter), leftWithShift);

        EXPECT_EQ (resets (shown), own);
        if (other != nullptr)
        {
            EXPECT_EQ (resets (*other), partner);
        }

        // Closed inside the loop, before the local scene goes out of scope.
        window.close();
    }
}

//==================================================================================================
TEST_F (EditorMeters, LearnButtonStartsAndStopsAPass)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    auto& button = editor.learnButton;
    ASSERT_TRUE (button.isVisible() && button.isEnabled());

    // The pass targets the processor's current section, so the entry is looked up at that index.
    const auto section = vocal.getCurrentSection();
    const auto& entry = vocal.getLinkSlot()->selfEntries[(size_t) section];
    ASSERT_FALSE (entry.learning.load());

    click (button, centreOf (button));
    EXPECT_TRUE (entry.learning.load()) << "the first click starts a pass of the current section";
    // Starting a pass records an undo step.
    EXPECT_TRUE (vocal.canUndo());

    click (button, centreOf (button));
    EXPECT_FALSE (entry.learning.load()) << "the second click stops it";
    EXPECT_FALSE (vocal.learnPending.load());
}

TEST_F (EditorMeters, LearnButtonOnALockedSectionOnlyTogglesThePendingFlag)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    auto& button = editor.learnButton;
    ASSERT_TRUE (button.isVisible() && button.isEnabled());

    const auto section = vocal.getCurrentSection();
    auto& record = vocal.getSection (section);
    // Locked and frozen with a stored level, so any change the button made to this record would
    // show.
    record.locked = true;
    record.frozen = true;
    record.selfLufs = -18.0f;
    // Checked first, so the later no-undo checks show that nothing was added.
    ASSERT_FALSE (vocal.canUndo());

    click (button, centreOf (button));
    EXPECT_TRUE (vocal.learnPending.load());
    EXPECT_FALSE (vocal.getLinkSlot()->selfEntries[(size_t) section].learning.load());
    EXPECT_TRUE (record.frozen.load()) << "the locked record is kept";
    EXPECT_FLOAT_EQ (record.selfLufs.load(), -18.0f);
    EXPECT_FALSE (vocal.canUndo()) << "no undo step for a pending pass";

    click (button, centreOf (button));
    EXPECT_FALSE (vocal.learnPending.load()) << "the second click drops the pending pass";
    EXPECT_FALSE (vocal.canUndo());
}

TEST_F (EditorMeters, LearnButtonInLoudnessKeepFlipsTheHold)
{
    auto& vocal = addView (scene, View::vocalKeep);
    auto& window = open (vocal);
    enterView (window, View::vocalKeep);
    // The hold starts off, so the click below is what turns it on.
    ASSERT_FALSE (vocal.keepHold.load());

    // The layout hides the button in this mode, but a click that was already on its way still
    // reaches the processor, which then holds the level instead of learning.
    window->learnButton.onClick();
    EXPECT_TRUE (vocal.keepHold.load());
    EXPECT_FALSE (vocal.getLinkSlot()->selfEntries[(size_t) vocal.getCurrentSection()].learning.load());
}
