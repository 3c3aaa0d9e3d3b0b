#pragma once
// The DDS image reader: the 128-byte header (magic "DDS " and the 124-byte description), then the surfaces, face
// by face, each with its chain of levels. Read are DXT1, DXT3 and DXT5, the 32-, 24-, 16- and 8-bit uncompressed
// layouts this layer has formats for (24-bit and red-first 32-bit images become X8R8G8B8 / A8R8G8B8), mip chains
// and complete cube maps. Every size is checked against the bytes present before anything is copied; a file that
// does not fit is refused with a message, never read past its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfxtypes.h"

namespace platform::gfx {

struct DdsImage {
    Format format = Format::Unknown;
    uint32_t width = 0, height = 0;
    uint32_t levels = 0;         // levels stored for each face, at least 1
    bool cube = false;           // six faces: +x, -x, +y, -y, +z, -z
    uint32_t headerMipCount = 0; // the header's mip-map count as written
    // Level data, face-major: surfaces[face * levels + level]. Rows are packed: compressed levels hold whole 4x4
    // blocks, uncompressed ones width * bytes-per-pixel per row.
    std::vector<std::vector<uint8_t>> surfaces;
    uint32_t Faces() const { return cube ? 6 : 1; }
};

constexpr size_t DdsHeaderSize = 128;
constexpr uint32_t DdsMaxSize = 16384;

// Reads only the header: format, size, levels and faces. Returns false with a message for anything unsupported.
bool ReadDdsHeader(const uint8_t* data, size_t size, DdsImage& out, std::string& error);
// Reads the header and every surface.
bool ReadDds(const uint8_t* data, size_t size, DdsImage& out, std::string& error);

} // namespace platform::gfx
