// The packed stereo loop compiled for processors with fused multiply-add (and
// so the three-operand AVX encoding), twice: with the packed division, and
// with the averagers' divisions by their norms formed from the norms'
// reciprocals, exactly. The only translation unit compiled with the
// instruction set enabled; every function it defines lives in
// kresl5::fma, so nothing compiled here is shared with code that runs on
// processors without it. Fused operations appear only inside FusedDivide and
// the plan's check, where their results are the division's; the chain's own
// expressions are compiled without contraction as everywhere else.
#include "division.h"

#if defined(KRESL5_FMA_PATH)

#include <immintrin.h>

#include <cstring>

#define KRESL5_SIMD_NAMESPACE fma
#include "stereo_sse2.h"

namespace kresl5::fma {

namespace {

// The safe range of dividend magnitudes; see planDivision.
constexpr double kSafeLow = 0x1p-900;
constexpr double kSafeHigh = 0x1p900;

KRESL5_INLINE __m128d reciprocalQuotient(__m128d x, __m128d divisor, __m128d reciprocal) {
    const __m128d q0 = _mm_mul_pd(x, reciprocal);
    const __m128d rho = _mm_fnmadd_pd(divisor, q0, x);
    return _mm_fmadd_pd(rho, reciprocal, q0);
}

} // namespace

// Both lanes divided by a norm: by the reciprocal method where the plan is
// exact and the lane's dividend lies in the safe range, by the division
// elsewhere (rare: only a zero or an extreme value takes that branch).
struct FusedDivide {
    __m128d divisor, reciprocal;
    bool exact;

    FusedDivide(double norm, const DivisionPlan& plan)
        : divisor(_mm_set1_pd(norm)), reciprocal(_mm_set1_pd(plan.reciprocal)), exact(plan.exact) {}

    KRESL5_INLINE __m128d operator()(__m128d x) const {
        if (!exact) return _mm_div_pd(x, divisor);
        __m128d q = reciprocalQuotient(x, divisor, reciprocal);
        const __m128d magnitude =
            _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
        const __m128d safe = _mm_and_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(kSafeLow)),
                                        _mm_cmple_pd(magnitude, _mm_set1_pd(kSafeHigh)));
        if (_mm_movemask_pd(safe) != 3) q = select(safe, q, _mm_div_pd(x, divisor));
        return q;
    }
};

bool fmaAvailable() {
    // The compiler's feature test also requires that the system saves the
    // vector registers that the fused operations use.
    __builtin_cpu_init(); // this may run before the library's own constructors
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx");
}

