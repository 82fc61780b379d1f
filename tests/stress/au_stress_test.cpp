// SPDX-License-Identifier: MIT
// The Audio Unit module under host stress, driven only through Kresl5Entry
// with request records as the component mechanism makes them: many units
// opened and closed, the orders in which hosts set up, initialise, reset and
// bypass a unit, render calls of every size over every buffer layout and a
// wide range of sample rates, parameter values of every kind through the
// parameter set, scheduled changes and restored class info, non-finite and
// extreme input, and saved state round trips.
//
// The module and this program share the C library's rand, so srand right
// before an initialise, reset or bypass switch fixes the kernels' seeds; the
// reference is the core's one-channel instance seeded alike, or a twin unit.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "host.h"
#include "kresl5/core/instance.h"
#include "stress_support.h"

namespace kresl5::stress {
namespace {

using ::host::Buffers;
using ::host::Source;
using ::host::Unit;

using Channels = std::vector<std::vector<float>>;

// The generator's doubles are narrowed to float once, here, so the unit and the Model later read
// the very same samples. The channel number is passed on, which lets a generator give every
// channel its own signal.
std::vector<float> channelSignal(UInt32 channel, size_t frames,
                                 double (*source)(size_t, int) = signal) {
    std::vector<float> v(frames);
    for (size_t f = 0; f < frames; ++f)
        v[f] = static_cast<float>(source(f, static_cast<int>(channel)));
    return v;
}

// How the memory for input and output is arranged in a render call. Rig::render turns it into
// buffer flags: UnitBuffers hands over a list without buffers of its own, the two in-place kinds
// make the source share the output's buffers, and the interleaved kinds must also match the stream
// format set in the constructor.
enum class Layout { Separate, UnitBuffers, InPlace, Interleaved, InterleavedInPlace };
const char* nameOf(Layout l) {
    switch (l) {
    case Layout::Separate: return "separate buffers";
    case Layout::UnitBuffers: return "the unit's buffers";
    case Layout::InPlace: return "in place";
    case Layout::Interleaved: return "interleaved";
    case Layout::InterleavedInPlace: return "interleaved in place";
    }
    return "?";
}
bool interleavedLayout(Layout l) {
    return l == Layout::Interleaved || l == Layout::InterleavedInPlace;
}

// A unit with its input source; each render call pulls the next frames of
// the source's signal.
struct Rig {
    // The unit is declared before the source, so it is opened first and the constructor body can
    // attach the source to it.
    Unit unit;
    Source source;
    Layout layout;

    // Checks use EXPECT because the fatal ASSERT macros return from the function, which a
    // constructor does not allow; callers that depend on the unit check again. `frames` is the
    // length of the input signal, not a block size, and must cover all the frames a test will
    // pull. The unit is left uninitialised, so that a test can still change the rate or call srand
    // before initialising.
    Rig(size_t frames, Float64 rate = 44100.0, Layout l = Layout::Separate,
        double (*signalOf)(size_t, int) = signal, UInt32 channels = 2)
        : layout(l) {
        EXPECT_EQ(unit.openStatus, noErr);
        EXPECT_EQ(unit.setFormats(channels, interleavedLayout(l), rate), noErr);
        for (UInt32 c = 0; c < channels; ++c)
            source.signal.push_back(channelSignal(c, frames, signalOf));
        source.interleaved = interleavedLayout(l);
        EXPECT_EQ(source.attach(unit), noErr);
    }
    OSStatus setMaxFrames(UInt32 n) {
        return unit.setProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                n);
    }
    // Parameter ids 0 to 5 double as indices into the setting's values, the same numbering that
    // Model::run uses.
    void apply(const Setting& s) {
        for (AudioUnitParameterID id = 0; id < 6; ++id)
            EXPECT_EQ(unit.setParameter(id, s.value[id]), noErr);
    }
    // One render call of `frames` frames; on success the output of every
    // channel is appended to `out`.
    OSStatus render(UInt32 frames, Channels* out = nullptr) {
        const auto channels = static_cast<UInt32>(source.signal.size());
        // Memory for at least one frame, so that a zero-frame call still hands
        // over real buffers, as hosts do.
        Buffers buffers(channels, interleavedLayout(layout), frames > 0 ? frames : 1,
                        layout != Layout::UnitBuffers);
        const bool inPlace = layout == Layout::InPlace || layout == Layout::InterleavedInPlace;
        // Set afresh on every call because `buffers` lives only as long as this call; a pointer
        // kept from an earlier in-place call would refer to destroyed memory.
        source.shared = inPlace ? &buffers : nullptr;
        const OSStatus s = unit.render(frames, buffers.list());
        // A refused call leaves `out` untouched, so a test can mix refused and accepted calls and
        // still collect one unbroken output.
        if (s == noErr && out != nullptr) {
            out->resize(channels);
            for (UInt32 c = 0; c < channels; ++c) {
                // The buffer may be longer than the call, one frame for a zero-frame render, so
                // just the first `frames` samples are taken. A zero-frame call therefore adds
                // nothing but still gives `out` its channel count.
                const std::vector<float> got = buffers.channel(c);
                (*out)[c].insert((*out)[c].end(), got.begin(), got.begin() + long(frames));
            }
        }
        return s;
    }
};

// The core's one-channel instances, one per channel, seeded as the unit's
// kernels are: in channel order from the current rand sequence.
struct Model {
    // These states carry over from run to run, so the model must process the same blocks in the
    // same order as the unit's kernels.
    std::vector<core::ChannelInstance> states;
    explicit Model(UInt32 channels = 2) : states(channels) {}
    // The instances draw from one shared rand sequence, so the loop order decides which seed each
    // gets. Resetting them in another order, or calling rand in between, would break the match
    // with the unit.
    void reseed(unsigned seed) {
        std::srand(seed);
        for (auto& s : states) s.reset();
    }
    // Computes the expected output for `frames` frames starting at `from`, which has to be the
    // source's position before the unit's own render call. There is no bounds check: `from +
    // frames` must lie within the signal. Running it advances the states, so it is called once for
    // each render the kernels really processed.
    Channels run(const Source& source, size_t from, UInt32 frames, double rate,
                 const Setting& setting) {
        ParameterSet::Snapshot snap{};
        for (int i = 0; i < 6; ++i) snap.value[i] = setting.value[i];
        Channels out(states.size(), std::vector<float>(frames));
        for (size_t c = 0; c < states.size(); ++c)
            states[c].process(rate, snap, source.signal[c].data() + from, out[c].data(), frames, 1);
        return out;
    }
};

// The channel count is compared first, so the loop can index `b` without running past its end.
// Samples are compared with sameBits, with no tolerance: a rounding difference counts as a
// failure.
bool sameChannels(const Channels& a, const Channels& b) {
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c)
        if (!sameBits(a[c], b[c])) return false;
    return true;
}

