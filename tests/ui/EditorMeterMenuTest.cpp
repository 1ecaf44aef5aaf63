/*
 * Exercises the editor's meter read-out menu, its result codes and the captions that follow the
 * measurement and display modes. Each test opens an editor on a view from the fixture's scene,
 * sets the processor's atomics directly, then calls makeMeterModeMenu, handleMeterModeMenuResult
 * or updateMeterModeLabels and compares what comes out. The lines helper flattens a menu into
 * comparable strings. Case tables drive most tests, and each case is traced with SCOPED_TRACE so a
 * failure names its row.
 */
#include "ui/EditorFixture.h"

#include "ui/widgets/Fonts.h"

#include <string>
#include <vector>

// The meter read-out menu, built as it would open, its results handled as the menu would hand
// them over, and the captions that name the measurement.
using namespace editortest;

namespace
{
// One line per entry: "id text", then " [ticked]" and " [greyed]" as they apply; "---" for a
// separator.
std::vector<std::string> lines (const juce::PopupMenu& menu)
{
    // Builds the flattened menu in item order, so a comparison also checks where separators and
    // peer entries fall.
    std::vector<std::string> result;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            result.push_back ("---");
            continue;
        }

        // The id comes first so a test can check the result code each entry would hand back, not
        // only its text.
        auto line = std::to_string (item.itemID) + " " + item.text.toStdString();

        if (item.isTicked)
            line += " [ticked]";

        if (! item.isEnabled)
            line += " [greyed]";

        result.push_back (line);
    }

    return result;
}

std::string utf8 (const char* text)
{
    // Round-trips through juce::String so expected non-ASCII text goes through the same conversion
    // as the menu's own text.
    return juce::String::fromUTF8 (text).toStdString();
}

int tabTextWidth (const juce::TextButton& tab)
{
    // Measures the button text in the 11-point DIN font and rounds it to whole pixels, because
    // component widths are integers.
    return (int) std::lround (trw::ui::dinFont (11.0f).getStringWidthFloat (tab.getButtonText()));
}
} // namespace

using EditorMeterMenu = EditorTest;

//==================================================================================================
TEST_F (EditorMeterMenu, EntriesPerModeLanguageAndLearning)
{
    auto& vocal = addView (scene, View::vocal);
    auto& inst = scene[0];
    auto& editor = *open (vocal);
    // With 4.5 seconds, the RMS entry reads "RMS Time: 4.5 s ...", so the expected strings carry
    // this value.
    vocal.rmsTimeSec = 4.5f;

    struct Case
    {
        const char* name;
        int measMode, dispMode, language;
        bool learning;
        std::vector<std::string> expected;
    };

    // These strings are shared by several rows: the display range entry closes every menu, and the
    // 399 notice appears only while learning in an RMS mode.
    const std::string range = "200 Set display range...";
    const std::string rangeJa = "200 " + utf8 ("表示範囲を設定...");
    const std::string locked = "399 The measurement mode and RMS Time cannot be changed while measuring [greyed]";

    const std::vector<Case> cases {
        { "LUFS, momentary (the default)", 0, 1, 0, false,
          { "1 Momentary LUFS (400 ms) [ticked]", "2 Short-term LUFS (3 s)", "3 Integrated LUFS", "---", range } },
        { "LUFS, short-term", 0, 0, 0, false,
          { "1 Momentary LUFS (400 ms)", "2 Short-term LUFS (3 s) [ticked]", "3 Integrated LUFS", "---", range } },
        { "LUFS, integrated", 0, 2, 0, false,
          { "1 Momentary LUFS (400 ms)", "2 Short-term LUFS (3 s)", "3 Integrated LUFS [ticked]", "---", range } },
        { "LUFS, an unknown display mode ticks nothing", 0, 5, 0, false,
          { "1 Momentary LUFS (400 ms)", "2 Short-term LUFS (3 s)", "3 Integrated LUFS", "---", range } },
        { "LUFS while an instance learns", 0, 1, 0, true,
          { "1 Momentary LUFS (400 ms) [ticked]", "2 Short-term LUFS (3 s)", "3 Integrated LUFS", "---", range } },
        { "LUFS in Japanese", 0, 1, 1, false,
          { "1 " + utf8 ("Momentary LUFS（400ミリ秒）") + " [ticked]", "2 " + utf8 ("Short-term LUFS（3秒）"),
            "3 " + utf8 ("Integrated LUFS（積分値）"), "---", rangeJa } },
        { "K-RMS", 1, 1, 0, false, { "400 RMS Time: 4.5 s ...", "---", range } },
        { "K-RMS while an instance learns", 1, 1, 0, true, { "400 RMS Time: 4.5 s ... [greyed]", locked, "---", range } },
        { "Custom RMS while an instance learns, in Japanese", 2, 0, 1, true,
          { "400 RMS Time: 4.5 s ... [greyed]", "399 " + utf8 ("測定中は測定モードとRMS時間を変更できません") + " [greyed]",
            "---", rangeJa } },
        { "a measurement mode past 2 counts as Custom RMS", 9, 1, 0, false, { "400 RMS Time: 4.5 s ...", "---", range } },
    };

    // Rows reuse one editor, so each row must set every field it depends on, including the
    // learning flag.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vocal.measMode = c.measMode;
        vocal.meterDispMode = c.dispMode;
        vocal.tooltipLang = c.language;
        // The other instance learns: the lock is the linked instances', not this one's.
        inst.getLinkSlot()->selfEntries[3].learning = c.learning;

        // In LUFS modes the learning flag changes nothing. In RMS modes it greys the RMS Time
        // entry and adds the greyed 399 notice above the separator.
        EXPECT_EQ (lines (editor.makeMeterModeMenu()), c.expected);
    }

    // Clears the flag so the shared scene is not left learning after this test.
    inst.getLinkSlot()->selfEntries[3].learning = false;
}

