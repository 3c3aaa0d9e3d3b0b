/*
 * Writes a water map as a 16-byte header followed by its patches in list order, each 1168 bytes:
 * two coordinates, a height and 289 colours.
 */
#include "support/qwmwriter.h"

#include "platform/common/bytereader.h"

namespace testsupport {

std::vector<uint8_t> WriteQwm(const QwmWriterMap& map) {
    std::vector<uint8_t> out;
    platform::ByteWriter w(out);
    w.FixedString(map.magic, 4);
    w.U32(0);
    w.U32(map.version);
    // An explicit count changes this field alone; the loop below still writes all the patches.
    w.U32(map.count == UINT32_MAX ? static_cast<uint32_t>(map.patches.size()) : map.count);
    for (const QwmWriterPatch& patch : map.patches) {
        w.U32(patch.x);
        w.U32(patch.z);
        w.F32(patch.height);
        for (uint32_t colour : patch.colours)
            w.U32(colour);
    }
    return out;
}

QwmWriterPatch QwmPlainPatch(uint32_t x, uint32_t z, float height, uint32_t argb) {
    QwmWriterPatch patch;
    patch.x = x;
    patch.z = z;
    patch.height = height;
    patch.colours.fill(argb);
    return patch;
}

} // namespace testsupport
