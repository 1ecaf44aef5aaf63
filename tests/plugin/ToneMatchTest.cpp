#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"
#include "helpers/ToneRig.h"
#include "plugin/ToneMatchState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

// Tone Match end to end: two sections learned on white noise, one of them tilted by 3 dB per
// octave, give slope suggestions 3 dB/oct apart; committing them changes the sound, marks the
// sections for a new Learn pass, spares a locked section, and undo and A/B bring it all back.

using namespace testrig;

namespace
{
// A VOCAL singing white noise, flat or tilted, and an INST on its own noise, in lockstep.
using NoiseSession = ToneRig;

// What the Tone Match panel commits: the statistics' suggestion, switched on.
trw::ToneMatchSettings suggestion (TarrowinProcessor& vocal)
{
    auto settings = vocal.computeToneBandStats (vocal.getToneMatchSettings()).settings;
    settings.enabled = true;
    return settings;
}

// The gain the band statistics weigh a section's spectrum with.
float weighedGain (TarrowinProcessor& processor, int section)
{
    return processor.computeToneBandStats (processor.getToneMatchSettings()).sectionGainDb[(size_t) section];
}

float rms (const juce::AudioBuffer<float>& block)
{
    return block.getRMSLevel (0, 0, block.getNumSamples());
}
} // namespace

TEST (ToneMatch, LearnedSectionsGiveTiltSuggestionsThatChangeTheSoundAndComeBack)
{
    NoiseSession session;
    auto& vocal = session.vocal;

    session.learnFlatAndTilted (4.0);

    for (const int s : { 0, 1 })
    {
        SCOPED_TRACE (s);
        ASSERT_TRUE (vocal.getSection (s).frozen.load());
        const auto history = vocal.getSection (s).toneHistory;
        ASSERT_NE (history, nullptr) << "the pass committed its capture";
        EXPECT_TRUE (history->currentCapture);
        EXPECT_GE (history->frames.size(), 15u);
        EXPECT_FALSE (vocal.getSection (s).toneNeedsRemeasure.load());
        EXPECT_TRUE (vocal.getSection (s).toneGainMatched.load());
    }

    const auto stats = vocal.computeToneBandStats (vocal.getToneMatchSettings());
    ASSERT_TRUE (stats.sections[0].valid && stats.sections[1].valid);
    EXPECT_NEAR (stats.sections[0].slopeDbPerOct - stats.sections[1].slopeDbPerOct, 3.0f, 0.15f) << stats.sections[0].slopeDbPerOct << " " << stats.sections[1].slopeDbPerOct << " frames " << stats.sections[0].frameCount;
    EXPECT_GT (stats.sections[0].slopeDbPerOct, 0.0f) << "the flat section is brighter-matched toward the tilted one";

    // Section B plays; commit the suggestion.
    const auto before = vocal.getToneMatchSettings();
    const auto quietBefore = rms (session.run (4));
    ASSERT_TRUE (vocal.applyToneMatch (suggestion (vocal), false));

    const auto applied = vocal.getToneMatchSettings();
    EXPECT_TRUE (applied.enabled);
    for (const int s : { 0, 1 })
    {
        SCOPED_TRACE (s);
        EXPECT_TRUE (vocal.getSection (s).toneNeedsRemeasure.load());
        EXPECT_FALSE (vocal.getSection (s).toneGainMatched.load());
        EXPECT_EQ (vocal.getToneSectionStatus (s).state, 4);
    }

    // B is pulled down toward the flat average: its sound changes, its gain is the offset alone.
    const auto after = session.run (8);
    EXPECT_GT (std::abs (rms (after) - quietBefore), 0.05f * quietBefore);

    // Undo brings back the settings and the sections' marks.
    vocal.undo();
    EXPECT_TRUE (sameToneMatchState (vocal.getToneMatchSettings(), before));
    for (const int s : { 0, 1 })
        EXPECT_FALSE (vocal.getSection (s).toneNeedsRemeasure.load()) << s;

    // Committed with the before-state kept in the other slot: switching slots compares them.
    ASSERT_TRUE (vocal.applyToneMatch (suggestion (vocal), true));
    const auto withMatch = vocal.getToneMatchSettings();
    EXPECT_TRUE (withMatch.enabled);
    vocal.switchAbSlot (1 - vocal.getCurrentAbSlot());
    EXPECT_TRUE (sameToneMatchState (vocal.getToneMatchSettings(), before));
    vocal.switchAbSlot (1 - vocal.getCurrentAbSlot());
    EXPECT_TRUE (sameToneMatchState (vocal.getToneMatchSettings(), withMatch));
}

