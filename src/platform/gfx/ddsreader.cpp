#include "platform/gfx/ddsreader.h"

#include <algorithm>
#include <cstring>

namespace platform::gfx {

namespace {

// This file stands alone (the fuzz target links it by itself), so it keeps its own small size rules.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t FlagMipMapCount = 0x20000;
constexpr uint32_t PfAlphaPixels = 0x1;
constexpr uint32_t PfAlpha = 0x2;
constexpr uint32_t PfFourCC = 0x4;
constexpr uint32_t PfRgb = 0x40;
constexpr uint32_t PfLuminance = 0x20000;
constexpr uint32_t Caps2Cube = 0x200;
constexpr uint32_t Caps2AllFaces = 0xFC00;
constexpr uint32_t Caps2Volume = 0x200000;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// How the file stores a pixel, before the conversions to this layer's formats.
enum class Source { None, Same, Rgb24, Abgr32, Xbgr32 };

bool Compressed(Format f) {
    return f == Format::Dxt1 || f == Format::Dxt3 || f == Format::Dxt5;
}

uint32_t BytesPerPixel(Format f) {
    switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        return 4;
    case Format::A8:
    case Format::L8:
        return 1;
    default:
        return 2;
    }
}

uint64_t LevelSize(Format f, uint32_t w, uint32_t h, uint32_t filePixelBytes) {
    if (Compressed(f)) {
        uint64_t blocks = static_cast<uint64_t>(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4);
        return blocks * (f == Format::Dxt1 ? 8 : 16);
    }
    return static_cast<uint64_t>(w) * h * filePixelBytes;
}

uint32_t ChainLength(uint32_t w, uint32_t h) {
    uint32_t n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

bool Header(const uint8_t* data, size_t size, DdsImage& out, Source& source, uint32_t& filePixelBytes,
            std::string& error) {
    out = DdsImage{};
    if (size < DdsHeaderSize) {
        error = "DDS: the file is shorter than its 128-byte header";
        return false;
    }
    if (std::memcmp(data, "DDS ", 4) != 0) {
        error = "DDS: no \"DDS \" magic";
        return false;
    }
    const uint8_t* h = data + 4;
    if (Get32(h) != 124 || Get32(h + 72) != 32) {
        error = "DDS: bad header size";
        return false;
    }
    uint32_t flags = Get32(h + 4);
    out.height = Get32(h + 8);
    out.width = Get32(h + 12);
    uint32_t mips = Get32(h + 24);
    out.headerMipCount = mips;
    uint32_t pfFlags = Get32(h + 76);
    uint32_t fourCC = Get32(h + 80);
    uint32_t bits = Get32(h + 84);
    uint32_t rMask = Get32(h + 88), gMask = Get32(h + 92), bMask = Get32(h + 96), aMask = Get32(h + 100);
    uint32_t caps2 = Get32(h + 108);

    if (out.width == 0 || out.height == 0 || out.width > DdsMaxSize || out.height > DdsMaxSize) {
        error = "DDS: size " + std::to_string(out.width) + "x" + std::to_string(out.height) + " is not possible";
        return false;
    }
    if (caps2 & Caps2Volume) {
        error = "DDS: volume textures are not supported";
        return false;
    }
    if (caps2 & Caps2Cube) {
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
        if (fourCC == FourCC('D', 'X', 'T', '1')) {
            out.format = Format::Dxt1;
        } else if (fourCC == FourCC('D', 'X', 'T', '2') || fourCC == FourCC('D', 'X', 'T', '3')) {
            out.format = Format::Dxt3;
        } else if (fourCC == FourCC('D', 'X', 'T', '4') || fourCC == FourCC('D', 'X', 'T', '5')) {
            out.format = Format::Dxt5;
        } else {
            error = "DDS: unsupported compression";
            return false;
        }
    } else {
        bool alpha = (pfFlags & (PfAlphaPixels | PfAlpha)) != 0;
        if (!alpha) {
            aMask = 0;
        }
        if ((pfFlags & PfRgb) && bits == 32 && rMask == 0xFF0000 && gMask == 0xFF00 && bMask == 0xFF) {
            out.format = aMask == 0xFF000000u ? Format::A8R8G8B8 : Format::X8R8G8B8;
        } else if ((pfFlags & PfRgb) && bits == 32 && rMask == 0xFF && gMask == 0xFF00 && bMask == 0xFF0000) {
            out.format = aMask == 0xFF000000u ? Format::A8R8G8B8 : Format::X8R8G8B8;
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
    filePixelBytes = source == Source::Rgb24 ? 3 : BytesPerPixel(out.format);

    out.levels = (flags & FlagMipMapCount) && mips > 0 ? mips : 1;
    if (out.levels > ChainLength(out.width, out.height)) {
        error = "DDS: " + std::to_string(out.levels) + " levels are more than the image has";
        return false;
    }
    // All surfaces must be present; extra bytes after them are ignored.
    uint64_t need = 0;
    for (uint32_t level = 0; level < out.levels; ++level) {
        need +=
            LevelSize(out.format, std::max(1u, out.width >> level), std::max(1u, out.height >> level), filePixelBytes);
    }
    need *= out.Faces();
    if (need > size - DdsHeaderSize) {
        error = "DDS: the file holds " + std::to_string(size - DdsHeaderSize) + " bytes of image data, " +
                std::to_string(need) + " are needed";
        return false;
    }
    return true;
}

} // namespace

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
    const uint8_t* p = data + DdsHeaderSize;
    out.surfaces.resize(static_cast<size_t>(out.Faces()) * out.levels);
    for (uint32_t face = 0; face < out.Faces(); ++face) {
        for (uint32_t level = 0; level < out.levels; ++level) {
            uint32_t w = std::max(1u, out.width >> level), h = std::max(1u, out.height >> level);
            size_t fileBytes = static_cast<size_t>(LevelSize(out.format, w, h, filePixelBytes));
            std::vector<uint8_t>& dst = out.surfaces[face * out.levels + level];
            if (source == Source::Same) {
                dst.assign(p, p + fileBytes);
            } else {
                dst.resize(static_cast<size_t>(w) * h * 4);
                size_t pixels = static_cast<size_t>(w) * h;
                for (size_t i = 0; i < pixels; ++i) {
                    uint8_t* o = &dst[i * 4];
                    const uint8_t* s = p + i * filePixelBytes;
                    if (source == Source::Rgb24) {
                        o[0] = s[0];
                        o[1] = s[1];
                        o[2] = s[2];
                        o[3] = 0xFF;
                    } else {
                        // Red first in the file: swap red and blue.
                        o[0] = s[2];
                        o[1] = s[1];
                        o[2] = s[0];
                        o[3] = source == Source::Abgr32 ? s[3] : 0xFF;
                    }
                }
            }
            p += fileBytes;
        }
    }
    return true;
}

} // namespace platform::gfx
