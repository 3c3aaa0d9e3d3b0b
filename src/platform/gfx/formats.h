#pragma once
// Pixel formats: their sizes and conversion to and from 32-bit ARGB words (one uint32_t per pixel, the layout of
// Format::A8R8G8B8). Compressed formats (DXT1, DXT3, DXT5) are encoded and decoded here as well: decoding lets
// a device without S3TC show them, encoding lets the image loader honour a request for a compressed format.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/gfxtypes.h"

namespace platform::gfx {

struct FormatInfo {
    bool valid = false;
    bool compressed = false; // 4x4 blocks of blockBytes each
    bool depth = false;
    bool color = false; // a texture or render-target colour format
    bool alpha = false; // carries an alpha channel
    uint32_t bytes = 0; // bytes per pixel, or per block when compressed
};

FormatInfo GetFormatInfo(Format format);

// Bytes of one row (of blocks, when compressed), number of such rows, and bytes of a whole level.
uint32_t RowPitch(Format format, uint32_t width);
uint32_t RowCount(Format format, uint32_t height);
size_t LevelBytes(Format format, uint32_t width, uint32_t height);

// Number of levels of a full chain down to 1x1.
uint32_t FullMipCount(uint32_t width, uint32_t height);

// `src` holds a level of `format` with rows RowPitch apart; `argb` receives width*height pixels, top row first.
bool DecodeToArgb(Format format, const uint8_t* src, uint32_t width, uint32_t height, uint32_t* argb);
// The reverse; `dst` must hold LevelBytes(format, width, height).
bool EncodeFromArgb(Format format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* dst);

} // namespace platform::gfx
