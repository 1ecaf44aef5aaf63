#include "ui/widgets/ClickOnlyControls.h"

namespace trw::ui
{
namespace
{
// A press on such a control still ends typing elsewhere, as a press that took the focus did: an
// inline editor keeps what was typed when it loses the focus.
struct EndTypingOnPress : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
            field->giveAwayKeyboardFocus();
    }
};

// Outlives every control: the listener lists hold plain pointers.
EndTypingOnPress endTypingOnPress;
} // namespace

void makeControlsClickOnly (juce::Component& root)
{
    // A plain combo box would still step its choice on the keys an open list hands on to it.
    jassert (dynamic_cast<juce::ComboBox*> (&root) == nullptr || dynamic_cast<ClickOnlyComboBox*> (&root) != nullptr);

    if (dynamic_cast<juce::Button*> (&root) != nullptr || dynamic_cast<juce::ComboBox*> (&root) != nullptr)
    {
        root.setWantsKeyboardFocus (false);
        root.setMouseClickGrabsKeyboardFocus (false);
        // The list keeps one entry per listener, so a second pass over the same window adds none.
        root.addMouseListener (&endTypingOnPress, false);
    }

    for (auto* child : root.getChildren())
        makeControlsClickOnly (*child);
}

void letTabReachButtons (juce::Component& root)
{
    if (dynamic_cast<juce::Button*> (&root) != nullptr)
        root.setWantsKeyboardFocus (true);

    for (auto* child : root.getChildren())
        letTabReachButtons (*child);
}

void takeBackFocusFromClosedField (juce::Component& holder, juce::Component::FocusChangeType cause)
{
    if (cause != juce::Component::focusChangedDirectly || juce::Component::getCurrentlyFocusedComponent() != nullptr
        || ! holder.isShowing())
        return;

    if (auto* peer = holder.getPeer(); peer != nullptr && peer->isFocused())
        holder.grabKeyboardFocus();
}

void makeSlidersTakeKeys (juce::Component& root)
{
    // The framework's slider takes no focus of its own: a click or Tab reached at most its text
    // box, whose arrow keys moved it with no mark on it. A slider with two thumbs has no value
    // for the keys to step: it takes none.
    if (auto* slider = dynamic_cast<juce::Slider*> (&root); slider != nullptr && ! slider->isTwoValue() && ! slider->isThreeValue())
    {
        root.setWantsKeyboardFocus (true);
        root.setHasFocusOutline (true);
    }

    for (auto* child : root.getChildren())
        makeSlidersTakeKeys (*child);
}

bool keepTabInsidePanel (juce::Component& panel, const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::tabKey || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto controls = panel.createKeyboardFocusTraverser()->getAllComponents (&panel);
    if (controls.empty())
        return true;

    if (! panel.hasKeyboardFocus (false))
        return false;

    // Moving on from the control at the other end wraps round to the first (or last) as a Tab
    // does, which opens a field reached this way as Tab opens it anywhere else.
    const auto forwards = ! mods.isShiftDown();
    (forwards ? controls.back() : controls.front())->moveKeyboardFocusToSibling (forwards);
    return true;
}
} // namespace trw::ui
