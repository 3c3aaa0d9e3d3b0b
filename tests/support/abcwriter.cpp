#include "support/abcwriter.h"

#include <cstring>

namespace testsupport {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put32(out, bits);
}

void PutGlyphs(std::vector<uint8_t>& out, const std::vector<AbcGlyph>& glyphs) {
    for (const AbcGlyph& g : glyphs) {
        PutFloat(out, g.left);
        PutFloat(out, g.top);
        PutFloat(out, g.right);
        PutFloat(out, g.bottom);
        Put16(out, static_cast<uint16_t>(g.xOffset));
        Put16(out, static_cast<uint16_t>(g.width));
        Put16(out, static_cast<uint16_t>(g.advance));
        Put16(out, 0);
    }
}

} // namespace

std::vector<uint8_t> WriteAbc(const AbcType5& block) {
    std::vector<uint8_t> out;
    Put32(out, 5);
    PutFloat(out, block.lineHeight);
    PutFloat(out, block.topOffset);
    PutFloat(out, block.unused);
    PutFloat(out, block.lineSpacing);
    Put16(out, static_cast<uint32_t>(block.map.size() - 1));
    for (uint16_t glyph : block.map) {
        Put16(out, glyph);
    }
    Put32(out, static_cast<uint32_t>(block.glyphCount.value_or(static_cast<int32_t>(block.glyphs.size()))));
    PutGlyphs(out, block.glyphs);
    return out;
}

std::vector<uint8_t> WriteAbc(const AbcType4& block) {
    std::vector<uint8_t> out;
    Put32(out, 4);
    Put32(out, block.lineHeight);
    Put32(out, block.textureWidth);
    Put32(out, block.textureHeight);
    Put32(out, 0);
    Put16(out, block.first);
    Put16(out, block.last);
    Put32(out, 0);
    PutGlyphs(out, block.glyphs);
    return out;
}

} // namespace testsupport
