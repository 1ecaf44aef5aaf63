#include "ui/widgets/Drawing.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

// The card, face and sheen painters shared by the window's panels and charts.

namespace
{
juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

bool isClear (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

TEST (Drawing, AnEmptyPanelDrawsNothingNotEvenItsShadow)
{
    for (const auto& area : { juce::Rectangle<float> (10.0f, 10.0f, 60.0f, 0.0f), juce::Rectangle<float> (10.0f, 10.0f, 0.0f, 30.0f),
                              juce::Rectangle<float> (10.0f, 10.0f, -5.0f, 30.0f) })
        for (const int style : { 0, 1 })
            EXPECT_TRUE (isClear (paint (80, 60, [&] (juce::Graphics& g) { trw::ui::drawPanel (g, area, style, 6.0f); })))
                << area.toString() << " style " << style;
}

TEST (Drawing, PanelsAreRaisedWithAShadowOrRecessedAndDarker)
{
    const auto raised = paint (100, 80, [] (juce::Graphics& g) { trw::ui::drawPanel (g, { 20.0f, 20.0f, 60.0f, 40.0f }, 0, 6.0f); });
    const auto recessed = paint (100, 80, [] (juce::Graphics& g) { trw::ui::drawPanel (g, { 20.0f, 20.0f, 60.0f, 40.0f }, 1, 6.0f); });

    // The bottom edge of both ends at the card colour; the top of a raised card is lighter, of a
    // recessed one darker.
    const juce::Colour card (trw::ui::colours::card);
    EXPECT_GT (raised.getPixelAt (50, 24).getBrightness(), card.getBrightness());
    EXPECT_LT (recessed.getPixelAt (50, 24).getBrightness(), card.getBrightness());

    // Only the raised card casts a shadow below itself.
    EXPECT_GT (raised.getPixelAt (50, 62).getAlpha(), 0);
    EXPECT_EQ (recessed.getPixelAt (50, 62).getAlpha(), 0);
}

TEST (Drawing, AGradientFaceAndASheenFollowTheirColoursAndOpacity)
{
    for (const float opacity : { 1.0f, 0.35f })
    {
        SCOPED_TRACE (opacity);
        const auto face = paint (60, 30, [&] (juce::Graphics& g) { trw::ui::drawGradientFace (g, { 0.0f, 0.0f, 60.0f, 30.0f }, opacity); });
        // The bottom of the face is the well colour at the opacity; the top is darker.
        const auto bottom = face.getPixelAt (30, 27);
        EXPECT_EQ (bottom.getAlpha(), trw::ui::alphaFor (opacity));
        EXPECT_LT (face.getPixelAt (30, 3).getBrightness(), juce::Colour (trw::ui::colours::well).getBrightness() + 0.01f);
    }

    const auto sheen = paint (20, 100, [] (juce::Graphics& g) { trw::ui::fillSheen (g, { 0, 0, 20, 100 }, juce::Colour (0xff202020)); });
    EXPECT_EQ (sheen.getPixelAt (10, 99), juce::Colour (0xff202020));
    EXPECT_GE (sheen.getPixelAt (10, 0).getRed(), 0x21) << "0.9 % toward white at the top";
}
