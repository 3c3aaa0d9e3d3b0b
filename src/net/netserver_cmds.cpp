// The script commands of the game server "/sys/netsvr".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/namedobjects.h"
#include "core/tclmanager.h"
#include "core/tclobjref.h"
#include "net/messageobjects.h"
#include "net/netserver.h"
#include "net/services.h"
#include "world/obj.h"

namespace net {
namespace netserver_cmds {

bool CmdSetServerName(core::CBase*, core::CCommandPrototype* p) {
    if (CNetMgr* net = GetNetManager())
        net->SetText(&CNetMgr::serverName, p->ArgText(0));
    return true;
}

// The scene object, when it may be replicated: code from another machine names only its level's own objects, as
// "setnet" runs only on them.
world::CObj* ReplicatedObject(core::CBase* o, core::CCommandPrototype* p) {
    core::NotFound why = core::NotFound::None;
    core::CBase* object = core::FindNamed(core::RunningOrigin(), p->ArgString(0), kinds::SceneObject, &why);
    if (why == core::NotFound::NotTheLevels)
        p->FailFor(o, "refused: scripts that came from another machine name only their level's own objects.");
    return world::AsObj(object);
}

bool CmdAddSyncObj(core::CBase* o, core::CCommandPrototype* p) {
    world::CObj* object = ReplicatedObject(o, p);
    if (object == nullptr)
        return false;
    core::Self<CNetServer>(o)->AddSyncObject(*object);
    return true;
}

bool CmdRemSyncObj(core::CBase* o, core::CCommandPrototype* p) {
    world::CObj* object = ReplicatedObject(o, p);
    if (object == nullptr)
        return false;
    core::Self<CNetServer>(o)->RemoveSyncObject(object->GetHandle());
    return true;
}

} // namespace netserver_cmds

core::CommandTable CNetServer::Commands() {
    using enum core::Mark;
    // Which objects go to the clients a level decides, as "setnet" does, and so do whether players may join the match
    // it hosts and how many: the server's start and its exit put both back. Whether this machine serves is its own.
    static const core::CommandDef rows[] = {
        {"setservername", "v:s", "SSVN", netserver_cmds::CmdSetServerName, "setservername STRING", Open},
        {"setclientmax", "v:i", "SCLM", core::Call<&CNetServer::SetClientMax>, "setclientmax INT", Open},
        {"getclientnum", "i:v", "GCLN", core::Call<&CNetServer::ConnectedCount>, "getclientnum", Open},
        {"addsyncobj", "v:s", "ASYO", netserver_cmds::CmdAddSyncObj, "addsyncobj 'name'", Open},
        {"remsyncobj", "v:s", "RSYO", netserver_cmds::CmdRemSyncObj, "remsyncobj 'name'", Open},
        {"enablejoin", "v:b", "ENJN", core::Set<&CNetServer::joiningEnabled>, "enablejoin 0|1", Open},
        // The object's own init opens the game port.
        {"init", "v:v", "INIT", core::Try<&CNetServer::Init>, "init", NetworkRole},
    };
    return rows;
}

} // namespace net
