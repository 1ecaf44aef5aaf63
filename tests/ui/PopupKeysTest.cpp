#include "ui/EditorFixture.h"

#include "plugin/vst3/ClickFocus.h"
#include "settings/AppSettings.h"
#include "ui/panels/CustomWeightedRmsEditor.h"
#include "ui/panels/OffsetTargetEditPopup.h"
#include "ui/panels/RangeEditPopup.h"
#include "ui/widgets/DynamicsTolerancePopup.h"

#include <functional>
#include <string>

// The keys users press by reflex in the window's popups and question cards, and a window closed
// with a field open. Keys go in through the window's peer, as the window system hands them over:
// to the focused component and its parents, and Tab and Shift+Tab then move the focus. Each row
// is one sequence from a freshly opened popup: what is left focused, whether the popup is still
// open, and what was stored. While a popup is open the keyboard must stay with the window (the
// plug-in hands it back to the host only when typing ends).
using namespace editortest;

namespace
{
using KeySink = std::function<void (const juce::KeyPress&)>;

// Words that name a key press it; any other word is typed as it stands. "[box]" is the user's
// click into the RMS Time slider's text box.
void typeKeys (const KeySink& press, const juce::String& keys, const std::function<void()>& clickTextBox = {})
{
    for (const auto& word : juce::StringArray::fromTokens (keys, " ", ""))
    {
        if (word == "Tab")
            press (juce::KeyPress (juce::KeyPress::tabKey, 0, '\t'));
        else if (word == "shift+Tab")
            press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, '\t'));
        else if (word == "Return")
            press (juce::KeyPress (juce::KeyPress::returnKey, 0, '\r'));
        else if (word == "Escape")
            press (juce::KeyPress (juce::KeyPress::escapeKey, 0, 0x1b));
        else if (word == "Up")
            press (juce::KeyPress (juce::KeyPress::upKey));
        else if (word == "ctrl+A")
            press (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
        else if (word == "[box]" && clickTextBox != nullptr)
            clickTextBox();
        else
            for (auto c : word)
                press (juce::KeyPress ((int) c, 0, c));

        // Fields report Return and Escape, buttons their clicks and boxes their closing through
        // the message loop.
        runPostedMessages();
    }
}

class PopupKeys : public EditorTest
{
protected:
    void SetUp() override
    {
        // A new instance speaks Japanese.
        vocal = &addView (scene, View::vocal);
        window = &open (*vocal);
        screen = std::make_unique<OnScreen> (**window);
    }

    void TearDown() override
    {
        closePopup();
        screen.reset();
        EditorTest::TearDown();
    }

    TarrowinEditor& editor() { return **window; }
    juce::CallOutBox* box() { return editor().currentCallOut.getComponent(); }
    bool popupOpen() { return box() != nullptr && box()->isVisible(); }
    juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    void type (const juce::String& keys, const std::function<void()>& clickTextBox = {})
    {
        typeKeys ([this] (const juce::KeyPress& key) { editor().getPeer()->handleKeyPress (key); }, keys, clickTextBox);
    }

    // As a host that keeps the keyboard for its own window hands keys to the view; what the view
    // does not take stays with the host.
    void handOver (const juce::String& keys)
    {
        typeKeys ([this] (const juce::KeyPress& key) { trw::deliverHostKey (*editor().getTopLevelComponent(), focused(), key); }, keys);
    }

    void closePopup()
    {
        if (auto* open = box())
            open->dismiss();
        pumpMessages (20);
    }

    // What the popup's focused control is called in the tables.
    std::string focusName (const std::vector<std::pair<juce::Component*, const char*>>& named)
    {
        if (! popupOpen())
            return "closed";

        for (const auto& [component, name] : named)
            if (focused() == component)
                return name;

        return focused() == nullptr ? "nothing" : box()->isParentOf (focused()) ? "the popup" : "outside the popup";
    }

    void expectKeyboardStays()
    {
        EXPECT_TRUE (trw::keyboardBelongsToView (editor(), focused())) << "the keyboard goes back to the host";
    }

