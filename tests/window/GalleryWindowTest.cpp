/*
 * Tests shared widgets in a real window driven by xdotool. Gallery holds an OffsetSlider on a -12
 * to 12 range, a button that opens a three-item popup menu, and a panel whose Japanese tooltip is
 * shown by the gallery's own TooltipWindow. Each input step waits until the message thread has
 * seen the one before, then component state and screenshot pixels are checked. openMenuWindow
 * finds the menu by elimination among the desktop windows, because the gallery holds no reference
 * to it. The last test closes a call-out box from code rather than through input.
 */
#include "RealWindow.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/OffsetSlider.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/OffsetSliderLF.h"
#include "ui/widgets/SettingsMenuLF.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <memory>

// The widgets in a real window on a virtual display, driven by real mouse input: a drag on the
// Offset Gain slider, a popup menu and a Japanese tooltip, each as a user meets them.

using namespace realwindow;

namespace
{
using uitest::countPixels;
using uitest::sameRgb;

// The gallery's top-left on the virtual screen.
constexpr int windowX = 100;
constexpr int windowY = 100;

// A component that only carries a tooltip.
struct TipArea : public juce::Component,
                 public juce::SettableTooltipClient
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (trw::ui::colours::card)); }
};

struct Gallery : public juce::Component
{
    Gallery()
    {
        setLookAndFeel (&flat);
        // The tooltip window is a desktop window of its own, not a child, so it needs the
        // look-and-feel set separately.
        tooltips.setLookAndFeel (&flat);

        slider.setLookAndFeel (&sliderLF);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        // No text box, so the slider's whole bounds go to the track and the thumb.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (-12.0, 12.0, 0.1);
        // Starts at 0 without notifying listeners; the drag test presses the thumb at the track's
        // middle, 16 + 150 px.
        slider.setValue (0.0, juce::dontSendNotification);
        addAndMakeVisible (slider);

        menuButton.onClick = [this] { showMenu(); };
        addAndMakeVisible (menuButton);

        tipArea.setTooltip (juce::String (juce::CharPointer_UTF8 (
            "\xe3\x82\xbb\xe3\x82\xaf\xe3\x82\xb7\xe3\x83\xa7\xe3\x83\xb3\xe3\x81\x94\xe3\x81\xa8\xe3\x81\xae\xe3\x82\xaa\xe3\x83\x95\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x82\x92\xe8\xaa\xbf\xe6\x95\xb4\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82"
            "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\x83\xe3\x82\xb0\xe3\x81\xa7\xe5\xa4\x89\xe6\x9b\xb4\xe3\x80\x81Shift \xe3\x81\xa7\xe7\xb4\xb0\xe3\x81\x8b\xe3\x81\x8f\xe5\x8b\x95\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82")));
        addAndMakeVisible (tipArea);

        setBounds (windowX, windowY, 1000, 420);
    }

    ~Gallery() override
    {
        slider.setLookAndFeel (nullptr);
        tooltips.setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101214)); }

    void resized() override
    {
        // A 300 px track: the slider area leaves 16 px at each side for the thumb.
        slider.setBounds (40, 40, 332, 44);
        menuButton.setBounds (40, 140, 160, 30);
        tipArea.setBounds (640, 40, 320, 300);
    }

    void showMenu()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&menuLF);
        // Only item 1 is ticked (the last true), and the menu test looks for the tick in the first
        // row.
        menu.addItem (1, "Short-term", true, true);
        menu.addItem (2, "Momentary");
        menu.addItem (3, "Integrated");
        // Shown against the button without blocking; the test finds the menu among the desktop
        // windows.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
    }

    FlatLookAndFeel flat;
    OffsetSliderLF sliderLF;
    SettingsMenuLF menuLF;
    OffsetSlider slider;
    juce::TextButton menuButton { "Meter read-out" };
    TipArea tipArea;
    // No parent, so it is a desktop window of its own, and tips show after 300 ms.
    juce::TooltipWindow tooltips { nullptr, 300 };
};

// The window opened on the virtual screen, closed when the test ends.
struct OpenGallery : OnScreen<Gallery>
{
    juce::Point<int> screenPoint (juce::Component& component, juce::Point<int> local)
    {
        // Maps a component's local point to screen coordinates on the message thread.
        return readOnMessageThread<juce::Point<int>> ([&] { return component.localPointToGlobal (local); });
    }
};

// The desktop window that is neither the gallery nor the tooltip: an open popup menu.
juce::Component* openMenuWindow (const Gallery& gallery)
{
    auto& desktop = juce::Desktop::getInstance();
    // Returns the first showing desktop window that is neither the gallery nor its tooltip, or
    // nullptr if there is none.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window != &gallery && window != &gallery.tooltips && window->isShowing())
            return window;
    }
    return nullptr;
}
} // namespace

