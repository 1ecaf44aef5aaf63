/*
 * Drives a real CustomWeightedRmsEditor over its own TarrowinProcessor through simulated mouse,
 * key and text input, then checks the pending band curve, the controls' states and rendered
 * pixels. The Panel helper builds the editor at a fixed size. It must get a curve through open()
 * before edit() or any input, because open() stores the applied curve on the processor and copies
 * it back into pendingBands, which every later check reads. ChangeCounter wraps a field's onChange
 * for one scope to count accepted edits. renderOn and curveOffsetPx turn painting into images
 * whose pixels are compared with colours blended by over() or with the filter design's response.
 * Layout and text helpers are checked as pure functions, and several tests write image sheets of
 * what they drew.
 */
#include "ui/EditorFixture.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/panels/CustomWeightedRmsEditor.h"
#include "ui/widgets/Fonts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// The Custom Weighted RMS panel's band editing: the scrub fields (drag, keys, typed entry), the
// small widgets as drawn, the response graph's node drags checked against the filter design, the
// band controls' rules and the two row layouts.
using namespace editortest;

namespace
{
using Graph = CustomWeightedRmsEditor::ResponseGraph;
// Used wherever the test designs filters itself to compare the stored curve or the drawn curve
// with the expected response.
constexpr double rate = 48000.0; // an unprepared processor reports no rate

// Expected colours for pixel checks: well is the background the value bar is blended over, accent
// the active and selected colour, curveColour the response curve's stroke.
const juce::Colour well { 0xff101317 };
const juce::Colour accent { 0xff7cf2c8 };
const juce::Colour curveColour { 0xffeaefe9 };

// Blends top, made opaque, over bottom by alpha, channel by channel: bottom + alpha * (top -
// bottom). For example, over (accent, 0.12f, black) is an eighth of the accent on black, as a
// translucent fill would look.
juce::Colour over (juce::Colour top, float alpha, juce::Colour bottom)
{
    // Forcing top opaque keeps alpha as the only opacity, so a colour with its own alpha cannot
    // weaken the blend twice.
    return bottom.interpolatedWith (top.withAlpha (1.0f), alpha);
}

// A panel on its own processor, opened as the window opens it: the applied curve copied, band 1.
struct Panel
{
    // The language is the processor's from the start, as the panel names its items when built.
    explicit Panel (int language = 0)
    {
        processor.tooltipLang = language;
        // The editor reads the processor at construction, so the processor must be set up before
        // this line and must outlive the panel; member order below keeps processor destroyed last.
        panel = std::make_unique<CustomWeightedRmsEditor> (processor);
        auto& panel = *this->panel;
        panel.setBounds (0, 0, 972, 612);
        // This graph size fixes the plot the node tests measure: they assert an 842 by 416 plot
        // and node pixel positions that follow from it.
        panel.graph.setBounds (0, 0, 900, 476);
        panel.setVisible (true);
    }

    // Opens the panel on a curve as the window does. The curve becomes the processor's applied
    // curve, and pendingBands is a copy read back from the processor, not the argument. So the
    // Apply button starts disabled and any later difference counts as an edit.
    void open (const trw::CustomWeightingBands& applied)
    {
        processor.setCustomWeighting (applied, 3.0f);
        panel->pendingBands = processor.getCustomWeighting();
        // Band 1 is selected before syncing so the type, slope and scrub fields show band index
        // 0's values.
        panel->selectedBand = 0;
        panel->syncSelectedBandControls();
    }

    // Writes one band straight into pendingBands, bypassing every control, and then selects it so
    // the controls and graph show it. The processor keeps the curve from open(), so this leaves
    // pending and applied curves different.
    void edit (int band, const trw::CustomWeightingBand& value)
    {
        panel->pendingBands.bands[(size_t) band] = value;
        panel->selectBand (band);
    }

