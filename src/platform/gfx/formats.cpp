/*
 * Converts pixel images between the packed texture formats and 32-bit ARGB, and computes the sizes
 * such images take in memory. GetFormatInfo is the table the rest relies on: RowPitch and RowCount
 * turn its byte size and compressed flag into a layout, and LevelBytes multiplies the two.
 * DecodeToArgb and EncodeFromArgb walk that layout, texel by texel for plain formats and in 4 by 4
 * blocks for DXT, where DecodeBlock and EncodeBlock do the work. Source and destination buffers
 * belong to the caller and must already have the full size, since no function here receives a
 * buffer length. No state is kept between calls.
 */
#include "platform/gfx/formats.h"

#include <algorithm>
#include <cstring>

#include <stb/stb_dxt.h>

#include "platform/common/bytereader.h"

namespace platform::gfx {

// The last value is bytes per texel for plain formats but bytes per 4 by 4 block for DXT, so use
// it through RowPitch rather than multiplying by width directly. Depth and index formats have a
// size here but no colour flag, which is why DecodeToArgb and EncodeFromArgb turn them down.
FormatInfo GetFormatInfo(Format format) {
    switch (format) {
    case Format::A8R8G8B8:
        return {true, false, false, true, true, 4};
    case Format::X8R8G8B8:
        return {true, false, false, true, false, 4};
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::X4R4G4B4:
        return {true, false, false, true, false, 2};
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
        return {true, false, false, true, true, 2};
    case Format::A8:
        return {true, false, false, true, true, 1};
    case Format::L8:
        return {true, false, false, true, false, 1};
    case Format::Dxt1:
        return {true, true, false, true, true, 8};
    case Format::Dxt3:
    case Format::Dxt5:
        return {true, true, false, true, true, 16};
    case Format::D16:
        return {true, false, true, false, false, 2};
    case Format::D24S8:
        return {true, false, true, false, false, 4};
    case Format::Index16:
        return {true, false, false, false, false, 2};
    case Format::Index32:
        return {true, false, false, false, false, 4};
    case Format::Unknown:
        break;
    }
    // Reached by Unknown and by a value that matches no case, because the switch has no default.
    return {};
}

// For DXT this is the length of a row of blocks, not of texels: a Dxt1 image 5 wide needs (5 + 3)
// / 4 = 2 blocks, so 16 bytes. Plain rows are packed without padding, so 5 texels of R5G6B5 take
// 10 bytes.
uint32_t RowPitch(Format format, uint32_t width) {
    FormatInfo info = GetFormatInfo(format);
    if (info.compressed) {
        return std::max(1u, (width + 3) / 4) * info.bytes;
    }
    return width * info.bytes;
}

// Counts the rows that are RowPitch bytes apart. A DXT image 6 high has 2 of them, and a height of
// 0 still counts as one block row.
uint32_t RowCount(Format format, uint32_t height) {
    return GetFormatInfo(format).compressed ? std::max(1u, (height + 3) / 4) : height;
}

// Widened before the multiplication so that a large level does not overflow 32 bits. A 10 by 6
// Dxt5 level is 3 blocks of 16 bytes by 2 block rows, or 96 bytes.
size_t LevelBytes(Format format, uint32_t width, uint32_t height) {
    return static_cast<size_t>(RowPitch(format, width)) * RowCount(format, height);
}

// Counts levels down to 1 by 1, halving both sides and holding the shorter one at 1: 8x2, 4x1,
// 2x1, 1x1 gives 4. A size of 0 gives 1.
uint32_t FullMipCount(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

namespace {

uint32_t Expand(uint32_t v, int bits) {
    // Replicates the high bits into the low ones, so full scale maps to 255 exactly.
    v <<= (8 - bits);
    // With 5 bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. One copy of the high
    // bits fills the gap only when bits is at least 4; the callers pass 5 or 6.
    return v | (v >> bits);
}

uint32_t Rgb565ToArgb(uint32_t c) {
    return 0xFF000000u | (Expand((c >> 11) & 31, 5) << 16) | (Expand((c >> 5) & 63, 6) << 8) | Expand(c & 31, 5);
}

// Decodes the colour half of a DXT block into 16 ARGB pixels. DXT1 blocks whose first colour is not greater than
// the second use three colours and a transparent black; DXT3 and DXT5 always use four colours.
void DecodeColorBlock(const uint8_t* block, bool dxt1, uint32_t out[16]) {
    uint32_t c0 = LoadLittle<uint16_t>(block), c1 = LoadLittle<uint16_t>(block + 2);
    uint32_t p[4];
    p[0] = Rgb565ToArgb(c0);
    p[1] = Rgb565ToArgb(c1);
    auto ch = [](uint32_t c, int s) { return (c >> s) & 0xFF; };
    // Weighted average of the two end colours per channel, rounded down and made opaque. From 255
    // and 0, weights 2 and 1 over 3 give 170, and weights 1 and 2 give 85.
    auto mix = [&](int w0, int w1, int d) {
        uint32_t r = (ch(p[0], 16) * w0 + ch(p[1], 16) * w1) / d;
        uint32_t g = (ch(p[0], 8) * w0 + ch(p[1], 8) * w1) / d;
        uint32_t b = (ch(p[0], 0) * w0 + ch(p[1], 0) * w1) / d;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    };
    // The order of the two stored colours selects the mode, so an encoder must not swap them
    // freely. Equal colours in a DXT1 block also take the three-colour branch.
    if (!dxt1 || c0 > c1) {
        p[2] = mix(2, 1, 3);
        p[3] = mix(1, 2, 3);
    } else {
        p[2] = mix(1, 1, 2);
        p[3] = 0;
    }
    uint32_t bits = LoadLittle<uint32_t>(block + 4);
    for (int i = 0; i < 16; ++i) {
        // Two bits per texel, lowest bits first, row by row from the top left.
        out[i] = p[(bits >> (2 * i)) & 3];
    }
}

// The order of the two end values picks the ramp, as with the colours. With 255 and 0 the six
// steps between run from 218 down to 36; with 0 and 255 there are only four steps, 51 to 204, and
// the last two entries are fixed at 0 and 255.
void DecodeDxt5Alpha(const uint8_t* block, uint8_t out[16]) {
    uint32_t a[8];
    a[0] = block[0];
    a[1] = block[1];
    if (a[0] > a[1]) {
        for (int i = 1; i < 7; ++i) {
            a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
        }
    } else {
        for (int i = 1; i < 5; ++i) {
            a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        }
        a[6] = 0;
        a[7] = 255;
    }
    // Sixteen 3-bit indices in the block's bytes 2 to 7.
    const uint64_t bits = LoadLittle<uint32_t>(block + 2) | uint64_t{LoadLittle<uint16_t>(block + 6)} << 32;
    for (int i = 0; i < 16; ++i) {
        out[i] = static_cast<uint8_t>(a[(bits >> (3 * i)) & 7]);
    }
}

// DXT3 and DXT5 blocks hold 8 bytes of alpha followed by 8 bytes of colour. The colour decoder
// writes whole pixels with full alpha, so it runs first and the alpha is then put over its top
// byte. Anything other than Dxt1 and Dxt3 is treated as Dxt5, so a new compressed format needs its
// own branch.
void DecodeBlock(Format format, const uint8_t* block, uint32_t out[16]) {
    if (format == Format::Dxt1) {
        DecodeColorBlock(block, true, out);
        return;
    }
    DecodeColorBlock(block + 8, false, out);
    if (format == Format::Dxt3) {
        for (int i = 0; i < 16; ++i) {
            // Each byte holds two texels, the even one in the low four bits. Multiplying by 17
            // spreads 0 to 15 over 0 to 255 exactly.
            uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i] = (out[i] & 0xFFFFFF) | ((a * 17) << 24);
        }
    } else {
        uint8_t a[16];
        DecodeDxt5Alpha(block, a);
        for (int i = 0; i < 16; ++i) {
            out[i] = (out[i] & 0xFFFFFF) | (static_cast<uint32_t>(a[i]) << 24);
        }
    }
}

// Rounds to the nearest step instead of cutting bits off: a red of 128 gives (128 * 31 + 127) /
// 255 = 16, which Expand turns back into 132. Alpha is dropped.
uint32_t To565(uint32_t argb) {
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return ((r * 31 + 127) / 255 << 11) | ((g * 63 + 127) / 255 << 5) | ((b * 31 + 127) / 255);
}

// Squared RGB distance, good for comparing only. Alpha takes no part, and the largest result, 3 *
// 255 * 255 = 195075, fits easily in an int.
uint32_t Distance(uint32_t a, uint32_t b) {
    int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// A DXT1 block with transparent texels: the three-colour mode, index 3 transparent.
void EncodeDxt1Transparent(const uint32_t px[16], uint8_t* out) {
    // The end colours are the smallest and largest packed 565 values among the opaque texels, so
    // red, in the top bits, weighs most in the choice. Transparent texels are left out so that
    // their hidden colour cannot stretch the range.
    uint32_t lo = 0xFFFF, hi = 0;
    for (int i = 0; i < 16; ++i) {
        if ((px[i] >> 24) >= 128) {
            uint32_t c = To565(px[i]);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
    }
    // Still at the starting values, so no texel was opaque. Both colours become 0, which keeps the
    // order below valid, and each index ends up as 3.
    if (lo > hi) {
        lo = hi = 0;
    }
    // Three-colour mode needs colour 0 <= colour 1.
    StoreLittle<uint16_t>(out, lo);
    StoreLittle<uint16_t>(out + 2, hi);
    uint32_t pal[3] = {Rgb565ToArgb(lo), Rgb565ToArgb(hi), 0};
    auto ch = [](uint32_t c, int s) { return (c >> s) & 0xFF; };
    // Must give the same midpoint as the three-colour branch of DecodeColorBlock, otherwise the
    // nearest index is chosen against a colour the decoder does not produce.
    pal[2] = 0xFF000000u | (((ch(pal[0], 16) + ch(pal[1], 16)) / 2) << 16) |
             (((ch(pal[0], 8) + ch(pal[1], 8)) / 2) << 8) | ((ch(pal[0], 0) + ch(pal[1], 0)) / 2);
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if ((px[i] >> 24) >= 128) {
            index = 0;
            for (uint32_t k = 1; k < 3; ++k) {
                // Strictly less, so a tie keeps the lower index.
                if (Distance(px[i], pal[k]) < Distance(px[i], pal[index])) {
                    index = k;
                }
            }
        }
        bits |= index << (2 * i);
    }
    StoreLittle<uint32_t>(out + 4, bits);
}

void EncodeBlock(Format format, const uint32_t px[16], uint8_t* out) {
    uint8_t rgba[64];
    bool transparent = false;
    for (int i = 0; i < 16; ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(px[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(px[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(px[i]);
        rgba[i * 4 + 3] = static_cast<uint8_t>(px[i] >> 24);
        // A single texel with alpha below 128 switches the whole block to the three-colour mode.
        // In Dxt1 the other texels then come back fully opaque, whatever alpha they had.
        transparent = transparent || (px[i] >> 24) < 128;
    }
    switch (format) {
    case Format::Dxt1:
        if (transparent) {
            EncodeDxt1Transparent(px, out);
        } else {
            // With the alpha argument 0, stb writes just the 8 colour bytes; with 1 it writes 16,
            // a DXT5 alpha block and then the colour. That is why Dxt3 builds its own alpha and
            // passes out + 8.
            stb_compress_dxt_block(out, rgba, 0, STB_DXT_HIGHQUAL);
        }
        break;
    case Format::Dxt3:
        for (int i = 0; i < 8; ++i) {
            // Rounds alpha to 4 bits: 128 becomes 8, which DecodeBlock reads back as 136.
            uint32_t a0 = (rgba[(2 * i) * 4 + 3] * 15 + 127) / 255;
            uint32_t a1 = (rgba[(2 * i + 1) * 4 + 3] * 15 + 127) / 255;
            out[i] = static_cast<uint8_t>(a0 | (a1 << 4));
        }
        stb_compress_dxt_block(out + 8, rgba, 0, STB_DXT_HIGHQUAL);
        break;
    default:
        stb_compress_dxt_block(out, rgba, 1, STB_DXT_HIGHQUAL);
        break;
    }
}

} // namespace

// Returns false before writing anything for a format without colour. The output is tightly packed,
// width texels per row, whatever the source pitch is.
bool DecodeToArgb(Format format, const uint8_t* src, uint32_t width, uint32_t height, uint32_t* argb) {
    FormatInfo info = GetFormatInfo(format);
    if (!info.valid || !info.color) {
        return false;
    }
    uint32_t pitch = RowPitch(format, width);
    if (info.compressed) {
        uint32_t block[16];
        for (uint32_t by = 0; by < RowCount(format, height); ++by) {
            for (uint32_t bx = 0; bx * 4 < std::max(width, 1u); ++bx) {
                DecodeBlock(format, src + by * pitch + bx * info.bytes, block);
                for (uint32_t y = 0; y < 4; ++y) {
                    for (uint32_t x = 0; x < 4; ++x) {
                        uint32_t px = bx * 4 + x, py = by * 4 + y;
                        // Blocks at the right and bottom edges can reach past the image. For a
                        // width of 6 the second block supplies columns 4 and 5, and its other two
                        // columns are thrown away; writing them would spill into the next row or
                        // beyond the buffer.
                        if (px < width && py < height) {
                            argb[py * width + px] = block[y * 4 + x];
                        }
                    }
                }
            }
        }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * pitch;
        uint32_t* out = argb + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t c;
            switch (format) {
            case Format::A8R8G8B8:
                c = LoadLittle<uint32_t>(row + x * 4);
                break;
            case Format::X8R8G8B8:
                c = LoadLittle<uint32_t>(row + x * 4) | 0xFF000000u;
                break;
            case Format::R5G6B5:
                c = Rgb565ToArgb(LoadLittle<uint16_t>(row + x * 2));
                break;
            case Format::X1R5G5B5:
            case Format::A1R5G5B5: {
                uint32_t v = LoadLittle<uint16_t>(row + x * 2);
                // The comparison and the bit test are joined before the conditional applies, so
                // X1R5G5B5 is opaque even when its unused top bit is 0.
                uint32_t a = format == Format::X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
                c = (a << 24) | (Expand((v >> 10) & 31, 5) << 16) | (Expand((v >> 5) & 31, 5) << 8) | Expand(v & 31, 5);
                break;
            }
            case Format::X4R4G4B4:
            case Format::A4R4G4B4: {
                uint32_t v = LoadLittle<uint16_t>(row + x * 2);
                uint32_t a = format == Format::X4R4G4B4 ? 0xFF : ((v >> 12) & 15) * 17;
                c = (a << 24) | (((v >> 8) & 15) * 17 << 16) | (((v >> 4) & 15) * 17 << 8) | ((v & 15) * 17);
                break;
            }
            case Format::A8:
                // An alpha-only texel decodes with black colour, not white.
                c = static_cast<uint32_t>(row[x]) << 24;
                break;
            case Format::L8:
                // Copies the grey value into all three channels: 0x80 becomes 0xFF808080.
                c = 0xFF000000u | row[x] * 0x010101u;
                break;
            // A new uncompressed colour format needs a case here and in EncodeFromArgb as well as
            // an entry in GetFormatInfo; without it the conversion stops with false at the first
            // texel.
            default:
                return false;
            }
            out[x] = c;
        }
    }
    return true;
}

// The reverse of DecodeToArgb, with the same packed ARGB layout and the same refusal of formats
// without colour. The smaller formats lose precision, so a round trip need not return the same
// pixels.
bool EncodeFromArgb(Format format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* dst) {
    FormatInfo info = GetFormatInfo(format);
    if (!info.valid || !info.color) {
        return false;
    }
    uint32_t pitch = RowPitch(format, width);
    if (info.compressed) {
        uint32_t block[16];
        for (uint32_t by = 0; by < RowCount(format, height); ++by) {
            for (uint32_t bx = 0; bx * 4 < std::max(width, 1u); ++bx) {
                for (uint32_t y = 0; y < 4; ++y) {
                    for (uint32_t x = 0; x < 4; ++x) {
                        // Edge blocks of small levels repeat the last texel.
                        uint32_t px = std::min(bx * 4 + x, width - 1), py = std::min(by * 4 + y, height - 1);
                        // In a 2 by 2 level, columns 0 to 3 of the block read texels 0, 1, 1, 1.
                        // The clamp keeps the read inside the image and adds no foreign colour for
                        // the encoder to fit.
                        block[y * 4 + x] = argb[py * width + px];
                    }
                }
                EncodeBlock(format, block, dst + by * pitch + bx * info.bytes);
            }
        }
        return true;
    }
    // Takes the channel at the given shift and rounds it to the range 0 to max: 128 with max 15
    // gives 8.
    auto q = [](uint32_t c, int shift, uint32_t max) { return (((c >> shift) & 0xFF) * max + 127) / 255; };
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = dst + static_cast<size_t>(y) * pitch;
        const uint32_t* in = argb + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t c = in[x];
            switch (format) {
            case Format::A8R8G8B8:
                StoreLittle<uint32_t>(row + x * 4, c);
                break;
            case Format::X8R8G8B8:
                StoreLittle<uint32_t>(row + x * 4, c | 0xFF000000u);
                break;
            case Format::R5G6B5:
                StoreLittle<uint16_t>(row + x * 2, To565(c));
                break;
            case Format::X1R5G5B5:
            case Format::A1R5G5B5: {
                // One bit of alpha, cut at 128 as in the DXT1 encoder: 127 is stored as
                // transparent and 128 as opaque.
                uint32_t a = format == Format::X1R5G5B5 || (c >> 24) >= 128 ? 0x8000 : 0;
                StoreLittle<uint16_t>(row + x * 2, a | (q(c, 16, 31) << 10) | (q(c, 8, 31) << 5) | q(c, 0, 31));
                break;
            }
            case Format::X4R4G4B4:
            case Format::A4R4G4B4: {
                uint32_t a = format == Format::X4R4G4B4 ? 15 : q(c, 24, 15);
                StoreLittle<uint16_t>(row + x * 2, (a << 12) | (q(c, 16, 15) << 8) | (q(c, 8, 15) << 4) | q(c, 0, 15));
                break;
            }
            case Format::A8:
                row[x] = static_cast<uint8_t>(c >> 24);
                break;
            case Format::L8: {
                // Rec. 601 luma, as a grey image is usually meant.
                uint32_t l = (((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114 + 500) / 1000;
                row[x] = static_cast<uint8_t>(l);
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

} // namespace platform::gfx
