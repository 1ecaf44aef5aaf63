/*
 * Tests the spectrum chart without a display. Each test builds its own chart with makeChart, gives
 * it learned frames, a selected section and a tone preview, and then does one of two things. It
 * either renders the chart and counts pixels near expected colours inside fixed rectangles, or it
 * calls the chart's mouse handlers directly and checks the callbacks they fire. Drag tests record
 * those callbacks in a DragLog that listen wires up, so listen runs before the drag. Some renders
 * are gathered into image sheets through writeSheet.
 */
#include "ui/UiTestSupport.h"
#include "ui/charts/ToneSpectrumChart.h"
#include "ui/widgets/Drawing.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The spectrum chart as the window uses it: renders probed by pixel (and written to the render
// folder), and synthetic mouse events straight into its handlers, as the tests run without a
// display.

namespace
{
using Preview = SpectrumChart::TonePreview;
namespace sc = trw::ui::spectrumchart;

// Expected paint colours, compared by RGB only; each check passes its own tolerance to absorb
// antialiasing.
const juce::Colour accent (trw::ui::colours::accent);
const juce::Colour eqOffGrey (0xff828d85);
const juce::Colour totalOwnColour (0xffe0922f);
const juce::Colour partnerColour (0xffc7ceda);
const juce::Colour allSectionsColour (0xffff5c64);
const juce::Colour handleFace (0xff171c22);

// No button held: used for releases and hover moves.
const juce::ModifierKeys noButtons {};

using uitest::countNear;
using uitest::hex;
using uitest::leftButton;
using uitest::leftWithShift;
using uitest::mouseEvent;
using uitest::render;

// A press, moves in steps to the end point, and a release.
void drag (SpectrumChart& chart, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods, int steps = 4)
{
    // The fourth argument is always the press point; the last one is passed true only once the
    // pointer has left it.
    chart.mouseDown (mouseEvent (chart, from, mods, from));
    for (int i = 1; i <= steps; ++i)
    {
        // Linear steps: with steps 4 and a 76.8 px move, the moves land 19.2, 38.4, 57.6 and 76.8
        // px from the press, so the last move already reaches the end point. Drag tests count on
        // this, expecting one callback per step (4 by default, 12 in the range test).
        const auto at = from + (to - from) * ((float) i / (float) steps);
        chart.mouseDrag (mouseEvent (chart, at, mods, from, at != from));
    }
    // The release keeps the drag's modifiers, so a Shift drag is still released with Shift held.
    chart.mouseUp (mouseEvent (chart, to, mods, from, to != from));
}

// Press and release at one point with no move between them; the release carries no buttons.
void click (SpectrumChart& chart, juce::Point<float> at)
{
    chart.mouseDown (mouseEvent (chart, at, leftButton, at));
    chart.mouseUp (mouseEvent (chart, at, noButtons, at));
}

// Only red, green and blue count: the chart paints an opaque card.
testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Alpha is ignored, so a pixel's coverage over the card cannot fail the match.
    if (uitest::sameRgb (actual, expected, tolerance))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << hex (actual) << " is not " << hex (expected) << " +-" << tolerance;
}

// Pixels drawn brighter than the dark card and nearer one colour than another: a thin stroke's
// antialiased edge.
int countLeaning (const juce::Image& image, juce::Rectangle<int> area, juce::Colour towards, juce::Colour awayFrom)
{
    // Sum of channel differences, for example (100, 0, 0) against (0, 0, 0) gives 100.
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };

    // The 0.25 brightness floor drops the dark card; the comparison then splits pixels between the
    // state colour and the other one.
    return uitest::countPixels (image, area, [&] (juce::Colour pixel)
                                { return pixel.getBrightness() > 0.25f && distance (pixel, towards) < distance (pixel, awayFrom); });
}

// Pixels of the TOTAL own colour's hue at any coverage: red well above green well above blue.
int countOrange (const juce::Image& image, juce::Rectangle<int> area)
{
    // For totalOwnColour, red 224, green 146, blue 47 gives 78 and 99, which both pass.
    // partnerColour fails because its green is above its red, and allSectionsColour fails because
    // its blue is above its green.
    return uitest::countPixels (image, area, [] (juce::Colour c)
                                { return (int) c.getRed() - (int) c.getGreen() > 30 && (int) c.getGreen() - (int) c.getBlue() > 30; });
}

// Builds a visible chart at the origin with the given size, with no spectrum source on either
// side.
std::unique_ptr<SpectrumChart> makeChart (int width, int height)
{
    auto chart = std::make_unique<SpectrumChart>();
    chart->setBounds (0, 0, width, height);
    chart->setVisible (true);
    // Null sources and the two side names; the labels test shows "VOCAL" displayed as "VO" and
    // "INST" kept whole.
    chart->feedSpectra (nullptr, "VOCAL", nullptr, "INST");
    return chart;
}

