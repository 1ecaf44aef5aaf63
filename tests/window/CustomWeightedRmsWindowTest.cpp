/*
 * Drives the plug-in's own editor as a user would. The test opens the custom weighted RMS panel
 * and drags band 5's node up 52 px in 13 px steps. It nudges the node with Right and Up, checks
 * the NOT APPLIED marker's pixels in a screenshot, clicks Apply, and reads the gain back from both
 * the processor and the saved state chunk. It then reopens the panel to see the dot gone, and
 * types a preset name into the save panel. PrivateSettingsFolder is declared before the window, so
 * the settings are fresh before the editor exists and are torn down after it, locals unwinding in
 * reverse order.
 */
#include "RealWindow.h"
#include "helpers/TestHome.h"
#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "settings/AppSettingsTestAccess.h"
#include "ui/editor/TarrowinEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The Custom Weighted RMS panel in the plug-in's real window on a virtual display, opened by the
// window's launcher and driven by real mouse and keyboard input: a node dragged, Apply, the
// saved state, and a preset saved from the save panel into the settings file.

using namespace realwindow;

namespace
{
// The window's top-left on the virtual screen; its size comes from the editor.
constexpr int windowX = 60;
constexpr int windowY = 60;

// The window as a host holds it: an instance and its editor, the editor in a desktop window.
struct PluginWindow : public juce::Component
{
    PluginWindow()
    {
        // Set before createEditor is called, so anything the editor reads while it is built
        // already sees 0.
        processor.tooltipLang = 0;
        // createEditor returns an AudioProcessorEditor pointer; the cast gives the editor's own
        // type so the test can reach its panel and members.
        editor.reset (dynamic_cast<TarrowinEditor*> (processor.createEditor()));
        addAndMakeVisible (*editor);
        // Sized to the editor, which sits at this component's top-left and fills it.
        setBounds (windowX, windowY, editor->getWidth(), editor->getHeight());
    }

    ~PluginWindow() override
    {
        // Released in the body, so the editor is gone while this component and the processor it
        // was made for still exist.
        editor.reset();
    }

    // Declared before editor, so it is built first and destroyed after the editor.
    TarrowinProcessor processor;
    std::unique_ptr<TarrowinEditor> editor;
};

// Where a component's point is on the screen.
juce::Point<int> onScreen (juce::Component& component, juce::Point<int> local)
{
    // localPointToGlobal maps the point through the component's parents to screen coordinates,
    // which xdotool needs.
    return readOnMessageThread<juce::Point<int>> ([&] { return component.localPointToGlobal (local); });
}

juce::Point<int> centreOf (juce::Component& component)
{
    // The local bounds' centre mapped to the screen; the point the test clicks a button at.
    return onScreen (component, readOnMessageThread<juce::Point<int>> ([&] { return component.getLocalBounds().getCentre(); }));
}

// Band 5's gain in the state chunk the host would save.
double savedGainOfBand5 (TarrowinProcessor& processor)
{
    juce::MemoryBlock chunk;
    // Fills the chunk exactly as a host asking for the plug-in's state would get it.
    onMessageThread ([&] { processor.getStateInformation (chunk); });
    // getXmlFromBinary gives nullptr when the chunk is not XML in JUCE's binary wrapper.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    // NaN, so any EXPECT_DOUBLE_EQ against it fails instead of matching by chance.
    if (xml == nullptr)
        return std::nan ("");

    // Looks through every applied element for its customWeightedRms child and that child's slots;
    // slot index 4 is band 5, the one the test drags. The first match wins, and a slot without
    // gainDb gives NaN.
    for (auto* applied : xml->getChildWithTagNameIterator ("applied"))
        if (auto* curve = applied->getChildByName ("customWeightedRms"))
            for (auto* slot : curve->getChildWithTagNameIterator ("slot"))
                if (slot->getIntAttribute ("index", -1) == 4)
                    return slot->getDoubleAttribute ("gainDb", std::nan (""));

    return std::nan ("");
}

// Near the accent: small text is drawn antialiased, so few of its pixels carry the full colour.
bool nearAccent (juce::Colour c)
{
    // Each channel may differ from this colour by at most 39, enough for antialiased edges to
    // count.
    const juce::Colour accent (0xff7cf2c8);
    return std::abs (c.getRed() - accent.getRed()) < 40 && std::abs (c.getGreen() - accent.getGreen()) < 40
           && std::abs (c.getBlue() - accent.getBlue()) < 40;
}

struct PrivateSettingsFolder
{
    // Points the settings at a private test home, deletes any settings file left there and drops
    // the singleton, so the getInstance call below builds a fresh one from no file, with update
    // checks off.
    PrivateSettingsFolder()
    {
        onMessageThread ([]
                         {
                             useTestHome ("window-cwrms");
                             AppSettings::getSettingsFile().deleteFile();
                             AppSettingsTestAccess::dropInstance();
                             AppSettings::getInstance().setUpdateChecksEnabled (false);
                         });
    }

