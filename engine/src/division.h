// Division by a value fixed for a block, formed from its reciprocal with fused
// multiply-add, and the stereo loops compiled for processors that have it
// (with that division or with the packed one). Compiled only for 64-bit
// x86, in a translation unit of its own with fused multiply-add enabled;
// callers check fmaAvailable() before calling anything else here.
//
// For a divisor y and its rounded reciprocal r = RN(1/y), a dividend x gives
//   q0 = RN(x r),  rho = RN(x - y q0) (one fused operation),  q = RN(q0 + rho r)
// (one fused operation). The plan for y says whether q = RN(x / y) for every x
// in the safe range; see planDivision in stereo_fma.cpp for the proof and the
// check. Dividends outside the safe range (zeros, subnormals, magnitudes below
// 2^-900 or above 2^900, infinities, NaN) are divided.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kresl5/engine.h"
#include "parts.h"

// KRESL5_FMA_PATH is defined by the build where this unit is compiled.

namespace kresl5::fma {

#if defined(KRESL5_FMA_PATH)

// The processor has fused multiply-add and the system saves the registers it
// needs.
bool fmaAvailable();

// The plan for a divisor: its reciprocal, and whether the reciprocal method is
// proven exact for it. Divisors outside 2^-8 to 2^8 are never planned exact.
DivisionPlan planDivision(double divisor);

// out[i] = x[i] / divisor as the loops form it (two lanes at a time, an odd
// last element on its own): for tests and the long check.
void divide(const double* x, double* out, size_t n, double divisor, const DivisionPlan& plan);

// The packed stereo loop in this unit's encoding (three-operand AVX forms),
// dividing by the norms through their reciprocals or with the packed division;
// the whole chain or one of its halves.
void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<float>& io,
                  int32_t frames, bool reciprocal);
void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<double>& io,
                  int32_t frames, bool reciprocal);

#endif

} // namespace kresl5::fma
