/*
 * Tests the plugin's custom widgets by calling their mouse handlers with synthetic events and by
 * probing pixels of offscreen renders, with no display involved. The helpers below add a check for
 * antialiased strokes, a blank-image test, four button looks set directly on a button, and a
 * processor–host pair that records parameter gestures, so a slider attached through an owner can
 * be checked for balanced begin and end calls. makeTrack and xAt give an offset slider a track of
 * exactly 300 px and turn proportions into x positions, so drag distances translate into known
 * proportions. The paint tests push each render onto a list and end by writing it as a
 * side-by-side sheet through uitest::writeSheet, which exists only when OSTREVAN_UI_OUTPUT_DIR is
 * defined.
 */
#include "ui/UiTestSupport.h"
#include "ui/editor/TarrowinEditor.h"
#include "ui/widgets/CallbackComponent.h"
#include "ui/widgets/ChartExpandButton.h"
#include "ui/widgets/ChevronNavButton.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/OffsetSlider.h"
#include "ui/widgets/ProgressButton.h"
#include "ui/widgets/RClickButton.h"
#include "ui/widgets/RailModeButton.h"
#include "ui/widgets/ResizeGrip.h"
#include "ui/widgets/RoleTabButton.h"
#include "ui/widgets/SectionRowButton.h"
#include "ui/widgets/SvgIconButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The widgets get synthetic mouse events straight into their handlers: the tests run without a
// display, so nothing comes from a real pointer.
namespace
{
using uitest::hex;
using uitest::leftButton;
using uitest::leftWithShift;
using uitest::mouseEvent;
using uitest::near;
using uitest::render;
using uitest::rightButton;

// An antialiased stroke over a transparent background: the colour's own channels, at most its
// alpha, and at least the given coverage.
testing::AssertionResult stroke (juce::Colour actual, juce::Colour expected, int tolerance, int minimumAlpha)
{
    // The colour is compared with both alphas forced to 255, so a partly covered edge pixel still
    // matches on its channels; coverage is judged separately below.
    const auto opaque = near (actual.withAlpha ((juce::uint8) 255), expected.withAlpha ((juce::uint8) 255), tolerance);
    if (! opaque)
        return opaque;

    // Coverage must reach minimumAlpha but may not exceed the expected colour's alpha by more than
    // one step of rounding. With expected alpha 0x4c and minimum 0x30, alphas from 0x30 to 0x4d
    // pass.
    if ((int) actual.getAlpha() < minimumAlpha || (int) actual.getAlpha() > (int) expected.getAlpha() + 1)
        return testing::AssertionFailure() << hex (actual) << " has the wrong alpha for a stroke of " << hex (expected);

    // Only when the channels and the alpha both pass.
    return testing::AssertionSuccess();
}

// True when every pixel has zero alpha, meaning nothing was painted; an image with no pixels also
// counts as blank.
bool blank (const juce::Image& image)
{
    // Scans row by row and stops at the first pixel with any coverage.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// The four button appearances the paint tests render.
enum class Look
{
    // Enabled, not hovered, not pressed.
    normal,
    over,
    down,
    disabled
};

// Labels a look for SCOPED_TRACE messages.
const char* name (Look look)
{
    // Every enumerator returns inside the switch; the fallback after it is reached only by a value
    // outside the enum.
    switch (look)
    {
        case Look::normal:
            return "normal";
        case Look::over:
            return "over";
        case Look::down:
            return "down";
        case Look::disabled:
            return "disabled";
    }

    // Only a value outside the four enumerators gets here.
    return "?";
}

// Sets the state directly rather than through mouse events, so a render shows exactly the chosen
// look.
void applyLook (juce::Button& button, Look look)
{
    // A disabled look keeps the normal state, so disabled renders differ from normal ones only in
    // being disabled.
    button.setEnabled (look != Look::disabled);
    // Over and down map onto the matching juce::Button states; normal and disabled both map to
    // buttonNormal.
    button.setState (look == Look::over   ? juce::Button::buttonOver
                     : look == Look::down ? juce::Button::buttonDown
                                          : juce::Button::buttonNormal);
}

//==============================================================================
// A processor with the one parameter an offset slider drives, and a host that records gestures.
class GestureProcessor : public juce::AudioProcessor
{
public:
    // The -12..12 range with a default of 0 is the one where the offset slider's three-segment
    // mapping applies, as the mapping test shows.
    GestureProcessor()
    {
        // addParameter hands ownership to the processor; offset keeps a raw pointer only so a test
        // can attach a slider to it.
        addParameter (offset = new juce::AudioParameterFloat (juce::ParameterID { "offset", 1 }, "Offset",
                                                              juce::NormalisableRange<float> (-12.0f, 12.0f), 0.0f));
    }

    using juce::AudioProcessor::processBlock;

    // The remaining overrides are stubs that satisfy AudioProcessor's pure virtual interface: no
    // audio, no MIDI, no editor, a single program and no saved state.
    const juce::String getName() const override { return "gestures"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Owned by the processor through addParameter, so it stays valid for as long as the processor
    // exists.
    juce::AudioParameterFloat* offset = nullptr;
};

// Records only gesture begin and end, in call order, as "begin" and "end"; value changes and
// processor changes are ignored, so the record shows whether every gesture was closed.
class GestureHost : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { gestures.push_back ("begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { gestures.push_back ("end"); }

    // In the order the processor reported them.
    std::vector<std::string> gestures;
};

// Owns a slider attached to the parameter and, like the window, closes a running drag on the way out.
struct SliderOwner
{
    // The attachment binds the slider to the parameter at construction; this relies on slider
    // being declared before attachment, since members are built in declaration order.
    explicit SliderOwner (juce::RangedAudioParameter& parameter) : attachment (parameter, slider)
    {
        // A horizontal bar with no text box, so the whole width is track.
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (0, 0, 320, 24);
    }

    // The destructor body runs before either member is destroyed, so the attachment still exists
    // when the release below closes the gesture and the host hears "end".
    ~SliderOwner()
    {
        // Replays the stored press as a release, but only when a drag is open and its press event
        // was kept; with no drag running, nothing is sent.
        if (slider.dragging && slider.pressEvent.has_value())
            slider.mouseUp (*slider.pressEvent);
    }

    // Must stay above attachment: built first and destroyed last.
    OffsetSlider slider;
    juce::SliderParameterAttachment attachment;
};

// Pixel distance from the minimum's position to the maximum's, so margins the look-and-feel keeps
// at the ends are left out.
float trackLength (juce::Slider& slider)
{
    return slider.getPositionOfValue (slider.getMaximum()) - slider.getPositionOfValue (slider.getMinimum());
}

// A horizontal -12..12 dB slider whose track (minimum to maximum) is exactly 300 px under the
// default look-and-feel, whatever room that look-and-feel keeps at the ends.
void makeTrack (OffsetSlider& slider)
{
    // Same style as SliderOwner: a horizontal bar with no text box.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (-12.0, 12.0);
    // Without notification, so setup fires no value callbacks.
    slider.setValue (0.0, juce::dontSendNotification);
    // First a 300 px width, only to measure how much of it the track gets.
    slider.setBounds (0, 0, 300, 24);
    // The margins are whatever the width loses beyond the track, so a width of 600 minus the
    // measured track adds them back. If a 300 px slider had a 282 px track, the new width is 318
    // and the track becomes 300; RelativeDrag asserts this.
    slider.setBounds (0, 0, 600 - juce::roundToInt (trackLength (slider)), 24);
}

// x of a proportion along the track: on the 300 px track, 0.25 lies 75 px right of the minimum's
// position.
float xAt (juce::Slider& slider, double proportion)
{
    return slider.getPositionOfValue (slider.getMinimum()) + (float) proportion * trackLength (slider);
}

// Fills its whole 10 × 10 viewBox, so the painted area shows the box the button gives the drawing.
const char* const squareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#000000"/></svg>)";
// Twice as wide as tall, to show how a non-square drawing is scaled and centred.
const char* const wideSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><rect width="20" height="10" fill="#000000"/></svg>)";
} // namespace

//==============================================================================
TEST (WidgetsMouse, RightClickRule)
{
    // The three button classes that take a right-click callback.
    enum class Kind
    {
        svg,
        icon,
        rClick
    };

    // Lets one loop drive three unrelated button classes: the lambdas capture a raw pointer to the
    // button owned by the unique_ptr in the same Subject, so they are valid only while the Subject
    // lives.
    struct Subject
    {
        std::unique_ptr<juce::Button> button;
        std::function<void (std::function<void (const juce::MouseEvent&)>)> setRightClick;
        std::function<bool()> rightClickActive;
    };

    // Each branch wires onRightClick and rightClickActive of its own class into the common shape.
    const auto make = [] (Kind kind) -> Subject
    {
        if (kind == Kind::svg)
        {
            auto button = std::make_unique<SvgIconButton>();
            auto* b = button.get();
            return { std::move (button), [b] (auto f) { b->onRightClick = f; }, [b] { return b->rightClickActive; } };
        }

        if (kind == Kind::icon)
        {
            auto button = std::make_unique<IconButton> ("settings", 6);
            auto* b = button.get();
            return { std::move (button), [b] (auto f) { b->onRightClick = f; }, [b] { return b->rightClickActive; } };
        }

        auto button = std::make_unique<RClickButton> ("A > B");
        auto* b = button.get();
        return { std::move (button), [b] (auto f) { b->onRightClick = f; }, [b] { return b->rightClickActive; } };
    };

    // clicks is the expected onClick count and rightClicks the expected right-click callback count
    // after one press and release.
    struct Case
    {
        const char* name;
        Kind kind;
        bool withCallback;
        bool right;
        int clicks;
        int rightClicks;
    };

    // The rule: SVG and icon buttons treat a right press as an ordinary click until a right-click
    // callback is set, which then takes the release instead of onClick; the RClickButton never
    // clicks on the right button, with or without a callback; a left press always clicks.
    const std::vector<Case> cases {
        { "svg, right, no callback: ordinary press", Kind::svg, false, true, 1, 0 },
        { "svg, right, callback", Kind::svg, true, true, 0, 1 },
        { "svg, left, callback", Kind::svg, true, false, 1, 0 },
        { "icon, right, no callback: ordinary press", Kind::icon, false, true, 1, 0 },
        { "icon, right, callback", Kind::icon, true, true, 0, 1 },
        { "icon, left, callback", Kind::icon, true, false, 1, 0 },
        { "rclick, right, no callback: never clicks", Kind::rClick, false, true, 0, 0 },
        { "rclick, right, callback", Kind::rClick, true, true, 0, 1 },
        { "rclick, left, callback", Kind::rClick, true, false, 1, 0 },
    };

    // Each case builds a new button, so no state carries over between cases.
    for (const auto& c : cases)
    {
        // Names the case in any failure below.
        SCOPED_TRACE (c.name);

        auto subject = make (c.kind);
        auto& button = *subject.button;
        // juce::Button keeps its mouse handlers protected; a component reaches the overrides.
        juce::Component& target = button;
        // The press and release at (5, 6) must lie inside the bounds for the release to count as a
        // click.
        button.setBounds (0, 0, 24, 24);
        button.setVisible (true);

        // Counters and the callback capture by reference; they outlive the button, which is
        // destroyed at the end of the iteration.
        int clicks = 0;
        int rightClicks = 0;
        juce::Point<float> rightClickPosition;
        button.onClick = [&clicks] { ++clicks; };

        // Without the callback the button keeps its default right-button behaviour.
        if (c.withCallback)
            subject.setRightClick ([&] (const juce::MouseEvent& e)
                                   {
                                       ++rightClicks;
                                       rightClickPosition = e.position;
                                   });

        // Press and release at the same spot, so nothing counts as a drag.
        const juce::Point<float> at (5.0f, 6.0f);
        // Only the button in the modifiers changes between cases.
        const auto mods = c.right ? rightButton : leftButton;
        target.mouseDown (mouseEvent (button, at, mods, at));
        // rightClickActive is set for the length of a right press only when that press is taken
        // over: a callback is set, or the button is an RClickButton.
        EXPECT_EQ (subject.rightClickActive(), c.right && (c.withCallback || c.kind == Kind::rClick));

        // The release uses the same modifiers, so a right press is released with the right button.
        target.mouseUp (mouseEvent (button, at, mods, at));
        // The flag never outlives the release.
        EXPECT_FALSE (subject.rightClickActive());
        EXPECT_EQ (clicks, c.clicks);
        EXPECT_EQ (rightClicks, c.rightClicks);

        // The position is checked only when the callback was expected to run.
        if (c.rightClicks > 0)
        {
            // The callback gets the event position unchanged.
            EXPECT_EQ (rightClickPosition, at);
        }

        // A swallowed release leaves the button ready for the next ordinary click.
        target.mouseDown (mouseEvent (button, at, leftButton, at));
        // The follow-up left press and release must add exactly one click in every case.
        target.mouseUp (mouseEvent (button, at, leftButton, at));
        EXPECT_EQ (clicks, c.clicks + 1);
    }
}

// Widgets that hand a mouse event or a paint call to a callback their owner sets.
TEST (WidgetsMouse, OwnerCallbacks)
{
    const juce::Point<float> at (3.0f, 4.0f);

    {
        // A double click on a role tab goes to onDoubleClick.
        SCOPED_TRACE ("role tab double click");
        RoleTabButton tab ("INST");
        // Sent before any callback is set: the call must return without calling anything.
        tab.mouseDoubleClick (mouseEvent (tab, at, leftButton, at));

        int calls = 0;
        tab.onDoubleClick = [&] (const juce::MouseEvent& e)
        {
            ++calls;
            EXPECT_EQ (e.position, at);
        };
        // Now the same event reaches the callback once, with its position.
        tab.mouseDoubleClick (mouseEvent (tab, at, leftButton, at));
        EXPECT_EQ (calls, 1);
    }

    {
        SCOPED_TRACE ("click catcher");
        // The same pattern for the editor's click catcher: a press with no callback set comes
        // first.
        TarrowinEditor::ClickCatcher catcher;
        catcher.mouseDown (mouseEvent (catcher, at, leftButton, at));

        int calls = 0;
        catcher.callback = [&] (const juce::MouseEvent& e)
        {
            ++calls;
            EXPECT_EQ (e.position, at);
        };
        // A right-button press reaches the callback too, so the catcher makes no distinction
        // between buttons.
        catcher.mouseDown (mouseEvent (catcher, at, rightButton, at));
        EXPECT_EQ (calls, 1);
    }

    {
        SCOPED_TRACE ("callback component");
        CallbackComponent component;
        component.setBounds (0, 0, 8, 8);
        // With no paint callback the component draws nothing.
        EXPECT_TRUE (blank (render (component)));

        // Whatever the callback paints is the component's whole appearance.
        component.callback = [] (juce::Graphics& g) { g.fillAll (juce::Colour (0xff336699)); };
        EXPECT_EQ (render (component).getPixelAt (4, 4), juce::Colour (0xff336699));
    }
}

//==============================================================================
TEST (OffsetSliderMapping, ThreeSegmentsPastSixDecibels)
{
    // For each range: the value, its expected proportion of length, and whether the proportion
    // maps back to the same value.
    struct Case
    {
        double minimum, maximum;
        double value, proportion;
        bool invertible;
    };

    // On -12..12 the middle segment -6..6 takes two thirds of the length and each 6 dB outer
    // segment one sixth: 3 lies at 0.5 + 3/18 = 2/3, and 9 at 5/6 + 1/12 = 11/12. On -24..18 each
    // outer segment still takes a sixth but spans 18 or 12 dB, so -15, midway through -24..-6,
    // lies at 1/12.
    const std::vector<Case> cases {
        { -12.0, 12.0, 0.0, 0.5, true },
        { -12.0, 12.0, -6.0, 1.0 / 6.0, true },
        { -12.0, 12.0, 6.0, 5.0 / 6.0, true },
        { -12.0, 12.0, 9.0, 11.0 / 12.0, true },
        { -12.0, 12.0, -9.0, 1.0 / 12.0, true },
        { -12.0, 12.0, 3.0, 2.0 / 3.0, true },
        { -12.0, 12.0, -4.5, 0.25, true },
        { -12.0, 12.0, -12.0, 0.0, true },
        { -12.0, 12.0, 12.0, 1.0, true },
        { -12.0, 12.0, -20.0, 0.0, false },
        { -12.0, 12.0, 30.0, 1.0, false },
        { -24.0, 18.0, -24.0, 0.0, true },
        { -24.0, 18.0, -15.0, 1.0 / 12.0, true },
        { -24.0, 18.0, 0.0, 0.5, true },
        { -24.0, 18.0, 12.0, 11.0 / 12.0, true },
    };

    // A fresh slider per case, so only setRange differs.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.minimum << ".." << c.maximum << ", value " << c.value);
        OffsetSlider slider;
        slider.setRange (c.minimum, c.maximum);

        // Values outside the range, -20 and 30, clamp to proportions 0 and 1; they cannot map
        // back, so they are marked not invertible.
        EXPECT_NEAR (slider.valueToProportionOfLength (c.value), c.proportion, 1e-12);
        if (c.invertible)
        {
            EXPECT_NEAR (slider.proportionOfLengthToValue (c.proportion), c.value, 1e-12);
        }
    }

    // Proportions outside 0..1 clamp to the range ends on the way back as well.
    OffsetSlider slider;
    slider.setRange (-12.0, 12.0);
    EXPECT_NEAR (slider.proportionOfLengthToValue (-0.5), -12.0, 1e-12);
    EXPECT_NEAR (slider.proportionOfLengthToValue (1.5), 12.0, 1e-12);
}

// Ranges that do not reach past ±6 on both sides, with or without skew, must map exactly as a
// plain juce::Slider does.
TEST (OffsetSliderMapping, OtherRangesUseTheFrameworkMapping)
{
    struct Case
    {
        double minimum, maximum, skew;
    };

    // -12..6 and -6..12 pass 6 on one side only and still use the plain mapping.
    const std::vector<Case> cases {
        { -6.0, 6.0, 1.0 }, { -12.0, 6.0, 1.0 }, { -6.0, 12.0, 1.0 }, { -6.0, 6.0, 0.5 }, { 0.0, 24.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.minimum << ".." << c.maximum << ", skew " << c.skew);
        OffsetSlider slider;
        juce::Slider plain;

        // Both sliders get the same range and skew.
        for (juce::Slider* s : { static_cast<juce::Slider*> (&slider), &plain })
        {
            s->setRange (c.minimum, c.maximum);
            s->setSkewFactor (c.skew);
        }

        // Nine evenly spaced points, 0/8 to 8/8, checked in both directions.
        for (int i = 0; i <= 8; ++i)
        {
            const auto proportion = i / 8.0;
            const auto value = c.minimum + (c.maximum - c.minimum) * proportion;
            EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (value), plain.valueToProportionOfLength (value));
            EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (proportion), plain.proportionOfLengthToValue (proportion));
        }
    }

    // -6..6 is linear: 3 lies three quarters of the way along.
    OffsetSlider slider;
    slider.setRange (-6.0, 6.0);
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (-6.0), 0.0);
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (3.0), 0.75);
}

