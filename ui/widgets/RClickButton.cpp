/*
 * Presses and releases go through the right-click rule first. Because `always` is true, every
 * right press is taken even when onRightClick is empty. Only events the rule does not take reach
 * the text button.
 */
#include "ui/widgets/RClickButton.h"

#include "ui/widgets/RightClickRule.h"

RClickButton::RClickButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

RClickButton::~RClickButton() = default;

void RClickButton::mouseDown (const juce::MouseEvent& event)
{
    if (! trw::ui::rightclick::takePress (event, onRightClick, true, rightClickActive))
        juce::TextButton::mouseDown (event);
}

void RClickButton::mouseUp (const juce::MouseEvent& event)
{
    if (! trw::ui::rightclick::takeRelease (rightClickActive))
        juce::TextButton::mouseUp (event);
}
