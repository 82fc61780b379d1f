// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine_fixture.h"
#include "portable.h"
#include "reference_chain.h"

namespace {

using namespace kresl5;
using testing_support::Instance;
using testing_support::Stereo;
using testing_support::StereoD;

// As 32-bit values these are 2^32 - 32767 and 2^32 - 1. Neither is zero, the one state that an
// xorshift generator cannot leave.
constexpr uint32_t kSeedL = 4294934529u; // the extremes that draws of at most 32767 give
constexpr uint32_t kSeedR = 4294967295u;

// The channels differ in frequency and phase, so swapped or mixed channels would show up in the
// comparisons.
Stereo sine(size_t n, double amp = 0.5) {
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (size_t i = 0; i < n; ++i) {
        s.left[i] = static_cast<float>(amp * std::sin(0.013 * static_cast<double>(i) + 0.3));
        s.right[i] = static_cast<float>(amp * std::sin(0.021 * static_cast<double>(i) + 1.0));
    }
    return s;
}

// Every float has an exact double, so the float and the double runs receive the same signal.
StereoD widen(const Stereo& s) {
    return {std::vector<double>(s.left.begin(), s.left.end()),
            std::vector<double>(s.right.begin(), s.right.end())};
}

// Every stage on, with values whose powers are exact.
void everyStageOn(Instance& in) {
    in.set(kKresl, 0.5f)
        .set(kTrim, 0.875f)
        .set(kSquare, 0.625f)
        .set(kBright, 0.5f)
        .set(kBassis, 0.5f)
        .set(kOutput, 0.75f);
}

// Unlike ==, this takes equal NaNs as the same and tells -0.0 from 0.0.
bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

TEST(Chain, DefaultsPassEverySampleAboveTheTinyThresholdUnchanged) {
    Stereo in = sine(4096);
    in.left[10] = 1.0f;
    in.left[11] = -1.0f;
    // Twice the threshold, so this small sample must pass unchanged as well.
    in.right[12] = 1.18e-23f * 2;
    in.right[13] = std::numeric_limits<float>::max();
    Instance f(kSeedL, kSeedR), d(kSeedL, kSeedR);
    const Stereo outF = f.runFloat(in);
    const StereoD outD = d.runDouble(widen(in));
    for (size_t i = 0; i < in.left.size(); ++i) {
        // Below the threshold the chain puts a generator value in place of the sample, as the
        // silence test shows, so such frames have no input to compare with.
        if (std::fabs(in.left[i]) < 1.18e-23f) {
            continue;
        }
        // The float output must be exact too: a value that is already a float has to survive the
        // dither.
        ASSERT_EQ(outF.left[i], in.left[i]) << i;
        ASSERT_EQ(outD.left[i], static_cast<double>(in.left[i])) << i;
        ASSERT_EQ(outF.right[i], in.right[i]) << i;
        ASSERT_EQ(outD.right[i], static_cast<double>(in.right[i])) << i;
    }
}

TEST(Chain, SilenceWithDefaultsIsTheGeneratorStateScaled) {
    const size_t n = 256;
    Instance f(kSeedL, kSeedR);
    const Stereo out = f.runFloat({std::vector<float>(n), std::vector<float>(n)});
    // The test runs its own copy of both generators beside the chain.
    uint32_t l = kSeedL, r = kSeedR;
    for (size_t i = 0; i < n; ++i) {
        // The state is used before it is stepped, so the first frame shows the seed itself.
        const double wantL = static_cast<double>(l) * 1.18e-17,
                     wantR = static_cast<double>(r) * 1.18e-17;
        // 1.2e-7 is just above the relative spacing of floats, 2^-23, so about one rounding step
        // is allowed.
        ASSERT_NEAR(out.left[i], wantL, wantL * 1.2e-7) << i;
        ASSERT_NEAR(out.right[i], wantR, wantR * 1.2e-7) << i;
        ASSERT_NE(out.left[i], out.right[i]);
        if (i > 0) {
            ASSERT_NE(out.left[i], out.left[i - 1]);
        }
        l = xorshift(l);
        r = xorshift(r);
        // The right generator steps a second time when the two states lie within 0x40000000, a
        // quarter of the range, of each other. Unsigned subtraction wraps, so one of the two
        // differences is the distance: for l = 10 and r = 20, r - l is 10 and the right one steps
        // again. The left one is left alone, which is why tests can predict it without knowing the
        // right one.
        if (l - r < 0x40000000u || r - l < 0x40000000u) r = xorshift(r);
    }
    // The first frame: the seed times 1.18e-17, about 5.068e-8 for any seed
    // that draws of at most 32767 produce.
    EXPECT_NEAR(out.left[0], 5.068e-8, 0.001e-8);
    EXPECT_EQ(f.state.noiseL, l);
    EXPECT_EQ(f.state.noiseR, r);
}

TEST(Chain, OutputGain) {
    const Stereo in = sine(1024);
    // 0.5 scales, 1.0 leaves the samples alone, and 0.0 silences, which needs its own check below.
    for (float gain : {0.5f, 1.0f, 0.0f}) {
        Instance f(kSeedL, kSeedR), d(kSeedL, kSeedR);
        f.set(kOutput, gain);
        d.set(kOutput, gain);
        const Stereo outF = f.runFloat(in);
        const StereoD outD = d.runDouble(widen(in));
        for (size_t i = 0; i < in.left.size(); ++i) {
            if (gain == 0.0f) {
                // At gain zero the float output may still carry a trace of dither, while the
                // double output is exactly zero.
                ASSERT_LE(std::fabs(outF.left[i]), 3.53e-16f);
                ASSERT_EQ(outD.left[i], 0.0);
            } else {
                // Multiplying these samples by 0.5 or 1 loses no bits, so the product can be
                // compared for equality.
                ASSERT_EQ(outF.left[i], in.left[i] * gain);
                ASSERT_EQ(outD.right[i], static_cast<double>(in.right[i]) * gain);
            }
        }
    }
}

TEST(Chain, NotANumberPassesTheSubstitution) {
    // Only the left sample of frame 3 is a NaN. It must not be taken for a tiny value and
    // replaced, and the right sample of the same frame must come through untouched, which shows
    // that the channels do not mix.
    Stereo in = sine(8);
    in.left[3] = std::numeric_limits<float>::quiet_NaN();
    Instance f(kSeedL, kSeedR);
    const Stereo out = f.runFloat(in);
    EXPECT_TRUE(std::isnan(out.left[3]));
    EXPECT_EQ(out.right[3], in.right[3]);
}

// The dither does not feed back into the chain, so both block operations leave
// the same state, generators included, whichever the host calls.
TEST(Chain, FloatAndDoubleBlocksLeaveTheSameState) {
    const Stereo in = sine(3000);
    Instance f(kSeedL, kSeedR), d(kSeedL, kSeedR), mixed(kSeedL, kSeedR);
    everyStageOn(f);
    everyStageOn(d);
    everyStageOn(mixed);
    f.runFloat(in, 300);
    d.runDouble(widen(in), 300);
    // Alternating between the two operations simply continues the processing.
    const StereoD wide = widen(in);
    // Ten blocks of 300 frames: even ones go through the double operation and odd ones through the
    // float one, all on the same state.
    for (size_t at = 0; at < in.left.size(); at += 300) {
        const float* fi[2] = {in.left.data() + at, in.right.data() + at};
        const double* di[2] = {wide.left.data() + at, wide.right.data() + at};
        float fo[2][300];
        double dout[2][300];
        float* fp[2] = {fo[0], fo[1]};
        double* dp[2] = {dout[0], dout[1]};
        if ((at / 300) % 2)
            processFloatBlock(mixed.state, mixed.block(), fi, fp, 300);
        else
            processDoubleBlock(mixed.state, mixed.block(), di, dp, 300);
    }
    // The whole state is compared byte for byte, so a new field in EngineState is covered here
    // without further work.
    EXPECT_TRUE(sameBits(&f.state, &d.state, sizeof(EngineState)));
    EXPECT_TRUE(sameBits(&f.state, &mixed.state, sizeof(EngineState)));
    // The left generator steps once in each frame, whatever the input and the stages do, so 3000
    // plain steps must give its final state. The right one may step twice in a frame and is
    // covered by the comparisons above.
    uint32_t l = kSeedL;
    for (int i = 0; i < 3000; ++i) l = xorshift(l);
    EXPECT_EQ(f.state.noiseL, l);
}

TEST(Chain, InPlaceMatchesSeparateBuffers) {
    const Stereo in = sine(2000);
    Instance sep(kSeedL, kSeedR), inPlace(kSeedL, kSeedR);
    everyStageOn(sep);
    everyStageOn(inPlace);
    const Stereo expected = sep.runFloat(in, 500);
    Stereo buf = in;
    for (size_t at = 0; at < buf.left.size(); at += 500) {
        // The same pointers serve as input and output, so a sample that is written before it is
        // read would spoil the result.
        float* io[2] = {buf.left.data() + at, buf.right.data() + at};
        processFloatBlock(inPlace.state, inPlace.block(), io, io, 500);
    }
    EXPECT_EQ(buf.left, expected.left);
    EXPECT_EQ(buf.right, expected.right);

    // One buffer for both inputs and both outputs: every frame reads both
    // inputs before writing, so it equals a run with the same signal on both.
    Instance shared(kSeedL, kSeedR), twin(kSeedL, kSeedR);
    everyStageOn(shared);
    everyStageOn(twin);
    std::vector<double> one = widen(in).left;
    // The twin must run first, because the shared run below overwrites the vector that holds the
    // input.
    const StereoD twinOut = twin.runDouble({one, one}, 2000);
    double* io[2] = {one.data(), one.data()};
    processDoubleBlock(shared.state, shared.block(), io, io, 2000);
    // Both outputs go to one buffer and the right one is written last in each frame, so the right
    // channel is what remains.
    EXPECT_EQ(one, twinOut.right);
}

// Buffers that overlap at an offset are processed frame by frame, exactly as
// the channel-by-channel loop does it.
TEST(Chain, BuffersOverlappingAtAnOffsetAreProcessedFrameByFrame) {
    const Stereo in = sine(600);
    // With offset 1 the output of frame i lands on the input of frame i + 1, which then reads it.
    // A loop that loaded several frames before storing would read the old samples instead.
    for (int offset : {-3, 1, 5}) {
        Instance prod(kSeedL, kSeedR), port(kSeedL, kSeedR);
        everyStageOn(prod);
        everyStageOn(port);
        // The 600 samples start at 10 in a buffer of 700, which leaves room for offsets from -3 to
        // 5. Both buffers are compared in full, so writes outside the block would show as well.
        std::vector<float> a(700, 0.0f), b(700, 0.0f);
        std::copy(in.left.begin(), in.left.end(), a.begin() + 10);
        std::copy(in.left.begin(), in.left.end(), b.begin() + 10);
        const float* ia[2] = {a.data() + 10, a.data() + 10};
        float* oa[2] = {a.data() + 10 + offset, a.data() + 10 + offset};
        const float* ib[2] = {b.data() + 10, b.data() + 10};
        float* ob[2] = {b.data() + 10 + offset, b.data() + 10 + offset};
        processFloatBlock(prod.state, prod.block(), ia, oa, 600);
        portable::processFloatBlock(port.state, port.block(), ib, ob, 600);
        EXPECT_EQ(a, b) << offset;
    }
}

TEST(Chain, EmptyBlocksChangeNothing) {
    Instance in(kSeedL, kSeedR);
    everyStageOn(in);
    // Some frames run first so that the state is no longer the initial one, and a reset would be
    // noticed.
    in.runFloat(sine(100));
    const EngineState before = in.state;
    float sentinel[2] = {7.0f, 7.0f};
    const float* i[2] = {nullptr, nullptr};
    float* o[2] = {&sentinel[0], &sentinel[1]};
    // The input pointers are null, so any read would fail. Negative counts must be turned away
    // before they become a large unsigned count; INT32_MIN is also the one value whose negation
    // does not fit.
    for (int32_t frames : {0, -1, INT32_MIN}) {
        processFloatBlock(in.state, in.block(), i, o, frames);
        const double* di[2] = {nullptr, nullptr};
        double* dout[2] = {nullptr, nullptr};
        processDoubleBlock(in.state, in.block(), di, dout, frames);
    }
    EXPECT_TRUE(sameBits(&before, &in.state, sizeof before));
    EXPECT_EQ(sentinel[0], 7.0f);
}

TEST(Chain, BlockSizeDoesNotChangeTheOutput) {
    const Stereo in = sine(5000);
    Instance whole(kSeedL, kSeedR);
    everyStageOn(whole);
    const Stereo expected = whole.runFloat(in, 5000);
    // 5000 is not a multiple of 7, 64 or 513, so those runs also end in a shorter block. The odd
    // sizes leave a remainder for loops that take several frames at a time.
    for (int32_t size : {1, 7, 64, 513}) {
        Instance split(kSeedL, kSeedR);
        everyStageOn(split);
        const Stereo out = split.runFloat(in, size);
        EXPECT_EQ(out.left, expected.left) << size;
        EXPECT_EQ(out.right, expected.right) << size;
    }
}

// The averagers on a fresh instance, double block, constant input.
TEST(Averagers, BrightStartsSilentForTwoCyclesThenSettles) {
    Instance d(kSeedL, kSeedR);
    // Bright 0.0 gives a cycle of 4 frames at 44100 Hz. Each of the two passes waits one cycle for
    // its first average, hence 8 frames of zero.
    d.set(kBright, 0.0f);
    const StereoD out =
        d.runDouble({std::vector<double>(400, 0.5), std::vector<double>(400, -0.25)});
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(out.left[i], 0.0) << i;
    }
    EXPECT_NE(out.left[8], 0.0);
    const BlockValues b = d.block();
    // About 0.4795 x 0.99999999 / 0.8 = 0.599375, the level after the first pass. The second pass
    // gives twice this factor again, so the input is scaled by 0.599375 x 2 x 0.599375 = 0.7185,
    // the ratio checked for both channels.
    const double first = b.brightLatch * 0.99999999 / b.brightNorm;
    EXPECT_NEAR(out.left[399], first * 2 * first * 0.5, 1e-12);
    EXPECT_NEAR(out.left[399] / 0.5, 0.7185, 0.0001);
    EXPECT_NEAR(out.right[399] / -0.25, 0.7185, 0.0001);
}

