/*
 * Checks the font layer. The embedded typefaces must each load once with their family and style,
 * and the font helpers must keep face, height and underline. needsJapaneseFont must pick out text
 * from U+3000 up, and the look-and-feel must map faceless fonts to the mono faces. The fallback
 * must cut a text into runs whose faces hold all their glyphs. The pixel tests draw into
 * off-screen images and count opaque pixels to tell a drawn glyph from an empty box. The last test
 * only writes a sheet image for a person to inspect.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/Fonts.h"

#include <gtest/gtest.h>

#include <vector>

// The window draws with seven embedded faces and no system fonts. The framework has no glyph
// fallback, so a character a face lacks would show as an empty box.

using trw::ui::Face;

namespace
{
// Builds a juce::String from UTF-8 bytes; the plain const char* constructor of juce::String
// expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (Fonts, TheSevenTypefacesLoadWithTheirFamilyAndStyle)
{
    // Each row pairs a face's accessor with the family and style its embedded data must report.
    struct Expected
    {
        juce::Typeface::Ptr (*typeface)();
        const char* family;
        const char* style;
    };

    for (const auto& e : std::vector<Expected> { { trw::ui::dinTypeface, "Barlow Semi Condensed", "Regular" },
                                                 { trw::ui::dinBoldTypeface, "Barlow Semi Condensed", "Bold" },
                                                 { trw::ui::dinExpTypeface, "Barlow", "Regular" },
                                                 { trw::ui::monoRegularTypeface, "JetBrains Mono", "Regular" },
                                                 { trw::ui::monoBoldTypeface, "JetBrains Mono", "Bold" },
                                                 { trw::ui::japaneseTypeface, "IBM Plex Sans JP", "Regular" },
                                                 { trw::ui::japaneseBoldTypeface, "IBM Plex Sans JP", "Bold" } })
    {
        SCOPED_TRACE (e.family + std::string (" ") + e.style);
        // The accessor is called twice, here and in the sharing check, so the two pointers can be
        // compared.
        const auto typeface = e.typeface();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), e.family);
        EXPECT_EQ (typeface->getStyle(), e.style);
        EXPECT_EQ (typeface, e.typeface()) << "one shared typeface per font";
        EXPECT_GT (juce::Font (typeface).withHeight (20.0f).getStringWidthFloat ("Abc"), 10.0f) << "it has outlines";
    }
}

TEST (Fonts, FontFunctionsKeepTheirFaceHeightAndStyle)
{
    // A font as a helper built it, with the typeface, height and underline flag it must keep.
    struct Row
    {
        const char* name;
        juce::Font font;
        juce::Typeface::Ptr typeface;
        float height;
        bool underlined;
    };

    // Bold picks the bold face, italic is dropped, and underline survives alongside the face
    // choice. fontForText gives Japanese text the Japanese face at a larger size (12 requested, 14
    // returned), while English text keeps the plain face at 12.
    for (const auto& row : std::vector<Row> {
             { "dinFont plain", trw::ui::dinFont (12.0f), trw::ui::dinTypeface(), 12.0f, false },
             { "dinFont bold", trw::ui::dinFont (11.0f, juce::Font::bold), trw::ui::dinBoldTypeface(), 11.0f, false },
             { "dinFont italic is ignored", trw::ui::dinFont (11.0f, juce::Font::italic), trw::ui::dinTypeface(), 11.0f, false },
             { "dinFont underlined", trw::ui::dinFont (11.0f, juce::Font::bold | juce::Font::underlined), trw::ui::dinBoldTypeface(),
               11.0f, true },
             { "monoFont plain", trw::ui::monoFont (11.0f), trw::ui::monoRegularTypeface(), 11.0f, false },
             { "monoFont bold", trw::ui::monoFont (15.0f, juce::Font::bold), trw::ui::monoBoldTypeface(), 15.0f, false },
             { "monoFont underlined", trw::ui::monoFont (9.0f, juce::Font::underlined), trw::ui::monoRegularTypeface(), 9.0f, true },
             { "dinExpFont", trw::ui::dinExpFont (12.0f), trw::ui::dinExpTypeface(), 12.0f, false },
             { "japaneseFont", trw::ui::japaneseFont (14.0f), trw::ui::japaneseTypeface(), 14.0f, false },
             { "japaneseBoldFont", trw::ui::japaneseBoldFont (13.0f), trw::ui::japaneseBoldTypeface(), 13.0f, false },
             { "fontForText Japanese", trw::ui::fontForText (utf8 ("\xe6\x9b\xb4\xe6\x96\xb0\xe3\x81\x8c\xe5\x88\xa9\xe7\x94\xa8\xe5\x8f\xaf\xe8\x83\xbd\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82"), 12.0f),
               trw::ui::japaneseTypeface(), 14.0f, false },
             { "fontForText English", trw::ui::fontForText ("Update available", 12.0f), trw::ui::dinTypeface(), 12.0f, false },
             // What the widgets do to a font afterwards must keep the face.
             { "kerning and scale", trw::ui::dinFont (11.0f).withExtraKerningFactor (0.07f).withHorizontalScale (0.8f),
               trw::ui::dinTypeface(), 11.0f, false },
         })
    {
        SCOPED_TRACE (row.name);
        // The typeface pointer itself is compared, so a font that resolved to an equal but
        // separate typeface would fail.
        EXPECT_EQ (row.font.getTypefacePtr(), row.typeface);
        EXPECT_FLOAT_EQ (row.font.getHeight(), row.height);
        EXPECT_EQ (row.font.isUnderlined(), row.underlined);
    }
}

TEST (Fonts, JapaneseTextIsTextFromTheIdeographicSpaceUp)
{
    // Any character from U+3000 upward makes a text Japanese, including full-width forms and
    // characters beyond the basic plane. Accented Latin and symbols below U+3000 do not, and the
    // empty text is not Japanese.
    for (const auto& [text, expected] : std::vector<std::pair<juce::String, bool>> {
             { "", false },
             { "Update available", false },
             { utf8 ("Caf\xc3\xa9 \xc3\xa0 la cr\xc3\xa8me"), false },
             { utf8 ("\xe2\x97\x8f Update available"), false }, // U+25CF
             { utf8 ("\xe2\xbf\xbf"), false },                  // U+2FFF, just below
             { utf8 ("\xe3\x80\x80"), true },                   // U+3000 ideographic space
             { utf8 ("EQ \xe6\x9c\xaa\xe9\x81\xa9\xe7\x94\xa8"), true },
             { utf8 ("\xef\xbc\x88"), true },                   // U+FF08 full-width bracket
             { utf8 ("\xf0\x9f\x8e\xa4"), true },               // beyond the basic plane
         })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (trw::ui::needsJapaneseFont (text), expected);
    }
}

TEST (Fonts, TheLookAndFeelResolvesFontsWithoutATypefaceToJetBrainsMono)
{
    // A font made without a typeface resolves to the mono regular face, or to mono bold when it is
    // bold, and faceOf reports the same mapping.
    FlatLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f)), trw::ui::monoRegularTypeface());
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold)), trw::ui::monoBoldTypeface());
    EXPECT_EQ (trw::ui::faceOf (juce::Font (12.0f)), Face::monoRegular);
    EXPECT_EQ (trw::ui::faceOf (trw::ui::dinExpFont (12.0f)), Face::dinExp);
}

//==============================================================================
// Text drawn in runs: each run's face holds every character of the run, whatever the text.
TEST (Fonts, EveryRunOfAFallbackTextHasItsGlyphs)
{
    const auto bullet = utf8 ("\xe2\x97\x8f Update available");
    // This first proves that the face lacks the bullet; otherwise the test would pass without ever
    // using the fallback.
    ASSERT_FALSE (trw::ui::missingGlyphs (bullet, Face::din).isEmpty()) << "the face the badge is drawn in lacks the bullet";

    // textWithFallback returns an attributed string: the same text cut into attributes, each with
    // a font whose face holds that range.
    const auto runs = trw::ui::textWithFallback (bullet, trw::ui::dinFont (11.5f), juce::Colours::white,
                                                 juce::Justification::centredRight);
    // At least two runs: one for the bullet, drawn from a fallback face, and one for the rest.
    ASSERT_GE (runs.getNumAttributes(), 2);
    EXPECT_EQ (runs.getText(), bullet);
    for (int i = 0; i < runs.getNumAttributes(); ++i)
    {
        const auto& attribute = runs.getAttribute (i);
        // The run's text is cut from the attribute's range so that its glyphs can be checked
        // against that attribute's face.
        const auto run = runs.getText().substring (attribute.range.getStart(), attribute.range.getEnd());
        SCOPED_TRACE (run);
        EXPECT_TRUE (trw::ui::missingGlyphs (run, trw::ui::faceOf (attribute.font)).isEmpty());
        // Every run keeps the requested 11.5 height, whatever face it falls back to.
        EXPECT_FLOAT_EQ (attribute.font.getHeight(), 11.5f);
    }

    // The text after the bullet keeps the badge's own face.
    EXPECT_EQ (trw::ui::faceOf (runs.getAttribute (runs.getNumAttributes() - 1).font), Face::din);
}

// Draws a text the way the widgets do and compares it with the run drawing: a text the face
// covers is drawn by the framework as is, one it does not cover draws no empty box.
TEST (Fonts, AFittedLineWithAMissingGlyphDrawsNoEmptyBox)
{
    // Draws through drawFittedLine, the path the widgets take, into a cleared 200 × 24 image.
    const auto render = [] (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        trw::ui::drawFittedLine (g, text, font, juce::Colours::white, { 0, 0, 200, 24 }, juce::Justification::centredLeft);
        return image;
    };

    // Counts pixels with alpha above 128 in columns fromX to toX - 1 over every row, so faint
    // antialiased edges do not count.
    const auto inkIn = [] (const juce::Image& image, int fromX, int toX)
    {
        int ink = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                ink += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return ink;
    };

    // The full-width brackets in JetBrains Mono: the fallback draws them from IBM Plex Sans JP,
    // where the framework alone would draw the face's empty box.
    const auto bracket = utf8 ("\xef\xbc\x88");
    const auto mono = trw::ui::monoFont (14.0f);
    // Guards that the mono face really lacks the bracket, so the comparison below exercises the
    // fallback.
    ASSERT_FALSE (trw::ui::missingGlyphs (bracket, Face::monoRegular).isEmpty());

    // Draws with Graphics::drawText alone, with no run splitting, which is what the framework does
    // without the fallback.
    const auto drawText = [] (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, 0, 0, 200, 24, juce::Justification::centredLeft, false);
        return image;
    };

    const auto ours = inkIn (render (bracket, mono), 0, 200);
    const auto japanese = inkIn (drawText (bracket, juce::Font (trw::ui::japaneseTypeface()).withHeight (14.0f)), 0, 200);
    const auto box = inkIn (drawText (bracket, mono), 0, 200);
    // If the Japanese glyph and the box inked the same number of pixels, nearness could not tell
    // them apart, so that is ruled out first.
    ASSERT_NE (japanese, box);
    // The fallback's ink must lie nearer the Japanese face's count than the empty box's count.
    EXPECT_LT (std::abs (ours - japanese), std::abs (ours - box));
}

// A sheet of the texts that need the fallback, drawn as the widgets draw them, for a look.
TEST (Fonts, FallbackSheetRenders)
{
    // Four rows on a dark ground: the badge drawn right-aligned, a value in full-width brackets in
    // the mono face, a mixed line in a font with no typeface, and an overlong line in a 120-pixel
    // box.
    juce::Image sheet (juce::Image::ARGB, 360, 120, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff181a1d));
        const juce::Colour text (0xffeaefe9);
        trw::ui::drawFittedLine (g, utf8 ("\xe2\x97\x8f Update available"), trw::ui::dinFont (11.5f).withExtraKerningFactor (0.03f),
                                 text, { 10, 8, 340, 20 }, juce::Justification::centredRight);
        trw::ui::drawFittedLine (g, utf8 ("\xef\xbc\x88-3.2 LU\xef\xbc\x89"), trw::ui::monoFont (12.0f), text, { 10, 36, 340, 20 },
                                 juce::Justification::centredLeft);
        trw::ui::drawFittedLine (g, utf8 ("EQ \xe6\x9c\xaa\xe9\x81\xa9\xe7\x94\xa8  /  EQ \xe8\xa3\x9c\xe6\xad\xa3\xe3\x81\xaa\xe3\x81\x97"),
                                 juce::Font (14.0f), text, { 10, 64, 340, 20 }, juce::Justification::centred);
        trw::ui::drawFittedLine (g, "A fitted line that is far too long for its little box", trw::ui::dinFont (13.0f), text,
                                 { 10, 92, 120, 20 }, juce::Justification::centredLeft, 0.7f);
    }

    // Only written and never compared: the image exists for inspection.
    uitest::writePng (sheet, uitest::renderFile ("fonts-fallback.png"));
}

