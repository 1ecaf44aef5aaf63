#include "ui/widgets/Fonts.h"

#include <gtest/gtest.h>

#include <vector>

// Every literal text the widgets, meter bars and charts draw, with the face their drawing code
// draws it in. None may show a face's empty box: either the face has every glyph, or the text
// is drawn in runs whose faces have them.

using trw::ui::Face;

namespace
{
struct DrawnText
{
    const char* text;
    Face face;
};

const std::vector<DrawnText> drawnTexts {
    { u8"● Update available", Face::din },   // BellLookAndFeel::drawButtonText (dinFont 11.5 plain)
    { u8"A", Face::monoBold },   // ABToggleLF::drawButtonText (monoFont bold)
    { u8"/", Face::monoBold },   // ABToggleLF::drawButtonText (monoFont bold)
    { u8"B", Face::monoBold },   // ABToggleLF::drawButtonText (monoFont bold)
    { u8"+", Face::monoRegular },   // OffsetSliderLF scale label sign of positive values (monoFont 11 plain)
    { u8"-12", Face::monoRegular },   // OffsetSliderLF scale label; level label when expanded (monoFont 11)
    { u8"-6", Face::monoRegular },   // OffsetSliderLF scale label
    { u8"0", Face::monoRegular },   // OffsetSliderLF scale label (hidden with hideZeroLabel)
    { u8"+6", Face::monoRegular },   // OffsetSliderLF scale label
    { u8"+12", Face::monoRegular },   // OffsetSliderLF scale label
    { u8"Custom RMS", Face::din },   // modeShortName (no drawing font given: fontForText)
    { u8"K-RMS", Face::din },   // modeShortName (fontForText)
    { u8"LUFS", Face::din },   // modeShortName / lufsUnitText; unit in the expanded hover box (D-DIN 11)
    { u8"dB", Face::din },   // lufsUnitText; unit in the expanded hover box (D-DIN 11)
    { u8"測定中は測定モードとRMS時間を変更できません", Face::japanese },   // lockedWhileMeasuringText (tooltip: drawTooltip japaneseFont 14)
    { u8"The measurement mode and RMS Time cannot be changed while measuring", Face::japanese },   // lockedWhileMeasuringText (tooltip: japaneseFont 14)
    { u8"表示するLUFS範囲を変更", Face::japanese },   // lufsRangeTooltipText (tooltip; LearnHistoryChart range label tooltip)
    { u8"Change the displayed LUFS range", Face::japanese },   // lufsRangeTooltipText / rangeTooltip default (tooltip: japaneseFont 14)
    { u8"ターゲット未選択。", Face::japanese },   // offsetTargetStatusText (tooltip)
    { u8"選択中のターゲット: ", Face::japanese },   // offsetTargetStatusText (tooltip)
    { u8" (", Face::japanese },   // offsetTargetStatusText, before the range text (tooltip)
    { u8")。", Face::japanese },   // offsetTargetStatusText, Japanese (tooltip)
    { u8"Offset Gain の目安範囲 (ターゲット) を選びます。選ぶとその範囲がスライダー上で光ります。メニューから新しいターゲットの作成、選択中の名前・範囲の編集、削除ができます。ターゲットは全インスタンス共通で、どれを選んでいるかはインスタンスごとにプロジェクトへ保存されます。表示のみで、値には影響しません。", Face::japanese },   // offsetTargetStatusText explanation (tooltip)
    { u8"No target selected. ", Face::japanese },   // offsetTargetStatusText (tooltip: japaneseFont 14)
    { u8"Selected target: ", Face::japanese },   // offsetTargetStatusText (tooltip)
    { u8"). ", Face::japanese },   // offsetTargetStatusText, English (tooltip)
    { u8"Pick an Offset Gain guide range (target); the chosen range lights up on the slider. The menu also creates a new target and renames, re-ranges or deletes the selected one. Targets are shared by every instance; the selection is saved per instance with the project. Display only - the value is never changed.", Face::japanese },   // offsetTargetStatusText explanation (tooltip)
    { u8"ロール競合", Face::japanese },   // roleConflictText heading (fontForText)
    { u8"別のインスタンスがすでに Inst に設定されています。別のロールに切り替えてください。", Face::japanese },   // roleConflictText body (fontForText)
    { u8"ROLE CONFLICT", Face::din },   // roleConflictText heading (fontForText)
    { u8"Another instance is already using Inst. Set this instance to a different role.", Face::din },   // roleConflictText body (fontForText)
    { u8"このインスタンスは ", Face::japanese },   // roleConflictText heading (fontForText)
    { u8"INST", Face::din },   // roleConflictText role, drawn emphasised (fontForText); hover read-out bare label (dinFont 11)
    { u8" に設定されています", Face::japanese },   // roleConflictText roleSuffix (fontForText)
    { u8"別のインスタンスを Vocal トラックに挿してマッチングを開始します。セクションデータ、メーター、ゲイン操作は Vocal 側のインスタンスに表示されます。", Face::japanese },   // roleConflictText body, n < 1 (fontForText)
    { u8"THIS INSTANCE IS SET TO ", Face::din },   // roleConflictText heading (fontForText)
    { u8"Place another instance on your Vocal track to start matching. Section data, meters and gain controls appear only on the Vocal-side instance.", Face::din },   // roleConflictText body, n < 1 (fontForText)
    { u8"接続済み: ", Face::japanese },   // roleConflictText body, n >= 1 (fontForText)
    { u8" 個の Vocal インスタンス。セクションデータ、メーター、ゲイン操作は Vocal 側のインスタンスに表示されます。", Face::japanese },   // roleConflictText body, n >= 1 (fontForText)
    { u8"接続済み: 2 個の Vocal インスタンス。セクションデータ、メーター、ゲイン操作は Vocal 側のインスタンスに表示されます。", Face::japanese },   // roleConflictText body example, n = 2
    { u8"Connected to ", Face::din },   // roleConflictText body, n >= 1 (fontForText)
    { u8" Vocal instance", Face::din },   // roleConflictText body (fontForText)
    { u8"s", Face::din },   // roleConflictText plural (fontForText)
    { u8". Section data, meters and gain controls appear only on the Vocal-side instance.", Face::din },   // roleConflictText body (fontForText)
    { u8"Connected to 1 Vocal instance. Section data, meters and gain controls appear only on the Vocal-side instance.", Face::din },   // roleConflictText body example, n = 1
    { u8"Connected to 3 Vocal instances. Section data, meters and gain controls appear only on the Vocal-side instance.", Face::din },   // roleConflictText body example, n = 3
    { u8"グラフを切り替えます。HISTORY は測定した時間変化、SPECTRUM は VOCAL と INST の周波数バランスをリアルタイムに重ねて表示します。", Face::japanese },   // graphSwitchTooltipText (tooltip)
    { u8"Switch the graph. HISTORY shows the measured change over time; SPECTRUM lays the live VOCAL and INST frequency balance over one another.", Face::japanese },   // graphSwitchTooltipText (tooltip: japaneseFont 14)
    { u8"k", Face::monoBold },   // kHzText compact; drawn inside the EQ badge (default typeface bold 13)
    { u8"Hz", Face::monoBold },   // kHzText compact below 1 kHz; EQ badge
    { u8"1.20k", Face::monoBold },   // kHzText compact example (1200 Hz); EQ badge
    { u8"1.00k", Face::monoBold },   // kHzText compact example (1000 Hz); EQ badge
    { u8"250Hz", Face::monoBold },   // kHzText compact example; EQ badge
    { u8" kHz", Face::monoRegular },   // kHzText long; pivot label (default typeface 11)
    { u8" Hz", Face::monoRegular },   // kHzText long / pivot label and fit-range text (default typeface / monoFont 11)
    { u8"1.00 kHz", Face::monoRegular },   // kHzText long example; pivot label
    { u8"1000 Hz", Face::monoRegular },   // kHzText long example (999.6 Hz and the default pivot); pivot label
    { u8"250 Hz", Face::monoRegular },   // kHzText long example; pivot label
    { u8"EQ NOT APPLIED", Face::monoBold },   // eqAuditionText; EQ badge (default typeface bold 13)
    { u8"EQ 未適用", Face::monoBold },   // eqAuditionText (Japanese); EQ badge, no Japanese switch (see note 3)
    { u8"EQ OFF", Face::monoBold },   // eqAuditionText; EQ badge
    { u8"EQ BYPASS", Face::monoBold },   // eqAuditionText; EQ badge
    { u8"EQ FLAT", Face::monoBold },   // eqAuditionText; EQ badge
    { u8"EQ 補正なし", Face::monoBold },   // eqAuditionText (Japanese); EQ badge, no Japanese switch (see note 3)
    { u8"EQ ON  ", Face::monoBold },   // eqAuditionText (two blanks kept); EQ badge
    { u8"+", Face::monoBold },   // eqAuditionText tilt sign; EQ badge
    { u8" dB/oct @ ", Face::monoBold },   // eqAuditionText; EQ badge
    { u8"EQ ON  -1.50 dB/oct @ 1.20k", Face::monoBold },   // eqAuditionText example; EQ badge
    { u8"EQ ON  +0.001 dB/oct @ 1.00k", Face::monoBold },   // eqAuditionText example (three decimals); EQ badge
    { u8"EQ ON  +0.00010 dB/oct @ 250Hz", Face::monoBold },   // eqAuditionText example (five decimals); EQ badge
    { u8"—", Face::din },   // dynamicsValueText / dynamicsDifferenceText (U+2014); value runs (D-DIN 11)
    { u8"5.3", Face::din },   // dynamicsValueText example; value run (D-DIN 11)
    { u8"選択範囲内の400 ms LUFS変動幅 (P90 − P10)、単位 LU。", Face::japanese },   // dynamicsTooltipText (U+2212 minus; tooltip)
    { u8"判定に必要な測定データが不足しています。発音を含む範囲で再測定してください。", Face::japanese },   // dynamicsTooltipText (tooltip)
    { u8"400 ms LUFS range (P90 - P10) in the selected interval, in LU.", Face::japanese },   // dynamicsTooltipText (tooltip: japaneseFont 14)
    { u8"Insufficient measurement data. Remeasure a range containing active audio.", Face::japanese },   // dynamicsTooltipText (tooltip)
    { u8"+", Face::din },   // dynamicsDifferenceText sign; difference run (D-DIN 11)
    { u8"-", Face::din },   // dynamicsDifferenceText sign (hyphen-minus); difference run
    { u8"+3.1", Face::din },   // difference example (orange when warning)
    { u8"-3.0", Face::din },   // difference example
    { u8"+0.1", Face::din },   // difference example (5.25 vs 5.2)
    { u8"+0.0", Face::din },   // difference example (equal readings)
    { u8"Re-measure for ", Face::din },   // remeasureText (fontForText)
    { u8"Re-measure for LUFS", Face::din },   // remeasureText example
    { u8"Re-measure for K-RMS", Face::din },   // remeasureText example
    { u8"Re-measure for Custom RMS", Face::din },   // remeasureText example
    { u8" での再測定が必要です", Face::japanese },   // remeasureText (fontForText)
    { u8"LUFS での再測定が必要です", Face::japanese },   // remeasureText example
    { u8"K-RMS での再測定が必要です", Face::japanese },   // remeasureText example
    { u8"Custom RMS での再測定が必要です", Face::japanese },   // remeasureText example
    { u8"Skip", Face::monoBold },   // step 10, kind 2 (JetBrains Mono 8 bold)
    { u8"-inf", Face::monoBold },   // step 11, level below -100 (JetBrains Mono 15 bold)
    { u8"-12.3", Face::monoBold },   // step 11, level number with one decimal
    { u8"-12", Face::monoBold },   // step 11 (rounded number in a narrow bar) and step 7 scale label (mono 10 bold)
    { u8"-100.0", Face::monoBold },   // step 11, level number example
    { u8"0", Face::monoBold },   // step 7, scale label (JetBrains Mono 10 bold)
    { u8"-6", Face::monoBold },   // step 7, scale label
    { u8"-18", Face::monoBold },   // step 7, scale marker label
    { u8"-24", Face::monoBold },   // step 7, scale label
    { u8"-30", Face::monoBold },   // step 7, scale label
    { u8"-36", Face::monoBold },   // step 7, scale label (range minimum)
    { u8"-37.5", Face::monoBold },   // step 7, scale label of a non-whole range end (one decimal)
    { u8"DYN", Face::din },   // DynamicsDisplay / VocalDynamicsDisplay (D-DIN 11)
    { u8"LU", Face::din },   // displays (D-DIN 10) and tolerance popup unit (D-DIN 12)
    { u8"/", Face::din },   // VocalDynamicsDisplay run 4 (D-DIN 11)
    { u8" After the slash: VOCAL DYN minus INST DYN. The number turns orange when the difference reaches the warning tolerance.", Face::japanese },   // VocalDynamicsDisplay tooltip (japaneseFont 14)
    { u8"/ の後ろはVOCALのDYNからINSTのDYNを引いた差で、差の大きさが警告の許容差以上になると数字がオレンジ色になります。", Face::japanese },   // VocalDynamicsDisplay tooltip
    { u8"VOCAL dynamics differ significantly from INST.", Face::dinExp },   // warning bubble (DynamicsTipLookAndFeel: dinExpFont 12)
    { u8"VOCALのダイナミクスがINSTと大きく異なります。", Face::japanese },   // warning bubble (japaneseFont 14)
    { u8"ダイナミクス警告の許容差", Face::japanese },   // DynamicsTolerancePopup::paint title (japaneseFont 14)
    { u8"Dynamics warning tolerance", Face::din },   // DynamicsTolerancePopup::paint title (D-DIN 12)
    { u8"3.0", Face::din },   // tolerance field text example (TextEditor font D-DIN 12)
    { u8"キャンセル", Face::japanese },   // cancel button (PopupBtnLF: fontForText)
    { u8"Cancel", Face::din },   // cancel button (PopupBtnLF: fontForText)
    { u8"OK", Face::din },   // OK button (PopupBtnLF: fontForText)
    { u8"dB", Face::din },   // OffsetTargetEditPopup unit (dinFont 12)
    { u8"AUTO", Face::din },   // RangeEditPopup auto button (PopupBtnLF: fontForText)
    { u8"TILT", Face::din },   // RangeEditPopup tilt label (dinFont 12)
    { u8"dB/oct", Face::din },   // RangeEditPopup tilt unit (dinFont 12)
    { u8"SMOOTH", Face::din },   // RangeEditPopup smoothing label (dinFont 12)
    { u8"%", Face::din },   // RangeEditPopup smoothing unit (dinFont 12)
    { u8"-2.0", Face::din },   // OffsetTargetEditPopup number field (TextEditor dinFont 12)
    { u8"Drag to exclude a range; drag its edges to resize. Right-click to restore. Esc cancels.", Face::japanese },   // plot tooltip (japaneseFont 14)
    { u8"ドラッグで区間を除外。境界をドラッグして調整。右クリックで解除。Escで取消。", Face::japanese },   // plot tooltip
    { u8"Restore this interval", Face::dinExp },   // range menu item (SettingsMenuLF dinExpFont 12; see note 5)
    { u8"この区間の除外を解除", Face::japanese },   // range menu item (SettingsMenuLF japaneseFont 14; see note 5)
    { u8"Restore all excluded intervals", Face::dinExp },   // range menu item (see note 5)
    { u8"中間区間の除外をすべて解除", Face::japanese },   // range menu item (see note 5)
    { u8"RANGE ", Face::din },   // rangeLabelText; range label (D-DIN 11)
    { u8" to ", Face::din },   // rangeLabelText; range label
    { u8"RANGE -30 to -6", Face::din },   // range label example (default range)
    { u8"RANGE -24.5 to -6", Face::din },   // range label example (one decimal)
    { u8"LEARN HISTORY", Face::monoBold },   // title (JetBrains Mono 16 bold); width measure
    { u8"VO", Face::monoBold },   // legend item / readout label; legend entry (mono 11 bold)
    { u8"INST", Face::monoBold },   // legend item / readout label; legend entry (mono 11 bold)
    { u8"VO+TOTAL", Face::monoBold },   // legend label; legend and readout label (mono 11 bold)
    { u8"INST+TOTAL GAIN", Face::monoBold },   // legend label; legend (mono 11 bold)
    { u8"INST+TOTAL", Face::monoBold },   // short legend label; legend and readout label
    { u8" ", Face::monoBold },   // legend separator; legend separator (mono 11 bold)
    { u8"TARGET LUFS", Face::monoBold },   // legend target item (mono 11 bold)
    { u8"TOTAL GAIN OFF while measuring", Face::japanese },   // TOTAL toggle tooltip (japaneseFont 14)
    { u8"TOTAL GAIN ON / OFF", Face::japanese },   // TOTAL toggle tooltip (japaneseFont 14)
    { u8"TOTAL", Face::din },   // layout; header toggle (dinFont 11 regular)
    { u8"DISPLAY", Face::din },   // layout; header toggle (dinFont 11 regular)
    { u8"（", Face::monoBold },   // layout; legend bracket (monoFont 11 bold; see note 2)
    { u8"）", Face::monoBold },   // layout; legend bracket (monoFont 11 bold; see note 2)
    { u8"No signal", Face::monoBold },   // idleMessage; step 10 message (monoFont 16 bold)
    { u8"-27", Face::monoRegular },   // level grid label when expanded (JetBrains Mono 11)
    { u8"-18", Face::monoRegular },   // level grid label when expanded
    { u8"-9", Face::monoRegular },   // level grid label when expanded
    { u8"-7.5", Face::monoRegular },   // level grid label, one decimal (0.5 dB step)
    { u8"Start ", Face::monoBold },   // footer (JetBrains Mono 14 bold)
    { u8"Length ", Face::monoBold },   // footer
    { u8"End ", Face::monoBold },   // footer
    { u8"s", Face::monoBold },   // footer seconds suffix
    { u8"Start 0.0s", Face::monoBold },   // footer example
    { u8"Length 12.5s", Face::monoBold },   // footer example
    { u8"End 45.0s", Face::monoBold },   // footer example
    { u8"EXCLUDED", Face::monoBold },   // excluded-range label (JetBrains Mono 10 bold)
    { u8" s", Face::din },   // hover readout time suffix (D-DIN 11)
    { u8"12.3 s", Face::din },   // hover readout time example (D-DIN 11)
    { u8"-18.2", Face::monoBold },   // hover readout value, compact bar (JetBrains Mono 11 bold)
    { u8"—", Face::monoBold },   // hover readout value without a value, compact bar
    { u8"-18.2", Face::din },   // hover readout value, expanded box (D-DIN 11)
    { u8"20", Face::din },   // frequency label (dinFont 10)
    { u8"50", Face::din },   // frequency label
    { u8"100", Face::din },   // frequency label
    { u8"200", Face::din },   // frequency label
    { u8"500", Face::din },   // frequency label
    { u8"1k", Face::din },   // frequency label
    { u8"2k", Face::din },   // frequency label
    { u8"5k", Face::din },   // frequency label
    { u8"10k", Face::din },   // frequency label
    { u8"20k", Face::din },   // frequency label
    { u8"-24", Face::monoRegular },   // level label when expanded
    { u8"-36", Face::monoRegular },   // level label when expanded
    { u8"-48", Face::monoRegular },   // level label when expanded
    { u8"-60", Face::monoRegular },   // level label when expanded
    { u8"-72", Face::monoRegular },   // level label when expanded
    { u8"-84", Face::monoRegular },   // level label when expanded
    { u8"No spectrum data in selected range", Face::monoBold },   // step 10 message (monoFont 16 bold)
    { u8" - ", Face::monoRegular },   // fit-range text (monoFont 11 regular)
    { u8"200 - 8000 Hz", Face::monoRegular },   // fit-range text example (default range)
    { u8" Hz", Face::din },   // hover read-out frequency value (dinFont 11)
    { u8"1000 Hz", Face::din },   // hover read-out frequency example
    { u8"20 Hz", Face::din },   // hover read-out frequency example
    { u8"20000 Hz", Face::din },   // hover read-out frequency example
    { u8" AVG", Face::din },   // hover read-out label suffix (dinFont 11)
    { u8" PEAK", Face::din },   // hover read-out label suffix
    { u8" ALL AVG", Face::din },   // hover read-out label suffix
    { u8"VO", Face::din },   // hover read-out bare live label
    { u8"VO AVG", Face::din },   // hover read-out label
    { u8"VO PEAK", Face::din },   // hover read-out label
    { u8"INST AVG", Face::din },   // hover read-out label
    { u8"INST PEAK", Face::din },   // hover read-out label
    { u8"VO ALL AVG", Face::din },   // hover read-out label (VOCAL instance)
    { u8"INST ALL AVG", Face::din },   // hover read-out label (INST instance)
    { u8"-23.4", Face::din },   // hover read-out value, one decimal (dinFont 11)
};

juce::Font fontOf (Face face)
{
    switch (face)
    {
        case Face::din: return juce::Font (trw::ui::dinTypeface()).withHeight (12.0f);
        case Face::dinBold: return juce::Font (trw::ui::dinBoldTypeface()).withHeight (12.0f);
        case Face::dinExp: return juce::Font (trw::ui::dinExpTypeface()).withHeight (12.0f);
        case Face::monoRegular: return juce::Font (trw::ui::monoRegularTypeface()).withHeight (12.0f);
        case Face::monoBold: return juce::Font (trw::ui::monoBoldTypeface()).withHeight (12.0f);
        case Face::japanese: return juce::Font (trw::ui::japaneseTypeface()).withHeight (12.0f);
        case Face::japaneseBold: return juce::Font (trw::ui::japaneseBoldTypeface()).withHeight (12.0f);
    }
    return {};
}
} // namespace

