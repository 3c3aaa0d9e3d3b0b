/*
 * Cuts rectangles out of read-back surfaces, stores them as PNG and compares them with stored
 * pictures. Crop yields the same ARGB words that WritePng takes and ReadPng delivers, so
 * CompareGolden can match two pictures index by index. CompareGolden either rewrites the stored
 * file or decodes it, checks the sizes and counts the pixels whose worst channel is beyond the
 * tolerance. Its result is text for the test to show, and nothing is kept between calls.
 */
#include "support/golden.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/imagewriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wconversion"
// A private copy of the decoder, so the support library does not depend on the graphics layer's.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace testsupport {

namespace {

// The PNG's pixels as ARGB words; false when the file is missing or not a PNG.
bool ReadPng(const std::string& path, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height) {
    std::ifstream in(path, std::ios::binary);
    // A file that did not open gives an empty vector, which the decoder rejects, so a missing file
    // needs no check of its own. The extra parentheses keep the line from being read as a function
    // declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file stores; the loop below relies on it when it
    // steps 4 bytes per pixel.
    stbi_uc* rgba = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4);
    if (rgba == nullptr)
        return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    argb.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < argb.size(); ++i) {
        const stbi_uc* p = rgba + i * 4;
        // Bytes 10 20 30 FF (hex) become 0xFF102030. The casts come before the shifts because a
        // byte promotes to signed int, which a shift by 24 could overflow.
        argb[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                  static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

// The shifts are 0, 8 and 16, so the alpha byte is left out: 0xFF102030 against 0x00122030 gives
// 2. Subtracting as int keeps negative differences, which unsigned words would wrap.
int ChannelDifference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

} // namespace

// The rectangle must lie inside the surface, as the coordinates index it directly. With a surface
// 100 wide, row 2 and column 3 is pixel 203, at byte 812.
std::vector<uint32_t> Crop(const std::vector<uint8_t>& bgra, uint32_t surfaceWidth, uint32_t x, uint32_t y,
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

bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> bytes = WriteImage("png", width, height, argb);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

std::string CompareGolden(const std::string& folder, const std::string& name, const std::vector<uint32_t>& argb,
                          uint32_t width, uint32_t height, int tolerance, uint32_t allowedPixels) {
    const std::string path = folder + "/" + name + ".png";
    // Only the exact value "1" counts. This path returns before any comparison, so a test passes
    // here whenever the file could be written.
    if (const char* update = std::getenv("VARNO_UPDATE_GOLDEN"); update != nullptr && std::strcmp(update, "1") == 0)
        return WritePng(path, argb, width, height) ? "" : "cannot write " + path;
    const std::string actual = name + ".actual.png";
    std::vector<uint32_t> golden;
    uint32_t w = 0, h = 0;
    if (!ReadPng(path, golden, w, h)) {
        WritePng(actual, argb, width, height);
        return "no golden image " + path + "; see " + actual;
    }
    // Has to come before the loop, which uses one index for both vectors. The third test catches a
    // picture whose length does not fit its stated size.
    if (w != width || h != height || argb.size() != golden.size()) {
        WritePng(actual, argb, width, height);
        return "the size differs from " + path + "; see " + actual;
    }
    uint32_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < golden.size(); ++i) {
        const int d = ChannelDifference(argb[i], golden[i]);
        worst = std::max(worst, d);
        if (d > tolerance)
            ++differing;
    }
    // With tolerance 2 and one allowed pixel, differences of 0, 2 and 5 pass: only the 5 counts as
    // differing.
    if (differing <= allowedPixels)
        return "";
    WritePng(actual, argb, width, height);
    std::ostringstream text;
    text << differing << " pixels differ from " << path << " by more than " << tolerance << " (worst " << worst
         << "); see " << actual;
    return text.str();
}

} // namespace testsupport
