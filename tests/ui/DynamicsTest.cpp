#include "ui/UiTestSupport.h"
#include "ui/widgets/DynamicsDisplay.h"
#include "ui/widgets/DynamicsTipLookAndFeel.h"
#include "ui/widgets/DynamicsTolerancePopup.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The dynamics read-outs, the warning rule, the bubble's look and its delay, and the tolerance
// editor. Without a display nothing here is showing, so the bubble itself appears only in the
// real-window tests; here the delay runs on a clock the test steps.

namespace
{
using uitest::countPixels;
using uitest::render;

const juce::String dash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

DynamicsComparison comparison (double vocal, double inst, bool valid = true)
{
    DynamicsComparison c;
    c.valid = valid;
    c.vocalDynamics = vocal;
    c.instDynamics = inst;
    return c;
}

// Antialiased text of 11 px rarely reaches its full colour: ink is told apart by its tint.
bool orangeInk (juce::Colour c)
{
    return c.getRed() > c.getGreen() + 20 && c.getGreen() > c.getBlue() + 20 && c.getRed() > 90;
}

bool lightInk (juce::Colour c)
{
    return c.getBrightness() > 0.6f && c.getSaturation() < 0.15f;
}

juce::MouseEvent mouseAt (juce::Component& target)
{
    return uitest::mouseEvent (target, { 10.0f, 10.0f }, uitest::leftButton, { 10.0f, 10.0f });
}

// The display's delay on a clock the test holds: what was asked of it, in order. The clock must
// outlive the display, whose destructor stops the delay once more.
struct SteppedClock
{
    void attach (VocalDynamicsDisplay& display)
    {
        display.startDelay = [this] (int milliseconds) { calls.push_back ("start " + std::to_string (milliseconds)); };
        display.stopDelay = [this] { calls.push_back ("stop"); };
    }

    std::vector<std::string> calls;
};
} // namespace

//==============================================================================
TEST (DynamicsWarning, EachSideIsRoundedToTenthsHalfAwayFromZeroBeforeTheDifference)
{
    struct Row
    {
        double vocal, inst, tolerance;
        bool valid;
        int tenths;
        bool warns;
        const char* difference;
    };

    for (const auto& row : std::vector<Row> {
             { 7.26, 4.24, 3.0, true, 31, true, "+3.1" },
             // Reaching the tolerance is enough, in either direction.
             { 4.24, 7.24, 3.0, true, -30, true, "-3.0" },
             // 42.5 rounds up to 43.
             { 4.25, 7.24, 3.0, true, -29, false, "-2.9" },
             { 7.0, 7.0, 0.05, true, 0, false, "+0.0" },
             { 7.1, 7.0, 0.05, true, 1, true, "+0.1" },
             // A tolerance that rounds to 0.0 or below never warns, nor one that is not finite.
             { 7.26, 4.24, 0.04, true, 31, false, "+3.1" },
             { 20.0, 0.0, 0.04, true, 200, false, "+20.0" },
             { 20.0, 0.0, -3.0, true, 200, false, "+20.0" },
             { 20.0, 0.0, notANumber, true, 200, false, "+20.0" },
             { 20.0, 0.0, infinity, true, 200, false, "+20.0" },
             // Too little data: no warning and no numbers.
             { 20.0, 0.0, 3.0, false, 200, false, "\xe2\x80\x94" },
         })
    {
        SCOPED_TRACE (std::to_string (row.vocal) + " / " + std::to_string (row.inst) + " at " + std::to_string (row.tolerance));
        const auto c = comparison (row.vocal, row.inst, row.valid);
        EXPECT_EQ (differenceTenths (c), row.tenths);
        EXPECT_EQ (exceedsTolerance (c, row.tolerance), row.warns);

        VocalDynamicsDisplay display;
        display.setComparison (c, row.tolerance, 0);
        EXPECT_EQ (display.getDifferenceText(), juce::String (juce::CharPointer_UTF8 (row.difference)));
        EXPECT_EQ (display.isWarning(), row.warns);
    }

    // The row above tells the two roundings apart: the framework's rounds half to even.
    EXPECT_EQ (juce::roundToInt (4.25 * 10.0), 42);
}

