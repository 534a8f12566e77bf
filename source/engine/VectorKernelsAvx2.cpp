// Compiled with AVX2 and FMA enabled; only ever called after the processor said it has both.
#include "VectorKernelsImpl.h"

namespace tessavore::engine
{
VectorKernels vectorKernelsAvx2() { return Kernels<xsimd::fma3<xsimd::avx2>, xsimd::sse4_2, true>::table ("AVX2+FMA"); }
} // namespace tessavore::engine
