// The window's tooltips: one table of texts in English and Japanese, written in one pass when the
// window opens, when the language changes and when Loudness Keep mode comes or goes, never on a
// quiet tick. Whether they show at all is the instance's own switch, not the language's.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/widgets/TextBuilders.h"

namespace
{
// The hover delay passed to each instance's TooltipWindow.
constexpr int tooltipDelayMs = 700;

// One row of the table: two UTF-8 literals, decoded by juce::String::fromUTF8 when applied.
struct TooltipText
{
    const char* english;
    const char* japanese;
};

// Rows in the order applyTooltips writes them.
enum TooltipRow
{
    // Each enumerator indexes tooltipTable and numTooltipRows sizes it. Because the table's
    // initializer is positional, a new row needs its entry at the same position.
    offsetRow,
    instTabRow,
    vocalTabRow,
    sectionCellRow,
    learnRow,
    readoutModeRow,
    vocalHistoryRow,
    instHistoryRow,
    spectrumRow,
    spectrumRangeRow,
    targetLearnRow,
    rowResetRow,
    rowBypassRow,
    rowLinkRow,
    rowLockRow,
    abRow,
    abCopyRow,
    undoRow,
    redoRow,
    sidebarRow,
    linkAllRow,
    allBypassRow,
    allResetRow,
    allLinkRow,
    allLockRow,
    gearRow,
    gripRow,
    numTooltipRows
};

// Each entry pairs English with Japanese; a row with no entry in the initializer would hold null
// pointers.
const TooltipText tooltipTable[numTooltipRows] = {
    { "VOCAL LUFS = INST LUFS + Offset Gain. The default is 0 dB. Drag or type from -12 to +12 dB; -6 to +6 dB uses "
      "the middle two thirds of the slider. Shift-drag for fine adjustment; double-click the value to type. "
      "Right-drag applies the change to all unlocked sections regardless of link state. Use the TARGET button below "
      "to light a guide range on the slider.",
      "VOCAL LUFS = INST LUFS + Offset Gain。初期値は0 dBです。ドラッグ・数値入力ともに-12〜+12 dB。中央の-6〜+6 "
      "dBはスライダー幅の2/3です。Shift＋ドラッグで微調整、数値をダブルクリックして直接入力できます。右ドラッグはリンク状態に"
      "関わらず、ロックされていない全セクションに変化量を反映します。下の TARGET ボタンで目安の範囲を選ぶと、スライダー上で"
      "光ります。" },
    { "Measures loudness only and does not change gain. Only one INST instance can be assigned.",
      "ラウドネス測定のみ行い、ゲインは変更しません。1つのみ指定できます。" },
    { "Adjusts gain to match the INST loudness. You can use it on multiple tracks, such as lead vocal layers, "
      "harmonies, and chorus parts, and manage them together. Double-click to rename.",
      "INSTのラウドネスに合わせてゲインを調整します。複数トラックに利用できますので、メインボーカル（前段・後段）・ハモリ・"
      "コーラスなどに挿して、一括管理が可能です。ダブルクリックで名前を変更できます。" },
    { "Measurement slot for each section. Use timeline automation to switch sections when the VOCAL level should "
      "change, such as in a chorus, or when the INST loudness changes.",
      "セクションごとの測定スロット。サビなどでVOCALの音量を変化させたい場合や、INSTのラウドネスが変化する場合、タイムライン"
      "でオートメーション設定して切替えてください。" },
    { "Start measuring the current section. Press again to stop and commit the gain.",
      "現在のセクションの測定を開始します。もう一度押すと停止してゲインが確定します。" },
    { "Switch the live meter display: Momentary (400 ms), Short-term (3 s), or Integrated (cumulative until the meter "
      "is click-reset; the \"I\" marker shows the current section value). You can also show or hide other instance "
      "bars from this menu. Display only; measurement results are unaffected.",
      "ライブメーターの表示を切替: Momentary（400ミリ秒）/ Short-term（3秒）/ Integrated（メータークリックでリセットされる"
      "までの累積。\"I\" マーカーは現在セクションの値）。他インスタンスバーの表示/非表示もこのメニューから選べます。表示のみ"
      "で、計測結果には影響しません。" },
    { "Adjust the Learn History trim range. Drag the left or right handle to recalculate VOCAL / INST LUFS and Gain "
      "using only the kept range. Use this to exclude silence, unwanted sections at the beginning or end, or local "
      "sections where the volume changes significantly. The trim range is preserved when re-measuring.",
      "Learn Historyのトリミング範囲を調整します。左右のハンドルをドラッグすると、残した範囲だけでVOCAL / INST のLUFSと"
      "Gainを再計算します。前後の無音や不要な区間、局所的に音量が大きく変化する区間を除外したい場合にご利用ください。再測定時"
      "において、トリミング範囲は維持されます。" },
    { "Adjust the Learn History trim range. Drag the left or right handle to recalculate INST LUFS and Match Gain "
      "using only the kept range. Use this to exclude silence or unwanted sections. The trim range is preserved when "
      "re-measuring.",
      "Learn Historyのトリミング範囲を調整します。左右のハンドルをドラッグすると、残した範囲だけでINSTのLUFSとMatch "
      "Gainを再計算します。前後の無音や不要な区間を除外したい場合にご利用ください。再測定時において、トリミング範囲は維持され"
      "ます。" },
    { "Mint is your signal, orange with TOTAL ON; grey is the partner's. AVG is the measured average spectrum; PEAK is "
      "the maximum. The thin red ALL AVG line pools your measured sections within their trim ranges, averaging power "
      "including silence. Selecting another section or changing TOTAL GAIN leaves this reference unchanged. After "
      "applying Tone Match, its reference retains the pooled average from creation.",
      "自分の信号はミント、TOTAL ONではオレンジ、相手はグレーです。AVGは測定区間の平均スペクトラム、PEAKは最大値です。細い"
      "赤線（ALL AVG）は、自分の全セクションの測定データ（各トリム範囲内）を合算した平均スペクトラムです。無音も含めてパワー"
      "を平均します。選択セクションやTOTAL GAINを切り替えても赤線は動きません。Tone Match適用後の基準は、基準作成時の全体平均"
      "を保持します。" },
    { "Enter dBFS display range, tilt (1.5-9 dB/oct) and smoothing (0-100%)",
      "dBFS表示範囲・傾き（1.5〜9 dB/oct）・平滑量（0〜100%）を入力" },
    { "Measure the INST loudness and apply the Match Gain needed to hit the Target LUFS. Press again to stop "
      "measuring.",
      "INSTのLUFSを測定し、Target LUFSに合わせるMatch Gainを自動適用します。もう一度押すと測定を停止します。" },
    { "Reset the analysis result for this section. Bypass is preserved.",
      "このセクションの解析結果をリセットします。Bypassは保持されます。" },
    { "Bypass gain correction for this section for comparison.",
      "このセクションのゲイン補正をバイパスします（比較用）。" },
    { "Sync Offset Gain across sections in the same colour group. Left-click cycles through No Link, Link1 (red), "
      "Link2 (green), Link3 (blue), then back to No Link. Right-click clears the link. Use this when you want to link "
      "chorus sections and adjust their Offset Gain together.",
      "同色グループ内のセクションで Offset Gain を同期します。左クリックで Linkなし → Link1 (赤) → Link2 (緑) → Link3 "
      "(青) → Linkなし を循環し、右クリックでLinkなしになります。サビのセクションをリンクさせて、Offset Gainをまとめて調整"
      "したい場合などにご利用ください。" },
    { "Lock this section. While locked, MATCH TO INST results are skipped, and Reset / Offset Gain / Link changes are "
      "blocked. When re-measuring only one section, lock the sections before and after it so you can re-measure "
      "without affecting other sections.",
      "セクションをロックします。ロック中は MATCH TO INSTの結果がスキップされ、Reset / Offset Gain / Linkの変更ができませ"
      "ん。単一セクションのみを再測定する場合は、前後のセクションをロックしておくことで、他のセクションに影響を与えずに再測定"
      "できます。" },
    { "Switch between slot A and B. Current settings are auto-saved when switching.",
      "スロット A / B を切替。切替時に現在の設定が自動保存されます。" },
    { "Copy the current slot into the other slot.", "現在のスロットを反対側へコピーします。" },
    { "Undo the last action (up to 50 steps).", "直前の操作を取り消します（最大 50 回）。" },
    { "Redo the previously undone action.", "取り消した操作をやり直します。" },
    { "Show or hide the left section sidebar.", "左サイドバー（セクション一覧）の表示／非表示を切替えます。" },
    { "When ON, moving the Offset slider applies the same value to all four sections at once.",
      "ON にすると、オフセットスライダーの変更が全セクションに同時適用されます。" },
    { "Bypass or un-bypass gain correction for all sections at once. Locked sections are not changed.",
      "全セクションのゲイン補正をまとめてバイパス／解除します。ロック中のセクションは変更されません。" },
    { "Reset the analysis results for all sections at once. Locked sections are not reset.",
      "全セクションの解析結果をまとめてリセットします。ロック中のセクションはリセットされません。" },
    { "Change the Link group for all sections at once. Click to cycle through Link1 (red), Link2 (green), Link3 "
      "(blue), then No Link. Locked sections are not changed.",
      "全セクションの Link グループをまとめて切替えます。クリックで Link1 (赤) → Link2 (緑) → Link3 (青) → Linkなし を循環"
      "します。ロック中のセクションは変更されません。" },
    { "Lock or unlock all sections.", "全セクションをロック／解除します。" },
    { "Open the settings menu (tooltip language, UI zoom, updates, version info, and more).",
      "設定メニューを開きます（ツールチップ言語・表示サイズ・アップデート・バージョン情報など）。" },
    { "Drag to resize the interface.", "ドラッグして表示サイズを変更します。" },
};

// Chart texts that stay English whatever the language.
const char* const emptyChartText = "Not measured";
// Shown by the spectrum chart as its idle message.
const char* const noSignalText = "No signal";
} // namespace

