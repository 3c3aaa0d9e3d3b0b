// The script commands of the network manager "/sys/netmgr".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "net/netmgr.h"

namespace net {
namespace netmgr_cmds {

CNetMgr* Self(core::CBase* o) {
    return static_cast<CNetMgr*>(o);
}

bool CmdSetMultiplay(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetMultiplay(p->ArgString(0), p->ArgInt(1), p->ArgInt(2));
    return true;
}

// A search that cannot open its socket finds nothing; the menu goes on.
bool CmdSearchServers(core::CBase* o, core::CCommandPrototype* p) {
    if (p->ArgBool(0))
        Self(o)->StartSearch();
    else
        Self(o)->StopSearch();
    return true;
}

bool CmdGetServers(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, Self(o)->Search().ListText());
    return true;
}

bool CmdGetPlayerName(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, Self(o)->playerName);
    return true;
}

bool CmdSetPlayerName(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->playerName = p->ArgText(0);
    return true;
}

bool CmdGetServerName(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, Self(o)->serverName);
    return true;
}

bool CmdSetServerName(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->serverName = p->ArgText(0);
    return true;
}

bool CmdGetPlayerId(core::CBase* o, core::CCommandPrototype* p) {
    INetClientSession* client = Self(o)->ClientSession();
    p->SetResultInt(0, client != nullptr ? client->OwnPlayerId() : 0);
    return true;
}

bool CmdBc(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->BroadcastTcl(p->ArgInt(0), p->ArgString(1));
}

bool CmdGetPlayerNameId(core::CBase* o, core::CCommandPrototype* p) {
    auto* player = dynamic_cast<INetPlayer*>(Self(o)->FindPlayer(p->ArgInt(0)));
    p->SetResultText(0, player != nullptr ? player->PlayerName() : std::string("unknown"));
    return true;
}

bool CmdGetPlayerObjId(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* ship = Self(o)->FindPlayer(p->ArgInt(0));
    p->SetResultString(0, ship != nullptr ? ship->GetFullName() : std::string());
    return true;
}

bool CmdIsServer(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->IsHostingMultiplayer());
    return true;
}

bool CmdGetLevelDesc(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, Self(o)->levelDescription);
    return true;
}

bool CmdSetLevelDesc(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->levelDescription = p->ArgText(0);
    return true;
}

const core::CommandDef NetMgrCommands[] = {
    {"setmultiplay", "v:sii", "SMPL", CmdSetMultiplay, "setmultiplay s|c|n serverIndex shipIndex"},
    {"searchservers", "v:b", "SRCH", CmdSearchServers, "searchservers bool"},
    {"getservers", "s:v", "GSVS", CmdGetServers, "string searchservers"},
    {"getplayername", "s:v", "GPNM", CmdGetPlayerName, "string getplayername"},
    {"setplayername", "v:s", "SPNM", CmdSetPlayerName, "setplayername string"},
    {"getservername", "s:v", "GSNM", CmdGetServerName, "string getservername"},
    {"setservername", "v:s", "SSNM", CmdSetServerName, "setservername string"},
    {"getplayerid", "i:v", "GPID", CmdGetPlayerId, "int getplayerid"},
    {"bc", "v:is", "BCTC", CmdBc, "bc clientID 'string' - broadcast tcl string to (all==-1) clients and execute"},
    {"getplayernameid", "s:i", "GPNI", CmdGetPlayerNameId, "'string' getplayernameid clientID"},
    {"getplayerobjid", "s:i", "GPOI", CmdGetPlayerObjId, "'string' getplayerobjid clientID"},
    {"isserver", "b:v", "ISSV", CmdIsServer, "'bool' isserver"},
    {"getleveldesc", "s:v", "GLDS", CmdGetLevelDesc, "string getleveldesc"},
    {"setleveldesc", "v:s", "SLDS", CmdSetLevelDesc, "setleveldesc string"},
};

} // namespace netmgr_cmds

core::CommandTable CNetMgr::Commands() {
    return netmgr_cmds::NetMgrCommands;
}

} // namespace net