TEST (GalleryWindow, DraggingTheOffsetThumb100PxOnA300PxTrackGives6Decibels)
{
    OpenGallery window;
    auto& slider = window.gallery->slider;

    // Each step waits for the window to have taken the one before, so a slow machine only
    // makes the test slower.
    const auto thumb = window.screenPoint (slider, { 16 + 150, 15 });
    ASSERT_TRUE (xdotool ("mousemove " + at (thumb))) << "on " << displayName();
    // On failure the message gives the mouse, thumb and window positions, to tell a display
    // problem from a placement one.
    ASSERT_TRUE (waitUntil ([&] { return slider.isMouseOver(); })) << "mouse at "
        << readOnMessageThread<juce::Point<int>> ([] { return juce::Desktop::getMousePosition(); }).toString() << ", thumb at " << thumb.toString()
        << ", window at " << readOnMessageThread<juce::Rectangle<int>> ([&] { return window.gallery->getScreenBounds(); }).toString();
    ASSERT_TRUE (xdotool ("mousedown 1"));
    // dragging turns true only once the press has reached the slider.
    ASSERT_TRUE (waitUntil ([&] { return slider.dragging; }));

    // Four moves of 25 px. Each waits until the slider has seen that x, with lastMouseX within
    // half a pixel, so no move is merged with the next.
    for (const int dx : { 25, 50, 75, 100 })
    {
        ASSERT_TRUE (xdotool ("mousemove " + at (thumb + juce::Point<int> (dx, 0))));
        ASSERT_TRUE (waitUntil ([&] { return slider.getValue() > 0.0 && std::abs (slider.lastMouseX - (16 + 150 + dx)) < 0.5; }))
            << "after " << dx << " px";
    }

    ASSERT_TRUE (xdotool ("mouseup 1"));
    ASSERT_TRUE (waitUntil ([&] { return ! slider.dragging; }));
    // After 100 px the value must be 6.0 to within 1e-9.
    EXPECT_NEAR (readOnMessageThread<double> ([&] { return slider.getValue(); }), 6.0, 1.0e-9);

    settle();
    const auto shot = screenshot ("gallery-offset-drag.png");
    ASSERT_TRUE (shot.isValid());
    // The thumb is drawn where +6 dB lies, five sixths along the track.
    const auto thumbNow = window.screenPoint (slider, { 16 + 250, 15 });
    // The pixel under the thumb must match the accent to within 6 per channel.
    EXPECT_TRUE (sameRgb (shot.getPixelAt (thumbNow.x, thumbNow.y), juce::Colour (trw::ui::colours::accent), 6));
}

TEST (GalleryWindow, APopupMenuHas28PxRowsAnAccentHighlightAndATick)
{
    OpenGallery window;
    auto& gallery = *window.gallery;

    const auto button = window.screenPoint (gallery.menuButton, { 80, 15 });
    ASSERT_TRUE (xdotool ("mousemove " + at (button)));
    ASSERT_TRUE (waitUntil ([&] { return gallery.menuButton.isMouseOver(); }));
    // Press and release are separate, each confirmed, so the button has clicked before the menu is
    // looked for.
    ASSERT_TRUE (xdotool ("mousedown 1"));
    ASSERT_TRUE (waitUntil ([&] { return gallery.menuButton.isDown(); }));
    ASSERT_TRUE (xdotool ("mouseup 1"));
    ASSERT_TRUE (waitUntil ([&] { return openMenuWindow (gallery) != nullptr; }));
    // Gives the menu 300 ms to finish drawing.
    settle (std::chrono::milliseconds (300));

    const auto menuBounds = readOnMessageThread<juce::Rectangle<int>> ([&] { return openMenuWindow (gallery)->getScreenBounds(); });
    // Three rows of 28 px inside a 6 px border.
    EXPECT_EQ (menuBounds.getHeight(), 3 * 28 + 2 * 6);

    // Over the second row, it is highlighted in the accent.
    const juce::Point<int> secondRow { menuBounds.getCentreX(), menuBounds.getY() + 6 + 28 + 14 };
    const auto accent = juce::Colour (trw::ui::colours::accent);
    // A probe 20 px in from the right edge, clear of the row's text.
    const juce::Point<int> probe { menuBounds.getRight() - 20, secondRow.y };
    ASSERT_TRUE (xdotool ("mousemove " + at (secondRow)));

    juce::Image shot;
    // Up to 40 shots 100 ms apart, about 4 s, stopping as soon as the probe shows the highlight.
    for (int attempt = 0; attempt < 40 && ! (shot.isValid() && sameRgb (shot.getPixelAt (probe.x, probe.y), accent, 6)); ++attempt)
    {
        settle (std::chrono::milliseconds (100));
        shot = screenshot ("gallery-menu.png");
    }

    ASSERT_TRUE (shot.isValid());
    EXPECT_TRUE (sameRgb (shot.getPixelAt (probe.x, probe.y), accent, 6));
    // 28 px up is the first row, which must not be highlighted.
    EXPECT_FALSE (sameRgb (shot.getPixelAt (probe.x, probe.y - 28), accent, 6));

    // The first row's tick is drawn in the accent, left of its text.
    const juce::Rectangle<int> tickColumn (menuBounds.getX() + 12, menuBounds.getY() + 6, 16, 28);
    EXPECT_GT (countPixels (shot, tickColumn, [&] (juce::Colour c) { return sameRgb (c, accent, 40); }), 4);

    // Escape closes the menu before the window is torn down.
    ASSERT_TRUE (xdotool ("key Escape"));
}

