// A project file that took damage reaches the plug-in through the host's setState: whatever the
// bytes, the host process must survive the load, the instance must play sane audio afterwards,
// and what it then saves must load back to the same bytes. The damage goes in where a DAW hands
// it over, so the client's own reading of its trailer is under test too.

#include "ChunkXml.h"
#include "HostFixture.h"
#include "helpers/ChunkMutator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trw::host
{
namespace
{
using chunkfuzz::Bytes;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 8;

// A -20 dBFS sine, the level the plug-in's gains are made for.
Signal quietSine()
{
    Signal signal (2, std::vector<float> ((size_t) (blockSize * numBlocks)));
    const auto peak = juce::Decibels::decibelsToGain (-20.0f);

    for (auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = peak * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) i / sampleRate);

    return signal;
}

std::vector<uint8_t> throughFreshInstance (const std::vector<uint8_t>& chunk)
{
    const auto plugin = createPlugin();
    if (plugin == nullptr)
        return {};
    plugin->loadState (chunk);
    return plugin->saveState();
}

// What a used instance saves: role, sections learned with histories, exclusions, locks, a link
// group, INST data, a name and both A/B slots, with the client's trailer behind it.
Bytes learnedChunk()
{
    const auto fresh = createPlugin();
    if (fresh == nullptr)
        return {};

    auto xml = chunkXml (fresh->saveState());
    if (xml == nullptr)
        return {};

    for (auto* parameter : xml->getChildIterator())
        if (parameter->getStringAttribute ("id") == "role")
            parameter->setAttribute ("value", 2);

    auto* applied = xml->getChildByName ("applied");
    if (applied == nullptr)
        return {};

    applied->setAttribute ("instanceName", "Lead");
    applied->setAttribute ("instHistory", doubleBlob (40, 0.01));
    applied->setAttribute ("instFrozen", 1);
    applied->setAttribute ("instMeasuredLufs", -19.0);

    for (const auto index : { 1, 4 })
    {
        auto* section = sectionChild (*applied, index);
        if (section == nullptr)
            return {};
        section->setAttribute ("frozen", 1);
        section->setAttribute ("selfLufs", -30.0);
        section->setAttribute ("partnerLufs", -24.0);
        section->setAttribute ("gainDb", 6.0);
        section->setAttribute ("linkGroup", 2);
        section->setAttribute ("selfHistory", doubleBlob (57, 0.001));
        section->setAttribute ("partnerHistory", doubleBlob (57, 0.004));
        auto* range = section->getChildByName ("excludedRanges")->createNewChildElement ("range");
        range->setAttribute ("start", 0.3);
        range->setAttribute ("end", 0.4);
    }
    sectionChild (*applied, 4)->setAttribute ("locked", 1);

    if (auto* slotA = applied->getChildByName ("abSlotA"))
        slotA->setAttribute ("sectionIdx", 5);

    return throughFreshInstance (chunkBytes (*xml));
}

// Loads the bytes into a fresh instance as a DAW opening a project does (component, then
// controller), plays 8 blocks and checks what comes out and what the instance saves next.
::testing::AssertionResult loadsSafely (const Bytes& bytes, const Signal& input)
{
    const auto plugin = createPlugin();
    if (plugin == nullptr)
        return ::testing::AssertionFailure() << "no instance";

    plugin->loadState (bytes);

    if (plugin->prepare (sampleRate, blockSize, 2) != Steinberg::kResultOk)
        return ::testing::AssertionFailure() << "the instance no longer prepares";

    const auto rendered = render (*plugin, input, blockSize);
    if (rendered.result != Steinberg::kResultOk)
        return ::testing::AssertionFailure() << "a process call failed";

    const auto ceiling = juce::Decibels::decibelsToGain (24.0f);
    for (size_t c = 0; c < rendered.output.size(); ++c)
        for (size_t i = 0; i < rendered.output[c].size(); ++i)
            if (const auto sample = rendered.output[c][i]; ! (std::abs (sample) < ceiling))
                return ::testing::AssertionFailure() << "sample " << i << " of channel " << c << " is " << sample;

    plugin->stop();
    const auto saved = plugin->saveState();
    if (saved.empty())
        return ::testing::AssertionFailure() << "the instance saves nothing";

    if (throughFreshInstance (saved) != saved)
        return ::testing::AssertionFailure() << "what the instance saves loads back differently";

    return ::testing::AssertionSuccess();
}
} // namespace