//==================================================================================================
TEST_F (EditorMeterMenu, VocalPeersAreListedAndHiddenByTheirIndex)
{
    // The peers at scene[2] and scene[3] are the ones that appear in the menu. The asserts pin
    // their indices, because the entry ids are derived from them.
    auto& vocal = addView (scene, View::vocal, 2);
    auto& named = scene[2];
    auto& unnamed = scene[3];
    ASSERT_EQ (named.getLinkSlot()->vocalIndex.load(), 2);
    ASSERT_EQ (unnamed.getLinkSlot()->vocalIndex.load(), 3);
    named.setInstanceName (juce::String::fromUTF8 ("Lead Vöx"));
    vocal.tooltipLang = 0;

    auto& editor = *open (vocal);
    const std::vector<std::string> lufs { "1 Momentary LUFS (400 ms) [ticked]", "2 Short-term LUFS (3 s)",
                                          "3 Integrated LUFS", "---", "200 Set display range...", "---" };
    // Every expected menu here is the LUFS block plus a second separator, followed by the peer
    // entries passed in.
    const auto with = [&lufs] (std::vector<std::string> peers)
    {
        auto all = lufs;
        all.insert (all.end(), peers.begin(), peers.end());
        return all;
    };

    // Peer ids are 100 plus the vocal index, so indices 2 and 3 give 102 and 103. A peer without a
    // name is shown as "Vo" plus its index.
    EXPECT_EQ (lines (editor.makeMeterModeMenu()), with ({ utf8 ("102 Show Lead Vöx [ticked]"), "103 Show Vo3 [ticked]" }));

    editor.handleMeterModeMenuResult (103);
    // Index 3 maps to bit 2 (index minus one), so hiding it sets 0b100, and its entry loses the
    // tick.
    EXPECT_EQ (vocal.hiddenVocalMask.load(), 0b100);
    EXPECT_EQ (lines (editor.makeMeterModeMenu()), with ({ utf8 ("102 Show Lead Vöx [ticked]"), "103 Show Vo3" }));

    vocal.tooltipLang = 1;
    const auto japanese = lines (editor.makeMeterModeMenu());
    // Six LUFS lines plus two peers give 8. Only the peer lines are checked, since the Japanese
    // LUFS texts are covered by the first test.
    ASSERT_EQ (japanese.size(), 8u);
    EXPECT_EQ (japanese[6], utf8 ("102 Lead Vöx を表示 [ticked]"));
    EXPECT_EQ (japanese[7], utf8 ("103 Vo3 を表示"));
    vocal.tooltipLang = 0;

    editor.handleMeterModeMenuResult (103);
    EXPECT_EQ (vocal.hiddenVocalMask.load(), 0) << "choosing it again shows it again";

    // Indices past the mask: always ticked, with ids that cannot be taken for the display range
    // (200) or the RMS Time entry (400), and choosing them changes nothing.
    struct Case
    {
        int namedIndex, unnamedIndex;
        std::vector<std::string> peers;
        std::vector<int> choices;
    };

    const std::vector<Case> cases {
        { 100, 300, { utf8 ("500 Show Lead Vöx [ticked]"), "501 Show Vo300 [ticked]" }, { 500, 501 } },
        { 33, 32, { utf8 ("500 Show Lead Vöx [ticked]"), "132 Show Vo32" }, { 500 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("indices " + std::to_string (c.namedIndex) + " and " + std::to_string (c.unnamedIndex));
        named.getLinkSlot()->vocalIndex = c.namedIndex;
        unnamed.getLinkSlot()->vocalIndex = c.unnamedIndex;
        // All bits set hides every in-range index. Index 32 is bit 31, so "Vo32" appears unticked,
        // while index 33 has no bit and stays ticked.
        vocal.hiddenVocalMask = -1;

        // Out-of-range peers get ids from 500 upward in listing order. Index 100 gives 500 and
        // index 300 gives 501, while index 32 keeps 132.
        EXPECT_EQ (lines (editor.makeMeterModeMenu()), with (c.peers));

        for (const auto choice : c.choices)
        {
            editor.handleMeterModeMenuResult (choice);
            // Choosing an id from 500 up leaves both the mask and the display mode (1) untouched.
            EXPECT_EQ (vocal.hiddenVocalMask.load(), -1) << choice;
            EXPECT_EQ (vocal.meterDispMode.load(), 1) << choice;
        }
    }

    // A peer without an index yet has no entry.
    named.getLinkSlot()->vocalIndex = 0;
    // Only the peer with index 4 remains listed, as 104. The cleared mask makes it ticked.
    unnamed.getLinkSlot()->vocalIndex = 4;
    vocal.hiddenVocalMask = 0;
    EXPECT_EQ (lines (editor.makeMeterModeMenu()), with ({ "104 Show Vo4 [ticked]" }));
}

TEST_F (EditorMeterMenu, AnInstanceOtherThanVocalListsNoPeers)
{
    // A non-vocal view also gets two extra instances, yet its menu ends at the display range entry
    // with no second separator.
    auto& inst = addView (scene, View::instTarget, 2);
    auto& editor = *open (inst);
    inst.tooltipLang = 0;

    EXPECT_EQ (lines (editor.makeMeterModeMenu()),
               (std::vector<std::string> { "1 Momentary LUFS (400 ms) [ticked]", "2 Short-term LUFS (3 s)",
                                           "3 Integrated LUFS", "---", "200 Set display range..." }));
}

//==================================================================================================
TEST_F (EditorMeterMenu, ResultCodes)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    // The RMS Time code opens its popup, whose call-out box takes the keyboard focus.
    const OnScreen screen (editor);
    vocal.measMode = 0;

    struct Case
    {
        int code;
        int dispBefore;
        int dispAfter;
        int32_t maskAfter;
    };

    // Bits 0 and 2 set, so a toggled peer bit is easy to tell apart: 101 clears bit 0 (0b100), 102
    // sets bit 1 (0b111), 103 clears bit 2 (0b001).
    constexpr int32_t mask = 0b101;

    // Codes 1, 2 and 3 map to display modes 1, 0 and 2. Codes 0 and below change nothing. Code 132
    // toggles the top bit (index 32), while 133 lies past the 32-bit mask and does nothing.
    const std::vector<Case> cases {
        { 0, 1, 1, mask },
        { -1, 1, 1, mask },
        { 1, 0, 1, mask },
        { 2, 1, 0, mask },
        { 3, 1, 2, mask },
        { 7, 0, 2, mask }, // any other display code reads integrated
        { 99, 1, 2, mask },
        { 101, 1, 1, 0b100 },
        { 102, 1, 1, 0b111 },
        { 103, 1, 1, 0b001 },
        { 132, 1, 1, (int32_t) (0x80000000u | 0b101u) },
        { 133, 1, 1, mask },
        { 200, 1, 1, mask }, // the display range popup
        { 399, 1, 1, mask },
        { 400, 1, 1, mask }, // the RMS Time popup
        { 500, 1, 1, mask },
        { 531, 1, 1, mask },
    };

    // Indexed by meterDispMode: 0 is short-term, 1 momentary, 2 integrated.
    const char* const captions[] = { "Short-term", "Momentary", "Integrated" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("code " + std::to_string (c.code));
        vocal.meterDispMode = c.dispBefore;
        vocal.hiddenVocalMask = mask;
        // Refreshes the captions to the before state, so the checks below show that handling the
        // result updated them itself.
        editor.updateMeterModeLabels();

        editor.handleMeterModeMenuResult (c.code);

        EXPECT_EQ (vocal.meterDispMode.load(), c.dispAfter);
        EXPECT_EQ (vocal.hiddenVocalMask.load(), c.maskAfter);
        // A new display mode shows at once, without waiting for the next refresh.
        EXPECT_EQ (editor.readoutModeButton.getButtonText(), juce::String (captions[c.dispAfter]) + " LUFS");
        EXPECT_EQ (editor.vocalMeterSubCaption.getText(), captions[c.dispAfter]);
        // Only codes 200 and 400 open a call-out box. The learning-notice id 399 and the peer ids
        // open nothing.
        EXPECT_EQ (editor.currentCallOut != nullptr, c.code == 400 || c.code == 200)
            << "only the RMS Time and the display range codes open a popup";

        if (auto* box = editor.currentCallOut.getComponent())
            box->dismiss();

        // Dismissal is followed by a message pump, so the next row starts with the box's pending
        // messages handled.
        pumpMessages (20);
    }
}

//==================================================================================================
TEST_F (EditorMeterMenu, CaptionsPerMode)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    vocal.rmsTimeSec = 2.5f;

    struct Case
    {
        int measMode, dispMode;
        const char* button;
        const char* subCaption;
        const char* base;
        const char* tab;
        int64_t state;
    };

    // In this order the tab text changes back and forth.
    const std::vector<Case> cases {
        { 0, 0, "Short-term LUFS", "Short-term", "LUFS", "LUFS", 0 },
        { 1, 0, "K-weighted RMS", "K-RMS", "K-RMS", "RMS", 1 },
        { 0, 1, "Momentary LUFS", "Momentary", "LUFS", "LUFS", 4 },
        { 2, 1, "Custom RMS", "Custom RMS", "Custom RMS", "RMS", 6 },
        { 1, 2, "K-weighted RMS", "K-RMS", "K-RMS", "RMS", 9 },
        { 0, 2, "Integrated LUFS", "Integrated", "LUFS", "LUFS", 8 },
        { 0, 5, "Short-term LUFS", "Short-term", "LUFS", "LUFS", 20 }, // an unknown display mode reads short-term
        { 9, 0, "Custom RMS", "Custom RMS", "Custom RMS", "RMS", 2 },
        { -3, 1, "Momentary LUFS", "Momentary", "LUFS", "LUFS", 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("measMode " + std::to_string (c.measMode) + " dispMode " + std::to_string (c.dispMode));
        vocal.measMode = c.measMode;
        vocal.meterDispMode = c.dispMode;
        editor.updateMeterModeLabels();

        // The base caption names the measurement (LUFS, K-RMS or Custom RMS). The button and
        // sub-caption also carry the display mode, but only for LUFS.
        const juce::String base (c.base);
        EXPECT_EQ (editor.readoutModeButton.getButtonText(), c.button);
        EXPECT_EQ (editor.vocalMeterSubCaption.getText(), c.subCaption);
        EXPECT_EQ (editor.instMeterSubCaption.getText(), c.subCaption);
        EXPECT_EQ (editor.vocalMeterCaption.getText(), "Vocal " + base);
        EXPECT_EQ (editor.instMeterCaption.getText(), "Inst " + base);
        EXPECT_EQ (editor.tableHeaderLabels[0].getText(), "Vocal " + base);
        EXPECT_EQ (editor.tableHeaderLabels[1].getText(), "Inst " + base);
        EXPECT_EQ (editor.vocalLufsHeading.getText(), "VOCAL " + base);
        EXPECT_EQ (editor.instLufsHeading.getText(), "INST " + base);
        EXPECT_EQ (editor.lufsTab.getButtonText(), c.tab);
        EXPECT_EQ (editor.meterCaptionState.mode, c.state);
        // The caption state keeps the RMS time in every row, even in LUFS modes.
        EXPECT_FLOAT_EQ (editor.meterCaptionState.value, 2.5f);
    }
}

TEST_F (EditorMeterMenu, ANewTabTextMovesTheChartHeader)
{
    for (const auto view : { View::vocal, View::instTarget })
    {
        SCOPED_TRACE (viewName (view));
        // Each view gets a fresh scene and its own window, so the layout is measured as that view
        // lays it out.
        Scene local;
        OpenEditor window (addView (local, view));
        enterView (window, view);
        auto& editor = *window;
        auto& processor = editor.processorRef;

        // Going from RMS to LUFS shortens the tab text, so both a growing and a shrinking tab are
        // checked.
        for (const auto mode : { 1, 0 })
        {
            SCOPED_TRACE ("measMode " + std::to_string (mode));
            processor.measMode = mode;
            editor.updateMeterModeLabels();

            // The tab is sized to its text plus 14 pixels, and the next tab starts 4 pixels after
            // its right edge. A layout that ignored the new text would leave freqTab in the wrong
            // place.
            EXPECT_EQ (editor.lufsTab.getWidth(), tabTextWidth (editor.lufsTab) + 14);
            EXPECT_EQ (editor.freqTab.getX(), editor.lufsTab.getRight() + 4);
        }
    }
}

TEST_F (EditorMeterMenu, TextsArePickedByTheInstanceLanguage)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);

    struct Case
    {
        int language;
        const char* japanese;
        std::string expected;
    };

    // Only language 1 picks the Japanese text, and a null Japanese text then yields an empty
    // string. Languages 0 and 2 both fall back to the English text.
    for (const auto& c : { Case { 1, "はい", utf8 ("はい") }, Case { 1, nullptr, "" }, Case { 0, "はい", "Yes" },
                           Case { 2, "はい", "Yes" } })
    {
        SCOPED_TRACE (c.language);
        vocal.tooltipLang = c.language;
        EXPECT_EQ (editor.pickLanguageText ("Yes", c.japanese).toStdString(), c.expected);
    }
}
