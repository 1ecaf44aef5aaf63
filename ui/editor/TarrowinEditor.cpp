#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "settings/UpdateChecker.h"
#include "ui/editor/EditorShared.h"

#include <algorithm>

namespace trw::editor
{
const juce::String noValueText = juce::String::fromUTF8 ("\xe2\x80\x94");
} // namespace trw::editor

TarrowinEditor::TarrowinEditor (TarrowinProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), keepPanel (p), shownSection (p.getCurrentSection())
{
    setComponentID ("tarrowin-editor");

    buildRoleAndNameStrip();
    buildMeterRow();
    buildSectionSelector();
    buildLearnControls();
    buildSectionTableHeader();
    buildVocalPanel();

    offsetTargetButton.setLookAndFeel (&offsetTargetLookAndFeel);
    offsetTargetButton.setClickingTogglesState (false);
    offsetTargetButton.onClick = [this] { showOffsetTargetMenu(); };
    addAndMakeVisible (offsetTargetButton);
    refreshOffsetTargets();

    buildInstPanel();
    buildSectionTable();
    buildSidebarButtons();
    buildHeaderButtons();
    buildChartTabs();

    addChildComponent (keepPanel);
    trw::ui::makeControlsClickOnly (*this);
    // The target's text box took the focus of a click on the slider, and its arrow keys then moved
    // the target with no mark on it.
    trw::ui::makeSlidersTakeKeys (keepPanel);

    setLookAndFeel (&baseLookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&baseLookAndFeel);

    shownSection = processorRef.getCurrentSection();
    applyTooltips (processorRef.tooltipLang.load());
    setNumSections (processorRef.numSections.load());
    updateLayout();
    updateMeterModeLabels();

    zoom = juce::jlimit (0.5f, 2.0f, AppSettings::getInstance().getEditorZoom());
    if (zoom != 1.0f)
        juce::AudioProcessorEditor::setScaleFactor (zoom * hostScale);

    openEditors().push_back (this);
    startTimer (50);
}

TarrowinEditor::~TarrowinEditor()
{
    // Closing the window ends typing as a click elsewhere does.
    commitOpenField();

    // The host saw a gesture begin with the press; it must see it end before the slider goes.
    if (offsetSlider.dragging && offsetSlider.pressEvent.has_value())
        offsetSlider.mouseUp (*offsetSlider.pressEvent);

    // An RMS Time drag cut short by the closing never sees its end; the processor must not go on
    // treating later changes as part of it.
    processorRef.endRmsTimeGesture();

    auto& editors = openEditors();
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());

    // Not only the current box: one that a newer launch dismissed waits for the message loop to
    // delete it and still draws with this window's look-and-feel until then.
    for (auto* child : getChildren())
    {
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
        {
            box->setLookAndFeel (nullptr);
            box->dismiss();
        }
    }

    closeOpenMenus();

    if (updateChecker != nullptr)
        updateChecker->removeChangeListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &updateButton, &englishButton, &japaneseButton,
                                                                 &offsetSlider, &instOffsetSlider, &offsetTargetButton,
                                                                 &linkAllButton, &abButton, &abCopyButton,
                                                                 &instRoleTab, &vocalRoleTab, &lufsTab, &freqTab,
                                                                 undoButton.get(), redoButton.get(),
                                                                 sidebarToggle.get() })
        if (child != nullptr)
            child->setLookAndFeel (nullptr);

    // Fonts without a typeface resolve through the default look-and-feel, so the windows still
    // open keep one: the newest of them takes over when the default was this window's.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &baseLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (editors.empty() ? nullptr : &editors.back()->baseLookAndFeel);

    setLookAndFeel (nullptr);
    stopTimer();
}

void TarrowinEditor::commitOpenField()
{
    // A field learns of its focus loss only through the message loop, which comes after a closed
    // window is gone; so its commit runs here at once. The fields of a popup keep nothing on
    // focus loss, and keep nothing here either.
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());

    if (field == nullptr || ! isParentOf (field))
        return;

    if (auto* label = dynamic_cast<juce::Label*> (field->getParentComponent());
        label != nullptr && label->getCurrentTextEditor() == field)
    {
        label->hideEditor (label->doesLossOfFocusDiscardChanges());
        return;
    }

    field->giveAwayKeyboardFocus();

    if (field->onFocusLost != nullptr)
        field->onFocusLost();
}

std::vector<TarrowinEditor*>& TarrowinEditor::openEditors()
{
    static std::vector<TarrowinEditor*> editors;
    return editors;
}

juce::Colour TarrowinEditor::linkGroupColour (int group, juce::Colour fallback)
{
    switch (group)
    {
        case 1: return juce::Colour (0xffc04a4a);
        case 2: return juce::Colour (0xff3ecf82);
        case 3: return juce::Colour (0xff4a82c0);
        default: return fallback;
    }
}
