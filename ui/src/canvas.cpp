// SPDX-License-Identifier: MIT
#include "kresl5/ui/canvas.h"

#include <cmath>

namespace kresl5::ui {

namespace {

// Draws antialiased shapes and text into an array of 32-bit pixels. Most shapes hand shade a
// bounding box and a signed distance function; it turns the distance at each pixel centre into a
// weight and passes that to blend. A polyline gathers its weights in mask_ before blending, and
// text works its weights out from glyph bitmaps. These loops are clamped to the clip box, which
// stays inside the canvas, and blend relies on that because it indexes the pixels without a bounds
// check.
constexpr double kPi = 3.14159265358979323846;

double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
double maxd(double a, double b) { return a > b ? a : b; }
double mind(double a, double b) { return a < b ? a : b; }
double length(double x, double y) { return std::sqrt(x * x + y * y); }

// The coverage of a pixel whose centre lies d pixels outside a shape's edge
// (inside: negative), as a blend weight 0 to 255.
int32_t alphaOf(double d) {
    // The ramp is one pixel wide and centred on the edge: d = -0.5 or less gives 255, d = 0 gives
    // 128, d = 0.5 or more gives 0.
    const double c = clampd(0.5 - d, 0.0, 1.0);
    return static_cast<int32_t>(c * 255.0 + 0.5);
}

// The signed distance from (px, py) to a rectangle with rounded corners.
double roundRectDistance(double px, double py, double cx, double cy, double hw, double hh,
                         double r) {
    // The absolute values fold the plane into one quadrant, and q is then measured from the centre
    // of the corner's arc. With half sizes of 10, r = 4 and a point 9 across and 10 down from the
    // centre, q is (3, 4), its length 5, and the result 1 outside.
    const double qx = std::fabs(px - cx) - (hw - r);
    const double qy = std::fabs(py - cy) - (hh - r);
    // The first term counts beyond the arc centres on either axis; the second is non-zero only
    // when both parts of q are negative, deep inside the shape.
    return length(maxd(qx, 0.0), maxd(qy, 0.0)) + mind(maxd(qx, qy), 0.0) - r;
}

// Projects the point onto the segment and clamps the position to its ends, so past an end the
// distance is to that end point. This is what gives lines their round caps.
double segmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double ax = px - x0, ay = py - y0, bx = x1 - x0, by = y1 - y0;
    const double bb = bx * bx + by * by;
    // A segment of zero length has no direction to divide by; h = 0 measures to its single point,
    // so it draws as a dot.
    const double h = bb > 0.0 ? clampd((ax * bx + ay * by) / bb, 0.0, 1.0) : 0.0;
    return length(ax - bx * h, ay - by * h);
}

} // namespace

// Taylor series on [-pi/2, pi/2] after reducing by whole turns and
// reflecting: only exact-rounded operations, so every platform agrees.
double sine(double x) {
    const double turn = 2.0 * kPi;
    // Subtracts the nearest whole number of turns: 3pi/2 is 0.75 of a turn, floor(1.25) is 1, and
    // x becomes -pi/2.
    x = x - turn * std::floor(x / turn + 0.5); // now in [-pi, pi]
    // The sine of pi - x equals that of x, so 3pi/4 becomes pi/4. Without this step the fixed
    // number of terms would have to serve larger x, where they shrink more slowly.
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    const double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n <= 11; ++n) {
        // Each term is made from the one before: n = 1 gives -x^3/6, n = 2 gives x^5/120. At pi/2
        // the first term left out is already below what a double can resolve beside the sum.
        term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double cosine(double x) { return sine(x + kPi / 2); }

// Negative sizes become zero, so the product below cannot wrap to a huge count. The old picture
// and the old clip are both lost, and the caller has to draw again.
void Canvas::resize(int32_t width, int32_t height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    unclip();
}

// Rounds outwards so that partly covered border pixels stay drawable: x = 2.3 with w = 4 keeps
// columns 2 to 6. The new box replaces the previous one; the two are not intersected.
void Canvas::clip(double x, double y, double w, double h) {
    clipX0_ = static_cast<int32_t>(clampd(std::floor(x), 0, width_));
    clipY0_ = static_cast<int32_t>(clampd(std::floor(y), 0, height_));
    clipX1_ = static_cast<int32_t>(clampd(std::ceil(x + w), 0, width_));
    clipY1_ = static_cast<int32_t>(clampd(std::ceil(y + h), 0, height_));
}

void Canvas::unclip() {
    clipX0_ = clipY0_ = 0;
    clipX1_ = width_;
    clipY1_ = height_;
}

void Canvas::clear(uint32_t colour) {
    // Fills the whole canvas whatever the clip is, and keeps the top byte of every pixel zero, as
    // blend does.
    for (uint32_t& p : pixels_) p = colour & 0xFFFFFFu;
}

void Canvas::blend(int32_t x, int32_t y, uint32_t colour, int32_t alpha) {
    if (alpha <= 0) return;
    uint32_t& p = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + x];
    if (alpha >= 255) {
        p = colour & 0xFFFFFFu;
        return;
    }
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t d = static_cast<int32_t>((p >> shift) & 0xFF);
        const int32_t s = static_cast<int32_t>((colour >> shift) & 0xFF);
        // Integer division truncates towards zero, so 127 is added in the direction of the change
        // to round it to nearest. From 0 to 10 at alpha 13 gives (130 + 127) / 255 = 1, and from
        // 10 to 0 gives 9. The result stays between d and s, so it cannot spill into the next
        // channel.
        const int32_t v = d + ((s - d) * alpha + (s >= d ? 127 : -127)) / 255;
        out |= static_cast<uint32_t>(v) << shift;
    }
    p = out;
}

