// SPDX-License-Identifier: MIT
// The VST plug-in under host stress, driven only through the library's
// exported entry and its record: many instances created and destroyed, the
// orders in which hosts set up and switch an effect, every block size and a
// wide range of sample rates over separate, in-place and aliased buffers,
// parameter values of every kind through every request that takes one,
// non-finite and extreme input, and state chunks saved and restored.
//
// Reference outputs come from a twin instance opened with the same generator
// seeds, or from the engine's block operations seeded alike: the engine state
// is never reset, so any split of a signal into blocks must give the output
// of one long block.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

#include "kresl5/core/instance.h"
#include "stress_support.h"

namespace kresl5::stress {
namespace {

using host::Plugin;

// Chooses the plug-in call by sample size at compile time. The branch not taken is never
// instantiated, so pointers to double need not convert to pointers to float, or the reverse.
template <typename Sample>
void run(Plugin& p, Sample** in, Sample** out, int32_t frames) {
    if constexpr (sizeof(Sample) == sizeof(float))
        p.processFloat(in, out, frames);
    else
        p.processDouble(in, out, frames);
}

// Two channels of samples that the helpers below treat as equally long: several take the frame
// count from channel 0 and use it for both.
template <typename Sample>
struct Stereo {
    std::vector<Sample> ch[2];
    explicit Stereo(size_t frames = 0, Sample fill = Sample(0)) {
        ch[0].assign(frames, fill);
        ch[1].assign(frames, fill);
    }
    // Samples the source from frame `from` on, so successive blocks can continue one signal:
    // of(512, 64) holds its frames 512 to 575.
    static Stereo of(size_t from, size_t frames, double (*source)(size_t, int) = signal) {
        Stereo s(frames);
        for (size_t f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c) s.ch[c][f] = static_cast<Sample>(source(from + f, c));
        return s;
    }
    // Compares bit patterns, not values: 0.0 and -0.0 differ, while two not-a-numbers with the
    // same bits are equal.
    bool operator==(const Stereo& o) const {
        return sameBits(ch[0], o.ch[0]) && sameBits(ch[1], o.ch[1]);
    }
};

// Processes `in` through `p` in blocks of the sizes in `pattern` (cycled),
// separate buffers or in place.
template <typename Sample>
Stereo<Sample> processSplit(Plugin& p, const Stereo<Sample>& in,
                            const std::vector<int32_t>& pattern, bool inPlace) {
    const size_t total = in.ch[0].size();
    // In place, the output starts as a copy of the input, so the caller's signal stays as it was.
    // Otherwise it is filled with -3, and a frame the plug-in leaves unwritten keeps that value.
    Stereo<Sample> out = inPlace ? in : Stereo<Sample>(total, Sample(-3));
    size_t at = 0;
    // A size of 0 in the pattern makes a call with no frames and moves nothing forward. The
    // pattern therefore needs at least one positive size, or the loop would not end; an empty
    // pattern would divide by zero in the modulo.
    for (size_t k = 0; at < total; ++k) {
        int32_t n = pattern[k % pattern.size()];
        // The last block is cut to what is left: 3000 frames in blocks of 1024 run as 1024, 1024
        // and 952.
        if (static_cast<size_t>(n) > total - at) n = static_cast<int32_t>(total - at);
        // In place, source and destination are the same pointers into `out`. With separate buffers
        // the const is cast away because run() takes pointers to non-const samples.
        Sample* src[2] = {
            inPlace ? out.ch[0].data() + at : const_cast<Sample*>(in.ch[0].data()) + at,
            inPlace ? out.ch[1].data() + at : const_cast<Sample*>(in.ch[1].data()) + at};
        Sample* dst[2] = {out.ch[0].data() + at, out.ch[1].data() + at};
        run(p, src, dst, n);
        at += static_cast<size_t>(n);
    }
    return out;
}

// Stops at the first infinity or not-a-number on either channel; an empty signal counts as finite.
template <typename Sample>
bool allFinite(const Stereo<Sample>& s) {
    for (const auto& c : s.ch)
        for (Sample v : c)
            if (!std::isfinite(v)) return false;
    return true;
}

// ---- instances ----

TEST(VstLifecycle, ThousandCreateAndDestroyCycles) {
    Stereo<float> in = Stereo<float>::of(0, 32);
    for (int cycle = 0; cycle < 1000; ++cycle) {
        auto p = openPlugin();
        ASSERT_TRUE(p && p->ok()) << "cycle " << cycle;
        // Alternating the rate makes neighbouring instances differ in set-up, so the cycles are
        // not mere repeats of one another.
        p->setSampleRate(cycle % 2 ? 48000.0f : 44100.0f);
        p->setBlockSize(32);
        p->setActive(true);
        Stereo<float> out(32);
        float* src[2] = {in.ch[0].data(), in.ch[1].data()};
        float* dst[2] = {out.ch[0].data(), out.ch[1].data()};
        p->processFloat(src, dst, 32);
        // Cycles 0, 7, 14 and so on to 994 also save a chunk and load it back while the effect is
        // switched on. The 24 bytes are six parameters of four bytes.
        if (cycle % 7 == 0) {
            const std::vector<uint8_t> chunk = p->getChunk();
            ASSERT_EQ(chunk.size(), 24u);
            p->setChunk(chunk);
        }
        p->setActive(false);
        // Closes explicitly rather than leaving it to the end of scope, so that the result of
        // closing can be checked.
        ASSERT_EQ(p->close(), 1) << "cycle " << cycle;
    }
}

TEST(VstLifecycle, SixtyFourInstancesAliveAtOnceEachWithItsOwnOutput) {
    constexpr int kCount = 64;
    // Loading comes before the first srand, so both sets are opened against a library that is
    // already loaded and their draws from rand line up.
    keepLoaded();
    // Two sets opened from the same start of rand: instance i of each set has
    // the same generator seeds.
    std::vector<std::unique_ptr<Plugin>> a, b;
    std::srand(7070);
    for (int i = 0; i < kCount; ++i) a.push_back(openPlugin());
    // Starting rand again at the same value is what pairs a[i] with b[i]. This holds only while
    // both loops open the same number of instances in the same order, with no other draw from rand
    // in between.
    std::srand(7070);
    for (int i = 0; i < kCount; ++i) b.push_back(openPlugin());
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(a[i]->ok() && b[i]->ok());

    // Silence comes out as each instance's own substitution noise.
    std::set<std::vector<float>> distinct;
    // The set merges equal outputs, so its final size is the number of different ones; two
    // instances sharing their noise would bring it below 64.
    for (int i = 0; i < kCount; ++i) {
        Stereo<float> silence(128), out(128);
        float* src[2] = {silence.ch[0].data(), silence.ch[1].data()};
        float* dst[2] = {out.ch[0].data(), out.ch[1].data()};
        a[i]->processFloat(src, dst, 128);
        // Both channels are joined into one key of 256 samples, so two instances count as equal
        // only if they agree on left and right together.
        std::vector<float> both = out.ch[0];
        both.insert(both.end(), out.ch[1].begin(), out.ch[1].end());
        distinct.insert(both);
        // The output buffer is reused and its content ignored here; what matters is that b[i] has
        // run the same 128 silent frames as a[i] before the comparison below.
        b[i]->processFloat(src, dst, 128); // keeps the twin in step
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kCount))
        << "instances with the same silence output";

