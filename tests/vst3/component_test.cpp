// SPDX-License-Identifier: MIT
// The processing component: buses and arrangements, sample sizes and the
// saved state, also as the controller receives it.
#include <cmath>
#include <limits>
#include <vector>

#include "fixture.h"

namespace kresl5::vst3test {
namespace {

// Asks the same questions for input and output, since both directions must describe the same
// single stereo bus.
TEST(Vst3Component, OneStereoMainBusEachWay) {
    auto l = load();
    ASSERT_TRUE(l);
    IComponent* c = l.effect->component();
    IAudioProcessor* p = l.effect->processor();
    for (BusDirection dir : {kInput, vst3::kOutput}) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(c->vtbl->getBusCount(c, kAudio, dir), 1);
        // With no event buses, the getBusInfo call for event bus 0 further down has to be refused
        // too.
        EXPECT_EQ(c->vtbl->getBusCount(c, kEvent, dir), 0);
        BusInfo bus{};
        ASSERT_EQ(c->vtbl->getBusInfo(c, kAudio, dir, 0, &bus), kResultOk);
        EXPECT_EQ(bus.mediaType, kAudio);
        EXPECT_EQ(bus.direction, dir);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, kDefaultActive);
        EXPECT_FALSE(narrow(bus.name, 128).empty());
        // Index 1 is the first past the only audio bus. Both getBusInfo and activateBus must check
        // the index, not just the media type.
        EXPECT_EQ(c->vtbl->getBusInfo(c, kAudio, dir, 1, &bus), kInvalidArgument);
        EXPECT_EQ(c->vtbl->getBusInfo(c, kEvent, dir, 0, &bus), kInvalidArgument);
        EXPECT_EQ(c->vtbl->activateBus(c, kAudio, dir, 0, 1), kResultOk);
        EXPECT_EQ(c->vtbl->activateBus(c, kAudio, dir, 1, 1), kInvalidArgument);
        SpeakerArrangement a = 0;
        EXPECT_EQ(p->vtbl->getBusArrangement(p, dir, 0, &a), kResultOk);
        EXPECT_EQ(a, kStereo);
    }
    // Both sample sizes are offered, and the value 2, which is neither of them, is declined with
    // kResultFalse rather than an error code.
    EXPECT_EQ(p->vtbl->canProcessSampleSize(p, kSample32), kResultTrue);
    EXPECT_EQ(p->vtbl->canProcessSampleSize(p, kSample64), kResultTrue);
    EXPECT_EQ(p->vtbl->canProcessSampleSize(p, 2), kResultFalse);
    EXPECT_EQ(p->vtbl->getLatencySamples(p), 0u);
    EXPECT_EQ(p->vtbl->getTailSamples(p), 0u);
}

TEST(Vst3Component, OnlyStereoToStereoIsAccepted) {
    auto l = load();
    ASSERT_TRUE(l);
    IAudioProcessor* p = l.effect->processor();
    // A VST 3 arrangement is a bit set with one bit for each speaker: 0x80000 has one bit set and
    // 0x3F has six.
    const SpeakerArrangement mono = 0x80000, surround = 0x3F;
    struct Case {
        std::vector<SpeakerArrangement> in, out;
        tresult expected;
    };
    const Case cases[] = {
        {{kStereo}, {kStereo}, kResultTrue},
        {{mono}, {mono}, kResultFalse},
        {{mono}, {kStereo}, kResultFalse},
        {{kStereo}, {surround}, kResultFalse},
        {{kStereo, kStereo}, {kStereo}, kResultFalse},
        {{}, {kStereo}, kResultFalse},
    };
    // Each case is copied because the call takes pointers to non-const arrangements, which a const
    // vector's data() would not give.
    for (Case c : cases) {
        // An empty list is passed as null with a count of 0, so the component has to look at the
        // counts before it reads an arrangement.
        EXPECT_EQ(p->vtbl->setBusArrangements(p, c.in.empty() ? nullptr : c.in.data(),
                                              static_cast<int32>(c.in.size()), c.out.data(),
                                              static_cast<int32>(c.out.size())),
                  c.expected);
        // A refused request must not leave a partly changed layout, so both buses are read back
        // after every case.
        for (BusDirection dir : {kInput, vst3::kOutput}) {
            SpeakerArrangement a = 0;
            ASSERT_EQ(p->vtbl->getBusArrangement(p, dir, 0, &a), kResultOk);
            EXPECT_EQ(a, kStereo);
        }
    }
}

