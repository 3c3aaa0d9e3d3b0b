#pragma once
// Golden images for the OpenGL tests: a picture read back from llvmpipe (which renders the same pixels on every
// run) is compared exactly with a PNG kept under tests/render/golden. A mismatch writes the picture as
// "<name>.actual.png" beside the test program for a look; with VARNO_UPDATE_GOLDEN=1 in the environment the
// golden file is written anew instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/imageloader.h"
#include "support/imagewriter.h"

namespace testsupport {

// A rectangle of a read-back surface (4 bytes per pixel, blue first, top row first) as opaque ARGB words.
inline std::vector<uint32_t> Crop(const std::vector<uint8_t>& bgra, uint32_t surfaceWidth, uint32_t x, uint32_t y,
                                  uint32_t width, uint32_t height) {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(width) * height);
    for (uint32_t row = y; row < y + height; ++row) {
        for (uint32_t col = x; col < x + width; ++col) {
            const uint8_t* p = &bgra[(static_cast<size_t>(row) * surfaceWidth + col) * 4];
            out.push_back(0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
        }
    }
    return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void ExpectGolden(const std::string& name, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    const std::string path = std::string(GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("VARNO_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        WriteFile(path, WriteImage("png", width, height, argb));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::gfx::DecodedImage golden;
    std::string error;
    bool same = platform::gfx::DecodeImage(file.data(), file.size(), golden, error) && golden.width == width &&
                golden.height == height && golden.argb == argb;
    if (!same) {
        WriteFile(name + ".actual.png", WriteImage("png", width, height, argb));
        ADD_FAILURE() << "the picture differs from " << path << " (" << error << "); see " << name << ".actual.png";
    }
}

} // namespace testsupport
