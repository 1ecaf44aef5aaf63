/*
 * Tests the app's look-and-feel classes by painting buttons, sliders, menu items, tooltips and
 * call-out boxes into offscreen ARGB images, then checking exact pixel colours, where ink lands
 * and how bright it is. Layout results such as tooltip bounds, slider areas, menu item sizes and
 * font heights are also compared with expected numbers. Helpers in the anonymous namespace do the
 * pixel work: renderButton and renderBackground paint a TextButton over black through a
 * look-and-feel, and the measuring helpers read the result. Each case adds its render to a Sheet,
 * which stacks them and saves one enlarged PNG per test through saveRender. TestButton and
 * TestSlider attach a look-and-feel when built and detach it when destroyed, so each is declared
 * after the look-and-feel it borrows.
 */
#include "ui/UiTestSupport.h"
#include "ui/panels/RangeEditPopup.h"
#include "ui/widgets/ABToggleLF.h"
#include "ui/widgets/BellLookAndFeel.h"
#include "ui/widgets/ChartTabLF.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/LangToggleLF.h"
#include "ui/widgets/LinkAllLF.h"
#include "ui/widgets/OffsetSlider.h"
#include "ui/widgets/OffsetSliderLF.h"
#include "ui/widgets/OffsetTargetButtonLF.h"
#include "ui/widgets/RoleTabLF.h"
#include "ui/widgets/SectionCellLF.h"
#include "ui/widgets/SettingsMenuLF.h"
#include "ui/widgets/SquareCallOutBoxLF.h"
#include "ui/widgets/TitleBtnLF.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

// The look-and-feels are checked on offscreen renders: faces by their exact colours, texts by
// where their ink lands and how bright it is. Every render is also written as a PNG to look at.

namespace
{
// Opaque theme colours in packed ARGB form. Tests compare rendered pixels with them as hex
// strings, so a failure prints both colours in full.
constexpr juce::uint32 accent = 0xff7cf2c8;
constexpr juce::uint32 text = 0xffeaefe9;
constexpr juce::uint32 muted = 0xff7e7f83;
constexpr juce::uint32 field = 0xff171c22;
constexpr juce::uint32 border = 0xff242b26;
constexpr juce::uint32 black = 0xff000000;

// Builds the string from UTF-8 bytes, so captions holding multi-byte sequences decode as UTF-8 and
// are not read through the plain char constructor.
juce::String utf8 (const char* s)
{
    return juce::String (juce::CharPointer_UTF8 (s));
}

// Formats an ARGB value as exactly eight hex digits, padding short results with leading zeros, so
// a fully transparent pixel prints as 00000000 and compares equal to hex (0u).
std::string hex (juce::uint32 argb)
{
    return juce::String::toHexString ((int) argb).paddedLeft ('0', 8).toStdString();
}

// Reads one pixel as a packed ARGB value, so exact colour comparisons need no tolerance.
juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// The colour a colour with alpha gives drawn over an opaque one, as the renderer blends.
juce::Colour over (juce::uint32 below, juce::uint32 above)
{
    // As a worked case, over (black, 0x1f7cf2c8) keeps about 31 / 255 of each accent channel, so a
    // red of 0x7c becomes about 0x0f.
    return juce::Colour (below).overlaidWith (juce::Colour (above));
}

// Compares all four channels, alpha included, each within the tolerance. It is used where
// anti-aliasing, blending or premultiplied storage can shift a channel by a step or two.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Sums the three colour channels, giving 0 to 765 and ignoring alpha. It only orders or bounds
// colours, as in thresholds such as 3 * 0x70.
int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

// Scans row by row and keeps the pixel with the largest channel sum. Starting from black means an
// empty or all-black area returns black, and on a tie the first pixel found is kept.
juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best (black);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (brightness (image.getPixelAt (x, y)) > brightness (best))
                best = image.getPixelAt (x, y);
    return best;
}

// Counts the pixels of the area for which the predicate holds; an empty area gives zero.
int countIn (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// The first and last column holding a pixel that differs from the background, if any.
std::optional<juce::Range<int>> inkColumns (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 background)
{
    std::optional<juce::Range<int>> columns;
    // Scans column by column and leaves each column at its first differing pixel, so the result
    // runs from the leftmost to the rightmost inked column, and background columns between them do
    // not split it. The end is exclusive: ink only in column 10 gives the range 10 to 11.
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (argbAt (image, x, y) != background)
            {
                columns = columns ? columns->getUnionWith ({ x, x + 1 }) : juce::Range<int> (x, x + 1);
                break;
            }
    return columns;
}

// Counts the pixels of the area whose exact ARGB values differ between the two renders; both
// images must cover the area. Zero means the renders are identical there.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += argbAt (a, x, y) != argbAt (b, x, y) ? 1 : 0;
    return count;
}

// Anti-aliased text rarely covers a pixel fully. Its ink is right when every pixel that differs
// from the background is a blend of the background toward the colour, and the densest one gets
// most of the way there.
testing::AssertionResult inkIsColour (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 background,
                                      juce::uint32 colour, float minimumCoverage = 0.6f)
{
    const juce::Colour from (background), to (colour);
    const auto channels = [] (juce::Colour c) { return std::array<int, 3> { c.getRed(), c.getGreen(), c.getBlue() }; };
    const auto b = channels (from), c = channels (to);

    // Picks the channel on which the target colour differs most from the background, so the blend
    // fraction is read on the widest span. From field 0xff171c22 toward text 0xffeaefe9, the spans
    // are 211, 211 and 199; the strict comparison keeps red, the first of the tie.
    size_t strongest = 0;
    for (size_t i = 1; i < 3; ++i)
        if (std::abs (c[i] - b[i]) > std::abs (c[strongest] - b[strongest]))
            strongest = i;

    float densest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getARGB() == background)
                continue;

            const auto p = channels (pixel);
            // t is how far this pixel has moved from the background toward the colour on that
            // channel, 0 at the background and 1 at the full colour. For example, red 128 on the
            // field gives (128 - 23) / 211, about 0.5.
            const auto t = (float) (p[strongest] - b[strongest]) / (float) (c[strongest] - b[strongest]);
            // Every channel must lie within 4 of the straight blend at that t. A pixel tinted by
            // any other colour fails at once, naming its position and its colour.
            for (size_t i = 0; i < 3; ++i)
                if (std::abs ((float) p[i] - ((float) b[i] + t * (float) (c[i] - b[i]))) > 4.0f)
                    return testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << hex (pixel.getARGB())
                                                       << ", not a blend toward " << hex (colour);
            // The largest t seen is compared with minimumCoverage after the scan. An area with no
            // ink leaves it at 0 and so fails.
            densest = juce::jmax (densest, t);
        }

    if (densest < minimumCoverage)
        return testing::AssertionFailure() << "ink reaches only " << densest << " of " << hex (colour);

    return testing::AssertionSuccess();
}

// How many pixels of a row a colour covers, from each pixel's blend between background and colour.
float coverageOfRow (const juce::Image& image, int row, juce::uint32 background, juce::uint32 colour)
{
    // Reads only the green channel, which is the widest span from black to accent (0x00 to 0xf2),
    // so each pixel adds its own fraction of full coverage. A row covered fully for 10 px and half
    // at each end sums to 11.
    const auto from = (float) juce::Colour (background).getGreen();
    const auto to = (float) juce::Colour (colour).getGreen();
    float sum = 0.0f;
    for (int x = 0; x < image.getWidth(); ++x)
        sum += ((float) image.getPixelAt (x, row).getGreen() - from) / (to - from);
    return sum;
}

