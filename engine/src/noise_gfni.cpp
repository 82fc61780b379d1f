// SPDX-License-Identifier: MIT
// The generators' orbits on the GFNI unit: the only translation unit compiled
// with GFNI and AVX2 enabled; everything it defines lives in
// kresl5::ahead::gfni, and the engine calls it only on processors that have
// both.
//
// 32 consecutive states are held byte-sliced: register j holds byte j of each
// of the 32 states. Byte i of the states 32 steps on is then the sum over j of
// an 8x8 block of the 32-step matrix applied to register j, which is what the
// affine instruction does to every byte at once.
#include "noise_ahead.h"

#if defined(KRESL5_GFNI_PATH)

#include <immintrin.h>

namespace kresl5::ahead::gfni {

namespace {

constexpr int kLanes = 32;

struct Blocks {
    uint64_t block[4][4]; // [output byte][input byte]
};

// The affine instruction's operand: byte 7 - r of the quadword holds the row
// for output bit r.
constexpr Blocks blocksOf(const BitMatrix& m) {
    Blocks b{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            uint64_t q = 0;
            for (int r = 0; r < 8; ++r) {
                uint64_t row = 0;
                for (int k = 0; k < 8; ++k) row |= ((m.column[8 * j + k] >> (8 * i + r)) & 1u) << k;
                q |= row << (8 * (7 - r));
            }
            b.block[i][j] = q;
        }
    return b;
}

constexpr Blocks kJump = blocksOf(steps(kLanes));

// Four registers of eight states each to byte-sliced form and back (both
// steps are their own inverse): within each 128-bit half a 4x4 byte transpose,
// then a 4x4 transpose of 32-bit words across the registers.
inline void transpose(__m256i (&x)[4]) {
    const __m256i t0 = _mm256_unpacklo_epi32(x[0], x[1]);
    const __m256i t1 = _mm256_unpacklo_epi32(x[2], x[3]);
    const __m256i t2 = _mm256_unpackhi_epi32(x[0], x[1]);
    const __m256i t3 = _mm256_unpackhi_epi32(x[2], x[3]);
    x[0] = _mm256_unpacklo_epi64(t0, t1);
    x[1] = _mm256_unpackhi_epi64(t0, t1);
    x[2] = _mm256_unpacklo_epi64(t2, t3);
    x[3] = _mm256_unpackhi_epi64(t2, t3);
}

inline __m256i byteTranspose(__m256i v) {
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                           4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(v, order);
}

} // namespace

bool available() {
    __builtin_cpu_init(); // this may run before the library's own constructors
    return __builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx2");
}

namespace {

// The orbit from its first 32 states, out[0] to out[31], on.
inline void orbitOn(uint32_t* out, int32_t n) {
    int32_t j = kLanes;
    if (j >= n) return;
    __m256i x[4];
    for (int a = 0; a < 4; ++a)
        x[a] = byteTranspose(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + 8 * a)));
    transpose(x);
    __m256i m[4][4];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            m[i][k] = _mm256_set1_epi64x(static_cast<long long>(kJump.block[i][k]));
    // Whole groups of 32: the buffer holds kOrbitLength, a multiple of 32.
    for (; j < n; j += kLanes) {
        __m256i y[4];
        for (int i = 0; i < 4; ++i) {
            __m256i sum = _mm256_gf2p8affine_epi64_epi8(x[0], m[i][0], 0);
            for (int k = 1; k < 4; ++k)
                sum = _mm256_xor_si256(sum, _mm256_gf2p8affine_epi64_epi8(x[k], m[i][k], 0));
            y[i] = sum;
        }
        __m256i w[4] = {y[0], y[1], y[2], y[3]};
        transpose(w);
        for (int a = 0; a < 4; ++a)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j + 8 * a), byteTranspose(w[a]));
        for (int i = 0; i < 4; ++i) x[i] = y[i];
    }
}

// The cross-channel tests of walkRight, one comparison of eight lanes.
inline uint32_t nearMask(uint32_t left, const uint32_t* orbit) {
    static_assert(kGroup == 8, "one register of tests");
    // shifted - o below 2^31 - 1 unsigned, as a signed comparison.
    const __m256i l = _mm256_set1_epi32(static_cast<int32_t>((left + 0x3fffffffu) ^ 0x80000000u));
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(orbit));
    const __m256i near = _mm256_cmpgt_epi32(_mm256_set1_epi32(-1), _mm256_sub_epi32(l, o));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(near)));
}

} // namespace

void orbit(uint32_t s, uint32_t* out, int32_t n) {
    for (int32_t j = 0; j < n && j < kLanes; ++j) out[j] = s = xorshift(s);
    orbitOn(out, n);
}

void stepAhead(uint32_t& left, uint32_t& right, uint32_t* states, int32_t n) {
    uint32_t lefts[kOrbitLength];
    uint32_t rights[kOrbitLength + 1];
    const int32_t rightN = 2 * n + kGroup - 1;
    // Both serial starts side by side.
    uint32_t l = left, r = right;
    rights[0] = right;
    for (int32_t j = 0; j < kLanes; ++j) {
        lefts[j] = l = xorshift(l);
        rights[j + 1] = r = xorshift(r);
    }
    orbitOn(lefts, n);
    orbitOn(rights + 1, rightN);
    const int32_t pos = walkRight(lefts, rights, states, n, nearMask);
    left = lefts[n - 1];
    right = rights[pos];
}

} // namespace kresl5::ahead::gfni

#endif
