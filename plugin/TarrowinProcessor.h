#pragma once

#include "engines/CustomWeighting.h"
#include "engines/FxGainMatchEngine.h"
#include "engines/KWeightedBlock.h"
#include "engines/LoudnessAnalyser.h"
#include "engines/LoudnessMeter.h"
#include "engines/SectionPlan.h"
#include "engines/ToneSpectrum.h"
#include "engines/ToneMatch.h"
#include "plugin/AutomationQueue.h"
#include "plugin/GainStage.h"
#include "plugin/LinkSlot.h"
#include "plugin/PartnerMeasures.h"
#include "plugin/PlayHeadState.h"
#include "plugin/ProcessorSnapshot.h"
#include "plugin/SectionAutomationSink.h"
#include "plugin/SectionState.h"
#include "plugin/SectionTracker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The value of the `role` parameter.
enum Role : int32_t
{
    roleNone = 0,
    roleInst = 1,
    roleVocal = 2
};

// The plug-in's audio processor: one per plug-in instance.
class TarrowinProcessor : public juce::AudioProcessor,
                          public trw::SectionAutomationSink,
                          public juce::AudioProcessorValueTreeState::Listener,
                          public juce::AsyncUpdater
{
public:
    static constexpr int numSectionSlots = 16;

    TarrowinProcessor();
    ~TarrowinProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String makeOffsetParamId (int index);

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // trw::SectionAutomationSink
    void beginAutomationBlock() override;
    void addSectionPoint (int32_t sampleOffset, float normalisedValue) override;
    void addOffsetPoint (int32_t sectionIndex, int32_t sampleOffset, float normalisedValue) override;
    void setHostAutomationState (int32_t state) override;

    static trw::SectionAutomationSink* asSectionAutomationSink (juce::AudioProcessor* processor);

    //==============================================================================
    int getCurrentSection() const;
    float getSectionOffsetDb (int section) const;
    float getSectionGainDb (int section) const;
    bool isLoudnessKeepMode() const;
    bool isLearning() const;
    int getLearningSection() const;
    int getRoleValue() const;
    float getRawOffsetDb (int section) const;

    //==============================================================================
    // Pairing (message thread; each takes linkMutex).
    void setPartnerSlots (LinkSlotList slots);
    void setVocalPeerSlots (LinkSlotList slots);
    std::shared_ptr<LinkSlot> findPartnerSlot (int role) const;
    LinkSlotList getVocalPeerSlots() const;
    int getVocalPeerCount() const;
    juce::String getInstanceName() const;
    void setInstanceName (const juce::String& name);
    uint64_t getPartnerRevision() const noexcept { return partnerRevision.load(); }

    // Not INST in conflict and with a role: takes part in the cross-instance operations.
    bool isLinked() const;

    //==============================================================================
    // Measurement settings shared by linked instances.
    trw::CustomWeightingBands getCustomWeighting() const;
    uint64_t getCustomSettingsGeneration() const noexcept { return customSettingsGeneration.load(); }
    void setCustomWeighting (const trw::CustomWeightingBands& bands, float rmsTime);
    void setRmsTime (float seconds);
    void beginRmsTimeGesture();
    void endRmsTimeGesture();
    void setMeasurementMode (int mode);
    void setLinkMeasurementToTransport (bool shouldLink);
    void applyMeasurementSettings (int mode, float rmsTime);
    void adoptMeasurementSettings (const trw::CustomWeightingBands& bands, float rmsTime, uint64_t generation);
    // Cancels this instance's learning and clears its live learn data.
    void resetLinkState();
    bool hasAnySectionData();

    //==============================================================================
    // Section records and section control (message thread).
    void toggleLearn();
    void startLearningSection (int section);
    void resetSection (int section);
    void resetSectionWithUndo (int section);
    void resetAllSections();
    bool sectionHasContent (int section);
    void setSectionLocked (int section, bool shouldBeLocked);
    void setSectionBypass (int section, bool shouldBeBypassed);
    void setSectionLinkGroup (int section, int group);
    void setLockedForAllSections (bool shouldBeLocked);
    void setBypassForAllSections (bool shouldBeBypassed);
    void setLinkGroupForAllSections (int group);
    void setLinkOffsets (bool shouldLink);
    void requestLinkedMeterReset();
    void requestPeerMeterReset (int index);
    void requestInstMeterReset();
    void resetOwnMeters();
    juce::String getOffsetTargetName() const;
    void setOffsetTargetName (const juce::String& name);
    void setDynamicsTolerance (float toleranceDb);
    // Posts the editor's section pick to the section tracker. False when the pick is refused
    // (section automation plays) or needs nothing (the parameter shows it already); on true the
    // caller sets the `section` parameter to it next, as one complete gesture.
    bool postSectionRequest (int section);

    // Learn-history statistics. remeasureSection runs with the section mutex held.
    bool remeasureSection (int section);
    void clearSectionHistory (int section, bool alsoTrim);
    void clearToneSection (int section);
    bool setSectionExclusions (int section, float trimStart, float trimEnd, std::vector<ExcludedRange> ranges);
    std::vector<ExcludedRange> getSectionExcludedRanges (int section);
    HistoryChartData getSectionHistoryChartData (int section);
    DynamicsComparison computeDynamics (int section);
    // The units of the shorter history of the current mode; call with the section mutex held.
    uint64_t historyUnitCount (int section) const;

    //==============================================================================
    // Undo, redo and the A/B slots (message thread).
    ProcessorSnapshot captureSnapshot();
    void applySnapshot (const ProcessorSnapshot& snapshot);
    // Returns the number of the step it pushed, for withdrawUndoSnapshot.
    uint64_t pushUndoSnapshot();
    // Takes back the step while it is still the newest, and gives back the redo steps and the
    // oldest step that its push let go: a gesture the user cancelled, once it has put back what it
    // changed, leaves undo and redo as they were before its press.
    void withdrawUndoSnapshot (uint64_t step);
    void undo();
    void redo();
    bool canUndo() const noexcept { return ! undoStack.empty(); }
    bool canRedo() const noexcept { return ! redoStack.empty(); }
    void beginOffsetGesture();
    void endOffsetGesture();
    void beginTargetGesture();
    void endTargetGesture();
    void copyToOtherAbSlot();
    // Fills a snapshot from an "abSlotA"/"abSlotB" tree; missing keys take this processor's
    // current measurement settings.
    void readSnapshotTree (const juce::ValueTree& tree, ProcessorSnapshot& snapshot);
    void switchAbSlot (int index);
    int getCurrentAbSlot() const noexcept { return currentAB; }

    // Loudness Keep and Tone Match settings as undo and the slots restore them.
    void setLoudnessKeepSettings (int mode, int speed, bool hold, float gainDb, float targetLufs, bool targetReady,
                                  bool bypass);

    //==============================================================================
    // Loudness Keep (message thread).
    struct KeepTarget
    {
        bool valid = false;
        float lufs = -120.0f;
    };

    // False, changing nothing, when the switch is not allowed now.
    bool setGainMatchMode (int mode);
    // The current section's learned level as a target: its INST loudness plus its Offset Gain.
    KeepTarget keepTargetFromSection() const;
    void setKeepTarget (float lufs);
    void setKeepTargetFromSection();
    // Whether the correction gain is held at its +-24 dB limit short of the target: within the
    // step's dead band of the limit, with more than toleranceDb of the target still to go in the
    // direction the limit stops.
    static bool keepHeldAtGainLimit (float targetLufs, float inputLufs, float gainDb, float toleranceDb) noexcept;
    void toggleKeepLearning();
    void cancelKeepLearning();
    void setKeepHold (bool on);
    void setKeepSpeed (int speed);
    void setKeepBypass (bool on);
    bool hasValidMeasurement() const;
    trw::ToneMatchSettings getToneMatchSettings();
    // The one way the Tone Match settings change; pushes no undo snapshot of its own.
    void setToneMatchSettings (const trw::ToneMatchSettings& settings);
    // The Tone Match panel's commit; false, changing nothing, unless the instance is a VOCAL that
    // neither learns nor waits to learn. Only a commit that changes the settings stores the
    // state before it in the other A/B slot or pushes an undo snapshot; without pushUndo it
    // pushes none (the panel's drags took theirs when they began).
    bool applyToneMatch (const trw::ToneMatchSettings& settings, bool storeBeforeInOtherSlot, bool pushUndo = true);
    // A Tone Match gesture the user cancelled: puts the settings back as the gesture's undo step
    // holds them, and the Tone Match marks and kept fit match of each unlocked section the
    // gesture changed, then withdraws the step. False, changing nothing, when the step is gone
    // or the instance learns or waits to learn.
    bool revertToneMatchGesture (uint64_t step);
    // The Tone Match stage's gain-match preview ends (the panel opens, closes or sees a change).
    void resetToneGainMatch() noexcept { sectionEngine->stopPreview(); }
    trw::tone::SectionStatus getToneSectionStatus (int section);
    // The gain the band statistics weigh a section's spectrum with: its offset plus the match it
    // had before a Tone Match change made the learned gain stale (the learned match when none
    // did), so neither a pending re-measure nor the Learn pass that ends it moves any fit.
    float getToneFitGainDb (int section) const;
    trw::SpectrumSnapshot computeToneBandStats (const trw::ToneMatchSettings& settings);

    //==============================================================================
    // INST target mode and the INST learn history.
    float getTargetLufs() const;
    void setTargetLufs (float lufs);
    void toggleInstLearn();
    bool commitInstHistory();
    void pollInstHistory();
    // Call with the section mutex held.
    bool recomputeInstLoudness();
    void updateInstMatchGain();
    void clearInstHistory();
    bool setInstTrimAndExclusions (float trimStart, float trimEnd, std::vector<ExcludedRange> ranges);
    HistoryChartData getInstHistoryChartData();
    // Sets an unlocked section's offset parameter (clamped to ±12 dB) and notifies the host.
    void setSectionOffsetParam (int section, float decibels);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    // The window reads the engine's mode and status (atomics) for its status lines.
    const trw::FxGainMatchEngine& getFxGainMatch() const noexcept { return *fxGainMatch; }
    // The FX Gain Match panel's settings calls and direct operations.
    trw::FxGainMatchEngine& getFxGainMatch() noexcept { return *fxGainMatch; }
    const std::shared_ptr<LinkSlot>& getLinkSlot() const noexcept { return linkSlot; }
    SectionState& getSection (int section) noexcept { return sections[(size_t) juce::jlimit (0, 15, section)]; }
    const SectionState& getSection (int section) const noexcept { return sections[(size_t) juce::jlimit (0, 15, section)]; }
    double getSampleRateForLink() const;

    // The gain read-out: what the gain stage ended the last block on, read consistently.
    struct GainReadout
    {
        int32_t section = 0;
        float offsetDb = 0.0f;
        float totalDb = 0.0f;
        float gainDb = 0.0f;
    };
    GainReadout readGainReadout() const;
    // One attempt at the read-out: false while the audio thread writes it, when a write came
    // between the two looks at the sequence, or before the first block. On success sequence is
    // the counter the read-out belongs to.
    bool tryReadGainReadout (GainReadout& out, uint64_t& sequence) const noexcept;

    // Multiplies the first numSamples of a buffer by a gain moving from previousDb to newDb:
    // over 3 ms (at most the block) with rampFlag, else over the whole block. Levels at or below
    // -100 dB are silence.
    static void applyGainRamp (juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate,
                               float previousDb, float newDb, bool rampFlag);

    //==============================================================================
    // Fields other parts of the plug-in read and write.
    std::atomic<bool> linkOffsets { false };
    std::atomic<bool> linkAllOffsets { false };
    std::atomic<int32_t> numSections { 16 };
    std::atomic<bool> showTooltips { false };
    std::atomic<int32_t> tooltipLang { 1 };
    std::atomic<int32_t> meterDispMode { 1 };
    std::atomic<int32_t> measMode { 0 };
    std::atomic<float> rmsTimeSec { 3.0f };
    std::atomic<int32_t> hiddenVocalMask { 0 };
    std::atomic<float> outputGainDb { 0.0f };
    // Rises after every processed block; the editor watches it to tell whether audio runs.
    std::atomic<uint64_t> blockCounter { 0 };

    // Display levels of the editor; -120 is "no value".
    std::atomic<float> vocalShortTermLufs { -120.0f };
    std::atomic<float> instShortTermLufs { -120.0f };
    std::atomic<float> vocalShortTermOutLufs { -120.0f };
    std::atomic<float> vocalMomentaryLufs { -120.0f };
    std::atomic<float> instMomentaryLufs { -120.0f };
    std::atomic<float> vocalMomentaryOutLufs { -120.0f };
    std::atomic<float> vocalRmsDb { -120.0f };
    std::atomic<float> instRmsDb { -120.0f };
    std::atomic<float> vocalRmsOutDb { -120.0f };
    std::atomic<float> vocalSectionLufs { -120.0f };
    std::atomic<float> instSectionLufs { -120.0f };
    std::atomic<float> sectionTargetLufs { -120.0f };
    std::atomic<float> vocalSectionHistOutLufs { -120.0f };
    std::atomic<float> vocalSectionHistLufs { -120.0f };
    std::atomic<float> instSectionHistLufs { -120.0f };
    std::array<std::atomic<float>, 2> vocalPeakDb;
    std::array<std::atomic<float>, 2> instPeakDb;

    std::atomic<bool> hasPartner { false };
    std::atomic<uint64_t> dataRevisionCounter { 0 };
    std::array<std::atomic<uint64_t>, 16> sectionDataRevision {};
    std::atomic<uint64_t> instDataRevision { 0 };
    // Set while the processor writes offset parameters itself, so the listener ignores them.
    std::atomic<bool> offsetWriteGuard { false };
    std::atomic<int32_t> partnerCount { 0 };
    std::atomic<bool> roleConflict { false };

    // Loudness Keep.
    std::atomic<int32_t> gainMatchMode { 0 };
    std::atomic<int32_t> keepSpeed { 1 };
    std::atomic<float> keepTargetLufs { -18.0f };
    std::atomic<float> keepMeasuredLufs { -120.0f };
    std::atomic<bool> keepHold { false };
    std::atomic<bool> keepBypass { false };
    std::atomic<float> keepGainDb { 0.0f };
    std::atomic<bool> keepTargetReady { false };
    std::atomic<bool> keepLearning { false };
    std::atomic<float> keepGainRequest { 0.0f };
    std::atomic<int64_t> keepGainRevision { 0 };
    std::atomic<int64_t> keepMeasureRevision { 0 };
    std::atomic<float> keepMeasuredSeconds { 0.0f };
    // Published by the audio thread for the panel and the meters.
    std::atomic<int32_t> keepStatus { 0 };
    std::atomic<float> keepInputLufs { -120.0f };
    std::atomic<float> keepOutputLufs { -120.0f };
    std::atomic<float> keepInputLevelDb { -120.0f };
    std::atomic<float> keepOutputLevelDb { -120.0f };

    // 30 s of input, target and output, one entry per 0.1 s. An entry's stamp is 0 while it is
    // written, then its 1-based number: a reader that sees the same stamp before and after
    // reading the levels has a whole entry.
    struct KeepHistoryEntry
    {
        std::atomic<uint64_t> stamp { 0 };
        std::atomic<float> inputLufs { -120.0f };
        std::atomic<float> targetLufs { -120.0f };
        std::atomic<float> outputLufs { -120.0f };
    };

    static constexpr int keepHistorySize = 300;
    std::array<KeepHistoryEntry, keepHistorySize> keepHistory;
    std::atomic<uint64_t> keepHistoryCount { 0 };
    // Entries before this number belong to an earlier stretch of the song.
    std::atomic<uint64_t> keepHistoryFirstVisible { 0 };

    // The monotonic clock that tells a host's pause in processing, in seconds; tests set their own.
    std::function<double()> keepClock { [] {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    } };

    // Learn and transport flags.
    std::atomic<bool> learnPending { false };
    std::atomic<bool> waitingForPlay { false };
    std::atomic<int32_t> waitingSection { -1 };
    std::atomic<bool> transportSeen { false };
    std::atomic<bool> transportPlaying { false };
    std::atomic<bool> linkMeasurementToTransport { false };

    // INST target mode.
    std::atomic<bool> instLearning { false };
    std::atomic<bool> instFrozen { false };
    std::atomic<float> instMeasuredLufs { -120.0f };
    std::atomic<float> dynamicsTolerance { 3.0f };
    std::atomic<float> instMatchGain { 0.0f };
    std::atomic<float> instAnalysisSeconds { 0.0f };
    std::atomic<float> instTrimStart { 0.0f };
    std::atomic<float> instTrimEnd { 1.0f };
    std::vector<double> instHistory;
    std::vector<ExcludedRange> instExcludedRanges;
    std::atomic<bool> instTargetUiOpen { false };
    std::atomic<bool> instArmed { false };
    std::atomic<float> instLiveLufs { -120.0f };
    std::atomic<float> instLiveIntegrated { -120.0f };
    std::atomic<bool> rmsGestureActive { false };
    std::atomic<bool> rmsGestureUndoDue { false };
    std::atomic<int32_t> instCommittedCount { 0 };
    std::atomic<bool> instCommitBusy { false };

    std::array<std::atomic<float>, 16> frozenOffset;
    // The Inst Offset as the asynchronous update last took it in: the value before an edit.
    std::atomic<float> lastInstOffset { 0.0f };

    // Rises whenever the section offsets may have changed outside the parameter path.
    std::atomic<int32_t> offsetChangeCounter { 0 };

    // Section picks of the editor, taken by the section tracker. The editor writes
    // expectedSection while the audio thread reads it, hence atomic.
    std::atomic<int32_t> expectedSection { -1 };
    std::atomic<int32_t> requestedSection { -1 };
    std::atomic<int32_t> requestCounter { 0 };
    std::atomic<bool> sectionAutomationActive { false };
    std::atomic<int32_t> trackedSection { 0 };
    std::atomic<int32_t> automationStateCount { 0 };
    std::atomic<bool> vocalStartPending { false };
    std::atomic<bool> instStartPending { false };

    // Parameter reactions, consumed by the asynchronous update: bit s stands for section s.
    std::atomic<bool> relinkPending { false };
    std::atomic<bool> targetUndoWanted { false };
    std::atomic<bool> targetDirty { false };
    std::atomic<int32_t> changedOffsetBits { 0 };
    std::atomic<int32_t> pendingRevertBits { 0 };
    // Rises when the INST learn pass ends.
    std::atomic<int32_t> instLearnStopCounter { 0 };
    // Rises when the INST learn pass starts.
    std::atomic<int32_t> instLearnStartCounter { 0 };

private:
    friend class TarrowinProcessorTestAccess;

    // Audio-road steps whose engines fill them in.
    void snapshotSectionOffsets();
    int trackSection (juce::AudioBuffer<float>& block);
    void followPlayingSection (int section, int numSamples);
    void trackOwnLearn();
    void syncPartnerMeasures();
    // The partner is borrowed from the block's partner set, which outlives the block.
    const LinkSlot* pickMeterPartner (bool isVocal, bool isInst) const;
    void prepareLoudnessKeep (double newSampleRate);
    void processLoudnessKeep (juce::AudioBuffer<float>& block, const PlayHeadState& transport);
    void clearKeepMeasurement();
    void updateKeepMeter (const juce::AudioBuffer<float>& block);
    void learnMeterStep (const juce::AudioBuffer<float>& block);
    void measureForPartners (const juce::AudioBuffer<float>& block);
    void commitFinishedSections();
    // [audio thread] The capture road of a section's spectrum during its Learn pass.
    void startToneCapture (int section);
    void finishToneCapture (bool cancelled);
    void processInstLearn (const juce::AudioBuffer<float>& block);
    void applyInstGain (juce::AudioBuffer<float>& block, float targetDb);

    struct LiveReadings
    {
        float shortTerm = -120.0f;
        float momentary = -120.0f;
        float kRms = -120.0f;
        float customRms = -120.0f;
    };
    LiveReadings measureLiveMeters (const juce::AudioBuffer<float>& block, bool hasRole);

    float currentOffsetValue (int section) const;
    void applySectionGains (juce::AudioBuffer<float>& block, bool isVocal);
    void publishLevels (bool isVocal, bool isInst, int section, float shortTerm, float momentary,
                        const LinkSlot* partner);
    void updatePeakMeters (const juce::AudioBuffer<float>& block, bool isVocal, bool isInst, const LinkSlot* partner);
    void refreshSectionGains();
    void renewSectionRevision (int section);
    static void cancelPass (LinkSlot& slot);
    // Learn passes and the records they began on. A pass commits only onto the record that
    // carries its number, in the slot it began in; a record put back by undo, redo, a slot
    // switch or a loaded state carries another, and the pass is ended and its result dropped.
    //
    // [any thread] Numbers the pass starting on a section and its record.
    void beginLearnPass (int section);
    // [message thread] No pass open now can commit: every record is about to be replaced.
    void retireLearnPasses();
    // [message thread] Ends the section's pass for good: disarmed while it waits for Play,
    // cancelled while it runs, its result dropped while it waits for the commit.
    void endPassOf (int section);
    // [message thread] The INST target pass: numbered with its history when it starts or is
    // armed (numberInstPass); stopped or disarmed by the user or when that history is put back
    // by another, which then takes nothing from it.
    void numberInstPass();
    void beginInstPass();
    void endInstPass();
    void publishLearnEntry (LinkSlot::SectionEntry& entry, trw::LoudnessMeter& meter, const trw::CustomRmsMeter* customMeter);
    static void resetLearnEntry (LinkSlot::SectionEntry& entry);
    static void emptyLearnEntry (LinkSlot::SectionEntry& entry);
    void closeAutomationBlock();

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    static float readRaw (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load() : fallback;
    }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    trw::FxGainMatchEnginePtr fxGainMatch;
    trw::LoudnessMeter keepTargetMeter;
    std::array<trw::LoudnessAnalyser, 2> keepAnalysers;
    trw::ToneMatchSettings toneSettings;
    std::mutex toneMutex;
    trw::SpectrumAnalyser spectrumAnalyser;
    trw::ToneFilterBank toneFilterBank;
    std::unique_ptr<trw::SectionMeasurementEngine> sectionEngine;
    // Bit s set: a Learn pass of section s captures its spectrum. Written on the message thread.
    std::atomic<int32_t> toneCaptureMask { 0xFFFF };
    int32_t toneCaptureSection = -1;
    std::array<std::shared_ptr<trw::tone::History>, 16> capturedToneHistory;
    LearnMeters sectionLearnMeters;
    trw::LoudnessMeter mainMeter;
    LearnCustomMeters sectionCustomMeters;
    // The section whose learn meters hold the set's recording reserve.
    int32_t learnRecordingSection = 0;
    trw::CustomRmsMeter mainCustomMeter;
    // One K-weighting of the block for every meter that weighs it after the INST gain.
    trw::KWeightedBlock liveWeighting;
    // The live meters run only while a reading needs them (a role; Custom Weighted RMS mode for
    // the custom meter) and start again from silence when they resume.
    bool liveMetersRunning = false;
    bool customMeterRunning = false;
    trw::LoudnessMeter currentSectionMeter;
    int32_t currentMeterSection = -1;
    std::array<SectionState, 16> sections;
    trw::LoudnessMeter instTargetMeter;
    bool instRecording = false;
    int32_t instStartSeen = 0;
    int32_t instStopSeen = 0;
    // The start counter of the pass whose blocks the INST target meter holds, so a stop never
    // commits blocks of an earlier pass.
    std::atomic<int32_t> instMeterPass { -1 };
    // The pass each section's (and the INST history's) result belongs to; a record that does not
    // carry this number takes no result. Numbers come from one counter and are never reused.
    std::atomic<uint32_t> learnPassCounter { 0 };
    std::array<std::atomic<uint32_t>, 16> openLearnPass {};
    std::atomic<uint32_t> instOpenPass { 0 };
    std::atomic<uint32_t> instRecordPass { 0 };
    int32_t instCommitTicks = 0;
    float instGainCurrent = 0.0f;
    bool instLearningLast = false;

    // Learn pass of the audio thread.
    int32_t vocalLearnSection = -1;
    int32_t followedSection = -1;
    int32_t followCandidate = -1;
    int32_t followCandidateSamples = 0;
    bool followImmediate = false;

    // Transport and section tracking.
    int64_t lastTransportTime = -1;
    bool loopWrapped = false;
    int64_t playSamples = 0;
    bool playedWithChanges = false;
    // Written on the host's UI thread, read on the audio thread.
    std::atomic<int32_t> hostAutomationState { 0 };
    int32_t sectionChangesInBlock = 0;
    int32_t requestSeen = 0;
    int32_t requestCountdown = 0;
    int32_t requestHeldSamples = 0;
    bool requestMatched = false;
    bool requestHonoured = false;
    int32_t previousBlockSection = 0;
    int32_t offsetChangeSeen = 0;
    SectionTracker tracker;
    trw::SectionPlan plan;

    // Automation of the block.
    SectionQueue sectionQueue;
    std::array<OffsetQueue, 16> offsetQueues;
    bool automationBlockOpen = false;

    // Gain stage.
    GainStageState gainStage;
    std::array<SectionGainRecord, 16> gainRecords;
    float lastGainDb = 0.0f;
    int32_t lastGainSection = -1;
    KeepRamp keepRamp;

    // Loudness Keep on the audio thread.
    double keepGain = 0.0;
    int64_t keepGainRevisionSeen = 0;
    int64_t keepMeasureRevisionSeen = 0;
    double keepLastClock = 0.0;
    double keepLastBlockSeconds = 0.0;
    bool keepClockSeen = false;
    bool keepWasPlaying = false;
    bool keepHadPosition = false;
    bool keepWasOn = false;
    int32_t keepLastRole = -1;
    int64_t keepNextPosition = 0;
    double keepHistorySeconds = 0.0;
    float keepMeasuredInput = -120.0f;
    trw::KeepMeterReading keepLastReading;
    int32_t meterResetSeen = 0;
    std::array<float, 4> peakHold {};

    std::atomic<uint64_t> gainReadoutSequence { 0 };
    std::atomic<int32_t> gainReadoutSection { 0 };
    std::atomic<float> gainReadoutOffsetDb { 0.0f };
    std::atomic<float> gainReadoutTotalDb { 0.0f };
    std::atomic<float> gainReadoutGainDb { 0.0f };

    std::shared_ptr<LinkSlot> linkSlot;
    LinkSlotList partnerSlots;
    std::atomic<uint64_t> partnerRevision { 0 };
    LinkSlotList vocalPeerSlots;
    juce::String instanceName;
    juce::String offsetTargetName;
    mutable std::mutex linkMutex;
    std::mutex sectionMutex;
    mutable std::mutex customWeightingMutex;
    trw::CustomWeightingBands customBands;
    std::atomic<uint64_t> customSettingsGeneration { 1 };
    // The partner list and the INST's measuring record of each partner, as the audio thread
    // takes them up.
    PartnerMeasureHandover partnerMeasures;
    int32_t learnStartSeen = 0;
    int32_t learnStopSeen = 0;
    double sampleRate = 44100.0;
    // An undo step. A/B operations also keep the slots and the active index they change, so
    // undoing them never leaves one slot's state filed under the other.
    struct UndoStep
    {
        uint64_t number = 0;
        ProcessorSnapshot state;
        bool hasAbState = false;
        int32_t currentAB = 0;
        std::array<ProcessorSnapshot, 2> abSlots;
    };

    void pushUndoStep (bool withAbState);
    void keepLockedToneSections (trw::ToneMatchSettings& next, const trw::ToneMatchSettings& current) const;
    UndoStep captureStep (bool withAbState);
    void restoreStep (const UndoStep& step);

    std::vector<UndoStep> undoStack;
    std::vector<UndoStep> redoStack;
    // What the newest push let go, given back when that step is withdrawn.
    struct LastPush
    {
        uint64_t number = 0;
        std::vector<UndoStep> droppedRedo;
        std::vector<UndoStep> evicted;
    };
    LastPush lastPush;
    uint64_t undoStepsPushed = 0;
    std::array<ProcessorSnapshot, 2> abSlots;
    std::array<uint32_t, 16> lastRevertMs {};
    bool offsetGestureActive = false;
    uint32_t offsetGestureTime = 0;
    bool targetGestureActive = false;
    uint32_t targetGestureTime = 0;

    int32_t currentAB = 0;

    std::atomic<float>* rawTargetLufs = nullptr;
    std::atomic<float>* rawInstOffset = nullptr;
    std::array<std::atomic<float>*, 16> rawOffsets {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarrowinProcessor)
};
