// SPDX-License-Identifier: MIT
// The records, identifiers and constants of the CLAP 1.2 binary interface
// that Kresl5 and its test host use, declared by this project. Plain C
// records with the platform's natural alignment and C calling convention.
// Only what the plug-in offers or reads is here.
//
// Each function pointer carries one line: the thread it is called on ("main"
// is the host's main thread, "audio" its audio thread, "any" either), whether
// the implementation may allocate, and what it answers when it refuses.
// "Host side" marks the host's own functions, which the plug-in calls.
#pragma once

#include <cstdint>

extern "C" {

// --- version ---
struct clap_version_t {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 10;
inline constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR,
                                                CLAP_VERSION_REVISION};

// --- ids and string sizes ---
typedef uint32_t clap_id;
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

// --- events ---
struct clap_event_header_t {
    uint32_t size;
    uint32_t time;
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};
inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
enum clap_event_flags { CLAP_EVENT_IS_LIVE = 1 << 0, CLAP_EVENT_DONT_RECORD = 1 << 1 };
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12
};

struct clap_event_note_t {
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double velocity;
};

struct clap_event_param_value_t {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};

struct clap_event_param_mod_t {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
};

struct clap_event_param_gesture_t {
    clap_event_header_t header;
    clap_id param_id;
};

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;

struct clap_event_transport_t {
    clap_event_header_t header;
    uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

struct clap_event_midi_t {
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
};

typedef struct clap_input_events {
    void* ctx;
    // the thread of the call it comes with; host side, no allocation; the count
    uint32_t (*size)(const struct clap_input_events* list);
    // as size; host side; null for an index out of range
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    // as the call it comes with; host side; false when the host takes no more
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// --- audio buffers and the process call ---
struct clap_audio_buffer_t {
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
};

typedef int32_t clap_process_status;
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4
};

struct clap_process_t {
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

// --- host ---
typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // any; host side; null for an extension the host does not offer
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    // any; host side; asks for deactivate and activate
    void (*request_restart)(const struct clap_host* host);
    // any; host side; asks for processing to start
    void (*request_process)(const struct clap_host* host);
    // any; host side; asks for on_main_thread
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

// --- plug-in ---
struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;
};

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    // main, once after create; may allocate; false when the instance cannot be used (destroy it)
    bool (*init)(const struct clap_plugin* plugin);
    // main, inactive; frees the instance
    void (*destroy)(const struct clap_plugin* plugin);
    // main, inactive; may allocate; false when refused (already active, or a rate it cannot run)
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate,
                     uint32_t min_frames_count, uint32_t max_frames_count);
    // main, active; may free; a call while inactive is ignored (and logged)
    void (*deactivate)(const struct clap_plugin* plugin);
    // audio, active; no allocation, no lock; false when refused (not active)
    bool (*start_processing)(const struct clap_plugin* plugin);
    // audio, processing; no allocation; a call while not processing is ignored
    void (*stop_processing)(const struct clap_plugin* plugin);
    // audio, active; no allocation; the history cleared
    void (*reset)(const struct clap_plugin* plugin);
    // audio, active; no allocation, no lock, no system call; CLAP_PROCESS_ERROR when refused (not
    // active, or no usable buffers)
    clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
    // any; no allocation; null for an extension the plug-in does not offer
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
    // main, after request_callback; may allocate
    void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

// --- entry and factory ---
struct clap_plugin_entry_t {
    clap_version_t clap_version;
    // main, before anything else, maybe more than once; may allocate; false when the module cannot
    // be used
    bool (*init)(const char* plugin_path);
    // main, once per successful init; frees what the last init took
    void (*deinit)(void);
    // any, between init and deinit; no allocation; null for an unknown factory
    const void* (*get_factory)(const char* factory_id);
};

