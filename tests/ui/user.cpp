#include "user.h"

#include <X11/keysym.h>

#include <algorithm>

#include "image_files.h"
#include "kresl5/ui/draw.h"

namespace kresl5::ui::test {

namespace layout = core::view::layout;

const std::vector<std::string>& squareDragEdits() {
    static const std::vector<std::string> edits = {"begin 2", "perform 2 0.125", "perform 2 0.25",
                                                   "end 2"};
    return edits;
}

void dragSquare(HostWindow& window, const Pump& pump, core::view::ViewModel& model) {
    const int x = static_cast<int>(layout::knobX(2)), y = static_cast<int>(layout::knobY());
    window.move(x, y);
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
    window.press(4);
    window.release(4);
    pump(60);
    model.wheel(static_cast<float>(x), static_cast<float>(y), 1, 0);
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
        same = shot.size() == size_t{width} * height &&
               std::equal(shot.begin(), shot.end(), want.pixels());
    }
    if (!shot.empty())
        writePng(path, shot.data(), static_cast<int32_t>(width), static_cast<int32_t>(height));
    return same ? "" : "the screen differs from the drawing; see " + path;
}

} // namespace kresl5::ui::test
