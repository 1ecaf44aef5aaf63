// The window's size and which children show: the width follows the meters of the other VOCAL
// instances, the height never changes, and the role and mode choose the areas.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/editor/EditorShared.h"
#include "settings/AppSettings.h"
#include "settings/UpdateChecker.h"

namespace
{
// resized splits the window into a header band, a footer band and the middle between them. On a
// short window each band is capped by the height left, so the middle never goes negative.
constexpr int headerBand = 46;
constexpr int footerBand = 26;

// Partner meter colours, repeated from the eighth partner on.
constexpr std::array<juce::uint32, 7> partnerPalette { 0xff5ab4f0, 0xfff5d54a, 0xffe0922f, 0xffb98cf2,
                                                       0xfff28cba, 0xff8cf2a8, 0xfff2c08c };
} // namespace

//==================================================================================================
int TarrowinEditor::partnerBarWidth() const
{
    // With no partners the width is 0. Otherwise 240 is shared out and clamped to 16..30: 4
    // partners give 60, limited to 30; 10 give 24; 20 give 12, raised to 16.
    if (partnerMeterCount <= 0)
        return 0;

    return juce::jlimit (16, 30, 240 / partnerMeterCount);
}

// Each partner adds its bar width plus a 10 px gap to 176. With 4 partners that is 176 + 4 × 40 =
// 336.
int TarrowinEditor::meterStripWidth() const
{
    return 176 + juce::jmax (0, partnerMeterCount) * (partnerBarWidth() + 10);
}

// The window grows by the same per-partner amount as the meter strip, so 4 partners add 160 to
// baseWidth. A negative count adds nothing.
int TarrowinEditor::targetWidth() const
{
    return baseWidth + juce::jmax (0, partnerMeterCount) * (partnerBarWidth() + 10);
}

// The same conditions decide the meter strip in resized: a vocal outside keep mode, or an inst
// with no role conflict whose target UI is open.
bool TarrowinEditor::metersShown() const
{
    const auto role = processorRef.getRoleValue();

    if (role == roleVocal)
        return ! processorRef.isLoudnessKeepMode();

    return role == roleInst && ! processorRef.roleConflict.load() && processorRef.instTargetUiOpen.load();
}

// A peer is dropped when the bit for its vocalIndex is set, with index 1 on bit 0; a mask of 0b100
// hides index 3. Null slots and indexes outside 1..32 are kept.
std::vector<std::shared_ptr<LinkSlot>> TarrowinEditor::getVisibleVocalPeers() const
{
    auto peers = processorRef.getVocalPeerSlots();
    const auto hidden = (uint32_t) processorRef.hiddenVocalMask.load();

    peers.erase (std::remove_if (peers.begin(), peers.end(),
                                 [hidden] (const std::shared_ptr<LinkSlot>& slot)
                                 {
                                     if (slot == nullptr)
                                         return false;

                                     const auto index = slot->vocalIndex.load();
                                     return index >= 1 && index <= 32 && (hidden & (1u << (index - 1))) != 0;
                                 }),
                 peers.end());
    return peers;
}

//==================================================================================================
void TarrowinEditor::updateSize()
{
    // Resetting the counter lets resized insist on the size again. When the size is already right,
    // setBounds would not resize anything, so resized is called directly.
    sizeReassertCount = 0;

    if (getWidth() == targetWidth() && getHeight() == baseHeight)
        resized();
    else
        setBounds (getX(), getY(), targetWidth(), baseHeight);
}

void TarrowinEditor::setNumSections (int count)
{
    // The count is clamped to 1..16 before it is kept. The bounds here depend on the partner
    // count, not on the section count.
    lastSectionCount = juce::jlimit (1, 16, count);
    setBounds (getX(), getY(), targetWidth(), baseHeight);

    // Every structural relayout comes through here, so a check that failed is tried again at the
    // next one; the checker itself keeps successful requests a day apart.
    updateChecker = UpdateChecker::getShared();
    updateChecker->addChangeListener (this);
    updateChecker->checkIfDue();
    showUpdateBadge();
}

void TarrowinEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (fxPanel != nullptr)
        fxPanel->setBounds (0, 0, w, h);

    // When the host has given another size, the target size is set back up to three times in a
    // row. sizeGuard keeps the nested resized out of this block, and that nested call does the
    // layout, hence the return. After three refusals the layout follows the host's size.
    if (! sizeGuard)
    {
        const auto target = targetWidth();

        if (w == target && h == baseHeight)
        {
            sizeReassertCount = 0;
        }
        else if (sizeReassertCount < 3)
        {
            ++sizeReassertCount;
            const juce::ScopedValueSetter<bool> guard (sizeGuard, true);
            setBounds (getX(), getY(), target, baseHeight);
            return;
        }
    }

    layoutHeader();
    layoutChartArea ({});

    // Here top is 48, capped at h - 24 and floored at 0, so h = 60 gives 36. The content area is
    // inset 12 px on each side and starts 12 + top down.
    const auto top = juce::jmax (0, juce::jmin (48, h - 24));
    juce::Rectangle<int> content (12, 12 + top, juce::jmax (w - 24, 0), juce::jmax (h - 24, 0) - top);
    // The table area and keep panel are cleared first, so modes that do not set them leave them
    // empty.
    sectionTableArea = {};
    keepPanel.setBounds ({});

    // For h = 400, the header is 46, rest is 354, and the middle runs 328 px down from y = 46. For
    // h = 30, the header takes all 30 and the middle is empty.
    const auto header = juce::jmin (h, headerBand);
    const auto rest = h - header;
    const juce::Rectangle<int> middle (0, header, w, rest - juce::jmin (rest, footerBand));

    // Keep mode overrides the role and the conflict flag: both widget groups collapse and the keep
    // panel takes the middle band.
    if (processorRef.isLoudnessKeepMode())
    {
        collapseVocalWidgets();
        collapseInstTargetWidgets();
        keepPanel.setBounds (middle);
    }
    else
    {
        const auto role = processorRef.getRoleValue();
        const auto conflict = processorRef.roleConflict.load();

        if (role == roleVocal)
        {
            // The vocal layout fills content in this order: meter strip, sidebar, vocal panel. It
            // then takes up to 14 px off the top of whatever is left.
            layoutMeterStrip (content);
            layoutSectionSidebar (content);
            layoutVocalPanel (content);
            content.removeFromTop (juce::jmin (content.getHeight(), 14));
            collapseInstTargetWidgets();
        }
        else if (role == roleInst && ! conflict && processorRef.instTargetUiOpen.load())
        {
            collapseVocalWidgets();
            layoutMeterStrip (content);
            layoutInstTargetPanel (content);
        }
        else if (role == roleInst && ! conflict)
        {
            collapseVocalWidgets();
            collapseInstTargetWidgets();
            // With the target UI closed, only the status card's button gets bounds, inside the
            // middle band.
            openTargetButton.setBounds (layoutInstStatusCard (middle).button);
        }
        else
        {
            collapseVocalWidgets();
            collapseInstTargetWidgets();
        }
    }

    layoutFooter();

    // The language buttons sit at the right edge, 16 px below the header; for w = 800 the Japanese
    // one is at x = 714 and the English one at 646. They get empty bounds while hidden.
    if (englishButton.isVisible() || japaneseButton.isVisible())
    {
        const auto y = header + 16;
        japaneseButton.setBounds (w - 86, y, 70, 21);
        englishButton.setBounds (w - 154, y, 62, 21);
    }
    else
    {
        japaneseButton.setBounds ({});
        englishButton.setBounds ({});
    }

    // This panel follows the window size only while visible; opening it sets its bounds anyway.
    if (customRmsPanel != nullptr && customRmsPanel->isVisible())
        customRmsPanel->setBounds (0, 0, w, h);

    if (tonePanel != nullptr && tonePanel->isVisible())
    {
        // The expanded chart above already ends where the panel begins; taking the panel's band
        // off the chart's bounds again would leave a strip over the meters empty.
        auto panelArea = getToneMatchPanelArea();
        // The panel takes a bottom band of toneMatchPanelHeight, or the whole area if that is
        // shorter. toFront (false) keeps it above the chart without taking focus.
        tonePanel->setBounds (panelArea.removeFromBottom (juce::jmin (panelArea.getHeight(), trw::editor::toneMatchPanelHeight)));
        tonePanel->toFront (false);
    }

    // This runs last, after every child has its final bounds.
    refreshPaintCaches();
}

