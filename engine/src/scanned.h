// The scan-then-map stereo loop compiled for processors with AVX-512, four
// frames to a 512-bit register. Compiled only for 64-bit x86, in a translation
// unit of its own with the instruction set enabled; callers check available()
// before calling anything else here.
#pragma once

#include <cstdint>

#include "kresl5/engine.h"
#include "parts.h"

// KRESL5_AVX512_PATH is defined by the build where this unit is compiled.

namespace kresl5::avx512 {

#if defined(KRESL5_AVX512_PATH)

// The processor has AVX-512 F, DQ, VL and BW and the system saves the
// registers they use.
bool available();

// mapAveragers: the averagers' curves too evaluated four frames at a time
// after a scan of their sums and latches, the phases from the block's tables;
// otherwise the averagers run frame by frame as in the packed loop.
// The whole chain or one of its halves.
void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<float>& io,
                  int32_t frames, bool mapAveragers);
void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<double>& io,
                  int32_t frames, bool mapAveragers);

#endif

} // namespace kresl5::avx512
