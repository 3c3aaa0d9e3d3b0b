/*
 * Decodes a DDS image held in memory into one byte vector per face and level. Header checks the
 * fixed header, chooses the output format and the conversion the stored pixels need, and proves
 * that the surfaces fit in the data. ReadDdsHeader ends there; ReadDds then walks the surfaces in
 * file order and copies each one or rewrites it as four bytes a pixel. A failed call returns false
 * with a message in error, and out may then be partly filled.
 */
#include "platform/gfx/ddsreader.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "platform/common/bytereader.h"
#include "platform/gfx/formats.h"

namespace platform::gfx {

namespace {

constexpr uint32_t FlagMipMapCount = 0x20000;
constexpr uint32_t PfAlphaPixels = 0x1;
constexpr uint32_t PfAlpha = 0x2;
constexpr uint32_t PfFourCC = 0x4;
constexpr uint32_t PfRgb = 0x40;
constexpr uint32_t PfLuminance = 0x20000;
constexpr uint32_t Caps2Cube = 0x200;
constexpr uint32_t Caps2AllFaces = 0xFC00;
constexpr uint32_t Caps2Volume = 0x200000;

// How the file stores a pixel, before the conversions to this layer's formats.
enum class Source { None, Same, Rgb24, Abgr32, Xbgr32 };

// Bytes one level takes in the file, which can differ from what ReadDds writes for it: a 5x3 level
// of 24-bit pixels is 5 * 3 * 3 = 45 bytes here and 60 once converted. The cast comes first so
// that the product is formed in 64 bits.
uint64_t LevelSize(Format f, uint32_t w, uint32_t h, uint32_t filePixelBytes) {
    if (GetFormatInfo(f).compressed) {
        return LevelBytes(f, w, h);
    }
    return static_cast<uint64_t>(w) * h * filePixelBytes;
}

// Fills every field of out but surfaces. Rely on source and filePixelBytes only after it returns
// true, since most refusals leave before they are set.
bool Header(const uint8_t* data, size_t size, DdsImage& out, Source& source, uint32_t& filePixelBytes,
            std::string& error) {
    out = DdsImage{};
    if (size < DdsHeaderSize) {
        error = "DDS: the file is shorter than its 128-byte header";
        return false;
    }
    // The reader covers the header alone, so no field can be read from the pixel data behind it.
    ByteReader in(data, DdsHeaderSize);
    if (!in.Tag("DDS ")) {
        error = "DDS: no \"DDS \" magic";
        return false;
    }
    // The 124-byte description; the pixel format record (32 bytes) starts at its byte 72.
    uint32_t headerSize = 0, flags = 0, height = 0, width = 0, pitch = 0, depth = 0, mips = 0, formatSize = 0;
    uint32_t pfFlags = 0, bits = 0;
    uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0, caps = 0, caps2 = 0;
    std::span<const uint8_t> fourCC;
    // The fields are read in file order. Seven 4-byte fields and the 44 skipped bytes make the 72
    // that lead to formatSize.
    const bool read = in.U32(headerSize) && in.U32(flags) && in.U32(height) && in.U32(width) && in.U32(pitch) &&
                      in.U32(depth) && in.U32(mips) && in.Skip(11 * 4) && in.U32(formatSize) && in.U32(pfFlags) &&
                      in.Bytes(4, fourCC) && in.U32(bits) && in.U32(rMask) && in.U32(gMask) && in.U32(bMask) &&
                      in.U32(aMask) && in.U32(caps) && in.U32(caps2);
    if (!read || headerSize != 124 || formatSize != 32) {
        error = "DDS: bad header size";
        return false;
    }
    out.height = height;
    out.width = width;
    out.headerMipCount = mips;

    // The upper limit also keeps the size sums further down far below what 64 bits hold.
    if (out.width == 0 || out.height == 0 || out.width > DdsMaxSize || out.height > DdsMaxSize) {
        error = "DDS: size " + std::to_string(out.width) + "x" + std::to_string(out.height) + " is not possible";
        return false;
    }
    if (caps2 & Caps2Volume) {
        error = "DDS: volume textures are not supported";
        return false;
    }
    if (caps2 & Caps2Cube) {
        // Each face has its own bit, and all six must be set; a partial cube would leave the
        // surface order below wrong.
        if ((caps2 & Caps2AllFaces) != Caps2AllFaces) {
            error = "DDS: a cube map must have all six faces";
            return false;
        }
        if (out.width != out.height) {
            error = "DDS: cube faces must be square";
            return false;
        }
        out.cube = true;
    }

    source = Source::Same;
    if (pfFlags & PfFourCC) {
        const std::string_view code(reinterpret_cast<const char*>(fourCC.data()), fourCC.size());
        if (code == "DXT1") {
            out.format = Format::Dxt1;
        } else if (code == "DXT2" || code == "DXT3") {
            // DXT2 has the block layout of DXT3, and DXT4 that of DXT5; they differ in
            // premultiplied alpha, which is not undone here.
            out.format = Format::Dxt3;
        } else if (code == "DXT4" || code == "DXT5") {
            out.format = Format::Dxt5;
        } else {
            error = "DDS: unsupported compression";
            return false;
        }
    } else {
        bool alpha = (pfFlags & (PfAlphaPixels | PfAlpha)) != 0;
        if (!alpha) {
            // Without an alpha flag the mask means nothing; clearing it makes the comparisons
            // below choose the X formats.
            aMask = 0;
        }
        if ((pfFlags & PfRgb) && bits == 32 && rMask == 0xFF0000 && gMask == 0xFF00 && bMask == 0xFF) {
            out.format = aMask == 0xFF000000u ? Format::A8R8G8B8 : Format::X8R8G8B8;
        } else if ((pfFlags & PfRgb) && bits == 32 && rMask == 0xFF && gMask == 0xFF00 && bMask == 0xFF0000) {
            out.format = aMask == 0xFF000000u ? Format::A8R8G8B8 : Format::X8R8G8B8;
            // Red in the lowest byte is the reverse of the output order, so these pixels cannot be
            // copied as they are.
            source = aMask ? Source::Abgr32 : Source::Xbgr32;
        } else if ((pfFlags & PfRgb) && bits == 24 && rMask == 0xFF0000 && gMask == 0xFF00 && bMask == 0xFF) {
            out.format = Format::X8R8G8B8;
            source = Source::Rgb24;
        } else if ((pfFlags & PfRgb) && bits == 16 && rMask == 0xF800 && gMask == 0x7E0 && bMask == 0x1F) {
            out.format = Format::R5G6B5;
        } else if ((pfFlags & PfRgb) && bits == 16 && rMask == 0x7C00 && gMask == 0x3E0 && bMask == 0x1F) {
            out.format = aMask == 0x8000 ? Format::A1R5G5B5 : Format::X1R5G5B5;
        } else if ((pfFlags & PfRgb) && bits == 16 && rMask == 0xF00 && gMask == 0xF0 && bMask == 0xF) {
            out.format = aMask == 0xF000 ? Format::A4R4G4B4 : Format::X4R4G4B4;
        } else if ((pfFlags & PfLuminance) && bits == 8 && rMask == 0xFF) {
            out.format = Format::L8;
        } else if ((pfFlags & PfAlpha) && bits == 8 && aMask == 0xFF) {
            out.format = Format::A8;
        } else {
            error = "DDS: unsupported pixel format (" + std::to_string(bits) + " bits)";
            return false;
        }
    }
    // Only 24-bit pixels have a stored size that differs from the output format: 3 bytes become 4.
    filePixelBytes = source == Source::Rgb24 ? 3 : GetFormatInfo(out.format).bytes;

    out.levels = (flags & FlagMipMapCount) && mips > 0 ? mips : 1;
    // This also bounds the loop and the shifts by level that follow.
    if (out.levels > FullMipCount(out.width, out.height)) {
        error = "DDS: " + std::to_string(out.levels) + " levels are more than the image has";
        return false;
    }
    // All surfaces must be present; extra bytes after them are ignored.
    uint64_t need = 0;
    // Each side halves on its own and stops at 1, so 8x2 is followed by 4x1, 2x1 and 1x1.
    for (uint32_t level = 0; level < out.levels; ++level) {
        need +=
            LevelSize(out.format, std::max(1u, out.width >> level), std::max(1u, out.height >> level), filePixelBytes);
    }
    need *= out.Faces();
    // The subtraction cannot wrap, because size was compared with DdsHeaderSize at the top.
    if (need > size - DdsHeaderSize) {
        error = "DDS: the file holds " + std::to_string(size - DdsHeaderSize) + " bytes of image data, " +
                std::to_string(need) + " are needed";
        return false;
    }
    return true;
}

} // namespace

// Makes the same checks as ReadDds, the presence of all image data included, so passing just the
// first 128 bytes of a file fails. surfaces stays empty.
bool ReadDdsHeader(const uint8_t* data, size_t size, DdsImage& out, std::string& error) {
    Source source;
    uint32_t filePixelBytes;
    return Header(data, size, out, source, filePixelBytes, error);
}

bool ReadDds(const uint8_t* data, size_t size, DdsImage& out, std::string& error) {
    Source source;
    uint32_t filePixelBytes;
    if (!Header(data, size, out, source, filePixelBytes, error)) {
        return false;
    }
    ByteReader in(data, size);
    // Cannot fail here: Header has already required this many bytes.
    in.Skip(DdsHeaderSize);
    out.surfaces.resize(static_cast<size_t>(out.Faces()) * out.levels);
    for (uint32_t face = 0; face < out.Faces(); ++face) {
        for (uint32_t level = 0; level < out.levels; ++level) {
            uint32_t w = std::max(1u, out.width >> level), h = std::max(1u, out.height >> level);
            std::span<const uint8_t> stored;
            if (!in.Bytes(LevelSize(out.format, w, h, filePixelBytes), stored)) {
                error = "DDS: the image data ends early";
                return false;
            }
            const uint8_t* p = stored.data();
            // With three levels per face, level 1 of face 2 is entry 2 * 3 + 1 = 7.
            std::vector<uint8_t>& dst = out.surfaces[face * out.levels + level];
            if (source == Source::Same) {
                dst.assign(stored.begin(), stored.end());
            } else {
                dst.resize(static_cast<size_t>(w) * h * 4);
                size_t pixels = static_cast<size_t>(w) * h;
                for (size_t i = 0; i < pixels; ++i) {
                    uint8_t* o = &dst[i * 4];
                    const uint8_t* s = p + i * filePixelBytes;
                    if (source == Source::Rgb24) {
                        // The file already has blue, green, red; only an opaque fourth byte is
                        // added.
                        o[0] = s[0];
                        o[1] = s[1];
                        o[2] = s[2];
                        o[3] = 0xFF;
                    } else {
                        // Red first in the file: swap red and blue.
                        o[0] = s[2];
                        o[1] = s[1];
                        o[2] = s[0];
                        // Where the file has no alpha, its unused byte is replaced by 0xFF instead
                        // of being copied.
                        o[3] = source == Source::Abgr32 ? s[3] : 0xFF;
                    }
                }
            }
        }
    }
    return true;
}

} // namespace platform::gfx
