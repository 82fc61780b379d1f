// SPDX-License-Identifier: MIT
// The entry's exception rules, on a unit whose construction fails on demand:
// every failure becomes a status, the allocation is freed, nothing is stored
// and the open mutex is free again.
#include <gtest/gtest.h>

#include <stdexcept>

#include "aukit/AUEffectBase.h"
#include "aukit/ComponentEntryPoint.h"
#include "auplatform/ComponentRequest.h"

namespace {

// Exercises the entry template with an effect whose constructor throws whatever gFail selects.
// Each test sets gFail, sends an open through Dispatch with no instance, looks at the status and
// at record.storage, and closes a unit that was stored. gFail is a plain global read during
// construction, so it must be set before the open and be back at Nothing for whatever runs next.
enum class Fail { Nothing, Memory, Status, ShortStatus, Other };
Fail gFail = Fail::Nothing;

class Failing : public aukit::AUEffectBase {
public:
    // The base class is fully built before the switch runs, so a throw here also unwinds the base.
    explicit Failing(ComponentInstance ci) : AUEffectBase(ci) {
        switch (gFail) {
        case Fail::Memory: throw std::bad_alloc();
        case Fail::Status: throw OSStatus{kAudioUnitErr_FailedInitialization};
        // A catch clause does no integer conversion, so the 16-bit OSErr is a separate case from
        // OSStatus. Its value must still arrive as -43.
        case Fail::ShortStatus: throw OSErr{-43};
        case Fail::Other: throw std::runtime_error("no");
        case Fail::Nothing: break;
        }
    }
};

} // namespace

TEST(AuKitEntry, ExceptionsBecomeStatuses) {
    const struct {
        Fail fail;
        OSStatus status;
    } cases[] = {
        {Fail::Memory, memFullErr}, {Fail::Status, kAudioUnitErr_FailedInitialization},
        {Fail::ShortStatus, -43},   {Fail::Other, -1},
        {Fail::Nothing, noErr},
    };
    for (const auto& c : cases) {
        gFail = c.fail;
        ComponentInstanceRecord record{};
        ComponentRequest open(kComponentOpenSelect, &record);
        EXPECT_EQ(aukit::ComponentEntryPoint<Failing>::Dispatch(open.record(), nullptr), c.status);
        // An instance is stored exactly when the open succeeded.
        EXPECT_EQ(record.storage != nullptr, c.status == noErr);
        // Has to be an ASSERT, because the unlock below is valid only if the lock was obtained.
        ASSERT_TRUE(aukit::ComponentInitLocker::sComponentOpenMutex.try_lock())
            << "open mutex released";
        aukit::ComponentInitLocker::sComponentOpenMutex.unlock();
        if (record.storage != nullptr) {
            ComponentRequest close(kComponentCloseSelect, &record);
            // Storage is an untyped pointer while Dispatch wants the effect's type, hence the
            // cast.
            EXPECT_EQ(aukit::ComponentEntryPoint<Failing>::Dispatch(
                          close.record(), static_cast<Failing*>(record.storage)),
                      noErr);
        }
    }
    gFail = Fail::Nothing;
}

TEST(AuKitEntry, StatusThrownByARequestIsReturned) {
    gFail = Fail::Nothing;
    ComponentInstanceRecord record{};
    ComponentRequest open(kComponentOpenSelect, &record);
    ASSERT_EQ(aukit::ComponentEntryPoint<Failing>::Dispatch(open.record(), nullptr), noErr);
    auto* unit = static_cast<Failing*>(record.storage);
    // The effect holds no parameters: the element throws, the entry answers.
    Float32 value = 0.0f;
    ComponentRequest get(kAudioUnitGetParameterSelect, &record);
    get.arg(AudioUnitParameterID{0}).arg(AudioUnitScope{0}).arg(AudioUnitElement{0}).arg(&value);
    EXPECT_EQ(aukit::ComponentEntryPoint<Failing>::Dispatch(get.record(), unit),
              kAudioUnitErr_InvalidParameter);
    // The failed request must leave the unit alive, so it still closes normally.
    ComponentRequest close(kComponentCloseSelect, &record);
    EXPECT_EQ(aukit::ComponentEntryPoint<Failing>::Dispatch(close.record(), unit), noErr);
}
