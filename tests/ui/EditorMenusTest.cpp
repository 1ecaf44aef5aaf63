/*
 * Checks the editor's measurement, settings and update menus by building each as it would open and
 * turning it into text lines with lines(). The lines are compared with expected lists that carry
 * item ids, ticks and greying. The handle*Result methods are called with those ids directly,
 * sometimes after state has changed since the menu was built. That shows which handler rereads
 * state and which keeps what the menu was built with. Settings changes are checked against
 * AppSettings and against the file that storedValue parses, and release-page paths against
 * RecordingOpener, a script named xdg-open put first on PATH that logs its arguments.
 */
#include "ui/EditorFixture.h"

#include "helpers/MakeFolder.h"
#include "helpers/ProcessorTestAccess.h"
#include "plugin/LinkRegistry.h"
#include "settings/AppSettings.h"
#include "settings/UpdateChecker.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <string>
#include <thread>
#include <vector>

// The gear button's measurement and settings menus and the update button's menu: built as they
// would open, walked entry by entry, and their results handed to the handlers as the menus would
// hand them over, sometimes after the state changed under an open menu.
using namespace editortest;

namespace
{
// One line per entry: "id text", then " [ticked]" and " [greyed]" as they apply; "---" for a
// separator, "# text" for a section header and "> text" for a submenu, whose entries follow
// indented.
void addLines (const juce::PopupMenu& menu, const std::string& indent, std::vector<std::string>& result)
{
    // Walks only this menu's own items; submenus are handled by the recursion below.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            result.push_back (indent + "---");
            continue;
        }

        if (item.isSectionHeader)
        {
            result.push_back (indent + "# " + item.text.toStdString());
            continue;
        }

        // A submenu line carries only the greyed mark; its entries follow four spaces further in.
        if (item.subMenu != nullptr)
        {
            result.push_back (indent + "> " + item.text.toStdString() + (item.isEnabled ? "" : " [greyed]"));
            addLines (*item.subMenu, indent + "    ", result);
            continue;
        }

        // Plain entries start with the id, so "300 LUFS" means id 300 with text LUFS; the marks
        // follow in the order ticked, then greyed.
        auto line = indent + std::to_string (item.itemID) + " " + item.text.toStdString();

        if (item.isTicked)
            line += " [ticked]";

        if (! item.isEnabled)
            line += " [greyed]";

        result.push_back (line);
    }
}

std::vector<std::string> lines (const juce::PopupMenu& menu)
{
    std::vector<std::string> result;
    addLines (menu, {}, result);
    return result;
}

std::string utf8 (const char* text)
{
    // Decodes a UTF-8 literal through juce::String, so expected Japanese lines are built the same
    // way the menu's text is converted to std::string.
    return juce::String::fromUTF8 (text).toStdString();
}

