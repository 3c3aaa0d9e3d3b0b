// The script commands of the game client "/sys/netclt".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "net/messages.h"
#include "net/netclient.h"
#include "net/services.h"
#include "platform/os/clock.h"

namespace net {
namespace net_client_cmds {

bool CmdReady(core::CBase*, core::CCommandPrototype*) {
    return false;
}

bool CmdShowServers(core::CBase*, core::CCommandPrototype* p) {
    CNetMgr* net = GetNetManager();
    p->SetResultInt(0, net != nullptr ? static_cast<int32_t>(net->Search().Servers().size()) : 0);
    return true;
}

bool CmdPing(core::CBase* o, core::CCommandPrototype* p) {
    NetMessage m;
    BuildPing(m, NETMSG_PING, p->ArgString(0));
    core::Self<CNetClient>(o)->SendNow(m);
    return true;
}

// A chat line as a chat key sends it, with the local log line. As a chat key, it sends nothing without a level or
// without the player's own ship, and that is no failure.
bool CmdSay(core::CBase* o, core::CCommandPrototype* p) {
    CNetMgr* net = GetNetManager();
    game::CLevelMgr* level = game::GetLevelManager();
    core::CBase* player = level != nullptr ? level->GetPlayerObject() : nullptr;
    if (player == nullptr)
        return true;
    std::string text = p->ArgText(0).substr(0, MaxChatText);
    NetMessage m;
    BuildChat(m, ChatLine{player->GetHandle(), text});
    core::Self<CNetClient>(o)->Send(m);
    if (net != nullptr)
        net->LogLine(player->GetHandle(), text);
    return true;
}

} // namespace net_client_cmds

// What goes to the host, and whether this machine is linked to it, are this machine's own.
core::CommandTable CNetClient::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"init", "v:v", "INIT", core::Try<&CNetClient::Init>, "init - call before other client calls", Open},
        {"ready", "v:b", "REDY", net_client_cmds::CmdReady, "ready 'bool' - sets client ready state on server", Open},
        {"search", "v:v", "SRCH", core::Call<&CNetClient::StartSearch>, "searchservers - looks for varno servers",
         OtherMachines},
        {"showservers", "i:v", "SHSV", net_client_cmds::CmdShowServers, "showservers - prints located varno servers",
         Open},
        {"connect", "v:iii", "CONN", core::Try<&CNetClient::Connect>,
         "connect 'index' 'ip' 'port' - connects to server nr.#index or (index==-1) ip:port", OtherMachines},
        {"disconnect", "v:v", "DISC", core::Call<&CNetClient::Disconnect>, "disconnect", OtherMachines},
        {"sync", "v:v", "SYNC", core::Try<&CNetClient::SyncClock>, "sync - synchronize message", OtherMachines},
        {"ping", "v:s", "PING", net_client_cmds::CmdPing, "ping 'string' - send ping message", OtherMachines},
        {"say", "v:s", "SAYM", net_client_cmds::CmdSay, "say 'string' - send chat message", OtherMachines},
    };
    return rows;
}

} // namespace net
