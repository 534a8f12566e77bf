#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/** libFuzzer calls this once for every input. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** libFuzzer calls this once before the first input, where a target defines it. */
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace tessavore::fuzz
{
/** A broken promise of the code under test: named on stderr, then an abort that libFuzzer
    reports as a crash and saves the input for. */
inline void require (bool condition, const char* what)
{
    if (condition)
        return;

    std::fprintf (stderr, "\nfuzz target: %s\n", what);
    std::fflush (stderr);
    std::abort();
}
} // namespace tessavore::fuzz