std::vector<std::string> join (std::initializer_list<std::vector<std::string>> parts)
{
    // Concatenates the parts in order into one expected line list.
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

void setLearning (TarrowinProcessor& processor, bool learning)
{
    // Sets the learning flag on one entry of the processor's own link slot; the tests use it to
    // make an instance count as learning, which greys the measurement mode choices.
    processor.getLinkSlot()->selfEntries[3].learning = learning;
}

// The value the settings file itself holds for a key, read from the file and not the object.
juce::String storedValue (const char* key)
{
    // Parses the file afresh on each call, so the value shows what was written to disk rather than
    // what the settings object holds in memory.
    const auto xml = juce::XmlDocument::parse (AppSettings::getSettingsFile());

    // A missing or unparsable file gives an empty string, as does a key with no matching child.
    if (xml == nullptr)
        return {};

    // Looks for a child whose name attribute is the key and returns its val attribute; the first
    // match wins.
    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");

    return {};
}

// xdg-open as the first program of that name on PATH, writing the number of its arguments and
// then each argument in brackets, one per line, to a log.
class RecordingOpener
{
public:
    // Sets up the folder, clears any old log and writes the script, then puts the folder first on
    // PATH so a lookup of xdg-open finds the script before any installed one.
    RecordingOpener()
    {
        makeFolder (folder);
        log.deleteFile();
        const auto script = folder.getChildFile ("xdg-open");
        // The script appends, so each run adds its argument count and one bracketed line per
        // argument; two runs with one argument each leave four lines.
        script.replaceWithText ("#!/bin/sh\n{ printf '%s\\n' \"$#\"; printf '[%s]\\n' \"$@\"; } >> '"
                                    + log.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        // Kept so the destructor can put PATH back; an unset PATH is kept as an empty string.
        previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
        ::setenv ("PATH", (folder.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
    }

    // Restores PATH, then removes the folder with the script and its log.
    ~RecordingOpener()
    {
        ::setenv ("PATH", previousPath.c_str(), 1);
        folder.deleteRecursively();
    }

    // What the opener recorded once it has written the expected number of lines, or all it
    // wrote when the time is up.
    juce::StringArray waitForLines (int count) const
    {
        juce::StringArray recorded;

        // Polls up to 500 times, 10 ms apart, about five seconds, since the script runs as a
        // separate process and may write after the handler has returned.
        for (int round = 0; round < 500; ++round)
        {
            // trimEnd and removeEmptyStrings drop the blank line after the final newline, so only
            // recorded lines count.
            recorded = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
            recorded.removeEmptyStrings();

            if (recorded.size() >= count)
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return recorded;
    }

private:
    // A folder under the temp directory named with the current time in milliseconds keeps separate
    // runs from sharing a log.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("ostrevan-opener-" + juce::String (juce::Time::currentTimeMillis())) };
    juce::File log { folder.getChildFile ("opened.log") };
    std::string previousPath;
};

// The version text the settings menu's version line is expected to end with.
const std::string version = "1.0.2";
} // namespace

using EditorMenus = EditorTest;

//==================================================================================================
TEST_F (EditorMenus, MeasurementMenuEntriesPerRoleModeLearningAndLanguage)
{
    // One case: the view, the mode and language set on the processor, whether another instance
    // learns, and the lines the menu must show.
    struct Case
    {
        const char* name;
        View view;
        int measMode, language;
        bool learning;
        std::vector<std::string> expected;
    };

    const std::vector<std::string> modes { "# Measurement Mode", "300 LUFS", "301 K-weighted RMS", "302 Custom Weighted RMS" };
    const std::vector<std::string> tail { "---", "1300 FX Gain Match...", "---", "402 Vocal Tone Match..." };
    const std::string locked = "399 The measurement mode and RMS Time cannot be changed while measuring [greyed]";

    const std::vector<Case> cases {
        { "VOCAL, LUFS", View::vocal, 0, 0, false,
          { "# Measurement Mode", "300 LUFS [ticked]", "301 K-weighted RMS", "302 Custom Weighted RMS", "---",
            "1300 FX Gain Match...", "---", "402 Vocal Tone Match..." } },
        { "VOCAL, K-weighted RMS", View::vocal, 1, 0, false,
          { "# Measurement Mode", "300 LUFS", "301 K-weighted RMS [ticked]", "302 Custom Weighted RMS", "---",
            "400 RMS Time: 3.0 s ...", "---", "1300 FX Gain Match...", "---", "402 Vocal Tone Match..." } },
        { "VOCAL, Custom Weighted RMS", View::vocal, 2, 0, false,
          { "# Measurement Mode", "300 LUFS", "301 K-weighted RMS", "302 Custom Weighted RMS [ticked]", "---",
            "400 RMS Time: 3.0 s ...", "401 Custom Settings...", "---", "1300 FX Gain Match...", "---",
            "402 Vocal Tone Match..." } },
        { "VOCAL, Custom Weighted RMS, while an instance learns", View::vocal, 2, 0, true,
          { "# Measurement Mode", "300 LUFS [greyed]", "301 K-weighted RMS [greyed]",
            "302 Custom Weighted RMS [ticked] [greyed]", locked, "---", "400 RMS Time: 3.0 s ... [greyed]",
            "401 Custom Settings...", "---", "1300 FX Gain Match...", "---", "402 Vocal Tone Match... [greyed]" } },
        { "VOCAL, LUFS, while an instance learns, in Japanese", View::vocal, 0, 1, true,
          { utf8 ("# 測定モード"), "300 LUFS [ticked] [greyed]", "301 K-weighted RMS [greyed]",
            "302 Custom Weighted RMS [greyed]", "399 " + utf8 ("測定中は測定モードとRMS時間を変更できません") + " [greyed]", "---",
            "1300 FX Gain Match...", "---", "402 Vocal Tone Match... [greyed]" } },
        { "VOCAL in Loudness Keep", View::vocalKeep, 2, 1, false,
          { utf8 ("# 測定モード"), "300 LUFS", "301 K-weighted RMS", "302 Custom Weighted RMS [ticked]", "---",
            "400 RMS Time: 3.0 s ...", "401 " + utf8 ("Custom設定..."), "---", "1300 FX Gain Match... [greyed]", "---",
            "402 Vocal Tone Match... [greyed]" } },
        { "INST", View::instStatus, 1, 0, false,
          { "# Measurement Mode", "300 LUFS", "301 K-weighted RMS [ticked]", "302 Custom Weighted RMS", "---",
            "400 RMS Time: 3.0 s ...", "---", "1300 FX Gain Match..." } },
        { "no role, a mode past 2 counts as Custom", View::noRole, 7, 0, false,
          { "# Measurement Mode", "300 LUFS", "301 K-weighted RMS", "302 Custom Weighted RMS [ticked]", "---",
            "400 RMS Time: 3.0 s ...", "401 Custom Settings...", "---", "1300 FX Gain Match..." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& processor = addView (local, c.view);
        OpenEditor editor (processor);
        enterView (editor, c.view);
        // Another instance learns: the lock is the linked instances', not this one's.
        auto& learner = c.view == View::noRole ? local.add (roleInst) : local[0];
        local.run (1);

        processor.measMode = c.measMode;
        processor.tooltipLang = c.language;
        // The lock is set only now, after the run, and is read when the menu is built below.
        setLearning (learner, c.learning);

        EXPECT_EQ (lines (editor->buildMeasurementMenu()), c.expected);

        // Clears the learning flag once the menu has been compared.
        setLearning (learner, false);
    }
}

TEST_F (EditorMenus, MeasurementModeChoices)
{
    auto& vocal = addView (scene, View::vocal);
    auto& inst = scene[0];
    auto& editor = *open (vocal);

    {
        SCOPED_TRACE ("a new mode on a linked pair reaches both and relabels at once");
        // Different RMS times on the two sides show which one the mode change carries: the INST
        // ends with the VOCAL's 4.5.
        inst.rmsTimeSec = 2.0f;
        vocal.rmsTimeSec = 4.5f;
        editor.handleMeasurementMenuResult (301);

        EXPECT_EQ (vocal.measMode.load(), 1);
        EXPECT_EQ (inst.measMode.load(), 1);
        EXPECT_FLOAT_EQ (inst.rmsTimeSec.load(), 4.5f) << "the RMS time travels with the mode";
        // The button, caption and tab change at once, without a tick.
        EXPECT_EQ (editor.readoutModeButton.getButtonText(), "K-weighted RMS");
        EXPECT_EQ (editor.vocalMeterCaption.getText(), "Vocal K-RMS");
        EXPECT_EQ (editor.lufsTab.getButtonText(), "RMS");
    }

    {
        SCOPED_TRACE ("the ticked mode does nothing: no broadcast, no relabelling");
        inst.rmsTimeSec = 2.0f;
        // A marker text shows whether the handler relabels; updateMeterModeLabels then restores
        // the real labels for the blocks below.
        editor.readoutModeButton.setButtonText ("untouched");
        editor.handleMeasurementMenuResult (301);

        EXPECT_FLOAT_EQ (inst.rmsTimeSec.load(), 2.0f);
        EXPECT_EQ (editor.readoutModeButton.getButtonText(), "untouched");
        editor.updateMeterModeLabels();
    }

    {
        SCOPED_TRACE ("learning begun after the menu was built is ignored");
        // The menu shows 302 enabled, yet the learning set afterwards makes the handler refuse it,
        // so the handler checks the lock again when the choice arrives.
        const auto menu = lines (editor.buildMeasurementMenu());
        EXPECT_EQ (menu[3], "302 Custom Weighted RMS") << "built while nobody learns: enabled";
        setLearning (inst, true);
        editor.handleMeasurementMenuResult (302);
        setLearning (inst, false);

        EXPECT_EQ (vocal.measMode.load(), 1);
        EXPECT_EQ (inst.measMode.load(), 1);
        EXPECT_EQ (editor.readoutModeButton.getButtonText(), "K-weighted RMS");
    }

    {
        SCOPED_TRACE ("no mode change pushes an undo step");
        // The undo depth must be the same before and after choosing 300.
        const auto undo = TarrowinProcessorTestAccess (vocal).undoDepth();
        editor.handleMeasurementMenuResult (300);
        EXPECT_EQ (vocal.measMode.load(), 0);
        EXPECT_EQ (inst.measMode.load(), 0);
        EXPECT_EQ (TarrowinProcessorTestAccess (vocal).undoDepth(), undo);
    }

    for (const auto code : { 0, -1, 299, 303, 399, 403, 1299, 1301 })
    {
        SCOPED_TRACE ("code " + std::to_string (code) + " does nothing");
        editor.handleMeasurementMenuResult (code);
        EXPECT_EQ (vocal.measMode.load(), 0);
        EXPECT_EQ (inst.measMode.load(), 0);
    }
}

TEST_F (EditorMenus, AModeChosenWithoutARoleStaysLocal)
{
    // The loner has roleNone, so its choice must not reach the linked INST and VOCAL in the same
    // scene.
    auto& inst = scene.add (roleInst);
    auto& vocal = scene.add (roleVocal);
    auto& loner = scene.add (roleNone);
    scene.run();
    auto& editor = *open (loner);

    editor.handleMeasurementMenuResult (302);

    EXPECT_EQ (loner.measMode.load(), 2);
    EXPECT_EQ (inst.measMode.load(), 0);
    EXPECT_EQ (vocal.measMode.load(), 0);
    // Mode 2 is labelled Custom RMS on the read-out button.
    EXPECT_EQ (editor.readoutModeButton.getButtonText(), "Custom RMS");
}

//==================================================================================================
TEST_F (EditorMenus, SettingsMenuEntriesPerState)
{
    const PrivateSettings settings ("ui-editor-settings-menu");

    // The defaults describe the plain state: English, zoom 1, nothing learning or waiting, checks
    // off, zoom linked, tolerance 3.0; each case changes only what it names.
    struct Case
    {
        const char* name;
        View view;
        int language = 0;
        float zoom = 1.0f;
        bool learning = false, waiting = false, fxPlaced = false, updateKnown = false;
        bool tooltips = false, transport = false, zoomLinked = true, updateChecks = false;
        float tolerance = 3.0f;
        std::vector<std::string> expected;
    };

    // Builds the UI Zoom submenu: steps with ids 20 to 27, the step at index ticked marked, -1
    // marking none, then a separator and 41 for applying to all instances.
    const auto zoomMenu = [] (const char* current, int ticked, bool linked)
    {
        const char* labels[] = { "50%", "75%", "90%", "100%", "110%", "125%", "150%", "200%" };
        std::vector<std::string> result { "> UI Zoom", std::string ("    # Current: ") + current };

        for (int i = 0; i < 8; ++i)
            result.push_back ("    " + std::to_string (20 + i) + " " + labels[i] + (i == ticked ? " [ticked]" : ""));

        result.push_back ("    ---");
        result.push_back (std::string ("    41 Apply to all instances") + (linked ? " [ticked]" : ""));
        return result;
    };

    // The language submenu: 11 English and 12 Japanese, ticked by the processor's language code.
    const auto languageMenu = [] (int language)
    {
        return std::vector<std::string> { "> Tooltip Language", std::string ("    11 English") + (language == 0 ? " [ticked]" : ""),
                                          std::string ("    12 Japanese") + (language == 1 ? " [ticked]" : "") };
    };

    // Four entries in their untouched state; the manual entry 3 is greyed in every case below.
    const std::vector<std::string> defaults { "2 Show tooltips", "100 Dynamics warning tolerance (3.0 LU)...",
                                              "43 Link measurement to transport", "3 Open manual [greyed]" };
    // The closing separator and the greyed version line, id 6.
    const std::vector<std::string> versionLine { "---", "6 Version info  Version: " + version + " [greyed]" };

    // The Gain Match Mode submenu with 1200 Section and 1201 Loudness Keep, followed by a
    // separator; only the Keep cases show it.
    const auto keepMenu = [] (const char* section, const char* keep)
    {
        return std::vector<std::string> { "> Gain Match Mode", std::string ("    1200 Section") + section,
                                          std::string ("    1201 Loudness Keep (Legacy)") + keep, "---" };
    };

    std::vector<Case> cases;
    cases.push_back ({ "INST, all defaults", View::instStatus });
    cases.back().expected = join ({ languageMenu (0), defaults, zoomMenu ("100%", 3, true), { "---", "4 Check for updates on launch" }, versionLine });

    // Zoom 1.05 matches no step, so none is ticked and the header reads 105%.
    cases.push_back ({ "VOCAL in Section mode: no Gain Match Mode", View::vocal });
    cases.back().zoom = 1.05f;
    cases.back().zoomLinked = false;
    cases.back().expected = join ({ languageMenu (0), defaults, zoomMenu ("105%", -1, false), { "---", "4 Check for updates on launch" }, versionLine });

    // A known update adds entry 8, Open release page, before the update-check toggle; tolerance
    // 4.5 shows as 4.5 LU and zoom 1.5 ticks index 6.
    cases.push_back ({ "VOCAL in Loudness Keep, an update known, everything on", View::vocalKeep });
    cases.back().updateKnown = true;
    cases.back().tooltips = true;
    cases.back().transport = true;
    cases.back().updateChecks = true;
    cases.back().tolerance = 4.5f;
    cases.back().zoom = 1.5f;
    cases.back().expected = join ({ keepMenu ("", " [ticked]"), languageMenu (0),
                                    { "2 Show tooltips [ticked]", "100 Dynamics warning tolerance (4.5 LU)...",
                                      "43 Link measurement to transport [ticked]", "3 Open manual [greyed]" },
                                    zoomMenu ("150%", 6, true),
                                    { "---", "8 Open release page", "4 Check for updates on launch [ticked]" }, versionLine });

    // With FX Gain Match placed, the Keep choices grey, yet Loudness Keep stays ticked.
    cases.push_back ({ "Loudness Keep with FX Gain Match placed", View::vocalKeep });
    cases.back().fxPlaced = true;
    cases.back().expected = join ({ keepMenu ("", " [ticked] [greyed]"), languageMenu (0), defaults,
                                    zoomMenu ("100%", 3, true), { "---", "4 Check for updates on launch" }, versionLine });

    // While a section learns, both Keep choices grey.
    cases.push_back ({ "Loudness Keep while a section learns", View::vocalKeep });
    cases.back().learning = true;
    cases.back().expected = join ({ keepMenu (" [greyed]", " [ticked] [greyed]"), languageMenu (0), defaults,
                                    zoomMenu ("100%", 3, true), { "---", "4 Check for updates on launch" }, versionLine });

    cases.push_back ({ "Loudness Keep while a start waits for playback", View::vocalKeep });
    cases.back().waiting = true;
    // Waiting for playback greys the same entries as learning, so this case reuses the previous
    // case's lines.
    cases.back().expected = cases[cases.size() - 2].expected;

    // In Japanese the entry texts change while the ids, zoom steps and LU figures stay as they
    // are.
    cases.push_back ({ "no role, in Japanese, an unknown language code ticks neither", View::noRole });
    cases.back().language = 1;
    cases.back().updateKnown = true;
    cases.back().zoom = 0.5f;
    cases.back().expected = join ({ { utf8 ("> ツールチップ言語"), "    11 English", "    12 Japanese [ticked]" },
                                    { utf8 ("2 ツールチップを表示"), utf8 ("100 ダイナミクス警告の許容差 (3.0 LU)..."),
                                      utf8 ("43 測定を再生・停止に連動"), utf8 ("3 マニュアルを開く [greyed]") },
                                    { utf8 ("> 表示サイズ"), utf8 ("    # 現在: 50%"), "    20 50% [ticked]", "    21 75%",
                                      "    22 90%", "    23 100%", "    24 110%", "    25 125%", "    26 150%", "    27 200%",
                                      "    ---", utf8 ("    41 全インスタンスに反映 [ticked]") },
                                    { "---", utf8 ("8 リリースページを開く"), utf8 ("4 起動時に更新を確認"), "---",
                                      utf8 ("6 バージョン情報  Version：") + version + " [greyed]" } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& processor = addView (local, c.view);
        OpenEditor editor (processor);
        enterView (editor, c.view);
        // The update checker must already be set when the window opens.
        ASSERT_NE (editor->updateChecker, nullptr) << "the window takes the shared checker when it opens";

        auto& appSettings = AppSettings::getInstance();
        // An empty version and address mean no update is known.
        appSettings.setLatestSeen (c.updateKnown ? "9.0.0" : "", c.updateKnown ? "https://example.com/9.0.0" : "");
        appSettings.setZoomLinked (c.zoomLinked);
        appSettings.setUpdateChecksEnabled (c.updateChecks);
        editor->applyZoom (c.zoom);
        processor.tooltipLang = c.language;
        processor.showTooltips = c.tooltips;
        processor.linkMeasurementToTransport = c.transport;
        processor.dynamicsTolerance = c.tolerance;
        processor.waitingForPlay = c.waiting;
        // Learning is set on this processor's own slot, unlike the measurement test, which sets it
        // on another instance.
        setLearning (processor, c.learning);
        TarrowinProcessorTestAccess (processor).fxGainMatch().setMode (c.fxPlaced ? 1 : 0);

        EXPECT_EQ (lines (editor->buildSettingsMenu()), c.expected);

        // Undone after the comparison so the next case starts from the plain state.
        TarrowinProcessorTestAccess (processor).fxGainMatch().setMode (0);
        setLearning (processor, false);
        processor.waitingForPlay = false;
    }

    // Clears the known update so later tests start without one.
    AppSettings::getInstance().setLatestSeen ("", "");
}

TEST_F (EditorMenus, SettingsMenuToggles)
{
    const PrivateSettings settings ("ui-editor-settings-toggles");
    auto& vocal = addView (scene, View::vocal);
    auto& inst = scene[0];
    auto& editor = *open (vocal);
    auto& appSettings = AppSettings::getInstance();

    // Finds the first line containing the entry text and reports whether it is ticked; a missing
    // entry fails the test instead of passing as unticked.
    const auto ticked = [&] (const std::string& entry)
    {
        for (const auto& line : lines (editor.buildSettingsMenu()))
            if (line.find (entry) != std::string::npos)
                return line.find ("[ticked]") != std::string::npos;

        ADD_FAILURE() << "no entry " << entry;
        return false;
    };

    vocal.tooltipLang = 0;
    vocal.showTooltips = false;
    // Code 2 flips the tooltips each time it is chosen, and the next menu shows the tick.
    editor.handleSettingsMenuResult (2);
    EXPECT_TRUE (vocal.showTooltips.load());
    EXPECT_TRUE (ticked ("2 Show tooltips"));
    editor.handleSettingsMenuResult (2);
    EXPECT_FALSE (vocal.showTooltips.load());

    // 12 picks Japanese and turns the window's Japanese button on; 11 goes back to English.
    editor.handleSettingsMenuResult (12);
    EXPECT_EQ (vocal.tooltipLang.load(), 1);
    EXPECT_TRUE (editor.japaneseButton.getToggleState());
    editor.handleSettingsMenuResult (11);
    EXPECT_EQ (vocal.tooltipLang.load(), 0);

    // Written to the settings file and to every instance.
    editor.handleSettingsMenuResult (43);
    EXPECT_TRUE (vocal.linkMeasurementToTransport.load());
    EXPECT_TRUE (inst.linkMeasurementToTransport.load());
    EXPECT_EQ (storedValue ("linkMeasurementToTransport"), "1");
    editor.handleSettingsMenuResult (43);
    EXPECT_FALSE (inst.linkMeasurementToTransport.load());

    // Checks on: a check is due (never checked), so the checker starts its thread; this build
    // has no update address, so the thread only records "no-url".
    ASSERT_FALSE (appSettings.getUpdateChecksEnabled());
    // Turning checks on is written to the file as well as to the settings object.
    editor.handleSettingsMenuResult (4);
    EXPECT_TRUE (appSettings.getUpdateChecksEnabled());
    EXPECT_EQ (storedValue ("updateChecksEnabled"), "1");
    EXPECT_TRUE (ticked ("4 Check for updates on launch"));
    // Stops the checker's thread, waiting up to 5000 ms, before checks are switched off again.
    editor.updateChecker->stopThread (5000);
    editor.handleSettingsMenuResult (4);
    EXPECT_FALSE (appSettings.getUpdateChecksEnabled());
    // With checks off and no update known, the update badge stays hidden.
    EXPECT_FALSE (editor.updateButton.isVisible()) << "no update known: no badge";

    // The version line and unknown codes do nothing.
    const auto before = lines (editor.buildSettingsMenu());
    for (const auto code : { 0, 1, 5, 6, 7, 9, 10, 13, 19, 28, 40, 42, 44, 99, 101, 1199, 1202 })
        editor.handleSettingsMenuResult (code);
    EXPECT_EQ (lines (editor.buildSettingsMenu()), before);
    EXPECT_FLOAT_EQ (editor.zoom, 1.0f);
}

TEST_F (EditorMenus, SectionFromLoudnessKeepIsOneUndoStepAndRelaysAtOnce)
{
    // Opens in Loudness Keep, where the keep panel shows instead of the offset controls.
    auto& vocal = addView (scene, View::vocalKeep);
    OpenEditor& window = open (vocal);
    enterView (window, View::vocalKeep);
    auto& editor = *window;
    ASSERT_TRUE (vocal.isLoudnessKeepMode());
    ASSERT_TRUE (editor.keepPanel.isVisible());
    const auto undo = TarrowinProcessorTestAccess (vocal).undoDepth();

    // Choosing Section leaves Keep mode as one undo step and lays the window out at once, so the
    // offset slider shows without a tick.
    editor.handleSettingsMenuResult (1200);

    EXPECT_FALSE (vocal.isLoudnessKeepMode());
    EXPECT_EQ (TarrowinProcessorTestAccess (vocal).undoDepth(), undo + 1);
    EXPECT_FALSE (editor.keepPanel.isVisible()) << "laid out again without waiting for the tick";
    EXPECT_TRUE (editor.offsetSlider.isVisible());

    {
        SCOPED_TRACE ("choosing it again is no further step");
        // Already in Section mode, choosing it again adds no undo step.
        editor.handleSettingsMenuResult (1200);
        EXPECT_EQ (TarrowinProcessorTestAccess (vocal).undoDepth(), undo + 1);
    }
}

//==================================================================================================
TEST_F (EditorMenus, ZoomEntriesSetTheZoomOfThisOrEveryWindowAndTheFile)
{
    const PrivateSettings settings ("ui-editor-zoom-menu");
    auto& vocal = addView (scene, View::vocal);
    auto& inst = scene[0];
    auto& editor = *open (vocal);
    // A second window, on the INST, shows whether the zoom reaches other windows.
    auto& other = *open (inst);
    auto& appSettings = AppSettings::getInstance();

    // The eight zoom steps behind ids 20 to 27, in order.
    const float steps[] = { 0.5f, 0.75f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 2.0f };

    for (const auto linked : { true, false })
    {
        appSettings.setZoomLinked (linked);
        // Each pass starts the other window at 1.05, a zoom none of the steps matches.
        other.applyZoom (1.05f);

        for (int i = 0; i < 8; ++i)
        {
            SCOPED_TRACE (testing::Message() << (linked ? "linked, " : "unlinked, ") << "code " << 20 + i);
            editor.handleSettingsMenuResult (20 + i);

            EXPECT_FLOAT_EQ (editor.zoom, steps[i]);
            EXPECT_FLOAT_EQ (other.zoom, linked ? steps[i] : 1.05f);
            // The zoom is applied as the component's transform, whose x scale equals the step.
            EXPECT_FLOAT_EQ (editor.getTransform().mat00, steps[i]);
            // The chosen zoom is written to the file whether linked or not.
            EXPECT_EQ (storedValue ("editorZoom").getFloatValue(), steps[i]);

            // Only this step is ticked in the next opening.
            const auto menu = lines (editor.buildSettingsMenu());
            int tickedSteps = 0;
            // Lines starting with four spaces and a 2 are the zoom steps in the submenu; exactly
            // one may be ticked.
            for (const auto& line : menu)
                if (line.rfind ("    2", 0) == 0 && line.find ("[ticked]") != std::string::npos)
                    ++tickedSteps;
            EXPECT_EQ (tickedSteps, 1);
        }
    }

    {
        SCOPED_TRACE ("linking hands this zoom to the others; unlinking changes none");
        // After the unlinked pass, 24 sets this window alone to 1.1, and the other is moved to
        // 0.75.
        editor.handleSettingsMenuResult (24);
        other.applyZoom (0.75f);
        ASSERT_FALSE (appSettings.getZoomLinked());

        // 41 turns linking on and hands this window's 1.1 to the other window.
        editor.handleSettingsMenuResult (41);
        EXPECT_TRUE (appSettings.getZoomLinked());
        EXPECT_EQ (storedValue ("zoomLinked"), "1");
        EXPECT_FLOAT_EQ (other.zoom, 1.1f);

        other.applyZoom (0.75f);
        // 41 again turns linking off without changing either zoom.
        editor.handleSettingsMenuResult (41);
        EXPECT_FALSE (appSettings.getZoomLinked());
        EXPECT_FLOAT_EQ (editor.zoom, 1.1f);
        EXPECT_FLOAT_EQ (other.zoom, 0.75f);
    }
}

//==================================================================================================
TEST_F (EditorMenus, UpdateMenu)
{
    const PrivateSettings settings ("ui-editor-update-menu");
    auto& editor = *open (addView (scene, View::instStatus));
    auto& processor = editor.processorRef;
    auto& appSettings = AppSettings::getInstance();

    // Checks that the tick follows the setting and the language switches the text; 1 and 3 are the
    // update menu's own ids.
    for (const auto& [language, checks, expected] :
         std::vector<std::tuple<int, bool, std::vector<std::string>>> {
             { 0, true, { "1 Open release page", "---", "3 Check for updates on launch [ticked]" } },
             { 0, false, { "1 Open release page", "---", "3 Check for updates on launch" } },
             { 1, false, { utf8 ("1 リリースページを開く"), "---", utf8 ("3 起動時に更新を確認") } } })
    {
        processor.tooltipLang = language;
        appSettings.setUpdateChecksEnabled (checks);
        EXPECT_EQ (lines (editor.buildUpdateMenu()), expected);
    }

    processor.tooltipLang = 0;
    // A known version with no address, so the badge can show once checks are on.
    appSettings.setLatestSeen ("9.0.0", {});
    // 3 turns checks on and refreshes the update badge.
    editor.handleUpdateMenuResult (3, {});
    EXPECT_TRUE (appSettings.getUpdateChecksEnabled());
    EXPECT_TRUE (editor.updateButton.isVisible()) << "the badge is refreshed";
    // Stops the check thread, waiting up to 5000 ms, before checks turn off.
    editor.updateChecker->stopThread (5000);
    editor.handleUpdateMenuResult (3, {});
    EXPECT_FALSE (appSettings.getUpdateChecksEnabled());
    appSettings.setLatestSeen ("", "");
}

//==================================================================================================
// The release page and the manual come from the network or the build and reach the desktop's
// opener: only a plain https address may, as the opener's one argument, and never via a shell.
TEST_F (EditorMenus, ReleasePageAndManualStartOnlyTheOpenerWithOneSafeArgument)
{
    const PrivateSettings settings ("ui-editor-release-page");
    auto& editor = *open (addView (scene, View::instStatus));
    auto& appSettings = AppSettings::getInstance();
    // From here until the opener is destroyed, xdg-open resolves to the recording script.
    const RecordingOpener opener;
    // A file named p in the working directory appears only if a shell ran the touch in one of the
    // addresses.
    const auto touched = juce::File::getCurrentWorkingDirectory().getChildFile ("p");
    touched.deleteFile();

    // Each address fails for a different reason: command substitution, backticks, a file address,
    // a bare path, a space, plain http, and empty.
    const std::vector<juce::String> unsafe { "https://x/$(touch p)", "https://x/`touch p`", "file:///bin/sh", "/bin/sh",
                                             "https://x/a b", "http://example.com/page", "" };

    for (const auto& url : unsafe)
    {
        SCOPED_TRACE (url);
        appSettings.setLatestSeen ("9.0.0", url);
        // Every route to the opener is tried for each address: the settings menu's 8 reading the
        // file, the update menu's 1 with the address passed in, and openReleasePage directly,
        // which must return false.
        editor.handleSettingsMenuResult (8);
        editor.handleUpdateMenuResult (1, url);
        EXPECT_FALSE (UpdateChecker::openReleasePage (url));
    }

    // The manual's address is empty in this build: its entry is greyed and choosing it anyway
    // starts nothing.
    editor.handleSettingsMenuResult (3);

    // The query and fragment must reach the opener as part of the single argument.
    const juce::String good ("https://example.com/releases/9.0.0?from=menu#notes");
    appSettings.setLatestSeen ("9.0.0", good);

    // Without its update checker share the settings menu opens nothing.
    const auto checker = std::exchange (editor.updateChecker, nullptr);
    editor.handleSettingsMenuResult (8);
    // The checker is put back so the next call can open the page.
    editor.updateChecker = checker;

    // The settings menu reads the address when chosen; the update menu uses the one it opened
    // with, whatever the file holds by then.
    editor.handleSettingsMenuResult (8);
    // The file changes after the update menu opened; its handler must still use the address it was
    // given.
    appSettings.setLatestSeen ("9.0.1", "https://example.com/releases/9.0.1");
    editor.handleUpdateMenuResult (1, good);

    // Openers that should not have run were started before these, so they would be in the log.
    const auto recorded = opener.waitForLines (4);
    const auto argument = "[" + good + "]";
    // Exactly two runs, each with the good address as its single argument.
    EXPECT_EQ (recorded, juce::StringArray ("1", argument, "1", argument));
    EXPECT_FALSE (touched.exists());

    appSettings.setLatestSeen ("", "");
}

//==================================================================================================
namespace
{
// Every entry of a menu and of its submenus, separators and section headers left out.
void collectEntries (const juce::PopupMenu& menu, std::vector<juce::PopupMenu::Item>& entries)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // Submenu entries are pushed before the submenu item itself, which is kept as an entry
        // too.
        if (item.subMenu != nullptr)
            collectEntries (*item.subMenu, entries);

        if (! item.isSeparator && ! item.isSectionHeader)
            entries.push_back (item);
    }
}

// One entry drawn by a menu look-and-feel into a row of the given width, not highlighted.
juce::Image drawEntry (juce::LookAndFeel& lookAndFeel, const juce::PopupMenu::Item& item, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // Drawn as no separator and not highlighted, enabled and ticked as the item is, with a chevron
    // for a submenu, no icon and the look's own text colour.
    lookAndFeel.drawPopupMenuItem (g, { width, height }, false, item.isEnabled, false, item.isTicked,
                                   item.subMenu != nullptr, item.text, item.shortcutKeyDescription, nullptr, nullptr);
    return image;
}

// The columns left of the area a submenu's chevron takes at the row's right end.
bool sameTextColumns (const juce::Image& a, const juce::Image& b, int width)
{
    // Compares every row over columns 0 to width - 1; both images must be at least that wide, and
    // b at least as tall as a.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < width; ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

// A menu is as wide as its widest entry asks to be. An entry drawn at exactly that width must look
// as it does with room to spare: neither squeezed nor cut short with an ellipsis.
TEST_F (EditorMenus, JapaneseEntriesAreMeasuredInTheFaceThatDrawsThem)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    // A new instance starts in Japanese, so the entries carry Japanese text.
    ASSERT_EQ (vocal.tooltipLang.load(), 1) << "a new instance speaks Japanese";
    // Mode 1 adds the RMS Time entry, and an INST learning adds the locked line to the measurement
    // and read-out menus.
    vocal.measMode = 1;
    setLearning (scene[0], true);

    std::vector<juce::PopupMenu::Item> entries;
    collectEntries (editor.buildMeasurementMenu(), entries);
    collectEntries (editor.buildSettingsMenu(), entries);
    collectEntries (editor.makeMeterModeMenu(), entries);
    setLearning (scene[0], false);

    const auto locked = juce::String::fromUTF8 ("測定中は測定モードとRMS時間を変更できません");
    ASSERT_EQ (std::count_if (entries.begin(), entries.end(), [&] (const auto& item) { return item.text == locked; }), 2)
        << "the locked line of the measurement and the read-out menus";

    auto& lookAndFeel = editor.menuLookAndFeel;
    std::vector<juce::Image> japaneseRows;

    for (const auto& item : entries)
    {
        SCOPED_TRACE (item.text.toStdString());
        int width = 0, height = 0;
        // The ideal width is what the menu gives its widest entry; the same item drawn 300 wider
        // must match in every column but the last 30, where a submenu's chevron sits.
        lookAndFeel.getIdealPopupMenuItemSize (item.text, false, 0, width, height);

        const auto atWidth = drawEntry (lookAndFeel, item, width, height);
        const auto roomy = drawEntry (lookAndFeel, item, width + 300, height);
        EXPECT_TRUE (sameTextColumns (atWidth, roomy, width - 30));

        // Rows that need the Japanese face are kept for the image sheet below.
        if (trw::ui::needsJapaneseFont (item.text))
            japaneseRows.push_back (atWidth);
    }

    // Writes the kept Japanese rows to one image file.
    uitest::writeSheet ("menu-entries-japanese.png", japaneseRows, 2);
}

// The right-click menu of the history chart on an excluded stretch is one of the window's menus:
// the window's menu look, its entries in the Japanese face.
TEST_F (EditorMenus, TheHistoryChartsRangeMenuDrawsInTheWindowsMenuLook)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    ASSERT_EQ (vocal.tooltipLang.load(), 1);

    // Both charts must hand out the window's own menu look-and-feel.
    for (auto* chart : { &editor.vocalHistoryChart, &editor.instHistoryChart })
        ASSERT_EQ (chart->getMenuLookAndFeel(), &editor.menuLookAndFeel);

    auto& chart = editor.vocalHistoryChart;
    chart.setBounds (0, 0, 600, 226);
    // A hundred points over 20 seconds, none below the gate, with the chart marked as editable.
    HistoryChartData data;
    data.hasData = true;
    data.editable = true;
    data.seconds = 20.0f;
    data.selfLufs.assign (100, -18.0f);
    data.partnerLufs.assign (100, -20.0f);
    data.belowGate.assign (100, false);
    chart.setData (data);
    // One excluded stretch, from 0.4 to 0.6 of the time axis.
    chart.setExcludedRanges ({ { 0.4f, 0.6f } });

    int rangeIndex = -1;
    const auto plot = chart.plotBounds().toFloat();
    // A right-click at fraction 0.5 and the plot's vertical centre lands inside that stretch, so
    // the menu is built for range 0.
    const auto menu = chart.createRangeMenu ({ chart.fractionToX (0.5f), plot.getCentreY() }, rangeIndex);
    ASSERT_EQ (rangeIndex, 0);

    std::vector<juce::PopupMenu::Item> entries;
    collectEntries (menu, entries);
    ASSERT_EQ (entries.size(), 2u);

    // The menu as its window draws it: the field-coloured box, then the rows inside its border.
    auto& lookAndFeel = *chart.getMenuLookAndFeel();
    // Builds the popup by hand: the widest ideal entry width, rows of the last entry's height, and
    // the border on every side.
    const auto border = lookAndFeel.getPopupMenuBorderSize();
    int columnWidth = 0, rowHeight = 0;
    for (const auto& item : entries)
    {
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize (item.text, false, 0, width, height);
        columnWidth = juce::jmax (columnWidth, width);
        rowHeight = height;
    }

    // For two rows the image is columnWidth + 2 * border wide and 2 * rowHeight + 2 * border tall.
    juce::Image image (juce::Image::ARGB, columnWidth + 2 * border, (int) entries.size() * rowHeight + 2 * border, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
        for (size_t i = 0; i < entries.size(); ++i)
            g.drawImageAt (drawEntry (lookAndFeel, entries[i], columnWidth, rowHeight), border, border + (int) i * rowHeight);
    }
    writePng (image, juce::File (OSTREVAN_UI_OUTPUT_DIR), "history-range-menu-japanese.png");

    // A pixel near the corner shows the field colour of the menu's background.
    EXPECT_TRUE (sameColour (image.getPixelAt (3, 3), juce::Colour (trw::ui::colours::field)));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (entries[i].text.toStdString());
        ASSERT_TRUE (trw::ui::needsJapaneseFont (entries[i].text));
        // Every character of the entry must have a glyph in the Japanese face.
        EXPECT_TRUE (trw::ui::missingGlyphs (entries[i].text, trw::ui::Face::japanese).isEmpty());

        // Bright text across most of the row: a row of glyphs, not a few boxes.
        const juce::Rectangle<int> row (border, border + (int) i * rowHeight, columnWidth, rowHeight);
        // left starts at the image width and right at 0, so the first bright pixel sets both.
        int left = image.getWidth(), right = 0;
        for (int y = row.getY(); y < row.getBottom(); ++y)
            for (int x = row.getX(); x < row.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        // The bright span must exceed 8 pixels per character, so a 10-character entry must span
        // more than 80 pixels.
        EXPECT_GT (right - left, (int) entries[i].text.length() * 8);
    }
}
