#pragma once
// The vertex layouts and programs the mesh manager draws its records with: for each of the four vertex formats of
// the static-buffer meshes, a declaration-only layout (the fixed-function pipeline lights, fogs and textures the
// mesh) and a programmable layout with a GLSL program over the shared constant registers (render/shaderconstants.h)
// that lights by the first directional light, fogs and fades per vertex, scrolls the texture coordinates and
// gives the reflection vector for environment maps.
#include <cstdint>

#include "platform/gfx/vertexformat.h"

namespace mesh {

// The four formats of the static-buffer meshes (24, 28, 32 and 36 bytes), in the order the manager keeps their
// shaders; a mesh file of that layout in any other format is refused.
inline constexpr uint32_t kFvfPositionNormal = platform::gfx::fvf::Xyz | platform::gfx::fvf::Normal;
inline constexpr uint32_t kMeshShaderFormats[4] = {
    kFvfPositionNormal, kFvfPositionNormal | platform::gfx::fvf::Diffuse, kFvfPositionNormal | platform::gfx::fvf::Tex1,
    kFvfPositionNormal | platform::gfx::fvf::Diffuse | platform::gfx::fvf::Tex1};

// The index of the format in kMeshShaderFormats, or -1.
int MeshShaderIndex(uint32_t fvf);

// Stream 0 in the fixed-function registers (position, normal, diffuse, texture coordinates 0).
platform::gfx::VertexDeclaration FixedMeshDeclaration(uint32_t fvf);
// Stream 0 in the program's inputs: v0 position, v2 normal, v3 colour, v9 texture coordinates.
platform::gfx::VertexDeclaration ProgrammableMeshDeclaration(uint32_t fvf);
// The program of the format (the vertex colour and the texture coordinates only where the format has them).
const char* MeshShaderSource(uint32_t fvf);

} // namespace mesh
