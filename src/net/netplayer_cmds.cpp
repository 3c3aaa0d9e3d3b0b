// The script commands of the network player ship ("cnetplayer").
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "net/netmgr.h"
#include "net/netplayer.h"
#include "net/services.h"

namespace net {
namespace netplayer_cmds {

CNetPlayer* Self(core::CBase* o) {
    return static_cast<CNetPlayer*>(o);
}

bool CmdGetPlayerId(core::CBase* o, core::CCommandPrototype* p) {
    if (Self(o)->playerId < 0)
        Self(o)->Init();
    p->SetResultInt(0, Self(o)->playerId);
    return true;
}

bool CmdGetPlayerGroup(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, static_cast<int32_t>(Self(o)->group));
    return true;
}

bool CmdGetPlayerName(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, Self(o)->playerName);
    return true;
}

bool CmdSetFrags(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->frags = static_cast<int16_t>(static_cast<uint16_t>(p->ArgInt(0)));
    return true;
}

bool CmdGetFrags(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->frags);
    return true;
}

bool CmdSetDeaths(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->deaths = static_cast<int16_t>(static_cast<uint16_t>(p->ArgInt(0)));
    return true;
}

bool CmdGetDeaths(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->deaths);
    return true;
}

bool CmdSetPoints(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->points = p->ArgInt(0);
    return true;
}

// Points are kept and answered with all 32 bits.
bool CmdGetPoints(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->points);
    return true;
}

// The switch belongs to the network manager, which outlives the ships and the levels of the run.
bool CmdShowAllNames(core::CBase* o, core::CCommandPrototype* p) {
    CNetMgr* net = GetNetManager();
    if (net == nullptr)
        return p->Fail("%s.showallnames - no network manager.", o->GetName().c_str());
    net->showAllNames = p->ArgBool(0);
    return true;
}

const core::CommandDef NetPlayerCommands[] = {
    {"getplayerid", "i:v", "GTPI", CmdGetPlayerId, "[int] getplayerid"},
    {"getplayergroup", "i:v", "GTPG", CmdGetPlayerGroup, "[int] getplayergroup"},
    {"getplayername", "s:v", "GTPN", CmdGetPlayerName, "[int] getplayername"},
    {"setfrags", "v:i", "STFR", CmdSetFrags, "setfrags [int]"},
    {"getfrags", "i:v", "GTFR", CmdGetFrags, "[int] getfrags"},
    {"setdeaths", "v:i", "STDT", CmdSetDeaths, "setdeaths [int]"},
    {"getdeaths", "i:v", "GTDT", CmdGetDeaths, "[int] getdeaths"},
    {"setpoints", "v:i", "STPT", CmdSetPoints, "setpoints [int]"},
    {"getpoints", "i:v", "GTPT", CmdGetPoints, "[int] getpoints"},
    {"showallnames", "v:b", "SHAN", CmdShowAllNames, "showallnames 0|1"},
};

} // namespace netplayer_cmds

core::CommandTable CNetPlayer::Commands() {
    return netplayer_cmds::NetPlayerCommands;
}

} // namespace net
