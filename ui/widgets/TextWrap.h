#pragma once

#include <juce_graphics/juce_graphics.h>

// The framework's text layout ends lines only at white space, so Japanese, which has none, runs
// past its column. Here a line may also end between two characters when either is CJK, except
// before closing punctuation and small kana (、。」ゃ) and after opening brackets (「（), which
// stay with their neighbour.
namespace trw::ui
{
// True for CJK ideographs, kana, CJK punctuation and full-width forms.
bool isCjkCharacter (juce::juce_wchar character);

// True when a line may end between two neighbouring characters that are not white space.
bool canBreakBetween (juce::juce_wchar before, juce::juce_wchar after);

// The text with a line end put inside each run of characters where the framework's word wrap
// at this width would carry the whole run to the next line (or let it overflow) although it
// may break in between. Every other line ends where the framework puts it, so a text without
// CJK characters, or one that does not wrap, comes back unchanged.
juce::AttributedString withCjkLineBreaks (const juce::AttributedString& text, float width);

// The framework's createLayout and createLayoutWithBalancedLineLengths, wrapping as above.
void createWrappedLayout (juce::TextLayout& layout, const juce::AttributedString& text, float width,
                          float maxHeight = 1.0e7f);
void createBalancedWrappedLayout (juce::TextLayout& layout, const juce::AttributedString& text, float width,
                                  float maxHeight = 1.0e7f);
} // namespace trw::ui
