// SPDX-License-Identifier: MIT
// The X11 window: an XCB connection of its own (no state shared with the
// host or other editors, and no process-wide error handler: errors, such as
// BadWindow once a host has destroyed its window first, arrive as events and
// are dropped), one child window with XEmbed's _XEMBED_INFO saying "mapped",
// and the canvas put in bands that fit the server's request size.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

#include "kresl5/ui/platform.h"

namespace kresl5::ui {

namespace {

namespace view = core::view;

// Waits for the server's answer, a full round trip. The 0 lets the server create an atom it does
// not know yet. A null reply becomes XCB_ATOM_NONE, and freeing null is harmless.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

// Shift and Control are carried over; lock, button and other modifier bits in the state are
// dropped.
uint32_t modifiersOf(uint16_t state) {
    return ((state & XCB_MOD_MASK_SHIFT) ? view::kShift : 0u) |
           ((state & XCB_MOD_MASK_CONTROL) ? view::kControl : 0u);
}

class X11Window final : public PlatformWindow {
public:
    // Takes over the connection, which the destructor closes even if open failed. The events
    // object is held by reference and must outlive the window.
    X11Window(xcb_connection_t* c, WindowEvents& events) : c_(c), events_(events) {}
    // Works on a half-opened window: both ids are 0 until open generates them. The flush sends the
    // queued requests before the connection closes.
    ~X11Window() override {
        if (window_) xcb_destroy_window(c_, window_);
        if (gc_) xcb_free_gc(c_, gc_);
        xcb_flush(c_);
        xcb_disconnect(c_);
    }

    // Screen and pixel format are checked before anything is created, so a refusal leaves nothing
    // on the server. After false the caller drops the object.
    bool open(xcb_window_t parent, int screenNumber, uint32_t width, uint32_t height) {
        if (xcb_connection_has_error(c_)) return false;
        const xcb_setup_t* setup = xcb_get_setup(c_);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        // Roots are stored in screen order, so this steps to the wanted one. A number past the
        // last screen ends with rem at 0 and open fails.
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return false;
        const xcb_screen_t* screen = it.data;
        // Pixels go as 32-bit words, 0x00RRGGBB, in the server's byte order.
        bool words = false;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
             xcb_format_next(&f))
            if (f.data->depth == 24 && f.data->bits_per_pixel == 32) words = true;
        // Finds this machine's byte order: the value 1 is stored as 01 00 on a little-endian
        // machine, so its first byte is 1, and as 00 01 on a big-endian one.
        const uint16_t probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        const bool lsb = first == 1;
        // present sends canvas words unconverted, so another depth, pixel size or byte order is
        // refused.
        if (screen->root_depth != 24 || !words ||
            (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != lsb)
            return false;

        width_ = width;
        height_ = height;
        window_ = xcb_generate_id(c_);
        // The values must follow the order of the mask bits: background, border, events, colormap.
        // Border and colormap are given explicitly because inheriting them fails when the parent
        // has another depth or visual.
        const uint32_t values[] = {
            0xFBFAF7, 0,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS |
                XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
            screen->default_colormap};
        xcb_create_window(
            c_, 24, window_, parent, 0, 0, static_cast<uint16_t>(width),
            static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
        // XEmbed: version 0, mapped; toolkits' embedders wait for this.
        const xcb_atom_t info = atom(c_, "_XEMBED_INFO");
        const uint32_t embed[2] = {0, 1};
        if (info != XCB_ATOM_NONE)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, info, info, 32, 2, embed);
        // The context takes its root and depth from the window, so the window has to be created
        // first.
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, window_, 0, nullptr);
        loadKeys(setup);
        // The server counts request length in 4-byte units: 65535 units make 262140 bytes.
        maxRequest_ = xcb_get_maximum_request_length(c_) * 4u;
        xcb_flush(c_);
        // This reports a broken connection, not a rejected request; a bad parent id arrives later
        // as an error event.
        return !xcb_connection_has_error(c_);
    }

