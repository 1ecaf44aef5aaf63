// The window's small popups. Each opens in a call-out box inside the window, at most one at a
// time, and every callback they hold reaches the window only through a safe pointer: a box is
// deleted through the message loop, after the window that opened it may be gone.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"
#include "plugin/vst3/ClickFocus.h"
#include "ui/widgets/ClickOnlyControls.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/DynamicsTolerancePopup.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

namespace
{
constexpr int rmsPopupWidth = 260;
constexpr int rmsPopupHeight = 64;
constexpr int rmsPopupInsetX = 10;
constexpr int rmsPopupInsetY = 8;
constexpr int rmsTitleHeight = 18;
constexpr int rmsTextBoxWidth = 64;
constexpr int rmsTextBoxHeight = 20;

const char* const rmsTimeTitle = "RMS Time";
const char* const rmsTimeDescriptionEnglish =
    "RMS Time is the averaging time for K-RMS and Custom RMS (0.5-10 s; shorter reacts faster). Changing it "
    "re-evaluates K-RMS from stored history and clears Custom RMS history, which then requires a re-measure.";
const char* const rmsTimeDescriptionJapanese =
    "RMS TimeはK-RMSとCustom RMSの平均化時間です（0.5〜10秒、短いほど速く反応）。変更するとK-RMSは保存履歴から再計算され、"
    "Custom RMSは履歴を消去して再測定が必要になります。";

// What a popup sits in inside its call-out box: the box ends on no key of its own, and the focus
// stays inside. Tab and Shift+Tab go round the popup's fields and buttons; the framework takes
// the focus moving on to a control the modal box blocks as a click outside it and closes the box,
// and what was typed would be gone.
//
// The popup itself is the container the controls go round in, so a popup that holds the keys
// itself (it has no field) is no stop of its own: Tab from a slider's text box wraps to the
// slider, not to the popup, where nothing shows the keys and the arrows move nothing.
class PopupFrame : public juce::Component
{
public:
    PopupFrame (std::unique_ptr<juce::Component> popupContent, bool closesOnEscape)
        : content (std::move (popupContent)), escapeCloses (closesOnEscape)
    {
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        content->setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        // The keyboard stays on the view while the user goes through the popup with keys, also
        // where a field hands the focus on to a button.
        getProperties().set (trw::trwHoldsKeyboard, true);
        addAndMakeVisible (*content);
        setSize (content->getWidth(), content->getHeight());
    }

    ~PopupFrame() override
    {
        closing = true;
        content.reset();
    }

    // The framework's call-out closes on Escape; only some popups mean that. Their fields close
    // them on it themselves, and a focused button hands it on to here. Tab from a popup that holds
    // the keys itself goes on to its first control (Shift+Tab to its last).
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (trw::ui::keepTabInsidePanel (*content, key))
            return true;

        if (! key.isKeyCode (juce::KeyPress::escapeKey))
            return false;

        if (escapeCloses)
            trw::ui::dismissCallOutBoxOf (*this);

        return true;
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == content.get())
            setSize (content->getWidth(), content->getHeight());
    }

    void focusOfChildComponentChanged (FocusChangeType cause) override
    {
        if (! closing)
            trw::ui::takeBackFocusFromClosedField (*this, cause);
    }

private:
    std::unique_ptr<juce::Component> content;
    const bool escapeCloses;
    bool closing = false;
};
} // namespace

//==================================================================================================
class TarrowinEditor::RmsTimePopup : public juce::Component
{
public:
    RmsTimePopup (float initialSeconds, const juce::String& title, const juce::String& description)
    {
        titleLabel.setText (title, juce::dontSendNotification);
        titleLabel.setFont (trw::ui::monoFont (12.0f, juce::Font::bold));
        titleLabel.setColour (juce::Label::textColourId, juce::Colour (trw::ui::colours::text));
        addAndMakeVisible (titleLabel);

        valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
        valueSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, rmsTextBoxWidth, rmsTextBoxHeight);
        valueSlider.setRange (0.5, 10.0, 0.1);
        valueSlider.setValue (initialSeconds, juce::dontSendNotification);
        valueSlider.setTextValueSuffix (" s");
        valueSlider.setNumDecimalPlacesToDisplay (1);
        valueSlider.setTooltip (description);
        addAndMakeVisible (valueSlider);

