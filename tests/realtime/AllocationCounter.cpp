/*
 * Replaces the global operator new and delete so that heap allocations made on a thread while a
 * CountedAllocations object lives there are counted. Every new form goes through allocate or
 * allocateAligned, which bump a per-thread counter only while the nesting depth is positive.
 * CountedAllocations records the counter at construction and raises the depth; count reports
 * allocations made since then.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Depth tracks live CountedAllocations objects on this thread, so nested scopes keep counting
// until the outermost one ends.
thread_local int countingDepth = 0;
thread_local int64_t allocations = 0;

void* allocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;

    // Zero-size requests become one byte so each new still returns a usable non-null pointer.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingDepth > 0)
        ++allocations;

    const auto align = (std::size_t) alignment;
    // aligned_alloc wants a size that is a multiple of the alignment: size 10 with alignment 16
    // rounds to 16.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (auto* memory = std::aligned_alloc (align, rounded))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // A failed allocation is still counted, because allocate increments before calling malloc.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// Both malloc and aligned_alloc memory is released with free, so the size and alignment arguments
// are ignored.
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }

namespace testrig
{
CountedAllocations::CountedAllocations() : start (allocations) { ++countingDepth; }
CountedAllocations::~CountedAllocations() { --countingDepth; }
// The counter is thread_local, so this reflects only allocations on the calling thread.
int64_t CountedAllocations::count() const { return allocations - start; }
} // namespace testrig
