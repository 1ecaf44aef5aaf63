// The section sidebar: picking sections and the per-row and all-section buttons.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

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

void TarrowinEditor::buildSectionTableHeader()
{
    for (auto& label : tableHeaderLabels)
        addAndMakeVisible (label);

    addAndMakeVisible (sectionsTitle);
    addAndMakeVisible (allLabel);

    for (auto* button : { &allBypassButton, &allResetButton, &allLinkButton, &allLockButton })
        addAndMakeVisible (*button);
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

void TarrowinEditor::sectionParameterChanged (float) {}

void TarrowinEditor::sectionRowClicked (int) {}

void TarrowinEditor::stepSection (int) {}

void TarrowinEditor::rowBypassClicked (int) {}

void TarrowinEditor::rowResetClicked (int) {}

void TarrowinEditor::rowLinkClicked (int) {}

void TarrowinEditor::rowLinkRightClicked (int) {}

void TarrowinEditor::rowLockClicked (int) {}

void TarrowinEditor::allBypassClicked() {}

void TarrowinEditor::allResetClicked() {}

void TarrowinEditor::allLinkClicked() {}

void TarrowinEditor::allLinkRightClicked() {}

void TarrowinEditor::allLockClicked() {}
