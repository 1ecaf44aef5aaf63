// The section sidebar: picking sections and the per-row and all-section buttons. Every change of
// section data goes through the processor's own operations, which push the undo step themselves
// and push none when nothing would change.

#include "ui/editor/TarrowinEditor.h"

#include "BinaryData.h"
#include "plugin/TarrowinProcessor.h"
#include "ui/widgets/Fonts.h"

#include <cmath>

namespace
{
constexpr juce::uint32 mainTextColour = 0xffeaefe9;
constexpr juce::uint32 captionColour = 0xff7e7f83;
constexpr int sectionRowGroup = 2;
constexpr float tableFontHeight = 10.5f;

const std::array<const char*, 10> columnHeadings { "Vocal LUFS", "Inst LUFS", "Learn Time", "Match Gain",
                                                   "Offset Gain", "Gain", "Bypass", "Reset", "Offset Link", "Lock" };

// The headings over the icon columns name things the user clicks, so they read brighter.
constexpr size_t firstIconHeading = 6;

void setIcon (SvgIconButton& button, const char* data, int size, juce::uint32 normal, juce::uint32 toggled)
{
    button.setSvg (data, (size_t) size);
    button.colours = { normal, toggled };
}

// The sections the table shows; the all-section actions reach no further.
int shownSectionCount (const TarrowinProcessor& processor)
{
    return juce::jlimit (0, TarrowinProcessor::numSectionSlots, (int) processor.numSections.load());
}

bool isLocked (const TarrowinProcessor& processor, int section)
{
    return processor.getSection (section).locked.load();
}

// The row toggles show one section; used where a pick is refused after the framework already
// moved the radio group to the clicked row.
void showSelectedRow (TarrowinEditor& editor, int section)
{
    for (size_t i = 0; i < editor.sectionCells.size(); ++i)
        editor.sectionCells[i].setToggleState ((int) i == section, juce::dontSendNotification);
}

// The pick goes to the tracker before the parameter moves, so a host that echoes the move back
// as automation has it counted as this pick's echo. False when the processor refuses it.
bool pickSection (TarrowinEditor& editor, int section)
{
    auto& processor = editor.processorRef;

    if (! processor.postSectionRequest (section) && processor.sectionAutomationActive.load())
        return false;

    // A pick of the section the parameter already shows posts nothing and leaves the value alone.
    editor.sectionAttachment->setValueAsCompleteGesture ((float) section);
    return true;
}

// The link button has no toggled look: both tints carry the group's colour.
bool setLinkColour (SvgIconButton& button, juce::Colour colour)
{
    const auto argb = colour.getARGB();

    if (button.colours[0] == argb && button.colours[1] == argb)
        return false;

    button.colours = { argb, argb };
    return true;
}
} // namespace

void TarrowinEditor::buildSectionSelector()
{
    sectionCaption.setText ("Section", juce::dontSendNotification);
    sectionCaption.attachToComponent (&sectionCells[0], false);
    sectionCaption.setVisible (true);

    sectionList.callback = [this] (juce::Graphics& g) { paintSectionList (g); };
    sectionViewport.setViewedComponent (&sectionList, false);
    sectionViewport.setScrollBarsShown (true, false, false, false);
    sectionViewport.setScrollBarThickness (8);
    sectionViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (captionColour));
    sectionViewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (captionColour));
    addAndMakeVisible (sectionViewport);

    for (auto& cell : sectionCells)
    {
        cell.setButtonText ({});
        cell.setToggleable (true);
        cell.setRadioGroupId (sectionRowGroup);
        cell.setClickingTogglesState (true);
        sectionList.addAndMakeVisible (cell);
    }

    if (auto* parameter = processorRef.getValueTreeState().getParameter ("section"))
    {
        // The initial update lays the window out while later build steps have not run yet.
        sectionAttachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { sectionParameterChanged (value); }, nullptr);
        sectionAttachment->sendInitialUpdate();

        for (size_t i = 0; i < sectionCells.size(); ++i)
            sectionCells[i].onClick = [this, i] { sectionRowClicked ((int) i); };
    }

    previousSectionButton.onClick = [this] { stepSection (-1); };
    nextSectionButton.onClick = [this] { stepSection (1); };
    addAndMakeVisible (previousSectionButton);
    addAndMakeVisible (nextSectionButton);

    sectionsTitle.setText ("SECTIONS", juce::dontSendNotification);
    sectionsTitle.setJustificationType (juce::Justification::centredLeft);
    sectionsTitle.setFont (trw::ui::monoFont (18.0f, juce::Font::bold));
    sectionsTitle.setColour (juce::Label::textColourId, juce::Colour (mainTextColour));
    addAndMakeVisible (sectionsTitle);
}

