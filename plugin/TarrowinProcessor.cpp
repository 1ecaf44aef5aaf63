/*
 * Holds the processor's construction and teardown, its parameter layout, its fixed plug-in
 * properties, the automation sink that fills the per-block section and offset queues, and the
 * getters the editor and other instances call on parameters, section records and the gain
 * read-out. The constructor registers this object as listener for role, section, targetLufs,
 * instOffset and each of the 16 offset parameters. It caches their raw atomics so they can be read
 * later without a lookup, and joins the LinkRegistry; the destructor undoes all of this. A block's
 * automation must start with beginAutomationBlock, which empties the queues that addSectionPoint
 * and addOffsetPoint then fill.
 */
#include "plugin/TarrowinProcessor.h"

#include "plugin/LinkRegistry.h"
#include "settings/AppSettings.h"
#include "ui/editor/TarrowinEditor.h"

#include <cmath>

namespace
{
// Every parameter ID built by makeId carries this version.
constexpr int parameterVersion = 1;

juce::ParameterID makeId (const juce::String& id)
{
    return { id, parameterVersion };
}

// The index is clamped to 0..15, so the letters run A..P: 3 gives "D", 20 gives "P" and -1 gives
// "A".
juce::String sectionLetter (int index)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 15, index)));
}
} // namespace

TarrowinProcessor::TarrowinProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "params", createParameterLayout()),
      fxGainMatch (new trw::FxGainMatchEngine()),
      sectionEngine (std::make_unique<trw::SectionMeasurementEngine>()),
      linkSlot (std::make_shared<LinkSlot>()),
      customBands (trw::weighting::standardKBands())
{
    // -120 is the "no value" level, so the meters show nothing until audio has been measured.
    for (auto& level : vocalPeakDb)
        level.store (-120.0f);
    for (auto& level : instPeakDb)
        level.store (-120.0f);
    for (auto& offset : frozenOffset)
        offset.store (0.0f);

    gainStage.currentGain = 1.0f;

    // Each of these IDs gets this object as listener; the destructor removes the same set.
    for (const auto* id : { "role", "section", "targetLufs", "instOffset" })
        parameters.addParameterListener (id, this);

    for (int i = 0; i < numSectionSlots; ++i)
    {
        const auto id = makeOffsetParamId (i);
        parameters.addParameterListener (id, this);
        // The cached pointer lets later reads skip the ID lookup; readRaw turns a null pointer
        // into its fallback.
        rawOffsets[(size_t) i] = parameters.getRawParameterValue (id);
    }

    rawInstOffset = parameters.getRawParameterValue ("instOffset");
    rawTargetLufs = parameters.getRawParameterValue ("targetLufs");

    // The instance is registered before construction ends; the destructor removes it first, before
    // any listener goes.
    LinkRegistry::instance().add (*this);

    // The app setting is read once here, as the starting value of the per-instance flag.
    linkMeasurementToTransport.store (AppSettings::getInstance().getLinkMeasurementToTransport());
}

TarrowinProcessor::~TarrowinProcessor()
{
    LinkRegistry::instance().remove (*this);

    for (int i = 0; i < numSectionSlots; ++i)
        parameters.removeParameterListener (makeOffsetParamId (i), this);

    for (const auto* id : { "instOffset", "targetLufs", "section", "role" })
        parameters.removeParameterListener (id, this);

    // Drops any queued handleAsyncUpdate so that it cannot run on a processor being destroyed.
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout TarrowinProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Choice indices match the Role enum: 0 none, 1 Inst, 2 Vocal.
    layout.add (std::make_unique<juce::AudioParameterChoice> (makeId ("role"), "Role",
                                                              juce::StringArray { juce::String::fromUTF8 ("\xe2\x80\x94"), "Inst", "Vocal" },
                                                              0));

    juce::StringArray letters;
    for (int i = 0; i < numSectionSlots; ++i)
        letters.add (sectionLetter (i));

    // The choice index is the section number; getCurrentSection reads it from the raw value.
    layout.add (std::make_unique<juce::AudioParameterChoice> (makeId ("section"), "Section", letters, 0));

    const auto decibels = juce::AudioParameterFloatAttributes().withLabel ("dB");

    // The range is linear (skew 1.0) over 24 dB, which addOffsetPoint relies on when it maps a
    // normalised 0.5 to 0 dB.
    for (int i = 0; i < numSectionSlots; ++i)
        layout.add (std::make_unique<juce::AudioParameterFloat> (makeId (makeOffsetParamId (i)), "Offset " + sectionLetter (i),
                                                                 juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f, 1.0f),
                                                                 0.0f, decibels));

    layout.add (std::make_unique<juce::AudioParameterFloat> (makeId ("targetLufs"), "Target LUFS",
                                                             juce::NormalisableRange<float> (-36.0f, -6.0f, 0.1f, 1.0f),
                                                             -18.0f, juce::AudioParameterFloatAttributes().withLabel ("LUFS")));

    layout.add (std::make_unique<juce::AudioParameterFloat> (makeId ("instOffset"), "Inst Offset",
                                                             juce::NormalisableRange<float> (-6.0f, 6.0f, 0.1f, 1.0f),
                                                             0.0f, decibels));
    return layout;
}

