#pragma once
// The actors area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace actors {

struct PlayerSharedState;

// Kept by the level's player controls (InstallPlayerClasses) for every player ship of the run.
inline core::ServiceSlot<PlayerSharedState> playerSharedStateSlot;

inline PlayerSharedState* GetPlayerSharedState() {
    return playerSharedStateSlot.Get();
}

} // namespace actors
