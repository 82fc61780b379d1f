// SPDX-License-Identifier: MIT
#include "gui.h"

#include <cstring>
#include <new>

#if defined(KRESL5_HAS_EDITOR)
#include "kresl5/ui/draw.h"
#include "kresl5/ui/editor.h"
#endif

namespace kresl5::clap {

namespace {

// The cast is unchecked, so T must be the struct that the CLAP ABI pairs with id. A null host or a
// host without get_extension gives null, the same answer as an extension the host lacks.
template <typename T>
const T* hostExtension(const clap_host_t* host, const char* id) {
    return host && host->get_extension ? static_cast<const T*>(host->get_extension(host, id))
                                       : nullptr;
}

#if defined(KRESL5_HAS_EDITOR) && defined(__linux__)
const char* const kApi = CLAP_WINDOW_API_X11;
constexpr bool kHasWindow = true, kNeedsFd = true;
// An X11 window handle is already an integer, so a static_cast is enough; the Win32 one is a
// pointer and needs reinterpret_cast.
uintptr_t parentOf(const clap_window_t& w) { return static_cast<uintptr_t>(w.x11); }
#elif defined(KRESL5_HAS_EDITOR) && defined(_WIN32)
// The window's messages come by the host's own loop: no descriptor.
const char* const kApi = CLAP_WINDOW_API_WIN32;
constexpr bool kHasWindow = true, kNeedsFd = false;
uintptr_t parentOf(const clap_window_t& w) { return reinterpret_cast<uintptr_t>(w.win32); }
#else
// Without an editor the stubs below never read kApi, hence maybe_unused, and kHasWindow being
// false makes offered() false for every host.
[[maybe_unused]] const char* const kApi = "";
constexpr bool kHasWindow = false, kNeedsFd = false;
#endif

} // namespace

#if defined(KRESL5_HAS_EDITOR)
// Edits from the window: the value stored at once, the gesture queued for the
// host, which is asked to flush when a gesture ends.
struct Gui::Sink final : core::view::EditSink {
    explicit Sink(Gui& g) : gui(g) {}
    // No flush is asked for here: the begin waits in the queue and goes out ahead of the value or
    // end that follows it.
    void beginEdit(int32_t index) override {
        gui.edits.push({core::QueuedEdit::begin, index, 0.0});
    }
    // Asks for a flush at each step as well, so the host can follow a long drag before endEdit
    // arrives.
    void performEdit(int32_t index, double value) override {
        gui.parameters.set(index, static_cast<float>(value));
        gui.edits.push({core::QueuedEdit::perform, index, value});
        flush();
    }
    void endEdit(int32_t index) override {
        gui.edits.push({core::QueuedEdit::end, index, 0.0});
        flush();
    }
    void flush() {
        if (gui.hostParams && gui.hostParams->request_flush)
            gui.hostParams->request_flush(gui.host);
    }
    Gui& gui;
};

// The order of members matters: editor is built with a reference to sink, so sink must be
// constructed first and destroyed last. The values -1 and CLAP_INVALID_ID mean "not registered",
// and destroy() relies on them.
struct Gui::Window {
    explicit Window(Gui& g) : sink(g), editor(sink, g.parameters, &g.history()) {}
    Sink sink;
    ui::Editor editor;
    clap_id timer = CLAP_INVALID_ID;
    int fd = -1;
    bool scaled = false; // the host has set the scale
};
#else
struct Gui::Sink {};
struct Gui::Window {};
#endif

// The rate is kept as a reference, so the caller's double must outlive this object; in return,
// onTimer() reads its current value at each tick.
Gui::Gui(const clap_host_t* h, ParameterSet& p, const double& rate)
    : host(h), parameters(p), sampleRate(rate) {}

// Defined here rather than in the header because unique_ptr can delete a Window only where that
// type is complete.
Gui::~Gui() = default;

void Gui::init() {
    timers = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    fds = hostExtension<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
    hostParams = hostExtension<clap_host_params_t>(host, CLAP_EXT_PARAMS);
    hostGui = hostExtension<clap_host_gui_t>(host, CLAP_EXT_GUI);
}

// create() depends on this check, which is why later code calls through timers, and through fds
// where a descriptor is needed, without testing them again. Where kNeedsFd is false, a null fds is
// accepted.
bool Gui::offered() const {
    return kHasWindow && timers && timers->register_timer && timers->unregister_timer &&
           (!kNeedsFd || (fds && fds->register_fd && fds->unregister_fd));
}

void Gui::report(const clap_output_events_t* out) {
    core::QueuedEdit e;
    // The queue is drained even when there is no usable output list. Those events are dropped, but
    // the parameter values are not lost, since performEdit() has already stored them.
    while (edits.pop(e)) {
        if (!out || !out->try_push) continue;
        if (e.kind == core::QueuedEdit::perform) {
            clap_event_param_value_t v{};
            // Time 0 places the event at the start of the block. The parameter's index serves
            // directly as its CLAP id, so index 3 is reported as param_id 3.
            v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            v.param_id = static_cast<clap_id>(e.index);
            // In CLAP, -1 is a wildcard for note, port, channel and key, so the value applies to
            // the whole parameter and not to one voice.
            v.note_id = -1;
            v.port_index = v.channel = v.key = -1;
            v.value = e.value;
            out->try_push(out, &v.header);
        } else {
            clap_event_param_gesture_t g{};
            g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID,
                        static_cast<uint16_t>(e.kind == core::QueuedEdit::begin
                                                  ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                  : CLAP_EVENT_PARAM_GESTURE_END),
                        0};
            g.param_id = static_cast<clap_id>(e.index);
            out->try_push(out, &g.header);
        }
    }
}