juce::String TarrowinProcessor::makeOffsetParamId (int index)
{
    return "offset_" + sectionLetter (index);
}

//==============================================================================
const juce::String TarrowinProcessor::getName() const { return "Ostrevan"; }
double TarrowinProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarrowinProcessor::acceptsMidi() const { return false; }
bool TarrowinProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* TarrowinProcessor::createEditor() { return new TarrowinEditor (*this); }
bool TarrowinProcessor::hasEditor() const { return true; }
int TarrowinProcessor::getNumPrograms() { return 1; }
int TarrowinProcessor::getCurrentProgram() { return 0; }
void TarrowinProcessor::setCurrentProgram (int) {}
const juce::String TarrowinProcessor::getProgramName (int) { return {}; }
void TarrowinProcessor::changeProgramName (int, const juce::String&) {}

bool TarrowinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo is accepted, and the input must match the output, so mono in with stereo
    // out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
trw::SectionAutomationSink* TarrowinProcessor::asSectionAutomationSink (juce::AudioProcessor* processor)
{
    // The caller must pass a TarrowinProcessor; the cast does not check the type.
    return processor != nullptr ? static_cast<trw::SectionAutomationSink*> (static_cast<TarrowinProcessor*> (processor))
                                : nullptr;
}

void TarrowinProcessor::beginAutomationBlock()
{
    // The offsets are snapshotted before the queues are cleared and the new block's points arrive.
    snapshotSectionOffsets();

    sectionQueue.clear();
    for (auto& queue : offsetQueues)
        queue.clear();

    automationBlockOpen = true;
    sectionChangesInBlock = 0;
}

void TarrowinProcessor::addSectionPoint (int32_t sampleOffset, float normalisedValue)
{
    // A non-finite value is dropped without queueing a point or counting a change.
    if (! std::isfinite (normalisedValue))
        return;

    // std::nearbyint rounds halves to even, as the host's 0.5 must land on section I (index 8).
    const auto scaled = (double) juce::jlimit (0.0f, 1.0f, normalisedValue) * 15.0;
    const auto section = juce::jlimit (0, 15, (int) std::nearbyint (scaled));

    // A point whose section differs from the editor's pick counts as a change; while
    // expectedSection is -1, every point counts.
    if (section != expectedSection.load())
        ++sectionChangesInBlock;

    sectionQueue.insert (sampleOffset, section);
}

void TarrowinProcessor::addOffsetPoint (int32_t sectionIndex, int32_t sampleOffset, float normalisedValue)
{
    // Points for a section outside 0..15 or with a non-finite value are ignored.
    if (sectionIndex < 0 || sectionIndex >= numSectionSlots || ! std::isfinite (normalisedValue))
        return;

    // Same linear map as the offset parameters' ±12 dB range: 0.75 gives 18 - 12 = 6 dB.
    const auto db = juce::jlimit (0.0f, 1.0f, normalisedValue) * 24.0f - 12.0f;
    offsetQueues[(size_t) sectionIndex].insert (sampleOffset, db);
}

void TarrowinProcessor::setHostAutomationState (int32_t state)
{
    hostAutomationState.store (state);
    // The counter rises on every call, so the audio thread can see a new state even when the value
    // repeats.
    automationStateCount.fetch_add (1);
}

