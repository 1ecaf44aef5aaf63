/*
 * Checks the CJK-aware wrapping helpers against JUCE's own TextLayout. withCjkLineBreaks returns a
 * copy of an AttributedString with newlines inserted where canBreakBetween allows a break and the
 * width needs one. The tests expect createWrappedLayout to give one laid-out line per line of that
 * broken text. Layouts are measured through per-line horizontal bounds. Japanese must fit the
 * column, mixed runs must keep their attributes, and text with nothing to break must match the
 * framework's layout exactly.
 */
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextWrap.h"

#include <gtest/gtest.h>

#include <vector>

// The framework's layout ends lines only at white space; Japanese must also wrap between its
// characters, and every other text must lay out exactly as the framework lays it out.

namespace
{
juce::String u8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Two run colours, so the mixed test can see that each run keeps its own colour after breaking.
const juce::Colour muted { 0xff828d85 };
const juce::Colour accent { 0xff7cf2c8 };

// Fixed sizes and kerning, so width measurements in the tests use the same metrics as the layouts
// they check.
juce::Font japaneseBody() { return trw::ui::japaneseFont (18.5f).withExtraKerningFactor (0.03f); }
juce::Font englishBody() { return trw::ui::dinFont (13.5f).withExtraKerningFactor (0.02f); }

// Word-wrapped text with 6 px line spacing and every run in one font; justification defaults to
// top-left.
juce::AttributedString wrapping (std::initializer_list<std::pair<juce::String, juce::Colour>> runs, const juce::Font& font,
                                 juce::Justification justification = juce::Justification::topLeft)
{
    juce::AttributedString text;
    text.setJustification (justification);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (6.0f);
    for (const auto& [run, colour] : runs)
        text.append (run, font, colour);
    return text;
}

// Removing the inserted newlines must give back the original text, which shows the breaker only
// adds line ends.
juce::String withoutLineEnds (const juce::String& text)
{
    return text.removeCharacters ("\n");
}

// The lines' horizontal extents, the framework's own measure of how wide each is drawn.
std::vector<juce::Range<float>> lineExtents (const juce::TextLayout& layout)
{
    std::vector<juce::Range<float>> extents;
    for (int i = 0; i < layout.getNumLines(); ++i)
        extents.push_back (layout.getLine (i).getLineBoundsX());
    return extents;
}

// Line counts are asserted first so the loop can index both vectors safely. Height and extents use
// exact float equality, so the layouts must be identical, not just close.
void expectSameLayout (const juce::TextLayout& wrapped, const juce::TextLayout& framework)
{
    ASSERT_EQ (wrapped.getNumLines(), framework.getNumLines());
    EXPECT_EQ (wrapped.getHeight(), framework.getHeight());
    const auto a = lineExtents (wrapped);
    const auto b = lineExtents (framework);
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].getStart(), b[i].getStart()) << "line " << i;
        EXPECT_EQ (a[i].getEnd(), b[i].getEnd()) << "line " << i;
    }
}
} // namespace

TEST (TextWrap, BreaksOnlyWhereALineMayEndBetweenCjkCharacters)
{
    struct Case
    {
        const char* before;
        const char* after;
        bool breaks;
    };

    // Breaks are allowed between CJK characters and where CJK meets Latin text. They are refused
    // inside Latin words or digit runs, before closing punctuation, after opening brackets, and
    // before small kana or the long-vowel mark.
    const std::vector<Case> cases {
        { "の", "音", true },  { "量", "に", true },   { "L", "の", true },   { "の", "V", true },  { "。", "S", true },
        { "A", "B", false },   { "1", "2", false },    { "合", "、", false }, { "す", "。", false }, { "t", "」", false },
        { "「", "I", false },  { "（", "注", false },  { "ス", "ッ", false }, { "タ", "ー", false }, { "字", ")", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.before) + " | " + c.after);
        // Indexing the decoded string takes the whole first code point, not the first byte of its
        // UTF-8 form.
        EXPECT_EQ (trw::ui::canBreakBetween (u8 (c.before)[0], u8 (c.after)[0]), c.breaks);
    }
}

TEST (TextWrap, JapaneseWithoutSpacesWrapsWithinTheWidth)
{
    const auto tip = u8 ("VOCALの音量にばらつきがある場合や、INSTのラウドネスが変化する場合は、"
                         "セクションごとに分けて測定すると、より効果的です。");
    const auto text = wrapping ({ { tip, muted } }, japaneseBody());

    // Laid out alone, the framework keeps it on one line however narrow the column.
    juce::TextLayout framework;
    framework.createLayout (text, 200.0f);
    // With no spaces the framework yields one line even at 200, so any extra lines below come from
    // the CJK breaks.
    ASSERT_EQ (framework.getNumLines(), 1);

    for (const auto width : { 492.0f, 300.0f, 200.0f, 120.0f, 60.0f })
    {
        SCOPED_TRACE (testing::Message() << "width " << width);
        const auto broken = trw::ui::withCjkLineBreaks (text, width);
        EXPECT_EQ (withoutLineEnds (broken.getText()), tip);

        juce::TextLayout layout;
        trw::ui::createWrappedLayout (layout, text, width);
        const auto lines = lineExtents (layout);
        const auto lineTexts = juce::StringArray::fromLines (broken.getText());
        EXPECT_EQ ((int) lines.size(), lineTexts.size());
        // The lower bound is the one-line width divided by the column, truncated; for example,
        // 1000 px at width 300 requires at least 3 lines.
        EXPECT_GE (lines.size(), (size_t) (japaneseBody().getStringWidthFloat (tip) / width));

        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_LE (lines[i].getLength(), width + 0.01f) << "line " << i;

        // A line is filled: what starts the next line up to its first break would not have fitted.
        for (int i = 0; i + 1 < lineTexts.size(); ++i)
        {
            const auto& next = lineTexts[i + 1];
            // unit grows one character at a time up to the next allowed break, making it the
            // smallest piece that could have moved up to the line before.
            auto unit = 1;
            while (unit < next.length() && ! trw::ui::canBreakBetween (next[unit - 1], next[unit]))
                ++unit;
            EXPECT_GT (japaneseBody().getStringWidthFloat (lineTexts[i] + next.substring (0, unit)), width) << lineTexts[i];
        }

        // No line may be empty, start with a comma, full stop or closing bracket, or end with an
        // opening bracket.
        for (const auto& lineText : lineTexts)
        {
            EXPECT_FALSE (lineText.isEmpty());
            EXPECT_FALSE (u8 ("、。」").containsChar (lineText[0])) << lineText;
            EXPECT_FALSE (lineText.endsWith (u8 ("「"))) << lineText;
        }
    }
}