namespace {

#if defined(KRESL5_HAS_EDITOR)
// Null both for a foreign plug-in record and while no window exists, so callers need only one
// test.
Gui::Window* windowOf(const clap_plugin_t* plugin) {
    Gui* g = guiOf(plugin);
    return g ? g->window.get() : nullptr;
}

bool isApiSupported(const clap_plugin_t* plugin, const char* api, bool floating) {
    const Gui* g = guiOf(plugin);
    return g && g->offered() && api && std::strcmp(api, kApi) == 0 && !floating;
}

bool preferredApi(const clap_plugin_t* plugin, const char** api, bool* floating) {
    const Gui* g = guiOf(plugin);
    if (!g || !g->offered() || !api || !floating) return false;
    *api = kApi;
    *floating = false;
    return true;
}

// Makes the editor only; the window itself waits for set_parent, so nothing
// is mapped before it has its parent.
bool create(const clap_plugin_t* plugin, const char* api, bool floating) {
    Gui* g = guiOf(plugin);
    // A second create() without a destroy() between them is refused, which keeps the open window
    // and its registrations intact.
    if (!g || g->window || !isApiSupported(plugin, api, floating)) return false;
    g->window.reset(new (std::nothrow) Gui::Window(*g));
    return g->window != nullptr;
}

void destroy(const clap_plugin_t* plugin) {
    Gui* g = guiOf(plugin);
    if (!g || !g->window) return;
    // Both registrations must go before reset(), because their ids live in the Window and the
    // descriptor should still be open when the host lets go of it.
    if (g->window->timer != CLAP_INVALID_ID) g->timers->unregister_timer(g->host, g->window->timer);
    if (g->window->fd >= 0) g->fds->unregister_fd(g->host, g->window->fd);
    g->window.reset(); // closes the window and its connection
}

bool setScale(const clap_plugin_t* plugin, double scale) {
    Gui::Window* w = windowOf(plugin);
    // Written as a negated range so that NaN, which fails every comparison, is refused too; 0.25
    // and 8.0 themselves pass.
    if (!w || !(scale >= 0.25 && scale <= 8.0)) return false;
    w->editor.setScale(scale);
    w->scaled = true;
    return true;
}

bool getSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    Gui::Window* w = windowOf(plugin);
    if (!w || !width || !height) return false;
    *width = w->editor.width();
    *height = w->editor.height();
    return true;
}

bool canResize(const clap_plugin_t* plugin) { return windowOf(plugin) != nullptr; }

bool resizeHints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) {
    // Both directions can be resized, with the aspect ratio kept at 2 to 1, for example 800 by
    // 400.
    if (!windowOf(plugin) || !hints) return false;
    *hints = {true, true, true, 2, 1};
    return true;
}

bool adjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    if (!windowOf(plugin) || !width || !height) return false;
    ui::fitSize(*width, *height);
    return true;
}

bool setSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    Gui::Window* w = windowOf(plugin);
    if (!w) return false;
    // Fits a copy and accepts the size only if nothing changed. A host that passes its size
    // through adjustSize() first gets one that fitSize() has already treated.
    uint32_t fw = width, fh = height;
    ui::fitSize(fw, fh);
    if (fw != width || fh != height) return false;
    w->editor.setSize(width, height);
    return true;
}

