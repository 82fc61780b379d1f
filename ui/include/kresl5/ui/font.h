// SPDX-License-Identifier: MIT
// The window's fonts: the printable ASCII glyphs (32 to 126) of each font as
// coverage bitmaps at one large size, made at build time (ui/font).
#pragma once

#include <cstdint>

namespace kresl5::ui {

struct Glyph {
    int16_t left, top; // the bitmap's offset from the pen, pixels (top: up)
    uint16_t width, height;
    int32_t advance; // 1/64 pixel
    uint32_t offset; // of the first row in the font's pixels
};

struct Font {
    int32_t em;                  // pixels per em of the bitmaps
    int32_t ascender, descender; // 1/64 pixel; descender below 0
    const Glyph* glyphs;         // 95 of them, from the blank up
    const unsigned char* pixels; // coverage 0 to 255, rows of width bytes
};

namespace fonts {
extern const Font kSans; // DejaVu Sans
extern const Font kBold; // DejaVu Sans Bold
} // namespace fonts

} // namespace kresl5::ui