// ---- units ----

TEST(AuLifecycle, ThousandOpenInitialiseRenderCloseCycles) {
    // The remainders by 2 and 3 combine both rates with both layouts. Cycle 0 is 44100 Hz
    // interleaved, cycle 1 is 48000 Hz separate, cycle 3 is 48000 Hz interleaved.
    for (int cycle = 0; cycle < 1000; ++cycle) {
        Rig rig(64, cycle % 2 ? 48000.0 : 44100.0,
                cycle % 3 ? Layout::Separate : Layout::Interleaved);
        ASSERT_EQ(rig.unit.openStatus, noErr) << "cycle " << cycle;
        ASSERT_EQ(rig.unit.initialize(), noErr) << "cycle " << cycle;
        ASSERT_EQ(rig.render(32), noErr) << "cycle " << cycle;
        // Odd cycles uninitialise before closing; even ones close a unit that is still
        // initialised, which must succeed as well.
        if (cycle % 2) {
            ASSERT_EQ(rig.unit.uninitialize(), noErr);
        }
        ASSERT_EQ(rig.unit.close(), noErr) << "cycle " << cycle;
    }
}

TEST(AuLifecycle, SixtyFourUnitsAliveAtOnceEachWithItsOwnOutput) {
    constexpr int kCount = 64;
    // With silent input and equal parameters, whatever differs between two units' outputs comes
    // from their kernels' seeds. The plus sign below turns the lambda into the plain function
    // pointer that Rig takes.
    const auto zero = [](size_t, int) { return 0.0; };
    std::vector<std::unique_ptr<Rig>> a, b;
    for (int i = 0; i < kCount; ++i) {
        a.push_back(std::make_unique<Rig>(8192, 44100.0, Layout::Separate, +zero));
        b.push_back(std::make_unique<Rig>(8192, 44100.0, Layout::Separate, +zero));
    }
    // Unit i of each set draws the same kernel seeds.
    std::srand(4040);
    for (auto& r : a) ASSERT_EQ(r->unit.initialize(), noErr);
    // Restarting the sequence gives b[i] the seeds a[i] had. This holds only because each set is
    // initialised in index order, in one go, with nothing else drawing from rand in between.
    std::srand(4040);
    for (auto& r : b) ASSERT_EQ(r->unit.initialize(), noErr);

    // Collects the outputs as keys, so equal ones collapse into one and the set's size falls below
    // the number of units.
    std::set<std::vector<float>> distinct;
    for (int i = 0; i < kCount; ++i) {
        Channels out, twin;
        ASSERT_EQ(a[i]->render(128, &out), noErr);
        // The twin renders the same 128 frames so that its kernels stay level with those of a[i]
        // for the comparison in the last loop.
        ASSERT_EQ(b[i]->render(128, &twin), noErr);
        // Both channels form one key of 256 samples, so two units count as equal only if they
        // agree in both.
        std::vector<float> both = out[0];
        both.insert(both.end(), out[1].begin(), out[1].end());
        distinct.insert(both);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kCount)) << "units with the same silence output";

    // The first and the last unit are worked hard, with 20 calls of 200 frames, a bypass switch
    // and a reset, while their neighbours wait. If any of that leaked into another unit, the
    // comparison below would show it.
    for (int i : {0, kCount - 1}) {
        a[i]->apply(kEverythingOn);
        for (int k = 0; k < 20; ++k) ASSERT_EQ(a[i]->render(200), noErr);
        const UInt32 on = 1, off = 0;
        ASSERT_EQ(
            a[i]->unit.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, on),
            noErr);
        ASSERT_EQ(a[i]->render(64), noErr);
        ASSERT_EQ(
            a[i]->unit.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, off),
            noErr);
        ASSERT_EQ(a[i]->unit.reset(), noErr);
    }
    // Units 1 to 62 were not touched by the loop above. Each must still match its twin, which has
    // had the same 128 frames and now gets the same parameters.
    for (int i = 1; i < kCount - 1; ++i) {
        a[i]->apply(kEverythingOn);
        b[i]->apply(kEverythingOn);
        Channels got, want;
        ASSERT_EQ(a[i]->render(1024, &got), noErr);
        ASSERT_EQ(b[i]->render(1024, &want), noErr);
        EXPECT_TRUE(sameChannels(got, want)) << "unit " << i;
    }
}