// A learned section: ten seconds of frames of one spectrum shape per side, rebuilt over the
// whole range as the editor does outside a Learn pass.
void learn (SpectrumChart& chart, int section, std::function<float (int band)> own, std::function<float (int band)> partner)
{
    // Writes straight into the chart's section record, so section must index an existing entry.
    auto& record = chart.sections[(size_t) section];
    // Fifty frames 0.2 s apart: times 0.0 to 9.8 s, inside the ten seconds passed to
    // setSectionRange below.
    for (int i = 0; i < 50; ++i)
    {
        SpectrumChart::SpectrumFrame ownFrame, partnerFrame;
        ownFrame.timeSeconds = partnerFrame.timeSeconds = 0.2f * (float) i;
        ownFrame.bandCount = partnerFrame.bandCount = SpectrumChart::numBands;
        for (int b = 0; b < SpectrumChart::numBands; ++b)
        {
            ownFrame.levelsDb[(size_t) b] = own (b);
            // Without a partner function the partner frame is filled with noLevelDb but never
            // pushed, so partnerFrames stays empty.
            partnerFrame.levelsDb[(size_t) b] = partner != nullptr ? partner (b) : sc::noLevelDb;
        }
        record.ownFrames.push_back (ownFrame);
        if (partner != nullptr)
            record.partnerFrames.push_back (partnerFrame);
    }
    // A start of 0.0 and an end of 1.0 over a 10 s length cover every frame written above.
    chart.setSectionRange (section, 0.0f, 1.0f, 10.0f, {});
}

// The panel's preview of section 2 with its pivot at 1 kHz and a fit range of 200 Hz to 8 kHz;
// its EQ curves reach 8.4 dB, so the overlay's scale is 9 dB, without them 3 dB.
Preview editablePreview (int section = 2, bool eqCurves = true)
{
    // The flags and token are set so that a tilt drag and a range drag are both allowed; the
    // drag-ending test changes them one at a time.
    Preview preview;
    preview.active = true;
    preview.hasSection = true;
    preview.tiltEditable = true;
    preview.rangeEditable = true;
    preview.section = section;
    // The base edit token; changing it from outside ends a drag, while the range test bumps it
    // from inside its own callback.
    preview.editToken = 7;
    preview.pivotHz = 1000.0f;
    preview.tiltDbPerOct = 0.0f;
    preview.lowHz = 200.0f;
    preview.highHz = 8000.0f;
    for (int b = 0; b < SpectrumChart::numBands; ++b)
    {
        // Octaves from the 1 kHz pivot: 1 at 2 kHz, -1 at 500 Hz.
        const auto octaves = (float) std::log2 (sc::bandCentreHz (b) / 1000.0);
        // The section curve falls 2 dB per octave through -36 dB at the pivot, and its peak curve
        // sits 8 dB above it.
        preview.sectionDb[(size_t) b] = -36.0f - 2.0f * octaves;
        preview.sectionPeakDb[(size_t) b] = -28.0f - 2.0f * octaves;
        // At 1.5 dB per octave, a band about 5.6 octaves below the pivot gives 1.5 x 5.6 = 8.4 dB,
        // which sets the 9 dB overlay scale.
        preview.previewEqDb[(size_t) b] = eqCurves ? 1.5f * octaves : 0.0f;
        preview.appliedEqDb[(size_t) b] = eqCurves ? 1.0f * octaves : 0.0f;
    }
    return preview;
}

// Records every drag callback in order, so tests can check both how many came and the last value.
struct DragLog
{
    // Section index, tilt and pivot of each onTiltDrag call; the section is stored as a float to
    // fit in one array.
    std::vector<std::array<float, 3>> tilts;
    std::vector<std::pair<float, float>> ranges;
    // Number of onDragStart calls; one press, drag and release should give 1.
    int starts = 0;
};

// Replaces the chart's three drag callbacks with ones that append to log, which is captured by
// reference.
void listen (SpectrumChart& chart, DragLog& log)
{
    chart.onTiltDrag = [&log] (int32_t section, float tilt, float pivot) { log.tilts.push_back ({ (float) section, tilt, pivot }); };
    chart.onFitRangeDrag = [&log] (float low, float high) { log.ranges.push_back ({ low, high }); };
    chart.onDragStart = [&log] { ++log.starts; };
}
} // namespace

