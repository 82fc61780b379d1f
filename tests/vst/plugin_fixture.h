// SPDX-License-Identifier: MIT
// Shared helpers for the tests that drive the built plug-in library the way a
// host does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kresl5/vsthost.h"

namespace kresl5::test {

// The plug-in under test: the build's own library unless the KRESL5_PLUGIN
// environment variable or a --plugin=PATH argument names another (for example
// a Windows build run under Wine).
const std::string& pluginPath();

// Opens the plug-in; fails the test (and gives null) when it cannot be loaded.
std::unique_ptr<host::Plugin> openPlugin(const host::HostOptions& options = {});

// Fills a buffer with a recognisable byte so that written bytes show.
constexpr unsigned char kFill = 0xAA;

// The number of leading bytes a request changed, checking that every byte
// after them still holds kFill.
inline size_t writtenPrefix(const unsigned char* buffer, size_t size) {
    size_t last = 0;
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != kFill) last = i + 1;
    return last;
}

inline uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace kresl5::test
