/*
 * Checks the free functions that turn modes, languages, target ranges, frequencies, EQ states and
 * dynamics readings into display strings, with one table of cases per builder. Each case passes
 * its inputs straight to the builder and compares the result with an exact expected string, so
 * spacing, signs, decimal places and punctuation are all part of what is checked. Language is
 * mostly an int where 1 selects Japanese and every other value tried, including 2 and -1, gives
 * English. roleConflictText and the EQ badge are the exceptions: there, 2 also gives Japanese.
 * Expected non-ASCII text goes through the u8 helper so it compares as decoded characters.
 */
#include "engines/LearnHistory.h"
#include "engines/ToneMatch.h"
#include "ui/widgets/TextBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Builds expected strings from UTF-8 literals so Japanese text and escaped symbols compare as
// decoded characters rather than raw bytes.
juce::String u8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The expected output of the dynamics builders whenever the reading or comparison is marked
// invalid. It is kept as escaped UTF-8 and decoded through u8 when compared.
const char* const emDash = "\xe2\x80\x94";
} // namespace

TEST (TextBuilders, ModeNamesUnitsAndRemeasureTexts)
{
    struct NameCase
    {
        int mode;
        const char* expected;
    };

    // Modes 0 to 2 each have their own short name; 3, negative and large values all fall back to
    // the mode 0 name, LUFS.
    const std::vector<NameCase> names {
        { 0, "LUFS" }, { 1, "K-RMS" }, { 2, "Custom RMS" }, { 3, "LUFS" }, { -1, "LUFS" }, { 99, "LUFS" },
    };

    for (const auto& c : names)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode);
        EXPECT_EQ (modeShortName (c.mode), juce::String (c.expected));
    }

    struct UnitCase
    {
        int nonLufs;
        const char* expected;
    };

    // Only 0 keeps the LUFS unit; any other value, negative included, switches to dB.
    const std::vector<UnitCase> units { { 0, "LUFS" }, { 1, "dB" }, { 2, "dB" }, { -1, "dB" } };

    for (const auto& c : units)
    {
        SCOPED_TRACE (testing::Message() << "non-LUFS " << c.nonLufs);
        EXPECT_EQ (lufsUnitText (c.nonLufs), juce::String (c.expected));
    }

    struct RemeasureCase
    {
        int language;
        int mode;
        const char* expected;
    };

    // Language 1 gives the Japanese sentence, and 0 or 2 the English one. The mode name inside
    // follows modeShortName, so the unknown mode 7 still reads LUFS.
    const std::vector<RemeasureCase> remeasure {
        { 0, 0, "Re-measure for LUFS" },
        { 0, 1, "Re-measure for K-RMS" },
        { 2, 2, "Re-measure for Custom RMS" },
        { 1, 0, "LUFS での再測定が必要です" },
        { 1, 1, "K-RMS での再測定が必要です" },
        { 1, 2, "Custom RMS での再測定が必要です" },
        { 1, 7, "LUFS での再測定が必要です" },
    };

    for (const auto& c : remeasure)
    {
        SCOPED_TRACE (testing::Message() << "language " << c.language << ", mode " << c.mode);
        EXPECT_EQ (remeasureText (c.language, c.mode), u8 (c.expected));
    }
}

TEST (TextBuilders, FixedTooltipsFollowTheLanguage)
{
    struct Case
    {
        const char* name;
        // Held as std::function so that builders sharing one int-to-string signature can sit in a
        // single table.
        std::function<juce::String (int)> build;
        const char* english;
        const char* japanese;
    };

    const std::vector<Case> cases {
        { "locked while measuring",
          lockedWhileMeasuringText,
          "The measurement mode and RMS Time cannot be changed while measuring",
          "測定中は測定モードとRMS時間を変更できません" },
        { "LUFS range", lufsRangeTooltipText, "Change the displayed LUFS range", "表示するLUFS範囲を変更" },
        { "graph switch",
          graphSwitchTooltipText,
          "Switch the graph. HISTORY shows the measured change over time; SPECTRUM lays the live VOCAL and INST "
          "frequency balance over one another.",
          "グラフを切り替えます。HISTORY は測定した時間変化、SPECTRUM は VOCAL と INST "
          "の周波数バランスをリアルタイムに重ねて表示します。" },
    };

    // Each builder is tried with 0, 1, 2 and -1; only 1 may yield Japanese, and every other value
    // must give the English text.
    for (const auto& c : cases)
        for (int language : { 0, 1, 2, -1 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", language " << language);
            EXPECT_EQ (c.build (language), u8 (language == 1 ? c.japanese : c.english));
        }
}

