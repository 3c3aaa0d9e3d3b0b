// The script commands of the game server "/sys/netsvr".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "net/netserver.h"
#include "net/services.h"
#include "world/obj.h"

namespace net {
namespace netserver_cmds {

bool CmdSetServerName(core::CBase*, core::CCommandPrototype* p) {
    if (CNetMgr* net = GetNetManager())
        net->serverName = p->ArgText(0);
    return true;
}

world::CObj* SceneObject(core::CCommandPrototype* p) {
    return world::AsObj(core::LookupArgument(p->ArgString(0)));
}

bool CmdAddSyncObj(core::CBase* o, core::CCommandPrototype* p) {
    world::CObj* object = SceneObject(p);
    if (object == nullptr)
        return false;
    core::Self<CNetServer>(o)->AddSyncObject(*object);
    return true;
}

bool CmdRemSyncObj(core::CBase* o, core::CCommandPrototype* p) {
    world::CObj* object = SceneObject(p);
    if (object == nullptr)
        return false;
    core::Self<CNetServer>(o)->RemoveSyncObject(object->GetHandle());
    return true;
}

} // namespace netserver_cmds

core::CommandTable CNetServer::Commands() {
    using enum core::Remote;
    static const core::CommandDef rows[] = {
        {"setservername", "v:s", "SSVN", netserver_cmds::CmdSetServerName, "setservername STRING"},
        {"setclientmax", "v:i", "SCLM", core::Try<&CNetServer::SetClientMax>, "setclientmax INT"},
        {"getclientnum", "i:v", "GCLN", core::Call<&CNetServer::ConnectedCount>, "getclientnum", Open},
        {"addsyncobj", "v:s", "ASYO", netserver_cmds::CmdAddSyncObj, "addsyncobj 'name'"},
        {"remsyncobj", "v:s", "RSYO", netserver_cmds::CmdRemSyncObj, "remsyncobj 'name'"},
        {"enablejoin", "v:b", "ENJN", core::Set<&CNetServer::joiningEnabled>, "enablejoin 0|1"},
        // The object's own init opens the game port.
        {"init", "v:v", "INIT", core::Try<&CNetServer::Init>, "init", core::Reach::Connects},
    };
    return rows;
}

} // namespace net
