#pragma once
// Golden images for the OpenGL tests: a picture read back from the device is compared with a PNG kept in the
// test's golden folder. llvmpipe (software GL) draws the same pixels on every run, so pictures are compared exactly
// unless a test allows a small tolerance against rounding in another build of the rasteriser. A mismatch leaves
// the picture as "<name>.actual.png" in the working directory for a look; with VARNO_UPDATE_GOLDEN=1 in the
// environment the golden file is written anew instead.
//
// Header-only: it decodes with the graphics layer's image loader, which every test program that draws links
// already, so the support library itself stays free of the graphics layer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/imageloader.h"
#include "support/imagewriter.h"

namespace testsupport {

// A rectangle of a read-back surface (4 bytes per pixel: blue, green, red, alpha; top row first) as opaque ARGB
// words.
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

// The picture as a PNG file; false when it cannot be written.
inline bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> bytes = WriteImage("png", width, height, argb);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

// Compares the picture (ARGB words, top row first; alpha is ignored) with "<folder>/<name>.png". A pixel differs
// when one of its colour channels is off by more than `tolerance`; up to `allowedPixels` pixels may differ.
// Returns an empty text on a match, else what differed.
inline std::string CompareGolden(const std::string& folder, const std::string& name, const std::vector<uint32_t>& argb,
                                 uint32_t width, uint32_t height, int tolerance = 0, uint32_t allowedPixels = 0) {
    const std::string path = folder + "/" + name + ".png";
    if (const char* update = std::getenv("VARNO_UPDATE_GOLDEN"); update != nullptr && std::strcmp(update, "1") == 0)
        return WritePng(path, argb, width, height) ? "" : "cannot write " + path;
    const std::string actual = name + ".actual.png";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::gfx::DecodedImage golden;
    std::string error;
    if (!platform::gfx::DecodeImage(file.data(), file.size(), golden, error)) {
        WritePng(actual, argb, width, height);
        return "no golden image " + path + " (" + error + "); see " + actual;
    }
    if (golden.width != width || golden.height != height || golden.argb.size() != argb.size()) {
        WritePng(actual, argb, width, height);
        return "the size differs from " + path + "; see " + actual;
    }
    uint32_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d = std::max(d, std::abs(static_cast<int>((argb[i] >> shift) & 0xFF) -
                                     static_cast<int>((golden.argb[i] >> shift) & 0xFF)));
        worst = std::max(worst, d);
        if (d > tolerance)
            ++differing;
    }
    if (differing <= allowedPixels)
        return "";
    WritePng(actual, argb, width, height);
    std::ostringstream text;
    text << differing << " pixels differ from " << path << " by more than " << tolerance << " (worst " << worst
         << "); see " << actual;
    return text.str();
}

} // namespace testsupport