    int fd() const override { return xcb_get_file_descriptor(c_); }
    uintptr_t handle() const override { return window_; }

    // Drains the queue without blocking. Each event is freed once handled, so handlers must not
    // keep references to it, and a callback must not destroy this window, because the loop goes on
    // using the connection.
    void dispatch() override {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            handle(*e);
            std::free(e);
        }
    }

    void show(bool visible) override {
        if (visible)
            xcb_map_window(c_, window_);
        else
            xcb_unmap_window(c_, window_);
        xcb_flush(c_);
    }

    // Requests the new size and draws nothing itself; new content comes through present.
    void resize(uint32_t width, uint32_t height) override {
        width_ = width;
        height_ = height;
        const uint32_t size[2] = {width, height};
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(c_);
    }

    void present(const Canvas& canvas) override {
        const auto w = static_cast<uint32_t>(canvas.width());
        const auto h = static_cast<uint32_t>(canvas.height());
        if (!w || !h || xcb_connection_has_error(c_)) return;
        const uint32_t stride = w * 4;
        // The 64 bytes leave room for the request header. With 262140 bytes and a width of 1000,
        // the stride is 4000 and a band holds 65 rows; a height of 600 gives nine such bands and a
        // last one of 15. The minimum of 1 keeps the loop advancing.
        uint32_t rows = maxRequest_ > 64 + stride ? (maxRequest_ - 64) / stride : 1;
        if (rows > h) rows = h;
        for (uint32_t y = 0; y < h; y += rows) {
            const uint32_t n = y + rows <= h ? rows : h - y;
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(w),
                          static_cast<uint16_t>(n), 0, static_cast<int16_t>(y), 0, 24, n * stride,
                          reinterpret_cast<const uint8_t*>(canvas.pixels() + size_t{y} * w));
        }
        xcb_flush(c_);
    }

