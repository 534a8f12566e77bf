// processBlock must never allocate: every allocation in this program is counted, through both
// the C++ operators and the C allocator, while the counter is armed on the calling thread.

#include "AllocationCounter.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// The C++ operators go straight to the C library, counted (a sanitizer's hooks see them anyway).
#if ! TESSAVORE_SANITIZER_ALLOCATOR
void* operator new (size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (auto* p = __libc_memalign (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void operator delete (void* p) noexcept
{
    if (p != nullptr)
        noteDeallocation();
    __libc_free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, size_t) noexcept { operator delete (p); }
void operator delete (void* p, std::align_val_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { operator delete (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { operator delete (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { operator delete (p); }
#endif

namespace
{
TEST (RealtimeSafety, CounterSeesAllocations)
{
    allocations = 0;
    {
        const CountingScope scope;
        // Through volatile pointers: the optimiser may drop an allocation whose memory nobody
        // uses, and the count would then depend on the optimisation level.
        const std::unique_ptr<int> viaNew (new int (3));
        [[maybe_unused]] void* volatile keptNew = viaNew.get();
        void* volatile viaMalloc = std::malloc (16);
        std::free (viaMalloc);
    }
    EXPECT_EQ (allocations.load(), 2);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    EngineRig rig (2, 48000.0, 4096);
    auto& processor = rig.processor;
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    juce::Random random (11);

    const auto fill = [&] (int n)
    {
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < n; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    };

    const auto process = [&] (int n)
    {
        fill (n);
        const CountingScope scope;
        processor.processBlock (buffer, midi);
    };

    allocations = 0;
    deallocations = 0;

    rig.prepare (2, 48000.0, 4096);
    process (512); // first block after prepare

    for (int block = 0; block < 400; ++block)
    {
        if (block % 25 == 0)
        {
            rig.setPlain ("frequency", 50.0f + 40.0f * static_cast<float> (block));
            rig.setPlain ("q", 0.5f + 0.02f * static_cast<float> (block));
            rig.setPlain ("parallelAmount", static_cast<float> (block % 100));
            rig.setPlain ("saturation", static_cast<float> ((block * 7) % 100));
        }

        process (block % 7 == 0 ? 0 : 1 + (block * 37) % 4096);
    }

    // A poisoned block takes the reset path.
    fill (256);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    {
        const CountingScope scope;
        processor.processBlock (buffer, midi);
    }

    rig.prepare (1, 96000.0, 2048);
    buffer.setSize (1, 2048);
    for (int block = 0; block < 200; ++block)
        process (1 + (block * 53) % 2048);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (deallocations.load(), 0);
}
} // namespace
