/*
 * Checks the window's tooltips against one table of English and Japanese texts, kept in the
 * window's order, where each row is paired with the controls that must carry it. Each test opens
 * an editor through the fixture. It then switches the tooltip language and compares each control's
 * getTooltip with the text picked from the table. Charts are hovered at chosen points because
 * their text depends on where the mouse last moved. Further tests cover the named offset target,
 * the per-window popup that applyShowTooltips creates and drops, which ticks rewrite the texts,
 * and that the popup's look-and-feel draws every text inside its box.
 */
#include "ui/EditorFixture.h"

#include "settings/AppSettings.h"
#include "ui/widgets/TextBuilders.h"

#include <functional>
#include <string>
#include <vector>

// The window's tooltips: every control's text in both languages, the update badge's with them,
// the charts' own hover texts, and the switch that makes the window's tooltip popup.
using namespace editortest;

namespace
{
// One tooltip row holds the same text in each language as UTF-8 string literals, so the pointers
// stay valid for the whole run.
struct Texts
{
    const char* english;
    const char* japanese;
};

// The table in the window's order, row 1 first.
const std::vector<Texts> rows {
    { "VOCAL LUFS = INST LUFS + Offset Gain. The default is 0 dB. Drag or type from -12 to +12 dB; -6 to +6 dB uses the middle two thirds of the slider. Shift-drag for fine adjustment; double-click the value to type. Right-drag applies the change to all unlocked sections regardless of link state. Use the TARGET button below to light a guide range on the slider.",
      "VOCAL LUFS = INST LUFS + Offset Gain。初期値は0 dBです。ドラッグ・数値入力ともに-12〜+12 dB。中央の-6〜+6 dBはスライダー幅の2/3です。Shift＋ドラッグで微調整、数値をダブルクリックして直接入力できます。右ドラッグはリンク状態に関わらず、ロックされていない全セクションに変化量を反映します。下の TARGET ボタンで目安の範囲を選ぶと、スライダー上で光ります。" },
    { "Measures loudness only and does not change gain. Only one INST instance can be assigned.",
      "ラウドネス測定のみ行い、ゲインは変更しません。1つのみ指定できます。" },
    { "Adjusts gain to match the INST loudness. You can use it on multiple tracks, such as lead vocal layers, harmonies, and chorus parts, and manage them together. Double-click to rename.",
      "INSTのラウドネスに合わせてゲインを調整します。複数トラックに利用できますので、メインボーカル（前段・後段）・ハモリ・コーラスなどに挿して、一括管理が可能です。ダブルクリックで名前を変更できます。" },
    { "Measurement slot for each section. Use timeline automation to switch sections when the VOCAL level should change, such as in a chorus, or when the INST loudness changes.",
      "セクションごとの測定スロット。サビなどでVOCALの音量を変化させたい場合や、INSTのラウドネスが変化する場合、タイムラインでオートメーション設定して切替えてください。" },
    { "Start measuring the current section. Press again to stop and commit the gain.",
      "現在のセクションの測定を開始します。もう一度押すと停止してゲインが確定します。" },
    { "Switch the live meter display: Momentary (400 ms), Short-term (3 s), or Integrated (cumulative until the meter is click-reset; the \"I\" marker shows the current section value). You can also show or hide other instance bars from this menu. Display only; measurement results are unaffected.",
      "ライブメーターの表示を切替: Momentary（400ミリ秒）/ Short-term（3秒）/ Integrated（メータークリックでリセットされるまでの累積。\"I\" マーカーは現在セクションの値）。他インスタンスバーの表示/非表示もこのメニューから選べます。表示のみで、計測結果には影響しません。" },
    { "Adjust the Learn History trim range. Drag the left or right handle to recalculate VOCAL / INST LUFS and Gain using only the kept range. Use this to exclude silence, unwanted sections at the beginning or end, or local sections where the volume changes significantly. The trim range is preserved when re-measuring.",
      "Learn Historyのトリミング範囲を調整します。左右のハンドルをドラッグすると、残した範囲だけでVOCAL / INST のLUFSとGainを再計算します。前後の無音や不要な区間、局所的に音量が大きく変化する区間を除外したい場合にご利用ください。再測定時において、トリミング範囲は維持されます。" },
    { "Adjust the Learn History trim range. Drag the left or right handle to recalculate INST LUFS and Match Gain using only the kept range. Use this to exclude silence or unwanted sections. The trim range is preserved when re-measuring.",
      "Learn Historyのトリミング範囲を調整します。左右のハンドルをドラッグすると、残した範囲だけでINSTのLUFSとMatch Gainを再計算します。前後の無音や不要な区間を除外したい場合にご利用ください。再測定時において、トリミング範囲は維持されます。" },
    { "Mint is your signal, orange with TOTAL ON; grey is the partner's. AVG is the measured average spectrum; PEAK is the maximum. The thin red ALL AVG line pools your measured sections within their trim ranges, averaging power including silence. Selecting another section or changing TOTAL GAIN leaves this reference unchanged. After applying Tone Match, its reference retains the pooled average from creation.",
      "自分の信号はミント、TOTAL ONではオレンジ、相手はグレーです。AVGは測定区間の平均スペクトラム、PEAKは最大値です。細い赤線（ALL AVG）は、自分の全セクションの測定データ（各トリム範囲内）を合算した平均スペクトラムです。無音も含めてパワーを平均します。選択セクションやTOTAL GAINを切り替えても赤線は動きません。Tone Match適用後の基準は、基準作成時の全体平均を保持します。" },
    { "Enter dBFS display range, tilt (1.5-9 dB/oct) and smoothing (0-100%)",
      "dBFS表示範囲・傾き（1.5〜9 dB/oct）・平滑量（0〜100%）を入力" },
    { "Measure the INST loudness and apply the Match Gain needed to hit the Target LUFS. Press again to stop measuring.",
      "INSTのLUFSを測定し、Target LUFSに合わせるMatch Gainを自動適用します。もう一度押すと測定を停止します。" },
    { "Reset the analysis result for this section. Bypass is preserved.",
      "このセクションの解析結果をリセットします。Bypassは保持されます。" },
    { "Bypass gain correction for this section for comparison.",
      "このセクションのゲイン補正をバイパスします（比較用）。" },
    { "Sync Offset Gain across sections in the same colour group. Left-click cycles through No Link, Link1 (red), Link2 (green), Link3 (blue), then back to No Link. Right-click clears the link. Use this when you want to link chorus sections and adjust their Offset Gain together.",
      "同色グループ内のセクションで Offset Gain を同期します。左クリックで Linkなし → Link1 (赤) → Link2 (緑) → Link3 (青) → Linkなし を循環し、右クリックでLinkなしになります。サビのセクションをリンクさせて、Offset Gainをまとめて調整したい場合などにご利用ください。" },
    { "Lock this section. While locked, MATCH TO INST results are skipped, and Reset / Offset Gain / Link changes are blocked. When re-measuring only one section, lock the sections before and after it so you can re-measure without affecting other sections.",
      "セクションをロックします。ロック中は MATCH TO INSTの結果がスキップされ、Reset / Offset Gain / Linkの変更ができません。単一セクションのみを再測定する場合は、前後のセクションをロックしておくことで、他のセクションに影響を与えずに再測定できます。" },
    { "Switch between slot A and B. Current settings are auto-saved when switching.",
      "スロット A / B を切替。切替時に現在の設定が自動保存されます。" },
    { "Copy the current slot into the other slot.",
      "現在のスロットを反対側へコピーします。" },
    { "Undo the last action (up to 50 steps).",
      "直前の操作を取り消します（最大 50 回）。" },
    { "Redo the previously undone action.",
      "取り消した操作をやり直します。" },
    { "Show or hide the left section sidebar.",
      "左サイドバー（セクション一覧）の表示／非表示を切替えます。" },
    { "When ON, moving the Offset slider applies the same value to all four sections at once.",
      "ON にすると、オフセットスライダーの変更が全セクションに同時適用されます。" },
    { "Bypass or un-bypass gain correction for all sections at once. Locked sections are not changed.",
      "全セクションのゲイン補正をまとめてバイパス／解除します。ロック中のセクションは変更されません。" },
    { "Reset the analysis results for all sections at once. Locked sections are not reset.",
      "全セクションの解析結果をまとめてリセットします。ロック中のセクションはリセットされません。" },
    { "Change the Link group for all sections at once. Click to cycle through Link1 (red), Link2 (green), Link3 (blue), then No Link. Locked sections are not changed.",
      "全セクションの Link グループをまとめて切替えます。クリックで Link1 (赤) → Link2 (緑) → Link3 (青) → Linkなし を循環します。ロック中のセクションは変更されません。" },
    { "Lock or unlock all sections.",
      "全セクションをロック／解除します。" },
    { "Open the settings menu (tooltip language, UI zoom, updates, version info, and more).",
      "設定メニューを開きます（ツールチップ言語・表示サイズ・アップデート・バージョン情報など）。" },
    { "Drag to resize the interface.",
      "ドラッグして表示サイズを変更します。" },
};

// Language 1 selects the Japanese text and any other value selects the English. Both are decoded
// with fromUTF8 because the Japanese literals hold multi-byte characters.
juce::String pick (const Texts& texts, int language)
{
    return juce::String::fromUTF8 (language == 1 ? texts.japanese : texts.english);
}

// A component that is not a TooltipClient yields a marker string instead of an empty one, so a
// failed comparison names the cause rather than showing a blank.
juce::String tooltipOf (juce::Component* component)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (component);
    return client != nullptr ? client->getTooltip() : juce::String ("(no tooltip client)");
}