//==============================================================================
int TarrowinProcessor::getCurrentSection() const
{
    const auto* value = parameters.getRawParameterValue ("section");
    const auto raw = value != nullptr ? value->load() : 0.0f;

    // The raw value is the choice index; NaN reads as section 0. It is then clamped to the
    // sections in use: numSections 4 with raw 9 gives 3, and numSections 0 gives 0.
    auto section = std::isfinite (raw) ? (int) std::nearbyint (raw) : 0;
    section = juce::jmax (0, section);
    return juce::jmin (section, juce::jmax (numSections.load() - 1, 0));
}

float TarrowinProcessor::getRawOffsetDb (int section) const
{
    // An out-of-range section is clamped, and a missing parameter reads as 0 dB.
    return readRaw (rawOffsets[(size_t) juce::jlimit (0, 15, section)], 0.0f);
}

float TarrowinProcessor::getSectionOffsetDb (int section) const
{
    const auto index = juce::jlimit (0, 15, section);

    // A locked section ignores its parameter and returns the offset frozen for it.
    if (sections[(size_t) index].locked.load())
        return frozenOffset[(size_t) index].load();

    return getRawOffsetDb (index);
}

float TarrowinProcessor::getSectionGainDb (int section) const
{
    const auto index = juce::jlimit (0, 15, section);
    const auto& record = sections[(size_t) index];

    // A frozen section with no pending re-measure adds its learned match to the offset: offset 2
    // dB with match -3.5 dB gives -1.5 dB. Without a match it gives 0 dB, not the bare offset.
    if (record.frozen.load() && ! record.toneNeedsRemeasure.load())
    {
        const auto match = record.learnedMatchDb();
        return match.has_value() ? getSectionOffsetDb (index) + *match : 0.0f;
    }

    return getSectionOffsetDb (index);
}

bool TarrowinProcessor::isLoudnessKeepMode() const
{
    // Loudness Keep requires both the Vocal role and gain-match mode 1.
    return getRoleValue() == roleVocal && gainMatchMode.load() == 1;
}

bool TarrowinProcessor::isLearning() const
{
    // Any entry still learning counts, as does a learn that is waiting to start.
    for (const auto& entry : linkSlot->selfEntries)
        if (entry.learning.load())
            return true;

    return learnPending.load();
}

int TarrowinProcessor::getLearningSection() const
{
    // Returns the lowest section that is learning, or -1 when none is.
    for (int i = 0; i < LinkSlot::numSections; ++i)
        if (linkSlot->selfEntries[(size_t) i].learning.load())
            return i;

    return -1;
}

int TarrowinProcessor::getRoleValue() const
{
    const auto* value = parameters.getRawParameterValue ("role");
    const auto raw = value != nullptr ? value->load() : 0.0f;
    // Truncates the raw choice index; NaN reads as roleNone.
    return std::isfinite (raw) ? (int) raw : 0;
}

double TarrowinProcessor::getSampleRateForLink() const
{
    // sampleRate is shared with the link code, so it is read under linkMutex.
    const std::lock_guard<std::mutex> lock (linkMutex);
    return sampleRate;
}

TarrowinProcessor::GainReadout TarrowinProcessor::readGainReadout() const
{
    for (;;)
    {
        // An odd sequence means the audio thread is mid-write; the loop retries until it reads all
        // four values between two equal, even looks.
        const auto before = gainReadoutSequence.load();
        if ((before & 1u) != 0)
            continue;

        GainReadout readout { gainReadoutSection.load(), gainReadoutOffsetDb.load(), gainReadoutTotalDb.load(),
                              gainReadoutGainDb.load() };

        if (gainReadoutSequence.load() == before)
            return readout;
    }
}

bool TarrowinProcessor::tryReadGainReadout (GainReadout& out, uint64_t& sequence) const noexcept
{
    const auto before = gainReadoutSequence.load();

    // A sequence of 0 means nothing has been written yet: no block has run.
    if (before == 0 || (before & 1u) != 0)
        return false;

    const GainReadout readout { gainReadoutSection.load(), gainReadoutOffsetDb.load(), gainReadoutTotalDb.load(),
                                gainReadoutGainDb.load() };

    // A changed sequence means a write came between the two looks, so the four values may mix two
    // blocks.
    if (gainReadoutSequence.load() != before)
        return false;

    out = readout;
    sequence = before;
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host calls this factory and owns the processor it returns.
    return new TarrowinProcessor();
}
