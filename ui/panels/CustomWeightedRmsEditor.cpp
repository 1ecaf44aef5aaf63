#include "ui/panels/CustomWeightedRmsEditor.h"

CustomWeightedRmsEditor::CustomWeightedRmsEditor()
{
    setComponentID ("custom-weighted-rms-editor");
}

CustomWeightedRmsEditor::~CustomWeightedRmsEditor() = default;