TEST (DrawnTexts, NoTextTheWindowDrawsShowsAnEmptyBox)
{
    juce::StringArray fallbackTexts;

    for (const auto& drawn : drawnTexts)
    {
        const auto text = juce::String (juce::CharPointer_UTF8 (drawn.text));
        SCOPED_TRACE (text);
        if (trw::ui::missingGlyphs (text, drawn.face).isNotEmpty())
            fallbackTexts.add (text);

        const auto runs = trw::ui::textWithFallback (text, fontOf (drawn.face), juce::Colours::white, juce::Justification::left);
        for (int i = 0; i < runs.getNumAttributes(); ++i)
        {
            const auto& attribute = runs.getAttribute (i);
            const auto run = text.substring (attribute.range.getStart(), attribute.range.getEnd());
            EXPECT_EQ (trw::ui::missingGlyphs (run, trw::ui::faceOf (attribute.font)), juce::String()) << "in the run " << run;
        }
    }

    // The faces lack characters of only these, whose drawing goes through the runs: the badge's
    // bullet, the Japanese EQ badge in the default face, the minus sign of a tooltip and the
    // full-width brackets of the spectrum legend.
    EXPECT_EQ (fallbackTexts.joinIntoString (" | "),
               juce::String (juce::CharPointer_UTF8 (u8"● Update available | EQ 未適用 | EQ 補正なし | "
                                                     u8"選択範囲内の400 ms LUFS変動幅 (P90 − P10)、単位 LU。 | （ | ）")));
}