    // Heavy use of the first and last instance of set a...
    for (int i : {0, kCount - 1}) {
        // Instances 0 and 63 get new parameters, another rate, a program name, blocks in both
        // sample formats and a chunk. Their twins in set b get none of it, so these two pairs no
        // longer match.
        apply(*a[i], kEverythingOn);
        a[i]->setSampleRate(96000.0f);
        a[i]->setProgramName("busy");
        const Stereo<double> loud = Stereo<double>::of(0, 4096);
        processSplit(*a[i], loud, {333}, false);
        processSplit(*a[i], Stereo<float>::of(0, 4096), {1000}, true);
        const float chunk[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
        a[i]->setChunk(chunk, sizeof chunk);
    }
    // ...changes nothing in the others: each still matches its twin.
    const Stereo<float> in = Stereo<float>::of(0, 1024);
    // Runs from 1 to 62, leaving out the two instances driven above. Both twins get the same
    // setting and signal, so a difference can only come from state that leaked from the busy
    // instances or from twins that were out of step.
    for (int i = 1; i < kCount - 1; ++i) {
        apply(*a[i], kEverythingOn);
        apply(*b[i], kEverythingOn);
        EXPECT_TRUE(processSplit(*a[i], in, {256}, false) == processSplit(*b[i], in, {256}, false))
            << "instance " << i;
    }
}

// ---- the orders in which hosts drive an effect ----

struct Step {
    // One host action. `value` is the rate in hertz, the announced block size or the number of
    // frames to process, depending on the kind; `setting` is used by Params and is null for the
    // others.
    enum Kind { Rate, Block, On, Off, Float, Double, Params } kind;
    double value;
    const Setting* setting;
};
Step rate(double r) { return {Step::Rate, r, nullptr}; }
Step block(int n) { return {Step::Block, double(n), nullptr}; }
Step on() { return {Step::On, 0, nullptr}; }
Step off() { return {Step::Off, 0, nullptr}; }
Step pf(int n) { return {Step::Float, double(n), nullptr}; }
Step pd(int n) { return {Step::Double, double(n), nullptr}; }
// Keeps the address of the setting without copying it, so the argument must outlive the step. The
// settings passed below are namespace-scope constants; a temporary would leave the pointer
// dangling.
Step params(const Setting& s) { return {Step::Params, 0, &s}; }

struct OrderCase {
    const char* name;
    std::vector<Step> steps;
};

// Runs the next n frames of the signal through the plug-in and through a reference engine
// instance, then compares bit for bit. `pos` is advanced for the caller, so the following block
// continues the signal whichever sample format it uses.
template <typename Sample>
void checkBlock(Plugin& p, core::StereoInstance& ref, double rate, const Setting& s, size_t& pos,
                int32_t n, const char* name, size_t step) {
    const Stereo<Sample> in = Stereo<Sample>::of(pos, static_cast<size_t>(n));
    Stereo<Sample> got(static_cast<size_t>(n), Sample(-5)),
        want(static_cast<size_t>(n), Sample(-5));
    Sample* src[2] = {const_cast<Sample*>(in.ch[0].data()), const_cast<Sample*>(in.ch[1].data())};
    Sample* dst[2] = {got.ch[0].data(), got.ch[1].data()};
    run(p, src, dst, n);
    // The reference learns parameters and rate just before each of its blocks and is never told
    // about switching or announced block sizes. A match therefore shows that those steps leave the
    // plug-in's output alone.
    for (int i = 0; i < 6; ++i) ref.parameters().set(i, s.value[i]);
    // The plug-in receives the rate as a float, so the reference must see the same rounding. A
    // rate of 44100.1 would arrive as 44100.1015625, and the unrounded double could give other
    // output.
    ref.setSampleRate(static_cast<double>(static_cast<float>(rate)));
    const Sample* const rin[2] = {in.ch[0].data(), in.ch[1].data()};
    Sample* const rout[2] = {want.ch[0].data(), want.ch[1].data()};
    ref.process(rin, rout, n);
    EXPECT_TRUE(got == want) << name << ", step " << step;
    pos += static_cast<size_t>(n);
}

TEST(VstHostOrders, OutputFollowsTheRateOfEachBlockAndNeverRestarts) {
    // The steps of a case run in order on one instance. Neither it nor its reference is reopened
    // within a case, so a restart of the engine at any step would show in the next compared block.
    const std::vector<OrderCase> cases = {
        {"processing before any set-up", {pf(512), pd(77)}},
        {"rate and block size before switching on",
         {rate(48000), block(256), on(), pf(256), pd(256)}},
        {"set-up after switching on", {on(), block(1024), rate(96000), pf(1024), pf(1)}},
        {"processing before switching on", {pf(100), rate(22050), pd(100), on(), pf(100)}},
        {"rate changes while switched on",
         {rate(44100), on(), pf(300), rate(192000), pf(300), rate(8000), pd(300), rate(1), pf(50),
          rate(768000), pf(64)}},
        {"switched off and on between blocks",
         {on(), pf(128), off(), on(), pf(128), off(), pd(128), on(), pf(1)}},
        {"blocks larger than the announced size",
         {block(64), on(), pf(64), pf(128), block(32), pd(1000), block(4096), pf(3)}},
        {"parameters between blocks and across switching",
         {on(), params(kEverythingOn), pf(200), off(), params(kReducerOn), rate(88200), on(),
          pd(200), params(kBassisOn), pf(200)}},
        {"switching off and on without processing",
         {on(), off(), on(), off(), rate(11025), pf(500)}},
    };
    unsigned seed = 100;
    for (const OrderCase& c : cases) {
        // The reference is built straight after srand, and openSeeded then seeds rand again with
        // the same number, so both constructors make the same draws. Anything drawing from rand
        // between srand and the reference would break the pairing.
        srand(++seed);
        core::StereoInstance ref; // the same draws as the plug-in's constructor
        auto p = openSeeded(seed);
        ASSERT_TRUE(p && p->ok());
        // The rate and the setting expected of an instance that has been told nothing. The first
        // case depends on both, as it processes without any set-up.
        double currentRate = 44100.0;
        const Setting* current = &kDefaults;
        size_t pos = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.kind) {
            case Step::Rate:
                p->setSampleRate(static_cast<float>(s.value));
                currentRate = s.value;
                break;
            // Block size and switching reach the plug-in alone; the tracked rate, setting and
            // position stay as they are.
            case Step::Block: p->setBlockSize(static_cast<int32_t>(s.value)); break;
            case Step::On: p->setActive(true); break;
            case Step::Off: p->setActive(false); break;
            case Step::Params:
                apply(*p, *s.setting);
                // Remembered here and given to the reference at the next processing step, so a
                // Params step with no block after it would go unchecked.
                current = s.setting;
                break;
            case Step::Float:
                checkBlock<float>(*p, ref, currentRate, *current, pos,
                                  static_cast<int32_t>(s.value), c.name, i);
                break;
            case Step::Double:
                checkBlock<double>(*p, ref, currentRate, *current, pos,
                                   static_cast<int32_t>(s.value), c.name, i);
                break;
            }
        }
        EXPECT_EQ(p->close(), 1);
    }
}

