// SPDX-License-Identifier: MIT
#include "stress_support.h"

#include <cfloat>
#include <cstdlib>
#include <limits>

namespace kresl5::stress {

namespace {
// Supplies the stress tests with plug-in instances, parameter settings, test signals and a measure
// of recovery after bad input. The library path starts as the compiled-in one, gives way to a
// non-empty KRESL5_PLUGIN variable, and can be replaced by setPluginPath(). That call must come
// before the first instance is opened, because keeper() opens its instance once and holds it until
// the program ends. The signals depend only on frame and channel, so every run gets the same
// input.
std::string& path() {
    static std::string p = [] {
        std::string chosen = KRESL5_PLUGIN_PATH;
        if (const char* env = std::getenv("KRESL5_PLUGIN"); env && *env) chosen = env;
        return chosen;
    }();
    return p;
}

// Keeps the library loaded between the tests' instances, as a host keeps a
// plug-in it has scanned.
host::Plugin& keeper() {
    static std::unique_ptr<host::Plugin> kept = [] {
        std::string error;
        auto p = host::Plugin::open(pluginPath(), error);
        if (!p) {
            ADD_FAILURE() << error;
            // The function returns a reference, so without an instance there is nothing to return.
            std::abort();
        }
        return p;
    }();
    return *kept;
}
} // namespace

const std::string& pluginPath() { return path(); }

void keepLoaded() { keeper(); }

void setPluginPath(const std::string& p) { path() = p; }

std::unique_ptr<host::Plugin> openPlugin() {
    keeper();
    std::string error;
    auto plugin = host::Plugin::open(pluginPath(), error);
    // A failed expectation does not stop the test, so the result may be null and callers must
    // check it before use.
    EXPECT_TRUE(plugin && plugin->ok()) << error;
    return plugin;
}

std::unique_ptr<host::Plugin> openSeeded(unsigned seed) {
    // Runs before srand so that the keeper's one-time opening cannot use up rand() values after
    // seeding. The keeper() call inside openPlugin() then finds its instance already open.
    keeper();
    std::srand(seed);
    return openPlugin();
}

// Each array index is a parameter number, as apply() uses it. The next three settings differ from
// these defaults only at index 3, at index 4, and at indexes 0 and 1; the last differs at all six.
const Setting kDefaults{"defaults", {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}};
const Setting kBrightOn{"Bright on", {1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f}};
const Setting kBassisOn{"Bassis on", {1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f}};
const Setting kReducerOn{"reducer on", {0.5f, 0.8f, 0.0f, 1.0f, 0.0f, 1.0f}};
const Setting kEverythingOn{"everything on", {0.6f, 0.9f, 0.3f, 0.5f, 0.4f, 0.8f}};
const Setting* const kRecoverySettings[5] = {&kDefaults, &kBrightOn, &kBassisOn, &kReducerOn,
                                             &kEverythingOn};

void apply(host::Plugin& plugin, const Setting& setting) {
    for (int32_t i = 0; i < 6; ++i) plugin.setParameter(i, setting.value[i]);
}

// Three sines with a peak below 0.801, interrupted in every 1500 frames by 40 of exact silence and
// 20 of 1e-30. Frame 2810 has phase 1310 and gives 0; frame 2845 has phase 1345 and gives 1e-30.
double signal(size_t i, int channel) {
    const size_t phase = i % 1500;
    if (phase >= 1300 && phase < 1340) return 0.0;
    if (phase >= 1340 && phase < 1360) return 1.0e-30;
    const double t = static_cast<double>(i);
    return 0.55 * std::sin(t * (channel ? 0.0291 : 0.0173)) + 0.25 * std::sin(t * 0.41 + channel) +
           0.001 * std::sin(t * 2.9);
}

// Not-a-number for kBurst frames starting at kWarmUp, and ordinary sines before and after, so that
// recovery can be measured.
double burstSignal(size_t i, int channel) {
    if (i >= kWarmUp && i < kWarmUp + kBurst) return std::numeric_limits<double>::quiet_NaN();
    const double t = static_cast<double>(i);
    return 0.5 * std::sin(t * (channel ? 0.071 : 0.063)) + 0.1 * std::sin(t * 0.9);
}

const double kRates[] = {1.0,      2.0,      7.0,      100.0,    1000.0,   8000.0,
                         11025.0,  22050.0,  44100.0,  48000.0,  88200.0,  96000.0,
                         176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0};
const size_t kRateCount = sizeof kRates / sizeof kRates[0];

std::vector<float> fuzzValues() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {0.0f,        -0.0f,      1.0f,
                            0.5f,        0.7f,       0.999999f,
                            1.0e-45f,    -1.0e-45f,  FLT_MIN,
                            -FLT_MIN,    1.0e-30f,   -0.5f,
                            -1.0f,       1.5f,       2.0f,
                            -2.0f,       7.0f,       12.5f,
                            99.5f,       -99.5f,     1234567.0f,
                            -1234567.0f, 9999999.0f, -9999999.0f,
                            1.0e7f,      -1.0e7f,    12345678.0f,
                            99999999.0f, 1.0e8f,     -1.0e8f,
                            1.0e30f,     -1.0e30f,   FLT_MAX,
                            -FLT_MAX,    inf,        -inf,
                            nan,         -nan,       std::numeric_limits<float>::signaling_NaN()};
    // Arbitrary bit patterns, the same on every run.
    uint32_t s = 0x2545F491u;
    // A xorshift generator: from a non-zero start it never reaches zero. Copying the bits instead
    // of converting the number lets infinities, NaNs and subnormals turn up as well.
    for (int i = 0; i < 160; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        float f;
        std::memcpy(&f, &s, sizeof f);
        v.push_back(f);
    }
    return v;
}

