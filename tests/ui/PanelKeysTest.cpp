#include "helpers/ToneRig.h"
#include "plugin/ToneMatchState.h"
#include "plugin/vst3/ClickFocus.h"
#include "ui/EditorFixture.h"
#include "ui/panels/CustomWeightedRmsEditor.h"
#include "ui/panels/FxGainMatchEditor.h"
#include "ui/panels/ToneMatchEditor.h"

#include <functional>
#include <string>
#include <vector>

// Keys in the panels laid over the window, pressed as a user presses them between clicks and
// during drags: the arrow keys move only the control that shows the keyboard focus mark and that
// the user clicked or tabbed to; an open list's keys only move its highlight; Escape during any
// drag puts back what the press found and leaves no undo step. Mouse and keys go through the
// window's peer, so the framework moves the focus and routes the keys as it does on a desktop.
using namespace editortest;

namespace
{
const juce::KeyPress up { juce::KeyPress::upKey };
const juce::KeyPress left { juce::KeyPress::leftKey };
const juce::KeyPress right { juce::KeyPress::rightKey };
const juce::KeyPress escape { juce::KeyPress::escapeKey };
const juce::KeyPress tab { juce::KeyPress::tabKey };

// The pointer and the keyboard as the window system hands them to a window on the screen.
class Desk
{
public:
    explicit Desk (juce::Component& window) : top (window) {}

    void press (juce::Component& target, juce::Point<float> at) { send (target, at, leftButton, 1000); }
    // A move with the button held, as the framework's drags come.
    void dragTo (juce::Component& target, juce::Point<float> at)
    {
        send (target, at, leftButton, 20);
        pumpMessages (5);
    }
    void release (juce::Component& target, juce::Point<float> at) { send (target, at, {}, 20); }

    void click (juce::Component& target, juce::Point<float> at)
    {
        press (target, at);
        release (target, at);
    }

    void click (juce::Component& target) { click (target, centreOf (target)); }

    // How a drag's mouse events reach its target: through the window's peer, or straight into
    // the target's handlers for drags a test process without a screen cannot make through the
    // peer (those that free the pointer from the screen's edges). Escape goes through the peer.
    enum class Route
    {
        peer,
        handlers
    };

    // A press, moves of `step` pixels, Escape, more moves, the release. `moved` checks the
    // drag's effect before Escape. True when the window used the Escape.
    bool dragWithEscape (juce::Component& target, juce::Point<float> from, juce::Point<float> step,
                         const std::function<void()>& moved, Route route = Route::peer)
    {
        const auto move = [&] (juce::Point<float> at)
        {
            if (route == Route::peer)
                dragTo (target, at);
            else
                editortest::dragTo (target, from, at);
        };

        if (route == Route::peer)
            press (target, from);
        else
            editortest::press (target, from);

        auto at = from;
        for (int i = 0; i < 6; ++i)
            move (at += step);
        moved();
        const auto used = key (escape);
        for (int i = 0; i < 4; ++i)
            move (at += step);

        if (route == Route::peer)
            release (target, at);
        else
            editortest::release (target, from, at);

        pumpMessages (20);
        return used;
    }

    bool key (const juce::KeyPress& key)
    {
        const auto used = keyAlone (key);
        pumpMessages (20);
        return used;
    }

    // A key with no message loop after it: an open list of a test process, which never has the
    // screen's focus, closes itself at the first tick of its timer.
    bool keyAlone (const juce::KeyPress& key) { return top.getPeer()->handleKeyPress (key); }

private:
    void send (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons, int millisecondsLater)
    {
        // Presses a second apart: never taken for a double-click.
        time += millisecondsLater;
        top.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                         top.getLocalPoint (&target, at), buttons,
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& top;
    juce::int64 time = juce::Time::currentTimeMillis();
};

juce::String focusedName()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr ? juce::String ("nothing") : juce::String (typeid (*focused).name()) + " " + focused->getComponentID();
}

// Typing into a field of a panel over all it shows, ended by Return as users end it.
void typeInto (Desk& desk, juce::Label& field, const juce::String& text)
{
    field.showEditor();
    ASSERT_NE (field.getCurrentTextEditor(), nullptr);
    desk.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    for (auto c : text)
        desk.key (juce::KeyPress ((int) c, 0, c));
    desk.key (juce::KeyPress (juce::KeyPress::returnKey, 0, '\r'));
}

// The last thing the user did in an open panel before Escape.
struct LastStep
{
    const char* name;
    std::function<void()> act;
};

// Escape closes the panel whatever the user did last in it: also after a field's Return the panel
// holds the keyboard, which a host then leaves with the window.
void expectEscapeCloses (Desk& desk, juce::Component& window, juce::Component& panel, const std::function<void()>& open,
                         const std::vector<LastStep>& steps)
{
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String ("Escape after ") + step.name);
        open();
        pumpMessages (20);
        ASSERT_TRUE (panel.isVisible());
        step.act();

