/*
 * Tests the vocal dynamics display and its tolerance popup in a real window. Gallery holds the
 * display, a button that opens DynamicsTolerancePopup in a call-out box, and two meter bars that
 * are there only for the screenshots. The popup's onApply appends each value to applied, which the
 * tests then read. SteppedClock replaces the display's delay hooks, so a test records the delays
 * asked for and ends a delay itself by calling timerCallback. This keeps the hover checks
 * independent of the machine's speed. Each test builds its own window, so nothing carries over
 * between tests.
 */
#include "RealWindow.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/DynamicsDisplay.h"
#include "ui/widgets/DynamicsTolerancePopup.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/MeterBars.h"
#include "ui/widgets/SquareCallOutBoxLF.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The dynamics read-out and its tolerance editor in a real window on a virtual display, driven
// by real mouse and keyboard input: the warning bubble on hover and on a click, and typed entries
// in the call-out box.

using namespace realwindow;

namespace
{
using uitest::countPixels;
using uitest::sameRgb;

// The gallery's top-left on the virtual screen.
constexpr int windowX = 100;
constexpr int windowY = 100;
// The outline colour a refused entry must give the popup's field.
const juce::Colour refused (0xffcd5c5c);

// The tests pair 7.26 and 4.24, which are 3.02 apart, with a tolerance of 3.0, and expect a
// warning.
DynamicsComparison comparison (double vocal, double inst)
{
    DynamicsComparison c;
    c.valid = true;
    c.vocalDynamics = vocal;
    c.instDynamics = inst;
    return c;
}

struct Gallery : public juce::Component
{
    Gallery()
    {
        // Children without a look-and-feel of their own take this one; it is cleared in the
        // destructor before the member flat is destroyed.
        setLookAndFeel (&flat);

        // The second test calls this again with 1 as the last argument and expects an open bubble
        // to close.
        display.setComparison (comparison (7.26, 4.24), 3.0, 0);
        addAndMakeVisible (display);

        openButton.onClick = [this] { openPopup(); };
        addAndMakeVisible (openButton);

        // Beside them for the eye: the two meter bars as the meter row shows them.
        vocalMeter.showScale = true;
        // Fixed levels for the picture only; no test checks these bars.
        vocalMeter.level = -9.4f;
        vocalMeter.referenceLevel = -14.0f;
        vocalMeter.markerLevel = -16.0f;
        vocalMeter.peakLeft = -4.0f;
        vocalMeter.peakRight = -5.0f;
        addAndMakeVisible (vocalMeter);
        instMeter.level = -21.0f;
        instMeter.targetLevel = -16.0f;
        addAndMakeVisible (instMeter);

        // 1000 × 420 at (100, 100); resized then places the children.
        setBounds (windowX, windowY, 1000, 420);
    }

    ~Gallery() override
    {
        // box is a SafePointer and is null once the call-out box is deleted. If the box still
        // exists, its look-and-feel is cleared before the member squareLF goes.
        if (box != nullptr)
            box->setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101214)); }

    void resized() override
    {
        // The display is 160 × 24 at (40, 40); the hover tests aim at its middle, (80, 12).
        display.setBounds (40, 40, 160, 24);
        openButton.setBounds (40, 200, 240, 30);
        vocalMeter.setBounds (700, 40, 66, 300);
        instMeter.setBounds (800, 40, 44, 300);
    }

    void openPopup()
    {
        // A fresh popup at 3.0 for every click on the button.
        auto content = std::make_unique<DynamicsTolerancePopup> (3.0f, false);
        // Records every applied value, so a test sees both how many applies happened and their
        // values.
        content->onApply = [this] (float tolerance) { applied.push_back (tolerance); };
        // Kept before the content is moved into the box, which then owns it.
        popup = content.get();
        // The box points at the button's area in this gallery and deletes itself once dismissed;
        // the SafePointers then read nullptr.
        box = &juce::CallOutBox::launchAsynchronously (std::move (content), openButton.getBounds(), this);
        box->setLookAndFeel (&squareLF);
    }

    FlatLookAndFeel flat;
    SquareCallOutBoxLF squareLF;
    VocalDynamicsDisplay display;
    juce::TextButton openButton { "Dynamics warning tolerance" };
    VocalMeterBar vocalMeter;
    InstMeterBar instMeter;
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::Component::SafePointer<DynamicsTolerancePopup> popup;
    // One entry per onApply call, in order.
    std::vector<float> applied;
};

