#pragma once
// Textures from image files in memory: the loader the engine's texture registry calls for "dds", "tga", "bmp",
// "png", "jpg", "ppm" and "dib" files. DDS files are read by ddsreader.h; the others are decoded by stb_image.
//
// The caller chooses the texture's size (0: the image's own), level count (0: the full chain), format (Unknown: the
// file's own; DDS files keep their compression), pool and the filters that scale the image and make the lower
// levels. A size larger than the device allows is halved until it fits. Box filtering averages the source area each
// texel covers (exactly a 2x2 average when halving); point filtering takes the nearest texel. Requests for a
// compressed format encode the image; a compressed DDS whose size and format are kept is copied block for block.
// A compressed texture is made of whole 4x4 blocks unless the image fits in one: both sides round up to a multiple
// of 4 (a 64x1 image becomes a 64x4 texture of four equal rows).
// Failures return false with a message and create nothing; no input makes the loader read outside its buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfxdevice.h"

namespace platform::gfx {

enum class ImageFilter { Point, Box };

struct ImageInfo {
    uint32_t width = 0, height = 0;
    uint32_t levels = 1; // levels stored in the file (1 for everything but DDS)
    Format format = Format::Unknown;
    bool cube = false;
};

struct TextureLoadParams {
    uint32_t width = 0, height = 0; // 0: the image's size (for a cube map, width is the edge)
    uint32_t levels = 0;            // 0: the full chain
    uint32_t usage = 0;
    Format format = Format::Unknown;
    Pool pool = Pool::Managed;
    ImageFilter filter = ImageFilter::Box;
    ImageFilter mipFilter = ImageFilter::Box;
};

// An image decoded to ARGB words, top row first.
struct DecodedImage {
    uint32_t width = 0, height = 0;
    bool alpha = false; // the file carries alpha
    std::vector<uint32_t> argb;
};

bool GetImageInfoFromMemory(const void* data, size_t size, ImageInfo& info, std::string& error);
// Level 0 (of the first face) of any supported file, decoded.
bool DecodeImage(const void* data, size_t size, DecodedImage& out, std::string& error);

bool CreateTextureFromMemory(GfxDevice& device, const void* data, size_t size, const TextureLoadParams& params,
                             std::unique_ptr<Texture>& out, std::string& error);
// The file must be a cube map (a DDS with all six faces).
bool CreateCubeTextureFromMemory(GfxDevice& device, const void* data, size_t size, const TextureLoadParams& params,
                                 std::unique_ptr<Texture>& out, std::string& error);

// Resamples an ARGB image (the filters above); used for mip chains as well.
std::vector<uint32_t> ResampleArgb(const std::vector<uint32_t>& src, uint32_t srcWidth, uint32_t srcHeight,
                                   uint32_t width, uint32_t height, ImageFilter filter);

} // namespace platform::gfx
