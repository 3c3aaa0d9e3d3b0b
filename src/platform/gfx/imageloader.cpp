/*
 * Turns an image file held in memory into pixels or a filled texture. DDS data goes through the
 * DDS reader and the rest through stb_image, and both meet as 0xAARRGGBB pixels. Create settles
 * format and size, makes the texture and has FillFace write each level, copying file data where it
 * fits exactly and otherwise decoding, resampling and encoding. The public functions check for
 * empty input, choose the decoder by the first four bytes, and report failure as false with a text
 * in error.
 */
#include "platform/gfx/imageloader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <stb/stb_image.h>

#include "platform/gfx/ddsreader.h"
#include "platform/gfx/formats.h"

namespace platform::gfx {

namespace {

// The magic is four characters including the trailing space. The size is tested first so that a
// shorter buffer is not read past its end.
bool IsDds(const void* data, size_t size) {
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

// stb_image takes an int length; nothing this large is an image the engine loads.
constexpr size_t MaxFileSize = 256u << 20;

// Reads the header before decoding, so an image with impossible dimensions is refused before
// memory for its pixels is taken.
bool DecodeStb(const void* data, size_t size, DecodedImage& out, std::string& error) {
    // Also keeps the casts of size to int below within range.
    if (size > MaxFileSize) {
        error = "image file too large";
        return false;
    }
    int w = 0, h = 0, comp = 0;
    const auto* bytes = static_cast<const stbi_uc*>(data);
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &comp)) {
        error = std::string("image cannot be decoded: ") + stbi_failure_reason();
        return false;
    }
    if (w <= 0 || h <= 0 || w > static_cast<int>(DdsMaxSize) || h > static_cast<int>(DdsMaxSize)) {
        error = "image size " + std::to_string(w) + "x" + std::to_string(h) + " is not possible";
        return false;
    }
    // The 4 makes stb_image deliver RGBA whatever the file holds, while comp still receives the
    // file's own channel count, which the alpha flag depends on.
    stbi_uc* rgba = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &comp, 4);
    if (!rgba) {
        error = std::string("image cannot be decoded: ") + stbi_failure_reason();
        return false;
    }
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    // stb_image counts grey with alpha as 2 channels and RGBA as 4; 1 and 3 have no alpha.
    out.alpha = comp == 2 || comp == 4;
    out.argb.resize(static_cast<size_t>(w) * h);
    // Reorders bytes R, G, B, A into one 32-bit value: 0x10, 0x20, 0x30, 0xFF becomes 0xFF102030.
    for (size_t i = 0; i < out.argb.size(); ++i) {
        const stbi_uc* p = rgba + i * 4;
        out.argb[i] = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
                      (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

// Decodes one stored surface to ARGB. Face and level have to exist in the file, as the index is
// not checked here.
std::vector<uint32_t> DecodeSurface(const DdsImage& dds, uint32_t face, uint32_t level) {
    // Sides halve per level but stop at 1: level 5 of a 64x16 image is 2x1.
    uint32_t w = std::max(1u, dds.width >> level), h = std::max(1u, dds.height >> level);
    std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
    // Surfaces lie face by face, each with all its levels: with 5 levels, face 2 level 1 is entry
    // 2 * 5 + 1 = 11.
    DecodeToArgb(dds.format, dds.surfaces[face * dds.levels + level].data(), w, h, argb.data());
    return argb;
}

// Halves a side until it fits the device limit, rounding down: 3000 against 1024 goes to 1500,
// then 750. The result may thus be well under the limit, and it does not fall below 1 even for a
// limit of 0.
uint32_t FitSize(uint32_t size, uint32_t max) {
    while (size > max && size > 1) {
        size = std::max(1u, size / 2);
    }
    return size;
}

// Fills one face of a texture: level data copied from the DDS where it can be kept as it is, otherwise made from
// the ARGB image (resampled to the level's size from the previous level) and encoded.
bool FillFace(Texture& tex, uint32_t face, const DdsImage* dds, const DecodedImage& top, const TextureLoadParams& p,
              std::string& error) {
    // Holds the latest level in ARGB, with cw and ch as its size, for resampling the next one.
    // After a plain copy it is refreshed only when the file has no further level; otherwise the
    // next level comes from the file and does not read it.
    std::vector<uint32_t> current;
    uint32_t cw = 0, ch = 0;
    for (uint32_t level = 0; level < tex.Levels(); ++level) {
        uint32_t w = tex.LevelWidth(level), h = tex.LevelHeight(level);
        LockedRect rect;
        bool ok =
            tex.IsCube() ? tex.LockCubeRect(static_cast<CubeFace>(face), level, rect, 0) : tex.LockRect(level, rect, 0);
        if (!ok) {
            error = "the texture cannot be locked";
            return false;
        }
        auto* dst = static_cast<uint8_t*>(rect.bits);
        size_t bytes = LevelBytes(tex.Format(), w, h);
        bool copied = false;
        // A byte copy needs the same format and the same full size. Once the texture was shrunk,
        // rounded to blocks or given another format, the data has to be encoded anew.
        if (dds && dds->format == tex.Format() && dds->width == tex.Width() && dds->height == tex.Height() &&
            level < dds->levels) {
            const std::vector<uint8_t>& src = dds->surfaces[face * dds->levels + level];
            // A surface whose length differs from what the level needs is not copied but goes
            // through decoding.
            if (src.size() == bytes) {
                std::memcpy(dst, src.data(), bytes);
                copied = true;
            }
        }
        if (!copied) {
            // Level 0 comes from the top image using the load filter; made-up lower levels use the
            // mip filter.
            if (level == 0) {
                current = top.width == w && top.height == h
                              ? top.argb
                              : ResampleArgb(top.argb, top.width, top.height, w, h, p.filter);
            } else if (dds && dds->width == tex.Width() && dds->height == tex.Height() && level < dds->levels) {
                // The file's own smaller levels are kept even when only the format changes, since
                // they may differ from a plain reduction of level 0.
                current = DecodeSurface(*dds, face, level);
            } else {
                current = ResampleArgb(current, cw, ch, w, h, p.mipFilter);
            }
            EncodeFromArgb(tex.Format(), current.data(), w, h, dst);
        } else if (level + 1 < tex.Levels() && !(dds && level + 1 < dds->levels)) {
            // The next level is made here, so it needs this one decoded.
            current = DecodeSurface(*dds, face, level);
        }
        cw = w;
        ch = h;
        ok = tex.IsCube() ? tex.UnlockCubeRect(static_cast<CubeFace>(face), level) : tex.UnlockRect(level);
        if (!ok) {
            error = "the texture cannot be unlocked";
            return false;
        }
    }
    return true;
}

bool Create(GfxDevice& device, const void* data, size_t size, const TextureLoadParams& p, bool cube,
            std::unique_ptr<Texture>& out, std::string& error) {
    // Emptied first, so a failure before creation does not leave the caller with an earlier
    // texture.
    out.reset();
    if (!data || size == 0) {
        error = "empty image file";
        return false;
    }
    DdsImage dds;
    bool isDds = IsDds(data, size);
    DecodedImage top;
    Format fileFormat;
    if (isDds) {
        if (!ReadDds(static_cast<const uint8_t*>(data), size, dds, error)) {
            return false;
        }
        // The check goes one way only: a cube file loaded as a plain texture is accepted and
        // supplies its first face.
        if (cube && !dds.cube) {
            error = "the image is not a cube map";
            return false;
        }
        fileFormat = dds.format;
        // Only the size is set for a DDS; its pixels are decoded per face in the loop below.
        top.width = dds.width;
        top.height = dds.height;
    } else {
        if (cube) {
            error = "the image is not a cube map";
            return false;
        }
        if (!DecodeStb(data, size, top, error)) {
            return false;
        }
        fileFormat = top.alpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
    }
    // Unknown asks for the file's own format.
    Format format = p.format == Format::Unknown ? fileFormat : p.format;
    const Caps& caps = device.GetCaps();
    // A requested side of 0 means the image's own. A cube takes its width for both sides, as its
    // faces are square.
    uint32_t w = FitSize(p.width ? p.width : top.width, caps.maxTextureWidth);
    uint32_t h = FitSize(cube ? w : (p.height ? p.height : top.height), caps.maxTextureHeight);
    if (GetFormatInfo(format).compressed && (w > 4 || h > 4)) {
        // A compressed level 0 is whole 4x4 blocks unless it fits in one: both sides round up together, so a strip
        // (64x1, 1x64, 16x3) is stretched over one row or column of blocks rather than refused.
        w = (w + 3) / 4 * 4;
        h = (h + 3) / 4 * 4;
    }
    bool ok = cube ? device.CreateCubeTexture(w, p.levels, p.usage, format, p.pool, out)
                   : device.CreateTexture(w, h, p.levels, p.usage, format, p.pool, out);
    if (!ok) {
        error = device.LastError();
        return false;
    }
    // top is decoded again for each face, so only one face's ARGB is held at a time.
    for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
        if (isDds) {
            top.argb = DecodeSurface(dds, face, 0);
        }
        if (!FillFace(*out, face, isDds ? &dds : nullptr, top, p, error)) {
            // A texture with some faces unfilled is dropped rather than handed out.
            out.reset();
            return false;
        }
    }
    return true;
}

} // namespace

// Point picks single texels; every other filter value takes the area average. An empty source
// gives an image of zeros in the requested size.
std::vector<uint32_t> ResampleArgb(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh, uint32_t w, uint32_t h,
                                   ImageFilter filter) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    if (sw == 0 || sh == 0) {
        return out;
    }
    if (filter == ImageFilter::Point) {
        for (uint32_t y = 0; y < h; ++y) {
            // Samples at the centre of the output texel: from 4 rows to 2, row 0 reads 1 * 4 / 4 =
            // 1 and row 1 reads 3 * 4 / 4 = 3. The 64-bit product avoids overflow.
            uint32_t sy = static_cast<uint32_t>((static_cast<uint64_t>(y) * 2 + 1) * sh / (2 * h));
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t sx = static_cast<uint32_t>((static_cast<uint64_t>(x) * 2 + 1) * sw / (2 * w));
                out[y * w + x] = src[sy * sw + sx];
            }
        }
        return out;
    }
    // Each output texel averages the source area it covers, with partial texels weighted by their share.
    const double fx = static_cast<double>(sw) / w, fy = static_cast<double>(sh) / h;
    for (uint32_t y = 0; y < h; ++y) {
        // The span of source rows this output row covers. From 3 to 2 the step is 1.5, so the
        // first output takes texel 0 whole and half of texel 1, and divides by 1.5.
        double y0 = y * fy, y1 = (y + 1) * fy;
        for (uint32_t x = 0; x < w; ++x) {
            double x0 = x * fx, x1 = (x + 1) * fx;
            double sum[4] = {0, 0, 0, 0}, total = 0;
            for (uint32_t sy = static_cast<uint32_t>(y0); sy < sh && sy < y1; ++sy) {
                double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (uint32_t sx = static_cast<uint32_t>(x0); sx < sw && sx < x1; ++sx) {
                    double wgt = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    uint32_t c = src[sy * sw + sx];
                    // The four channels are averaged independently, so the colour of transparent
                    // texels counts as much as that of opaque ones.
                    for (int k = 0; k < 4; ++k) {
                        sum[k] += wgt * ((c >> (k * 8)) & 0xFF);
                    }
                    total += wgt;
                }
            }
            uint32_t c = 0;
            for (int k = 0; k < 4; ++k) {
                // Adding 0.5 rounds to nearest, and the test on total avoids dividing by zero when
                // no source texel was covered.
                uint32_t v = total > 0 ? static_cast<uint32_t>(sum[k] / total + 0.5) : 0;
                c |= std::min(v, 255u) << (k * 8);
            }
            out[y * w + x] = c;
        }
    }
    return out;
}