    TarrowinProcessor processor;
    std::unique_ptr<CustomWeightedRmsEditor> panel;
};

// Starts from flatBands for whatever else the struct holds, then value-initialises each band, so
// each one is disabled with zeroed values. Tests then switch on only the bands they need, and no
// other band shapes the response.
trw::CustomWeightingBands allOff()
{
    auto bands = trw::weighting::flatBands();
    for (auto& band : bands.bands)
        band = {};
    return bands;
}

// Paints the component and its children into a new ARGB image scale times its size, over a solid
// background. The transform lets the component paint in its own coordinates. Pixel lookups must
// multiply by scale: with scale 4, a 120 by 52 field gives a 480 by 208 image.
juce::Image renderOn (juce::Component& component, juce::Colour background, int scale = 1)
{
    juce::Image image (juce::Image::ARGB, component.getWidth() * scale, component.getHeight() * scale, true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    // Passing true ignores the component's alpha level, so only the drawn colours decide the
    // pixels.
    component.paintEntireComponent (g, true);
    return image;
}

// Counts the field's onChange calls while keeping the panel's own action.
struct ChangeCounter
{
    // Keeps a copy of the field's current onChange and installs a wrapper that counts, records and
    // then forwards. The panel still edits pendingBands as it would without the counter.
    explicit ChangeCounter (CustomWeightedRmsEditor::ScrubField& f) : field (f), original (f.onChange)
    {
        // The wrapper captures this, so the counter has to stay where it was built for as long as
        // the field may call the wrapper.
        field.onChange = [this] (double v)
        {
            ++count;
            last = v;
            original (v);
        };
    }
    // Restores the panel's own action at scope end so later parts of a test are not counted.
    ~ChangeCounter() { field.onChange = original; }

    CustomWeightedRmsEditor::ScrubField& field;
    std::function<void (double)> original;
    // Calls that reached onChange, so accepted edits only; cancelled or rejected input leaves it
    // unchanged.
    int count = 0;
    double last = 0.0;
};

} // namespace

//==================================================================================================
TEST (CustomWeightedRmsScrubField, PressesDragsAndKeys)
{
    Panel p;
    auto bands = allOff();
    bands.bands[0] = { true, trw::bell, 1000.0, 0.0, 1.0, 12.0 };
    p.open (bands);
    // Lays out the band row so the gain field has real bounds to press at; a field of zero size
    // has no centre to aim at.
    p.panel->applyBandRowLayout (cwrms::computeBandRowLayout ({ 0, 500, 900, 52 }));
    OnScreen screen (*p.panel);
    auto& gain = p.panel->gainField;
    auto& slider = gain.slider;
    const auto at = centreOf (slider);

    {
        // A press, a 2 px move and a release stay under the 3 px drag threshold, so they count as
        // a click. The value is left at 0 dB and the typed entry opens.
        SCOPED_TRACE ("press, 2 px, release: a click, which opens the typed entry");
        press (slider, at);
        EXPECT_TRUE (slider.hasKeyboardFocus (false)) << "the press focuses the slider for its keys";
        dragTo (slider, at, at.translated (0, 2));
        release (slider, at, at.translated (0, 2));
        EXPECT_TRUE (gain.isTyping());
        EXPECT_DOUBLE_EQ (p.panel->pendingBands.bands[0].gainDb, 0.0);
        // hideEditor (true) discards the entry's text, so the next cases start with the field
        // showing its value, not typing.
        gain.valueField.hideEditor (true);
    }

    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        float fullTravelPx;
    };
    // The full gain range, -24 to +24 dB, is covered by 180 px plain and by 900 px with Shift, a
    // fifth of the speed. Each drag starts 3 px in, because those pixels only decide drag versus
    // click, so the top is reached at -3 - travel.
    for (const auto& c : { Case { "plain: 180 px", leftButton, 180.0f }, Case { "Shift: 900 px", leftWithShift, 900.0f } })
    {
        SCOPED_TRACE (c.name);
        // Shows the bottom of the range so one full travel runs exactly to the top.
        gain.showValue (-24.0);
        press (slider, at, c.mods);
        // The first 3 px only tell a drag from a click.
        dragTo (slider, at, at.translated (0, -3), c.mods);
        // One pixel short of full travel: plain, 48 * 179 / 180 - 24 is about 23.7 dB, so the
        // value stays below the 24 dB ceiling.
        dragTo (slider, at, at.translated (0, -3 - c.fullTravelPx + 1.0f), c.mods);
        EXPECT_LT (slider.getValue(), 24.0) << "one pixel short of the top";
        dragTo (slider, at, at.translated (0, -3 - c.fullTravelPx), c.mods);
        EXPECT_DOUBLE_EQ (slider.getValue(), 24.0);
        // The drag writes through to the pending curve on every move, not only at release.
        EXPECT_DOUBLE_EQ (p.panel->pendingBands.bands[0].gainDb, 24.0);
        release (slider, at, at.translated (0, -3 - c.fullTravelPx), c.mods);
        EXPECT_FALSE (gain.isTyping()) << "a drag is no click";
    }

    {
        SCOPED_TRACE ("Escape mid-drag puts the press value back, with no edit, and the release opens nothing");
        // showValue changes only what the field shows, so the pending gain is set to match by
        // hand. Escape then has one consistent value to restore.
        gain.showValue (1.0);
        p.panel->pendingBands.bands[0].gainDb = 1.0;
        press (slider, at);
        dragTo (slider, at, at.translated (0, -3));
        dragTo (slider, at, at.translated (0, -40));
        EXPECT_GT (slider.getValue(), 1.0);
        // Installed after the drag so it counts only what Escape and the later moves cause.
        ChangeCounter changes (gain);
        // The press gave the slider keyboard focus, so the focused component is the slider that
        // holds the Escape handling.
        EXPECT_TRUE (juce::Component::getCurrentlyFocusedComponent()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (changes.count, 0) << "the panel puts back its curve of the press";
        EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
        EXPECT_DOUBLE_EQ (p.panel->pendingBands.bands[0].gainDb, 1.0);
        // After a cancel, further moves of the same press change nothing, and the release opens no
        // typed entry.
        dragTo (slider, at, at.translated (0, -80));
        release (slider, at, at.translated (0, -80));
        EXPECT_EQ (changes.count, 0) << "the cancelled press moves nothing more";
        EXPECT_FALSE (gain.isTyping());
    }

    {
        SCOPED_TRACE ("the panel's Escape ends a scrub drag before anything else");
        press (slider, at);
        dragTo (slider, at, at.translated (0, -3));
        dragTo (slider, at, at.translated (0, -30));
        EXPECT_GT (p.panel->pendingBands.bands[0].gainDb, 1.0);
        // Sent to the panel, not the slider. The panel has to spend Escape on ending the drag,
        // restoring the press value of 1 dB, rather than closing; the visibility check shows it
        // did not close.
        EXPECT_TRUE (p.panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_DOUBLE_EQ (p.panel->pendingBands.bands[0].gainDb, 1.0);
        EXPECT_TRUE (p.panel->isVisible());
        release (slider, at, at.translated (0, -30));
    }

    {
        SCOPED_TRACE ("Up and Down step the focused field by its interval");
        // Focus is still on the slider from the presses above, so the keys go to it.
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &slider);
        ChangeCounter changes (gain);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        // The 0.1 dB interval: 1.0 steps to 1.1 and back, one onChange each. NEAR because 1.0 +
        // 0.1 is not exactly 1.1 in binary.
        EXPECT_NEAR (p.panel->pendingBands.bands[0].gainDb, 1.1, 1e-12);
        EXPECT_TRUE (focused->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_NEAR (p.panel->pendingBands.bands[0].gainDb, 1.0, 1e-12);
        EXPECT_EQ (changes.count, 2);
        // Returning false lets the key travel to the parent components instead of being swallowed.
        EXPECT_FALSE (focused->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)))
            << "keys with modifiers are the parent's";
    }
}

