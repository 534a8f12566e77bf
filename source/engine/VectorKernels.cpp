#include "VectorKernels.h"

#include <xsimd/xsimd.hpp>

#include <array>
#include <type_traits>

namespace tessavore::engine
{
namespace
{
/** The tables this processor can run, the best first. They live in plain storage that is never
    destroyed: a host may still be processing while its process exits and runs the libraries'
    static destructors (Ardour 7's Lua session tool ends a script with exit() while its engine
    thread runs), and a destroyed table would then be called through. */
struct AvailableKernels
{
    std::array<VectorKernels, 2> tables {};
    int count = 0;

    void add (const VectorKernels& kernels) noexcept { tables[static_cast<size_t> (count++)] = kernels; }
};

static_assert (std::is_trivially_destructible_v<AvailableKernels>);

AvailableKernels detectAvailableKernels() noexcept
{
    AvailableKernels available;

#if defined(__x86_64__) || defined(_M_X64)
    if (xsimd::available_architectures().fma3_avx2)
        available.add (vectorKernelsAvx2());

    available.add (vectorKernelsSse2());
#elif defined(__aarch64__) || defined(_M_ARM64)
    available.add (vectorKernelsNeon());
#else
#error "No vector kernels for this processor"
#endif

    return available;
}

const AvailableKernels& availableKernels() noexcept
{
    static const auto available = detectAvailableKernels();
    return available;
}
} // namespace

const VectorKernels& vectorKernels() noexcept { return availableKernels().tables.front(); }
int numAvailableVectorKernels() noexcept { return availableKernels().count; }
const VectorKernels& availableVectorKernels (int index) noexcept { return availableKernels().tables[static_cast<size_t> (index)]; }
} // namespace tessavore::engine
