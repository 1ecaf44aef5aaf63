#include "ui/panels/FxGainMatchEditor.h"

FxGainMatchEditor::FxGainMatchEditor()
{
    setComponentID ("fx-gain-match-editor");
}

FxGainMatchEditor::~FxGainMatchEditor() = default;
