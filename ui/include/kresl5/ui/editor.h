// SPDX-License-Identifier: MIT
// One open window of a plug-in instance, as every format's glue uses it: the
// view model, its canvas and the platform's child window. The format hands
// over where edits go, the stored values and the sample history; the host's
// main thread calls everything here (timers every kTimerMs, and the window's
// descriptor when it is readable). While it is open the history fills; when
// it closes the audio thread stops writing it.
#pragma once

#include <cstdint>
#include <memory>

#include "kresl5/core/sample_history.h"
#include "kresl5/core/view.h"
#include "kresl5/parameters.h"
#include "kresl5/ui/canvas.h"
#include "kresl5/ui/platform.h"

namespace kresl5::ui {

class Editor final : WindowEvents {
public:
    static constexpr uint32_t kTimerMs = 30;

    // The history may be null (no picture of samples, as in LV2).
    Editor(core::view::EditSink& sink, const ParameterSet& values, core::SampleHistory* history);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The content scale: the size becomes the design's times the scale.
    void setScale(double scale);
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Any size; the design keeps its shape inside it.
    void setSize(uint32_t width, uint32_t height);

    // The child window inside the host's (an X11 window id or an HWND); false
    // when the platform refuses. Not shown until show().
    bool attach(uintptr_t parent);
    bool attached() const { return window_ != nullptr; }
    void show(bool visible);
    int fd() const { return window_ ? window_->fd() : -1; }
    uintptr_t handle() const { return window_ ? window_->handle() : 0; }
    // The display's scale at the host's window, once attached (1 on X11).
    double platformScale() const { return window_ ? window_->scale() : 1.0; }

    // The host's main loop: the window's events, and the timer's tick, which
    // takes the values and the newest samples and draws when anything drawn
    // has changed. Nothing is drawn while nothing changes.
    void onEvents();
    void tick(double sampleRate);
    // Ticks from the window's own timer, where the platform has one (see
    // PlatformWindow::startTimer); false when the host must call tick().
    bool tickItself(double sampleRate);

    const core::view::ViewModel& model() const { return model_; }
    const Canvas& canvas() const { return canvas_; }
    uint64_t frames() const { return frames_; } // how often it has drawn

private:
    void pointerDown(double x, double y, uint32_t modifiers, uint64_t timeMs) override;
    void pointerMove(double x, double y, uint32_t modifiers) override;
    void pointerUp(double x, double y, uint32_t modifiers) override;
    void wheel(double x, double y, double notches, uint32_t modifiers) override;
    void key(core::view::Key key, uint32_t modifiers, char character) override;
    void focusLost() override;
    void exposed() override;
    void refresh(bool force);

    core::view::ViewModel model_;
    const ParameterSet& values_;
    core::SampleHistory* history_;
    Canvas canvas_;
    std::unique_ptr<PlatformWindow> window_;
    uint32_t width_, height_;
    uint64_t drawn_ = 0; // the model's revision on the screen
    uint64_t frames_ = 0;
    uint64_t historyAt_ = ~uint64_t{0};
    bool visible_ = false;
    double ownRate_ = 44100.0; // for tickItself
};

} // namespace kresl5::ui