// Renders are small: they are written three times enlarged, pixel for pixel, to look at.
void saveRender (const juce::Image& image, const juce::String& name)
{
    // The inner scope ends the Graphics before the PNG is written, so all drawing reaches the
    // enlarged image first. Low resampling quality keeps each source pixel a hard-edged 3 x 3
    // block.
    constexpr int scale = 3;
    juce::Image large (juce::Image::ARGB, image.getWidth() * scale, image.getHeight() * scale, true);
    {
        juce::Graphics g (large);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) scale));
    }

    uitest::writePng (large, uitest::renderFile (name + ".png"));
}

// Several renders one below the other on one sheet, with a gap between them.
class Sheet
{
public:
    // Stores the render; the sheet lists renders top to bottom in the order they were added.
    void add (const juce::Image& image) { images.push_back (image); }

    void save (const juce::String& name) const
    {
        // The height starts with one gap above the first image, and each image adds its own height
        // plus a gap below it. The width is the widest image, with a gap on each side added when
        // the sheet is made. Two 28 px renders give 4 + 32 + 32 = 68 rows.
        int width = 0, height = gap;
        for (const auto& image : images)
        {
            width = juce::jmax (width, image.getWidth());
            height += image.getHeight() + gap;
        }

        juce::Image sheet (juce::Image::ARGB, width + 2 * gap, height, true);
        {
            juce::Graphics g (sheet);
            // The mid-grey backdrop sets the black-backed button renders apart from the gaps, and
            // it shows through the transparent parts of slider renders.
            g.fillAll (juce::Colour (0xff404040));
            int y = gap;
            for (const auto& image : images)
            {
                g.drawImageAt (image, gap, y);
                y += image.getHeight() + gap;
            }
        }
        // An empty sheet still saves, as an 8 x 4 grey image.
        saveRender (sheet, name);
    }

private:
    static constexpr int gap = 4;
    std::vector<juce::Image> images;
};

// A button's face and text drawn by a look-and-feel as its paint would, with the given mouse flags.
juce::Image renderButton (FlatLookAndFeel& lf, juce::TextButton& button, bool isOver, bool isDown)
{
    // Paints over opaque black so face colours and their blends can be predicted exactly. The
    // background call gets the button's own buttonColourId, so a colour set with setColour reaches
    // the look-and-feel. The text is drawn second, on top of the face.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (black));
    lf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), isOver, isDown);
    lf.drawButtonText (g, button, isOver, isDown);
    return image;
}

// Same as renderButton but without the text pass. Faces and underlines can be read without glyphs,
// and text can be found as the pixels where the two renders differ.
juce::Image renderBackground (FlatLookAndFeel& lf, juce::TextButton& button, bool isOver, bool isDown)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (black));
    lf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), isOver, isDown);
    return image;
}

// A button that lends itself to a look-and-feel and takes it back when it goes.
struct TestButton
{
    // The button is never added to a parent, so nothing paints it except the explicit render
    // calls. Its toggle state is set without sending a notification.
    TestButton (FlatLookAndFeel& lf, const juce::String& caption, int width, int height, bool toggled = false)
    {
        button.setButtonText (caption);
        button.setSize (width, height);
        button.setLookAndFeel (&lf);
        button.setToggleState (toggled, juce::dontSendNotification);
    }

    // A JUCE look-and-feel must not be destroyed while a component still uses it. Detaching here,
    // and declaring each TestButton after its look-and-feel, makes the button let go first.
    ~TestButton() { button.setLookAndFeel (nullptr); }

    juce::TextButton button;
};

const char* stateName (bool toggled, bool isOver, bool isDown)
{
    // A toggled state reports only whether it is down and ignores hover. Otherwise down wins over
    // hover, so not toggled, over and down reads "down". It is used only for trace messages.
    return toggled ? (isDown ? "toggled down" : "toggled") : isDown ? "down" : isOver ? "over" : "normal";
}
} // namespace

//==============================================================================
TEST (FlatLookAndFeel, ButtonFaceFollowsStateAndOwnColour)
{
    // When ownColour is present it is set as the button's buttonColourId. expected is the centre
    // pixel at 30, 14 of a 60 x 28 button, clear of its empty caption.
    struct Case
    {
        std::optional<juce::uint32> ownColour;
        bool toggled;
        bool over;
        bool down;
        juce::uint32 expected;
    };

    // 0xff806040 pressed: 128 / 1.15 = 111, 96 / 1.15 = 83, 64 / 1.15 = 55; hovered: 255 - 127 / 1.15 = 144, ...
    const std::vector<Case> cases {
        { {}, false, false, false, 0xff2a322c },         { {}, false, true, false, 0xff343d36 },
        { {}, false, true, true, 0xff1c211d },           { {}, false, false, true, 0xff1c211d },
        { {}, true, false, false, accent },              { {}, true, true, true, accent },
        { 0xff806040, false, false, false, 0xff806040 }, { 0xff806040, false, false, true, 0xff6f5337 },
        { 0xff806040, false, true, false, 0xff907458 },  { 0xff806040, true, false, false, 0xff806040 },
        { 0xff806040, true, true, true, 0xff806040 },
    };

    FlatLookAndFeel lf;
    Sheet sheet;

    // Toggled cases expect the accent with the default colour and the own colour unchanged,
    // whatever the mouse flags, so the toggle state overrides hover and press in both.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.ownColour ? "own colour " : "default ") << stateName (c.toggled, c.over, c.down));
        // A fresh button for each case, so a colour set for one case does not carry into the next.
        TestButton b (lf, {}, 60, 28, c.toggled);
        if (c.ownColour)
            b.button.setColour (juce::TextButton::buttonColourId, juce::Colour (*c.ownColour));

        const auto image = renderButton (lf, b.button, c.over, c.down);
        sheet.add (image);
        // Compared as hex strings so a failure names both colours in full.
        EXPECT_EQ (hex (argbAt (image, 30, 14)), hex (c.expected));
    }

    // Saved once after every case, so one PNG shows all states in case order.
    sheet.save ("flat-button-faces");
}

TEST (FlatLookAndFeel, TextButtonFontScalesWithHeight)
{
    struct Case
    {
        int buttonHeight;
        float expectedHeight;
    };

    FlatLookAndFeel lf;
    juce::TextButton button ("OK");

    // The expected heights fit 0.6 of the button height capped at 15: 40 would give 24 and is
    // capped, 25 gives exactly 15, 20 gives 12 and 10 gives 6.
    for (const auto& c : std::vector<Case> { { 40, 15.0f }, { 25, 15.0f }, { 20, 12.0f }, { 10, 6.0f } })
    {
        SCOPED_TRACE (testing::Message() << "button height " << c.buttonHeight);
        const auto font = lf.getTextButtonFont (button, c.buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), c.expectedHeight);
        // ASSERT ends the case before the typeface is used when it is null, so the name and style
        // checks never read through a null pointer.
        ASSERT_NE (font.getTypefacePtr(), nullptr);
        EXPECT_EQ (font.getTypefacePtr()->getName(), "JetBrains Mono");
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Bold");
    }
}

