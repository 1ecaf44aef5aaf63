#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A question asked inside the window: a veil over the parent with a card holding a title, a
// message, Cancel and a confirm button. The action runs at most once, only on confirming, and
// only after the card has hidden itself and let go of it, so it may ask again.
class ConfirmDialog : public juce::Component
{
public:
    class ButtonLF : public FlatLookAndFeel
    {
    public:
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    };

    ConfirmDialog();
    ~ConfirmDialog() override;

    // Replaces any question still up; its action is dropped without running. A cancelled question
    // gives the keyboard to `keysOnCancel` when it is still showing (the field the question came
    // from, whose typing goes on), else to the parent.
    void show (const juce::String& title, const juce::String& message, const juce::String& confirmText,
               const juce::String& cancelText, bool japanese, std::function<void()> actionToRun,
               juce::Component* keysOnCancel = nullptr);
    // Hides the card and drops its action, as Cancel does.
    void dismiss();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    static constexpr int maxCardWidth = 420;
    static constexpr int minCardWidth = 240;
    static constexpr int cardHeight = 172;

    ButtonLF buttonLookAndFeel;
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextButton cancelButton;
    juce::TextButton confirmButton;
    juce::Rectangle<int> cardBounds;
    std::function<void()> action;

private:
    juce::Component::SafePointer<juce::Component> keysAfterCancel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmDialog)
};
