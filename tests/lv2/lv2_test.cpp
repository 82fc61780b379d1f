// SPDX-License-Identifier: MIT
// The built bundle as an LV2 host meets it: found on LV2_PATH by lilv, its
// port descriptions read, instances made and run through the descriptor the
// library exports. Audio must be bit for bit that of the core's stereo
// instance with the same generator seeds.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "kresl5/core/preset_files.h"
#include "kresl5/core/presets.h"
#include "kresl5/core/value_text.h"
#include "kresl5/version.h"
#include "elf_linkage.h"
#include "ports.h"

namespace kresl5::lv2 {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One lilv world for the whole program, loaded the way hosts load theirs:
// every bundle in the folders of LV2_PATH.
class Host {
public:
    static Host& get() {
        static Host host;
        return host;
    }
    const LilvPlugin* plugin() const { return plugin_; }
    LilvWorld* world() const { return world_; }
    LilvNode* uri(const char* text) { return nodes_.emplace_back(lilv_new_uri(world_, text)); }

private:
    Host() {
        std::string bundle = KRESL5_LV2_BUNDLE;
        setenv("LV2_PATH", bundle.substr(0, bundle.rfind('/')).c_str(), 1);
        world_ = lilv_world_new();
        lilv_world_load_all(world_);
        LilvNode* id = uri(kPluginUri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), id);
    }
    ~Host() {
        for (LilvNode* n : nodes_) lilv_node_free(n);
        lilv_world_free(world_);
    }
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    std::vector<LilvNode*> nodes_;
};

std::string text(const LilvNode* node) { return node ? lilv_node_as_string(node) : "(none)"; }

TEST(Lv2Bundle, DescribesThePluginAndItsTenPorts) {
    Host& host = Host::get();
    const LilvPlugin* p = host.plugin();
    ASSERT_NE(p, nullptr) << "urn:oakenpress:kresl5 not found on LV2_PATH";
    ASSERT_TRUE(lilv_plugin_verify(p));

    LilvNode* name = lilv_plugin_get_name(p);
    EXPECT_EQ(text(name), "Kresl5");
    lilv_node_free(name);
    LilvNode* author = lilv_plugin_get_author_name(p);
    EXPECT_EQ(text(author), "oakenpress");
    lilv_node_free(author);
    char* library = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(p)), nullptr);
    EXPECT_EQ(std::string(library), std::string(KRESL5_LV2_BUNDLE) + "/Kresl5.so");
    lilv_free(library);

    LilvNodes* required = lilv_plugin_get_required_features(p);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(p, host.uri(LV2_CORE__hardRTCapable)));
    EXPECT_FALSE(lilv_plugin_has_latency(p));

    ASSERT_EQ(lilv_plugin_get_num_ports(p), uint32_t{kPortCount});
    LilvNode* input = host.uri(LV2_CORE__InputPort);
    LilvNode* output = host.uri(LV2_CORE__OutputPort);
    LilvNode* control = host.uri(LV2_CORE__ControlPort);
    LilvNode* audio = host.uri(LV2_CORE__AudioPort);
    float mins[kPortCount], maxs[kPortCount], defs[kPortCount];
    lilv_plugin_get_port_ranges_float(p, mins, maxs, defs);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        SCOPED_TRACE(i);
        const LilvPort* port = lilv_plugin_get_port_by_index(p, static_cast<uint32_t>(i));
        const core::ParameterDescription& d = core::kParameterTable[i];
        EXPECT_TRUE(lilv_port_is_a(p, port, input) && lilv_port_is_a(p, port, control));
        EXPECT_EQ(text(lilv_port_get_symbol(p, port)), d.symbol);
        LilvNode* portName = lilv_port_get_name(p, port);
        EXPECT_EQ(text(portName), d.name);
        lilv_node_free(portName);
        EXPECT_EQ(mins[i], d.minValue);
        EXPECT_EQ(maxs[i], d.maxValue);
        EXPECT_EQ(defs[i], d.defaultValue);
    }

    // Two inputs and two outputs, each pair one stereo group, left and right.
    LilvNode* group = host.uri(LV2_PORT_GROUPS__group);
    LilvNode* designation = host.uri(LV2_CORE__designation);
    LilvNode* stereo = host.uri(LV2_PORT_GROUPS__StereoGroup);
    LilvNode* rdfType = host.uri(LILV_NS_RDF "type");
    struct AudioPort {
        uint32_t index;
        const char* symbol;
        bool isInput;
        const char* channel;
    };
    const AudioPort audioPorts[] = {{kInputLeft, "in_l", true, LV2_PORT_GROUPS__left},
                                    {kInputRight, "in_r", true, LV2_PORT_GROUPS__right},
                                    {kOutputLeft, "out_l", false, LV2_PORT_GROUPS__left},
                                    {kOutputRight, "out_r", false, LV2_PORT_GROUPS__right}};
    std::string groupOf[2];
    for (const AudioPort& a : audioPorts) {
        SCOPED_TRACE(a.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(p, a.index);
        EXPECT_TRUE(lilv_port_is_a(p, port, audio));
        EXPECT_TRUE(lilv_port_is_a(p, port, a.isInput ? input : output));
        EXPECT_EQ(text(lilv_port_get_symbol(p, port)), a.symbol);
        LilvNodes* g = lilv_port_get_value(p, port, group);
        ASSERT_EQ(lilv_nodes_size(g), 1u);
        const std::string thisGroup = text(lilv_nodes_get_first(g));
        if (groupOf[a.isInput].empty()) groupOf[a.isInput] = thisGroup;
        EXPECT_EQ(thisGroup, groupOf[a.isInput]);
        lilv_nodes_free(g);
        LilvNodes* d = lilv_port_get_value(p, port, designation);
        ASSERT_EQ(lilv_nodes_size(d), 1u);
        EXPECT_EQ(text(lilv_nodes_get_first(d)), a.channel);
        lilv_nodes_free(d);
    }
    EXPECT_NE(groupOf[0], groupOf[1]);
    for (const std::string& g : groupOf) {
        LilvNode* node = lilv_new_uri(host.world(), g.c_str());
        EXPECT_TRUE(lilv_world_ask(host.world(), node, rdfType, stereo)) << g;
        lilv_node_free(node);
    }
}

