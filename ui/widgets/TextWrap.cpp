/*
 * Puts explicit line ends into text containing CJK characters so that the framework's word wrap,
 * which breaks only at white space, also breaks inside runs of ideographs and kana.
 * withCjkLineBreaks replays the framework's line filling token by token, tracking the current
 * line's width in x and whether it holds anything in lineHasTokens. These two carry across
 * attributes, because one line can span several runs. createWrappedLayout hands the rewritten text
 * to createLayout, and createBalancedWrappedLayout calls createWrappedLayout at narrowing widths.
 */
#include "ui/widgets/TextWrap.h"

#include <vector>

namespace trw::ui
{
namespace
{
    // Built once as a function-local static and returned by reference, so each canBreakBetween
    // call reuses the same string.
    const juce::String& noLineStart()
    {
        static const juce::String characters = juce::String::fromUTF8 (
            ")]},.!?:;%"
            "、。，．・：；？！ー…‥ゝゞヽヾ々〻〜"
            "」』）］｝〕〉》】〙〗〟’”｠»"
            "ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ");
        return characters;
    }

    const juce::String& noLineEnd()
    {
        static const juce::String characters = juce::String::fromUTF8 ("([{「『（［｛〔〈《【〘〖〝‘“｟«");
        return characters;
    }

    // The framework's tokens: a line end, a run of white space, or a run of anything else.
    enum class Kind
    {
        lineEnd,
        space,
        other
    };

    // The line-end test comes before isWhitespace, so '\r' and '\n' never merge into a run of
    // spaces.
    Kind kindOf (juce::juce_wchar character)
    {
        if (character == '\r' || character == '\n')
            return Kind::lineEnd;

        return juce::CharacterFunctions::isWhitespace (character) ? Kind::space : Kind::other;
    }

