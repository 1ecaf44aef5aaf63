// Costs of the Custom Weighted RMS response graph on the message thread: one step of a node drag
// (the drag, then the repaint that rebuilds the seven curves) on the dearest curve there is, and
// a repaint whose curves are still valid (a hover change).

#include "plugin/TarrowinProcessor.h"
#include "ui/panels/CustomWeightedRmsEditor.h"

#include <benchmark/benchmark.h>

namespace
{
// Every band on, both passes at their steepest, and the dragged band a Flat Tilt: the tilt is
// fitted afresh whenever its gain changes.
struct CostliestGraph
{
    CostliestGraph()
    {
        auto& bands = panel.pendingBands.bands;
        bands[0] = { true, trw::highPass, 30.0, 0.0, 0.71, 96.0 };
        bands[1] = { true, trw::lowShelf, 120.0, 3.0, 0.9, 12.0 };
        bands[2] = { true, trw::flatTilt, 1000.0, -2.0, 0.71, 12.0 };
        bands[3] = { true, trw::bell, 3000.0, 4.0, 1.5, 12.0 };
        bands[4] = { true, trw::highShelf, 8000.0, -3.0, 0.71, 12.0 };
        bands[5] = { true, trw::lowPass, 18000.0, 0.0, 0.71, 96.0 };
        panel.graph.setBounds (0, 0, 900, 476);
        panel.selectBand (2);
    }

    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 const_cast<CustomWeightedRmsEditor::ResponseGraph*> (&panel.graph),
                 const_cast<CustomWeightedRmsEditor::ResponseGraph*> (&panel.graph), now, at, now, 1, true };
    }

    void paint()
    {
        juce::Graphics g (image);
        panel.graph.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (450, 240));
    }

    TarrowinProcessor processor;
    CustomWeightedRmsEditor panel { processor };
    juce::Image image { juce::Image::ARGB, 900, 476, true };
};

void customWeightedRmsDragStep (benchmark::State& state)
{
    CostliestGraph graph;
    auto& g = graph.panel.graph;
    const auto node = g.nodePosition (2, g.plotArea());
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    g.mouseDown (graph.event (node, left));
    graph.paint();

    auto y = node.y;
    float direction = -1.0f;
    for (auto _ : state)
    {
        // Up and down over 40 px, so the gain changes at every step and never saturates.
        if (std::abs (y - node.y) >= 40.0f)
            direction = -direction;
        y += direction;
        g.mouseDrag (graph.event ({ node.x, y }, left));
        graph.paint();
    }
    g.mouseUp (graph.event ({ node.x, y }, left));
}

void customWeightedRmsHoverRepaint (benchmark::State& state)
{
    CostliestGraph graph;
    auto& g = graph.panel.graph;
    const auto node = g.nodePosition (3, g.plotArea());
    graph.paint();

    bool onNode = false;
    for (auto _ : state)
    {
        onNode = ! onNode;
        g.mouseMove (graph.event (onNode ? node : node.translated (0.0f, 60.0f), {}));
        graph.paint();
    }
}
} // namespace

BENCHMARK (customWeightedRmsDragStep)->Unit (benchmark::kMillisecond);
BENCHMARK (customWeightedRmsHoverRepaint)->Unit (benchmark::kMillisecond);