// ---- the orders in which hosts drive a unit ----

struct Step {
    enum Kind { Rate, MaxFrames, Init, Uninit, Reset, BypassOn, BypassOff, Render, Params } kind;
    // Holds the sample rate for Rate and a frame count for MaxFrames and Render; the other kinds
    // ignore it. A double represents every 32-bit frame count exactly, so the casts back lose
    // nothing.
    double value;
    // Set for Params alone and null otherwise, so it may be dereferenced only in that case.
    const Setting* setting;
};
Step rate(double r) { return {Step::Rate, r, nullptr}; }
Step maxFrames(UInt32 n) { return {Step::MaxFrames, double(n), nullptr}; }
Step init() { return {Step::Init, 0, nullptr}; }
Step uninit() { return {Step::Uninit, 0, nullptr}; }
Step reset() { return {Step::Reset, 0, nullptr}; }
Step bypassOn() { return {Step::BypassOn, 0, nullptr}; }
Step bypassOff() { return {Step::BypassOff, 0, nullptr}; }
Step render(UInt32 n) { return {Step::Render, double(n), nullptr}; }
// Keeps the address of the setting, not a copy, so the argument must outlive the step; a temporary
// would leave the pointer dangling.
Step params(const Setting& s) { return {Step::Params, 0, &s}; }