TEST (TextBuilders, OffsetTargetStatus)
{
    const char* const englishExplanation =
        "Pick an Offset Gain guide range (target); the chosen range lights up on the slider. The menu also creates a "
        "new target and renames, re-ranges or deletes the selected one. Targets are shared by every instance; the "
        "selection is saved per instance with the project. Display only - the value is never changed.";
    const char* const japaneseExplanation =
        "Offset Gain の目安範囲 (ターゲット) を選びます。選ぶとその範囲がスライダー上で光ります。メニューから新しいターゲットの作成、"
        "選択中の名前・範囲の編集、削除ができます。ターゲットは全インスタンス共通で、どれを選んでいるかはインスタンスごとに"
        "プロジェクトへ保存されます。表示のみで、値には影響しません。";

    struct Case
    {
        int language;
        const char* name;
        const char* range;
        const char* first;
    };

    // An empty name means no target whatever the range, so the second case still reports none
    // selected; language 2 behaves as English.
    const std::vector<Case> cases {
        { 0, "", "", "No target selected. " },
        { 0, "", "-3 to 0 dB", "No target selected. " },
        { 0, "Pop", "-3 to 0 dB", "Selected target: Pop (-3 to 0 dB). " },
        { 2, "Ballade", "+1 to +2 dB", "Selected target: Ballade (+1 to +2 dB). " },
        { 1, "", "", "ターゲット未選択。" },
        { 1, "ポップ", "-3 to 0 dB", "選択中のターゲット: ポップ (-3 to 0 dB)。" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "language " << c.language << ", name '" << c.name << "'");
        const auto explanation = c.language == 1 ? japaneseExplanation : englishExplanation;
        // The status sentence is followed directly by the fixed explanation, joined only by the
        // status's own trailing space or full stop.
        EXPECT_EQ (offsetTargetStatusText (c.language, u8 (c.name), u8 (c.range)), u8 (c.first) + u8 (explanation));
    }
}