TEST(Lv2Bundle, LibraryExportsOnlyTheDescriptor) {
    const std::string command = std::string(KRESL5_NM) +
                                " -D --defined-only --format=posix " KRESL5_LV2_BUNDLE "/Kresl5.so";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        exported.emplace_back(line, std::strcspn(line, " \n"));
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(exported, std::vector<std::string>{"lv2_descriptor"});
}

TEST(Lv2Bundle, LibraryNeedsOnlyTheCLibrary) {
    kresl5::test::expectOnlyRunTimesNeeded(KRESL5_READELF, KRESL5_LV2_BUNDLE "/Kresl5.so");
}

// What hosts and catalogues show of the plug-in besides its ports: a released
// version (a minor version above 0, minor and micro even), which is the
// project's, the licence, a description and how to reach the authors.
TEST(Lv2Bundle, CarriesAReleasedVersionLicenceDescriptionAndContact) {
    Host& host = Host::get();
    const LilvPlugin* p = host.plugin();
    ASSERT_NE(p, nullptr);
    auto one = [&](const char* property) {
        LilvNodes* values = lilv_plugin_get_value(p, host.uri(property));
        EXPECT_EQ(lilv_nodes_size(values), 1u) << property;
        const std::string value = values ? text(lilv_nodes_get_first(values)) : "";
        lilv_nodes_free(values);
        return value;
    };
    const int minor = std::atoi(one(LV2_CORE__minorVersion).c_str());
    const int micro = std::atoi(one(LV2_CORE__microVersion).c_str());
    EXPECT_GT(minor, 0);
    EXPECT_EQ(minor % 2, 0) << minor;
    EXPECT_EQ(micro % 2, 0) << micro;
    // minor = 100 * major + 2 * minor, micro = 2 * patch
    EXPECT_EQ(std::to_string(minor / 100) + "." + std::to_string(minor % 100 / 2) + "." +
                  std::to_string(micro / 2),
              KRESL5_VERSION_TEXT);

    const std::string doap = "http://usefulinc.com/ns/doap#";
    EXPECT_EQ(one((doap + "license").c_str()), "https://spdx.org/licenses/MIT");
    EXPECT_FALSE(one((doap + "shortdesc").c_str()).empty());
    EXPECT_GT(one((doap + "description").c_str()).size(), 40u);
    LilvNode* email = lilv_plugin_get_author_email(p);
    EXPECT_EQ(text(email).rfind("mailto:", 0), 0u) << text(email);
    lilv_node_free(email);
    LilvNode* homepage = lilv_plugin_get_author_homepage(p);
    EXPECT_EQ(text(homepage).rfind("https://", 0), 0u) << text(homepage);
    lilv_node_free(homepage);

    // Every port says what it is for; a unit only where the value itself has
    // one: Output is a gain factor, the other controls are positions from 0
    // to 1 whose effect the scale points word.
    LilvNode* comment = host.uri(LILV_NS_RDFS "comment");
    LilvNode* unit = host.uri(LV2_UNITS__unit);
    for (uint32_t i = 0; i < kPortCount; ++i) {
        SCOPED_TRACE(i);
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        LilvNode* c = lilv_port_get(p, port, comment);
        EXPECT_GT(text(c).size(), 20u) << text(c);
        lilv_node_free(c);
        LilvNode* u = lilv_port_get(p, port, unit);
        EXPECT_EQ(u != nullptr, static_cast<int32_t>(i) == kOutput);
        if (u) {
            EXPECT_EQ(text(u), LV2_UNITS__coef);
        }
        lilv_node_free(u);
    }
}

