// SPDX-License-Identifier: MIT
#include "user.h"

#include <X11/keysym.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "image_files.h"
#include "kresl5/ui/draw.h"
#include "states.h"

namespace kresl5::ui::test {

namespace layout = core::view::layout;

// Performs a user's actions twice, as real input on the host's window and as events on a separate
// view model, so that a test can compare the edits both produce. It also decides whether a window
// shows what it should, by comparing screenshots with a drawing made in memory. The caller's pump
// runs the host's loop between steps, since the window handles its input there. The key presses
// name no control, so an earlier action such as dragSquare must have given one the focus.
const std::vector<std::string>& squareDragEdits() {
    // Square starts at 0 and 200 pixels span the whole range: 25 pixels give 0.125 and 50 give
    // 0.25.
    static const std::vector<std::string> edits = {"begin 2", "perform 2 0.125", "perform 2 0.25",
                                                   "end 2"};
    return edits;
}

void dragSquare(HostWindow& window, const Pump& pump, core::view::ViewModel& model) {
    const int x = static_cast<int>(layout::knobX(2)), y = static_cast<int>(layout::knobY());
    window.move(x, y);
    // Pumping after a step lets the window handle it before the next arrives, so the two moves
    // stay two edits.
    pump(60);
    window.press(1);
    pump(60);
    window.move(x, y - 25);
    pump(60);
    window.move(x, y - 50);
    pump(60);
    window.release(1);
    pump(60);
    model.pointerDown(x, y, 0, 0);
    model.pointerMove(x, y - 25, 0);
    model.pointerMove(x, y - 50, 0);
    model.pointerUp(x, y - 50, 0);
}

void pressKeys(HostWindow& window, const Pump& pump, core::view::ViewModel& model) {
    window.key(XK_Up);
    window.key(XK_Page_Down, true);
    pump(60);
    model.key(core::view::Key::up, 0);
    model.key(core::view::Key::pageDown, core::view::kShift);
}

void wheelBassis(HostWindow& window, const Pump& pump, core::view::ViewModel& model) {
    const int x = static_cast<int>(layout::knobX(4)), y = static_cast<int>(layout::knobY());
    window.move(x, y);
    // X11 reports a wheel notch upward as a press and release of button 4; the model gets the same
    // as +1.
    window.press(4);
    window.release(4);
    pump(60);
    model.wheel(static_cast<float>(x), static_cast<float>(y), 1, 0);
}

int openDescriptors() {
    int n = 0;
    // The entries counted include ".", ".." and the descriptor opendir itself holds, so a count
    // has meaning when compared with another one taken the same way.
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

bool soundShownWhilePlaying(HostWindow& window, const Pump& pump, const ProcessBlock& process,
                            int milliseconds, const std::string& path) {
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(256), r(256), ol(256), orr(256);
        uint64_t n = 0;
        while (!stop.load()) {
            // n runs on from block to block, so the sine has no jump at a block's edge.
            for (size_t i = 0; i < 256; ++i, ++n)
                l[i] = r[i] = static_cast<float>(0.5 * std::sin(0.142 * static_cast<double>(n)));
            const float* const in[2] = {l.data(), r.data()};
            float* const out[2] = {ol.data(), orr.data()};
            process(in, out, 256);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    pump(milliseconds);
    stop = true;
    // The thread uses stop and process by reference, so it must end before this function returns.
    // The pump after it gives the window time to draw the last samples.
    audio.join();
    pump(60);
    Recorder sink;
    core::view::ViewModel silent(sink);
    Canvas quiet(720, 360);
    draw(silent, quiet);
    const std::vector<uint32_t> shot = window.screenshot(720, 360);
    writePng(path, shot.data(), 720, 360);
    return !std::equal(shot.begin(), shot.end(), quiet.pixels());
}

std::string expectShown(HostWindow& window, const Pump& pump, const core::view::ViewModel& model,
                        uint32_t width, uint32_t height, const std::string& path) {
    Canvas want(static_cast<int32_t>(width), static_cast<int32_t>(height));
    draw(model, want);
    std::vector<uint32_t> shot;
    bool same = false;
    for (int i = 0; i < 70 && !same; ++i) {
        pump(30);
        shot = window.screenshot(width, height);
        // The size is checked first because std::equal reads as many pixels from the drawing as
        // the screenshot has.
        same = shot.size() == size_t{width} * height &&
               std::equal(shot.begin(), shot.end(), want.pixels());
    }
    if (!shot.empty())
        writePng(path, shot.data(), static_cast<int32_t>(width), static_cast<int32_t>(height));
    return same ? "" : "the screen differs from the drawing; see " + path;
}

} // namespace kresl5::ui::test