//==============================================================================
TEST (OffsetSliderMouse, RelativeDrag)
{
    // One drag event: the x movement since the previous event, Shift held or not, and the expected
    // drag proportion and value after it.
    struct Step
    {
        float dx;
        bool shift;
        double proportion;
        double value;
    };

    // pressAt is where along the track the press lands; the AfterPress fields are the expected
    // proportion and value right after the press.
    struct Case
    {
        const char* name;
        bool snapsToMouse;
        double pressAt;
        bool pressShift;
        double proportionAfterPress;
        double valueAfterPress;
        std::vector<Step> steps;
    };

    // Traces on the 300 px track, -12..12: a press at 0.25 jumps to -4.5; +100 px adds 1/3 to
    // reach 1.5; with Shift, +100 px adds only 1/30 to reach 2.1; -50 px takes off 1/6 to reach
    // 0.45, value -0.9. A Shift press leaves 0.5, and later drags move from there. At 0.9 (8.4),
    // +100 px clamps to 1.0 and -100 px then lands on 2/3 (3.0), not on 0.9. With snapping off the
    // press leaves 0.5, and +30 px gives 0.6 (1.8).
    const std::vector<Case> cases {
        { "a press jumps to the mouse, drags move by 1/L",
          true,
          0.25,
          false,
          0.25,
          -4.5,
          { { 100.0f, false, 0.25 + 1.0 / 3.0, 1.5 },
            { 100.0f, true, 0.25 + 1.0 / 3.0 + 1.0 / 30.0, 2.1 },
            { -50.0f, false, 0.45, -0.9 } } },
        { "a Shift press keeps the value; the drag follows the movement",
          true,
          0.9,
          true,
          0.5,
          0.0,
          { { 100.0f, false, 5.0 / 6.0, 6.0 }, { -100.0f, true, 0.8, 5.4 } } },
        { "clamped at the end; the overshoot is lost",
          true,
          0.9,
          false,
          0.9,
          8.4,
          { { 100.0f, false, 1.0, 12.0 }, { -100.0f, false, 2.0 / 3.0, 3.0 } } },
        { "an owner's snap-off is kept",
          false,
          0.9,
          false,
          0.5,
          0.0,
          { { 30.0f, false, 0.6, 1.8 } } },
    };

    // Each case starts from value 0, proportion 0.5.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OffsetSlider slider;
        makeTrack (slider);
        // The drag arithmetic in the cases assumes exactly 300 px per full length.
        ASSERT_FLOAT_EQ (trackLength (slider), 300.0f);

        // With snapping off the press must leave the value where it was.
        slider.setSliderSnapsToMousePosition (c.snapsToMouse);
        // The press must undo whatever velocity set-up the slider had.
        slider.setVelocityBasedMode (true);
        // Non-default velocity settings, so the checks after the press can see them reset.
        slider.setVelocityModeParameters (2.0, 5, 0.3, true, juce::ModifierKeys::shiftModifier);

        // y 12 is the vertical middle of the 24 px slider.
        const juce::Point<float> press (xAt (slider, c.pressAt), 12.0f);
        slider.mouseDown (mouseEvent (slider, press, c.pressShift ? leftWithShift : leftButton, press));

        // After the press: the drag is open, velocity mode is back at its defaults, and the
        // snapping setting is unchanged.
        EXPECT_TRUE (slider.dragging);
        EXPECT_FALSE (slider.getVelocityBasedMode());
        EXPECT_EQ (slider.getVelocitySensitivity(), 1.0);
        EXPECT_EQ (slider.getVelocityThreshold(), 1);
        EXPECT_EQ (slider.getVelocityOffset(), 0.0);
        EXPECT_FALSE (slider.getVelocityModeIsSwappable());
        EXPECT_EQ (slider.getSliderSnapsToMousePosition(), c.snapsToMouse);
        // dragProportion is the slider's own running proportion, which later drags move by their
        // pixel distance over the track length.
        EXPECT_NEAR (slider.dragProportion, c.proportionAfterPress, 1e-9);
        EXPECT_NEAR (slider.getValue(), c.valueAfterPress, 1e-9);

        // Each step adds its dx to the previous position, so movements are incremental, while the
        // press point stays the drag's origin.
        auto position = press;
        for (const auto& step : c.steps)
        {
            SCOPED_TRACE (testing::Message() << "drag " << step.dx << (step.shift ? " with Shift" : ""));
            position.x += step.dx;
            // The dragged flag is set and the original press position passed, as a real drag event
            // would carry.
            slider.mouseDrag (mouseEvent (slider, position, step.shift ? leftWithShift : leftButton, press, true));
            EXPECT_NEAR (slider.dragProportion, step.proportion, 1e-9);
            EXPECT_NEAR (slider.getValue(), step.value, 1e-9);
        }

        // The release closes the drag in every case.
        slider.mouseUp (mouseEvent (slider, position, leftButton, press, true));
        EXPECT_FALSE (slider.dragging);
    }
}

