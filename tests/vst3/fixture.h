// SPDX-License-Identifier: MIT
// Shared helpers for the tests that load the built VST 3 bundle through its
// exports, as a host does. The bundle's path is built in; KRESL5_VST3_BUNDLE
// in the environment names another (for instance a copy under test).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kresl5/vst3host.h"

namespace kresl5::vst3test {

using namespace kresl5::vst3;
using namespace kresl5::vst3host;

inline std::string bundlePath() {
    if (const char* env = std::getenv("KRESL5_VST3_BUNDLE"); env && *env) return env;
    return KRESL5_VST3_BUNDLE_PATH;
}

inline std::unique_ptr<Module> openModule() {
    std::string error;
    auto m = Module::open(bundlePath(), error);
    EXPECT_TRUE(m) << error;
    return m;
}

// A module and an effect made from it, connected as a host connects them.
struct Loaded {
    std::unique_ptr<Module> module;
    std::unique_ptr<Effect> effect;
    explicit operator bool() const { return module && effect; }
};

inline Loaded load() {
    Loaded l;
    l.module = openModule();
    if (!l.module) return l;
    std::string error;
    l.effect = Effect::create(l.module->factory(), error);
    EXPECT_TRUE(l.effect) << error;
    return l;
}

inline const char* iidBytes(const Tuid& t) { return reinterpret_cast<const char*>(t.bytes); }

// The reference count of an interface after one addRef/release pair, which
// is the count it had.
template <typename Interface>
uint32 refCount(Interface* i) {
    FUnknown* u = asUnknown(i);
    vst3::addRef(u);
    return vst3::release(u);
}

inline std::vector<uint8_t> stateOf(const float (&values)[6]) {
    std::vector<uint8_t> bytes(24);
    std::memcpy(bytes.data(), values, 24); // little-endian on every target
    return bytes;
}

} // namespace kresl5::vst3test
