#include "water/classes.h"

#include "core/classlist.h"
#include "water/watermap.h"

namespace world {

void InstallWaterClasses() {
    core::SetClassImplementation("cwatermap", CWaterMap::ClassInit, CWaterMap::ClassFactory);
}

} // namespace world
