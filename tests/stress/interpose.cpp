// SPDX-License-Identifier: MIT
// The counting stand-ins for the run-time functions that audio processing must
// never call. Each forwards to the next definition in the dynamic linker's
// search order (the C library's or the C++ library's), found with
// dlsym(RTLD_NEXT) the first time any of them runs. While that lookup runs,
// the allocation functions serve the dynamic linker from a small static
// arena, since the lookup itself may allocate.
#include "audio_path.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using kresl5::stress::audio_path::Counts;

thread_local bool counting;
thread_local Counts counts;
// Per thread, so that only the thread doing the lookup is served from the arena.
thread_local bool resolving;

struct Real {
    void* (*malloc)(size_t);
    void* (*calloc)(size_t, size_t);
    void* (*realloc)(void*, size_t);
    void (*free)(void*);
    int (*posix_memalign)(void**, size_t, size_t);
    void* (*aligned_alloc)(size_t, size_t);
    void* (*memalign)(size_t, size_t);
    void* (*valloc)(size_t);
    void* (*pvalloc)(size_t);
    int (*mutex_lock)(pthread_mutex_t*);
    int (*mutex_trylock)(pthread_mutex_t*);
    int (*mutex_timedlock)(pthread_mutex_t*, const struct timespec*);
    int (*rwlock_rdlock)(pthread_rwlock_t*);
    int (*rwlock_wrlock)(pthread_rwlock_t*);
    int (*rwlock_tryrdlock)(pthread_rwlock_t*);
    int (*rwlock_trywrlock)(pthread_rwlock_t*);
    int (*rwlock_timedrdlock)(pthread_rwlock_t*, const struct timespec*);
    int (*rwlock_timedwrlock)(pthread_rwlock_t*, const struct timespec*);
    int (*spin_lock)(pthread_spinlock_t*);
    int (*spin_trylock)(pthread_spinlock_t*);
    int (*sem_wait)(sem_t*);
    int (*sem_trywait)(sem_t*);
    int (*sem_timedwait)(sem_t*, const struct timespec*);
    ssize_t (*write)(int, const void*, size_t);
    ssize_t (*read)(int, void*, size_t);
    int (*nanosleep)(const struct timespec*, struct timespec*);
    int (*clock_nanosleep)(clockid_t, int, const struct timespec*, struct timespec*);
    int (*usleep)(useconds_t);
    int (*sched_yield)();
};
Real real;
std::atomic<bool> resolved{false};

template <typename F>
void find(F& f, const char* name) {
    void* p = dlsym(RTLD_NEXT, name);
    static_assert(sizeof f == sizeof p, "function and data pointers of one width");
    // Copying the bytes lets one template serve every signature without casting a data pointer to
    // a function pointer. A name that is not found leaves a null pointer.
    std::memcpy(&f, &p, sizeof f);
}

// Allocations made while the lookup runs. Never freed; a few hundred bytes at
// most in practice.
alignas(std::max_align_t) unsigned char arena[1 << 16];
// Offset of the next unused byte. It only grows: release() ignores arena blocks, so no space is
// reused.
std::atomic<size_t> arenaUsed{0};
// The header holds the block's size. Making it as wide as the strictest ordinary alignment keeps
// the address after it aligned too.
constexpr size_t kHeader = alignof(std::max_align_t);

// Tells arena blocks from C library blocks, which must not be mixed: the real free and realloc
// know nothing of the arena.
bool inArena(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= arena && b < arena + sizeof arena;
}
void* arenaAlloc(size_t n) {
    // Adds the header and rounds up to a multiple of it, so the next block starts aligned. With a
    // header of 16, a request for 20 bytes takes (20 + 31) / 16 * 16 = 48: 16 for the header and
    // 32 for the data.
    const size_t need = (n + kHeader + kHeader - 1) / kHeader * kHeader;
    // The atomic add reserves the range in one step, so two callers cannot be given the same
    // bytes.
    const size_t at = arenaUsed.fetch_add(need);
    if (at + need > sizeof arena) return nullptr;
    std::memcpy(arena + at, &n, sizeof n);
    return arena + at + kHeader;
}
// Valid only for a pointer that arenaAlloc() returned, since it reads the size stored just before
// the block.
size_t arenaSize(const void* p) {
    size_t n;
    std::memcpy(&n, static_cast<const unsigned char*>(p) - kHeader, sizeof n);
    return n;
}