//==================================================================================================
TEST (SpectrumChart, LabelsAndTogglesFollowTheEditorsTexts)
{
    // At 800 px wide the toggles hang off the right edge.
    auto chart = makeChart (800, 320);
    EXPECT_EQ (chart->ownCurve.label, "VO");
    EXPECT_EQ (chart->partnerCurve.label, "INST");

    const auto layout = chart->getToggleLayout();
    // The display toggle ends 16 px in from the right edge, and the TOTAL toggle ends 6 px left of
    // the display toggle.
    EXPECT_FLOAT_EQ (layout.displayX + layout.displayWidth, 800.0f - 16.0f);
    EXPECT_FLOAT_EQ (layout.totalX + layout.totalWidth, layout.displayX - 6.0f);
    // The legend starts more than 52 px left of the TOTAL toggle.
    EXPECT_LT (layout.legendX, layout.totalX - 12.0f - 40.0f);

    // The inset shifts the toggles left by exactly its size.
    chart->setHeaderRightInset (28);
    EXPECT_FLOAT_EQ (chart->getToggleLayout().displayX, layout.displayX - 28.0f);
}

TEST (SpectrumChart, SettersRepairTheirArguments)
{
    // Each case gives raw arguments and the range the setter keeps.
    auto chart = makeChart (800, 320);
    struct Case
    {
        float a, b, minDb, maxDb;
    };
    // An over-wide range is clamped to -100..0, a reversed or tiny one becomes -3..0, and NaN
    // falls back to -90..0.
    for (const auto& c : { Case { -200.0f, 50.0f, -100.0f, 0.0f }, Case { -1.0f, -2.0f, -3.0f, 0.0f },
                           Case { NAN, NAN, -90.0f, 0.0f } })
    {
        chart->setDisplayRange (c.a, c.b);
        EXPECT_EQ (chart->displayMinDb, c.minDb);
        EXPECT_EQ (chart->displayMaxDb, c.maxDb);
    }

    // Tilt is clamped at 9; NaN gives 4.5. Smoothing is clamped to 0..0.5, and infinity lands on
    // the top.
    chart->setTiltDbPerOct (20.0f);
    EXPECT_EQ (chart->tiltDbPerOct, 9.0f);
    chart->setTiltDbPerOct (NAN);
    EXPECT_EQ (chart->tiltDbPerOct, 4.5f);
    chart->setSmoothing (-1.0f);
    EXPECT_EQ (chart->smoothing, 0.0f);
    chart->setSmoothing (INFINITY);
    EXPECT_EQ (chart->smoothing, 0.5f);
}

//==================================================================================================
TEST (SpectrumChart, ANarrowOrLowChartDrawsOnlyItsPanel)
{
    std::vector<juce::Image> shots;

    // One pixel below the plot's minimum in one direction each: 34 wide, then 70 high.
    for (const auto& size : { juce::Point<int> (34, 200), juce::Point<int> (300, 70) })
    {
        SCOPED_TRACE (size.toString());
        auto chart = makeChart (size.x, size.y);
        // Everything that could draw is set up (data, preview, badge, idle message, hover), so any
        // stray pixel shows in the comparison.
        learn (*chart, 2, [] (int b) { return -20.0f - 0.2f * (float) b; }, [] (int) { return -40.0f; });
        chart->selectSection (2, "C");
        chart->setTonePreview (editablePreview());
        chart->showEqBadge = true;
        chart->eqBadgeText = "EQ FLAT";
        chart->setIdleMessage ("No signal");
        chart->hoverActive = true;
        chart->hoverPos = { 20.0f, 40.0f };

        const auto image = render (*chart);
        // The reference is a bare panel drawn with the same call the chart's card uses.
        juce::Image panel (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (panel);
            trw::ui::drawPanel (g, panel.getBounds().toFloat(), 1, 6.0f);
        }

        int differing = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                differing += image.getPixelAt (x, y) != panel.getPixelAt (x, y) ? 1 : 0;
        // Pixel-exact: no tolerance at all.
        EXPECT_EQ (differing, 0);
        shots.push_back (image);
    }

    // One pixel more in each direction and the chart draws its plot.
    auto wider = makeChart (35, 200);
    auto image = render (*wider);
    // At 35 px wide, the column from x 16 now holds pixels near the tested colour.
    EXPECT_GT (countNear (image, { 16, 34, 3, 132 }, juce::Colour (0xff1e2022), 60), 0);
    shots.push_back (image);

    uitest::writeSheet ("spectrum-chart-too-small.png", shots, 3);
}

