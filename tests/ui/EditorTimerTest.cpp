#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

// The refresh tick: which section the window shows, the published offset it reads without a
// lock, the section snapshot it keeps for the painters, and that a tick with nothing new leaves
// every widget alone.
using namespace editortest;

namespace
{
// Watches every component of a window for repaints while it lives.
class RepaintWatch
{
public:
    explicit RepaintWatch (TarrowinEditor& editor)
    {
        components = descendants (editor);
        components.push_back (&editor);
        counts.resize (components.size(), 0);

        for (size_t i = 0; i < components.size(); ++i)
            components[i]->setCachedComponentImage (new RepaintCounter (counts[i]));

        // Installing a cached image repaints once.
        std::fill (counts.begin(), counts.end(), 0);
    }

    ~RepaintWatch()
    {
        for (auto* component : components)
            component->setCachedComponentImage (nullptr);
    }

    // "name: count" of every component repainted since the watch began.
    std::vector<std::string> repainted() const
    {
        std::vector<std::string> result;

        for (size_t i = 0; i < components.size(); ++i)
            if (counts[i] > 0)
                result.push_back (describe (*components[i]) + ": " + std::to_string (counts[i]));

        return result;
    }

private:
    static std::string describe (juce::Component& component)
    {
        auto name = component.getName();

        if (auto* label = dynamic_cast<juce::Label*> (&component))
            name << " label \"" << label->getText() << "\"";
        else if (auto* button = dynamic_cast<juce::Button*> (&component))
            name << " button \"" << button->getButtonText() << "\"";

        return typeid (component).name() + std::string (" ") + name.toStdString();
    }

    std::vector<juce::Component*> components;
    std::vector<int> counts;
};

void setLearning (TarrowinProcessor& processor, int section, bool learning)
{
    processor.getLinkSlot()->selfEntries[(size_t) section].learning.store (learning);
}

void setSectionParameter (TarrowinProcessor& processor, int section)
{
    TarrowinProcessorTestAccess (processor).setParameter ("section", (float) section);
}

class EditorTimer : public EditorTest
{
protected:
    // An INST and a VOCAL with audio running; the window on the VOCAL.
    TarrowinEditor& openVocal()
    {
        scene.add (1);
        vocal = &scene.add (2);
        scene.run (8);
        return *open (*vocal);
    }

    TarrowinProcessor* vocal = nullptr;
};
} // namespace

TEST_F (EditorTimer, ShownSectionFollowsALearningSectionAndReturns)
{
    auto& editor = openVocal();
    auto& window = *editors.back();
    EXPECT_EQ (editor.shownSection, 0);

    // Learning wins over the section the audio plays and over the parameter.
    setSectionParameter (*vocal, 2);
    setLearning (*vocal, 5, true);
    window.tick();
    EXPECT_EQ (editor.shownSection, 5);
    EXPECT_TRUE (editor.sectionCellStates[5].learning);
    EXPECT_TRUE (editor.sectionCellStates[5].isCurrent);
    EXPECT_FALSE (editor.sectionCellStates[0].isCurrent);

    // Two learning: the first one shows.
    setLearning (*vocal, 3, true);
    window.tick();
    EXPECT_EQ (editor.shownSection, 3);

    // Learning over: the window follows the audio side again, which by now plays section 2.
    setLearning (*vocal, 3, false);
    setLearning (*vocal, 5, false);
    scene.run (4);
    window.tick();
    EXPECT_EQ (editor.shownSection, 2);
    EXPECT_EQ (editor.publishedOffsetCache.section, 2);
    EXPECT_FALSE (editor.sectionCellStates[5].learning);
}

