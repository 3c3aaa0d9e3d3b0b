#pragma once
// The mesh area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace mesh {

class CQODManager;

inline core::ServiceSlot<CQODManager> qodManagerSlot;

inline CQODManager* GetQODManager() {
    return qodManagerSlot.Get();
}

} // namespace mesh