namespace {
// Counts the frames from burstEnd up to and including the last one with a non-finite sample in
// some channel. With burstEnd 100 and bad frames 100 and 104, lastBad is 105 and the result is 5.
// No bad frame gives 0. All channels must be as long as the first.
template <typename Sample>
long untilFinite(const std::vector<std::vector<Sample>>& out, size_t burstEnd) {
    size_t lastBad = burstEnd; // one past the last non-finite frame seen
    bool any = false;
    const size_t frames = out.empty() ? 0 : out[0].size();
    for (size_t f = burstEnd; f < frames; ++f)
        for (const auto& channel : out)
            if (!std::isfinite(channel[f])) {
                lastBad = f + 1;
                any = true;
            }
    // A bad final frame means recovery was never seen, hence -1. The any flag keeps output that
    // ends at or before burstEnd from being reported that way.
    if (any && lastBad >= frames) return -1;
    return static_cast<long>(lastBad - burstEnd);
}
} // namespace

long framesUntilFinite(const std::vector<std::vector<float>>& out, size_t burstEnd) {
    return untilFinite(out, burstEnd);
}
long framesUntilFinite(const std::vector<std::vector<double>>& out, size_t burstEnd) {
    return untilFinite(out, burstEnd);
}

static double nanInput(size_t, int) { return std::numeric_limits<double>::quiet_NaN(); }
// The sign alternates by frame and is opposite in the two channels: frame 0 has minus infinity on
// channel 0 and plus infinity on channel 1.
static double infInput(size_t i, int c) {
    return (i + size_t(c)) % 2 ? std::numeric_limits<double>::infinity()
                               : -std::numeric_limits<double>::infinity();
}
// At most 4e-40 in size, below FLT_MIN, so subnormal as a float but an ordinary number as a
// double. Every fifth frame is zero.
static double subnormalInput(size_t i, int c) {
    return ((i + size_t(c)) % 3 == 0 ? -1.0 : 1.0) * 1.0e-40 * double(i % 5);
}
// A square wave that changes sign every 7 frames, with the channels in opposition.
static double fullScaleInput(size_t i, int c) { return ((i / 7 + size_t(c)) % 2) ? 1.0 : -1.0; }
static double hugeInput(size_t i, int c) {
    return ((i + size_t(c)) % 2 ? 1.0 : -1.0) * double(FLT_MAX);
}
static double mixedInput(size_t i, int c) {
    // As 7 and 9 share no factor, nine frames in a row reach each remainder once: channel 0 goes
    // 0, 7, 5, 3, 1, 8, 6, 4, 2. Remainders 7 and 8 give the ordinary signal.
    switch ((i * 7 + size_t(c)) % 9) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return 1.0e-42;
    case 3: return -1.0;
    case 4: return 1.0;
    case 5: return double(-FLT_MAX);
    case 6: return 0.0;
    default: return signal(i, c);
    }
}

const InputCase kInputs[6] = {
    {"not-a-number", nanInput},     {"infinities", infInput},      {"subnormals", subnormalInput},
    {"full scale", fullScaleInput}, {"largest floats", hugeInput}, {"all mixed", mixedInput},
};

} // namespace kresl5::stress
