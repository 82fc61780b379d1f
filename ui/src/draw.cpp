// SPDX-License-Identifier: MIT
#include "kresl5/ui/draw.h"

#include <cmath>
#include <string>

#include "kresl5/core/parameters.h"
#include "kresl5/core/presets.h"

namespace kresl5::ui {

namespace view = core::view;
namespace layout = core::view::layout;

namespace {

// Paints the whole editor from the view model onto a canvas. The drawing functions work in design
// units, which Painter turns into pixels with the zoom and margins from frameFor. draw clears the
// canvas, then paints the header, the scope, the knobs and last the open preset list, which must
// cover what lies beneath it. No state is kept between frames, but the scope narrows the canvas's
// clip and has to restore it. The size functions at the end keep windows to the design's shape.
constexpr double kPi = 3.14159265358979323846;

// The palette and type scale of the web page.
constexpr uint32_t kBackground = 0xFBFAF7;
constexpr uint32_t kInk = 0x1D1D1F;
constexpr uint32_t kMuted = 0x6E6A63;
constexpr uint32_t kInput = 0x6B7A90;
constexpr uint32_t kOutput = 0xE0662F;
constexpr uint32_t kFocus = 0x1565C0;
constexpr uint32_t kPanel = 0xF1EEE8;
constexpr uint32_t kLine = 0xDCD8CF;
constexpr uint32_t kFace = 0xFFFFFF;
constexpr uint32_t kSelection = 0xCFE0F5;
constexpr uint32_t kRefused = 0xA40000;

constexpr double kTitleSize = 24, kHeadSize = 14, kLabelSize = 13, kValueSize = 12, kSmallSize = 11;

// The knob's travel: from lower left clockwise round to lower right.
constexpr double kStart = 1.25 * kPi, kTravel = 1.5 * kPi;

// Takes the frame from the canvas's size once, so a Painter is good only until the canvas is
// resized.
class Painter {
public:
    // The canvas must not be empty: text and width divide by the zoom, which would be zero.
    Painter(Canvas& canvas) : c_(canvas), f_(frameFor(canvas.width(), canvas.height())) {}

    // X and Y place points and add the margin, while S scales lengths only. With zoom 2 and a
    // margin of 10, X(5) is 20 but S(5) is 10.
    double X(double x) const { return f_.x + x * f_.zoom; }
    double Y(double y) const { return f_.y + y * f_.zoom; }
    double S(double v) const { return v * f_.zoom; }

    void box(const view::Rect& r, double radius, uint32_t colour) {
        c_.fillRoundRect(X(r.x), Y(r.y), S(r.w), S(r.h), S(radius), colour);
    }
    void outline(const view::Rect& r, double radius, double width, uint32_t colour) {
        c_.strokeRoundRect(X(r.x), Y(r.y), S(r.w), S(r.h), S(radius), S(width), colour);
    }
    void line(double x0, double y0, double x1, double y1, double width, uint32_t colour) {
        c_.line(X(x0), Y(y0), X(x1), Y(y1), S(width), colour);
    }
    // Measures at the size really drawn, then divides the zoom out again so that callers can add
    // the result to design positions.
    double width(const Font& font, double size, const std::string& text) const {
        return Canvas::textWidth(font, S(size), text.c_str()) / f_.zoom;
    }
    // Text at a design position (the baseline's left end); answers its width
    // in units.
    double text(const Font& font, double size, double x, double y, const std::string& text,
                uint32_t colour) {
        return c_.text(font, S(size), X(x), Y(y), text.c_str(), colour) / f_.zoom;
    }
    void centred(const Font& font, double size, const view::Rect& r, double baseline,
                 const std::string& t, uint32_t colour) {
        // Text 40 wide in a box of 100 starts 30 in; text wider than the box sticks out equally on
        // both sides.
        text(font, size, r.x + (r.w - width(font, size, t)) / 2, baseline, t, colour);
    }