// Proof that the reciprocal method gives RN(x / y), and the check of a
// divisor.
//
// Powers of two and signs come out of every step exactly while nothing leaves
// the normal range, so take x = X 2^-52 and y = Y 2^-52 with integers X, Y in
// [2^52, 2^53), that is x and y in [1, 2), and z = x / y in (1/2, 2). Let
// r = RN(1/y) = 1/y + e with |e| <= 2^-54 (1/y lies in (1/2, 1]).
//   q0 = RN(x r):  |x r - z| = x |e| < 2^-53 and |q0 - x r| <= 2^-53 (x r < 2),
//                  so |q0 - z| < 2^-52.
//   rho = x - y q0 (real):  |rho| = y |z - q0| < 2^-51; the fused operation
//                  gives RN(rho), within 2^-53 |rho| < 2^-104 of it.
//   w = RN(rho) r + q0 (real, rounded once by the second fused operation):
//                  rho r + q0 = x r + q0 (1 - y r) = z + e rho, so
//                  |w - z| <= |e| |rho| + 2^-104 r < 2^-105 + 2^-104 < 2^-103.
// RN(w) differs from RN(z) only if a rounding boundary (a midpoint m between
// two neighbouring doubles) lies between z and w, so within 2^-103 of z, and
// then |x - y m| = y |z - m| < 2^-102. In (1/2, 1) the midpoints are
// m = M 2^-54 with M odd in (2^53, 2^54), and x - y m = (X 2^54 - Y M) 2^-106:
// the integer k = X 2^54 - Y M satisfies |k| < 16. In [1, 2) they are
// m = M 2^-53, x - y m = (X 2^53 - Y M) 2^-105 and |k| < 8. (k = 0 would make
// z a midpoint, which a quotient of two doubles never is.)
//
// So for a given Y the only dividends that can fail solve Y M = X 2^B - k with
// B = 54, |k| < 16 or B = 53, |k| < 8, M odd in (2^53, 2^54). With Y = 2^t U,
// U odd, k must be a multiple of 2^t, and M = -(k / 2^t) U^-1 modulo
// 2^(B - t): a few dozen candidates at most. The check tries every candidate
// for |k| up to 31 and 15 (twice the bounds) and plans the divisor exact only
// if each gives the division's bits. A power of two is exact (e = 0: q0 is
// already RN(z)), and so is any Y with t >= 5 (no multiple of 2^t but 0 is
// below 32 in magnitude).
//
// The range. For y in [2^-8, 2^8] the reciprocal is normal. A dividend with
// 2^-900 <= |x| <= 2^900 keeps q0, w and the result normal and finite, and a
// non-zero rho is a multiple of at least 2^(ex - 105) >= 2^-1005 (ex the
// exponent of x), far from the subnormals at 2^-1022. Outside it the loops
// divide.
DivisionPlan planDivision(double y) {
    DivisionPlan plan{1.0 / y, false};
    if (!(y >= 0x1p-8 && y <= 0x1p8)) return plan;
    uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    const uint64_t one = uint64_t{1} << 52;
    const uint64_t Y = (bits & (one - 1)) | one;
    const int t = __builtin_ctzll(Y);
    if (Y == one || t >= 5) {
        plan.exact = true;
        return plan;
    }
    const uint64_t U = Y >> t;
    uint64_t inverse = U; // Newton's iteration doubles the correct low bits
    for (int i = 0; i < 6; ++i) inverse *= 2 - U * inverse;

    const double ym = static_cast<double>(Y) * 0x1p-52;
    const __m128d divisor = _mm_set1_pd(ym), reciprocal = _mm_set1_pd(1.0 / ym);
    const uint64_t low = uint64_t{1} << 53, high = uint64_t{1} << 54;
    for (int B = 54; B >= 53; --B) {
        const int64_t K = B == 54 ? 31 : 15;
        const int modulus = B - t;
        for (int64_t k = -K; k <= K; ++k) {
            if (k == 0 || (k & ((int64_t{1} << t) - 1)) != 0) continue;
            const uint64_t m0 =
                (static_cast<uint64_t>(-(k >> t)) * inverse) & ((uint64_t{1} << modulus) - 1);
            for (uint64_t M = m0; M < high; M += uint64_t{1} << modulus) {
                if (!(M & 1) || M <= low) continue;
                const __int128 product = static_cast<__int128>(Y) * static_cast<__int128>(M) + k;
                if ((product & ((static_cast<__int128>(1) << B) - 1)) != 0) continue;
                const __int128 X = product >> B;
                if (X < static_cast<__int128>(one) || X >= static_cast<__int128>(low)) continue;
                const __m128d x =
                    _mm_set1_pd(static_cast<double>(static_cast<uint64_t>(X)) * 0x1p-52);
                const __m128d fused = reciprocalQuotient(x, divisor, reciprocal);
                const __m128d divided = _mm_div_pd(x, divisor);
                if (_mm_movemask_pd(_mm_castsi128_pd(
                        _mm_cmpeq_epi64(_mm_castpd_si128(fused), _mm_castpd_si128(divided)))) != 3)
                    return plan;
            }
        }
    }
    plan.exact = true;
    return plan;
}

void divide(const double* x, double* out, size_t n, double divisor, const DivisionPlan& plan) {
    const FusedDivide d(divisor, plan);
    size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, d(_mm_loadu_pd(x + i)));
    if (i < n) _mm_store_sd(out + i, d(_mm_set_sd(x[i])));
}

void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<float>& io,
                  int32_t frames, bool reciprocal) {
    if (reciprocal) return processStereo<FusedDivide>(state, block, io, frames, part);
    processStereo<PlainDivide>(state, block, io, frames, part);
}

void processBlock(Part part, EngineState& state, const BlockValues& block, const Ends<double>& io,
                  int32_t frames, bool reciprocal) {
    if (reciprocal) return processStereo<FusedDivide>(state, block, io, frames, part);
    processStereo<PlainDivide>(state, block, io, frames, part);
}

} // namespace kresl5::fma

#endif