// Grows the box by a pixel on each side to take in the soft edge, then clamps it to the clip
// before converting to integers. A box wholly outside the clip collapses to an empty loop. The
// distance is taken at pixel centres, hence the halves added.
template <typename Distance>
void Canvas::shade(double x0, double y0, double x1, double y1, uint32_t colour, Distance distance) {
    const int32_t ix0 = static_cast<int32_t>(clampd(std::floor(x0 - 1), clipX0_, clipX1_));
    const int32_t iy0 = static_cast<int32_t>(clampd(std::floor(y0 - 1), clipY0_, clipY1_));
    const int32_t ix1 = static_cast<int32_t>(clampd(std::ceil(x1 + 1), clipX0_, clipX1_));
    const int32_t iy1 = static_cast<int32_t>(clampd(std::ceil(y1 + 1), clipY0_, clipY1_));
    for (int32_t y = iy0; y < iy1; ++y)
        for (int32_t x = ix0; x < ix1; ++x)
            blend(x, y, colour, alphaOf(distance(x + 0.5, y + 0.5)));
}

void Canvas::fillRoundRect(double x, double y, double w, double h, double radius, uint32_t colour) {
    // Written as a negated test so that a NaN size is turned away together with zero and negative
    // ones.
    if (!(w > 0.0) || !(h > 0.0)) return;
    // A radius beyond half the shorter side would make the inner rectangle negative; a 20 by 10
    // box asked for radius 8 gets 5 and so has semicircular ends.
    const double r = clampd(radius, 0.0, mind(w, h) / 2);
    const double cx = x + w / 2, cy = y + h / 2;
    shade(x, y, x + w, y + h, colour,
          [&](double px, double py) { return roundRectDistance(px, py, cx, cy, w / 2, h / 2, r); });
}

void Canvas::strokeRoundRect(double x, double y, double w, double h, double radius, double width,
                             uint32_t colour) {
    if (!(w > 0.0) || !(h > 0.0)) return;
    const double r = clampd(radius, 0.0, mind(w, h) / 2);
    const double cx = x + w / 2, cy = y + h / 2, half = width / 2;
    // The absolute distance less half the width turns the filled shape into a band lying equally
    // on both sides of the edge, so the box must grow by that half too.
    shade(x - half, y - half, x + w + half, y + h + half, colour, [&](double px, double py) {
        return std::fabs(roundRectDistance(px, py, cx, cy, w / 2, h / 2, r)) - half;
    });
}

void Canvas::fillCircle(double cx, double cy, double r, uint32_t colour) {
    shade(cx - r, cy - r, cx + r, cy + r, colour,
          [&](double px, double py) { return length(px - cx, py - cy) - r; });
}

void Canvas::ring(double cx, double cy, double r, double width, uint32_t colour) {
    const double outer = r + width / 2;
    shade(cx - outer, cy - outer, cx + outer, cy + outer, colour, [&](double px, double py) {
        return std::fabs(length(px - cx, py - cy) - r) - width / 2;
    });
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    const double half = width / 2;
    shade(mind(x0, x1) - half, mind(y0, y1) - half, maxd(x0, x1) + half, maxd(y0, y1) + half,
          colour,
          [&](double px, double py) { return segmentDistance(px, py, x0, y0, x1, y1) - half; });
}