TEST (TextWrap, MixedTextKeepsItsRunsAndBreaksAtSpacesAsBefore)
{
    // Spaces, Latin words, coloured runs and a bracketed word, centred as the cards centre.
    const auto text = wrapping ({ { u8 ("MATCH TO INST を押すと計測が開始されます。STOP を押すと"), muted },
                                  { "INST", accent },
                                  { u8 ("「Inst」のラウドネスに一致します。"), muted } },
                                japaneseBody(), juce::Justification::centred);

    for (const auto width : { 480.0f, 300.0f, 160.0f })
    {
        SCOPED_TRACE (testing::Message() << "width " << width);
        const auto broken = trw::ui::withCjkLineBreaks (text, width);
        EXPECT_EQ (withoutLineEnds (broken.getText()), text.getText());
        EXPECT_EQ (broken.getJustification(), text.getJustification());
        EXPECT_EQ (broken.getLineSpacing(), text.getLineSpacing());
        // An opening bracket must not end a line and a closing bracket must not start one.
        EXPECT_FALSE (broken.getText().contains (u8 ("「\n")));
        EXPECT_FALSE (broken.getText().contains (u8 ("\n」")));

        // Matching attribute counts and colours show that breaking neither splits nor merges the
        // coloured runs.
        ASSERT_EQ (broken.getNumAttributes(), text.getNumAttributes());
        for (int i = 0; i < text.getNumAttributes(); ++i)
            EXPECT_EQ (broken.getAttribute (i).colour, text.getAttribute (i).colour);

        juce::TextLayout layout;
        trw::ui::createWrappedLayout (layout, text, width);
        EXPECT_GE (layout.getNumLines(), 2);
        for (const auto& line : lineExtents (layout))
            EXPECT_LE (line.getLength(), width + 0.01f);
    }
}

TEST (TextWrap, TextThatNeedsNoCjkBreaksLaysOutAsTheFrameworkDoes)
{
    struct Case
    {
        const char* name;
        juce::AttributedString text;
    };

    // The same Japanese sentence with wrapping turned off, where no breaks may be inserted at all.
    auto unwrapped = wrapping ({ { u8 ("セクションごとに分けて測定すると、より効果的です。"), muted } }, japaneseBody());
    unwrapped.setWordWrap (juce::AttributedString::none);

    const std::vector<Case> cases {
        { "english", wrapping ({ { "When the VOCAL volume is inconsistent or the loudness of the INST varies, "
                                   "measuring each section separately can be more effective.",
                                   muted } },
                               englishBody()) },
        { "english runs", wrapping ({ { "Press ", muted }, { "MATCH TO INST", accent }, { " to start measuring.\n", muted },
                                      { "Section data, meters and gain controls appear only on the Vocal side.", muted } },
                                    englishBody(), juce::Justification::centred) },
        { "unbroken word", wrapping ({ { "Supercalifragilisticexpialidocious", muted } }, englishBody()) },
        { "no wrapping", unwrapped },
    };

    for (const auto& c : cases)
    {
        for (const auto width : { 400.0f, 150.0f, 40.0f })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << width);
            const auto broken = trw::ui::withCjkLineBreaks (c.text, width);
            // Nothing in these cases needs a CJK break, so the text must come back unchanged at
            // every width, including 40.
            EXPECT_EQ (broken.getText(), c.text.getText());

            juce::TextLayout wrapped, framework;
            trw::ui::createWrappedLayout (wrapped, c.text, width);
            framework.createLayout (c.text, width);
            expectSameLayout (wrapped, framework);

            // Balanced layout must likewise match the framework's balanced layout exactly, line
            // for line.
            trw::ui::createBalancedWrappedLayout (wrapped, c.text, width);
            framework.createLayoutWithBalancedLineLengths (c.text, width);
            expectSameLayout (wrapped, framework);
        }
    }
}

TEST (TextWrap, BalancedJapaneseStaysWithinTheWidth)
{
    const auto text = wrapping ({ { u8 ("別のインスタンスを Vocal トラックに挿してマッチングを開始します。"
                                        "セクションデータ、メーター、ゲイン操作は Vocal 側のインスタンスに表示されます。"),
                                    muted } },
                                trw::ui::japaneseFont (15.5f).withExtraKerningFactor (0.03f), juce::Justification::centred);

    for (const auto width : { 520.0f, 260.0f })
    {
        SCOPED_TRACE (testing::Message() << "width " << width);
        juce::TextLayout layout;
        // Even balanced, this Japanese text must break into at least two lines, each kept within
        // the width.
        trw::ui::createBalancedWrappedLayout (layout, text, width);
        EXPECT_GE (layout.getNumLines(), 2);
        for (const auto& line : lineExtents (layout))
            EXPECT_LE (line.getLength(), width + 0.01f);
    }
}