TEST(Averagers, BassisStartsAtTheInputOverTheNormSquared) {
    Instance d(kSeedL, kSeedR);
    d.set(kBassis, 1.0f);
    const StereoD out = d.runDouble({std::vector<double>(400, 0.5), std::vector<double>(400, 0.5)});
    const double norm = d.block().bassisNorm;
    for (int i = 0; i < 4; ++i) {
        // There is no silent start here: both passes divide by the norm, 0.5 / 0.8 / 0.8 =
        // 0.78125. Dividing twice, not once by the square, keeps the rounding the same as the
        // chain's, as the comparison is exact.
        ASSERT_EQ(out.left[i], 0.5 / norm / norm) << i;
    }
    EXPECT_NEAR(out.left[0], 0.78125, 1e-8);
    // The first cycle of 4 frames ends here, and the averages take over from the starting value.
    EXPECT_NE(out.left[4], out.left[3]);
    EXPECT_NEAR(out.left[399] / 0.5, 0.4233, 0.0001);
}

TEST(Averagers, CycleOfOneLatchesEveryFrame) {
    Instance d(kSeedL, kSeedR);
    d.set(kBright, 0.8f);
    const BlockValues b = d.block();
    // The phase checks below mean something only with a cycle of one frame, so the length is
    // confirmed first.
    ASSERT_EQ(b.brightLength, 1);
    std::vector<double> ramp(6);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.1 * static_cast<double>(i + 1);
    d.runDouble({ramp, ramp});
    // The curve is evaluated at phase 0: output (O + M) / norm of the second pass.
    EXPECT_EQ(d.state.brightPhase[0], 0.0);
    EXPECT_EQ(d.state.brightPhase[1], 0.0);
}

