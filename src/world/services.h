#pragma once
// The world area's process-wide objects, and the slot of the object animations that scene objects call
// (core/services.h has the rule; world/interfaces.h the interface).
#include "core/services.h"

namespace world {

class CLevelMap;
class CScene;
class IObjectAnimations;

inline core::ServiceSlot<CScene> sceneSlot;
inline core::ServiceSlot<CLevelMap> levelMapSlot;
// Filled by the object animation manager of the simulation.
inline core::ServiceSlot<IObjectAnimations> objectAnimationsSlot;

// The current scene, or null while no level is loaded.
inline CScene* GetScene() {
    return sceneSlot.Get();
}
// The level's terrain, or null while the level has none (callers test for null before every query).
inline CLevelMap* GetLevelMap() {
    return levelMapSlot.Get();
}
// The object animation manager, or null while there is none.
inline IObjectAnimations* GetObjectAnimations() {
    return objectAnimationsSlot.Get();
}

} // namespace world