TEST (OffsetSliderMouse, PressAndReleaseCallbacks)
{
    // calls is the expected sequence of callback names; empty means the press must be refused.
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        bool disabled;
        bool parentDisabled;
        bool filterRefuses;
        std::vector<std::string> calls;
    };

    // A right press nests its right-button on and off calls inside the drag's start and end; a
    // disabled slider, a disabled parent, or a mouse filter that refuses the event gets no calls
    // at all.
    const std::vector<Case> cases {
        { "left button", leftButton, false, false, false, { "start", "end" } },
        { "right button", rightButton, false, false, false, { "start", "right on", "right off", "end" } },
        { "disabled", leftButton, true, false, false, {} },
        { "parent disabled", leftButton, false, true, false, {} },
        { "filtered out", rightButton, false, false, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The parent is needed for the parent-disabled case: disabling the parent leaves the
        // slider's own enabled flag set.
        juce::Component parent;
        OffsetSlider slider;
        parent.addAndMakeVisible (slider);
        makeTrack (slider);
        // Enabled flags are set after makeTrack and before any event.
        slider.setEnabled (! c.disabled);
        parent.setEnabled (! c.parentDisabled);

        std::vector<std::string> calls;
        slider.onDragStart = [&] { calls.push_back ("start"); };
        slider.onDragEnd = [&] { calls.push_back ("end"); };
        slider.onRightButton = [&] (bool pressed) { calls.push_back (pressed ? "right on" : "right off"); };
        // The filter sees the press; refusing it makes the slider ignore the whole press.
        slider.mouseFilter = [&] (const juce::MouseEvent&) { return ! c.filterRefuses; };

        // A release without a press is nothing.
        const juce::Point<float> press (xAt (slider, 0.75), 12.0f);
        // Sent before any press.
        slider.mouseUp (mouseEvent (slider, press, c.mods, press));
        EXPECT_TRUE (calls.empty());

        slider.mouseDown (mouseEvent (slider, press, c.mods, press));
        // A press is accepted exactly when the case expects callbacks.
        const bool accepted = ! c.calls.empty();
        EXPECT_EQ (slider.dragging, accepted);
        // rightButtonDown is set only for an accepted right press.
        EXPECT_EQ (slider.rightButtonDown, accepted && c.mods.isRightButtonDown());
        // The press event is kept only for an accepted press, with the press position.
        EXPECT_EQ (slider.pressEvent.has_value(), accepted);
        if (slider.pressEvent.has_value())
        {
            EXPECT_EQ (slider.pressEvent->position, press);
        }
        // An accepted press snaps the value to the mouse: 0.75 of -12..12 lies in the middle
        // segment, (0.75 - 0.5) × 18 = 4.5. A refused press leaves it at 0.
        EXPECT_NEAR (slider.getValue(), accepted ? 4.5 : 0.0, 1e-9);

        // After the release every flag and the stored press are cleared, whether or not the press
        // was accepted.
        slider.mouseUp (mouseEvent (slider, press, c.mods, press));
        EXPECT_FALSE (slider.dragging);
        EXPECT_FALSE (slider.rightButtonDown);
        EXPECT_FALSE (slider.pressEvent.has_value());
        EXPECT_EQ (calls, c.calls);
    }
}