TEST(Reducer, KreslOneWithTrimDelaysByOneFrame) {
    Instance d(kSeedL, kSeedR);
    // Trim below 1 switches the reducer on, while Kresl 1 leaves its depth at zero. What remains
    // is a delay: each frame gives out the previous input exactly.
    d.set(kTrim, 0.5f);
    std::vector<double> x(50);
    // The 0.01 keeps the first sample, where the sine is zero, above the threshold for replacement
    // by generator values.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.3 * static_cast<double>(i)) * 0.5 + 0.01;
    const StereoD out = d.runDouble({x, x});
    // Nothing has been held yet, so the first frame gives out the initial zero.
    EXPECT_EQ(out.left[0], 0.0);
    for (size_t i = 1; i < x.size(); ++i) {
        ASSERT_EQ(out.left[i], x[i - 1]) << i;
    }
}

TEST(Reducer, KreslZeroHoldsForTheSpanOfTheMovement) {
    Instance d(kSeedL, kSeedR);
    // Square 1 removes the ramp, so the held values come out as flat steps.
    d.set(kKresl, 0.0f).set(kSquare, 1.0f);
    std::vector<double> rising(40);
    // The signal rises by 1 in each frame, which makes the movement between two holds equal to
    // their distance. The hold at frame 3 takes the value 4, which comes out from frame 7 on,
    // after a span of 4 frames.
    for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<double>(i + 1);
    const StereoD out = d.runDouble({rising, rising});
    // The span doubles with each hold of a steadily rising signal: holds begin
    // at frames 0, 1, 3, 7, 15 and 31, each outputting the value taken at the
    // previous one.
    const std::vector<std::pair<int, double>> steps = {{0, 0}, {1, 1},  {3, 2},
                                                       {7, 4}, {15, 8}, {31, 16}};
    for (size_t k = 0; k < steps.size(); ++k) {
        // A step lasts until the next one begins, and the last one to the end of the 40 frames.
        const int end = k + 1 < steps.size() ? steps[k + 1].first : 40;
        for (int i = steps[k].first; i < end; ++i) {
            ASSERT_EQ(out.left[i], steps[k].second) << i;
        }
    }
}

