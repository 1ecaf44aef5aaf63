/*
 * Replaces the tilt knob's input with relative control. mouseDown arms a drag and records lastX
 * and lastY. mouseDrag adds each pixel delta into dragValue at a fixed dB per pixel, and mouseUp
 * ends the drag and turns off unbounded movement. The wheel and the arrow keys step the current
 * value, and typed text counts only when it starts with a number. The track mapping is linear,
 * with 0 dB at its middle.
 */
#include "ui/panels/ToneTiltSlider.h"

#include <cmath>

namespace
{
// Each pair has a fine step, chosen with Shift, that is one tenth of the normal step.
constexpr double dbPerPixel = 0.01;
constexpr double fineDbPerPixel = 0.001;
constexpr double dbPerWheelUnit = 0.2;
constexpr double fineDbPerWheelUnit = 0.02;
constexpr double dbPerKey = 0.01;
constexpr double fineDbPerKey = 0.001;
constexpr double halfScaleDb = 12.0;

// Only in these styles does vertical movement add to the horizontal movement.
bool rotaryStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
        || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}
} // namespace

bool ToneTiltSlider::enabledWithParents() const
{
    // isEnabled() is false as soon as any parent is disabled.
    return isEnabled();
}

void ToneTiltSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! enabledWithParents() || ! event.mods.isLeftButtonDown())
        return;

    // Closes any open text box, keeping what was typed, before the drag reads the value.
    hideTextBox (false);
    dragging = true;
    // The drag builds from the current value; it never jumps to the pointer.
    dragValue = getValue();
    lastX = event.position.x;
    lastY = event.position.y;

    if (onDragStart != nullptr)
        onDragStart();

    // The drag works on movement alone, so the pointer may run past the screen's edge.
    if (event.source.isDragging() && event.source.canDoUnboundedMovement())
        event.source.enableUnboundedMouseMovement (true);
}

void ToneTiltSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    const auto dx = (double) event.position.x - lastX;
    // Upward movement, which lowers y, counts as positive. Example: 10 px right and 5 px up make
    // 15 px, which is 0.15 dB at the normal step.
    const auto dy = rotaryStyle (getSliderStyle()) ? lastY - (double) event.position.y : 0.0;
    // The positions are stored before the enabled check, so a drag that becomes enabled again
    // continues from the present point without a jump.
    lastX = event.position.x;
    lastY = event.position.y;

    if (! enabledWithParents())
        return;

    const auto step = event.mods.isShiftDown() ? fineDbPerPixel : dbPerPixel;
    // Clamped at every step, so a drag back from a stop moves the value at once.
    dragValue = juce::jlimit (getMinimum(), getMaximum(), dragValue + (dx + dy) * step);
    // The displayed value is rounded to 0.001 dB, while dragValue keeps full precision.
    setValue (std::round (dragValue * 1000.0) / 1000.0, juce::sendNotificationSync);
}

void ToneTiltSlider::mouseUp (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    dragging = false;
    event.source.enableUnboundedMouseMovement (false);

    if (onDragEnd != nullptr)
        onDragEnd();
}

void ToneTiltSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Wheel input is ignored during a drag; otherwise the next drag step would overwrite it from
    // dragValue.
    if (! enabledWithParents() || dragging)
        return;

    // The vertical wheel takes priority; horizontal movement counts only when the vertical delta
    // is zero.
    const auto delta = (double) (wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX);
    const auto step = event.mods.isShiftDown() ? fineDbPerWheelUnit : dbPerWheelUnit;
    // Example: deltaY 0.5 moves 0.1 dB at the normal step.
    setValue (getValue() + delta * step, juce::sendNotificationSync);
}

bool ToneTiltSlider::keyPressed (const juce::KeyPress& key)
{
    if (! enabledWithParents())
        return false;

    const auto code = key.getKeyCode();
    const auto up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const auto down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;

    // Any other key returns false, so it passes on to other handlers.
    if (! up && ! down)
        return false;

    const auto step = key.getModifiers().isShiftDown() ? fineDbPerKey : dbPerKey;
    setValue (getValue() + (up ? step : -step), juce::sendNotificationSync);
    return true;
}

double ToneTiltSlider::getValueFromText (const juce::String& text)
{
    const auto value = text.trimStart().getDoubleValue();
    // getDoubleValue reads "abc" as 0; only a text that starts with a number counts.
    const auto trimmed = text.trimStart();
    // Empty text yields character 0, which fails the number test.
    const auto first = trimmed.isEmpty() ? juce::juce_wchar (0) : trimmed[0];
    const auto startsWithNumber = juce::CharacterFunctions::isDigit (first) || first == '-' || first == '+' || first == '.';

    // Rejected text leaves the value where it was.
    if (! startsWithNumber || ! std::isfinite (value))
        return getValue();

    return value;
}

double ToneTiltSlider::proportionOfLengthToValue (double proportion)
{
    // Proportion 0 gives -12, 0.5 gives 0 and 1 gives +12 dB/oct.
    return (proportion - 0.5) * 2.0 * halfScaleDb;
}

double ToneTiltSlider::valueToProportionOfLength (double value)
{
    // Clamped, so a value beyond ±12 pins the knob to the end of its track.
    return juce::jlimit (0.0, 1.0, value / (2.0 * halfScaleDb) + 0.5);
}