// A test signal with a quiet passage, so the tiny-input substitution and the
// tracker's direction changes are all exercised.
float signal(size_t i, int channel) {
    if (i % 700 > 600) return 0.0f;
    const double t = static_cast<double>(i);
    return static_cast<float>(0.6 * std::sin(t * (channel ? 0.031 : 0.017)) +
                              0.2 * std::sin(t * 0.41 + channel));
}

using Values = std::vector<float>; // six control values, as the host sends them

// One instance through lilv with all ten ports connected to buffers of this
// object. Controls are set before each call, as a host does.
class Lv2Instance {
public:
    Lv2Instance(double rate, bool inPlace) : inPlace_(inPlace) {
        instance_ = lilv_plugin_instantiate(Host::get().plugin(), rate, nullptr);
        if (!instance_) return;
        for (uint32_t i = 0; i < kParameterCount; ++i)
            lilv_instance_connect_port(instance_, i, &controls_[i]);
        lilv_instance_activate(instance_);
    }
    ~Lv2Instance() {
        if (!instance_) return;
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool valid() const { return instance_ != nullptr; }
    LilvInstance* get() { return instance_; }
    void setControls(const Values& v) {
        for (size_t i = 0; i < kParameterCount; ++i) controls_[i] = v[i];
    }
    // The signal's samples are multiplied by this (as far as a float goes).
    void setScale(float scale) { scale_ = scale; }
    // Runs frames of the signal from frame `at` on; returns the output,
    // interleaved in two planar halves (left, then right).
    std::vector<float> run(size_t at, uint32_t frames) {
        in_[0].resize(frames);
        in_[1].resize(frames);
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i) in_[c][i] = signal(at + i, c) * scale_;
        float* outL = in_[0].data();
        float* outR = in_[1].data();
        if (!inPlace_) {
            out_[0].assign(frames, 0.0f);
            out_[1].assign(frames, 0.0f);
            outL = out_[0].data();
            outR = out_[1].data();
        }
        lilv_instance_connect_port(instance_, kInputLeft, in_[0].data());
        lilv_instance_connect_port(instance_, kInputRight, in_[1].data());
        lilv_instance_connect_port(instance_, kOutputLeft, outL);
        lilv_instance_connect_port(instance_, kOutputRight, outR);
        lilv_instance_run(instance_, frames);
        std::vector<float> result(outL, outL + frames);
        result.insert(result.end(), outR, outR + frames);
        return result;
    }

private:
    LilvInstance* instance_ = nullptr;
    bool inPlace_;
    float controls_[kParameterCount] = {};
    float scale_ = 1.0f;
    std::vector<float> in_[2], out_[2];
};

