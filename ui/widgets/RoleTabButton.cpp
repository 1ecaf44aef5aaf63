/*
 * Adds a double-click callback to a text button. When showHoverOverlay is set, it also paints a
 * faint white rounded wash over the look-and-feel's drawing while the mouse is over the button.
 */
#include "ui/widgets/RoleTabButton.h"

RoleTabButton::RoleTabButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

RoleTabButton::~RoleTabButton() = default;

void RoleTabButton::mouseDoubleClick (const juce::MouseEvent& event)
{
    // A double-click with no callback set does nothing.
    if (onDoubleClick != nullptr)
        onDoubleClick (event);
}

void RoleTabButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (showHoverOverlay && isMouseOver())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
}
