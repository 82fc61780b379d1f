// SPDX-License-Identifier: MIT
// A small software rasteriser into a pixel buffer: anti-aliased shapes from
// their distance fields, sampled at pixel centres, and text scaled from the
// font tables by area averaging. Only IEEE additions, multiplications,
// divisions and square roots (its own sine and cosine), and integer blending,
// so the same calls give the same pixels on every platform.
//
// Pixels are 0x00RRGGBB, rows top to bottom with no padding: the layout of a
// 24-bit X11 image and of a 32-bit top-down Windows bitmap alike.
#pragma once

#include <cstdint>
#include <vector>

#include "kresl5/ui/font.h"

namespace kresl5::ui {

// Deterministic sine and cosine (radians), the same bits everywhere.
double sine(double x);
double cosine(double x);

class Canvas {
public:
    Canvas() = default;
    Canvas(int32_t width, int32_t height) { resize(width, height); }

    void resize(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t* pixels() { return pixels_.data(); }

    // Later drawing stays inside this rectangle (pixels; the whole canvas by
    // default).
    void clip(double x, double y, double w, double h);
    void unclip();

    void clear(uint32_t colour);
    void fillRect(double x, double y, double w, double h, uint32_t colour) {
        fillRoundRect(x, y, w, h, 0.0, colour);
    }
    void fillRoundRect(double x, double y, double w, double h, double radius, uint32_t colour);
    // An outline of the given width centred on the rectangle's edge.
    void strokeRoundRect(double x, double y, double w, double h, double radius, double width,
                         uint32_t colour);
    void fillCircle(double cx, double cy, double r, uint32_t colour);
    void ring(double cx, double cy, double r, double width, uint32_t colour);
    // A line with round ends.
    void line(double x0, double y0, double x1, double y1, double width, uint32_t colour);
    // A connected line through count points (xs, ys), drawn so that joints are
    // not darker than the rest.
    void polyline(const double* xs, const double* ys, int32_t count, double width, uint32_t colour);
    // An arc with round ends, from angle `from` clockwise on the screen to
    // angle `to` (radians, counter-clockwise from the right, as in maths:
    // from > to; a sweep of at most a whole turn).
    void arc(double cx, double cy, double r, double width, double from, double to, uint32_t colour);

    // Text at size pixels per em, its baseline at y, starting at x; answers
    // the width. Characters outside printable ASCII show as '?'.
    double text(const Font& font, double size, double x, double y, const char* text,
                uint32_t colour);
    static double textWidth(const Font& font, double size, const char* text);

private:
    template <typename Distance>
    void shade(double x0, double y0, double x1, double y1, uint32_t colour, Distance distance);
    void blend(int32_t x, int32_t y, uint32_t colour, int32_t alpha);

    int32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
    int32_t clipX0_ = 0, clipY0_ = 0, clipX1_ = 0, clipY1_ = 0;
    std::vector<uint8_t> mask_; // polyline coverage, reused
};

} // namespace kresl5::ui