TEST (OffsetSliderMouse, DragsAlwaysCloseTheirGesture)
{
    // act runs a sequence of events against the owner's slider and may flip allow or destroy the
    // owner; gestures is what the host must record and dragEnds how often onDragEnd must fire.
    struct Case
    {
        const char* name;
        std::function<void (std::unique_ptr<SliderOwner>&, bool& allow)> act;
        std::vector<std::string> gestures;
        int dragEnds;
    };

    // The middle of the track, value 0 on a -12..12 range.
    const auto press = [] (OffsetSlider& s) { return juce::Point<float> (xAt (s, 0.5), 12.0f); };

    // In every case a gesture that was begun gets exactly one end, and one that was never begun
    // gets none.
    const std::vector<Case> cases {
        { "press, drag, release",
          [&] (std::unique_ptr<SliderOwner>& owner, bool&)
          {
              // A plain drag: one begin, one end, one drag end.
              auto& s = owner->slider;
              const auto at = press (s);
              s.mouseDown (mouseEvent (s, at, leftButton, at));
              s.mouseDrag (mouseEvent (s, at.translated (40.0f, 0.0f), leftButton, at, true));
              s.mouseUp (mouseEvent (s, at.translated (40.0f, 0.0f), leftButton, at, true));
          },
          { "begin", "end" },
          1 },
        { "the filter refuses a drag after the press: the drag ends there",
          [&] (std::unique_ptr<SliderOwner>& owner, bool& allow)
          {
              auto& s = owner->slider;
              const auto at = press (s);
              s.mouseDown (mouseEvent (s, at, leftButton, at));
              // Refused from the first drag on: the slider ends the drag right there, clears its
              // state and keeps its value.
              allow = false;
              const auto before = s.getValue();
              s.mouseDrag (mouseEvent (s, at.translated (40.0f, 0.0f), leftButton, at, true));
              EXPECT_FALSE (s.dragging);
              EXPECT_FALSE (s.pressEvent.has_value());
              EXPECT_EQ (s.getValue(), before);

              // Neither later drags nor the real release open or close anything again.
              allow = true;
              s.mouseDrag (mouseEvent (s, at.translated (80.0f, 0.0f), leftButton, at, true));
              s.mouseUp (mouseEvent (s, at.translated (80.0f, 0.0f), leftButton, at, true));
              EXPECT_EQ (s.getValue(), before);
          },
          { "begin", "end" },
          1 },
        { "the filter refuses the press",
          [&] (std::unique_ptr<SliderOwner>& owner, bool& allow)
          {
              auto& s = owner->slider;
              const auto at = press (s);
              // Refused at the press, so no gesture begins and onDragEnd never fires, even though
              // the release is allowed.
              allow = false;
              s.mouseDown (mouseEvent (s, at, leftButton, at));
              allow = true;
              s.mouseUp (mouseEvent (s, at, leftButton, at));
          },
          {},
          0 },
        { "the owner goes away mid-drag",
          [&] (std::unique_ptr<SliderOwner>& owner, bool&)
          {
              auto& s = owner->slider;
              const auto at = press (s);
              // A right-button drag, left open.
              s.mouseDown (mouseEvent (s, at, rightButton, at));
              s.mouseDrag (mouseEvent (s, at.translated (-40.0f, 0.0f), rightButton, at, true));
              // Destroying the owner mid-drag is what closes the gesture, through SliderOwner's
              // destructor.
              owner.reset();
          },
          { "begin", "end" },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor and host per case, so each record starts empty.
        GestureProcessor processor;
        GestureHost host;
        processor.addListener (&host);

        // Read by the filter by reference, so act can change it between events.
        bool allow = true;
        int dragEnds = 0;
        auto owner = std::make_unique<SliderOwner> (*processor.offset);
        // Set after construction, so the filter governs every event sent by act.
        owner->slider.mouseFilter = [&allow] (const juce::MouseEvent&) { return allow; };
        owner->slider.onDragEnd = [&dragEnds] { ++dragEnds; };

        // act may reset owner; everything after must cope with it being null.
        c.act (owner, allow);

        EXPECT_EQ (host.gestures, c.gestures);
        EXPECT_EQ (dragEnds, c.dragEnds);

        // The owner goes first, while the host still listens and before the processor, whose
        // parameter the attachment refers to.
        owner.reset();
        processor.removeListener (&host);
    }
}

//==============================================================================
TEST (WidgetsPaint, ProgressButtonFaces)
{
    // The gradient runs from y 0.5 to y h - 0.5; a row's centre is half a pixel down.
    const auto gradientAt = [] (juce::uint32 top, juce::uint32 bottom, int row, float height)
    { return juce::Colour (top).interpolatedWith (juce::Colour (bottom), (float) row / (height - 1.0f)); };

    // Collected across all three groups for one sheet.
    std::vector<juce::Image> renders;

    {
        SCOPED_TRACE ("inactive gradients");

        struct Case
        {
            Look look;
            juce::uint32 top, bottom;
        };

        // Each look's gradient, top to bottom colour.
        const std::vector<Case> cases {
            { Look::normal, 0xff8d7843, 0xff6a5625 },
            { Look::over, 0xff958250, 0xff725f32 },
            { Look::down, 0xff7d6a3d, 0xff5b4a1f },
        };

        // Inactive, no progress, so only the face gradient is under the probes.
        for (const auto& c : cases)
        {
            // The look name goes into any failure message.
            SCOPED_TRACE (name (c.look));
            ProgressButton button ("LEARN");
            button.setBounds (0, 0, 160, 100);
            applyLook (button, c.look);

            // Render and probe before the button goes out of scope.
            const auto image = render (button);
            renders.push_back (image);

            // Right of the text, clear of the lines along the edges.
            EXPECT_TRUE (near (image.getPixelAt (150, 3), gradientAt (c.top, c.bottom, 3, 100.0f), 2));
            // Row 3 takes 3/99 of the way from top to bottom colour, row 96 takes 96/99.
            EXPECT_TRUE (near (image.getPixelAt (150, 96), gradientAt (c.top, c.bottom, 96, 100.0f), 2));
        }
    }

    {
        SCOPED_TRACE ("faces and progress fills");

        struct Case
        {
            const char* name;
            bool active;
            float progress;
            juce::Colour left, right;
        };

        // Row 50 of the normal gradient, 50/99 of the way; the probes below sit on that row.
        const auto normalMiddle = gradientAt (0xff8d7843, 0xff6a5625, 50, 100.0f);
        // Progress overlays white on the left part of the face, 0x1a when inactive and 0x26 when
        // active; an active face is a flat colour. At half progress x 4 is inside the fill and x
        // 155 outside it.
        const std::vector<Case> cases {
            { "inactive, no progress", false, 0.0f, normalMiddle, normalMiddle },
            { "inactive, half",
              false,
              0.5f,
              normalMiddle.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x1a)),
              normalMiddle },
            { "active, no progress", true, 0.0f, juce::Colour (0xffe0922f), juce::Colour (0xffe0922f) },
            { "active, half",
              true,
              0.5f,
              juce::Colour (0xffe0922f).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x26)),
              juce::Colour (0xffe0922f) },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ProgressButton button ("LEARN");
            button.setBounds (0, 0, 160, 100);
            // active and progress are set directly as fields; the look stays normal.
            button.active = c.active;
            button.progress = c.progress;

            const auto image = render (button);
            renders.push_back (image);
            EXPECT_TRUE (near (image.getPixelAt (4, 50), c.left, 2));
            EXPECT_TRUE (near (image.getPixelAt (155, 50), c.right, 2));
        }
    }

    {
        SCOPED_TRACE ("running: the pulsing dot and the text, centred as a group");

        struct Case
        {
            float pulse;
            int darkestChannelMax;
            int minimumWidth, maximumWidth;
        };

        // Pulse 1: an opaque black dot of 9 px; pulse 0: 20 % black, 60 % of the size.
        const std::vector<Case> cases { { 1.0f, 8, 8, 10 }, { 0.0f, 0xb3 + 3, 4, 7 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "pulse " << c.pulse);
            ProgressButton button ("LEARN");
            button.setBounds (0, 0, 160, 100);
            // The pulse only shows on an active button; ProgressButtonSetPulse checks that an
            // inactive one ignores it.
            button.active = true;
            button.setPulse (c.pulse);

            const auto image = render (button);
            renders.push_back (image);

            const juce::Colour face (0xffe0922f);
            // A pixel on row 49 counts as marked when it differs from the active face by more than
            // 10 in any channel.
            const auto marked = [&] (int x) { return ! near (image.getPixelAt (x, 49), face, 10); };

            // From x 3 rightward, the first marked pixel is the dot's left edge; the following run
            // of marked pixels is the dot.
            int dotStart = 3;
            while (dotStart < 157 && ! marked (dotStart))
                ++dotStart;
            int dotEnd = dotStart;
            int darkest = 255;
            while (dotEnd < 157 && marked (dotEnd))
            {
                const auto p = image.getPixelAt (dotEnd, 49);
                // The dot's darkest point is the smallest brightest channel along that run.
                darkest = juce::jmin (darkest, (int) juce::jmax (p.getRed(), p.getGreen(), p.getBlue()));
                ++dotEnd;
            }

            // From x 156 leftward, the last marked pixel is the right edge of the text.
            int textEnd = 156;
            while (textEnd > dotEnd && ! marked (textEnd))
                --textEnd;

            EXPECT_LE (darkest, c.darkestChannelMax);
            EXPECT_GE (dotEnd - dotStart, c.minimumWidth);
            EXPECT_LE (dotEnd - dotStart, c.maximumWidth);
            // Text must lie well right of the dot, so the dot is not mistaken for part of the
            // text.
            EXPECT_GT (textEnd, dotEnd + 20);
            // The centring check is made only at full pulse.
            if (c.pulse == 1.0f)
            {
                // Centred as a group: the dot starts as far from the left edge as the text ends
                // from the right, within 3 px.
                EXPECT_NEAR (dotStart, 160 - 1 - textEnd, 3);
            }
        }
    }

    // Scaled 2×, side by side.
    uitest::writeSheet ("widgets-progress.png", renders, 2, uitest::Arrangement::sideBySide);
}

