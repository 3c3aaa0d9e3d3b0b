#pragma once
// The QOD mesh file reader: a whole file's bytes in, plain mesh data out (mesh/qodmesh.h).
//
// Layout, little-endian: the header (magic "QOD ", a u32 not used, the u32 version, at least 3.00 = 0x300, the
// u32 number of mesh blocks, at least 1, and the NUL-ended base name), then the mesh blocks one after the
// other. Each block is a run of tagged parts, a four-character tag and a u32 size first:
// - versions 3.00 and 3.01: "MESH" (two u32 not used, the u32 material flag, the name), "VERT" (vertex count,
//   stride, vertex format, the vertices), "LOD " (the number of detail levels, then one "TRIS" part per level:
//   the first holds a u32 not used, the triangle count, the index triples and one u32 material id per
//   triangle; the others are skipped by their size) and, when the material flag is 1, "MTRL" (the material
//   count; per material its render mode, in 3.01 its texture-stage preset, then a count of texture names and
//   the names);
// - versions 3.02 and later: "MESH" and "VERT" as above, "LOD " (a u32 not used), "TRIS" (a u32 not used, the
//   triangle count and the index triples), "ATTR" (a count of five-u32 attribute ranges), "BNDV" (bounding
//   sphere centre and radius, box minimum and maximum, ten f32), from 3.03 on the collision mesh (vertex count,
//   triangle count, positions, index triples; no tag) and, when the material flag is 1, "MTRL" (per material:
//   render mode, preset, scroll period, u and v shift per period, then the texture names).
// A string is at most 259 bytes followed by a NUL.
//
// Files can come inside downloaded packs, so nothing in them is trusted: every count is checked against the
// bytes left before anything is allocated, every index against the vertex count and every range against the
// triangles and vertices; a mesh may hold as many triangles as the bytes carry. Reading stops at the first fault,
// with the error text of the part it was found in; the mesh blocks read whole before it are kept, so a file whose
// later block is damaged still registers its earlier meshes. Sizes in the tagged parts are used only to skip
// further detail levels. Bytes after the last mesh block are ignored.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "mesh/qodmesh.h"

namespace mesh {

// The reader's error texts. The mesh manager reports them as its own, so they carry its name.
namespace qoderror {
inline constexpr const char* kHeaderId = "CQODManager::LoadQODFromStream(): invalid qod-header id!";
inline constexpr const char* kVersion = "CQODManager::LoadQODFromStream(): qod versions < 3.00 are not supported!";
inline constexpr const char* kNoMeshes = "CQODManager::LoadQODFromStream(): no mesh blocks found!";
inline constexpr const char* kMeshBlock = "CQODManager::CreateMeshFromStream(): invalid meshblock id!";
inline constexpr const char* kVertexBlock = "CQODManager::CreateMeshFromStream(): invalid vertexblock id!";
inline constexpr const char* kLodBlock = "CQODManager::CreateMeshFromStream(): invalid lodblock id!";
inline constexpr const char* kTriangleBlock = "CQODManager::CreateMeshFromStream(): invalid triangleblock id!";
inline constexpr const char* kMaterialBlock = "CQODManager::CreateMeshFromStream(): invalid materialblock id!";
inline constexpr const char* kMeshBlockV302 = "ERROR CQODManager::CreateMeshFromStreamV302(): invalid meshblock id!";
inline constexpr const char* kVertexBlockV302 =
    "ERROR CQODManager::CreateMeshFromStreamV302(): invalid vertexblock id!";
inline constexpr const char* kLodBlockV302 = "ERROR CQODManager::CreateMeshFromStreamV302(): invalid lodblock id!";
inline constexpr const char* kAttributeBlock =
    "ERROR CQODManager::CreateMeshFromStream(): invalid attributetableblock id!";
inline constexpr const char* kBoundBlock = "ERROR CQODManager::CreateMeshFromStream(): invalid boundvolumeblock id!";
// A 3.00/3.01 mesh that cannot be made into a library mesh: a vertex format without an untransformed
// position or with reserved bits, no vertices or no triangles.
inline constexpr const char* kCreateMesh = "CQODManager::CreateMesh(): D3DXCreateMeshFVF() failed!";
} // namespace qoderror

inline constexpr size_t kQodMaxStringLength = 259;

// Reads a whole QOD file. On success `out` holds every mesh block in file order, ready for the manager:
// triangles of 3.00/3.01 meshes sorted by material with their attribute ranges and bounds computed, the other
// versions' ranges and bounds as stored. Collision trees are not built yet (BuildCollisionTree). On failure
// `error` holds one of the texts above and `out` the mesh blocks read whole before the fault (none when the
// header is at fault).
bool ParseQod(std::span<const uint8_t> bytes, QodFile& out, std::string& error);

} // namespace mesh
