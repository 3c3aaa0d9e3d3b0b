/*
 * Builds glyph metrics blocks in memory, with one WriteAbc overload for each block type. Each
 * writes its header fields in a fixed order into the vector it returns, then passes the glyph
 * records to the shared PutGlyphs. Counts and ranges are not compared with the records.
 */
#include "support/abcwriter.h"

#include "platform/common/bytereader.h"

namespace testsupport {
namespace {

void PutGlyphs(platform::ByteWriter& out, const std::vector<AbcGlyph>& glyphs) {
    for (const AbcGlyph& g : glyphs) {
        out.F32(g.left);
        out.F32(g.top);
        out.F32(g.right);
        out.F32(g.bottom);
        out.I16(g.xOffset);
        out.I16(g.width);
        out.I16(g.advance);
        out.U16(0);
    }
}

} // namespace

std::vector<uint8_t> WriteAbc(const AbcType5& block) {
    std::vector<uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.U32(5);
    out.F32(block.lineHeight);
    out.F32(block.topOffset);
    out.F32(block.unused);
    out.F32(block.lineSpacing);
    // The highest character number, not the count: a map of 128 entries writes 127.
    out.U16(static_cast<uint16_t>(block.map.size() - 1));
    for (uint16_t glyph : block.map) {
        out.U16(glyph);
    }
    out.I32(block.glyphCount.value_or(static_cast<int32_t>(block.glyphs.size())));
    PutGlyphs(out, block.glyphs);
    return bytes;
}

std::vector<uint8_t> WriteAbc(const AbcType4& block) {
    std::vector<uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.U32(4);
    out.U32(block.lineHeight);
    out.U32(block.textureWidth);
    out.U32(block.textureHeight);
    out.U32(0);
    out.U16(block.first);
    out.U16(block.last);
    out.U32(0);
    PutGlyphs(out, block.glyphs);
    return bytes;
}

} // namespace testsupport