struct OrderCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(AuHostOrders, EachRenderMatchesTheKernelsAsTheHostLeftThem) {
    // Every case starts with a fresh unit and model. The steps include calls that must fail: with
    // the starting maximum of 1156, render(2312) is refused, and after maxFrames(4096) the same
    // call succeeds.
    const std::vector<OrderCase> cases = {
        {"rate and maximum before initialising",
         {rate(48000), maxFrames(512), init(), render(512), render(100)}},
        {"render before initialising", {render(64), init(), render(64)}},
        {"rate change refused while initialised, made between uninitialise and initialise",
         {init(), render(100), rate(96000), render(100), uninit(), rate(96000), init(),
          render(100)}},
        {"the host's maximum, twice it, and a raised maximum",
         {init(), render(1156), render(2312), maxFrames(4096), render(2312), render(1)}},
        {"bypass on and off between renders",
         {init(), render(100), bypassOn(), render(100), bypassOff(), render(100), bypassOn(),
          bypassOn(), render(10), bypassOff(), bypassOff(), render(10)}},
        {"bypass switched before initialising",
         {bypassOn(), init(), render(50), bypassOff(), render(50)}},
        {"reset between renders",
         {init(), render(200), reset(), render(200), reset(), reset(), render(1)}},
        {"initialise twice", {init(), render(30), init(), render(30)}},
        {"parameters between renders at extreme rates",
         {rate(1), init(), params(kEverythingOn), render(300), uninit(), rate(768000), init(),
          render(300), params(kReducerOn), render(7)}},
        {"uninitialise and initialise between renders",
         {init(), render(64), uninit(), render(64), init(), render(64), uninit(), uninit(), init(),
          render(3)}},
        {"zero-frame renders",
         {init(), render(0), render(5), render(0), reset(), render(0), render(5)}},
    };
    unsigned seed = 9000;
    for (const OrderCase& c : cases) {
        Rig rig(20000);
        Model model;
        // From here to `current`, the test's own picture of the unit. It is updated by the rules
        // the unit is expected to follow, and each expected status and output is worked out from
        // it.
        bool initialized = false, bypass = false;
        double currentRate = 44100.0;
        // The maximum expected of a unit on which none was set: a call of 1156 frames has to pass
        // and a longer one has to be refused.
        UInt32 max = 1156;
        const Setting* current = &kDefaults;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            // A new seed for every step. If the unit reseeded its kernels when it should not, they
            // would get other seeds than the model holds, and the next render would differ.
            ++seed;
            switch (s.kind) {
            case Step::Rate: {
                const Float64 r = s.value;
                const OSStatus in = rig.unit.setProperty(kAudioUnitProperty_SampleRate,
                                                         kAudioUnitScope_Input, 0, r);
                const OSStatus out = rig.unit.setProperty(kAudioUnitProperty_SampleRate,
                                                          kAudioUnitScope_Output, 0, r);
                // An initialised unit refuses a different rate but accepts the one it already has.
                // At 44100 Hz, asking for 96000 Hz fails on both scopes, and later renders are
                // still expected at 44100 Hz.
                const OSStatus want = initialized && r != currentRate
                                          ? OSStatus(kAudioUnitErr_PropertyNotWritable)
                                          : OSStatus(noErr);
                EXPECT_EQ(in, want) << where;
                EXPECT_EQ(out, want) << where;
                if (!initialized) currentRate = r;
                break;
            }
            // Accepted in any state, unlike a change of rate: one case raises the maximum to 4096
            // while the unit is initialised.
            case Step::MaxFrames:
                EXPECT_EQ(rig.setMaxFrames(UInt32(s.value)), noErr) << where;
                max = UInt32(s.value);
                break;
            case Step::Init:
                std::srand(seed);
                EXPECT_EQ(rig.unit.initialize(), noErr) << where;
                // Initialising twice must succeed and leave the running kernels alone, so the
                // model is reseeded only on the change from uninitialised. It calls srand again
                // with the same seed, because the unit has already used up part of the sequence.
                if (!initialized) model.reseed(seed);
                initialized = true;
                break;
            case Step::Uninit:
                EXPECT_EQ(rig.unit.uninitialize(), noErr) << where;
                // The model keeps its old states here; they are not used again, since renders are
                // refused until the next Init, which reseeds them.
                initialized = false;
                break;
            case Step::Reset:
                std::srand(seed);
                EXPECT_EQ(rig.unit.reset(), noErr) << where;
                // A reset restarts the kernels from new seeds. On an uninitialised unit it must
                // still return noErr, but the model has nothing to follow.
                if (initialized) model.reseed(seed);
                break;
            case Step::BypassOn: {
                const UInt32 v = 1;
                EXPECT_EQ(rig.unit.setProperty(kAudioUnitProperty_BypassEffect,
                                               kAudioUnitScope_Global, 0, v),
                          noErr);
                // Switching bypass on does not reseed, so there is no srand here and the model is
                // left as it is.
                bypass = true;
                break;
            }
            case Step::BypassOff: {
                const UInt32 v = 0;
                std::srand(seed);
                EXPECT_EQ(rig.unit.setProperty(kAudioUnitProperty_BypassEffect,
                                               kAudioUnitScope_Global, 0, v),
                          noErr);
                // Only a real change from on to off on an initialised unit restarts the kernels.
                // In bypassOff(), bypassOff(), the second must do nothing, and the new seed set
                // just before it would expose a reseed. The flag is cleared after this test
                // because the test needs its old value.
                if (bypass && initialized) model.reseed(seed);
                bypass = false;
                break;
            }
            case Step::Params:
                rig.apply(*s.setting);
                // Parameters survive uninitialise and initialise, so `current` is not cleared
                // there. In the extreme-rates case the first render at 768000 Hz is still expected
                // with kEverythingOn.
                current = s.setting;
                break;
            case Step::Render: {
                const auto n = UInt32(s.value);
                // Read before rendering, because a successful call moves the position on and the
                // expected output starts at the old one.
                const size_t from = rig.source.position;
                Channels got;
                const OSStatus status = rig.render(n, &got);
                // The order of these tests is part of what is expected: an uninitialised unit
                // reports that first, whatever the frame count. A call of zero frames takes the
                // last branch and must succeed with empty output.
                if (!initialized) {
                    EXPECT_EQ(status, kAudioUnitErr_Uninitialized) << where;
                } else if (n > max) {
                    EXPECT_EQ(status, kAudioUnitErr_TooManyFramesToProcess) << where;
                } else {
                    ASSERT_EQ(status, noErr) << where;
                    Channels want;
                    // In bypass the output must be the input, bit for bit. The model is not run,
                    // and need not catch up, because leaving bypass on an initialised unit reseeds
                    // it.
                    if (bypass) {
                        for (const auto& ch : rig.source.signal)
                            want.emplace_back(ch.begin() + long(from), ch.begin() + long(from + n));
                    } else {
                        want = model.run(rig.source, from, n, currentRate, *current);
                    }
                    EXPECT_TRUE(sameChannels(got, want)) << where;
                }
                // A refused call must not consume input; otherwise the next successful render
                // would start at the wrong frame.
                if (status != noErr) {
                    EXPECT_EQ(rig.source.position, from) << where << ": input pulled";
                }
                break;
            }
            }
        }
    }
}

// ---- render sizes, sample rates, buffer layouts ----

