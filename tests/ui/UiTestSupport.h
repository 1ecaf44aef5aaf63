#pragma once

#include "helpers/MakeFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// What the drawing tests share: synthetic mouse events delivered straight into a component's
// handlers (the tests run without a display, so nothing comes from a real pointer), offscreen
// renders and the probes that read their pixels, and sheets of renders written for a person to
// look at.
namespace uitest
{
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys leftWithShift { juce::ModifierKeys::leftButtonModifier
                                                | juce::ModifierKeys::shiftModifier };

inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> pressPosition, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             pressPosition,
             now,
             1,
             dragged };
}

inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

//==================================================================================================
inline std::string hex (juce::Colour colour)
{
    return colour.toDisplayString (true).toStdString();
}

// Every channel, alpha included, within the tolerance.
inline bool sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 0)
{
    return std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance
           && std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

// Red, green and blue within the tolerance, whatever the alpha: a screenshot's or an opaque
// render's pixels, whose alpha says nothing.
inline bool sameRgb (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

// sameColour, naming both colours when it fails.
inline testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (sameColour (actual, expected, tolerance))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << hex (actual) << " is not " << hex (expected) << " +-" << tolerance;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return countPixels (image, area, [&] (juce::Colour pixel) { return sameRgb (pixel, colour, tolerance); });
}

// The smallest box holding every pixel that differs between two renders of the same size; empty
// when they are alike.
inline juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

//==================================================================================================
// Writes the image as a PNG file, replacing any there; fails the test when it cannot.
inline void writePng (const juce::Image& image, const juce::File& file)
{
    ASSERT_TRUE (makeFolder (file.getParentDirectory())) << file.getFullPathName();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream)) << file.getFullPathName();
}

enum class Arrangement
{
    stacked,
    sideBySide
};

// The renders enlarged without smoothing, so each pixel stays a sharp square, on the window's
// background with a margin around and between them.
inline juce::Image sheetOf (const std::vector<juce::Image>& images, int zoom, Arrangement arrangement)
{
    constexpr int gap = 8;
    const auto stacked = arrangement == Arrangement::stacked;
    int width = 0;
    int height = 0;

    for (const auto& image : images)
    {
        if (stacked)
        {
            width = juce::jmax (width, image.getWidth() * zoom);
            height += image.getHeight() * zoom + gap;
        }
        else
        {
            width += image.getWidth() * zoom + gap;
            height = juce::jmax (height, image.getHeight() * zoom);
        }
    }

    juce::Image sheet (juce::Image::ARGB, stacked ? width + 2 * gap : width + gap,
                       stacked ? height + gap : height + 2 * gap, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff15171a));
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        auto origin = juce::Point<int> (gap, gap);
        for (const auto& image : images)
        {
            g.drawImageTransformed (image, juce::AffineTransform::scale ((float) zoom).translated (origin.toFloat()));

            if (stacked)
                origin.y += image.getHeight() * zoom + gap;
            else
                origin.x += image.getWidth() * zoom + gap;
        }
    }

    return sheet;
}

// Only the test programs that keep renders name a folder for them.
#ifdef OSTREVAN_UI_OUTPUT_DIR
inline juce::File renderFile (const juce::String& fileName)
{
    return juce::File (OSTREVAN_UI_OUTPUT_DIR).getChildFile (fileName);
}

inline void writeSheet (const juce::String& fileName, const std::vector<juce::Image>& images, int zoom,
                        Arrangement arrangement = Arrangement::stacked)
{
    writePng (sheetOf (images, zoom, arrangement), renderFile (fileName));
}
#endif
} // namespace uitest
