#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes engine/src/power_tables.h, the constants of the engine's power
function: the logarithm's reduction table, the exponential's table of powers
of two, the series coefficients and ln 2 in parts. Every value is computed
with Python's decimal module at 80 digits and split into doubles, each part
the double nearest to what is left. Run from the repository root:

    python3 engine/tables/power_tables.py > engine/src/power_tables.h
"""
from decimal import Decimal, getcontext
from fractions import Fraction
import math

getcontext().prec = 80

LOG_BITS = 7   # the logarithm's table: 2^7 intervals of [1, 2)
EXP_BITS = 7   # the exponential's table: 2^(j / 2^7)
LOG_TERMS = 14 # series of log(1 + r), |r| < 2^-7.9
EXP_TERMS = 12 # series of exp(u), |u| < 2^-8.5


def exact(d):
    return Decimal(Fraction(d).numerator) / Decimal(Fraction(d).denominator)


def split(value, parts=2):
    out = []
    rest = value
    for _ in range(parts):
        hi = float(rest)  # float(Decimal) is correctly rounded
        out.append(hi)
        rest = rest - exact(hi)
    return out


def round_bits(x, bits):
    """x rounded to a double with at most `bits` significant bits."""
    m, e = math.frexp(x)
    return math.ldexp(round(m * 2 ** bits), e - bits)


def dd(pair):
    return "{%s, %s}" % (pair[0].hex(), pair[1].hex())


def main():
    ln2 = Decimal(2).ln()
    lines = []
    w = lines.append
    w("// Written by engine/tables/power_tables.py; do not edit. Each pair is a")
    w("// double-double: the nearest double, then the nearest double to the rest.")
    w("#pragma once")
    w("")
    w("namespace kresl5::power_tables {")
    w("")
    w("struct Pair {")
    w("    double hi;")
    w("    double lo;")
    w("};")
    w("")
    # ln 2 with a first part of 40 bits, so that k * part for |k| < 2^12 is exact.
    hi = round_bits(float(ln2), 40)
    mid, lo = split(ln2 - exact(hi))
    w("// ln 2 = ln2Hi + ln2Mid + ln2Lo; ln2Hi has 40 significant bits.")
    w("constexpr double ln2Hi = %s;" % hi.hex())
    w("constexpr double ln2Mid = %s;" % mid.hex())
    w("constexpr double ln2Lo = %s;" % lo.hex())
    # ln 2 / 2^EXP_BITS in three parts, the first two of 32 bits, so that their
    # products with an integer below 2^21 are exact.
    step = ln2 / (2 ** EXP_BITS)
    s1 = round_bits(float(step), 32)
    s2 = round_bits(float(step - exact(s1)), 32)
    s3 = float(step - exact(s1) - exact(s2))
    w("// ln 2 / %d = stepHi + stepMid + stepLo; the first two have 32 bits." % 2 ** EXP_BITS)
    w("constexpr double stepHi = %s;" % s1.hex())
    w("constexpr double stepMid = %s;" % s2.hex())
    w("constexpr double stepLo = %s;" % s3.hex())
    w("// %d / ln 2, rounded, for choosing the reduction's integer." % 2 ** EXP_BITS)
    w("constexpr double invStep = %s;" % float(Decimal(2 ** EXP_BITS) / ln2).hex())
    w("")
    w("// Logarithm: for the mantissa m in [1, 2) with top fraction bits i,")
    w("// reciprocal[i] is about 1 / m with at most 24 significant bits, so that")
    w("// m * reciprocal[i] - 1 is exact for a float m; minusLog[i] = -ln(reciprocal[i]).")
    n = 2 ** LOG_BITS
    w("constexpr int logBits = %d;" % LOG_BITS)
    w("constexpr double reciprocal[%d] = {" % n)
    recips = []
    for i in range(n):
        centre = 1 + (i + 0.5) / n
        c = round_bits(1 / centre, 24)
        if i == 0:
            c = 1.0
        recips.append(c)
        w("    %s," % c.hex())
    w("};")
    w("constexpr Pair minusLog[%d] = {" % n)
    for c in recips:
        w("    %s," % dd(split(-exact(c).ln())))
    w("};")
    w("")
    w("// Coefficients of log(1 + r) = r - r^2/2 + r^3/3 - ..., from r^1 to r^%d." % LOG_TERMS)
    w("constexpr int logTerms = %d;" % LOG_TERMS)
    w("constexpr Pair logSeries[%d] = {" % LOG_TERMS)
    for k in range(1, LOG_TERMS + 1):
        w("    %s," % dd(split(Decimal((-1) ** (k + 1)) / Decimal(k))))
    w("};")
    w("")
    w("// Exponential: exp2Table[j] = 2^(j / %d)." % 2 ** EXP_BITS)
    w("constexpr int expBits = %d;" % EXP_BITS)
    w("constexpr Pair exp2Table[%d] = {" % 2 ** EXP_BITS)
    for j in range(2 ** EXP_BITS):
        w("    %s," % dd(split((Decimal(j) / Decimal(2 ** EXP_BITS) * ln2).exp())))
    w("};")
    w("// Coefficients of exp(u) = 1 + u + u^2/2 + ..., from u^0 to u^%d." % (EXP_TERMS - 1))
    w("constexpr int expTerms = %d;" % EXP_TERMS)
    w("constexpr Pair expSeries[%d] = {" % EXP_TERMS)
    for k in range(EXP_TERMS):
        w("    %s," % dd(split(Decimal(1) / Decimal(math.factorial(k)))))
    w("};")
    w("")
    w("} // namespace kresl5::power_tables")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