// The one-channel chain keeps the left channel's share of the stereo state;
// only its dither is formed in extended precision.
TEST(OneChannel, MatchesTheStereoLeftChannel) {
    const Stereo in = sine(3000);
    Instance stereo(kSeedL, kSeedR);
    everyStageOn(stereo);
    const Stereo expected = stereo.runFloat(in, 3000);
    ChannelState ch;
    // The left seed makes this channel follow the stereo chain's left generator, whose steps do
    // not depend on the right one.
    initChannel(ch, kSeedL);
    std::vector<float> inter(6000, 0.0f);
    for (size_t i = 0; i < 3000; ++i) {
        inter[2 * i] = in.left[i];
        // 99 fills the slots of the other channel, so that a wrong stride or a stray write can be
        // seen.
        inter[2 * i + 1] = 99.0f;
    }
    processChannel(ch, stereo.block(), inter.data(), inter.data(), 3000, 2);
    int differ = 0;
    for (size_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(inter[2 * i + 1], 99.0f); // the other channel's samples untouched
        const float got = inter[2 * i], want = expected.left[i];
        if (got != want) {
            ++differ;
            // A differing sample may be off by one float step only. Doubling got points nextafter
            // away from zero, and the gap to that neighbour is the permitted difference.
            ASSERT_EQ(std::fabs(got - want), std::fabs(std::nextafter(want, 2.0f * got) - want))
                << i;
        }
    }
    // Even such single steps are accepted in at most 2 of the 3000 samples.
    EXPECT_LT(differ, 3);
    EXPECT_EQ(ch.noise, stereo.state.noiseL);
    EXPECT_EQ(ch.span, stereo.state.spanL);
    EXPECT_EQ(ch.heldCur, stereo.state.heldCurL);
    EXPECT_EQ(ch.brightNew[1], stereo.state.brightNewL[1]);
    EXPECT_EQ(ch.bassisPhase[0], stereo.state.bassisPhase[0]);
}

// ---- The production chain against the literal one --------------------------

