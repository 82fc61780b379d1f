// SPDX-License-Identifier: MIT
// The window's picture: a pure function of the view model and the canvas's
// size. The design (720 x 360 units) is scaled to fit the canvas and centred;
// the platform layers turn pointer positions into design units with the same
// frame.
#pragma once

#include <cstdint>

#include "kresl5/core/view.h"
#include "kresl5/ui/canvas.h"

namespace kresl5::ui {

// The window's size at a content scale: the design's size times the scale,
// rounded to whole pixels.
uint32_t scaledWidth(double scale);
uint32_t scaledHeight(double scale);

// A size of the design's shape (2 : 1) near the one asked for, no smaller
// than half the design.
void fitSize(uint32_t& width, uint32_t& height);

struct Frame {
    double zoom, x, y; // pixels per unit, and where the design's origin lies
    float toDesignX(double px) const { return static_cast<float>((px - x) / zoom); }
    float toDesignY(double py) const { return static_cast<float>((py - y) / zoom); }
};
Frame frameFor(int32_t width, int32_t height);

// The whole window into the canvas, at the canvas's size.
void draw(const core::view::ViewModel& model, Canvas& canvas);

} // namespace kresl5::ui
