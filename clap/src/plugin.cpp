// SPDX-License-Identifier: MIT
// One Kresl5 instance behind the CLAP plug-in record: the core's stereo
// instance, the extensions the plug-in offers and the process call.
//
// Threads, as the interface assigns them: creation, init, destroy, activate,
// deactivate, the params queries, state, audio-ports and latency on the main
// thread; start_processing, stop_processing, reset and process on the audio
// thread; flush on the audio thread while active, on the main thread
// otherwise; tail on either; get_extension on any; preset-load on the main
// thread. The stored parameter values are atomics, so a state load, a preset
// load or a flush on the main thread never races with a block. Nothing on the audio thread
// allocates, locks, makes a system call or throws.
#include "plugin.h"

#include "gui.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "kresl5/core/value_text.h"
#include "kresl5/core/text.h"
#include "kresl5/version.h"

namespace kresl5::clap {

namespace {

const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr};

} // namespace

const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION,        "com.oakenpress.kresl5", "Kresl5",  "oakenpress", "", "", "",
    KRESL5_VERSION_TEXT, "Stereo audio effect",   kFeatures,
};

namespace {

struct Instance {
    explicit Instance(const clap_host_t* h) : host(h), gui(h, core.parameters(), rate) {}

    clap_plugin_t plugin{};
    const clap_host_t* host;
    const clap_host_log_t* log = nullptr; // the host's log, when it offers one (init)
    core::StereoInstance core;            // draws the two seeds from rand, left first
    core::Lifecycle lifecycle;
    double rate = 44100.0; // the last activation's, for the window's texts (main thread)
    Gui gui;
};

// The instance behind a plug-in record, or null for a record that is not one
// of ours: every entry point checks before it touches anything.
Instance* find(const clap_plugin_t* plugin) {
    if (!plugin || plugin->desc != &kDescriptor || !plugin->plugin_data) return nullptr;
    auto* s = static_cast<Instance*>(plugin->plugin_data);
    return &s->plugin == plugin ? s : nullptr;
}

// A call in an order the interface does not allow: told to the host's log, if
// it has one. The texts are constants; the host's log is thread-safe.
void refuse(const Instance& s, const char* what) {
    if (s.log && s.log->log) s.log->log(s.host, CLAP_LOG_HOST_MISBEHAVING, what);
}

// A parameter value change from an event list entry, or false for anything
// else: other event types and spaces, short records, unknown ids.
bool parameterChange(const clap_event_header_t* header, int32_t& index, float& value) {
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value_t))
        return false;
    const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
    if (!core::validParameter(event->param_id)) return false;
    index = static_cast<int32_t>(event->param_id);
    value = core::fromHost(index, event->value);
    return true;
}

// The parameter value changes of an event list as they come, which is in
// time order.
class EventChanges final : public core::ChangeSource {
public:
    explicit EventChanges(const clap_input_events_t* in)
        : in_(in), count_(in && in->size && in->get ? in->size(in) : 0) {}
    bool next(core::ParameterChange& change) override {
        while (at_ < count_) {
            const clap_event_header_t* header = in_->get(in_, at_++);
            int32_t index;
            float value;
            if (!parameterChange(header, index, value)) continue;
            constexpr uint32_t kLatest = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
            change = {static_cast<int32_t>(header->time < kLatest ? header->time : kLatest), index,
                      value};
            return true;
        }
        return false;
    }

private:
    const clap_input_events_t* in_;
    uint32_t count_;
    uint32_t at_ = 0;
};

// --- plug-in record ---

bool init(const clap_plugin_t* plugin) {
    Instance* const found = find(plugin);
    if (!found) return false;
    Instance& s = *found;
    if (s.host->get_extension)
        s.log = static_cast<const clap_host_log_t*>(s.host->get_extension(s.host, CLAP_EXT_LOG));
    s.gui.init();
    return true;
}

// A window still open is closed first, its timer and descriptor unregistered.
void destroy(const clap_plugin_t* plugin) {
    if (Instance* s = find(plugin)) {
        kGui.destroy(plugin);
        delete s;
    }
}

bool activate(const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t) {
    Instance* const found = find(plugin);
    if (!found) return false;
    Instance& s = *found;
    if (!(sampleRate > 0.0) || sampleRate > std::numeric_limits<double>::max()) return false;
    if (s.lifecycle.active()) {
        refuse(s, "Kresl5: activate while active refused; deactivate first");
        return false;
    }
    s.core.setSampleRate(sampleRate);
    s.rate = sampleRate;
    s.lifecycle.activate();
    return true;
}

void deactivate(const clap_plugin_t* plugin) {
    Instance* const s = find(plugin);
    if (s && !s->lifecycle.deactivate()) refuse(*s, "Kresl5: deactivate while not active ignored");
}

