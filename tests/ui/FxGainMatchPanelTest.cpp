/*
 * Tests the FX Gain Match panel with two processors: a Before given a name and mode, and the After
 * whose editor window hosts the panel. The fixture opens the panel in SetUp and reaches its
 * controls through panel() and the After's engine through engine(). Tests drive the controls with
 * simulated clicks, drags, key presses and list selections, then read the engine's settings and
 * the processor's undo depth. Changes from a key press or an asynchronous selection reach the
 * engine only after the message loop is pumped, so those tests pump it before checking. The
 * rendering tests write images to the output folder.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/panels/FxGainMatchEditor.h"
#include "ui/widgets/Fonts.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// The FX Gain Match panel opened over a window: the launcher, its controls' enablement, the undo
// steps its sliders and buttons leave, the alignment texts, Escape, a quiet tick, and the Japanese
// texts drawn in a face that has their glyphs. The source list under its open popup needs a real
// popup window: tests/window has that case.
using namespace editortest;

namespace
{
// The folder the rendering tests write into, as given at build time by OSTREVAN_UI_OUTPUT_DIR.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);

// Holds raw pointers to the two processors and the window. They point at objects held by the
// fixture's scene and by open(), and SetUp fills them before any test body runs.
class FxGainMatchPanelTest : public EditorTest
{
protected:
    // A Before and the After whose window is open, neither with a role of its own.
    void SetUp() override
    {
        before = &scene.add (0);
        after = &scene.add (0);
        // The Before is named and set to the Before mode ahead of scene.run(); the After's window
        // opens only once the scene runs.
        before->getFxGainMatch().setName ("Vocal bus");
        before->getFxGainMatch().setMode (trw::fx::modeBefore);
        scene.run();
        window = &open (*after);
        (*window)->openFxGainMatchPanel();
        // A fatal assertion in SetUp skips the test body, so every test can dereference panel()
        // without a check.
        ASSERT_NE (panel(), nullptr);
    }

    // Reads the panel from the window's fxPanel member on each call rather than caching it.
    FxGainMatchEditor* panel() { return (*window)->fxPanel.get(); }
    trw::FxGainMatchEngine& engine() { return after->getFxGainMatch(); }

    void selectPlacement (int mode)
    {
        // The ids are mode + 1 because a ComboBox reserves id 0 for no selection. The notification
        // is synchronous, so the engine has the mode before this returns.
        panel()->placementList.setSelectedId (mode + 1, juce::sendNotificationSync);
    }

    void selectSource()
    {
        // Refreshes first so the list is rebuilt from the current senders; the one Before must be
        // the only sender, at id 1.
        panel()->refresh();
        ASSERT_EQ (panel()->getSenders().size(), 1u);
        panel()->sourceList.setSelectedId (1, juce::sendNotificationSync);
    }

    TarrowinProcessor* before = nullptr;
    TarrowinProcessor* after = nullptr;
    OpenEditor* window = nullptr;
};
} // namespace

TEST_F (FxGainMatchPanelTest, OpensOverTheWindowAndHidesOnClose)
{
    auto* fx = panel();
    EXPECT_TRUE (fx->isVisible());
    EXPECT_EQ (fx->getBounds(), (*window)->getLocalBounds());
    EXPECT_EQ (fx->getComponentID(), "fx-gain-match-editor");
    EXPECT_TRUE (fx->isTimerRunning());
    EXPECT_EQ (fx->getTimerInterval(), 100);
    EXPECT_EQ ((*window)->getChildren().getLast(), fx) << "in front of every other child";

    // The card keeps a 16-pixel margin on every side, is capped at 660 × 520, and is centred in
    // what remains. For a 972-wide window, cw = min(940, 660) = 660 and x = 16 + (940 - 660) / 2 =
    // 156.
    const auto w = (*window)->getWidth(), h = (*window)->getHeight();
    const auto cw = std::min (w - 32, 660), ch = std::min (h - 32, 520);
    EXPECT_EQ (fx->getCard(), juce::Rectangle<int> (16 + (w - 32 - cw) / 2, 16 + (h - 32 - ch) / 2, cw, ch));

    // Closing the panel must leave no undo step behind.
    const auto depth = undoDepth (*after);
    click (fx->closeButton, centreOf (fx->closeButton));
    EXPECT_FALSE (fx->isVisible());
    EXPECT_FALSE (fx->isTimerRunning());
    EXPECT_EQ (undoDepth (*after), depth);

    (*window)->openFxGainMatchPanel();
    // A second open reuses the same panel object instead of building a new one.
    EXPECT_EQ (panel(), fx) << "made once, shown again";
    EXPECT_TRUE (fx->isVisible());
}

TEST_F (FxGainMatchPanelTest, EnablementFollowsPlacementReadySourceAndBypass)
{
    // Inputs are mode, ready, source and bypass. Outputs are the expected enablement of the name
    // controls, of the list-like controls, of Hold, and of Capture and Match together.
    struct Case
    {
        int mode;
        bool ready, source, bypass;
        bool name, list, hold, capture;
    };

    // Mode 0 disables everything, and mode 1 enables only the name. Modes 2 and 3 enable the
    // lists, and mode 3 also enables the name. Hold needs ready, and Capture and Match need a
    // source and no bypass.
    const Case cases[] = {
        { 0, false, false, false, false, false, false, false }, { 1, true, true, false, true, false, false, false },
        { 2, false, false, false, false, true, false, false },  { 2, false, true, false, false, true, false, true },
        { 2, true, true, false, false, true, true, true },      { 2, true, true, true, false, true, true, false },
        { 3, true, true, false, true, true, true, true },       { 3, false, false, true, true, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " ready " + std::to_string (c.ready) + " source "
                      + std::to_string (c.source) + " bypass " + std::to_string (c.bypass));
        auto settings = engine().getSettings();
        settings.mode = c.mode;
        settings.ready = c.ready;
        settings.bypass = c.bypass;
        // An empty id means no source, and the list then shows id 0.
        settings.source = c.source ? before->getFxGainMatch().getSettings().id : juce::String();
        engine().setSettings (settings);
        // Settings written straight into the engine reach the controls only through refresh.
        panel()->refresh();

        auto& fx = *panel();
        EXPECT_EQ (fx.nameEditor.isEnabled(), c.name);
        EXPECT_EQ (fx.newIdButton.isEnabled(), c.name);
        for (auto* control : std::initializer_list<juce::Component*> { &fx.sourceList, &fx.responseList, &fx.gainLimit,
                                                                        &fx.alignment, &fx.resyncButton,
                                                                        &fx.bypassButton })
            EXPECT_EQ (control->isEnabled(), c.list);
        EXPECT_EQ (fx.holdButton.isEnabled(), c.hold);
        EXPECT_EQ (fx.captureButton.isEnabled(), c.capture);
        EXPECT_EQ (fx.matchButton.isEnabled(), c.capture);
        EXPECT_EQ (fx.bypassButton.getToggleState(), c.bypass);
        EXPECT_EQ (fx.sourceList.getSelectedId(), c.source ? 1 : 0);
    }
}

TEST_F (FxGainMatchPanelTest, SlidersLeaveOneUndoStepPerDragAndPerTypedValue)
{
    // Placement 2 enables the gain limit slider, which starts at 12 dB.
    selectPlacement (2);
    auto& slider = panel()->gainLimit;
    ASSERT_DOUBLE_EQ (slider.getValue(), 12.0);
    ASSERT_TRUE (slider.isEnabled());

    // The slider's track, from 12 to 20 dB in steps as a hand drags it.
    const auto y = (float) slider.getHeight() / 2.0f;
    const juce::Point<float> from ((float) slider.getPositionOfValue (12.0), y);
    const juce::Point<float> to ((float) slider.getPositionOfValue (20.0), y);
    const auto depth = undoDepth (*after);

    // The press, eight drag steps and the release form one gesture. The refresh in the middle
    // stands for a timer tick that must not split the gesture into more undo steps.
    press (slider, from);
    for (int step = 1; step <= 8; ++step)
        dragTo (slider, from, from + (to - from) * ((float) step / 8.0f));
    panel()->refresh();
    release (slider, from, to);

    // The whole drag is a single undo step that ends at 20 dB.
    EXPECT_EQ (undoDepth (*after), depth + 1);
    EXPECT_FLOAT_EQ (engine().getSettings().limitDb, 20.0f);

    OnScreen screen (**window);
    auto* box = textBoxOf (slider);
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret ("6");
    // Return commits the typed value, which reaches the engine once messages are pumped, as a
    // second undo step.
    pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (20);

    EXPECT_EQ (undoDepth (*after), depth + 2);
    EXPECT_FLOAT_EQ (engine().getSettings().limitDb, 6.0f);

    after->undo();
    EXPECT_FLOAT_EQ (engine().getSettings().limitDb, 20.0f) << "the typed value is its own step";
}

TEST_F (FxGainMatchPanelTest, AlignmentTexts)
{
    selectPlacement (2);
    OnScreen screen (**window);
    auto* box = textBoxOf (panel()->alignment);
    ASSERT_NE (box, nullptr);

    struct Case
    {
        const char* typed;
        int delayMs;
        const char* shown;
    };

    // Text containing AUTO stores -1 and shows AUTO, and text with no number stores 0. 5000 is
    // capped at 2000, and "  12.7" skips its spaces and rounds to 13.
    const Case cases[] = { { "250 ms", 250, "250 ms" }, { "xAUTOx", -1, "AUTO" }, { "abc", 0, "0 ms" },
                           { "5000", 2000, "2000 ms" }, { "  12.7", 13, "13 ms" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (20);

        EXPECT_EQ (engine().getSettings().delayMs, c.delayMs);
        EXPECT_EQ (box->getText(), juce::String (c.shown));
    }

    // delayToText truncates 12.7 to 12 and shows any negative value as AUTO, while a typed 12.7 is
    // stored as 13. textToDelay reads AUTO in any case as -1, even with a number after it.
    EXPECT_EQ (FxGainMatchEditor::delayToText (12.7), "12 ms");
    EXPECT_EQ (FxGainMatchEditor::delayToText (-0.5), "AUTO");
    EXPECT_DOUBLE_EQ (FxGainMatchEditor::textToDelay ("Auto 300"), -1.0);
}

TEST_F (FxGainMatchPanelTest, NameEditsAndButtonsWithoutUndoSteps)
{
    // Placement 3 enables the name editor.
    selectPlacement (3);
    OnScreen screen (**window);
    auto& name = panel()->nameEditor;
    name.grabKeyboardFocus();
    ASSERT_TRUE (name.hasKeyboardFocus (true));

    // setText with false sends no change message, standing in for half-finished typing that
    // refresh must leave alone while the editor has focus.
    name.setText ("Half typed", false);
    panel()->refresh();
    EXPECT_EQ (name.getText(), "Half typed") << "refresh leaves a focused name alone";

    // Return with the stored name unchanged must leave no undo step; the changed name below leaves
    // exactly one.
    name.setText (engine().getSettings().name, false);
    auto depth = undoDepth (*after);
    pressKey (name, juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (20);
    EXPECT_EQ (undoDepth (*after), depth) << "Return with the same name";

    name.setText ("Lead", false);
    pressKey (name, juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (20);
    EXPECT_EQ (undoDepth (*after), depth + 1);
    EXPECT_EQ (engine().getSettings().name, "Lead");

    depth = undoDepth (*after);
    // Re-sync must change no settings and must neither refresh the panel nor alter its status
    // line.
    const auto shownStatus = panel()->statusLine.getText();
    const auto refreshes = panel()->getRefreshCount();
    click (panel()->resyncButton, centreOf (panel()->resyncButton));
    EXPECT_EQ (undoDepth (*after), depth) << "Re-sync";
    EXPECT_EQ (panel()->getRefreshCount(), refreshes) << "Re-sync does not refresh";
    EXPECT_EQ (panel()->statusLine.getText(), shownStatus);

    // pressKey returns whether the panel used the key: Shift+Escape falls through, while plain
    // Escape closes the panel and stops its timer.
    EXPECT_FALSE (pressKey (*panel(), juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (panel()->isVisible()) << "Shift+Escape does not close";
    EXPECT_TRUE (pressKey (*panel(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel()->isVisible());
    EXPECT_FALSE (panel()->isTimerRunning());
}

TEST_F (FxGainMatchPanelTest, SourceEditsAndCapture)
{
    selectPlacement (2);
    selectSource();
    const auto beforeId = before->getFxGainMatch().getSettings().id;
    EXPECT_EQ (engine().getSettings().source, beforeId);
    // The list item shows the Before's name followed by the first six characters of its id in
    // brackets.
    EXPECT_EQ (panel()->sourceList.getItemText (0), "Vocal bus [" + beforeId.substring (0, 6) + "]");

    auto& capture = panel()->captureButton;
    ASSERT_TRUE (capture.isEnabled());
    const auto depth = undoDepth (*after);
    // Starting a capture is one undo step, and it switches the capture button's label and Hold's
    // label.
    click (capture, centreOf (capture));
    EXPECT_EQ (undoDepth (*after), depth + 1);
    EXPECT_TRUE (engine().getStatus().capturing);
    EXPECT_EQ (capture.getButtonText(), juce::String::fromUTF8 ("基準取得を中止")) << "a new instance speaks Japanese";
    EXPECT_EQ (panel()->holdButton.getButtonText(), "AUTO / RESUME");

    // A second click ends the capture and restores the capture button's other label.
    click (capture, centreOf (capture));
    EXPECT_FALSE (engine().getStatus().capturing);
    EXPECT_EQ (capture.getButtonText(), juce::String::fromUTF8 ("現在のバランスを基準に開始"));
}

// A pick from an open list reaches the panel only once the message loop comes round: the
// framework's list sends its change asynchronously. A tick of the panel's timer in between must
// not put the engine's old value back into the list, or the pick is lost.
TEST_F (FxGainMatchPanelTest, APickSurvivesATickBeforeItsChangeArrives)
{
    selectPlacement (trw::fx::modeAfter);
    panel()->refresh();
    // After placement, the Before must be the only sender, so the source pick has exactly one item
    // to land on.
    ASSERT_EQ (panel()->getSenders().size(), 1u);
    const auto beforeId = before->getFxGainMatch().getSettings().id;

    // Each case names a list, gives the id the user picks, and checks that the engine took the
    // pick.
    struct Case
    {
        const char* list;
        std::function<juce::ComboBox&()> box;
        int pickedId;
        std::function<bool()> taken;
    };

    // The response id is the speed plus one, so picking id 3 must store speed 2.
    const std::vector<Case> cases {
        { "source", [&]() -> juce::ComboBox& { return panel()->sourceList; }, 1,
          [&] { return engine().getSettings().source == beforeId; } },
        { "response", [&]() -> juce::ComboBox& { return panel()->responseList; }, 3,
          [&] { return engine().getSettings().speed == 2; } },
        { "placement", [&]() -> juce::ComboBox& { return panel()->placementList; }, trw::fx::modeBefore + 1,
          [&] { return engine().getSettings().mode == trw::fx::modeBefore; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        ASSERT_FALSE (c.taken());

        // What the list's popup does with the item the user clicked.
        c.box().setSelectedId (c.pickedId, juce::sendNotificationAsync);
        // The tick runs while the change is still queued, which is the moment the pick could be
        // overwritten.
        panel()->timerCallback();
        pumpMessages (50);

        EXPECT_TRUE (c.taken());
        // The list must still show the pick after the change has arrived.
        EXPECT_EQ (c.box().getSelectedId(), c.pickedId);
    }
}

TEST_F (FxGainMatchPanelTest, LevelAndDetailLines)
{
    panel()->refresh();
    // With nothing measured yet, the Before and After levels show as -- and FX as +0.0 dB.
    EXPECT_EQ (panel()->levelLine.getText(), "BEFORE  --     AFTER  --     FX  +0.0 dB");
    const auto id = engine().getSettings().id;
    // The detail line ends with the first six characters of the engine's id.
    EXPECT_EQ (panel()->detailLine.getText(),
               juce::String::fromUTF8 ("LUFS-S   |   0.0 s   |   遅延 0.0 ms   |   ID ") + id.substring (0, 6));
}

TEST_F (FxGainMatchPanelTest, JapaneseTextsDrawInTheJapaneseFace)
{
    auto& fx = *panel();
    // The panel's own look-and-feel, which chooses the face for each text.
    auto& lf = fx.lookAndFeel;
    fx.refresh();

    // These texts hold Japanese in a new instance, so the look-and-feel must give every one of
    // them the Japanese face.
    for (auto* label : { &fx.placementCaption, &fx.nameCaption, &fx.sourceCaption, &fx.responseCaption,
                         &fx.gainLimitCaption, &fx.alignmentCaption, &fx.helpText, &fx.detailLine })
    {
        SCOPED_TRACE (label->getText());
        EXPECT_EQ (trw::ui::faceOf (lf.getLabelFont (*label)), trw::ui::Face::japanese);
    }

    for (auto* button : { &fx.closeButton, &fx.captureButton, &fx.matchButton, &fx.resyncButton, &fx.newIdButton })
    {
        SCOPED_TRACE (button->getButtonText());
        EXPECT_EQ (trw::ui::faceOf (lf.getTextButtonFont (*button, button->getHeight())), trw::ui::Face::japanese);
    }

    // Hold's text is English, so it keeps the mono bold face even at a fixed height of 30.
    EXPECT_EQ (trw::ui::faceOf (lf.getTextButtonFont (fx.holdButton, 30)), trw::ui::Face::monoBold)
        << "English texts keep the mono face";
    EXPECT_EQ (trw::ui::faceOf (lf.getLabelFont (fx.title)), trw::ui::Face::monoBold);

    // The source list's empty text is drawn by its label.
    for (auto* child : fx.sourceList.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (trw::ui::faceOf (lf.getLabelFont (*label)), trw::ui::Face::japanese);
        }
    }

    // Renders the whole window with the panel in front and writes the image.
    const auto image = render (**window);
    writePng (image, renders, "fx-gain-match-panel-ja.png");
}

// The panel lives as long as its window: its texts follow the window's language switch (the
// settings menu's entries here), made while the panel is shown or while it is closed.
TEST_F (FxGainMatchPanelTest, TextsFollowEveryLanguageSwitchShownOrClosed)
{
    // Each pair is an English text and its Japanese counterpart; expectShownIn checks that every
    // pair shows in the chosen language.
    const std::vector<Translation> pairs {
        { "Placement", "このOSVの役割" },
        { "Before name", "基準の名前" },
        { "Before source", "接続するBefore" },
        { "Response", "追従速度" },
        { "Gain limit", "補償範囲" },
        { "Alignment", "遅延の調整" },
        { "Before sends the OSV output. After compensates its input.\nSet the reference before adjusting effects; HOLD "
          "keeps the last correction.",
          "BeforeはOSVの出力を送信、AfterはOSVの入力を補償します。\nEQ・コンプを動かす前に基準を取得。HOLDで補償を固定できます。" },
        { "Select the Before instance", "処理前のOSVを選択" },
        { "Close", "閉じる" },
        { "Keep current balance", "現在のバランスを基準に開始" },
        { "Match Before", "処理前と同じ音量" },
        { "Re-sync", "再同期" },
        { "New ID", "IDを再発行" },
    };

    // Checks one language state: the panel is visible, the translated texts, the detail line's
    // delay word, and the caption's face.
    const auto expectLanguage = [&] (bool japanese, const char* when)
    {
        SCOPED_TRACE (when);
        auto& fx = *panel();
        ASSERT_TRUE (fx.isVisible());
        expectShownIn (fx, pairs, japanese);

        EXPECT_TRUE (fx.detailLine.getText().contains (japanese ? juce::String::fromUTF8 ("遅延 ") : juce::String ("Delay ")))
            << fx.detailLine.getText();

        // The caption's face follows the language: the Japanese face, or mono regular for English.
        EXPECT_EQ (trw::ui::faceOf (fx.lookAndFeel.getLabelFont (fx.placementCaption)),
                   japanese ? trw::ui::Face::japanese : trw::ui::Face::monoRegular);
    };

    auto& editor = **window;
    ASSERT_EQ (after->tooltipLang.load(), 1) << "a new instance speaks Japanese";
    expectLanguage (true, "opened in Japanese");

    chooseFromSettingsMenu (editor, "English");
    expectLanguage (false, "switched to English while shown");
    writePng (render (editor), renders, "fx-gain-match-panel-switched-to-english.png");

    chooseFromSettingsMenu (editor, "Japanese");
    expectLanguage (true, "switched back to Japanese while shown");

    // Closed, switched, opened again: the path, in both directions.
    for (const auto& [entry, japanese] : { std::pair<const char*, bool> { "English", false }, { "Japanese", true } })
    {
        // Each pass closes the panel, switches the language from the menu while it is hidden, and
        // reopens it; the texts must follow the switch made while hidden.
        click (panel()->closeButton, centreOf (panel()->closeButton));
        ASSERT_FALSE (panel()->isVisible());
        chooseFromSettingsMenu (editor, entry);
        editor.openFxGainMatchPanel();
        expectLanguage (japanese, japanese ? "closed, switched to Japanese, opened" : "closed, switched to English, opened");
    }
}

TEST_F (FxGainMatchPanelTest, AQuietTickRepaintsNothing)
{
    selectPlacement (3);
    selectSource();
    // Ten ticks first, so anything the early ticks change has settled before counting begins.
    for (int i = 0; i < 10; ++i)
        panel()->timerCallback();

    // The panel and every descendant get a RepaintCounter as their cached image, and each count
    // must stay at 0 through the ticks below.
    auto components = descendants (*panel());
    components.push_back (panel());
    std::vector<int> counts (components.size(), 0);
    for (size_t i = 0; i < components.size(); ++i)
        components[i]->setCachedComponentImage (new RepaintCounter (counts[i]));
    // Zeroed after the counters are installed, so only repaints caused by the ticks are counted.
    std::fill (counts.begin(), counts.end(), 0);

    // Ten ticks cover two rebuilds of the source list.
    for (int i = 0; i < 10; ++i)
        panel()->timerCallback();

    // Any nonzero count names the component that repainted, by its id and its type.
    for (size_t i = 0; i < components.size(); ++i)
        EXPECT_EQ (counts[i], 0) << components[i]->getComponentID() << " " << typeid (*components[i]).name();

    // Taking a counter away repaints its component, so the checks come first.
    for (auto* component : components)
        component->setCachedComponentImage (nullptr);
}
