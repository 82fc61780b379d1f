// SPDX-License-Identifier: MIT
// The parameter list, descriptions, value strings, and parameter get and set.
#include <gtest/gtest.h>

#include <cstring>

#include "host.h"

using host::Unit;

namespace {
// Checks a unit's parameter interface against tables of expected names and defaults, in the
// global, input and output scopes. The property tests ask for size and writability first and then
// fetch the value itself. Output variables are often preloaded with odd values such as 99, 0xAB
// bytes or -7, so that a call that wrote nothing can be told from one that did. Each test opens
// its own unit, so a value set in one does not reach another.
constexpr AudioUnitScope kScopes[] = {kAudioUnitScope_Global, kAudioUnitScope_Input,
                                      kAudioUnitScope_Output};
// Both tables are indexed by parameter identifier, so their order has to follow the numbering 0 to
// 5.
const float kDefaults[6] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
const char* const kNames[6] = {"Kresl", "Trim", "Square", "Bright", "Bassis", "Output"};
} // namespace

TEST(AuParameters, FreshInstanceHoldsTheDefaults) {
    Unit u;
    for (AudioUnitParameterID id = 0; id < 6; ++id) EXPECT_EQ(u.parameter(id), kDefaults[id]) << id;
}

TEST(AuParameters, ListHasSixGlobalEntriesAndNoneElsewhere) {
    Unit u;
    for (AudioUnitScope scope : kScopes) {
        UInt32 size = 99;
        Boolean writable = true;
        ASSERT_EQ(u.propertyInfo(kAudioUnitProperty_ParameterList, scope, 0, size, writable),
                  noErr);
        EXPECT_FALSE(writable);
        // Room for eight identifiers, 32 bytes, where six are expected. A returned size of 24
        // therefore shows that the call reports what it wrote and does not echo the room offered.
        AudioUnitParameterID ids[8];
        UInt32 got = sizeof ids;
        ASSERT_EQ(u.getPropertyRaw(kAudioUnitProperty_ParameterList, scope, 0, ids, got), noErr);
        if (scope == kAudioUnitScope_Global) {
            // Six identifiers of 4 bytes each.
            ASSERT_EQ(size, 24u);
            ASSERT_EQ(got, 24u);
            for (UInt32 i = 0; i < 6; ++i) EXPECT_EQ(ids[i], i);
        } else {
            // The other scopes answer with an empty list, which is a success and not an error.
            EXPECT_EQ(size, 0u) << scope;
            EXPECT_EQ(got, 0u) << scope;
        }
    }
}

TEST(AuParameters, InformationOfEveryParameterInEveryScope) {
    Unit u;
    // 6 is the first identifier past the end and 0xFFFFFFFF the largest possible, which a signed
    // range check would take for -1.
    const AudioUnitParameterID ids[] = {0, 1, 2, 3, 4, 5, 6, 0xFFFFFFFFu};
    for (AudioUnitScope scope : kScopes) {
        for (AudioUnitParameterID id : ids) {
            SCOPED_TRACE("scope " + std::to_string(scope) + " id " + std::to_string(id));
            UInt32 size = 0;
            Boolean writable = true;
            // The identifier travels in the element argument. This size query succeeds even for
            // identifiers and scopes that the fetch below refuses.
            ASSERT_EQ(u.propertyInfo(kAudioUnitProperty_ParameterInfo, scope, id, size, writable),
                      noErr);
            EXPECT_EQ(size, sizeof(AudioUnitParameterInfo));
            EXPECT_FALSE(writable);

            AudioUnitParameterInfo info;
            // The pattern makes untouched fields recognisable, and before keeps a copy to compare
            // with.
            std::memset(&info, 0xAB, sizeof info);
            AudioUnitParameterInfo before = info;
            const OSStatus s = u.getProperty(kAudioUnitProperty_ParameterInfo, scope, id, info);
            if (scope != kAudioUnitScope_Global || id > 5) {
                EXPECT_EQ(s, kAudioUnitErr_InvalidParameter);
                // Even a refused request writes the flags.
                EXPECT_EQ(info.flags, 0xC0000000u);
                // With the one written field made equal, the rest of the structure can be compared
                // in a single step.
                before.flags = info.flags;
                EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << "only flags written";
                continue;
            }
            ASSERT_EQ(s, noErr);
            // One bit, 0x08000000, more than in the refused case.
            EXPECT_EQ(info.flags, 0xC8000000u);
            EXPECT_STREQ(info.name, kNames[id]);
            char name[16] = {};
            // The name comes both as a character array and as a CF string, and the two must agree.
            ASSERT_TRUE(
                CFStringGetCString(info.cfNameString, name, sizeof name, kCFStringEncodingUTF8));
            EXPECT_STREQ(name, kNames[id]);
            EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Generic);
            EXPECT_EQ(info.minValue, 0.0f);
            EXPECT_EQ(info.maxValue, 1.0f);
            EXPECT_EQ(info.defaultValue, kDefaults[id]);
            // Not written: unit name and clump.
            EXPECT_EQ(std::memcmp(&info.unitName, &before.unitName, sizeof info.unitName), 0);
            EXPECT_EQ(info.clumpID, before.clumpID);
        }
    }
}

