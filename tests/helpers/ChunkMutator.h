#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// Damaged copies of a state chunk as a host may hand them back: bytes flipped anywhere at several
// rates, flips aimed at the client's trailer (its private data, its length and its marker) and at
// the wrapper's header, cuts in every region, spans lost or repeated, and plain random bytes.
// Seeded, so case N of a run is case N of every run on the same chunk.
namespace chunkfuzz
{
using Bytes = std::vector<uint8_t>;

struct Mutation
{
    std::string name;
    Bytes bytes;
};

inline constexpr const char* trailerMarker = "JUCEPrivateData";

// Where the parts of a chunk the client wrote lie; without a trailer the whole chunk is text.
struct Layout
{
    size_t textEnd = 0;        // the processor's bytes: header and document
    size_t privateStart = 0;   // after the 8 zero bytes
    size_t lengthStart = 0;    // the 64-bit length of the private data
    size_t markerStart = 0;
    bool hasTrailer = false;

    explicit Layout (const Bytes& chunk)
    {
        const auto markerBytes = std::strlen (trailerMarker);
        textEnd = chunk.size();

        if (chunk.size() < markerBytes + 16
            || std::memcmp (chunk.data() + chunk.size() - markerBytes, trailerMarker, markerBytes) != 0)
            return;

        markerStart = chunk.size() - markerBytes;
        lengthStart = markerStart - 8;

        uint64_t length = 0;
        for (int i = 8; --i >= 0;)
            length = (length << 8) | chunk[lengthStart + (size_t) i];

        if (length > lengthStart - 8)
            return;

        privateStart = lengthStart - (size_t) length;
        textEnd = privateStart - 8;
        hasTrailer = true;
    }
};

// Fixes the trailer's length to a value, little-endian, as the client stores it.
inline void setTrailerLength (Bytes& chunk, const Layout& layout, uint64_t length)
{
    for (size_t i = 0; i < 8; ++i)
        chunk[layout.lengthStart + i] = (uint8_t) (length >> (8 * i));
}

class Mutator
{
public:
    Mutator (Bytes originalChunk, uint32_t seed) : original (std::move (originalChunk)), layout (original), random (seed) {}

    static constexpr int numKinds = 12;

    Mutation next()
    {
        auto bytes = original;
        const auto size = bytes.size();
        const auto kind = counter++ % numKinds;

        switch (kind)
        {
            case 0:  return flipAt (std::move (bytes), 0, size, 1, "one byte anywhere");
            case 1:  return flipAt (std::move (bytes), 0, size, 1 + (int) below (8), "a few bytes anywhere");
            case 2:  return flipAt (std::move (bytes), 0, size, 1 + (int) (size / 1000), "one byte in 1000");
            case 3:  return flipAt (std::move (bytes), 0, size, 1 + (int) (size / 50), "one byte in 50");
            case 4:  return flipAt (std::move (bytes), layout.lengthStart, layout.markerStart, 1, "the trailer's length");
            case 5:  return trailerLength (std::move (bytes));
            case 6:  return flipAt (std::move (bytes), layout.markerStart, size, 1, "the trailer's marker");
            case 7:  return flipAt (std::move (bytes), layout.textEnd, layout.lengthStart, 1 + (int) below (3), "the private data");
            case 8:  return header (std::move (bytes));
            case 9:  return truncate (std::move (bytes));
            case 10: return span (std::move (bytes));
            default: return randomBytes();
        }
    }

private:
    uint64_t below (uint64_t limit) { return limit == 0 ? 0 : std::uniform_int_distribution<uint64_t> (0, limit - 1) (random); }
    uint8_t anyByte() { return (uint8_t) below (256); }

    // Without a trailer (or with an empty range) the aimed kinds damage any byte instead.
    Mutation flipAt (Bytes bytes, size_t from, size_t to, int count, const std::string& what)
    {
        if (! layout.hasTrailer || from >= to)
            from = 0, to = bytes.size();

        std::string where;
        for (int i = 0; i < count && ! bytes.empty(); ++i)
        {
            const auto at = from + (size_t) below (to - from);
            const auto old = bytes[at];
            bytes[at] = (uint8_t) (old ^ (1 + below (255)));
            if (i < 3)
                where += " @" + std::to_string (at);
        }

        return { what + ":" + where, std::move (bytes) };
    }

    Mutation trailerLength (Bytes bytes)
    {
        if (! layout.hasTrailer)
            return flipAt (std::move (bytes), 0, 0, 1, "one byte anywhere");

        static constexpr uint64_t lengths[] = { 0, 1, 7, 8, 0x7fffffff, 0x80000000, 0xffffffff, 0x100000000,
                                                0x7fffffffffffffff, 0x8000000000000000, 0xffffffffffffffff };
        const auto pick = below (std::size (lengths) + 4);

        uint64_t length = 0;
        if (pick < std::size (lengths))
            length = lengths[pick];
        else if (pick == std::size (lengths))
            length = layout.lengthStart;             // the whole chunk before the length
        else if (pick == std::size (lengths) + 1)
            length = layout.lengthStart - 7;         // leaves no room for the zero bytes
        else
            length = ((uint64_t) anyByte() << (8 * below (8))) | (layout.lengthStart - layout.privateStart);

        setTrailerLength (bytes, layout, length);
        return { "trailer length " + std::to_string (length), std::move (bytes) };
    }