TEST (FlatLookAndFeel, TooltipBoxOpensBesideTheMouse)
{
    FlatLookAndFeel lf;
    const juce::String tip ("Tip");

    // The box's height for a one-line tip, from a placement that cannot be constrained.
    const auto h = lf.getTooltipBounds (tip, { 100, 100 }, { 0, 0, 1200, 800 }).getHeight();
    // Every expected rectangle below is written in terms of h, so the cases hold for any one-line
    // tooltip height over 20 px.
    ASSERT_GT (h, 20);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> parent;
        juce::Point<int> mouse;
        juce::Rectangle<int> expected;
    };

    // The expected boxes start 6 px below the mouse. In the right half of the parent the box ends
    // 12 px left of the mouse (800 - 12 - 392 = 396); otherwise it starts 24 px right of it (400 +
    // 24 = 424), and the exact centre counts as left. A 300 px parent gives a 288 px box, 6 px in
    // from each side, whichever half the mouse is in.
    const std::vector<Case> cases {
        { "right half: left of the mouse", { 0, 0, 1200, 800 }, { 800, 100 }, { 396, 106, 392, h } },
        { "left half: right of the mouse", { 0, 0, 1200, 800 }, { 400, 100 }, { 424, 106, 392, h } },
        { "on the centre: right of the mouse", { 0, 0, 1200, 800 }, { 600, 100 }, { 624, 106, 392, h } },
        { "300 px parent, right half", { 0, 0, 300, 400 }, { 280, 100 }, { 6, 106, 288, h } },
        { "300 px parent, left half", { 0, 0, 300, 400 }, { 20, 100 }, { 6, 106, 288, h } },
        { "parent narrower than 37 px", { 0, 0, 30, 800 }, { 10, 100 }, { 6, 106, 25, h } },
        { "room below, just", { 0, 0, 1200, 800 }, { 400, 800 - h - 36 }, { 424, 800 - h - 30, 392, h } },
        { "no room below: above", { 0, 0, 1200, 800 }, { 400, 800 - h - 35 }, { 424, 800 - 2 * h - 41, 392, h } },
        { "room neither side: below", { 0, 0, 1200, 2 * h + 40 }, { 400, h + 5 }, { 424, h + 11, 392, h } },
        { "offset parent", { 100, 50, 1000, 800 }, { 700, 60 }, { 296, 66, 392, h } },
    };

    // Vertically, at mouse y 800 - h - 36 the box ends at 770, 30 px above the parent's bottom,
    // and stays below. One pixel lower it would end at 771, so it goes above, ending 6 px over the
    // mouse. In a 2h + 40 parent, above would start at y -1, so it stays below. The halves come
    // from the parent's own centre: in a parent starting at x 100 and 1000 px wide, mouse x 700 is
    // right of 600.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (lf.getTooltipBounds (tip, c.mouse, c.parent), c.expected);
    }
}

TEST (LinkAllLF, DrawsAsTheThemeButton)
{
    FlatLookAndFeel flat;
    LinkAllLF linkAll;
    Sheet sheet;

    // Both buttons are hovered and share caption, size and toggle state, so the FlatLookAndFeel
    // render is the reference and any differing pixel fails.
    for (const bool toggled : { false, true })
    {
        SCOPED_TRACE (toggled ? "toggled" : "off");
        TestButton a (flat, "LINK ALL", 90, 26, toggled);
        TestButton b (linkAll, "LINK ALL", 90, 26, toggled);
        const auto expected = renderButton (flat, a.button, true, false);
        const auto actual = renderButton (linkAll, b.button, true, false);
        sheet.add (actual);

        // Comparing with the face alone first proves the caption is drawn at all, so the identity
        // check cannot pass with text missing from both renders.
        EXPECT_GT (differingPixels (actual, renderBackground (linkAll, b.button, true, false), actual.getBounds()), 20)
            << "its text is drawn";
        EXPECT_EQ (differingPixels (actual, expected, actual.getBounds()), 0);
    }

    sheet.save ("link-all");
}

//==============================================================================
TEST (SectionCellLF, FaceFollowsStateAndOwnColour)
{
    struct Case
    {
        std::optional<juce::uint32> ownColour;
        bool toggled;
        bool over;
        bool down;
        juce::uint32 expected;
    };

    // Default faces differ from FlatLookAndFeel's, while the own-colour cases expect the same
    // darkened and brightened values (0xff6f5337 and 0xff907458) as FlatLookAndFeel.
    const std::vector<Case> cases {
        { {}, false, false, false, 0xff1e241f },         { {}, false, true, false, 0xff3b403c },
        { {}, false, true, true, 0xff1a1f1a },           { {}, true, false, false, accent },
        { {}, true, true, true, accent },                { 0xff806040, false, false, true, 0xff6f5337 },
        { 0xff806040, false, true, false, 0xff907458 },  { 0xff806040, true, false, false, 0xff806040 },
    };

    SectionCellLF lf;
    Sheet sheet;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.ownColour ? "own colour " : "default ") << stateName (c.toggled, c.over, c.down));
        // A 26 x 22 cell with a one-letter caption; the expected face is read at 4, 4 from the
        // textless render.
        TestButton b (lf, "C", 26, 22, c.toggled);
        if (c.ownColour)
            b.button.setColour (juce::TextButton::buttonColourId, juce::Colour (*c.ownColour));

        sheet.add (renderButton (lf, b.button, c.over, c.down));
        // A corner of the face, clear of the letter and of the rounded outline.
        EXPECT_EQ (hex (argbAt (renderBackground (lf, b.button, c.over, c.down), 4, 4)), hex (c.expected));
    }

    sheet.save ("section-cells");
}

//==============================================================================
TEST (RoleTabAndLangToggleLF, UnderlineOnlyWhenToggledAtTheTextWidth)
{
    RoleTabLF roleTab;
    LangToggleLF langToggle;

    // rise is how far above the bottom edge the underline's top row lies. font is the font each
    // look-and-feel is expected to draw the caption with; it predicts the bar's length.
    struct Case
    {
        const char* name;
        FlatLookAndFeel& lf;
        juce::Font font;
        int rise;
        const char* caption;
        int width;
        bool toggled;
    };

    // These fonts must match what the look-and-feels draw with, since the bar lengths are derived
    // from their string widths.
    const auto roleFont = trw::ui::dinFont (15.0f, juce::Font::bold).withExtraKerningFactor (0.07f);
    const auto langFont = trw::ui::dinFont (13.5f);

    // The narrow cases make the caption wider than the button, so the bar is capped at the button
    // width less 4 and no longer follows the text.
    const std::vector<Case> cases {
        { "role tab", roleTab, roleFont, 7, "INST", 100, true },
        { "role tab, not toggled", roleTab, roleFont, 7, "INST", 100, false },
        { "role tab, text wider than the tab", roleTab, roleFont, 7, "VOCAL NAME", 40, true },
        { "role tab, Japanese", roleTab, trw::ui::japaneseBoldFont (18.0f), 7, "\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab", 100, true },
        { "language", langToggle, langFont, 4, "EN", 40, true },
        { "language, not toggled", langToggle, langFont, 4, "EN", 40, false },
        { "language, text wider than the button", langToggle, langFont, 4, "ENGLISH", 30, true },
    };

    constexpr int height = 30;
    Sheet sheet;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto caption = utf8 (c.caption);
        TestButton b (c.lf, caption, c.width, height, c.toggled);
        sheet.add (renderButton (c.lf, b.button, false, false));
        // The face-only render holds nothing but the underline, so on an untoggled button not one
        // pixel may leave black.
        const auto image = renderBackground (c.lf, b.button, false, false);

        const auto drawnPixels = countIn (image, image.getBounds(), [] (juce::Colour p) { return p.getARGB() != black; });
        if (! c.toggled)
        {
            EXPECT_EQ (drawnPixels, 0);
            continue;
        }

        // The bar is 2 px high, on whole rows: rise above the bottom edge.
        const auto top = height - c.rise;
        EXPECT_EQ (hex (argbAt (image, c.width / 2, top)), hex (accent));
        EXPECT_EQ (hex (argbAt (image, c.width / 2, top + 1)), hex (accent));
        EXPECT_EQ (hex (argbAt (image, c.width / 2, top - 1)), hex (black));
        EXPECT_EQ (hex (argbAt (image, c.width / 2, top + 2)), hex (black));

        // Its rounded ends take a little under half a pixel from each row.
        const auto bar = juce::jmin ((float) c.width - 4.0f, c.font.getStringWidthFloat (caption) + 2.0f);
        EXPECT_NEAR (coverageOfRow (image, top, black, accent), bar - 0.43f, 0.3f);
        EXPECT_NEAR (coverageOfRow (image, top + 1, black, accent), bar - 0.43f, 0.3f);
        // The first and last ink columns must average to the button's centre within a pixel, so
        // the bar is centred even when it is capped.
        const auto columns = inkColumns (image, image.getBounds(), black);
        ASSERT_TRUE (columns.has_value());
        EXPECT_NEAR ((float) (columns->getStart() + columns->getEnd()) / 2.0f, (float) c.width / 2.0f, 1.0f);
    }

    sheet.save ("underlined-tabs");
}