struct OpenGallery : OnScreen<Gallery>
{
    juce::Point<int> screenPoint (juce::Component& component, juce::Point<int> local)
    {
        // Maps a component's local point to screen coordinates on the message thread.
        return readOnMessageThread<juce::Point<int>> ([&] { return component.localPointToGlobal (local); });
    }
};

// The display's delay on a clock the test steps: the delays asked for and the stops.
struct SteppedClock
{
    explicit SteppedClock (VocalDynamicsDisplay& display)
    {
        onMessageThread ([&]
                         {
                             // The display now calls these instead of its own timer: each delay
                             // asked for is recorded, and each stop is counted.
                             display.startDelay = [this] (int milliseconds) { started.push_back (milliseconds); };
                             display.stopDelay = [this] { ++stops; };
                         });
    }

    // The delays asked for, in milliseconds, in order.
    std::vector<int> started;
    int stops = 0;
};

bool bubbleShowing (VocalDynamicsDisplay& display)
{
    // True only when the display reports the bubble and the bubble component is also on screen.
    return display.isBubbleShowing() && display.getBubble()->isShowing();
}

juce::Colour focusedOutlineOf (Gallery& gallery)
{
    // The field's focused outline: the refused colour after a bad entry, the accent once typing
    // resumes.
    return gallery.popup->valueEditor.findColour (juce::TextEditor::focusedOutlineColourId);
}
} // namespace

TEST (DynamicsWindow, HoverShowsTheWarningBubbleBelowTheDisplayOnlyOnceTheDelayRunsOut)
{
    OpenGallery window;
    auto& display = window.gallery->display;
    SteppedClock clock (display);

    const auto inside = window.screenPoint (display, { 80, 12 });
    ASSERT_TRUE (xdotool ("mousemove " + at (inside))) << "on " << displayName();
    // Hovering asks for a delay; the wait lets the mouse-enter reach the display first.
    ASSERT_TRUE (waitUntil ([&] { return display.isMouseOver() && ! clock.started.empty(); }));
    // Exactly one delay, of 240 ms.
    EXPECT_EQ (readOnMessageThread<std::vector<int>> ([&] { return clock.started; }), (std::vector<int> { 240 }));

    // However long the test waits, only the delay running out shows the bubble.
    settle (std::chrono::milliseconds (400));
    EXPECT_FALSE (readOnMessageThread<bool> ([&] { return bubbleShowing (display); }));

    // The test ends the delay itself by calling timerCallback.
    onMessageThread ([&] { display.timerCallback(); });
    ASSERT_TRUE (waitUntil ([&] { return bubbleShowing (display); }));
    // Lets the bubble finish showing before its bounds are read.
    settle (std::chrono::milliseconds (300));

    const auto bubble = readOnMessageThread<juce::Rectangle<int>> ([&] { return display.getBubble()->getScreenBounds(); });
    const auto corner = window.screenPoint (display, { 0, 24 });
    // The bubble's top-left lies 6 px below the display's bottom-left corner.
    EXPECT_EQ (bubble.getPosition(), corner + juce::Point<int> (0, 6));
    EXPECT_LE (bubble.getWidth(), 392);

    const auto shot = screenshot ("window-dynamics-bubble.png");
    ASSERT_TRUE (shot.isValid());
    // Two pixels trimmed so the border is not counted; more than half of the inside must match the
    // field colour within 2.
    const auto inner = bubble.reduced (2);
    EXPECT_GT (countPixels (shot, inner, [] (juce::Colour c) { return sameRgb (c, juce::Colour (trw::ui::colours::field), 2); }),
               inner.getWidth() * inner.getHeight() / 2)
        << "a dark box";
    // Light text: more than 60 pixels brighter than 0.7.
    EXPECT_GT (countPixels (shot, inner, [] (juce::Colour c) { return c.getBrightness() > 0.7f; }), 60) << "with light text";
    // The display's own area, 160 × 24, right above the corner.
    const auto displayArea = juce::Rectangle<int> (corner.x, corner.y - 24, 160, 24);
    // Antialiased 11 px text rarely reaches its full colour: told apart by its tint.
    EXPECT_GT (countPixels (shot, displayArea, [] (juce::Colour c)
                            { return c.getRed() > c.getGreen() + 20 && c.getGreen() > c.getBlue() + 20 && c.getRed() > 90; }),
               10)
        << "the difference in orange";

    // Leaving takes it away.
    ASSERT_TRUE (xdotool ("mousemove " + at (inside + juce::Point<int> (0, 120))));
    // 120 px below the display's middle is outside it.
    EXPECT_TRUE (waitUntil ([&] { return ! display.isBubbleShowing(); }));
}

