#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// An icon drawn from black SVG artwork, tinted by its toggle state; no face or frame behind it.
class SvgIconButton : public juce::Button
{
public:
    explicit SvgIconButton (const juce::String& name = {});
    ~SvgIconButton() override;

    // When set, a right-button press calls it instead of pressing the button.
    std::function<void (const juce::MouseEvent&)> onRightClick;
    std::unique_ptr<juce::Drawable> drawable;
    // Drawn instead of `drawable` while the button is toggled on, when set.
    std::unique_ptr<juce::Drawable> toggledDrawable;
    // Normal and toggled tint; owners may change them and repaint.
    std::array<juce::uint32, 2> colours { 0xff828d85, 0xffe0922f };
    bool rightClickActive = false;

    void setSvg (const void* data, size_t size);
    void setToggledSvg (const void* data, size_t size);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgIconButton)
};