// Reads headers only and decodes no pixels. On failure info keeps its default values.
bool GetImageInfoFromMemory(const void* data, size_t size, ImageInfo& info, std::string& error) {
    info = ImageInfo{};
    if (!data || size == 0) {
        error = "empty image file";
        return false;
    }
    if (IsDds(data, size)) {
        DdsImage dds;
        if (!ReadDdsHeader(static_cast<const uint8_t*>(data), size, dds, error)) {
            return false;
        }
        info = {dds.width, dds.height, dds.levels, dds.format, dds.cube};
        return true;
    }
    if (size > MaxFileSize) {
        error = "image file too large";
        return false;
    }
    int w, h, comp;
    if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &comp) || w <= 0 ||
        h <= 0) {
        error = std::string("image cannot be decoded: ") + stbi_failure_reason();
        return false;
    }
    info.width = static_cast<uint32_t>(w);
    info.height = static_cast<uint32_t>(h);
    // The same choice Create makes for a file that is not DDS, so the reported format is the one a
    // load with Format::Unknown asks the device for.
    info.format = comp == 2 || comp == 4 ? Format::A8R8G8B8 : Format::X8R8G8B8;
    return true;
}

// For a DDS the result is the first face at its largest level; other faces and smaller levels are
// left out.
bool DecodeImage(const void* data, size_t size, DecodedImage& out, std::string& error) {
    out = DecodedImage{};
    if (!data || size == 0) {
        error = "empty image file";
        return false;
    }
    if (IsDds(data, size)) {
        DdsImage dds;
        if (!ReadDds(static_cast<const uint8_t*>(data), size, dds, error)) {
            return false;
        }
        out.width = dds.width;
        out.height = dds.height;
        // Taken from the format, not the pixels: a fully opaque image in a format with alpha still
        // reports alpha.
        out.alpha = GetFormatInfo(dds.format).alpha;
        out.argb = DecodeSurface(dds, 0, 0);
        return true;
    }
    return DecodeStb(data, size, out, error);
}

bool CreateTextureFromMemory(GfxDevice& device, const void* data, size_t size, const TextureLoadParams& params,
                             std::unique_ptr<Texture>& out, std::string& error) {
    return Create(device, data, size, params, false, out, error);
}

// Succeeds only for a DDS that holds a cube map, since the other file types carry a single
// picture.
bool CreateCubeTextureFromMemory(GfxDevice& device, const void* data, size_t size, const TextureLoadParams& params,
                                 std::unique_ptr<Texture>& out, std::string& error) {
    return Create(device, data, size, params, true, out, error);
}

} // namespace platform::gfx
