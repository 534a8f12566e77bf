#include "VectorKernels.h"

#include <xsimd/xsimd.hpp>

#include <vector>

namespace tessavore::engine
{
namespace
{
std::vector<VectorKernels> detectAvailableKernels()
{
    std::vector<VectorKernels> tables;

#if defined(__x86_64__) || defined(_M_X64)
    if (xsimd::available_architectures().fma3_avx2)
        tables.push_back (vectorKernelsAvx2());

    tables.push_back (vectorKernelsSse2());
#elif defined(__aarch64__) || defined(_M_ARM64)
    tables.push_back (vectorKernelsNeon());
#else
#error "No vector kernels for this processor"
#endif

    return tables;
}

const std::vector<VectorKernels>& availableKernels()
{
    static const auto tables = detectAvailableKernels();
    return tables;
}
} // namespace

const VectorKernels& vectorKernels() noexcept { return availableKernels().front(); }
int numAvailableVectorKernels() noexcept { return static_cast<int> (availableKernels().size()); }
const VectorKernels& availableVectorKernels (int index) noexcept { return availableKernels()[static_cast<size_t> (index)]; }
} // namespace tessavore::engine
