// The set-up steps of the window's areas. Each adds its area's children; the layout places them
// and decides which are shown.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "settings/UpdateChecker.h"

void TarrowinEditor::buildMeterRow()
{
    addAndMakeVisible (vocalMeter);
    addAndMakeVisible (instMeter);
    addAndMakeVisible (readoutModeButton);

    for (auto* caption : { &vocalMeterCaption, &instMeterCaption, &vocalMeterSubCaption, &instMeterSubCaption })
        addChildComponent (*caption);
}

void TarrowinEditor::buildLearnControls()
{
    addAndMakeVisible (learnButton);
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

void TarrowinEditor::showSettingsMenu() {}

void TarrowinEditor::showMeasurementMenu() {}

void TarrowinEditor::showUpdateMenu() {}

void TarrowinEditor::applyShowTooltips() {}

void TarrowinEditor::showUpdateBadge()
{
    updateButton.setVisible (UpdateChecker::isUpdateAvailable());
}