        EXPECT_TRUE (trw::keyboardBelongsToView (window, juce::Component::getCurrentlyFocusedComponent()))
            << "the keyboard goes back to the host; focus on " << focusedName();
        EXPECT_TRUE (desk.key (escape));
        EXPECT_FALSE (panel.isVisible()) << "focus on " << focusedName();
    }
}

// A display for the lists: a menu lays itself out on the display under it, and a test process
// sees none.
class ScreenForLists
{
public:
    ScreenForLists()
    {
        if (! displays().displays.isEmpty())
            return;

        juce::Displays::Display display;
        display.isMain = true;
        display.totalArea = display.userArea = { 0, 0, 1920, 1080 };
        display.scale = 1.0;
        display.dpi = 96.0;
        displays().displays.add (display);
        added = true;
    }

    ~ScreenForLists()
    {
        if (added)
            displays().displays.clear();
    }

private:
    static juce::Displays& displays() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }

    bool added = false;
};

// An open list as its combo box opens it, shown inside the window (a test process has no
// screen for a menu window of its own), with the box's own handling of the pick.
void openList (juce::ComboBox& box, juce::Component& window)
{
    juce::Label* text = nullptr;
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            text = label;
    ASSERT_NE (text, nullptr);

    auto menu = *box.getRootMenu();
    menu.setLookAndFeel (&box.getLookAndFeel());
    const juce::Component::SafePointer<juce::ComboBox> safeBox (&box);
    menu.showMenuAsync (box.getLookAndFeel().getOptionsForComboBoxPopupMenu (box, *text).withParentComponent (&window),
                        [safeBox] (int result)
                        {
                            if (safeBox != nullptr && result != 0)
                                safeBox->setSelectedId (result);
                        });
}

bool listOpen()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}

// Left and Right in the open list, then Escape: what the test reads stays as it was.
template <typename Read>
void expectListKeysChangeNothing (Desk& desk, juce::ComboBox& box, juce::Component& window, Read read)
{
    const ScreenForLists screen;
    const auto before = read();
    const auto shown = box.getSelectedId();
    openList (box, window);
    ASSERT_TRUE (listOpen());

    for (const auto& key : { right, right, left, right })
    {
        desk.keyAlone (key);
        EXPECT_TRUE (listOpen()) << "the list stays open";
        EXPECT_EQ (box.getSelectedId(), shown) << "a key in the open list changed the value behind it";
    }

    desk.keyAlone (escape);
    pumpMessages (50);
    EXPECT_FALSE (listOpen()) << "Escape closes the list";
    EXPECT_EQ (read(), before) << "Escape keeps the value of the opening";
    EXPECT_EQ (box.getSelectedId(), shown);
}
} // namespace

//==================================================================================================
class PanelKeys : public EditorTest
{
};

// An After's window, with a Before in the same process to take its level from, and its FX Gain
// Match panel opened.
class PanelKeysFx : public EditorTest
{
protected:
    void SetUp() override
    {
        auto& before = scene.add (0);
        after = &scene.add (0);
        before.getFxGainMatch().setMode (trw::fx::modeBefore);
        scene.run();
        shown = &open (*after);
        screen = std::make_unique<OnScreen> (**shown);
        (*shown)->openFxGainMatchPanel();
    }

    void TearDown() override
    {
        screen.reset();
        EditorTest::TearDown();
    }

    TarrowinProcessor* after = nullptr;
    OpenEditor* shown = nullptr;
    std::unique_ptr<OnScreen> screen;
};

