#pragma once
// The terrain's process-wide object: the level map (core/services.h has the rule). The scene core reaches the
// terrain's heights through world::GetTerrainSurface() instead.
#include "core/services.h"

namespace world {

class CLevelMap;

inline core::ServiceSlot<CLevelMap> levelMapSlot;

// The level's terrain, or null while the level has none (callers test for null before every query).
inline CLevelMap* GetLevelMap() {
    return levelMapSlot.Get();
}

} // namespace world