    // For shapes Painter does not wrap. The canvas takes pixels, so callers must pass everything
    // through X, Y and S themselves.
    Canvas& canvas() { return c_; }

private:
    Canvas& c_;
    Frame f_;
};

void chevron(Painter& p, const view::Rect& r, bool right) {
    // The sign of d decides which way the tip points: both strokes meet at cx + d, to the right
    // for 3 and to the left for -3.
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2, d = right ? 3.0 : -3.0;
    p.line(cx - d, cy - 6, cx + d, cy, 2.0, kInk);
    p.line(cx + d, cy, cx - d, cy + 6, 2.0, kInk);
}

void header(Painter& p, const view::ViewModel& m) {
    const view::Rect title = layout::title();
    const double w =
        p.text(fonts::kBold, kTitleSize, title.x, title.y + 30, core::kPluginName, kInk);
    // Starts 12 units after the measured end of the name, so it follows a name of any length.
    p.text(fonts::kSans, kSmallSize, title.x + w + 12, title.y + 30, "grit and lo-fi colour",
           kMuted);

    const view::Rect name = layout::presetName();
    const view::Rect prev = layout::presetPrevious(), next = layout::presetNext();
    p.box(prev, 6, kPanel);
    p.box(next, 6, kPanel);
    chevron(p, prev, false);
    chevron(p, next, true);
    p.box(name, 6, kFace);
    p.outline(name, 6, 1, m.presetListOpen() ? kFocus : kLine);
    const int32_t preset = m.preset();
    // A negative preset stands for values that match no preset, and must not be used as an index
    // into the table.
    p.centred(fonts::kSans, kHeadSize, name, name.y + 19,
              preset >= 0 ? core::kFactoryPresets[preset].name : "Custom",
              preset >= 0 ? kInk : kMuted);
}

void scope(Painter& p, const view::ViewModel& m) {
    const view::Rect r = layout::scope();
    p.box(r, 8, kPanel);
    const double mid = r.y + r.h / 2, reach = r.h / 2 - 10;
    // Returns before the clip is narrowed, so there is nothing to restore on this path.
    if (!m.historyShown()) {
        p.centred(fonts::kSans, kLabelSize, r, mid + 4,
                  "This format gives the window no samples to picture", kMuted);
        return;
    }
    p.line(r.x + 8, mid, r.x + r.w - 8, mid, 1, kLine);
    Canvas& c = p.canvas();
    // Keeps the thick, antialiased traces inside the panel.
    c.clip(p.X(r.x), p.Y(r.y), p.S(r.w), p.S(r.h));
    double xs[view::kHistoryFrames], ys[view::kHistoryFrames];
    // n points have n - 1 gaps between them; the 16 is the margin of 8 on either side.
    const double step = (r.w - 16) / (view::kHistoryFrames - 1);
    const auto trace = [&](const float* samples, double width, uint32_t colour) {
        for (uint32_t i = 0; i < view::kHistoryFrames; ++i) {
            double s = samples[i];
            // Only a NaN differs from itself, and it is drawn as silence. The limit of 1.1 lets
            // overshoot show without running far: in a panel 120 high the reach is 50, so the
            // trace stops 55 from the middle.
            s = s != s ? 0.0 : s < -1.1 ? -1.1 : s > 1.1 ? 1.1 : s;
            xs[i] = p.X(r.x + 8 + step * i);
            ys[i] = p.Y(mid - s * reach);
        }
        c.polyline(xs, ys, view::kHistoryFrames, p.S(width), colour);
    };
    // The input goes first so that the output, the thicker of the two, lies over it.
    trace(m.historyIn(), 1.5, kInput);
    trace(m.historyOut(), 2.0, kOutput);
    // Without this the labels, knobs and list painted afterwards would be cut to the scope's
    // panel.
    c.unclip();
    const double w = p.text(fonts::kSans, kSmallSize, r.x + 12, r.y + 18, "input", kInput);
    p.text(fonts::kSans, kSmallSize, r.x + 24 + w, r.y + 18, "output", kOutput);
}

void knob(Painter& p, const view::ViewModel& m, int32_t i) {
    const bool focused = m.focus() == i;
    const double cx = layout::knobX(i), cy = layout::knobY(), r = layout::knobRadius();
    p.centred(fonts::kBold, kLabelSize, layout::name(i), layout::name(i).y + 17,
              core::kParameterTable[i].name, focused ? kFocus : kInk);

    Canvas& c = p.canvas();
    // Value 0 gives 1.25 pi, lower left; 0.5 gives 0.5 pi, straight up; 1 gives -0.25 pi, lower
    // right.
    const double to = kStart - kTravel * m.value(i);
    // The grey track spans the full travel and is drawn first; the coloured part then covers it up
    // to the value.
    c.arc(p.X(cx), p.Y(cy), p.S(r), p.S(6), kStart, kStart - kTravel, kLine);
    if (m.value(i) > 0.0f) c.arc(p.X(cx), p.Y(cy), p.S(r), p.S(6), kStart, to, kOutput);
    c.fillCircle(p.X(cx), p.Y(cy), p.S(20), m.dragging() == i ? kPanel : kFace);
    c.ring(p.X(cx), p.Y(cy), p.S(20), p.S(1), kLine);
    // The sine is negated because y grows downwards; at value 0.5 this is (0, -1), a pointer
    // straight up.
    const double dx = cosine(to), dy = -sine(to);
    p.line(cx + dx * 7, cy + dy * 7, cx + dx * 16, cy + dy * 16, 3, kInk);
    if (focused) c.ring(p.X(cx), p.Y(cy), p.S(r + 8), p.S(2), kFocus);

    const view::Rect box = layout::valueBox(i);
    const double baseline = box.y + 17;
    if (focused && m.entering()) {
        p.box(box, 5, kFace);
        p.outline(box, 5, 1.5, m.entryRefused() ? kRefused : kFocus);
        const double w = p.width(fonts::kSans, kValueSize, m.entry());
        // Measured on each frame, so the text stays centred while it is being typed.
        const double x = box.x + (box.w - w) / 2;
        // A wholly selected entry gets a highlight, painted before the text so as to lie behind
        // it; otherwise a caret follows the last character. An empty selected entry shows neither.
        if (m.entryWhole() && !m.entry().empty())
            p.box({static_cast<float>(x - 2), box.y + 4, static_cast<float>(w + 4), box.h - 8}, 2,
                  kSelection);
        p.text(fonts::kSans, kValueSize, x, baseline, m.entry(),
               m.entryRefused() ? kRefused : kInk);
        if (!m.entryWhole()) p.line(x + w + 1.5, box.y + 5, x + w + 1.5, box.y + 21, 1, kInk);
    } else {
        p.centred(fonts::kSans, kValueSize, box, baseline, m.text(i), focused ? kFocus : kInk);
    }
}

void presetList(Painter& p, const view::ViewModel& m) {
    const auto count = static_cast<int32_t>(core::kFactoryPresetCount);
    const view::Rect first = layout::presetItem(0);
    // Takes the rows to lie directly below one another, each as high as the first; a gap in the
    // layout would leave the last rows outside the box.
    const view::Rect all{first.x, first.y, first.w, first.h * count};
    p.box({all.x + 1, all.y + 2, all.w, all.h}, 6, kLine); // a shadow
    p.box(all, 6, kFace);
    p.outline(all, 6, 1, kLine);
    for (int32_t i = 0; i < count; ++i) {
        const view::Rect row = layout::presetItem(i);
        // A negative preset matches no row, so nothing is marked for custom values.
        if (i == m.preset()) p.box({row.x + 3, row.y + 2, row.w - 6, row.h - 4}, 4, kPanel);
        p.text(fonts::kSans, kLabelSize, row.x + 12, row.y + 17, core::kFactoryPresets[i].name,
               i == m.preset() ? kFocus : kInk);
    }
}

} // namespace

// Rounds to the nearest whole pixel, halves upwards.
uint32_t scaledWidth(double scale) {
    return static_cast<uint32_t>(std::floor(view::kDesignWidth * scale + 0.5));
}
uint32_t scaledHeight(double scale) {
    return static_cast<uint32_t>(std::floor(view::kDesignHeight * scale + 0.5));
}

// Answers the largest 2:1 size inside the one given, within the limits of scale 0.5 to 8. If the
// limits allow, 1000 by 400 becomes 800 by 400.
void fitSize(uint32_t& width, uint32_t& height) {
    const uint32_t minW = scaledWidth(0.5), maxW = scaledWidth(8.0);
    uint32_t w = width;
    if (height * 2 < w) w = height * 2; // the largest of the shape inside the size
    // The minimum wins over fitting, so a very small request comes back larger than it was.
    if (w < minW) w = minW;
    if (w > maxW) w = maxW;
    // An even width makes the height exactly half of it: 801 becomes 800 by 400.
    width = w - w % 2;
    height = width / 2;
}

// The smaller ratio lets the whole design fit, and the space left is split into equal margins. A
// canvas twice as wide and three times as high as the design gets zoom 2 and half a design height
// above and below.
Frame frameFor(int32_t width, int32_t height) {
    const double zx = width / static_cast<double>(view::kDesignWidth);
    const double zy = height / static_cast<double>(view::kDesignHeight);
    const double zoom = zx < zy ? zx : zy;
    return {zoom, (width - view::kDesignWidth * zoom) / 2,
            (height - view::kDesignHeight * zoom) / 2};
}

void draw(const view::ViewModel& model, Canvas& canvas) {
    canvas.unclip();
    canvas.clear(kBackground);
    // An empty canvas would give a zoom of zero.
    if (canvas.width() <= 0 || canvas.height() <= 0) return;
    Painter p(canvas);
    header(p, model);
    scope(p, model);
    for (int32_t i = 0; i < kParameterCount; ++i) knob(p, model, i);
    if (model.presetListOpen()) presetList(p, model);
}

} // namespace kresl5::ui
