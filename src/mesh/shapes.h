#pragma once
// The two built-in shapes that the debug displays draw: a sphere and a cylinder (or cone) about the z axis,
// generated as plain meshes in the position-and-normal vertex format with one attribute range, no materials
// and no collision tree. Triangles wind clockwise seen from outside, the front faces of the engine's
// left-handed convention.
#include <cstdint>
#include <string>

#include "mesh/qodmesh.h"

namespace mesh {

inline constexpr const char* kSphereShapeName = "q_sphere";
inline constexpr const char* kCylinderShapeName = "q_cylinder";
inline constexpr const char* kCreateSphereError = "CQODManager::CreateSphere(): D3DXCreateSphere failed!";
inline constexpr const char* kCreateCylinderError = "CQODManager::CreateCylinder(): D3DXCreateCylinder failed!";

// A sphere of the radius about the origin: a vertex at each pole and stacks - 1 rings of slices vertices
// between them. Bounds: the sphere itself and the box (-r, -r, -r) .. (r, r, r). False, with the error text,
// for a negative or non-finite radius, fewer than 2 slices or stacks, or more triangles than 16-bit indices
// can draw.
bool CreateSphereMesh(const std::string& name, float radius, uint32_t slices, uint32_t stacks, QodMesh& out,
                      std::string& error);

// A cylinder along z from -length / 2 (radius1) to +length / 2 (radius2), closed by a cap at each end; unequal
// radii make a cone. Bounds: about the origin with the radius sqrt(r^2 + length^2 / 4) for the larger radius r,
// and the box (-r, -r, -length / 2) .. (r, r, length / 2). False, with the error text, for negative or
// non-finite sizes, fewer than 2 slices or 1 stack, or more triangles than 16-bit indices can draw.
bool CreateCylinderMesh(const std::string& name, float radius1, float radius2, float length, uint32_t slices,
                        uint32_t stacks, QodMesh& out, std::string& error);

// The shapes the debug displays draw: "q_sphere" of radius 1 with 16 slices and 16 stacks, and "q_cylinder" of
// radii 1 and 1, length 1, 32 slices and 2 stacks.
void CreateDefaultSphereMesh(QodMesh& out);
void CreateDefaultCylinderMesh(QodMesh& out);

} // namespace mesh
