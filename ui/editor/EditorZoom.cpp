// The user zoom and the host's scale: the window is laid out at one logical size and shown at
// zoom × host scale through one uniform transform.

#include "ui/editor/TarrowinEditor.h"

#include "settings/AppSettings.h"

#include <cmath>

namespace
{
constexpr float minHostScale = 0.25f;
constexpr float maxHostScale = 8.0f;
} // namespace

void TarrowinEditor::applyZoom (float newZoom)
{
    const auto clamped = juce::jlimit (0.5f, 2.0f, newZoom);

    if (juce::approximatelyEqual (clamped, zoom))
        return;

    zoom = clamped;
    juce::AudioProcessorEditor::setScaleFactor (zoom * hostScale);

    if (getWidth() != targetWidth() || getHeight() != baseHeight)
        updateSize();
}

void TarrowinEditor::setZoom (float newZoom)
{
    const auto clamped = juce::jlimit (0.5f, 2.0f, newZoom);
    auto& settings = AppSettings::getInstance();
    settings.setEditorZoom (clamped);
    applyZoom (clamped);

    if (settings.getZoomLinked())
        for (auto* other : openEditors())
            if (other != this)
                other->applyZoom (clamped);
}

void TarrowinEditor::setScaleFactor (float newScale)
{
    // The framework passes the host's value through; zero, a negative or a non-finite scale
    // would collapse or poison every size, and a huge one would overflow them. No display asks
    // for more than 8 or less than a quarter.
    if (! std::isfinite (newScale) || newScale <= 0.0f)
        return;

    hostScale = juce::jlimit (minHostScale, maxHostScale, newScale);
    juce::AudioProcessorEditor::setScaleFactor (hostScale * zoom);
}

void TarrowinEditor::beginGripDrag()
{
    gripStartZoom = zoom;
    gripStartWidth = (float) getWidth() * zoom * hostScale;
    gripStartHeight = (float) getHeight() * zoom * hostScale;
}

void TarrowinEditor::setZoomFromGrip (int dx, int dy)
{
    if (gripStartWidth <= 1.0f || gripStartHeight <= 1.0f)
        return;

    const auto stretch = ((float) dx + gripStartWidth) / gripStartWidth + ((float) dy + gripStartHeight) / gripStartHeight;
    const auto wanted = juce::jlimit (0.5f, 2.0f, stretch * (gripStartZoom * 0.5f));
    applyZoom (std::nearbyint (wanted / 0.005f) * 0.005f);
}

void TarrowinEditor::endGripDrag()
{
    setZoom (zoom);
}
