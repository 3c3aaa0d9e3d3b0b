#pragma once
// Golden images for the OpenGL tests: a picture read back from the device is compared with a PNG kept in the
// test's golden folder. llvmpipe (software GL) draws the same pixels on every run, so pictures are compared exactly
// unless a test allows a small tolerance against rounding in another build of the rasteriser. A mismatch leaves
// the picture as "<name>.actual.png" in the working directory for a look; with VARNO_UPDATE_GOLDEN=1 in the
// environment the golden file is written anew instead.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A rectangle of a read-back surface (4 bytes per pixel: blue, green, red, alpha; top row first) as opaque ARGB
// words.
std::vector<uint32_t> Crop(const std::vector<uint8_t>& bgra, uint32_t surfaceWidth, uint32_t x, uint32_t y,
                           uint32_t width, uint32_t height);

// Compares the picture (ARGB words, top row first; alpha is ignored) with "<folder>/<name>.png". A pixel differs
// when one of its colour channels is off by more than `tolerance`; up to `allowedPixels` pixels may differ.
// Returns an empty text on a match, else what differed.
std::string CompareGolden(const std::string& folder, const std::string& name, const std::vector<uint32_t>& argb,
                          uint32_t width, uint32_t height, int tolerance = 0, uint32_t allowedPixels = 0);

// The picture as a PNG file; false when it cannot be written.
bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);

} // namespace testsupport
