// SPDX-License-Identifier: MIT
#include "host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kresl5::ui::test {

namespace {
// Drives one X11 window over its own Xlib connection: open creates and maps it, the input methods
// inject XTEST events, and screenshot reads the pixels back. Resizing, input and screenshots use
// the display unchecked, so open must have succeeded first. Buttons act wherever the last move
// left the pointer. Each input method ends in sync, so the server has processed the events when it
// returns.
Display* as(void* d) { return static_cast<Display*>(d); }
} // namespace

HostWindow::~HostWindow() {
    if (!display_) return;
    destroy();
    XCloseDisplay(as(display_));
}

bool HostWindow::open(uint32_t width, uint32_t height, std::string& problem) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        problem = "no X display";
        return false;
    }
    // Stored before the XTEST check, so the destructor closes the connection even when that check
    // fails.
    display_ = d;
    int event, error, major, minor;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        problem = "the X server has no XTEST";
        return false;
    }
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, 0x202020);
    // Selected before mapping: otherwise the MapNotify awaited below would not be delivered and
    // the loop would block.
    XSelectInput(d, window_, StructureNotifyMask);
    XMapWindow(d, window_);
    for (XEvent e;;) { // mapped before anything is embedded
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    return true;
}

void HostWindow::resize(uint32_t width, uint32_t height) {
    XResizeWindow(as(display_), window_, width, height);
    XSync(as(display_), False);
}

std::vector<uint32_t> HostWindow::screenshot(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels;
    XSync(as(display_), False);
    XImage* image = XGetImage(as(display_), window_, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    // Rows are packed top to bottom: at width 720, the pixel at x 5, y 2 has index 2 * 720 + 5 =
    // 1445.
    pixels.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t{y} * width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

void HostWindow::destroy() {
    if (!window_) return;
    XDestroyWindow(as(display_), window_);
    XSync(as(display_), False);
    // Zeroed so that a later call, such as the destructor's, returns early.
    window_ = 0;
}

void HostWindow::move(int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    // XTEST motion takes root coordinates, so the window position is translated first.
    XTranslateCoordinates(as(display_), window_, DefaultRootWindow(as(display_)), x, y, &rx, &ry,
                          &child);
    XTestFakeMotionEvent(as(display_), DefaultScreen(as(display_)), rx, ry, 0);
    sync();
}

void HostWindow::press(int button) {
    XTestFakeButtonEvent(as(display_), static_cast<unsigned>(button), True, 0);
    sync();
}

void HostWindow::release(int button) {
    XTestFakeButtonEvent(as(display_), static_cast<unsigned>(button), False, 0);
    sync();
}

void HostWindow::key(unsigned long keysym, bool shift) {
    Display* d = as(display_);
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(d, keysym);
    // Shift goes down before the key and up after it, because a keycode names a physical key and
    // carries no shift level.
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, 0);
    sync();
}

void HostWindow::sync() { XSync(as(display_), False); }

} // namespace kresl5::ui::test