// Seeded runs over a fresh and a learned chunk. A crash ends the process: run the test again
// with OSTREVAN_CHUNK_VERBOSE=1 to see the case it died on; OSTREVAN_CHUNK_CASES changes the
// count.
TEST (ChunkDamage, DamagedChunksLoadSafelyThroughTheHostInterfaces)
{
    // The client sets the framework up with its first instance and tears it down with its last;
    // one instance kept open spares every case that round trip, as a DAW's other tracks do.
    const auto keeper = createPlugin();
    const auto fresh = throughFreshInstance ({});
    const auto learned = learnedChunk();
    ASSERT_TRUE (chunkfuzz::Layout (fresh).hasTrailer) << "the client no longer writes its trailer";
    ASSERT_TRUE (chunkfuzz::Layout (learned).hasTrailer);
    ASSERT_GT (learned.size(), fresh.size());

    const auto input = quietSine();
    chunkfuzz::forEachCase (fresh, learned, chunkfuzz::caseCount (10000), [&] (const Bytes& bytes, const std::string& label)
    {
        const auto result = loadsSafely (bytes, input);
        EXPECT_TRUE (result) << label;
        return (bool) result;
    });
}

// Damage the runs above found, each once at a crash, kept as named cases.
TEST (ChunkDamage, TrailersThatDoNotFitAreNotFollowed)
{
    const auto fresh = throughFreshInstance ({});
    const chunkfuzz::Layout layout (fresh);
    ASSERT_TRUE (layout.hasTrailer);

    const auto privateLength = (uint64_t) (layout.lengthStart - layout.privateStart);

    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> damage;
    };

    const Case cases[] = {
        { "a high byte of the length set", [&] (Bytes& b) { b[layout.lengthStart + 4] = 0xff; } },
        { "the length one more than there is room for",
          [&] (Bytes& b) { chunkfuzz::setTrailerLength (b, layout, layout.lengthStart - 8 + 1); } },
        { "the length reaching into the zero bytes",
          [&] (Bytes& b) { chunkfuzz::setTrailerLength (b, layout, layout.lengthStart - 4); } },
        { "the length the whole chunk", [&] (Bytes& b) { chunkfuzz::setTrailerLength (b, layout, b.size()); } },
        { "the largest length", [&] (Bytes& b) { chunkfuzz::setTrailerLength (b, layout, ~(uint64_t) 0); } },
        { "a length that wraps to a small one",
          [&] (Bytes& b) { chunkfuzz::setTrailerLength (b, layout, privateLength - (uint64_t) b.size()); } },
        { "only the length and the marker",
          [&] (Bytes& b) { b.erase (b.begin(), b.begin() + (std::ptrdiff_t) layout.lengthStart); } },
        { "private data that counts a billion properties",
          [&] (Bytes& b)
          {
              // Type "a", then a property count of 0x40000000 in the framework's compressed form.
              const uint8_t tree[] = { 'a', 0, 4, 0, 0, 0, 0x40 };
              b.erase (b.begin() + (std::ptrdiff_t) layout.privateStart, b.begin() + (std::ptrdiff_t) layout.lengthStart);
              b.insert (b.begin() + (std::ptrdiff_t) layout.privateStart, std::begin (tree), std::end (tree));
              chunkfuzz::setTrailerLength (b, chunkfuzz::Layout (b), sizeof (tree));
          } },
        { "private data that asks for two billion children",
          [&] (Bytes& b)
          {
              const uint8_t tree[] = { 'a', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
              b.erase (b.begin() + (std::ptrdiff_t) layout.privateStart, b.begin() + (std::ptrdiff_t) layout.lengthStart);
              b.insert (b.begin() + (std::ptrdiff_t) layout.privateStart, std::begin (tree), std::end (tree));
              chunkfuzz::setTrailerLength (b, chunkfuzz::Layout (b), sizeof (tree));
          } },
    };

    const auto input = quietSine();
    for (const auto& c : cases)
    {
        auto bytes = fresh;
        c.damage (bytes);
        EXPECT_TRUE (loadsSafely (bytes, input)) << c.name;
    }
}

// A good chunk still hands its private data over: the client's bypass survives a reload.
TEST (ChunkDamage, AGoodTrailerStillCarriesTheBypass)
{
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto bypass = plugin->findParameter ("Bypass");
    ASSERT_TRUE (bypass.has_value());

    ASSERT_EQ (plugin->prepare (sampleRate, blockSize, 2), Steinberg::kResultOk);
    const auto input = quietSine();
    render (*plugin, input, blockSize, [&bypass] (int start, int, ParameterChanges& changes)
            {
                if (start == 0)
                    changes.add (*bypass, 0, 1.0);
            });
    plugin->stop();

    const auto restored = createPlugin();
    ASSERT_NE (restored, nullptr);
    restored->loadState (plugin->saveState());
    EXPECT_EQ (restored->controller().getParamNormalized (*bypass), 1.0);
}
} // namespace trw::host