TEST (SpectrumChart, TheEqBadgeIsAccentWithAFilledDotOnlyWhileTheEqIsOn)
{
    // Status codes with the badge text the editor would pass; only status 4 counts as on.
    struct Case
    {
        int status;
        const char* text;
    };
    const Case cases[] = {
        { 4, "EQ +1.50dB/oct @ 1.00k" },
        { 0, "EQ \xe6\x9c\xaa\xe9\x81\xa9\xe7\x94\xa8" },
        { 1, "EQ OFF" },
        { 2, "EQ BYPASS" },
        { 3, "EQ \xe8\xa3\x9c\xe6\xad\xa3\xe3\x81\xaa\xe3\x81\x97" },
    };

    std::vector<juce::Image> shots;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        auto chart = makeChart (420, 140);
        chart->showEqBadge = true;
        chart->eqStatus = c.status;
        chart->eqBadgeText = juce::String (juce::CharPointer_UTF8 (c.text));
        const auto image = render (*chart);
        shots.push_back (image);

        const bool on = c.status == 4;
        // On draws in accent and off in grey; the other colour must then be absent.
        const auto state = on ? accent : eqOffGrey;
        const auto other = on ? eqOffGrey : accent;

        // The box at (20, 38), 23 high; its dot 6 px at (28, 46.5).
        const juce::Point<int> dotCentre (31, 49);
        if (on)
        {
            EXPECT_TRUE (near (image.getPixelAt (dotCentre.x, dotCentre.y), state, 4));
        }
        else
        {
            // Off: the dot is hollow, so its centre stays dark while at least 8 ring pixels lean
            // towards grey rather than accent.
            EXPECT_LT (image.getPixelAt (dotCentre.x, dotCentre.y).getBrightness(), 0.2f) << "a hollow dot";
            EXPECT_GE (countLeaning (image, { 26, 45, 10, 10 }, state, other), 8) << "its ring";
        }

        // Text starts at x 41, to the right of the dot, in the box's 23 px height.
        const juce::Rectangle<int> textArea (41, 38, 200, 23);
        EXPECT_GE (countNear (image, textArea, state, 6), 15) << "the text in the state colour";
        // Not a single pixel of the other state's colour anywhere in the header strip, even at
        // tolerance 20.
        EXPECT_EQ (countNear (image, { 16, 34, 260, 40 }, other, 20), 0);
    }

    uitest::writeSheet ("spectrum-chart-eq-badges.png", shots, 2);
}

TEST (SpectrumChart, AHiddenOwnSideDrawsNoOwnCurve)
{
    auto chart = makeChart (640, 280);
    // Section 1 has both sides; section 5 has only an own side and adds to the all-sections curve.
    learn (*chart, 1, [] (int b) { return -45.0f - 6.0f * std::sin ((float) b / 9.0f); }, [] (int b) { return -62.0f + 0.05f * (float) b; });
    learn (*chart, 5, [] (int) { return -22.0f; }, nullptr);
    chart->selectSection (1, "B");

    const auto plot = chart->plotArea().toNearestInt();
    const auto shown = render (*chart);
    EXPECT_GT (countNear (shown, plot, totalOwnColour, 10), 150) << "the own average line";
    EXPECT_GT (countNear (shown, plot, partnerColour, 10), 150);
    // The all-sections curve is drawn while the own side shows.
    EXPECT_GT (countNear (shown, plot, allSectionsColour, 40), 100);

    // Hidden with a click on its legend entry, as a user does.
    ASSERT_FALSE (chart->ownLegendBounds.isEmpty());
    // Clicking the legend entry goes through the same press and release path as a user's click.
    click (*chart, chart->ownLegendBounds.getCentre().toFloat());
    ASSERT_TRUE (chart->ownCurve.hidden);

    const auto hidden = render (*chart);
    EXPECT_EQ (countOrange (hidden, plot), 0) << "nor its peak curve, nor its fill";
    // The shown render holds over 1000 orange pixels, so the zero in the hidden render is a real
    // absence.
    EXPECT_GT (countOrange (shown, plot), 1000);
    // The all-sections curve disappears along with the own side.
    EXPECT_EQ (countNear (hidden, plot, allSectionsColour, 40), 0);
    EXPECT_GT (countNear (hidden, plot, partnerColour, 10), 150) << "the partner stays";

    // The legend entry fades to 0.245 of its colour.
    const auto entry = chart->ownLegendBounds;
    // The faded entry keeps no pixel within 40 of its full colour.
    EXPECT_GT (countNear (shown, entry, totalOwnColour, 40), 10);
    EXPECT_EQ (countNear (hidden, entry, totalOwnColour, 40), 0);

    uitest::writeSheet ("spectrum-chart-own-hidden.png", { shown, hidden }, 1);
}

