// SPDX-License-Identifier: MIT
/* A fixed `rand` for host test runs. The plug-in seeds its two noise
 * generators from rand, and the host, its toolkit and its other libraries
 * draw from the same sequence at times that no test controls. Preloaded into
 * the host, this library answers the calls made from inside a Kresl5 file
 * (found by the caller's address) with the values of KRESL5_RAND, "A,B",
 * taken in turn; every other caller gets the C library's own sequence. So
 * every instance that the host creates seeds its generators from A, then B,
 * and a renderer given those seeds gives the same samples.
 *
 * A host that opens plug-in libraries with RTLD_DEEPBIND binds their calls to
 * the C library's own rand, past this one; for a Kresl5 file the flag is
 * dropped here, so its calls come here as in every other host.
 *
 * Test-only: built for the host steps, never installed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

static int gValues[2];
static atomic_int gTurn;
static atomic_int gReady; /* 0: not read yet, 1: values set, -1: none given */

static int parse(void) {
    const char* text = getenv("KRESL5_RAND");
    if (!text) return -1;
    char* end;
    const long a = strtol(text, &end, 10);
    if (end == text || *end != ',') return -1;
    const char* second = end + 1;
    const long b = strtol(second, &end, 10);
    if (end == second || *end != '\0') return -1;
    if (a < 1 || a > RAND_MAX || b < 1 || b > RAND_MAX) return -1;
    gValues[0] = (int)a;
    gValues[1] = (int)b;
    return 1;
}

static int isKresl5(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    return strncmp(base, "Kresl5", 6) == 0;
}

static int fromPlugin(const void* caller) {
    Dl_info info;
    if (!dladdr(caller, &info) || !info.dli_fname) return 0;
    return isKresl5(info.dli_fname);
}

__attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
    static void* (*next)(const char*, int);
    if (!next) next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (file && isKresl5(file)) mode &= ~RTLD_DEEPBIND;
    return next ? next(file, mode) : NULL;
}

__attribute__((visibility("default"))) int rand(void) {
    static int (*next)(void);
    if (!next) next = (int (*)(void))dlsym(RTLD_NEXT, "rand");
    if (atomic_load(&gReady) == 0) atomic_store(&gReady, parse());
    if (atomic_load(&gReady) == 1 && fromPlugin(__builtin_return_address(0)))
        return gValues[atomic_fetch_add(&gTurn, 1) & 1];
    return next ? next() : 0;
}
