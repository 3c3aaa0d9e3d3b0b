#pragma once
// Where the demo level's generated assets meet: the terrain (mapgen) lies from (0, 0) to (MapSide, MapSide), and
// the scene (the meshes of meshgen, the hull's hover and the level script) stands in the middle of it, on a
// valley floor that is flat at FloorHeight within FloorRadius of the scene's centre, with a lake in it (the water of
// mapgen's "maps/demo.qwm" at WaterHeight).
namespace demolayout {

inline constexpr int Tiles = 16;      // tiles along x and along z
inline constexpr int CellSize = 32;   // world units per cell
inline constexpr int HeightScale = 1; // world units per height step
inline constexpr float MapSide = 16.0f * Tiles * CellSize;
inline constexpr float SceneX = MapSide / 2;
inline constexpr float SceneZ = MapSide / 2;
inline constexpr float FloorHeight = 100.0f;
inline constexpr float FloorRadius = 300.0f;
// A lake in a basin to the front right of the scene (from the scene's centre), its surface below the floor.
inline constexpr float LakeX = 170.0f;
inline constexpr float LakeZ = -170.0f;
inline constexpr float LakeRadius = 190.0f;
inline constexpr float LakeDepth = 45.0f;
inline constexpr float WaterHeight = 92.0f;

} // namespace demolayout