// Fills the table once. The acquire load pairs with the release store at the end, so a thread that
// sees resolved as true also sees every pointer written before it.
void resolve() {
    if (resolved.load(std::memory_order_acquire)) return;
    // Must be set before the first find(): dlsym may allocate, and malloc or calloc would
    // otherwise call resolve() again before the table is ready.
    resolving = true;
    find(real.malloc, "malloc");
    find(real.calloc, "calloc");
    find(real.realloc, "realloc");
    find(real.free, "free");
    find(real.posix_memalign, "posix_memalign");
    find(real.aligned_alloc, "aligned_alloc");
    find(real.memalign, "memalign");
    find(real.valloc, "valloc");
    find(real.pvalloc, "pvalloc");
    find(real.mutex_lock, "pthread_mutex_lock");
    find(real.mutex_trylock, "pthread_mutex_trylock");
    find(real.mutex_timedlock, "pthread_mutex_timedlock");
    find(real.rwlock_rdlock, "pthread_rwlock_rdlock");
    find(real.rwlock_wrlock, "pthread_rwlock_wrlock");
    find(real.rwlock_tryrdlock, "pthread_rwlock_tryrdlock");
    find(real.rwlock_trywrlock, "pthread_rwlock_trywrlock");
    find(real.rwlock_timedrdlock, "pthread_rwlock_timedrdlock");
    find(real.rwlock_timedwrlock, "pthread_rwlock_timedwrlock");
    find(real.spin_lock, "pthread_spin_lock");
    find(real.spin_trylock, "pthread_spin_trylock");
    find(real.sem_wait, "sem_wait");
    find(real.sem_trywait, "sem_trywait");
    find(real.sem_timedwait, "sem_timedwait");
    find(real.write, "write");
    find(real.read, "read");
    find(real.nanosleep, "nanosleep");
    find(real.clock_nanosleep, "clock_nanosleep");
    find(real.usleep, "usleep");
    find(real.sched_yield, "sched_yield");
    // Cleared before resolved is published, so that this thread's later allocations come from the
    // C library and not from the arena.
    resolving = false;
    resolved.store(true, std::memory_order_release);
}

// Resolved before main, while the program is still single-threaded.
__attribute__((constructor(101))) void resolveEarly() { resolve(); }

// The field is chosen by a pointer to member, so one test of the flag serves all six counters.
// Outside begin() and end() it changes nothing.
inline void count(long Counts::*field) {
    if (counting) ++(counts.*field);
}

void* allocate(size_t n) {
    resolve();
    return real.malloc(n);
}
// Returns null on failure and leaves throwing to the caller.
void* allocateAligned(size_t n, size_t alignment) {
    resolve();
    void* p = nullptr;
    // posix_memalign rejects an alignment smaller than a pointer. On a 64-bit system a request for
    // 4 is raised to 8, which still satisfies it.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    // A size of zero becomes one, because posix_memalign may answer zero with a null pointer,
    // which newAligned() would take for a failure.
    return real.posix_memalign(&p, alignment, n == 0 ? 1 : n) == 0 ? p : nullptr;
}
void release(void* p) {
    // Arena blocks can be freed long after the lookup has ended, so the address decides here, not
    // the resolving flag.
    if (p == nullptr || inArena(p)) return;
    resolve();
    real.free(p);
}

} // namespace

namespace kresl5::stress::audio_path {

std::string Counts::describe() const {
    return std::to_string(allocations) + " allocations, " + std::to_string(frees) + " frees, " +
           std::to_string(news) + " operator new, " + std::to_string(deletes) +
           " operator delete, " + std::to_string(locks) + " locks, " + std::to_string(systemCalls) +
           " system calls";
}

// The order matters: the lookup comes first so that its own work is not counted, then the counters
// are cleared, and counting is switched on last. A second begin() without end() starts again from
// zero.
void begin() {
    resolve();
    counts = Counts{};
    counting = true;
}

Counts end() {
    // Switched off before the result is copied, so nothing done from here on is added.
    counting = false;
    return counts;
}

} // namespace kresl5::stress::audio_path

