// SPDX-License-Identifier: MIT
// Stream formats, initialisation, render in every buffer layout, scheduled
// parameter changes, reset, bypass, latency and tail, and the render
// request's refusals. Every render is checked against the core's one-channel
// instance, seeded alike: the module and this test share the C
// library's rand, so srand before an initialise or reset fixes the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "kresl5/core/instance.h"

using host::Buffers;
using host::Source;
using host::Unit;

namespace {

// Chooses the memory a render works in. Separate and InPlace both build Buffers with sample
// memory, and InPlace also hands that same object to the source; UnitBuffers passes false as the
// last Buffers argument, leaving the memory to the unit.
enum class Out { Separate, UnitBuffers, InPlace };

// Indexed by parameter ID, as kBusy is. A test that leaves the parameters alone runs its reference
// with these, so they must equal the values a new unit starts with.
const float kDefaults[6] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
// Each value differs from its default and from the other five, so an ignored or swapped parameter
// gives the unit settings the reference does not have.
const float kBusy[6] = {0.6f, 0.9f, 0.3f, 0.5f, 0.4f, 0.8f};

// The core's one-channel instances, one per channel, seeded as the unit's
// kernels are.
struct Reference {
    // Index is the channel. An instance keeps its history from one run to the next, so the runs of
    // a channel must follow each other in time order, as the unit's renders do.
    std::vector<kresl5::core::ChannelInstance> states;
    // Call this after the unit has finished its own draws: both sides use the one rand sequence,
    // and srand here starts it over from the same point.
    void seed(unsigned s, UInt32 channels) {
        std::srand(s);
        reset(channels);
    }
    // Each channel reset in channel order from the current rand sequence.
    void reset(UInt32 channels) {
        // Fresh instances replace the old ones, so nothing survives from earlier runs; the loop
        // then draws seeds for channel 0 first, the order the unit's kernels are expected to
        // follow.
        states.assign(channels, kresl5::core::ChannelInstance{});
        for (auto& st : states) st.reset();
    }
    // Runs frames [from, from + n) of `in` through channel c.
    void run(UInt32 c, const std::vector<float>& in, std::vector<float>& out, UInt32 from, UInt32 n,
             const float params[6], double rate) {
        // Input and output are read and written at the same offset, so a result lands at the index
        // of its input sample. Both vectors must hold at least from + n samples, and params six
        // values.
        kresl5::ParameterSet::Snapshot snap{};
        for (int i = 0; i < 6; ++i) snap.value[i] = params[i];
        states[c].process(rate, snap, in.data() + from, out.data() + from, n, 1);
    }
};

// Gives the value rand returns first after this seed, and leaves the sequence one draw further on.
// Callers seed again before the step under test: if the next rand still equals this value, that
// step drew nothing.
unsigned firstDraw(unsigned s) {
    std::srand(s);
    return unsigned(std::rand());
}

// Compares bit patterns, not values, so +0 and -0 differ and equal NaN patterns match. The size
// test comes first, which keeps memcmp within both vectors and makes the empty result of a failed
// render unequal to a filled reference.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Returns void because the ASSERT macros need it. A failed assertion leaves this helper at once,
// but the test that called it carries on.
void setAll(Unit& u, const float params[6]) {
    for (AudioUnitParameterID id = 0; id < 6; ++id)
        ASSERT_EQ(u.setParameter(id, params[id]), noErr);
}

// A unit with its input source, rendering calls of `frames` frames.
struct Rig {
    Unit unit;
    // Holds one signal per channel and a read position that moves on with each render, so
    // successive calls receive successive stretches of the signal.
    Source source;
    UInt32 channels;
    bool interleaved;
    Out out;
    UInt32 frames;

