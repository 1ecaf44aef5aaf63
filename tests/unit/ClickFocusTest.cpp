/*
 * Tests the keyboard and focus helpers for the plugin's VST3 view. shouldActivateOnClick decides
 * whether a click should activate a wrapper marked with trwVst3ClickFocus, given modal state.
 * keyPressFromHost turns a host character, virtual key and modifier bits into a juce::KeyPress.
 * deliverHostKey gives that key to a focused text field inside the view, or to a button of a card
 * marked trwHoldsKeyboard; when it returns false, the host keeps the key for its own shortcuts.
 * HostKeyPresses remembers which presses the view took, so each release is reported the same way
 * as its press.
 */
#include "plugin/vst3/ClickFocus.h"

#include <gtest/gtest.h>

TEST (ClickFocus, OnlyMarkedComponentsThatTakeFocusOnClicksActivate)
{
    juce::Component wrapper;
    // A fresh component grabs focus on click, yet without the mark it is still refused.
    EXPECT_FALSE (trw::shouldActivateOnClick (wrapper)) << "unmarked";

    wrapper.getProperties().set (trw::trwVst3ClickFocus, true);
    EXPECT_TRUE (trw::shouldActivateOnClick (wrapper));

    // Marked, but clicks no longer take the keyboard focus, so it is refused again.
    wrapper.setMouseClickGrabsKeyboardFocus (false);
    EXPECT_FALSE (trw::shouldActivateOnClick (wrapper));
}

TEST (ClickFocus, ModalComponentsDecide)
{
    juce::Component wrapper, child, elsewhere;
    wrapper.getProperties().set (trw::trwVst3ClickFocus, true);
    wrapper.addAndMakeVisible (child);

    // A modal child inside the wrapper does not block activation.
    child.enterModalState (false);
    EXPECT_TRUE (trw::shouldActivateOnClick (wrapper)) << "its own popup is modal";
    child.exitModalState (0);

    wrapper.enterModalState (false);
    EXPECT_TRUE (trw::shouldActivateOnClick (wrapper)) << "it is the modal component";
    wrapper.exitModalState (0);

    // A modal component outside the wrapper blocks activation.
    elsewhere.enterModalState (false);
    EXPECT_FALSE (trw::shouldActivateOnClick (wrapper)) << "blocked by a modal component elsewhere";
    elsewhere.exitModalState (0);
}