TEST (RoleTabLF, TextColourFollowsToggleAndHover)
{
    struct Case
    {
        bool toggled;
        bool over;
        juce::uint32 expected;
    };

    RoleTabLF lf;
    Sheet sheet;

    // Hover lifts the muted text to 0xff9b9c9f, brighter than muted but still short of the toggled
    // text colour.
    for (const auto& c : std::vector<Case> { { true, false, text }, { false, false, muted }, { false, true, 0xff9b9c9f } })
    {
        SCOPED_TRACE (stateName (c.toggled, c.over, false));
        TestButton b (lf, "INST", 100, 30, c.toggled);
        // The search area stops before row 22, above a toggled tab's underline at rows 23 and 24
        // (30 - 7), so the accent bar cannot be picked as the brightest pixel.
        const auto image = renderButton (lf, b.button, c.over, false);
        sheet.add (image);
        // Bold 15 px capitals have stems wider than a pixel: their cores take the text colour itself.
        EXPECT_EQ (hex (brightestIn (image, { 0, 0, 100, 22 }).getARGB()), hex (c.expected));
    }

    sheet.save ("role-tab-texts");
}

//==============================================================================
TEST (ABToggleLF, ActiveSlotLetterIsBright)
{
    ABToggleLF lf;
    Sheet sheet;

    for (const bool slotB : { false, true })
    {
        SCOPED_TRACE (slotB ? "slot B" : "slot A");
        // The toggle state selects the active slot: toggled means slot B.
        TestButton b (lf, "ignored", 90, 30, slotB);
        const auto image = renderButton (lf, b.button, false, false);
        sheet.add (image);

        // Thirds of 30 px, clear of the outline.
        const auto a = brightestIn (image, { 2, 2, 28, 26 });
        const auto slash = brightestIn (image, { 30, 2, 30, 26 });
        const auto bLetter = brightestIn (image, { 60, 2, 28, 26 });
        EXPECT_EQ (hex (a.getARGB()), hex (slotB ? muted : text));
        EXPECT_EQ (hex (bLetter.getARGB()), hex (slotB ? text : muted));
        // The slash may be no brighter than a muted letter but must have more than half its
        // brightness, so it is drawn but never highlighted.
        EXPECT_LE (brightness (slash), brightness (juce::Colour (muted)));
        EXPECT_GT (brightness (slash), brightness (juce::Colour (muted)) / 2) << "the slash is drawn";

        // "A" hugs the first third's right edge and "B" the last third's left edge; the button's own text is not drawn.
        const auto aInk = inkColumns (image, { 2, 2, 28, 26 }, black);
        const auto bInk = inkColumns (image, { 60, 2, 28, 26 }, black);
        ASSERT_TRUE (aInk.has_value() && bInk.has_value());
        // The area's columns run from 2 to 29. An end of at least 27 leaves at most three clear
        // columns after A's last ink, and a start of at least 14 keeps A out of the left of its
        // third. B mirrors it: it starts within three columns of 60 and ends by column 75.
        EXPECT_GE (aInk->getEnd(), 27);
        EXPECT_GE (aInk->getStart(), 14);
        EXPECT_LE (bInk->getStart(), 63);
        EXPECT_LE (bInk->getEnd(), 76);
    }

    sheet.save ("ab-toggle");
}

TEST (ABToggleLF, OutlineOnlyButtonsColourTheirOutlineByState)
{
    ABToggleLF abToggle;
    TitleBtnLF titleButton;

    struct Case
    {
        const char* name;
        FlatLookAndFeel& lf;
        bool over;
        bool down;
        juce::uint32 outline;
    };

    // Normal and pressed outlines carry alpha, 0x99 and 0xcc, so the expected edge pixel is that
    // colour blended over black; the hover outline is opaque.
    const std::vector<Case> cases {
        { "A/B normal", abToggle, false, false, 0x99242b26 },   { "A/B over", abToggle, true, false, 0xff343d36 },
        { "A/B down", abToggle, true, true, 0xcceaefe9 },       { "title normal", titleButton, false, false, 0x99242b26 },
        { "title over", titleButton, true, false, 0xff343d36 }, { "title down", titleButton, true, true, 0xcceaefe9 },
    };

    Sheet sheet;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both look-and-feels are held to the same expectations, so the same caption and size are
        // used for each.
        TestButton b (c.lf, "A > B", 80, 26);
        sheet.add (renderButton (c.lf, b.button, c.over, c.down));
        const auto image = renderBackground (c.lf, b.button, c.over, c.down);

        // The 1.2 px stroke centred half a pixel inside covers the edge rows and columns entirely; no fill inside.
        const auto expected = over (black, c.outline);
        EXPECT_TRUE (near (image.getPixelAt (40, 0), expected, 4)) << hex (argbAt (image, 40, 0));
        EXPECT_TRUE (near (image.getPixelAt (0, 13), expected, 4)) << hex (argbAt (image, 0, 13));
        EXPECT_TRUE (near (image.getPixelAt (79, 13), expected, 4)) << hex (argbAt (image, 79, 13));
        EXPECT_EQ (hex (argbAt (image, 40, 13)), hex (black));
    }

    sheet.save ("outline-buttons");
}

//==============================================================================
TEST (ChartTabLF, SelectedTabIsAccentTintedIdleTabRecessed)
{
    ChartTabLF lf;
    Sheet sheet;

    // Returns two pixels of the face-only render: one at 6, 12, inside the tab near its left end,
    // and one at 40, 0 on its top edge. The full render goes to the sheet, so the sheet's order
    // follows the calls below.
    const auto centreOf = [&lf, &sheet] (bool toggled, bool isOver, bool isDown)
    {
        TestButton b (lf, "HISTORY", 80, 24, toggled);
        sheet.add (renderButton (lf, b.button, isOver, isDown));
        const auto image = renderBackground (lf, b.button, isOver, isDown);
        return std::make_pair (image.getPixelAt (6, 12), image.getPixelAt (40, 0));
    };

    const auto [selected, selectedEdge] = centreOf (true, false, false);
    // A selected tab's face is the accent at alpha 0x1f over black, and its top edge row is the
    // full accent.
    EXPECT_TRUE (near (selected, over (black, 0x1f7cf2c8), 1)) << hex (selected.getARGB());
    EXPECT_EQ (hex (selectedEdge.getARGB()), hex (accent));

    // Idle: the recessed face; hover lifts it by white at 0.06, a press (with or without hover) by 0.04.
    const auto idle = centreOf (false, false, false).first;
    const auto hovered = centreOf (false, true, false).first;
    const auto pressed = centreOf (false, true, true).first;
    const auto pressedOnly = centreOf (false, false, true).first;
    // Recessed means dark: the channels of the idle face average under 0x20.
    EXPECT_LT (brightness (idle), 3 * 0x20);
    EXPECT_TRUE (near (hovered, idle.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 15)), 1));
    EXPECT_TRUE (near (pressed, idle.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 10)), 1));
    EXPECT_EQ (hex (pressedOnly.getARGB()), hex (pressed.getARGB()));

    sheet.save ("chart-tabs");
}