TEST(Vst3Component, SetupRejectsRatesAndSizesItCannotRun) {
    auto l = load();
    ASSERT_TRUE(l);
    IAudioProcessor* p = l.effect->processor();
    // Comparisons with NaN are false, so a test for rate <= 0 alone would let it through. This row
    // holds the component to refusing it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int32 size;
        double rate;
        tresult expected;
    } cases[] = {{kSample32, 44100.0, kResultOk},    {kSample64, 192000.0, kResultOk},
                 {kSample32, 0.0, kInvalidArgument}, {kSample32, -48000.0, kInvalidArgument},
                 {kSample32, nan, kInvalidArgument}, {2, 48000.0, kInvalidArgument}};
    // All setups go to one component that is never activated, so refused ones follow accepted ones
    // without a restart between them.
    for (const auto& k : cases) {
        ProcessSetup setup{kRealtime, k.size, 512, k.rate};
        EXPECT_EQ(p->vtbl->setupProcessing(p, &setup), k.expected) << k.rate;
    }
}

// 1.0f has the bits 0x3F800000, which stored low byte first are 00 00 80 3F, and 0.0f is four zero
// bytes. The six values are therefore 1, 1, 0, 1, 0, 1.
const uint8_t kDefaultState[24] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};

// Reads the values from the controller, which receives the state separately from the component, so
// a test can tell when the two sides differ.
std::vector<double> controllerValues(Effect& e) {
    std::vector<double> v;
    for (ParamID id = 0; id < 6; ++id)
        v.push_back(e.controller()->vtbl->getParamNormalized(e.controller(), id));
    return v;
}

// Taking a reference to an array of six lets the compiler reject other lengths. Widening a float
// to double is exact, so the result can be compared with the controller's values by equality.
std::vector<double> asDoubles(const float (&values)[6]) {
    return std::vector<double>(values, values + 6);
}

TEST(Vst3State, DefaultStateIsTheSixDefaultsAsLittleEndianSingles) {
    auto l = load();
    ASSERT_TRUE(l);
    bool ok = false;
    const auto bytes = l.effect->state(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bytes, std::vector<uint8_t>(kDefaultState, kDefaultState + 24));
}

// Loaded with clamping (a NaN becomes the default), in one read or in many,
// into the component and the controller alike; the bytes after 24 are not
// read.
TEST(Vst3State, LoadsClampedIntoBothSidesAndRoundTrips) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // given goes into the stream and stored is what both sides must then hold: -0.5 becomes 0, 1.5
    // and 2.0 become 1. The chunk sizes 1, 5 and 7 split a four-byte value between reads, so the
    // reader has to gather partial pieces.
    const struct {
        float given[6];
        float stored[6];
        size_t extra;
        int32 chunk;
    } cases[] = {
        {{0.25f, 0.5f, 0.75f, 0.125f, 0.875f, 0.3f},
         {0.25f, 0.5f, 0.75f, 0.125f, 0.875f, 0.3f},
         0,
         0},
        {{-0.5f, 1.5f, 0.25f, 1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.25f, 1.0f, 0.0f, 1.0f}, 0, 1},
        {{nan, nan, nan, nan, nan, nan}, {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}, 0, 5},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 40, 7},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.chunk);
        auto l = load();
        ASSERT_TRUE(l);
        std::vector<uint8_t> bytes = stateOf(k.given);
        // Adds the trailing bytes: extra = 40 makes a stream of 64 bytes, which must load just
        // like one of 24.
        bytes.resize(24 + k.extra, 0xEE);
        const auto [component, controller] = l.effect->loadState(bytes, k.chunk);
        EXPECT_EQ(component, kResultOk);
        EXPECT_EQ(controller, kResultOk);
        // Saving gives the clamped values, not the bytes that were loaded.
        EXPECT_EQ(l.effect->state(), stateOf(k.stored));
        EXPECT_EQ(controllerValues(*l.effect), asDoubles(k.stored));
    }
}