TEST (DynamicsWindow, LeavingEarlyShowsNoBubbleAClickShowsItAtOnceAndANewLanguageHidesIt)
{
    OpenGallery window;
    auto& display = window.gallery->display;
    SteppedClock clock (display);

    const auto inside = window.screenPoint (display, { 80, 12 });
    // 120 px down leaves the 24 px high display.
    const auto outside = inside + juce::Point<int> (0, 120);
    ASSERT_TRUE (xdotool ("mousemove " + at (inside)));
    ASSERT_TRUE (waitUntil ([&] { return ! clock.started.empty(); }));
    ASSERT_TRUE (xdotool ("mousemove " + at (outside)));
    // Leaving must stop the delay that entering started.
    ASSERT_TRUE (waitUntil ([&] { return ! display.isMouseOver() && clock.stops > 0; }));

    // The delay runs out after the mouse has left.
    onMessageThread ([&] { display.timerCallback(); });
    settle();
    // The late delay shows nothing, since the mouse is no longer over the display.
    EXPECT_FALSE (readOnMessageThread<bool> ([&] { return display.isBubbleShowing(); }));

    // A click shows it at once, and the click itself does not take it away again.
    ASSERT_TRUE (xdotool ("mousemove " + at (inside) + " click 1"));
    ASSERT_TRUE (waitUntil ([&] { return bubbleShowing (display); }));
    // Half a second later the bubble is still there, so it did not just flash.
    settle (std::chrono::milliseconds (500));
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return bubbleShowing (display); }));

    // Same comparison, last argument 1: the bubble closes at once, while the warning itself
    // remains.
    onMessageThread ([&] { display.setComparison (comparison (7.26, 4.24), 3.0, 1); });
    EXPECT_FALSE (readOnMessageThread<bool> ([&] { return display.isBubbleShowing(); }));
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return display.isWarning(); }));
}

