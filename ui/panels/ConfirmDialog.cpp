// The in-window question. The action is taken out of the member before it runs, so an action
// that asks again (a second card) is not dropped by the hiding of the first.

#include "ui/panels/ConfirmDialog.h"

#include "plugin/vst3/ClickFocus.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <utility>

namespace palette = trw::ui::colours::confirm;

namespace
{
bool plainKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
}
} // namespace

ConfirmDialog::ConfirmDialog()
{
    setWantsKeyboardFocus (true);
    // Asked by Return in a field, the card must keep the keyboard on the view for its answer.
    getProperties().set (trw::trwHoldsKeyboard, true);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (palette::title));
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (palette::message));
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);

    for (auto* button : { &cancelButton, &confirmButton })
    {
        button->setLookAndFeel (&buttonLookAndFeel);
        addAndMakeVisible (*button);
    }

    confirmButton.onClick = [this]
    {
        auto toRun = std::move (action);
        action = nullptr;
        keysAfterCancel = nullptr;
        setVisible (false);
        if (toRun)
            toRun();
    };
    cancelButton.onClick = [this] { dismiss(); };
}

ConfirmDialog::~ConfirmDialog()
{
    cancelButton.setLookAndFeel (nullptr);
    confirmButton.setLookAndFeel (nullptr);
    action = nullptr;
}

void ConfirmDialog::show (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                          const juce::String& cancelText, bool japanese, std::function<void()> actionToRun,
                          juce::Component* keysOnCancel)
{
    action = std::move (actionToRun);
    keysAfterCancel = keysOnCancel;

    // The framework draws no glyph a font lacks: a Japanese preset name asked about in English
    // takes the Japanese face too.
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (japanese || trw::ui::needsJapaneseFont (title) ? trw::ui::japaneseBoldFont (15.0f)
                                                                       : trw::ui::dinFont (15.0f, juce::Font::bold));
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (japanese || trw::ui::needsJapaneseFont (message) ? trw::ui::japaneseFont (13.0f)
                                                                           : trw::ui::dinExpFont (12.0f));
    confirmButton.setButtonText (confirmText);
    cancelButton.setButtonText (cancelText);

    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());

    setVisible (true);
    toFront (true);
    if (isShowing())
        grabKeyboardFocus();
}

void ConfirmDialog::dismiss()
{
    action = nullptr;
    const auto heldKeys = isVisible() && hasKeyboardFocus (true);
    setVisible (false);

    if (auto* target = std::exchange (keysAfterCancel, nullptr).getComponent(); heldKeys && target != nullptr && target->isShowing())
        target->grabKeyboardFocus();
}

void ConfirmDialog::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto cw = std::min (maxCardWidth, std::max (minCardWidth, w - 40));
    cardBounds = { (w - cw) / 2, (h - cardHeight) / 2, cw, cardHeight };

    const auto x = cardBounds.getX();
    const auto y = cardBounds.getY();
    const auto iw = std::max (0, cw - 48);
    titleLabel.setBounds (x + 24, y + 22, iw, 22);
    messageLabel.setBounds (x + 24, y + 54, iw, 52);

    const auto bw = std::min (iw, (iw - 12) / 2);
    const auto gap = std::min (12, iw - bw);
    cancelButton.setBounds (x + 24, y + 124, bw, 30);
    confirmButton.setBounds (x + 24 + bw + gap, y + 124, iw - bw - gap, 30);
}

void ConfirmDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::veil));

    const auto card = cardBounds.toFloat();
    g.setColour (juce::Colour (palette::card));
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (juce::Colour (palette::cardOutline));
    g.drawRoundedRectangle (card, 8.0f, 1.0f);
}

bool ConfirmDialog::keyPressed (const juce::KeyPress& key)
{
    // The card covers its parent and holds the keyboard until it is answered: Tab, with Shift or
    // without, would move the focus on to a control under the veil.
    if (key.getKeyCode() == juce::KeyPress::tabKey && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown())
        return true;

    if (! plainKey (key))
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        confirmButton.triggerClick();
        return true;
    }

    return false;
}

void ConfirmDialog::mouseDown (const juce::MouseEvent& e)
{
    if (! cardBounds.contains (e.x, e.y))
        dismiss();
}

void ConfirmDialog::ButtonLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The framework draws no glyph a font lacks, so Japanese button texts take the Japanese face.
    const auto height = std::min (0.5f * (float) button.getHeight(), 15.0f);
    const auto font = trw::ui::needsJapaneseFont (button.getButtonText()) ? trw::ui::japaneseBoldFont (height)
                                                                          : trw::ui::dinFont (height, juce::Font::bold);
    g.setFont (font);
    g.setColour (juce::Colour (palette::buttonText));
    g.drawFittedText (button.getButtonText(), 2, 0, std::max (0, button.getWidth() - 4), std::max (0, button.getHeight()),
                      juce::Justification::centred, 1);
}