void expectSameState(const reference::State& r, const EngineState& s) {
    // These values must stand in the same order as the leading fields of EngineState, because they
    // are compared with its memory as one block. A field moved, added or removed there needs the
    // same change here.
    const double refFields[] = {
        r.brightL.s[0],   r.brightL.s[1], r.brightL.N[0], r.brightL.N[1], r.brightL.M[0],
        r.brightL.M[1],   r.brightL.O[0], r.brightL.O[1], r.bassisL.s[0], r.bassisL.s[1],
        r.bassisL.N[0],   r.bassisL.N[1], r.bassisL.M[0], r.bassisL.M[1], r.bassisL.O[0],
        r.bassisL.O[1],   r.brightR.s[0], r.brightR.s[1], r.brightR.N[0], r.brightR.N[1],
        r.brightR.M[0],   r.brightR.M[1], r.brightR.O[0], r.brightR.O[1], r.brightPhase[0],
        r.brightPhase[1], r.bassisR.s[0], r.bassisR.s[1], r.bassisR.N[0], r.bassisR.N[1],
        r.bassisR.M[0],   r.bassisR.M[1], r.bassisR.O[0], r.bassisR.O[1], r.bassisPhase[0],
        r.bassisPhase[1], r.holdPhaseL,   r.heldPrevL,    r.heldCurL,     r.holdStepL,
        r.holdPhaseR,     r.heldPrevR,    r.heldCurR,     r.holdStepR,    r.lastInL,
        r.spanL,          r.lastInR,      r.spanR};
    // Holds the list to 48 values, so a forgotten or doubled entry stops the build.
    static_assert(sizeof refFields == 48 * sizeof(double), "");
    ASSERT_TRUE(sameBits(refFields, &s, sizeof refFields));
    // The flags and generator states are not doubles and are compared one by one.
    ASSERT_EQ(r.risingL, s.risingL);
    ASSERT_EQ(r.risingR, s.risingR);
    ASSERT_EQ(r.noiseL, s.noiseL);
    ASSERT_EQ(r.noiseR, s.noiseR);
}

// One generator supplies settings, sizes, seeds and signals in turn. An extra draw anywhere
// changes all later trials.
struct OracleRun {
    std::mt19937 rng;

    float param() {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-0.5f, 1.5f);
        // The ends 0 and 1 get an eighth of the draws each, because stages switch off there.
        // Another eighth may lie outside the range, from -0.5 to 1.5, and the rest is ordinary.
        switch (rng() % 8) {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return wide(rng);
        default: return unit(rng);
        }
    }

    // Sines, noise, silence, tiny values, constants, full scale and the odd
    // not-a-number, in random segments.
    Stereo signal(size_t n) {
        Stereo s{std::vector<float>(n), std::vector<float>(n)};
        std::normal_distribution<float> noise(0.0f, 0.3f);
        for (size_t at = 0; at < n;) {
            // Segments have 1 to 700 frames and are cut at the end of the signal.
            const size_t len = std::min<size_t>(n - at, 1 + rng() % 700);
            const unsigned kind = rng() % 8;
            const float f = 0.001f + 0.2f * static_cast<float>(rng() % 100) / 100.0f;
            for (size_t i = at; i < at + len; ++i) {
                float l, r;
                switch (kind) {
                case 0: l = r = 0.0f; break;
                case 1:
                    // Both values are below the 1.18e-23 threshold, one of them negative, so both
                    // channels take generator values.
                    l = 1e-30f;
                    r = -1e-24f;
                    break;
                case 2:
                    l = 1.0f;
                    r = -1.0f;
                    break;
                case 3:
                    l = noise(rng);
                    r = noise(rng);
                    break;
                case 4: l = r = 0.25f; break;
                case 5:
                    // One NaN in every 97 frames shows how the state carries it on through the
                    // ordinary samples that follow.
                    l = (i % 97 == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
                    r = 0.1f;
                    break;
                default:
                    // Kinds 6 and 7 both end here, so a quarter of the segments are sines.
                    l = 0.9f * std::sin(f * static_cast<float>(i));
                    r = 0.7f * std::cos(1.3f * f * static_cast<float>(i));
                }
                s.left[i] = l;
                s.right[i] = r;
            }
            at += len;
        }
        return s;
    }
};

// The block operations under test: the production ones, the channel-by-
// channel version that targets without SSE2 build, and each frame loop forced
// (a path the processor lacks is skipped).
struct Version {
    const char* name;
    void (*floatBlock)(EngineState&, const BlockValues&, const float* const[2], float* const[2],
                       int32_t);
    void (*doubleBlock)(EngineState&, const BlockValues&, const double* const[2], double* const[2],
                        int32_t);
    // Used to ask whether the processor can run this version. It is not handed to the block
    // functions, so a forced version has to carry its path itself.
    Path path;
};

// Test names and failure messages show the version by name, not as bytes.
void PrintTo(const Version& v, std::ostream* os) { *os << v.name; }

template <Path P>
void forcedFloat(EngineState& s, const BlockValues& b, const float* const in[2],
                 float* const out[2], int32_t n) {
    // The path is a template argument because the table holds plain function pointers, which have
    // no place to keep one.
    processFloatBlock(s, b, in, out, n, P);
}
template <Path P>
void forcedDouble(EngineState& s, const BlockValues& b, const double* const in[2],
                  double* const out[2], int32_t n) {
    processDoubleBlock(s, b, in, out, n, P);
}
template <Path P>
Version forced(const char* name) {
    return Version{name, forcedFloat<P>, forcedDouble<P>, P};
}

