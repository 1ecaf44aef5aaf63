// The update badge: every open window shares the process's update checker and shows the badge
// from the version the settings file recorded, so a check that any window started shows in all.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "settings/UpdateChecker.h"

namespace
{
const char* const badgeText = "\xe2\x97\x8f Update available";
const char* const badgeTooltipEnglish = "An update is available.";
const char* const badgeTooltipJapanese = "\xe6\x9b\xb4\xe6\x96\xb0\xe3\x81\x8c\xe5\x88\xa9\xe7\x94\xa8\xe5\x8f\xaf"
                                         "\xe8\x83\xbd\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82";
} // namespace

void TarrowinEditor::showUpdateBadge()
{
    if (updateChecker != nullptr && UpdateChecker::isUpdateAvailable())
    {
        updateButton.setVisible (true);
        updateButton.setButtonText (juce::String::fromUTF8 (badgeText));
        updateButton.setTooltip (juce::String::fromUTF8 (processorRef.tooltipLang.load() == 1 ? badgeTooltipJapanese
                                                                                             : badgeTooltipEnglish));
    }
    else
    {
        // Switching the checks off keeps a known update shown; only a refresh that finds none
        // hides it.
        updateButton.setVisible (false);
    }

    // The bottom row makes room for the badge or gives it back.
    resized();
    repaint();
}

void TarrowinEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (updateChecker != nullptr && source == updateChecker.get())
        showUpdateBadge();
}