TEST (SpectrumChart, TheToneMatchOverlayAndTheReadoutDrawOverTheSectionView)
{
    std::vector<juce::Image> shots;

    // Compact and expanded views, each with a tilt-and-range-editable preview and the EQ badge on.
    for (const bool expanded : { false, true })
    {
        auto chart = makeChart (800, 320);
        DragLog log;
        listen (*chart, log);
        learn (*chart, 2, [] (int b) { return -30.0f - 0.15f * (float) b; }, [] (int b) { return -50.0f - 0.1f * (float) b; });
        chart->selectSection (2, "C");
        chart->setTonePreview (editablePreview());
        chart->setExpanded (expanded);
        chart->showEqBadge = true;
        chart->eqStatus = 4;
        chart->eqBadgeText = "EQ +1.00dB/oct @ 1.00k";
        // A hover at (600, 120) turns on the read-out.
        chart->mouseMove (mouseEvent (*chart, { 600.0f, 120.0f }, noButtons, { 600.0f, 120.0f }));
        ASSERT_TRUE (chart->hoverActive);

        const auto image = render (*chart);
        shots.push_back (image);

        // The pivot handle: a dark face in an accent ring.
        const auto centre = chart->pivotHandleCentre();
        // Three pixels above the centre lands in the handle's dark face.
        EXPECT_TRUE (near (image.getPixelAt ((int) centre.x, (int) centre.y - 3), handleFace, 4));
        // The 16 px square around the centre holds at least 8 accent pixels from the ring.
        EXPECT_GE (countNear (image, juce::Rectangle<float> (16.0f, 16.0f).withCentre (centre).toNearestInt(), accent, 30), 8);

        // The fit-range band holds its text; the read-out sits in a strip along the plot's
        // bottom, or in a box below and right of the mouse when expanded.
        const auto text = juce::Colour (trw::ui::colours::text);
        EXPECT_GT (countNear (image, { 300, 38, 360, 18 }, text, 30), 10);
        // The plot starts at y 34 and is 252 high, so the strip starts at y 263, 21 high and as
        // wide as the 768 px plot.
        const juce::Rectangle<int> strip (16, 34 + 252 - 23, 768, 21);
        // Starts 12 px right of and below the mouse at (600, 120).
        const juce::Rectangle<int> box (612, 132, 150, 100);
        // The read-out is drawn in one place only: own-coloured text where it belongs, and no text
        // in the other place.
        EXPECT_EQ (countNear (image, expanded ? box : strip, totalOwnColour, 30) > 10, true);
        EXPECT_EQ (countNear (image, expanded ? strip : box, text, 30), 0);
    }

    uitest::writeSheet ("spectrum-chart-overlay.png", shots, 1);
}

//==================================================================================================
TEST (SpectrumChart, ThePivotHandleFollowsTheMouseTenTimesFinerWithShift)
{
    // 800 x 320: a 768 px plot, 252 px high; an EQ scale of 3 dB gives 31.92 px per dB, one of
    // 9 dB (the preview's curves reach 8.4 dB) 10.64.
    const auto plotWidth = 768.0f;
    // Overlay height is 0.38 of the plot height: 252 x 0.38 / 3 = 31.92 px per dB, and / 9 =
    // 10.64.
    const auto flatPixelsPerDb = 252.0f * 0.38f / 3.0f;
    const auto curvedPixelsPerDb = 252.0f * 0.38f / 9.0f;

    struct Case
    {
        float dx, dy;
        bool shift;
        bool eqCurves;
        double hz;
        float tilt;
    };
    // The plot spans a 1000-fold frequency range, so a tenth of its width multiplies the pivot by
    // 1000^0.1 = 1.99526. Raising the handle by 2 dB of the current scale gives 1 dB/oct,
    // whichever scale applies. Shift makes both a tenth, giving 1000^0.01 and 0.1. A full-width
    // move down 40 dB stops at 20 Hz and -12 dB/oct.
    const Case cases[] = {
        { plotWidth / 10.0f, 0.0f, false, false, 1995.26, 0.0f },
        { 0.0f, -2.0f * flatPixelsPerDb, false, false, 1000.0, 1.0f },
        { plotWidth / 10.0f, -2.0f * flatPixelsPerDb, true, false, 1000.0 * std::pow (1000.0, 0.01), 0.1f },
        { 0.0f, -2.0f * curvedPixelsPerDb, false, true, 1000.0, 1.0f },
        { -plotWidth, 40.0f * flatPixelsPerDb, false, false, 20.0, -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.dx << ", " << c.dy << (c.shift ? " with Shift" : "") << (c.eqCurves ? " over EQ curves" : ""));
        auto chart = makeChart (800, 320);
        DragLog log;
        listen (*chart, log);
        chart->selectSection (2, "C");
        chart->setTonePreview (editablePreview (2, c.eqCurves));

        const auto handle = chart->pivotHandleCentre();
        // Eight pixels right of the centre still hits the handle.
        ASSERT_EQ (chart->hitTestDrag (handle + juce::Point<float> (8.0f, 0.0f)), SpectrumChart::dragPivotTilt);
        drag (*chart, handle, handle + juce::Point<float> (c.dx, c.dy), c.shift ? leftWithShift : leftButton);

        EXPECT_EQ (log.starts, 1);
        // One tilt callback per move of the four-step drag; the release adds none.
        ASSERT_EQ (log.tilts.size(), 4u);
        EXPECT_EQ (log.tilts.back()[0], 2.0f);
        EXPECT_NEAR (log.tilts.back()[1], c.tilt, 1.0e-4f);
        // Relative tolerance, as the expected frequencies span 20 Hz to 2 kHz.
        EXPECT_NEAR (log.tilts.back()[2], c.hz, c.hz * 1.0e-4);
        EXPECT_EQ (chart->dragMode, SpectrumChart::dragNone) << "the release ends the drag";
    }
}

