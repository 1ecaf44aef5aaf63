/*
 * Parses black SVG artwork into drawables and paints the one that matches the toggle state. The
 * art is recoloured with that state's tint, then dimmed when disabled, darkened when pressed or
 * lightened on hover. Right presses go through the right-click rule with always set to false.
 * Without onRightClick, a right press reaches the button as usual.
 */
#include "ui/widgets/SvgIconButton.h"

#include "ui/widgets/RightClickRule.h"

#include "ui/widgets/Theme.h"

SvgIconButton::SvgIconButton (const juce::String& name) : juce::Button (name) {}

SvgIconButton::~SvgIconButton() = default;

void SvgIconButton::setSvg (const void* data, size_t size)
{
    // createFromImageData gives null for data it cannot parse. With no drawable to show,
    // paintButton draws nothing.
    drawable = juce::Drawable::createFromImageData (data, size);
    repaint();
}

void SvgIconButton::setToggledSvg (const void* data, size_t size)
{
    toggledDrawable = juce::Drawable::createFromImageData (data, size);
    repaint();
}

void SvgIconButton::mouseDown (const juce::MouseEvent& event)
{
    if (! trw::ui::rightclick::takePress (event, onRightClick, false, rightClickActive))
        juce::Button::mouseDown (event);
}

void SvgIconButton::mouseUp (const juce::MouseEvent& event)
{
    if (! trw::ui::rightclick::takeRelease (rightClickActive))
        juce::Button::mouseUp (event);
}

void SvgIconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The toggled artwork is used only while toggled on and when it has been set; otherwise the
    // normal artwork is used.
    const auto* icon = getToggleState() && toggledDrawable != nullptr ? toggledDrawable.get() : drawable.get();

    if (icon == nullptr)
        return;

    auto tint = juce::Colour (colours[getToggleState() ? 1 : 0]);

    // Disabled outranks pressed, which outranks hover. A disabled icon keeps its hue at reduced
    // alpha.
    if (! isEnabled())
        tint = tint.withAlpha ((juce::uint8) 0x59);
    else if (shouldDrawButtonAsDown)
        tint = trw::ui::scaledChannels (tint, 0.8333333f);
    else if (shouldDrawButtonAsHighlighted)
        tint = trw::ui::towardWhite (tint, 0.86956525f);

    // The artwork is black only; a copy keeps the original for the next tint.
    auto tinted = icon->createCopy();
    tinted->replaceColour (juce::Colours::black, tint);
    // The icon is drawn 2 pixels inside the edges, centred and scaled to fit.
    tinted->drawWithin (g, getLocalBounds().toFloat().reduced (2.0f), juce::RectanglePlacement::centred, 1.0f);
}