TEST_F (PanelKeysFx, FxGainMatchPanel)
{
    auto& window = *shown;
    auto& fx = *window->fxPanel;
    fx.placementList.setSelectedId (trw::fx::modeAfter + 1, juce::sendNotificationSync);
    pumpMessages (20);
    Desk desk (*window);
    auto& engine = after->getFxGainMatch();
    const auto limit = [&] { return engine.getSettings().limitDb; };
    auto& slider = fx.gainLimit;

    struct Case
    {
        const char* name;
        std::function<void()> act;
        bool arrowsMoveTheLimit;
    };

    const Case cases[] = {
        { "a click on the card behind the controls", [&] { desk.click (fx.content, { 300.0f, 264.0f }); }, false },
        { "a click on the title", [&] { desk.click (fx.title); }, false },
        // Buttons take no keys: the keys stay where the click before left them.
        { "a click on the card, then on Re-sync",
          [&]
          {
              desk.click (fx.content, { 300.0f, 264.0f });
              desk.click (fx.resyncButton);
          },
          false },
        { "a click on the card, then on FX BYPASS",
          [&]
          {
              desk.click (fx.content, { 300.0f, 264.0f });
              desk.click (fx.bypassButton);
          },
          false },
        { "a click on the Gain limit slider where it stands",
          [&] { desk.click (slider, { (float) slider.getPositionOfValue (slider.getValue()), 14.0f }); }, true },
        { "Tab from the panel to the Gain limit slider",
          [&]
          {
              fx.grabKeyboardFocus();
              desk.key (tab);
          },
          true },
        { "a press on the Gain limit box that slides off before the release",
          [&]
          {
              auto* box = textBoxOf (slider);
              desk.press (*box, { 10.0f, 14.0f });
              desk.dragTo (*box, { 40.0f, 14.0f });
              desk.release (*box, { 40.0f, 14.0f });
              ASSERT_EQ (box->getCurrentTextEditor(), nullptr);
          },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fx.grabKeyboardFocus();
        engine.setLimitDb (12.0f);
        fx.refresh();
        c.act();
        const auto limitBefore = limit();
        const auto depth = undoDepth (*after);

        EXPECT_EQ (focusMarkShown (*window, slider, c.arrowsMoveTheLimit ? "panel-keys-fx-mark.png" : ""), c.arrowsMoveTheLimit)
            << "focus on " << focusedName();
        desk.key (up);
        desk.key (up);
        EXPECT_EQ (limit(), limitBefore + (c.arrowsMoveTheLimit ? 2.0f : 0.0f)) << "focus on " << focusedName();
        EXPECT_EQ (undoDepth (*after), depth + (c.arrowsMoveTheLimit ? 2u : 0u));
    }

    {
        SCOPED_TRACE ("the Placement list: its keys only move its highlight");
        expectListKeysChangeNothing (desk, fx.placementList, *window, [&] { return engine.getSettings().mode; });
        EXPECT_EQ (after->getFxGainMatch().getSettings().mode, trw::fx::modeAfter);
    }

    // A step to redo, which a cancelled drag must leave too.
    engine.setLimitDb (12.0f);
    engine.setDelayMs (-1);
    fx.refresh();
    after->pushUndoSnapshot();
    engine.setBypass (true);
    after->undo();
    ASSERT_TRUE (after->canRedo());

    struct Drag
    {
        const char* name;
        juce::Slider& slider;
    };

    for (const auto& drag : { Drag { "Gain limit", fx.gainLimit }, Drag { "Alignment", fx.alignment } })
    {
        SCOPED_TRACE (juce::String ("Escape during a drag of ") + drag.name);
        window->openFxGainMatchPanel();
        fx.refresh();
        const auto settings = engine.getSettings();
        const auto depth = undoDepth (*after);
        const auto from = juce::Point<float> ((float) drag.slider.getPositionOfValue (drag.slider.getValue()), 14.0f);

        desk.dragWithEscape (drag.slider, from, { 12.0f, 0.0f }, [&]
                             {
                                 EXPECT_TRUE (engine.getSettings().limitDb != settings.limitDb
                                              || engine.getSettings().delayMs != settings.delayMs)
                                     << "the drag moved the value";
                             });

        EXPECT_EQ (engine.getSettings().limitDb, settings.limitDb);
        EXPECT_EQ (engine.getSettings().delayMs, settings.delayMs);
        EXPECT_EQ (fx.gainLimit.getValue(), settings.limitDb) << "the sliders show it";
        EXPECT_EQ (fx.alignment.getValue(), settings.delayMs);
        EXPECT_EQ (undoDepth (*after), depth) << "no undo step";
        EXPECT_TRUE (after->canRedo()) << "the redo step stays";
        EXPECT_TRUE (fx.isVisible()) << "Escape during a drag leaves the panel open";
    }

    expectEscapeCloses (desk, *window, fx, [&] { window->openFxGainMatchPanel(); },
                        { { "nothing", [] {} },
                          { "Return in the Gain limit box",
                            [&]
                            {
                                typeInto (desk, *textBoxOf (fx.gainLimit), "9");
                                EXPECT_EQ (limit(), 9.0f);
                            } },
                          { "Return in the Alignment box", [&] { typeInto (desk, *textBoxOf (fx.alignment), "20"); } } });
}

TEST_F (PanelKeys, CustomWeightedRmsPanel)
{
    auto& shown = scene.add (roleInst);
    shown.tooltipLang = 0;
    auto& window = open (shown);
    OnScreen screen (*window);
    window->openCustomWeightedRmsPanel();
    auto& panel = *window->customRmsPanel;
    Desk desk (*window);

    // The applied curve is the standard one: a high pass at 38.135 Hz, which the FREQ field's
    // 1 Hz step cannot show exactly.
    ASSERT_EQ (shown.getCustomWeighting(), trw::weighting::standardKBands());
    const auto presetOfOpening = panel.presetId;
    ASSERT_NE (presetOfOpening, 0) << "the preset shows";

    const auto nodeOf = [&] (int band) { return panel.graph.nodePosition (band, panel.graph.plotArea()); };

    {
        SCOPED_TRACE ("arrows after a click that took no control, a drag of FREQ, a click on a node");
        panel.selectBand (0);
        desk.click (panel, { 200.0f, 20.0f });
        const auto curve = panel.pendingBands;
        desk.key (up);
        desk.key (right);
        EXPECT_EQ (panel.pendingBands, curve) << "focus on " << focusedName();

        auto& freq = panel.frequencyField.slider;
        const auto at = centreOf (freq);
        press (freq, at);
        dragTo (freq, at, at.translated (0.0f, -6.0f));
        dragTo (freq, at, at.translated (0.0f, -12.0f));
        release (freq, at, at.translated (0.0f, -12.0f));
        const auto dragged = panel.pendingBands.bands[0].frequencyHz;
        EXPECT_TRUE (focusMarkShown (*window, freq, "panel-keys-cwrms-field-mark.png")) << "focus on " << focusedName();
        desk.key (up);
        EXPECT_EQ (panel.pendingBands.bands[0].frequencyHz, dragged + 1.0);

        press (panel.graph, nodeOf (4));
        release (panel.graph, nodeOf (4), nodeOf (4));
        EXPECT_TRUE (focusMarkShown (*window, panel.graph, "panel-keys-cwrms-graph-mark.png")) << "focus on " << focusedName();
        EXPECT_FALSE (focusMarkShown (*window, freq));
        const auto hz = panel.pendingBands.bands[4].frequencyHz;
        desk.key (right);
        EXPECT_NEAR (panel.pendingBands.bands[4].frequencyHz, hz * 1.01, 1.0e-6);
    }

    window->openCustomWeightedRmsPanel();
    ASSERT_EQ (panel.presetId, presetOfOpening);

    {
        SCOPED_TRACE ("the band type list of band 1: its keys only move its highlight");
        panel.selectBand (0);
        expectListKeysChangeNothing (desk, panel.typeBox, *window, [&]
                                     { return juce::String (panel.pendingBands.bands[0].type) + " " + juce::String (panel.presetId); });
        EXPECT_EQ (panel.pendingBands, shown.getCustomWeighting());
    }

    struct Drag
    {
        const char* name;
        int band;
        juce::Component& target;
        std::function<juce::Point<float>()> from;
        juce::Point<float> step;
    };

    const auto fieldCentre = [] (CustomWeightedRmsEditor::ScrubField& field)
    { return [&field] { return centreOf (field.slider); }; };

    const Drag drags[] = {
        { "FREQ", 0, panel.frequencyField.slider, fieldCentre (panel.frequencyField), { 0.0f, -7.0f } },
        { "Q", 0, panel.qField.slider, fieldCentre (panel.qField), { 0.0f, 7.0f } },
        { "GAIN", 4, panel.gainField.slider, fieldCentre (panel.gainField), { 0.0f, -7.0f } },
        { "a node", 4, panel.graph, [&] { return nodeOf (4); }, { -9.0f, 5.0f } },
    };

    for (const auto& drag : drags)
    {
        SCOPED_TRACE (juce::String ("Escape during a drag of ") + drag.name);
        window->openCustomWeightedRmsPanel();
        panel.selectBand (drag.band);
        const auto curve = panel.pendingBands;
        const auto from = drag.from();

        EXPECT_TRUE (desk.dragWithEscape (drag.target, from, drag.step,
                                          [&] { EXPECT_NE (panel.pendingBands, curve) << "the drag moved the band"; },
                                          Desk::Route::handlers))
            << "Escape goes to the panel";

        EXPECT_EQ (panel.pendingBands, curve) << "the curve of the press, to the last digit";
        EXPECT_EQ (panel.presetId, presetOfOpening) << "the preset of the press";
        EXPECT_EQ (panel.presetBox.getSelectedId(), presetOfOpening);
        EXPECT_FALSE (panel.hasPendingChanges());
        EXPECT_FALSE (panel.applyButton.isEnabled()) << "nothing to apply";
        EXPECT_FALSE (panel.frequencyField.isTyping() || panel.gainField.isTyping() || panel.qField.isTyping());
        EXPECT_TRUE (panel.isVisible()) << "Escape during a drag leaves the panel open";
    }

    panel.requestApply();
    pumpMessages (20);
    EXPECT_EQ (shown.getCustomWeighting(), trw::weighting::standardKBands()) << "Apply stores the curve of the presses";

    expectEscapeCloses (desk, *window, panel, [&] { window->openCustomWeightedRmsPanel(); },
                        { { "nothing", [] {} },
                          { "Return in the FREQ field",
                            [&]
                            {
                                panel.selectBand (0);
                                typeInto (desk, panel.frequencyField.valueField, "50");
                                EXPECT_EQ (panel.pendingBands.bands[0].frequencyHz, 50.0);
                            } } });
}

//==================================================================================================
namespace
{
class PanelKeysTone : public EditorTest
{
protected:
    // The VOCAL's window on the screen's stand-in, with its Tone Match panel open, once the test's
    // sections are learned.
    ToneMatchEditor* openPanel()
    {
        shown = &open (rig.vocal);
        screen = std::make_unique<OnScreen> (**shown);
        (*shown)->openToneMatchPanel();
        return (*shown)->tonePanel.get();
    }

    void TearDown() override
    {
        screen.reset();
        EditorTest::TearDown();
    }

    testrig::ToneRig rig;
    OpenEditor* shown = nullptr;
    std::unique_ptr<OnScreen> screen;
};
} // namespace

TEST_F (PanelKeysTone, ToneMatchPanel)
{
    rig.learnFlatAndTilted();
    auto* opened = openPanel();
    ASSERT_NE (opened, nullptr);
    auto& panel = *opened;
    auto& window = *shown;
    Desk desk (*window);
    pumpMessages (20);
    // What a user's pause gives: what the last step posted, then the panel's tick, which takes in
    // the processor's changes and refits, run here rather than left to its timer.
    const auto pause = [&]
    {
        pumpMessages (20);
        panel.timerCallback();
    };

    for (const auto* id : { "tone-strength", "tone-frequency", "tone-tilt", "tone-fit-range" })
        ASSERT_NE (findById<juce::Slider> (panel, id), nullptr) << id;
    auto& strength = *findById<juce::Slider> (panel, "tone-strength");
    auto& pivot = *findById<juce::Slider> (panel, "tone-frequency");
    auto& tilt = *findById<juce::Slider> (panel, "tone-tilt");
    auto& range = *findById<juce::Slider> (panel, "tone-fit-range");
    const auto settings = [&] { return rig.vocal.getToneMatchSettings(); };
    const auto knobAt = [] (juce::Slider& knob) { return juce::Point<float> ((float) knob.getWidth() / 2.0f, 24.0f); };
    const auto remeasureMarks = [&]
    {
        juce::String marks;
        for (int s = 0; s < 16; ++s)
            marks << (rig.vocal.getSection (s).toneNeedsRemeasure.load() ? "R" : "-")
                  << (rig.vocal.getSection (s).toneGainMatched.load() ? "M" : "-");
        return marks;
    };

    {
        SCOPED_TRACE ("arrows after a click on a caption, on the FIT RANGE, then on the SCALE knob");
        auto* caption = panel.getComponentAt (panel.getLocalPoint (&strength, juce::Point<int> (20, -10)));
        ASSERT_NE (caption, nullptr);
        desk.click (*caption, { 5.0f, 5.0f });
        const auto before = settings();
        desk.key (up);
        desk.key (up);
        EXPECT_TRUE (sameToneMatchState (settings(), before)) << "focus on " << focusedName();
        EXPECT_FALSE (focusMarkShown (*window, strength));

        // Two thumbs leave no value for the keys to step.
        desk.click (range, { range.getPositionOfValue (range.getMaxValue()), 17.0f });
        pause();
        const auto clicked = settings();
        desk.key (up);
        desk.key (right);
        EXPECT_TRUE (sameToneMatchState (settings(), clicked)) << "focus on " << focusedName();
        EXPECT_FALSE (focusMarkShown (*window, range));

        desk.click (strength, knobAt (strength));
        EXPECT_TRUE (focusMarkShown (*window, strength, "panel-keys-tone-mark.png")) << "focus on " << focusedName();
        const auto value = strength.getValue();
        desk.key (up);
        EXPECT_EQ (strength.getValue(), value + 1.0);
        EXPECT_NEAR (settings().sectionStrength[0], (float) (value + 1.0) * 0.01f, 1.0e-6f);
    }

    // A step to redo, which a cancelled drag must leave too.
    rig.vocal.pushUndoSnapshot();
    rig.vocal.undo();
    ASSERT_TRUE (rig.vocal.canRedo());

    struct Drag
    {
        const char* name;
        juce::Slider& target;
        std::function<juce::Point<float>()> from;
        juce::Point<float> step;
        // The tilt knob's drag frees the pointer from the screen's edges, which a test process
        // without a screen cannot do: its events go straight to its handlers, and Escape to
        // whatever holds the keys.
        bool handlersOnly = false;
    };

    const Drag drags[] = {
        { "SCALE", strength, [&] { return knobAt (strength); }, { 0.0f, -6.0f } },
        { "FREQ", pivot, [&] { return knobAt (pivot); }, { 0.0f, -6.0f } },
        { "TILT", tilt, [&] { return knobAt (tilt); }, { 6.0f, -6.0f }, true },
        { "a FIT RANGE thumb", range, [&] { return juce::Point<float> (range.getPositionOfValue (range.getMinValue()), 17.0f); }, { 8.0f, 0.0f } },
        { "the FIT RANGE between its thumbs", range,
          [&] { return juce::Point<float> ((range.getPositionOfValue (range.getMinValue()) + range.getPositionOfValue (range.getMaxValue())) / 2.0f, 17.0f); },
          { -8.0f, 0.0f } },
    };

    for (const auto& drag : drags)
    {
        SCOPED_TRACE (juce::String ("Escape during a drag of ") + drag.name);
        if (! panel.isVisible())
            window->openToneMatchPanel();
        pause();
        const auto before = settings();
        const auto model = panel.getModel();
        const auto marks = remeasureMarks();
        const auto depth = undoDepth (rig.vocal);

        if (drag.handlersOnly)
        {
            desk.dragWithEscape (drag.target, drag.from(), drag.step,
                                 [&] { EXPECT_FALSE (sameToneMatchState (settings(), before)) << "the drag moved the tilt"; },
                                 Desk::Route::handlers);
        }
        else
        {
            desk.dragWithEscape (drag.target, drag.from(), drag.step, [&]
                                 {
                                     EXPECT_FALSE (sameToneMatchState (settings(), before) && sameToneMatchState (panel.getModel(), model))
                                         << "the drag moved the value";
                                 });
        }

        EXPECT_TRUE (sameToneMatchState (settings(), before)) << "what the processor applies";
        EXPECT_TRUE (sameToneMatchState (panel.getModel(), model)) << "what the panel shows";
        EXPECT_EQ (remeasureMarks(), marks) << "no section waits for a new Learn pass";
        EXPECT_EQ (undoDepth (rig.vocal), depth) << "no undo step";
        EXPECT_TRUE (rig.vocal.canRedo()) << "the redo step stays";
        EXPECT_TRUE (panel.isVisible()) << "Escape during a drag leaves the panel open";
    }

    {
        SCOPED_TRACE ("Escape during a drag of the tilt's pivot handle in the chart");
        if (! panel.isVisible())
            window->openToneMatchPanel();
        pause();
        window.tick();
        auto& chart = window->spectrumChart;
        ASSERT_TRUE (chart.pivotHandleEnabled());
        const auto before = settings();
        const auto marks = remeasureMarks();
        const auto depth = undoDepth (rig.vocal);

        const auto handle = chart.pivotHandleCentre();
        auto at = handle;
        press (chart, handle);
        for (int i = 0; i < 6; ++i)
            dragTo (chart, handle, at += juce::Point<float> (0.0f, -4.0f));
        EXPECT_FALSE (sameToneMatchState (settings(), before)) << "the drag moved the tilt";
        desk.key (escape);
        for (int i = 0; i < 4; ++i)
            dragTo (chart, handle, at += juce::Point<float> (0.0f, -4.0f));
        const auto up = mouseEvent (chart, at, leftButton, handle, true);
        chart.mouseUp (up);
        panel.gestureEndListener().mouseUp (up);

        EXPECT_TRUE (sameToneMatchState (settings(), before));
        EXPECT_EQ (remeasureMarks(), marks);
        EXPECT_EQ (undoDepth (rig.vocal), depth);
        EXPECT_TRUE (panel.isVisible());
    }

    expectEscapeCloses (desk, *window, panel, [&] { window->openToneMatchPanel(); },
                        { { "nothing", [] {} },
                          { "Return in the strength knob's box",
                            [&]
                            {
                                typeInto (desk, *textBoxOf (strength), "40");
                                EXPECT_EQ (strength.getValue(), 40.0);
                            } } });
}


//==================================================================================================
// Tab and Shift+Tab in a panel, 1 to 8 of them from whatever the user clicked in it: the focus
// goes only to a control of the panel that is shown and enabled and shows that it holds the keys,
// and Escape still closes the panel, at once or after closing the text box Tab opened.
namespace
{
const juce::KeyPress shiftTab { juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0 };

// A text box shows its caret; any other control the focus mark, its slider's for a slider's
// text box.
bool showsItHoldsTheKeys (juce::Component& window, juce::Component& focused)
{
    if (auto* field = dynamic_cast<juce::TextEditor*> (&focused))
        return field->isCaretVisible() && ! field->isReadOnly();

    auto* slider = dynamic_cast<juce::Slider*> (focused.getParentComponent());
    return focusMarkShown (window, slider != nullptr ? *slider : focused);
}

// A click as the user makes it. The clicks through the window's peer are those whose mouse
// cursor stays the arrow: a test process without a screen has no window to set another one on.
// The others go into the control's handlers, and into a text box as its click opens it.
struct PanelClick
{
    const char* name;
    std::function<void()> act;
};

// `overThePanel` tells whether the panel shows something over itself that Escape closes first.
void expectTabsStayInThePanel (Desk& desk, juce::Component& window, juce::Component& panel,
                               const std::function<void()>& open, const std::vector<PanelClick>& clicks,
                               const std::function<bool()>& overThePanel = {})
{
    for (const auto& click : clicks)
        for (const auto& key : { tab, shiftTab })
            for (int count = 1; count <= 8; ++count)
            {
                SCOPED_TRACE (juce::String (click.name) + ", then " + juce::String (count) + " x "
                              + (key.getModifiers().isShiftDown() ? "Shift+Tab" : "Tab"));
                open();
                runPostedMessages();
                ASSERT_TRUE (panel.isVisible());
                click.act();

                for (int i = 0; i < count; ++i)
                {
                    desk.keyAlone (key);
                    runPostedMessages();
                }

                auto* focused = juce::Component::getCurrentlyFocusedComponent();
                ASSERT_NE (focused, nullptr);
                EXPECT_TRUE (panel.isParentOf (focused)) << "a control of the panel; focus on " << focusedName();
                EXPECT_TRUE (focused->isShowing() && focused->isEnabled()) << focusedName();
                EXPECT_FALSE (panel.getLocalArea (focused, focused->getLocalBounds()).getIntersection (panel.getLocalBounds()).isEmpty())
                    << focusedName();
                EXPECT_TRUE (showsItHoldsTheKeys (window, *focused)) << focusedName();

                // Escape first closes a text box Tab opened, and what the panel shows over itself.
                const auto escapes = 1 + (dynamic_cast<juce::TextEditor*> (focused) != nullptr ? 1 : 0)
                                     + (overThePanel != nullptr && overThePanel() ? 1 : 0);
                for (int i = 0; i < escapes && panel.isVisible(); ++i)
                    EXPECT_TRUE (desk.key (escape)) << "the window uses Escape " << i + 1;
                EXPECT_FALSE (panel.isVisible()) << "Escape closes the panel; focus on " << focusedName();
            }
}
} // namespace

TEST_F (PanelKeysFx, TabGoesRoundTheFxGainMatchPanelsShownControls)
{
    auto& window = *shown;
    auto& fx = *window->fxPanel;
    Desk desk (*window);
    const auto open = [&] { window->openFxGainMatchPanel(); };
    const auto where = [] (juce::Slider& slider) { return juce::Point<float> ((float) slider.getPositionOfValue (slider.getValue()), 14.0f); };

    SCOPED_TRACE ("an After");
    fx.placementList.setSelectedId (trw::fx::modeAfter + 1, juce::sendNotificationSync);
    expectTabsStayInThePanel (desk, *window, fx, open,
                              { { "a click on the card", [&] { desk.click (fx.content, { 300.0f, 264.0f }); } },
                                { "a click on the title", [&] { desk.click (fx.title); } },
                                { "a click on the Gain limit slider", [&] { desk.click (fx.gainLimit, where (fx.gainLimit)); } },
                                { "a click into the Alignment box", [&] { textBoxOf (fx.alignment)->showEditor(); } },
                                { "a click on FX BYPASS and back",
                                  [&]
                                  {
                                      desk.click (fx.bypassButton);
                                      desk.click (fx.bypassButton);
                                  } } });

    SCOPED_TRACE ("a Before");
    fx.placementList.setSelectedId (trw::fx::modeBefore + 1, juce::sendNotificationSync);
    ASSERT_TRUE (fx.nameEditor.isEnabled());
    ASSERT_FALSE (fx.gainLimit.isEnabled());
    expectTabsStayInThePanel (desk, *window, fx, open,
                              { { "a click on the card", [&] { desk.click (fx.content, { 300.0f, 264.0f }); } },
                                { "a click into the Before name", [&] { fx.nameEditor.grabKeyboardFocus(); } } });
}

TEST_F (PanelKeys, TabGoesRoundTheCustomWeightedRmsPanelsShownControls)
{
    auto& shown = scene.add (roleInst);
    auto& window = open (shown);
    OnScreen screen (*window);
    window->openCustomWeightedRmsPanel();
    auto& panel = *window->customRmsPanel;
    Desk desk (*window);
    const auto node = [&] (int band) { return panel.graph.nodePosition (band, panel.graph.plotArea()); };

    expectTabsStayInThePanel (desk, *window, panel, [&] { window->openCustomWeightedRmsPanel(); },
                              { { "a click on the graph", [&] { desk.click (panel.graph, { 30.0f, 30.0f }); } },
                                { "a click on a node of the graph", [&] { click (panel.graph, node (2)); } },
                                { "a click on the panel's header", [&] { desk.click (panel, { 200.0f, 20.0f }); } },
                                { "a click on FREQ", [&] { click (panel.frequencyField.slider, centreOf (panel.frequencyField.slider)); } },
                                { "a click into the Q box", [&] { panel.qField.valueField.showEditor(); } },
                                { "a click on band 5", [&] { desk.click (panel.bandPills[4]); } },
                                { "a click that opens the save panel", [&] { click (panel.saveOpenButton, centreOf (panel.saveOpenButton)); } } },
                              [&] { return panel.savePanel.isVisible(); });
}

TEST_F (PanelKeysTone, TabGoesRoundTheToneMatchPanelsShownControls)
{
    // One Learn: the section's own fit is off, and its tilt, pivot and power are greyed.
    rig.useTilt (0.0f);
    rig.learn (0, 3.0);
    auto* opened = openPanel();
    ASSERT_NE (opened, nullptr);
    auto& panel = *opened;
    auto& window = *shown;
    Desk desk (*window);
    auto& strength = *findById<juce::Slider> (panel, "tone-strength");
    auto& tilt = *findById<juce::Slider> (panel, "tone-tilt");
    auto& range = *findById<juce::Slider> (panel, "tone-fit-range");
    auto& low = *findById<juce::Label> (panel, "tone-low");
    ASSERT_FALSE (tilt.isEnabled());
    const auto knobAt = [] (juce::Slider& knob) { return juce::Point<float> ((float) knob.getWidth() / 2.0f, 24.0f); };

    expectTabsStayInThePanel (desk, *window, panel, [&] { window->openToneMatchPanel(); },
                              { { "a click on the greyed TILT knob", [&] { desk.click (tilt, knobAt (tilt)); } },
                                { "a click on the SCALE knob", [&] { desk.click (strength, knobAt (strength)); } },
                                { "a click on the FIT RANGE", [&] { desk.click (range, { range.getPositionOfValue (range.getMaxValue()), 17.0f }); } },
                                { "a click into the low frequency", [&] { low.showEditor(); } },
                                { "a click on the title", [&] { desk.click (panel, { 200.0f, 8.0f }); } } });

    {
        SCOPED_TRACE ("while the VOCAL learns no control takes keys, and Tab leaves them with the panel");
        window->openToneMatchPanel();
        rig.vocal.toggleLearn();
        rig.run (2);
        panel.timerCallback();
        ASSERT_FALSE (strength.isEnabled() || range.isEnabled() || low.isEnabled());
        desk.click (panel, { 200.0f, 8.0f });
        for (const auto& key : { tab, shiftTab, tab })
            desk.key (key);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &panel) << focusedName();
        EXPECT_TRUE (desk.key (escape));
        EXPECT_FALSE (panel.isVisible());
        rig.vocal.toggleLearn();
    }
}