    ~PrivateSettingsFolder()
    {
        // The singleton made under the test home is dropped first, so the next getInstance after
        // useTestHome() builds a new one.
        onMessageThread ([]
                         {
                             AppSettingsTestAccess::dropInstance();
                             useTestHome();
                         });
    }
};
} // namespace

TEST (CustomWeightedRmsWindow, DragApplyReopenAndSaveAPreset)
{
    PrivateSettingsFolder settings;
    OnScreen<PluginWindow> window;
    auto& processor = window.gallery->processor;
    auto& editor = *window.gallery->editor;

    // Opened from code, not by a click; settle lets the panel lay out before its graph is
    // measured.
    onMessageThread ([&] { editor.openCustomWeightedRmsPanel(); });
    settle();
    auto& panel = *editor.customRmsPanel;
    ASSERT_TRUE (readOnMessageThread<bool> ([&] { return panel.isShowing(); }));

    // Band 5's gain before the drag, the base the dragged value is checked against.
    const auto before = processor.getCustomWeighting().bands[4].gainDb;
    // The node's position in the plot, rounded to whole pixels and mapped to the screen for
    // xdotool.
    const auto node = onScreen (panel.graph, readOnMessageThread<juce::Point<int>> ([&]
                                { return panel.graph.nodePosition (4, panel.graph.plotArea()).roundToInt(); }));
    // dB per pixel: the plot spans twice its range over its height. With a range of 12 and a 208
    // px plot, 24 / 208 × 52 = 6.0 / ... about 3 dB for the 52 px drag, which is checked further
    // down.
    const auto dbPerPixel = readOnMessageThread<double> ([&]
                            {
                                const auto plot = panel.graph.plotArea();
                                return 2.0 * plot.range / plot.height;
                            });

    // Press on the node and hold; the 100 ms pause lets the press arrive before the first move.
    ASSERT_TRUE (xdotool ("mousemove " + at (node) + " mousedown 1"));
    settle (std::chrono::milliseconds (100));
    // Four 13 px steps up, each with a pause, so the panel sees a drag of several moves; up raises
    // the gain.
    for (const auto step : { 13, 26, 39, 52 })
    {
        ASSERT_TRUE (xdotool ("mousemove " + at (node - juce::Point<int> (0, step))));
        settle (std::chrono::milliseconds (60));
    }
    // Only pendingBands changes while dragging. The wait ends once band 5's gain is within 0.15 dB
    // of before plus 52 px worth of dB.
    ASSERT_TRUE (waitUntil ([&] { return std::abs (panel.pendingBands.bands[4].gainDb - (before + 52 * dbPerPixel)) < 0.15; }));
    // Taken while the button is still held; its pixels are checked for the marker and the dot
    // further down.
    const auto dragged = screenshot ("cwrms-window-drag.png");
    ASSERT_TRUE (xdotool ("mouseup 1"));
    settle();

    // The node's press took the keyboard: Right and Up move it on from where the drag left it.
    {
        // A copy of the band after the drag, the base for the key checks; inside this block it
        // shadows the screenshot of the same name.
        const auto dragged = readOnMessageThread<trw::CustomWeightingBand> ([&] { return panel.pendingBands.bands[4]; });
        ASSERT_TRUE (xdotool ("key Right"));
        // Right raises the frequency by 1 %: 1000 Hz would become 1010 Hz, with 0.5 Hz allowed.
        EXPECT_TRUE (waitUntil ([&] { return std::abs (panel.pendingBands.bands[4].frequencyHz - dragged.frequencyHz * 1.01) < 0.5; }))
            << "Right from " << dragged.frequencyHz << " Hz gave " << panel.pendingBands.bands[4].frequencyHz;
        ASSERT_TRUE (xdotool ("key Up"));
        // Up adds exactly 0.5 dB, so the tolerance is tight.
        EXPECT_TRUE (waitUntil ([&] { return std::abs (panel.pendingBands.bands[4].gainDb - (dragged.gainDb + 0.5)) < 1.0e-6; }))
            << "Up from " << dragged.gainDb << " dB gave " << panel.pendingBands.bands[4].gainDb;
    }

    EXPECT_NEAR (dbPerPixel * 52, 3.0, 0.2); // the ±12 dB range: 52 px are about 3 dB
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return panel.hasPendingChanges(); }));
    // The marker's rectangle in panel coordinates; only its top-left is mapped to the screen, and
    // its size is used as it is.
    const auto markerAt = readOnMessageThread<juce::Rectangle<int>> ([&] { return panel.headerLayout.notAppliedBounds; });
    const auto markerOnScreen = onScreen (panel, markerAt.getTopLeft());
    ASSERT_TRUE (dragged.isValid());
    auto accentPixels = 0;
    // Counts the marker's pixels near the accent in the shot taken during the drag; more than 10
    // shows the text was drawn.
    for (int y = 0; y < markerAt.getHeight(); ++y)
        for (int x = 0; x < markerAt.getWidth(); ++x)
            if (nearAccent (dragged.getPixelAt (markerOnScreen.x + x, markerOnScreen.y + y)))
                ++accentPixels;
    EXPECT_GT (accentPixels, 10) << "the NOT APPLIED marker";
    // The pending gain after the drag and the keys, which Apply must hand over unchanged.
    const auto edited = readOnMessageThread<double> ([&] { return panel.pendingBands.bands[4].gainDb; });

    // Nothing is measured, so Apply applies at once and closes the panel.
    ASSERT_TRUE (xdotool ("mousemove " + at (centreOf (panel.applyButton)) + " click 1"));
    // Apply's completion shows as the panel closing.
    ASSERT_TRUE (waitUntil ([&] { return ! panel.isVisible(); }));
    // Both the live weighting and the saved state must hold exactly the edited gain.
    EXPECT_DOUBLE_EQ (processor.getCustomWeighting().bands[4].gainDb, edited);
    EXPECT_DOUBLE_EQ (savedGainOfBand5 (processor), edited);

    onMessageThread ([&] { editor.openCustomWeightedRmsPanel(); });
    settle();
    // After Apply, reopening leaves nothing pending.
    EXPECT_FALSE (readOnMessageThread<bool> ([&] { return panel.hasPendingChanges(); }));
    const auto reopened = screenshot ("cwrms-window-reopened.png");
    ASSERT_TRUE (reopened.isValid());
    // The dirty dot's centre: drawn in the accent in the drag shot, absent from the new one.
    const auto dot = onScreen (panel, readOnMessageThread<juce::Point<int>> ([&] { return panel.headerLayout.dirtyDotBounds.getCentre(); }));
    EXPECT_TRUE (nearAccent (dragged.getPixelAt (dot.x, dot.y))) << "the dot after the drag";
    EXPECT_FALSE (nearAccent (reopened.getPixelAt (dot.x, dot.y))) << "no dot after reopening";

    ASSERT_TRUE (xdotool ("mousemove " + at (centreOf (panel.saveOpenButton)) + " click 1"));
    // Clicking Save/Open shows the save panel with its name field focused, so the typed text goes
    // straight into it.
    ASSERT_TRUE (waitUntil ([&] { return panel.savePanel.isVisible() && panel.presetNameEditor.hasKeyboardFocus (true); }));
    // 40 ms between keys, so each keystroke is taken before the next.
    ASSERT_TRUE (xdotool ("type --delay 40 Bright"));
    ASSERT_TRUE (waitUntil ([&] { return panel.presetNameEditor.getText() == "Bright"; }));
    screenshot ("cwrms-window-save.png");
    ASSERT_TRUE (xdotool ("key Return"));
    ASSERT_TRUE (waitUntil ([&] { return ! panel.savePanel.isVisible(); }));

    // The raw file is read; the preset may sit escaped inside an attribute or as plain XML, so
    // both spellings pass.
    const auto stored = readOnMessageThread<juce::String> ([] { return AppSettings::getSettingsFile().loadFileAsString(); });
    EXPECT_TRUE (stored.contains ("preset name=&quot;Bright&quot;") || stored.contains ("preset name=\"Bright\"")) << stored;
    // Exactly one preset, because the settings file was deleted at the start; its bands must equal
    // the applied weighting.
    const auto presets = readOnMessageThread<std::vector<CustomWeightedRmsPreset>> ([] { return AppSettings::getInstance().getCustomWeightedRmsPresets(); });
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].name, "Bright");
    EXPECT_EQ (presets[0].bands, processor.getCustomWeighting());
    // The preset box then shows the new name.
    EXPECT_EQ (readOnMessageThread<juce::String> ([&] { return panel.presetBox.getText(); }), "Bright");
}