TEST_F (EditorTimer, PublishedOffsetIsReadWholeOrNotAtAll)
{
    auto& editor = openVocal();
    auto& window = *editors.back();
    TarrowinProcessorTestAccess access (*vocal);

    // Blocks ran since the window opened: a new block is a change, the same block is not.
    scene.run (1);
    window.tick();
    EXPECT_TRUE (editor.publishedOffsetCache.changedThisTick);
    const auto sequence = editor.publishedOffsetCache.sequence;
    EXPECT_NE (sequence, 0u);
    EXPECT_EQ (sequence % 2, 0u);

    window.tick();
    EXPECT_FALSE (editor.publishedOffsetCache.changedThisTick);
    EXPECT_EQ (editor.publishedOffsetCache.sequence, sequence);

    // A write that never ends (the audio thread preempted mid-block) is given up after the
    // attempts: the last whole copy stays and nothing counts as changed.
    access.gainReadoutSequence().store (sequence + 1);
    vocal->trackedSection.store (4);
    window.tick();
    EXPECT_FALSE (editor.publishedOffsetCache.changedThisTick);
    EXPECT_EQ (editor.publishedOffsetCache.sequence, sequence);
    // Without a block read this tick, the audio side's section is what plays.
    EXPECT_EQ (editor.shownSection, 4);

    access.gainReadoutSequence().store (sequence + 2);
    window.tick();
    EXPECT_TRUE (editor.publishedOffsetCache.changedThisTick);
    EXPECT_EQ (editor.publishedOffsetCache.sequence, sequence + 2);
}

TEST_F (EditorTimer, LegalOffsetIsThePublishedValueOnTheParameterGrid)
{
    auto& editor = openVocal();
    auto& window = *editors.back();

    TarrowinProcessorTestAccess (*vocal).setParameter (TarrowinProcessor::makeOffsetParamId (0), 2.5f);
    scene.run (2);
    window.tick();

    auto* parameter = vocal->getValueTreeState().getParameter (TarrowinProcessor::makeOffsetParamId (0));
    const auto& range = parameter->getNormalisableRange();
    EXPECT_FLOAT_EQ (editor.publishedOffsetCache.offsetDb, 2.5f);
    EXPECT_FLOAT_EQ (editor.publishedOffsetCache.legalOffsetDb, range.snapToLegalValue (2.5f));
    EXPECT_FLOAT_EQ (editor.sectionCellStates[0].offsetDb, 2.5f);
}

TEST_F (EditorTimer, SectionCellsReportOnlyTheChangesThePaintersDraw)
{
    auto& editor = openVocal();
    auto& window = *editors.back();
    window.tick(2);

    struct Row
    {
        const char* what;
        std::function<void (SectionState&)> change;
        bool reported;
    };

    // The NaN row comes last: a NaN gain differs from itself on every later refresh.
    const std::vector<Row> rows {
        { "self loudness", [] (SectionState& s) { s.selfLufs.store (-20.0f); }, true },
        { "gain", [] (SectionState& s) { s.gainDb.store (3.0f); }, true },
        { "link group", [] (SectionState& s) { s.linkGroup.store (2); }, true },
        { "partner loudness alone", [] (SectionState& s) { s.partnerLufs.store (-14.0f); }, false },
        { "seconds", [] (SectionState& s) { s.seconds.store (7.0f); }, false },
        { "bypass", [] (SectionState& s) { s.bypass.store (true); }, false },
        { "complete after the partner came", [] (SectionState& s) { s.frozen.store (true); }, true },
        { "gain NaN", [] (SectionState& s) { s.gainDb.store (std::numeric_limits<float>::quiet_NaN()); }, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.change (vocal->getSection (6));
        EXPECT_EQ (editor.refreshSectionCells(), row.reported);
        // The records were refreshed either way: asking again finds nothing new.
        if (row.what != std::string ("gain NaN"))
        {
            EXPECT_FALSE (editor.refreshSectionCells());
        }
    }

    const auto& cell = editor.sectionCellStates[6];
    EXPECT_TRUE (cell.complete);
    EXPECT_TRUE (cell.bypassed);
    EXPECT_FLOAT_EQ (cell.seconds, 7.0f);
    EXPECT_FLOAT_EQ (cell.partnerLufs, -14.0f);
}

TEST_F (EditorTimer, DisplaySecondsPreferTheAnalysedStretchOfTheShownSection)
{
    auto& editor = openVocal();

    for (const int section : { 0, 1 })
    {
        auto& record = vocal->getSection (section);
        record.frozen.store (true);
        record.seconds.store (12.0f);
        record.analysisSeconds.store (9.5f);
    }

    auto& slot = *vocal->getLinkSlot();
    slot.selfEntries[2].seconds.store (4.0f);
    slot.selfEntries[2].learning.store (true);

    editor.shownSection = 0;
    EXPECT_FLOAT_EQ (editor.computeSectionCellState (0).displaySeconds, 9.5f); // shown: the analysed stretch
    EXPECT_FLOAT_EQ (editor.computeSectionCellState (1).displaySeconds, 12.0f); // not shown: learned seconds
    EXPECT_FLOAT_EQ (editor.computeSectionCellState (2).displaySeconds, 4.0f); // learning: live seconds
    EXPECT_FLOAT_EQ (editor.computeSectionCellState (2).seconds, 4.0f);
    EXPECT_FLOAT_EQ (editor.computeSectionCellState (3).displaySeconds, 0.0f); // nothing learned
}

TEST_F (EditorTimer, ASectionChangeEndsTheOffsetDragAndDropsTheOpenEdit)
{
    auto& editor = openVocal();
    auto& window = *editors.back();
    window.tick (2);
    ASSERT_EQ (editor.boundSection, 0);

    struct Gestures : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
        int begun = 0;
        int ended = 0;
    } gestures;
    vocal->addListener (&gestures);

    auto& slider = editor.offsetSlider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    press (slider, centre);
    dragTo (slider, centre, centre + juce::Point<float> (20.0f, 0.0f));
    ASSERT_TRUE (slider.dragging);
    editor.offsetEditSection = 0;

    setLearning (*vocal, 7, true);
    window.tick();

    EXPECT_FALSE (slider.dragging);
    EXPECT_EQ (gestures.begun, gestures.ended);
    EXPECT_EQ (editor.offsetEditSection, -1);
    EXPECT_EQ (editor.shownSection, 7);
    vocal->removeListener (&gestures);
}