// Looks up the processor's current target name in offsetTargets. If the name is not found, the
// status text gets an empty name and range; otherwise it gets the target's name and the range text
// built from lo and hi.
juce::String TarrowinEditor::offsetTargetTooltip (int language) const
{
    const auto index = OffsetTargetList::indexOf (offsetTargets, processorRef.getOffsetTargetName());

    if (index < 0)
        return offsetTargetStatusText (language, {}, {});

    const auto& target = offsetTargets[(size_t) index];
    return offsetTargetStatusText (language, target.name, offsetTargetRangeText (target.lo, target.hi));
}

void TarrowinEditor::applyTooltips (int language)
{
    // Only 1 selects Japanese; 0, 2 or any other value gives English.
    const auto japanese = language == 1;
    // Builds a fresh juce::String from the row on each call, decoding UTF-8 because the Japanese
    // literals are not ASCII.
    const auto text = [japanese] (TooltipRow row)
    {
        const auto& entry = tooltipTable[row];
        return juce::String::fromUTF8 (japanese ? entry.japanese : entry.english);
    };

    // The slider and its value field share one text, so hovering either explains the offset.
    offsetSlider.setTooltip (text (offsetRow));
    offsetGainValue.setTooltip (text (offsetRow));

    // This text is computed from the processor's target at the time of the call, not taken from
    // the table.
    offsetTargetButton.setTooltip (offsetTargetTooltip (language));

    instRoleTab.setTooltip (text (instTabRow));
    vocalRoleTab.setTooltip (text (vocalTabRow));

    // Every section cell gets the same text.
    for (auto& cell : sectionCells)
        cell.setTooltip (text (sectionCellRow));

    learnButton.setTooltip (text (learnRow));
    readoutModeButton.setTooltip (text (readoutModeRow));

    vocalHistoryChart.setChartTooltip (text (vocalHistoryRow));
    vocalHistoryChart.setRangeTooltip (lufsRangeTooltipText (language));
    // The empty-chart texts are English in both languages.
    vocalHistoryChart.setEmptyText (emptyChartText);
    instHistoryChart.setEmptyText (emptyChartText);

    instHistoryChart.setChartTooltip (text (instHistoryRow));
    instHistoryChart.setRangeTooltip (lufsRangeTooltipText (language));

    // Both graph tabs carry the same switch text.
    lufsTab.setTooltip (graphSwitchTooltipText (language));
    freqTab.setTooltip (graphSwitchTooltipText (language));

    spectrumChart.setChartTooltip (text (spectrumRow));
    spectrumChart.setDisplayRangeTooltip (text (spectrumRangeRow));
    spectrumChart.setIdleMessage (noSignalText);

    instLearnButton.setTooltip (text (targetLearnRow));

    // The loop size comes from rowResetButtons and also indexes the bypass, link and lock arrays,
    // so those must be at least as long.
    for (size_t i = 0; i < rowResetButtons.size(); ++i)
    {
        rowResetButtons[i].setTooltip (text (rowResetRow));
        rowBypassButtons[i].setTooltip (text (rowBypassRow));
        rowLinkButtons[i].setTooltip (text (rowLinkRow));
        rowLockButtons[i].setTooltip (text (rowLockRow));
    }

    abButton.setTooltip (text (abRow));
    abCopyButton.setTooltip (text (abCopyRow));

    // The undo, redo and sidebar buttons may be absent, so each is checked for null before its
    // tooltip is set.
    if (undoButton != nullptr)
        undoButton->setTooltip (text (undoRow));

    if (redoButton != nullptr)
        redoButton->setTooltip (text (redoRow));

    if (sidebarToggle != nullptr)
        sidebarToggle->setTooltip (text (sidebarRow));

    linkAllButton.setTooltip (text (linkAllRow));
    allBypassButton.setTooltip (text (allBypassRow));
    allResetButton.setTooltip (text (allResetRow));
    allLinkButton.setTooltip (text (allLinkRow));
    allLockButton.setTooltip (text (allLockRow));
    gearButton.setTooltip (text (gearRow));
    resizeGrip.setTooltip (text (gripRow));

    // Refreshed last, after every text in the window has been rewritten.
    showUpdateBadge();
}

// Each call brings the tooltip window in line with the instance's showTooltips switch.
void TarrowinEditor::applyShowTooltips()
{
    if (! processorRef.showTooltips.load())
    {
        // Destroying the window stops tooltips from showing at all, while the texts set on the
        // controls stay as they are.
        tooltipWindow.reset();
        return;
    }

    // A child of this window, so the switch of one instance leaves the others alone.
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
}