        setSize (rmsPopupWidth, rmsPopupHeight);
    }

    // The host may close the window, or the user open another popup, while the slider is held:
    // no drag end follows, and the processor would go on treating every later change as part of
    // that drag, pushing no undo step for it.
    ~RmsTimePopup() override
    {
        if (dragging && onClosedMidDrag != nullptr)
            onClosedMidDrag();
    }

    void resized() override
    {
        const auto area = getLocalBounds();
        auto content = juce::Rectangle<int> (area.getX() + rmsPopupInsetX, area.getY() + rmsPopupInsetY,
                                             juce::jmax (0, area.getWidth() - 2 * rmsPopupInsetX),
                                             juce::jmax (0, area.getHeight() - 2 * rmsPopupInsetY));
        titleLabel.setBounds (content.removeFromTop (juce::jmin (rmsTitleHeight, content.getHeight())));
        valueSlider.setBounds (content);
    }

    juce::Label titleLabel;
    juce::Slider valueSlider;
    // Between the slider's drag start and drag end.
    bool dragging = false;
    std::function<void()> onClosedMidDrag;
};

//==================================================================================================
juce::CallOutBox& TarrowinEditor::launchCallOut (std::unique_ptr<juce::Component> content,
                                                 juce::Rectangle<int> screenAnchor, juce::Component* firstField,
                                                 CallOutEscape escape)
{
    if (auto* open = currentCallOut.getComponent())
        open->dismiss();

    trw::ui::makeControlsClickOnly (*content);
    trw::ui::letTabReachButtons (*content);
    // A slider's text box took the focus of a click on the slider, and its arrow keys then moved
    // the slider with no mark on it.
    trw::ui::makeSlidersTakeKeys (*content);

    // A popup without a field takes the keys itself.
    auto* takesKeys = firstField != nullptr ? firstField : content.get();
    if (firstField == nullptr)
        content->setWantsKeyboardFocus (true);

    // Through the top-level component and down again, so the zoom's and the host scale's
    // transforms are undone on the way.
    auto* top = getTopLevelComponent();
    const auto anchor = getLocalArea (top, top->getLocalArea (nullptr, screenAnchor));

    auto& box = juce::CallOutBox::launchAsynchronously (
        std::make_unique<PopupFrame> (std::move (content), escape == CallOutEscape::closes), anchor, this);

    if (&box.getLookAndFeel() != &callOutLookAndFeel)
        box.setLookAndFeel (&callOutLookAndFeel);

    box.setArrowSize (0.0f);
    box.updatePosition (anchor, getLocalBounds());
    box.repaint();
    currentCallOut = &box;

    // Picked from a menu with the mouse or the keyboard alike, the popup's first field takes the
    // typing at once. A window that is not on screen cannot take the focus (the framework asserts).
    if (takesKeys->isShowing())
        takesKeys->grabKeyboardFocus();

    return box;
}

void TarrowinEditor::showRmsTimePopup (juce::Rectangle<int> anchor)
{
    // The measurement settings are shared by the linked instances, so any of them learning
    // locks them.
    if (LinkRegistry::instance().isAnyInstanceLearning())
        return;

    const auto description = pickLanguageText (rmsTimeDescriptionEnglish, rmsTimeDescriptionJapanese);
    auto popup = std::make_unique<RmsTimePopup> (processorRef.rmsTimeSec.load(), rmsTimeTitle, description);
    auto* shown = popup.get();
    auto& slider = popup->valueSlider;
    const juce::Component::SafePointer<TarrowinEditor> editor (this);

    const auto endGesture = [editor]
    {
        if (auto* window = editor.getComponent())
            window->processorRef.endRmsTimeGesture();
    };

    slider.onDragStart = [editor, shown]
    {
        if (auto* window = editor.getComponent())
        {
            window->processorRef.beginRmsTimeGesture();
            shown->dragging = true;
        }
    };

    slider.onDragEnd = [endGesture, shown]
    {
        shown->dragging = false;
        endGesture();
    };

    popup->onClosedMidDrag = endGesture;

    slider.onValueChange = [editor, &slider]
    {
        auto* window = editor.getComponent();

        if (window == nullptr)
            return;

        // Learning may have started since the popup opened; the value snaps back and nothing
        // reaches the instances.
        if (LinkRegistry::instance().isAnyInstanceLearning())
        {
            slider.setValue (window->processorRef.rmsTimeSec.load(), juce::dontSendNotification);
            return;
        }

        window->processorRef.setRmsTime ((float) slider.getValue());
        window->updateMeterModeLabels();
    };

    launchCallOut (std::move (popup), anchor);
}

void TarrowinEditor::showDynamicsTolerancePopup()
{
    const auto tolerance = processorRef.dynamicsTolerance.load();
    const auto japanese = processorRef.tooltipLang.load() == 1;

    auto popup = std::make_unique<DynamicsTolerancePopup> (tolerance, japanese);
    auto* field = &popup->valueEditor;
    const juce::Component::SafePointer<TarrowinEditor> editor (this);

    popup->onApply = [editor] (float value)
    {
        if (auto* window = editor.getComponent())
            window->processorRef.setDynamicsTolerance (value);
    };

    // The menu entry that led here is gone; the gear it came from stands in for it.
    launchCallOut (std::move (popup), gearButton.getScreenBounds(), field, CallOutEscape::closes);
}
