/*
 * Each test opens an editor window on a processor in the vocalKeep view and injects a clock that
 * the test controls through clockSeconds. It then writes the processor's keep fields directly and
 * calls refresh or tick. Results are read back as panel text, control state, undo depth or pixels
 * of a render. Within a test, fields are always set before the refresh or tick that reads them.
 * Cases inside one test share the processor, so a later case starts from whatever the earlier ones
 * left.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/panels/LoudnessKeepEditor.h"

#include <cmath>
#include <string>
#include <vector>

// The Loudness Keep panel in a window in Loudness Keep mode: its status line, the undo steps its
// controls leave, the target field's typed values and drags, and the graph's scale and series.
using namespace editortest;

namespace
{
// PNG renders of the graph go to this directory so they can be inspected by eye; the tests check
// only pixels.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);

// Owns no objects of its own: processor and window point into the fixture's scene and stay valid
// for the whole test.
class LoudnessKeepPanelTest : public EditorTest
{
protected:
    // The clock is installed before the window opens and the scene runs, so the first block is
    // stamped with clockSeconds. The StatusLine test asserts exactly that stamp.
    void SetUp() override
    {
        auto& vocal = addView (scene, View::vocalKeep);
        processor = &vocal;
        // The lambda reads clockSeconds on each call, so assigning the field moves the processor's
        // clock without running any audio.
        vocal.keepClock = [this] { return clockSeconds; };
        window = &open (vocal);
        enterView (*window, View::vocalKeep);
        // Running the scene publishes a keep reading; the StatusLine test fails at its ASSERT if
        // none is there.
        scene.run();
        // One tick so the panel starts out showing the processor's state before any test changes
        // it.
        window->tick();
    }

    LoudnessKeepEditor& panel() { return (*window)->keepPanel; }

    // Tests move time relative to the stamped block, as lastBlock + offset, so this starting value
    // only has to match that stamp.
    double clockSeconds = 1000.0;
    TarrowinProcessor* processor = nullptr;
    OpenEditor* window = nullptr;
};
} // namespace

TEST_F (LoudnessKeepPanelTest, ShowsInKeepModeAndTheTickRefreshesIt)
{
    ASSERT_TRUE (processor->isLoudnessKeepMode());
    EXPECT_TRUE (panel().isVisible());
    EXPECT_FALSE (panel().getBounds().isEmpty());

    processor->keepBypass = true;
    // Only tick is called here, not refresh, so this checks that the tick alone carries the new
    // bypass state into the panel.
    window->tick();
    EXPECT_EQ (panel().getStatusText(), "BYPASSED");
    EXPECT_TRUE (panel().bypassButton.getToggleState());
}

// The table runs from the strongest state to the weakest: bypass, then learning, then hold, then
// missing target, then stale audio, then the status code. The limit cases need code 3, a gain
// within 0.2 dB of ±24 and an error the gain cannot correct. Example: 23.8 dB on -46.8 LUFS gives
// -23.0, 3 dB under -20, so the panel shows "AT GAIN LIMIT". At 23.7 the gain still has room, and
// at 24 on -42 the output of -18 would be corrected downward, so both show "KEEPING TARGET".
TEST_F (LoudnessKeepPanelTest, StatusLineFollowsItsPrecedence)
{
    struct Case
    {
        const char* name;
        bool bypass, learning, hold, targetReady;
        float learnedSeconds, learnedLufs;
        double secondsSinceBlock;
        int code;
        float gainDb, inputLufs;
        const char* expected;
    };

    // Target -20 LUFS throughout; the input of the limit cases leaves a 2 dB and a 0.1 dB error.
    const Case cases[] = {
        { "bypass beats everything", true, true, true, true, 1.0f, -20.0f, 0.0, 3, 0.0f, -20.0f, "BYPASSED" },
        { "learning with no value yet", false, true, false, true, 0.3f, -120.0f, 0.0, 3, 0.0f, -20.0f,
          "LEARNING  0.3 s  /  -- LUFS" },
        { "learning with a value", false, true, false, true, 2.0f, -23.46f, 0.0, 6, 0.0f, -20.0f,
          "LEARNING  2.0 s  /  -23.5 LUFS" },
        { "hold", false, false, true, true, 0.0f, -120.0f, 0.0, 3, 0.0f, -20.0f, "GAIN HELD" },
        { "no target", false, false, false, false, 0.0f, -120.0f, 0.0, 3, 0.0f, -20.0f, "SET OR LEARN A TARGET" },
        { "0.6 s past the last block", false, false, false, true, 0.0f, -120.0f, 0.6, 3, 0.0f, -20.0f,
          "WAITING FOR AUDIO" },
        { "0.6 s past, other code", false, false, false, true, 0.0f, -120.0f, 0.6, 2, 0.0f, -20.0f,
          "WAITING FOR AUDIO" },
        { "audio 0.1 s ago keeps the code", false, false, false, true, 0.0f, -120.0f, 0.1, 3, 1.0f, -21.0f,
          "KEEPING TARGET" },
        { "24 dB with a 2 dB error", false, false, false, true, 0.0f, -120.0f, 0.1, 3, 24.0f, -46.0f, "AT GAIN LIMIT" },
        { "-24 dB with a 2 dB error", false, false, false, true, 0.0f, -120.0f, 0.1, 3, -24.0f, 6.0f, "AT GAIN LIMIT" },
        { "24 dB within 0.25 dB", false, false, false, true, 0.0f, -120.0f, 0.1, 3, 24.0f, -44.1f, "KEEPING TARGET" },
        // The correction stops within its 0.2 dB dead band: held there, it is at the limit too.
        { "23.8 dB with a 3 dB error", false, false, false, true, 0.0f, -120.0f, 0.1, 3, 23.8f, -46.8f, "AT GAIN LIMIT" },
        { "-23.81 dB with a 3 dB error", false, false, false, true, 0.0f, -120.0f, 0.1, 3, -23.81f, 6.81f, "AT GAIN LIMIT" },
        { "23.7 dB still rising", false, false, false, true, 0.0f, -120.0f, 0.1, 3, 23.7f, -46.7f, "KEEPING TARGET" },
        { "24 dB with the target below", false, false, false, true, 0.0f, -120.0f, 0.1, 3, 24.0f, -42.0f, "KEEPING TARGET" },
        { "limit only while keeping", false, false, false, true, 0.0f, -120.0f, 0.1, 2, 24.0f, -46.0f,
          "FILLING AVERAGE WINDOW" },
    };

    trw::KeepMeterReading reading;
    ASSERT_TRUE (processor->getLinkSlot()->readKeepReading (reading));
    // The block stamp is read once; every case then offsets the clock from it, so 0.6 s means 0.6
    // s since that block.
    const auto lastBlock = reading.hostTimeSeconds;
    ASSERT_EQ (lastBlock, clockSeconds) << "the audio thread stamps its blocks with the processor's clock";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->keepBypass = c.bypass;
        processor->keepLearning = c.learning;
        processor->keepHold = c.hold;
        processor->keepTargetReady = c.targetReady;
        processor->keepTargetLufs = -20.0f;
        processor->keepMeasuredSeconds = c.learnedSeconds;
        processor->keepMeasuredLufs = c.learnedLufs;
        processor->keepStatus = c.code;
        processor->keepGainDb = c.gainDb;
        processor->keepInputLufs = c.inputLufs;
        // No audio runs inside the loop, so only the clock moves while the block stamp stays at
        // lastBlock.
        clockSeconds = lastBlock + c.secondsSinceBlock;

        panel().refresh();
        EXPECT_EQ (panel().getStatusText(), juce::String (c.expected));
    }
}

TEST_F (LoudnessKeepPanelTest, ControlsFollowLearningAndBypass)
{
    processor->keepLearning = true;
    processor->keepMeasuredSeconds = 0.3f;
    processor->keepMeasuredLufs = -20.0f;
    panel().refresh();
    EXPECT_EQ (panel().learnButton.getButtonText(), "USE LEARNED");
    // 0.3 s is refused and 0.4 s accepted below, so the minimum learning length lies between the
    // two.
    EXPECT_FALSE (panel().learnButton.isEnabled()) << "0.3 s is too short a measurement";
    EXPECT_TRUE (panel().cancelButton.isVisible());
    EXPECT_FALSE (panel().targetField.isEnabled());
    // The tolerance is half of one 8-bit alpha step, matching the message on the next line.
    EXPECT_NEAR (panel().targetField.getAlpha(), 0.35f, 0.5f / 255.0f) << "the alpha is kept in 8 bits";

    processor->keepMeasuredSeconds = 0.4f;
    panel().refresh();
    EXPECT_TRUE (panel().learnButton.isEnabled());

    processor->keepLearning = false;
    processor->keepBypass = true;
    panel().refresh();
    EXPECT_EQ (panel().learnButton.getButtonText(), "LEARN TARGET");
    EXPECT_FALSE (panel().learnButton.isEnabled());
    EXPECT_FALSE (panel().cancelButton.isVisible());
    EXPECT_FALSE (panel().holdButton.isEnabled());
    EXPECT_TRUE (panel().targetField.isEnabled());
    EXPECT_FLOAT_EQ (panel().targetField.getAlpha(), 1.0f);

    // A refresh reapplies the tooltips, so switching tooltipLang takes effect without rebuilding
    // the panel.
    processor->tooltipLang = 0;
    panel().refresh();
    EXPECT_EQ (panel().bypassButton.getTooltip(),
               "Bypass Loudness Keep's gain correction. The learned target is retained.");
    processor->tooltipLang = 1;
    panel().refresh();
    EXPECT_EQ (panel().bypassButton.getTooltip(),
               juce::String::fromUTF8 ("Loudness Keepのゲイン補正をバイパスします。基準LUFSは保持します。"));
}

// The cases run in order on one processor. Learn and CANCEL leave no step. Each BYPASS click is
// one step, and the second click brings bypass back to false. A second click on the already chosen
// Fast speed adds nothing. Accepting the learned value sets -23 LUFS, and the final checks test
// this accumulated state.
TEST_F (LoudnessKeepPanelTest, EachControlLeavesItsUndoSteps)
{
    processor->keepTargetReady = true;
    processor->keepTargetLufs = -20.0f;
    panel().refresh();

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        juce::Button* button;
        size_t steps;
    };

    // The cases hold button addresses taken from this reference; the panel lives as long as the
    // window, so they stay valid through the loop.
    auto& p = panel();
    const std::vector<Case> cases = {
        { "learn start", [] {}, &p.learnButton, 0 },
        { "CANCEL", [] {}, &p.cancelButton, 0 },
        { "BYPASS", [] {}, &p.bypassButton, 1 },
        { "BYPASS again", [] {}, &p.bypassButton, 1 },
        { "HOLD", [] {}, &p.holdButton, 1 },
        { "RESUME", [] {}, &p.holdButton, 1 },
        { "Fast", [] {}, &p.speedButtons[2], 1 },
        { "Fast again", [] {}, &p.speedButtons[2], 0 },
        { "accepting a learned target",
          [this]
          {
              processor->keepLearning = true;
              processor->keepMeasuredSeconds = 1.0f;
              processor->keepMeasuredLufs = -23.0f;
              panel().refresh();
          },
          &p.learnButton, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        // Depth is read after prepare, so only the click itself is counted.
        const auto depth = undoDepth (*processor);
        click (*c.button, centreOf (*c.button));
        EXPECT_EQ (undoDepth (*processor), depth + c.steps);
    }

    EXPECT_FLOAT_EQ (processor->keepTargetLufs.load(), -23.0f);
    EXPECT_FALSE (processor->keepLearning.load());
    EXPECT_EQ (processor->keepSpeed.load(), 2);
    EXPECT_FALSE (processor->keepBypass.load());
}

// The cases show a target range of -60..0 LUFS: "5" becomes 0 and "-80" becomes -60. Typing the
// value already set, even with a " LUFS" suffix, adds no undo step.
TEST_F (LoudnessKeepPanelTest, TypedTargetsAreClampedAndTheCurrentOneIsNoStep)
{
    processor->keepTargetReady = true;
    processor->keepTargetLufs = -20.0f;
    panel().refresh();

    OnScreen screen (**window);
    auto* box = textBoxOf (panel().targetField);
    ASSERT_NE (box, nullptr);

    struct Case
    {
        const char* typed;
        float target;
        size_t steps;
    };

    // Text without a digit is no number: the target stays, where the framework would read 0 LUFS.
    const Case cases[] = { { "5", 0.0f, 1 },        { "-80", -60.0f, 1 },   { "-60", -60.0f, 0 }, { "-60 LUFS", -60.0f, 0 },
                           { "-24", -24.0f, 1 },    { "abc", -24.0f, 0 },   { "- LUFS", -24.0f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto depth = undoDepth (*processor);
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // Selecting all first makes the typed text replace the shown value rather than extend it.
        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
        // Pending messages are pumped so the committed text reaches the processor before the
        // checks.
        pumpMessages (20);

        EXPECT_FLOAT_EQ (processor->keepTargetLufs.load(), c.target);
        EXPECT_EQ (undoDepth (*processor), depth + c.steps);
    }
}

// The press starts on the thumb at -30; twenty drags of 5 px each carry it 100 px to the right.
// Only the release may store one undo step.
TEST_F (LoudnessKeepPanelTest, ATargetDragIsOneUndoStep)
{
    processor->keepTargetReady = true;
    processor->keepTargetLufs = -30.0f;
    panel().refresh();

    auto& field = panel().targetField;
    const auto thumbX = (float) field.getPositionOfValue (-30.0);
    const juce::Point<float> from (thumbX, (float) field.getHeight() / 2.0f);
    const auto depth = undoDepth (*processor);

    press (field, from);
    for (int step = 1; step <= 20; ++step)
        dragTo (field, from, from + juce::Point<float> (5.0f * (float) step, 0.0f));
    EXPECT_EQ (undoDepth (*processor), depth) << "nothing is stored while the drag goes on";
    window->tick();
    // A tick during the drag must not push the processor's value back into the field while it is
    // held.
    EXPECT_NE (field.getValue(), -30.0) << "the tick leaves a held field alone";
    release (field, from, from + juce::Point<float> (100.0f, 0.0f));

    EXPECT_EQ (undoDepth (*processor), depth + 1);
    EXPECT_GT (processor->keepTargetLufs.load(), -30.0f);
    // After the release the processor and the field agree on one value, so no rounding sits
    // between them.
    EXPECT_FLOAT_EQ (processor->keepTargetLufs.load(), (float) field.getValue());
}

// Without a target the scale is -48..-12 with grid lines every 9 dB; a target of -36 moves the top
// to -24. Entries with sequences 146..155 sit at indices 145..154, so column 149 falls inside the
// gap, while column 100 shows the -33 LUFS input.
TEST_F (LoudnessKeepPanelTest, GraphScaleSeriesGapsAndTargetLine)
{
    processor->keepTargetReady = false;
    // With the first visible index at 0 and a count of 300, all 300 entries become graph points,
    // as asserted below.
    processor->keepHistoryFirstVisible = 0;
    // 300 entries: input at -33, output at -20 (off the grid lines), with ten input entries of no level in the middle.
    for (uint64_t sequence = 1; sequence <= 300; ++sequence)
    {
        auto& entry = processor->keepHistory[(size_t) (sequence - 1)];
        entry.inputLufs = sequence > 145 && sequence <= 155 ? -120.0f : -33.0f;
        entry.outputLufs = -20.0f;
        entry.targetLufs = -120.0f;
        entry.stamp = sequence;
    }
    processor->keepHistoryCount = 300;
    // A fixed size keeps the plot rectangle, and so every probed pixel, the same on each run.
    panel().setSize (972, 540);
    panel().refresh();
    ASSERT_EQ (panel().getGraphPoints().size(), 300u);

    const auto scale = panel().graphScale();
    EXPECT_FLOAT_EQ (scale.topLufs, -12.0f);
    EXPECT_FLOAT_EQ (scale.bottomLufs, -48.0f);

    const auto image = render (panel());
    writePng (image, renders, "loudness-keep-no-target.png");
    const auto plot = scale.plot.toNearestInt();
    const juce::Colour grid (0xff242b26), input (0xff7cf2c8), caption (0xff828d85);

    for (const auto lufs : { -48.0f, -39.0f, -30.0f, -21.0f, -12.0f })
    {
        SCOPED_TRACE (lufs);
        const auto y = (int) std::round (scale.yFor (lufs));
        // The probe is 3 px inside the plot's left edge, with a colour tolerance of 2.
        EXPECT_TRUE (sameColour (pixelAt (image, { plot.getX() + 3, y }), grid, 2)) << "a grid line at the left edge";
    }

    const auto inputY = (int) std::round (scale.yFor (-33.0f));
    const auto columnAt = [&] (int index) { return (int) std::round (scale.xFor (index, 300)); };
    // The probe is a 5-row strip around the path's row, with a tolerance of 40, so antialiased
    // edges still count.
    EXPECT_TRUE (anyPixel (image, { columnAt (100), inputY - 2, 1, 5 }, input, 40)) << "the input path";
    EXPECT_FALSE (anyPixel (image, { columnAt (149), inputY - 2, 1, 5 }, input, 40)) << "the gap at the -120 entries";

    const auto targetY = (int) std::round (scale.yFor (-30.0f));
    // The band leaves out the plot's outermost columns and looks for the caption colour, which the
    // target line uses in the second render.
    EXPECT_FALSE (anyPixel (image, { plot.getX() + 1, targetY - 1, plot.getWidth() - 2, 3 }, caption, 8))
        << "no target line without a target";

    processor->keepTargetReady = true;
    processor->keepTargetLufs = -36.0f;
    panel().refresh();
    const auto withTarget = render (panel());
    writePng (withTarget, renders, "loudness-keep-target.png");
    const auto targetScale = panel().graphScale();
    EXPECT_FLOAT_EQ (targetScale.topLufs, -24.0f);
    const auto dashY = (int) std::round (targetScale.yFor (-36.0f));
    const auto dashPixels = countPixels (withTarget, { plot.getX(), dashY - 1, plot.getWidth(), 3 }, caption, 40);
    EXPECT_GT (dashPixels, plot.getWidth() / 4) << "the dashed target line";
    // The band is 3 rows high, so a solid line could match up to three times the plot width.
    // Staying well below that and above a quarter of the width indicates a line with gaps.
    EXPECT_LT (dashPixels, plot.getWidth() * 3) << "with gaps";
}

// Levels at or below -119 and non-finite values read "--". Others are shown with one decimal, so
// -118.96 rounds to "-119.0".
TEST (LoudnessKeepFormat, LufsTexts)
{
    const std::pair<float, const char*> cases[] = { { -119.0f, "--" },  { -118.96f, "-119.0" }, { -23.04f, "-23.0" },
                                                    { 0.0f, "0.0" },     { NAN, "--" },          { INFINITY, "--" },
                                                    { -INFINITY, "--" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (LoudnessKeepEditor::formatLufs (value), juce::String (text)) << value;
}