TEST(Vst3State, ShortStreamChangesNothingAndAnswersFalse) {
    auto l = load();
    ASSERT_TRUE(l);
    // Not the defaults, so a failed load that reset the parameters would show as well as one that
    // applied part of the stream.
    const float values[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_EQ(l.effect->loadState(stateOf(values)).first, kResultOk);
    const auto before = l.effect->state();
    // 0 is an empty stream, 20 holds five whole values and 23 is one byte short. The bytes are
    // zero, so any value taken early would turn a 0.5 into 0.
    for (size_t size : {0u, 1u, 20u, 23u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> shortBytes(size, 0);
        const auto [component, controller] = l.effect->loadState(shortBytes, 3);
        EXPECT_EQ(component, kResultFalse);
        EXPECT_EQ(controller, kResultFalse);
        EXPECT_EQ(l.effect->state(), before);
        EXPECT_EQ(controllerValues(*l.effect), asDoubles(values));
    }
    IComponent* c = l.effect->component();
    // A null stream gets the same answer as a stream that is too short.
    EXPECT_EQ(c->vtbl->setState(c, nullptr), kResultFalse);
    EXPECT_EQ(c->vtbl->getState(c, nullptr), kResultFalse);
}

// A stream that takes fewer bytes per write still receives the whole state.
TEST(Vst3State, WritesWholeStateThroughAStreamThatTakesLittleAtATime) {
    auto l = load();
    ASSERT_TRUE(l);
    // At 5 bytes a write, the 24 bytes need at least five writes, so getState must go on from the
    // count each write reports instead of assuming that all was taken.
    MemoryStream stream({}, 5);
    IComponent* c = l.effect->component();
    ASSERT_EQ(c->vtbl->getState(c, stream.stream()), kResultOk);
    EXPECT_EQ(stream.bytes(), std::vector<uint8_t>(kDefaultState, kDefaultState + 24));
    EXPECT_EQ(stream.count(), 1u);
}

} // namespace
} // namespace kresl5::vst3test

