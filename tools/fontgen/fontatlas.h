#pragma once
// A built-in bitmap font: the Windows-1252 characters rendered with FreeType into one glyph atlas (white, with
// the glyph's coverage in alpha) and the type-5 metrics block that the font parser reads.
#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"

namespace fontgen {

struct FontStyle {
    std::string fontFile;     // a TrueType font with the Windows-1252 repertoire
    uint32_t pixelSize = 16;  // the em size the glyphs are rendered at
    uint32_t lineHeight = 22; // height of every glyph cell (and quad)
    float topOffset = 0;
    float unusedValue = 0;
    float lineSpacing = 20;
    bool symbols = false; // 0xA2-0xA7, 0xAF and 0xB1-0xB7 become full-cell symbol pictures
    uint32_t atlasWidth = 256;
};

struct BuiltFont {
    Canvas atlas{0, 0, 0};
    std::vector<uint8_t> metrics; // the ".abc" block
};

// False with a message when the font cannot be read or the glyphs do not fit an atlas of at most 1024 rows.
bool BuildFont(const FontStyle& style, BuiltFont& out, std::string& error);

} // namespace fontgen