TEST (TextBuilders, OffsetTargetRangeText)
{
    struct Case
    {
        float low, high;
        const char* text;
    };

    // Both edges get one decimal place and positive edges a leading plus; 1.25 rounds up to +1.3
    // and 2.96 to +3.0.
    const std::vector<Case> cases {
        { -2.0f, 2.0f, "-2.0 ～ +2.0 dB" },
        { -10.0f, -5.0f, "-10.0 ～ -5.0 dB" },
        { 0.0f, 0.5f, "0.0 ～ +0.5 dB" },
        { -12.0f, 12.0f, "-12.0 ～ +12.0 dB" },
        { 1.25f, 2.96f, "+1.3 ～ +3.0 dB" },
        // Edges that show as zero carry no sign.
        { -0.04f, 0.04f, "0.0 ～ 0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (offsetTargetRangeText (c.low, c.high), u8 (c.text));
    }
}

TEST (TextBuilders, RoleConflictAndConnectionTexts)
{
    struct Case
    {
        int japanese;
        bool conflict;
        int connected;
        const char* heading;
        const char* role;
        const char* roleSuffix;
        const char* body;
    };

    const char* const englishConflict = "Another instance is already using Inst. Set this instance to a different role.";
    const char* const japaneseConflict = "別のインスタンスがすでに Inst に設定されています。別のロールに切り替えてください。";
    const char* const englishHint = "Place another instance on your Vocal track to start matching. Section data, meters "
                                    "and gain controls appear only on the Vocal-side instance.";
    const char* const japaneseHint = "別のインスタンスを Vocal トラックに挿してマッチングを開始します。セクションデータ、メーター、"
                                     "ゲイン操作は Vocal 側のインスタンスに表示されます。";

    // Here both 1 and 2 select Japanese. A conflict ignores the connection count and leaves role
    // and suffix empty. Without one, a count of 0 or below gives the placement hint, 1 the
    // singular sentence and larger counts the plural with the number inserted.
    const std::vector<Case> cases {
        { 0, true, 0, "ROLE CONFLICT", "", "", englishConflict },
        { 0, true, 3, "ROLE CONFLICT", "", "", englishConflict },
        { 1, true, 0, "ロール競合", "", "", japaneseConflict },
        { 2, true, 1, "ロール競合", "", "", japaneseConflict },
        { 0, false, 0, "THIS INSTANCE IS SET TO ", "INST", "", englishHint },
        { 0, false, -1, "THIS INSTANCE IS SET TO ", "INST", "", englishHint },
        { 0,
          false,
          1,
          "THIS INSTANCE IS SET TO ",
          "INST",
          "",
          "Connected to 1 Vocal instance. Section data, meters and gain controls appear only on the Vocal-side instance." },
        { 0,
          false,
          2,
          "THIS INSTANCE IS SET TO ",
          "INST",
          "",
          "Connected to 2 Vocal instances. Section data, meters and gain controls appear only on the Vocal-side "
          "instance." },
        { 1, false, 0, "このインスタンスは ", "INST", " に設定されています", japaneseHint },
        { 1,
          false,
          1,
          "このインスタンスは ",
          "INST",
          " に設定されています",
          "接続済み: 1 個の Vocal インスタンス。セクションデータ、メーター、ゲイン操作は Vocal 側のインスタンスに表示されます。" },
        { 2,
          false,
          12,
          "このインスタンスは ",
          "INST",
          " に設定されています",
          "接続済み: 12 個の Vocal インスタンス。セクションデータ、メーター、ゲイン操作は Vocal 側のインスタンスに表示されます。" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "japanese " << c.japanese << ", conflict " << c.conflict << ", connected "
                                         << c.connected);
        // All four fields are compared: English puts the role after the heading with no suffix,
        // while Japanese wraps the role between heading and suffix.
        const auto texts = roleConflictText (c.japanese, c.conflict, c.connected);
        EXPECT_EQ (texts.heading, u8 (c.heading));
        EXPECT_EQ (texts.role, u8 (c.role));
        EXPECT_EQ (texts.roleSuffix, u8 (c.roleSuffix));
        EXPECT_EQ (texts.body, u8 (c.body));
    }
}

TEST (TextBuilders, FrequencyLabels)
{
    struct Case
    {
        float hz;
        bool compact;
        const char* expected;
    };

    // Values below 1000 are tested before rounding, so 999.6 becomes "1000 Hz" rather than a kHz
    // label. From 1000 up, the value is divided by 1000 and shown with two decimals, so 12345
    // gives 12.35. Compact drops the space and shortens kHz to k.
    const std::vector<Case> cases {
        { 999.6f, false, "1000 Hz" }, // the kHz test comes before rounding
        { 999.4f, true, "999Hz" },
        { 999.5f, true, "1000Hz" },
        { 52.5f, false, "53 Hz" }, // halves away from zero
        { 0.0f, false, "0 Hz" },
        { 1000.0f, true, "1.00k" },
        { 1000.0f, false, "1.00 kHz" },
        { 1200.0f, true, "1.20k" },
        { 12345.0f, false, "12.35 kHz" },
        { 20000.0f, true, "20.00k" },
        { 1234567.0f, false, "1234.57 kHz" }, // fixed notation, no separators
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, compact " << c.compact);
        EXPECT_EQ (kHzText (c.hz, c.compact), juce::String (c.expected));
    }
}

TEST (TextBuilders, EqBadgeTexts)
{
    struct Case
    {
        int32_t state;
        float tilt;
        float pivot;
        int japanese;
        const char* expected;
    };

    // States 0 to 3 give fixed badges, and only 0 and 3 have Japanese forms. Every other state,
    // including 5 to 7 and -1, reads EQ ON with the tilt and the compact pivot label. Tilt
    // decimals grow as its size shrinks: 1.5 shows two places, 0.001 three, 0.0001 five. Both 0
    // and -0 print as +0.00000.
    const std::vector<Case> cases {
        { 0, 0.0f, 1000.0f, 0, "EQ NOT APPLIED" },
        { 0, 0.0f, 1000.0f, 1, "EQ 未適用" },
        { 0, 0.0f, 1000.0f, 2, "EQ 未適用" },
        { 1, 1.0f, 1000.0f, 0, "EQ OFF" },
        { 1, 1.0f, 1000.0f, 1, "EQ OFF" },
        { 2, 1.0f, 1000.0f, 0, "EQ BYPASS" },
        { 2, 1.0f, 1000.0f, 1, "EQ BYPASS" },
        { 3, 0.0f, 1000.0f, 0, "EQ FLAT" },
        { 3, 0.0f, 1000.0f, 1, "EQ 補正なし" },
        { 4, -1.5f, 1200.0f, 0, "EQ ON  -1.50 dB/oct @ 1.20k" },
        { 4, -1.5f, 1200.0f, 1, "EQ ON  -1.50 dB/oct @ 1.20k" },
        { 4, 2.25f, 250.0f, 0, "EQ ON  +2.25 dB/oct @ 250Hz" },
        { 4, 0.02f, 1000.0f, 0, "EQ ON  +0.02 dB/oct @ 1.00k" },
        { 4, 0.001f, 1000.0f, 0, "EQ ON  +0.001 dB/oct @ 1.00k" },
        { 4, -0.002f, 1000.0f, 0, "EQ ON  -0.002 dB/oct @ 1.00k" },
        { 4, 0.0001f, 1000.0f, 0, "EQ ON  +0.00010 dB/oct @ 1.00k" },
        { 4, -0.0002f, 999.6f, 0, "EQ ON  -0.00020 dB/oct @ 1000Hz" },
        { 4, 0.0f, 1000.0f, 0, "EQ ON  +0.00000 dB/oct @ 1.00k" },
        { 4, -0.0f, 1000.0f, 0, "EQ ON  +0.00000 dB/oct @ 1.00k" },
        { 5, 1.0f, 2000.0f, 0, "EQ ON  +1.00 dB/oct @ 2.00k" },
        { 6, 1.0f, 2000.0f, 1, "EQ ON  +1.00 dB/oct @ 2.00k" },
        { 7, -3.0f, 500.0f, 0, "EQ ON  -3.00 dB/oct @ 500Hz" },
        { -1, -3.0f, 500.0f, 1, "EQ ON  -3.00 dB/oct @ 500Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "state " << c.state << ", tilt " << c.tilt << ", pivot " << c.pivot
                                         << ", japanese " << c.japanese);
        // Only state, tilt and pivot are set; the other SectionStatus fields keep their defaults.
        trw::tone::SectionStatus status;
        status.state = c.state;
        status.tiltDbPerOct = c.tilt;
        status.pivotHz = c.pivot;
        EXPECT_EQ (eqAuditionText (status, c.japanese), u8 (c.expected));
    }
}

TEST (TextBuilders, DynamicsValueText)
{
    struct Case
    {
        bool valid;
        double value;
        const char* expected;
    };

    // Valid values get one decimal place, with halves rounding away from zero (0.25 to 0.3, -0.25
    // to -0.3) and no plus sign. -0.04 shows as 0.0 without a minus. Invalid input gives emDash
    // whatever the value.
    const std::vector<Case> cases {
        { true, 0.25, "0.3" },   { true, -0.25, "-0.3" }, { true, 5.25, "5.3" }, { true, 12.04, "12.0" },
        { true, 7.0, "7.0" },    { true, 0.0, "0.0" },    { true, -0.04, "0.0" }, { false, 5.0, emDash },
        { false, 0.0, emDash },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "valid " << c.valid << ", value " << c.value);
        EXPECT_EQ (dynamicsValueText (c.valid, c.value), u8 (c.expected));
    }
}