    // Total is the signal length per channel and should cover the renders a test makes, such as
    // 900 for three calls of 300. The unit is left uninitialised, so a test can still set
    // parameters and seed rand. EXPECT is used because ASSERT cannot return from a constructor.
    Rig(UInt32 ch, bool il, Out o, UInt32 f, UInt32 total, Float64 rate = 44100.0)
        : channels(ch), interleaved(il), out(o), frames(f) {
        EXPECT_EQ(unit.setFormats(ch, il, rate), noErr);
        for (UInt32 c = 0; c < ch; ++c) source.signal.push_back(host::testSignal(c, total));
        source.interleaved = il;
        EXPECT_EQ(source.attach(unit), noErr);
    }
    // One render call; the output of every channel.
    std::vector<std::vector<float>> render(OSStatus* status = nullptr) {
        // New buffers are made for each call, so no samples of an earlier render can pass for the
        // output of this one.
        Buffers buffers(channels, interleaved, frames, out != Out::UnitBuffers);
        // The pointer refers to the local buffers, which end with this call, so it has to be set
        // again on each render, and to null in the other two modes.
        source.shared = out == Out::InPlace ? &buffers : nullptr;
        const OSStatus s = unit.render(frames, buffers.list());
        // A caller that passes a status pointer judges the result itself; without one, a result
        // other than noErr fails the test here.
        if (status)
            *status = s;
        else
            EXPECT_EQ(s, noErr);
        std::vector<std::vector<float>> result;
        // After a failure each channel still gets an entry, though an empty one, so indexing the
        // result by channel stays valid.
        for (UInt32 c = 0; c < channels; ++c)
            result.push_back(s == noErr ? buffers.channel(c) : std::vector<float>());
        return result;
    }
};

} // namespace

// Input and output scope must agree on the default. The memcmp covers the whole description, one
// Float64 and eight UInt32 fields with no padding between them, so the reserved field has to match
// too.
TEST(AuFormats, DefaultIsStereoFloatOneBufferPerChannelAt44100) {
    Unit u;
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        UInt32 size = 0;
        Boolean writable = false;
        ASSERT_EQ(u.propertyInfo(kAudioUnitProperty_StreamFormat, scope, 0, size, writable), noErr);
        EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));
        EXPECT_TRUE(writable);
        AudioStreamBasicDescription f{};
        ASSERT_EQ(u.getProperty(kAudioUnitProperty_StreamFormat, scope, 0, f), noErr);
        const AudioStreamBasicDescription want = Unit::format(2, false, 44100.0);
        EXPECT_EQ(std::memcmp(&f, &want, sizeof f), 0);
        Float64 rate = 0;
        ASSERT_EQ(u.getProperty(kAudioUnitProperty_SampleRate, scope, 0, rate), noErr);
        EXPECT_EQ(rate, 44100.0);
    }
    AudioStreamBasicDescription f{};
    // A missing element and an unsuitable scope have separate error codes: element 1 does not
    // exist on the output, while the global scope has no stream format at all.
    EXPECT_EQ(u.getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, f),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(u.getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, f),
              kAudioUnitErr_InvalidScope);
}

// Each entry starts from a format that differs from the default only in its rate and is then
// spoiled in one respect, so a refusal can be traced to that respect by the index printed on
// failure.
TEST(AuFormats, UnsupportedFormatsAreRefused) {
    Unit u;
    auto base = [] { return Unit::format(2, false, 48000.0); };
    std::vector<AudioStreamBasicDescription> bad(7, base());
    bad[0].mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    bad[0].mBitsPerChannel = 16;
    bad[1].mChannelsPerFrame = 0;
    bad[2].mSampleRate = 0.0;
    // NaN compares false with every number, so a test of the form rate <= 0 would let it through;
    // the unit has to reject it by another check.
    bad[3].mSampleRate = std::nan("");
    bad[4].mBytesPerFrame = 8; // one channel per buffer holds 4 bytes a frame
    bad[5].mFormatID = 0x61616320;
    bad[6].mFormatFlags |= kAudioFormatFlagIsBigEndian;
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_EQ(u.setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, bad[i]),
                  kAudioUnitErr_FormatNotSupported)
            << i;
    AudioStreamBasicDescription now{};
    ASSERT_EQ(u.getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, now), noErr);
    // The spoiled formats mostly carry 48000, so reading 44100 here shows that a refused request
    // did not leave its rate behind.
    EXPECT_EQ(now.mSampleRate, 44100.0);
}

