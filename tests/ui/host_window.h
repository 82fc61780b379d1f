// SPDX-License-Identifier: MIT
// The test hosts' own X11 window, in which a plug-in's window is embedded,
// and the user in front of it: XTEST pointer and key events at positions in
// the host window, and screenshots of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kresl5::ui::test {

class HostWindow {
public:
    HostWindow() = default;
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // A mapped top-level window at the screen's corner; false with a reason.
    bool open(uint32_t width, uint32_t height, std::string& problem);
    unsigned long id() const { return window_; }
    void resize(uint32_t width, uint32_t height);
    // The window as the screen shows it, children included (0x00RRGGBB).
    std::vector<uint32_t> screenshot(uint32_t width, uint32_t height);
    // The window destroyed under its child, as a host may do before it
    // closes the plug-in's view.
    void destroy();

    void move(int x, int y);
    void press(int button);
    void release(int button);
    void key(unsigned long keysym, bool shift = false);
    void sync();

private:
    void* display_ = nullptr; // Display*
    unsigned long window_ = 0;
};

} // namespace kresl5::ui::test
