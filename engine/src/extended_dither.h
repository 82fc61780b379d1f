// SPDX-License-Identifier: MIT
// The one-channel chain's dither in the x87's 80-bit extended precision,
// computed with integers so that every processor gives the x87's bits: the
// noise term d * K rounded to a 64-bit significand, scaled by 2^(e + 62)
// (exact), the sample added and the sum rounded to 64 bits, then to double,
// then to float, each rounding to nearest with ties to even.
//
// d = noise - 2147483647 is an integer of at most 32 bits and K the extended
// value nearest to 3.553e-44, 0xcad727366f70c47d * 2^-208.
#pragma once

#include <cstdint>
#include <cstring>

#include "kresl5/engine.h"

namespace kresl5::extended {

constexpr uint64_t kNoiseScale = 0xcad727366f70c47dull; // K = kNoiseScale * 2^-208
constexpr int kNoiseScaleExponent = -208;

// A value of the extended format: (-1)^negative * significand * 2^exponent,
// the significand's top bit set.
struct Value {
    bool negative;
    uint64_t significand;
    int exponent;
};

KRESL5_ALWAYS_INLINE int leadingZeros(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_clzll(v);
#else
    int n = 0;
    while (!(v >> 63)) {
        v <<= 1;
        ++n;
    }
    return n;
#endif
}

// hi:lo (hi != 0 or lo != 0) rounded to a 64-bit significand, ties to even;
// the value is (hi * 2^64 + lo) * 2^exponent.
KRESL5_ALWAYS_INLINE Value round64(bool negative, uint64_t hi, uint64_t lo, int exponent) {
    if (hi == 0) return {negative, lo << leadingZeros(lo), exponent - leadingZeros(lo)};
    const int z = leadingZeros(hi);
    // Shift left by z: the significand is the top 64 bits, the rest decides.
    const uint64_t top = z ? (hi << z) | (lo >> (64 - z)) : hi;
    const uint64_t rest = lo << z;
    uint64_t sig = top;
    int exp = exponent + 64 - z;
    if (rest > 0x8000000000000000ull || (rest == 0x8000000000000000ull && (sig & 1))) {
        if (++sig == 0) {
            sig = 0x8000000000000000ull;
            ++exp;
        }
    }
    return {negative, sig, exp};
}

// a + b for nonzero a and b, rounded to 64 bits. The smaller operand is
// shifted into a 128-bit window below the larger one's significand; bits
// shifted out of the window only matter as a sticky bit, which the lowest
// bit keeps (the window holds 64 bits more than the result).
KRESL5_ALWAYS_INLINE Value add(Value a, Value b) {
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        const Value t = a;
        a = b;
        b = t;
    }
    const int shift = a.exponent - b.exponent;
    uint64_t bHi, bLo;
    if (shift == 0) {
        bHi = b.significand;
        bLo = 0;
    } else if (shift < 64) {
        bHi = b.significand >> shift;
        bLo = b.significand << (64 - shift);
    } else if (shift < 128) {
        bHi = 0;
        bLo = b.significand >> (shift - 64);
        if (shift > 64 && (b.significand << (128 - shift)) != 0) bLo |= 1;
    } else {
        bHi = 0;
        bLo = 1;
    }
    uint64_t hi = a.significand, lo = 0;
    if (a.negative == b.negative) {
        lo = bLo;
        const uint64_t sum = hi + bHi;
        const bool carry = sum < hi;
        hi = sum;
        if (carry) { // one more bit: fold the lowest into the sticky bit
            const uint64_t lost = lo & 1;
            lo = (lo >> 1) | (hi << 63) | lost;
            hi = (hi >> 1) | 0x8000000000000000ull;
            return round64(a.negative, hi, lo, a.exponent - 64 + 1);
        }
    } else {
        lo = 0 - bLo;
        hi = hi - bHi - (bLo != 0);
        if (hi == 0 && lo == 0) return {false, 0, 0}; // exact cancellation: +0
    }
    return round64(a.negative, hi, lo, a.exponent - 64);
}

