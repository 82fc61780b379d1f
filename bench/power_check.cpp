// SPDX-License-Identifier: MIT
// The long check of the engine's power function for the block set-up's rate
// exponent (rate x 2.2675736961451248e-05 + 2): every float in [0, 1] (2^30
// of them, 0 and 1 included) against the correctly rounded power, shared out
// over threads. Run by hand:
//   build/bench/bench/power_check RATE [-j THREADS] [--screen]
// Every float goes to MPFR. With --screen, a float goes to MPFR only when the
// C library's long double power (64-bit significand, glibc: within one unit
// of its last place) lies within 64 of its units of a midpoint between two
// doubles; elsewhere the double nearest to it is the correctly rounded power.
// Prints how many floats were compared and how many differed.
#include <mpfr.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kresl5/power.h"

namespace {

struct Totals {
    std::atomic<uint64_t> compared{0}, differed{0}, toMpfr{0};
};

double mpfrPower(float x, double y, mpfr_t a, mpfr_t b, mpfr_t r) {
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    const int t = mpfr_pow(r, a, b, MPFR_RNDN);
    mpfr_subnormalize(r, t, MPFR_RNDN);
    return mpfr_get_d(r, MPFR_RNDN);
}

#if LDBL_MANT_DIG == 64
// The correctly rounded power when the long double power decides it: a
// normal double result farther than the margin from a midpoint.
bool screened(float x, double y, double& out) {
    const long double p = std::pow(static_cast<long double>(x), static_cast<long double>(y));
    const double d = static_cast<double>(p);
    if (!(std::fabs(d) >= DBL_MIN && std::fabs(d) <= DBL_MAX)) return false;
    const long double below = std::nextafter(d, 0.0), above = std::nextafter(d, HUGE_VAL);
    const long double ulpDown = (static_cast<long double>(d) - below) / 2,
                      ulpUp = (above - static_cast<long double>(d)) / 2; // half gaps
    const long double off = p - static_cast<long double>(d);
    const long double margin = 64 * std::fabs(p) * LDBL_EPSILON;
    if (off >= 0 ? off + margin >= ulpUp : -off + margin >= ulpDown) return false;
    out = d;
    return true;
}
#endif

void work(uint32_t first, uint32_t end, uint32_t stride, double y, bool screen, Totals& totals) {
    mpfr_t a, b, r;
    mpfr_inits2(53, a, b, r, static_cast<mpfr_ptr>(nullptr));
    uint64_t compared = 0, differed = 0, toMpfr = 0;
    for (uint32_t bits = first; bits < end; bits += stride) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        double want;
        bool known = false;
#if LDBL_MANT_DIG == 64
        if (screen) known = screened(x, y, want);
#else
        (void)screen;
#endif
        if (!known) {
            want = mpfrPower(x, y, a, b, r);
            ++toMpfr;
        }
        const double got = kresl5::power(x, y);
        ++compared;
        if (std::memcmp(&want, &got, sizeof got) != 0) {
            if (differed++ < 10) std::printf("0x%08x: %a, correctly rounded %a\n", bits, got, want);
        }
    }
    totals.compared += compared;
    totals.differed += differed;
    totals.toMpfr += toMpfr;
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: power_check RATE [-j THREADS] [--screen]\n");
        return 2;
    }
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    const double rate = std::atof(argv[1]);
    unsigned threads = std::thread::hardware_concurrency();
    bool screen = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-j" && i + 1 < argc)
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (arg.rfind("-j", 0) == 0)
            threads = static_cast<unsigned>(std::atoi(arg.c_str() + 2));
        else if (arg == "--screen")
            screen = true;
    }
    if (threads < 1) threads = 1;
    const double y = rate * 2.2675736961451248e-05 + 2.0;
    Totals totals;
    const uint32_t end = 0x3f800001u; // 0 to 1.0, both included
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work, t, end, threads, y, screen, std::ref(totals));
    for (std::thread& t : pool) t.join();
    std::printf("rate %.17g Hz, exponent %a: %llu floats compared (%llu through MPFR), %llu "
                "differed\n",
                rate, y, static_cast<unsigned long long>(totals.compared.load()),
                static_cast<unsigned long long>(totals.toMpfr.load()),
                static_cast<unsigned long long>(totals.differed.load()));
    return totals.differed.load() == 0 ? 0 : 1;
}
