#pragma once
// Writes DDS files for tests: the 128-byte header and the given surfaces, so the image loader and the texture
// tests read files made here and now. Also makes DXT1 blocks from two 5:6:5 colours and their 2-bit indices.
#include <cstdint>
#include <vector>

namespace testsupport {

enum class DdsLayout { Dxt1, Dxt3, Dxt5, Argb8888, Xrgb8888, Rgb888, Rgb565, Argb1555, Argb4444, L8 };

struct DdsFile {
    uint32_t width = 4, height = 4;
    DdsLayout layout = DdsLayout::Dxt1;
    uint32_t levels = 1; // written as the mip-map count when above 1
    bool cube = false;   // all six faces
    // Surface bytes, face-major (face * levels + level), each exactly as the file stores it.
    std::vector<std::vector<uint8_t>> surfaces;
};

std::vector<uint8_t> WriteDds(const DdsFile& image);

// One DXT1 block: colours c0 and c1 in 5:6:5, then sixteen 2-bit indices, texel 0 (top left) first.
std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, const uint8_t indices[16]);
// A DXT1 surface of one colour per block, blocks row by row.
std::vector<uint8_t> Dxt1Surface(uint32_t width, uint32_t height, const std::vector<uint16_t>& blockColors);

} // namespace testsupport
