#pragma once
// The world's side of a running level (game::ILevelWorld): the scene tick, the camera, the player binding and
// the frame's visit. Installed once at start-up with InstallLevelWorld.
namespace world {

void InstallLevelWorld();

} // namespace world
