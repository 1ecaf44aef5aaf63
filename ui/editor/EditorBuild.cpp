// The set-up steps of the window's areas. Each adds its area's children; the layout places them
// and decides which are shown.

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

void TarrowinEditor::buildMeterRow()
{
    addAndMakeVisible (vocalMeter);
    addAndMakeVisible (instMeter);
    addAndMakeVisible (readoutModeButton);

    for (auto* caption : { &vocalMeterCaption, &instMeterCaption, &vocalMeterSubCaption, &instMeterSubCaption })
        addChildComponent (*caption);
}

void TarrowinEditor::buildSectionSelector()
{
    addAndMakeVisible (previousSectionButton);
    addAndMakeVisible (nextSectionButton);
    addChildComponent (sectionCaption);

    sectionViewport.setScrollBarsShown (true, false);
    sectionViewport.setViewedComponent (&sectionList, false);
    addAndMakeVisible (sectionViewport);

    for (auto& cell : sectionCells)
        sectionList.addAndMakeVisible (cell);
}

void TarrowinEditor::buildLearnControls()
{
    addAndMakeVisible (learnButton);
}

void TarrowinEditor::buildSectionTableHeader()
{
    for (auto& label : tableHeaderLabels)
        addAndMakeVisible (label);

    addAndMakeVisible (sectionsTitle);
    addAndMakeVisible (allLabel);

    for (auto* button : { &allBypassButton, &allResetButton, &allLinkButton, &allLockButton })
        addAndMakeVisible (*button);
}

void TarrowinEditor::buildVocalPanel()
{
    for (auto* label : { &sectionTitle, &linkBadge, &learnStatusLine, &vocalLufsHeading, &instLufsHeading,
                         &vocalLufsValue, &instLufsValue, &vocalLufsUnit, &instLufsUnit, &gainDetailHeading,
                         &matchGainHeading, &matchGainValue, &matchGainUnit, &offsetGainHeading, &offsetGainUnit,
                         static_cast<juce::Label*> (&offsetGainValue), &totalGainHeading, &totalGainValue,
                         &totalGainUnit })
        addAndMakeVisible (*label);

    addAndMakeVisible (vocalDynamics);
    addAndMakeVisible (instDynamics);
    addAndMakeVisible (vocalHistoryChart);

    offsetSlider.setLookAndFeel (&offsetSliderLookAndFeel);
    bindOffsetSlider (shownSection);
}

void TarrowinEditor::buildInstPanel()
{
    for (auto* component : std::initializer_list<juce::Component*> {
             &openTargetButton, &closeTargetButton, &instLearnButton, &targetLufsHeading, &instPanelLufsHeading,
             &targetLufsValue, &targetLufsUnit, &instPanelLufsUnit, &instPanelLufsValue, &instMatchGainHeading,
             &instMatchGainValue, &instMatchGainUnit, &instOffsetGainHeading, &instOffsetGainUnit,
             &instOffsetGainValue, &instTotalGainHeading, &instTotalGainValue, &instTotalGainUnit,
             &instOffsetSlider, &instHistoryChart })
        addAndMakeVisible (*component);

    instOffsetSlider.setLookAndFeel (&offsetSliderLookAndFeel);
    instOffsetAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.getValueTreeState(), "instOffset", instOffsetSlider);
}

void TarrowinEditor::buildSectionTable()
{
    for (auto& column : tableCells)
        for (auto& cell : column)
            sectionList.addAndMakeVisible (cell);

    for (auto* buttons : { &rowBypassButtons, &rowResetButtons, &rowLinkButtons, &rowLockButtons })
        for (auto& button : *buttons)
            sectionList.addAndMakeVisible (button);
}

void TarrowinEditor::buildSidebarButtons()
{
    undoButton = std::make_unique<juce::DrawableButton> ("undo", juce::DrawableButton::ImageFitted);
    redoButton = std::make_unique<juce::DrawableButton> ("redo", juce::DrawableButton::ImageFitted);
    sidebarToggle = std::make_unique<juce::DrawableButton> ("sidebar", juce::DrawableButton::ImageFitted);

    for (auto* button : { undoButton.get(), redoButton.get(), sidebarToggle.get() })
    {
        button->setLookAndFeel (&titleButtonLookAndFeel);
        addAndMakeVisible (*button);
    }

    linkAllButton.setLookAndFeel (&linkAllLookAndFeel);
    addAndMakeVisible (linkAllButton);
}

void TarrowinEditor::buildHeaderButtons()
{
    abButton.setLookAndFeel (&abLookAndFeel);
    abCopyButton.setLookAndFeel (&titleButtonLookAndFeel);
    updateButton.setLookAndFeel (&bellLookAndFeel);

    addAndMakeVisible (gearButton);
    addAndMakeVisible (abButton);
    addAndMakeVisible (abCopyButton);
    addChildComponent (updateButton);
    addAndMakeVisible (connectionLabel);

    resizeGrip.onDragStart = [this] { beginGripDrag(); };
    resizeGrip.onDrag = [this] (int dx, int dy) { setZoomFromGrip (dx, dy); };
    resizeGrip.onDragEnd = [this] { endGripDrag(); };
    addAndMakeVisible (resizeGrip);
}

void TarrowinEditor::buildChartTabs()
{
    for (auto* tab : { &lufsTab, &freqTab })
    {
        tab->setLookAndFeel (&chartTabLookAndFeel);
        addAndMakeVisible (*tab);
    }

    addAndMakeVisible (chartTitle);
    addAndMakeVisible (chartExpandButton);
    addAndMakeVisible (spectrumChart);
}

void TarrowinEditor::bindOffsetSlider (int section)
{
    const auto clamped = juce::jlimit (0, 15, section);

    if (boundSection == clamped && offsetAttachment != nullptr)
        return;

    offsetAttachment.reset();
    offsetAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.getValueTreeState(), TarrowinProcessor::makeOffsetParamId (clamped), offsetSlider);
    boundSection = clamped;
}

void TarrowinEditor::applyTooltips (int) {}

void TarrowinEditor::updateMeterModeLabels() {}

void TarrowinEditor::updateRoleTabs()
{
    const auto role = processorRef.getRoleValue();
    instRoleTab.setToggleState (role == roleInst, juce::dontSendNotification);
    vocalRoleTab.setToggleState (role == roleVocal, juce::dontSendNotification);
}

void TarrowinEditor::applyChartView()
{
    const auto spectrum = chartView == 1;
    const auto vocal = processorRef.getRoleValue() == roleVocal && ! processorRef.isLoudnessKeepMode();
    lufsTab.setToggleState (! spectrum, juce::dontSendNotification);
    freqTab.setToggleState (spectrum, juce::dontSendNotification);
    vocalHistoryChart.setVisible (vocal && ! spectrum);
    spectrumChart.setVisible (vocal && spectrum);
}

void TarrowinEditor::refreshOffsetTargets() {}

void TarrowinEditor::showOffsetTargetMenu() {}
