#include "ui/panels/ToneMatchEditor.h"

ToneMatchEditor::ToneMatchEditor()
{
    setComponentID ("tone-match-editor");
}

ToneMatchEditor::~ToneMatchEditor() = default;
