// SPDX-License-Identifier: MIT
// Shared pieces of the VST 3 fuzz targets: the module's factory, called
// directly, and the effect made from it by the test host's own code, with
// its component and controller connected as a host connects them.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "kresl5/vst3host.h"

extern "C" kresl5::vst3::IPluginFactory* GetPluginFactory();

namespace fuzz::vst3 {

using namespace kresl5::vst3;
using namespace kresl5::vst3host;

// A new effect; every run starts from a fresh one.
inline std::unique_ptr<Effect> makeEffect() {
    IPluginFactory3* factory = GetPluginFactory();
    std::string error;
    auto effect = Effect::create(factory, error);
    vst3::release(factory);
    if (!effect) fail(__FILE__, __LINE__, error.c_str());
    return effect;
}

// The value a stored parameter takes from a normalised value: clamped to 0 to
// 1, a NaN replaced by the default.
inline float normalised(int32_t id, double v) {
    static const float defaults[6] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    if (std::isnan(v)) return defaults[id];
    return static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
}

inline bool inRange(double v) { return v >= 0.0 && v <= 1.0; }

} // namespace fuzz::vst3
