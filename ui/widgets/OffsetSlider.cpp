#include "ui/widgets/OffsetSlider.h"

namespace
{
constexpr double segmentEdge = 6.0;
constexpr double sixth = 1.0 / 6.0;

// The three segments only make sense when the range reaches past ±6 dB on both sides.
bool usesThreeSegments (double minimum, double maximum)
{
    return minimum < -segmentEdge && maximum > segmentEdge;
}
} // namespace

OffsetSlider::OffsetSlider() = default;

OffsetSlider::~OffsetSlider() = default;

double OffsetSlider::valueToProportionOfLength (double value)
{
    const auto minimum = getMinimum();
    const auto maximum = getMaximum();

    if (! usesThreeSegments (minimum, maximum))
        return juce::Slider::valueToProportionOfLength (value);

    const auto v = juce::jlimit (minimum, maximum, value);

    if (v < -segmentEdge)
        return (v - minimum) / (-segmentEdge - minimum) * sixth;

    if (v > segmentEdge)
        return 5.0 * sixth + (v - segmentEdge) / (maximum - segmentEdge) * sixth;

    return sixth + (v + segmentEdge) / (2.0 * segmentEdge) * (2.0 / 3.0);
}

double OffsetSlider::proportionOfLengthToValue (double proportion)
{
    const auto minimum = getMinimum();
    const auto maximum = getMaximum();

    if (! usesThreeSegments (minimum, maximum))
        return juce::Slider::proportionOfLengthToValue (proportion);

    const auto p = juce::jlimit (0.0, 1.0, proportion);

    if (p < sixth)
        return minimum + p * (-segmentEdge - minimum) * 6.0;

    if (p > 5.0 * sixth)
        return segmentEdge + (p - 5.0 * sixth) * (maximum - segmentEdge) * 6.0;

    return -segmentEdge + (p - sixth) * 18.0;
}

bool OffsetSlider::accepts (const juce::MouseEvent& event) const
{
    return isEnabled() && (mouseFilter == nullptr || mouseFilter (event));
}

void OffsetSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! accepts (event))
        return;

    dragging = true;

    if (! pressEvent.has_value() || &*pressEvent != &event)
    {
        pressEvent.reset();
        pressEvent.emplace (event);
    }

    if (onDragStart != nullptr)
        onDragStart();

    rightButtonDown = event.mods.isRightButtonDown();
    if (rightButtonDown && onRightButton != nullptr)
        onRightButton (true);

    // Drags are handled here as relative moves; the framework must not add its velocity curve.
    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, false, juce::ModifierKeys::ctrlAltCommandModifiers);

    // A Shift press starts a fine adjustment, so it must not jump to the mouse.
    const bool fine = event.mods.isShiftDown();
    const bool snapped = getSliderSnapsToMousePosition();

    if (fine)
        setSliderSnapsToMousePosition (false);

    juce::Slider::mouseDown (event);

    if (fine)
        setSliderSnapsToMousePosition (snapped);

    lastMouseX = (double) event.position.x;
    dragProportion = valueToProportionOfLength (getValue());
}

void OffsetSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging || ! isEnabled())
        return;

    if (mouseFilter != nullptr && ! mouseFilter (event))
    {
        endDrag (event);
        return;
    }

    const auto x = (double) event.position.x;
    const auto dx = x - lastMouseX;
    lastMouseX = x;

    const auto length = (double) getPositionOfValue (getMaximum()) - (double) getPositionOfValue (getMinimum());
    if (length <= 0.0)
        return;

    auto step = dx / length;
    if (event.mods.isShiftDown())
        step *= 0.1;

    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + step);
    // At once, as the framework's own drags do: the value must be in before the release that
    // ends the drag's gesture.
    setValue (snapValue (proportionOfLengthToValue (dragProportion), absoluteDrag), juce::sendNotificationSync);
}

void OffsetSlider::mouseUp (const juce::MouseEvent& event)
{
    // A running drag always ends on the release, even one the filter would refuse: otherwise
    // the host's parameter gesture and onDragEnd would stay open with no event left to close them.
    if (dragging)
        endDrag (event);
}

void OffsetSlider::endDrag (const juce::MouseEvent& event)
{
    dragging = false;
    juce::Slider::mouseUp (event);

    if (rightButtonDown)
    {
        rightButtonDown = false;

        if (onRightButton != nullptr)
            onRightButton (false);
    }

    if (onDragEnd != nullptr)
        onDragEnd();

    // Last: the event may be this very copy, handed back by an owner going away.
    pressEvent.reset();
}

void OffsetSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (accepts (event))
        juce::Slider::mouseDoubleClick (event);
}

void OffsetSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (accepts (event))
        juce::Slider::mouseWheelMove (event, wheel);
}
