#pragma once
// Golden images: a picture read back from the device compared with a stored one (binary PPM, RGB). Software GL
// draws the same pixels on every run, but a small tolerance keeps the comparison robust against rounding in
// another build of the rasteriser. With VARNO_UPDATE_GOLDEN=1 in the environment the stored image is written
// instead; a mismatch leaves "<name>.actual.ppm" in the working directory for inspection.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// pixels: width x height, top row first, 4 bytes each (blue, green, red, alpha), as the device reads them back.
// Returns an empty text on a match, else what differed.
std::string CompareGolden(const std::string& folder, const std::string& name, const std::vector<uint8_t>& pixels,
                          uint32_t width, uint32_t height, int tolerance = 3, uint32_t allowedPixels = 4);

// The pixels as a PPM file.
bool WritePpm(const std::string& path, const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height);

} // namespace testsupport
