#pragma once
// The terrain's thirteen device programs: the vertex layouts they read and the GLSL of the nine vertex programs
// and three pixel programs, over the shared constant registers (render/shaderconstants.h and below). The level
// map's drawing (terrainrenderer.h) creates them once and chooses among them per drawing and per tile.
//
// Vertex programs, from the position v0 = (i, h, k, 1) of a TerrainVertexShaded (v1 the packed normal as a
// colour, v2 the atlas coordinates, v3 the detail coordinates of a TerrainVertexDetail):
//   c0-c3   world x view x projection, c4-c7 world x view (transposed), c8-c10 the first rows of the inverse of
//           world x view (lit programs), c11 (tx / tilesX, tz / tilesZ, 1 / (16 tilesX), 1 / (16 tilesZ)),
//   c12     fog and fade factors, c13 the terrain's ambient colour,
//   c14-c17 tile world x shadow texture matrix (transposed; standard and detail programs with shadows), or in
//           the reflection programs c14.y = water height / height scale + 0.5,
//   c18     the sun vector (x, y, z) and the threshold w of the shadow mask,
//   c20-c43 up to eight lights, three registers each (view-space position, colour, attenuation),
//   c95     (0, 1, 0.5, 2).
// Every program writes the clip position, the fog factor (1 at the fog start, 0 at its end), the diffuse colour
// (the ambient plus, in the lit programs, the point lights) with the far fade in its alpha, and the colour-map
// coordinates that span the whole terrain. The standard and detail programs also write the shadow-map
// coordinates and, as the specular colour, the shadow mask: 1 where the normal turns from the sun (N . c18.xyz >=
// c18.w: the colour map has it dark already, the map is not applied), else 0.
//
// Pixel programs: standard = saturate(diffuse + colour map) x atlas x saturate(shadow map + mask); detail adds the
// detail texture chosen by the atlas alpha (its colour above 0.5, its alpha as grey above 0.1, none below);
// reflection discards what lies less than half a height step above the water and draws (diffuse + colour map) x
// atlas.
#include "platform/gfx/vertexformat.h"

namespace world {

enum class TerrainProgramFamily { Standard, Detail, Reflection };

// Stream 0 as TerrainVertexFixed for the fixed-function pipeline: position, normal, texture sets 0 and 1.
platform::gfx::VertexDeclaration FixedTerrainDeclaration();
// v0 four 16-bit integers, v1 a colour, v2 two floats (TerrainVertexShaded).
platform::gfx::VertexDeclaration ShadedTerrainDeclaration();
// As the shaded one plus v3 two 16-bit integers (TerrainVertexDetail).
platform::gfx::VertexDeclaration DetailTerrainDeclaration();

// The vertex program of a family with 0, 4 or 8 lights.
const char* TerrainVertexProgram(TerrainProgramFamily family, int lights);
const char* TerrainPixelProgram(TerrainProgramFamily family);

} // namespace world
