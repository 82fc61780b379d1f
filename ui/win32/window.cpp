// SPDX-License-Identifier: MIT
// The Windows window: a child of the host's HWND, drawn with StretchDIBits
// from the canvas (a top-down 32-bit bitmap), its messages delivered by the
// host's own message loop (there is none here). Its window class is
// registered per window under a name made of this module's and the window's
// addresses, so two builds or copies of the plug-in loaded at once never
// share one; it is unregistered when the window goes.
#include <cwchar>

#include <windows.h>
#include <windowsx.h>

#include "kresl5/ui/platform.h"

namespace kresl5::ui {

namespace {

namespace view = core::view;

// Puts a child window into the host's and turns its messages into WindowEvents calls. create
// checks the parent and calls open, which registers the class and creates the window with the
// object's address as parameter; proc stores that address in the window's user data and finds the
// object through it for later messages. Painting runs the other way: exposed asks the editor to
// draw, and the editor hands its canvas back through present.
uint32_t mouseModifiers(WPARAM w) {
    return ((w & MK_SHIFT) ? view::kShift : 0u) | ((w & MK_CONTROL) ? view::kControl : 0u);
}
// Key messages carry no modifier flags as mouse messages do, so the key state is asked for; a
// negative value means the key is down.
uint32_t keyModifiers() {
    return (GetKeyState(VK_SHIFT) < 0 ? view::kShift : 0u) |
           (GetKeyState(VK_CONTROL) < 0 ? view::kControl : 0u);
}

class Win32Window final : public PlatformWindow {
public:
    Win32Window(HWND parent, WindowEvents& events) : parent_(parent), events_(events) {}
    ~Win32Window() override {
        // The host may already have destroyed its window and this child with it, hence the check.
        // The class goes second, as Windows refuses to unregister one that still has a window.
        if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        if (registered_) UnregisterClassW(className_, module_);
    }

    bool open(uint32_t width, uint32_t height) {
        // Looks up the module that holds proc, which is the plug-in and not the host's program.
        // The reference count is left unchanged, so there is nothing to free later.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(&Win32Window::proc), &module_))
            return false;
        // The size is given in characters, not bytes. With two addresses of 16 digits the name is
        // 13 + 16 + 1 + 16 = 46 characters, which fits the 64.
        std::swprintf(className_, sizeof className_ / sizeof className_[0], L"Kresl5Window-%p-%p",
                      static_cast<void*>(module_), static_cast<void*>(this));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32Window::proc;
        wc.hInstance = module_;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = className_;
        if (!RegisterClassExW(&wc)) return false;
        // Set before the window is created, so the destructor unregisters the class even if
        // creation fails.
        registered_ = true;
        // No WS_VISIBLE among the styles, so the window stays hidden until show.
        hwnd_ = CreateWindowExW(0, className_, L"Kresl5", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                static_cast<int>(width), static_cast<int>(height), parent_, nullptr,
                                module_, this);
        return hwnd_ != nullptr;
    }

    int fd() const override { return -1; }
    uintptr_t handle() const override { return reinterpret_cast<uintptr_t>(hwnd_); }
    void dispatch() override {}
    void show(bool visible) override { ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }
    void resize(uint32_t width, uint32_t height) override {
        // The flags make Windows ignore the zero position and the null order: only the size
        // changes, and the focus stays where it is.
        SetWindowPos(hwnd_, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    void present(const Canvas& canvas) override {
        // Takes its own device context, so it can paint at any time and not only during WM_PAINT.
        if (HDC dc = GetDC(hwnd_)) {
            blit(dc, canvas);
            ReleaseDC(hwnd_, dc);
        }
    }
    // The DPI of the host's window, where Windows tells it (Windows 10 and
    // later), over the 96 of scale 1.
    double scale() const override {
        using DpiForWindow = UINT(WINAPI*)(HWND);
        // Looked up while running, because linking to the function directly would keep the plug-in
        // from loading where Windows lacks it. A DPI of 144 gives 1.5; no function or no answer
        // gives 1.
        HMODULE user = GetModuleHandleW(L"user32.dll");
        const auto dpi = user ? reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
                                    GetProcAddress(user, "GetDpiForWindow")))
                              : nullptr;
        const UINT d = dpi ? dpi(parent_) : 0;
        return d ? d / 96.0 : 1.0;
    }
    bool startTimer(uint32_t ms, void (*tick)(void*), void* context) override {
        // Stored before the timer starts, so the first WM_TIMER finds them. With no callback given
        // to SetTimer the ticks arrive in proc, and they end with the window.
        tick_ = tick;
        tickContext_ = context;
        return SetTimer(hwnd_, 1, ms, nullptr) != 0;
    }

private:
    static void blit(HDC dc, const Canvas& c) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = c.width();
        bi.bmiHeader.biHeight = -c.height(); // top-down rows
        bi.bmiHeader.biPlanes = 1;
        // At 32 bits each row is a multiple of four bytes, as a DIB requires, so the canvas needs
        // no padding; BI_RGB reads its pixels as 0x00RRGGBB.
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(dc, 0, 0, c.width(), c.height(), 0, 0, c.width(), c.height(), c.pixels(), &bi,
                      DIB_RGB_COLORS, SRCCOPY);
    }

