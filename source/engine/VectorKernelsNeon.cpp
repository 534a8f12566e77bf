// arm64: NEON is part of the baseline.
#include "VectorKernelsImpl.h"

namespace tessavore::engine
{
VectorKernels vectorKernelsNeon() { return Kernels<xsimd::neon64, xsimd::neon64, true>::table ("NEON"); }
} // namespace tessavore::engine
