/*
 * Finds the sync interfaces by dynamic cast; an instance without them, or a null one, gives null.
 */
#include "net/syncaccess.h"

#include "world/ctrl2instance.h"

namespace net {

IPhysicsSync* SyncPhysicsOf(world::CCtrl2Instance* instance) {
    return dynamic_cast<IPhysicsSync*>(instance);
}

IPlayerSync* SyncPlayerOf(world::CCtrl2Instance* instance) {
    return dynamic_cast<IPlayerSync*>(instance);
}

} // namespace net
