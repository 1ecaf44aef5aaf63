#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's seven embedded fonts. Heights are the framework's font heights; style flags are
// juce::Font's (1 bold, 2 italic, 4 underlined).
//
// Every font here is built from its exact typeface and never restyled afterwards: the
// framework's setStyleFlags (and boldened, withStyle) drops the typeface, which would then
// resolve through the look-and-feel to JetBrains Mono.
namespace trw::ui
{
// One process-wide typeface per font file, made on first use from the embedded bytes.
juce::Typeface::Ptr dinTypeface();
juce::Typeface::Ptr dinBoldTypeface();
juce::Typeface::Ptr dinExpTypeface();
juce::Typeface::Ptr monoRegularTypeface();
juce::Typeface::Ptr monoBoldTypeface();
juce::Typeface::Ptr japaneseTypeface();
juce::Typeface::Ptr japaneseBoldTypeface();

// JetBrains Mono Bold when the bold flag is set, else Regular.
juce::Typeface::Ptr monoTypeface (int styleFlags);

// D-DIN (Bold with the bold flag); underlined with the underline flag; italic is ignored.
juce::Font dinFont (float height, int styleFlags = 0);
// JetBrains Mono (Bold with the bold flag); underlined with the underline flag.
juce::Font monoFont (float height, int styleFlags = 0);
juce::Font dinExpFont (float height);
juce::Font japaneseFont (float height);
juce::Font japaneseBoldFont (float height);

// True when the text holds any code point at or above U+3000.
bool needsJapaneseFont (const juce::String& text);

// japaneseFont of height + 2 for a text that needs it, else dinFont of height, plain.
juce::Font fontForText (const juce::String& text, float height);

//==============================================================================
// The framework has no glyph fallback: a character a face lacks draws as its empty box. The
// faces' coverage comes from their own character maps.
enum class Face
{
    din,
    dinBold,
    dinExp,
    monoRegular,
    monoBold,
    japanese,
    japaneseBold
};

bool hasGlyph (Face face, juce::juce_wchar character);

// The embedded face a font draws with; a font of any other typeface draws in JetBrains Mono
// (the look-and-feel's default), Bold for bold fonts.
Face faceOf (const juce::Font& font);

// The characters of a text that a face lacks.
juce::String missingGlyphs (const juce::String& text, Face face);

// The text in runs: each character in the font's own face when the face has it, else in
// JetBrains Mono, else in IBM Plex Sans JP (Bold for bold fonts), all at the font's height,
// kerning and underline.
juce::AttributedString textWithFallback (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                         juce::Justification justification);

// Draws a text on one line in those runs, placed in the area by the justification and shrunk
// horizontally (down to minimumHorizontalScale) when it is too wide, as drawFittedText would.
void drawFittedTextWithFallback (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                                 juce::Rectangle<float> area, juce::Justification justification,
                                 float minimumHorizontalScale = 0.0f);

// The width of a text on one line as drawFittedLine draws it before any squeezing: in the font,
// or in the runs above when the font's face lacks a character of the text.
float lineWidth (const juce::String& text, const juce::Font& font);

// The framework's one-line drawFittedText in a font and colour, or the runs above when the
// font's face lacks a character of the text. What every widget of the window draws text with.
void drawFittedLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Rectangle<int> area, juce::Justification justification, float minimumHorizontalScale = 0.0f);
} // namespace trw::ui
