// The header row and corner buttons: A/B, undo, redo, the sidebar toggle, the gear, the update
// badge, the grip.

#include "ui/editor/TarrowinEditor.h"

#include "BinaryData.h"
#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "ui/widgets/Fonts.h"

namespace
{
constexpr juce::uint32 iconColour = 0xffeaefe9;
constexpr juce::uint32 logoColour = 0xff7e7f83;
constexpr juce::uint32 updateTextColour = 0xffe0922f;

// The embedded artwork is drawn in black only, so one colour swap recolours all of it.
std::unique_ptr<juce::Drawable> recolouredDrawable (const void* data, size_t size, juce::uint32 colour)
{
    auto drawable = juce::Drawable::createFromImageData (data, size);

    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, juce::Colour (colour));

    return drawable;
}
} // namespace

std::unique_ptr<juce::DrawableButton> TarrowinEditor::makeIconButton (const juce::String& name, const void* svgData,
                                                                      size_t svgSize)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);

    // The button keeps a copy of the image, so the drawable may go with this scope.
    const auto image = recolouredDrawable (svgData, svgSize, iconColour);
    button->setImages (image.get());
    button->setEdgeIndent (6);
    button->setLookAndFeel (&titleButtonLookAndFeel);
    return button;
}

void TarrowinEditor::buildSidebarButtons()
{
    abButton.setClickingTogglesState (true);
    abButton.setLookAndFeel (&abLookAndFeel);
    abButton.onClick = [this] { switchAbSlot(); };

    abCopyButton.setLookAndFeel (&titleButtonLookAndFeel);
    abCopyButton.onClick = [this] { processorRef.copyToOtherAbSlot(); };

    addAndMakeVisible (abButton);
    addAndMakeVisible (abCopyButton);

    brandLogo = recolouredDrawable (BinaryData::brand_logo_svg, (size_t) BinaryData::brand_logo_svgSize, logoColour);
    titleLettering = recolouredDrawable (BinaryData::title_text_svg, (size_t) BinaryData::title_text_svgSize,
                                         iconColour);

    undoButton = makeIconButton ("undo", BinaryData::undo_icon_svg, (size_t) BinaryData::undo_icon_svgSize);
    undoButton->onClick = [this] { processorRef.undo(); };
    addAndMakeVisible (*undoButton);

    redoButton = makeIconButton ("redo", BinaryData::redo_icon_svg, (size_t) BinaryData::redo_icon_svgSize);
    redoButton->onClick = [this] { processorRef.redo(); };
    addAndMakeVisible (*redoButton);

    sidebarVisible = AppSettings::getInstance().getSidebarVisible();

    sidebarToggle = makeIconButton ("sidebar", BinaryData::panelleft_svg, (size_t) BinaryData::panelleft_svgSize);
    sidebarToggle->setClickingTogglesState (true);
    sidebarToggle->setToggleState (sidebarVisible, juce::dontSendNotification);
    sidebarToggle->onClick = [this] { toggleSidebar(); };
    addAndMakeVisible (*sidebarToggle);
}

void TarrowinEditor::buildHeaderButtons()
{
    connectionLabel.setJustificationType (juce::Justification::centredLeft);
    connectionLabel.setFont (trw::ui::dinFont (11.5f).withExtraKerningFactor (0.07f));
    connectionLabel.setBorderSize ({ 0, 0, 0, 0 });
    addAndMakeVisible (connectionLabel);

    // The layout gives Link All no area; it stays a child so the refresh can keep its state.
    linkAllButton.setClickingTogglesState (true);
    linkAllButton.setToggleState (processorRef.linkOffsets.load(), juce::dontSendNotification);
    linkAllButton.onClick = [this] { toggleLinkAll(); };
    addAndMakeVisible (linkAllButton);

    bindOffsetSlider (shownSection);

    gearButton.onClick = [this] { showSettingsMenu(); };
    gearButton.onRightClick = [this] (const juce::MouseEvent&) { showMeasurementMenu(); };
    addAndMakeVisible (gearButton);

    applyShowTooltips();

    updateButton.setLookAndFeel (&bellLookAndFeel);
    offsetSlider.setLookAndFeel (&offsetSliderLookAndFeel);
    linkAllButton.setLookAndFeel (&linkAllLookAndFeel);

    // Shown only while an update is known; the badge and the section count decide that.
    updateButton.setColour (juce::TextButton::textColourOffId, juce::Colour (updateTextColour));
    updateButton.onClick = [this] { showUpdateMenu(); };
    updateButton.onRightClick = [this] (const juce::MouseEvent&) { showUpdateMenu(); };
    addChildComponent (updateButton);

    resizeGrip.onDragStart = [this] { beginGripDrag(); };
    resizeGrip.onDrag = [this] (int dx, int dy) { setZoomFromGrip (dx, dy); };
    resizeGrip.onDragEnd = [this] { endGripDrag(); };
    addAndMakeVisible (resizeGrip);
}

void TarrowinEditor::switchAbSlot()
{
    // The processor's own switch files the slots and the active index with the undo step; a
    // plain snapshot would lose them, and undoing would leave one slot's state under the other.
    // It also ignores a slot that is current already.
    processorRef.switchAbSlot (abButton.getToggleState() ? 1 : 0);
}

void TarrowinEditor::toggleSidebar()
{
    if (sidebarToggle == nullptr)
        return;

    sidebarVisible = sidebarToggle->getToggleState();
    AppSettings::getInstance().setSidebarVisible (sidebarVisible);
    updateLayout();
    resized();
    repaint();
}

void TarrowinEditor::toggleLinkAll()
{
    // Pushes its undo step only when the value changes.
    processorRef.setLinkOffsets (linkAllButton.getToggleState());
}