TEST (TextBuilders, DynamicsTooltipText)
{
    struct Case
    {
        bool valid;
        int language;
        const char* expected;
    };

    const char* const englishValid = "400 ms LUFS range (P90 - P10) in the selected interval, in LU.";
    const char* const englishInvalid = "Insufficient measurement data. Remeasure a range containing active audio.";

    // Language 2 shares the English text; only validity and language 1 change the sentence.
    const std::vector<Case> cases {
        { true, 0, englishValid },
        { true, 2, englishValid },
        { false, 0, englishInvalid },
        { false, 2, englishInvalid },
        { true, 1, "選択範囲内の400 ms LUFS変動幅 (P90 \xe2\x88\x92 P10)、単位 LU。" },
        { false, 1, "判定に必要な測定データが不足しています。発音を含む範囲で再測定してください。" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "valid " << c.valid << ", language " << c.language);
        EXPECT_EQ (dynamicsTooltipText (c.valid, c.language), u8 (c.expected));
    }
}

TEST (TextBuilders, DynamicsDifferenceText)
{
    struct Case
    {
        bool valid;
        double vocal;
        double inst;
        const char* expected;
    };

    // Each side is rounded to tenths before subtracting. 5.25 and 5.2 become 53 and 52 tenths,
    // giving +0.1, and 3.0 minus 5.25 is 30 minus 53, giving -2.3. A zero difference still carries
    // a plus sign.
    const std::vector<Case> cases {
        { true, 5.25, 5.2, "+0.1" }, // 53 - 52 tenths
        { true, 4.0, 4.0, "+0.0" },
        { true, 3.0, 5.25, "-2.3" },
        { true, 0.04, 0.06, "-0.1" }, // rounded before subtracting
        { true, 0.0, 0.04, "+0.0" },
        { true, 12.5, 2.0, "+10.5" },
        { false, 5.0, 2.0, emDash },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "valid " << c.valid << ", vocal " << c.vocal << ", inst " << c.inst);
        // With valid false, the nonzero readings still produce emDash, so validity is checked
        // before any number is formatted.
        DynamicsComparison comparison;
        comparison.valid = c.valid;
        comparison.vocalDynamics = c.vocal;
        comparison.instDynamics = c.inst;
        EXPECT_EQ (dynamicsDifferenceText (comparison), u8 (c.expected));
    }
}
