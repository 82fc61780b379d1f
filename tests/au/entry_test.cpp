// SPDX-License-Identifier: MIT
// The component entry as a host meets it: loading, opening (also from two
// threads at once), version, can-do and close.
#include <gtest/gtest.h>

#include <thread>

#include "host.h"

using host::Module;
using host::Unit;

// Sends requests straight to the loaded module's entry and checks the status, and the instance
// pointer that an open leaves in the record. Most cases let Unit do the opening and then call
// selectors on it; the threaded case builds its own instance records so that two opens can
// overlap. The module is loaded once and shared by the whole run, while each test makes its own
// instances.
TEST(AuEntry, ModuleKeepsKitEngineAndStandInSymbolsInside) {
    Module& m = Module::get();
    ASSERT_NE(m.entry, nullptr);
    // Kit, engine and stand-in symbols stay inside the module.
    for (const char* hidden : {"CFRetain", "CFRelease", "SetComponentInstanceStorage",
                               "AudioUnitRender", "_ZN5kresl511initChannelERNS_12ChannelStateE"})
        EXPECT_EQ(dlsym(m.handle, hidden), nullptr) << hidden;
}

TEST(AuEntry, OpenStoresAnInstanceAndCloseReleasesIt) {
    Unit u;
    ASSERT_EQ(u.openStatus, noErr);
    EXPECT_NE(u.storage(), nullptr);
    EXPECT_EQ(u.close(), noErr);
}

// The major version sits in the upper 16 bits and the minor in the lower, so 1.0 reads 0x00010000.
TEST(AuEntry, VersionSelectorAnswersOnePointZero) {
    Unit u;
    EXPECT_EQ(u.call(kComponentVersionSelect), 0x00010000);
}

// Can-do takes a selector as its argument and answers 1 or 0 instead of a status. The refused rows
// cover gaps between handled numbers, zero, a negative and the largest 16-bit value.
TEST(AuEntry, CanDoAnswersForTheHandledSelectors) {
    Unit u;
    const struct {
        SInt16 selector;
        OSStatus answer;
    } cases[] = {
        {kComponentOpenSelect, 1},
        {kComponentCloseSelect, 1},
        {kComponentCanDoSelect, 1},
        {kComponentVersionSelect, 1},
        {kAudioUnitInitializeSelect, 1},
        {kAudioUnitUninitializeSelect, 1},
        {kAudioUnitGetPropertyInfoSelect, 1},
        {kAudioUnitGetPropertySelect, 1},
        {kAudioUnitSetPropertySelect, 1},
        {kAudioUnitGetParameterSelect, 1},
        {kAudioUnitSetParameterSelect, 1},
        {kAudioUnitResetSelect, 1},
        {kAudioUnitAddPropertyListenerSelect, 1},
        {kAudioUnitRemovePropertyListenerSelect, 1},
        {kAudioUnitRenderSelect, 1},
        {kAudioUnitAddRenderNotifySelect, 1},
        {kAudioUnitRemoveRenderNotifySelect, 1},
        {kAudioUnitScheduleParametersSelect, 1},
        {kAudioUnitRemovePropertyListenerWithUserDataSelect, 1},
        {8, 0},
        {12, 0},
        {13, 0},
        {19, 0},
        {-5, 0},
        {0, 0},
        {0x7fff, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u.call(kComponentCanDoSelect, c.selector), c.answer) << c.selector;
}

TEST(AuEntry, UnknownSelectorAndMissingInstanceAreRefused) {
    Unit u;
    EXPECT_EQ(u.call(SInt16{12}), badComponentSelector);
    EXPECT_EQ(u.call(SInt16{-7}), badComponentSelector);
    // Three ways to lack an instance or record: a valid record with null storage, a null record
    // with valid storage, and an open that names no instance.
    ComponentRequest r(kAudioUnitInitializeSelect, u.instance());
    EXPECT_EQ(Module::get().entry(r.record(), nullptr), paramErr);
    EXPECT_EQ(Module::get().entry(nullptr, u.storage()), paramErr);
    ComponentRequest open(kComponentOpenSelect, nullptr);
    EXPECT_EQ(Module::get().entry(open.record(), nullptr), paramErr);
}

// Get-parameter needs four arguments and this record carries three, so the entry has to refuse it
// before reading a pointer that was not supplied.
TEST(AuEntry, RecordTooShortForItsRequestIsRefused) {
    Unit u;
    Float32 value = 0.0f;
    ComponentRequest r(kAudioUnitGetParameterSelect, u.instance());
    r.arg(AudioUnitParameterID{0})
        .arg(AudioUnitScope{0})
        .arg(AudioUnitElement{0}); // value pointer missing
    EXPECT_EQ(Module::get().entry(r.record(), u.storage()), kAudio_ParamError);
    EXPECT_EQ(value, 0.0f);
}

// A race may not show in a single try, hence the 20 rounds. Each thread has its own record and
// status, so what the two opens share lies inside the module.
TEST(AuEntry, TwoThreadsOpeningAtOnceBothSucceed) {
    for (int round = 0; round < 20; ++round) {
        ComponentInstanceRecord a{host::registeredDescription(), Module::get().entry, nullptr,
                                  nullptr};
        ComponentInstanceRecord b = a;
        // Starts as a failure, so a status that was not written cannot pass for noErr.
        OSStatus sa = -1, sb = -1;
        auto open = [](ComponentInstanceRecord* rec, OSStatus* out) {
            ComponentRequest r(kComponentOpenSelect, rec);
            *out = rec->entry(r.record(), nullptr);
        };
        std::thread ta(open, &a, &sa), tb(open, &b, &sb);
        ta.join();
        tb.join();
        ASSERT_EQ(sa, noErr);
        ASSERT_EQ(sb, noErr);
        ASSERT_NE(a.storage, nullptr);
        // Two opens must give two instances, not one stored twice.
        ASSERT_NE(a.storage, b.storage);
        // Closing both here keeps instances from piling up over the rounds.
        for (ComponentInstanceRecord* rec : {&a, &b}) {
            ComponentRequest close(kComponentCloseSelect, rec);
            EXPECT_EQ(rec->entry(close.record(), rec->storage), noErr);
        }
    }
}

// The unit is closed while still initialised, without an uninitialise first.
TEST(AuEntry, CloseOfAnInitialisedUnitSucceeds) {
    Unit u;
    ASSERT_EQ(u.initialize(), noErr);
    EXPECT_EQ(u.close(), noErr);
}