    static bool key(WindowEvents& e, WPARAM vk) {
        using view::Key;
        Key k;
        switch (vk) {
        case VK_LEFT: k = Key::left; break;
        case VK_RIGHT: k = Key::right; break;
        case VK_UP: k = Key::up; break;
        case VK_DOWN: k = Key::down; break;
        case VK_PRIOR: k = Key::pageUp; break;
        case VK_NEXT: k = Key::pageDown; break;
        case VK_HOME: k = Key::home; break;
        case VK_END: k = Key::end; break;
        case VK_TAB: k = Key::tab; break;
        case VK_RETURN: k = Key::enter; break;
        case VK_ESCAPE: k = Key::escape; break;
        case VK_BACK: k = Key::backspace; break;
        case VK_DELETE: k = Key::del; break;
        // Tells proc the key was not used, so it goes on to the default handling; printable ones
        // come back as WM_CHAR.
        default: return false;
        }
        e.key(k, keyModifiers(), 0);
        return true;
    }

    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        // This message brings the creation parameter. Until it is stored the lookup below gives
        // null and messages take the default path.
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(
                hwnd, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, message, w, l);
        WindowEvents& e = self->events_;
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Marks the window as painted even if the editor draws nothing; without it Windows
            // would go on sending WM_PAINT.
            BeginPaint(hwnd, &ps);
            e.exposed();
            EndPaint(hwnd, &ps);
            return 0;
        }
        // Claims the background is erased, which avoids a flash before the canvas covers it all.
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            // Keeps moves and the release coming here when a drag leaves the window.
            SetCapture(hwnd);
            // The message time is a signed 32-bit number; going through uint32_t stops a negative
            // one from widening into a huge 64-bit time.
            e.pointerDown(GET_X_LPARAM(l), GET_Y_LPARAM(l), mouseModifiers(w),
                          static_cast<uint32_t>(GetMessageTime()));
            return 0;
        case WM_MOUSEMOVE:
            e.pointerMove(GET_X_LPARAM(l), GET_Y_LPARAM(l), mouseModifiers(w));
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            e.pointerUp(GET_X_LPARAM(l), GET_Y_LPARAM(l), mouseModifiers(w));
            return 0;
        case WM_MOUSEWHEEL: {
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // Wheel messages give screen positions, unlike the other mouse messages here.
            ScreenToClient(hwnd, &p);
            // Gives fractions for fine wheels: a delta of 60 is half a notch of 120.
            e.wheel(p.x, p.y, GET_WHEEL_DELTA_WPARAM(w) / static_cast<double>(WHEEL_DELTA),
                    mouseModifiers(GET_KEYSTATE_WPARAM(w)));
            return 0;
        }
        case WM_KEYDOWN:
            if (key(e, w)) return 0;
            break;
        case WM_CHAR:
            // Enter, Tab, Escape and Backspace also arrive here as control characters; WM_KEYDOWN
            // has already reported them, so letting them through would count them twice.
            if (w >= 0x20 && w < 0x7f)
                e.key(view::Key::character, keyModifiers(), static_cast<char>(w));
            return 0;
        case WM_GETDLGCODE:
            // In a host that uses dialog handling, Tab, arrows, Enter and Escape would otherwise
            // be taken for moving between controls.
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
        case WM_KILLFOCUS: e.focusLost(); return 0;
        case WM_TIMER:
            if (self->tick_) self->tick_(self->tickContext_);
            return 0;
        // Whatever arrives after this takes the default path, so proc no longer touches the object
        // or its events.
        case WM_DESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
        default: break;
        }
        return DefWindowProcW(hwnd, message, w, l);
    }

    HWND parent_;
    WindowEvents& events_;
    HWND hwnd_ = nullptr;
    HMODULE module_ = nullptr;
    // Kept for the object's life because unregistering the class needs the same name.
    wchar_t className_[64] = {};
    bool registered_ = false;
    void (*tick_)(void*) = nullptr;
    void* tickContext_ = nullptr;
};

} // namespace

std::unique_ptr<PlatformWindow> PlatformWindow::create(uintptr_t parent, uint32_t width,
                                                       uint32_t height, WindowEvents& events) {
    HWND p = reinterpret_cast<HWND>(parent);
    if (!p || !IsWindow(p)) return nullptr;
    auto window = std::make_unique<Win32Window>(p, events);
    // On failure the destructor undoes whatever part of open had succeeded.
    if (!window->open(width, height)) return nullptr;
    return window;
}

} // namespace kresl5::ui
