// The 50 ms tick: the editor learns everything by polling, and rebuilds its structure only when
// the role, the mode, the section count or the set of visible partners changed.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

void TarrowinEditor::timerCallback()
{
    const auto keepMode = processorRef.isLoudnessKeepMode();

    if (keepMode != lastKeepMode)
    {
        lastKeepMode = keepMode;

        if (keepMode && tonePanel != nullptr && tonePanel->isVisible())
            tonePanel->setVisible (false);

        historyChartCache.dataValid = false;
        chartSection = -1;
        updateMeterModeLabels();
        applyTooltips (processorRef.tooltipLang.load());
        updateLayout();
        resized();
    }

    const auto role = processorRef.getRoleValue();
    const auto conflict = processorRef.roleConflict.load() ? 1 : 0;
    const auto targetMode = processorRef.instTargetUiOpen.load() ? 1 : 0;

    if (role != lastRole || conflict != lastRoleConflict || targetMode != lastTargetMode)
    {
        lastRole = role;
        lastRoleConflict = conflict;
        lastTargetMode = targetMode;
        instRoleTab.setToggleState (role == roleInst, juce::dontSendNotification);
        vocalRoleTab.setToggleState (role == roleVocal, juce::dontSendNotification);
        updateLayout();
        repaint();
    }

    updateRoleTabs();

    if (processorRef.numSections.load() != lastSectionCount)
    {
        setNumSections (processorRef.numSections.load());
        updateLayout();
    }

    const auto partners = role == roleVocal && ! keepMode ? (int) getVisibleVocalPeers().size() : 0;

    if (partners != partnerMeterCount)
    {
        partnerMeterCount = partners;
        rebuildMeterBars();
        updateSize();
    }
}
