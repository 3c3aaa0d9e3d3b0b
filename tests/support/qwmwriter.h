#pragma once
// QWM water files for tests, tools and benchmarks, written field by field with whatever magic, version and count
// the caller gives, consistent with the records or not.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct QwmWriterPatch {
    uint32_t x = 0, z = 0;
    float height = 0;
    // Vertex i x 17 + j: j along x, i along z; A8R8G8B8.
    std::array<uint32_t, 289> colours{};
};

struct QwmWriterMap {
    std::string magic = "QWM ";
    uint32_t version = 256;
    // The count written; UINT32_MAX writes patches.size().
    uint32_t count = UINT32_MAX;
    std::vector<QwmWriterPatch> patches;
};

std::vector<uint8_t> WriteQwm(const QwmWriterMap& map);

// A patch of one colour everywhere.
QwmWriterPatch QwmPlainPatch(uint32_t x, uint32_t z, float height, uint32_t argb);

} // namespace testsupport