void TarrowinEditor::updateLayout()
{
    const auto role = processorRef.getRoleValue();
    const auto keepMode = processorRef.isLoudnessKeepMode();
    const auto conflict = processorRef.roleConflict.load();
    const auto targetOpen = processorRef.instTargetUiOpen.load();
    const auto tonePanelShown = tonePanel != nullptr && tonePanel->isVisible();

    const auto vocal = role == roleVocal && ! keepMode;

    // The tone panel closes whenever the view is not the vocal section view. Visibility is then
    // read again, because closing may hide it.
    if (! vocal && tonePanelShown)
        tonePanel->closePanel();

    const auto toneShown = tonePanel != nullptr && tonePanel->isVisible();
    // The sidebar shows for a vocal when the user wants it or the tone panel is open. The toggle
    // is disabled while the tone panel shows and displays the effective state.
    const auto sidebar = vocal && (sidebarVisible || toneShown);
    const auto target = role == roleInst && ! conflict && targetOpen;
    const auto status = role == roleInst && ! conflict && ! targetOpen;
    const auto meters = metersShown();
    const auto sections = juce::jlimit (1, 16, processorRef.numSections.load());

    keepPanel.setVisible (keepMode);

    for (auto* component : std::initializer_list<juce::Component*> { &offsetSlider, &learnButton,
                                                                     &previousSectionButton, &nextSectionButton })
        component->setVisible (vocal);

    for (auto& label : tableHeaderLabels)
        label.setVisible (vocal);

    for (auto* component : std::initializer_list<juce::Component*> { &abButton, &abCopyButton, &connectionLabel,
                                                                     &instRoleTab, &vocalRoleTab })
        component->setVisible (true);

    if (sidebarToggle != nullptr)
    {
        sidebarToggle->setVisible (vocal);
        sidebarToggle->setEnabled (! toneShown);
        sidebarToggle->setToggleState (sidebar, juce::dontSendNotification);
    }

    for (auto* component : std::initializer_list<juce::Component*> { &sectionsTitle, &allLabel, &allBypassButton,
                                                                     &allResetButton, &allLinkButton, &allLockButton })
        component->setVisible (sidebar);

    // Outside the vocal view the table cells are emptied as well as hidden.
    if (! vocal)
        for (auto& column : tableCells)
            for (auto& cell : column)
                cell.setText ({}, juce::dontSendNotification);

    // All 16 rows are visited each time. With 5 sections, rows 0 to 4 show and rows 5 to 15 hide.
    for (int i = 0; i < 16; ++i)
    {
        const auto shown = vocal && i < sections;
        sectionCells[(size_t) i].setVisible (shown);

        for (auto& column : tableCells)
            column[(size_t) i].setVisible (shown);

        for (auto* buttons : { &rowBypassButtons, &rowResetButtons, &rowLinkButtons, &rowLockButtons })
            (*buttons)[(size_t) i].setVisible (shown);
    }

    for (auto* component : std::initializer_list<juce::Component*> { &vocalMeter, &instMeter, &readoutModeButton })
        component->setVisible (meters);

    for (auto* component : std::initializer_list<juce::Component*> {
             &instLearnButton, &closeTargetButton, &targetLufsHeading, &instPanelLufsHeading, &targetLufsValue,
             &targetLufsUnit, &instPanelLufsUnit, &instPanelLufsValue, &instMatchGainHeading, &instMatchGainValue,
             &instMatchGainUnit, &instOffsetGainHeading, &instOffsetGainUnit, &instOffsetGainValue,
             &instTotalGainHeading, &instTotalGainValue, &instTotalGainUnit, &instOffsetSlider })
        component->setVisible (target);

    openTargetButton.setVisible (status);

    for (auto* caption : { &vocalMeterCaption, &instMeterCaption, &vocalMeterSubCaption, &instMeterSubCaption })
        caption->setVisible (false);

    // The language buttons show for every role but vocal, except while the inst target panel is
    // open. Only a tooltipLang of 1 ticks Japanese; any other value ticks English.
    const auto languageShown = role != roleVocal && ! target;
    const auto japanese = processorRef.tooltipLang.load() == 1;
    englishButton.setVisible (languageShown);
    japaneseButton.setVisible (languageShown);
    englishButton.setToggleState (! japanese, juce::dontSendNotification);
    japaneseButton.setToggleState (japanese, juce::dontSendNotification);

    // setNumSections sets the bounds, and resized is still called explicitly, because setting an
    // unchanged size does not trigger it.
    setChartView();
    updateRoleTabs();
    setNumSections (processorRef.numSections.load());
    resized();
    repaint();
}

