// The top strip: role tabs bound to the role parameter, the instance name, the language.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

void TarrowinEditor::buildRoleAndNameStrip()
{
    for (auto* tab : { &instRoleTab, &vocalRoleTab })
    {
        tab->setLookAndFeel (&roleTabLookAndFeel);
        addAndMakeVisible (*tab);
    }

    for (auto* button : { &englishButton, &japaneseButton })
    {
        button->setLookAndFeel (&languageLookAndFeel);
        addAndMakeVisible (*button);
    }

    addChildComponent (nameEditor);
    addChildComponent (nameClickCatcher);

    offsetSlider.onDragStart = [this] { processorRef.beginOffsetGesture(); };
    offsetSlider.onDragEnd = [this] { processorRef.endOffsetGesture(); };
    addAndMakeVisible (offsetSlider);
}

void TarrowinEditor::updateRoleTabs()
{
    const auto role = processorRef.getRoleValue();
    instRoleTab.setToggleState (role == roleInst, juce::dontSendNotification);
    vocalRoleTab.setToggleState (role == roleVocal, juce::dontSendNotification);
}

juce::String TarrowinEditor::displayedVocalName() const
{
    return "VOCAL";
}

juce::String TarrowinEditor::shortenTabName (const juce::String& name)
{
    return name;
}

void TarrowinEditor::startRenaming() {}

void TarrowinEditor::commitInstanceName (bool) {}

void TarrowinEditor::fitNameEditorFont() {}

void TarrowinEditor::setTooltipLanguage (int) {}
