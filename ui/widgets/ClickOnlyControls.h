#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trw::ui
{
// Makes every button and combo box under `root` (and `root` itself) answer the mouse only. The
// framework lets a clicked button keep the keyboard focus, and Return or space then presses it
// again: a second MATCH TO INST would wipe the section just learned, and a focused menu button
// opens its menu. The keys belong to the window's text fields and to the host's shortcuts.
void makeControlsClickOnly (juce::Component& root);

// In a popup the buttons are reached with Tab as its fields are, so that a user who tabs through
// a form to check it can go on to OK; a click still gives them no keyboard focus.
void letTabReachButtons (juce::Component& root);

// A combo box that no key changes. An open list hands Left and Right on to the box it belongs to
// (the framework's menu-bar rule), and the framework's box steps its choice on them: the value
// behind the list changed while the list still showed the old one, and Escape kept the change.
// Keys in an open list only move its highlight; Return picks, Escape leaves the choice alone.
class ClickOnlyComboBox : public juce::ComboBox
{
public:
    bool keyPressed (const juce::KeyPress&) override { return false; }
};

// The keyboard rules of a panel laid over the window:
// - a click gives the keys only to what was clicked, if it takes keys, and otherwise to the panel
//   (see PanelFocusTraverser);
// - every slider under `root` with one value takes the keys when clicked or tabbed to, and then
//   shows the focus mark (FlatLookAndFeel draws it), so the arrow keys only ever move the slider
//   that shows it.
void makeSlidersTakeKeys (juce::Component& root);

// A field that closes inside `holder` (a slider's text box after Return) takes the keyboard focus
// with it to nowhere, and the keys would reach neither the holder (Escape, Tab) nor, in a host,
// stay with the window. The holder, a panel or popup that holds the keyboard, takes it back. Only
// while the window still has the keyboard: when the user clicks into another window the framework
// clears the focus too, and taking it back would pull the keyboard away from there. Call from the
// holder's focusOfChildComponentChanged.
void takeBackFocusFromClosedField (juce::Component& holder, juce::Component::FocusChangeType cause);

// Tab and Shift+Tab in a panel laid over the window (or a popup that holds the keys itself),
// called first thing by its keyPressed, which every Tab inside the panel reaches unless a control
// used it. The panel is a keyboard focus
// container, so from one of its controls the framework goes round the panel's controls and wraps.
// From the panel itself (it holds the keys after a click on its card) the framework would go on
// among the window's controls under it, where nothing shows the focus and Escape no longer
// reaches the panel: Tab goes to the panel's first control instead (Shift+Tab to its last), and
// where no control takes keys (all disabled), the keys stay with the panel. True when used.
bool keepTabInsidePanel (juce::Component& panel, const juce::KeyPress& key);

// Tab order as the framework's, without a default component. The framework gives the keys of a
// click on a component that takes none (a caption, the card behind the controls) to the first
// component below it that takes keys: a slider's text box, whose arrow keys then moved a slider
// the user never touched, with nothing to show it. Without a default, such a click leaves the
// keys with the nearest component up the tree that takes them: the panel itself.
class PanelFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};
} // namespace trw::ui
