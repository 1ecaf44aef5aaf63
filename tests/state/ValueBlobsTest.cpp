/*
 * Tests the codecs that store double vectors, analysis frames and custom RMS frames as text, and
 * excluded ranges as child nodes of a value tree. Blob text uses the framework's "byte count,
 * point, base64" form. The helpers decode and encode through juce::MemoryBlock and build the
 * expected bytes by hand in little-endian order, so the tests compare exact bytes and not only
 * round trips. One shared table of malformed texts runs against every reader, which must return
 * empty or null for each entry. Each reader's test adds the lengths that fit another record but
 * not its own. The last tests pass ranges and blobs through XML, where they travel as children and
 * attributes.
 */
#include "plugin/ValueBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using trw::AnalysisFrame;
using trw::CustomRmsFrame;

namespace
{
// Used where a value must either survive bit for bit or be refused by a reader.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Bytes = std::vector<uint8_t>;
using Ranges = std::vector<ExcludedRange>;

// Reads the framework's "size.data" form through MemoryBlock. A refused text becomes a test
// failure that names the text, while the bytes the block holds are still returned.
Bytes decoded (const juce::String& text)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (text)) << text;
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// Builds text in the same form the writers produce, so tests can forge blobs from any bytes they
// choose.
juce::String encoded (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

// Puts the lowest byte first and emits exactly width bytes. For example, 4800 (0x12C0) at width 4
// gives c0 12 00 00, and higher bits beyond the width are dropped.
Bytes littleEndian (uint64_t v, int width)
{
    Bytes out;
    for (int i = 0; i < width; ++i)
        out.push_back ((uint8_t) (v >> (8 * i)));
    return out;
}

Bytes doubleBytes (double value)
{
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return littleEndian (bits, 8);
}

// Concatenates two byte strings; a is taken by value, so the result is a new vector.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes zeros (size_t n)
{
    return Bytes (n, 0);
}

// Bitwise, so that NaN payloads and -0 count as kept.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

// Wraps frames in the shared pointer to a const vector that the frame writers take.
std::shared_ptr<const std::vector<AnalysisFrame>> analysisFrames (std::vector<AnalysisFrame> frames)
{
    return std::make_shared<const std::vector<AnalysisFrame>> (std::move (frames));
}

std::shared_ptr<const std::vector<CustomRmsFrame>> customFrames (std::vector<CustomRmsFrame> frames)
{
    return std::make_shared<const std::vector<CustomRmsFrame>> (std::move (frames));
}

// Texts no blob reader may take, with the reason each one is refused.
struct BadText
{
    // Shown through SCOPED_TRACE, so a failing case names itself.
    const char* name;
    // A var rather than a string, so void, integer and double values can be fed to the readers
    // too.
    juce::var value;
};

std::vector<BadText> malformedTexts()
{
    // A valid 24-byte blob. It is the base for two cases: one with its count replaced by 48, and
    // one with data appended past its count.
    const auto valid24 = encoded (zeros (24));

    // The entries common to all three readers. Each reader's test appends the lengths that are
    // wrong only for its own record size.
    return {
        { "empty text", juce::String() },
        { "void value", juce::var() },
        { "no point", "abcdef" },
        { "nothing before the point", ".........v+C" },
        { "count not decimal", "abc.xyz" },
        { "count with a sign", "+8.........v+C" },
        // The framework's decoder would throw std::bad_alloc on this one.
        { "negative count", "-8.........v+C" },
        // ... and try to allocate gigabytes on this one.
        { "huge count", "2000000000.A" },
        { "count beyond 32 bits", "99999999999.A" },
        { "count larger than the data", "48" + valid24.fromFirstOccurrenceOf (".", true, false) },
        { "data longer than the count", valid24 + "AAAA" },
        { "character outside the alphabet", "8.........v!C" },
        { "white space in the data", "8.... ....v+C" },
        { "zero bytes", "0." },
        { "an integer value", 24 },
        { "a double value", 1.5 },
    };
}

//==================================================================================================

TEST (ValueBlobs, DoubleVectorWritesRawLittleEndianDoubles)
{
    // Three doubles make 24 bytes, which is why the count prefix must be "24.".
    const auto text = writeDoubleVector ({ 1.0, 2.0, 3.0 });

    EXPECT_TRUE (text.startsWith ("24.")) << text;
    EXPECT_EQ (decoded (text), doubleBytes (1.0) + doubleBytes (2.0) + doubleBytes (3.0));
    // Pins the byte order: the exponent bytes of 1.0 come last.
    EXPECT_EQ (doubleBytes (1.0), (Bytes { 0, 0, 0, 0, 0, 0, 0xf0, 0x3f }));

    // The framework's own alphabet and bit order, not RFC 4648 ("AAAAAAAA8D8=").
    EXPECT_EQ (writeDoubleVector ({ 1.0 }), juce::String ("8.........v+C"));
    // No values give no text at all rather than "0.", which the malformed table lists as refused.
    EXPECT_EQ (writeDoubleVector ({}), juce::String());
}

TEST (ValueBlobs, DoubleVectorRoundTripKeepsEveryValueAsStored)
{
    // Covers -0, a subnormal, the largest double, NaN and both infinities, plus 5000 values (40000
    // bytes) for a long blob.
    const std::vector<std::vector<double>> cases {
        { 0.0 },
        { 1.0, 2.0, 3.0 },
        { -0.0, 1.0e-310, std::numeric_limits<double>::max(), -120.0 },
        { nan, inf, -inf, 0.5 },
        std::vector<double> (5000, 0.125),
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE ("case " + std::to_string (c));
        const auto text = writeDoubleVector (cases[c]);
        const auto back = readDoubleVector (text);

        // Asserted so that the indexing below stays in bounds.
        ASSERT_EQ (back.size(), cases[c].size());
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_TRUE (sameBits (back[i], cases[c][i])) << "value " << i;
    }
}

TEST (ValueBlobs, DoubleVectorRefusesMalformedText)
{
    auto cases = malformedTexts();
    // 20 and 7 bytes are not multiples of 8, so neither holds a whole number of doubles.
    cases.push_back ({ "20 bytes", encoded (zeros (20)) });
    cases.push_back ({ "7 bytes", encoded (zeros (7)) });

    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.name);
        EXPECT_TRUE (readDoubleVector (bad.value).empty());
    }
}