TEST(AuFormats, FormatIsFixedWhileInitialised) {
    Unit u;
    ASSERT_EQ(u.initialize(), noErr);
    EXPECT_EQ(u.setFormat(kAudioUnitScope_Output, 2, false), noErr); // unchanged
    EXPECT_EQ(u.setFormat(kAudioUnitScope_Output, 1, false), kAudioUnitErr_PropertyNotWritable);
    EXPECT_EQ(
        u.setProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, Float64{96000.0}),
        kAudioUnitErr_PropertyNotWritable);
    // The request refused above now succeeds with the same value, which shows that the initialised
    // state was the reason and not the rate.
    ASSERT_EQ(u.uninitialize(), noErr);
    EXPECT_EQ(
        u.setProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, Float64{96000.0}),
        noErr);
}

// Each side accepts its format by itself; the pair is judged only at initialise. Whether the
// kernels were reset is seen from outside through rand, because a reset draws seeds from the
// shared sequence.
TEST(AuInitialise, ChannelCountsDecideAndOnlySuccessResets) {
    const struct {
        UInt32 in;
        bool inInterleaved;
        UInt32 out;
        bool outInterleaved;
        OSStatus status;
    } cases[] = {
        {1, false, 1, false, noErr},
        {2, false, 2, false, noErr},
        {6, false, 6, false, noErr},
        {2, true, 2, true, noErr},
        {6, true, 6, true, noErr},
        {1, false, 2, false, kAudioUnitErr_FormatNotSupported},
        {2, false, 1, false, kAudioUnitErr_FormatNotSupported},
        {6, false, 2, false, kAudioUnitErr_FormatNotSupported},
        // One stride serves input and output: both sides must be laid out alike.
        {2, true, 2, false, kAudioUnitErr_FormatNotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " in, " + std::to_string(c.out) + " out");
        Unit u;
        ASSERT_EQ(u.setFormat(kAudioUnitScope_Input, c.in, c.inInterleaved), noErr);
        ASSERT_EQ(u.setFormat(kAudioUnitScope_Output, c.out, c.outInterleaved), noErr);
        // Records the first value for this seed; the srand below rewinds the sequence, so the only
        // draws between there and the next rand are those made by initialise.
        const unsigned first = firstDraw(4242);
        std::srand(4242);
        EXPECT_EQ(u.initialize(), c.status);
        const bool drew = unsigned(std::rand()) != first;
        EXPECT_EQ(drew, c.status == noErr) << "kernels reset (seeded from rand) exactly on success";
    }
}

TEST(AuInitialise, SecondInitialiseAnswersZeroWithoutReset) {
    Unit u;
    std::srand(11);
    ASSERT_EQ(u.initialize(), noErr);
    // Taken after the first initialise, so the draws of that call cannot disturb the probe. The
    // second call must leave the sequence untouched.
    const unsigned first = firstDraw(12);
    std::srand(12);
    EXPECT_EQ(u.initialize(), noErr);
    EXPECT_EQ(unsigned(std::rand()), first);
}