//==================================================================================================
// A slider that takes the arrow keys after a click shows the focus mark while it has them, in the
// popups and the Loudness Keep panel as in the panels above.
TEST_F (PanelKeys, ASliderTheArrowKeysMoveShowsTheMark)
{
    struct Case
    {
        const char* name;
        View view;
        std::function<juce::Slider*(TarrowinProcessor&, TarrowinEditor&)> show;
    };

    const Case cases[] {
        { "the RMS Time popup's slider", View::vocal,
          [] (TarrowinProcessor& p, TarrowinEditor& e)
          {
              p.measMode = 1;
              e.showRmsTimePopup (e.readoutModeButton.getScreenBounds());
              return findIn<juce::Slider> (e.currentCallOut.getComponent());
          } },
        { "the Loudness Keep target", View::vocalKeep,
          [] (TarrowinProcessor&, TarrowinEditor& e) { return static_cast<juce::Slider*> (&e.keepPanel.targetField); } },
        { "the FX Gain Match panel's Gain limit", View::noRole,
          [] (TarrowinProcessor&, TarrowinEditor& e)
          {
              e.openFxGainMatchPanel();
              e.fxPanel->placementList.setSelectedId (trw::fx::modeAfter + 1, juce::sendNotificationSync);
              return static_cast<juce::Slider*> (&e.fxPanel->gainLimit);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& processor = addView (local, c.view);
        OpenEditor window (processor);
        OnScreen screen (*window);
        enterView (window, c.view);
        auto* slider = c.show (processor, *window);
        ASSERT_NE (slider, nullptr);
        ASSERT_TRUE (slider->isShowing());
        Desk desk (*window);

        desk.click (*slider, { (float) slider->getPositionOfValue (slider->getValue()), (float) slider->getHeight() / 2.0f });
        const auto value = slider->getValue();
        desk.key (up);
        ASSERT_NE (slider->getValue(), value) << "the arrow keys move the slider; focus on " << focusedName();
        EXPECT_TRUE (focusMarkShown (*window, *slider, juce::String ("panel-keys-mark-") + juce::String (&c - cases) + ".png"))
            << "focus on " << focusedName();
    }
}