// Treats all segments as one shape and blends each pixel once. Drawing them one by one would blend
// the soft pixels at every joint twice and darken or thicken them.
void Canvas::polyline(const double* xs, const double* ys, int32_t count, double width,
                      uint32_t colour) {
    if (count < 2) return;
    const double half = width / 2;
    double bx0 = xs[0], by0 = ys[0], bx1 = xs[0], by1 = ys[0];
    for (int32_t i = 1; i < count; ++i) {
        bx0 = mind(bx0, xs[i]), by0 = mind(by0, ys[i]);
        bx1 = maxd(bx1, xs[i]), by1 = maxd(by1, ys[i]);
    }
    const int32_t mx0 = static_cast<int32_t>(clampd(std::floor(bx0 - half - 1), clipX0_, clipX1_));
    const int32_t my0 = static_cast<int32_t>(clampd(std::floor(by0 - half - 1), clipY0_, clipY1_));
    const int32_t mx1 = static_cast<int32_t>(clampd(std::ceil(bx1 + half + 1), clipX0_, clipX1_));
    const int32_t my1 = static_cast<int32_t>(clampd(std::ceil(by1 + half + 1), clipY0_, clipY1_));
    // Nothing of the line falls inside the clip, so the mask is left alone.
    if (mx1 <= mx0 || my1 <= my0) return;
    const int32_t mw = mx1 - mx0;
    // The mask covers only the clamped bounding box, mw bytes to a row, and must start at zero
    // because the loop below keeps maxima.
    mask_.assign(static_cast<size_t>(mw) * static_cast<size_t>(my1 - my0), 0);
    // Each segment's coverage, the largest where segments meet.
    for (int32_t i = 1; i < count; ++i) {
        const double x0 = xs[i - 1], y0 = ys[i - 1], x1 = xs[i], y1 = ys[i];
        // Clamping to the mask's box, and not just to the clip, keeps the mask index below in
        // range.
        const auto sx0 =
            static_cast<int32_t>(clampd(std::floor(mind(x0, x1) - half - 1), mx0, mx1));
        const auto sy0 =
            static_cast<int32_t>(clampd(std::floor(mind(y0, y1) - half - 1), my0, my1));
        const auto sx1 = static_cast<int32_t>(clampd(std::ceil(maxd(x0, x1) + half + 1), mx0, mx1));
        const auto sy1 = static_cast<int32_t>(clampd(std::ceil(maxd(y0, y1) + half + 1), my0, my1));
        for (int32_t y = sy0; y < sy1; ++y)
            for (int32_t x = sx0; x < sx1; ++x) {
                const int32_t a = alphaOf(segmentDistance(x + 0.5, y + 0.5, x0, y0, x1, y1) - half);
                uint8_t& m = mask_[static_cast<size_t>(y - my0) * mw + (x - mx0)];
                if (a > m) m = static_cast<uint8_t>(a);
            }
    }
    for (int32_t y = my0; y < my1; ++y)
        for (int32_t x = mx0; x < mx1; ++x)
            blend(x, y, colour, mask_[static_cast<size_t>(y - my0) * mw + (x - mx0)]);
}

// Angles are in radians, counter-clockwise from the right with y up, and the arc runs clockwise
// from the larger angle to the smaller. Equal or reversed angles draw nothing.
void Canvas::arc(double cx, double cy, double r, double width, double from, double to,
                 uint32_t colour) {
    const double sweep = from - to;
    if (!(sweep > 0.0)) return;
    const double half = width / 2;
    // The ends' directions with y pointing down, as the pixels lie.
    const double sx = cosine(from), sy = -sine(from);
    const double ex = cosine(to), ey = -sine(to);
    // Each cross product only tells one half plane from the other. Up to half a turn the sector is
    // where both hold; beyond that it is everything except the gap, where both fail.
    const bool wide = sweep > kPi;
    // After a full turn the two ends no longer bound a sector, so the side tests are skipped.
    const bool whole = sweep >= 2 * kPi;
    const double outer = r + half;
    shade(cx - outer, cy - outer, cx + outer, cy + outer, colour, [&](double px, double py) {
        const double qx = px - cx, qy = py - cy;
        // Clockwise on the screen is counter-clockwise in these coordinates:
        // from the start direction to the end one, a cross product turning
        // positive.
        const double afterStart = sx * qy - sy * qx;
        const double beforeEnd = qx * ey - qy * ex;
        const bool inside = whole || (wide ? !(afterStart < 0.0 && beforeEnd < 0.0)
                                           : (afterStart >= 0.0 && beforeEnd >= 0.0));
        if (inside) return std::fabs(length(qx, qy) - r) - half;
        // Outside the sweep the distance is to the nearer end point, which gives the arc round
        // caps.
        return mind(length(qx - sx * r, qy - sy * r), length(qx - ex * r, qy - ey * r)) - half;
    });
}

