// SPDX-License-Identifier: MIT
// make_atlas: renders the printable ASCII glyphs of TrueType fonts with
// FreeType, unhinted, at one large size, and writes them as C++ tables that
// the window's text drawing scales down from. Run at build time on the build
// machine, so every build of the window carries the same bytes.
// Usage: make_atlas OUT.cpp NAME FONT.ttf [NAME FONT.ttf ...]
#include <cstdio>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

constexpr int kEm = 64; // pixels per em of the tables
constexpr int kFirst = 32, kLast = 126;

struct Glyph {
    int left, top, width, height, advance; // advance in 1/64 pixel
    size_t offset;
};

bool render(FT_Library library, const char* path, std::vector<Glyph>& glyphs,
            std::vector<unsigned char>& pixels, int& ascender, int& descender) {
    FT_Face face;
    if (FT_New_Face(library, path, 0, &face)) {
        std::fprintf(stderr, "make_atlas: cannot read %s\n", path);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, kEm);
    ascender = static_cast<int>(face->size->metrics.ascender);
    descender = static_cast<int>(face->size->metrics.descender);
    for (int c = kFirst; c <= kLast; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) {
            std::fprintf(stderr, "make_atlas: %s has no glyph %d\n", path, c);
            FT_Done_Face(face);
            return false;
        }
        const FT_GlyphSlot g = face->glyph;
        Glyph out{g->bitmap_left,
                  g->bitmap_top,
                  static_cast<int>(g->bitmap.width),
                  static_cast<int>(g->bitmap.rows),
                  static_cast<int>(g->advance.x),
                  pixels.size()};
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                pixels.push_back(g->bitmap.buffer[y * g->bitmap.pitch + x]);
        glyphs.push_back(out);
    }
    FT_Done_Face(face);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s OUT.cpp NAME FONT.ttf [NAME FONT.ttf ...]\n", argv[0]);
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library)) return 1;
    std::string text = "// Made by ui/font/make_atlas from the fonts named below; do not edit.\n"
                       "#include \"kresl5/ui/font.h\"\n\nnamespace kresl5::ui::fonts {\n";
    for (int a = 2; a < argc; a += 2) {
        std::vector<Glyph> glyphs;
        std::vector<unsigned char> pixels;
        int ascender, descender;
        if (!render(library, argv[a + 1], glyphs, pixels, ascender, descender)) return 1;
        const std::string name = argv[a];
        std::string base = argv[a + 1];
        base = base.substr(base.find_last_of('/') + 1);
        text += "\n// " + base + "\nnamespace {\nconst unsigned char k" + name + "Pixels[] = {";
        for (size_t i = 0; i < pixels.size(); ++i)
            text += (i % 24 ? "" : "\n") + std::to_string(pixels[i]) + ",";
        text += "\n};\nconst Glyph k" + name + "Glyphs[] = {\n";
        for (const Glyph& g : glyphs)
            text += "    {" + std::to_string(g.left) + ", " + std::to_string(g.top) + ", " +
                    std::to_string(g.width) + ", " + std::to_string(g.height) + ", " +
                    std::to_string(g.advance) + ", " + std::to_string(g.offset) + "},\n";
        text += "};\n} // namespace\nconst Font k" + name + " = {" + std::to_string(kEm) + ", " +
                std::to_string(ascender) + ", " + std::to_string(descender) + ", k" + name +
                "Glyphs, k" + name + "Pixels};\n";
    }
    text += "\n} // namespace kresl5::ui::fonts\n";
    FT_Done_FreeType(library);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out)) {
        std::fprintf(stderr, "make_atlas: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
