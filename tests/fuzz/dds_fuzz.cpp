// Feeds arbitrary bytes to the DDS reader: it must refuse or read them without touching memory outside the input,
// and whatever it accepts must describe exactly the surfaces it returned. Half of the inputs are taken as they
// are; the other half choose header fields (size, levels, pixel format, cube bits) from their first bytes and
// carry the rest as image data, so the fuzzer reaches the surface reading without a seed corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/bytereader.h"
#include "platform/gfx/ddsreader.h"

namespace {

void Check(const uint8_t* data, size_t size) {
    platform::gfx::DdsImage image;
    std::string error;
    if (platform::gfx::ReadDds(data, size, image, error)) {
        if (image.levels == 0 || image.surfaces.size() != static_cast<size_t>(image.Faces()) * image.levels) {
            std::abort();
        }
        for (const auto& s : image.surfaces) {
            if (s.empty()) {
                std::abort();
            }
        }
    } else if (error.empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(data, size);
    if (size < 12 || (data[0] & 1) == 0) {
        return 0;
    }
    static const uint32_t fourCCs[] = {0x31545844, 0x33545844, 0x35545844, 0};
    static const uint32_t masks[][5] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, {24, 0xFF0000, 0xFF00, 0xFF, 0}, {16, 0xF800, 0x7E0, 0x1F, 0},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000},         {16, 0xF00, 0xF0, 0xF, 0xF000},  {8, 0xFF, 0, 0, 0},
        {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u}};
    std::vector<uint8_t> file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    auto Put32 = [&file](size_t offset, uint32_t value) { platform::ByteWriter(file).PatchU32(offset, value); };
    Put32(4, 124);
    Put32(8, data[1] & 1 ? 0x21007 : 0x1007);
    Put32(12, 1u + (data[2] | (data[3] & 3) << 8));
    Put32(16, 1u + (data[4] | (data[5] & 3) << 8));
    Put32(28, data[6] & 15);
    Put32(76, 32);
    uint32_t fourCC = fourCCs[data[7] & 3];
    if (fourCC) {
        Put32(80, 0x4);
        Put32(84, fourCC);
    } else {
        const uint32_t* m = masks[(data[8] & 0x7F) % 7];
        Put32(80, m[0] == 8 ? 0x20000 : (m[4] ? 0x41 : 0x40));
        Put32(88, m[0]);
        Put32(92, m[1]);
        Put32(96, m[2]);
        Put32(100, m[3]);
        Put32(104, m[4]);
    }
    Put32(112, data[9] & 1 ? 0xFE00 : (data[9] & 2 ? 0x600 : 0));
    file.insert(file.end(), data + 12, data + size);
    Check(file.data(), file.size());
    return 0;
}
