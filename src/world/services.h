#pragma once
// The scene core's process-wide objects, and the slots of what scene objects call in the areas above: the object
// animations and collision records of the simulation, the terrain and the water (core/services.h has the rule;
// world/interfaces.h the interfaces).
#include "core/services.h"

namespace world {

class CScene;
class CHeapMgr;
class IObjectAnimations;
class IObjectCollision;
class ITerrainSurface;
class IWaterSurface;

inline core::ServiceSlot<CScene> sceneSlot;
inline core::ServiceSlot<CHeapMgr> heapMgrSlot;
// Filled by the object animation manager of the simulation.
inline core::ServiceSlot<IObjectAnimations> objectAnimationsSlot;
// Filled by the collision manager of the simulation.
inline core::ServiceSlot<IObjectCollision> objectCollisionSlot;
// Filled by the level's terrain (its level map) while it exists.
inline core::ServiceSlot<ITerrainSurface> terrainSurfaceSlot;
// Filled by the level's water map while it exists.
inline core::ServiceSlot<IWaterSurface> waterSurfaceSlot;

// The current scene, or null while no level is loaded.
inline CScene* GetScene() {
    return sceneSlot.Get();
}
// The object pools "/sys/heapmgr", or null while there are none.
inline CHeapMgr* GetHeapMgr() {
    return heapMgrSlot.Get();
}
// The object animation manager, or null while there is none.
inline IObjectAnimations* GetObjectAnimations() {
    return objectAnimationsSlot.Get();
}
inline IObjectCollision* GetObjectCollision() {
    return objectCollisionSlot.Get();
}
// The level's terrain heights, or null while the level has no terrain.
inline ITerrainSurface* GetTerrainSurface() {
    return terrainSurfaceSlot.Get();
}
// The level's water, or null while the level has none.
inline IWaterSurface* GetWaterSurface() {
    return waterSurfaceSlot.Get();
}

} // namespace world