TEST(AuBlocks, RenderCallsOfAnySizeMatchOneLongCallAtEveryRate) {
    constexpr UInt32 kMax = 512;
    const size_t total = 3000;
    // Sizes are repeated in turn until the signal is used up. The last pattern starts with 1024,
    // over the maximum and so refused, then 511 and 512 are accepted: 1023 frames a round.
    const std::vector<std::vector<UInt32>> patterns = {
        {1}, {2, 3, 5, 7, 11, 13}, {0, 17, 0, 1, 255}, {kMax}, {2 * kMax, kMax - 1, kMax}};
    const Layout layouts[] = {Layout::Separate, Layout::UnitBuffers, Layout::InPlace,
                              Layout::Interleaved, Layout::InterleavedInPlace};
    unsigned seed = 20000;
    for (size_t r = 0; r < kRateCount; ++r)
        for (const Setting* s : {&kDefaults, &kEverythingOn})
            for (size_t k = 0; k < patterns.size(); ++k) {
                // At any one rate the five patterns get five different layouts, and the next rate
                // shifts the pairing by one. Five consecutive rates thus cover every pair without
                // a further loop.
                const Layout layout = layouts[(r + k) % 5];
                ++seed;
                Rig whole(total, kRates[r]), split(total, kRates[r], layout);
                // The reference needs room for all 3000 frames in one call, while the split unit
                // keeps the limit of 512.
                ASSERT_EQ(whole.setMaxFrames(UInt32(total)), noErr);
                ASSERT_EQ(split.setMaxFrames(kMax), noErr);
                std::srand(seed);
                ASSERT_EQ(whole.unit.initialize(), noErr);
                std::srand(seed);
                ASSERT_EQ(split.unit.initialize(), noErr);
                whole.apply(*s);
                split.apply(*s);
                Channels want, got;
                ASSERT_EQ(whole.render(UInt32(total), &want), noErr);
                // The loop runs on the input position, not on a number of calls. A refused or
                // zero-frame call leaves the position but moves on to the next size, so each
                // pattern needs at least one size from 1 to kMax, or the loop would never end.
                for (size_t call = 0; split.source.position < total; ++call) {
                    const UInt32 n = patterns[k][call % patterns[k].size()];
                    const UInt32 left = UInt32(total - split.source.position);
                    const UInt32 m = n < left ? n : left;
                    const OSStatus st = split.render(m, &got);
                    // The status is judged by the clipped size. In the last pattern, after two
                    // rounds 954 frames are left: 1024 is clipped to 954 and still refused, 511 is
                    // accepted, and 512 is clipped to the remaining 443.
                    ASSERT_EQ(st, m > kMax ? OSStatus(kAudioUnitErr_TooManyFramesToProcess)
                                           : OSStatus(noErr));
                }
                const std::string where = std::to_string(kRates[r]) + " Hz, " + s->name +
                                          ", pattern " + std::to_string(k) + ", " + nameOf(layout);
                EXPECT_TRUE(sameChannels(got, want)) << where;
                // Checked separately, since the comparison alone would pass if both units gave the
                // same non-finite samples.
                for (const auto& ch : got)
                    for (float v : ch)
                        ASSERT_TRUE(std::isfinite(v)) << where << ": non-finite output";
            }
}

// ---- values from the host ----

const auto immediate = ::host::immediateEvent;
const auto ramped = ::host::rampedEvent;

