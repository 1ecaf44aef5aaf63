#include "plugin/vst3/ClickFocus.h"

namespace trw
{
const juce::Identifier trwVst3ClickFocus { "trwVst3ClickFocus" };
const juce::Identifier trwHoldsKeyboard { "trwHoldsKeyboard" };

bool shouldActivateOnClick (const juce::Component& component)
{
    if (! (bool) component.getProperties().getWithDefault (trwVst3ClickFocus, false)
        || ! component.getMouseClickGrabsKeyboardFocus())
        return false;

    auto* modal = juce::Component::getCurrentlyModalComponent();

    if (modal == nullptr || modal == &component)
        return true;

    if (component.isParentOf (modal))
        return true;

    return ! component.isCurrentlyBlockedByAnotherModalComponent();
}

namespace
{
// The SDK's VirtualKeyCodes and KeyModifier bits (pluginterfaces/base/keycodes.h), which the
// bundled SDK leaves out.
enum HostKey
{
    hostBack = 1,
    hostTab = 2,
    hostReturn = 4,
    hostEscape = 6,
    hostSpace = 7,
    hostEnd = 9,
    hostHome = 10,
    hostLeft = 11,
    hostUp = 12,
    hostRight = 13,
    hostDown = 14,
    hostPageUp = 15,
    hostPageDown = 16,
    hostEnter = 19,
    hostInsert = 21,
    hostDelete = 22
};

enum HostModifier
{
    hostShift = 1 << 0,
    hostAlternate = 1 << 1,
    // Ctrl on Windows and Linux, Cmd on a Mac.
    hostCommand = 1 << 2,
    // Ctrl on a Mac.
    hostControl = 1 << 3
};

int keyCodeOf (int virtualKey)
{
    switch (virtualKey)
    {
        case hostBack:     return juce::KeyPress::backspaceKey;
        case hostTab:      return juce::KeyPress::tabKey;
        case hostReturn:
        case hostEnter:    return juce::KeyPress::returnKey;
        case hostEscape:   return juce::KeyPress::escapeKey;
        case hostSpace:    return juce::KeyPress::spaceKey;
        case hostEnd:      return juce::KeyPress::endKey;
        case hostHome:     return juce::KeyPress::homeKey;
        case hostLeft:     return juce::KeyPress::leftKey;
        case hostUp:       return juce::KeyPress::upKey;
        case hostRight:    return juce::KeyPress::rightKey;
        case hostDown:     return juce::KeyPress::downKey;
        case hostPageUp:   return juce::KeyPress::pageUpKey;
        case hostPageDown: return juce::KeyPress::pageDownKey;
        case hostInsert:   return juce::KeyPress::insertKey;
        case hostDelete:   return juce::KeyPress::deleteKey;
        default:           return 0;
    }
}
} // namespace

juce::KeyPress keyPressFromHost (char16_t character, int virtualKey, int modifierFlags)
{
    auto modifiers = 0;
    if ((modifierFlags & hostShift) != 0)
        modifiers |= juce::ModifierKeys::shiftModifier;
    if ((modifierFlags & hostAlternate) != 0)
        modifiers |= juce::ModifierKeys::altModifier;
    if ((modifierFlags & hostCommand) != 0)
        modifiers |= juce::ModifierKeys::commandModifier;
    if ((modifierFlags & hostControl) != 0)
        modifiers |= juce::ModifierKeys::ctrlModifier;

    // A virtual key names the key; a character alone is a key of its own, as the framework's
    // window events name letters and digits by the character they type.
    if (const auto code = keyCodeOf (virtualKey); code != 0)
        return { code, modifiers, virtualKey == hostSpace ? (juce::juce_wchar) ' ' : (juce::juce_wchar) character };

    if (character >= ' ' && character != 0x7f)
        return { (int) character, modifiers, (juce::juce_wchar) character };

    return {};
}

juce::TextEditor* focusedTextFieldIn (const juce::Component& view, juce::Component* focused)
{
    if (focused == nullptr || ! view.isParentOf (focused))
        return nullptr;

    return dynamic_cast<juce::TextEditor*> (focused);
}

bool keyboardBelongsToView (const juce::Component& view, juce::Component* focused)
{
    if (focusedTextFieldIn (view, focused) != nullptr)
        return true;

    if (focused == nullptr || ! view.isParentOf (focused))
        return false;

    for (auto* c = focused; c != nullptr && c != &view; c = c->getParentComponent())
        if ((bool) c->getProperties().getWithDefault (trwHoldsKeyboard, false))
            return true;

    return false;
}

bool deliverHostKey (juce::Component& view, juce::Component* focused, const juce::KeyPress& key)
{
    if (! key.isValid() || ! keyboardBelongsToView (view, focused))
        return false;

    const juce::Component::SafePointer<juce::Component> focusedAlive (focused);

    for (auto* target = focused; target != nullptr; target = target->getParentComponent())
    {
        // A key may close the popup that holds the field (Return, Escape) and delete it.
        const juce::Component::SafePointer<juce::Component> alive (target);
        const auto wasView = target == &view;

        if (target->keyPressed (key))
            return true;

        if (alive == nullptr || wasView)
            break;
    }

    // As the window's own key events go: a Tab that nothing took moves the focus on, round the
    // popup or form that holds it.
    if (key.isKeyCode (juce::KeyPress::tabKey) && focusedAlive != nullptr)
    {
        focusedAlive->moveKeyboardFocusToSibling (! key.getModifiers().isShiftDown());
        return true;
    }

    return false;
}

bool HostKeyPresses::press (juce::Component& view, juce::Component* focused, const juce::KeyPress& key)
{
    // A host that repeats a held key sends one release at the end, for the last press.
    taken.removeFirstMatchingValue (keyOf (key));

    if (! deliverHostKey (view, focused, key))
        return false;

    taken.add (keyOf (key));
    return true;
}

bool HostKeyPresses::release (const juce::KeyPress& key)
{
    const auto index = taken.indexOf (keyOf (key));

    if (! key.isValid() || index < 0)
        return false;

    taken.remove (index);
    return true;
}

int HostKeyPresses::keyOf (const juce::KeyPress& key)
{
    return (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
}
} // namespace trw
