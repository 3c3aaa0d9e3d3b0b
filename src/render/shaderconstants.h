#pragma once
// The vertex-shader constant registers that the render device, the meshes, the terrain and the water share.
// Matrices take four registers and are written transposed (one column per register).
namespace render::vsconst {

constexpr int WorldViewProj = 0;     // c0-c3
constexpr int WorldView = 4;         // c4-c7
constexpr int WorldViewInverse = 8;  // c8-c10: the first three rows of the inverse of world x view
constexpr int Fog = 12;              // fog and far-fade factors (c16 in the water programs)
constexpr int Ambient = 13;          // the ambient colour
constexpr int DirectionalLight = 14; // c14-c15: direction towards the first directional light, its colour
constexpr int TextureScroll = 16;    // the mesh programs' texture scroll offset
constexpr int AddedColor = 17;       // the mesh programs' added colour
constexpr int PointLights = 20;      // from c20: three registers per selected light
constexpr int World = 90;            // c90-c93
constexpr int CameraPosition = 94;
constexpr int Constants = 95; // (0, 1, 0.5, 2), written by the device itself

} // namespace render::vsconst