typedef struct clap_plugin_factory {
    // any; no allocation; the count
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    // any; no allocation; null for an index out of range
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(
        const struct clap_plugin_factory* factory, uint32_t index);
    // main; allocates the instance; null for an unknown id or host, or no memory
    const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory,
                                          const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// --- streams ---
typedef struct clap_istream {
    void* ctx;
    // the thread of load; host side; the bytes read (1 to size), 0 at the end, -1 on a failure
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;
typedef struct clap_ostream {
    void* ctx;
    // the thread of save; host side; the bytes taken (1 to size), -1 on a failure
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

// --- extension: params ---
typedef uint32_t clap_param_info_flags;
enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16
};

struct clap_param_info_t {
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params_t {
    // main; no allocation; the count
    uint32_t (*count)(const clap_plugin_t* plugin);
    // main; no allocation; false for an index out of range or a null record
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index,
                     clap_param_info_t* param_info);
    // main; no allocation; false for an unknown id or a null out pointer
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // main; allocates; false for an unknown id, a null or empty buffer
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                          char* out_buffer, uint32_t out_buffer_capacity);
    // main; allocates; false for an unknown id or a text that is neither a value's text nor a
    // number
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id,
                          const char* param_value_text, double* out_value);
    // main while inactive, audio while active but not processing; no allocation; the changes taken
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out);
};
inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

// --- extension: state ---
struct clap_plugin_state_t {
    // main; no allocation; false when the stream takes fewer bytes than the state
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    // main; no allocation; false for a stream that holds no whole state (nothing changes)
    bool (*load)(const clap_plugin_t* plugin, const struct clap_istream* stream);
};
inline constexpr char CLAP_EXT_STATE[] = "clap.state";

// --- extension: audio ports ---
enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3
};
struct clap_audio_port_info_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
};
struct clap_plugin_audio_ports_t {
    // main; no allocation; the count per direction
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    // main; no allocation; false for an index out of range or a null record
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                clap_audio_port_info_t* info);
};
inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

// --- extensions: latency and tail ---
struct clap_plugin_latency_t {
    // main, active; no allocation; the latency in frames
    uint32_t (*get)(const clap_plugin_t* plugin);
};
inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
struct clap_plugin_tail_t {
    // main or audio; no allocation; the tail in frames
    uint32_t (*get)(const clap_plugin_t* plugin);
};
inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

// --- host extension: log ---
typedef int32_t clap_log_severity;
enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6
};
struct clap_host_log_t {
    // any; host side (thread-safe); the message is read during the call only
    void (*log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
};
inline constexpr char CLAP_EXT_LOG[] = "clap.log";

// --- host extension: params (what the plug-in tells the host) ---
enum { CLAP_PARAM_RESCAN_VALUES = 1 << 0, CLAP_PARAM_RESCAN_TEXT = 1 << 1 };
struct clap_host_params_t {
    // main; host side; called after a preset load changed the values
    void (*rescan)(const clap_host_t* host, uint32_t flags);
    // main; host side; not called by Kresl5
    void (*clear)(const clap_host_t* host, clap_id param_id, uint32_t flags);
    // any; host side; not called by Kresl5
    void (*request_flush)(const clap_host_t* host);
};

// --- preset discovery: a factory of providers that index the presets ---
typedef uint64_t clap_timestamp;
inline constexpr clap_timestamp CLAP_TIMESTAMP_UNKNOWN = 0;
struct clap_universal_plugin_id_t {
    const char* abi;
    const char* id;
};
enum { CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1 };
enum {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3
};

// Called by the provider during get_metadata, on the indexer's thread.
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void (*on_error)(const struct clap_preset_discovery_metadata_receiver* receiver,
                     int32_t os_error, const char* error_message);
    bool (*begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver,
                         const char* name, const char* load_key);
    void (*add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id_t* plugin_id);
    void (*set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                             const char* soundpack_id);
    void (*set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver,
                      uint32_t flags);
    void (*add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                        const char* creator);
    void (*set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                            const char* description);
    void (*set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                           clap_timestamp creation_time, clap_timestamp modification_time);
    void (*add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                        const char* feature);
    void (*add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver,
                           const char* key, const char* value);
} clap_preset_discovery_metadata_receiver_t;

struct clap_preset_discovery_filetype_t {
    const char* name;
    const char* description;
    const char* file_extension;
};
struct clap_preset_discovery_location_t {
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location; // null for CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN
};
struct clap_preset_discovery_soundpack_t {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
};
struct clap_preset_discovery_provider_descriptor_t {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
};