TEST(AuParameters, NameStringIsConstantAndNeedsNoRelease) {
    Unit u;
    AudioUnitParameterInfo a{}, b{};
    ASSERT_EQ(u.getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 3, a), noErr);
    ASSERT_EQ(u.getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 3, b), noErr);
    // Compares pointers, not text: both fetches must hand out the same string object. With the
    // release flag clear, a caller must not release it.
    EXPECT_EQ(a.cfNameString, b.cfNameString);
    EXPECT_EQ(a.flags & kAudioUnitParameterFlag_CFNameRelease, 0u);
}

TEST(AuParameters, ValueStringsAreRefusedEverywhereAndNothingIsWritten) {
    Unit u;
    for (AudioUnitScope scope : kScopes) {
        // 0 and 5 exist and 6 does not, yet the answer is the same for all three.
        for (AudioUnitParameterID id : {0u, 5u, 6u}) {
            UInt32 size = 77;
            Boolean writable = 3;
            EXPECT_EQ(
                u.propertyInfo(kAudioUnitProperty_ParameterValueStrings, scope, id, size, writable),
                kAudioUnitErr_InvalidProperty);
            // A made-up address that is only compared, never followed.
            CFArrayRef strings = reinterpret_cast<CFArrayRef>(uintptr_t{0x1234});
            EXPECT_EQ(u.getProperty(kAudioUnitProperty_ParameterValueStrings, scope, id, strings),
                      kAudioUnitErr_InvalidProperty);
            EXPECT_EQ(strings, reinterpret_cast<CFArrayRef>(uintptr_t{0x1234}));
        }
    }
}

TEST(AuParameters, GetAndSetByIdentifier) {
    Unit u;
    // Each row is tried as a set and then as a get, with the same status expected from both. The
    // input and output scopes exist but hold no parameters, so the parameter is what gets refused;
    // scope 7 does not exist, so there the scope is.
    const struct {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        float value;
        OSStatus status;
    } cases[] = {
        {3, kAudioUnitScope_Global, 1.5f, noErr}, // the reported range is not enforced
        {0, kAudioUnitScope_Global, -0.25f, noErr},
        {5, kAudioUnitScope_Global, 0.5f, noErr},
        {6, kAudioUnitScope_Global, 0.5f, kAudioUnitErr_InvalidParameter},
        {0xFFFFFFFFu, kAudioUnitScope_Global, 0.5f, kAudioUnitErr_InvalidParameter},
        {0, kAudioUnitScope_Input, 0.5f, kAudioUnitErr_InvalidParameter},
        {0, kAudioUnitScope_Output, 0.5f, kAudioUnitErr_InvalidParameter},
        {0, 7, 0.5f, kAudioUnitErr_InvalidScope},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(u.setParameter(c.id, c.value, c.scope), c.status);
        // No row sets -7, so finding it afterwards proves that a refused get left the variable
        // alone.
        Float32 v = -7.0f;
        EXPECT_EQ(u.getParameter(c.id, v, c.scope), c.status);
        if (c.status == noErr)
            EXPECT_EQ(v, c.value);
        else
            EXPECT_EQ(v, -7.0f);
    }
    Float32 v = 0;
    // The global scope has element 0 but no element 1.
    EXPECT_EQ(u.getParameter(0, v, kAudioUnitScope_Global, 1), kAudioUnitErr_InvalidElement);
}

TEST(AuParameters, ValuesSurviveInitialiseResetAndUninitialise) {
    Unit u;
    // The default of parameter 2 is 0, so falling back to defaults at any of the following steps
    // would show.
    ASSERT_EQ(u.setParameter(2, 0.75f), noErr);
    ASSERT_EQ(u.initialize(), noErr);
    ASSERT_EQ(u.reset(), noErr);
    ASSERT_EQ(u.uninitialize(), noErr);
    EXPECT_EQ(u.parameter(2), 0.75f);
}