// The three parts of the chain one after the other on the one state, through
// two buffers of working values and one of generator states, on each frame
// loop. No part changes another part's fields; the middle leaves the
// generators alone.
template <Path P, typename Sample>
void partsBlock(EngineState& s, const BlockValues& b, const Sample* const in[2],
                Sample* const out[2], int32_t n) {
    // A negative count becomes zero here, as it would otherwise turn into a huge size for the
    // buffers.
    const size_t frames = static_cast<size_t>(std::max(n, 0));
    std::vector<double> first(kFrontValuesPerFrame * frames),
        second(kMiddleValuesPerFrame * frames);
    // One generator state per channel and frame. The front fills them in and the back takes them
    // from here, because by then the engine state holds the generators as they were left at the
    // end of the block.
    std::vector<uint32_t> states(2 * frames);
    processFront(s, b, in, first.data(), states.data(), n, P);
    // Read after the front, which advances the generators, so that the checks below concern the
    // middle alone.
    const uint32_t noiseL = s.noiseL, noiseR = s.noiseR;
    processMiddle(s, b, first.data(), second.data(), n, P);
    EXPECT_EQ(s.noiseL, noiseL);
    EXPECT_EQ(s.noiseR, noiseR);
    processBack(s, b, second.data(), states.data(), out, n, P);
}

template <Path P>
Version parts(const char* name) {
    return Version{name, partsBlock<P, float>, partsBlock<P, double>, P};
}

// The production instance at the literal chain's setting.
void setAll(Instance& prod, const reference::Params& p) {
    prod.set(kKresl, p.kresl)
        .set(kTrim, p.trim)
        .set(kSquare, p.square)
        .set(kBright, p.bright)
        .set(kBassis, p.bassis)
        .set(kOutput, p.output);
}

class Oracle : public ::testing::TestWithParam<Version> {};

// GoogleTest allows only letters, digits and underscores in the names of generated tests, so a
// version's name must keep to them.
INSTANTIATE_TEST_SUITE_P(
    Versions, Oracle,
    ::testing::Values(Version{"production", processFloatBlock, processDoubleBlock, Path::portable},
                      Version{"portable", portable::processFloatBlock, portable::processDoubleBlock,
                              Path::portable},
                      forced<Path::packed>("packed"), forced<Path::avx>("avx"),
                      parts<Path::portable>("parts_portable"), parts<Path::packed>("parts_packed"),
                      parts<Path::avx>("parts_avx")),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Oracle, MatchesTheLiteralChainBitForBit) {
    const Version v = GetParam();
    // Skipping keeps the suite usable on machines without these instructions, and the report still
    // shows what was not run.
    if (!pathAvailable(v.path)) GTEST_SKIP() << "path not available on this build or processor";
    // The fixed seed makes each run repeat the same 120 trials, so the trial number in a failure
    // message is enough to find the case again.
    OracleRun run{std::mt19937(20261222)};
    const double rates[] = {44100, 48000, 96000, 8000, 22050, 192000, 768000, 1000, 1};
    const int32_t sizes[] = {1, 32, 512, 4096};
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE(trial);
        const double rate = rates[run.rng() % std::size(rates)];
        const int32_t blockSize = sizes[run.rng() % std::size(sizes)];
        // A braced list is evaluated from left to right, so the draws go to the settings in a
        // fixed order on every compiler.
        reference::Params p{run.param(), run.param(), run.param(),
                            run.param(), run.param(), run.param()};
        // The largest possible seed is 16386 + 4294949999 = 4294966385, which still fits in 32
        // bits, so the sum cannot wrap round to zero.
        const uint32_t seedL = 16386u + run.rng() % 4294950000u,
                       seedR = 16386u + run.rng() % 4294950000u;

        Instance prod(seedL, seedR, rate);
        setAll(prod, p);
        reference::State ref;
        ref.noiseL = seedL;
        ref.noiseR = seedR;
        const reference::Block rb = reference::setUp(rate, p);

        const Stereo in = run.signal(6000);
        const bool useDouble = trial % 2;
        if (useDouble) {
            const StereoD wide = widen(in);
            // The engine works in blocks of the drawn size, while the literal chain takes all 6000
            // frames in one call. A match therefore also shows that block borders leave no trace.
            const StereoD out = prod.runDouble(wide, blockSize, v.doubleBlock);
            std::vector<double> l(in.left.size()), r(in.left.size());
            reference::doubleBlock(ref, rb, wide.left.data(), wide.right.data(), l.data(), r.data(),
                                   static_cast<int32_t>(l.size()));
            ASSERT_TRUE(sameBits(out.left.data(), l.data(), l.size() * sizeof(double)));
            ASSERT_TRUE(sameBits(out.right.data(), r.data(), r.size() * sizeof(double)));
        } else {
            const Stereo out = prod.runFloat(in, blockSize, v.floatBlock);
            std::vector<float> l(in.left.size()), r(in.left.size());
            reference::floatBlock(ref, rb, in.left.data(), in.right.data(), l.data(), r.data(),
                                  static_cast<int32_t>(l.size()));
            ASSERT_TRUE(sameBits(out.left.data(), l.data(), l.size() * sizeof(float)));
            ASSERT_TRUE(sameBits(out.right.data(), r.data(), r.size() * sizeof(float)));
        }
        expectSameState(ref, prod.state);
    }
}