// Mixes channel counts, layouts, buffer modes and sample rates. Three calls in a row also show
// that kernel state carries over from one render to the next, since the reference keeps its
// instances for the whole case.
TEST(AuRender, EveryLayoutMatchesTheEngineChain) {
    const struct {
        UInt32 channels;
        bool interleaved;
        Out out;
        Float64 rate;
        const float* params;
    } cases[] = {
        {1, false, Out::Separate, 44100.0, kBusy},     {2, false, Out::Separate, 44100.0, kBusy},
        {2, true, Out::Separate, 48000.0, kBusy},      {6, false, Out::Separate, 96000.0, kBusy},
        {6, true, Out::InPlace, 44100.0, kBusy},       {2, false, Out::InPlace, 48000.0, kBusy},
        {2, true, Out::UnitBuffers, 44100.0, kBusy},   {1, false, Out::UnitBuffers, 22050.0, kBusy},
        {2, false, Out::Separate, 44100.0, kDefaults},
    };
    const UInt32 frames = 300, calls = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.interleaved ? " interleaved" : " separate") +
                     " mode " + std::to_string(int(c.out)));
        Rig rig(c.channels, c.interleaved, c.out, frames, frames * calls, c.rate);
        setAll(rig.unit, c.params);
        // Seeding comes directly before initialise, so setting up the rig and its parameters
        // cannot shift the draws the kernels get. The reference rewinds to the same seed only
        // after initialise has finished.
        std::srand(77);
        ASSERT_EQ(rig.unit.initialize(), noErr);
        Reference ref;
        ref.seed(77, c.channels);
        std::vector<std::vector<float>> want(c.channels, std::vector<float>(frames * calls));
        for (UInt32 k = 0; k < calls; ++k) {
            const auto got = rig.render();
            for (UInt32 ch = 0; ch < c.channels; ++ch) {
                // The reference advances by one call at a time: for k = 1 it handles samples 300
                // to 599, and the slice cut from want covers the same range.
                ref.run(ch, rig.source.signal[ch], want[ch], k * frames, frames, c.params, c.rate);
                const std::vector<float> slice(want[ch].begin() + k * frames,
                                               want[ch].begin() + (k + 1) * frames);
                ASSERT_TRUE(sameBits(got[ch], slice)) << "call " << k << " channel " << ch;
            }
        }
    }
}

TEST(AuRender, DefaultsPassSamplesAndSubstituteTinyOnes) {
    Rig rig(2, false, Out::Separate, 200, 200);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    const auto got = rig.render();
    for (UInt32 c = 0; c < 2; ++c) {
        for (UInt32 f = 0; f < 200; ++f) {
            const float x = rig.source.signal[c][f];
            // Samples of at least this magnitude must come through unchanged. Smaller ones, zero
            // included, must be replaced; the output is compared without fabs, so the replacement
            // has to be positive even where the input was a tiny negative number.
            if (std::fabs(x) >= 1.18e-23f)
                ASSERT_EQ(got[c][f], x) << f;
            else
                ASSERT_GT(got[c][f], 1.0e-17f) << f;
        }
    }
}

// A request for no frames is valid and must answer noErr, not a parameter error. The status is
// taken through the pointer so that the test states this itself.
TEST(AuRender, ZeroFramesTouchNothing) {
    Rig rig(2, false, Out::Separate, 0, 16);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    OSStatus s;
    rig.render(&s);
    EXPECT_EQ(s, noErr);
}