// Re-encoding through MemoryBlock checks that the reader accepts the framework's own output, not
// just its writer's.
TEST (ValueBlobs, DoubleVectorReadsAnyTextTheFrameworkWrites)
{
    // Lengths around every remainder of the 6-bit grouping.
    for (size_t n = 1; n <= 6; ++n)
    {
        SCOPED_TRACE ("values " + std::to_string (n));
        std::vector<double> values;
        for (size_t i = 0; i < n; ++i)
            values.push_back (-1.0 / (double) (i + 3));

        // n from 1 to 6 gives 8 to 48 bytes. For example, 8 bytes is 64 bits (64 mod 6 = 4), 16
        // bytes is 128 bits (mod 6 = 2) and 24 bytes is 192 bits (mod 6 = 0), so every bit
        // remainder occurs.
        EXPECT_EQ (readDoubleVector (encoded (decoded (writeDoubleVector (values)))), values);
    }
}

//==================================================================================================

TEST (ValueBlobs, AnalysisFrameIs36BytesWithCountAtTheEnd)
{
    // A record is the 8-byte sum, 24 zero bytes, then the 4-byte count, which makes 36 bytes.
    const auto text = writeAnalysisFrames (analysisFrames ({ { 0.5, 4800 } }));

    EXPECT_TRUE (text.startsWith ("36.")) << text;
    // 4800 is 0x12C0, stored low byte first.
    const Bytes count4800 { 0xc0, 0x12, 0x00, 0x00 };
    EXPECT_EQ (decoded (text), doubleBytes (0.5) + zeros (24) + count4800);

    const auto two = writeAnalysisFrames (analysisFrames ({ { 0.5, 4800 }, { -2.0, -1 } }));
    // -1 is stored in two's complement as four 0xff bytes; records follow each other with no gap.
    const Bytes countMinusOne { 0xff, 0xff, 0xff, 0xff };
    EXPECT_EQ (decoded (two), doubleBytes (0.5) + zeros (24) + count4800 + doubleBytes (-2.0) + zeros (24) + countMinusOne);
}