TEST (WidgetsPaint, ProgressButtonSetPulse)
{
    struct Case
    {
        bool active;
        float initial, requested, expected;
    };

    // An inactive button keeps its pulse; an active one clamps to 0..1; a change of 0.0009 is
    // ignored while 0.002 is taken, so small steps are ignored somewhere between the two.
    const std::vector<Case> cases {
        { false, 0.0f, 0.7f, 0.0f },    { false, 0.3f, 1.0f, 0.3f },   { true, 0.0f, 0.7f, 0.7f },
        { true, 0.0f, 2.0f, 1.0f },     { true, 0.4f, -1.0f, 0.0f },   { true, 1.0f, 1.5f, 1.0f },
        { true, 0.5f, 0.5009f, 0.5f },  { true, 0.5f, 0.502f, 0.502f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.active ? "active" : "inactive") << ", " << c.initial << " -> "
                                         << c.requested);
        ProgressButton button ("LEARN");
        // Set through the field first, so setPulse starts from a known value.
        button.pulse = c.initial;
        button.active = c.active;
        button.setPulse (c.requested);
        EXPECT_FLOAT_EQ (button.pulse, c.expected);
    }
}

TEST (WidgetsPaint, SvgIconButtonTint)
{
    struct Case
    {
        const char* name;
        bool toggled;
        Look look;
        juce::uint32 expected;
    };

    // A disabled icon keeps its normal or toggled colour at alpha 0x59; over and down shift the
    // colour lighter or darker.
    const std::vector<Case> cases {
        { "normal", false, Look::normal, 0xff828d85 },
        { "toggled", true, Look::normal, 0xffe0922f },
        { "highlighted", false, Look::over, 0xff929b94 },
        { "pressed", false, Look::down, 0xff6c756e },
        { "toggled, pressed", true, Look::down, 0xffba7927 },
        { "toggled, highlighted", true, Look::over, 0xffe4a04a },
        { "disabled", false, Look::disabled, 0x59828d85 },
        { "disabled, toggled", true, Look::disabled, 0x59e0922f },
    };

    std::vector<juce::Image> renders;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case a fresh button.
        SvgIconButton button;
        button.setBounds (0, 0, 24, 24);
        // The length is passed alongside the data.
        button.setSvg (squareSvg, std::strlen (squareSvg));
        button.setToggleState (c.toggled, juce::dontSendNotification);
        applyLook (button, c.look);

        const auto image = render (button);
        renders.push_back (image);

        // The square fills the bounds less 2 px; nothing is painted around it.
        // Translucent pixels lose a little to premultiplication.
        const int tolerance = c.look == Look::disabled ? 3 : 1;
        // The middle and the corner (2, 2) of the inset square.
        EXPECT_TRUE (near (image.getPixelAt (12, 12), juce::Colour (c.expected), tolerance));
        EXPECT_TRUE (near (image.getPixelAt (2, 2), juce::Colour (c.expected), tolerance));
        // x 1 lies in the 2 px margin, and (22, 22) just past the square's far edge at 21.
        EXPECT_EQ (image.getPixelAt (1, 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (22, 22).getAlpha(), 0);
    }

    {
        SCOPED_TRACE ("owner colours and a wide drawing, centred in proportion");
        SvgIconButton button;
        button.setBounds (0, 0, 24, 24);
        button.setSvg (wideSvg, std::strlen (wideSvg));
        // With owner colours, the first is the one the normal look draws.
        button.colours = { 0xff3366aa, 0xff112233 };

        const auto image = render (button);
        renders.push_back (image);
        EXPECT_TRUE (near (image.getPixelAt (12, 12), juce::Colour (0xff3366aa), 1));
        // The 20 × 10 drawing scaled into the 20 px wide inner box is 10 px tall and centred
        // vertically, covering rows 7 to 16 across x 2 to 21.
        EXPECT_TRUE (near (image.getPixelAt (2, 7), juce::Colour (0xff3366aa), 1));
        EXPECT_TRUE (near (image.getPixelAt (21, 16), juce::Colour (0xff3366aa), 1));
        // Rows 6 and 17, just outside the drawing, stay empty.
        EXPECT_EQ (image.getPixelAt (12, 6).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (12, 17).getAlpha(), 0);
    }

    // Scaled 6×, side by side.
    uitest::writeSheet ("widgets-svg-icon.png", renders, 6, uitest::Arrangement::sideBySide);
}