TEST (ToneMatch, ALockedSectionAndABusyInstanceKeepTheirToneMatch)
{
    NoiseSession session;
    auto& vocal = session.vocal;
    session.learnFlatAndTilted (3.0);

    vocal.setSectionLocked (1, true);
    const auto before = vocal.getToneMatchSettings();
    auto next = suggestion (vocal);
    next.manualOffset[1] = 1.5f;
    next.manualPivotHz[1] = 2000.0f;
    ASSERT_TRUE (vocal.applyToneMatch (next, false));

    const auto applied = vocal.getToneMatchSettings();
    EXPECT_EQ (applied.valid[1], before.valid[1]);
    EXPECT_EQ (applied.slope[1], before.slope[1]);
    EXPECT_EQ (applied.appliedSlope[1], before.appliedSlope[1]);
    EXPECT_EQ (applied.manualOffset[1], before.manualOffset[1]);
    EXPECT_EQ (applied.manualPivotHz[1], before.manualPivotHz[1]);
    EXPECT_FALSE (vocal.getSection (1).toneNeedsRemeasure.load());
    EXPECT_TRUE (applied.valid[0]) << "the unlocked section took its match";

    // Refused while a pass runs, and on an instance that is no VOCAL.
    const auto current = vocal.getToneMatchSettings();
    vocal.toggleLearn();
    EXPECT_FALSE (vocal.applyToneMatch (trw::ToneMatchSettings(), false));
    vocal.toggleLearn();
    session.run (4);
    EXPECT_FALSE (session.inst.applyToneMatch (suggestion (vocal), false));
    EXPECT_TRUE (sameToneMatchState (vocal.getToneMatchSettings(), current));
}

TEST (ToneMatch, AMatchedSectionKeepsItsSpectrumAndClearingTheLastOneSwitchesToneMatchOff)
{
    NoiseSession session;
    auto& vocal = session.vocal;
    session.learnFlatAndTilted (3.0);
    ASSERT_TRUE (vocal.applyToneMatch (suggestion (vocal), false));

    // A new pass of a matched section keeps the spectrum its match stands on.
    const auto kept = vocal.getSection (0).toneHistory;
    session.useTilt (-6.0f);
    session.learn (0, 2.0);
    EXPECT_EQ (vocal.getSection (0).toneHistory, kept);

    vocal.resetSection (0);
    EXPECT_TRUE (vocal.getToneMatchSettings().enabled) << "section B still holds its match";
    vocal.resetSection (1);
    const auto cleared = vocal.getToneMatchSettings();
    EXPECT_FALSE (cleared.enabled);
    EXPECT_FALSE (cleared.referenceValid);
    EXPECT_EQ (vocal.getToneSectionStatus (1).state, 0);
}

TEST (ToneMatch, SettingsAndHistoriesSurviveSaveAndLoad)
{
    NoiseSession session;
    auto& vocal = session.vocal;
    session.learnFlatAndTilted (3.0);
    ASSERT_TRUE (vocal.applyToneMatch (suggestion (vocal), false));

    juce::MemoryBlock chunk;
    vocal.getStateInformation (chunk);

    TarrowinProcessor loaded;
    loaded.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (sameToneMatchState (loaded.getToneMatchSettings(), vocal.getToneMatchSettings()));

    for (const int s : { 0, 1 })
    {
        SCOPED_TRACE (s);
        const auto original = vocal.getSection (s).toneHistory;
        const auto restored = loaded.getSection (s).toneHistory;
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->frames.size(), original->frames.size());
        EXPECT_EQ (loaded.getSection (s).toneNeedsRemeasure.load(), vocal.getSection (s).toneNeedsRemeasure.load());
    }

    juce::MemoryBlock again;
    loaded.getStateInformation (again);
    EXPECT_TRUE (again == chunk) << "the loaded instance saves the same bytes";
}