    PrivateSettings settings { std::string ("popup-keys-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() };
    TarrowinProcessor* vocal = nullptr;
    OpenEditor* window = nullptr;
    std::unique_ptr<OnScreen> screen;
};

juce::String storedTargets()
{
    if (! AppSettings::getSettingsFile().loadFileAsString().contains ("offsetTargets"))
        return "nothing stored";

    juce::StringArray targets;
    for (const auto& target : AppSettings::getInstance().getOffsetTargets())
        targets.add (target.name + " " + juce::String (target.lo, 1) + ".." + juce::String (target.hi, 1));

    return targets.joinIntoString (", ");
}
} // namespace

//==================================================================================================
TEST_F (PopupKeys, TheNewAndTheEditTargetForms)
{
    struct Case
    {
        const char* keys;
        bool existing;
        const char* focus;
        const char* stored;
    };

    const Case cases[] {
        { "Tabz Tab -4 Tab 1", false, "max", "nothing stored" },
        // Delete is hidden for a new target: the buttons come next, then the name again.
        { "Tabz Tab -4 Tab 1 Tab", false, "Cancel", "nothing stored" },
        { "Tabz Tab -4 Tab 1 Tab Tab", false, "OK", "nothing stored" },
        { "Tabz Tab -4 Tab 1 Tab Tab Tab", false, "name", "nothing stored" },
        { "shift+Tab", false, "OK", "nothing stored" },
        { "shift+Tab shift+Tab shift+Tab", false, "max", "nothing stored" },
        { "Tabz Tab -4 Tab 1 Tab Tab Return", false, "closed", "Main -2.0..2.0, Harmony -10.0..-5.0, Tabz -4.0..1.0" },
        { "Tabz Tab -4 Tab 1 Tab Tab Tab Return", false, "closed", "Main -2.0..2.0, Harmony -10.0..-5.0, Tabz -4.0..1.0" },
        { "Tabz Tab -4 Tab 1 Return", false, "closed", "Main -2.0..2.0, Harmony -10.0..-5.0, Tabz -4.0..1.0" },
        // Return on Cancel, and Escape anywhere, close it with nothing stored.
        { "Tabz Tab -4 Tab 1 Tab Return", false, "closed", "nothing stored" },
        { "Tabz Tab -4 Tab 1 Tab Escape", false, "closed", "nothing stored" },
        { "Tabz Escape", false, "closed", "nothing stored" },
        { "Tab Tab Tab", true, "Delete", "nothing stored" },
        { "Lead Tab Tab Tab Tab Tab", true, "OK", "nothing stored" },
        { "Lead Tab Tab Tab Tab Tab Return", true, "closed", "Lead -2.0..2.0, Harmony -10.0..-5.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.existing ? "editing Main: " : "a new target: ") + c.keys);
        const PrivateSettings fresh ("popup-keys-targets");

        editor().showOffsetTargetEditPopup (c.existing ? 0 : -1, editor().offsetTargetButton.getScreenBounds());
        auto* form = findIn<OffsetTargetEditPopup> (box());
        ASSERT_NE (form, nullptr);
        ASSERT_TRUE (form->nameEditor.hasKeyboardFocus (false));

        type (c.keys);

        EXPECT_EQ (focusName ({ { &form->nameEditor, "name" }, { &form->minEditor, "min" }, { &form->maxEditor, "max" },
                                { &form->deleteButton, "Delete" }, { &form->cancelButton, "Cancel" },
                                { &form->okButton, "OK" } }),
                   c.focus);
        EXPECT_EQ (storedTargets(), c.stored);

        if (popupOpen())
        {
            expectKeyboardStays();
            const auto firstWord = juce::String (c.keys).upToFirstOccurrenceOf (" ", false, false);
            EXPECT_EQ (form->nameEditor.getText(), firstWord.endsWith ("+Tab") || firstWord == "Tab" ? (c.existing ? "Main" : "") : firstWord)
                << "nothing typed is lost";

            // A field reached with Tab has its text selected, so typing replaces it.
            if (auto* field = dynamic_cast<juce::TextEditor*> (focused()); field != nullptr && juce::String (c.keys).endsWith ("Tab"))
                EXPECT_EQ (field->getHighlightedRegion().getLength(), field->getTotalNumChars());
        }

        closePopup();
    }
}

//==================================================================================================
TEST_F (PopupKeys, TheHistoryRangePopup)
{
    struct Case
    {
        const char* keys;
        const char* focus;
        float storedMin, storedMax;
    };

    // The range popup names no key of its own: Return and Escape change nothing, OK and Cancel
    // end it, also when reached with Tab.
    const Case cases[] {
        { "-45 Tab -12 Tab", "a button", -30.0f, -6.0f },
        { "-45 Tab -12 shift+Tab shift+Tab", "OK", -30.0f, -6.0f },
        { "-45 Tab -12 shift+Tab shift+Tab shift+Tab shift+Tab", "Reset", -30.0f, -6.0f },
        { "-45 Return", "min", -30.0f, -6.0f },
        { "-45 Escape", "min", -30.0f, -6.0f },
        { "-45 Tab -12 Tab Escape", "a button", -30.0f, -6.0f },
        { "-45 Tab -12 shift+Tab shift+Tab Return", "closed", -45.0f, -12.0f },
        { "-45 Tab -12 shift+Tab shift+Tab shift+Tab Return", "closed", -30.0f, -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        const PrivateSettings fresh ("popup-keys-range");

        editor().showRangeEditPopup (1, editor().getScreenBounds().withSize (10, 10));
        auto* popup = findIn<RangeEditPopup> (box());
        ASSERT_NE (popup, nullptr);

        type (c.keys);

        const auto name = focusName ({ { &popup->minEditor, "min" }, { &popup->maxEditor, "max" },
                                       { &popup->resetButton, "Reset" }, { &popup->cancelButton, "Cancel" },
                                       { &popup->okButton, "OK" }, { &popup->autoButton, "AUTO" } });
        const auto onButton = dynamic_cast<juce::Button*> (focused()) != nullptr && popupOpen();
        EXPECT_EQ (std::string (c.focus) == "a button" && onButton ? "a button" : name, c.focus);

        const auto range = AppSettings::getInstance().getLearnRange();
        EXPECT_EQ (range.min, c.storedMin);
        EXPECT_EQ (range.max, c.storedMax);

        if (popupOpen())
        {
            expectKeyboardStays();
            EXPECT_EQ (popup->minEditor.getText(), "-45") << "nothing typed is lost";
        }

        closePopup();
    }
}

//==================================================================================================
TEST_F (PopupKeys, TheDynamicsTolerancePopup)
{
    struct Case
    {
        const char* keys;
        const char* focus;
        float stored;
        // Every key handed to the view by a host that keeps the keyboard for its own window.
        bool handedByHost = false;
    };

    const Case cases[] {
        { "1.2 Tab", "Cancel", 3.0f },
        { "1.2 Tab", "Cancel", 3.0f, true },
        { "1.2 Tab Return", "closed", 3.0f, true },
        { "1.2 Tab Tab Return", "closed", 1.2f, true },
        { "1.2 Tab Escape", "closed", 3.0f, true },
        { "1.2 Tab Tab", "OK", 3.0f },
        { "1.2 Tab Tab Tab", "field", 3.0f },
        { "1.2 shift+Tab", "OK", 3.0f },
        { "1.2 Tab Tab Return", "closed", 1.2f },
        { "1.2 shift+Tab Return", "closed", 1.2f },
        { "1.2 Return", "closed", 1.2f },
        { "1.2 Tab Return", "closed", 3.0f },
        { "1.2 Tab Escape", "closed", 3.0f },
        { "1.2 Escape", "closed", 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.handedByHost ? "handed over by the host: " : "") + c.keys);
        vocal->dynamicsTolerance = 3.0f;

        editor().showDynamicsTolerancePopup();
        auto* popup = findIn<DynamicsTolerancePopup> (box());
        ASSERT_NE (popup, nullptr);

        c.handedByHost ? handOver (c.keys) : type (c.keys);

        EXPECT_EQ (focusName ({ { &popup->valueEditor, "field" }, { &popup->cancelButton, "Cancel" }, { &popup->okButton, "OK" } }),
                   c.focus);
        EXPECT_FLOAT_EQ (vocal->dynamicsTolerance.load(), c.stored);

        if (popupOpen())
        {
            expectKeyboardStays();
            EXPECT_EQ (popup->valueEditor.getText(), "1.2") << "nothing typed is lost";
        }

        closePopup();
    }
}

//==================================================================================================
TEST_F (PopupKeys, TheRmsTimePopup)
{
    struct Case
    {
        const char* keys;
        const char* focus;
        float stored;
    };

    // Every change is applied as it is made; no key ends the popup, only a click outside it. Tab
    // goes round the slider and its text box, and the slider shows the mark while it holds the
    // keys, which its arrow keys then move.
    const Case cases[] {
        { "Tab", "the slider", 3.0f },
        { "shift+Tab", "the text box", 3.0f },
        { "Tab Up", "the slider", 3.1f },
        { "Escape", "the popup", 3.0f },
        { "Return", "the popup", 3.0f },
        { "[box] 5 Return", "the popup", 5.0f },
        { "[box] 5 Return Tab Escape", "the slider", 5.0f },
        { "[box] 7 Tab", "the slider", 7.0f },
        { "[box] ctrl+A 4 Tab Up", "the slider", 4.1f },
        { "[box] 7 shift+Tab", "the slider", 7.0f },
        { "[box] 7 shift+Tab Return", "the slider", 7.0f },
        { "[box] 9 Escape", "the popup", 3.0f },
    };

    vocal->measMode = 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        vocal->setRmsTime (3.0f);

        editor().showRmsTimePopup (editor().readoutModeButton.getScreenBounds());
        const juce::Component::SafePointer<juce::Slider> slider (findIn<juce::Slider> (box()));
        ASSERT_NE (slider, nullptr);

        type (c.keys, [&] { textBoxOf (*slider)->showEditor(); });

        EXPECT_TRUE (popupOpen());
        EXPECT_NEAR (vocal->rmsTimeSec.load(), c.stored, 1.0e-4f);
        if (slider != nullptr)
            EXPECT_NEAR (slider->getValue(), c.stored, 1.0e-4);

        if (popupOpen())
        {
            EXPECT_EQ (focusName ({ { slider.getComponent(), "the slider" },
                                    { textBoxOf (*slider)->getCurrentTextEditor(), "the text box" },
                                    { slider->getParentComponent(), "the popup" } }),
                       c.focus);
            if (focused() == slider.getComponent())
                EXPECT_TRUE (focusMarkShown (editor(), *slider, juce::String ("popup-keys-rms-time-") + juce::String (&c - cases) + ".png"));
            expectKeyboardStays();
        }

        closePopup();
    }
}

//==================================================================================================
TEST_F (PopupKeys, TheOverwriteCardHoweverItWasAsked)
{
    struct Case
    {
        const char* what;
        bool askedByReturn;
        const char* answer;
        const char* stored;
        bool savePanelOpen;
        // Every key handed to the view by a host that keeps the keyboard for its own window.
        bool handedByHost = false;
    };

    // "lead" is saved over "Lead" only when confirmed; Escape keeps the save panel and its name.
    const Case cases[] {
        { "Return in the name field, then Return", true, "Return", "lead", false },
        { "Return in the name field, then Escape", true, "Escape", "Lead", true },
        { "the Save button, then Return", false, "Return", "lead", false },
        { "the Save button, then Escape", false, "Escape", "Lead", true },
        { "handed over by the host: Return in the name field, then Return", true, "Return", "lead", false, true },
        { "handed over by the host: Return in the name field, then Escape", true, "Escape", "Lead", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const PrivateSettings fresh ("popup-keys-presets");
        ASSERT_TRUE (AppSettings::getInstance().saveCustomWeightedRmsPreset ("Lead", trw::weighting::standardKBands()));

        editor().openCustomWeightedRmsPanel();
        auto& panel = *editor().customRmsPanel;
        // A name left from an answer that kept the panel open goes, as a user would clear it.
        panel.presetNameEditor.setText ({}, false);
        panel.setSavePanelOpen (true);
        ASSERT_TRUE (panel.presetNameEditor.hasKeyboardFocus (false));

        const auto press = [&] (const juce::String& keys) { c.handedByHost ? handOver (keys) : type (keys); };

        press ("lead");
        if (c.askedByReturn)
            press ("Return");
        else
        {
            click (panel.saveConfirmButton, centreOf (panel.saveConfirmButton));
        }

        ASSERT_TRUE (panel.confirmDialog.isVisible());
        EXPECT_TRUE (panel.confirmDialog.hasKeyboardFocus (true)) << "the card takes the keys";
        expectKeyboardStays();
        // Nothing under the veil can be reached while the card asks.
        press ("Tab Tab shift+Tab");
        EXPECT_TRUE (panel.confirmDialog.hasKeyboardFocus (true)) << "Tab leaves the keys with the card";

        press (c.answer);

        EXPECT_FALSE (panel.confirmDialog.isVisible());
        const auto presets = AppSettings::getInstance().getCustomWeightedRmsPresets();
        ASSERT_EQ (presets.size(), 1u);
        EXPECT_EQ (presets[0].name, c.stored);
        EXPECT_EQ (panel.savePanel.isVisible(), c.savePanelOpen);
        EXPECT_EQ (panel.presetNameEditor.getText(), c.savePanelOpen ? "lead" : "");

        if (c.savePanelOpen)
        {
            // The user goes on with the name where the question found it.
            EXPECT_TRUE (panel.presetNameEditor.hasKeyboardFocus (false)) << "the name field has the caret";
            EXPECT_TRUE (panel.presetNameEditor.isCaretVisible());
            press ("Return");
            EXPECT_TRUE (panel.confirmDialog.isVisible()) << "Return in the name field asks again";
            press ("Escape");
            EXPECT_FALSE (panel.confirmDialog.isVisible());
        }

        panel.setVisible (false);
    }
}

//==================================================================================================
// The host closes the window with a field open: the field keeps what was typed, as a click
// elsewhere (its focus loss) would.
class ClosingWithAFieldOpen : public EditorTest
{
protected:
    PrivateSettings settings { "popup-keys-closing" };
};

TEST_F (ClosingWithAFieldOpen, TheFieldKeepsWhatItsFocusLossKeeps)
{
    auto& vocal = addView (scene, View::vocal);
    auto& fxBefore = scene.add (0);
    fxBefore.getFxGainMatch().setMode (trw::fx::modeBefore);
    scene.run();

    struct Case
    {
        const char* what;
        TarrowinProcessor& processor;
        // Opens the field and types into it, with the keys as the window's peer hands them on.
        std::function<void (TarrowinEditor&)> type;
        // What the processors or the settings hold once the window is gone.
        std::function<juce::String()> stored;
        const char* expected;
    };

    const auto keys = [] (TarrowinEditor& e, const juce::String& typed)
    { typeKeys ([&e] (const juce::KeyPress& key) { e.getPeer()->handleKeyPress (key); }, typed); };

    const Case cases[] {
        { "the instance name", vocal, [&] (TarrowinEditor& e) { e.startRenaming(); keys (e, "Lead"); },
          [&] { return vocal.getInstanceName(); }, "Lead" },
        { "OFFSET GAIN", vocal, [&] (TarrowinEditor& e) { e.offsetGainValue.showEditor(); keys (e, "-3.5"); },
          [&] { return juce::String (vocal.getValueTreeState().getRawParameterValue ("offset_A")->load(), 1); }, "-3.5" },
        { "the RMS Time text box", vocal,
          [&] (TarrowinEditor& e)
          {
              e.showRmsTimePopup (e.readoutModeButton.getScreenBounds());
              textBoxOf (*findIn<juce::Slider> (e.currentCallOut.getComponent()))->showEditor();
              keys (e, "6");
          },
          [&] { return juce::String (vocal.rmsTimeSec.load(), 1); }, "6.0" },
        { "the FX Before name", fxBefore,
          [&] (TarrowinEditor& e)
          {
              e.openFxGainMatchPanel();
              e.fxPanel->nameEditor.grabKeyboardFocus();
              keys (e, "Drums");
          },
          [&] { return fxBefore.getFxGainMatch().getSettings().name; }, "Drums" },
        // A popup's fields keep nothing but on OK.
        { "a new target's form", vocal,
          [&] (TarrowinEditor& e) { e.showOffsetTargetEditPopup (-1, e.offsetTargetButton.getScreenBounds()); keys (e, "Solo"); },
          [&] { return storedTargets(); }, "nothing stored" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenEditor closing (c.processor);
        closing.tick();
        {
            OnScreen shown (*closing);
            c.type (*closing);
            ASSERT_NE (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()), nullptr)
                << "a field is open";
            closing.close();
        }

        pumpMessages (20);
        EXPECT_EQ (c.stored(), c.expected);
    }
}