// Owns one Core Foundation reference and releases it at the end of the scope. Wrap only results of
// Create or Copy calls and of saveState, never the borrowed pointer from valueOf. Null is skipped
// because CFRelease does not accept it, and copying is disabled because two owners would release
// the same object twice.
struct Ref {
    CFTypeRef p;
    explicit Ref(CFTypeRef r = nullptr) : p(r) {}
    ~Ref() {
        if (p) CFRelease(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// The caller owns the dictionary and has to release it, which the tests do through Ref. If the
// request fails, the result stays null.
CFDictionaryRef saveState(Unit& u) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(
        u.getPropertyRaw(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, size),
        noErr);
    return static_cast<CFDictionaryRef>(state);
}
OSStatus restoreState(Unit& u, CFTypeRef state) {
    CFPropertyListRef p = state;
    return u.setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, p);
}
// Returns a borrowed pointer that is valid only while the dictionary holds the value, or null if
// the key is missing. The key can be released here because the lookup goes by content.
CFTypeRef valueOf(CFDictionaryRef d, const char* key) {
    Ref k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    return CFDictionaryGetValue(d, k.p);
}
// A missing entry, one of another type, or a number that does not fit 32 bits gives INT64_MIN. No
// SInt32 can have that value, which is why the return type is wider.
SInt64 numberOf(CFDictionaryRef d, const char* key) {
    auto n = static_cast<CFNumberRef>(valueOf(d, key));
    SInt32 v = 0;
    if (n == nullptr || CFGetTypeID(n) != CFNumberGetTypeID() ||
        !CFNumberGetValue(n, kCFNumberSInt32Type, &v))
        return INT64_MIN;
    return v;
}
// A missing or wrongly typed entry gives an empty vector, which the callers' size checks of 60
// bytes catch.
std::vector<uint8_t> dataOf(CFDictionaryRef d) {
    auto data = static_cast<CFDataRef>(valueOf(d, "data"));
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) return {};
    const uint8_t* p = CFDataGetBytePtr(data);
    return std::vector<uint8_t>(p, p + CFDataGetLength(data));
}
// The saved state with its "data" replaced by `bytes`.
CFMutableDictionaryRef withData(CFDictionaryRef saved, const std::vector<uint8_t>& bytes) {
    // Works on a copy so that `saved` can serve as the template again and again; a capacity of 0
    // sets no limit. All other entries stay as the unit wrote them. The caller owns the result.
    CFMutableDictionaryRef d = CFDictionaryCreateMutableCopy(nullptr, 0, saved);
    Ref key(CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8));
    Ref data(CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size())));
    CFDictionarySetValue(d, key.p, data.p);
    return d;
}
// Appends the most significant byte first, whatever the machine's own order: 0x01020304 becomes 01
// 02 03 04.
void big32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
// Builds one section: three header words with the scope, a zero and the count 6, then six pairs of
// id and the value's raw bits. That is 12 + 6 * 8 = 60 bytes, with the count at bytes 8 to 11.
// Storing bits lets any float pass through unchanged, and the two defaulted arguments let a test
// write a wrong scope or id.
std::vector<uint8_t> dataBlock(const float values[6], uint32_t scope = 0, uint32_t firstId = 0) {
    std::vector<uint8_t> out;
    big32(out, scope);
    big32(out, 0);
    big32(out, 6);
    for (uint32_t i = 0; i < 6; ++i) {
        big32(out, firstId + i);
        big32(out, bitsOf(values[i]));
    }
    return out;
}

TEST(AuValues, FuzzedValuesThroughSetScheduledAndRestoredState) {
    const std::vector<float> values = fuzzValues();
    const size_t n = values.size();
    // Each value consumes 97 + 128 + 128 = 353 input frames, and the end of the test 64 more, so
    // this signal lasts for 566 values.
    Rig rig(200000, 44100.0, Layout::Interleaved);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    Ref saved(saveState(rig.unit));
    ASSERT_TRUE(saved.p != nullptr);
    for (size_t k = 0; k < n; ++k) {
        const std::string what = "value " + std::to_string(k);
        // The parameter set request stores every value unchanged.
        for (AudioUnitParameterID id = 0; id < 6; ++id) {
            // The offset of 31 per id gives the parameters different places in the list at the
            // same time. As k runs through the whole list, every parameter still meets every
            // value.
            const float v = values[(k + id * 31) % n];
            ASSERT_EQ(rig.unit.setParameter(id, v), noErr);
            Float32 got = 0.0f;
            ASSERT_EQ(rig.unit.getParameter(id, got), noErr);
            ASSERT_TRUE(sameValue(got, v)) << what;
        }
        // Id 6 is the first past the valid range and 0xFFFFFFFF the last possible one; both must
        // be refused whatever the value is.
        EXPECT_EQ(rig.unit.setParameter(6, values[k]), kAudioUnitErr_InvalidParameter);
        EXPECT_EQ(rig.unit.setParameter(0xFFFFFFFFu, values[k]), kAudioUnitErr_InvalidParameter);
        EXPECT_NE(rig.unit.setParameter(0, values[k], kAudioUnitScope_Input), noErr);
        EXPECT_NE(rig.unit.setParameter(0, values[k], 0x7FFFFFFFu), noErr);
        ASSERT_EQ(rig.render(97), noErr) << what;

        // Scheduled changes at offsets inside, at the end of and far past the
        // call, ramps starting before the call or lasting for ever. Every
        // point is applied by the end of the call, so each parameter holds
        // the value of its latest point (the last scheduled among equals).
        const UInt32 frames = 128;
        const float v0 = values[(k * 3) % n], v1 = values[(k * 3 + 1) % n],
                    v2 = values[(k * 3 + 2) % n];
        const std::vector<AudioUnitParameterEvent> events = {
            immediate(0, 0, v0),
            immediate(1, frames / 2, v1),
            immediate(2, frames - 1, v2),
            immediate(3, frames, v0),
            immediate(4, 0xFFFFFFFFu, v1),
            ramped(5, -5, 10, v2, v0),
            ramped(0, 3, 0xFFFFFFFFu, v1, v2),
            ramped(1, INT32_MIN, 0, v0, v2),
            immediate(1, frames / 2, v2),
        };
        // Parameter 0 ends on its ramp from frame 3, which is later than the change at 0; although
        // that ramp outlasts the call, its end value v2 must be held. Parameter 1 has two points
        // at frame 64, and the one listed last, v2, wins over v1 and over the far earlier ramp.
        // Parameter 5 ends its ramp inside the call, at v0.
        const float finalValue[6] = {v2, v2, v2, v0, v1, v0};
        ASSERT_EQ(
            rig.unit.call(kAudioUnitScheduleParametersSelect, events.data(), UInt32(events.size())),
            noErr);
        ASSERT_EQ(rig.render(frames), noErr) << what;
        for (AudioUnitParameterID id = 0; id < 6; ++id)
            EXPECT_TRUE(sameValue(rig.unit.parameter(id), finalValue[id]))
                << what << ", parameter " << id;

        // Restored class info: the values reach the unit with no range check.
        float restored[6];
        for (int i = 0; i < 6; ++i) restored[i] = values[(k * 5 + size_t(i) * 17) % n];
        Ref state(withData(static_cast<CFDictionaryRef>(saved.p), dataBlock(restored)));
        ASSERT_EQ(restoreState(rig.unit, state.p), noErr) << what;
        for (AudioUnitParameterID id = 0; id < 6; ++id)
            EXPECT_TRUE(sameValue(rig.unit.parameter(id), restored[id])) << what;
        ASSERT_EQ(rig.render(frames), noErr) << what;
    }
    // More points than the unit holds: refused whole, and rendering goes on.
    std::vector<AudioUnitParameterEvent> many(5000, immediate(0, 1, 0.5f));
    // Either status is accepted. What the test insists on is that the render call after it
    // succeeds.
    const OSStatus s =
        rig.unit.call(kAudioUnitScheduleParametersSelect, many.data(), UInt32(many.size()));
    EXPECT_TRUE(s == noErr || s == memFullErr) << s;
    EXPECT_EQ(rig.render(64), noErr);
}

