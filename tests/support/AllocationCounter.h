#pragma once

// Counts every allocation of the program, and of the libraries and bundles it loads, while
// `counting` is set on the allocating thread. Include it in exactly one source file of a program:
// it replaces the C allocator, or under a sanitizer installs the sanitizer's allocation hooks.

#include <atomic>
#include <cstddef>
#include <cstdlib> // the C library's declarations first, which the replacements below then match

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSAVORE_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSAVORE_SANITIZER_ALLOCATOR 1
#endif

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Only the armed thread's allocations count: other threads (a message thread) may allocate.
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> deallocations { 0 };

/** Counts this thread's allocations while it lives. */
struct CountingScope
{
    CountingScope() { counting = true; }
    ~CountingScope() { counting = false; }
    CountingScope (const CountingScope&) = delete;
    CountingScope& operator= (const CountingScope&) = delete;
};

void noteAllocation()
{
    if (counting)
        ++allocations;
}

void noteDeallocation()
{
    if (counting)
        ++deallocations;
}
} // namespace

#if TESSAVORE_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>

// A sanitizer's allocator serves every allocation function, some from inside its own runtime
// (strdup, realpath and the like), so a replaced malloc would send those to the wrong free. Its
// hooks see every allocation and release, C and C++ alike.
namespace
{
void countAllocation (const volatile void*, size_t) { noteAllocation(); }
void countDeallocation (const volatile void*) { noteDeallocation(); }

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, countDeallocation);
} // namespace
#else
// The C allocator, replaced in the executable (which exports it to what it loads).
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

extern "C" void free (void* pointer)
{
    if (pointer != nullptr)
        noteDeallocation();

    __libc_free (pointer);
}
#endif
