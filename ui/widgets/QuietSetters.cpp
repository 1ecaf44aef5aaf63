/*
 * Each setter reads the component's current value and calls its setter only when the new value
 * differs. A label's new text is set without notifying its listeners.
 */
#include "ui/widgets/QuietSetters.h"

namespace trw::ui
{
void setTextIfChanged (juce::Label& label, const juce::String& text)
{
    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void setEnabledIfChanged (juce::Component& component, bool enabled)
{
    if (component.isEnabled() != enabled)
        component.setEnabled (enabled);
}
} // namespace trw::ui