// The engine state carries over starting and stopping, and deactivating and
// activating again; only reset renews it.
bool startProcessing(const clap_plugin_t* plugin) {
    Instance* const found = find(plugin);
    if (!found) return false;
    Instance& s = *found;
    if (!s.lifecycle.active()) {
        refuse(s, "Kresl5: start_processing while not active refused; activate first");
        return false;
    }
    s.lifecycle.startProcessing(); // a second start is harmless
    return true;
}

void stopProcessing(const clap_plugin_t* plugin) {
    if (Instance* s = find(plugin)) s->lifecycle.stopProcessing();
}

void reset(const clap_plugin_t* plugin) {
    if (Instance* s = find(plugin)) s->core.reseed();
}

template <typename Sample>
bool channels(const clap_audio_buffer_t& buffer, Sample**(clap_audio_buffer_t::*data),
              Sample* (&out)[2]) {
    Sample** const d = buffer.*data;
    if (buffer.channel_count < 2 || !d || !d[0] || !d[1]) return false;
    out[0] = d[0];
    out[1] = d[1];
    return true;
}

clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* p) {
    Instance* const found = find(plugin);
    if (!p || !found) return CLAP_PROCESS_ERROR;
    Instance& s = *found;
    // Only an active instance knows its sample rate: nothing runs before
    // activate or after deactivate, and the block's changes are not taken.
    if (!s.lifecycle.active()) {
        refuse(s, "Kresl5: process while not active refused; activate first");
        return CLAP_PROCESS_ERROR;
    }
    // A block longer than the core's count is left alone (no host sends one).
    constexpr uint32_t kMaxFrames = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    const uint32_t frames = p->frames_count <= kMaxFrames ? p->frames_count : 0;

    EventChanges changes(p->in_events);
    s.gui.report(p->out_events);

    const bool ports = p->audio_inputs && p->audio_outputs && p->audio_inputs_count > 0 &&
                       p->audio_outputs_count > 0;
    float* in32[2] = {};
    float* out32[2] = {};
    double* in64[2] = {};
    double* out64[2] = {};
    bool ok = false;
    if (ports) {
        const clap_audio_buffer_t& input = p->audio_inputs[0];
        clap_audio_buffer_t& output = p->audio_outputs[0];
        output.constant_mask = 0;
        if (channels(input, &clap_audio_buffer_t::data64, in64) &&
            channels(output, &clap_audio_buffer_t::data64, out64)) {
            const double* const in[2] = {in64[0], in64[1]};
            s.gui.history().writeInput(in[0], static_cast<int32_t>(frames));
            s.core.process(in, out64, static_cast<int32_t>(frames), changes);
            s.gui.history().writeOutput(out64[0], static_cast<int32_t>(frames));
            ok = true;
        } else if (channels(input, &clap_audio_buffer_t::data32, in32) &&
                   channels(output, &clap_audio_buffer_t::data32, out32)) {
            const float* const in[2] = {in32[0], in32[1]};
            s.gui.history().writeInput(in[0], static_cast<int32_t>(frames));
            s.core.process(in, out32, static_cast<int32_t>(frames), changes);
            s.gui.history().writeOutput(out32[0], static_cast<int32_t>(frames));
            ok = true;
        }
    }
    if (!ok) {
        // No usable stereo pair: the changes still take effect.
        const float* const none[2] = {nullptr, nullptr};
        float* const noOut[2] = {nullptr, nullptr};
        s.core.process(none, noOut, 0, changes);
        return frames == 0 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
    }
    return CLAP_PROCESS_CONTINUE;
}

// --- params ---

uint32_t paramCount(const clap_plugin_t*) { return kParameterCount; }

bool paramInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (!info || !core::validParameter(index)) return false;
    const core::ParameterDescription& d = core::kParameterTable[index];
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    core::copyText(info->name, d.name, sizeof info->name - 1);
    info->module[0] = '\0';
    info->min_value = d.minValue;
    info->max_value = d.maxValue;
    info->default_value = d.defaultValue;
    return true;
}

bool paramValue(const clap_plugin_t* plugin, clap_id id, double* out) {
    Instance* const s = find(plugin);
    if (!s || !out || !core::validParameter(id)) return false;
    *out = s->core.parameters().get(static_cast<int32_t>(id));
    return true;
}

// The value in the control's own terms at the rate of the last activation
// (44100 Hz before the first).
bool valueToText(const clap_plugin_t* plugin, clap_id id, double value, char* out,
                 uint32_t capacity) {
    Instance* const s = find(plugin);
    if (!s || !out || capacity == 0 || !core::validParameter(id)) return false;
    const int32_t index = static_cast<int32_t>(id);
    const std::string text =
        core::valueText(index, core::fromHost(index, value), s->core.sampleRate());
    core::copyText(out, text.c_str(), capacity - 1);
    return true;
}

