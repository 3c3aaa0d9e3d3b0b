#pragma once
// The water's device programs: the three-stream vertex layout and the GLSL of the two vertex programs and the
// three pixel programs.
//
// Vertex programs, from the grid position v0 = (column, 0, row) in cell units, the wave value v1.x and the patch
// vertex colour v5:
//   c0-c3   world x view x projection, c4-c7 world x view, c12-c13 world x shadow texture matrix (transposed),
//   c16     fog and fade factors, c17 (0.6, 0.5 / fog end, bump scale, texture repetitions / 1024),
//   c20-c23 the reflection pass's mirrored view x projection (transposed), c24 (0, 0.5, -1, 1),
//   c25     (colour factor, wave height scale), c90-c93 the world matrix (transposed), c94 the camera position.
// Both raise the vertex by height scale x wave x colour alpha, fade the alpha by the far fade, brighten the
// colour by the wave, and project the undisplaced vertex into the reflection texture; the shaded one also
// writes the bump offsets of the reflection lookup and the shadow-map coordinates.
//
// Pixel programs: the water = reflection at the bumped coordinates, squared, times the fade (c0) and the shadow
// map (c1 lifts it to 1 where there is no map), plus the vertex colour; the wave height = the four layers'
// channels weighted by c0 / 4; the wave normal = the slopes between the four neighbouring height texels.
#include "platform/gfx/vertexformat.h"

namespace world {

// Stream 0: the grid position (3 floats, register 0); stream 1: the patch colour (register 5); stream 2: the
// wave value (1 float, register 1).
platform::gfx::VertexDeclaration WaterDeclaration();
const char* WaterVertexProgram(bool shaded);
const char* WaterPixelProgram();
const char* WaveHeightPixelProgram();
const char* WaveNormalPixelProgram();

} // namespace world
