/*
 * Draws three diagonal lines in the bottom-right corner and turns mouse events into hover and drag
 * state plus the owner's callbacks. A press sets dragging and calls onDragStart. Each drag passes
 * the offset from the press to onDrag, and the release clears dragging and calls onDragEnd. Each
 * state change repaints so the line colour follows it.
 */
#include "ui/widgets/ResizeGrip.h"

#include "ui/widgets/Theme.h"

ResizeGrip::ResizeGrip() = default;

ResizeGrip::~ResizeGrip() = default;

void ResizeGrip::paint (juce::Graphics& g)
{
    namespace colours = trw::ui::colours;

    // A 2-pixel margin is kept on each side. The spans clamp at zero, so a grip 4 pixels or
    // smaller draws zero-length lines.
    const float spanX = (float) juce::jmax (getWidth() - 4, 0);
    const float spanY = (float) juce::jmax (getHeight() - 4, 0);
    const float m = juce::jmin (spanX, spanY);
    const float cornerX = spanX + 2.0f;
    const float cornerY = spanY + 2.0f;

    // Dragging outranks hover when choosing the colour.
    g.setColour (juce::Colour (dragging ? colours::accent : hover ? colours::icon : colours::gripIdle));

    for (int i = 1; i <= 3; ++i)
    {
        // For a 16-pixel square grip m = 12 and the corner is (14, 14), so the lines reach 4, 8
        // and 12 pixels from it.
        const float reach = (float) i * m / 3.0f;
        g.drawLine (cornerX - reach, cornerY, cornerX, cornerY - reach, 1.2f);
    }
}

void ResizeGrip::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ResizeGrip::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ResizeGrip::mouseDown (const juce::MouseEvent&)
{
    dragging = true;
    repaint();

    if (onDragStart != nullptr)
        onDragStart();
}

void ResizeGrip::mouseDrag (const juce::MouseEvent& event)
{
    if (onDrag == nullptr)
        return;

    // Screen pixels: the grip moves (and may be scaled) with the window it resizes.
    auto* source = event.eventComponent != nullptr ? event.eventComponent : this;
    const auto offset = (source->localPointToGlobal (event.position)
                         - source->localPointToGlobal (event.mouseDownPosition))
                            .roundToInt();
    onDrag (offset.x, offset.y);
}

void ResizeGrip::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();

    if (onDragEnd != nullptr)
        onDragEnd();
}
