// The panels that the window opens over itself for the instance's gain match modes. They are
// made once and only hidden when closed, so what the user set up in them stays in place.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

void TarrowinEditor::openFxGainMatchPanel()
{
    if (fxPanel == nullptr)
    {
        fxPanel = std::make_unique<FxGainMatchEditor> (processorRef);
        trw::ui::makeControlsClickOnly (*fxPanel);
        trw::ui::makeSlidersTakeKeys (*fxPanel);
        addChildComponent (*fxPanel, -1);
    }

    fxPanel->setBounds (0, 0, getWidth(), getHeight());
    fxPanel->setVisible (true);
    fxPanel->toFront (false);
    fxPanel->claimKeyboardFocus();
    fxPanel->applyTexts();
    fxPanel->refresh();
    fxPanel->startTimer (100);
}
