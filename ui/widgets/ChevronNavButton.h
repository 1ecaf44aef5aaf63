/*
 * Declares a chevron button whose direction comes from its constructor argument. The direction is
 * stored in pointsRight, which paintButton reads on every paint.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A previous / next button drawn as a chevron.
class ChevronNavButton : public juce::Button
{
public:
    explicit ChevronNavButton (bool shouldPointRight);
    ~ChevronNavButton() override;

    bool pointsRight = false;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChevronNavButton)
};