// What valueToText writes, or a plain number, the normalised value.
bool textToValue(const clap_plugin_t* plugin, clap_id id, const char* text, double* out) {
    Instance* const s = find(plugin);
    if (!s || !text || !out || !core::validParameter(id)) return false;
    const int32_t index = static_cast<int32_t>(id);
    double number;
    if (!core::textValue(index, text, std::numeric_limits<size_t>::max(), s->core.sampleRate(),
                         number))
        return false;
    *out = core::fromHost(index, number);
    return true;
}

void flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
           const clap_output_events_t* out) {
    Instance* const s = find(plugin);
    if (!s) return;
    s->gui.report(out);
    ParameterSet& params = s->core.parameters();
    EventChanges changes(in);
    core::ParameterChange c;
    while (changes.next(c)) params.set(c.index, c.value);
}

const clap_plugin_params_t kParams = {paramCount,  paramInfo,   paramValue,
                                      valueToText, textToValue, flush};

// --- state ---

bool saveState(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    Instance* const s = find(plugin);
    if (!s || !stream || !stream->write) return false;
    return core::writeStateTo(s->core.parameters(), [&](const void* bytes, size_t n) {
        return stream->write(stream, bytes, n);
    });
}

// A stream that ends or fails before the state's bytes leaves every value as
// it was.
bool loadState(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    Instance* const s = find(plugin);
    if (!s || !stream || !stream->read) return false;
    return core::readStateFrom(
        s->core.parameters(), [&](void* bytes, size_t n) { return stream->read(stream, bytes, n); },
        core::NanRule::useDefault);
}

const clap_plugin_state_t kState = {saveState, loadState};

// --- audio ports: one stereo main pair, processed in place or not ---

uint32_t portCount(const clap_plugin_t*, bool) { return 1; }

bool portInfo(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
    if (!info || index != 0) return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    core::copyText(info->name, isInput ? "Input" : "Output", sizeof info->name - 1);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = 0;
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {portCount, portInfo};

uint32_t noFrames(const clap_plugin_t*) { return 0; }
const clap_plugin_latency_t kLatency = {noFrames};
const clap_plugin_tail_t kTail = {noFrames};

// --- preset-load (main thread): a factory preset by its load key, or a file ---

template <typename T>
const T* hostExtension(const clap_host_t* host, const char* id) {
    return host->get_extension ? static_cast<const T*>(host->get_extension(host, id)) : nullptr;
}

bool loadPreset(const clap_plugin_t* plugin, uint32_t kind, const char* location,
                const char* loadKey) {
    Instance* const ours = find(plugin);
    if (!ours) return false;
    Instance& s = *ours;
    core::Preset preset;
    std::string problem;
    const bool found = findPreset(kind, location, loadKey, preset, problem);
    const auto* told = hostExtension<clap_host_preset_load_t>(s.host, CLAP_EXT_PRESET_LOAD);
    if (!told) told = hostExtension<clap_host_preset_load_t>(s.host, CLAP_EXT_PRESET_LOAD_COMPAT);
    if (!found) {
        if (told && told->on_error)
            told->on_error(s.host, kind, location, loadKey, 0, problem.c_str());
        return false;
    }
    core::applyPreset(preset, s.core.parameters());
    if (const auto* params = hostExtension<clap_host_params_t>(s.host, CLAP_EXT_PARAMS);
        params && params->rescan)
        params->rescan(s.host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    if (told && told->loaded) told->loaded(s.host, kind, location, loadKey);
    return true;
}

const clap_plugin_preset_load_t kPresetLoad = {loadPreset};

const void* extension(const clap_plugin_t* plugin, const char* id) {
    if (!id) return nullptr;
    if (const Instance* s = find(plugin); s && s->gui.offered()) {
        if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerSupport;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kPosixFdSupport;
    }
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 ||
        std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &kPresetLoad;
    return nullptr;
}

void onMainThread(const clap_plugin_t*) {}

} // namespace

Gui* guiOf(const clap_plugin_t* plugin) {
    Instance* s = find(plugin);
    return s ? &s->gui : nullptr;
}

const clap_plugin_t* createPlugin(const clap_host_t* host) {
    if (!host) return nullptr;
    auto* s = new (std::nothrow) Instance(host);
    if (!s) return nullptr;
    s->plugin = clap_plugin_t{
        &kDescriptor,   s,     init,    destroy,   activate,    deactivate, startProcessing,
        stopProcessing, reset, process, extension, onMainThread};
    return &s->plugin;
}

} // namespace kresl5::clap