TEST (SpectrumChart, AWholeRangeDragStopsAtTheAxisEndsKeepingItsWidth)
{
    auto chart = makeChart (800, 320);
    DragLog log;
    listen (*chart, log);
    chart->selectSection (2, "C");
    auto preview = editablePreview();
    chart->setTonePreview (preview);

    // The panel takes each new range and sends its preview back from inside the callback, with a
    // new edit token: that must not end the drag.
    chart->onFitRangeDrag = [&] (float low, float high)
    {
        log.ranges.push_back ({ low, high });
        preview.lowHz = low;
        preview.highHz = high;
        ++preview.editToken;
        chart->setTonePreview (preview);
    };

    const juce::Point<float> middle (480.0f, 47.0f);
    // (480, 47) lies inside the fit-range band, away from both edges.
    ASSERT_EQ (chart->hitTestDrag (middle), SpectrumChart::dragRangeWhole);
    // 900 px is more than the 768 px plot, so the drag runs past the axis end.
    drag (*chart, middle, middle - juce::Point<float> (900.0f, 0.0f), leftButton, 12);

    ASSERT_EQ (log.ranges.size(), 12u);
    EXPECT_NEAR (log.ranges.back().first, 20.0f, 1.0e-3f);
    // The low edge stops at 20 Hz, and the width is kept as the 40-fold ratio: 20 x 40 = 800.
    EXPECT_NEAR (log.ranges.back().second, 800.0f, 0.05f) << "8000 / 200 = 40 times the low edge";

    // The other way it stops at 20 kHz; the edges never cross.
    log.ranges.clear();
    // The chart and the local preview are both reset, so the callback's resent previews start from
    // the default range again.
    chart->setTonePreview (editablePreview());
    preview = editablePreview();
    drag (*chart, middle, middle + juce::Point<float> (900.0f, 0.0f), leftButton, 12);
    EXPECT_NEAR (log.ranges.back().first, 500.0f, 0.05f);
    // Going right, the high edge stops at 20 kHz and the low edge keeps the ratio: 20000 / 40 =
    // 500.
    EXPECT_NEAR (log.ranges.back().second, 20000.0f, 0.5f);

    log.ranges.clear();
    preview = editablePreview();
    chart->setTonePreview (preview);
    // The x of 200 Hz on the axis; 3 px inside it hits the low edge.
    const auto lowEdge = chart->plotArea().getX() + 768.0f * sc::frequencyPosition (200.0);
    ASSERT_EQ (chart->hitTestDrag ({ lowEdge + 3.0f, 47.0f }), SpectrumChart::dragRangeLow);
    drag (*chart, { lowEdge + 3.0f, 47.0f }, { lowEdge + 900.0f, 47.0f }, leftButton, 12);
    // The low edge dragged past the high edge stops on it at 8 kHz.
    EXPECT_NEAR (log.ranges.back().first, 8000.0f, 0.5f);
    EXPECT_NEAR (log.ranges.back().second, 8000.0f, 0.5f);
}

