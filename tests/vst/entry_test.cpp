// SPDX-License-Identifier: MIT
// The exported entry and the record it hands out.
#include <cstdlib>

#include "plugin_fixture.h"

namespace kresl5::test {
namespace {

using namespace kresl5::vst;

// Opens the plug-in library under each of its two entry names and checks the effect record, then
// what the entry does with the host's answer to the version request: zero gives no effect, the
// non-zero answers tried give one. The host side counts its calls, and the tests use that count to
// show that the plug-in calls back exactly once, while opening. Further tests hold two instances
// side by side and run a whole session, from open through processing and state.
class EntryName : public ::testing::TestWithParam<const char*> {};

TEST_P(EntryName, RecordAsConstructionLeavesIt) {
    host::HostOptions options;
    options.entryName = GetParam();
    auto plugin = openPlugin(options);
    ASSERT_TRUE(plugin && plugin->ok());
    const AEffect& e = *plugin->effect();
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_EQ(e.numPrograms, 0);
    EXPECT_EQ(e.numParams, 6);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.flags, 0x1030);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(e.uniqueID, 0x6B736C35);
    EXPECT_EQ(e.version, 1);
    EXPECT_NE(e.object, nullptr);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.processDoubleReplacing, nullptr);
    // The entry asked for the version and nothing else; construction did not
    // call the host.
    EXPECT_EQ(plugin->hostCalls(), 1);
    EXPECT_EQ(plugin->hostCalls(audioMasterVersion), 1);
    // Both names lead to the same effect.
    EXPECT_EQ(plugin->effectName(), "Kresl5");
    plugin->setParameter(2, 0.25f);
    EXPECT_EQ(plugin->parameterDisplay(2), "0.250000");
    EXPECT_EQ(plugin->close(), 1);
    EXPECT_FALSE(plugin->ok());
}

INSTANTIATE_TEST_SUITE_P(BothExports, EntryName, ::testing::Values("VSTPluginMain", "main"));

#if !defined(_WIN32)
// In one process the plug-in shares the C library's random sequence with the
// test, so a constructor would show as consumed draws.
TEST(Entry, HostAnsweringZeroGetsNullAndNothingIsConstructed) {
    for (const char* name : {"VSTPluginMain", "main"}) {
        // The first draw is noted and the sequence rewound, so the plug-in starts at the same
        // point; if it draws nothing, the next rand() returns firstDraw again.
        std::srand(4242);
        const int firstDraw = std::rand();
        std::srand(4242);
        host::HostOptions options;
        options.entryName = name;
        options.versionAnswer = 0;
        auto plugin = openPlugin(options);
        // Only the wrapper is required here: with answer 0 it exists but holds no effect, so ok()
        // is not asked for.
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->effect(), nullptr) << name;
        EXPECT_EQ(plugin->hostCalls(), 1) << name;
        EXPECT_EQ(plugin->hostCalls(audioMasterVersion), 1) << name;
        EXPECT_EQ(std::rand(), firstDraw) << name << ": a constructor drew noise seeds";
    }
}

#else
// This branch does not use the random sequence; it checks the null result and the single host
// call, for the default entry name alone.
TEST(Entry, HostAnsweringZeroGetsNull) {
    host::HostOptions options;
    options.versionAnswer = 0;
    auto plugin = openPlugin(options);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->effect(), nullptr);
    EXPECT_EQ(plugin->hostCalls(), 1);
}
#endif

// -1 is in the list so that a test for a positive answer, rather than a non-zero one, would fail.
TEST(Entry, AnyNonZeroVersionAnswerIsEnough) {
    for (VstIntPtr answer : {VstIntPtr{1}, VstIntPtr{-1}, VstIntPtr{2300}}) {
        host::HostOptions options;
        options.versionAnswer = answer;
        auto plugin = openPlugin(options);
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(plugin->ok()) << answer;
    }
}

TEST(Entry, InstancesAreIndependent) {
    auto a = openPlugin();
    auto b = openPlugin();
    ASSERT_TRUE(a && a->ok() && b && b->ok());
    EXPECT_NE(a->effect(), b->effect());
    a->setParameter(0, 0.5f);
    a->setProgramName("First");
    // 1.0 and "Default" are what a new instance holds, so any other value here would mean a's
    // writes reached shared state.
    EXPECT_EQ(b->getParameter(0), 1.0f);
    EXPECT_EQ(b->programName(), "Default");
    a.reset(); // closing one leaves the other working
    EXPECT_EQ(b->effectName(), "Kresl5");
    EXPECT_EQ(b->getParameter(0), 1.0f);
}

TEST(Entry, AWholeSessionCallsTheHostOnlyForTheVersion) {
    auto plugin = openPlugin();
    ASSERT_TRUE(plugin && plugin->ok());
    plugin->dispatch(effOpen);
    plugin->setSampleRate(48000.0f);
    plugin->setBlockSize(512);
    plugin->setActive(true);
    float l[64] = {}, r[64] = {};
    plugin->processFloat(l, r, l, r, 64);
    double dl[64] = {}, dr[64] = {};
    plugin->processDouble(dl, dr, dl, dr, 64);
    for (int i = 0; i < 6; ++i) {
        plugin->setParameter(i, 0.5f);
        plugin->parameterDisplay(i);
        plugin->parameterName(i);
    }
    plugin->setChunk(plugin->getChunk());
    plugin->setProgramName("x");
    plugin->canDo("receiveVstMidiEvent");
    plugin->setActive(false);
    plugin->setActive(true);
    // That one call dates from openPlugin; anything the session triggered, a MIDI request on
    // activation included, would raise the total.
    EXPECT_EQ(plugin->hostCalls(), 1);
    EXPECT_EQ(plugin->hostCalls(audioMasterVersion), 1);
    EXPECT_EQ(plugin->hostCalls(audioMasterWantMidi), 0);
}

} // namespace
} // namespace kresl5::test
