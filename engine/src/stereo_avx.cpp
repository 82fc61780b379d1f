// SPDX-License-Identifier: MIT
// The packed stereo loop in the AVX encoding. The only translation unit
// compiled with AVX enabled; every function it defines lives in kresl5::avx,
// so nothing compiled here is shared with code that runs on processors
// without it.
#include "avx.h"

#if defined(KRESL5_AVX_PATH)

#define KRESL5_SIMD_NAMESPACE avx
#include "packed.h"

namespace kresl5::avx {

bool available() {
    // The compiler's feature test also requires that the system saves the
    // vector registers.
    __builtin_cpu_init(); // this may run before the library's own constructors
    return __builtin_cpu_supports("avx");
}

void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<float>& io,
                  int32_t frames) {
    processStereo(state, block, io, frames, part);
}

void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<double>& io,
                  int32_t frames) {
    processStereo(state, block, io, frames, part);
}

} // namespace kresl5::avx

#endif