TEST (VocalDynamicsDisplay, TheTooltipExplainsTheSlashUnlessTheBubbleSpeaks)
{
    VocalDynamicsDisplay display;
    EXPECT_EQ (display.getValueText(), dash);
    EXPECT_EQ (display.getDifferenceText(), dash);

    display.setComparison (comparison (4.25, 7.24), 3.0, 0);
    EXPECT_EQ (display.getValueText(), "4.3");
    EXPECT_EQ (display.getTooltip(), "400 ms LUFS range (P90 - P10) in the selected interval, in LU. After the slash: VOCAL DYN "
                                     "minus INST DYN. The number turns orange when the difference reaches the warning tolerance.");

    display.setComparison (comparison (4.25, 7.24), 3.0, 1);
    EXPECT_EQ (display.getTooltip(),
               juce::String (juce::CharPointer_UTF8 ("選択範囲内の400 ms LUFS変動幅 (P90 − P10)、単位 LU。/ の後ろはVOCALのDYNからINSTのDYNを引いた差で、"
                                                     "差の大きさが警告の許容差以上になると数字がオレンジ色になります。")));

    display.setComparison (comparison (7.26, 4.24), 3.0, 1);
    EXPECT_TRUE (display.getTooltip().isEmpty());
    EXPECT_EQ (display.getBubbleText(), juce::String (juce::CharPointer_UTF8 ("VOCALのダイナミクスがINSTと大きく異なります。")));

    display.setComparison (comparison (7.26, 4.24, false), 3.0, 0);
    EXPECT_EQ (display.getValueText(), dash);
    EXPECT_EQ (display.getTooltip(), "Insufficient measurement data. Remeasure a range containing active audio.");
    EXPECT_EQ (display.getBubbleText(), "VOCAL dynamics differ significantly from INST.");
}

TEST (VocalDynamicsDisplay, HoverStartsA240MsDelayOnlyWhileWarningAndLeavingStopsIt)
{
    SteppedClock clock;
    VocalDynamicsDisplay display;
    display.setSize (140, 24);
    clock.attach (display);

    display.mouseEnter (mouseAt (display));
    EXPECT_TRUE (clock.calls.empty()) << "no warning, no delay";

    display.setComparison (comparison (7.26, 4.24), 3.0, 0);
    clock.calls.clear();
    display.mouseEnter (mouseAt (display));
    display.mouseExit (mouseAt (display));
    EXPECT_EQ (clock.calls, (std::vector<std::string> { "start 240", "stop" }));

    // The delay running out while the display is not on screen shows nothing; neither does a click.
    clock.calls.clear();
    display.mouseEnter (mouseAt (display));
    display.timerCallback();
    display.mouseDown (mouseAt (display));
    EXPECT_FALSE (display.isBubbleShowing());
    EXPECT_EQ (display.getBubble(), nullptr);
    EXPECT_EQ (clock.calls, (std::vector<std::string> { "start 240", "stop" }));

    // Losing the warning, the language, the visibility or the size stops a running delay.
    const auto stopsOn = [&] (const char* what, const std::function<void()>& action)
    {
        display.setVisible (true);
        display.setSize (140, 24);
        display.setComparison (comparison (7.26, 4.24), 3.0, 0);
        clock.calls.clear();
        display.mouseEnter (mouseAt (display));
        action();
        EXPECT_EQ (clock.calls, (std::vector<std::string> { "start 240", "stop" })) << what;
    };

    stopsOn ("warning cleared", [&] { display.setComparison (comparison (4.25, 7.24), 3.0, 0); });
    stopsOn ("language changed", [&] { display.setComparison (comparison (7.26, 4.24), 3.0, 1); });
    stopsOn ("hidden", [&] { display.setVisible (false); });
    stopsOn ("zero width", [&] { display.setSize (0, 24); });
}

TEST (VocalDynamicsDisplay, TheDifferenceTurnsOrangeOnlyWhileWarning)
{
    std::vector<juce::Image> renders;

    for (const auto& [vocal, warns] : std::vector<std::pair<double, bool>> { { 7.26, true }, { 4.25, false } })
    {
        SCOPED_TRACE (vocal);
        VocalDynamicsDisplay display;
        display.setSize (150, 24);
        display.setComparison (comparison (vocal, vocal > 5.0 ? 4.24 : 7.24), 3.0, 0);
        const auto image = render (display);
        renders.push_back (image);

        // The difference is the last run, in the right third.
        const juce::Rectangle<int> difference (100, 0, 50, 24);
        const auto orange = countPixels (image, difference, orangeInk);
        const auto light = countPixels (image, difference, lightInk);
        if (warns)
        {
            EXPECT_GT (orange, 10);
            EXPECT_EQ (light, 0);
        }
        else
        {
            EXPECT_EQ (orange, 0);
            EXPECT_GT (light, 10);
        }

        // Nothing orange left of the slash.
        EXPECT_EQ (countPixels (image, { 0, 0, 90, 24 }, orangeInk), 0);
    }

    DynamicsDisplay inst;
    inst.setSize (90, 24);
    inst.valueText = "4.2";
    renders.push_back (render (inst));
    // The value in its light colour between DYN and LU.
    EXPECT_GT (countPixels (renders.back(), { 28, 0, 23, 24 }, lightInk), 10);

    uitest::writeSheet ("dynamics-displays.png", renders, 3);
}

