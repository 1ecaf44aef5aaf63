#pragma once

#include "ui/panels/RangeEditPopup.h"

#include <array>
#include <functional>

// The call-out form for a new or an existing offset target: name, min and max in dB. It only
// collects input; the save callback decides, and a refused save marks the name field red until
// the name is edited.
class OffsetTargetEditPopup : public juce::Component
{
public:
    // Title, "Name", "Min", "Max", Delete, Cancel, OK.
    using Texts = std::array<juce::String, 7>;

    OffsetTargetEditPopup (const juce::String& name, float min, float max, bool isExisting, const Texts& texts);
    ~OffsetTargetEditPopup() override;

    // True accepts the target and closes the popup.
    std::function<bool (const juce::String& name, float min, float max)> onSave;
    std::function<void()> onDelete;

    void commit();
    void setNameError (bool hasError);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Texts texts;
    float initialMin;
    float initialMax;
    bool isExisting;
    // Declared before the buttons, so it outlives them.
    RangeEditPopup::PopupBtnLF buttonLF;

public:
    juce::TextEditor nameEditor;
    juce::TextEditor minEditor;
    juce::TextEditor maxEditor;
    juce::TextButton deleteButton;
    juce::TextButton cancelButton;
    juce::TextButton okButton;

private:
    juce::Rectangle<int> titleBounds, nameLabelBounds, minLabelBounds, maxLabelBounds, minUnitBounds, maxUnitBounds;

    void setUpField (juce::TextEditor& editor, const juce::String& text, bool numeric);
    void fitNameFont();
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OffsetTargetEditPopup)
};
