#pragma once
// The user-interface area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace ui {

class CMenuMgr2;
struct HudColors;

inline core::ServiceSlot<CMenuMgr2> menuMgrSlot;
// A table of HUD colours put in place of the run's own (a test colours one of its own).
inline core::ServiceSlot<HudColors> hudColorsSlot;

// The menu manager "/sys/menumgr2", or null while no menu runs.
inline CMenuMgr2* GetMenuMgr() {
    return menuMgrSlot.Get();
}
// The HUD colours every cockpit shows: the table attached to hudColorsSlot, else the run's own. The run's own is
// never attached, so it cannot cover a table attached before the classes were installed.
HudColors* GetHudColors();

} // namespace ui
