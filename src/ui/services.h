#pragma once
// The user-interface area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace ui {

class CMenuMgr2;

inline core::ServiceSlot<CMenuMgr2> menuMgrSlot;

// The menu manager "/sys/menumgr2", or null while no menu runs.
inline CMenuMgr2* GetMenuMgr() {
    return menuMgrSlot.Get();
}

} // namespace ui
