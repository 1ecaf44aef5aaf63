/*
 * Builds the window's display strings: English or Japanese text chosen by a language value, and
 * numbers formatted with fixed decimals. Each function maps its arguments to a string and keeps no
 * state. Values shown in tenths are rounded to an integer first and printed from it, so signs and
 * zeros come out consistently.
 */
#include "ui/widgets/TextBuilders.h"

#include "engines/LearnHistory.h"
#include "engines/ToneMatch.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Wraps the literal as UTF-8 so that its non-ASCII bytes are decoded as such.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Only language 1 selects Japanese; any other value gives English.
bool isJapanese (int language)
{
    return language == 1;
}

// Whole tenths as text with one decimal; built from the integer so that zero never reads "-0.0".
juce::String tenthsText (long tenths)
{
    // The sign is written once and the digits come from the magnitude: -5 gives "-0.5", 123 gives
    // "12.3" and 0 gives "0.0".
    const auto magnitude = std::labs (tenths);
    return juce::String (tenths < 0 ? "-" : "") + juce::String ((juce::int64) (magnitude / 10)) + "."
           + juce::String ((juce::int64) (magnitude % 10));
}

const char* const dash = "\xe2\x80\x94";
} // namespace

// Mode 2 is Custom RMS and mode 1 is K-RMS; any other value, out of range or not, gives LUFS.
juce::String modeShortName (int mode)
{
    if (mode == 2)
        return "Custom RMS";

    if (mode == 1)
        return "K-RMS";

    return "LUFS";
}

juce::String lufsUnitText (int nonLufs)
{
    // Any non-zero value selects dB.
    return nonLufs != 0 ? "dB" : "LUFS";
}

juce::String remeasureText (int language, int mode)
{
    if (isJapanese (language))
        return modeShortName (mode) + utf8 (" での再測定が必要です");

    return "Re-measure for " + modeShortName (mode);
}

juce::String lockedWhileMeasuringText (int language)
{
    if (isJapanese (language))
        return utf8 ("測定中は測定モードとRMS時間を変更できません");

    return "The measurement mode and RMS Time cannot be changed while measuring";
}

juce::String lufsRangeTooltipText (int language)
{
    if (isJapanese (language))
        return utf8 ("表示するLUFS範囲を変更");

    return "Change the displayed LUFS range";
}

juce::String graphSwitchTooltipText (int language)
{
    if (isJapanese (language))
        return utf8 ("グラフを切り替えます。HISTORY は測定した時間変化、SPECTRUM は VOCAL と INST の周波数バランスをリアルタイムに重ねて表示します。");

    return "Switch the graph. HISTORY shows the measured change over time; SPECTRUM lays the live VOCAL and INST "
           "frequency balance over one another.";
}

juce::String offsetTargetRangeText (float lowDb, float highDb)
{
    // The sign follows the value as shown, so a window edge that rounds to zero reads "0.0" and
    // never "+0.0" or "-0.0".
    const auto signedText = [] (float db)
    {
        // A non-finite edge prints as 0.0. For -1.04 the tenths are -10, giving "-1.0"; for 2.5
        // they are 25, giving "+2.5".
        const auto tenths = std::isfinite (db) ? std::lround ((double) db * 10.0) : 0L;
        return (tenths > 0 ? "+" : "") + tenthsText (tenths);
    };

    return signedText (lowDb) + utf8 (" \xef\xbd\x9e ") + signedText (highDb) + " dB";
}

// An empty target name opens with the no-target sentence; otherwise the name and range lead. The
// same explanation follows in both cases.
juce::String offsetTargetStatusText (int language, const juce::String& targetName, const juce::String& rangeText)
{
    if (isJapanese (language))
    {
        const auto first = targetName.isEmpty()
                               ? utf8 ("ターゲット未選択。")
                               : utf8 ("選択中のターゲット: ") + targetName + " (" + rangeText + utf8 (")。");

        return first
               + utf8 ("Offset Gain の目安範囲 (ターゲット) を選びます。選ぶとその範囲がスライダー上で光ります。"
                       "メニューから新しいターゲットの作成、選択中の名前・範囲の編集、削除ができます。"
                       "ターゲットは全インスタンス共通で、どれを選んでいるかはインスタンスごとにプロジェクトへ保存されます。"
                       "表示のみで、値には影響しません。");
    }

    const auto first = targetName.isEmpty() ? juce::String ("No target selected. ")
                                            : "Selected target: " + targetName + " (" + rangeText + "). ";

    return first
           + "Pick an Offset Gain guide range (target); the chosen range lights up on the slider. The menu also "
             "creates a new target and renames, re-ranges or deletes the selected one. Targets are shared by every "
             "instance; the selection is saved per instance with the project. Display only - the value is never "
             "changed.";
}

