// SPDX-License-Identifier: MIT
// A small CLAP host for tests and tools: loads a plug-in file by path, finds
// its clap_entry, and drives one plug-in instance as hosts do, with event
// lists, streams and audio buffers of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clap_abi.h"

namespace kresl5::loader {
class Library;
}

namespace kresl5::host {

// The loaded file and its entry, initialised once for as long as this lives.
class ClapModule {
public:
    // Null with error set when the file cannot be loaded, has no clap_entry
    // or its init refuses.
    static std::unique_ptr<ClapModule> open(const std::string& path, std::string& error);
    ~ClapModule(); // deinit, then unload
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const clap_plugin_entry_t& entry() const { return *entry_; }
    const clap_plugin_factory_t* factory() const;
    const std::string& path() const { return path_; }

private:
    ClapModule() = default;
    std::unique_ptr<loader::Library> library_;
    const clap_plugin_entry_t* entry_ = nullptr;
    std::string path_;
};

// A list of events that the host hands to process or flush.
class EventList {
public:
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void paramValue(uint32_t time, clap_id id, double value);
    // Any record, copied as given (its header's size bytes).
    void add(const clap_event_header_t& event);
    void clear() { storage_.clear(), offsets_.clear(); }
    uint32_t size() const { return static_cast<uint32_t>(offsets_.size()); }
    const clap_input_events_t* input() const { return &input_; }

private:
    std::vector<uint64_t> storage_; // 8-byte aligned records
    std::vector<size_t> offsets_;
    clap_input_events_t input_;
};

// A main loop for a plug-in's window: the timer-support, posix-fd-support
// and gui extensions of the host, offered only by a host record made with
// them. run() waits on the registered descriptors and calls the plug-in's
// on_fd and on_timer as they come due, as a host's main thread does.
struct GuiHost {
    GuiHost();
    GuiHost(const GuiHost&) = delete;
    GuiHost& operator=(const GuiHost&) = delete;
    void run(const clap_plugin_t* plugin, int milliseconds);

    clap_host_timer_support_t timerSupport;
    clap_host_posix_fd_support_t fdSupport;
    clap_host_gui_t gui;
    struct Timer {
        clap_id id;
        uint32_t period;
        int64_t due; // steady milliseconds
    };
    std::vector<Timer> timers;
    std::vector<int> fds;
    clap_id nextTimer = 1;
    int timerCalls = 0, fdCalls = 0;
    int resizeRequests = 0;
};

// The host record handed to the plug-in: offers the log extension, whose
// messages it keeps, and the params and preset-load extensions, recording
// what the plug-in tells through them; with a GuiHost, its extensions too;
// answers no other extension, and counts what the plug-in asks for.
struct HostRecord {
    HostRecord();
    HostRecord(const HostRecord&) = delete;
    HostRecord& operator=(const HostRecord&) = delete;
    clap_host_t host;
    clap_host_log_t log;
    int extensionQueries = 0;
    int requests = 0;
    struct Message {
        clap_log_severity severity;
        std::string text;
    };
    std::vector<Message> logged;
    int rescans = 0;                       // params rescan calls
    int presetsLoaded = 0;                 // preset-load's loaded
    std::vector<std::string> presetErrors; // preset-load's on_error messages
    clap_host_params_t params;
    clap_host_preset_load_t presetLoad;
    std::unique_ptr<GuiHost> gui; // null: no window support offered
};

// What a plug-in's preset-discovery providers tell an indexer.
struct IndexedPreset {
    std::string name;
    std::string loadKey;  // empty when the provider gave none
    std::string location; // the file, or empty for presets inside the plug-in
    std::string description;
    uint32_t flags = 0;
    std::vector<std::string> pluginIds; // "abi:id"
};
struct IndexedLocation {
    uint32_t flags;
    std::string name;
    uint32_t kind;
    std::string location;
};
struct PresetIndex {
    std::vector<std::string> fileTypes; // "name (extension)"
    std::vector<IndexedLocation> locations;
    std::vector<IndexedPreset> presets;
    std::vector<std::string> errors; // from on_error, or get_metadata answering false
};

// Indexes through every provider of the file's preset-discovery factory: the
// locations inside the plug-in, then each of the given files. False with
// error set when there is no factory or a provider cannot be made or set up.
bool indexPresets(const ClapModule& module, const std::vector<std::string>& files,
                  PresetIndex& index, std::string& error);

// One plug-in instance: created through the factory, init called, destroyed
// with its deactivate if it is active.
class ClapInstance {
public:
    // withGui: the host offers timer-support, posix-fd-support and gui.
    static std::unique_ptr<ClapInstance> create(const ClapModule& module, std::string& error,
                                                bool withGui = false);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin_t* plugin() const { return plugin_; }
    const HostRecord& hostRecord() const { return *host_; }
    HostRecord& hostRecord() { return *host_; }

    template <typename T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }
    const clap_plugin_params_t* params() const {
        return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    }
    const clap_plugin_state_t* state() const {
        return extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    }
    const clap_plugin_audio_ports_t* audioPorts() const {
        return extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    }
    const clap_plugin_preset_load_t* presetLoad() const {
        return extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    }

    bool activate(double sampleRate, uint32_t maxFrames = 4096);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset() { plugin_->reset(plugin_); }

    // One block of stereo audio, in and out as separate buffers (or the same
    // ones when in == out), with the given events. The output's constant mask
    // is set to all ones before the call so that clearing it shows.
    clap_process_status process(const float* const in[2], float* const out[2], uint32_t frames,
                                const EventList* events = nullptr, uint64_t* outMask = nullptr);
    clap_process_status process(const double* const in[2], double* const out[2], uint32_t frames,
                                const EventList* events = nullptr, uint64_t* outMask = nullptr);
    clap_process_status process(const clap_process_t& p) { return plugin_->process(plugin_, &p); }

    double value(clap_id id) const;
    // The text of a value in a buffer of the given capacity.
    std::string text(clap_id id, double value, uint32_t capacity = 64) const;
    void flush(const EventList& events);
    // A flush with the given events (none by default) that keeps what the
    // plug-in sends: "begin ID", "perform ID VALUE" (%.9g), "end ID".
    std::vector<std::string> flushEdits(const EventList* events = nullptr);

    // The saved state, or empty when save answers false.
    std::vector<unsigned char> save() const;
    // Loads bytes handed out at most chunk bytes per read; a negative failAfter
    // never fails, otherwise reads fail (answer -1) once that many bytes went.
    bool load(const std::vector<unsigned char>& bytes, size_t chunk = SIZE_MAX,
              int64_t failAfter = -1) const;

    bool active() const { return active_; }
    bool processing() const { return processing_; }

private:
    ClapInstance() = default;
    template <typename Sample>
    clap_process_status processBlock(const Sample* const in[2], Sample* const out[2],
                                     uint32_t frames, const EventList* events, uint64_t* outMask);
    std::unique_ptr<HostRecord> host_;
    const clap_plugin_t* plugin_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
};

// What a host learns of the file, as text: entry version, descriptor, the
// parameters with their default texts, the ports, latency, tail and the
// default state's bytes. Empty with error set when the file cannot be read.
std::string transcript(const std::string& path, std::string& error);

// The host's own checks of a plug-in file against what Kresl5 promises: each
// has a name and gives an empty text when it passes, else what went wrong.
struct Check {
    const char* name;
    std::string (*run)(const std::string& path);
};
const std::vector<Check>& checks();

} // namespace kresl5::host
