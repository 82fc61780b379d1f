// The scan-then-map stereo loop with 512-bit registers: four frames of both
// channels to a register. The only translation unit compiled with AVX-512
// enabled; everything it defines lives in kresl5::avx512, so nothing compiled
// here is shared with code that runs on processors without it. The chain's
// expressions are compiled without contraction as everywhere else.
#include "scanned.h"

#if defined(KRESL5_AVX512_PATH)

#include <immintrin.h>

#define KRESL5_SIMD_NAMESPACE avx512
#include "stereo_scan.h"

namespace kresl5::avx512 {

bool available() {
    // The compiler's feature test also requires that the system saves the
    // 512-bit registers and the mask registers.
    __builtin_cpu_init(); // this may run before the library's own constructors
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}

void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<float>& io,
                  int32_t frames, bool mapAveragers) {
    if (mapAveragers) return processScanned<4, true>(state, block, io, frames, part);
    processScanned<4, false>(state, block, io, frames, part);
}

void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<double>& io,
                  int32_t frames, bool mapAveragers) {
    if (mapAveragers) return processScanned<4, true>(state, block, io, frames, part);
    processScanned<4, false>(state, block, io, frames, part);
}

} // namespace kresl5::avx512

#endif