// The fit weighs each section's spectrum, captured before its EQ, at the gain it had before its
// EQ: a Learn pass through the EQ moves the section's gain, not the weight of its spectrum.
TEST (ToneMatch, TheFitWeighsASectionAtItsGainFromBeforeItsEq)
{
    NoiseSession session;
    auto& vocal = session.vocal;
    session.learnFlatAndTilted (3.0);

    const auto learned = vocal.getSectionGainDb (1);
    ASSERT_LT (std::abs (weighedGain (vocal, 1) - learned), 1.0e-6f);

    ASSERT_TRUE (vocal.applyToneMatch (suggestion (vocal), false));
    ASSERT_TRUE (vocal.getSection (1).toneNeedsRemeasure.load());
    EXPECT_EQ (vocal.getSectionGainDb (1), 0.0f) << "a pending re-measure plays the offset alone";
    EXPECT_EQ (weighedGain (vocal, 1), learned);

    // B learned again through its EQ: its gain moves by what the EQ did to its loudness.
    session.useTilt (3.0f);
    session.learn (1, 3.0);
    ASSERT_FALSE (vocal.getSection (1).toneNeedsRemeasure.load());
    EXPECT_GT (std::abs (vocal.getSectionGainDb (1) - learned), 0.3f);
    EXPECT_EQ (weighedGain (vocal, 1), learned);

    // The user's offset counts.
    setParameter (vocal, TarrowinProcessor::makeOffsetParamId (1), 2.0f);
    vocal.handleUpdateNowIfNeeded();
    const auto weighed = weighedGain (vocal, 1);
    EXPECT_NEAR (weighed, learned + 2.0f, 1.0e-4f);

    juce::MemoryBlock chunk;
    vocal.getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);

    // A state of an older build has no kept gain, and a damaged one counts as none: the fit then
    // weighs the learned gain, as it did.
    const struct
    {
        const char* name;
        const char* stored; // nullptr: as saved; "": the attribute removed
        bool kept;
    } cases[] = { { "as saved", nullptr, true }, { "older state", "", false }, { "text", "abc", false },
                  { "not a number", "nan", false }, { "beyond any two loudness values", "1e9", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto edited = *xml;
        for (auto* section : edited.getChildByName ("applied")->getChildWithTagNameIterator ("section"))
            if (section->getIntAttribute ("idx", -1) == 1 && c.stored != nullptr)
            {
                ASSERT_TRUE (section->hasAttribute ("toneFitMatchDb"));
                if (*c.stored == 0)
                    section->removeAttribute ("toneFitMatchDb");
                else
                    section->setAttribute ("toneFitMatchDb", c.stored);
            }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (edited, block);
        TarrowinProcessor loaded;
        loaded.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (weighedGain (loaded, 1), c.kept ? weighed : loaded.getSectionGainDb (1), 1.0e-4f);
        EXPECT_NEAR (weighedGain (loaded, 0), weighedGain (vocal, 0), 1.0e-4f);
    }

    // A reset forgets the kept gain; undo brings it back with the section.
    vocal.resetSectionWithUndo (1);
    EXPECT_EQ (weighedGain (vocal, 1), 0.0f);
    vocal.undo();
    EXPECT_NEAR (weighedGain (vocal, 1), weighed, 1.0e-4f);
}

namespace
{
// A section's Tone Match marks and the match its fit weighs it at, NaN for none.
struct ToneMarks
{
    bool remeasure = false;
    bool matched = false;
    float fitMatchDb = 0.0f;

    bool operator== (const ToneMarks& other) const
    {
        const auto sameFit = fitMatchDb == other.fitMatchDb || (std::isnan (fitMatchDb) && std::isnan (other.fitMatchDb));
        return remeasure == other.remeasure && matched == other.matched && sameFit;
    }