TEST (CustomWeightedRmsScrubField, TypedEntry)
{
    // input nullptr checks only the text shown for startValue. An empty accepted means the entry
    // is rejected: no onChange, value unchanged, the old text shown again.
    struct Case
    {
        const char* field;
        double startValue;
        const char* input; // nullptr: only shown
        std::optional<double> accepted;
        const char* shownText;
        const char* shownUnit;
        int type = trw::bell;
    };
    // Bare numbers are read in the unit the field shows. From 1500 (shown as 1.50 kHz) "2" means 2
    // kHz; from 500 Hz it means 20 Hz. An explicit unit overrides this in any case, a wrong unit
    // or a non-number is rejected, and gain is clamped to +24 dB. Inactive fields accept nothing:
    // gain on a High Pass, Q on a Flat Tilt.
    const Case cases[] = {
        { "freq", 999.0, nullptr, {}, "999", "Hz" },
        { "freq", 1000.0, nullptr, {}, "1.00", "kHz" },
        { "freq", 1500.0, "2", 2000.0, "2.00", "kHz" },
        { "freq", 1500.0, "2 hz", 20.0, "20", "Hz" },
        { "freq", 500.0, "2", 20.0, "20", "Hz" },
        { "freq", 500.0, "2k", 2000.0, "2.00", "kHz" },
        { "freq", 500.0, " 2 KHZ ", 2000.0, "2.00", "kHz" },
        { "freq", 500.0, "2 db", {}, "500", "Hz" },
        { "freq", 500.0, "nan", {}, "500", "Hz" },
        { "freq", 500.0, "inf", {}, "500", "Hz" },
        { "freq", 500.0, "abc", {}, "500", "Hz" },
        { "freq", 500.0, "", {}, "500", "Hz" },
        { "gain", 0.0, "3db", 3.0, "+3.0", "dB" },
        { "gain", 0.0, "-2.25 dB", -2.3, "-2.3", "dB" },
        { "gain", 0.0, "3 Hz", {}, "+0.0", "dB" },
        { "gain", 0.0, "30", 24.0, "+24.0", "dB" },
        { "q", 0.71, "2", 2.0, "2.00", "" },
        { "q", 0.71, "2 dB", {}, "0.71", "" },
        { "gain", 1.0, "3", {}, "+1.0", "dB", trw::highPass },
        { "q", 0.71, "2", {}, "0.71", "", trw::flatTilt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field) + " from " + juce::String (c.startValue) + " typed '"
                      + (c.input == nullptr ? "" : c.input) + "'");
        Panel p;
        auto bands = allOff();
        auto& band = bands.bands[0];
        // Neutral values for the other fields; the field under test is then overwritten with the
        // case's start value before open(), which copies the curve.
        band = { true, c.type, 1000.0, 0.0, 0.71, 12.0 };
        const auto field = juce::String (c.field);
        // Picks the field and the band member by the case's name; both tests of the name must name
        // the same member.
        auto& scrub = field == "freq" ? p.panel->frequencyField : field == "gain" ? p.panel->gainField : p.panel->qField;
        auto& bandValue = field == "freq" ? band.frequencyHz : field == "gain" ? band.gainDb : band.q;
        bandValue = c.startValue;
        p.open (bands);

        // Counting starts before the entry so exactly the accepted edits are seen.
        ChangeCounter changes (scrub);
        if (c.input != nullptr)
            scrub.valueField.setText (c.input, juce::sendNotificationSync);

        EXPECT_EQ (scrub.valueField.getText(), c.shownText);
        EXPECT_EQ (scrub.unit, c.shownUnit);
        const auto& edited = p.panel->pendingBands.bands[0];
        const auto value = field == "freq" ? edited.frequencyHz : field == "gain" ? edited.gainDb : edited.q;
        EXPECT_EQ (changes.count, c.accepted.has_value() ? 1 : 0);
        // A rejected entry leaves the value where open() put it, so startValue is the expected
        // result.
        EXPECT_NEAR (value, c.accepted.value_or (c.startValue), 1e-9);
    }
}