TEST(AuRender, RefusalsLeaveTheUnitUsable) {
    Rig rig(2, false, Out::Separate, 64, 64 * 4);
    Buffers fine(2, false, 64);
    EXPECT_EQ(rig.unit.render(64, fine.list()), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    // Each list is wrong in one way for a two-channel unit with separate buffers: three buffers,
    // one buffer of two channels, or room for 32 frames when 64 are asked. The last has room for
    // its 2000 frames, so only the slice limit can refuse it.
    Buffers tooMany(3, false, 64), interleaved(2, true, 64), small(2, false, 32),
        big(2, false, 2000);
    EXPECT_EQ(rig.unit.render(64, tooMany.list()), kAudio_ParamError);
    EXPECT_EQ(rig.unit.render(64, interleaved.list()), kAudio_ParamError);
    EXPECT_EQ(rig.unit.render(64, small.list()), kAudio_ParamError);
    EXPECT_EQ(rig.unit.render(2000, big.list()), kAudioUnitErr_TooManyFramesToProcess);
    // Read straight after the oversized request, because the property reports the latest failure
    // and has to be checked before the next refusal.
    OSStatus last = 0;
    ASSERT_EQ(
        rig.unit.getProperty(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, last),
        noErr);
    EXPECT_EQ(last, kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(rig.unit.render(64, nullptr), kAudio_ParamError);
    // The buffers used in the very first refused call serve again here, so neither they nor the
    // unit may have been spoiled by the refusals in between.
    EXPECT_EQ(rig.unit.render(64, fine.list()), noErr);

    // A missing input does not stop initialise; it is reported when a render needs samples.
    Unit unsourced;
    ASSERT_EQ(unsourced.initialize(), noErr);
    EXPECT_EQ(unsourced.render(64, fine.list()), kAudioUnitErr_NoConnection);
}

// The property decides here, not the caller's buffers, which are separate in both rounds. In
// place, the processed samples stay in the output although it is marked silent; otherwise the
// output is zeroed.
TEST(AuRender, SilentInputIsMarkedAndStillProcessed) {
    for (bool inPlace : {true, false}) {
        Rig rig(2, false, Out::Separate, 64, 64);
        rig.source.silent = true;
        ASSERT_EQ(rig.unit.setProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global,
                                       0, UInt32{inPlace}),
                  noErr);
        std::srand(5);
        ASSERT_EQ(rig.unit.initialize(), noErr);
        Buffers out(2, false, 64);
        // Rig::render does not hand back the action flags, so this test calls the unit directly.
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(rig.unit.render(64, out.list(), &flags), noErr);
        EXPECT_TRUE(flags & kAudioUnitRenderAction_OutputIsSilence);
        Reference ref;
        ref.seed(5, 2);
        std::vector<float> want(64);
        // Runs on the signal itself with the default parameters, so a match means that samples
        // delivered under the silence mark went through the kernels in full.
        ref.run(0, rig.source.signal[0], want, 0, 64, kDefaults, 44100.0);
        if (inPlace)
            EXPECT_TRUE(sameBits(out.channel(0), want));
        else
            EXPECT_TRUE(sameBits(out.channel(0), std::vector<float>(64, 0.0f)))
                << "cleared when not in place";
    }
}

TEST(AuRender, LargerSlicesAfterRaisingTheMaximum) {
    Rig rig(2, true, Out::UnitBuffers, 4096, 4096);
    UInt32 max = 0;
    ASSERT_EQ(rig.unit.getProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                   0, max),
              noErr);
    EXPECT_EQ(max, 1156u);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    // Unlike the stream format, this limit may change while the unit is initialised. The memory
    // supplied by the unit has to grow with it, because this rig passes no sample memory. The
    // render asks for exactly 4096 frames, so the limit itself is allowed.
    ASSERT_EQ(rig.unit.setProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                   0, UInt32{4096}),
              noErr);
    OSStatus s;
    rig.render(&s);
    EXPECT_EQ(s, noErr);
}

TEST(AuRender, ScheduledChangesTakeEffectAtTheirOffsets) {
    const auto immediate = host::immediateEvent;
    // Starts at frame 50 and lasts 100 frames, so it ends at 150. The table below expects 0.2
    // until then and 0.7 from there on; the slice that begins at 100, halfway, still has 0.2 and
    // not 0.45.
    const AudioUnitParameterEvent ramp = host::rampedEvent(0, 50, 100, 0.2f, 0.7f);
    // Given out of order: the unit sorts them by offset.
    const AudioUnitParameterEvent events[] = {immediate(3, 180, 0.5f), immediate(5, 100, 0.5f),
                                              ramp, immediate(2, 300, 0.25f)};
    Rig rig(2, false, Out::Separate, 256, 512);
    std::srand(9);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    ASSERT_EQ(rig.unit.call(kAudioUnitScheduleParametersSelect, &events[0], UInt32{4}), noErr);
    const auto got = rig.render();

    // Slices [0,50) [50,100) [100,150) [150,180) [180,256), values as each begins.
    const struct {
        UInt32 from, to;
        float p[6];
    } slices[] = {
        {0, 50, {1, 1, 0, 1, 0, 1}},
        {50, 100, {0.2f, 1, 0, 1, 0, 1}},
        {100, 150, {0.2f, 1, 0, 1, 0, 0.5f}},
        {150, 180, {0.7f, 1, 0, 1, 0, 0.5f}},
        {180, 256, {0.7f, 1, 0, 0.5f, 0, 0.5f}},
    };
    Reference ref;
    ref.seed(9, 2);
    for (UInt32 c = 0; c < 2; ++c) {
        std::vector<float> want(512);
        // One instance runs through the slices in order, so its history crosses each boundary and
        // only the parameters change there.
        for (const auto& s : slices)
            ref.run(c, rig.source.signal[c], want, s.from, s.to - s.from, s.p, 44100.0);
        // The reference was sized like the 512-sample signal; it is cut to the 256 rendered frames
        // because sameBits also compares lengths.
        want.resize(256);
        EXPECT_TRUE(sameBits(got[c], want)) << "channel " << c;
    }
    // A change past the end of the call holds from the next call on.
    EXPECT_EQ(rig.unit.parameter(2), 0.25f);
    EXPECT_EQ(rig.unit.parameter(5), 0.5f);
}

