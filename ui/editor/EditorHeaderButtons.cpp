// The header row and corner buttons: A/B, undo, redo, the sidebar toggle, the gear, the update
// badge, the grip.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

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

    offsetSlider.setLookAndFeel (&offsetSliderLookAndFeel);
    bindOffsetSlider (shownSection);
}

std::unique_ptr<juce::DrawableButton> TarrowinEditor::makeIconButton (const juce::String& name, const void*, size_t)
{
    return std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);
}

void TarrowinEditor::switchAbSlot() {}

void TarrowinEditor::toggleSidebar() {}

void TarrowinEditor::toggleLinkAll() {}
