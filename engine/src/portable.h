// SPDX-License-Identifier: MIT
// The stereo block operations written channel by channel on the one-channel
// stages, for targets without SSE2; also built on x86 so that tests can hold
// both versions against each other.
#pragma once

#include "kresl5/engine.h"

namespace kresl5::portable {

void processFloatBlock(EngineState& state, const BlockValues& block, const float* const in[2],
                       float* const out[2], int32_t frames);
void processDoubleBlock(EngineState& state, const BlockValues& block, const double* const in[2],
                        double* const out[2], int32_t frames);

} // namespace kresl5::portable