TEST(AuRender, ScheduledChangeForAnUnknownParameterIsRefusedWhole) {
    Rig rig(1, false, Out::Separate, 64, 64);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    // Zeroed first, which gives both events the global scope and element 0. The first event is
    // valid throughout, so only the second can cause the refusal.
    AudioUnitParameterEvent events[2]{};
    events[0].parameter = 5;
    events[0].eventType = kParameterEvent_Immediate;
    events[0].eventValues.immediate = {10, 0.5f};
    events[1] = events[0];
    events[1].parameter = 6;
    EXPECT_EQ(rig.unit.call(kAudioUnitScheduleParametersSelect, &events[0], UInt32{2}),
              kAudioUnitErr_InvalidParameter);
    events[1].parameter = 5;
    events[1].scope = kAudioUnitScope_Input;
    EXPECT_EQ(rig.unit.call(kAudioUnitScheduleParametersSelect, &events[0], UInt32{2}),
              kAudioUnitErr_InvalidParameter);
    // Offset 10 lies within these 64 frames, so had the valid first event been queued, this render
    // would have applied it and parameter 5 would read 0.5.
    rig.render();
    EXPECT_EQ(rig.unit.parameter(5), 1.0f);
}

// Both scopes, and an element that is not 0, must reset the whole unit. Parameters survive: the
// reference for the second render still uses kBusy.
TEST(AuReset, ReseedsAndRestoresEveryField) {
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input}) {
        Rig rig(2, false, Out::Separate, 300, 600);
        setAll(rig.unit, kBusy);
        std::srand(21);
        ASSERT_EQ(rig.unit.initialize(), noErr);
        const auto first = rig.render();
        // Run the same input again after a reset.
        rig.source.position = 0;
        // Differs from the seed used for initialise, so the two renders of the same input can be
        // told apart by their seeds alone.
        std::srand(22);
        ASSERT_EQ(rig.unit.reset(scope, 3), noErr);
        const auto second = rig.render();
        Reference ref;
        ref.seed(22, 2);
        for (UInt32 c = 0; c < 2; ++c) {
            std::vector<float> want(300);
            ref.run(c, rig.source.signal[c], want, 0, 300, kBusy, 44100.0);
            EXPECT_TRUE(sameBits(second[c], want)) << "as a freshly reset kernel, channel " << c;
            EXPECT_FALSE(sameBits(first[c], second[c]))
                << "new seeds change the dither and substitution";
        }
    }
}