TEST (ValueBlobs, AnalysisFramesWriteNothingForNoFrames)
{
    // A null pointer and an empty vector both give empty text.
    EXPECT_EQ (writeAnalysisFrames (nullptr), juce::String());
    EXPECT_EQ (writeAnalysisFrames (analysisFrames ({})), juce::String());
}

TEST (ValueBlobs, AnalysisFramesRoundTripWithoutChecks)
{
    // The frames include NaN and -inf sums and the int32 extremes, which these frames keep
    // unchecked, unlike the custom frames.
    const std::vector<AnalysisFrame> frames { { 0.0, 0 }, { 1.5e-3, 4800 }, { nan, -7 }, { -inf, std::numeric_limits<int32_t>::max() },
                                              { 3.0, std::numeric_limits<int32_t>::min() } };

    const auto back = readAnalysisFrames (writeAnalysisFrames (analysisFrames (frames)));
    ASSERT_NE (back, nullptr);
    ASSERT_EQ (back->size(), frames.size());

    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE ("frame " + std::to_string (i));
        // Compared bitwise because one sum is NaN.
        EXPECT_TRUE (sameBits ((*back)[i].sum, frames[i].sum));
        EXPECT_EQ ((*back)[i].count, frames[i].count);
    }
}

TEST (ValueBlobs, AnalysisFramesIgnoreTheReservedBytes)
{
    // The 24 middle bytes are set to 1 through 24, so a reader that used them would change the
    // result.
    Bytes reserved;
    for (uint8_t i = 1; i <= 24; ++i)
        reserved.push_back (i);

    // 8 + 24 + 4 = 36 bytes, exactly one record.
    const auto back = readAnalysisFrames (encoded (doubleBytes (0.75) + reserved + littleEndian (960, 4)));
    ASSERT_NE (back, nullptr);
    ASSERT_EQ (back->size(), 1u);
    EXPECT_EQ ((*back)[0].sum, 0.75);
    EXPECT_EQ ((*back)[0].count, 960);
}

TEST (ValueBlobs, AnalysisFramesRefuseMalformedText)
{
    auto cases = malformedTexts();
    // 16 bytes is the frame's size in memory, 20 the Custom frame's record: neither fits.
    cases.push_back ({ "16 bytes", encoded (zeros (16)) });
    cases.push_back ({ "20 bytes", encoded (zeros (20)) });
    // One byte past a whole record must refuse the whole blob.
    cases.push_back ({ "one frame and a bit", encoded (zeros (37)) });

    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.name);
        EXPECT_EQ (readAnalysisFrames (bad.value), nullptr);
    }
}

//==================================================================================================

TEST (ValueBlobs, CustomRmsFrameIs20PackedBytes)
{
    // The custom record is packed: an 8-byte sum, a 4-byte count and an 8-byte generation, with no
    // padding.
    const auto text = writeCustomRmsFrames (customFrames ({ { 0.25, 4800, 0x0102030405060708 } }));

    EXPECT_TRUE (text.startsWith ("20.")) << text;
    const Bytes count4800 { 0xc0, 0x12, 0x00, 0x00 };
    // The generation 0x0102030405060708, low byte first.
    const Bytes generation { 8, 7, 6, 5, 4, 3, 2, 1 };
    EXPECT_EQ (decoded (text), doubleBytes (0.25) + count4800 + generation);

    EXPECT_EQ (writeCustomRmsFrames (nullptr), juce::String());
    EXPECT_EQ (writeCustomRmsFrames (customFrames ({})), juce::String());
}