//==============================================================================
TEST (BellLookAndFeel, TextRightAlignedOnNoFaceBrighterOnHover)
{
    BellLookAndFeel lf;
    Sheet sheet;

    struct Case
    {
        bool over;
        juce::uint32 expected;
    };

    // 0xff808080 made brighter by 0.2: 255 - 127 / 1.2 = 149.
    for (const auto& c : std::vector<Case> { { false, 0xff808080 }, { true, 0xff959595 } })
    {
        SCOPED_TRACE (c.over ? "over" : "normal");
        // The text colour is set on the button, so the expected colours depend only on that value
        // and on the hover brightening.
        TestButton b (lf, utf8 ("\xe2\x97\x8f Update available"), 160, 20);
        b.button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff808080));
        const auto image = renderButton (lf, b.button, c.over, false);
        sheet.add (image);

        // The bullet comes from a fallback face; its filled centre takes the colour itself.
        EXPECT_EQ (hex (brightestIn (image, image.getBounds()).getARGB()), hex (c.expected));

        const auto ink = inkColumns (image, image.getBounds(), black);
        ASSERT_TRUE (ink.has_value());
        // The last ink column is 156 or later, within 3 px of the 160 px edge, and no ink lies at
        // or left of x 60, so nothing is drawn across the button's left part.
        EXPECT_GE (ink->getEnd(), 157);
        EXPECT_GT (ink->getStart(), 60);
    }

    sheet.save ("bell");
}

//==============================================================================
TEST (OffsetTargetButtonLF, TextLeftOfTheChevronColumn)
{
    OffsetTargetButtonLF lf;
    Sheet sheet;

    struct Case
    {
        const char* caption;
        bool toggled;
        bool enabled;
    };

    for (const auto& c : std::vector<Case> { { "Streaming -14 LUFS", false, true },
                                             { "A much longer target name than fits", true, true },
                                             { "Streaming -14 LUFS", false, false } })
    {
        SCOPED_TRACE (testing::Message() << c.caption << (c.toggled ? " toggled" : "") << (c.enabled ? "" : " disabled"));
        // 120 x 24 fixes the text column and the chevron box checked below. The second caption is
        // far longer than the column and must still stay inside it.
        TestButton b (lf, c.caption, 120, 24, c.toggled);
        b.button.setEnabled (c.enabled);
        const auto face = renderBackground (lf, b.button, false, false);
        const auto image = renderButton (lf, b.button, false, false);
        sheet.add (image);

        // Text only between x 6 and 6 + (120 - 12) - 12 = 102; the chevron around x 108.
        int textOutside = 0, chevron = 0;
        // Pixels are compared with the face-only render. The chevron is found only in that
        // difference, so the text pass must draw it, not the face pass. Changed pixels inside the
        // chevron box count as chevron, and those left of 6 or from 102 on count as stray text.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                if (argbAt (image, x, y) != argbAt (face, x, y))
                {
                    if (x >= 104 && x <= 112 && y >= 9 && y <= 15)
                        ++chevron;
                    else if (x < 6 || x >= 102)
                        ++textOutside;
                }

        EXPECT_EQ (textOutside, 0);
        EXPECT_GT (chevron, 6);
        EXPECT_GT (differingPixels (image, face, { 6, 0, 96, 24 }), 20) << "its text is drawn";

        const auto brightest = brightestIn (image, image.getBounds());
        // Enabled text must be bright, its channels averaging over 0x70; disabled text averages
        // under 0x40.
        if (c.enabled)
        {
            EXPECT_GT (brightness (brightest), 3 * 0x70);
        }
        else
        {
            EXPECT_LT (brightness (brightest), 3 * 0x40) << "drawn at opacity 0.35";
        }
    }

    sheet.save ("offset-target-button");
}

//==============================================================================
namespace
{
// An offset slider with its look-and-feel, laid out as the window lays one out.
struct TestSlider
{
    // The slider sits in a parent so that enablement can be inherited, as the disabled test needs.
    // With no text box, the look-and-feel's layout alone decides the slider area.
    explicit TestSlider (OffsetSliderLF& lf, double minimum = -12.0, double maximum = 12.0)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setLookAndFeel (&lf);
        slider.setRange (minimum, maximum);
        slider.setValue (0.0, juce::dontSendNotification);
        parent.setSize (width, height);
        parent.addAndMakeVisible (slider);
        slider.setBounds (0, 0, width, height);
    }

    ~TestSlider() { slider.setLookAndFeel (nullptr); }

    // Snapshots the slider alone at scale 1 on a transparent image, so untouched pixels keep alpha
    // 0 and the label and band checks can test alpha.
    juce::Image render() { return slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f); }

    // Floors the value's position to the pixel column holding it; the slider sits at 0, 0 in its
    // parent, so its positions are image columns.
    int x (double value) const { return (int) std::floor (slider.getPositionOfValue (value)); }

    static constexpr int width = 300;
    static constexpr int height = 40;
    // The slider area is 26 high: the track's centre line lies at y 13, the labels start at y 26.
    static constexpr int centreRow = 13;
    static constexpr int labelTop = 26;

    juce::Component parent;
    OffsetSlider slider;
};
} // namespace

TEST (OffsetSliderLF, LayoutLeavesRoomForThumbAndScale)
{
    struct Case
    {
        int width;
        int height;
        juce::Rectangle<int> expected;
    };

    OffsetSliderLF lf;
    juce::Slider slider;

    // The expected layouts inset 16 px on each side (300 - 32 = 268) and leave 14 rows below the
    // slider area, floored at 0: height 40 gives 26, 15 gives 1, and 14 or 5 give 0. A 20 px wide
    // slider gets zero width, still starting at 16.
    for (const auto& c : std::vector<Case> { { 300, 40, { 16, 0, 268, 26 } },
                                             { 300, 15, { 16, 0, 268, 1 } },
                                             { 300, 14, { 16, 0, 268, 0 } },
                                             { 300, 5, { 16, 0, 268, 0 } },
                                             { 20, 40, { 16, 0, 0, 26 } } })
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        slider.setSize (c.width, c.height);
        const auto layout = lf.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.expected);
        EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    }
}

TEST (OffsetSliderLF, ScaleLabelsFollowTheRange)
{
    struct Case
    {
        const char* name;
        double minimum;
        double maximum;
        bool hideZero;
        std::vector<int> shown;
        std::vector<int> absent;
    };

    // Over -12..12 every 6 dB is labelled, -6..6 shows its ends and zero, and -18..18 is checked
    // for the labels from -12 to 12 only.
    const std::vector<Case> cases {
        { "-12..12", -12.0, 12.0, false, { -12, -6, 0, 6, 12 }, {} },
        { "-12..12 without zero", -12.0, 12.0, true, { -12, -6, 6, 12 }, { 0 } },
        { "-6..6", -6.0, 6.0, false, { -6, 0, 6 }, {} },
        { "-18..18", -18.0, 18.0, false, { -12, -6, 0, 6, 12 }, {} },
    };

    OffsetSliderLF lf;
    Sheet sheet;
    const auto font = trw::ui::monoFont (11.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSlider s (lf, c.minimum, c.maximum);
        // hideZeroLabel is set after construction but before the snapshot, so the render reflects
        // it.
        s.slider.hideZeroLabel = c.hideZero;
        const auto image = s.render();
        sheet.add (image);

        // Ink means any alpha at all, since the snapshot's background is fully transparent.
        const auto isInk = [] (juce::Colour p) { return p.getAlpha() > 0; };

        for (const auto value : c.shown)
        {
            SCOPED_TRACE (testing::Message() << "label " << value);
            // Positive values carry a plus sign; zero and negatives use the plain number, so zero
            // is labelled "0".
            const auto label = value > 0 ? "+" + juce::String (value) : juce::String (value);
            const auto p = s.x (value);

            // The label sits centred under its tick, as wide as its text ("+" included).
            const auto half = (int) std::ceil (font.getStringWidthFloat (label) / 2.0f) + 3;
            // Ink is compared with 0, fully transparent, over the 14 rows from the label top to
            // the image's bottom at 40.
            const auto ink = inkColumns (image, { p - half, TestSlider::labelTop, 2 * half, 14 }, 0);
            ASSERT_TRUE (ink.has_value());
            // p is the floored column, so its centre is p + 0.5; the label's ink must be centred
            // there within 1.5 px.
            EXPECT_NEAR ((float) (ink->getStart() + ink->getEnd()) / 2.0f, (float) p + 0.5f, 1.5f);
            EXPECT_NEAR ((float) ink->getLength(), font.getStringWidthFloat (label), 2.5f);

            // The tick runs from 4 px below the centre line to the slider area's last row.
            EXPECT_TRUE (isInk (image.getPixelAt (p, TestSlider::centreRow + 5)));
            EXPECT_TRUE (isInk (image.getPixelAt (p, TestSlider::labelTop - 2)));
            EXPECT_FALSE (isInk (image.getPixelAt (p, TestSlider::labelTop - 1))) << "it ends 1 px above the labels";
        }

        for (const auto value : c.absent)
        {
            SCOPED_TRACE (testing::Message() << "no label " << value);
            const auto p = s.x (value);
            EXPECT_EQ (countIn (image, { p - 16, TestSlider::labelTop, 32, 14 }, isInk), 0);
            EXPECT_TRUE (isInk (image.getPixelAt (p, TestSlider::labelTop - 2))) << "its tick stays";
        }
    }

    sheet.save ("offset-slider-scales");
}

