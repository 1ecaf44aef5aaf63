#include "plugin/vst3/ClickFocus.h"

namespace trw
{
const juce::Identifier trwVst3ClickFocus { "trwVst3ClickFocus" };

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
} // namespace trw