TEST (ValueBlobs, CustomRmsFrameWriterStoresZeroForDamagedNumbers)
{
    // The frame to write, next to the sum and count the writer must store for it. The generation 9
    // is always stored as given.
    struct WriteCase
    {
        const char* name;
        CustomRmsFrame frame;
        double storedSum;
        int32_t storedCount;
    };

    // A NaN, infinite or negative sum is stored as 0.0, and a negative count as 0, each
    // independently of the other. Zero values pass through unchanged.
    const std::vector<WriteCase> cases {
        { "valid frame", { 2.5, 480, 9 }, 2.5, 480 },
        { "zero sum kept", { 0.0, 480, 9 }, 0.0, 480 },
        { "NaN sum", { nan, 480, 9 }, 0.0, 480 },
        { "infinite sum", { inf, 480, 9 }, 0.0, 480 },
        { "negative sum", { -1.0, 480, 9 }, 0.0, 480 },
        { "zero count", { 2.5, 0, 9 }, 2.5, 0 },
        { "negative count", { 2.5, -480, 9 }, 2.5, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = decoded (writeCustomRmsFrames (customFrames ({ c.frame })));
        // The expected bytes are built from the stored values plus generation 9, so a single
        // comparison checks all three fields.
        EXPECT_EQ (bytes, doubleBytes (c.storedSum) + littleEndian ((uint32_t) c.storedCount, 4) + littleEndian (9, 8));
    }
}

TEST (ValueBlobs, CustomRmsFramesRoundTrip)
{
    // Count 1 with sum 0.0 is the smallest frame the reader accepts. The generations include
    // negative and int64 extremes, which the reader leaves unchecked.
    const std::vector<CustomRmsFrame> frames { { 0.0, 1, 0 }, { 1.0e-9, 4800, -3 }, { 12.5, std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max() },
                                               { 0.5, 4410, std::numeric_limits<int64_t>::min() } };

    const auto back = readCustomRmsFrames (writeCustomRmsFrames (customFrames (frames)));
    ASSERT_NE (back, nullptr);
    ASSERT_EQ (back->size(), frames.size());

    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE ("frame " + std::to_string (i));
        // Compared with == because every sum here is finite.
        EXPECT_EQ ((*back)[i].sum, frames[i].sum);
        EXPECT_EQ ((*back)[i].count, frames[i].count);
        EXPECT_EQ ((*back)[i].generation, frames[i].generation);
    }
}

TEST (ValueBlobs, CustomRmsFramesRefuseTheWholeBlobForOneDamagedFrame)
{
    // A frame that passes every check: sum 1.0, count 4800, generation 2.
    const auto good = doubleBytes (1.0) + littleEndian (4800, 4) + littleEndian (2, 8);

    struct ReadCase
    {
        const char* name;
        double sum;
        int32_t count;
    };

    // Each case breaks exactly one of the reader's rules: the count must be positive, and the sum
    // finite and not below zero.
    const std::vector<ReadCase> cases {
        { "zero count", 1.0, 0 },
        { "negative count", 1.0, -1 },
        { "NaN sum", nan, 4800 },
        { "infinite sum", inf, 4800 },
        { "negative infinite sum", -inf, 4800 },
        { "negative sum", -1.0e-12, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The uint32 cast turns a negative count into its two's-complement bytes, for example -1
        // into ff ff ff ff.
        const auto bad = doubleBytes (c.sum) + littleEndian ((uint32_t) c.count, 4) + littleEndian (2, 8);
        EXPECT_EQ (readCustomRmsFrames (encoded (bad)), nullptr);
        // One bad frame between two good ones refuses the whole blob; the reader never returns
        // part of it.
        EXPECT_EQ (readCustomRmsFrames (encoded (good + bad + good)), nullptr);
    }

    // What the writer makes of a frame with no samples cannot be read back.
    EXPECT_EQ (readCustomRmsFrames (writeCustomRmsFrames (customFrames ({ { 1.0, 4800, 2 }, { 1.0, 0, 2 } }))), nullptr);
    // A negative zero is not negative.
    EXPECT_NE (readCustomRmsFrames (encoded (doubleBytes (-0.0) + littleEndian (1, 4) + littleEndian (2, 8))), nullptr);
}

TEST (ValueBlobs, CustomRmsFramesRefuseMalformedText)
{
    auto cases = malformedTexts();
    // 24 bytes is the frame's size in memory; 36 the K-weighted frame's record.
    cases.push_back ({ "24 bytes", encoded (Bytes (24, 1)) });
    cases.push_back ({ "36 bytes", encoded (Bytes (36, 1)) });

    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.name);
        EXPECT_EQ (readCustomRmsFrames (bad.value), nullptr);
    }
}

