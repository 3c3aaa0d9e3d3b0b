// The script commands of the game server "/sys/netsvr".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "net/netserver.h"
#include "net/services.h"
#include "world/obj.h"

namespace net {
namespace netserver_cmds {

CNetServer* Self(core::CBase* o) {
    return static_cast<CNetServer*>(o);
}

bool CmdSetServerName(core::CBase*, core::CCommandPrototype* p) {
    if (CNetMgr* net = GetNetManager())
        net->serverName = p->ArgText(0);
    return true;
}

// Slot numbers past the slots that exist are refused.
bool CmdSetClientMax(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->SetClientMax(p->ArgInt(0));
}

// The clients connected now.
bool CmdGetClientNum(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, static_cast<int32_t>(Self(o)->ConnectedCount()));
    return true;
}

world::CObj* SceneObject(core::CCommandPrototype* p) {
    core::CObjManager* kernel = core::GetObjManager();
    return kernel != nullptr ? world::AsObj(kernel->Lookup(p->ArgString(0))) : nullptr;
}

bool CmdAddSyncObj(core::CBase* o, core::CCommandPrototype* p) {
    world::CObj* object = SceneObject(p);
    if (object == nullptr)
        return false;
    Self(o)->AddSyncObject(*object);
    return true;
}

bool CmdRemSyncObj(core::CBase* o, core::CCommandPrototype* p) {
    world::CObj* object = SceneObject(p);
    if (object == nullptr)
        return false;
    Self(o)->RemoveSyncObject(object->GetHandle());
    return true;
}

bool CmdEnableJoin(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->joiningEnabled = p->ArgBool(0);
    return true;
}

const core::CommandDef NetServerCommands[] = {
    {"setservername", "v:s", "SSVN", CmdSetServerName, "setservername STRING"},
    {"setclientmax", "v:i", "SCLM", CmdSetClientMax, "setclientmax INT"},
    {"getclientnum", "i:v", "GCLN", CmdGetClientNum, "getclientnum"},
    {"addsyncobj", "v:s", "ASYO", CmdAddSyncObj, "addsyncobj 'name'"},
    {"remsyncobj", "v:s", "RSYO", CmdRemSyncObj, "remsyncobj 'name'"},
    {"enablejoin", "v:b", "ENJN", CmdEnableJoin, "enablejoin 0|1"},
};

} // namespace netserver_cmds

core::CommandTable CNetServer::Commands() {
    return netserver_cmds::NetServerCommands;
}

} // namespace net
