#include "ui/panels/LoudnessKeepEditor.h"

LoudnessKeepEditor::LoudnessKeepEditor (TarrowinProcessor& p) : processor (p)
{
    setComponentID ("loudness-keep-editor");
}

LoudnessKeepEditor::~LoudnessKeepEditor() = default;