// ---- the C library's allocation functions ----

extern "C" {

void* malloc(size_t n) noexcept {
    // Tested before counting and before allocate(), which would start the lookup again. Arena
    // blocks served here are therefore not counted.
    if (resolving) return arenaAlloc(n);
    count(&Counts::allocations);
    return allocate(n);
}

void* calloc(size_t n, size_t size) noexcept {
    if (resolving) {
        // The product could wrap: with size 2 and n one more than SIZE_MAX / 2, n * size is 0, and
        // a block far too small would look like a success.
        if (size != 0 && n > SIZE_MAX / size) return nullptr;
        void* p = arenaAlloc(n * size);
        if (p) std::memset(p, 0, n * size);
        return p;
    }
    count(&Counts::allocations);
    resolve();
    return real.calloc(n, size);
}

void* realloc(void* p, size_t n) noexcept {
    count(&Counts::allocations);
    if (resolving) {
        void* q = arenaAlloc(n);
        if (q && p) std::memcpy(q, p, arenaSize(p) < n ? arenaSize(p) : n);
        return q;
    }
    resolve();
    // An arena block cannot go to the real realloc, so its contents move to a C library block.
    // Only the smaller of the two sizes is copied: growing 40 bytes to 64 copies 40, shrinking
    // them to 24 copies 24. The old block stays unused in the arena.
    if (p != nullptr && inArena(p)) {
        void* q = real.malloc(n);
        if (q) std::memcpy(q, p, arenaSize(p) < n ? arenaSize(p) : n);
        return q;
    }
    return real.realloc(p, n);
}

void free(void* p) noexcept {
    // Counted before the pointer is looked at, so free(nullptr) counts as well.
    count(&Counts::frees);
    release(p);
}

int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
    count(&Counts::allocations);
    resolve();
    return real.posix_memalign(out, alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) noexcept {
    count(&Counts::allocations);
    resolve();
    return real.aligned_alloc(alignment, n);
}

void* memalign(size_t alignment, size_t n) noexcept {
    count(&Counts::allocations);
    resolve();
    return real.memalign(alignment, n);
}

void* valloc(size_t n) noexcept {
    count(&Counts::allocations);
    resolve();
    return real.valloc(n);
}

void* pvalloc(size_t n) noexcept {
    count(&Counts::allocations);
    resolve();
    return real.pvalloc(n);
}

// ---- locks ----

#define KRESL5_COUNTED_LOCK(name, field, type)                                                     \
    int name(type* lock) noexcept {                                                                \
        count(&Counts::locks);                                                                     \
        resolve();                                                                                 \
        return real.field ? real.field(lock) : 0;                                                  \
    }
// The deadline is passed on unchanged, and the wait counts once however long it lasts.
#define KRESL5_COUNTED_TIMED_LOCK(name, field, type)                                               \
    int name(type* lock, const struct timespec* until) noexcept {                                  \
        count(&Counts::locks);                                                                     \
        resolve();                                                                                 \
        return real.field ? real.field(lock, until) : 0;                                           \
    }

KRESL5_COUNTED_LOCK(pthread_mutex_lock, mutex_lock, pthread_mutex_t)
KRESL5_COUNTED_LOCK(pthread_mutex_trylock, mutex_trylock, pthread_mutex_t)
KRESL5_COUNTED_TIMED_LOCK(pthread_mutex_timedlock, mutex_timedlock, pthread_mutex_t)
KRESL5_COUNTED_LOCK(pthread_rwlock_rdlock, rwlock_rdlock, pthread_rwlock_t)
KRESL5_COUNTED_LOCK(pthread_rwlock_wrlock, rwlock_wrlock, pthread_rwlock_t)
KRESL5_COUNTED_LOCK(pthread_rwlock_tryrdlock, rwlock_tryrdlock, pthread_rwlock_t)
KRESL5_COUNTED_LOCK(pthread_rwlock_trywrlock, rwlock_trywrlock, pthread_rwlock_t)
KRESL5_COUNTED_TIMED_LOCK(pthread_rwlock_timedrdlock, rwlock_timedrdlock, pthread_rwlock_t)
KRESL5_COUNTED_TIMED_LOCK(pthread_rwlock_timedwrlock, rwlock_timedwrlock, pthread_rwlock_t)
KRESL5_COUNTED_LOCK(pthread_spin_lock, spin_lock, pthread_spinlock_t)
KRESL5_COUNTED_LOCK(pthread_spin_trylock, spin_trylock, pthread_spinlock_t)

// The semaphore waits are cancellation points, declared without noexcept.
int sem_wait(sem_t* s) {
    count(&Counts::locks);
    resolve();
    return real.sem_wait(s);
}
int sem_trywait(sem_t* s) noexcept {
    // Counted whether or not the semaphore could be taken.
    count(&Counts::locks);
    resolve();
    return real.sem_trywait(s);
}
int sem_timedwait(sem_t* s, const struct timespec* until) {
    count(&Counts::locks);
    resolve();
    return real.sem_timedwait(s, until);
}

// ---- system-call wrappers ----

ssize_t write(int fd, const void* data, size_t n) {
    count(&Counts::systemCalls);
    resolve();
    return real.write(fd, data, n);
}
ssize_t read(int fd, void* data, size_t n) {
    count(&Counts::systemCalls);
    resolve();
    return real.read(fd, data, n);
}
int nanosleep(const struct timespec* t, struct timespec* left) {
    count(&Counts::systemCalls);
    resolve();
    return real.nanosleep(t, left);
}
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t, struct timespec* left) {
    count(&Counts::systemCalls);
    resolve();
    return real.clock_nanosleep(clock, flags, t, left);
}
int usleep(useconds_t us) {
    count(&Counts::systemCalls);
    resolve();
    return real.usleep(us);
}
int sched_yield() noexcept {
    count(&Counts::systemCalls);
    resolve();
    return real.sched_yield();
}

} // extern "C"

