// The gear button's two menus (settings on a left click, measurement on a right click) and the
// update button's menu. Each menu is built from the state at the moment it opens; its result
// arrives later, through a safe pointer, and every handler asks the state again before it acts,
// because the user may have left the menu open while another window changed it.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "settings/UpdateChecker.h"
#include "ui/editor/EditorShared.h"
#include "ui/widgets/TextBuilders.h"

#include <array>
#include <cmath>
#include <vector>

// The online manual's address, from the build (tools/cmake/Plugin.cmake); empty when none was
// configured, which greys its menu entry.
#ifndef OSTREVAN_MANUAL_URL
 #error "OSTREVAN_MANUAL_URL must be defined by the build, empty when there is no online manual"
#endif

namespace
{
enum MeasurementMenuId
{
    lufsId = 300,
    kWeightedRmsId = 301,
    customRmsId = 302,
    lockedNoteId = 399,
    rmsTimeId = 400,
    customSettingsId = 401,
    toneMatchId = 402,
    fxGainMatchId = 1300
};

enum SettingsMenuId
{
    showTooltipsId = 2,
    openManualId = 3,
    updateChecksId = 4,
    versionId = 6,
    releasePageId = 8,
    englishId = 11,
    japaneseId = 12,
    firstZoomId = 20,
    zoomLinkedId = 41,
    linkTransportId = 43,
    toleranceId = 100,
    sectionModeId = 1200,
    keepModeId = 1201
};

enum UpdateMenuId
{
    updateReleasePageId = 1,
    updateChecksOnLaunchId = 3
};

constexpr std::array<float, 8> zoomSteps { 0.5f, 0.75f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 2.0f };
// A zoom set by the grip lands on half-percent steps, so only a step this close counts as chosen.
constexpr float zoomTickTolerance = 0.01f;

juce::String percentText (float zoom)
{
    return juce::String ((int) std::lround (zoom * 100.0f)) + "%";
}

const juce::String& manualUrl()
{
    static const juce::String url { OSTREVAN_MANUAL_URL };
    return url;
}
} // namespace

//==================================================================================================
juce::PopupMenu TarrowinEditor::buildMeasurementMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto mode = trw::editor::clampedMeasurementMode (processorRef);
    const auto learning = LinkRegistry::instance().isAnyInstanceLearning();
    const auto keepMode = processorRef.isLoudnessKeepMode();

    menu.addSectionHeader (pickLanguageText ("Measurement Mode", "測定モード"));
    menu.addItem (lufsId, "LUFS", ! learning, mode == 0);
    menu.addItem (kWeightedRmsId, "K-weighted RMS", ! learning, mode == 1);
    menu.addItem (customRmsId, "Custom Weighted RMS", ! learning, mode == 2);

    if (learning)
        menu.addItem (lockedNoteId, lockedWhileMeasuringText (processorRef.tooltipLang.load()), false);

    if (mode != 0)
    {
        menu.addSeparator();
        menu.addItem (rmsTimeId, "RMS Time: " + juce::String (processorRef.rmsTimeSec.load(), 1) + " s ...", ! learning);

        if (mode == 2)
            menu.addItem (customSettingsId, pickLanguageText ("Custom Settings...", "Custom設定..."));
    }

    menu.addSeparator();
    menu.addItem (fxGainMatchId, "FX Gain Match...", ! keepMode);

    if (processorRef.getRoleValue() == roleVocal)
    {
        menu.addSeparator();
        menu.addItem (toneMatchId, "Vocal Tone Match...", ! learning && ! keepMode);
    }

    return menu;
}

void TarrowinEditor::showMeasurementMenu()
{
    juce::Component::SafePointer<TarrowinEditor> editor (this);

    buildMeasurementMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&gearButton).withDeletionCheck (*this),
                                          [editor] (int result)
                                          {
                                              if (auto* window = editor.getComponent())
                                                  window->handleMeasurementMenuResult (result);
                                          });
}