// ---- block sizes, sample rates, buffer layouts ----

template <typename Sample>
void splitMatchesOneBlock(double rate, const Setting& setting, unsigned& seed) {
    constexpr int32_t kMax = 512; // the host's announced maximum
    // Covers single frames, primes, empty blocks among others, the announced maximum, twice that
    // maximum, and sizes one below and one above it.
    const std::vector<std::vector<int32_t>> patterns = {
        {1}, {2, 3, 5, 7, 11, 13}, {0, 17, 0, 1, 255}, {kMax}, {2 * kMax}, {kMax - 1, kMax + 1, 0}};
    const size_t total = 3000;
    const Stereo<Sample> in = Stereo<Sample>::of(0, total);
    for (size_t k = 0; k < patterns.size(); ++k) {
        // Patterns 1, 3 and 5 run in place, the others with separate buffers. Inserting a pattern
        // in the middle of the list flips this for those after it.
        const bool inPlace = k % 2 == 1;
        // The seed is the caller's, passed by reference, so later patterns, rates and sample
        // formats continue with fresh seeds. One call uses six.
        ++seed;
        auto whole = openSeeded(seed);
        auto split = openSeeded(seed);
        ASSERT_TRUE(whole && split);
        for (Plugin* p : {whole.get(), split.get()}) {
            p->setSampleRate(static_cast<float>(rate));
            p->setBlockSize(kMax);
            p->setActive(true);
            apply(*p, setting);
        }
        // The reference run is a single block of 3000 frames, itself well above the announced 512,
        // and uses separate buffers throughout.
        const Stereo<Sample> want = processSplit(*whole, in, {static_cast<int32_t>(total)}, false);
        const Stereo<Sample> got = processSplit(*split, in, patterns[k], inPlace);
        EXPECT_TRUE(got == want) << sizeof(Sample) * 8 << "-bit, " << rate << " Hz, "
                                 << setting.name << ", pattern " << k
                                 << (inPlace ? ", in place" : ", separate");
        EXPECT_TRUE(allFinite(got)) << sizeof(Sample) * 8 << "-bit, " << rate << " Hz, "
                                    << setting.name << ": non-finite output for finite input";
    }
}

