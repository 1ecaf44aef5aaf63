#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trw
{
// Marks a component whose window must become the active window when clicked. Hosts embed the
// plug-in window in a child of their own; without activation its text fields get no keys.
extern const juce::Identifier trwVst3ClickFocus;

// Marks a component that keeps the keyboard on the view while the focus is inside it: a popup, a
// panel or a question of the window, which the user goes through, closes and answers with keys.
extern const juce::Identifier trwHoldsKeyboard;

// Whether a click on the component's window should activate it: the component is marked, takes
// keyboard focus on clicks, and no modal component elsewhere blocks it.
bool shouldActivateOnClick (const juce::Component& component);

// A key as a VST3 host hands it to the view (IPlugView::onKeyDown): the typed character (0 for
// none), one of the VST3 virtual key codes, and the VST3 modifier bits. A key that names nothing
// the framework knows gives an invalid KeyPress.
juce::KeyPress keyPressFromHost (char16_t character, int virtualKey, int modifierFlags);

// The text field inside `view` that holds the keyboard focus (`focused`), or null when the focus
// is elsewhere or on a component that is no text field.
juce::TextEditor* focusedTextFieldIn (const juce::Component& view, juce::Component* focused);

// Whether the keys belong to the view: the focus is on one of its text fields, or inside one of
// its components marked trwHoldsKeyboard (a popup's button, an open panel, a question card).
bool keyboardBelongsToView (const juce::Component& view, juce::Component* focused);

// Offers a host's key to the focused component of `view` and then to its parents up to the view,
// as the window's own key events go (a Tab nothing took moves the focus on), while the keys
// belong to the view (keyboardBelongsToView). False when they do not or nothing took the key: the
// host then keeps it for its own shortcuts (space for play).
bool deliverHostKey (juce::Component& view, juce::Component* focused, const juce::KeyPress& key);

// The keys a host handed over whose press the view took, so that each release goes where its
// press went. Judged by the focus at the release, Return that closed a field or a popup would
// send the host a release it never saw pressed, and space pressed while a popup's button held
// the keyboard would leave the host's space held down.
class HostKeyPresses
{
public:
    // Delivers the press (deliverHostKey) and remembers whether the view took it.
    bool press (juce::Component& view, juce::Component* focused, const juce::KeyPress& key);

    // Whether the view took this key's press. A release with shift let go first names its letter
    // in the other case, so a letter's case does not count.
    bool release (const juce::KeyPress& key);

private:
    static int keyOf (const juce::KeyPress& key);

    juce::Array<int> taken;
};
} // namespace trw
