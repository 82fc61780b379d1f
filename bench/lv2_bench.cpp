// SPDX-License-Identifier: MIT
// Kresl5's LV2 build beside the two lo-fi effects in Debian, all loaded and run
// through lilv as an LV2 host runs them, in one run: nanoseconds per stereo
// frame (median of several repetitions, the plug-ins taking turns in each) and
// Kresl5's cost as a ratio to each. Float blocks at 48 kHz, the peers at their
// default controls.
//
//   lv2_bench [--reps N] [--block FRAMES] [--baseline BUNDLE]
//     (--baseline: the Kresl5.lv2 folder of an earlier build, measured in the
//     same turns with the same settings)
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "settings.h"

namespace {

constexpr double kRate = 48000.0;
// 2^18 is 262144 frames, so blocks of 512 give 512 runs in each timing.
constexpr int32_t kFramesPerRep = 1 << 18;

// The map feature some plug-ins look for.
struct UridMap {
    // Both pointers below lead back into this object: the handle is its own address and the
    // feature points at its map member. A copied or moved UridMap would still refer to the old
    // one, so it has to stay in place while a plug-in may use it.
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& ids = static_cast<UridMap*>(h)->ids;
                         const auto it = ids.find(uri);
                         if (it != ids.end()) return it->second;
                         // Numbers start at 1 because LV2 keeps 0 for "no URID". The first URI
                         // gets 1, the second 2, and a repeated URI gets the number it already
                         // has.
                         const LV2_URID id = static_cast<LV2_URID>(ids.size() + 1);
                         ids.emplace(uri, id);
                         return id;
                     }};
    LV2_Feature feature{LV2_URID__map, &map};
};

// One plug-in instance with every port connected: audio to the signal
// buffers, input controls to their defaults (or given values), output controls
// and event ports to buffers of their own.
struct Effect {
    std::string name;
    // Null until load() has instantiated the plug-in; the clean-up in main skips an Effect that
    // was never loaded.
    LilvInstance* instance = nullptr;
    // The plug-in holds pointers into this vector and into the event buffers, so neither may be
    // resized once load() has connected the ports.
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> events;
    std::vector<uint32_t> audioIn, audioOut;
    std::vector<uint32_t> eventIn, eventOut;
    std::map<std::string, uint32_t> bySymbol;
    LV2_URID sequence = 0, chunk = 0;

    // Writes straight into the float the port is connected to, so the next run sees the value
    // without a new connection. An unknown symbol makes at() throw.
    void set(const char* symbol, float value) { controls[bySymbol.at(symbol)] = value; }

    // The event ports are reset before each run, as a host does it.
    void run(uint32_t frames) {
        for (uint32_t p : eventIn) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(events[p].data());
            // An input sequence with no events: its size counts only the sequence body's header,
            // with nothing after it.
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->atom.type = sequence;
        }
        for (uint32_t p : eventOut) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(events[p].data());
            // For an output port the size tells the plug-in how much room it has after the atom
            // header: 8192 - 8 = 8184 bytes. The plug-in writes its own size and type over these,
            // hence the reset before each run.
            seq->atom.size = static_cast<uint32_t>(events[p].size() - sizeof(LV2_Atom));
            seq->atom.type = chunk;
        }
        lilv_instance_run(instance, frames);
    }
};