TEST(VstBlocks, AnySplitIntoBlocksGivesTheOutputOfOneLongBlockAtEveryRate) {
    unsigned seed = 1000;
    // Each rate takes 24 comparisons: two settings, two sample formats and six block patterns.
    for (size_t r = 0; r < kRateCount; ++r)
        for (const Setting* s : {&kDefaults, &kEverythingOn}) {
            splitMatchesOneBlock<float>(kRates[r], *s, seed);
            splitMatchesOneBlock<double>(kRates[r], *s, seed);
        }
}

// Where the four channel pointers point, in samples from the start of one
// arena: outputs may be the inputs, cross them, share one buffer, or overlap
// the inputs at an offset.
struct Layout {
    const char* name;
    // Offsets count samples, not bytes. Each one plus 200 must stay within the 1200 samples of the
    // arena.
    size_t inL, inR, outL, outR;
};

// Runs the plug-in on overlapping buffers and works out the expected memory with a twin fed one
// frame at a time. This rests on the rule that splitting a signal into blocks does not change the
// output.
template <typename Sample>
void aliasedLayout(const Layout& l, unsigned seed) {
    constexpr size_t kN = 200, kArena = 6 * kN;
    auto p = openSeeded(seed);
    auto twin = openSeeded(seed);
    ASSERT_TRUE(p && twin);
    apply(*p, kEverythingOn);
    apply(*twin, kEverythingOn);
    size_t pos = 0;
    // State and signal position carry over between these sizes, 437 frames in total; the arena is
    // rebuilt for each block.
    for (int32_t n : {int32_t(kN), 1, 37, 0, 199}) {
        std::vector<Sample> arena(kArena), expect;
        // Fills the arena with a small ramp that repeats every 97 samples, so a write outside the
        // output ranges shows when the whole arena is compared.
        for (size_t i = 0; i < kArena; ++i) arena[i] = static_cast<Sample>(-0.001 * double(i % 97));
        // The inputs are laid down for the full 200 frames even when the block is shorter, so the
        // frames beyond n must also come through unchanged unless an output covers them.
        for (size_t f = 0; f < kN; ++f) {
            arena[l.inL + f] = static_cast<Sample>(signal(pos + f, 0));
            arena[l.inR + f] = static_cast<Sample>(signal(pos + f, 1));
        }
        // Copied after the inputs are in place and before the plug-in runs, so both memories start
        // out the same.
        expect = arena;
        Sample* in[2] = {arena.data() + l.inL, arena.data() + l.inR};
        Sample* out[2] = {arena.data() + l.outL, arena.data() + l.outR};
        run(*p, in, out, n);
        // Frame by frame on the twin: both inputs of a frame are read before
        // either output of that frame is written.
        for (int32_t f = 0; f < n; ++f) {
            // The twin works on local copies and never sees overlapping buffers itself. Reading
            // from `expect` brings in earlier outputs: with outputs one frame ahead, the output of
            // frame 4 is the input of frame 5.
            Sample x[2] = {expect[l.inL + size_t(f)], expect[l.inR + size_t(f)]};
            Sample y[2] = {0, 0};
            Sample* xi[2] = {&x[0], &x[1]};
            Sample* yo[2] = {&y[0], &y[1]};
            run(*twin, xi, yo, 1);
            expect[l.outL + size_t(f)] = y[0];
            // The right channel is written after the left. When both outputs share one buffer, the
            // right sample is the one that remains.
            expect[l.outR + size_t(f)] = y[1];
        }
        EXPECT_TRUE(sameBits(arena, expect))
            << l.name << ", " << sizeof(Sample) * 8 << "-bit, block of " << n;
        pos += static_cast<size_t>(n);
    }
}

