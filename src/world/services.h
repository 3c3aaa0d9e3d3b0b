#pragma once
// The world area's process-wide objects, and the slot of the object animations that scene objects call
// (core/services.h has the rule; world/interfaces.h the interface).
#include "core/services.h"

namespace world {

class CEffectMeshShared;
class CScene;
class IObjectAnimations;

inline core::ServiceSlot<CScene> sceneSlot;
// Filled by the object animation manager of the simulation.
inline core::ServiceSlot<IObjectAnimations> objectAnimationsSlot;

// The programs and the phase buffer of the view-ray and rain meshes, while any such mesh exists.
inline core::ServiceSlot<CEffectMeshShared> effectMeshSlot;

// The current scene, or null while no level is loaded.
inline CScene* GetScene() {
    return sceneSlot.Get();
}
// The object animation manager, or null while there is none.
inline IObjectAnimations* GetObjectAnimations() {
    return objectAnimationsSlot.Get();
}

} // namespace world