TEST (OffsetSliderLF, TargetWindowDrawsBandAndGlowWhenWideEnough)
{
    struct Case
    {
        const char* name;
        bool show;
        float lo;
        float hi;
        bool expectBand;
    };

    // Only the first two cases expect a band. The others hide it, are 0.03 dB wide, lie wholly
    // below the range, or have their ends swapped. At roughly 268 px for 24 dB, about 11 px per
    // dB, 0.03 dB is about a third of a pixel, under the half-pixel limit.
    const std::vector<Case> cases {
        { "window -6..-1", true, -6.0f, -1.0f, true },
        { "window clamped into the range", true, -30.0f, -1.0f, true },
        { "not shown", false, -6.0f, -1.0f, false },
        { "narrower than half a pixel", true, -3.0f, -2.97f, false },
        { "both ends below the range", true, -30.0f, -20.0f, false },
        { "reversed", true, -1.0f, -6.0f, false },
    };

    OffsetSliderLF lf;
    Sheet sheet;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSlider s (lf);
        s.slider.showTargetRange = c.show;
        s.slider.targetLo = c.lo;
        s.slider.targetHi = c.hi;
        const auto image = s.render();
        sheet.add (image);

        // At -3 dB: 4 px above the centre line is inside the band, 6 px above only in the glow.
        const auto px = s.x (-3.0);
        // All probes come from the one column at -3 dB, inside every drawn window. The "beside"
        // probe at +2 dB lies 3 dB right of the -1 dB end, roughly 33 px away.
        const auto band = image.getPixelAt (px, TestSlider::centreRow - 4);
        const auto glow = image.getPixelAt (px, TestSlider::centreRow - 6);

        if (! c.expectBand)
        {
            // Both probes stay fully transparent, so nothing at all is drawn above the track in
            // that column.
            EXPECT_EQ (band.getAlpha(), 0);
            EXPECT_EQ (glow.getAlpha(), 0);
            continue;
        }

        // An alpha between 40 and 140 keeps the band visible but clearly translucent.
        EXPECT_GT (band.getAlpha(), 40);
        EXPECT_LT (band.getAlpha(), 140);
        // Sixteen faint layers lose some precision, but the tint stays the accent's: green over blue over red.
        EXPECT_TRUE (band.getGreen() > band.getBlue() && band.getBlue() > band.getRed()) << hex (band.getARGB());
        EXPECT_GT (glow.getAlpha(), 0);
        EXPECT_LT (glow.getAlpha(), band.getAlpha());
        // Toward the centre line the band grows denser.
        EXPECT_GT (image.getPixelAt (px, TestSlider::centreRow - 3).getAlpha(), band.getAlpha());
        // Nothing beside the window beyond the glow's reach.
        EXPECT_EQ (image.getPixelAt (s.x (2.0), TestSlider::centreRow - 4).getAlpha(), 0);
    }

    sheet.save ("offset-slider-target");
}

TEST (OffsetSliderLF, ValueFillRunsFromZeroToTheThumb)
{
    struct Case
    {
        double value;
        juce::uint32 atMinus3;
        juce::uint32 atPlus3;
    };

    OffsetSliderLF lf;
    Sheet sheet;

    // Zero leaves both probes muted. +6 and +12 fill the +3 probe, and -6 fills the -3 probe, so
    // the fill runs from zero toward the thumb on either side.
    for (const auto& c : std::vector<Case> { { 0.0, muted, muted }, { 6.0, muted, accent }, { -6.0, accent, muted },
                                             { 12.0, muted, accent } })
    {
        SCOPED_TRACE (testing::Message() << "value " << c.value);
        TestSlider s (lf);
        s.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = s.render();
        sheet.add (image);

        // The 3 px track covers the rows above and below the centre line entirely.
        EXPECT_EQ (hex (argbAt (image, s.x (-3.0), TestSlider::centreRow)), hex (c.atMinus3));
        EXPECT_EQ (hex (argbAt (image, s.x (3.0), TestSlider::centreRow)), hex (c.atPlus3));
        EXPECT_EQ (hex (argbAt (image, s.x (3.0), TestSlider::centreRow - 1)), hex (c.atPlus3));

        // The thumb: a 14 px accent disc on the value.
        const auto thumbX = s.x (c.value);
        // Four rows above the centre lies inside the disc's 7 px radius and clear of the 3 px
        // track, so only the accent is there. Nine rows above is beyond the radius and stays fully
        // transparent.
        EXPECT_EQ (hex (argbAt (image, thumbX, TestSlider::centreRow - 4)), hex (accent));
        EXPECT_EQ (argbAt (image, thumbX, TestSlider::centreRow - 9), 0u);
    }

    sheet.save ("offset-slider-values");
}