TEST (CustomWeightedRmsWidgets, DrawnStates)
{
    const auto black = juce::Colours::black;

    {
        SCOPED_TRACE ("an inactive field: the dim dash at 60 %, no value bar; an active one: the bar in the accent");
        Panel p;
        auto bands = allOff();
        // A High Pass has no gain, so its gain field is inactive even though the band holds 24 dB.
        bands.bands[0] = { true, trw::highPass, 1000.0, 24.0, 0.71, 12.0 };
        p.open (bands);
        p.panel->applyBandRowLayout (cwrms::computeBandRowLayout ({ 0, 500, 900, 52 }));

        auto& gain = p.panel->gainField;
        ASSERT_TRUE (gain.inactive);
        // Four times the size, so that the thin dash covers whole pixels.
        constexpr int scale = 4;
        const auto image = renderOn (gain, black, scale);
        const auto h = gain.getHeight();
        // The value label's columns over the field's full height, scaled to the 4x image.
        const auto valueArea = juce::Rectangle<int> (gain.valueField.getX(), 0, gain.valueField.getWidth(), h) * scale;
        // The dim dash is expected at 60 % over the inactive box, which is itself at 60 % over the
        // black background; at least 8 pixels must be within 4 of that blend.
        const auto boxAt60 = over (well, 0.6f, black);
        const auto dash = over (juce::Colour (0xff5e6a63), 0.6f, boxAt60);
        EXPECT_GE (uitest::countNear (image, valueArea, dash, 4), 8) << "the dash in the dim colour at 60 %";
        // The value-text colour, the same value as curveColour, must not appear within a tolerance
        // of 60.
        EXPECT_EQ (uitest::countNear (image, valueArea, juce::Colour (0xffeaefe9), 60), 0) << "no value text";
        // The bar strip: 2 px high, 5 px above the bottom, 8 px in from each side. An inactive
        // field may have no pixel there passing the green test.
        EXPECT_EQ (uitest::countPixels (image, juce::Rectangle<int> (8, h - 5, gain.getWidth() - 16, 2) * scale,
                                        [] (juce::Colour c) { return c.getGreen() > 80; }),
                   0)
            << "no value bar";

        auto& frequency = p.panel->frequencyField;
        ASSERT_FALSE (frequency.inactive);
        const auto active = renderOn (frequency, black);
        // The bar starts 8 px in and spans the value's proportion of width - 16. At width 900 the
        // layout gives this field 120 px, so barEnd = 8 + proportion * 104.
        const auto proportion = frequency.slider.valueToProportionOfLength (1000.0);
        const auto barEnd = 8 + (int) (proportion * (frequency.getWidth() - 16));
        // The bar colour is the accent at 0xb2 / 255, about 70 %, over the well.
        const auto bar = over (accent, (float) 0xb2 / 255.0f, well);
        // Sampled halfway along the bar in both of its rows, and 3 px past its end, where it must
        // already be absent.
        EXPECT_TRUE (uitest::near (active.getPixelAt (barEnd / 2 + 4, frequency.getHeight() - 5), bar, 3));
        EXPECT_TRUE (uitest::near (active.getPixelAt (barEnd / 2 + 4, frequency.getHeight() - 4), bar, 3));
        EXPECT_FALSE (uitest::near (active.getPixelAt (barEnd + 3, frequency.getHeight() - 5), bar, 20)) << "ends at its value";
        uitest::writeSheet ("cwrms-fields.png", { image }, 1);
    }

    {
        SCOPED_TRACE ("band pills: a bypassed band is a ring, an enabled one a filled dot");
        // Two pills differing only in bandEnabled; bandIndex 2 picks the colour compared below.
        CustomWeightedRmsEditor::BandPill bypassed, enabled;
        for (auto* pill : { &bypassed, &enabled })
        {
            // 30 by 28 is the pill size the band-row layout gives at width 900.
            pill->setBounds (0, 0, 30, 28);
            pill->bandIndex = 2;
        }
        bypassed.bandEnabled = false;
        const auto colour = juce::Colour (cwrms::bandColour (2));
        const auto ring = renderOn (bypassed, black);
        const auto filled = renderOn (enabled, black);
        // Pixel (23, 14) lies on the ring's right side, expected at 0x99 / 255, 60 %, of the band
        // colour on black; (10, 11) lies inside, black for the ring and full colour for the dot.
        EXPECT_TRUE (uitest::near (ring.getPixelAt (23, 14), over (colour, (float) 0x99 / 255.0f, black), 10)) << "the ring";
        EXPECT_TRUE (uitest::near (ring.getPixelAt (10, 11), black, 0)) << "hollow";
        EXPECT_TRUE (uitest::near (filled.getPixelAt (10, 11), colour, 0)) << "filled";
        uitest::writeSheet ("cwrms-pills.png", { ring, filled }, 6, uitest::Arrangement::sideBySide);
    }

    {
        SCOPED_TRACE ("a toggled icon button: accent outline over a faint accent fill");
        CustomWeightedRmsEditor::IconButton button (0);
        button.setBounds (0, 0, 28, 28);
        button.setToggleState (true, juce::dontSendNotification);
        const auto on = renderOn (button, black);
        // Column 0 is the outline, column 3 the fill just inside it, at 12 % accent over black.
        EXPECT_TRUE (uitest::near (on.getPixelAt (0, 14), accent, 3)) << "outline";
        EXPECT_TRUE (uitest::near (on.getPixelAt (3, 14), over (accent, 0.12f, black), 2)) << "fill";
        EXPECT_GT (uitest::countNear (on, { 8, 6, 12, 16 }, accent, 30), 6) << "the icon in the accent";

        button.setToggleState (false, juce::dontSendNotification);
        const auto off = renderOn (button, black);
        // Untoggled, nothing anywhere in the image is close to the accent.
        EXPECT_EQ (uitest::countNear (off, off.getBounds(), accent, 30), 0);
        uitest::writeSheet ("cwrms-icon-button.png", { on, off }, 6, uitest::Arrangement::sideBySide);
    }
}

//==================================================================================================
namespace
{
// Row of the curve pixel nearest to where the response says it is, in one column of a render.
float curveOffsetPx (const juce::Image& image, const Graph::PlotArea& plot, int column,
                     const trw::CustomWeightingBands& bands)
{
    // Pixel centre to a 0..1 position across the plot: column plot.left + 421 gives t of about
    // 0.5. xToFrequency maps it to a frequency, and the designed filters give the level whose y
    // the curve should have.
    const auto t = ((double) column + 0.5 - plot.left) / plot.width;
    const auto expectedY = Graph::levelY (plot, trw::weighting::responseDb (trw::weighting::designFilters (bands, rate),
                                                                             Graph::xToFrequency (t)));
    // If no curve pixel is found in the column, the 1e9 result fails any offset check.
    auto best = 1.0e9f;
    for (int y = (int) plot.top; y < (int) plot.bottom(); ++y)
        if (uitest::sameRgb (image.getPixelAt (column, y), curveColour, 24))
            best = std::min (best, std::abs ((float) y + 0.5f - expectedY));
    return best;
}
} // namespace