private:
    // Fetches the keyboard table once, during open. Without a reply perKey_ stays 0 and keysym
    // answers 0 for every key.
    void loadKeys(const xcb_setup_t* setup) {
        minKey_ = setup->min_keycode;
        const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr);
        if (!reply) return;
        perKey_ = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        // The symbols lie inside the reply, so they are copied before it is freed.
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    // The table holds perKey_ symbols for each key code, plain first, shifted second. With minKey_
    // 8 and perKey_ 7, code 38 starts at 30 * 7 = 210, and its shifted symbol is at 211. Codes
    // outside the table give 0.
    uint32_t keysym(uint8_t code, bool shift) const {
        if (perKey_ == 0 || code < minKey_) return 0;
        const size_t at = size_t{static_cast<uint8_t>(code - minKey_)} * perKey_;
        if (at + perKey_ > keysyms_.size()) return 0;
        const uint32_t plain = keysyms_[at];
        // A key with no second symbol, stored as 0, keeps its plain one under Shift.
        const uint32_t shifted = perKey_ > 1 && keysyms_[at + 1] ? keysyms_[at + 1] : plain;
        return shift ? shifted : plain;
    }

    // Named keys are passed with character 0, text as Key::character. Symbols matching no case or
    // range, including keysym's 0, are dropped.
    void key(uint32_t sym, uint32_t mods) {
        using view::Key;
        switch (sym) {
        case 0xff51: events_.key(Key::left, mods, 0); return;
        case 0xff52: events_.key(Key::up, mods, 0); return;
        case 0xff53: events_.key(Key::right, mods, 0); return;
        case 0xff54: events_.key(Key::down, mods, 0); return;
        case 0xff55: events_.key(Key::pageUp, mods, 0); return;
        case 0xff56: events_.key(Key::pageDown, mods, 0); return;
        case 0xff50: events_.key(Key::home, mods, 0); return;
        case 0xff57: events_.key(Key::end, mods, 0); return;
        case 0xff09: events_.key(Key::tab, mods, 0); return;
        // Shift is added so that this symbol looks the same to the receiver as Tab with Shift
        // held.
        case 0xfe20: events_.key(Key::tab, mods | view::kShift, 0); return; // ISO_Left_Tab
        case 0xff0d:
        case 0xff8d: events_.key(Key::enter, mods, 0); return;
        case 0xff1b: events_.key(Key::escape, mods, 0); return;
        case 0xff08: events_.key(Key::backspace, mods, 0); return;
        case 0xffff: events_.key(Key::del, mods, 0); return;
        case 0xffab: events_.key(Key::character, mods, '+'); return;
        case 0xffad: events_.key(Key::character, mods, '-'); return;
        case 0xffae: events_.key(Key::character, mods, '.'); return;
        default: break;
        }
        // Keypad digits become plain digits: 0xffb5 gives '5'.
        if (sym >= 0xffb0 && sym <= 0xffb9)
            events_.key(Key::character, mods, static_cast<char>('0' + (sym - 0xffb0)));
        else if (sym >= 0x20 && sym <= 0x7e)
            events_.key(Key::character, mods, static_cast<char>(sym));
    }

    void handle(const xcb_generic_event_t& e) {
        // The mask removes the top bit, which marks events sent by another client, so they are
        // handled like the server's own.
        switch (e.response_type & 0x7f) {
        case 0: break; // an error: the host's window may be gone already
        case XCB_EXPOSE:
            // count tells how many expose events still follow, so a burst leads to one repaint, at
            // its last event.
            if (reinterpret_cast<const xcb_expose_event_t&>(e).count == 0) events_.exposed();
            break;
        case XCB_BUTTON_PRESS: {
            const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(e);
            const uint32_t mods = modifiersOf(b.state);
            if (b.detail == 1) {
                // Takes the keyboard focus on a click so that key presses arrive here. Using the
                // event's time lets the server ignore the request if focus has changed more
                // recently.
                xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window_, b.time);
                xcb_flush(c_);
                events_.pointerDown(b.event_x, b.event_y, mods, b.time);
            } else if (b.detail == 4 || b.detail == 5) {
                events_.wheel(b.event_x, b.event_y, b.detail == 4 ? 1.0 : -1.0, mods);
            }
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto& b = reinterpret_cast<const xcb_button_release_event_t&>(e);
            if (b.detail == 1) events_.pointerUp(b.event_x, b.event_y, modifiersOf(b.state));
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& m = reinterpret_cast<const xcb_motion_notify_event_t&>(e);
            events_.pointerMove(m.event_x, m.event_y, modifiersOf(m.state));
            break;
        }
        case XCB_KEY_PRESS: {
            const auto& k = reinterpret_cast<const xcb_key_press_event_t&>(e);
            // Shift counts twice: it selects the symbol and stays in the modifiers, so Shift with
            // the a key gives 'A' plus kShift.
            key(keysym(k.detail, (k.state & XCB_MOD_MASK_SHIFT) != 0), modifiersOf(k.state));
            break;
        }
        case XCB_FOCUS_OUT: events_.focusLost(); break;
        default: break;
        }
    }

    xcb_connection_t* c_;
    WindowEvents& events_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    uint32_t width_ = 0, height_ = 0;
    uint32_t maxRequest_ = 0; // bytes
    uint8_t minKey_ = 0;
    uint8_t perKey_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
};

} // namespace

// Gives null for a zero parent, a failed connection or a screen that open refuses.
std::unique_ptr<PlatformWindow> PlatformWindow::create(uintptr_t parent, uint32_t width,
                                                       uint32_t height, WindowEvents& events) {
    if (!parent) return nullptr;
    int screen = 0;
    // A null name means the display from the environment, and screen receives its default screen
    // number. A failed connection is normally a non-null object in an error state, which open
    // checks first.
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (!c) return nullptr;
    auto window = std::make_unique<X11Window>(c, events); // disconnects when it goes
    if (!window->open(static_cast<xcb_window_t>(parent), screen, width, height)) return nullptr;
    return window;
}

} // namespace kresl5::ui