TEST (OffsetSliderLF, DisabledSliderDrawsAtOpacity035)
{
    struct Case
    {
        const char* name;
        bool enabled;
        bool parentEnabled;
        juce::uint8 alpha;
    };

    OffsetSliderLF lf;
    Sheet sheet;

    // 0x59 is 89 / 255, about 0.35.
    for (const auto& c : std::vector<Case> { { "enabled", true, true, 255 },
                                             { "disabled", false, true, 0x59 },
                                             { "parent disabled", true, false, 0x59 } })
    {
        SCOPED_TRACE (c.name);
        TestSlider s (lf);
        s.slider.setValue (6.0, juce::dontSendNotification);
        s.slider.setEnabled (c.enabled);
        // In the parent case the slider itself stays enabled, yet the same alpha is expected, so
        // the fading also follows enablement inherited from the parent.
        s.parent.setEnabled (c.parentEnabled);
        const auto image = s.render();
        sheet.add (image);

        // Where one colour is drawn alone (the thumb off the track, the track, the scale), it
        // takes the alpha; the transparent image keeps it (colours lose a little to premultiplying).
        const auto thumb = image.getPixelAt (s.x (6.0), TestSlider::centreRow - 4);
        const auto track = image.getPixelAt (s.x (-3.0), TestSlider::centreRow);
        EXPECT_EQ (thumb.getAlpha(), c.alpha);
        EXPECT_TRUE (near (thumb, juce::Colour (accent).withAlpha (c.alpha))) << hex (thumb.getARGB());
        EXPECT_EQ (track.getAlpha(), c.alpha);
        EXPECT_TRUE (near (track, juce::Colour (muted).withAlpha (c.alpha))) << hex (track.getARGB());

        // The fill lies over the track: both at that alpha add up to 1 - (1 - a)^2.
        const auto a = (float) c.alpha / 255.0f;
        // At 0x59, a is about 0.349 and 255 * (1 - 0.651 * 0.651) comes to about 147; enabled
        // gives 255.
        EXPECT_NEAR (image.getPixelAt (s.x (3.0), TestSlider::centreRow).getAlpha(), 255.0f * (1.0f - (1.0f - a) * (1.0f - a)), 2.0f);

        // Finds the densest alpha anywhere in the label rows. Labels are anti-aliased, so it must
        // be above half the expected alpha and no higher than it.
        int labelAlpha = 0;
        for (int y = TestSlider::labelTop; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                labelAlpha = juce::jmax (labelAlpha, (int) image.getPixelAt (x, y).getAlpha());
        EXPECT_LE (labelAlpha, c.alpha);
        EXPECT_GT (labelAlpha, c.alpha / 2);
    }

    sheet.save ("offset-slider-disabled");
}

//==============================================================================
TEST (SettingsMenuLF, IdealItemSize)
{
    SettingsMenuLF lf;
    const juce::String item ("Measurement mode");
    const auto widthAt = [&item] (float height)
    { return (int) std::ceil (trw::ui::dinExpFont (height).getStringWidthFloat (item)); };

    struct Case
    {
        const char* name;
        bool separator;
        int standardHeight;
        int width;
        int height;
    };

    // The expected width is the item text in the menu font, plus twice the standard height (16
    // when none is given), plus 28. The height is 28 unless the standard height is larger. A
    // standard height of 13 drops the font from 12 to 10, and separators are 50 x 9 whatever the
    // standard height.
    const std::vector<Case> cases {
        { "separator", true, 24, 50, 9 },
        { "separator, no standard height", true, 0, 50, 9 },
        { "no standard height", false, 0, widthAt (12.0f) + 2 * 16 + 28, 28 },
        { "standard 20", false, 20, widthAt (12.0f) + 2 * 20 + 28, 28 },
        { "standard 13 shrinks the font", false, 13, widthAt (10.0f) + 2 * 13 + 28, 28 },
        { "standard 40", false, 40, widthAt (12.0f) + 2 * 40 + 28, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both outputs start at -1, so a call that leaves either one unset fails the comparison.
        int width = -1, height = -1;
        lf.getIdealPopupMenuItemSize (item, c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width);
        EXPECT_EQ (height, c.height);
    }
}

TEST (SettingsMenuLF, OnlyActiveItemsHighlight)
{
    struct Case
    {
        const char* name;
        bool active;
        bool highlighted;
        bool expectHighlight;
        juce::uint32 textColour;
    };

    // Only an item that is both active and highlighted gets the highlight and the darker text.
    // Inactive items keep muted text even when highlighted.
    const std::vector<Case> cases {
        { "active", true, false, false, text },
        { "active, highlighted", true, true, true, 0xff0e1217 },
        { "inactive", false, false, false, muted },
        { "inactive, highlighted", false, true, false, muted },
    };

    SettingsMenuLF lf;
    Sheet sheet;
    constexpr int width = 200, height = 28;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            // The menu background goes down first, so the row sits on the field colour inside the
            // border that the corner check reads.
            lf.drawPopupMenuBackground (g, width, height);
            // The arguments are, in order: not a separator, the case's active and highlighted
            // flags, ticked, no sub-menu, the text, no shortcut, no icon and no text colour.
            lf.drawPopupMenuItem (g, { 0, 0, width, height }, false, c.active, c.highlighted, true, false, "Ticked item", {},
                                  nullptr, nullptr);
        }
        sheet.add (image);

        // Right of the text inside the row: the highlight or the menu's field.
        EXPECT_EQ (hex (argbAt (image, width - 20, height / 2)), hex (c.expectHighlight ? accent : field));
        // The top-left pixel is the menu's border in every case.
        EXPECT_EQ (hex (argbAt (image, 0, 0)), hex (border));

        // The text starts after the 12 px tick column: x 3 + 10 + 12 + 4.
        const auto textArea = juce::Rectangle<int> (29, 4, 80, 20);
        // Ink is measured against whatever lies under the text, the highlight or the field.
        // Starting by column 31 means the text begins within 2 px of x 29.
        const auto ink = inkColumns (image, textArea, c.expectHighlight ? accent : field);
        ASSERT_TRUE (ink.has_value());
        EXPECT_LE (ink->getStart(), 31);

        EXPECT_TRUE (inkIsColour (image, textArea, c.expectHighlight ? accent : field, c.textColour));

        // The tick, left of the text: accent on the field, text-dark on the highlight.
        EXPECT_TRUE (inkIsColour (image, { 13, 7, 12, 14 }, c.expectHighlight ? accent : field,
                                  c.expectHighlight ? 0xff0e1217 : accent, 0.9f));
    }

    sheet.save ("menu-items");
}

TEST (SettingsMenuLF, ItemExtrasAndSectionHeader)
{
    SettingsMenuLF lf;
    constexpr int width = 220, height = 28;

    // Three stacked 28 px slots: a 24 px section header at the top, an active item with a shortcut
    // and a sub-menu in the second, and a separator in the third.
    juce::Image image (juce::Image::ARGB, width, 3 * height, true);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, width, 3 * height);
        lf.drawPopupMenuSectionHeader (g, { 0, 0, width, 24 }, "SECTION");
        // Not a separator, active, not highlighted, not ticked, with a sub-menu and the shortcut
        // text.
        lf.drawPopupMenuItem (g, { 0, height, width, height }, false, true, false, false, true, "With sub-menu", "Ctrl+Z",
                              nullptr, nullptr);
        // A separator item with no text; only its line is checked.
        lf.drawPopupMenuItem (g, { 0, 2 * height, width, height }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    saveRender (image, "menu-extras");

    // Header: indent = 11 + 4, so the text and its separator start at x 28; the separator at
    // y 24 - 2 - 6 + 1 = 17.
    EXPECT_EQ (hex (argbAt (image, 40, 17)), hex (border));
    EXPECT_EQ (hex (argbAt (image, 40, 16)), hex (field));
    EXPECT_EQ (hex (argbAt (image, 40, 18)), hex (field));
    EXPECT_EQ (hex (argbAt (image, 27, 17)), hex (field));
    // The header's ink, searched over rows 1 to 15 above its separator, may not start before x 28.
    const auto headerInk = inkColumns (image, { 1, 1, width - 2, 15 }, field);
    ASSERT_TRUE (headerInk.has_value());
    EXPECT_GE (headerInk->getStart(), 28);

    // The item row: x 3 to 217; its text column from 29 to 207. The sub-menu chevron takes the
    // column's last (int) (0.55 ascent + 6) px, the shortcut the next round(width) + 4 px
    // right-aligned, then an 8 px gap before the text.
    const auto font = trw::ui::dinExpFont (12.0f);
    // These repeat the sizes the look-and-feel is expected to compute from the same fonts, so the
    // column checks follow any change in font metrics.
    const auto arrow = (int) (0.55f * font.getAscent() + 6.0f);
    const auto key = juce::roundToInt (trw::ui::monoFont (11.0f).getStringWidthFloat ("Ctrl+Z")) + 4;
    // The second slot's rows without its first and last: 29 to 54.
    const auto rows = juce::Range<int> (height + 1, 2 * height - 1);
    // Looks for ink between two x positions over those rows, against the field colour.
    const auto columnInk = [&] (int from, int to) { return inkColumns (image, { from, rows.getStart(), to - from, rows.getLength() }, field); };

    const auto chevron = columnInk (207 - arrow, 207);
    ASSERT_TRUE (chevron.has_value());
    // The chevron's ink must be centred on its column's middle within 1.5 px.
    EXPECT_NEAR ((float) (chevron->getStart() + chevron->getEnd()) / 2.0f, 207.0f - (float) arrow / 2.0f, 1.5f);
    const auto shortcut = columnInk (207 - arrow - key, 207 - arrow);
    ASSERT_TRUE (shortcut.has_value());
    EXPECT_GE (shortcut->getEnd(), 207 - arrow - 2) << "right-aligned";
    EXPECT_TRUE (inkIsColour (image, { shortcut->getStart(), rows.getStart(), shortcut->getLength(), rows.getLength() }, field,
                              0xff5e6a63));
    EXPECT_TRUE (inkIsColour (image, { chevron->getStart(), rows.getStart(), chevron->getLength(), rows.getLength() }, field, text));
    const auto label = columnInk (29, 207 - arrow - key);
    ASSERT_TRUE (label.has_value());
    // The label must end at least 8 px before the shortcut's column begins.
    EXPECT_LE (label->getEnd(), 207 - arrow - key - 8);

    // Separator: one row at the item's middle, 8 px in from each side.
    EXPECT_EQ (hex (argbAt (image, 8, 2 * height + 14)), hex (border));
    // Column 211 leaves columns 212 to 219 clear, eight of them, just as column 8 leaves 0 to 7 on
    // the left.
    EXPECT_EQ (hex (argbAt (image, width - 9, 2 * height + 14)), hex (border));
    EXPECT_EQ (hex (argbAt (image, 7, 2 * height + 14)), hex (field));
    EXPECT_EQ (hex (argbAt (image, 40, 2 * height + 13)), hex (field));
    EXPECT_EQ (hex (argbAt (image, 40, 2 * height + 15)), hex (field));
}

