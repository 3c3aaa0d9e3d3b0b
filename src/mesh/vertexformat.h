#pragma once
// Flexible vertex format codes as mesh files store them: one bit or bit field per vertex component, in the order
// the components follow one another in a vertex (position, blend weights, normal, point size, diffuse colour,
// specular colour, texture coordinate sets).
#include <cstdint>

namespace mesh {

inline constexpr uint32_t kFvfPositionMask = 0x00E;
inline constexpr uint32_t kFvfPosition = 0x002;            // x, y, z
inline constexpr uint32_t kFvfPositionTransformed = 0x004; // x, y, z, 1/w: already on screen
inline constexpr uint32_t kFvfPositionBlend1 = 0x006;      // x, y, z and one to five blend weights (0x006..0x00E)
inline constexpr uint32_t kFvfNormal = 0x010;
inline constexpr uint32_t kFvfPointSize = 0x020;
inline constexpr uint32_t kFvfDiffuse = 0x040;
inline constexpr uint32_t kFvfSpecular = 0x080;
inline constexpr uint32_t kFvfTexCountMask = 0xF00;
inline constexpr uint32_t kFvfTexCountShift = 8;
inline constexpr uint32_t kFvfLastBetaUByte4 = 0x1000; // the last blend weight holds four bone indices
inline constexpr uint32_t kFvfReserved = 0xE001;

// The four formats that meshes of the static-buffer layout use, each with a vertex shader of its own.
inline constexpr uint32_t kFvfPositionNormal = 0x12;             // 24 bytes
inline constexpr uint32_t kFvfPositionNormalDiffuse = 0x52;      // 28 bytes
inline constexpr uint32_t kFvfPositionNormalTex1 = 0x112;        // 32 bytes
inline constexpr uint32_t kFvfPositionNormalDiffuseTex1 = 0x152; // 36 bytes

// Bytes per vertex of a format with an untransformed position (x, y, z, with or without blend weights): 0 for
// any other code, for reserved bits and for more than eight texture coordinate sets. Texture coordinate set i
// takes its size from bits 16 + 2i (0 two floats, 1 three, 2 four, 3 one).
uint32_t FvfVertexSize(uint32_t fvf);

// One of the four formats above.
bool IsStaticMeshFvf(uint32_t fvf);

} // namespace mesh
