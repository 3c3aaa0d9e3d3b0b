#pragma once
// Glyph metrics blocks (".abc") for the bitmap font's tests: type 5 (character map, glyph count, glyph records)
// and type 4 (a first..last range of glyph records). Counts can be made to lie, so tests can build the broken
// blocks that a downloaded pack might carry.
#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

struct AbcGlyph {
    float left = 0, top = 0, right = 0, bottom = 0;
    int16_t xOffset = 0, width = 0, advance = 0;
};

struct AbcType5 {
    float lineHeight = 22, topOffset = 1, unused = 1, lineSpacing = 20;
    std::vector<uint16_t> map; // glyph number of characters 0..map.size() - 1 (the block's n is size - 1)
    std::vector<AbcGlyph> glyphs;
    std::optional<int32_t> glyphCount; // written in place of glyphs.size()
};

struct AbcType4 {
    uint32_t lineHeight = 16, textureWidth = 256, textureHeight = 128;
    uint16_t first = 32, last = 32;
    std::vector<AbcGlyph> glyphs; // written as they are, whatever first and last say
};

std::vector<uint8_t> WriteAbc(const AbcType5& block);
std::vector<uint8_t> WriteAbc(const AbcType4& block);

} // namespace testsupport