// The core's own stereo instance, given the stored values directly.
class Reference {
public:
    explicit Reference(double rate) { core_.setSampleRate(rate); }
    std::vector<float> run(size_t at, uint32_t frames, const Values& stored) {
        for (int32_t i = 0; i < kParameterCount; ++i) core_.parameters().set(i, stored[i]);
        std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
        for (uint32_t i = 0; i < frames; ++i) l[i] = signal(at + i, 0), r[i] = signal(at + i, 1);
        const float* const in[2] = {l.data(), r.data()};
        float* const out[2] = {ol.data(), orr.data()};
        core_.process(in, out, static_cast<int32_t>(frames));
        ol.insert(ol.end(), orr.begin(), orr.end());
        return ol;
    }

private:
    core::StereoInstance core_; // seeded from rand, left first
};

// Equal bit for bit (a NaN would compare unequal as a float).
::testing::AssertionResult sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure()
                   << "sample " << i << " of " << a.size() << ": " << a[i] << " vs " << b[i];
    }
    return ::testing::AssertionSuccess();
}

const Values kDefaults = {1, 1, 0, 1, 0, 1};
const Values kBusy = {0.35f, 0.8f, 0.4f, 0.6f, 0.3f, 0.9f};

struct RunCase {
    const char* name;
    double rate;
    bool inPlace;
    std::vector<uint32_t> blocks; // frames of each call, repeated until the end
    Values sent;                  // what the host puts into the control ports
    Values stored;                // what the engine must work with
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Lv2Run : public ::testing::TestWithParam<RunCase> {};

// The plug-in's calls, however the host cuts the audio into blocks, give the
// samples of the core's instance run over the same audio in one call.
TEST_P(Lv2Run, IsTheCoreBitForBit) {
    const RunCase& c = GetParam();
    constexpr size_t kTotal = 6000;
    std::srand(7);
    Lv2Instance plugin(c.rate, c.inPlace);
    ASSERT_TRUE(plugin.valid());
    plugin.setControls(c.sent);
    std::vector<float> got[2];
    for (size_t at = 0, b = 0; at < kTotal; ++b) {
        const uint32_t n =
            static_cast<uint32_t>(std::min<size_t>(c.blocks[b % c.blocks.size()], kTotal - at));
        const std::vector<float> out = plugin.run(at, n);
        got[0].insert(got[0].end(), out.begin(), out.begin() + n);
        got[1].insert(got[1].end(), out.begin() + n, out.end());
        at += n;
    }
    std::srand(7);
    Reference reference(c.rate);
    const std::vector<float> expected = reference.run(0, kTotal, c.stored);
    got[0].insert(got[0].end(), got[1].begin(), got[1].end());
    EXPECT_TRUE(sameBits(got[0], expected));
}

INSTANTIATE_TEST_SUITE_P(
    RatesBlocksAndControls, Lv2Run,
    ::testing::Values(
        RunCase{"defaults_44100_whole", 44100.0, false, {6000}, kDefaults, kDefaults},
        RunCase{"busy_48000_512_in_place", 48000.0, true, {512}, kBusy, kBusy},
        RunCase{"busy_96000_ragged", 96000.0, false, {1, 17, 333, 64, 1000}, kBusy, kBusy},
        RunCase{"busy_22050_single_frames", 22050.0, true, {1}, kBusy, kBusy},
        RunCase{"busy_192000_4096", 192000.0, false, {4096}, kBusy, kBusy},
        // Out of range: clamped to 0 to 1; a NaN is the parameter's default.
        RunCase{"out_of_range_44100",
                44100.0,
                false,
                {256},
                {-0.5f, 7.0f, kInf, -kInf, -0.0f, 3.0f},
                {0, 1, 1, 0, -0.0f, 1}},
        RunCase{"nan_48000_in_place",
                48000.0,
                true,
                {100, 3},
                {kNaN, 0.2f, kNaN, 0.5f, kNaN, kNaN},
                {1, 0.2f, 0, 0.5f, 0, 1}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Controls are read once, at the start of a call: a new value counts from the
// next call on. Deactivating and activating again starts the instance afresh,
// with two new seeds from rand.
TEST(Lv2Instance, ControlsCountFromTheNextCallAndActivationStartsAfresh) {
    std::srand(11);
    Lv2Instance plugin(44100.0, false);
    ASSERT_TRUE(plugin.valid());
    std::srand(11);
    Reference reference(44100.0);

    plugin.setControls(kBusy);
    EXPECT_TRUE(sameBits(plugin.run(0, 700), reference.run(0, 700, kBusy)));
    const Values other = {0.1f, 0.5f, 1.0f, 0.2f, 0.0f, 0.5f};
    plugin.setControls(other);
    EXPECT_TRUE(sameBits(plugin.run(700, 900), reference.run(700, 900, other)));
    lilv_instance_deactivate(plugin.get());
    std::srand(12);
    lilv_instance_activate(plugin.get());
    std::srand(12);
    Reference fresh(44100.0);
    EXPECT_TRUE(sameBits(plugin.run(1600, 400), fresh.run(1600, 400, other)));
}

// Input at the edge of the float range drives the chain past it; whatever
// the history left behind, deactivating and activating the instance gives
// the output of a fresh one.
TEST(Lv2Instance, ActivationStartsAfreshAfterAnOverflow) {
    Lv2Instance plugin(12345.678, false);
    ASSERT_TRUE(plugin.valid());
    const Values busy = {0.3f, 0.5f, 0.5f, 0.1f, 0.9f, 1.0f};
    plugin.setControls(busy);
    plugin.setScale(3.0e38f);
    auto finite = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
    };
    ASSERT_FALSE(finite(plugin.run(0, 4000))) << "the input did not overflow";
    plugin.setScale(1.0f);
    lilv_instance_deactivate(plugin.get());
    std::srand(21);
    lilv_instance_activate(plugin.get());
    std::srand(21);
    Reference fresh(12345.678);
    const std::vector<float> after = plugin.run(4000, 2000);
    EXPECT_TRUE(finite(after));
    EXPECT_TRUE(sameBits(after, fresh.run(4000, 2000, busy)));
}

// Each new instance draws its two seeds from rand, left first, as the core's
// instance does: two instances made one after the other match two core
// instances made one after the other.
TEST(Lv2Instance, EachInstanceDrawsItsOwnSeeds) {
    std::srand(3);
    Lv2Instance first(48000.0, false);
    Lv2Instance second(48000.0, false);
    ASSERT_TRUE(first.valid() && second.valid());
    std::srand(3);
    Reference firstReference(48000.0);
    Reference secondReference(48000.0);
    first.setControls(kDefaults);
    second.setControls(kDefaults);
    const std::vector<float> a = first.run(0, 300);
    const std::vector<float> b = second.run(0, 300);
    EXPECT_TRUE(sameBits(a, firstReference.run(0, 300, kDefaults)));
    EXPECT_TRUE(sameBits(b, secondReference.run(0, 300, kDefaults)));
    EXPECT_FALSE(sameBits(a, b));
}

TEST(Lv2Instance, RefusesRatesThatAreNotPositiveNumbers) {
    for (double rate : {0.0, -44100.0, std::nan(""), HUGE_VAL}) {
        LilvInstance* instance = lilv_plugin_instantiate(Host::get().plugin(), rate, nullptr);
        EXPECT_EQ(instance, nullptr) << rate;
        if (instance) lilv_instance_free(instance);
    }
}

// A call of 0 frames, or one with an audio port not connected, reads and
// writes no sample and leaves the engine state as it was. Control ports never
// connected count as the defaults.
TEST(Lv2Instance, ZeroFramesAndMissingPortsChangeNothing) {
    std::srand(5);
    LilvInstance* instance = lilv_plugin_instantiate(Host::get().plugin(), 44100.0, nullptr);
    ASSERT_NE(instance, nullptr);
    std::srand(5);
    Reference reference(44100.0);

    constexpr uint32_t n = 400;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(n);
        for (uint32_t i = 0; i < n; ++i) in[c][i] = signal(i, c);
    }
    auto connectAll = [&] {
        for (int c = 0; c < 2; ++c) out[c].assign(n, 42.0f);
        lilv_instance_connect_port(instance, kInputLeft, in[0].data());
        lilv_instance_connect_port(instance, kInputRight, in[1].data());
        lilv_instance_connect_port(instance, kOutputLeft, out[0].data());
        lilv_instance_connect_port(instance, kOutputRight, out[1].data());
    };
    auto untouched = [&] {
        for (int c = 0; c < 2; ++c)
            for (float v : out[c])
                if (v != 42.0f) return false;
        return true;
    };
    lilv_instance_activate(instance);

    connectAll();
    lilv_instance_run(instance, 0);
    EXPECT_TRUE(untouched()) << "0 frames";
    for (uint32_t missing = kInputLeft; missing <= kOutputRight; ++missing) {
        connectAll();
        lilv_instance_connect_port(instance, missing, nullptr);
        lilv_instance_run(instance, n);
        EXPECT_TRUE(untouched()) << "port " << missing << " not connected";
    }

    connectAll();
    lilv_instance_run(instance, n);
    std::vector<float> got = out[0];
    got.insert(got.end(), out[1].begin(), out[1].end());
    EXPECT_TRUE(sameBits(got, reference.run(0, n, kDefaults)));

    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

// Every control's scale points are labelled with the text the other formats
// show for that value at 44100 Hz.
TEST(Lv2Bundle, ScalePointsReadAsTheControlsTexts) {
    Host& host = Host::get();
    const LilvPlugin* p = host.plugin();
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        LilvScalePoints* points = lilv_port_get_scale_points(p, port);
        ASSERT_NE(points, nullptr) << i;
        EXPECT_GE(lilv_scale_points_size(points), 3u) << i;
        LILV_FOREACH(scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const double v = lilv_node_as_float(lilv_scale_point_get_value(point));
            EXPECT_EQ(text(lilv_scale_point_get_label(point)), core::valueText(i, v, 44100.0))
                << "port " << i << " at " << v;
        }
        lilv_scale_points_free(points);
    }
}

// A URID map, as hosts give lilv to read a state.
struct UridMap {
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& uris = *static_cast<std::vector<std::string>*>(handle);
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris.push_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    std::vector<std::string> uris;
    LV2_URID_Map feature{&uris, map};
};

struct PortValues {
    Values values = Values(kParameterCount, -1.0f);
    size_t count = 0;
};

void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t) {
    auto& out = *static_cast<PortValues*>(data);
    ++out.count;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (size == sizeof(float) && std::strcmp(symbol, core::kParameterTable[i].symbol) == 0)
            std::memcpy(&out.values[i], value, sizeof(float));
}

// The factory presets as a host finds them: among the plug-in's related
// resources, each with its name; applied through lilv's state, each sets the
// six ports to the table's values, and the plug-in then sounds as the core
// with those values.
TEST(Lv2Presets, ListedByNameAndAppliedGiveTheTablesValuesAndSound) {
    Host& host = Host::get();
    ASSERT_NE(host.plugin(), nullptr);
    LilvNodes* related = lilv_plugin_get_related(host.plugin(), host.uri(LV2_PRESETS__Preset));
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(lilv_nodes_size(related), core::kFactoryPresetCount);
    UridMap urids;
    for (const core::FactoryPreset& f : core::kFactoryPresets) {
        SCOPED_TRACE(f.name);
        LilvNode* uri = host.uri(core::lv2PresetUri(f.name).c_str());
        ASSERT_TRUE(lilv_nodes_contains(related, uri));
        lilv_world_load_resource(host.world(), uri);
        LilvNode* label = lilv_world_get(
            host.world(), uri, host.uri("http://www.w3.org/2000/01/rdf-schema#label"), nullptr);
        EXPECT_EQ(text(label), f.name);
        lilv_node_free(label);

        LilvState* state = lilv_state_new_from_world(host.world(), &urids.feature, uri);
        ASSERT_NE(state, nullptr);
        PortValues got;
        lilv_state_emit_port_values(state, setPortValue, &got);
        lilv_state_free(state);
        EXPECT_EQ(got.count, static_cast<size_t>(kParameterCount));
        const Values expected(f.values, f.values + kParameterCount);
        EXPECT_TRUE(sameBits(got.values, expected));

        std::srand(5);
        Lv2Instance plugin(48000.0, false);
        ASSERT_TRUE(plugin.valid());
        plugin.setControls(got.values);
        const std::vector<float> heard = plugin.run(0, 3000);
        std::srand(5);
        Reference reference(48000.0);
        EXPECT_TRUE(sameBits(heard, reference.run(0, 3000, expected)));
    }
    lilv_nodes_free(related);
}

} // namespace
} // namespace kresl5::lv2