// Here any non-zero japanese flag selects Japanese, unlike the language value that does so only at
// 1. A conflict fills only heading and body. Otherwise the text is split into heading, role and
// roleSuffix, and English leaves roleSuffix empty.
RoleStatusTexts roleConflictText (int japanese, bool conflict, int connectedVocals)
{
    RoleStatusTexts texts;

    if (conflict)
    {
        if (japanese != 0)
        {
            texts.heading = utf8 ("ロール競合");
            texts.body = utf8 ("別のインスタンスがすでに Inst に設定されています。別のロールに切り替えてください。");
        }
        else
        {
            texts.heading = "ROLE CONFLICT";
            texts.body = "Another instance is already using Inst. Set this instance to a different role.";
        }

        return texts;
    }

    texts.role = "INST";

    if (japanese != 0)
    {
        texts.heading = utf8 ("このインスタンスは ");
        texts.roleSuffix = utf8 (" に設定されています");
        // Counts below one, negatives included, get the prompt to place another instance.
        texts.body = connectedVocals < 1
                         ? utf8 ("別のインスタンスを Vocal トラックに挿してマッチングを開始します。")
                         : utf8 ("接続済み: ") + juce::String (connectedVocals) + utf8 (" 個の Vocal インスタンス。");
        texts.body += utf8 ("セクションデータ、メーター、ゲイン操作は Vocal 側のインスタンスに表示されます。");
        return texts;
    }

    texts.heading = "THIS INSTANCE IS SET TO ";
    // The English body uses the plural for every count other than one.
    texts.body = connectedVocals < 1
                     ? juce::String ("Place another instance on your Vocal track to start matching.")
                     : "Connected to " + juce::String (connectedVocals) + " Vocal instance"
                           + (connectedVocals == 1 ? "" : "s") + ".";
    texts.body += " Section data, meters and gain controls appear only on the Vocal-side instance.";
    return texts;
}

// At 1000 Hz and above two decimals are kept, so 2500 Hz gives "2.50 kHz", or "2.50k" when
// compact. Below that the value is rounded to whole hertz.
juce::String kHzText (float frequencyHz, bool compact)
{
    // Decided before rounding, so 999.6 Hz reads "1000 Hz" rather than "1.00 kHz".
    if (frequencyHz >= 1000.0f)
        return juce::String (frequencyHz / 1000.0f, 2) + (compact ? "k" : " kHz");

    return juce::String ((juce::int64) std::lround (frequencyHz)) + (compact ? "Hz" : " Hz");
}

juce::String eqAuditionText (const trw::tone::SectionStatus& status, int japanese)
{
    const bool ja = japanese != 0;

    // States 0 to 3 print fixed labels; any other state prints the tilt and pivot.
    switch (status.state)
    {
        case 0: return ja ? utf8 ("EQ 未適用") : juce::String ("EQ NOT APPLIED");
        case 1: return "EQ OFF";
        case 2: return "EQ BYPASS";
        case 3: return ja ? utf8 ("EQ 補正なし") : juce::String ("EQ FLAT");
        default: break;
    }

    // Compared in double: 0.005f lies just below 0.005 and would print as 0.00 with two decimals.
    // A tilt of -0 would otherwise read "+-0.00000".
    const auto tilt = status.tiltDbPerOct == 0.0f ? 0.0 : (double) status.tiltDbPerOct;
    const auto magnitude = std::abs (tilt);
    // Decimals grow as the tilt shrinks, so a small non-zero tilt never prints as zero: 0.25 gets
    // 2 decimals, 0.002 gets 3 and 0.0001 gets 5.
    const int decimals = magnitude >= 0.005 ? 2 : (magnitude >= 0.0005 ? 3 : 5);

    // For a tilt of 0.25 and a pivot of 2500 Hz this reads "EQ ON  +0.25 dB/oct @ 2.50k".
    return juce::String ("EQ ON  ") + (tilt >= 0.0 ? "+" : "") + juce::String (tilt, decimals) + " dB/oct @ "
           + kHzText (status.pivotHz, true);
}

// Invalid values show the dash. Valid ones are rounded to tenths, so 3.46 LU reads "3.5".
juce::String dynamicsValueText (bool valid, double valueLu)
{
    if (! valid)
        return utf8 (dash);

    return tenthsText (std::lround (valueLu * 10.0));
}

juce::String dynamicsTooltipText (bool valid, int language)
{
    if (isJapanese (language))
        return valid ? utf8 ("選択範囲内の400 ms LUFS変動幅 (P90 − P10)、単位 LU。")
                     : utf8 ("判定に必要な測定データが不足しています。発音を含む範囲で再測定してください。");

    return valid ? "400 ms LUFS range (P90 - P10) in the selected interval, in LU."
                 : "Insufficient measurement data. Remeasure a range containing active audio.";
}

juce::String dynamicsDifferenceText (const DynamicsComparison& comparison)
{
    if (! comparison.valid)
        return utf8 (dash);

    // Each side is rounded to tenths before subtracting, so the difference matches the two values
    // as displayed. For example, 5.26 and 3.14 give 53 - 31 = 22, shown as "+2.2". Equal values
    // show "+0.0".
    const auto difference = std::lround (comparison.vocalDynamics * 10.0) - std::lround (comparison.instDynamics * 10.0);
    return juce::String (difference >= 0 ? "+" : "-") + tenthsText (std::labs (difference));
}
