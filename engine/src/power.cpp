// SPDX-License-Identifier: MIT
// The correctly rounded power function.
//
// Whole exponents 2, 3 and 4 are products of the widened float: a float has a
// 24-bit significand, so its square has at most 48 significant bits and is
// exact in double; the cube (x * x) * x and the fourth power (x * x) * (x * x)
// are one rounding of exact operands, so they are the correctly rounded
// values. No float's square, cube or fourth power leaves the normal double
// range, so no product underflows or overflows.
//
// Any other exponent: x^y = exp(y * log x), both in double-double arithmetic
// (about 100 bits), with a bound on the error. When the interval that bound
// gives does not contain a midpoint between two doubles, its rounding is the
// answer; otherwise (about once in 2^30 arguments) a multi-word fixed-point
// computation decides, with more words until it can. Results that are exact
// dyadic numbers (a midpoint can only be one of those) are found beforehand
// and rounded from their exact value.
#include "kresl5/power.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "power_tables.h"

namespace kresl5 {

namespace {

namespace tables = power_tables;

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double fromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// 2^n for n in the normal range.
double twoTo(int n) { return fromBits(static_cast<uint64_t>(n + 1023) << 52); }

// k * 2^z for an integer k below 2^54 whose product is a double (or
// overflows, which rounds to infinity as it should).
double scaled(double k, int z) {
    if (z > 1023) return (k * twoTo(1023)) * twoTo(z - 1023);
    if (z >= -1022) return k * twoTo(z);
    return (k * twoTo(z + 600)) * twoTo(-600);
}

// ---- Double-double arithmetic: value = hi + lo, |lo| <= ulp(hi) / 2. ----

struct DD {
    double hi;
    double lo;
};

DD twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DD fastTwoSum(double a, double b) { // |a| >= |b| or a == 0
    const double s = a + b;
    return {s, b - (s - a)};
}

DD splitDouble(double a) {
    const double c = 134217729.0 * a; // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

DD twoProd(double a, double b) {
    const double p = a * b;
    const DD as = splitDouble(a);
    const DD bs = splitDouble(b);
    const double err = (((as.hi * bs.hi - p) + as.hi * bs.lo) + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, err};
}

DD add(DD a, DD b) {
    DD s = twoSum(a.hi, b.hi);
    const DD t = twoSum(a.lo, b.lo);
    s.lo = s.lo + t.hi;
    s = fastTwoSum(s.hi, s.lo);
    s.lo = s.lo + t.lo;
    return fastTwoSum(s.hi, s.lo);
}

DD mul(DD a, DD b) {
    DD p = twoProd(a.hi, b.hi);
    p.lo = p.lo + (a.hi * b.lo + a.lo * b.hi);
    return fastTwoSum(p.hi, p.lo);
}

DD mul(DD a, double b) {
    DD p = twoProd(a.hi, b);
    p.lo = p.lo + a.lo * b;
    return fastTwoSum(p.hi, p.lo);
}

DD pairOf(const tables::Pair& p) { return {p.hi, p.lo}; }

// The pieces of a positive finite float: x = 2^k * m with m in [1, 2), and
// its significand as an integer, M = m * 2^23.
struct Pieces {
    int k;
    uint32_t mantissa;
};

Pieces piecesOf(float x) {
    const uint64_t b = bitsOf(static_cast<double>(x)); // always normal in double
    Pieces p;
    p.k = static_cast<int>((b >> 52) & 0x7ff) - 1023;
    p.mantissa = static_cast<uint32_t>(((b & 0xfffffffffffffull) | (1ull << 52)) >> 29);
    return p;
}

// ln x for a positive finite float, absolute error below 2^-98.
DD logOf(float x) {
    const Pieces p = piecesOf(x);
    const int i =
        static_cast<int>(p.mantissa >> (23 - tables::logBits)) & ((1 << tables::logBits) - 1);
    const double m = static_cast<double>(p.mantissa) * 0x1p-23;
    // m and the reciprocal have 24 significant bits each: both steps are exact.
    const double r = m * tables::reciprocal[i] - 1.0;
    DD s = pairOf(tables::logSeries[tables::logTerms - 1]);
    for (int j = tables::logTerms - 2; j >= 0; --j)
        s = add(mul(s, r), pairOf(tables::logSeries[j]));
    s = mul(s, r);
    const double k = p.k;
    DD kLog2 = twoProd(k, tables::ln2Mid);
    kLog2.lo = kLog2.lo + k * tables::ln2Lo;
    kLog2 = add({k * tables::ln2Hi, 0.0}, kLog2); // k * ln2Hi is exact
    return add(add(kLog2, pairOf(tables::minusLog[i])), s);
}

// ---- The fast path. ----

// exp(t) for t in [-707, 709]: a double-double R in about [1, 2) and the
// exponent E of the result R * 2^E.
DD expOf(DD t, int& exponent) {
    const double n = std::floor(t.hi * tables::invStep + 0.5);
    const int64_t ni = static_cast<int64_t>(n);
    const int j = static_cast<int>(ni & ((1 << tables::expBits) - 1));
    exponent = static_cast<int>((ni - j) / (1 << tables::expBits));
    // n has at most 18 bits and the two first parts of the step 32: both
    // products are exact, and so is the first difference (its operands lie
    // within a factor of two of each other, or n is 0).
    const double a = t.hi - n * tables::stepHi;
    DD u = twoSum(a, -(n * tables::stepMid));
    u.lo = u.lo + (t.lo - n * tables::stepLo);
    u = fastTwoSum(u.hi, u.lo);
    DD s = pairOf(tables::expSeries[tables::expTerms - 1]);
    for (int k = tables::expTerms - 2; k >= 0; --k)
        s = add(mul(s, u), pairOf(tables::expSeries[k]));
    return mul(pairOf(tables::exp2Table[j]), s);
}

// The rounding of R = hi + lo when every value within relative distance eps
// of it rounds the same way; false when the test cannot decide.
bool roundsSafely(DD r, double eps, double& out) {
    const uint64_t b = bitsOf(r.hi);
    const int e = static_cast<int>((b >> 52) & 0x7ff) - 1023;
    double half = twoTo(e - 53);                                  // half the gap above hi
    if (r.lo < 0.0 && (b & 0xfffffffffffffull) == 0) half *= 0.5; // below a power of two
    if (std::fabs(r.lo) + eps * r.hi < half) {
        out = r.hi;
        return true;
    }
    return false;
}

// ---- The exact values. ----

// v * 2^z, v an integer, rounded to nearest, ties to even.
double roundExact(uint64_t v, int z) {
    if (v == 0) return 0.0;
    int bitsLen = 64;
    while (!(v >> (bitsLen - 1))) --bitsLen;
    const int top = z + bitsLen - 1; // exponent of the leading bit
    if (top >= 1024) return HUGE_VAL;
    const int precision = top >= -1022 ? 53 : top + 1075;
    if (precision < 0) return 0.0;
    if (precision == 0) return (v & (v - 1)) == 0 ? 0.0 : scaled(1.0, -1074); // 2^-1075 ties to 0
    const int drop = bitsLen - precision;
    if (drop > 0) {
        uint64_t keep = v >> drop;
        const uint64_t rest = v & ((1ull << drop) - 1);
        const uint64_t halfWay = 1ull << (drop - 1);
        if (rest > halfWay || (rest == halfWay && (keep & 1))) ++keep;
        return scaled(static_cast<double>(keep), z + drop);
    }
    return scaled(static_cast<double>(v), z);
}

uint64_t integerSqrt(uint64_t v) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// Whether x^y is a dyadic number small enough to be rounded from its exact
// value, and that rounding. x = M * 2^K with M odd. For M = 1, x^y = 2^(K y),
// dyadic exactly when K y is an integer. For M > 1 the power is dyadic only
// when y = P / 2^q with P > 0 and M a (2^q)-th power R^(2^q); then
// x^y = R^P * 2^(K y). R is at least 3 and M below 2^24, so q is at most 3;
// and a dyadic power whose odd part has more than 54 bits is neither a double
// nor a midpoint, so the rounding test decides it in the end.
bool exactPower(float x, double y, double& out) {
    const Pieces p = piecesOf(x);
    uint32_t odd = p.mantissa;
    int k = p.k - 23;
    while (!(odd & 1)) {
        odd >>= 1;
        ++k;
    }
    if (odd == 1) {
        const DD ky = twoProd(static_cast<double>(k), y);
        if (ky.lo != 0.0 || std::floor(ky.hi) != ky.hi) return false;
        if (ky.hi > 1100.0) {
            out = HUGE_VAL;
        } else if (ky.hi < -1100.0) {
            out = 0.0;
        } else {
            out = roundExact(1, static_cast<int>(ky.hi));
        }
        return true;
    }
    for (int q = 0; q <= 3; ++q) {
        const double scaledY = y * static_cast<double>(1 << q);
        if (std::floor(scaledY) != scaledY) continue;
        if (scaledY <= 0.0 || scaledY > 64.0) return false;
        uint64_t root = odd;
        for (int i = 0; i < q; ++i) {
            const uint64_t s = integerSqrt(root);
            if (s * s != root) return false;
            root = s;
        }
        const int64_t pw = static_cast<int64_t>(scaledY);
        const int64_t kp = static_cast<int64_t>(k) * pw;
        if (kp % (int64_t{1} << q) != 0) return false;
        uint64_t v = 1;
        for (int64_t i = 0; i < pw; ++i) {
            if (v > UINT64_MAX / root) return false;
            v *= root;
        }
        out = roundExact(v, static_cast<int>(kp / (int64_t{1} << q)));
        return true;
    }
    return false;
}

// ---- The slow path: fixed point in 32-bit words. ----
//
// A number is words[0..n-1], value = sum words[i] * 2^(32 (1 - i)): two
// words of integer part, n - 2 of fraction. Every operation truncates.

constexpr int kMaxWords = 48;

struct Fixed {
    uint32_t w[kMaxWords];
};

void setInteger(Fixed& a, int n, uint64_t v) {
    for (int i = 0; i < n; ++i) a.w[i] = 0;
    a.w[0] = static_cast<uint32_t>(v >> 32);
    a.w[1] = static_cast<uint32_t>(v);
}

bool isZero(const Fixed& a, int n) {
    for (int i = 0; i < n; ++i)
        if (a.w[i]) return false;
    return true;
}

int compare(const Fixed& a, const Fixed& b, int n) {
    for (int i = 0; i < n; ++i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

void addTo(Fixed& a, const Fixed& b, int n) {
    uint64_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const uint64_t s = static_cast<uint64_t>(a.w[i]) + b.w[i] + carry;
        a.w[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
}

void subtractFrom(Fixed& a, const Fixed& b, int n) { // a >= b
    int64_t borrow = 0;
    for (int i = n - 1; i >= 0; --i) {
        int64_t d = static_cast<int64_t>(a.w[i]) - b.w[i] - borrow;
        borrow = d < 0;
        if (d < 0) d += int64_t{1} << 32;
        a.w[i] = static_cast<uint32_t>(d);
    }
}

void multiplySmall(Fixed& a, int n, uint32_t m) {
    uint64_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const uint64_t p = static_cast<uint64_t>(a.w[i]) * m + carry;
        a.w[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
}

void divideSmall(Fixed& a, int n, uint32_t d) {
    uint64_t rest = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t cur = (rest << 32) | a.w[i];
        a.w[i] = static_cast<uint32_t>(cur / d);
        rest = cur % d;
    }
}

// out = a * b; the product must stay below 2^64.
void multiply(Fixed& out, const Fixed& a, const Fixed& b, int n) {
    // Words least significant first, so that the schoolbook product runs
    // upwards; word q of the product carries the weight 2^(32 (q + 4 - 2n)).
    uint32_t prod[2 * kMaxWords] = {};
    for (int i = 0; i < n; ++i) {
        const uint64_t ai = a.w[n - 1 - i];
        if (!ai) continue;
        uint64_t carry = 0;
        for (int j = 0; j < n; ++j) {
            const uint64_t t = ai * b.w[n - 1 - j] + prod[i + j] + carry;
            prod[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        for (int q = i + n; carry; ++q) {
            const uint64_t t = static_cast<uint64_t>(prod[q]) + carry;
            prod[q] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    for (int k = 0; k < n; ++k) out.w[k] = prod[2 * n - 3 - k];
}

// A non-negative double below 2^64, exactly when its last bit lies within
// the fraction words, else truncated.
void setDouble(Fixed& a, int n, double v) {
    setInteger(a, n, 0);
    const uint64_t b = bitsOf(v);
    const int e = static_cast<int>((b >> 52) & 0x7ff) - 1075; // v = s * 2^e
    const uint64_t s = (b & 0xfffffffffffffull) | (1ull << 52);
    for (int i = 0; i < 53; ++i) {
        if (!((s >> i) & 1)) continue;
        const int pos = e + i;        // weight 2^pos
        const int fromTop = 63 - pos; // bit index counted from the top of word 0
        if (fromTop < 0 || fromTop >= 32 * n) continue;
        a.w[fromTop / 32] |= 1u << (31 - fromTop % 32);
    }
}

double approximate(const Fixed& a) {
    return static_cast<double>(a.w[0]) * 0x1p32 + static_cast<double>(a.w[1]) +
           static_cast<double>(a.w[2]) * 0x1p-32 + static_cast<double>(a.w[3]) * 0x1p-64;
}

// Whether the fraction of a is at least 2^-bits.
bool fractionAtLeast(const Fixed& a, int n, int bits) {
    for (int pos = 0; pos < bits && pos < 32 * (n - 2); ++pos)
        if ((a.w[2 + pos / 32] >> (31 - pos % 32)) & 1) return true;
    return false;
}

// 2 * atanh(num / den) = ln((den + num) / (den - num)), 0 <= num / den <= 1/3.
void atanhLog(Fixed& out, int n, uint32_t num, uint32_t den) {
    Fixed term;
    setInteger(term, n, num);
    divideSmall(term, n, den);
    out = term;
    for (uint32_t k = 3;; k += 2) {
        multiplySmall(term, n, num);
        divideSmall(term, n, den);
        multiplySmall(term, n, num);
        divideSmall(term, n, den);
        if (isZero(term, n)) break;
        Fixed part = term;
        divideSmall(part, n, k);
        addTo(out, part, n);
    }
    multiplySmall(out, n, 2);
}

// x^y for a positive finite float x != 1 and |y| below 2^35, with n words;
// false when n words cannot decide the rounding.
bool slowPower(float x, double y, int n, double& out) {
    Fixed ln2;
    atanhLog(ln2, n, 1, 3); // ln 2 = 2 atanh(1/3)
    const Pieces p = piecesOf(x);
    Fixed logM;
    const uint32_t mMinus = p.mantissa - (1u << 23), mPlus = p.mantissa + (1u << 23);
    if (mMinus == 0)
        setInteger(logM, n, 0);
    else
        atanhLog(logM, n, mMinus, mPlus); // ln m = 2 atanh((m - 1) / (m + 1))
    // |ln x| = |k ln 2 + ln m|, and its sign.
    Fixed logX = ln2;
    multiplySmall(logX, n, static_cast<uint32_t>(p.k < 0 ? -p.k : p.k));
    bool negative = p.k < 0;
    if (negative)
        subtractFrom(logX, logM, n); // |k| ln 2 >= ln 2 > ln m
    else
        addTo(logX, logM, n);
    Fixed ay, t;
    setDouble(ay, n, std::fabs(y));
    multiply(t, logX, ay, n);
    if (y < 0.0) negative = !negative;
    // x^y = 2^e * exp(r), 0 <= r < ln 2.
    const double approx = approximate(t) / 0.6931471805599453;
    int64_t e;
    Fixed multiple = ln2, r;
    if (!negative) {
        e = static_cast<int64_t>(std::floor(approx)) - 1;
        if (e < 0) e = 0;
        multiplySmall(multiple, n, static_cast<uint32_t>(e));
        for (;;) {
            r = t;
            subtractFrom(r, multiple, n);
            if (compare(r, ln2, n) < 0) break;
            addTo(multiple, ln2, n);
            ++e;
        }
    } else {
        int64_t up = static_cast<int64_t>(std::ceil(approx)) + 1;
        multiplySmall(multiple, n, static_cast<uint32_t>(up));
        for (;;) {
            r = multiple;
            subtractFrom(r, t, n);
            if (compare(r, ln2, n) < 0) break;
            subtractFrom(multiple, ln2, n);
            --up;
        }
        e = -up;
    }
    Fixed v, term;
    setInteger(v, n, 1);
    setInteger(term, n, 1);
    for (uint32_t k = 1;; ++k) {
        Fixed next;
        multiply(next, term, r, n);
        divideSmall(next, n, k);
        if (isZero(next, n)) break;
        term = next;
        addTo(v, term, n);
    }
    // The error of v in units of its last word, with room to spare: below
    // (|y| + 8) * 2^24.
    int errorBits = 24;
    for (double m = std::fabs(y) + 8.0; m > 1.0; m *= 0.5) ++errorBits;
    if (v.w[1] >= 2) { // rounding pushed exp(r) to 2
        divideSmall(v, n, 2);
        ++e;
    }
    if (e > 1023) {
        out = HUGE_VAL;
        return true;
    }
    const int precision = e >= -1022 ? 53 : static_cast<int>(e) + 1075;
    const int fractionBits = 32 * (n - 2);
    if (precision < 0) {
        out = 0.0;
        return true;
    }
    if (precision == 0) { // between 2^-1075, a midpoint, and 2^-1074
        if (!fractionAtLeast(v, n, fractionBits - errorBits)) return false;
        out = scaled(1.0, -1074);
        return true;
    }
    // The kept bits become the integer part; the rest decides the rounding.
    for (int s = precision - 1; s > 0; s -= 16) multiplySmall(v, n, 1u << (s < 16 ? s : 16));
    errorBits += precision - 1;
    uint64_t keep = (static_cast<uint64_t>(v.w[0]) << 32) | v.w[1];
    Fixed distance = v;
    distance.w[0] = distance.w[1] = 0;
    const bool above = (distance.w[2] >> 31) != 0;
    if (above) {
        distance.w[2] &= 0x7fffffffu;
    } else {
        Fixed half;
        setInteger(half, n, 0);
        half.w[2] = 0x80000000u;
        subtractFrom(half, distance, n);
        distance = half;
    }
    if (!fractionAtLeast(distance, n, fractionBits - errorBits)) return false;
    if (above) ++keep;
    out = scaled(static_cast<double>(keep), static_cast<int>(e) - (precision - 1));
    return true;
}

// x^y for a positive finite float x != 1 and a finite y other than 0.
double positivePower(float x, double y) {
    const DD logX = logOf(x);
    const double approx = y * logX.hi;
    if (approx > 710.0) return HUGE_VAL; // above the largest double
    if (approx < -746.0) return 0.0;     // below half the smallest
    if (std::fabs(approx) < 0x1p-60) return 1.0;
    if (approx >= -707.0 && approx <= 709.0) {
        int exponent;
        const DD r = expOf(mul(logX, y), exponent);
        double hi;
        if (roundsSafely(r, (std::fabs(y) + 1.0) * 0x1p-90, hi)) return hi * twoTo(exponent);
    }
    double out;
    if (exactPower(x, y, out)) return out;
    for (int n = 12; n <= kMaxWords; n *= 2)
        if (slowPower(x, y, n, out)) return out;
    return out;
}

bool isInteger(double y) { return std::floor(y) == y; }

bool isOddInteger(double y) {
    if (!isInteger(y) || std::fabs(y) >= 0x1p53) return false;
    const double half = y * 0.5;
    return std::floor(half) != half;
}

constexpr uint64_t kInvalidBits = 0xfff8000000000000ull;

} // namespace

double power(float base, double y) {
    const double x = base;
    // A NaN base comes back as it is, but without its sign for an odd
    // exponent, as glibc gives it (it negates the NaN's square).
    if (std::isnan(x)) {
        if (y == 0.0) return 1.0;
        return std::signbit(x) && isOddInteger(y) ? -x : x;
    }
    if (y == 2.0) return x * x;
    if (y == 3.0) return (x * x) * x;
    if (y == 4.0) {
        const double s = x * x;
        return s * s;
    }
    if (y == 0.0) return 1.0;
    if (x == 1.0) return 1.0;
    if (std::isnan(y)) return y;
    if (std::isinf(y)) {
        if (x == -1.0) return 1.0;
        return (std::fabs(x) < 1.0) == (y > 0.0) ? 0.0 : HUGE_VAL;
    }
    if (x == 0.0 || std::isinf(x)) {
        double r = x * x;
        if (std::signbit(x) && isOddInteger(y)) r = -r;
        return y < 0.0 ? 1.0 / r : r;
    }
    double sign = 1.0;
    float magnitude = base;
    if (base < 0.0f) {
        if (!isInteger(y)) return fromBits(kInvalidBits);
        if (isOddInteger(y)) sign = -1.0;
        magnitude = -base;
        if (magnitude == 1.0f) return sign;
    }
    return sign * positivePower(magnitude, y);
}

} // namespace kresl5