TEST (WidgetsPaint, ButtonsThatPaintNothing)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Button>()> make;
    };

    const std::vector<Case> cases {
        { "svg icon without a drawable", [] { return std::make_unique<SvgIconButton>(); } },
        { "section row", [] { return std::make_unique<SectionRowButton>(); } },
    };

    // Every look, each toggled and not: all 16 renders must be blank.
    for (const auto& c : cases)
        for (const auto look : { Look::normal, Look::over, Look::down, Look::disabled })
            for (const bool toggled : { false, true })
            {
                SCOPED_TRACE (testing::Message() << c.name << ", " << name (look) << (toggled ? ", toggled" : ""));
                auto button = c.make();
                button->setBounds (0, 0, 24, 24);
                button->setToggleState (toggled, juce::dontSendNotification);
                applyLook (*button, look);
                EXPECT_TRUE (blank (render (*button)));
            }
}

TEST (WidgetsPaint, IconButtonGear)
{
    struct Case
    {
        const char* name;
        bool toggled;
        Look look;
        juce::uint32 box, glyph;
    };

    // box is the background colour probed at the edges, glyph the gear's; pressed and disabled
    // change the box's alpha as well as its colour.
    const std::vector<Case> cases {
        { "normal", false, Look::normal, 0x99242b26, 0xffd1d1d1 },
        { "highlighted", false, Look::over, 0xff343d36, 0xffd5d5d5 },
        { "pressed", false, Look::down, 0xcceaefe9, 0xffdadada },
        { "toggled", true, Look::normal, 0xff7cf2c8, 0xffd1d1d1 },
        { "toggled, pressed", true, Look::down, 0xff7cf2c8, 0xffdadada },
        { "disabled", false, Look::disabled, 0x99242b26, 0x59d1d1d1 },
    };

    // A 64 px button: centre (32.5, 32.5), r = 30; the hole is 8.1 px, the body 15.9 px, the
    // teeth reach 21.6 px.
    struct Probe
    {
        const char* what;
        int x, y;
        bool glyph;
    };

    // Distances from (32.5, 32.5) to pixel centres: (37, 32) is 5 px, inside the 8.1 px hole; (43,
    // 32) is 11 px, in the body; (51, 32) is 18.5 px on a tooth; (45, 45) is 18.4 px on the 45°
    // tooth; (55, 32) is 22.5 px, past the 21.6 px tooth tips; (50, 39) is 18.7 px at about 20°,
    // between teeth.
    const std::vector<Probe> probes {
        { "centre hole", 32, 32, false },    { "inside the hole", 37, 32, false }, { "body", 43, 32, true },
        { "body, below", 32, 44, true },     { "tooth at 0 deg", 51, 32, true },   { "tooth at 45 deg", 45, 45, true },
        { "past the tooth", 55, 32, false }, { "between teeth", 50, 39, false },
    };

    std::vector<juce::Image> renders;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        IconButton button ("settings", 6);
        button.setBounds (0, 0, 64, 64);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        applyLook (button, c.look);

        const auto image = render (button);
        renders.push_back (image);

        // Midpoints of the top and left edges, where only the box paints.
        EXPECT_TRUE (near (image.getPixelAt (32, 0), juce::Colour (c.box), 2));
        EXPECT_TRUE (near (image.getPixelAt (0, 32), juce::Colour (c.box), 2));

        for (const auto& p : probes)
        {
            SCOPED_TRACE (p.what);
            if (p.glyph)
            {
                // A disabled glyph is translucent and loses a little to premultiplication, hence
                // the wider tolerance.
                EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), juce::Colour (c.glyph), c.look == Look::disabled ? 3 : 1));
            }
            else
            {
                EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0);
            }
        }
    }

    {
        SCOPED_TRACE ("another kind has no glyph");
        IconButton button ("other", 2);
        button.setBounds (0, 0, 64, 64);
        const auto image = render (button);
        // Where the gear's body would be, nothing is drawn.
        EXPECT_EQ (image.getPixelAt (43, 32).getAlpha(), 0);
    }

    {
        // 6 px leaves g = 2: the box only. At 7 px the gear appears.
        struct SizeCase
        {
            int size;
            bool glyph;
        };

        // The threshold where the gear first appears: 6 px gives none, 7 px does.
        for (const auto& s : std::vector<SizeCase> { { 6, false }, { 7, true } })
        {
            SCOPED_TRACE (testing::Message() << s.size << " px");
            IconButton button ("settings", 6);
            button.setBounds (0, 0, s.size, s.size);
            const auto image = render (button);
            renders.push_back (image);

            bool glyphPixels = false;
            for (int y = 0; y < s.size; ++y)
                for (int x = 0; x < s.size; ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    // A glyph pixel is fairly opaque and has red above 0x80, which none of the box
                    // colours do.
                    glyphPixels = glyphPixels || (p.getAlpha() > 0x20 && p.getRed() > 0x80);
                }

            // Each size must show glyph pixels only when expected.
            EXPECT_EQ (glyphPixels, s.glyph);
        }
    }

    // Scaled 4×, side by side.
    uitest::writeSheet ("widgets-icon-button.png", renders, 4, uitest::Arrangement::sideBySide);
}

