// The script commands of the network manager "/sys/netmgr".
#include <string>

#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "net/discovery.h"
#include "net/netmgr.h"

namespace net {
namespace netmgr_cmds {

// A search that cannot open its socket finds nothing; the menu goes on.
bool CmdSearchServers(core::CBase* o, core::CCommandPrototype* p) {
    if (p->ArgBool(0))
        core::Self<CNetMgr>(o)->StartSearch();
    else
        core::Self<CNetMgr>(o)->StopSearch();
    return true;
}

// The server search the list commands read.
ServerSearch* SearchOf(core::CBase* o, core::CCommandPrototype*) {
    return &core::Self<CNetMgr>(o)->Search();
}

bool CmdGetPlayerId(core::CBase* o, core::CCommandPrototype* p) {
    INetClientSession* client = core::Self<CNetMgr>(o)->ClientSession();
    p->SetResultInt(0, client != nullptr ? client->OwnPlayerId() : 0);
    return true;
}

bool CmdGetPlayerNameId(core::CBase* o, core::CCommandPrototype* p) {
    auto* player = dynamic_cast<INetPlayer*>(core::Self<CNetMgr>(o)->FindPlayer(p->ArgInt(0)));
    p->SetResultText(0, player != nullptr ? player->PlayerName() : std::string("unknown"));
    return true;
}

bool CmdGetPlayerObjId(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* ship = core::Self<CNetMgr>(o)->FindPlayer(p->ArgInt(0));
    p->SetResultString(0, ship != nullptr ? ship->GetFullName() : std::string());
    return true;
}

template <std::string CNetMgr::*Field> bool CmdSetText(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CNetMgr>(o)->SetText(Field, p->ArgText(0));
    return true;
}

} // namespace netmgr_cmds

// What this machine plays as, the player's name, and what goes to machines outside the match for it are its own; the
// names a level gives the match and its description last only until the match or the level ends (CNetMgr::SetText).
// What a level tells the clients of the match it hosts ("bc") goes only to them, and a client sends nothing with it:
// a level hosted here runs it, whichever machine wrote it.
core::CommandTable CNetMgr::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setmultiplay", "v:sii", "SMPL", core::Call<&CNetMgr::SetMultiplay>,
         "setmultiplay s|c|n serverIndex shipIndex", NetworkRole},
        {"searchservers", "v:b", "SRCH", netmgr_cmds::CmdSearchServers, "searchservers bool", OtherMachines},
        {"getservers", "s:v", "GSVS", core::On<&netmgr_cmds::SearchOf>::CallText<&ServerSearch::ListText>,
         "string searchservers", Open},
        {"getplayername", "s:v", "GPNM", core::Get<&CNetMgr::playerName, core::Text>, "string getplayername", Open},
        {"setplayername", "v:s", "SPNM", core::Set<&CNetMgr::playerName, core::Text>, "setplayername string",
         PlayersName},
        {"getservername", "s:v", "GSNM", core::Get<&CNetMgr::serverName, core::Text>, "string getservername", Open},
        {"setservername", "v:s", "SSNM", netmgr_cmds::CmdSetText<&CNetMgr::serverName>, "setservername string", Open},
        {"getplayerid", "i:v", "GPID", netmgr_cmds::CmdGetPlayerId, "int getplayerid", Open},
        {"bc", "v:is", "BCTC", core::Try<&CNetMgr::BroadcastTcl>,
         "bc clientID 'string' - broadcast tcl string to (all==-1) clients and execute", Open},
        {"getplayernameid", "s:i", "GPNI", netmgr_cmds::CmdGetPlayerNameId, "'string' getplayernameid clientID", Open},
        {"getplayerobjid", "s:i", "GPOI", netmgr_cmds::CmdGetPlayerObjId, "'string' getplayerobjid clientID", Open},
        {"isserver", "b:v", "ISSV", core::Call<&CNetMgr::IsHostingMultiplayer>, "'bool' isserver", Open},
        {"getleveldesc", "s:v", "GLDS", core::Get<&CNetMgr::levelDescription, core::Text>, "string getleveldesc", Open},
        {"setleveldesc", "v:s", "SLDS", netmgr_cmds::CmdSetText<&CNetMgr::levelDescription>, "setleveldesc string",
         Open},
    };
    return rows;
}

} // namespace net
