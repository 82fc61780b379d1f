// SPDX-License-Identifier: MIT
// The Windows builds' windows under Wine: a Win32 parent window of the
// test's own, the CLAP window (API win32, the host's timers) and the VST 3
// view (HWND, a timer of its own) inside it, their pixels read back and held
// against the drawing, and mouse and key messages, as the host's loop
// delivers them, giving the host's edits in the same order as on Linux.
#include <gtest/gtest.h>

#include <windows.h>

#include "kresl5/claphost.h"
#include "kresl5/ui/draw.h"
#include "kresl5/vst3host.h"
#include "states.h"

namespace kresl5::ui {
namespace {

namespace layout = core::view::layout;

// Puts the plug-in's window, once through CLAP and once through VST 3, into a plain Win32 parent
// and checks it as a host would. Both tests follow the same path: attach, wait until the child's
// pixels equal the drawing of a fresh model, send a drag and a key to both child and model,
// compare the edits, then take the window down and check that the child is gone. They differ in
// how messages and timers are run, which is why shows() and drag() take the pump as a parameter.
LRESULT CALLBACK parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}

// The host's own window, with a client area of the design's size.
class Parent {
public:
    Parent() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = parentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Kresl5TestHost";
        // The result is not checked: when the second test makes a Parent, the class exists already
        // and registering it again fails, but CreateWindowExW just needs it to be there.
        RegisterClassExW(&wc);
        RECT r{0, 0, 720, 360};
        // Grows the rectangle by border and title bar, which makes left and top negative; the
        // differences below are therefore the outer size that leaves a client area of 720 by 360.
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        hwnd = CreateWindowExW(0, L"Kresl5TestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ShowWindow(hwnd, SW_SHOW);
    }
    ~Parent() {
        if (hwnd) DestroyWindow(hwnd);
    }
    // Gives null when there is no child, which is how the tests see that the plug-in's window is
    // gone.
    HWND child() const { return GetWindow(hwnd, GW_CHILD); }
    HWND hwnd = nullptr;
};

// The child's pixels as 0x00RRGGBB.
std::vector<uint32_t> pixelsOf(HWND w, int width, int height) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    HDC dc = GetDC(w);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height stores the rows from the top down, in the order the canvas has them; a
    // positive one would turn the picture upside down.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back in a batch, so they must be finished before the bits are
    // read directly.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is cleared before comparing.
    for (size_t i = 0; i < out.size(); ++i) out[i] = p[i] & 0xFFFFFF;
    // A bitmap can't be deleted while it is selected into a context, so the old one goes back
    // first. The window's context is released, not deleted, because GetDC lent it.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(w, dc);
    return out;
}

bool shows(HWND child, const core::view::ViewModel& model, const std::function<void(int)>& pump) {
    Canvas want(720, 360);
    draw(model, want);
    // Tries up to 60 times with 30 ms of the host's loop before each look, 1.8 seconds in all,
    // since the child paints while its messages are handled. The first match ends the wait.
    for (int i = 0; i < 60; ++i) {
        pump(30);
        const std::vector<uint32_t> got = pixelsOf(child, 720, 360);
        if (std::equal(got.begin(), got.end(), want.pixels())) return true;
    }
    return false;
}

// Square dragged up by 50 pixels, then the Up key, as messages to the child
// and as events on the model.
void drag(HWND child, const std::function<void(int)>& pump, core::view::ViewModel& model) {
    const int x = static_cast<int>(layout::knobX(2)), y = static_cast<int>(layout::knobY());
    // Posted messages wait in the queue until pump runs the loop, so they reach the child the way
    // a host's own loop delivers them. Coordinates are relative to the child's client area.
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // Pumping between the moves has them handled one by one, giving two performs as on the model.
    pump(40);
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 25));
    pump(40);
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 50));
    pump(40);
    PostMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 50));
    // The key goes straight to the child's queue and so does not depend on which window has the
    // keyboard. It acts on Square because the press before it gave that control the focus.
    PostMessageW(child, WM_KEYDOWN, VK_UP, 0);
    pump(60);
    model.pointerDown(x, y, 0, 0);
    model.pointerMove(x, y - 25, 0);
    model.pointerMove(x, y - 50, 0);
    model.pointerUp(x, y - 50, 0);
    model.key(core::view::Key::up, 0);
}

TEST(Win32Window, ClapWindowInAWin32Parent) {
    std::string problem;
    auto module = host::ClapModule::open(KRESL5_CLAP_PATH, problem);
    ASSERT_TRUE(module) << problem;
    auto instance = host::ClapInstance::create(*module, problem, true);
    ASSERT_TRUE(instance) << problem;
    const auto* gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = instance->plugin();
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    Parent parent;
    ASSERT_NE(parent.hwnd, nullptr) << "no parent window: " << GetLastError();
    // The order matters: the window is created, then given its parent, and then shown.
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_WIN32, false));
    clap_window_t w{CLAP_WINDOW_API_WIN32, {}};
    w.win32 = parent.hwnd;
    ASSERT_TRUE(gui->set_parent(p, &w));
    ASSERT_TRUE(gui->show(p));
    // Runs the host side's loop for the plug-in, including the timers it registered with the host.
    const auto pump = [&](int ms) { instance->hostRecord().gui->run(p, ms); };
    test::Recorder sink;
    core::view::ViewModel model(sink);
    ASSERT_NE(parent.child(), nullptr);
    EXPECT_TRUE(shows(parent.child(), model, pump));
    drag(parent.child(), pump, model);
    // The edits are fetched from the plug-in by a flush, then compared with the model's as one
    // list, drag and key together.
    EXPECT_EQ(instance->flushEdits(), sink.edits);
    EXPECT_TRUE(shows(parent.child(), model, pump));
    // destroy must take away both the child window and the timers registered with the host, with
    // no further turn of the loop.
    gui->destroy(p);
    EXPECT_EQ(parent.child(), nullptr);
    EXPECT_TRUE(instance->hostRecord().gui->timers.empty());
}

TEST(Win32Window, Vst3ViewInAWin32Parent) {
    using namespace kresl5::vst3;
    std::string problem;
    auto module = vst3host::Module::open(KRESL5_VST3_PATH, problem);
    ASSERT_TRUE(module) << problem;
    auto effect = vst3host::Effect::create(module->factory(), problem);
    ASSERT_TRUE(effect) << problem;
    IEditController* c = effect->controller();
    IPlugView* view = c->vtbl->createView(c, kEditorViewType);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, kPlatformTypeHWND), kResultTrue);
    vst3host::ViewFrame frame;
    view->vtbl->setFrame(view, frame.frame());
    Parent parent;
    // Unlike the CLAP window, the view needs no separate call to show it.
    ASSERT_EQ(view->vtbl->attached(view, parent.hwnd, kPlatformTypeHWND), kResultOk);
    const auto pump = [&](int ms) { frame.run(ms); };
    test::Recorder sink;
    core::view::ViewModel model(sink);
    EXPECT_TRUE(shows(parent.child(), model, pump));
    drag(parent.child(), pump, model);
    EXPECT_EQ(effect->edits(), sink.edits);
    // The child must be gone when removed() returns, while the parent still exists; otherwise
    // destroying the parent would take the child along and hide a leftover.
    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
    EXPECT_EQ(parent.child(), nullptr);
    // The frame is a local of this test, so the view lets go of it before its own last reference
    // is released.
    view->vtbl->setFrame(view, nullptr);
    vst3::release(view);
}

} // namespace
} // namespace kresl5::ui