namespace kresl5::vst3test {
namespace {

// One block of 16 stereo float frames, straight through the processor.
struct Block {
    // The channel lists point into these arrays, and the buses and data point to other members. A
    // copy would still refer to the original's buffers, so use each Block in place.
    float in[2][16] = {}, out[2][16] = {};
    float* inList[2] = {in[0], in[1]};
    float* outList[2] = {out[0], out[1]};
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
    Block() {
        for (int i = 0; i < 16; ++i) in[0][i] = in[1][i] = 0.25f;
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inList;
        outBus.channelBuffers32 = outList;
        data.symbolicSampleSize = kSample32;
        data.numSamples = 16;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    // Refills the output with -7 before every call, so untouched() speaks of the latest run only
    // and not of earlier ones.
    tresult run(IAudioProcessor* p) {
        for (auto& ch : out)
            for (float& v : ch) v = -7.0f;
        return p->vtbl->process(p, &data);
    }
    // One changed sample in either channel is enough to give false, so a partly written block
    // counts as touched.
    bool untouched() const {
        for (const auto& ch : out)
            for (float v : ch)
                if (v != -7.0f) return false;
        return true;
    }
};

// Each wrong order is refused with a result code and leaves the output
// alone; the same component then works when used in the right order.
TEST(Vst3Lifecycle, WrongOrdersAreRefusedAndTheRightOneWorks) {
    auto l = load();
    ASSERT_TRUE(l);
    IComponent* c = l.effect->component();
    IAudioProcessor* p = l.effect->processor();
    // Setup comes first, while the component is inactive. The maximum of 4096 frames is well above
    // the 16 that each block carries.
    ProcessSetup setup{kRealtime, kSample32, 4096, 48000.0};
    ASSERT_EQ(p->vtbl->setupProcessing(p, &setup), kResultOk);
    Block b;
    // The rows are a sequence, not independent cases: each starts in the state the previous one
    // left. The refused setProcessing of the second row must not be remembered, so activation in
    // the third row alone is not enough and the fourth has to ask again.
    struct Step {
        const char* name;
        int active;     // -1: leave, 0/1: setActive first
        int processing; // the same for setProcessing, after it
        // Read only when processing is not -1. The rows that leave setProcessing alone still need
        // a value here to fill the field.
        tresult processingAnswer;
        tresult processAnswer;
    } steps[] = {
        {"process before setActive", -1, -1, kResultOk, kNotInitialized},
        {"setProcessing while inactive", -1, 1, kResultFalse, kNotInitialized},
        {"process before setProcessing", 1, -1, kResultOk, kNotInitialized},
        {"the right order", -1, 1, kResultOk, kResultOk},
        {"process after setProcessing(false)", -1, 0, kResultOk, kNotInitialized},
        {"started again", -1, 1, kResultOk, kResultOk},
        {"process after setActive(false)", 0, -1, kResultOk, kNotInitialized},
        {"a second setActive(false)", 0, -1, kResultOk, kNotInitialized},
        {"active and processing again", 1, 1, kResultOk, kResultOk},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Activation goes before setProcessing, which the last row relies on: it switches both on
        // in one step, and the reverse order would be refused.
        if (s.active >= 0) {
            EXPECT_EQ(c->vtbl->setActive(c, s.active), kResultOk);
        }
        if (s.processing >= 0) {
            EXPECT_EQ(p->vtbl->setProcessing(p, s.processing), s.processingAnswer);
        }
        EXPECT_EQ(b.run(p), s.processAnswer);
        // The output may change exactly when process answers kResultOk, so a refused call must
        // return before it writes anything.
        EXPECT_EQ(b.untouched(), s.processAnswer != kResultOk);
    }
    // Shuts down in the reverse order of starting: processing off first, then inactive.
    EXPECT_EQ(p->vtbl->setProcessing(p, 0), kResultOk);
    EXPECT_EQ(c->vtbl->setActive(c, 0), kResultOk);
}

// A this that is null or another interface's is answered, never followed.
TEST(Vst3Lifecycle, AThisThatIsNotTheObjectsIsRefused) {
    auto l = load();
    ASSERT_TRUE(l);
    IComponent* c = l.effect->component();
    IAudioProcessor* p = l.effect->processor();
    IEditController* e = l.effect->controller();
    // The cast changes the type but not the address, so a method of one interface receives a
    // pointer that belongs to another. Such a pointer is not null, so a null check alone would not
    // catch it.
    auto* asComponent = reinterpret_cast<IComponent*>(p);
    auto* asProcessor = reinterpret_cast<IAudioProcessor*>(c);
    auto* asController = reinterpret_cast<IEditController*>(c);
    for (IComponent* bad : {static_cast<IComponent*>(nullptr), asComponent}) {
        EXPECT_EQ(c->vtbl->setActive(bad, 1), kInvalidArgument);
        EXPECT_EQ(c->vtbl->terminate(bad), kInvalidArgument);
        // The stream is null too, which on a valid object answers kResultFalse. Getting
        // kInvalidArgument shows that the object pointer is checked first.
        EXPECT_EQ(c->vtbl->getState(bad, nullptr), kInvalidArgument);
    }
    ProcessSetup setup{kRealtime, kSample32, 4096, 48000.0};
    ProcessData data{};
    for (IAudioProcessor* bad : {static_cast<IAudioProcessor*>(nullptr), asProcessor}) {
        EXPECT_EQ(p->vtbl->setupProcessing(bad, &setup), kInvalidArgument);
        EXPECT_EQ(p->vtbl->setProcessing(bad, 1), kInvalidArgument);
        EXPECT_EQ(p->vtbl->process(bad, &data), kInvalidArgument);
    }
    for (IEditController* bad : {static_cast<IEditController*>(nullptr), asController}) {
        EXPECT_EQ(e->vtbl->setParamNormalized(bad, 0, 0.5), kInvalidArgument);
        // This method returns a value and has no result code, so a refusal reads as 0.0.
        EXPECT_EQ(e->vtbl->getParamNormalized(bad, 0), 0.0);
        EXPECT_EQ(e->vtbl->terminate(bad), kInvalidArgument);
    }
    // Starts as a non-null pointer so that the null check below proves the refused call cleared
    // it.
    void* obj = &obj;
    EXPECT_EQ(c->vtbl->queryInterface(nullptr, iidBytes(kIComponentIid), &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    // Reference counts have no error code either, so 0 stands for a refused call.
    EXPECT_EQ(c->vtbl->addRef(nullptr), 0u);
    EXPECT_EQ(c->vtbl->release(nullptr), 0u);
    // The object itself is as it was.
    ASSERT_TRUE(l.effect->start(48000.0, kSample32));
    // Processing a block after the refused calls, which included terminate and setActive, shows
    // that none of them reached the real object.
    Block b;
    EXPECT_EQ(b.run(p), kResultOk);
}

} // namespace
} // namespace kresl5::vst3test