TEST(AuValues, TruncatedAndOddStateDataIsNeverReadPastItsEnd) {
    Rig rig(20000);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    Ref saved(saveState(rig.unit));
    const std::vector<uint8_t> full = dataOf(static_cast<CFDictionaryRef>(saved.p));
    ASSERT_EQ(full.size(), 60u);
    // Lengths 0 to 59 cut the block inside the header, between entries and in the middle of an
    // entry. The same unit is used throughout, so whatever a cut block managed to set stays in
    // place for the next render.
    for (size_t length = 0; length < full.size(); ++length) {
        Ref state(withData(static_cast<CFDictionaryRef>(saved.p),
                           std::vector<uint8_t>(full.begin(), full.begin() + long(length))));
        restoreState(rig.unit, state.p); // any status; the data block is the host's
        ASSERT_EQ(rig.render(64), noErr) << length;
    }
    const float v[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    // Starting at id 3, the six entries run to id 8, so the first three are valid and the fourth,
    // id 6, is not.
    Ref badId(withData(static_cast<CFDictionaryRef>(saved.p), dataBlock(v, 0, 3)));
    EXPECT_EQ(restoreState(rig.unit, badId.p), kAudioUnitErr_InvalidParameter);
    Ref badScope(withData(static_cast<CFDictionaryRef>(saved.p), dataBlock(v, 5)));
    EXPECT_EQ(restoreState(rig.unit, badScope.p), kAudioUnitErr_InvalidScope);
    // A section claiming more entries than its bytes hold.
    std::vector<uint8_t> claims = dataBlock(v);
    // These are the low two bytes of the big-endian count, which becomes 65535. That many entries
    // would take 524280 bytes, while only 48 follow the header.
    claims[11] = 0xFF;
    claims[10] = 0xFF;
    Ref big(withData(static_cast<CFDictionaryRef>(saved.p), claims));
    restoreState(rig.unit, big.p);
    EXPECT_EQ(rig.render(64), noErr);
}

TEST(AuValues, SampleRatesOutsideTheUsualRange) {
    // Not positive or not finite: refused. Tiny and huge positive rates are
    // valid formats and must render.
    for (Float64 r : {0.0, -44100.0, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()}) {
        // A bare Unit is used because Rig's constructor expects setFormats to succeed.
        Unit u;
        EXPECT_EQ(u.setFormats(2, false, r), kAudioUnitErr_FormatNotSupported) << r;
    }
    // 3.0e38 still just fits a float while 1.0e300 does not, so the list covers both sides of that
    // limit as well as rates far below 1 Hz.
    for (Float64 r : {1.0e-30, 0.5, 3.0e38, 1.0e300})
        for (const Setting* s : kRecoverySettings) {
            Rig rig(4096, r);
            ASSERT_EQ(rig.unit.initialize(), noErr) << r;
            rig.apply(*s);
            for (UInt32 n : {1024u, 1u, 511u}) ASSERT_EQ(rig.render(n), noErr) << r;
        }
}

// ---- input ----

TEST(AuInput, NonFiniteSubnormalAndFullScaleInputIsProcessed) {
    for (const InputCase& c : kInputs)
        for (const Setting* s : kRecoverySettings)
            for (double r : {1.0, 44100.0, 768000.0}) {
                Rig rig(4096, r, Layout::Interleaved, c.sample);
                ASSERT_EQ(rig.unit.initialize(), noErr);
                rig.apply(*s);
                // The status is all that is checked, as the output may rightly be non-finite for
                // such input. The sizes stay below the maximum of 1156, since none is set here,
                // and add up to 2536 of the 4096 frames available.
                for (UInt32 n : {1024u, 1u, 511u, 1000u}) ASSERT_EQ(rig.render(n), noErr) << c.name;
            }
}

TEST(AuInput, FramesUntilTheOutputIsFiniteAfterANotANumberBurst) {
    for (const Setting* s : kRecoverySettings) {
        // The signal has three parts: a warm-up that fills the kernels' state, the burst, and the
        // window in which the output has to recover.
        const size_t total = kWarmUp + kBurst + kRecoveryWindow;
        Rig rig(total, 44100.0, Layout::Separate, burstSignal);
        ASSERT_EQ(rig.unit.initialize(), noErr);
        rig.apply(*s);
        Channels out;
        while (rig.source.position < total) {
            const UInt32 left = UInt32(total - rig.source.position);
            ASSERT_EQ(rig.render(left < 512 ? left : 512, &out), noErr);
        }
        // Counted from the first frame after the burst, so 0 means clean output at once; a
        // negative result means it did not recover within the window.
        const long f = framesUntilFinite(out, kWarmUp + kBurst);
        // The temporary string made for the frame count lives until the end of the whole printf
        // call, so its c_str pointer is still valid when it is printed.
        std::printf("NaN recovery (AU, %zu-frame burst, 44100 Hz) %-14s %s\n", kBurst, s->name,
                    f < 0 ? "never within 10 s" : (std::to_string(f) + " frames").c_str());
        RecordProperty(std::string("au_") + s->name, std::to_string(f));
        EXPECT_GE(f, 0) << s->name << ": still not finite ten seconds after the burst";
        // The settings are told apart by address, which works because the list holds pointers to
        // the shared objects, not copies.
        if (s == &kDefaults) {
            EXPECT_EQ(f, 0) << "with every stage off nothing holds a not-a-number";
        }
    }
}

// ---- state ----

TEST(AuState, ClassInfoSavedRestoredAndSavedAgainIsIdentical) {
    const float inf = std::numeric_limits<float>::infinity();
    // Beyond ordinary settings, the rows hold a subnormal, the smallest normal float, values
    // outside 0 to 1, infinities and a not-a-number. Saving and restoring must neither clamp nor
    // round any of them.
    const std::vector<std::vector<float>> cases = {
        {1, 1, 0, 1, 0, 1},
        {0.6f, 0.9f, 0.3f, 0.5f, 0.4f, 0.8f},
        {1.0e-45f, 0.999999f, 0.1f, 0.7f, FLT_MIN, 0.33333334f},
        {-0.5f, 1.5f, 0.25f, 1, 0, 2},
        {-inf, inf, FLT_MAX, -FLT_MAX, 1.0e30f, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& values : cases) {
        // State passes from a to b and from b to c. The second generation shows a change that a
        // restored unit makes only when it saves again. None of the units is initialised, so state
        // must work without that.
        Unit a, b, c;
        for (AudioUnitParameterID id = 0; id < 6; ++id)
            ASSERT_EQ(a.setParameter(id, values[id]), noErr);
        Ref first(saveState(a));
        ASSERT_EQ(restoreState(b, first.p), noErr);
        Ref second(saveState(b));
        ASSERT_EQ(restoreState(c, second.p), noErr);
        Ref third(saveState(c));
        const auto d1 = static_cast<CFDictionaryRef>(first.p),
                   d2 = static_cast<CFDictionaryRef>(second.p),
                   d3 = static_cast<CFDictionaryRef>(third.p);
        EXPECT_EQ(dataOf(d1).size(), 60u);
        // Comparing raw bytes also covers the not-a-number row, where comparing floats with ==
        // would fail on equal bits.
        EXPECT_EQ(dataOf(d2), dataOf(d1));
        EXPECT_EQ(dataOf(d3), dataOf(d1));
        for (const char* key : {"version", "type", "subtype", "manufacturer"}) {
            EXPECT_EQ(numberOf(d2, key), numberOf(d1, key)) << key;
            EXPECT_EQ(numberOf(d3, key), numberOf(d1, key)) << key;
        }
        EXPECT_TRUE(CFEqual(valueOf(d1, "name"), valueOf(d2, "name")));
        EXPECT_TRUE(CFEqual(valueOf(d2, "name"), valueOf(d3, "name")));
        // The keys above are checked by name; the count shows in addition that c's dictionary has
        // neither gained nor lost an entry.
        EXPECT_EQ(CFDictionaryGetCount(d1), CFDictionaryGetCount(d3));
        // Checks the live values in the last unit too, with sameValue because a not-a-number is
        // never equal to itself.
        for (AudioUnitParameterID id = 0; id < 6; ++id)
            EXPECT_TRUE(sameValue(c.parameter(id), values[id]));
    }
}

} // namespace
} // namespace kresl5::stress
