// The x86-64 baseline: every 64-bit x86 processor has SSE2.
#include "VectorKernelsImpl.h"

namespace tessavore::engine
{
VectorKernels vectorKernelsSse2() { return Kernels<xsimd::sse2, xsimd::sse2, false>::table ("SSE2"); }
} // namespace tessavore::engine