//==============================================================================
// Keys a VST3 host hands to the view (IPlugView::onKeyDown) as the framework names them: the
// SDK's virtual key codes and modifier bits (pluginterfaces/base/keycodes.h).
TEST (HostKeys, VirtualKeysCharactersAndModifiersMapToTheFrameworksKeys)
{
    struct Case
    {
        const char* what;
        char16_t character;
        int virtualKey, modifiers;
        juce::KeyPress expected;
    };

    // Virtual key 0 means the character is used. Modifier bits 1, 2 and 4 become shift, alt and
    // command. Both Return (4) and Enter (19) give returnKey, and space also carries ' ' as text.
    const Case cases[] = {
        { "a letter", u'a', 0, 0, juce::KeyPress ('a', 0, 'a') },
        { "a minus sign", u'-', 0, 0, juce::KeyPress ('-', 0, '-') },
        { "a Japanese character", u'声', 0, 0, juce::KeyPress ((int) u'声', 0, u'声') },
        { "shifted", u'A', 0, 1, juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 'A') },
        { "command is Ctrl here", u'a', 0, 4, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a') },
        { "alternate", u'a', 0, 2, juce::KeyPress ('a', juce::ModifierKeys::altModifier, 'a') },
        { "back", 0, 1, 0, juce::KeyPress (juce::KeyPress::backspaceKey) },
        { "tab", 0, 2, 0, juce::KeyPress (juce::KeyPress::tabKey) },
        { "return", 0, 4, 0, juce::KeyPress (juce::KeyPress::returnKey) },
        { "enter", 0, 19, 0, juce::KeyPress (juce::KeyPress::returnKey) },
        { "escape", 0, 6, 0, juce::KeyPress (juce::KeyPress::escapeKey) },
        { "space", 0, 7, 0, juce::KeyPress (juce::KeyPress::spaceKey, 0, ' ') },
        { "left", 0, 11, 0, juce::KeyPress (juce::KeyPress::leftKey) },
        { "delete", 0, 22, 0, juce::KeyPress (juce::KeyPress::deleteKey) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto key = trw::keyPressFromHost (c.character, c.virtualKey, c.modifiers);
        EXPECT_EQ (key, c.expected) << key.getTextDescription();
        // The text character is compared on its own, so these cases also fix which text each key
        // would type.
        EXPECT_EQ (key.getTextCharacter(), c.expected.getTextCharacter());
    }

    // Each of these yields an invalid KeyPress: no character and no virtual key, an unknown
    // virtual key, and a control character.
    EXPECT_FALSE (trw::keyPressFromHost (0, 0, 0).isValid()) << "nothing at all";
    EXPECT_FALSE (trw::keyPressFromHost (0, 99, 0).isValid()) << "a virtual key the window has no use for";
    EXPECT_FALSE (trw::keyPressFromHost (7, 0, 0).isValid()) << "a control character";
}

// A small window: a text field inside a popup, a button beside it.
struct HostKeyWindow
{
    // The field sits two levels down (view → popup → field) and starts with "-30" fully selected,
    // so the first typed key replaces it.
    HostKeyWindow()
    {
        view.addAndMakeVisible (popup);
        popup.addAndMakeVisible (field);
        view.addAndMakeVisible (button);
        field.setText ("-30", false);
        field.selectAll();
        button.onClick = [this] { ++clicks; };
    }

    juce::Component view, popup;
    juce::TextEditor field;
    juce::TextButton button;
    int clicks = 0;
};

TEST (HostKeys, OnlyAFocusedTextFieldOfTheViewTakesThem)
{
    HostKeyWindow window;
    // Builds a host key with no modifiers. A virtual key of 0 means the character is the key.
    const auto key = [] (char16_t c, int virtualKey = 0) { return trw::keyPressFromHost (c, virtualKey, 0); };

    // The focused field is a descendant of the view, so it is found.
    EXPECT_EQ (trw::focusedTextFieldIn (window.view, &window.field), &window.field);
    EXPECT_TRUE (trw::deliverHostKey (window.view, &window.field, key (u'-')));
    EXPECT_TRUE (trw::deliverHostKey (window.view, &window.field, key (u'3')));
    // '-' replaced the selected "-30" and '3' was appended, giving "-3".
    EXPECT_EQ (window.field.getText(), "-3") << "typing replaced the selected text";
    EXPECT_TRUE (trw::deliverHostKey (window.view, &window.field, key (0, 4))) << "Return commits the field";

    // Everything else goes back to the host, for its shortcuts.
    EXPECT_FALSE (trw::deliverHostKey (window.view, nullptr, key (u' ', 7))) << "nothing focused";
    // With a button focused, Return goes back to the host and does not click it.
    EXPECT_FALSE (trw::deliverHostKey (window.view, &window.button, key (0, 4))) << "a button";
    EXPECT_EQ (window.clicks, 0);
    EXPECT_FALSE (trw::deliverHostKey (window.view, &window.field, juce::KeyPress())) << "no key";

    juce::Component elsewhere;
    juce::TextEditor otherField;
    elsewhere.addAndMakeVisible (otherField);
    // A field outside the view is not found, and its text stays untouched.
    EXPECT_EQ (trw::focusedTextFieldIn (window.view, &otherField), nullptr);
    EXPECT_FALSE (trw::deliverHostKey (window.view, &otherField, key (u'x'))) << "a field of another window";
    EXPECT_EQ (otherField.getText(), "");
}

// A host hands over each press and then its release; between the two the focus may move (Return
// closed the field, a click opened one). The host must get back exactly the releases of the
// presses it got back.
TEST (HostKeys, AReleaseGoesWhereItsPressWent)
{
    HostKeyWindow window;
    // Keeps the presses the view took until their releases arrive.
    trw::HostKeyPresses presses;

    enum Focus { none, field, button };
    struct Step
    {
        const char* what;
        bool press;
        Focus focus;
        juce::KeyPress key;
        bool taken;
    };

    const auto returnKey = trw::keyPressFromHost (0, 4, 0);
    const auto space = trw::keyPressFromHost (u' ', 7, 0);

    // Each release is judged by its earlier press, not by the focus at release time. A shift+A
    // press is matched by a plain 'a' release, but only once, and a release with no taken press
    // goes to the host.
    const Step steps[] = {
        { "Return commits the field", true, field, returnKey, true },
        { "its release comes after the field closed", false, none, returnKey, true },
        { "space while a button holds the focus goes to the host", true, button, space, false },
        { "a field opened before its release", false, field, space, false },
        { "shift+A typed into the field", true, field, trw::keyPressFromHost (u'A', 0, 1), true },
        { "released after shift, as a", false, field, trw::keyPressFromHost (u'a', 0, 0), true },
        { "a second release of the same key", false, field, trw::keyPressFromHost (u'a', 0, 0), false },
        { "a release whose press never came", false, field, trw::keyPressFromHost (u'x', 0, 0), false },
        { "a key the window has no name for", false, field, trw::keyPressFromHost (0, 99, 0), false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        auto* focused = step.focus == field    ? static_cast<juce::Component*> (&window.field)
                        : step.focus == button ? static_cast<juce::Component*> (&window.button)
                                               : nullptr;

        // Presses are judged with the current focus. Releases pass only the key, so the focus at
        // release time cannot change the answer.
        if (step.press)
            EXPECT_EQ (presses.press (window.view, focused, step.key), step.taken);
        else
            EXPECT_EQ (presses.release (step.key), step.taken);
    }
}

namespace juce
{
// Declared here so the test can run pending messages one at a time.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// A card marked as holding the keyboard, as the window's popups and questions are: its buttons
// are reached with Tab, and Escape ends it.
struct KeyHoldingCard : juce::Component
{
    // Marking the card and making it a keyboard focus container lets keyboardBelongsToView claim
    // keys for its buttons. The buttons want focus so that Tab can reach them.
    KeyHoldingCard()
    {
        getProperties().set (trw::trwHoldsKeyboard, true);
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);

        for (auto* button : { &ok, &cancel })
        {
            addAndMakeVisible (*button);
            button->setWantsKeyboardFocus (true);
        }

        ok.onClick = [this] { ++clicks; };
    }

    // Only Escape is consumed and counted. Every other key is left to the caller.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (! key.isKeyCode (juce::KeyPress::escapeKey))
            return false;

        ++escapes;
        return true;
    }

    juce::TextButton ok, cancel;
    int clicks = 0, escapes = 0;
};

// Tab went on from a field to the card's button, or Return in a field asked the question: the
// keys the card uses stay with the view, the rest go back to the host.
TEST (HostKeys, AButtonOfACardThatHoldsTheKeyboardTakesTheKeysTheCardUses)
{
    juce::Component view;
    KeyHoldingCard card;
    view.addAndMakeVisible (card);

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool taken;
        int clicks, escapes;
    };

    // Return, Escape, Tab and Shift+Tab are taken because the card or its button uses them. Space
    // and letters go back to the host.
    const Case cases[] = {
        { "Return presses the button", trw::keyPressFromHost (0, 4, 0), true, 1, 0 },
        { "Escape ends the card", trw::keyPressFromHost (0, 6, 0), true, 0, 1 },
        { "Tab moves on", trw::keyPressFromHost (0, 2, 0), true, 0, 0 },
        { "Shift+Tab moves back", trw::keyPressFromHost (0, 2, 1), true, 0, 0 },
        { "space: nothing on the card uses it", trw::keyPressFromHost (u' ', 7, 0), false, 0, 0 },
        { "a letter", trw::keyPressFromHost (u'x', 0, 0), false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The counters are reset so each case sees only its own click or Escape.
        card.clicks = card.escapes = 0;

        // The card's ok button lies inside a card marked trwHoldsKeyboard that sits in the view.
        EXPECT_TRUE (trw::keyboardBelongsToView (view, &card.ok));
        EXPECT_EQ (trw::deliverHostKey (view, &card.ok, c.key), c.taken);

        // A button reports its click through the message loop.
        for (int i = 0; i < 20 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }

        // At most 20 pending messages are run before the counts are read, enough for Return's
        // click to arrive.
        EXPECT_EQ (card.clicks, c.clicks);
        EXPECT_EQ (card.escapes, c.escapes);
    }
}
