/*
 * Loads the seven embedded font files once as process-wide typefaces and builds every font from
 * its exact typeface. It also opens the same bytes with FreeType to learn which characters each
 * face maps. Face values index both the typeface array and the FreeType faces, so the enum order,
 * the switch in embedded and numFaces must agree. drawFittedLine and lineWidth use the framework's
 * plain text path when the font's face covers the text, and otherwise the runs from
 * textWithFallback, where each character goes to the first face that has it.
 */
#include "ui/widgets/Fonts.h"

#include "BinaryData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <mutex>

namespace trw::ui
{
namespace
{
    struct EmbeddedFont
    {
        const char* data;
        int size;
    };

    // A value outside the seven cases falls through to JetBrains Mono Regular.
    EmbeddedFont embedded (Face face)
    {
        switch (face)
        {
            case Face::din: return { BinaryData::DDIN_otf, BinaryData::DDIN_otfSize };
            case Face::dinBold: return { BinaryData::DDINBold_otf, BinaryData::DDINBold_otfSize };
            case Face::dinExp: return { BinaryData::DDINExp_otf, BinaryData::DDINExp_otfSize };
            case Face::monoRegular: return { BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize };
            case Face::monoBold: return { BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize };
            case Face::japanese: return { BinaryData::IBMPlexSansJPRegular_ttf, BinaryData::IBMPlexSansJPRegular_ttfSize };
            case Face::japaneseBold: return { BinaryData::IBMPlexSansJPBold_ttf, BinaryData::IBMPlexSansJPBold_ttfSize };
        }

        return { BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize };
    }

    // Must equal the number of Face values: the loops below cast each index under it to Face, and
    // both arrays are indexed by Face.
    constexpr int numFaces = 7;

    // Made once, thread-safely, on first use; they live until the process ends.
    const std::array<juce::Typeface::Ptr, numFaces>& typefaces()
    {
        // The function-local static runs this lambda once, and slot i is filled from embedded
        // ((Face) i), so slot i always holds Face i's typeface.
        static const std::array<juce::Typeface::Ptr, numFaces> all = []
        {
            std::array<juce::Typeface::Ptr, numFaces> made;
            for (int i = 0; i < numFaces; ++i)
            {
                const auto font = embedded ((Face) i);
                made[(size_t) i] = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
            }
            return made;
        }();

        return all;
    }

    // Every font made from a Face shares this one typeface object, which is what lets faceOf match
    // fonts by pointer.
    juce::Typeface::Ptr typefaceOf (Face face) { return typefaces()[(size_t) face]; }

    juce::Font fontOf (Face face, float height)
    {
        // Only resized with withHeight, never restyled, so the font keeps that exact typeface.
        return juce::Font (typefaceOf (face)).withHeight (height);
    }

    // The character maps of the embedded faces, read by FreeType straight from the embedded
    // bytes; a face is not thread-safe, so every lookup holds the lock.
    class Coverage
    {
    public:
        static Coverage& instance()
        {
            static Coverage coverage;
            return coverage;
        }

        // A face FreeType failed to open has a null slot and reports every character missing;
        // index 0 is FreeType's missing glyph, so a nonzero index means the face maps the
        // character.
        bool has (Face face, juce::juce_wchar character)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto* ftFace = faces[(size_t) face];
            return ftFace != nullptr && FT_Get_Char_Index (ftFace, (FT_ULong) character) != 0;
        }

    private:
        Coverage()
        {
            // If the library cannot start, every slot stays null, so has() is false for every face
            // and missingGlyphs returns every character of a text.
            if (FT_Init_FreeType (&library) != 0)
                return;

            for (int i = 0; i < numFaces; ++i)
            {
                const auto font = embedded ((Face) i);
                FT_Face face = nullptr;
                if (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (font.data), (FT_Long) font.size, 0, &face) == 0)
                    faces[(size_t) i] = face;
            }
        }

        ~Coverage()
        {
            // Faces are released before the library that made them.
            for (auto* face : faces)
                if (face != nullptr)
                    FT_Done_Face (face);

            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        std::mutex mutex;
        FT_Library library = nullptr;
        std::array<FT_Face, numFaces> faces {};
    };

