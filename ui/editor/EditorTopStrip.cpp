// The top strip: role tabs bound to the role parameter, the instance name, the language.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/QuietSetters.h"

using trw::ui::setTextIfChanged;

namespace
{
constexpr juce::uint32 nameTextColour = 0xffeaefe9;
constexpr juce::uint32 namePlaceholderColour = 0xff7e7f83;
constexpr float nameKerning = 0.12f;
constexpr int roleTabGroup = 1;
constexpr int languageGroup = 3;

// The name editor's text height: half the tab, never above 15.
float nameTextHeight (const TarrowinEditor& editor)
{
    return juce::jmin ((float) editor.vocalRoleTab.getHeight() * 0.5f, 15.0f);
}

juce::Font latinNameFont (float height)
{
    return trw::ui::dinFont (height, juce::Font::bold).withExtraKerningFactor (nameKerning);
}

// The section whose offset the user may move now: the one learning, else the one playing.
int activeSection (const TarrowinProcessor& processor)
{
    const auto learning = processor.getLearningSection();
    return learning >= 0 ? learning : processor.trackedSection.load();
}

bool offsetSliderMayEdit (const TarrowinEditor& editor)
{
    const auto section = editor.boundSection;

    if (section < 0 || section > 15 || section != activeSection (editor.processorRef))
        return false;

    return ! editor.processorRef.getSection (section).locked.load();
}

void roleTabClicked (TarrowinEditor& editor, RoleTabButton& tab, int role)
{
    // Turning one tab on makes the framework send a click to the partner it turns off as well;
    // only the tab that is now on speaks for the user.
    if (! tab.getToggleState())
        return;

    if (editor.roleAttachment != nullptr)
    {
        editor.roleAttachment->setValueAsCompleteGesture ((float) role);
        return;
    }

    // Without the parameter the click changes nothing, so the toggles go back to the role.
    const auto current = editor.processorRef.getRoleValue();
    editor.instRoleTab.setToggleState (current == roleInst, juce::dontSendNotification);
    editor.vocalRoleTab.setToggleState (current == roleVocal, juce::dontSendNotification);
}

void roleParameterChanged (TarrowinEditor& editor, float value)
{
    const auto role = (int) value;
    editor.instRoleTab.setToggleState (role == roleInst, juce::dontSendNotification);
    editor.vocalRoleTab.setToggleState (role == roleVocal, juce::dontSendNotification);

    if (editor.processorRef.getRoleValue() == role)
    {
        editor.updateLayout();
        return;
    }

    // A change made on the message thread reaches this callback before the value tree's copy of
    // the role, which the layout reads; the framework updates that copy right after, so the
    // layout follows from the message loop.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TarrowinEditor> (&editor)]
                                     {
                                         if (safe != nullptr)
                                             safe->updateLayout();
                                     });
}
} // namespace

void TarrowinEditor::buildRoleAndNameStrip()
{
    offsetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    offsetSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    offsetSlider.setTextValueSuffix (" dB");
    offsetSlider.hideZeroLabel = true;
    offsetSlider.repaint();
    offsetSlider.onDragStart = [this] { processorRef.beginOffsetGesture(); };
    offsetSlider.onDragEnd = [this] { processorRef.endOffsetGesture(); };
    offsetSlider.onRightButton = [this] (bool pressed)
    {
        // The drag's last move waits in the processor's update; it still belongs to every section.
        if (! pressed)
            processorRef.handleUpdateNowIfNeeded();

        processorRef.linkAllOffsets.store (pressed);
    };
    offsetSlider.mouseFilter = [this] (const juce::MouseEvent&) { return offsetSliderMayEdit (*this); };
    addAndMakeVisible (offsetSlider);

    for (auto* tab : { &vocalRoleTab, &instRoleTab })
    {
        tab->setRadioGroupId (roleTabGroup);
        tab->setClickingTogglesState (true);
        tab->setLookAndFeel (&roleTabLookAndFeel);
    }

    addAndMakeVisible (instRoleTab);
    addAndMakeVisible (vocalRoleTab);

    // The initial update calls back at once and lays the window out before the later steps ran.
    if (auto* role = processorRef.getValueTreeState().getParameter ("role"))
    {
        roleAttachment = std::make_unique<juce::ParameterAttachment> (
            *role, [this] (float value) { roleParameterChanged (*this, value); });
        roleAttachment->sendInitialUpdate();
    }

    instRoleTab.onClick = [this] { roleTabClicked (*this, instRoleTab, roleInst); };
    vocalRoleTab.onClick = [this] { roleTabClicked (*this, vocalRoleTab, roleVocal); };

    vocalRoleTab.onDoubleClick = [this] (const juce::MouseEvent&) { startRenaming(); };
    vocalRoleTab.showHoverOverlay = true;
    vocalRoleTab.setMouseCursor (juce::MouseCursor::IBeamCursor);

    if (vocalRoleTab.isShowing())
        vocalRoleTab.updateMouseCursor();

    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (nameTextColour));
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setIndents (0, 0);
    nameEditor.setBorder (juce::BorderSize<int> (0));
    nameEditor.setTextToShowWhenEmpty ("name", juce::Colour (namePlaceholderColour));
    nameEditor.onReturnKey = [this] { commitInstanceName (true); };
    nameEditor.onEscapeKey = [this] { commitInstanceName (false); };
    nameEditor.onFocusLost = [this] { commitInstanceName (true); };
    nameEditor.onTextChange = [this] { fitNameEditorFont(); };
    addChildComponent (nameEditor);

    nameClickCatcher.callback = [this] (const juce::MouseEvent&) { commitInstanceName (true); };
    addChildComponent (nameClickCatcher);

    for (auto* button : { &englishButton, &japaneseButton })
    {
        button->setRadioGroupId (languageGroup);
        button->setClickingTogglesState (true);
        button->setLookAndFeel (&languageLookAndFeel);
        addAndMakeVisible (*button);
    }

    // As with the role tabs, the button turned off by the other's click stays silent.
    englishButton.onClick = [this]
    {
        if (englishButton.getToggleState())
            setTooltipLanguage (0);
    };
    japaneseButton.onClick = [this]
    {
        if (japaneseButton.getToggleState())
            setTooltipLanguage (1);
    };

    const auto japanese = processorRef.tooltipLang.load() == 1;
    englishButton.setToggleState (! japanese, juce::dontSendNotification);
    japaneseButton.setToggleState (japanese, juce::dontSendNotification);
}

