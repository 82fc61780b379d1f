// The long check of the reciprocal division: random dividend and divisor pairs
// through the loops' division, each against the division, bit for bit. Run by
// hand (it takes a while):
//   build/bench/bench/division_check [PAIRS]      (default 10^9)
// Divisors: the norms the set-up gives a cycle of 1 to 2^31 - 1 frames, and
// random values in the planned range; dividends: random magnitudes over the
// whole exponent range and either sign, with a share of arbitrary bit
// patterns (zeros, subnormals, infinities and NaNs among them).
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "division.h"

#if defined(KRESL5_FMA_PATH)

namespace {

uint64_t next(uint64_t& s) { // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
}

double fromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kresl5;
    const uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ull;
    if (!fma::fmaAvailable()) {
        std::printf("no fused multiply-add on this processor\n");
        return 77;
    }
    constexpr size_t kBatch = 4096;
    std::vector<double> x(kBatch), got(kBatch);
    uint64_t s = 0x9E3779B97F4A7C15ull, done = 0, wrong = 0, divisors = 0, exactDivisors = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (done < pairs) {
        double y;
        if (next(s) & 1) {
            const int64_t n = static_cast<int64_t>(1 + next(s) % 2147483647ull);
            const double step = 0.99999999 / static_cast<double>(n);
            y = 1.0 - static_cast<double>(n) / (static_cast<double>(n) + 1.0) * step;
        } else {
            // Mantissa and exponent at random within 2^-8 to 2^8.
            const uint64_t e = 1023 - 8 + next(s) % 16;
            y = fromBits((e << 52) | (next(s) >> 12));
        }
        const DivisionPlan plan = fma::planDivision(y);
        ++divisors;
        exactDivisors += plan.exact;
        for (size_t i = 0; i < kBatch; ++i) {
            const uint64_t r = next(s);
            if (r % 16 == 0) {
                x[i] = fromBits(next(s)); // any pattern
            } else {
                const uint64_t e = 1 + next(s) % 2046;
                x[i] = fromBits((r & (uint64_t{1} << 63)) | (e << 52) | (next(s) >> 12));
            }
        }
        fma::divide(x.data(), got.data(), kBatch, y, plan);
        for (size_t i = 0; i < kBatch; ++i) {
            const double want = x[i] / y;
            if (std::memcmp(&want, &got[i], sizeof want) != 0) {
                if (++wrong <= 10)
                    std::printf("differs: %a / %a = %a, reciprocal route %a\n", x[i], y, want,
                                got[i]);
            }
        }
        done += kBatch;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%" PRIu64 " pairs over %" PRIu64 " divisors (%" PRIu64
                " planned exact), %.1f s: %" PRIu64 " differ from the division\n",
                done, divisors, exactDivisors, seconds, wrong);
    return wrong == 0 ? 0 : 1;
}

#else

int main() {
    std::printf("the reciprocal division is built for 64-bit x86 only\n");
    return 77;
}

#endif