TEST (SpectrumChart, APreviewFromElsewhereEndsADragWhenItNoLongerAllowsIt)
{
    struct Case
    {
        const char* what;
        std::function<void (Preview&)> change;
        bool ends;
    };
    // Which changes to an incoming preview end a live pivot drag; losing only range editing leaves
    // a tilt drag running.
    const Case cases[] = {
        { "the same edit", [] (Preview&) {}, false },
        { "another edit token", [] (Preview& p) { ++p.editToken; }, true },
        { "another section", [] (Preview& p) { p.section = 3; }, true },
        { "tilt no longer editable", [] (Preview& p) { p.tiltEditable = false; }, true },
        { "only the range no longer editable", [] (Preview& p) { p.rangeEditable = false; }, false },
        { "no preview", [] (Preview& p) { p.active = false; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto chart = makeChart (800, 320);
        DragLog log;
        listen (*chart, log);
        chart->selectSection (2, "C");
        chart->setTonePreview (editablePreview());

        const auto handle = chart->pivotHandleCentre();
        chart->mouseDown (mouseEvent (*chart, handle, leftButton, handle));
        chart->mouseDrag (mouseEvent (*chart, handle + juce::Point<float> (10.0f, 0.0f), leftButton, handle, true));
        // The first move of the drag already sent one tilt.
        ASSERT_EQ (log.tilts.size(), 1u);

        auto next = editablePreview();
        c.change (next);
        chart->setTonePreview (next);
        EXPECT_EQ (chart->dragMode == SpectrumChart::dragNone, c.ends);

        chart->mouseDrag (mouseEvent (*chart, handle + juce::Point<float> (20.0f, 0.0f), leftButton, handle, true));
        // Once the drag ends, a further move sends nothing.
        EXPECT_EQ (log.tilts.size(), c.ends ? 1u : 2u);
    }
}

TEST (SpectrumChart, TotalStaysWhileMeasuringAndSaysSo)
{
    auto chart = makeChart (800, 320);
    int displayClicks = 0;
    chart->onDisplayClicked = [&] { ++displayClicks; };

    const auto layout = chart->getToggleLayout();
    // Centres of the two toggles on the header row at y 16.
    const juce::Point<float> total (layout.totalX + layout.totalWidth / 2.0f, 16.0f);
    const juce::Point<float> display (layout.displayX + layout.displayWidth / 2.0f, 16.0f);

    // While measuring, the TOTAL toggle's tooltip changes and the own curve takes another colour.
    chart->measuring = true;
    chart->mouseMove (mouseEvent (*chart, total, noButtons, total));
    EXPECT_TRUE (chart->hoverTotalToggle);
    EXPECT_EQ (chart->getTooltip(), "TOTAL GAIN OFF while measuring");
    click (*chart, total);
    EXPECT_TRUE (chart->totalOn);
    // totalOn is set, yet totalActive reports false while measuring.
    EXPECT_FALSE (chart->totalActive());
    EXPECT_EQ (chart->ownColour(), juce::Colour (0xff78ffd6));

    // Once measuring stops, the tooltip and the own colour return to their TOTAL forms.
    chart->measuring = false;
    chart->mouseMove (mouseEvent (*chart, total, noButtons, total));
    EXPECT_EQ (chart->getTooltip(), "TOTAL GAIN ON / OFF");
    EXPECT_EQ (chart->ownColour(), totalOwnColour);
    click (*chart, total);
    EXPECT_FALSE (chart->totalOn);

    chart->mouseMove (mouseEvent (*chart, display, noButtons, display));
    EXPECT_TRUE (chart->hoverDisplayToggle);
    // The display toggle has no tooltip; its click only reaches onDisplayClicked.
    EXPECT_EQ (chart->getTooltip(), "");
    click (*chart, display);
    EXPECT_EQ (displayClicks, 1);

    // Leaving the chart clears the hover flag.
    chart->mouseExit (mouseEvent (*chart, display, noButtons, display));
    EXPECT_FALSE (chart->hoverDisplayToggle);
}

TEST (SpectrumChart, AdvanceLiveTakesItsStepFromTheClock)
{
    auto chart = makeChart (800, 320);
    double now = 1000.0;
    // The injected clock replaces wall time, so each tick's step is set by now.
    chart->setClock ([&now] { return now; });

    auto slot = std::make_shared<LinkSlot>();
    slot->ringSampleRate.store (48000.0f);
    chart->feedSpectra (slot, "VOCAL", nullptr, "INST");
    chart->selectSection (4, "E");

    // 2400 samples at 48 kHz is 0.05 s per block.
    std::vector<float> block (2400);
    int64_t position = 0;
    for (int tick = 0; tick < 6; ++tick)
    {
        for (auto& s : block)
            s = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) position++ / 48000.0);
        slot->writeRing (block.data(), block.data(), (int) block.size());
        // The section's own time is counted when the editor passes none: 0.05 s at the first
        // tick, then whatever the clock says, at most 0.25 s.
        chart->advanceLive (-1.0f);
        // Trace: tick 0 counts 0.05; ticks 1 to 3 see 100 ms each; ticks 4 and 5 see 400 ms,
        // capped to 0.25.
        now += tick < 3 ? 100.0 : 400.0;
    }

    const auto& section = chart->sections[4];
    EXPECT_NEAR (section.liveSeconds, 0.05f + 0.1f + 0.1f + 0.1f + 0.25f + 0.25f, 1.0e-5f);
    EXPECT_FALSE (section.rangeApplied);
    // Six blocks make five frames.
    ASSERT_EQ (section.ownFrames.size(), 5u) << "the first 2400 samples are not yet a window";
    // No partner source was fed, so the partner side stays empty.
    EXPECT_TRUE (section.partnerFrames.empty());
    EXPECT_TRUE (section.ownHasData);
    EXPECT_TRUE (chart->ownCurve.hasSignal);
}