TEST (CustomWeightedRmsGraph, NodeDragsAgainstTheDesign)
{
    const trw::CustomWeightingBand bell { true, trw::bell, 1000.0, 0.0, 0.71, 12.0 };
    const trw::CustomWeightingBand highPass { true, trw::highPass, 1000.0, 0.0, 0.71, 12.0 };

    struct Case
    {
        const char* name;
        trw::CustomWeightingBand band;
        juce::Point<float> move;
        juce::ModifierKeys mods;
        double frequencyHz;
        double gainDb;
    };
    // Bell: 84 px right and 52 px up move 1000 Hz to 1992 Hz, just under an octave, and 0 to +3
    // dB. Shift moves a fifth as far, to 1148 Hz and +0.6 dB. A High Pass moves in frequency only.
    // Drags past either edge clamp to 20 Hz and 20 kHz.
    const Case cases[] = {
        { "Bell", bell, { 84.0f, -52.0f }, leftButton, 1992.0, 3.0 },
        { "Bell with Shift", bell, { 84.0f, -52.0f }, leftWithShift, 1148.0, 0.6 },
        { "High Pass: frequency only", highPass, { 84.0f, -52.0f }, leftButton, 1992.0, 0.0 },
        { "left edge and beyond", bell, { -700.0f, 0.0f }, leftButton, 20.0, 0.0 },
        { "right edge and beyond", bell, { 600.0f, 0.0f }, leftButton, 20000.0, 0.0 },
    };

    std::vector<juce::Image> renders;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p;
        p.open (allOff());
        p.edit (0, c.band);
        auto& graph = p.panel->graph;
        const auto plot = graph.plotArea();
        ASSERT_EQ (plot.width, 842.0f);
        ASSERT_EQ (plot.height, 416.0f);

        // Where a 1000 Hz, 0 dB node is drawn; the press below uses this point so it lands on the
        // node.
        const auto start = graph.nodePosition (0, plot);
        EXPECT_NEAR (start.x, 518.8f, 0.1f);
        EXPECT_NEAR (start.y, 242.0f, 0.01f);

        const juce::Point<float> pressAt (518.8f, 242.0f);
        press (graph, pressAt, c.mods);
        dragTo (graph, pressAt, pressAt + c.move, c.mods);
        release (graph, pressAt, pressAt + c.move, c.mods);

        const auto& band = p.panel->pendingBands.bands[0];
        EXPECT_EQ (band.frequencyHz, c.frequencyHz);
        EXPECT_NEAR (band.gainDb, c.gainDb, 1e-9);
        // -1 means no band is being dragged, so the release ended the drag.
        EXPECT_EQ (p.panel->dragBand, -1);
        // With every other band off, a bell's response at its own centre equals its gain, so this
        // checks the stored band against the filter design itself.
        if (c.band.type == trw::bell)
            EXPECT_NEAR (trw::weighting::responseDb (trw::weighting::designFilters (p.panel->pendingBands, rate), c.frequencyHz),
                         c.gainDb, 1e-6);

        const auto image = uitest::render (graph);
        const auto node = graph.nodePosition (0, plot);
        // A High Pass node sits on 0 dB whatever its band holds; a bell node sits at its gain.
        EXPECT_NEAR (node.y, Graph::levelY (plot, c.band.type == trw::highPass ? 0.0 : c.gainDb), 1e-4);
        // Left of the number inside the selected node's face.
        EXPECT_TRUE (uitest::near (image.getPixelAt ((int) node.x - 6, (int) node.y), accent, 8)) << "the node sits there";

        // A node hides the curve where it sits on it, so a Bell's curve is checked just beside its
        // halo; a High Pass node stays on 0 dB above its curve.
        const auto columns = c.band.type == trw::highPass ? std::vector<int> { (int) node.x }
                                                          : std::vector<int> { (int) node.x - 19, (int) node.x + 19 };
        // Only columns strictly inside the plot are checked; at the edge cases one of the two
        // columns beside the node falls outside.
        for (const auto column : columns)
            if (column > plot.left && column < plot.right())
                EXPECT_LE (curveOffsetPx (image, plot, column, p.panel->pendingBands), 1.0f) << "column " << column;
        // At its cutoff a High Pass response is well below 0 dB, so its curve is drawn more than
        // 20 px under the node.
        if (c.band.type == trw::highPass)
            EXPECT_GT (Graph::levelY (plot, trw::weighting::responseDb (trw::weighting::designFilters (p.panel->pendingBands, rate),
                                                                        band.frequencyHz)),
                       node.y + 20.0f)
                << "the curve lies below the node";
        renders.push_back (image);
    }
    uitest::writeSheet ("cwrms-graph-drags.png", renders, 1);
}