TEST(VstBuffers, SeparateInPlaceAndAliasedOutputs) {
    constexpr size_t N = 200, B = 8; // B: room before the first buffer
    // The gaps of 4 and 8 samples between the inputs keep a shifted output from running into the
    // other channel's input. In the layout across the channels, the left output of frame f lands
    // on the right input of frame f + 3. In the last one, the right output of frame f replaces the
    // left input of frame f + 100, which only blocks longer than 100 frames read back.
    const Layout layouts[] = {
        {"separate", B, B + N, B + 2 * N, B + 3 * N},
        {"in place", B, B + N, B, B + N},
        {"channels crossed", B, B + N, B + N, B},
        {"both outputs on the left input", B, B + N, B, B},
        {"outputs one frame behind the inputs", B, B + N + 4, B - 1, B + N + 3},
        {"outputs one frame ahead of the inputs", B, B + N + 4, B + 1, B + N + 5},
        {"outputs ahead across the channels", B, B + N + 8, B + N + 11, B + 3},
        {"right output over the middle of the left input", B, B + 2 * N, B + 3 * N, B + N / 2},
    };
    unsigned seed = 5000;
    for (const Layout& l : layouts) {
        aliasedLayout<float>(l, ++seed);
        aliasedLayout<double>(l, ++seed);
    }
}

// ---- values from the host ----

// A text request must write at most `limit` characters and a NUL, nothing
// beyond position `limit`.
void expectTextWithin(Plugin& p, vst::VstInt32 opcode, int32_t index, size_t limit,
                      const std::string& what) {
    unsigned char buffer[64];
    // The filler is not zero, so a NUL found afterwards was written by the plug-in. With a limit
    // of 8, bytes 0 to 8 may change and bytes 9 to 63 must still hold the filler.
    std::memset(buffer, 0xAA, sizeof buffer);
    p.dispatch(opcode, index, 0, buffer);
    for (size_t i = limit + 1; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 0xAA) << what << ": byte " << i << " written";
    ASSERT_TRUE(std::memchr(buffer, 0, limit + 1) != nullptr)
        << what << ": no NUL within the limit";
}

