// The display ranges of the meters, the learn-history charts and the spectrum, typed in the range
// popup. They live only in the settings file, shared by every instance of the user; the displays
// hold copies, and the apply steps hand a stored range over, writing and repainting only what
// differs. Another open window keeps its copy until it applies the stored range itself.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "ui/editor/EditorShared.h"
#include "ui/panels/RangeEditPopup.h"

#include <cmath>

namespace
{
// The kind is the int the range popup is opened with; showRangeEditPopup rejects anything outside
// 0 to 2, and every switch here serves spectrumRangeKind through its default case.
enum RangeKind
{
    meterRangeKind = 0,
    learnRangeKind = 1,
    spectrumRangeKind = 2
};

// These are the bounds used by clampSpectrumTiltDbPerOct. A non-finite tilt gets the default of
// 4.5 rather than a clamped value.
constexpr float defaultTiltDbPerOct = 4.5f;
constexpr float minTiltDbPerOct = 1.5f;
constexpr float maxTiltDbPerOct = 9.0f;
// This is stored when the smoothing callback receives a non-finite value; finite values are
// clamped to 0..1 instead.
constexpr float defaultSmoothing = 0.5f;

// What the popup opens with for one kind of display.
struct RangeKindValues
{
    // current is read from the settings file each time the popup opens. reset is a fixed pair
    // passed to the popup as its reset values.
    DisplayRange current;
    DisplayRange reset;
    const char* titleEnglish;
    const char* titleJapanese;
    const char* unit;
};

// Any kind other than meter or learn gets the spectrum values, so the caller must range-check kind
// before calling.
RangeKindValues valuesOfKind (int kind)
{
    auto& settings = AppSettings::getInstance();

    switch (kind)
    {
        case meterRangeKind:
            return { settings.getMeterRange(), { -36.0f, 0.0f }, "LUFS Display Range", "LUFS表示範囲", "LUFS" };
        case learnRangeKind:
            return { settings.getLearnRange(), { -30.0f, -6.0f }, "LUFS Display Range", "LUFS表示範囲", "LUFS" };
        default:
            return { settings.getSpectrumRange(), { -90.0f, 0.0f }, "DISPLAY", "DISPLAY", "dBFS" };
    }
}

// A chart's auto range whose valid flag is false yields no proposal rather than its min and max.
std::optional<std::pair<float, float>> proposal (const trw::ui::AutoRange& range)
{
    if (! range.valid)
        return std::nullopt;

    return std::make_pair (range.minDb, range.maxDb);
}
} // namespace

// For example, 12 becomes 9, 0.5 becomes 1.5, and NaN or infinity becomes 4.5.
float trw::editor::clampSpectrumTiltDbPerOct (float tiltDbPerOct)
{
    if (! std::isfinite (tiltDbPerOct))
        return defaultTiltDbPerOct;

    return juce::jlimit (minTiltDbPerOct, maxTiltDbPerOct, tiltDbPerOct);
}

