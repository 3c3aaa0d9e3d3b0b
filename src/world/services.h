#pragma once
// The world area's process-wide objects, and the slots of the object animations and the collision records that
// scene objects call (core/services.h has the rule; world/interfaces.h the interfaces).
#include "core/services.h"

namespace world {

class CLevelMap;
class CEffectMeshShared;
class CScene;
class CHeapMgr;
class IObjectAnimations;
class IObjectCollision;
class IWaterSurface;
class StripScratch;
class BoltBuffer;

inline core::ServiceSlot<CScene> sceneSlot;
inline core::ServiceSlot<CLevelMap> levelMapSlot;
inline core::ServiceSlot<CHeapMgr> heapMgrSlot;
// Filled by the object animation manager of the simulation.
inline core::ServiceSlot<IObjectAnimations> objectAnimationsSlot;
// Filled by the collision manager of the simulation.
inline core::ServiceSlot<IObjectCollision> objectCollisionSlot;
// Filled by the level's water map while it exists.
inline core::ServiceSlot<IWaterSurface> waterSurfaceSlot;

// The programs and the phase buffer of the view-ray and rain meshes, while any such mesh exists.
inline core::ServiceSlot<CEffectMeshShared> effectMeshSlot;
// The vertex block every trail draws from, while any trail exists.
inline core::ServiceSlot<StripScratch> stripScratchSlot;
// The dynamic vertex buffer every bolt draws from, while any bolt exists.
inline core::ServiceSlot<BoltBuffer> boltBufferSlot;

// The current scene, or null while no level is loaded.
inline CScene* GetScene() {
    return sceneSlot.Get();
}
// The level's terrain, or null while the level has none (callers test for null before every query).
inline CLevelMap* GetLevelMap() {
    return levelMapSlot.Get();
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
// The level's water, or null while the level has none.
inline IWaterSurface* GetWaterSurface() {
    return waterSurfaceSlot.Get();
}

} // namespace world