// Finds the plug-in by URI in a world whose bundles are already loaded, instantiates it, connects
// every port except the audio ones and activates it. Audio ports are only recorded by index, for
// timeOnce() to connect. On failure it prints the cause and returns false.
bool load(LilvWorld* world, UridMap& urids, const char* uri, const char* name, Effect& e) {
    LilvNode* id = lilv_new_uri(world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), id);
    // The node served only for the lookup. The plugin pointer belongs to the world, which must
    // therefore outlive it.
    lilv_node_free(id);
    if (!plugin) {
        std::fprintf(stderr, "lv2_bench: %s (%s) not found\n", name, uri);
        return false;
    }
    // LV2 wants the feature list to end with a null pointer.
    const LV2_Feature* features[] = {&urids.feature, nullptr};
    e.name = name;
    e.instance = lilv_plugin_instantiate(plugin, kRate, features);
    if (!e.instance) {
        std::fprintf(stderr, "lv2_bench: %s cannot be instantiated\n", name);
        return false;
    }
    e.sequence = urids.map.map(urids.map.handle, LV2_ATOM__Sequence);
    e.chunk = urids.map.map(urids.map.handle, LV2_ATOM__Chunk);
    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    const uint32_t n = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(n, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    // Both vectors get their final size before the loop takes addresses inside them.
    e.controls.assign(n, 0.0f);
    e.events.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool in = lilv_port_is_a(plugin, port, input);
        e.bySymbol[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
        if (lilv_port_is_a(plugin, port, audio)) {
            (in ? e.audioIn : e.audioOut).push_back(i);
        } else if (lilv_port_is_a(plugin, port, control)) {
            // lilv reports a port without a default as NaN, which would otherwise reach the
            // plug-in as a control value; it becomes 0.
            e.controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port(e.instance, i, &e.controls[i]);
        } else if (lilv_port_is_a(plugin, port, atom)) {
            e.events[i].assign(8192, 0);
            (in ? e.eventIn : e.eventOut).push_back(i);
            lilv_instance_connect_port(e.instance, i, e.events[i].data());
        } else {
            lilv_instance_connect_port(e.instance, i, nullptr);
        }
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(input);
    lilv_node_free(atom);
    // timeOnce() uses exactly two inputs and two outputs, so any other layout is refused here.
    if (e.audioIn.size() != 2 || e.audioOut.size() != 2) {
        std::fprintf(stderr, "lv2_bench: %s is not a stereo effect\n", name);
        return false;
    }
    lilv_instance_activate(e.instance);
    return true;
}

// One block of input, fed again on every run, and output buffers of the same length. All the
// effects share it, so they are timed on identical input.
struct Signal {
    std::vector<float> inL, inR, outL, outR;
    explicit Signal(size_t n) : inL(n), inR(n), outL(n), outR(n) {
        for (size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<float>(0.5 * std::sin(0.0123 * static_cast<double>(i)) +
                                        0.1 * std::sin(0.37 * static_cast<double>(i)));
            inR[i] = static_cast<float>(0.4 * std::cos(0.0071 * static_cast<double>(i)));
        }
    }
};

double timeOnce(Effect& e, Signal& s, uint32_t block) {
    // Connecting happens before the clock starts, so only the runs are timed. The effect's
    // internal state carries over from one call to the next.
    lilv_instance_connect_port(e.instance, e.audioIn[0], s.inL.data());
    lilv_instance_connect_port(e.instance, e.audioIn[1], s.inR.data());
    lilv_instance_connect_port(e.instance, e.audioOut[0], s.outL.data());
    lilv_instance_connect_port(e.instance, e.audioOut[1], s.outR.data());
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t done = 0; done < kFramesPerRep; done += static_cast<int32_t>(block)) e.run(block);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kFramesPerRep;
}

