/*
 * Parses each embedded SVG icon, checks that its drawn content lies inside the view box listed for
 * it, then renders it into its own 64 px slot of a white sheet. It then checks that every pixel in
 * that slot is grey-scale and that enough of them are dark. The sheet is written as a PNG after
 * the loop, so a failing icon can be looked at.
 */
#include "BinaryData.h"
#include "ui/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

// The ten icons are black drawings that the widgets tint, each in its own view box.

namespace
{
struct Icon
{
    const char* name;
    const char* data;
    int size;
    juce::Rectangle<float> viewBox;
};

// The entry's index picks its slot, so icon i is drawn at x = i * 64. The sheet is sized for ten
// entries, the count listed here.
const std::vector<Icon> icons {
    { "undo", BinaryData::undo_icon_svg, BinaryData::undo_icon_svgSize, { -70.0f, -75.0f, 140.0f, 140.0f } },
    { "redo", BinaryData::redo_icon_svg, BinaryData::redo_icon_svgSize, { -70.0f, -75.0f, 140.0f, 140.0f } },
    { "reset", BinaryData::icon_reset_svg, BinaryData::icon_reset_svgSize, { -58.0f, -58.0f, 116.0f, 116.0f } },
    { "lock", BinaryData::icon_lock_svg, BinaryData::icon_lock_svgSize, { 0.0f, 0.0f, 48.0f, 48.0f } },
    { "unlock", BinaryData::icon_unlock_svg, BinaryData::icon_unlock_svgSize, { 0.0f, 0.0f, 48.0f, 48.0f } },
    { "link", BinaryData::icon_link_svg, BinaryData::icon_link_svgSize, { 0.0f, 0.0f, 512.0f, 512.0f } },
    { "bypass", BinaryData::icon_bypass_svg, BinaryData::icon_bypass_svgSize, { -56.0f, -64.0f, 112.0f, 120.0f } },
    { "panel-left", BinaryData::panelleft_svg, BinaryData::panelleft_svgSize, { 0.0f, 0.0f, 24.0f, 24.0f } },
    { "brand logo", BinaryData::brand_logo_svg, BinaryData::brand_logo_svgSize, { 0.0f, 0.0f, 491.39f, 94.39f } },
    { "title", BinaryData::title_text_svg, BinaryData::title_text_svgSize, { 0.0f, 0.0f, 969.48f, 94.39f } },
};
} // namespace

TEST (Icons, EachIsABlackDrawingInItsViewBox)
{
    juce::Image sheet (juce::Image::ARGB, 10 * 64, 64, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);

    for (size_t i = 0; i < icons.size(); ++i)
    {
        const auto& icon = icons[i];
        SCOPED_TRACE (icon.name);

        auto drawable = juce::Drawable::createFromImageData (icon.data, (size_t) icon.size);
        // ASSERT returns from the whole test, so a resource that fails to parse also skips every
        // later icon and the PNG.
        ASSERT_NE (drawable, nullptr);

        // Whatever the drawing holds lies in the view box; the box is what the widgets fit.
        const auto content = drawable->getDrawableBounds();
        EXPECT_FALSE (content.isEmpty());
        // Half a unit of slack on each side takes up rounding in the parsed bounds: a 0..48 box
        // accepts content from -0.5 to 48.5.
        EXPECT_TRUE (icon.viewBox.expanded (0.5f).contains (content)) << content.toString() << " in " << icon.viewBox.toString();

        // A 56 px square inset 4 px in its slot; for i = 2 it spans x 132 to 188.
        const auto area = juce::Rectangle<float> ((float) i * 64.0f + 4.0f, 4.0f, 56.0f, 56.0f);
        drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);

        // Only black ink, so a tint replaces all of it.
        int ink = 0;
        const auto areaInt = area.toNearestInt();
        for (int y = areaInt.getY(); y < areaInt.getBottom(); ++y)
            for (int x = areaInt.getX(); x < areaInt.getRight(); ++x)
            {
                const auto pixel = sheet.getPixelAt (x, y);
                // Antialiased edges blended over white stay grey only while the ink has no hue, so
                // any coloured pixel fails.
                EXPECT_TRUE (pixel.getRed() == pixel.getGreen() && pixel.getGreen() == pixel.getBlue()) << x << "," << y;
                ink += pixel.getBrightness() < 0.5f ? 1 : 0;
            }
        // More than 40 pixels must fall below half brightness, so an icon that draws nothing or
        // only faint edges fails.
        EXPECT_GT (ink, 40);
    }

    uitest::writePng (sheet, uitest::renderFile ("icons.png"));
}