TEST (WidgetsPaint, ChevronNavButton)
{
    struct Case
    {
        bool pointsRight;
        Look look;
        juce::uint32 colour;
    };

    // Normal draws light, over and down the accent, disabled a translucent grey; direction does
    // not change the colour.
    const std::vector<Case> cases {
        { false, Look::normal, 0xffeaefe9 }, { true, Look::normal, 0xffeaefe9 }, { false, Look::over, 0xff7cf2c8 },
        { true, Look::down, 0xff7cf2c8 },    { true, Look::disabled, 0x4c7e7f83 },
    };

    std::vector<juce::Image> renders;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.pointsRight ? "right, " : "left, ") << name (c.look));
        ChevronNavButton button (c.pointsRight);
        button.setBounds (0, 0, 24, 24);
        applyLook (button, c.look);

        const auto image = render (button);
        renders.push_back (image);

        // The tip sits 3.06 px from the centre on the side the chevron points to; the open
        // side's tip position stays empty.
        const int tipX = c.pointsRight ? 15 : 8;
        const int openX = c.pointsRight ? 8 : 15;
        const int upperArmX = c.pointsRight ? 12 : 11;
        const bool dim = c.look == Look::disabled;
        // A dim stroke is translucent, so its colour varies more after premultiplication and its
        // coverage floor is lower.
        const int tolerance = dim ? 6 : 3;
        const int minimumAlpha = dim ? 0x30 : 0x90;

        // The tip and both arms are probed with the stroke rule.
        EXPECT_TRUE (stroke (image.getPixelAt (tipX, 12), juce::Colour (c.colour), tolerance, minimumAlpha));
        EXPECT_TRUE (stroke (image.getPixelAt (upperArmX, 8), juce::Colour (c.colour), tolerance, minimumAlpha));
        EXPECT_TRUE (stroke (image.getPixelAt (upperArmX, 15), juce::Colour (c.colour), tolerance, minimumAlpha));
        // Where the tip of the other direction would be, nothing is painted.
        EXPECT_EQ (image.getPixelAt (openX, 12).getAlpha(), 0);
    }

    uitest::writeSheet ("widgets-chevron.png", renders, 6, uitest::Arrangement::sideBySide);
}

TEST (WidgetsPaint, ChartExpandButtonBrackets)
{
    struct Case
    {
        bool expanded;
        Look look;
        juce::uint32 colour;
    };

    // Both sizes are drawn grey when normal and in the accent when hovered or pressed.
    const std::vector<Case> cases {
        { false, Look::normal, 0xff7e7f83 }, { false, Look::over, 0xff7cf2c8 }, { true, Look::normal, 0xff7e7f83 },
        { true, Look::down, 0xff7cf2c8 },
    };

    // 40 x 24, centre (20, 12). Collapsed brackets have their vertical arms on x 12.5 and 27.5;
    // expanded ones their horizontal arms on y 9.4 and 14.6, between x 16 and 24.
    const std::vector<juce::Point<int>> collapsedArms { { 12, 9 }, { 27, 9 }, { 12, 15 }, { 27, 15 } };
    // Pixels on the arms of the expanded brackets.
    const std::vector<juce::Point<int>> expandedArms { { 17, 9 }, { 22, 9 }, { 17, 14 }, { 22, 14 } };

    std::vector<juce::Image> renders;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.expanded ? "expanded, " : "collapsed, ") << name (c.look));
        ChartExpandButton button;
        button.setBounds (0, 0, 40, 24);
        button.expanded = c.expanded;
        applyLook (button, c.look);

        const auto image = render (button);
        renders.push_back (image);

        // The current size's arms are in the state's colour.
        for (const auto& p : c.expanded ? expandedArms : collapsedArms)
            EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), juce::Colour (c.colour), 2)) << p.toString();

        // Where the other size's brackets would be: the dark recessed face.
        for (const auto& p : c.expanded ? collapsedArms : expandedArms)
        {
            // The other size's positions show the face behind the brackets: fully opaque, every
            // channel below 0x20.
            const auto pixel = image.getPixelAt (p.x, p.y);
            EXPECT_EQ (pixel.getAlpha(), 255) << p.toString();
            EXPECT_LT (juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()), 0x20) << p.toString();
        }
    }

    // Scaled 6×, side by side.
    uitest::writeSheet ("widgets-chart-expand.png", renders, 6, uitest::Arrangement::sideBySide);
}