    bool isBoldFace (Face face)
    {
        return face == Face::dinBold || face == Face::monoBold || face == Face::japaneseBold;
    }

    // A run font of another face that keeps what the caller set on the original.
    juce::Font underlined (juce::Font font, bool shouldBeUnderlined)
    {
        font.setUnderline (shouldBeUnderlined);
        return font;
    }

    juce::Font runFont (Face face, const juce::Font& original)
    {
        // Carries over height, extra kerning, horizontal scale and underline; no other setting of
        // the original reaches the other face.
        return underlined (fontOf (face, original.getHeight())
                               .withExtraKerningFactor (original.getExtraKerningFactor())
                               .withHorizontalScale (original.getHorizontalScale()),
                           original.isUnderlined());
    }

    Face faceFor (juce::juce_wchar character, Face own)
    {
        // Order: own face, then JetBrains Mono of the same weight, then IBM Plex Sans JP of the
        // same weight without a check, so a character no face has still ends up in the Japanese
        // face.
        if (hasGlyph (own, character))
            return own;

        const auto mono = isBoldFace (own) ? Face::monoBold : Face::monoRegular;
        if (hasGlyph (mono, character))
            return mono;

        return isBoldFace (own) ? Face::japaneseBold : Face::japanese;
    }
} // namespace

juce::Typeface::Ptr dinTypeface() { return typefaceOf (Face::din); }
juce::Typeface::Ptr dinBoldTypeface() { return typefaceOf (Face::dinBold); }
juce::Typeface::Ptr dinExpTypeface() { return typefaceOf (Face::dinExp); }
juce::Typeface::Ptr monoRegularTypeface() { return typefaceOf (Face::monoRegular); }
juce::Typeface::Ptr monoBoldTypeface() { return typefaceOf (Face::monoBold); }
juce::Typeface::Ptr japaneseTypeface() { return typefaceOf (Face::japanese); }
juce::Typeface::Ptr japaneseBoldTypeface() { return typefaceOf (Face::japaneseBold); }

juce::Typeface::Ptr monoTypeface (int styleFlags)
{
    return (styleFlags & juce::Font::bold) != 0 ? monoBoldTypeface() : monoRegularTypeface();
}

juce::Font dinFont (float height, int styleFlags)
{
    const auto face = (styleFlags & juce::Font::bold) != 0 ? Face::dinBold : Face::din;
    return underlined (fontOf (face, height), (styleFlags & juce::Font::underlined) != 0);
}

juce::Font monoFont (float height, int styleFlags)
{
    return underlined (juce::Font (monoTypeface (styleFlags)).withHeight (height), (styleFlags & juce::Font::underlined) != 0);
}

juce::Font dinExpFont (float height) { return fontOf (Face::dinExp, height); }
juce::Font japaneseFont (float height) { return fontOf (Face::japanese, height); }
juce::Font japaneseBoldFont (float height) { return fontOf (Face::japaneseBold, height); }

bool needsJapaneseFont (const juce::String& text)
{
    // Stops at the first code point at or above U+3000; an empty text gives false.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() >= 0x3000)
            return true;

    return false;
}

juce::Font fontForText (const juce::String& text, float height)
{
    // The Japanese font is 2 units taller than the D-DIN it replaces: height 12 gives japaneseFont
    // (14).
    return needsJapaneseFont (text) ? japaneseFont (height + 2.0f) : dinFont (height);
}

//==============================================================================
bool hasGlyph (Face face, juce::juce_wchar character)
{
    return Coverage::instance().has (face, character);
}

Face faceOf (const juce::Font& font)
{
    // Matches by typeface pointer, so only fonts built from the shared typefaces above are
    // recognised; a font of any other typeface falls to JetBrains Mono by its bold flag.
    const auto typeface = font.getTypefacePtr();
    for (int i = 0; i < numFaces; ++i)
        if (typeface == typefaces()[(size_t) i])
            return (Face) i;

    return font.isBold() ? Face::monoBold : Face::monoRegular;
}

