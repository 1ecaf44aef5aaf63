#pragma once

#include "engines/LearnHistory.h"
#include "engines/ToneSpectrum.h"
#include "plugin/LinkSlot.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The arithmetic behind the spectrum chart, free of any component so that each step can be
// checked on its own: display ranges, the band grid and its pixel mappings, spectral smoothing,
// the monotone splines the curves are drawn and read with, the live curves read from the link
// rings, and the per-section spectra.
namespace trw::ui
{
// The extremes of a set of levels. Values at or below -100 dB are silence to a display range
// and never widen it; non-finite ones are skipped.
struct MinMax
{
    float min = 0.0f;
    float max = 0.0f;
    bool valid = false;

    void add (float value) noexcept;
};

struct AutoRange
{
    float minDb = 0.0f;
    float maxDb = 0.0f;
    bool valid = false;
};

// A display range on a 6 dB grid around the extremes with 3 dB of air, at least 12 dB tall,
// its top within -88..0 and its bottom not below -100. Shared by both charts.
AutoRange autoDisplayRange (const MinMax& extremes) noexcept;

// Position 0..1 of a frequency on the 20 Hz to 20 kHz logarithmic axis, clamped to the axis.
float frequencyToX (double frequencyHz) noexcept;

namespace spectrumchart
{
    constexpr int numBands = trw::tone::numBands;
    constexpr int numSections = trw::tone::numSections;
    constexpr float noLevelDb = trw::tone::noLevelDb;
    constexpr int windowSize = FftBandAnalyser::fftSize;

    using Bands = std::array<float, numBands>;
    using BandFlags = std::array<bool, numBands>;
    using BandAccumulator = trw::spectrum::BandAccumulator;
    using Scratch = std::array<float, windowSize>;

    // One stored analysis of a live curve during a section's Learn pass.
    struct SpectrumFrame
    {
        float timeSeconds = 0.0f; // section time of the centre of the analysed window
        float floorDb = 0.0f;     // floor level when stored
        int32_t bandCount = 0;    // usable bands, at most 128
        Bands levelsDb {};        // the analysis' bandDb, -200 past bandCount
    };

    // Everything the chart knows of one section's spectrum. Moved, never shared: a backup is a
    // moved-out record.
    struct SectionSpectrum
    {
        SectionSpectrum() noexcept;

        Bands ownPeakDb;
        bool ownHasData = false;
        Bands partnerPeakDb;
        bool partnerHasData = false;
        BandAccumulator ownSums;
        BandAccumulator partnerSums;
        Bands ownDisplayDb {};
        BandFlags ownDisplayValid {};
        Bands partnerDisplayDb {};
        BandFlags partnerDisplayValid {};
        std::vector<SpectrumFrame> ownFrames;
        std::vector<SpectrumFrame> partnerFrames;
        float rangeStart = 0.0f;
        float rangeEnd = 1.0f;
        float rangeSeconds = 0.0f;
        std::vector<ExcludedRange> excludedRanges;
        float liveSeconds = 0.0f;
        bool rangeApplied = false;
    };

    // How the Tone Match panel, and the editor for the applied state, describe Tone Match to the
    // chart. Copied whole; the curves last.
    struct TonePreview
    {
        bool active = false;
        bool hasSection = false;
        bool hasReference = false;
        bool auditionEq = false;
        bool tiltEditable = false;
        bool rangeEditable = false;
        float lowHz = 200.0f;
        float highHz = 8000.0f;
        uint64_t editToken = 0;
        int32_t section = 0;
        float eqScaleDb = 3.0f;
        float tiltDbPerOct = 0.0f;
        float secondTiltDbPerOct = 0.0f;
        float pivotHz = 1000.0f;
        float secondPivotHz = 1000.0f;
        bool auditionActive = false;
        bool auditionLevelOnly = false;
        float levelOffsetDb = 0.0f;
        Bands sectionDb {};
        Bands sectionPeakDb {};
        Bands referenceDb {};
        Bands previewEqDb {};
        Bands appliedEqDb {};
    };

    // The live spectrum of one instance, analysed from the mono ring of its link slot.
    struct LiveCurve
    {
        std::shared_ptr<LinkSlot> slot;
        juce::String label;
        FftBandAnalyser analyser;
        int64_t lastReadCount = 0;
        int64_t baseCount = 0;
        bool hasSignal = false;
        bool fresh = false;
        bool hidden = false;
    };

    //==============================================================================================
    // Band grid and mappings.

    // Centre of band i: 20 * 1000^((i + 0.5) / 128) Hz.
    double bandCentreHz (int band) noexcept;
    // The display tilt of band i about 1 kHz: t * log2(f(i) / 1000).
    float tiltAt (int band, float tiltDbPerOct) noexcept;
    // Position 0..1 of a frequency on the axis, not clamped: handles and the fit range use it.
    float frequencyPosition (double frequencyHz) noexcept;
    // Centre of band i (fractional positions allowed) on a rectangle.
    float bandX (juce::Rectangle<float> area, float band) noexcept;

    // The level axis and the tilt every spectrum curve is drawn with.
    struct LevelMapping
    {
        float minDb = -90.0f;
        float maxDb = 0.0f;
        float tiltDbPerOct = 4.5f;

        // A curve may leave the rectangle by one height below and two above.
        float y (juce::Rectangle<float> area, float levelDb) const noexcept;
        // Below the bottom for every band after tilting.
        float floorLevel() const noexcept;
    };

    // The EQ overlay's half-height in dB: a whole number, at least 1, the preview's own minimum
    // and every response value of the preview.
    float eqScale (const TonePreview& preview) noexcept;
    // y of an EQ value around the rectangle's vertical centre.
    float eqY (juce::Rectangle<float> area, float valueDb, float scaleDb) noexcept;