//==================================================================================================
void TarrowinEditor::showRangeEditPopup (int kind, juce::Rectangle<int> anchor)
{
    if (kind < meterRangeKind || kind > spectrumRangeKind)
        return;

    const auto values = valuesOfKind (kind);
    const auto spectrum = kind == spectrumRangeKind;
    auto& settings = AppSettings::getInstance();

    const RangeEditPopup::Texts texts { pickLanguageText (values.titleEnglish, values.titleJapanese),
                                        pickLanguageText ("Min", "最小"),
                                        pickLanguageText ("Max", "最大"),
                                        pickLanguageText ("Reset", "リセット"),
                                        pickLanguageText ("Cancel", "キャンセル"),
                                        "OK",
                                        values.unit };

    // Only the spectrum kind hands tilt and smoothing to the popup; the meter and learn kinds pass
    // two empty optionals.
    const auto tilt = spectrum ? std::optional<float> (settings.getSpectrumTiltDbPerOct()) : std::nullopt;
    const auto smoothing = spectrum ? std::optional<float> (settings.getSpectrumSmoothing()) : std::nullopt;

    auto popup = std::make_unique<RangeEditPopup> (values.current.min, values.current.max, values.reset.min,
                                                   values.reset.max, texts, tilt, smoothing);
    // The callbacks hold a SafePointer because the call-out can outlive this editor; each one
    // returns quietly once getComponent is null.
    const juce::Component::SafePointer<TarrowinEditor> editor (this);

    // The clamped value is written to the settings first, and the chart is then given what the
    // settings hold, so the display matches the stored value.
    popup->onTilt = [editor] (float value)
    {
        if (auto* window = editor.getComponent())
        {
            auto& stored = AppSettings::getInstance();
            stored.setSpectrumTiltDbPerOct (trw::editor::clampSpectrumTiltDbPerOct (value));
            window->spectrumChart.setTiltDbPerOct (stored.getSpectrumTiltDbPerOct());
        }
    };

    popup->onSmoothing = [editor] (float value)
    {
        if (auto* window = editor.getComponent())
        {
            auto& stored = AppSettings::getInstance();
            stored.setSpectrumSmoothing (std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : defaultSmoothing);
            window->spectrumChart.setSmoothing (stored.getSpectrumSmoothing());
        }
    };

    // Meters get no auto provider. For the spectrum, the popup's tilt is clamped before the chart
    // computes its range. For learn, the history chart of the current role is used: vocal when the
    // role is vocal, instrument otherwise.
    if (kind != meterRangeKind)
        popup->setAutoProvider (
            [editor, spectrum] (float tiltDbPerOct) -> std::optional<std::pair<float, float>>
            {
                auto* window = editor.getComponent();

                if (window == nullptr)
                    return std::nullopt;

                if (spectrum)
                    return proposal (
                        window->spectrumChart.computeAutoRange (trw::editor::clampSpectrumTiltDbPerOct (tiltDbPerOct)));

                const auto& chart = window->processorRef.getRoleValue() == roleVocal ? window->vocalHistoryChart
                                                                                     : window->instHistoryChart;
                return proposal (chart.computeAutoRange());
            });

    // The range is stored first, and the apply step then reads it back from the settings, so this
    // window ends up with the same range as any window that applies it later.
    popup->onApply = [editor, kind] (float min, float max)
    {
        auto* window = editor.getComponent();

        if (window == nullptr)
            return;

        auto& stored = AppSettings::getInstance();

        switch (kind)
        {
            case meterRangeKind:
                stored.setMeterRange (min, max);
                window->applyMeterRange();
                break;
            case learnRangeKind:
                stored.setLearnRange (min, max);
                window->applyLearnRange();
                break;
            default:
                stored.setSpectrumRange (min, max);
                window->applySpectrumRange();
                break;
        }
    };

    // The field pointer is taken before the popup is moved into launchCallOut, because popup is
    // empty after the move.
    auto* minField = &popup->minEditor;
    launchCallOut (std::move (popup), anchor, minField);
}

//==================================================================================================
void TarrowinEditor::applyMeterRange()
{
    const auto range = AppSettings::getInstance().getMeterRange();

    // A bar is touched only when either end differs, so applying an unchanged range repaints
    // nothing; null partner slots are skipped.
    const auto apply = [&range] (MeterBarBase& bar)
    {
        if (bar.rangeMin == range.min && bar.rangeMax == range.max)
            return;

        bar.rangeMin = range.min;
        bar.rangeMax = range.max;
        bar.repaint();
    };

    apply (vocalMeter);
    apply (instMeter);

    for (auto& bar : partnerMeters)
        if (bar != nullptr)
            apply (*bar);
}

void TarrowinEditor::applyLearnRange()
{
    // The charts compare before they take a range, and repaint only on a change.
    const auto range = AppSettings::getInstance().getLearnRange();
    // Both history charts get the same learn range whatever the role is.
    vocalHistoryChart.setLufsRange (range.min, range.max);
    instHistoryChart.setLufsRange (range.min, range.max);
}

void TarrowinEditor::applySpectrumRange()
{
    const auto range = AppSettings::getInstance().getSpectrumRange();
    spectrumChart.setDisplayRange (range.min, range.max);
}
