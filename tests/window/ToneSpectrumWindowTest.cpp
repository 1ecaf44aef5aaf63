/*
 * Builds a gallery component around a spectrum chart with a learned section 2 and an active tone
 * preview, shows it through OnScreen, and drives one pivot drag with xdotool. The gallery's
 * onTiltDrag stands in for the panel: it records what the chart reports and sends back a preview
 * whose EQ follows the reported tilt and pivot, and that preview is what moves the drawn handle.
 * The test reads all chart state through readOnMessageThread and checks pixels in root-window
 * screenshots, so chart-local points are mapped to screen points before any comparison.
 */
#include "RealWindow.h"
#include "ui/UiTestSupport.h"
#include "ui/charts/ToneSpectrumChart.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// The spectrum chart in a real window on a virtual display, with the Tone Match panel's preview
// active: a user drags the pivot handle with the real mouse and the panel hears the new pivot and
// tilt.

using namespace realwindow;

namespace
{
namespace sc = trw::ui::spectrumchart;
using uitest::countNear;

constexpr int chartWidth = 800;
constexpr int chartHeight = 320;
// The plot of an 800 x 320 chart: 768 px wide from x 16, 252 px high from y 34.
constexpr float plotWidth = 768.0f;
// plotHeight turns vertical drag pixels into dB and plotWidth turns horizontal pixels into
// frequency in the expectations below.
constexpr float plotHeight = 252.0f;

// What the last onTiltDrag call passed; a section of -1 with calls at 0 means no call has come.
struct Reported
{
    int section = -1;
    float tilt = 0.0f;
    float pivotHz = 0.0f;
    int calls = 0;
};

struct SpectrumGallery : public juce::Component
{
    SpectrumGallery()
    {
        setLookAndFeel (&flat);
        addAndMakeVisible (chart);

        chart.feedSpectra (nullptr, "VOCAL", nullptr, "INST");
        learnSection();
        chart.selectSection (2, "C");

        // The preview is for section 2, the section selected just above, with both its tilt and
        // its range editable.
        preview.active = preview.hasSection = preview.tiltEditable = preview.rangeEditable = true;
        preview.section = 2;
        preview.editToken = 11;
        preview.pivotHz = 1000.0f;
        preview.lowHz = 200.0f;
        preview.highHz = 8000.0f;
        for (int b = 0; b < SpectrumChart::numBands; ++b)
        {
            // Section levels fall 1.5 dB per octave around 1 kHz: a 2 kHz band sits at -35.5 dB,
            // with its peak at -28.5 dB.
            const auto octaves = (float) std::log2 (sc::bandCentreHz (b) / 1000.0);
            preview.sectionDb[(size_t) b] = -34.0f - 1.5f * octaves;
            preview.sectionPeakDb[(size_t) b] = -27.0f - 1.5f * octaves;
        }
        chart.setTonePreview (preview);

        // As the Tone Match panel: it takes the section's new tilt and pivot and sends back its
        // preview, the same edit, with the EQ they describe.
        chart.onTiltDrag = [this] (int32_t section, float tilt, float pivotHz)
        {
            reported.section = section;
            reported.tilt = tilt;
            reported.pivotHz = pivotHz;
            ++reported.calls;

            preview.pivotHz = pivotHz;
            for (int b = 0; b < SpectrumChart::numBands; ++b)
                preview.previewEqDb[(size_t) b] = tilt * (float) std::log2 (sc::bandCentreHz (b) / pivotHz);
            preview.appliedEqDb = preview.previewEqDb;
            // Sending the preview back from inside the drag callback is what makes the handle
            // follow the mouse, which the test checks later.
            chart.setTonePreview (preview);
        };
        chart.onFitRangeDrag = [] (float, float) {};
        // The test expects exactly one start after the single mousedown.
        chart.onDragStart = [this] { ++dragStarts; };

        chart.showEqBadge = true;
        chart.eqStatus = 4;
        chart.eqBadgeText = "EQ +0.00dB/oct @ 1.00k";

        // Placed at 100,100 on screen, 40 px larger than the chart, so resized leaves a 20 px
        // margin around it.
        setBounds (100, 100, chartWidth + 40, chartHeight + 40);
    }

    // Detached here because flat is a member and is destroyed with the others once this body ends.
    ~SpectrumGallery() override { setLookAndFeel (nullptr); }

    void learnSection()
    {
        auto& record = chart.sections[2];
        // Sixty frames spaced 0.1 s apart, covering 0 to 5.9 s.
        for (int i = 0; i < 60; ++i)
        {
            SpectrumChart::SpectrumFrame own, partner;
            own.timeSeconds = partner.timeSeconds = 0.1f * (float) i;
            own.bandCount = partner.bandCount = SpectrumChart::numBands;
            for (int b = 0; b < SpectrumChart::numBands; ++b)
            {
                const auto octaves = (float) std::log2 (sc::bandCentreHz (b) / 1000.0);
                // The own level swings by up to 4 dB with band and time around the same 1.5 dB per
                // octave line.
                own.levelsDb[(size_t) b] = -34.0f - 1.5f * octaves - 4.0f * std::sin ((float) b / 7.0f + 0.1f * (float) i);
                // The partner is steady: 14 dB below the own line at 1 kHz and falling 2.5 dB per
                // octave.
                partner.levelsDb[(size_t) b] = -48.0f - 2.5f * octaves;
            }
            record.ownFrames.push_back (own);
            record.partnerFrames.push_back (partner);
        }
        chart.setSectionRange (2, 0.0f, 1.0f, 6.0f, {});
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101214)); }
    void resized() override { chart.setBounds (20, 20, chartWidth, chartHeight); }

    FlatLookAndFeel flat;
    SpectrumChart chart;
    SpectrumChart::TonePreview preview;
    Reported reported;
    int dragStarts = 0;
};