bool setParent(const clap_plugin_t* plugin, const clap_window_t* parent) {
    Gui* g = guiOf(plugin);
    Gui::Window* w = windowOf(plugin);
    // The window can be given a parent once only; after that attached() is true and further calls
    // fail.
    if (!w || !parent || !parent->api || std::strcmp(parent->api, kApi) != 0 ||
        w->editor.attached())
        return false;
    if (!w->editor.attach(parentOf(*parent))) return false;
    // A host that set no scale gets the size at its window's DPI (Windows).
    if (const double dpi = w->editor.platformScale(); !w->scaled && dpi != 1.0) {
        // With a platform scale of 1.5 and no earlier setScale(), the editor is scaled by 1.5 and
        // the host is asked to resize to the new width and height. A scale set by the host wins,
        // even if it was 1.0.
        w->editor.setScale(dpi);
        if (g->hostGui && g->hostGui->request_resize)
            g->hostGui->request_resize(g->host, w->editor.width(), w->editor.height());
    }
    // A failed registration does not fail the call; the id is put back to invalid so that
    // destroy() will not unregister a timer that was never granted.
    if (!g->timers->register_timer(g->host, ui::Editor::kTimerMs, &w->timer))
        w->timer = CLAP_INVALID_ID;
    // Read only after attach(). A negative descriptor skips registration, which matters where fds
    // may be null, and a refused one is reset to -1 so destroy() and onFd() pass over it.
    w->fd = w->editor.fd();
    if (w->fd >= 0 && !g->fds->register_fd(g->host, w->fd, CLAP_POSIX_FD_READ)) w->fd = -1;
    return true;
}

// Transient parents and title suggestions concern floating windows, which isApiSupported() turns
// down.
bool setTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void suggestTitle(const clap_plugin_t*, const char*) {}

bool show(const clap_plugin_t* plugin) {
    Gui::Window* w = windowOf(plugin);
    if (!w || !w->editor.attached()) return false;
    w->editor.show(true);
    return true;
}

bool hide(const clap_plugin_t* plugin) {
    Gui::Window* w = windowOf(plugin);
    if (!w || !w->editor.attached()) return false;
    w->editor.show(false);
    return true;
}

void onTimer(const clap_plugin_t* plugin, clap_id id) {
    Gui* g = guiOf(plugin);
    Gui::Window* w = windowOf(plugin);
    // The id is compared so that a tick for some other timer does not drive the editor.
    if (w && id == w->timer) w->editor.tick(g->sampleRate);
}

void onFd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t) {
    Gui::Window* w = windowOf(plugin);
    if (w && fd == w->fd) w->editor.onEvents();
}
#else
bool isApiSupported(const clap_plugin_t*, const char*, bool) { return false; }
bool preferredApi(const clap_plugin_t*, const char**, bool*) { return false; }
bool create(const clap_plugin_t*, const char*, bool) { return false; }
void destroy(const clap_plugin_t*) {}
bool setScale(const clap_plugin_t*, double) { return false; }
bool getSize(const clap_plugin_t*, uint32_t*, uint32_t*) { return false; }
bool canResize(const clap_plugin_t*) { return false; }
bool resizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
bool adjustSize(const clap_plugin_t*, uint32_t*, uint32_t*) { return false; }
bool setSize(const clap_plugin_t*, uint32_t, uint32_t) { return false; }
bool setParent(const clap_plugin_t*, const clap_window_t*) { return false; }
bool setTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void suggestTitle(const clap_plugin_t*, const char*) {}
bool show(const clap_plugin_t*) { return false; }
bool hide(const clap_plugin_t*) { return false; }
void onTimer(const clap_plugin_t*, clap_id) {}
void onFd(const clap_plugin_t*, int, clap_posix_fd_flags_t) {}
#endif

} // namespace

// Filled by position, so the order must follow the fields of clap_plugin_gui_t. Entries of the
// same type, such as show and hide, could be swapped without a compile error.
const clap_plugin_gui_t kGui = {isApiSupported, preferredApi, create,       destroy,    setScale,
                                getSize,        canResize,    resizeHints,  adjustSize, setSize,
                                setParent,      setTransient, suggestTitle, show,       hide};
const clap_plugin_timer_support_t kTimerSupport = {onTimer};
const clap_plugin_posix_fd_support_t kPosixFdSupport = {onFd};

} // namespace kresl5::clap
