// SPDX-License-Identifier: MIT
// What a platform layer tells the editor, and the one window it makes: a
// child of the host's window that shows the canvas and forwards input.
// Positions in the window's pixels; times in milliseconds.
#pragma once

#include <cstdint>
#include <memory>

#include "kresl5/core/view.h"
#include "kresl5/ui/canvas.h"

namespace kresl5::ui {

class WindowEvents {
public:
    virtual void pointerDown(double x, double y, uint32_t modifiers, uint64_t timeMs) = 0;
    virtual void pointerMove(double x, double y, uint32_t modifiers) = 0;
    virtual void pointerUp(double x, double y, uint32_t modifiers) = 0;
    virtual void wheel(double x, double y, double notches, uint32_t modifiers) = 0;
    virtual void key(core::view::Key key, uint32_t modifiers, char character) = 0;
    virtual void focusLost() = 0;
    virtual void exposed() = 0; // the window wants its pixels again

protected:
    ~WindowEvents() = default;
};

class PlatformWindow {
public:
    // A child window of the host's (an X11 window id or an HWND), not shown
    // yet; null when the platform refuses.
    static std::unique_ptr<PlatformWindow> create(uintptr_t parent, uint32_t width, uint32_t height,
                                                  WindowEvents& events);
    virtual ~PlatformWindow() = default;

    // The descriptor a host watches for the window's events, or -1 when the
    // window needs none (Windows: the host's own message loop delivers them).
    virtual int fd() const = 0;
    // The window itself: an X11 window id or an HWND.
    virtual uintptr_t handle() const = 0;
    // Handles every event that is waiting.
    virtual void dispatch() = 0;
    virtual void show(bool visible) = 0;
    virtual void resize(uint32_t width, uint32_t height) = 0;
    virtual void present(const Canvas& canvas) = 0;
    // The display's scale at the host's window (its DPI over 96 on Windows;
    // 1 on X11, where hosts give the scale themselves).
    virtual double scale() const { return 1.0; }
    // A timer of the window's own, for hosts that give none (a VST 3 host on
    // Windows): tick(context) every period on the window's thread. False
    // where the platform leaves timers to the host.
    virtual bool startTimer(uint32_t, void (*)(void*), void*) { return false; }
};

} // namespace kresl5::ui