//==============================================================================
TEST (DynamicsTipLookAndFeel, TheBubbleSitsBelowThePointSizedToItsTextWithin392Px)
{
    DynamicsTipLookAndFeel lf;
    const juce::Rectangle<int> screen (0, 0, 1280, 800);
    const juce::String english ("VOCAL dynamics differ significantly from INST.");
    const juce::String longText = english + " " + english + " " + english;

    const auto lineHeight = [] (const juce::Font& font) { return (int) std::ceil (font.getHeight()); };

    // One line: the text's width and 8 px on each side, 5 px above and below.
    const auto shortBox = lf.getTooltipBounds (english, { 100, 200 }, screen);
    const auto englishWidth = trw::ui::dinExpFont (12.0f).getStringWidthFloat (english);
    EXPECT_EQ (shortBox.getPosition(), juce::Point<int> (100, 206));
    EXPECT_NEAR (shortBox.getWidth(), std::ceil (englishWidth) + 16.0f, 1.0f);
    EXPECT_NEAR (shortBox.getHeight(), lineHeight (trw::ui::dinExpFont (12.0f)) + 10, 1);

    // Long text wraps at 392 px; the box is moved, never past the screen less 6 px.
    const auto longBox = lf.getTooltipBounds (longText, { 1200, 790 }, screen);
    EXPECT_EQ (longBox.getWidth(), 392);
    EXPECT_GT (longBox.getHeight(), 2 * lineHeight (trw::ui::dinExpFont (12.0f)));
    EXPECT_EQ (longBox.getRight(), 1274);
    EXPECT_EQ (longBox.getBottom(), 794);

    // The width limit follows a narrow parent, down to 25 px; the box then shrinks into it.
    EXPECT_EQ (lf.getTooltipBounds (english, { 10, 10 }, { 0, 0, 200, 400 }).getWidth(), 188);
    EXPECT_EQ (lf.getTooltipBounds ("", { 10, 10 }, screen).getWidth(), 25);
    EXPECT_EQ (lf.getTooltipBounds (english, { 10, 10 }, { 0, 0, 30, 400 }).getWidth(), 18);

    // Japanese takes the 14 px Japanese face: a taller line.
    const juce::String japanese (juce::CharPointer_UTF8 ("VOCALのダイナミクスがINSTと大きく異なります。"));
    EXPECT_NEAR (lf.getTooltipBounds (japanese, { 100, 200 }, screen).getHeight(), lineHeight (trw::ui::japaneseFont (14.0f)) + 10, 1);
}

TEST (DynamicsTipLookAndFeel, TheBubbleIsADarkBoxWithLightText)
{
    DynamicsTipLookAndFeel lf;
    std::vector<juce::Image> renders;

    for (const auto& text : { juce::String ("VOCAL dynamics differ significantly from INST."),
                              juce::String (juce::CharPointer_UTF8 ("VOCALのダイナミクスがINSTと大きく異なります。")) })
    {
        const auto box = lf.getTooltipBounds (text, { 0, 0 }, { 0, 0, 1280, 800 });
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        {
            juce::Graphics g (image);
            lf.drawTooltip (g, text, box.getWidth(), box.getHeight());
        }
        renders.push_back (image);

        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (trw::ui::colours::border));
        EXPECT_EQ (image.getPixelAt (box.getWidth() - 1, box.getHeight() - 1), juce::Colour (trw::ui::colours::border));
        EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (trw::ui::colours::field));
        // The text starts 8 px in and stays inside the padding.
        const auto inner = juce::Rectangle<int> (8, 5, box.getWidth() - 16, box.getHeight() - 10);
        EXPECT_GT (countPixels (image, inner, [] (juce::Colour c) { return uitest::sameRgb (c, juce::Colour (trw::ui::colours::text), 30); }), 40);
        EXPECT_EQ (countPixels (image, { 1, 1, 6, box.getHeight() - 2 }, [] (juce::Colour c) { return c != juce::Colour (trw::ui::colours::field); }), 0);
    }

    uitest::writeSheet ("dynamics-bubble.png", renders, 3);
}