//==============================================================================
TEST (SquareCallOutBoxLF, SquareBoxWithoutArrowOrBorderSpace)
{
    SquareCallOutBoxLF lf;
    juce::Component parent, content;
    parent.setSize (400, 300);
    content.setSize (100, 60);
    // The image below is made the box's own size, so its corner pixels are the box's corners.
    juce::CallOutBox box (content, { 150, 100, 20, 20 }, &parent);
    box.setLookAndFeel (&lf);

    EXPECT_EQ (lf.getCallOutBoxBorderSize (box), 0);

    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (image);
        juce::Path arrow;
        // A triangle in the top-left area. The pixel at 10, 5 lies inside it, so field there shows
        // the arrow is not drawn.
        arrow.addTriangle (0.0f, 0.0f, 20.0f, 0.0f, 10.0f, 10.0f);
        // An empty cache image is passed; nothing reads it afterwards.
        juce::Image cache;
        lf.drawCallOutBoxBackground (box, g, arrow, cache);
    }
    saveRender (image, "call-out-box");

    const auto w = box.getWidth(), h = box.getHeight();
    for (const auto& corner : { juce::Point<int> (0, 0), { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
        EXPECT_EQ (hex (argbAt (image, corner.x, corner.y)), hex (border)) << corner.toString();
    EXPECT_EQ (hex (argbAt (image, 1, 1)), hex (field));
    EXPECT_EQ (hex (argbAt (image, 10, 5)), hex (field)) << "the arrow is ignored";

    // Detached before the test ends. The box was declared after the look-and-feel, so it is
    // destroyed first.
    box.setLookAndFeel (nullptr);
}

TEST (SquareCallOutBoxLF, TextEditorOutlineOnlyWhenEnabled)
{
    SquareCallOutBoxLF lf;

    struct Case
    {
        bool enabled;
        bool readOnly;
        std::optional<juce::uint32> expected;
    };

    // Enabled editors, read-only or not, get the outline colour, and a disabled one leaves black.
    // The focused colour is set to another value, so an outline drawn in it would be told apart.
    for (const auto& c : std::vector<Case> { { true, false, 0xffff0000 }, { true, true, 0xffff0000 }, { false, false, {} } })
    {
        SCOPED_TRACE (testing::Message() << (c.enabled ? "enabled" : "disabled") << (c.readOnly ? " read-only" : ""));
        juce::TextEditor editor;
        editor.setSize (60, 20);
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffff0000));
        editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff00ff00));
        editor.setEnabled (c.enabled);
        editor.setReadOnly (c.readOnly);

        juce::Image image (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            lf.drawTextEditorOutline (g, 60, 20, editor);
        }

        // Without keyboard focus: the plain outline colour, 1 px on the bounds.
        const auto edge = c.expected.value_or (black);
        EXPECT_EQ (hex (argbAt (image, 0, 10)), hex (edge));
        EXPECT_EQ (hex (argbAt (image, 59, 10)), hex (edge));
        EXPECT_EQ (hex (argbAt (image, 30, 19)), hex (edge));
        // The pixel just inside the left edge stays black, so the outline is one pixel wide and
        // nothing inside it is filled.
        EXPECT_EQ (hex (argbAt (image, 1, 10)), hex (black));
    }
}

//==============================================================================
TEST (PopupBtnLF, FontFollowsTextLanguageAndHeight)
{
    RangeEditPopup::PopupBtnLF lf;

    struct Case
    {
        const char* caption;
        int buttonHeight;
        juce::Typeface::Ptr typeface;
        float height;
    };

    // Latin captions expect the din typeface at 12 on a 28 px button and 7 at 10 px. The non-ASCII
    // caption expects the typeface from japaneseTypeface, 2 px larger at both heights.
    const std::vector<Case> cases {
        { "OK", 28, trw::ui::dinTypeface(), 12.0f },
        { "OK", 10, trw::ui::dinTypeface(), 7.0f },
        { "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab", 28, trw::ui::japaneseTypeface(), 14.0f },
        { "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab", 10, trw::ui::japaneseTypeface(), 9.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.caption << " at " << c.buttonHeight);
        juce::TextButton button (utf8 (c.caption));
        const auto font = lf.getTextButtonFont (button, c.buttonHeight);
        // Compares typeface pointers, so the font must hold the very object that those functions
        // return.
        EXPECT_EQ (font.getTypefacePtr(), c.typeface);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
    }
}

TEST (PopupBtnLF, SquareFacesAndTextColour)
{
    struct Case
    {
        bool toggled;
        bool over;
        bool down;
        juce::uint32 face;
    };

    // The toggled case expects the plain face, so toggling changes nothing here. The other faces
    // equal FlatLookAndFeel's defaults.
    const std::vector<Case> cases {
        { false, false, false, 0xff2a322c }, { false, true, false, 0xff343d36 }, { false, true, true, 0xff1c211d },
        { false, false, true, 0xff1c211d },  { true, false, false, 0xff2a322c },
    };

    RangeEditPopup::PopupBtnLF lf;
    Sheet sheet;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (stateName (c.toggled, c.over, c.down));
        // At 65 x 28 the far corner pixels are 64, 27.
        TestButton b (lf, "CANCEL", 65, 28, c.toggled);
        const auto image = renderButton (lf, b.button, c.over, c.down);
        sheet.add (image);

        // The point 4, 4 lies inside the outline and clear of the caption, so it reads the face
        // alone.
        EXPECT_EQ (hex (argbAt (image, 4, 4)), hex (c.face));
        // Square corners: the outline fills the corner pixels too.
        for (const auto& p : { juce::Point<int> (0, 0), { 64, 0 }, { 0, 27 }, { 64, 27 }, { 32, 0 }, { 0, 14 } })
            EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), juce::Colour (border), 1)) << p.toString() << " " << hex (argbAt (image, p.x, p.y));

        // The text in the text-off colour whatever the toggle state.
        EXPECT_EQ (hex (brightestIn (image, { 2, 2, 61, 24 }).getARGB()), hex (text));
    }

    sheet.save ("popup-buttons");
}
