#include "terrain/classes.h"

#include "core/classlist.h"
#include "terrain/levelmap.h"

namespace world {

void InstallTerrainClasses() {
    core::SetClassImplementation("clevelmap", CLevelMap::ClassInit, CLevelMap::ClassFactory);
}

} // namespace world