void TarrowinEditor::updateRoleTabs()
{
    // While renaming, the tab stays empty under the editor.
    if (nameEditor.isVisible())
        return;

    const auto vocalText = processorRef.getRoleValue() == roleVocal ? shortenTabName (displayedVocalName())
                                                                    : juce::String ("VOCAL");
    setTextIfChanged (vocalRoleTab, vocalText);
    setTextIfChanged (instRoleTab, "INST");
}

juce::String TarrowinEditor::displayedVocalName() const
{
    const auto name = processorRef.getInstanceName();

    if (name.isNotEmpty())
        return name;

    const auto& slot = processorRef.getLinkSlot();
    const auto index = slot != nullptr ? slot->vocalIndex.load() : 0;

    // A lone VOCAL needs no number to tell it apart.
    if (index <= 0 || processorRef.getVocalPeerCount() == 0)
        return "VOCAL";

    return "VOCAL" + juce::String (index);
}

juce::String TarrowinEditor::shortenTabName (const juce::String& name)
{
    // juce::String counts and cuts in code points, so a Japanese name shortens like a Latin one.
    if (name.length() > 6)
        return name.substring (0, 5) + "...";

    return name;
}

void TarrowinEditor::startRenaming()
{
    if (processorRef.getRoleValue() != roleVocal)
        return;

    committedName = displayedVocalName();
    nameEditor.applyFontToAllText (latinNameFont (nameTextHeight (*this)));
    nameEditor.setBounds (vocalRoleTab.getBounds());
    nameEditor.setText (committedName, false);
    fitNameEditorFont();
    vocalRoleTab.setButtonText ({});

    // Below the editor, the catcher takes a click anywhere else in the window as "done".
    nameClickCatcher.setBounds (getLocalBounds());
    nameClickCatcher.setVisible (true);
    nameClickCatcher.toFront (false);

    nameEditor.setVisible (true);
    nameEditor.toFront (true);

    // A window that is not on screen cannot take the focus (the framework asserts).
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();

    nameEditor.selectAll();
}

void TarrowinEditor::fitNameEditorFont()
{
    const auto height = nameTextHeight (*this);
    const auto text = nameEditor.getText();

    // D-DIN has no Japanese glyphs; the Japanese face looks small beside it, hence 3 points more.
    nameEditor.applyFontToAllText (trw::ui::needsJapaneseFont (text) ? trw::ui::japaneseBoldFont (height + 3.0f)
                                                                     : latinNameFont (height));
}

void TarrowinEditor::commitInstanceName (bool commit)
{
    // Return, focus loss and the catcher may all fire for one edit; the first one closes it.
    if (! nameEditor.isVisible())
        return;

    nameClickCatcher.setVisible (false);

    const auto text = nameEditor.getText().trim();

    if (commit && text != committedName)
        processorRef.setInstanceName (text);

    // Hiding gives the focus away, which asks for a commit again: the check above refuses it.
    nameEditor.setVisible (false);
    updateRoleTabs();
    repaint();
}

void TarrowinEditor::setTooltipLanguage (int language)
{
    processorRef.tooltipLang.exchange (language);
    applyTooltips (language);

    // The panels made so far take the language as well, shown or hidden; the Custom Weighted RMS
    // panel takes it at its next opening, as it covers the switches while it is open.
    if (fxPanel != nullptr)
    {
        fxPanel->applyTexts();
        if (fxPanel->isVisible())
            fxPanel->refresh();
    }

    if (tonePanel != nullptr)
        tonePanel->applyTexts();

    const auto japanese = processorRef.tooltipLang.load() == 1;
    englishButton.setToggleState (! japanese, juce::dontSendNotification);
    japaneseButton.setToggleState (japanese, juce::dontSendNotification);
    repaint();
}