// Shows the bits beside the number, because not-a-numbers with different bits can print alike.
std::string describe(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (bits %08X)", double(v), unsigned(bitsOf(v)));
    return text;
}

TEST(VstValues, FuzzedValuesThroughEveryRequestThatTakesOne) {
    const std::vector<float> values = fuzzValues();
    // One instance serves the whole list, so whatever the engine keeps from one odd value is still
    // there when the next arrives.
    auto p = openSeeded(11);
    ASSERT_TRUE(p);
    p->setActive(true);
    const Stereo<float> inF = Stereo<float>::of(0, 64);
    const Stereo<double> inD = Stereo<double>::of(0, 64);
    for (size_t k = 0; k < values.size(); ++k) {
        // setParameter stores every value unchanged; each index gets a
        // different value from the list.
        float set[6];
        for (int32_t i = 0; i < 6; ++i) {
            // Steps of 31 through the list, wrapping at its end, give the six indices different
            // places in it: for k = 0 these are entries 0, 31, 62, 93, 124 and 155 before
            // wrapping.
            set[i] = values[(k + size_t(i) * 31) % values.size()];
            p->setParameter(i, set[i]);
        }
        // Indices outside 0 to 5 must be ignored. They are sent after the valid ones, so the
        // read-back below would show one that landed on a parameter.
        for (int32_t bad : {-1, 6, 7, INT32_MIN, INT32_MAX}) p->setParameter(bad, values[k]);
        for (int32_t i = 0; i < 6; ++i) {
            ASSERT_TRUE(sameValue(p->getParameter(i), set[i]))
                << "index " << i << ", " << describe(set[i]);
            expectTextWithin(*p, vst::effGetParamDisplay, i, 8, "display of " + describe(set[i]));
            expectTextWithin(*p, vst::effGetParamName, i, 8, "name");
            expectTextWithin(*p, vst::effGetParamLabel, i, 8, "label");
        }
        p->setSampleRate(static_cast<float>(kRates[k % kRateCount]));
        processSplit(*p, inF, {64}, false);
        processSplit(*p, inD, {64}, true);

        // setChunk clamps into 0 to 1; not-a-number is stored as read.
        unsigned char chunk[24];
        float loaded[6];
        for (int32_t i = 0; i < 6; ++i) {
            loaded[i] = values[(k * 7 + size_t(i) * 13) % values.size()];
            const uint32_t b = bitsOf(loaded[i]);
            // Writes the value with its lowest byte first: 0.5, with bits 3F000000, becomes the
            // bytes 00 00 00 3F.
            for (int s = 0; s < 4; ++s) chunk[4 * i + s] = static_cast<unsigned char>(b >> (8 * s));
        }
        ASSERT_EQ(p->setChunk(chunk, sizeof chunk), 0);
        for (int32_t i = 0; i < 6; ++i) {
            const float v = loaded[i];
            // Negative zero is not below zero, so it passes the clamp unchanged, and the bitwise
            // comparison expects its sign to survive.
            const float want = std::isnan(v) ? v : (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
            ASSERT_TRUE(sameValue(p->getParameter(i), want)) << "chunk value " << describe(v);
            expectTextWithin(*p, vst::effGetParamDisplay, i, 8,
                             "display after chunk " + describe(v));
        }
        processSplit(*p, inF, {1, 63}, true);
    }
}

TEST(VstValues, ShortOrMissingChunksAreNotRead) {
    auto p = openSeeded(12);
    ASSERT_TRUE(p);
    apply(*p, kEverythingOn);
    for (vst::VstIntPtr size = 0; size < 24; ++size) {
        // Exactly `size` bytes of the host's memory, so any read past them shows
        // under AddressSanitizer.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[size_t(size) + 1]);
        std::memset(bytes.get(), 0, size_t(size) + 1);
        // Returns 0 just as for a chunk that is accepted, so the result does not tell whether it
        // was taken; the parameters read back below do.
        EXPECT_EQ(p->setChunk(bytes.get(), size), 0);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(p->getParameter(i), kEverythingOn.value[i]) << size;
    }
    EXPECT_EQ(p->setChunk(nullptr, 24), 0);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(p->getParameter(i), kEverythingOn.value[i]);
    // A longer chunk: the bytes after the first 24 are not consulted.
    std::vector<unsigned char> longer(4096, 0xFF);
    // The first 24 bytes hold six times 0.5 and the rest stay 0xFF. Four such bytes form a
    // not-a-number, so a parameter read from beyond byte 24 could not equal 0.5.
    const float half = 0.5f;
    for (int i = 0; i < 6; ++i) std::memcpy(&longer[size_t(4 * i)], &half, 4);
    EXPECT_EQ(p->setChunk(longer.data(), vst::VstIntPtr(longer.size())), 0);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(p->getParameter(i), 0.5f);
}

TEST(VstValues, ProgramNamesOfAnyLengthStayWithinTheirLimit) {
    auto p = openSeeded(13);
    ASSERT_TRUE(p);
    for (size_t length = 0; length <= 80; ++length) {
        std::string name;
        // The characters run from 0x21 to 0xFE, so no NUL cuts the name short. The length is part
        // of the formula, so successive names differ from their first character on: length 25
        // starts with 0x3A.
        for (size_t i = 0; i < length; ++i)
            name.push_back(static_cast<char>(0x21 + (i * 37 + length) % 0xDE));
        p->setProgramName(name);
        expectTextWithin(*p, vst::effGetProgramName, 0, 24,
                         "program name of " + std::to_string(length));
        const std::string got = p->programName();
        // Names of up to 24 characters come back whole, longer ones as their first 24.
        EXPECT_EQ(got, name.substr(0, 24));
    }
}

TEST(VstValues, SampleRatesNoHostShouldSendAreProcessedWithoutFault) {
    // The engine takes the rate as it comes; these must still give blocks
    // that run to their end.
    const float rates[] = {0.0f,
                           -0.0f,
                           -44100.0f,
                           1.0e-30f,
                           0.5f,
                           FLT_MAX,
                           -FLT_MAX,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    unsigned seed = 700;
    for (float r : rates)
        for (const Setting* s : kRecoverySettings) {
            // A fresh instance for each of the 50 pairs of rate and setting, so state left behind
            // by one odd rate cannot affect the next pair.
            auto p = openSeeded(++seed);
            ASSERT_TRUE(p);
            p->setSampleRate(r);
            apply(*p, *s);
            processSplit(*p, Stereo<float>::of(0, 1024), {512, 1, 511}, false);
            processSplit(*p, Stereo<double>::of(0, 1024), {1024}, true);
        }
}

// ---- input ----

TEST(VstInput, NonFiniteSubnormalAndFullScaleInputIsProcessed) {
    unsigned seed = 300;
    for (const InputCase& c : kInputs)
        for (const Setting* s : kRecoverySettings)
            for (double r : {1.0, 44100.0, 768000.0}) {
                auto p = openSeeded(++seed);
                ASSERT_TRUE(p);
                p->setSampleRate(static_cast<float>(r));
                apply(*p, *s);
                processSplit(*p, Stereo<float>::of(0, 2048, c.sample), {512, 1, 511}, false);
                // Runs on the same instance, so the double blocks start from whatever state the
                // float blocks left behind.
                processSplit(*p, Stereo<double>::of(0, 2048, c.sample), {1024}, true);
                // A finite signal afterwards is still processed block by block.
                const Stereo<float> after = processSplit(*p, Stereo<float>::of(0, 64), {64}, false);
                EXPECT_EQ(after.ch[0].size(), 64u) << c.name;
            }
}

// Returns the frame count from framesUntilFinite, -1 when the output does not become finite for
// good within the signal, or -2 when no instance could be opened.
template <typename Sample>
long recoveryFrames(const Setting& s, unsigned seed) {
    auto p = openSeeded(seed);
    if (!p) return -2;
    apply(*p, s);
    // 4410 + 32 + 441000 = 445442 frames. The burst ends at frame 4442, the position passed to
    // framesUntilFinite. No rate is set, so the instance runs at the one it starts with.
    const size_t total = kWarmUp + kBurst + kRecoveryWindow;
    const Stereo<Sample> out =
        processSplit(*p, Stereo<Sample>::of(0, total, burstSignal), {512}, false);
    return framesUntilFinite(std::vector<std::vector<Sample>>{out.ch[0], out.ch[1]},
                             kWarmUp + kBurst);
}

TEST(VstInput, FramesUntilTheOutputIsFiniteAfterANotANumberBurst) {
    unsigned seed = 400;
    for (const Setting* s : kRecoverySettings) {
        const long f = recoveryFrames<float>(*s, ++seed);
        // The float and double runs use different seeds, so the equality expected below also
        // requires that recovery time does not depend on the generator.
        const long d = recoveryFrames<double>(*s, ++seed);
        std::printf("NaN recovery (VST, %zu-frame burst, 44100 Hz) %-14s float: %s  double: %s\n",
                    kBurst, s->name,
                    f < 0 ? "never within 10 s" : (std::to_string(f) + " frames").c_str(),
                    d < 0 ? "never within 10 s" : (std::to_string(d) + " frames").c_str());
        // Stores the plain number in the test report, where -1 and -2 remain distinct although the
        // printed line shows the same text for both.
        RecordProperty(std::string("vst_float_") + s->name, std::to_string(f));
        RecordProperty(std::string("vst_double_") + s->name, std::to_string(d));
        EXPECT_EQ(f, d) << s->name << ": the float and double blocks recover alike";
        EXPECT_GE(f, 0) << s->name << ": still not finite ten seconds after the burst";
        // Compares addresses, so the table must point at kDefaults itself; with a pointer to an
        // equal copy this check would be skipped without notice.
        if (s == &kDefaults) {
            EXPECT_EQ(f, 0) << "with every stage off nothing holds a not-a-number";
        }
    }
}

// ---- state ----

TEST(VstState, ChunkSavedRestoredAndSavedAgainIsByteIdentical) {
    // These cases lie within 0 to 1 and must survive the first restore bit for bit. The last
    // includes a subnormal and the smallest normal float, which flushing to zero or going through
    // text could alter.
    std::vector<std::vector<float>> cases = {
        {1, 1, 0, 1, 0, 1},
        {0.6f, 0.9f, 0.3f, 0.5f, 0.4f, 0.8f},
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, 1, 1},
        {1.0e-45f, 0.999999f, 0.1f, 0.7f, FLT_MIN, 0.33333334f}};
    // Values outside 0 to 1 come out of the first save as set; the restore
    // clamps them, and from then on the round trip is exact.
    cases.push_back({-0.5f, 1.5f, 0.25f, 1, 0, 2});
    cases.push_back({-std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::infinity(), FLT_MAX, -FLT_MAX, 1.0e30f,
                     -1.0e-30f});
    unsigned seed = 600;
    for (const auto& values : cases) {
        // State passes from a to b to c. Restoring into other instances shows that the values come
        // from the chunk and not from what the saving instance still held.
        auto a = openSeeded(++seed);
        auto b = openSeeded(++seed);
        auto c = openSeeded(++seed);
        ASSERT_TRUE(a && b && c);
        for (int32_t i = 0; i < 6; ++i) a->setParameter(i, values[size_t(i)]);
        a->setProgramName("kept");
        // The flag differs between saves, true here and for the third chunk and false for the
        // second, so equal chunks also show that it does not change the bytes.
        const std::vector<uint8_t> first = a->getChunk(true);
        ASSERT_EQ(first.size(), 24u);
        bool inRange = true;
        // Decides whether the second chunk must equal the first. For -0.5 and 1.5 it must not be
        // required, as b holds 0 and 1 after the clamp.
        for (float v : values) inRange = inRange && v >= 0.0f && v <= 1.0f;
        ASSERT_EQ(b->setChunk(first, true), 0);
        const std::vector<uint8_t> second = b->getChunk(false);
        if (inRange) {
            EXPECT_EQ(second, first) << "values " << describe(values[0]) << "...";
        }
        ASSERT_EQ(c->setChunk(second), 0);
        const std::vector<uint8_t> third = c->getChunk(true);
        EXPECT_EQ(third, second);
        for (int32_t i = 0; i < 6; ++i) {
            const float v = values[size_t(i)];
            EXPECT_EQ(c->getParameter(i), v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
        }
        EXPECT_EQ(b->programName(), "Default") << "the program name is not part of the chunk";
        // The bytes handed out stay as they were while blocks run and values
        // change, until the next chunk request.
        void* data = nullptr;
        // The plug-in sets `data` to memory of its own and returns the size in bytes. The copy in
        // `held` is needed because the pointer alone could not show a later change.
        ASSERT_EQ(a->dispatch(vst::effGetChunk, 0, 0, &data), 24);
        std::vector<uint8_t> held(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 24);
        // Alters a parameter and runs a block without asking for a new chunk, so bytes that
        // followed the live parameters would differ from the copy.
        a->setParameter(0, 0.123f);
        processSplit(*a, Stereo<float>::of(0, 256), {256}, false);
        EXPECT_EQ(std::memcmp(data, held.data(), 24), 0);
    }
}

} // namespace
} // namespace kresl5::stress
