// Opening the unit while memory runs out: the test program's own allocation
// functions (the module's calls to operator new bind to them, the program
// exports them) fail the first, then the second, ... allocation of an open in
// turn, until an open gets through. Every failed open answers -108, stores
// no instance and leaves nothing allocated; the open mutex is free again.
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

void* allocate(std::size_t size) {
    if (tCounting && ++tAllocations == tFailAt) return nullptr;
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr && tCounting) ++tLive;
    return p;
}

void release(void* p) {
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

TEST(AuOpenMemory, EveryAllocationOfAnOpenFailingInTurnLeavesNothingBehind) {
    const ComponentDescription registered = host::registeredDescription();
    const ComponentEntryFunction entry = host::Module::get().entry;
    long failures = 0;
    for (long failAt = 1;; ++failAt) {
        ComponentInstanceRecord record{registered, entry, nullptr};
        ComponentRequest open(kComponentOpenSelect, &record);
        tAllocations = 0;
        tLive = 0;
        tFailAt = failAt;
        tCounting = true;
        const OSStatus status = entry(open.record(), nullptr);
        tCounting = false;
        tFailAt = 0;
        if (tAllocations < failAt) {
            // The open got through without reaching the failing allocation.
            ASSERT_EQ(status, noErr);
            ASSERT_NE(record.storage, nullptr);
            ComponentRequest close(kComponentCloseSelect, &record);
            EXPECT_EQ(entry(close.record(), record.storage), noErr);
            break;
        }
        ++failures;
        EXPECT_EQ(status, memFullErr) << "allocation " << failAt;
        EXPECT_EQ(record.storage, nullptr) << "allocation " << failAt;
        EXPECT_EQ(tLive, 0) << "blocks left allocated when allocation " << failAt << " failed";
        ASSERT_LT(failAt, 10000) << "an open that never completes";
    }
    EXPECT_GT(failures, 1) << "an open makes several allocations";
    // The open mutex was released on every failed path: a further open works.
    host::Unit after;
    EXPECT_EQ(after.openStatus, noErr);
}