TEST (DynamicsWindow, TheTolerancePopupInItsCallOutBoxTakesTypedText)
{
    OpenGallery window;
    auto& gallery = *window.gallery;

    // The lambdas use ASSERT_*, which only returns from the lambda, so every call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    const auto open = [&]
    {
        // The middle of the 240 × 30 button.
        ASSERT_TRUE (xdotool ("mousemove " + at (window.screenPoint (gallery.openButton, { 120, 15 })) + " click 1"));
        // Waits for the box to show and for the popup pointer to be set.
        ASSERT_TRUE (waitUntil ([&] { return gallery.box != nullptr && gallery.box->isShowing() && gallery.popup != nullptr; }));
        settle();

        // Into the field, everything selected, as a user starts over.
        const auto field = window.screenPoint (gallery.popup->valueEditor, { 35, 13 });
        ASSERT_TRUE (xdotool ("mousemove " + at (field) + " click 1"));
        ASSERT_TRUE (waitUntil ([&] { return gallery.popup->valueEditor.hasKeyboardFocus (true); }));
        // Selects all, so the typed text replaces the old value.
        ASSERT_TRUE (xdotool ("key ctrl+a"));
    };

    const auto typeAndReturn = [&] (const std::string& text)
    {
        // An empty entry is made by BackSpace over the selection rather than by typing nothing.
        if (! text.empty())
            ASSERT_TRUE (xdotool ("type --delay 40 '" + text + "'"));
        else
            ASSERT_TRUE (xdotool ("key BackSpace"));
        // Return is only pressed once the field holds exactly the text, so it never races the
        // typing.
        ASSERT_TRUE (waitUntil ([&] { return gallery.popup->valueEditor.getText() == juce::String (text); }))
            << "typed '" << text << "', the field holds '"
            << readOnMessageThread<juce::String> ([&] { return gallery.popup->valueEditor.getText(); }) << "'";
        ASSERT_TRUE (xdotool ("key Return"));
    };

    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_NO_FATAL_FAILURE (typeAndReturn ("2.56"));
    // A valid entry closes the box; box becomes nullptr once the box is deleted.
    ASSERT_TRUE (waitUntil ([&] { return gallery.box == nullptr || ! gallery.box->isVisible(); })) << "the box closes";
    // Typed 2.56 arrives as 2.6f, so one decimal place reaches onApply.
    EXPECT_EQ (readOnMessageThread<std::vector<float>> ([&] { return gallery.applied; }), (std::vector<float> { 2.6f }));

    ASSERT_NO_FATAL_FAILURE (open());
    // Three entries that must be refused: a lone dot, two dots, and an empty field.
    for (const auto* entry : { ".", "1.2.3", "" })
    {
        SCOPED_TRACE (entry);
        ASSERT_NO_FATAL_FAILURE (typeAndReturn (entry));
        ASSERT_TRUE (waitUntil ([&] { return focusedOutlineOf (gallery) == refused; }));
        settle();
        // A refused entry leaves the box open and the field focused.
        EXPECT_TRUE (readOnMessageThread<bool> ([&] { return gallery.box != nullptr && gallery.box->isShowing(); }));
        EXPECT_TRUE (readOnMessageThread<bool> ([&] { return gallery.popup->valueEditor.hasKeyboardFocus (true); }));

        if (std::string (entry) == "1.2.3")
        {
            const auto field = readOnMessageThread<juce::Rectangle<int>> ([&] { return gallery.popup->valueEditor.getScreenBounds(); });
            const auto shot = screenshot ("window-dynamics-tolerance-refused.png");
            ASSERT_TRUE (shot.isValid());
            // One pixel at the middle of the field's top edge and one at the middle of its left
            // edge.
            EXPECT_TRUE (sameRgb (shot.getPixelAt (field.getCentreX(), field.getY()), refused, 2)) << "the red outline on top";
            EXPECT_TRUE (sameRgb (shot.getPixelAt (field.getX(), field.getCentreY()), refused, 2)) << "and on the left";
        }

        // The next keystroke takes the red away again.
        ASSERT_TRUE (xdotool ("key ctrl+a"));
        // Typing 7 returns the outline to the accent.
        ASSERT_TRUE (xdotool ("type 7"));
        ASSERT_TRUE (waitUntil ([&] { return focusedOutlineOf (gallery) == juce::Colour (trw::ui::colours::accent); }));
        // Selects all again, so the next entry starts by replacing the 7.
        ASSERT_TRUE (xdotool ("key ctrl+a"));
    }

    // Escape closes the box without applying the 7 left in the field.
    ASSERT_TRUE (xdotool ("key Escape"));
    ASSERT_TRUE (waitUntil ([&] { return gallery.box == nullptr || ! gallery.box->isVisible(); })) << "Escape closes the box";
    EXPECT_EQ (readOnMessageThread<std::vector<float>> ([&] { return gallery.applied; }), (std::vector<float> { 2.6f }))
        << "nothing refused was sent";
}