namespace {

const Glyph& glyphOf(const Font& font, char c) {
    const auto u = static_cast<unsigned char>(c);
    // The table starts at the space, so 'A' (65) is entry 33. Characters outside printable ASCII
    // become '?', one for each byte, and the unsigned conversion keeps high bytes from turning
    // negative.
    return font.glyphs[(u >= 32 && u <= 126 ? u : '?') - 32];
}

// The source pixels under [from, from + span) of a row or column of n pixels,
// with how much of each lies inside.
struct Weights {
    // w[i] belongs to source pixel first + i; first means nothing while count is zero.
    int32_t first = 0, count = 0;
    double w[64];
};
// Clips the span to the bitmap and splits it at pixel borders: from 1.5 with span 2 gives first =
// 1 and weights 0.5, 1, 0.5. A span off the bitmap leaves count at zero, so nothing is read.
void weigh(double from, double span, int32_t n, Weights& out) {
    const double to = from + span;
    const double lo = maxd(from, 0.0), hi = mind(to, n);
    out.count = 0;
    if (!(hi > lo)) return;
    out.first = static_cast<int32_t>(std::floor(lo));
    for (int32_t s = out.first; s < hi && out.count < 64; ++s)
        out.w[out.count++] = mind(hi, s + 1.0) - maxd(lo, s);
}

} // namespace

// Sums the same advances, in 64ths of a source pixel, by which text moves its pen, so measured and
// drawn widths agree. A null string measures 0.
double Canvas::textWidth(const Font& font, double size, const char* text) {
    const double k = size / font.em;
    double w = 0;
    for (const char* c = text; c && *c; ++c) w += glyphOf(font, *c).advance / 64.0 * k;
    return w;
}

// Here y is the baseline, with each glyph's top above it. The answer is the pen's travel, which
// clipping does not change.
double Canvas::text(const Font& font, double size, double x, double y, const char* text,
                    uint32_t colour) {
    const double k = size / font.em;
    const double span = 1.0 / k; // source pixels under one pixel
    // Turns the weighted sum into an average. At k = 0.5 a pixel covers 2 by 2 source pixels; four
    // of 255 sum to 1020, and times 0.25 that is 255.
    const double area = k * k;
    double pen = x;
    Weights wx, wy;
    for (const char* c = text; c && *c; ++c) {
        const Glyph& g = glyphOf(font, *c);
        const double gx = pen + g.left * k, gy = y - g.top * k;
        const unsigned char* src = font.pixels + g.offset;
        const auto px0 = static_cast<int32_t>(clampd(std::floor(gx), clipX0_, clipX1_));
        const auto py0 = static_cast<int32_t>(clampd(std::floor(gy), clipY0_, clipY1_));
        const auto px1 =
            static_cast<int32_t>(clampd(std::ceil(gx + g.width * k), clipX0_, clipX1_));
        const auto py1 =
            static_cast<int32_t>(clampd(std::ceil(gy + g.height * k), clipY0_, clipY1_));
        for (int32_t py = py0; py < py1; ++py) {
            // Row weights depend only on py, so they are worked out once for the whole row of
            // pixels.
            weigh((py - gy) * span, span, g.height, wy);
            for (int32_t px = px0; px < px1; ++px) {
                weigh((px - gx) * span, span, g.width, wx);
                double sum = 0;
                for (int32_t j = 0; j < wy.count; ++j) {
                    const unsigned char* row = src + static_cast<size_t>(wy.first + j) * g.width;
                    double r = 0;
                    for (int32_t i = 0; i < wx.count; ++i) r += wx.w[i] * row[wx.first + i];
                    sum += wy.w[j] * r;
                }
                const double coverage = mind(sum * area, 255.0);
                blend(px, py, colour, static_cast<int32_t>(coverage + 0.5));
            }
        }
        pen += g.advance / 64.0 * k;
    }
    return pen - x;
}

} // namespace kresl5::ui
