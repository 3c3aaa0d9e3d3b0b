// The script commands of the network player ship ("cnetplayer").
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/lastingchanges.h"
#include "net/netmgr.h"
#include "net/netplayer.h"
#include "net/services.h"

namespace net {
namespace netplayer_cmds {

bool CmdGetPlayerId(core::CBase* o, core::CCommandPrototype* p) {
    CNetPlayer* player = core::Self<CNetPlayer>(o);
    if (player->playerId < 0)
        player->Init();
    p->SetResultInt(0, player->playerId);
    return true;
}

// The switch belongs to the network manager, which outlives the ships and the levels of the run: code from another
// machine sets it only until the match or the level it ran in ends.
bool CmdShowAllNames(core::CBase* o, core::CCommandPrototype* p) {
    CNetMgr* net = GetNetManager();
    if (net == nullptr)
        return p->FailFor(o, "no network manager.");
    core::KeepAsFound("the name tags switch", [found = net->showAllNames] {
        if (CNetMgr* now = GetNetManager())
            now->showAllNames = found;
    });
    net->showAllNames = p->ArgBool(0);
    return true;
}

} // namespace netplayer_cmds

// Frags and deaths are kept in 16 bits, points with all 32.
core::CommandTable CNetPlayer::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"getplayerid", "i:v", "GTPI", netplayer_cmds::CmdGetPlayerId, "[int] getplayerid", LevelObjects},
        {"getplayergroup", "i:v", "GTPG", core::Get<&CNetPlayer::group>, "[int] getplayergroup", LevelObjects},
        {"getplayername", "s:v", "GTPN", core::Get<&CNetPlayer::playerName, core::Text>, "[int] getplayername",
         LevelObjects},
        {"setfrags", "v:i", "STFR", core::Set<&CNetPlayer::frags>, "setfrags [int]", LevelObjects},
        {"getfrags", "i:v", "GTFR", core::Get<&CNetPlayer::frags>, "[int] getfrags", LevelObjects},
        {"setdeaths", "v:i", "STDT", core::Set<&CNetPlayer::deaths>, "setdeaths [int]", LevelObjects},
        {"getdeaths", "i:v", "GTDT", core::Get<&CNetPlayer::deaths>, "[int] getdeaths", LevelObjects},
        {"setpoints", "v:i", "STPT", core::Set<&CNetPlayer::points>, "setpoints [int]", LevelObjects},
        {"getpoints", "i:v", "GTPT", core::Get<&CNetPlayer::points>, "[int] getpoints", LevelObjects},
        {"showallnames", "v:b", "SHAN", netplayer_cmds::CmdShowAllNames, "showallnames 0|1", LevelObjects},
    };
    return rows;
}

} // namespace net
