/*
 * Puts CWaterMap and its command table into the script class registry.
 */
#include "water/classes.h"

#include "core/scriptclass.h"
#include "water/watermap.h"

namespace world {

void InstallWaterClasses() {
    core::RegisterScriptClass<CWaterMap>("cwatermap", {CWaterMap::Commands()});
}

} // namespace world
