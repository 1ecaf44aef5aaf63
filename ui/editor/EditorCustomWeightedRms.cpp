// Opening the Custom Weighted RMS panel. The panel is made once and only shown again; each
// opening starts over from the applied curve, so edits left unapplied last time are gone.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

void TarrowinEditor::openCustomWeightedRmsPanel()
{
    if (customRmsPanel == nullptr)
    {
        customRmsPanel = std::make_unique<CustomWeightedRmsEditor> (processorRef);
        trw::ui::makeControlsClickOnly (*customRmsPanel);
        trw::ui::makeSlidersTakeKeys (*customRmsPanel);
        addAndMakeVisible (*customRmsPanel);
    }

    auto& panel = *customRmsPanel;
    panel.setBounds (0, 0, getWidth(), getHeight());

    panel.graph.cancelDrag();
    for (auto* field : { &panel.frequencyField, &panel.gainField, &panel.qField })
        field->slider.cancelGesture();

    // A question left up when the panel was hidden would act on the curve loaded below.
    panel.confirmDialog.dismiss();
    panel.savePanel.setVisible (false);
    panel.saveOpenButton.setToggleState (false, juce::dontSendNotification);

    panel.pendingBands = processorRef.getCustomWeighting();
    panel.selectedBand = 0;
    panel.dragBand = -1;
    panel.presetId = 0;

    panel.updateTexts();
    panel.rebuildPresetMenu();
    panel.presetBox.setSelectedId (panel.presetId, juce::dontSendNotification);
    panel.deleteButton.setEnabled (panel.presetId >= 100);

    panel.resized();
    panel.repaint();

    panel.syncPresetSelection();
    panel.updateSaveConfirmEnabled();
    panel.syncSelectedBandControls();

    panel.setVisible (true);
    panel.toFront (true);
    if (panel.isShowing())
        panel.grabKeyboardFocus();
}
