#pragma once

#include <cstdint>

// Counts the heap allocations the calling thread makes while a CountedAllocations lives: this
// test binary replaces the global operator new, so every new of the plug-in, the framework and
// the standard library goes through the count.
namespace testrig
{
class CountedAllocations
{
public:
    CountedAllocations();
    ~CountedAllocations();

    int64_t count() const;

private:
    int64_t start;
};
} // namespace testrig