// Takes a copy, so the caller's repetitions keep their order, which the ratios rely on. With an
// even count it picks the upper middle value: 1, 2, 3, 4 gives 3. The list must not be empty,
// which the minimum of one repetition ensures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int reps = 5;
    uint32_t block = 512;
    std::string baseline;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc) {
            // atoi turns text that is not a number into 0, which is raised to 1 here.
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--baseline" && i + 1 < argc) {
            // LV2_PATH takes absolute folders only.
            char* full = realpath(argv[++i], nullptr);
            if (!full) {
                std::fprintf(stderr, "lv2_bench: no folder %s\n", argv[i]);
                return 2;
            }
            // The resolved path has no trailing slash, so cutting at the last slash further down
            // yields the folder that holds the bundle. realpath allocated the buffer, hence the
            // free.
            baseline = full;
            std::free(full);
        } else if (a == "--block" && i + 1 < argc) {
            block = static_cast<uint32_t>(std::max(1, std::atoi(argv[++i])));
        } else {
            // An option given last without its value lands here too.
            std::fprintf(stderr,
                         "usage: lv2_bench [--reps N] [--block FRAMES] [--baseline BUNDLE]\n");
            return 2;
        }
    }
    // Kresl5's bundle from this build, the peers from the system's folders.
    const std::string bundle = KRESL5_LV2_BUNDLE;
    // Read before setenv replaces it; an empty value counts as unset and falls back to the system
    // folders. LV2_PATH lists folders that contain bundles, so the bundle's own name is cut off:
    // /b/Kresl5.lv2 gives /b.
    const char* system = std::getenv("LV2_PATH");
    const std::string path = bundle.substr(0, bundle.rfind('/')) + ":" +
                             (system && *system ? system : "/usr/lib/lv2:/usr/local/lib/lv2");
    setenv("LV2_PATH", path.c_str(), 1);
    LilvWorld* world = lilv_world_new();
    UridMap urids;

    Effect kresl5, before, degrade, crusher;
    // The earlier build in a world of its own, which sees only its bundle
    // (both builds name the plug-in alike).
    LilvWorld* earlier = nullptr;
    if (!baseline.empty()) {
        earlier = lilv_world_new();
        // lilv looks at LV2_PATH when it loads the bundles, so the variable is switched just for
        // this world and put back before the main world loads.
        setenv("LV2_PATH", baseline.substr(0, baseline.rfind('/')).c_str(), 1);
        lilv_world_load_all(earlier);
        if (!load(earlier, urids, "urn:oakenpress:kresl5", "before", before)) return 1;
        setenv("LV2_PATH", path.c_str(), 1);
    }
    lilv_world_load_all(world);
    if (!load(world, urids, "urn:oakenpress:kresl5", "Kresl5", kresl5) ||
        !load(world, urids, "http://drobilla.net/plugins/mda/Degrade", "mda Degrade", degrade) ||
        !load(world, urids, "http://calf.sourceforge.net/plugins/Crusher", "Calf Crusher", crusher))
        return 1;
    Effect* peers[] = {&degrade, &crusher};
    Signal signal(block);

    std::printf(
        "through lilv, ns per stereo frame, float, %u-frame blocks, %.0f Hz, median of %d "
        "repetitions of %d frames;\nthe plug-ins take turns in every repetition; ratios are "
        "medians of per-repetition ratios; peers at their defaults\n\n",
        block, kRate, reps, kFramesPerRep);
    std::printf("%-9s %9s", "setting", "Kresl5");
    if (earlier) std::printf(" %9s %8s", "before", "ratio");
    for (const Effect* p : peers) {
        std::printf(" %14s %8s", p->name.c_str(), "ratio");
        if (earlier) std::printf(" %8s", "before");
    }
    std::printf("\n");
    // In the order of the setting's values, since both are indexed by the same i. Only the Kresl5
    // builds are set; the peers keep the defaults from load().
    const char* symbols[] = {"kresl", "trim", "square", "bright", "bassis", "output"};
    for (const kresl5::bench::Setting& s : kresl5::bench::kSettings) {
        for (int i = 0; i < 6; ++i) {
            kresl5.set(symbols[i], s.value[i]);
            if (earlier) before.set(symbols[i], s.value[i]);
        }
        std::vector<double> own, old;
        std::vector<std::vector<double>> theirs(std::size(peers));
        for (int r = 0; r < reps; ++r) {
            // Entry r of every list comes from the same turn, so a slow spell of the machine tends
            // to hit all the plug-ins in it and largely cancels in the ratio.
            own.push_back(timeOnce(kresl5, signal, block));
            if (earlier) old.push_back(timeOnce(before, signal, block));
            for (size_t p = 0; p < std::size(peers); ++p)
                theirs[p].push_back(timeOnce(*peers[p], signal, block));
        }
        // Divides turn by turn, then takes the median; below 1 means a is faster. With a = 10, 20,
        // 12 and b = 20, 40, 30 the ratios are 0.5, 0.5 and 0.4, giving 0.5, while dividing the
        // medians would give 12 / 30 = 0.4.
        const auto ratio = [&](const std::vector<double>& a, const std::vector<double>& b) {
            std::vector<double> q;
            for (int r = 0; r < reps; ++r) q.push_back(a[r] / b[r]);
            return median(q);
        };
        std::printf("%-9s %9.2f", s.name, median(own));
        if (earlier) std::printf(" %9.2f %8.2f", median(old), ratio(own, old));
        for (size_t p = 0; p < std::size(peers); ++p) {
            std::printf(" %14.2f %8.2f", median(theirs[p]), ratio(own, theirs[p]));
            // The earlier build against the same peer, to set beside the current ratio.
            if (earlier) std::printf(" %8.2f", ratio(old, theirs[p]));
        }
        std::printf("\n");
    }
    // Instances go before the worlds they were created from. Without a baseline, before has no
    // instance and is passed over.
    for (Effect* e : {&kresl5, &before, &degrade, &crusher}) {
        if (!e->instance) continue;
        lilv_instance_deactivate(e->instance);
        lilv_instance_free(e->instance);
    }
    lilv_world_free(world);
    if (earlier) lilv_world_free(earlier);
    return 0;
}