// Moves the mouse over a point of a component, as the framework reports a move.
void hover (juce::Component& target, juce::Point<float> at)
{
    // This calls the component's mouseMove directly with no modifiers. The charts choose their
    // tooltip from the last point seen, so their texts are read back after this call.
    target.mouseMove (mouseEvent (target, at, {}, at));
}

// Turns a fixed array of widgets into a list of pointers to each element. A row that applies to
// every section cell or every row button can then sit in the same control table as single widgets.
template <size_t size, typename Element>
std::vector<juce::Component*> each (std::array<Element, size>& elements)
{
    std::vector<juce::Component*> result;
    for (auto& element : elements)
        result.push_back (&element);
    return result;
}
} // namespace

using EditorTooltips = EditorTest;

//==================================================================================================
TEST_F (EditorTooltips, EveryControlCarriesItsRowInBothLanguagesAndTheBadgeFollows)
{
    // The test uses its own settings scope. Recording a seen release and a check made just now
    // puts the update badge on screen, which the assertion below requires.
    const PrivateSettings settings ("ui-editor-tooltips");
    AppSettings::getInstance().setLatestSeen ("1.0.3", "https://example.invalid/releases");
    AppSettings::getInstance().setLastUpdateCheckUnix (juce::Time::currentTimeMillis() / 1000);

    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    ASSERT_TRUE (editor.updateButton.isVisible());

    // Entry i lists the controls that must show rows[i]. The empty entry holds the place of the
    // row that is checked by hovering instead. The size assertion keeps the two tables in step, so
    // a new table row needs a matching entry here.
    const std::vector<std::vector<juce::Component*>> controls {
        { &editor.offsetSlider, &editor.offsetGainValue },
        { &editor.instRoleTab },
        { &editor.vocalRoleTab },
        each (editor.sectionCells),
        { &editor.learnButton },
        { &editor.readoutModeButton },
        { &editor.vocalHistoryChart },
        { &editor.instHistoryChart },
        { &editor.spectrumChart },
        {}, // the spectrum chart's display-range control, hovered below
        { &editor.instLearnButton },
        each (editor.rowResetButtons),
        each (editor.rowBypassButtons),
        each (editor.rowLinkButtons),
        each (editor.rowLockButtons),
        { &editor.abButton },
        { &editor.abCopyButton },
        { editor.undoButton.get() },
        { editor.redoButton.get() },
        { editor.sidebarToggle.get() },
        { &editor.linkAllButton },
        { &editor.allBypassButton },
        { &editor.allResetButton },
        { &editor.allLinkButton },
        { &editor.allLockButton },
        { &editor.gearButton },
        { &editor.resizeGrip },
    };
    ASSERT_EQ (controls.size(), rows.size());

    // Collects one render of the empty vocal history chart per language pass, for the comparison
    // after the loop.
    std::vector<juce::Image> emptyCharts;

    // The order is Japanese, English, then Japanese again. The third pass checks that switching
    // back rewrites every text rather than keeping what the first pass left.
    for (const auto language : { 1, 0, 1 })
    {
        SCOPED_TRACE (language == 1 ? "Japanese" : "English");
        editor.setTooltipLanguage (language);

        for (size_t row = 0; row < rows.size(); ++row)
            for (auto* control : controls[row])
            {
                // The failure message below calls getName on the control, so a null control such
                // as an uncreated undo button must stop the test first.
                ASSERT_NE (control, nullptr) << "row " << row + 1;
                EXPECT_EQ (tooltipOf (control), pick (rows[row], language))
                    << "row " << row + 1 << ", " << control->getName() << " " << control->getComponentID();
            }

        // These controls build their texts from the shared text builders, so they are compared
        // with the builders' output instead of a table row. The badge caption is expected to be
        // the same in both languages.
        EXPECT_EQ (editor.offsetTargetButton.getTooltip(), offsetTargetStatusText (language, {}, {}));
        EXPECT_EQ (editor.lufsTab.getTooltip(), graphSwitchTooltipText (language));
        EXPECT_EQ (editor.freqTab.getTooltip(), graphSwitchTooltipText (language));
        EXPECT_EQ (editor.updateButton.getTooltip(),
                   language == 1 ? juce::String::fromUTF8 ("更新が利用可能です。") : juce::String ("An update is available."));
        EXPECT_EQ (editor.updateButton.getButtonText(), juce::String::fromUTF8 ("● Update available"));

        // The charts' own hover texts: the display-range control and the range label.
        auto& spectrum = editor.spectrumChart;
        // Hovering at the middle of the display-range control, 15 pixels from the top, must give
        // row 10's text. Moving to the chart's centre must then give the spectrum legend of row 9.
        const auto toggles = spectrum.getToggleLayout();
        hover (spectrum, { toggles.displayX + toggles.displayWidth * 0.5f, 15.0f });
        EXPECT_EQ (spectrum.getTooltip(), pick (rows[9], language));
        hover (spectrum, spectrum.getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (spectrum.getTooltip(), pick (rows[8], language));

        // Each history chart is sized to 480 by 240 so its header lays out a range label. Hovering
        // that label gives the range text. The move onto the plot afterwards restores the chart's
        // own text, which the vocal chart then shows as row 7.
        for (auto* chart : { &editor.vocalHistoryChart, &editor.instHistoryChart })
        {
            chart->setSize (480, 240);
            hover (*chart, chart->layoutHeader().rangeLabel.getCentre().toFloat());
            EXPECT_EQ (chart->getTooltip(), lufsRangeTooltipText (language));
            hover (*chart, chart->plotBounds().getCentre().toFloat());
        }

        EXPECT_EQ (editor.vocalHistoryChart.getTooltip(), pick (rows[6], language));
        // This render happens after the mouse has left the range label, so it shows the plot's
        // empty state with no hover effect.
        emptyCharts.push_back (render (editor.vocalHistoryChart));
    }

    // "Not measured" is drawn in both languages alike.
    ASSERT_EQ (emptyCharts.size(), 3u);
    // Images 0 and 1 are the Japanese and English renders. More than 20 pixels within 40 of the
    // grey show that the empty-state text is drawn. Every plot pixel must then match, so the
    // drawing does not depend on language.
    const auto plot = editor.vocalHistoryChart.plotBounds();
    EXPECT_GT (countPixels (emptyCharts[0], plot, juce::Colour (0xff7e7f83), 40), 20) << "the empty text shows";
    for (int y = plot.getY(); y < plot.getBottom(); ++y)
        for (int x = plot.getX(); x < plot.getRight(); ++x)
            ASSERT_EQ (emptyCharts[0].getPixelAt (x, y), emptyCharts[1].getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (EditorTooltips, ThePickedOffsetTargetIsNamedWithItsRange)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    // The expected text uses the matched target's name and range, with one decimal and a plus only
    // on positive values; for example 0 and 0.5 give "0.0 ～ +0.5 dB". "main" still finds "Main",
    // so the lookup ignores case. An empty name or an unknown one such as "Gone" gives the unnamed
    // text.
    editor.offsetTargets = { { "Main", -2.0f, 2.0f }, { "Harmony", -10.0f, -5.0f }, { "Flat", 0.0f, 0.5f } };

    struct Case
    {
        const char* picked;
        int language;
        juce::String expected;
    };

    const std::vector<Case> cases {
        { "", 0, offsetTargetStatusText (0, {}, {}) },
        { "Gone", 1, offsetTargetStatusText (1, {}, {}) },
        { "main", 0, offsetTargetStatusText (0, "Main", juce::String::fromUTF8 ("-2.0 ～ +2.0 dB")) },
        { "Harmony", 1, offsetTargetStatusText (1, "Harmony", juce::String::fromUTF8 ("-10.0 ～ -5.0 dB")) },
        { "Flat", 0, offsetTargetStatusText (0, "Flat", juce::String::fromUTF8 ("0.0 ～ +0.5 dB")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.picked);
        vocal.setOffsetTargetName (c.picked);
        EXPECT_EQ (editor.offsetTargetTooltip (c.language), c.expected);
    }
}

//==================================================================================================
TEST_F (EditorTooltips, TheSwitchMakesThisWindowsOwnTooltipPopup)
{
    auto& vocal = addView (scene, View::vocal);
    // The scene's first processor is a second instance with its own open window. It shows that the
    // popup belongs to one window only.
    auto& inst = scene[0];
    auto& shown = *open (vocal);
    auto& other = *open (inst);

    EXPECT_FALSE (vocal.showTooltips.load()) << "off for a new instance";
    EXPECT_EQ (shown.tooltipWindow, nullptr);

    // showTooltips is stored per processor and only read when applyShowTooltips is called. That is
    // why every change of the flag here is followed by that call.
    vocal.showTooltips = true;
    shown.applyShowTooltips();
    ASSERT_NE (shown.tooltipWindow, nullptr);
    auto* popup = shown.tooltipWindow.get();
    // The popup is parented to this window rather than placed on the desktop, which is why the
    // other instance's window stays without one.
    EXPECT_EQ (popup->getParentComponent(), &shown);
    EXPECT_EQ (other.tooltipWindow, nullptr) << "the other instance stays without";

    shown.applyShowTooltips();
    EXPECT_EQ (shown.tooltipWindow.get(), popup) << "a second call keeps the one there is";

    vocal.showTooltips = false;
    shown.applyShowTooltips();
    EXPECT_EQ (shown.tooltipWindow, nullptr);
    EXPECT_FALSE (shown.offsetSlider.getTooltip().isEmpty()) << "the texts stay, only the popup goes";
}

// The texts are written on three occasions only; a tick that finds nothing changed leaves a text
// put there by hand alone.
TEST_F (EditorTooltips, OnlyALoudnessKeepSwitchRewritesThemOnATick)
{
    auto& vocal = addView (scene, View::vocal);
    auto& window = open (vocal);
    auto& editor = *window;
    // The gear button's text is one that a rewrite replaces. Writing a marker there by hand shows
    // whether any tick rewrote the texts.
    const juce::String marker ("written by the test");

    editor.gearButton.setTooltip (marker);
    window.tick (5);
    EXPECT_EQ (editor.gearButton.getTooltip(), marker) << "quiet ticks";

    enterView (window, View::vocalKeep);
    EXPECT_NE (editor.gearButton.getTooltip(), marker) << "Loudness Keep mode came";
}

//==================================================================================================
// The tooltip popup draws with the window's look-and-feel, into the box that look-and-feel asks
// for. Drawn into a larger image, nothing of a text may land outside its box: Japanese has no
// spaces to wrap at, and a line that ran past the box, or lines below it, would be lost.
TEST_F (EditorTooltips, EveryTextFitsItsTooltipBoxInBothLanguages)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = *open (vocal);
    vocal.showTooltips = true;
    editor.applyShowTooltips();
    ASSERT_NE (editor.tooltipWindow, nullptr);
    // The look-and-feel is taken from the popup that was actually created, so the boxes and
    // drawings are exactly the ones the window would show.
    auto& lookAndFeel = editor.tooltipWindow->getLookAndFeel();

    // Each text is drawn with 200 pixels of free space on every side of its box, so ink that
    // overflows the box in any direction still lands inside the image.
    constexpr int margin = 200;
    // Counts visible pixels darker than half brightness that lie inside the area, or outside it
    // when inside is false. A dark pixel anywhere in the margin therefore counts as overflow.
    const auto ink = [] (const juce::Image& image, juce::Rectangle<int> area, bool inside)
    {
        auto count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (area.contains (x, y) == inside && image.getPixelAt (x, y).getAlpha() > 0
                    && image.getPixelAt (x, y).getBrightness() < 0.5f)
                    ++count;
        return count;
    };

    // Finds the row with the longest Japanese text, which is the likeliest to need the most
    // wrapped lines. Its drawing is saved for viewing.
    const Texts* longest = nullptr;
    for (const auto& row : rows)
        if (longest == nullptr || pick (row, 1).length() > pick (*longest, 1).length())
            longest = &row;

    for (const auto language : { 1, 0 })
        for (const auto& row : rows)
        {
            const auto tip = pick (row, language);
            SCOPED_TRACE (tip.toStdString());
            // The box is what the look-and-feel asks for when a tip is placed at (200, 100) inside
            // the editor's bounds. The drawing must stay within it.
            const auto box = lookAndFeel.getTooltipBounds (tip, { 200, 100 }, editor.getLocalBounds());

            // The image starts fully transparent, so any visible dark pixel comes from
            // drawTooltip.
            juce::Image image (juce::Image::ARGB, box.getWidth() + 2 * margin, box.getHeight() + 2 * margin, true);
            {
                juce::Graphics g (image);
                g.setOrigin (margin, margin);
                lookAndFeel.drawTooltip (g, tip, box.getWidth(), box.getHeight());
            }

            const auto boxInImage = box.withPosition (margin, margin);
            EXPECT_EQ (ink (image, boxInImage, false), 0) << "text outside the box";
            // This check needs more than three dark pixels per character inside the box, less a
            // one-pixel border. For example, a 40-character tip needs over 120. Without it, a tip
            // that draws nothing would pass the outside check.
            EXPECT_GT (ink (image, boxInImage.reduced (1), true), 3 * tip.length()) << "the text drawn in it";

            // Saves the longest row and the section-cell row (row 4) in each language, cut to the
            // box. The file is named by language and by which row it is.
            if (&row == longest || &row == &rows[3])
                writePng (image.getClippedImage (boxInImage), juce::File (OSTREVAN_UI_OUTPUT_DIR),
                          juce::String ("tooltip-") + (language == 1 ? "japanese-" : "english-")
                              + (&row == longest ? "longest" : "section-cell") + ".png");
        }
}
