#pragma once
// The user-interface area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace ui {

class CMenuMgr2;
struct HudColors;

inline core::ServiceSlot<CMenuMgr2> menuMgrSlot;
// The HUD colours of the run (InstallUiClasses keeps them).
inline core::ServiceSlot<HudColors> hudColorsSlot;

// The menu manager "/sys/menumgr2", or null while no menu runs.
inline CMenuMgr2* GetMenuMgr() {
    return menuMgrSlot.Get();
}
inline HudColors* GetHudColors() {
    return hudColorsSlot.Get();
}

} // namespace ui