    // The wrapper's magic and its 32-bit text length.
    Mutation header (Bytes bytes)
    {
        if (bytes.size() < 8)
            return flipAt (std::move (bytes), 0, 0, 1, "one byte anywhere");

        static constexpr uint32_t lengths[] = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff };
        const auto pick = below (std::size (lengths) + 2);

        if (pick == std::size (lengths) + 1)
        {
            bytes[below (4)] ^= (uint8_t) (1 + below (255));
            return { "the wrapper's magic", std::move (bytes) };
        }

        const auto length = pick < std::size (lengths) ? lengths[pick] : (uint32_t) random();
        for (size_t i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (length >> (8 * i));
        return { "the wrapper's length " + std::to_string (length), std::move (bytes) };
    }

    // A cut in each region in turn: the header, the document, the zero bytes, the private data,
    // the length and the marker.
    Mutation truncate (Bytes bytes)
    {
        const size_t bounds[] = { 0, std::min<size_t> (8, layout.textEnd), layout.textEnd,
                                  layout.hasTrailer ? layout.privateStart : layout.textEnd,
                                  layout.hasTrailer ? layout.lengthStart : layout.textEnd,
                                  layout.hasTrailer ? layout.markerStart : layout.textEnd, bytes.size() };
        const auto region = (size_t) (truncations++ % 6);
        const auto from = bounds[region], to = std::max (bounds[region + 1], from + 1);
        const auto cut = std::min (bytes.size(), from + (size_t) below (to - from));

        bytes.resize (cut);
        return { "cut to " + std::to_string (cut) + " bytes", std::move (bytes) };
    }

    // A span lost, repeated or overwritten, as a damaged copy or a bad sector leaves it.
    Mutation span (Bytes bytes)
    {
        const auto start = (size_t) below (bytes.size());
        const auto length = std::min<size_t> (bytes.size() - start, 1 + (size_t) below (64));
        const auto how = below (3);

        if (how == 0)
            bytes.erase (bytes.begin() + (std::ptrdiff_t) start, bytes.begin() + (std::ptrdiff_t) (start + length));
        else if (how == 1)
        {
            const Bytes copy (bytes.begin() + (std::ptrdiff_t) start, bytes.begin() + (std::ptrdiff_t) (start + length));
            bytes.insert (bytes.begin() + (std::ptrdiff_t) start, copy.begin(), copy.end());
        }
        else
            std::fill (bytes.begin() + (std::ptrdiff_t) start, bytes.begin() + (std::ptrdiff_t) (start + length), anyByte());

        static const char* const hows[] = { "lost", "repeated", "overwritten" };
        return { std::to_string (length) + " bytes at " + std::to_string (start) + " " + hows[how], std::move (bytes) };
    }

    // Random bytes of any length, bare, behind the wrapper's magic, or before a trailer that fits.
    Mutation randomBytes()
    {
        Bytes bytes ((size_t) below (2 * original.size() + 64));
        for (auto& b : bytes)
            b = anyByte();

        const auto how = below (3);
        if (how == 1 && bytes.size() >= 8)
            std::memcpy (bytes.data(), "VC2!", 4);

        if (how == 2)
        {
            const auto privateLength = (uint64_t) below (bytes.size() + 1);
            const auto at = bytes.size() - (size_t) privateLength;
            bytes.insert (bytes.begin() + (std::ptrdiff_t) at, 8, 0);
            for (size_t i = 0; i < 8; ++i)
                bytes.push_back ((uint8_t) (privateLength >> (8 * i)));
            bytes.insert (bytes.end(), trailerMarker, trailerMarker + std::strlen (trailerMarker));
        }

        static const char* const hows[] = { "", " behind the magic", " before a trailer" };
        return { std::to_string (bytes.size()) + " random bytes" + hows[how], std::move (bytes) };
    }

    Bytes original;
    Layout layout;
    std::mt19937 random;
    uint64_t counter = 0, truncations = 0;
};

// The run the host and the in-process tests make alike: half the cases damage each chunk, each
// chunk with its own seed, until ten have failed. `check` takes the damaged bytes and a label that
// finds the case again, and says whether the case passed. OSTREVAN_CHUNK_VERBOSE=1 names each case
// before it runs, for a crash that ends the process.
template <typename Check>
void forEachCase (const Bytes& fresh, const Bytes& learned, int count, Check&& check)
{
    const bool verbose = std::getenv ("OSTREVAN_CHUNK_VERBOSE") != nullptr;
    int failures = 0;

    for (const auto& [name, original, seed] : { std::tuple { "fresh", &fresh, 0x5eed0001u },
                                                std::tuple { "learned", &learned, 0x5eed0002u } })
    {
        Mutator mutator (*original, seed);

        for (int i = 0; i < count / 2 && failures < 10; ++i)
        {
            const auto mutation = mutator.next();
            const auto label = std::string (name) + " chunk, case " + std::to_string (i) + " (" + mutation.name + ")";
            if (verbose)
                std::cerr << label << std::endl;

            failures += check (mutation.bytes, label) ? 0 : 1;
        }
    }
}

// How many cases a run tries: the given count, or OSTREVAN_CHUNK_CASES when set.
inline int caseCount (int fallback)
{
    if (const auto* text = std::getenv ("OSTREVAN_CHUNK_CASES"))
        if (const auto value = std::atoi (text); value > 0)
            return value;
    return fallback;
}
} // namespace chunkfuzz
