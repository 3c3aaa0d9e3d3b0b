#pragma once
// Writes tiny image files for tests in the formats the texture loader reads besides DDS: TGA (with alpha), BMP,
// PNG (with alpha), JPEG and binary PPM. The pixels are ARGB words, top row first.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// extension: "tga", "bmp", "dib" (a BMP under another name), "png", "jpg" or "ppm"; empty for any other.
std::vector<uint8_t> WriteImage(const std::string& extension, uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& argb);
// One colour all over.
std::vector<uint8_t> WriteImage(const std::string& extension, uint32_t width, uint32_t height, uint32_t argb);

} // namespace testsupport