TEST_F (EditorTimer, UndoAndRedoFollowTheStacks)
{
    auto& editor = openVocal();
    auto& window = *editors.back();
    ASSERT_NE (editor.undoButton, nullptr);
    ASSERT_NE (editor.redoButton, nullptr);

    window.tick();
    EXPECT_FALSE (editor.undoButton->isEnabled());
    EXPECT_FALSE (editor.redoButton->isEnabled());

    vocal->pushUndoSnapshot();
    window.tick();
    EXPECT_TRUE (editor.undoButton->isEnabled());
    EXPECT_FALSE (editor.redoButton->isEnabled());

    vocal->undo();
    window.tick();
    EXPECT_FALSE (editor.undoButton->isEnabled());
    EXPECT_TRUE (editor.redoButton->isEnabled());
}

TEST_F (EditorTimer, LoudnessKeepShowsTheFixedTargetAndTheSlot)
{
    auto& editor = openVocal();
    auto& window = *editors.back();
    editor.historyChartCache.dataValid = true;
    editor.chartSection = 3;

    ASSERT_TRUE (vocal->setGainMatchMode (1));
    window.tick();

    EXPECT_EQ (editor.connectionLabel.getText(), "Fixed LUFS target - INST connection not required");
    EXPECT_EQ (editor.connectionLabel.findColour (juce::Label::textColourId), juce::Colour (0xff7cf2c8));
    EXPECT_FALSE (editor.historyChartCache.dataValid);
    EXPECT_EQ (editor.chartSection, -1);
    EXPECT_EQ (editor.abCopyButton.getButtonText(), "A > B");
    EXPECT_EQ (editor.shownAbState, 0);
}

TEST_F (EditorTimer, AQuietTickRepaintsNothing)
{
    // Each view settles, then a tick with no new audio and no edit must leave every widget as
    // it is: the window ticks twenty times a second beside the host's own drawing.
    for (const auto view : { View::vocal, View::instStatus, View::instTarget, View::noRole })
    {
        SCOPED_TRACE (viewName (view));
        Scene views;
        auto& processor = addView (views, view, 2);
        views.run (8);
        OpenEditor window (processor);
        enterView (window, view);
        window.tick (30); // past every hold countdown

        RepaintWatch watch (*window);
        window.tick (3);
        EXPECT_EQ (watch.repainted(), std::vector<std::string>());
    }
}