// A double as a float input, the largest magnitudes kept at the float's edge.
float toFloat(double x) {
    const double edge = std::numeric_limits<float>::max();
    // Converting a double beyond the float range is undefined, so the value is limited first: 3e38
    // passes as it is, while the largest double becomes the largest float. A NaN fails both
    // comparisons and is converted as a NaN.
    return static_cast<float>(x > edge ? edge : x < -edge ? -edge : x);
}

// Inputs at the edges of each sample type with every stage running: the
// averagers and the hold meet the largest and the smallest magnitudes the
// front lets through, and zeros of both signs.
TEST_P(Oracle, ExtremeInputsThroughEveryStageMatchTheLiteralChain) {
    const Version v = GetParam();
    if (!pathAvailable(v.path)) GTEST_SKIP() << "path not available on this build or processor";
    const double dmax = std::numeric_limits<double>::max();
    // 0x1p-76 is about 1.32e-23, just above the threshold for replacement, and 1e-300 lies far
    // below it.
    const double extremes[] = {dmax, -dmax, 3e38, -3e38, 0x1p-76, -0x1p-76, 1e-300, 0.0, -0.0};
    // The first setting runs every stage. The second leaves the reducer and Bassis off, and the
    // third leaves Bright off, so the extremes also meet shorter chains.
    const reference::Params settings[] = {{0.5, 0.875, 0.625, 0.5, 0.5, 0.75},
                                          {1.0, 1.0, 0.0, 0.2, 0.0, 1.0},
                                          {0.3, 0.1, 1.0, 1.0, 0.9, 0.5}};
    for (const reference::Params& p : settings) {
        for (const bool useDouble : {false, true}) {
            SCOPED_TRACE(testing::Message() << p.bright << " " << p.bassis << " " << useDouble);
            StereoD wide = widen(sine(700));
            // Every fifth frame gets an extreme. The right one comes two frames later and three
            // places further on in the list: left[0] is the largest double and right[2] is -3e38.
            // The last index written is 697, inside the 700 frames.
            for (size_t i = 0; i < wide.left.size(); i += 5) {
                wide.left[i] = extremes[(i / 5) % std::size(extremes)];
                wide.right[i + 2] = extremes[(i / 5 + 3) % std::size(extremes)];
            }
            Instance prod(kSeedL, kSeedR);
            setAll(prod, p);
            reference::State ref;
            ref.noiseL = kSeedL;
            ref.noiseR = kSeedR;
            const reference::Block rb = reference::setUp(44100.0, p);
            const int32_t n = static_cast<int32_t>(wide.left.size());
            if (useDouble) {
                const StereoD out = prod.runDouble(wide, 256, v.doubleBlock);
                std::vector<double> l(wide.left.size()), r(wide.left.size());
                reference::doubleBlock(ref, rb, wide.left.data(), wide.right.data(), l.data(),
                                       r.data(), n);
                ASSERT_TRUE(sameBits(out.left.data(), l.data(), l.size() * sizeof(l[0])));
                ASSERT_TRUE(sameBits(out.right.data(), r.data(), r.size() * sizeof(r[0])));
            } else {
                Stereo in;
                for (size_t i = 0; i < wide.left.size(); ++i) {
                    // The float run takes the limited values, so the largest doubles arrive as the
                    // largest floats and 1e-300 arrives as zero.
                    in.left.push_back(toFloat(wide.left[i]));
                    in.right.push_back(toFloat(wide.right[i]));
                }
                const Stereo out = prod.runFloat(in, 256, v.floatBlock);
                std::vector<float> l(in.left.size()), r(in.left.size());
                reference::floatBlock(ref, rb, in.left.data(), in.right.data(), l.data(), r.data(),
                                      n);
                ASSERT_TRUE(sameBits(out.left.data(), l.data(), l.size() * sizeof(l[0])));
                ASSERT_TRUE(sameBits(out.right.data(), r.data(), r.size() * sizeof(r[0])));
            }
            expectSameState(ref, prod.state);
        }
    }
}

} // namespace

namespace {

// Outputs whose float is zero, subnormal, infinite or NaN take the dither's
// lane-by-lane route or none; every frame loop must still give the literal
// chain's bits.
TEST_P(Oracle, ExtremeOutputsMatchTheLiteralChain) {
    const Version v = GetParam();
    if (!pathAvailable(v.path)) GTEST_SKIP() << "path not available on this build or processor";
    const float inf = std::numeric_limits<float>::infinity(),
                nan = std::numeric_limits<float>::quiet_NaN();
    Stereo in = sine(300);
    // 1e-40 is subnormal as a float, and it lies below the replacement threshold like 1e-30 and
    // the two zeros. The infinities and the NaN pass through to the output.
    const float extremes[] = {0.0f, -0.0f, inf, -inf, nan, 1e-40f, 3e38f, -3e38f, 1e-30f};
    for (size_t i = 0; i < in.left.size(); i += 7)
        in.left[i] = extremes[(i / 7) % std::size(extremes)];
    // Zero times an infinity gives a NaN, and 1e-38 brings ordinary samples of up to 0.5 into the
    // subnormal range, so the gain itself produces extreme outputs.
    for (float gain : {1.0f, 0.0f, 1e-38f, 0.5f}) {
        SCOPED_TRACE(gain);
        Instance prod(kSeedL, kSeedR);
        prod.set(kOutput, gain);
        // Only the output gain is set; the other fields keep their initial values, as the engine's
        // controls do.
        reference::Params p;
        p.output = gain;
        reference::State ref;
        ref.noiseL = kSeedL;
        ref.noiseR = kSeedR;
        const Stereo out = prod.runFloat(in, 64, v.floatBlock);
        std::vector<float> l(in.left.size()), r(in.left.size());
        reference::floatBlock(ref, reference::setUp(44100.0, p), in.left.data(), in.right.data(),
                              l.data(), r.data(), static_cast<int32_t>(l.size()));
        ASSERT_TRUE(sameBits(out.left.data(), l.data(), l.size() * sizeof(float)));
        ASSERT_TRUE(sameBits(out.right.data(), r.data(), r.size() * sizeof(float)));
        expectSameState(ref, prod.state);
    }
}

} // namespace