TEST(AuBypass, OnPassesInputOffResetsTheKernels) {
    Rig rig(2, false, Out::Separate, 128, 128 * 3);
    setAll(rig.unit, kBusy);
    ASSERT_EQ(rig.unit.initialize(), noErr);
    UInt32 size = 0;
    Boolean writable = false;
    ASSERT_EQ(rig.unit.propertyInfo(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                    size, writable),
              noErr);
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(writable);

    const unsigned first = firstDraw(31);
    std::srand(31);
    ASSERT_EQ(
        rig.unit.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}),
        noErr);
    EXPECT_EQ(unsigned(std::rand()), first) << "switching bypass on resets nothing";
    UInt32 on = 0;
    ASSERT_EQ(rig.unit.getProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, on),
              noErr);
    EXPECT_EQ(on, 1u);
    // Bypassed output must equal the input bit for bit. The render still consumes 128 frames of
    // the source, which is why the next one starts at sample 128.
    const auto passed = rig.render();
    for (UInt32 c = 0; c < 2; ++c)
        EXPECT_TRUE(sameBits(passed[c], std::vector<float>(rig.source.signal[c].begin(),
                                                           rig.source.signal[c].begin() + 128)));

    // Switching bypass off draws new seeds, so rand is seeded just before it, as before an
    // initialise.
    std::srand(32);
    ASSERT_EQ(
        rig.unit.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{0}),
        noErr);
    const auto after = rig.render();
    Reference ref;
    ref.seed(32, 2);
    for (UInt32 c = 0; c < 2; ++c) {
        // Has the length of the whole signal so that offset 128 is valid in it. Only samples 128
        // to 255 are filled and compared.
        std::vector<float> want(384);
        ref.run(c, rig.source.signal[c], want, 128, 128, kBusy, 44100.0);
        EXPECT_TRUE(sameBits(after[c], std::vector<float>(want.begin() + 128, want.begin() + 256)))
            << c;
    }
}

TEST(AuProperties, LatencyAndTailAreZeroAndReadOnly) {
    Unit u;
    for (AudioUnitPropertyID id : {kAudioUnitProperty_Latency, kAudioUnitProperty_TailTime}) {
        UInt32 size = 0;
        // Starts as true, and value below as -1, so the expected answers can only come from the
        // unit having written them.
        Boolean writable = true;
        ASSERT_EQ(u.propertyInfo(id, kAudioUnitScope_Global, 0, size, writable), noErr);
        EXPECT_EQ(size, 8u);
        EXPECT_FALSE(writable);
        Float64 value = -1.0;
        ASSERT_EQ(u.getProperty(id, kAudioUnitScope_Global, 0, value), noErr);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(u.setProperty(id, kAudioUnitScope_Global, 0, Float64{1.0}),
                  kAudioUnitErr_PropertyNotWritable);
        EXPECT_EQ(u.propertyInfo(id, kAudioUnitScope_Input, 0, size, writable),
                  kAudioUnitErr_InvalidScope);
    }
}

// A wrong scope is not answered uniformly: bypass on the input scope counts as an unknown
// property, while scope 9 is an invalid scope.
TEST(AuProperties, AnswersAndRefusals) {
    Unit u;
    const struct {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        OSStatus status;
        UInt32 size;
        bool writable;
    } cases[] = {
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, noErr, sizeof(CFPropertyListRef),
         true},
        {kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, noErr,
         sizeof(AudioUnitConnection), true},
        {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, noErr,
         sizeof(AURenderCallbackStruct), true},
        {kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, noErr, 4, false},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, noErr, 4, true},
        {kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, noErr, 4, false},
        {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, noErr, 4, true},
        {kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, noErr, 4, true},
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global,
         kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Input, kAudioUnitErr_InvalidProperty, 0,
         false},
        {9999, kAudioUnitScope_Global, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_ElementCount, 9, kAudioUnitErr_InvalidScope, 0, false},
    };
    for (const auto& c : cases) {
        UInt32 size = 0;
        Boolean writable = false;
        EXPECT_EQ(u.propertyInfo(c.id, c.scope, 0, size, writable), c.status) << c.id;
        // Size and writability are compared only for properties that were found; after a refusal
        // they carry no meaning here.
        if (c.status != noErr) continue;
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(bool(writable), c.writable) << c.id;
    }
    UInt32 inPlace = 0, count = 0;
    ASSERT_EQ(
        u.getProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, inPlace),
        noErr);
    EXPECT_EQ(inPlace, 1u);
    ASSERT_EQ(u.getProperty(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, count),
              noErr);
    EXPECT_EQ(count, 1u);
    // A buffer too small for the answer is refused, not overrun.
    UInt32 small[2] = {0, 0};
    // Latency is an 8-byte Float64, so 4 bytes announce half the room it needs.
    UInt32 smallSize = 4;
    EXPECT_EQ(
        u.getPropertyRaw(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, small, smallSize),
        kAudio_ParamError);
    EXPECT_EQ(small[1], 0u);
}

