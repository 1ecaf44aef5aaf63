// The set-up steps of the window's areas. Each adds its area's children; the layout places them
// and decides which are shown.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "settings/UpdateChecker.h"

void TarrowinEditor::refreshOffsetTargets() {}

void TarrowinEditor::showOffsetTargetMenu() {}

void TarrowinEditor::openCustomWeightedRmsPanel() {}

void TarrowinEditor::openFxGainMatchPanel() {}

void TarrowinEditor::showRangeEditPopup (int, juce::Rectangle<int>) {}
