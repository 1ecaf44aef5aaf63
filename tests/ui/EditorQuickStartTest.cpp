/*
 * Checks how the window of an instance without a role paints, by rendering it into images and
 * comparing pixels with places the test works out itself. inkWhere scans a rectangle with a colour
 * test and returns how many pixels passed and their bounding box. expectedGuide rebuilds the
 * guide's column and the heights of its title, steps and dots from the same text-layout calls.
 * expectedBanner rebuilds the banner's three boxes with the same integer sums. The guide's
 * language comes from the processor's tooltipLang, and the FX Gain Match mode is set through the
 * processor's test access.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/Fonts.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The window of an instance without a role: the quick-start guide, or the FX Gain Match banner
// once the instance matches FX gain; probed in renders of the real window.
using namespace editortest;

namespace
{
// Rendered PNGs go to the folder named by this compile-time macro, so a failing case can be looked
// at.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);
const juce::Colour background { 0xff0e1217 };
const juce::Colour textColour { 0xffeaefe9 };
const juce::Colour muted { 0xff828d85 };
const juce::Colour accent { 0xff7cf2c8 };
const juce::Colour tipDot { 0xfff5d54a };
// The flat colour expected where the line joining the step dots crosses the background: the accent
// at alpha 0x4c composited over the background.
const juce::Colour connector = background.overlaidWith (accent.withAlpha ((juce::uint8) 0x4c));

juce::Rectangle<int> contentBand (const TarrowinEditor& editor)
{
    // The band between a 46-pixel strip at the top and a 26-pixel strip at the bottom. jmax keeps
    // the height at zero for a window under 72 high. A 612-high window gives y 46 and height 540,
    // the area the banner test uses.
    return { 0, 46, editor.getWidth(), juce::jmax (0, editor.getHeight() - 46 - 26) };
}

// The window's own painting, without its children.
juce::Image paintOnly (TarrowinEditor& editor)
{
    // The image starts transparent and paint is called directly, so child components are never
    // drawn into it.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

void setFxMode (TarrowinProcessor& processor, int mode)
{
    // Mode 0 is what the tests below use to end matching, so the guide shows again.
    TarrowinProcessorTestAccess (processor).fxGainMatch().setMode (mode);
}

// Every pixel of the area for which the test holds, and their bounds.
struct Ink
{
    int count = 0;
    juce::Rectangle<int> bounds;
};

// The area is clipped to the image first, so an area partly or wholly outside it is allowed. An
// empty result has count 0 and default bounds.
Ink inkWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    Ink ink;
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                ++ink.count;
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // The first matching pixel replaces the default bounds rather than being united
                // with them.
                ink.bounds = ink.count == 1 ? pixel : ink.bounds.getUnion (pixel);
            }

    return ink;
}

bool notBackground (juce::Colour c)
{
    return ! sameColour (c, background, 2);
}

// Brighter than any antialiased pixel of muted text on the background can be.
bool brighterThanMuted (juce::Colour c)
{
    // Antialiased muted text blends toward the darker background, so none of its channels can rise
    // above muted's own. Any channel more than 8 above it (red above 0x8a, for instance) must come
    // from brighter ink.
    return c.getRed() > muted.getRed() + 8 || c.getGreen() > muted.getGreen() + 8 || c.getBlue() > muted.getBlue() + 8;
}

// Where text in the text colour (a light grey) has full coverage.
bool textInk (juce::Colour c)
{
    // The text colour (0xea, 0xef) passes. Muted (0x82, 0x8d) and the accent (red 0x7c) fail.
    return c.getRed() > 0xc0 && c.getGreen() > 0xc0;
}

// Where text in the accent (a mint green) is brighter than muted text could be.
bool accentInk (juce::Colour c)
{
    // The accent (green 0xf2, red 0x7c) passes. The text colour fails on red and muted fails on
    // green.
    return c.getGreen() > 0xb0 && c.getRed() < 0x90;
}

//==================================================================================================
// What the guide holds in one language, for the test's own account of where things go.
struct GuideTexts
{
    const char* name;
    int language;
    // These fonts must match the ones the guide paints with, or the heights worked out from them
    // will not line up with the render.
    juce::Font title;
    juce::Font body;
    const char* titleText;
    std::array<const char*, 3> steps;
    const char* tip;
    const char* footer;
    // Per step: the ink its highlights leave (none for a step without), and ink it must not have.
    std::array<std::pair<std::function<bool (juce::Colour)>, std::function<bool (juce::Colour)>>, 3> highlights;
};

std::vector<GuideTexts> guideCases()
{
    // In English, steps 1 and 2 highlight in the text colour and must show no accent, while step 3
    // highlights in the accent and must show no text colour. In Japanese, a null highlight becomes
    // an empty std::function, so no highlight is required, and any ink brighter than muted fails.
    return {
        { "english", 0, trw::ui::dinFont (22.0f, juce::Font::bold).withExtraKerningFactor (0.16f),
          trw::ui::dinFont (13.5f).withExtraKerningFactor (0.02f), "QUICK START GUIDE",
          { "Insert on your Inst track, then choose Inst above.",
            "Insert on your Vocal track, then choose Vocal above.",
            "Press MATCH TO INST to start measuring. Press STOP to finish \xe2\x80\x94 the Vocal volume is "
            "auto-adjusted to match the Inst loudness." },
          "When the VOCAL volume is inconsistent or the loudness of the INST varies, measuring each section "
          "separately can be more effective.",
          "No sidechain routing needed \xe2\x80\x94 instances link automatically.",
          { { { textInk, accentInk }, { textInk, accentInk }, { accentInk, textInk } } } },
        { "japanese", 1, trw::ui::japaneseBoldFont (26.0f).withExtraKerningFactor (0.08f),
          trw::ui::japaneseFont (18.5f).withExtraKerningFactor (0.03f), u8"クイックスタートガイド",
          { u8"Inst トラックに挿して、上部で「Inst」を選択。", u8"Vocal トラックに挿して、上部で「Vocal」を選択。",
            u8"MATCH TO INST を押すと計測が開始されます。STOP を押すと計測が終了し、VOCAL の音量が自動調整され、"
            u8"INST のラウドネスに一致します。" },
          u8"VOCALの音量にばらつきがある場合や、INSTのラウドネスが変化する場合は、セクションごとに分けて測定すると、"
          u8"より効果的です。",
          u8"サイドチェイン不要。インスタンスは自動でリンクします。",
          { { { nullptr, brighterThanMuted }, { nullptr, brighterThanMuted }, { nullptr, brighterThanMuted } } } },
    };
}

float bodyHeight (const char* text, const juce::Font& font, float width)
{
    // The height comes from the editor's own layoutGuideText, with fallback fonts applied. The
    // muted colour does not change it.
    return trw::editor::layoutGuideText (trw::ui::textWithFallback (juce::String::fromUTF8 (text), font, muted,
                                                                    juce::Justification::topLeft),
                                         width)
        .getHeight();
}

// The guide's column and the vertical places of its parts, worked out from its rules.
struct GuideGeometry
{
    float x0 = 0, width = 0, dotX = 0, title = 0, titleHeight = 0;
    std::array<float, 3> stepTop {}, stepHeight {}, stepDot {};
    float tipDot = 0, footerDot = 0;
};

GuideGeometry expectedGuide (const GuideTexts& texts, juce::Rectangle<int> area)
{
    GuideGeometry geometry;
    // The column is at most 520 wide and keeps 40 pixels clear on each side. For an area 960 wide
    // at x 0, the width is 520, x0 is 480 - 260 = 220 and dotX is 226.5.
    geometry.width = (float) juce::jmin (520, area.getWidth() - 80);
    geometry.x0 = (float) (area.getX() + area.getWidth() / 2) - geometry.width / 2.0f;
    geometry.dotX = geometry.x0 + 6.5f;

    juce::AttributedString title;
    title.append (juce::String::fromUTF8 (texts.titleText), texts.title, textColour);
    title.setJustification (juce::Justification::centred);
    title.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout titleLayout;
    titleLayout.createLayout (title, geometry.width);
    titleLayout.recalculateSize();
    geometry.titleHeight = titleLayout.getHeight();

    // Body text starts 28 pixels right of x0, leaving the strip for the dots, so it wraps at that
    // narrower width.
    const auto column = geometry.width - 28.0f;
    for (size_t i = 0; i < 3; ++i)
        geometry.stepHeight[i] = bodyHeight (texts.steps[i], texts.body, column);

    const auto tip = bodyHeight (texts.tip, texts.body, column);
    const auto footer = bodyHeight (texts.footer, texts.body, column);
    const auto steps = geometry.stepHeight[0] + geometry.stepHeight[1] + geometry.stepHeight[2];
    const auto total = geometry.titleHeight + 26.0f + steps + 66.0f + tip + 18.0f + footer;
    // The stacked block is centred 20 pixels above the area's middle but never starts less than 12
    // below its top. With area y 46, height 540 and a block 300 high, this gives 316 - 150 - 20 =
    // 146.
    geometry.title = juce::jmax ((float) (area.getY() + area.getHeight() / 2) - total / 2.0f - 20.0f,
                                 (float) (area.getY() + 12));

    // Each dot sits 0.6 of the body font's height below the top of its text, near the middle of
    // the first line.
    const auto lift = 0.6f * texts.body.getHeight();
    auto y = geometry.title + geometry.titleHeight + 26.0f;
    for (size_t i = 0; i < 3; ++i)
    {
        geometry.stepTop[i] = y;
        geometry.stepDot[i] = y + lift;
        y += geometry.stepHeight[i] + 22.0f;
    }

    // The tip starts a further 22 pixels below the gap that follows step 3.
    y += 22.0f;
    geometry.tipDot = y + lift;
    // The footer's dot sits below the tip by the tip's height plus 18.
    geometry.footerDot = y + tip + 18.0f + lift;
    return geometry;
}

// The 3 x 3 pixels round a dot's centre, all of which a 9-pixel dot covers fully.
testing::AssertionResult dotAt (const juce::Image& image, float x, float y, juce::Colour colour)
{
    // toInt casts each coordinate, which for these positive places drops the fraction. 226.5
    // becomes 226, the same column the tests get with std::floor.
    const auto centre = juce::Point<float> (x, y).toInt();
    const auto count = countPixels (image, juce::Rectangle<int> (3, 3).withCentre (centre), colour);
    if (count == 9)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << count << " of 9 pixels round " << centre.toString().toStdString()
                                       << " are " << uitest::hex (colour);
}

//==================================================================================================
// The banner's three boxes in an area, by its integer rules.
struct BannerBoxes
{
    juce::Rectangle<int> title, status, body;
};

BannerBoxes expectedBanner (juce::Rectangle<int> area)
{
    // The banner is at most 560 wide and always 170 high (44 + 38 + 88). The halved remainders use
    // int division, which cuts toward zero. For area (10,100,700,400) this gives left 10 + 40 + 30
    // = 80 and top 100 + 40 + 75 = 215. At height 81, (1 - 170) / 2 is -84, where a floor would
    // give -85.
    const auto bw = juce::jmin (560, area.getWidth() - 80);
    const auto left = area.getX() + 40 + (juce::jmax (area.getWidth() - 80, 0) - bw) / 2;
    const auto top = area.getY() + 40 + (juce::jmax (area.getHeight() - 80, 0) - 170) / 2;
    return { { left, top, bw, 44 }, { left, top + 44, bw, 38 }, { left, top + 82, bw, 88 } };
}

// The separate runs of rows of a box that hold ink: the lines of text drawn there.
int inkedLineCount (const juce::Image& image, juce::Rectangle<int> box)
{
    // A line is counted where an inked row follows a blank one, so two lines with no blank row
    // between them count as one.
    int lines = 0;
    auto previousInked = false;

    for (int y = box.getY(); y < box.getBottom(); ++y)
    {
        const auto inked = inkWhere (image, box.withY (y).withHeight (1), notBackground).count > 0;
        if (inked && ! previousInked)
            ++lines;
        previousInked = inked;
    }

    return lines;
}

// Scene, editors, open and render all come from the EditorTest fixture.
class QuickStartTest : public EditorTest
{
};

//==================================================================================================
TEST_F (QuickStartTest, GuideColumnDotsAndTextsFollowTheLanguage)
{
    // Editors and then the scene are cleared for each language, so each case starts from a fresh
    // processor and window.
    for (const auto& texts : guideCases())
    {
        SCOPED_TRACE (texts.name);
        editors.clear();
        scene.clear();
        auto& processor = scene.add (roleNone);
        // 0 selects English and 1 Japanese, matching the language field of guideCases.
        processor.tooltipLang.store (texts.language);
        auto& editor = open (processor);

        const auto image = render (*editor);
        writePng (image, renders, juce::String ("quickstart-guide-") + texts.name + ".png");

        const auto area = contentBand (*editor);
        const auto geometry = expectedGuide (texts, area);
        const auto x = geometry.dotX;
        // The connector is probed on the pixel column that holds the dot centre.
        const auto column = (int) std::floor (x);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE (dotAt (image, x, geometry.stepDot[i], accent)) << "step " << i + 1;

        EXPECT_TRUE (dotAt (image, x, geometry.tipDot, tipDot)) << "tip";
        EXPECT_TRUE (dotAt (image, x, geometry.footerDot, tipDot)) << "footer line";

        // The connector joins the step dots and nothing else.
        const auto midway = [&] (float a, float b) { return pixelAt (image, { column, juce::roundToInt ((a + b) / 2.0f) }); };
        // Halfway between two step dots, the pixel must be the composited connector colour, give
        // or take 2.
        EXPECT_TRUE (uitest::near (midway (geometry.stepDot[0], geometry.stepDot[1]), connector, 2));
        EXPECT_TRUE (uitest::near (midway (geometry.stepDot[1], geometry.stepDot[2]), connector, 2));
        // No line leaves the last step, and none joins the tip to the footer line.
        EXPECT_TRUE (uitest::near (midway (geometry.stepDot[2], geometry.tipDot), background, 0));
        EXPECT_TRUE (uitest::near (midway (geometry.tipDot, geometry.footerDot), background, 0));
        // Seven pixels past the outer step dots, beyond a 9-pixel dot's reach, the column must be
        // bare, so the line stops at the dots.
        EXPECT_TRUE (uitest::near (pixelAt (image, { column, juce::roundToInt (geometry.stepDot[0] - 7.0f) }), background, 0));
        EXPECT_TRUE (uitest::near (pixelAt (image, { column, juce::roundToInt (geometry.stepDot[2] + 7.0f) }), background, 0));

        // The title, in the text colour, centred on the column.
        const auto titleBox = juce::Rectangle<float> (geometry.x0, geometry.title, geometry.width, geometry.titleHeight)
                                  .getSmallestIntegerContainer();
        const auto title = inkWhere (image, titleBox, textInk);
        EXPECT_GT (title.count, 100);
        // The title's ink must be centred on the band within 3 pixels, whatever its wrapping.
        EXPECT_NEAR (title.bounds.getCentreX(), area.getCentreX(), 3);

        // Each step: drawn glyphs (some ink, mostly background), with the highlights of its
        // language and nothing left of the text column but the dot.
        const auto textLeft = juce::roundToInt (geometry.x0 + 28.0f);
        const auto textRight = juce::roundToInt (geometry.x0 + geometry.width);
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE ("step " + std::to_string (i + 1));
            const auto top = juce::roundToInt (geometry.stepTop[i]);
            const auto rows = juce::Rectangle<int>::leftTopRightBottom (textLeft, top, textRight,
                                                                        juce::roundToInt (geometry.stepTop[i]
                                                                                          + geometry.stepHeight[i]));
            const auto size = rows.getWidth() * rows.getHeight();
            const auto ink = inkWhere (image, rows, notBackground).count;
            // Between a fortieth and a half of the step's box must be ink: enough for drawn
            // glyphs, but not a filled block.
            EXPECT_GT (ink, size / 40);
            EXPECT_LT (ink, size / 2);
            const auto& [highlight, foreign] = texts.highlights[i];
            if (highlight)
            {
                EXPECT_GT (inkWhere (image, rows, highlight).count, 4);
            }
            // A step may never show the other language's kind of ink. In Japanese this means every
            // step is muted.
            EXPECT_EQ (inkWhere (image, rows, foreign).count, 0);

            // The gutter starts 6 pixels right of the dot centre, clear of the dot, and stops one
            // pixel before the text.
            const auto gutter = juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (x + 6.0f), rows.getY(),
                                                                          textLeft - 1, rows.getBottom());
            EXPECT_EQ (inkWhere (image, gutter, notBackground).count, 0);
        }
    }
}

// The same editor is painted twice without reopening, so the second paint shows whether the
// language is read at paint time.
TEST_F (QuickStartTest, GuideFollowsALanguageChangeAtTheNextPaint)
{
    auto& processor = scene.add (roleNone);
    processor.tooltipLang.store (0);
    auto& editor = open (processor);
    const auto english = paintOnly (*editor);

    processor.tooltipLang.store (1);
    const auto japanese = paintOnly (*editor);

    const auto area = contentBand (*editor);
    const auto cases = guideCases();
    const auto before = expectedGuide (cases[0], area);
    const auto after = expectedGuide (cases[1], area);
    EXPECT_TRUE (dotAt (english, before.dotX, before.stepDot[0], accent));
    EXPECT_TRUE (dotAt (japanese, after.dotX, after.stepDot[0], accent));
    // Japanese uses larger fonts, so its first dot lands on another row. A dot found at each
    // expected row therefore shows that each paint used its own language.
    EXPECT_NE (juce::roundToInt (before.stepDot[0]), juce::roundToInt (after.stepDot[0]));
}

// The banner's texts in each language, over the content band of a full-size window.
TEST_F (QuickStartTest, BannerDrawsTitleStatusAndThreeBodyLinesInTheirBoxes)
{
    struct Case
    {
        const char* name;
        bool japanese;
        int status;
    };

    // The content band of a 960 x 612 window.
    const juce::Rectangle<int> area (0, 46, 960, 540);
    const auto boxes = expectedBanner (area);

    for (const auto& c : { Case { "english-sending", false, 1 }, Case { "japanese-auto", true, 8 },
                           Case { "english-measuring", false, 14 }, Case { "japanese-unknown", true, 99 } })
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, 960, 612, true);
        {
            juce::Graphics g (image);
            g.fillAll (background);
            // The banner painter is static and is called on a bare image, so no editor or
            // processor is needed.
            TarrowinEditor::paintFxGainMatchBanner (g, area, c.japanese, c.status);
        }
        writePng (image, renders, juce::String ("quickstart-banner-") + c.name + ".png");

        // Title and status in the accent, each inside its own box and centred there.
        const auto titleInk = inkWhere (image, boxes.title, accentInk);
        const auto statusInk = inkWhere (image, boxes.status, accentInk);
        EXPECT_GT (titleInk.count, 100);
        EXPECT_GT (statusInk.count, 20);
        EXPECT_NEAR (titleInk.bounds.getCentreX(), boxes.title.getCentreX(), 2);
        EXPECT_NEAR (titleInk.bounds.getCentreY(), boxes.title.getCentreY(), 3);
        EXPECT_NEAR (statusInk.bounds.getCentreX(), boxes.status.getCentreX(), 2);
        EXPECT_NEAR (statusInk.bounds.getCentreY(), boxes.status.getCentreY(), 3);

        // The body: three muted lines of glyphs in its box.
        EXPECT_EQ (inkedLineCount (image, boxes.body), 3);
        // The body must be muted: no pixel may be brighter than muted text can be.
        EXPECT_EQ (inkWhere (image, boxes.body, brighterThanMuted).count, 0);
        const auto body = inkWhere (image, boxes.body, notBackground);
        // Between a fiftieth and a quarter of the body box must be ink.
        EXPECT_GT (body.count, boxes.body.getWidth() * boxes.body.getHeight() / 50);
        EXPECT_LT (body.count, boxes.body.getWidth() * boxes.body.getHeight() / 4);

        // Nothing else.
        const auto everything = inkWhere (image, image.getBounds(), notBackground);
        // The status box lies between the title and the body, so their union covers all three
        // boxes.
        const auto banner = boxes.title.getUnion (boxes.body);
        EXPECT_TRUE (banner.contains (everything.bounds)) << text (everything.bounds) << " in " << text (banner);
    }

    // The status line is the engine's text: an unknown code reads as "OFF", which is narrower
    // than "MEASURING / HOLD".
    const auto statusWidth = [&] (int status)
    {
        juce::Image image (juce::Image::ARGB, 960, 612, true);
        juce::Graphics g (image);
        g.fillAll (background);
        TarrowinEditor::paintFxGainMatchBanner (g, area, false, status);
        return inkWhere (image, boxes.status, accentInk).bounds.getWidth();
    };
    EXPECT_EQ (statusWidth (99), statusWidth (0));
    // The status widths are measured in English only, so the font stays the same across codes.
    EXPECT_GT (statusWidth (14), 2 * statusWidth (0));
}

// Waits for the processor to hand its FX Gain Match engine to the window.
TEST_F (QuickStartTest, BannerReplacesTheGuideWhileTheInstanceMatchesFxGain)
{
    // The two modes are combined as bit flags, so each alone and both together are checked.
    for (const auto mode : { trw::fx::modeBefore, trw::fx::modeAfter, trw::fx::modeBefore | trw::fx::modeAfter })
    {
        SCOPED_TRACE (mode);
        editors.clear();
        scene.clear();
        auto& processor = scene.add (roleNone);
        processor.tooltipLang.store (0);
        setFxMode (processor, mode);
        scene.run (4);
        auto& editor = open (processor);

        const auto image = render (*editor);
        const auto area = contentBand (*editor);
        EXPECT_GT (inkWhere (image, expectedBanner (area).title, accentInk).count, 100);
        // No tip-dot colour anywhere in the band means the guide is absent.
        EXPECT_EQ (countPixels (image, area, tipDot), 0);

        setFxMode (processor, 0);
        // Ending matching brings the guide back on the next render, without reopening the window.
        EXPECT_GT (countPixels (render (*editor), area, tipDot), 0);
    }
}

TEST_F (QuickStartTest, BannerBoxesFollowTheArea)
{
    // The image is taller than any test area, so a block moved above a low area still lands inside
    // it.
    const auto paintInto = [] (juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::ARGB, 1000, 400, true);
        juce::Graphics g (image);
        g.fillAll (background);
        TarrowinEditor::paintFxGainMatchBanner (g, area, false, 1);
        return image;
    };

    // A low area moves the block up, to 45 pixels above the area at 80 high and below; a narrow
    // one narrows the boxes round the same centre.
    for (const auto area : { juce::Rectangle<int> (10, 100, 700, 400), juce::Rectangle<int> (10, 100, 700, 60),
                             juce::Rectangle<int> (30, 100, 320, 200), juce::Rectangle<int> (0, 100, 900, 81) })
    {
        SCOPED_TRACE (text (area));
        const auto image = paintInto (area);
        const auto boxes = expectedBanner (area);
        const auto titleInk = inkWhere (image, boxes.title, accentInk);
        const auto statusInk = inkWhere (image, boxes.status, accentInk);
        EXPECT_GT (titleInk.count, 100);
        EXPECT_GT (statusInk.count, 20);
        EXPECT_NEAR (titleInk.bounds.getCentreX(), boxes.title.getCentreX(), 2);
        EXPECT_NEAR (titleInk.bounds.getCentreY(), boxes.title.getCentreY(), 3);
        EXPECT_NEAR (statusInk.bounds.getCentreY(), boxes.status.getCentreY(), 3);

        const auto accentEverywhere = inkWhere (image, image.getBounds(), accentInk);
        // The accent may appear only in the title and status boxes.
        EXPECT_TRUE (boxes.title.getUnion (boxes.status).contains (accentEverywhere.bounds))
            << text (accentEverywhere.bounds);
    }

    // With the box width unchanged the title's ink moves with the box, pixel for pixel: the
    // halved remainders are cut toward zero, which a floored or rounded division would not match.
    const juce::Rectangle<int> reference (10, 100, 700, 400);
    const auto referenceInk = inkWhere (paintInto (reference), expectedBanner (reference).title, accentInk).bounds;
    for (const auto area : { reference.withHeight (60), reference.withHeight (80), reference.withHeight (81),
                             reference.withHeight (82), reference.withHeight (83), reference.withWidth (701),
                             reference.withWidth (702), reference.withWidth (703) })
    {
        SCOPED_TRACE (text (area));
        // The shift the integer rules predict for this area, relative to the reference area.
        const auto shift = expectedBanner (area).title.getPosition() - expectedBanner (reference).title.getPosition();
        const auto ink = inkWhere (paintInto (area), expectedBanner (area).title, accentInk).bounds;
        // The ink must match exactly, so a box that is one pixel off fails.
        EXPECT_EQ (ink, referenceInk.translated (shift.x, shift.y)) << text (ink) << " vs " << text (referenceInk);
    }
}

TEST_F (QuickStartTest, AnInstanceWithARoleShowsNeitherGuideNorBanner)
{
    // Both roles are added to one scene and checked in turn.
    auto& inst = scene.add (roleInst);
    auto& vocal = scene.add (roleVocal);

    for (auto* processor : { &inst, &vocal })
    {
        SCOPED_TRACE (processor->getRoleValue());
        processor->tooltipLang.store (0);
        auto& editor = open (*processor);

        // The window is painted with matching off and then on, since a role must hide both the
        // guide and the banner either way.
        setFxMode (*processor, 0);
        const auto unused = paintOnly (*editor);
        setFxMode (*processor, trw::fx::modeBefore);
        const auto inUse = paintOnly (*editor);

        const auto area = contentBand (*editor);
        const auto guide = expectedGuide (guideCases()[0], area);
        const auto banner = expectedBanner (area);

        for (const auto* image : { &unused, &inUse })
        {
            EXPECT_EQ (countPixels (*image, area, tipDot), 0);
            // No accent dot where the English guide would put its first step.
            EXPECT_FALSE (dotAt (*image, guide.dotX, guide.stepDot[0], accent));
            EXPECT_EQ (inkWhere (*image, banner.title, accentInk).count, 0);
        }

        const auto full = render (*editor);
        writePng (full, renders, juce::String ("quickstart-none-role-") + juce::String (processor->getRoleValue()) + ".png");
        // The mode is reset so the next processor's case starts with matching off.
        setFxMode (*processor, 0);
    }
}
} // namespace
