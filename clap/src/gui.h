// SPDX-License-Identifier: MIT
// The window side of one CLAP instance: the gui extension (an embedded child
// window, API x11 on Linux), the timer-support and posix-fd-support callbacks
// it needs, and what the audio thread does for it (the sample history, and
// the window's edits reported to the host as output events).
//
// The gui extension is offered only to a host that gives timer-support and,
// on Linux, posix-fd-support: the window runs on the host's main loop, never
// on a thread of its own. Every timer and descriptor is unregistered in
// destroy, and a callback after it is ignored.
#pragma once

#include <memory>

#include "clap_abi.h"
#include "kresl5/core/edit_queue.h"
#include "kresl5/core/sample_history.h"
#include "kresl5/parameters.h"

namespace kresl5::clap {

class Gui {
public:
    Gui(const clap_host_t* host, ParameterSet& parameters, const double& sampleRate);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // From the plug-in's init: the host's extensions.
    void init();
    bool offered() const;

    // Audio thread (process), or the main thread (flush when not processing):
    // the window's edits as gesture and value events. Real-time safe.
    void report(const clap_output_events_t* out);
    core::SampleHistory& history() { return history_; }

    struct Window; // the open window, main thread
    struct Sink;
    const clap_host_t* host;
    ParameterSet& parameters;
    const double& sampleRate;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    core::EditQueue edits;
    std::unique_ptr<Window> window;

private:
    core::SampleHistory history_;
};

// The instance's window side, or null for a record that is not ours.
Gui* guiOf(const clap_plugin_t* plugin);

extern const clap_plugin_gui_t kGui;
extern const clap_plugin_timer_support_t kTimerSupport;
extern const clap_plugin_posix_fd_support_t kPosixFdSupport;

} // namespace kresl5::clap