//==================================================================================================
void TarrowinEditor::rebuildMeterBars()
{
    // New bars start at -120 for both level and reference, with an empty label and the stored
    // meter range, so they match bars that applyMeterRange has already updated.
    const auto count = (size_t) juce::jmax (0, partnerMeterCount);

    while (partnerMeters.size() < count)
    {
        auto bar = std::make_unique<VocalMeterBar>();
        bar->level = -120.0f;
        bar->referenceLevel = -120.0f;
        bar->setLabelText ({});
        const auto range = AppSettings::getInstance().getMeterRange();
        bar->rangeMin = range.min;
        bar->rangeMax = range.max;
        addAndMakeVisible (*bar);
        partnerMeters.push_back (std::move (bar));
    }

    // Dropping the unique_ptr destroys the bar, which takes it off this component.
    while (partnerMeters.size() > count)
        partnerMeters.pop_back();

    partnerMeterState.resize (count);

    for (size_t i = 0; i < partnerMeters.size(); ++i)
    {
        auto& bar = *partnerMeters[i];
        // Labels count from Vo2, so index 0 reads Vo2 and index 3 reads Vo5.
        bar.setLabelText ("Vo" + juce::String ((int) i + 2));

        // The palette wraps, so index 7 takes the first colour again. A bar repaints only when its
        // colour was unset or differs.
        const juce::Colour colour (partnerPalette[i % partnerPalette.size()]);
        if (! bar.hasBarColour || bar.barColour != colour)
        {
            bar.barColour = colour;
            bar.hasBarColour = true;
            bar.repaint();
        }

        // The click handler is bound again on every rebuild, so each bar's index always matches
        // its current place in the list.
        bar.onClick = [this, index = (int) i] (bool shiftDown) { partnerMeterClicked (index, shiftDown); };
    }
}

void TarrowinEditor::partnerMeterClicked (int index, bool shiftDown)
{
    // A plain click asks the processor for the linked meter reset; only a shift-click resets a
    // single partner.
    if (! shiftDown)
    {
        processorRef.requestLinkedMeterReset();
        return;
    }

    // The bar shows the index-th visible partner, so that is the one to reset, also when
    // partners before it are hidden.
    const auto peers = getVisibleVocalPeers();

    // An index past the visible peers, or a null peer, is ignored. Otherwise the peer's reset
    // counter is incremented.
    if (juce::isPositiveAndBelow (index, (int) peers.size()) && peers[(size_t) index] != nullptr)
        peers[(size_t) index]->meterResetCounter.fetch_add (1);
}