//==================================================================================================

juce::ValueTree rangeChild (const juce::var& start, const juce::var& end)
{
    // A void var leaves the property out, which lets the reader cases test missing keys.
    juce::ValueTree child ("range");
    if (! start.isVoid())
        child.setProperty ("start", start, nullptr);
    if (! end.isVoid())
        child.setProperty ("end", end, nullptr);
    return child;
}

TEST (ValueBlobs, RangeWriterNormalisesAndWidensToDouble)
{
    // Traced: {0.6,0.2} becomes {0.2,0.6}, the empty {0.8,0.8} is dropped, and after sorting
    // {0.1,0.3} overlaps {0.2,0.6}. They merge into {0.1,0.6}, leaving {0.7,0.9} as the second
    // range.
    const auto node = writeRanges ("excludedRanges", { { 0.6f, 0.2f }, { 0.1f, 0.3f }, { 0.8f, 0.8f }, { 0.7f, 0.9f } });

    EXPECT_EQ (node.getType(), juce::Identifier ("excludedRanges"));
    // The node itself carries no properties; the ranges live only in its children.
    EXPECT_EQ (node.getNumProperties(), 0);
    ASSERT_EQ (node.getNumChildren(), 2);

    const Ranges expected { { 0.1f, 0.6f }, { 0.7f, 0.9f } };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE ("child " + std::to_string (i));
        const auto child = node.getChild (i);
        EXPECT_EQ (child.getType(), juce::Identifier ("range"));
        EXPECT_EQ (child.getNumProperties(), 2);
        // The properties come in a fixed order, start before end, and are stored as doubles.
        EXPECT_EQ (child.getPropertyName (0), juce::Identifier ("start"));
        EXPECT_EQ (child.getPropertyName (1), juce::Identifier ("end"));
        EXPECT_TRUE (child.getProperty ("start").isDouble());
        // The writer widens floats to double, so comparing against the widened float is exact.
        EXPECT_EQ ((double) child.getProperty ("start"), (double) expected[(size_t) i].start);
        EXPECT_EQ ((double) child.getProperty ("end"), (double) expected[(size_t) i].end);
    }

    // An empty list still gives a node of the requested type.
    const auto empty = writeRanges ("instExcludedRanges", {});
    EXPECT_EQ (empty.getType(), juce::Identifier ("instExcludedRanges"));
    EXPECT_EQ (empty.getNumChildren(), 0);
}

