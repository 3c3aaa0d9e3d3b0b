#pragma once
// The QWM water file, read whole before the water map takes anything from it. QWM files arrive inside downloaded
// packs, so the record count is checked against the bytes present and a file is either read completely or refused:
// a refused file changes nothing.
//
// Layout (little-endian):
//   0  "QWM ", an unread u32, version u32 (exactly 256), patch record count u32
//   16 count records of 1,168 bytes: patch x index u32, patch z index u32, height f32, then 289 vertex colours
//      (A8R8G8B8, u32) of the patch's 17 x 17 grid, row by row along z, each row along x.
//
// Refused beyond a wrong magic or version: a count whose records do not all fit in the bytes present, and a
// height that is not a finite number (it would reach the camera, the physics and the mirror plane). Indices are
// kept as read: the water map skips records that lie outside its grid.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace world {

inline constexpr uint32_t QwmVersion = 256;
inline constexpr uint32_t QwmHeaderBytes = 16;
inline constexpr uint32_t QwmRecordBytes = 1168;
inline constexpr int WaterGridVertices = 289; // 17 x 17

struct QwmPatch {
    uint32_t x = 0, z = 0;
    float height = 0;
    std::array<uint32_t, WaterGridVertices> colours{};
};

struct QwmFile {
    std::vector<QwmPatch> patches;
};

// Reads the whole file. On failure `file` is left as it was and `error` says what was wrong.
bool ParseQwm(std::span<const uint8_t> bytes, QwmFile& file, std::string& error);

} // namespace world