struct OpenSpectrumGallery : OnScreen<SpectrumGallery>
{
    // Maps a chart-local point to the screen on the message thread and rounds it to whole pixels
    // for xdotool and the screenshots.
    juce::Point<int> screenPoint (juce::Point<float> local)
    {
        return readOnMessageThread<juce::Point<int>> ([&] { return gallery->chart.localPointToGlobal (local).roundToInt(); });
    }
};
} // namespace

TEST (SpectrumWindow, DraggingThePivotHandleReportsThePivotAndTiltOfThePixelsMoved)
{
    OpenSpectrumGallery window;
    auto& gallery = *window.gallery;
    auto& chart = gallery.chart;

    // The handle centre comes from the chart itself, so the mouse and the pixel checks use the
    // same point.
    const auto handle = readOnMessageThread<juce::Point<float>> ([&] { return chart.pivotHandleCentre(); });
    const auto start = window.screenPoint (handle);

    const auto before = screenshot ("spectrum-window-before.png");
    ASSERT_TRUE (before.isValid());
    // The handle: a dark face ringed in the accent, where 1 kHz lies.
    const juce::Colour accent (trw::ui::colours::accent);
    // At least 8 accent-like pixels must lie in the 16 x 16 box around the handle before any drag.
    EXPECT_GE (countNear (before, juce::Rectangle<int> (16, 16).withCentre (start), accent, 40), 8);

    ASSERT_TRUE (xdotool ("mousemove " + at (start))) << "on " << displayName();
    // Waits until the chart itself sees the pointer over the handle, so the mousedown starts a
    // pivot-tilt drag rather than another kind.
    ASSERT_TRUE (waitUntil ([&] { return chart.isMouseOver() && chart.hitTestDrag (chart.getMouseXYRelative().toFloat()) == SpectrumChart::dragPivotTilt; }));
    ASSERT_TRUE (xdotool ("mousedown 1"));
    ASSERT_TRUE (waitUntil ([&] { return chart.dragMode == SpectrumChart::dragPivotTilt; }));
    EXPECT_EQ (readOnMessageThread<int> ([&] { return gallery.dragStarts; }), 1);

    // Right by a tenth of the plot (77 px) and up by 64 px, in steps a hand would take.
    const auto pixelsPerDb = plotHeight * 0.38f / 3.0f;
    // Four hops to the final offset; each hop waits for its own reported pivot before the next
    // one.
    const juce::Point<int> steps[] = { { 20, -16 }, { 40, -32 }, { 60, -48 }, { 77, -64 } };
    for (const auto step : steps)
    {
        // The pivot follows 1000 · 1000^(x / 768): 20 px gives about 1197 Hz and 77 px about 2000
        // Hz, each checked to within 0.1 %.
        const auto expectedHz = 1000.0 * std::pow (1000.0, step.x / (double) plotWidth);
        ASSERT_TRUE (xdotool ("mousemove " + at (start + step)));
        ASSERT_TRUE (waitUntil ([&] { return std::abs (gallery.reported.pivotHz - expectedHz) < expectedHz * 1.0e-3; }))
            << "after " << step.toString() << ": reported " << readOnMessageThread<float> ([&] { return gallery.reported.pivotHz; });
    }

    const auto reported = readOnMessageThread<Reported> ([&] { return gallery.reported; });
    EXPECT_EQ (reported.section, 2);
    EXPECT_NEAR (reported.pivotHz, 1000.0 * std::pow (1000.0, 77.0 / plotWidth), 0.5);
    // 252 × 0.38 / 3 ≈ 31.92 px per dB, so 64 px up gives 64 / 63.84 ≈ 1.0025 for the tilt.
    EXPECT_NEAR (reported.tilt, 64.0f / (2.0f * pixelsPerDb), 1.0e-3f);

    // The panel's answer is drawn while the drag goes on: the handle has moved with the mouse.
    settle();
    const auto during = screenshot ("spectrum-window-dragging.png");
    ASSERT_TRUE (during.isValid());
    const auto moved = window.screenPoint (readOnMessageThread<juce::Point<float>> ([&] { return chart.pivotHandleCentre(); }));
    // The redrawn handle should sit 77 px right of where it started, within a pixel of rounding.
    EXPECT_NEAR (moved.x, start.x + 77, 1);
    EXPECT_GE (countNear (during, juce::Rectangle<int> (16, 16).withCentre (moved), accent, 40), 8);

    ASSERT_TRUE (xdotool ("mouseup 1"));
    ASSERT_TRUE (waitUntil ([&] { return chart.dragMode == SpectrumChart::dragNone; }));
    // Compared with the count taken before the release, so the release must add no call.
    EXPECT_EQ (readOnMessageThread<int> ([&] { return gallery.reported.calls; }), reported.calls) << "the release reports nothing";

    settle();
    ASSERT_TRUE (screenshot ("spectrum-window-after.png").isValid());
}
