// SPDX-License-Identifier: MIT
// Counting, on the calling thread, every call of the C library's allocation
// functions, of operator new and delete (all forms), of the lock functions and
// of a few system-call wrappers, made by this program or by any library it
// has loaded (the plug-ins included), while the thread is "on the audio path".
//
// The functions are defined in this program (interpose.cpp) and forward to
// the C library's own ones found with dlsym(RTLD_NEXT); the program exports
// them, so the dynamic linker binds every library's calls to them.
#pragma once

#include <string>

namespace kresl5::stress::audio_path {

struct Counts {
    long allocations; // malloc, calloc, realloc, aligned and page-aligned forms
    long frees;
    long news;        // every operator new form
    long deletes;     // every operator delete form
    long locks;       // mutex, read-write lock, spin lock, semaphore and condition waits
    long systemCalls; // read, write, sleeps, sched_yield

    long total() const { return allocations + frees + news + deletes + locks + systemCalls; }
    std::string describe() const;
};

// Starts counting on this thread from zero.
void begin();
// Stops counting and gives what this thread called since begin().
Counts end();

} // namespace kresl5::stress::audio_path