    bool operator!= (const ToneMarks& other) const { return ! (*this == other); }
};

void PrintTo (const ToneMarks& marks, std::ostream* out)
{
    *out << (marks.remeasure ? "re-measure" : "-") << " " << (marks.matched ? "matched" : "-") << " fit " << marks.fitMatchDb;
}

ToneMarks marksOf (TarrowinProcessor& processor, int section)
{
    const auto& record = processor.getSection (section);
    return { record.toneNeedsRemeasure.load(), record.toneGainMatched.load(), record.toneFitMatchDb.load() };
}

// Section A's manual tilt, applied as a panel drag does: inside the drag's undo step.
void dragTiltOfA (TarrowinProcessor& vocal, float manualOffset)
{
    auto settings = vocal.getToneMatchSettings();
    settings.manualOffset[0] = manualOffset;
    settings.appliedSlope[0] = settings.appliedTilt (0);
    ASSERT_TRUE (vocal.applyToneMatch (settings, false, false));
}
} // namespace

// A Tone Match drag cancelled by Escape: every section the drag made sound different is back as
// the press found it, with the match its fit weighed it at, so nothing of the drag is saved; a
// section the drag left alone keeps what happened to it meanwhile.
TEST (ToneMatch, ACancelledDragPutsBackTheSectionsItChangedAndLeavesTheRest)
{
    struct Case
    {
        const char* name;
        // What the session holds at the press, after both sections were learned.
        std::function<void (NoiseSession&)> atPress;
        // The drag's changes, and what happens meanwhile.
        std::function<void (NoiseSession&)> drag;
        // Section B took a Learn result during the drag.
        bool bLearnedDuring;
    };

    const std::vector<Case> cases {
        { "the first Tone Match change of both sections", [] (NoiseSession&) {},
          [] (NoiseSession& session) { ASSERT_TRUE (session.vocal.applyToneMatch (suggestion (session.vocal), false, false)); },
          false },
        { "A's tilt while B, waiting for its Learn pass, is learned",
          [] (NoiseSession& session)
          {
              ASSERT_TRUE (session.vocal.applyToneMatch (suggestion (session.vocal), false));
              session.learn (0, 2.0);
          },
          [] (NoiseSession& session)
          {
              dragTiltOfA (session.vocal, 1.0f);
              session.useTilt (3.0f);
              session.learn (1, 2.0);
              session.useTilt (0.0f);
              session.select (0);
              dragTiltOfA (session.vocal, 1.5f);
          },
          true },
        { "A's tilt out and back to where it was",
          [] (NoiseSession& session)
          {
              ASSERT_TRUE (session.vocal.applyToneMatch (suggestion (session.vocal), false));
              session.learnFlatAndTilted (2.0);
          },
          [] (NoiseSession& session)
          {
              dragTiltOfA (session.vocal, 1.0f);
              dragTiltOfA (session.vocal, 0.0f);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoiseSession session;
        auto& vocal = session.vocal;
        session.learnFlatAndTilted (3.0);
        c.atPress (session);

        const auto settings = vocal.getToneMatchSettings();
        const ToneMarks marks[] = { marksOf (vocal, 0), marksOf (vocal, 1) };
        juce::MemoryBlock saved;
        vocal.getStateInformation (saved);

        const auto step = vocal.pushUndoSnapshot();
        c.drag (session);
        ASSERT_NE (marksOf (vocal, 0), marks[0]) << "the drag marked A";
        const auto bBeforeEscape = marksOf (vocal, 1);

        ASSERT_TRUE (vocal.revertToneMatchGesture (step));
        EXPECT_TRUE (sameToneMatchState (vocal.getToneMatchSettings(), settings));
        EXPECT_EQ (marksOf (vocal, 0), marks[0]);
        EXPECT_EQ (marksOf (vocal, 1), c.bLearnedDuring ? bBeforeEscape : marks[1]);

        if (! c.bLearnedDuring)
        {
            juce::MemoryBlock after;
            vocal.getStateInformation (after);
            EXPECT_TRUE (after == saved) << "the saved state is the one of the press";
        }
    }
}