TEST (ValueBlobs, RangeReaderDropsMalformedChildrenAndNormalises)
{
    struct ReadCase
    {
        const char* name;
        std::vector<juce::ValueTree> children;
        Ranges expected;
    };

    // More read traces: -0.5 clamps to 0 and 3.0 to 1. A bound of 1e300 is refused because it does
    // not fit a float. 0.30000000000000004 narrows to 0.3f. Touching ranges merge, and text
    // numbers are parsed.
    const std::vector<ReadCase> cases {
        { "no children", {}, {} },
        { "reversed and unsorted", { rangeChild (0.6, 0.2), rangeChild (0.1, 0.3) }, { { 0.1f, 0.6f } } },
        { "other type and missing end ignored",
          { rangeChild (0.1, 0.2), juce::ValueTree ("span").setProperty ("start", 0.4, nullptr).setProperty ("end", 0.5, nullptr),
            rangeChild (0.6, juce::var()), rangeChild (juce::var(), 0.95) },
          { { 0.1f, 0.2f } } },
        { "clamped to 0..1", { rangeChild (-0.5, 0.25), rangeChild (0.75, 3.0) }, { { 0.0f, 0.25f }, { 0.75f, 1.0f } } },
        { "empty and non-finite dropped", { rangeChild (0.5, 0.5), rangeChild (nan, 0.2), rangeChild (0.3, inf), rangeChild (0.7, 0.8) }, { { 0.7f, 0.8f } } },
        { "beyond the float range dropped", { rangeChild (0.5, 1.0e300), rangeChild (-1.0e300, 0.1) }, {} },
        { "touching ranges merge", { rangeChild (0.25, 0.5), rangeChild (0.5, 0.75) }, { { 0.25f, 0.75f } } },
        { "numbers as text", { rangeChild ("0.25", "0.5") }, { { 0.25f, 0.5f } } },
        { "narrowed to float", { rangeChild (0.1, 0.30000000000000004) }, { { 0.1f, 0.3f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree node ("excludedRanges");
        for (const auto& child : c.children)
            node.appendChild (child.createCopy(), nullptr);

        EXPECT_EQ (readRanges (node), c.expected);
    }

    // An invalid tree reads as no ranges.
    EXPECT_TRUE (readRanges (juce::ValueTree()).empty());
}

TEST (ValueBlobs, RangesRoundTripThroughXml)
{
    // 1/3 as a float checks that the value survives being written as XML text and parsed back
    // unchanged.
    const Ranges ranges { { 0.05f, 0.1f }, { 1.0f / 3.0f, 0.5f }, { 0.99f, 1.0f } };

    const auto xml = writeRanges ("excludedRanges", ranges).toXmlString();
    const auto node = juce::ValueTree::fromXml (xml);

    ASSERT_TRUE (node.isValid()) << xml;
    EXPECT_EQ (readRanges (node), ranges);
}

TEST (ValueBlobs, BlobsRoundTripThroughXml)
{
    // The state chunk carries every blob as an XML attribute.
    const std::vector<double> history { 1.0e-3, nan, -120.0 };
    const std::vector<AnalysisFrame> frames { { 0.5, 4800 } };
    const std::vector<CustomRmsFrame> custom { { 0.5, 4800, 3 } };

    juce::ValueTree section ("section");
    // Properties set this way become XML attributes when the tree is written out.
    section.setProperty ("selfHistory", writeDoubleVector (history), nullptr);
    section.setProperty ("selfFrames", writeAnalysisFrames (analysisFrames (frames)), nullptr);
    section.setProperty ("customSelfFrames", writeCustomRmsFrames (customFrames (custom)), nullptr);

    const auto back = juce::ValueTree::fromXml (section.toXmlString());
    ASSERT_TRUE (back.isValid());

    // The NaN in the history must survive the attribute text, so the values are compared bitwise.
    const auto historyBack = readDoubleVector (back.getProperty ("selfHistory"));
    ASSERT_EQ (historyBack.size(), history.size());
    for (size_t i = 0; i < history.size(); ++i)
        EXPECT_TRUE (sameBits (historyBack[i], history[i])) << "value " << i;

    const auto framesBack = readAnalysisFrames (back.getProperty ("selfFrames"));
    ASSERT_NE (framesBack, nullptr);
    ASSERT_EQ (framesBack->size(), 1u);
    EXPECT_EQ ((*framesBack)[0].count, 4800);

    const auto customBack = readCustomRmsFrames (back.getProperty ("customSelfFrames"));
    ASSERT_NE (customBack, nullptr);
    ASSERT_EQ (customBack->size(), 1u);
    EXPECT_EQ ((*customBack)[0].generation, 3);
}
} // namespace