TEST (CustomWeightedRmsGraph, EscapeDoubleClickAndHits)
{
    Panel p;
    p.open (allOff());
    // Every field is unlike a fresh band's, so the field-by-field restore check below cannot pass
    // by chance.
    const trw::CustomWeightingBand shelf { true, trw::highShelf, 2500.0, -4.5, 1.3, 24.0 };
    p.edit (3, shelf);
    // Bypassed, yet holding 6 dB, to show that a bypassed node ignores its gain.
    p.edit (1, { false, trw::bell, 200.0, 6.0, 1.0, 12.0 });
    auto& graph = p.panel->graph;
    const auto plot = graph.plotArea();

    // With nothing being dragged, Escape must go unhandled so the parent gets it.
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no drag: not consumed";

    {
        SCOPED_TRACE ("Escape restores the dragged band field for field");
        const auto at = graph.nodePosition (3, plot);
        press (graph, at);
        // Pressing a node selects its band as well as starting the drag.
        EXPECT_EQ (p.panel->selectedBand, 3);
        dragTo (graph, at, at.translated (-120.0f, 40.0f));
        EXPECT_NE (p.panel->pendingBands.bands[3].frequencyHz, shelf.frequencyHz);
        EXPECT_TRUE (graph.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        const auto& band = p.panel->pendingBands.bands[3];
        EXPECT_EQ (band.enabled, shelf.enabled);
        EXPECT_EQ (band.type, shelf.type);
        EXPECT_EQ (band.frequencyHz, shelf.frequencyHz);
        EXPECT_EQ (band.gainDb, shelf.gainDb);
        EXPECT_EQ (band.q, shelf.q);
        EXPECT_EQ (band.slopeDbPerOct, shelf.slopeDbPerOct);
        EXPECT_EQ (p.panel->dragBand, -1);
        // The drag already ended, so a second Escape finds nothing to undo.
        EXPECT_FALSE (graph.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    }

    {
        SCOPED_TRACE ("a bypassed node: the press selects it without a drag, a double-click wakes it");
        const auto at = graph.nodePosition (1, plot);
        EXPECT_EQ (at.y, Graph::levelY (plot, 0.0)) << "bypassed nodes sit on 0 dB";
        press (graph, at);
        EXPECT_EQ (p.panel->selectedBand, 1);
        EXPECT_FALSE (graph.dragging);
        // A bypassed node does not drag: its band stays at 200 Hz.
        dragTo (graph, at, at.translated (50.0f, 0.0f));
        EXPECT_EQ (p.panel->pendingBands.bands[1].frequencyHz, 200.0);
        graph.mouseDoubleClick (uitest::mouseEvent (graph, at, leftButton, at));
        EXPECT_TRUE (p.panel->pendingBands.bands[1].enabled);
        // A second double-click leaves the band on; double-clicking only enables.
        graph.mouseDoubleClick (uitest::mouseEvent (graph, at, leftButton, at));
        EXPECT_TRUE (p.panel->pendingBands.bands[1].enabled) << "a double-click never bypasses";
    }

    {
        SCOPED_TRACE ("two nodes on one spot: the higher band is hit");
        // Band index 4 gets the same frequency and gain as band index 3, so both nodes are drawn
        // on one spot.
        p.edit (4, { true, trw::highShelf, 2500.0, -4.5, 0.7, 12.0 });
        EXPECT_EQ (graph.hitTestNode (graph.nodePosition (3, plot), plot, false), 4);
        // 14.5 px below the node, with true as the last argument, the hit test finds no band.
        EXPECT_EQ (graph.hitTestNode (graph.nodePosition (3, plot).translated (0.0f, 14.5f), plot, true), -1);
    }
}

//==================================================================================================
TEST (CustomWeightedRmsPanel, BandControls)
{
    Panel p;
    auto applied = allOff();
    applied.bands[0] = { true, trw::bell, 1000.0, 0.0, 0.71, 12.0 };
    p.open (applied);
    auto& panel = *p.panel;

    // A field counts as usable only if it is neither drawn inactive nor has a disabled slider.
    const auto active = [] (const CustomWeightedRmsEditor::ScrubField& f) { return ! f.inactive && f.slider.isEnabled(); };

    {
        SCOPED_TRACE ("every control a test or the window looks for carries its id once");
        const auto all = descendants (panel);
        // Each id must appear exactly once among all descendants; a missing or duplicated id fails
        // with its name.
        for (const auto* id : { "cwrms-graph", "cwrms-range", "cwrms-range-3", "cwrms-range-30", "cwrms-type", "cwrms-slope",
                                "cwrms-preset", "cwrms-selected-power", "cwrms-band-1", "cwrms-band-6", "cwrms-save-panel",
                                "cwrms-preset-name", "cwrms-save-open", "cwrms-delete", "cwrms-save-confirm",
                                "cwrms-save-close", "cwrms-cancel", "cwrms-apply", "cwrms-freq", "cwrms-freq-value",
                                "cwrms-gain", "cwrms-gain-value", "cwrms-q", "cwrms-q-value" })
            EXPECT_EQ (std::count_if (all.begin(), all.end(), [id] (juce::Component* c) { return c->getComponentID() == id; }), 1)
                << id;
    }

    {
        SCOPED_TRACE ("High Pass: GAIN off, SLOPE on");
        // Type box id 1 is High Pass; ids go through sync notification so the panel's handlers
        // run.
        panel.typeBox.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (panel.pendingBands.bands[0].type, trw::highPass);
        EXPECT_TRUE (active (panel.frequencyField));
        EXPECT_FALSE (active (panel.gainField));
        EXPECT_TRUE (active (panel.qField));
        EXPECT_TRUE (panel.slopeBox.isEnabled());
    }
    {
        SCOPED_TRACE ("Flat Tilt: Q off, GAIN on, SLOPE off");
        panel.typeBox.setSelectedId (6, juce::sendNotificationSync);
        EXPECT_TRUE (active (panel.gainField));
        EXPECT_FALSE (active (panel.qField));
        EXPECT_FALSE (panel.slopeBox.isEnabled());
    }
    {
        SCOPED_TRACE ("a bypassed band leaves the power button and the pills");
        // The power button toggled off bypasses band 1, which now holds Flat Tilt from the step
        // above, as its pill's tooltip shows.
        panel.powerButton.setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE (panel.pendingBands.bands[0].enabled);
        EXPECT_FALSE (panel.typeBox.isEnabled());
        EXPECT_FALSE (panel.slopeBox.isEnabled());
        for (auto* f : { &panel.frequencyField, &panel.gainField, &panel.qField })
            EXPECT_FALSE (active (*f));
        EXPECT_TRUE (panel.powerButton.isEnabled());
        EXPECT_FALSE (panel.bandPills[0].bandEnabled);
        EXPECT_TRUE (panel.bandPills[0].isEnabled());
        EXPECT_EQ (panel.bandPills[0].getTooltip(), "BAND 1  Flat Tilt (bypassed)\nDouble-click to turn the band on or off.");
        EXPECT_EQ (panel.powerButton.getTooltip(), "Selected band: Off");
    }
    {
        SCOPED_TRACE ("a slope off the list shows as free text; an item replaces it");
        // 10.5 dB/oct matches no list item, so the box shows it as text with selected id 0.
        // Choosing id 3 stores 48 and replaces the text.
        p.edit (2, { true, trw::lowPass, 8000.0, 0.0, 0.71, 10.5 });
        EXPECT_EQ (panel.slopeBox.getText(), "10.5 dB/oct");
        EXPECT_EQ (panel.slopeBox.getSelectedId(), 0);
        panel.slopeBox.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (panel.pendingBands.bands[2].slopeDbPerOct, 48.0);
        EXPECT_EQ (panel.slopeBox.getText(), "48 dB/oct");
    }

    struct Edit
    {
        const char* name;
        std::function<void()> run;
    };
    // Each edit goes through a different control's handler, so every one of these paths must clear
    // the preset.
    const Edit edits[] = {
        { "type", [&] { panel.typeBox.setSelectedId (3, juce::sendNotificationSync); } },
        { "power", [&] { panel.powerButton.setToggleState (! panel.powerButton.getToggleState(), juce::sendNotificationSync); } },
        { "slope", [&] { panel.slopeBox.setSelectedId (8, juce::sendNotificationSync); } },
        { "FREQ", [&] { panel.frequencyField.valueField.setText ("440", juce::sendNotificationSync); } },
        { "pill double-click", [&] { panel.bandPills[4].onDoubleClick(); } },
        { "graph key", [&] { panel.graph.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); } },
    };
    // The box needs an item with id 1 for the preset selection below to show.
    panel.presetBox.addItem ("Standard K", 1);
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (juce::String ("any edit clears the preset selection: ") + edit.name);
        // Each run resets band 2 to enabled and selected with a preset chosen, so each edit starts
        // from the same state. The preset is set without notification so setting it is not itself
        // an edit.
        panel.pendingBands.bands[2].enabled = true;
        panel.selectBand (2);
        panel.presetId = 1;
        panel.presetBox.setSelectedId (1, juce::dontSendNotification);
        panel.deleteButton.setEnabled (true);
        edit.run();
        EXPECT_EQ (panel.presetId, 0);
        EXPECT_EQ (panel.presetBox.getSelectedId(), 0);
        EXPECT_FALSE (panel.deleteButton.isEnabled());
    }

    {
        SCOPED_TRACE ("Apply follows the difference from the applied curve, also after an edit and back");
        // Reopening on the applied curve resets pendingBands, so Apply starts disabled.
        p.open (applied);
        EXPECT_FALSE (panel.applyButton.isEnabled());
        auto& slider = panel.frequencyField.slider;
        EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        // Up steps FREQ by 1 Hz, 1000 to 1001, which differs from the applied curve and so enables
        // Apply.
        EXPECT_EQ (panel.pendingBands.bands[0].frequencyHz, 1001.0);
        EXPECT_TRUE (panel.applyButton.isEnabled());
        EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_EQ (panel.pendingBands.bands[0].frequencyHz, 1000.0);
        // Back at 1000 Hz the curves match again, so Apply depends on the values, not on whether
        // an edit happened.
        EXPECT_FALSE (panel.applyButton.isEnabled());
    }
}

