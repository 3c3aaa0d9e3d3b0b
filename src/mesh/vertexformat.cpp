/*
 * Works out vertex sizes by adding up the components a format code names, with 0 as the answer for
 * a refused code, and picks out the static-buffer formats by exact match.
 */
#include "mesh/vertexformat.h"

namespace mesh {

uint32_t FvfVertexSize(uint32_t fvf) {
    if ((fvf & kFvfReserved) != 0) {
        return 0;
    }
    const uint32_t position = fvf & kFvfPositionMask;
    if (position != kFvfPosition && position < kFvfPositionBlend1) {
        return 0;
    }
    if ((fvf & kFvfLastBetaUByte4) != 0 && position == kFvfPosition) {
        return 0; // no blend weights to mark
    }
    uint32_t size = 12;
    if (position >= kFvfPositionBlend1) {
        // For example, 0x00A gives (10 - 4) / 2 = 3 weights, 12 bytes.
        size += 4 * ((position - kFvfPositionTransformed) / 2); // 0x006 one weight .. 0x00E five
    }
    if (fvf & kFvfNormal) {
        size += 12;
    }
    if (fvf & kFvfPointSize) {
        size += 4;
    }
    if (fvf & kFvfDiffuse) {
        size += 4;
    }
    if (fvf & kFvfSpecular) {
        size += 4;
    }
    const uint32_t sets = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    // The field can say up to 15, but bits 16 to 31 hold only eight two-bit sizes; a ninth would
    // shift by 32.
    if (sets > 8) {
        return 0;
    }
    static constexpr uint32_t kSetBytes[4] = {8, 12, 16, 4};
    for (uint32_t i = 0; i < sets; ++i) {
        size += kSetBytes[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

bool IsStaticMeshFvf(uint32_t fvf) {
    return fvf == kFvfPositionNormal || fvf == kFvfPositionNormalDiffuse || fvf == kFvfPositionNormalTex1 ||
           fvf == kFvfPositionNormalDiffuseTex1;
}

} // namespace mesh