    bool containsCjk (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (isCjkCharacter (p.getAndAdvance()))
                return true;

        return false;
    }
} // namespace

bool isCjkCharacter (juce::juce_wchar character)
{
    return (character >= 0x2e80 && character <= 0x9fff) || (character >= 0xf900 && character <= 0xfaff)
           || (character >= 0xfe30 && character <= 0xfe4f) || (character >= 0xff00 && character <= 0xffef)
           || (character >= 0x20000 && character <= 0x3ffff);
}

// Two non-CJK neighbours, such as two Latin letters, never break here, so only the framework's
// white-space breaks apply to them.
bool canBreakBetween (juce::juce_wchar before, juce::juce_wchar after)
{
    return (isCjkCharacter (before) || isCjkCharacter (after)) && ! noLineStart().containsChar (after)
           && ! noLineEnd().containsChar (before);
}

juce::AttributedString withCjkLineBreaks (const juce::AttributedString& text, float width)
{
    const auto& whole = text.getText();
    // Returns a copy unchanged, so text with no CJK or no wrapping is laid out exactly as before.
    if (text.getWordWrap() == juce::AttributedString::none || ! containsCjk (whole))
        return text;

    // The text is decoded to 32-bit characters so attribute ranges index characters directly and
    // slice can rebuild any span.
    std::vector<juce::juce_wchar> characters;
    for (auto p = whole.getCharPointer(); ! p.isEmpty();)
        characters.push_back (p.getAndAdvance());

    const auto count = (int) characters.size();
    const auto slice = [&] (int start, int end)
    { return juce::String (juce::CharPointer_UTF32 (characters.data() + start), (size_t) (end - start)); };

    juce::AttributedString result;
    result.setJustification (text.getJustification());
    result.setWordWrap (text.getWordWrap());
    result.setReadingDirection (text.getReadingDirection());
    result.setLineSpacing (text.getLineSpacing());

    // The line as the framework fills it: the summed widths of its tokens, each measured whole.
    auto x = 0.0f;
    auto lineHasTokens = false;

    for (int a = 0; a < text.getNumAttributes(); ++a)
    {
        const auto& attribute = text.getAttribute (a);
        const auto& font = attribute.font;
        // Clamping keeps a range past the text's end, or an inverted range, to an empty or shorter
        // span instead of reading out of bounds.
        const auto begin = juce::jlimit (0, count, attribute.range.getStart());
        const auto end = juce::jlimit (begin, count, attribute.range.getEnd());
        const auto widthOf = [&] (int start, int stop) { return font.getStringWidthFloat (slice (start, stop)); };

        juce::String run;
        for (auto i = begin; i < end;)
        {
            const auto kind = kindOf (characters[(size_t) i]);
            auto tokenEnd = i + 1;

            if (kind == Kind::lineEnd)
            {
                // "\r\n" is kept as one line end, and the line restarts empty.
                if (characters[(size_t) i] == '\r' && tokenEnd < end && characters[(size_t) tokenEnd] == '\n')
                    ++tokenEnd;

                run += slice (i, tokenEnd);
                x = 0.0f;
                lineHasTokens = false;
                i = tokenEnd;
                continue;
            }

            while (tokenEnd < end && kindOf (characters[(size_t) tokenEnd]) == kind)
                ++tokenEnd;

            // White space never starts a line.
            if (kind == Kind::space)
            {
                run += slice (i, tokenEnd);
                x += widthOf (i, tokenEnd);
                lineHasTokens = true;
                i = tokenEnd;
                continue;
            }

            // Each pass places the run from start onward and either finishes it or cuts it and
            // loops on the remainder.
            for (auto start = i;;)
            {
                const auto rest = widthOf (start, tokenEnd);

                // The last place the rest may break at that still fits the line, and the first.
                auto fitting = -1;
                auto first = -1;
                // Cut widths grow with cut, so the scan stops at the first that overflows. For
                // example, with x 40, width 100 and 20 px characters, cuts give 60, 80, 100, 120,
                // so fitting is start + 3.
                for (auto cut = start + 1; cut < tokenEnd; ++cut)
                {
                    if (! canBreakBetween (characters[(size_t) cut - 1], characters[(size_t) cut]))
                        continue;

                    if (first < 0)
                        first = cut;

                    if (x + widthOf (start, cut) > width)
                        break;

                    fitting = cut;
                }

                // The remainder is appended whole when it fits or has no allowed break, just as
                // the framework would place it.
                if (x + rest <= width || first < 0)
                {
                    // Too long for a line already begun, the framework itself carries it over.
                    if (x + rest > width && lineHasTokens)
                        x = 0.0f;

                    run += slice (start, tokenEnd);
                    x += rest;
                    lineHasTokens = true;
                    break;
                }

                // The line is restarted empty and the same remainder is retried, where it may fit
                // whole or cut later.
                if (fitting < 0 && lineHasTokens)
                {
                    // Nothing of it fits after what the line holds: the framework breaks before it.
                    x = 0.0f;
                    lineHasTokens = false;
                    continue;
                }

                // Fill the line, or on an empty line overflow by the shortest stretch it can end after.
                const auto cut = fitting >= 0 ? fitting : first;
                // The line end goes into this attribute's run, so it takes the run's font and
                // colour.
                run += slice (start, cut) + "\n";
                x = 0.0f;
                lineHasTokens = false;
                start = cut;
            }

            i = tokenEnd;
        }

        result.append (run, font, attribute.colour);
    }

    return result;
}

void createWrappedLayout (juce::TextLayout& layout, const juce::AttributedString& text, float width, float maxHeight)
{
    layout.createLayout (withCjkLineBreaks (text, width), width, maxHeight);
}

void createBalancedWrappedLayout (juce::TextLayout& layout, const juce::AttributedString& text, float width,
                                  float maxHeight)
{
    // The framework's search, step for step, so that a text it wraps alone comes out the same.
    const auto minimumWidth = width / 2.0f;
    auto maxWidth = width;
    auto bestWidth = width;
    auto bestLineProportion = 0.0f;

    while (maxWidth > minimumWidth)
    {
        createWrappedLayout (layout, text, maxWidth, maxHeight);

        if (layout.getNumLines() < 2)
            return;

        const auto line1 = layout.getLine (layout.getNumLines() - 1).getLineBoundsX().getLength();
        const auto line2 = layout.getLine (layout.getNumLines() - 2).getLineBoundsX().getLength();
        const auto shortest = juce::jmin (line1, line2);
        const auto longest = juce::jmax (line1, line2);
        const auto proportion = shortest > 0 ? longest / shortest : 1.0f;

        if (proportion > 0.9f && proportion < 1.1f)
            return;

        if (proportion > bestLineProportion)
        {
            bestLineProportion = proportion;
            bestWidth = maxWidth;
        }

        maxWidth -= 10.0f;
    }

    // The loop leaves maxWidth one step below the last width tried. For example, width 100 tries
    // 100 to 60 and exits at 50, so the layout is rebuilt at bestWidth.
    if (bestWidth != maxWidth)
        createWrappedLayout (layout, text, bestWidth, maxHeight);
}
} // namespace trw::ui