TEST (WidgetsPaint, RailModeButtonTextAndChevron)
{
    struct Case
    {
        Look look;
        juce::uint32 colour;
    };

    // Over and down share one colour, slightly lighter than normal.
    const std::vector<Case> cases { { Look::normal, 0xffeaefe9 }, { Look::over, 0xffeef2ed }, { Look::down, 0xffeef2ed } };

    std::vector<juce::Image> renders;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (name (c.look));
        // Every look uses the same label.
        RailModeButton button ("LUFS");
        button.setBounds (0, 0, 80, 24);
        applyLook (button, c.look);

        const auto image = render (button);
        renders.push_back (image);

        // The chevron: x = 73, y = 13, arms from (69.5, 11) and (76.5, 11) down to (73, 15).
        EXPECT_TRUE (stroke (image.getPixelAt (71, 13), juce::Colour (c.colour), 3, 0x90));
        EXPECT_TRUE (stroke (image.getPixelAt (74, 13), juce::Colour (c.colour), 3, 0x90));
        // Above and below the chevron, nothing is painted.
        EXPECT_EQ (image.getPixelAt (73, 9).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (73, 18).getAlpha(), 0);

        // The text stays left of the chevron's 12 px, its solid pixels in the state's colour.
        int solid = 0;
        // A full scan: left of x 68, every fully opaque pixel, that is the text's solid core, must
        // be exactly the state colour; from x 68 on, rows outside 9..17 stay empty.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (x < 68 && p.getAlpha() == 255)
                {
                    ++solid;
                    EXPECT_EQ (p, juce::Colour (c.colour)) << x << ", " << y;
                }

                if (x >= 68 && (y < 9 || y > 17))
                {
                    EXPECT_EQ (p.getAlpha(), 0) << x << ", " << y;
                }
            }

        // More than 10 solid pixels, so the text was actually drawn.
        EXPECT_GT (solid, 10);
    }

    // Scaled 6×, side by side.
    uitest::writeSheet ("widgets-rail-mode.png", renders, 6, uitest::Arrangement::sideBySide);
}

//==============================================================================
TEST (WidgetsResizeGrip, HoverDragColoursAndOffsets)
{
    // Placed away from the origin: the events below use local coordinates, so the offset must not
    // show in the results.
    ResizeGrip grip;
    grip.setBounds (100, 50, 16, 16);

    int starts = 0;
    int ends = 0;
    std::vector<juce::Point<int>> offsets;
    grip.onDragStart = [&] { ++starts; };
    grip.onDragEnd = [&] { ++ends; };

    // m = 12, corner (14, 14): the three lines run on x + y = 24, 20 and 16.
    const std::vector<juce::Point<int>> onLines { { 11, 12 }, { 9, 10 }, { 7, 8 } };
    // Empty points: (10, 11) and (8, 9) lie between lines, (3, 3) inside the innermost; (14, 1)
    // and (1, 14) have pixel centres on x + y = 16 yet stay empty, so the lines stop short of the
    // edges.
    const std::vector<juce::Point<int>> offLines { { 10, 11 }, { 8, 9 }, { 3, 3 }, { 14, 1 }, { 1, 14 } };

    std::vector<juce::Image> renders;
    // Renders the grip, keeps the render for the sheet and checks line and gap pixels against one
    // colour.
    const auto expectColour = [&] (juce::uint32 colour)
    {
        const auto image = render (grip);
        renders.push_back (image);

        for (const auto& p : onLines)
            EXPECT_TRUE (stroke (image.getPixelAt (p.x, p.y), juce::Colour (colour), 3, 0x80)) << p.toString();
        for (const auto& p : offLines)
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    };

    const juce::Point<float> press (5.0f, 6.0f);
    // Every event carries the same press position, as a real drag would.
    const auto at = [&] (juce::Point<float> position, bool dragged = false)
    { return mouseEvent (grip, position, leftButton, press, dragged); };

    {
        SCOPED_TRACE ("idle");
        // Idle grey at 0xcc alpha.
        expectColour (0xcc7e7f83);
    }

    {
        SCOPED_TRACE ("hovered");
        // Entering sets hover and the colour.
        grip.mouseEnter (at (press));
        EXPECT_TRUE (grip.hover);
        expectColour (0xff828d85);
    }

    {
        SCOPED_TRACE ("dragging, no drag callback");
        // The press opens a drag and calls onDragStart once, even though onDrag is not set yet.
        grip.mouseDown (at (press));
        EXPECT_TRUE (grip.dragging);
        EXPECT_EQ (starts, 1);
        // A drag with no onDrag callback set must not fail; the grip turns to the accent colour.
        grip.mouseDrag (at (press.translated (3.0f, 3.0f), true));
        expectColour (0xff7cf2c8);
    }

    {
        SCOPED_TRACE ("drag offsets from the press, rounded");

        struct Case
        {
            juce::Point<float> position;
            juce::Point<int> offset;
        };

        // Offsets are from the press (5, 6), not from the previous drag, and rounded: (12.4, 2.4)
        // gives (7.4, -3.6) and so (7, -4); (4.6, 6.6) gives (-0.4, 0.6) and so (0, 1).
        const std::vector<Case> cases {
            { { 12.4f, 2.4f }, { 7, -4 } },
            { { 4.6f, 6.6f }, { 0, 1 } },
            { { 25.0f, 26.0f }, { 20, 20 } },
            { { -30.0f, 6.0f }, { -35, 0 } },
        };

        // From here each drag must report exactly one offset.
        grip.onDrag = [&] (int dx, int dy) { offsets.push_back ({ dx, dy }); };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.position.toString());
            offsets.clear();
            grip.mouseDrag (at (c.position, true));
            ASSERT_EQ (offsets.size(), 1u);
            EXPECT_EQ (offsets.front(), c.offset);
        }
    }

    {
        SCOPED_TRACE ("released, still hovered");
        // Releasing ends the drag once; the grip is still hovered, so it returns to the hover
        // colour, not to idle.
        grip.mouseUp (at (press));
        EXPECT_FALSE (grip.dragging);
        EXPECT_EQ (ends, 1);
        expectColour (0xff828d85);
    }

    {
        SCOPED_TRACE ("left");
        // Leaving clears hover and restores the idle colour.
        grip.mouseExit (at (press));
        EXPECT_FALSE (grip.hover);
        expectColour (0xcc7e7f83);
    }

    // Scaled 8×, side by side.
    uitest::writeSheet ("widgets-resize-grip.png", renders, 8, uitest::Arrangement::sideBySide);
}
