/*
 * Painting calls the owner-supplied callback with the component's Graphics; with no callback set,
 * nothing is painted.
 */
#include "ui/widgets/CallbackComponent.h"

CallbackComponent::CallbackComponent() = default;

CallbackComponent::~CallbackComponent() = default;

void CallbackComponent::paint (juce::Graphics& g)
{
    if (callback != nullptr)
        callback (g);
}