void TarrowinEditor::handleMeasurementMenuResult (int result)
{
    switch (result)
    {
        case lufsId:
        case kWeightedRmsId:
        case customRmsId:
        {
            const auto mode = result - lufsId;

            if (mode == trw::editor::clampedMeasurementMode (processorRef))
                return;

            // Measuring may have started while the menu was open; a pass keeps the mode it began in.
            if (LinkRegistry::instance().isAnyInstanceLearning())
                return;

            processorRef.applyMeasurementSettings (mode, processorRef.rmsTimeSec.load());
            // What the processor kept, which is not the choice when it refused it.
            LinkRegistry::instance().broadcastMeasurementMode (processorRef, trw::editor::clampedMeasurementMode (processorRef),
                                                               processorRef.rmsTimeSec.load());
            updateMeterModeLabels();
            repaint();
            return;
        }

        case rmsTimeId:
            showRmsTimePopup (gearButton.getScreenBounds());
            return;

        case customSettingsId:
            openCustomWeightedRmsPanel();
            return;

        case toneMatchId:
            if (! LinkRegistry::instance().isAnyInstanceLearning())
                openToneMatchPanel();
            return;

        case fxGainMatchId:
            if (! processorRef.isLoudnessKeepMode())
                openFxGainMatchPanel();
            return;

        default:
            return;
    }
}

//==================================================================================================
juce::PopupMenu TarrowinEditor::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    auto& settings = AppSettings::getInstance();
    const auto language = processorRef.tooltipLang.load();

    // Only a VOCAL already in the legacy mode is offered the way back to sections; there is no
    // way into that mode from here.
    if (processorRef.getRoleValue() == roleVocal && processorRef.isLoudnessKeepMode())
    {
        const auto busy = processorRef.isLearning() || processorRef.waitingForPlay.load();
        const auto fxOff = ! processorRef.getFxGainMatch().isActive();

        juce::PopupMenu gainMatch;
        gainMatch.addItem (sectionModeId, "Section", ! busy, false);
        gainMatch.addItem (keepModeId, "Loudness Keep (Legacy)", ! busy && fxOff, true);
        menu.addSubMenu ("Gain Match Mode", gainMatch);
        menu.addSeparator();
    }

    juce::PopupMenu languages;
    languages.addItem (englishId, "English", true, language == 0);
    languages.addItem (japaneseId, "Japanese", true, language == 1);
    menu.addSubMenu (pickLanguageText ("Tooltip Language", "ツールチップ言語"), languages);

    menu.addItem (showTooltipsId, pickLanguageText ("Show tooltips", "ツールチップを表示"), true,
                  processorRef.showTooltips.load());
    menu.addItem (toleranceId, pickLanguageText ("Dynamics warning tolerance", "ダイナミクス警告の許容差") + " ("
                                   + juce::String (processorRef.dynamicsTolerance.load(), 1) + " LU)...");
    menu.addItem (linkTransportId, pickLanguageText ("Link measurement to transport", "測定を再生・停止に連動"), true,
                  processorRef.linkMeasurementToTransport.load());
    menu.addItem (openManualId, pickLanguageText ("Open manual", "マニュアルを開く"), manualUrl().isNotEmpty());

    juce::PopupMenu zoomMenu;
    zoomMenu.addSectionHeader (pickLanguageText ("Current", "現在") + ": " + percentText (zoom));

    for (size_t i = 0; i < zoomSteps.size(); ++i)
        zoomMenu.addItem (firstZoomId + (int) i, percentText (zoomSteps[i]), true,
                          std::abs (zoom - zoomSteps[i]) < zoomTickTolerance);

    zoomMenu.addSeparator();
    zoomMenu.addItem (zoomLinkedId, pickLanguageText ("Apply to all instances", "全インスタンスに反映"), true,
                      settings.getZoomLinked());
    menu.addSubMenu (pickLanguageText ("UI Zoom", "表示サイズ"), zoomMenu);

    menu.addSeparator();

    if (updateChecker != nullptr && UpdateChecker::isUpdateAvailable())
        menu.addItem (releasePageId, pickLanguageText ("Open release page", "リリースページを開く"));

    menu.addItem (updateChecksId, pickLanguageText ("Check for updates on launch", "起動時に更新を確認"), true,
                  settings.getUpdateChecksEnabled());
    menu.addSeparator();

    const auto version = UpdateChecker::getRunningVersion();
    menu.addItem (versionId, language == 1 ? juce::String::fromUTF8 ("バージョン情報  Version：") + version
                                           : "Version info  Version: " + version,
                  false);

    return menu;
}

void TarrowinEditor::showSettingsMenu()
{
    juce::Component::SafePointer<TarrowinEditor> editor (this);

    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&gearButton).withDeletionCheck (*this),
                                       [editor] (int result)
                                       {
                                           if (auto* window = editor.getComponent())
                                               window->handleSettingsMenuResult (result);
                                       });
}

