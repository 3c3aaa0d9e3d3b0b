/*
 * Registers the level map's script class together with its command table.
 */
#include "terrain/classes.h"

#include "core/scriptclass.h"
#include "terrain/levelmap.h"

namespace world {

void InstallTerrainClasses() {
    core::RegisterScriptClass<CLevelMap>("clevelmap", {CLevelMap::Commands()});
}

} // namespace world