//==================================================================================================
TEST (CustomWeightedRmsLayout, BandRow)
{
    struct Case
    {
        int width;
        int pill;
        std::array<int, 5> widths; // type, FREQ, GAIN, Q, slope
        bool caption;
    };
    // Narrower rows shrink the fields, the pills drop from 30 to 27 px at width 760, and the slope
    // caption is hidden there.
    const Case cases[] = {
        { 900, 30, { 124, 120, 104, 86, 116 }, true },
        { 865, 30, { 115, 120, 104, 86, 115 }, true },
        { 760, 27, { 88, 104, 98, 70, 88 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto layout = cwrms::computeBandRowLayout ({ 10, 100, c.width, 52 });
        // The first pill is 8 px in from the row's left (10 + 8) and 12 px down (100 + 12).
        EXPECT_EQ (layout.pillBounds[0], juce::Rectangle<int> (18, 112, c.pill, 28));
        EXPECT_EQ (layout.typeBounds.getWidth(), c.widths[0]);
        EXPECT_EQ (layout.frequencyBounds.getWidth(), c.widths[1]);
        EXPECT_EQ (layout.gainBounds.getWidth(), c.widths[2]);
        EXPECT_EQ (layout.qBounds.getWidth(), c.widths[3]);
        EXPECT_EQ (layout.slopeBounds.getWidth(), c.widths[4]);
        EXPECT_EQ (layout.showSlopeCaption, c.caption);
        // The slope box must end at least 8 px before the row's right edge.
        EXPECT_LE (layout.slopeBounds.getRight() + 8, 10 + c.width) << "fits";
        EXPECT_EQ (layout.pillBounds[1].getX() - layout.pillBounds[0].getRight(), 4) << "gaps shrink only after the pills";
        const auto gap = layout.powerBounds.getX() - layout.pillBounds[5].getRight();
        // The divider sits midway in the gap after the last pill, with integer division: a 17 px
        // gap would put it 8 px after the pill.
        EXPECT_EQ (layout.dividerX[0] - layout.pillBounds[5].getRight(), (gap - 1) / 2) << "the divider in the middle";
    }
}

TEST (CustomWeightedRmsLayout, HeaderRow)
{
    struct Case
    {
        int width;
        bool caption, marker;
        int boxX, boxWidth, dotX;
    };
    // Wider headers show the preset caption and the not-applied text. Without the caption the
    // preset box moves left from 321 to 266 and narrows with the width.
    const Case cases[] = {
        { 928, true, true, 321, 196, 852 - 96 - 16 - 77 - 12 },
        { 799, true, false, 321, 192, 605 },
        { 716, false, false, 266, 164, 544 - 22 },
        { 600, false, false, 266, 110, 428 - 22 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The row starts at x 22, y 12 and is 48 high; the other three arguments stay fixed across
        // cases.
        const auto layout = cwrms::computeHeaderRowLayout ({ 22, 12, c.width, 48 }, 172, 47, 77);
        EXPECT_EQ (layout.showPresetCaption, c.caption);
        EXPECT_EQ (layout.showNotAppliedText, c.marker);
        EXPECT_EQ (layout.presetCaptionBounds.isEmpty(), ! c.caption);
        EXPECT_EQ (layout.notAppliedBounds.isEmpty(), ! c.marker);
        // The 28 px box is centred in the 48 px row: 12 + (48 - 28) / 2 = 22.
        EXPECT_EQ (layout.presetBoxBounds, juce::Rectangle<int> (c.boxX, 22, c.boxWidth, 28));
        EXPECT_EQ (layout.dirtyDotBounds.getX(), c.dotX);
        // Apply is 84 wide and ends 14 px before the row's right edge; Cancel starts 96 px before
        // Apply, and Delete 40 px after the preset box.
        EXPECT_EQ (layout.applyBounds, juce::Rectangle<int> (22 + c.width - 98, 22, 84, 28));
        EXPECT_EQ (layout.cancelBounds.getX(), layout.applyBounds.getX() - 96);
        EXPECT_EQ (layout.deleteBounds.getX(), c.boxX + c.boxWidth + 40);
    }
}

TEST (CustomWeightedRmsLayout, TextsAndNumbers)
{
    // Slopes drop trailing zeros, and 11.995 rounds to 12; dB values show at most one decimal with
    // no "-0", so -0.04 gives "0".
    EXPECT_EQ (cwrms::formatSlope (12.0), "12 dB/oct");
    EXPECT_EQ (cwrms::formatSlope (7.5), "7.5 dB/oct");
    EXPECT_EQ (cwrms::formatSlope (11.995), "12 dB/oct");
    EXPECT_EQ (cwrms::formatDb (2.96), "3");
    EXPECT_EQ (cwrms::formatDb (-0.04), "0");
    EXPECT_EQ (cwrms::formatDb (-0.75), "-0.8");
    // 999.96 rounds up but stays in Hz as "1000 Hz"; exactly 1000 switches to kHz with two
    // decimals.
    EXPECT_EQ (cwrms::formatFrequency (999.96), "1000 Hz");
    EXPECT_EQ (cwrms::formatFrequency (440.3), "440.3 Hz");
    EXPECT_EQ (cwrms::formatFrequency (1000.0), "1.00 kHz");
    // An index past the six bands gives a colour already in use, here that of band index 5.
    EXPECT_EQ (cwrms::bandColour (9), cwrms::bandColour (5));

    const auto english = cwrms::buildPanelTooltips (0);
    const auto japanese = cwrms::buildPanelTooltips (1);
    EXPECT_EQ (english.cancel, "Close without applying anything.");
    EXPECT_EQ (japanese.cancel, juce::String (juce::CharPointer_UTF8 (u8"何も適用せずに閉じます。")));
    // Each tooltip must be non-empty in both languages.
    for (const auto* tips : { &english, &japanese })
        for (const auto* text : { &tips->graph, &tips->type, &tips->frequency, &tips->gain, &tips->q, &tips->slope,
                                  &tips->power, &tips->presetName, &tips->save, &tips->deleteText, &tips->apply, &tips->cancel })
            EXPECT_TRUE (text->isNotEmpty());
}

//==================================================================================================
TEST (CustomWeightedRmsRenders, GraphAndBandRow)
{
    std::vector<juce::Image> graphs, rows;
    for (const auto language : { 0, 1 })
    {
        Panel p (language);
        auto bands = allOff();
        // The curve covers each kind of node: an enabled band of several types, the bypassed bell
        // at index 2, and a slope off the list at index 5.
        bands.bands[0] = { true, trw::highPass, 40.0, 0.0, 0.71, 24.0 };
        bands.bands[1] = { true, trw::lowShelf, 120.0, 4.0, 0.71, 12.0 };
        bands.bands[2] = { false, trw::bell, 800.0, -6.0, 1.4, 12.0 };
        bands.bands[3] = { true, trw::bell, 3000.0, 5.5, 2.0, 12.0 };
        bands.bands[4] = { true, trw::highShelf, 9000.0, -3.0, 0.71, 12.0 };
        bands.bands[5] = { true, trw::lowPass, 17000.0, 0.0, 0.71, 10.5 };
        p.open (bands);
        p.panel->selectBand (3);

        auto& graph = p.panel->graph;
        const auto plot = graph.plotArea();
        // Hovering the bypassed node shows its readout; the one near the right edge flips left.
        graph.mouseMove (uitest::mouseEvent (graph, graph.nodePosition (language == 0 ? 5 : 2, plot), {}, {}));
        graphs.push_back (uitest::render (graph));

        for (const auto width : { 900, 760 })
        {
            // The layout is applied for a row at y 0 because the panel is then shrunk to one 52 px
            // row.
            p.panel->applyBandRowLayout (cwrms::computeBandRowLayout ({ 0, 0, width, 52 }));
            p.panel->setBounds (0, 0, width, 52);
            // Hiding the graph leaves only the band row in the render.
            p.panel->graph.setVisible (false);
            rows.push_back (renderOn (*p.panel, juce::Colour (0xff181a1d)));
        }
    }

    uitest::writeSheet ("cwrms-graph.png", graphs, 1);
    uitest::writeSheet ("cwrms-band-row.png", rows, 2);
}
