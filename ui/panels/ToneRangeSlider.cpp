/*
 * Maps the fit-range slider's track onto a logarithmic frequency scale and lets the whole range be
 * dragged. mouseDown decides whether a press goes to juce::Slider to move one thumb or starts a
 * range drag. During a range drag, mouseDrag turns pointer movement into moveRange calls and
 * mouseUp ends the drag. draggingRange and lastX carry the state between these calls. onDragStart
 * and onDragEnd fire only around range drags.
 */
#include "ui/panels/ToneRangeSlider.h"

#include <cmath>

namespace
{
constexpr double lowestHz = 20.0;
constexpr double spanRatio = 1000.0;
// A press this close to a thumb drags the thumb rather than the range.
constexpr float thumbGrabPixels = 10.0f;
constexpr float fineFactor = 0.1f;
} // namespace

void ToneRangeSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! isEnabled() || ! event.mods.isLeftButtonDown())
        return;

    const auto x = event.position.x;
    const auto minPos = getPositionOfValue (getMinValue());
    const auto maxPos = getPositionOfValue (getMaxValue());

    // A press within 10 px of either thumb is handed to the base class, so it moves that thumb.
    if (juce::jmin (std::abs (x - minPos), std::abs (x - maxPos)) <= thumbGrabPixels)
    {
        juce::Slider::mouseDown (event);
        return;
    }

    draggingRange = true;
    lastX = x;

    if (onDragStart != nullptr)
        onDragStart();

    // A press outside the range moves the range by the pointer's distance from the thumbs'
    // midpoint, which centres the range on the pointer.
    if (x < minPos || x > maxPos)
        moveRange (x - (minPos + maxPos) * 0.5f);
}

void ToneRangeSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! draggingRange)
    {
        if (isEnabled())
            juce::Slider::mouseDrag (event);
        return;
    }

    const auto x = event.position.x;
    if (isEnabled())
        moveRange ((x - lastX) * (event.mods.isShiftDown() ? fineFactor : 1.0f));
    lastX = x;
}

void ToneRangeSlider::mouseUp (const juce::MouseEvent& event)
{
    if (! draggingRange)
    {
        juce::Slider::mouseUp (event);
        return;
    }

    draggingRange = false;

    if (onDragEnd != nullptr)
        onDragEnd();
}

// Proportion 0 gives 20 Hz, 0.5 gives 20 * sqrt(1000), about 632 Hz, and 1 gives 20 kHz.
double ToneRangeSlider::proportionOfLengthToValue (double proportion)
{
    return lowestHz * std::pow (spanRatio, proportion);
}

double ToneRangeSlider::valueToProportionOfLength (double value)
{
    return std::log (value / lowestHz) / std::log (spanRatio);
}

void ToneRangeSlider::moveRange (float dx)
{
    const auto pMin = valueToProportionOfLength (getMinValue());
    const auto pMax = valueToProportionOfLength (getMaxValue());
    // Track length in pixels, so that a pixel delta can be turned into a proportion of the track.
    const auto length = (double) (getPositionOfValue (getMaximum()) - getPositionOfValue (getMinimum()));

    if (length <= 0.0)
        return;

    // The shift is clamped so that neither end passes 0 or 1, and both ends move by the same
    // proportion, which keeps the width. Example: pMin 0.1, pMax 0.4 and dx/length -0.3 give d =
    // -0.1.
    const auto d = juce::jlimit (-pMin, 1.0 - pMax, (double) dx / length);
    setMinAndMaxValues (proportionOfLengthToValue (pMin + d), proportionOfLengthToValue (pMax + d), juce::sendNotificationSync);
}