//==============================================================================
TEST (DynamicsTolerancePopup, SendsWellFormedEntriesRoundedToATenthAndRefusesTheRest)
{
    struct Row
    {
        juce::String entry;
        std::optional<float> sent;
    };

    for (const auto& row : std::vector<Row> {
             { "2.56", 2.6f },
             { "0", 0.0f },
             { " 3 ", 3.0f },
             { ".5", 0.5f },
             { "5.", 5.0f },
             { "10.04", 10.0f },
             { ".", std::nullopt },
             { "1.2.3", std::nullopt },
             { "", std::nullopt },
             { "   ", std::nullopt },
             // Typed text never holds these; pasted text may.
             { "-1", std::nullopt },
             { "1e3", std::nullopt },
             { juce::String::repeatedString ("9", 400), std::nullopt },
         })
    {
        SCOPED_TRACE (row.entry.substring (0, 12));
        DynamicsTolerancePopup popup (3.0f, false);
        std::vector<float> sent;
        popup.onApply = [&] (float tolerance) { sent.push_back (tolerance); };

        popup.valueEditor.setText (row.entry, false);
        popup.okButton.onClick();

        const auto outline = popup.valueEditor.findColour (juce::TextEditor::focusedOutlineColourId);
        if (row.sent.has_value())
        {
            ASSERT_EQ (sent.size(), 1u);
            EXPECT_FLOAT_EQ (sent.front(), *row.sent);
            EXPECT_EQ (outline, juce::Colour (trw::ui::colours::accent));
        }
        else
        {
            EXPECT_TRUE (sent.empty());
            EXPECT_EQ (outline, juce::Colour (0xffcd5c5c));
        }

        // Return applies as OK does.
        sent.clear();
        popup.valueEditor.onReturnKey();
        EXPECT_EQ (sent.size(), row.sent.has_value() ? 1u : 0u);
    }
}

TEST (DynamicsTolerancePopup, StartsFromTheToleranceInItsLanguage)
{
    std::vector<juce::Image> renders;
    for (const bool japanese : { false, true })
    {
        DynamicsTolerancePopup popup (2.96f, japanese);
        EXPECT_EQ (popup.getWidth(), 272);
        EXPECT_EQ (popup.getHeight(), 130);
        EXPECT_EQ (popup.valueEditor.getText(), "3.0");
        EXPECT_EQ (popup.valueEditor.getName(), "Dynamics tolerance");
        EXPECT_EQ (popup.valueEditor.getBounds(), juce::Rectangle<int> (52, 40, 70, 26));
        EXPECT_EQ (popup.cancelButton.getBounds(), juce::Rectangle<int> (12, 90, 121, 28));
        EXPECT_EQ (popup.okButton.getBounds(), juce::Rectangle<int> (139, 90, 121, 28));
        EXPECT_EQ (popup.cancelButton.getButtonText(), japanese ? juce::String (juce::CharPointer_UTF8 ("キャンセル")) : juce::String ("Cancel"));
        EXPECT_EQ (popup.okButton.getButtonText(), "OK");

        // Typing is limited to digits and points.
        popup.valueEditor.setText ({}, false);
        popup.valueEditor.insertTextAtCaret ("-1a2.5");
        EXPECT_EQ (popup.valueEditor.getText(), "12.5");
        popup.valueEditor.setText ("3.0", false);

        const auto image = render (popup);
        renders.push_back (image);
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (trw::ui::colours::border));
        EXPECT_EQ (image.getPixelAt (6, 6), juce::Colour (trw::ui::colours::field));
        // The title in light text in its band, "LU" in the icon grey right of the field.
        EXPECT_GT (countPixels (image, { 12, 12, 248, 16 }, [] (juce::Colour c) { return uitest::sameRgb (c, juce::Colour (trw::ui::colours::text), 40); }), 20);
        EXPECT_GT (countPixels (image, { 134, 40, 40, 26 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f && c.getBrightness() < 0.6f; }), 10);
    }

    uitest::writeSheet ("dynamics-tolerance-popup.png", renders, 2);
}