TEST (GalleryWindow, AJapaneseTooltipOpensAsAWhiteBoxLeftOfTheMouseInTheRightHalf)
{
    OpenGallery window;
    auto& gallery = *window.gallery;

    // 200 px into the area starting 640 px into the gallery, which sits at x = 100, gives a screen
    // x of 940.
    const auto mouse = window.screenPoint (gallery.tipArea, { 200, 60 });
    ASSERT_GT (mouse.x, 640) << "the mouse is in the right half of the screen";
    // A 4 px move, then the final one 0.1 s later, so the tooltip window sees the mouse move
    // inside the area.
    ASSERT_TRUE (xdotool ("mousemove " + at (mouse - juce::Point<int> (4, 0)) + " sleep 0.1 mousemove " + at (mouse)));
    // Allows up to 4 s for the 300 ms tooltip delay.
    ASSERT_TRUE (waitUntil ([&] { return gallery.tooltips.isShowing(); }, std::chrono::milliseconds (4000)));
    settle (std::chrono::milliseconds (300));

    const auto tip = readOnMessageThread<juce::Rectangle<int>> ([&] { return gallery.tooltips.getScreenBounds(); });
    // The tip's right edge lies left of the mouse.
    EXPECT_LT (tip.getRight(), mouse.x);
    EXPECT_LE (tip.getWidth(), 392);

    const auto shot = screenshot ("gallery-tooltip.png");
    ASSERT_TRUE (shot.isValid());
    const auto inside = tip.reduced (2);
    // White to within 2 for the box, and pixels darker than 0.6 for the text.
    const auto white = countPixels (shot, inside, [] (juce::Colour c) { return sameRgb (c, juce::Colours::white, 2); });
    const auto dark = countPixels (shot, inside, [] (juce::Colour c) { return c.getBrightness() < 0.6f; });
    EXPECT_GT (white, inside.getWidth() * inside.getHeight() / 2) << "a white box";
    EXPECT_GT (dark, 100) << "with black text";
}

// A popup closes its own call-out box from any component inside it.
TEST (GalleryWindow, ACallOutBoxClosesFromAComponentInsideIt)
{
    OpenGallery window;
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::Component* inner = nullptr;

    onMessageThread ([&]
                     {
                         // A 160 × 80 content with a 40 × 20 child; the child is the one that asks
                         // for the box to close.
                         auto content = std::make_unique<juce::Component>();
                         content->setSize (160, 80);
                         auto* child = new juce::Component();
                         child->setBounds (10, 10, 40, 20);
                         content->addAndMakeVisible (child);
                         inner = child;
                         // The box points at a 20 × 20 area at (200, 200) in the gallery.
                         box = &juce::CallOutBox::launchAsynchronously (std::move (content), { 200, 200, 20, 20 }, window.gallery.get());
                     });
    ASSERT_TRUE (waitUntil ([&] { return box != nullptr && box->isShowing(); }));

    // Called on the inner child, two levels below the box.
    onMessageThread ([&] { trw::ui::dismissCallOutBoxOf (*inner); });
    // Either the box is deleted or it is hidden.
    EXPECT_TRUE (waitUntil ([&] { return box == nullptr || ! box->isVisible(); }));

    // A component outside any call-out box is left alone.
    onMessageThread ([&] { trw::ui::dismissCallOutBoxOf (window.gallery->slider); });
    // The gallery itself stays on screen.
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return window.gallery->isShowing(); }));
}