// Made by the factory for one indexer; neither side is thread-safe.
typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    // indexer's thread; allocates; false when the indexer refuses the file type or location
    bool (*init)(const struct clap_preset_discovery_provider* provider);
    // indexer's thread; frees the provider
    void (*destroy)(const struct clap_preset_discovery_provider* provider);
    // indexer's thread; allocates; false (after on_error) for a file that is not a preset
    bool (*get_metadata)(const struct clap_preset_discovery_provider* provider,
                         uint32_t location_kind, const char* location,
                         const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void* (*get_extension)(const struct clap_preset_discovery_provider* provider,
                                 const char* extension_id);
} clap_preset_discovery_provider_t;

// The host's side, handed to the factory's create and used by init.
typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype_t* filetype);
    bool (*declare_location)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location_t* location);
    bool (*declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack_t* soundpack);
    const void* (*get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                 const char* extension_id);
} clap_preset_discovery_indexer_t;

typedef struct clap_preset_discovery_factory {
    uint32_t (*count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    const clap_preset_discovery_provider_t* (*create)(
        const struct clap_preset_discovery_factory* factory,
        const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
} clap_preset_discovery_factory_t;
// count, get_descriptor: any thread, no allocation; create: the indexer's
// thread, allocates, null for an unknown provider id or a null indexer.
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
    "clap.preset-discovery-factory/draft-2";

// --- extension: preset-load (main thread) ---
struct clap_plugin_preset_load_t {
    // main; allocates; false (after the host's on_error) for an unknown load key or a file
    // that is not a preset; the host's params rescan and loaded follow a load
    bool (*from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
};
struct clap_host_preset_load_t {
    // main; host side; the message is read during the call only
    void (*on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                     const char* load_key, int32_t os_error, const char* msg);
    // main; host side
    void (*loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                   const char* load_key);
};
inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

// --- extension: gui (main thread) ---
typedef unsigned long clap_xwnd;
typedef void* clap_hwnd;
typedef void* clap_nsview;
typedef void* clap_uiview;
struct clap_window_t {
    const char* api;
    union {
        clap_nsview cocoa;
        clap_uiview uikit;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};
struct clap_gui_resize_hints_t {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};
struct clap_plugin_gui_t {
    // main; false for an API or a floating window the plug-in cannot give
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    // main; false when it has no preference
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    // main; allocates; false when refused; the window is not shown until set_parent and show
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    // main; frees everything create made
    void (*destroy)(const clap_plugin_t* plugin);
    // main; false when the scale is refused (the host's own platform scaling applies)
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    // main; false before create
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    // main
    bool (*can_resize)(const clap_plugin_t* plugin);
    // main
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // main; the nearest size the plug-in takes, written back
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    // main; false for a size the plug-in does not take
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    // main; embedded windows only
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    // main; floating windows only
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    // main; floating windows only
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    // main
    bool (*show)(const clap_plugin_t* plugin);
    // main
    bool (*hide)(const clap_plugin_t* plugin);
};
struct clap_host_gui_t {
    // main; host side
    void (*resize_hints_changed)(const clap_host_t* host);
    // any; host side; false when the host refuses the size
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    // any; host side
    bool (*request_show)(const clap_host_t* host);
    // any; host side
    bool (*request_hide)(const clap_host_t* host);
    // main; host side
    void (*closed)(const clap_host_t* host, bool was_destroyed);
};
inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_UIKIT[] = "uikit";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

// --- extension: timer-support (main thread) ---
struct clap_plugin_timer_support_t {
    // main; a timer the plug-in registered
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
};
struct clap_host_timer_support_t {
    // main; host side; false when refused
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    // main; host side
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
};
inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

// --- extension: posix-fd-support (main thread) ---
typedef uint32_t clap_posix_fd_flags_t;
enum { CLAP_POSIX_FD_READ = 1 << 0, CLAP_POSIX_FD_WRITE = 1 << 1, CLAP_POSIX_FD_ERROR = 1 << 2 };
struct clap_plugin_posix_fd_support_t {
    // main; a descriptor the plug-in registered is ready
    void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};
struct clap_host_posix_fd_support_t {
    // main; host side; false when refused
    bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // main; host side
    bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // main; host side
    bool (*unregister_fd)(const clap_host_t* host, int fd);
};
inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

// --- plug-in features ---
inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_DISTORTION[] = "distortion";
inline constexpr char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";

} // extern "C"