juce::String missingGlyphs (const juce::String& text, Face face)
{
    // Each missing character is listed once, in order of first appearance: "xyx" with x and y
    // missing gives "xy". An empty result means the face covers the whole text.
    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = p.getAndAdvance();
        if (! hasGlyph (face, character) && ! missing.containsChar (character))
            missing += juce::String::charToString (character);
    }

    return missing;
}

juce::AttributedString textWithFallback (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                         juce::Justification justification)
{
    juce::AttributedString result;
    result.setJustification (justification);
    result.setWordWrap (juce::AttributedString::none);

    const auto own = faceOf (font);
    juce::String run;
    // Starting in the own face means the first flush, on an empty run, adds nothing.
    auto runFace = own;

    const auto flush = [&]
    {
        // A run in the own face keeps the caller's font unchanged; any other face gets a copy made
        // by runFont.
        if (run.isNotEmpty())
            result.append (run, runFace == own ? font : runFont (runFace, font), colour);
        run.clear();
    };

    // Consecutive characters of the same face share a run: "ab日c" with 日 in neither the own face
    // nor JetBrains Mono gives the runs "ab", "日", "c".
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = p.getAndAdvance();
        const auto face = faceFor (character, own);
        if (face != runFace)
        {
            flush();
            runFace = face;
        }
        run += juce::String::charToString (character);
    }

    flush();
    return result;
}

void drawFittedTextWithFallback (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                                 juce::Rectangle<float> area, juce::Justification justification, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty())
        return;

    const auto attributed = textWithFallback (text, font, colour, justification);
    juce::TextLayout layout;
    // A layout 1e6 wide never wraps, so its width is the text's natural one-line width.
    layout.createLayout (attributed, 1.0e6f);
    const auto width = layout.getWidth();

    // As the framework fits one line: shrink horizontally, never below the minimum scale.
    const auto minimumScale = minimumHorizontalScale > 0.0f ? minimumHorizontalScale
                                                            : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    // Example: natural width 200 in a 150-wide area with minimum 0.7 gives 0.75; with minimum 0.8
    // the scale stays 0.8, a scaled width of 160. Text that fits keeps scale 1.
    const auto scale = width > area.getWidth() && width > 0.0f ? juce::jmax (minimumScale, area.getWidth() / width) : 1.0f;

    juce::TextLayout placed;
    // Laid out at the area's width divided by the scale, so after the horizontal squeeze the
    // layout box spans exactly the area and the justification places the text within it.
    placed.createLayout (attributed, area.getWidth() / scale);

    const juce::Graphics::ScopedSaveState state (g);
    const auto anchorX = justification.testFlags (juce::Justification::left) ? area.getX()
                       : justification.testFlags (juce::Justification::right) ? area.getRight()
                                                                              : area.getCentreX();
    g.addTransform (juce::AffineTransform::scale (scale, 1.0f, anchorX, area.getY()));
    // Maps the area into unscaled space: left-justified at x 10 with scale 0.75 gives a box at 10,
    // 200 wide, which the transform about x 10 squeezes back to 10..160.
    const auto scaledArea = area.withX (anchorX - (anchorX - area.getX()) / scale).withWidth (area.getWidth() / scale);
    placed.draw (g, scaledArea);
}

float lineWidth (const juce::String& text, const juce::Font& font)
{
    // When the face has every character, the framework's own width is exact; otherwise the
    // fallback runs are laid out unwrapped and measured.
    if (missingGlyphs (text, faceOf (font)).isEmpty())
        return font.getStringWidthFloat (text);

    juce::TextLayout layout;
    layout.createLayout (textWithFallback (text, font, {}, juce::Justification::left), 1.0e6f);
    return layout.getWidth();
}

void drawFittedLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Rectangle<int> area, juce::Justification justification, float minimumHorizontalScale)
{
    // Same test as lineWidth, so both take the same path for a given text and font.
    if (missingGlyphs (text, faceOf (font)).isEmpty())
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawFittedText (text, area, justification, 1, minimumHorizontalScale);
        return;
    }

    drawFittedTextWithFallback (g, text, font, colour, area.toFloat(), justification, minimumHorizontalScale);
}
} // namespace trw::ui