namespace {

// Settings that change from block to block: each averager's phase then
// carries over into a cycle of another step and norm (short cycles, cycles
// that a phase table holds, longer ones, and the averager off and on again),
// and every frame loop must still give the literal chain's bits.
TEST_P(Oracle, SettingsChangingBetweenBlocksMatchTheLiteralChain) {
    const Version v = GetParam();
    if (!pathAvailable(v.path)) GTEST_SKIP() << "path not available on this build or processor";
    // Bright 0.5 and 0.0: cycles of 3 and 4 frames; Bassis 0.5, 0.7 and 0.3:
    // 64, 16 and 493 frames (past a table); 0 and 1: off.
    const reference::Params settings[] = {{0.5f, 0.875f, 0.625f, 0.5f, 0.5f, 0.75f},
                                          {0.5f, 0.875f, 0.625f, 0.0f, 0.7f, 0.75f},
                                          {1.0f, 1.0f, 0.0f, 1.0f, 0.3f, 1.0f},
                                          {0.7f, 0.5f, 0.2f, 0.2f, 0.0f, 1.0f},
                                          {0.5f, 0.875f, 0.625f, 0.5f, 0.5f, 0.75f}};
    // Six sizes against five settings shift the pairing each round: setting 0 runs for 512 frames
    // in block 0 and for 999 in block 5. The 8000 frames make 28 blocks, the last one cut from 200
    // frames to 198.
    const int32_t sizes[] = {512, 37, 1, 200, 64, 999};
    for (const bool useDouble : {false, true}) {
        SCOPED_TRACE(useDouble);
        const Stereo in = sine(8000);
        const StereoD wide = widen(in);
        // Made once for each sample type, outside the block loop, so that the state carries over
        // from one setting to the next.
        Instance prod(kSeedL, kSeedR);
        reference::State ref;
        ref.noiseL = kSeedL;
        ref.noiseR = kSeedR;
        // The first pair takes the engine's output and the second the literal chain's; the doubles
        // below follow the same pattern.
        std::vector<float> fl(in.left.size()), fr(in.left.size()), gl(fl.size()), gr(fl.size());
        std::vector<double> dl(fl.size()), dr(fl.size()), el(fl.size()), er(fl.size());
        size_t at = 0;
        for (int b = 0; at < in.left.size(); ++b) {
            const reference::Params& p = settings[b % std::size(settings)];
            const int32_t n = static_cast<int32_t>(
                std::min<size_t>(sizes[b % std::size(sizes)], in.left.size() - at));
            // Only the controls change here. Phases, averages and held values stay as the previous
            // block left them, which is the situation under test.
            setAll(prod, p);
            const reference::Block rb = reference::setUp(44100.0, p);
            if (useDouble) {
                const double* i[2] = {wide.left.data() + at, wide.right.data() + at};
                double* o[2] = {dl.data() + at, dr.data() + at};
                // The block operation is called directly because the block values must be formed
                // anew for every block, and because the output has to go to the right place in the
                // long buffers.
                v.doubleBlock(prod.state, prod.block(), i, o, n);
                reference::doubleBlock(ref, rb, i[0], i[1], el.data() + at, er.data() + at, n);
            } else {
                const float* i[2] = {in.left.data() + at, in.right.data() + at};
                float* o[2] = {fl.data() + at, fr.data() + at};
                v.floatBlock(prod.state, prod.block(), i, o, n);
                reference::floatBlock(ref, rb, i[0], i[1], gl.data() + at, gr.data() + at, n);
            }
            at += static_cast<size_t>(n);
        }
        // The outputs are compared after the last block, so a difference at any change of settings
        // is found here, and the final states are compared after that.
        if (useDouble) {
            ASSERT_TRUE(sameBits(dl.data(), el.data(), dl.size() * sizeof(double)));
            ASSERT_TRUE(sameBits(dr.data(), er.data(), dr.size() * sizeof(double)));
        } else {
            ASSERT_TRUE(sameBits(fl.data(), gl.data(), fl.size() * sizeof(float)));
            ASSERT_TRUE(sameBits(fr.data(), gr.data(), fr.size() * sizeof(float)));
        }
        expectSameState(ref, prod.state);
    }
}

} // namespace