// ---- operator new and delete, every form ----

namespace {
// Zero bytes become one, since malloc(0) may return null while operator new must return a non-null
// pointer or throw.
void* newOrThrow(size_t n) {
    count(&Counts::news);
    void* p = allocate(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* newAligned(size_t n, std::align_val_t a) {
    count(&Counts::news);
    void* p = allocateAligned(n, static_cast<size_t>(a));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// The nothrow forms report failure by the null pointer that allocate() passes on.
void* newNoThrow(size_t n) noexcept {
    count(&Counts::news);
    return allocate(n == 0 ? 1 : n);
}
void* newAlignedNoThrow(size_t n, std::align_val_t a) noexcept {
    count(&Counts::news);
    return allocateAligned(n, static_cast<size_t>(a));
}
// One helper is enough for every delete form, because plain and aligned blocks alike come from C
// library functions whose blocks free() accepts.
void deleteAny(void* p) noexcept {
    count(&Counts::deletes);
    release(p);
}
} // namespace

// Single and array forms share their helpers: the compiler has already put any array bookkeeping
// into n.
void* operator new(size_t n) { return newOrThrow(n); }
void* operator new[](size_t n) { return newOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return newNoThrow(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return newNoThrow(n); }
void* operator new(size_t n, std::align_val_t a) { return newAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return newAligned(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return newAlignedNoThrow(n, a);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return newAlignedNoThrow(n, a);
}

void operator delete(void* p) noexcept { deleteAny(p); }
void operator delete[](void* p) noexcept { deleteAny(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { deleteAny(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { deleteAny(p); }
// The size, and the alignment in the forms below, are hints that free() does not need, so they are
// dropped.
void operator delete(void* p, size_t) noexcept { deleteAny(p); }
void operator delete[](void* p, size_t) noexcept { deleteAny(p); }
void operator delete(void* p, std::align_val_t) noexcept { deleteAny(p); }
void operator delete[](void* p, std::align_val_t) noexcept { deleteAny(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteAny(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteAny(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { deleteAny(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { deleteAny(p); }