    // The display range a pair of requested bounds gives: -90..0 for non-finite ones, at least
    // 3 dB tall, within -100..0.
    struct LevelSpan
    {
        float minDb = -90.0f;
        float maxDb = 0.0f;
    };
    LevelSpan displayRangeFor (float a, float b) noexcept;

    //==============================================================================================
    // Spectral smoothing: a Gaussian over neighbouring bands, in power, that never crosses a
    // band without a value. amount 1 is a quarter of the bands per octave.
    Bands smoothBands (const Bands& levels, int n, float amount) noexcept;
    // The first min(n, 128) values of source, -200 after, smoothed over n bands.
    Bands sampleAndSmooth (const float* source, int n, float amount) noexcept;

    //==============================================================================================
    // Monotone cubic splines through band values (pixels or dB), one band apart.

    // Tangents m[a..b] of the values y[a..b] (harmonic mean, 0 at extremes).
    void splineTangents (const float* y, int a, int b, float* m) noexcept;
    // Adds the spline of y[a..b] at the band x positions of the rectangle, starting a new
    // sub-path at band a.
    void addSpline (juce::Path& path, juce::Rectangle<float> area, const float* y, const float* m, int a, int b);
    // The spline's value at a fractional band position p in a..b.
    float splineValue (const float* y, const float* m, int a, int b, float p) noexcept;
    // The value at p of the spline through the run of valid bands (within first..last) that
    // holds both neighbours of p; nothing when p is outside first..last or either neighbour is
    // not valid.
    std::optional<float> runValueAt (const Bands& values, const BandFlags& valid, int first, int last, float p) noexcept;

    //==============================================================================================
    // Curves of one side of a section.
    struct SideCurves
    {
        bool present = false;
        Bands average {};
        Bands peak {};
        BandFlags valid {};
        int lastBand = -1; // band range 0..lastBand
    };

    // A Tone Match preview's section curve: k 0 the average, 1 the peak, each capped at the
    // peak with the previewed EQ (unless only the level is auditioned) and the level offset.
    Bands previewCurve (const TonePreview& preview, int k, float smoothing) noexcept;
    SideCurves previewCurves (const TonePreview& preview, float smoothing) noexcept;
    // A record's curves: smoothed peak, and the smoothed display average never above it.
    SideCurves recordCurves (const Bands& peakDb, bool hasData, const Bands& displayDb, const BandFlags& displayValid,
                             int usableBands, float smoothing) noexcept;

    // Line and fill paths of a section side: one spline per run of two or more valid bands,
    // each fill closed down to bottomY.
    void sectionPaths (const SideCurves& curves, juce::Rectangle<float> area, float bottomY, const LevelMapping& mapping,
                       juce::Path& line, juce::Path& fill);

    // One spline of the tilted values over bands 0..lastBand, optionally filled, then stroked.
    void drawCurve (juce::Graphics& g, juce::Rectangle<float> area, const LevelMapping& mapping, const Bands& values,
                    int lastBand, juce::Colour colour, float thickness, bool fill, float alpha);
    // One tilted spline per run of bands above -200.
    juce::Path runsPath (juce::Rectangle<float> area, const LevelMapping& mapping, const Bands& values);

    //==============================================================================================
    // All sections.

    // Power average of the own sums of all sections, capped per band at the highest own peak.
    Bands allSectionsAverage (const std::array<SectionSpectrum, numSections>& sections) noexcept;
    // The own sums of all sections, each section's power scaled by its gain.
    Bands gainWeightedAverage (const std::array<SectionSpectrum, numSections>& sections,
                               const std::array<float, numSections>& sectionGainDb) noexcept;

    //==============================================================================================
    // Live curves and section accumulation.

    // Back to the floor: smoothed bands at the floor level, raw bands without a value.
    void dropToFloor (LiveCurve& curve, float floorDb) noexcept;
    // Restart after which the first analysis waits for 4096 new ring samples.
    void resetLiveCurve (LiveCurve& curve, float floorDb) noexcept;
    // One step of a live curve: analyses the newest 4096 ring samples when enough new ones came.
    void readRing (LiveCurve& curve, Scratch& scratch, double dtSeconds, float floorDb) noexcept;

    // Stores a fresh analysis as a frame of the section at liveSeconds and adds it to the peak
    // and the sums. True when a frame was added.
    bool accumulateAnalysis (const LiveCurve& curve, float liveSeconds, float floorDb, std::vector<SpectrumFrame>& frames,
                             Bands& peakDb, bool& hasData, BandAccumulator& sums);
    // The drawn average from the sums: eased in with a 0.18 s time constant while live, set
    // directly after a rebuild; never above the peak.
    void finaliseDisplay (Bands& displayDb, BandFlags& displayValid, const BandAccumulator& sums, const Bands& peakDb,
                          double dtSeconds, bool direct) noexcept;
    // Refills the peak and sums of one side from its frames between two section times, leaving
    // out frames in excluded ranges.
    void rebuildFromFrames (const std::vector<SpectrumFrame>& frames, float fromSeconds, float toSeconds, float seconds,
                            const std::vector<ExcludedRange>& excluded, Bands& peakDb, bool& hasData, BandAccumulator& sums);
    // The section record over a trim range with excluded ranges. False when the arguments are
    // refused or equal the ones already applied.
    bool applySectionRange (SectionSpectrum& section, float start, float end, float seconds,
                            const std::vector<ExcludedRange>& excluded);
} // namespace spectrumchart
} // namespace trw::ui
