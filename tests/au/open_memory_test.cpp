// SPDX-License-Identifier: MIT
// Opening the unit while memory runs out, through the entry and through the
// factory's record: the test program's own allocation functions (the
// module's calls to operator new bind to them, the program exports them) fail
// the first, then the second, ... allocation of an open in turn, until an open
// gets through. Every failed open answers -108, stores no instance and leaves
// nothing allocated; the open mutex is free again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "host.h"

namespace {

// Counted on the test's own thread only, and only while an open runs.
thread_local bool tCounting = false;
thread_local long tAllocations = 0; // made since counting started
thread_local long tLive = 0;        // made minus freed since counting started
thread_local long tFailAt = 0;      // the allocation that fails (1 = the first), 0 = none

// Kept out of line, so that the compiler does not pair a free here with the
// operator new of the caller it was inlined into.
[[gnu::noinline]] void* allocate(std::size_t size) {
    if (tCounting && ++tAllocations == tFailAt) return nullptr;
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr && tCounting) ++tLive;
    return p;
}

[[gnu::noinline]] void release(void* p) {
    if (p == nullptr) return;
    if (tCounting) --tLive;
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

struct Attempt {
    OSStatus status;
    bool stored; // an instance exists afterwards
    long allocations;
    long live;
};

// One open with allocation `failAt` failing; an instance that got stored is
// closed again after counting.
Attempt openFailingAt(host::Route route, long failAt) {
    const ComponentDescription registered = host::registeredDescription();
    const host::Module& module = host::Module::get();
    ComponentInstanceRecord record{registered, module.entry, nullptr, nullptr};
    AudioComponentPlugInInterface* plugIn = nullptr;
    if (route == host::Route::Factory) {
        const AudioComponentDescription wanted{registered.componentType,
                                               registered.componentSubType,
                                               registered.componentManufacturer, 0, 0};
        plugIn = module.factory(&wanted);
        record = ComponentInstanceRecord{registered, nullptr, nullptr, plugIn};
    }
    ComponentRequest open(kComponentOpenSelect, &record);
    tAllocations = 0;
    tLive = 0;
    tFailAt = failAt;
    tCounting = true;
    const OSStatus status =
        plugIn != nullptr ? plugIn->Open(plugIn, &record) : module.entry(open.record(), nullptr);
    tCounting = false;
    tFailAt = 0;
    Attempt a{status, false, tAllocations, tLive};
    if (plugIn != nullptr) {
        // A method answers only for an opened instance.
        const auto initialize =
            reinterpret_cast<AudioUnitInitializeProc>(plugIn->Lookup(kAudioUnitInitializeSelect));
        a.stored = initialize(plugIn) != kAudio_ParamError;
        EXPECT_EQ(plugIn->Close(plugIn), noErr);
    } else if (record.storage != nullptr) {
        a.stored = true;
        ComponentRequest close(kComponentCloseSelect, &record);
        EXPECT_EQ(module.entry(close.record(), record.storage), noErr);
    }
    return a;
}

} // namespace

TEST(AuOpenMemory, EveryAllocationOfAnOpenFailingInTurnLeavesNothingBehind) {
    for (host::Route route : {host::Route::Entry, host::Route::Factory}) {
        SCOPED_TRACE(ausupport::routeName(route));
        long failures = 0;
        for (long failAt = 1;; ++failAt) {
            const Attempt a = openFailingAt(route, failAt);
            if (a.allocations < failAt) {
                // The open got through without reaching the failing allocation.
                EXPECT_EQ(a.status, noErr);
                EXPECT_TRUE(a.stored);
                break;
            }
            ++failures;
            EXPECT_EQ(a.status, memFullErr) << "allocation " << failAt;
            EXPECT_FALSE(a.stored) << "allocation " << failAt;
            EXPECT_EQ(a.live, 0) << "blocks left allocated when allocation " << failAt << " failed";
            ASSERT_LT(failAt, 10000) << "an open that never completes";
        }
        EXPECT_GT(failures, 1) << "an open makes several allocations";
        // The open mutex was released on every failed path: a further open works.
        host::Unit after(route);
        EXPECT_EQ(after.openStatus, noErr);
    }
}

TEST(AuOpenMemory, FactoryWithoutMemoryGivesNoRecord) {
    const AudioComponentDescription wanted{};
    const AudioComponentFactoryFunction factory = host::Module::get().factory;
    tAllocations = 0;
    tFailAt = 1;
    tCounting = true;
    AudioComponentPlugInInterface* plugIn = factory(&wanted);
    tCounting = false;
    tFailAt = 0;
    EXPECT_EQ(plugIn, nullptr);
    EXPECT_EQ(tAllocations, 1);
}