// The double nearest to v, ties to even (v nonzero; the results of the dither
// lie in the normal range, but the subnormal one is rounded right too).
KRESL5_ALWAYS_INLINE double toDouble(Value v) {
    // value = significand * 2^exponent; the leading bit's weight 2^(exponent + 63).
    const int top = v.exponent + 63;
    int drop = 11; // 64 - 53
    if (top < -1022) drop += -1022 - top;
    uint64_t bits;
    if (top > 1023) {
        bits = 0x7ff0000000000000ull;
    } else if (drop > 64) {
        bits = 0;
    } else {
        uint64_t keep = drop == 64 ? 0 : v.significand >> drop;
        const uint64_t rest = drop == 64 ? v.significand : v.significand << (64 - drop);
        if (rest > 0x8000000000000000ull || (rest == 0x8000000000000000ull && (keep & 1))) ++keep;
        if (top >= -1022) {
            // keep has 53 bits (54 when rounding carried into a new bit, which
            // the addition of the exponent absorbs).
            bits = (static_cast<uint64_t>(top + 1022) << 52) + keep;
        } else {
            bits = keep; // subnormal, or the smallest normal after rounding
        }
        if ((bits >> 52) >= 0x7ff) bits = 0x7ff0000000000000ull;
    }
    if (v.negative) bits |= 0x8000000000000000ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// x + 2^(e + 62) * (d * K) in extended precision, rounded to double.
KRESL5_ALWAYS_INLINE double ditherSum(double x, int e, uint32_t noise) {
    const bool negative = noise < 2147483647u;
    const uint64_t d = negative ? 2147483647u - noise : static_cast<uint64_t>(noise) - 2147483647u;
    if (d == 0) return x + 0.0; // the term is +0 (and -0 + +0 is +0)
    uint64_t xBits;
    std::memcpy(&xBits, &x, sizeof xBits);
    const int xField = static_cast<int>((xBits >> 52) & 0x7ff);
    if (xField == 0x7ff) return x; // infinity or NaN: the sum is x
    // d * K: 96 bits, rounded to 64.
    const uint64_t low = (kNoiseScale & 0xffffffffull) * d;
    const uint64_t high = (kNoiseScale >> 32) * d + (low >> 32);
    const Value term = round64(negative, high >> 32, (high << 32) | (low & 0xffffffffull),
                               kNoiseScaleExponent + e + 62);
    uint64_t xSig = xBits & 0xfffffffffffffull;
    if (xField == 0 && xSig == 0) return toDouble(term); // x = +-0
    int xExp;
    if (xField == 0) {
        xExp = -1074;
    } else {
        xSig |= 1ull << 52;
        xExp = xField - 1075;
    }
    const int z = leadingZeros(xSig);
    const Value sample{(xBits >> 63) != 0, xSig << z, xExp - z};
    const Value sum = add(sample, term);
    if (sum.significand == 0) return 0.0;
    return toDouble(sum);
}

// Whether the extended-precision dither leaves the float rounding of the
// sample x as it is. The term is at most about 6.4 units in the last place of
// x (2^-51.3 of the float scale 2^e, which can be one binade above x), so it
// can change the rounding only for a sample within a few units of a midpoint
// between two floats: every other sample in the normal float range rounds as
// it is, and only the rest take the integer path.
KRESL5_ALWAYS_INLINE bool roundsAsItIs(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t field = static_cast<uint32_t>(bits >> 52) & 0x7ffu;
    // The 29 bits below a float's last place; the midpoint is 2^28.
    const uint32_t below = static_cast<uint32_t>(bits) & 0x1fffffffu;
    return field - (1023u - 126u) < 254u && below - (0x10000000u - 16u) > 32u;
}

} // namespace kresl5::extended
