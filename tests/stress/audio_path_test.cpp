// SPDX-License-Identifier: MIT
// The audio path allocates nothing, takes no lock and calls no system-call
// wrapper: the VST library's float and double process calls and the Audio
// Unit module's render request, each counted on its own while this program's
// stand-ins for the run-time functions watch (interpose.cpp). Everything a
// call needs (instances, buffers, scheduled changes) is set up before
// counting starts.
//
// First, that the counting sees what it must: calls from this program, from
// the C and C++ libraries, and from inside the plug-in libraries.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_path.h"
#include "host.h"
#include "stress_support.h"

namespace kresl5::stress {
namespace {

namespace path = audio_path;

// Keeps the optimiser from removing an allocation whose result is unused.
void* volatile sink;

TEST(AudioPathCounting, SeesAllocationsAndLocksFromTheProgramAndItsLibraries) {
    path::begin();
    // Storing through the volatile sink makes the pointer observable, so the malloc and free pair
    // cannot be optimised away.
    sink = std::malloc(16);
    std::free(sink);
    path::Counts c = path::end();
    // These are lower bounds, because the claim is only that the calls are seen, not how many a
    // library makes.
    EXPECT_GE(c.allocations, 1);
    EXPECT_GE(c.frees, 1);

    path::begin();
    char* copy = strdup("through the C library");
    sink = copy;
    std::free(copy);
    c = path::end();
    EXPECT_GE(c.allocations, 1) << "strdup's allocation";

    path::begin();
    {
        // The inner scope destroys the string before end(), which brings its deletes into the
        // count. 200 characters are too many for the string's internal buffer, so the text needs
        // an allocation besides the string object.
        auto text = std::make_unique<std::string>(200, 'x');
        sink = text.get();
    }
    c = path::end();
    EXPECT_GE(c.news, 1);
    EXPECT_GE(c.deletes, 1);

    std::mutex m;
    path::begin();
    m.lock();
    m.unlock();
    c = path::end();
    EXPECT_EQ(c.locks, 1);

    // An empty stretch must give zero, which also shows that begin() clears what the earlier
    // stretches counted.
    path::begin();
    c = path::end();
    EXPECT_EQ(c.total(), 0) << c.describe();
}

TEST(AudioPathCounting, SeesTheReleasesMadeInsideThePluginLibraries) {
    auto p = openSeeded(1);
    ASSERT_TRUE(p && p->ok());
    path::begin();
    // The instance is deleted inside the VST library, whose own copy of
    // operator delete (the C++ run-time is linked in) frees through the C
    // library.
    p->close();
    path::Counts c = path::end();
    EXPECT_GE(c.deletes + c.frees, 1) << c.describe();

    auto unit = std::make_unique<::host::Unit>();
    ASSERT_EQ(unit->openStatus, noErr);
    ASSERT_EQ(unit->initialize(), noErr);
    path::begin();
    unit->uninitialize(); // the kernels are deleted inside the module
    c = path::end();
    EXPECT_GE(c.deletes + c.frees, 2) << c.describe();
}

// ---- VST ----

template <typename Sample>
void countVstCalls(host::Plugin& p, int32_t frames, bool inPlace, const std::string& what) {
    // One spare element keeps the vectors non-empty when frames is 0, so the pointers passed on
    // are still valid.
    std::vector<Sample> inL(size_t(frames) + 1), inR(size_t(frames) + 1), outL(size_t(frames) + 1),
        outR(size_t(frames) + 1);
    for (size_t f = 0; f < inL.size(); ++f) {
        inL[f] = static_cast<Sample>(signal(f, 0));
        inR[f] = static_cast<Sample>(signal(f, 1));
    }
    Sample* in[2] = {inL.data(), inR.data()};
    // In place, the outputs are the input buffers themselves, so the second and third rounds
    // process the previous round's output.
    Sample* out[2] = {inPlace ? inL.data() : outL.data(), inPlace ? inR.data() : outR.data()};
    // Each round is counted by itself, so work done only on the first call still fails its own
    // round.
    for (int round = 0; round < 3; ++round) {
        path::begin();
        // The branch must be chosen at compile time: in and out hold pointers to Sample, which fit
        // only one of the two calls.
        if constexpr (sizeof(Sample) == sizeof(float))
            p.processFloat(in, out, frames);
        else
            p.processDouble(in, out, frames);
        // Counting ends before the assertion, whose message builds strings and would allocate. A
        // failure leaves only this helper; the calling test goes on with its next block.
        const path::Counts c = path::end();
        ASSERT_EQ(c.total(), 0) << what << ", " << sizeof(Sample) * 8 << "-bit block of " << frames
                                << (inPlace ? " in place" : "") << ": " << c.describe();
    }
}

TEST(VstAudioPath, FloatAndDoubleBlocksAllocateLockAndCallNothing) {
    // Raised before each use, so every combination of setting and rate opens its instance with a
    // seed of its own, from 51 up.
    unsigned seed = 50;
    for (const Setting* s : kRecoverySettings)
        for (double rate : {1.0, 44100.0, 768000.0}) {
            // The very first block of a fresh instance too.
            auto p = openSeeded(++seed);
            ASSERT_TRUE(p && p->ok());
            p->setSampleRate(static_cast<float>(rate));
            apply(*p, *s);
            // The label is built here, outside the counted calls, because joining strings
            // allocates.
            const std::string what = std::string(s->name) + " at " + std::to_string(rate) + " Hz";
            for (int32_t frames : {1, 64, 511, 4096}) {
                // Odd sizes (1 and 511) run in place for float and even ones (64 and 4096) for
                // double, so each size is tried both ways, once per sample type.
                countVstCalls<float>(*p, frames, frames % 2 == 1, what);
                countVstCalls<double>(*p, frames, frames % 2 == 0, what);
            }
            // An empty block must be as quiet as a full one.
            countVstCalls<float>(*p, 0, false, what);
        }
}

// ---- Audio Unit ----

enum class Layout { Separate, UnitBuffers, InPlace, Interleaved };

TEST(AuAudioPath, RenderAllocatesLocksAndCallsNothing) {
    for (const Setting* s : kRecoverySettings)
        for (Layout layout :
             {Layout::Separate, Layout::UnitBuffers, Layout::InPlace, Layout::Interleaved})
            for (bool scheduled : {false, true})
                for (bool bypass : {false, true}) {
                    const bool interleaved = layout == Layout::Interleaved;
                    ::host::Unit unit;
                    // A new unit is opened for every combination of setting, layout, scheduling
                    // and bypass, so no state carries over. A failed ASSERT here ends the whole
                    // test, not just this combination.
                    ASSERT_EQ(unit.openStatus, noErr);
                    ASSERT_EQ(unit.setFormats(2, interleaved, 48000.0), noErr);
                    ::host::Source source;
                    source.interleaved = interleaved;
                    for (int c = 0; c < 2; ++c) {
                        // The three renders below ask for 1 + 300 + 1156 = 1457 frames in all, so
                        // 8192 frames are enough without rewinding.
                        std::vector<float> v(8192);
                        for (size_t f = 0; f < v.size(); ++f)
                            v[f] = static_cast<float>(signal(f, c));
                        source.signal.push_back(std::move(v));
                    }
                    ASSERT_EQ(source.attach(unit), noErr);
                    ASSERT_EQ(unit.initialize(), noErr);
                    for (AudioUnitParameterID id = 0; id < 6; ++id)
                        ASSERT_EQ(unit.setParameter(id, s->value[id]), noErr);
                    const UInt32 on = bypass ? 1 : 0;
                    ASSERT_EQ(unit.setProperty(kAudioUnitProperty_BypassEffect,
                                               kAudioUnitScope_Global, 0, on),
                              noErr);
                    for (UInt32 frames : {1u, 300u, 1156u}) {
                        ::host::Buffers buffers(2, interleaved, frames,
                                                layout != Layout::UnitBuffers);
                        // The buffers live for one pass of this loop, so the pointer must be set
                        // again on each pass before rendering; the old one refers to destroyed
                        // buffers.
                        source.shared = layout == Layout::InPlace ? &buffers : nullptr;
                        if (scheduled) {
                            // Zeroing the events leaves the fields not set below at 0, which for
                            // the scope means the global scope, element 0.
                            AudioUnitParameterEvent events[3]{};
                            for (int i = 0; i < 3; ++i) {
                                // Parameters 0, 2 and 4 are scheduled.
                                events[i].parameter = AudioUnitParameterID(i * 2);
                                events[i].eventType = kParameterEvent_Immediate;
                                // The offsets stay inside the block and are not in time order: 300
                                // frames give 150, 100 and 75, while 1 frame gives 0 for all
                                // three. Each event carries the value already set above.
                                events[i].eventValues.immediate = {frames / UInt32(i + 2),
                                                                   s->value[i * 2]};
                            }
                            ASSERT_EQ(unit.call(kAudioUnitScheduleParametersSelect, &events[0],
                                                UInt32{3}),
                                      noErr);
                        }
                        path::begin();
                        // Only the render call stands between begin() and end(). Its status is
                        // kept and checked afterwards, so the assertion's own work is not counted.
                        const OSStatus status = unit.render(frames, buffers.list());
                        const path::Counts c = path::end();
                        ASSERT_EQ(status, noErr);
                        ASSERT_EQ(c.total(), 0) << s->name << ", layout " << int(layout)
                                                << (scheduled ? ", scheduled changes" : "")
                                                << (bypass ? ", bypassed" : "") << ", " << frames
                                                << " frames: " << c.describe();
                    }
                }
}

} // namespace
} // namespace kresl5::stress
