#pragma once
// The world area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace world {

class CScene;

inline core::ServiceSlot<CScene> sceneSlot;

// The current scene, or null while no level is loaded.
inline CScene* GetScene() {
    return sceneSlot.Get();
}

} // namespace world
