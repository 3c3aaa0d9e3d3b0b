/*
 * Builds DDS files and DXT1 data in memory. WriteDds derives the header from the layout, level
 * count and cube flag, then appends the surfaces as given, without comparing their number or sizes
 * with that header. Dxt1Surface repeats Dxt1Block to fill a surface that can go straight into the
 * file's surface list.
 */
#include "support/ddswriter.h"

#include <algorithm>

#include "platform/common/bytereader.h"

namespace testsupport {

std::vector<uint8_t> WriteDds(const DdsFile& image) {
    std::vector<uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.Bytes("DDS ");
    bool compressed =
        image.layout == DdsLayout::Dxt1 || image.layout == DdsLayout::Dxt3 || image.layout == DdsLayout::Dxt5;
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
    flags |= compressed ? 0x80000 : 0x8;       // linear size or pitch
    // With a single level the mip-map flag stays off and the count below is written as 0, not 1.
    if (image.levels > 1) {
        flags |= 0x20000;
    }
    // The header's size without the four magic bytes: 4 + 124 makes 128.
    out.U32(124);
    out.U32(flags);
    out.U32(image.height);
    out.U32(image.width);
    out.U32(0); // pitch or linear size: readers take the size from the format
    out.U32(0); // depth
    out.U32(image.levels > 1 ? image.levels : 0);
    out.Zeros(11 * 4);
    // Pixel format.
    uint32_t pf = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
    // The compressed layouts set only the four-character code and leave bit count and masks at 0;
    // the others do the reverse. 0x41 is 0x40 (colour masks) with 0x1 (alpha mask), so Xrgb8888
    // differs from Argb8888 by that bit and its zero alpha mask.
    switch (image.layout) {
    case DdsLayout::Dxt1:
        pf = 0x4;
        fourCC = 0x31545844; // "DXT1"
        break;
    case DdsLayout::Dxt3:
        pf = 0x4;
        fourCC = 0x33545844;
        break;
    case DdsLayout::Dxt5:
        pf = 0x4;
        fourCC = 0x35545844;
        break;
    case DdsLayout::Argb8888:
        pf = 0x41, bits = 32, r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0xFF000000u;
        break;
    case DdsLayout::Xrgb8888:
        pf = 0x40, bits = 32, r = 0xFF0000, g = 0xFF00, b = 0xFF;
        break;
    case DdsLayout::Rgb888:
        pf = 0x40, bits = 24, r = 0xFF0000, g = 0xFF00, b = 0xFF;
        break;
    case DdsLayout::Rgb565:
        pf = 0x40, bits = 16, r = 0xF800, g = 0x7E0, b = 0x1F;
        break;
    case DdsLayout::Argb1555:
        pf = 0x41, bits = 16, r = 0x7C00, g = 0x3E0, b = 0x1F, a = 0x8000;
        break;
    case DdsLayout::Argb4444:
        pf = 0x41, bits = 16, r = 0xF00, g = 0xF0, b = 0xF, a = 0xF000;
        break;
    case DdsLayout::L8:
        pf = 0x20000, bits = 8, r = 0xFF;
        break;
    }
    out.U32(32);
    out.U32(pf);
    out.U32(fourCC);
    out.U32(bits);
    out.U32(r);
    out.U32(g);
    out.U32(b);
    out.U32(a);
    uint32_t caps = 0x1000 | (image.levels > 1 ? 0x400008 : 0) | (image.cube ? 0x8 : 0);
    out.U32(caps);
    // The cube map bit 0x200 together with the six face bits, 0xFC00.
    out.U32(image.cube ? 0xFE00 : 0);
    out.U32(0);
    out.U32(0);
    out.U32(0);
    for (const auto& s : image.surfaces) {
        out.Bytes(s.data(), s.size());
    }
    return bytes;
}

std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, const uint8_t indices[16]) {
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        // Texel 0 takes the lowest two bits: index 3 for texel 1 alone gives 0xC. Higher bits of
        // an index are dropped, so they cannot spill into the next texel.
        bits |= static_cast<uint32_t>(indices[i] & 3) << (2 * i);
    }
    std::vector<uint8_t> block;
    platform::ByteWriter out(block);
    out.U16(c0);
    out.U16(c1);
    out.U32(bits);
    return block;
}

std::vector<uint8_t> Dxt1Surface(uint32_t width, uint32_t height, const std::vector<uint16_t>& blockColors) {
    std::vector<uint8_t> out;
    // Sides round up to whole 4x4 blocks: 5x4 texels take 2 blocks, and a side of 0 still takes
    // one.
    uint32_t blocks = std::max(1u, (width + 3) / 4) * std::max(1u, (height + 3) / 4);
    const uint8_t zeros[16] = {};
    for (uint32_t i = 0; i < blocks; ++i) {
        // The colours repeat when there are fewer than blocks: with two colours, block 2 takes the
        // first again.
        uint16_t c = blockColors.empty() ? 0 : blockColors[i % blockColors.size()];
        // Colour 0 above colour 1 keeps the four-colour mode; every index picks colour 0.
        auto block = Dxt1Block(c, 0, zeros);
        if (c == 0) {
            block[0] = block[1] = 0;
        }
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

} // namespace testsupport