TEST(AuNotifications, RenderNotifyAndPropertyListener) {
    struct Counts {
        int pre = 0, post = 0, format = 0;
    } counts;
    // The lambdas capture nothing, so they convert to plain callback pointers; the counters reach
    // them through the user-data argument.
    auto notify = [](void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32,
                     UInt32, AudioBufferList*) -> OSStatus {
        auto* c = static_cast<Counts*>(ref);
        if (*flags & kAudioUnitRenderAction_PreRender) ++c->pre;
        if (*flags & kAudioUnitRenderAction_PostRender) ++c->post;
        return noErr;
    };
    auto listener = [](void* ref, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                       AudioUnitElement) { ++static_cast<Counts*>(ref)->format; };
    Rig rig(2, false, Out::Separate, 32, 96);
    AURenderCallback proc = notify;
    AudioUnitPropertyListenerProc lproc = listener;
    ASSERT_EQ(rig.unit.call(kAudioUnitAddPropertyListenerSelect,
                            AudioUnitPropertyID{kAudioUnitProperty_StreamFormat}, lproc,
                            static_cast<void*>(&counts)),
              noErr);
    // The rig was set to 44100, so this changes both scopes and the listener runs twice. It has to
    // come before initialise, which fixes the format.
    ASSERT_EQ(rig.unit.setFormats(2, false, 48000.0), noErr);
    EXPECT_EQ(counts.format, 2);
    ASSERT_EQ(rig.unit.call(kAudioUnitRemovePropertyListenerWithUserDataSelect,
                            AudioUnitPropertyID{kAudioUnitProperty_StreamFormat}, lproc,
                            static_cast<void*>(&counts)),
              noErr);
    // Going back to 44100 is a real change again, so an unchanged count proves that the listener
    // was removed.
    ASSERT_EQ(rig.unit.setFormats(2, false, 44100.0), noErr);
    EXPECT_EQ(counts.format, 2);

    ASSERT_EQ(rig.unit.initialize(), noErr);
    ASSERT_EQ(rig.unit.call(kAudioUnitAddRenderNotifySelect, proc, static_cast<void*>(&counts)),
              noErr);
    rig.render();
    EXPECT_EQ(counts.pre, 1);
    EXPECT_EQ(counts.post, 1);
    ASSERT_EQ(rig.unit.call(kAudioUnitRemoveRenderNotifySelect, proc, static_cast<void*>(&counts)),
              noErr);
    rig.render();
    EXPECT_EQ(counts.pre, 1);
}

// Only A has a source. Rendering B pulls A through the connection, so the test never renders A
// itself.
TEST(AuConnection, PullsFromAnotherUnitsOutput) {
    // Source unit A feeds unit B through a connection: B's output is the
    // chain applied twice, A's kernels seeded before B's.
    Rig a(2, false, Out::UnitBuffers, 128, 128);
    Unit b;
    setAll(a.unit, kBusy);
    setAll(b, kBusy);
    AudioUnitConnection link{a.unit.instance(), 0, 0};
    ASSERT_EQ(b.setProperty(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, link),
              noErr);
    std::srand(41);
    ASSERT_EQ(a.unit.initialize(), noErr);
    ASSERT_EQ(b.initialize(), noErr);
    Buffers out(2, false, 128);
    ASSERT_EQ(b.render(128, out.list()), noErr);

    std::srand(41);
    Reference ra, rb;
    // Both references reset from one running sequence. Calling seed for the second would rewind
    // rand and give B the seeds of A.
    ra.reset(2);
    rb.reset(2);
    for (UInt32 c = 0; c < 2; ++c) {
        std::vector<float> mid(128), want(128);
        ra.run(c, a.source.signal[c], mid, 0, 128, kBusy, 44100.0);
        rb.run(c, mid, want, 0, 128, kBusy, 44100.0);
        EXPECT_TRUE(sameBits(out.channel(c), want)) << c;
    }
}