TEST (SpectrumChart, AutoRangeCoversTheShownCurvesTiltedByTheGivenSlope)
{
    auto chart = makeChart (800, 320);
    // Without a selected section there is nothing to cover.
    EXPECT_FALSE (chart->computeAutoRange (4.5f).valid) << "no section selected";

    learn (*chart, 2, [] (int) { return -30.0f; }, [] (int) { return -50.0f; });
    chart->selectSection (2, "C");

    struct Case
    {
        const char* what;
        float tilt;
        float totalGainDb;
        bool ownHidden;
        float minDb, maxDb;
    };
    // The expected edges are the chart's results for these flat curves; only the inputs differ
    // between cases.
    const Case cases[] = {
        // Flat at -30 (own and all sections) and -50 (partner).
        { "untilted", 0.0f, 0.0f, false, -54.0f, -24.0f },
        // The own curve raised by the TOTAL gain; the all-sections curve is not.
        { "raised by TOTAL", 0.0f, 12.0f, false, -54.0f, -12.0f },
        // -30 + 3 dB/oct from 20.5 Hz (-5.6 octaves) to 19.5 kHz (+4.3): -46.8 .. -17.2, the
        // partner -66.8 .. -37.2.
        { "tilted", 3.0f, 0.0f, false, -72.0f, -12.0f },
        { "the partner alone", 0.0f, 0.0f, true, -54.0f, -42.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one chart, so each sets both fields to keep earlier cases from leaking
        // in.
        chart->totalGainDb = c.totalGainDb;
        chart->ownCurve.hidden = c.ownHidden;
        const auto range = chart->computeAutoRange (c.tilt);
        ASSERT_TRUE (range.valid);
        EXPECT_EQ (range.minDb, c.minDb);
        EXPECT_EQ (range.maxDb, c.maxDb);
    }
}

TEST (SpectrumChart, MessagesSayWhyThePlotIsEmpty)
{
    const auto muted = juce::Colour (trw::ui::colours::mutedText);

    struct Case
    {
        const char* what;
        std::function<void (SpectrumChart&)> setUp;
        bool message;
    };
    // The message shows unless some curve has something to draw.
    const Case cases[] = {
        { "nothing selected, no signal", [] (SpectrumChart&) {}, true },
        { "a live curve with signal", [] (SpectrumChart& c) { c.ownCurve.hasSignal = true; }, false },
        { "a trim range with nothing in it", [] (SpectrumChart& c)
          {
              c.selectSection (1, "B");
              // Section 1 has no frames, so its 0.2..0.4 range over 10 s holds nothing.
              c.setSectionRange (1, 0.2f, 0.4f, 10.0f, {});
          },
          true },
        { "another section has data", [] (SpectrumChart& c)
          {
              // Data in section 6 gives the all-sections curve something to draw, which suppresses
              // the message.
              learn (c, 6, [] (int) { return -30.0f; }, nullptr);
              c.selectSection (1, "B");
              c.setSectionRange (1, 0.2f, 0.4f, 10.0f, {});
          },
          false },
        { "another section has data, the own side hidden", [] (SpectrumChart& c)
          {
              learn (c, 6, [] (int) { return -30.0f; }, nullptr);
              c.selectSection (1, "B");
              c.setSectionRange (1, 0.2f, 0.4f, 10.0f, {});
              // Hiding the own side also hides the all-sections curve, so the message returns.
              c.ownCurve.hidden = true;
          },
          true },
    };

    std::vector<juce::Image> shots;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto chart = makeChart (640, 240);
        chart->setIdleMessage ("No signal");
        c.setUp (*chart);
        const auto image = render (*chart);
        shots.push_back (image);

        // The message's bold 16 px text around the plot's centre.
        const auto centre = chart->plotArea().getCentre().toInt();
        // A 300 x 30 box around the plot's centre; more than 20 muted pixels counts as a message.
        const auto textPixels = countNear (image, juce::Rectangle<int> (300, 30).withCentre (centre), muted, 6);
        EXPECT_EQ (textPixels > 20, c.message) << textPixels;
    }

    uitest::writeSheet ("spectrum-chart-messages.png", shots, 1);
}