void TarrowinEditor::buildSectionTableHeader()
{
    for (auto& column : tableCells)
    {
        for (auto& cell : column)
        {
            cell.setJustificationType (juce::Justification::centred);
            cell.setFont (trw::ui::monoFont (tableFontHeight));
            // The values lie on the row's click area; a click on one must still pick the row.
            cell.setInterceptsMouseClicks (false, false);
            sectionList.addAndMakeVisible (cell);
        }
    }

    for (size_t i = 0; i < tableHeaderLabels.size(); ++i)
    {
        auto& heading = tableHeaderLabels[i];
        heading.setText (columnHeadings[i], juce::dontSendNotification);
        heading.setJustificationType (juce::Justification::centredRight);
        heading.setFont (trw::ui::monoFont (tableFontHeight));
        heading.setColour (juce::Label::textColourId, juce::Colour (captionColour));
        addAndMakeVisible (heading);
    }

    for (auto i = firstIconHeading; i < tableHeaderLabels.size(); ++i)
        tableHeaderLabels[i].setColour (juce::Label::textColourId, juce::Colour (mainTextColour));
}

void TarrowinEditor::buildSectionTable()
{
    for (size_t i = 0; i < rowBypassButtons.size(); ++i)
    {
        const auto row = (int) i;

        auto& bypass = rowBypassButtons[i];
        setIcon (bypass, BinaryData::icon_bypass_svg, BinaryData::icon_bypass_svgSize, mainTextColour, captionColour);
        bypass.setClickingTogglesState (true);
        bypass.onClick = [this, row] { rowBypassClicked (row); };

        auto& reset = rowResetButtons[i];
        setIcon (reset, BinaryData::icon_reset_svg, BinaryData::icon_reset_svgSize, captionColour, captionColour);
        reset.onClick = [this, row] { rowResetClicked (row); };

        auto& link = rowLinkButtons[i];
        setIcon (link, BinaryData::icon_link_svg, BinaryData::icon_link_svgSize, captionColour, captionColour);
        link.onClick = [this, row] { rowLinkClicked (row); };
        link.onRightClick = [this, row] (const juce::MouseEvent&) { rowLinkRightClicked (row); };

        // A locked row shows the closed padlock, in the brighter toggled tint.
        auto& lock = rowLockButtons[i];
        setIcon (lock, BinaryData::icon_unlock_svg, BinaryData::icon_unlock_svgSize, captionColour, mainTextColour);
        lock.setToggledSvg (BinaryData::icon_lock_svg, (size_t) BinaryData::icon_lock_svgSize);
        lock.setClickingTogglesState (true);
        lock.onClick = [this, row] { rowLockClicked (row); };

        for (auto* button : { &bypass, &reset, &link, &lock })
            sectionList.addAndMakeVisible (*button);
    }

    allLabel.setText ("ALL", juce::dontSendNotification);
    allLabel.setJustificationType (juce::Justification::centredRight);
    allLabel.setFont (trw::ui::monoFont (14.0f, juce::Font::bold));
    allLabel.setColour (juce::Label::textColourId, juce::Colour (captionColour));
    addAndMakeVisible (allLabel);

    setIcon (allBypassButton, BinaryData::icon_bypass_svg, BinaryData::icon_bypass_svgSize, captionColour,
             captionColour);
    setIcon (allResetButton, BinaryData::icon_reset_svg, BinaryData::icon_reset_svgSize, captionColour,
             captionColour);
    setIcon (allLinkButton, BinaryData::icon_link_svg, BinaryData::icon_link_svgSize, captionColour, captionColour);
    setIcon (allLockButton, BinaryData::icon_unlock_svg, BinaryData::icon_unlock_svgSize, captionColour,
             captionColour);

    allBypassButton.onClick = [this] { allBypassClicked(); };
    allResetButton.onClick = [this] { allResetClicked(); };
    allLinkButton.onClick = [this] { allLinkClicked(); };
    allLinkButton.onRightClick = [this] (const juce::MouseEvent&) { allLinkRightClicked(); };
    allLockButton.onClick = [this] { allLockClicked(); };

    for (auto* button : { &allBypassButton, &allResetButton, &allLinkButton, &allLockButton })
        addAndMakeVisible (*button);
}