void TarrowinEditor::handleSettingsMenuResult (int result)
{
    if (result >= firstZoomId && result < firstZoomId + (int) zoomSteps.size())
    {
        setZoom (zoomSteps[(size_t) (result - firstZoomId)]);
        return;
    }

    switch (result)
    {
        case showTooltipsId:
            processorRef.showTooltips.exchange (! processorRef.showTooltips.load());
            applyShowTooltips();
            return;

        case openManualId:
            // The same opener as the release page: an https address only, never through a shell.
            if (manualUrl().isNotEmpty())
                UpdateChecker::openReleasePage (manualUrl());
            return;

        case updateChecksId:
            toggleUpdateChecksOnLaunch();
            return;

        case releasePageId:
            if (updateChecker != nullptr)
            {
                const auto url = UpdateChecker::getLatestSeenUrl();

                if (url.isNotEmpty())
                    UpdateChecker::openReleasePage (url);
            }
            return;

        case englishId:
        case japaneseId:
            setTooltipLanguage (result == japaneseId ? 1 : 0);
            return;

        case zoomLinkedId:
        {
            auto& settings = AppSettings::getInstance();
            const auto linked = ! settings.getZoomLinked();
            settings.setZoomLinked (linked);

            // Linking hands this window's zoom to the others; unlinking leaves every zoom alone.
            if (linked)
                setZoom (zoom);
            return;
        }

        case linkTransportId:
            processorRef.setLinkMeasurementToTransport (! processorRef.linkMeasurementToTransport.load());
            return;

        case toleranceId:
            showDynamicsTolerancePopup();
            return;

        case sectionModeId:
        case keepModeId:
            // The processor refuses a switch the state no longer allows; the tick notices a real
            // change and lays the window out again now rather than 50 ms later.
            processorRef.setGainMatchMode (result - sectionModeId);
            timerCallback();
            return;

        default:
            return;
    }
}

//==================================================================================================
juce::PopupMenu TarrowinEditor::buildUpdateMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    menu.addItem (updateReleasePageId, pickLanguageText ("Open release page", "リリースページを開く"));
    menu.addSeparator();
    menu.addItem (updateChecksOnLaunchId, pickLanguageText ("Check for updates on launch", "起動時に更新を確認"), true,
                  AppSettings::getInstance().getUpdateChecksEnabled());

    return menu;
}

void TarrowinEditor::showUpdateMenu()
{
    if (updateChecker == nullptr)
        return;

    juce::Component::SafePointer<TarrowinEditor> editor (this);
    // The page of the version the badge announced when the menu opened, even if a check ends
    // while it is open.
    const auto releaseUrl = AppSettings::getInstance().getLatestSeenUrl();

    buildUpdateMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&updateButton).withDeletionCheck (*this),
                                     [editor, releaseUrl] (int result)
                                     {
                                         if (auto* window = editor.getComponent())
                                             window->handleUpdateMenuResult (result, releaseUrl);
                                     });
}

void TarrowinEditor::handleUpdateMenuResult (int result, const juce::String& releaseUrl)
{
    if (result == updateReleasePageId)
    {
        if (releaseUrl.isNotEmpty())
            UpdateChecker::openReleasePage (releaseUrl);
    }
    else if (result == updateChecksOnLaunchId)
    {
        toggleUpdateChecksOnLaunch();
    }
}

void TarrowinEditor::toggleUpdateChecksOnLaunch()
{
    auto& settings = AppSettings::getInstance();
    const auto enabled = ! settings.getUpdateChecksEnabled();
    settings.setUpdateChecksEnabled (enabled);

    if (enabled && updateChecker != nullptr)
        updateChecker->checkIfDue();

    showUpdateBadge();
}

void TarrowinEditor::closeOpenMenus()
{
    // A menu's windows are the framework's own and go a message after they are dismissed, which
    // is after this window's look-and-feels have gone: they let go of them here, and Escape
    // takes the menu's own way out, whose result 0 meets an empty safe pointer.
    std::vector<juce::Component::SafePointer<juce::Component>> menus;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && &window->getLookAndFeel() == &menuLookAndFeel)
            menus.emplace_back (window);

    for (auto& menu : menus)
        menu->setLookAndFeel (nullptr);

    for (auto& menu : menus)
        if (menu != nullptr && menu->isVisible())
            menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
}
