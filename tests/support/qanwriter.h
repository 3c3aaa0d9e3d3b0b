#pragma once
// QAN object animation files for tests, written field by field with whatever counts, flags and ids a test gives,
// consistent or not.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct QanWriterBlock {
    std::string target;
    std::vector<std::array<float, 4>> position; // time, x, y, z
    std::vector<std::array<float, 5>> rotation; // time, x, y, z, w
    std::vector<std::array<float, 2>> scale;    // time, scale
    struct Visible {
        float time;
        uint8_t visible;
    };
    std::vector<Visible> visibility;

    // The flag bytes of position, rotation, scale and visibility: -1 writes 1 when the list has samples, else 0.
    // A sample block follows every flag that is not 0.
    std::array<int, 4> flags{-1, -1, -1, -1};
    // The ids written before each kind of sample block.
    std::array<std::string, 4> ids{"POSS", "ROTS", "SCLS", "VISS"};
    // The sample counts written; UINT32_MAX writes the list's size.
    std::array<uint32_t, 4> counts{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    std::string animId = "ANIM";
};

// A whole file: "QAN ", 0, the version, the block count (UINT32_MAX writes blocks.size()), the set name, then the
// blocks.
std::vector<uint8_t> WriteQan(const std::string& setName, const std::vector<QanWriterBlock>& blocks,
                              uint32_t version = 256, uint32_t blockCount = UINT32_MAX);

} // namespace testsupport