//==================================================================================================
void TarrowinEditor::sectionParameterChanged (float value)
{
    const auto index = std::isfinite (value) ? juce::jlimit (0, 15, juce::roundToInt (value)) : 0;
    showSelectedRow (*this, index);
    resized();
}

void TarrowinEditor::sectionRowClicked (int index)
{
    // Turning this row on makes the framework send a click to the row it turns off as well;
    // only the row now on speaks for the user.
    if (! sectionCells[(size_t) index].getToggleState() || sectionAttachment == nullptr)
        return;

    if (processorRef.sectionAutomationActive.load() || ! pickSection (*this, index))
    {
        showSelectedRow (*this, processorRef.getCurrentSection());
        return;
    }

    // The Tone Match panel shows the picked section at once rather than one tick later.
    if (tonePanel != nullptr && tonePanel->isVisible())
        timerCallback();
}

void TarrowinEditor::stepSection (int step)
{
    if (processorRef.sectionAutomationActive.load() || sectionAttachment == nullptr)
        return;

    const auto count = juce::jmax ((int) processorRef.numSections.load(), 1);
    const auto current = processorRef.getCurrentSection();
    const auto target = juce::jlimit (0, count - 1, current + step);

    if (target != current)
        pickSection (*this, target);
}

//==================================================================================================
void TarrowinEditor::rowBypassClicked (int index)
{
    const auto& record = processorRef.getSection (index);
    auto& button = rowBypassButtons[(size_t) index];

    if (record.locked.load())
    {
        button.setToggleState (record.bypass.load(), juce::dontSendNotification);
        return;
    }

    processorRef.setSectionBypass (index, button.getToggleState());
}

void TarrowinEditor::rowResetClicked (int index)
{
    processorRef.resetSectionWithUndo (index);
}

void TarrowinEditor::rowLinkClicked (int index)
{
    if (isLocked (processorRef, index))
        return;

    const auto group = processorRef.getSection (index).linkGroup.load();
    processorRef.setSectionLinkGroup (index, juce::jlimit (0, 3, (group + 1) % 4));
}

void TarrowinEditor::rowLinkRightClicked (int index)
{
    if (isLocked (processorRef, index))
        return;

    processorRef.setSectionLinkGroup (index, 0);
    setLinkColour (rowLinkButtons[(size_t) index], juce::Colour (captionColour));
    rowLinkButtons[(size_t) index].repaint();
}

void TarrowinEditor::rowLockClicked (int index)
{
    processorRef.setSectionLocked (index, rowLockButtons[(size_t) index].getToggleState());
}

//==================================================================================================
void TarrowinEditor::allBypassClicked()
{
    const auto count = shownSectionCount (processorRef);
    bool anyPlaying = false;

    for (int i = 0; i < count && ! anyPlaying; ++i)
        anyPlaying = ! isLocked (processorRef, i) && ! processorRef.getSection (i).bypass.load();

    processorRef.setBypassForAllSections (anyPlaying);
}

void TarrowinEditor::allResetClicked()
{
    processorRef.resetAllSections();
}

void TarrowinEditor::allLinkClicked()
{
    allLinkGroup = juce::jlimit (0, 3, (allLinkGroup + 1) % 4);
    processorRef.setLinkGroupForAllSections (allLinkGroup);

    if (setLinkColour (allLinkButton, linkGroupColour (allLinkGroup, juce::Colour (captionColour))))
        allLinkButton.repaint();
}

void TarrowinEditor::allLinkRightClicked()
{
    allLinkGroup = 0;
    processorRef.setLinkGroupForAllSections (0);
    setLinkColour (allLinkButton, juce::Colour (captionColour));
    allLinkButton.repaint();
}

void TarrowinEditor::allLockClicked()
{
    const auto count = shownSectionCount (processorRef);
    bool anyUnlocked = false;

    for (int i = 0; i < count && ! anyUnlocked; ++i)
        anyUnlocked = ! isLocked (processorRef, i);

    processorRef.setLockedForAllSections (anyUnlocked);
}
