// SPDX-License-Identifier: MIT
// The packed stereo loop compiled in the three-operand AVX encoding. Compiled
// only for 64-bit x86, in a translation unit of its own with the instruction
// set enabled; callers check available() before calling anything else here.
#pragma once

#include <cstdint>

#include "kresl5/engine.h"
#include "parts.h"

// KRESL5_AVX_PATH is defined by the build where this unit is compiled.

namespace kresl5::avx {

#if defined(KRESL5_AVX_PATH)

// The processor has AVX and the system saves the registers it uses.
bool available();

// The whole chain or one of its parts.
void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<float>& io,
                  int32_t frames);
void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<double>& io,
                  int32_t frames);

#endif

} // namespace kresl5::avx
