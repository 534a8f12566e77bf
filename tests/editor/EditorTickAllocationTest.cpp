// The refresh tick runs thirty times a second for as long as the window is open; it must not
// touch the heap. This program replaces the global allocation functions to count the calls
// made on the test's own thread, so it is a program of its own.

#include "EditorTestSupport.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    const auto align = static_cast<std::size_t> (alignment);

    if (auto* memory = std::aligned_alloc (align, (size + align - 1) / align * align))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }

void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }

// clang leaves sized deallocation off, so <new> does not declare these there; libraries built
// with it (GoogleTest) still call them, and they must free what the operators above allocated.
#if ! __cpp_sized_deallocation
void operator delete (void* memory, std::size_t) noexcept;
void operator delete[] (void* memory, std::size_t) noexcept;
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept;
#endif
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }

namespace
{
using namespace tessavore::test;

int allocationsDuring (const std::function<void()>& action)
{
    allocationCount = 0;
    countingAllocations = true;
    action();
    countingAllocations = false;
    return allocationCount;
}

TEST (EditorTickAllocation, CounterSeesAllocations)
{
    // Guards the test below against a counter that never counts.
    EXPECT_GE (allocationsDuring ([]
                                  { juce::String text ("a string long enough to need the heap"); }),
               1);
}

TEST (EditorTickAllocation, TickAllocatesNothing)
{
    // Headless, the tick's repaint request goes as far as the editor itself: there is no
    // window to pass it to. Everything the editor does on a tick is counted.
    OpenEditor open;
    open.editor.setVisible (true);

    // Values moving in both directions, as while audio plays.
    tessavore::engine::AnalysisMeters start;
    start.gainReductionDb = -50.0f;
    start.detectorDb = 10.0f;
    Inspector::meterPanel (open.editor).setDisplayedMeters (start);

    const std::function<void()> tenTicks = [&open]
    {
        for (int tick = 0; tick < 10; ++tick)
            Inspector::tick (open.editor);
    };

    EXPECT_EQ (allocationsDuring (tenTicks), 0);
    EXPECT_NE (Inspector::meterPanel (open.editor).getDisplayedMeters().gainReductionDb, -50.0f);
}
} // namespace
