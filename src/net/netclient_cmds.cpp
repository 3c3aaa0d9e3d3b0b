// The script commands of the game client "/sys/netclt".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "net/messages.h"
#include "net/netclient.h"
#include "net/services.h"
#include "platform/os/clock.h"

namespace net {
namespace {

CNetClient* Self(core::CBase* o) {
    return static_cast<CNetClient*>(o);
}

bool CmdInit(core::CBase* o, core::CCommandPrototype*) {
    return Self(o)->Init();
}

bool CmdReady(core::CBase*, core::CCommandPrototype*) {
    return false;
}

bool CmdSearch(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->StartSearch();
    return true;
}

bool CmdShowServers(core::CBase*, core::CCommandPrototype* p) {
    CNetMgr* net = GetNetManager();
    p->SetResultInt(0, net != nullptr ? static_cast<int32_t>(net->Search().Servers().size()) : 0);
    return true;
}

bool CmdConnect(core::CBase* o, core::CCommandPrototype* p) {
    const int32_t index = p->ArgInt(0);
    return Self(o)->Connect(index, static_cast<uint32_t>(p->ArgInt(1)), static_cast<uint16_t>(p->ArgInt(2)));
}

bool CmdDisconnect(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->Disconnect();
    return true;
}

bool CmdSync(core::CBase* o, core::CCommandPrototype*) {
    return Self(o)->SyncClock();
}

bool CmdPing(core::CBase* o, core::CCommandPrototype* p) {
    NetMessage m;
    BuildPing(m, NETMSG_PING, p->ArgString(0));
    Self(o)->SendNow(m);
    return true;
}

// A chat line as a chat key sends it, with the local log line.
bool CmdSay(core::CBase* o, core::CCommandPrototype* p) {
    CNetMgr* net = GetNetManager();
    game::CLevelMgr* level = game::GetLevelManager();
    core::CBase* player = level != nullptr ? level->GetPlayerObject() : nullptr;
    if (player == nullptr)
        return false;
    std::string text = p->ArgText(0).substr(0, MaxChatText);
    NetMessage m;
    BuildChat(m, ChatLine{player->GetHandle(), text});
    Self(o)->Send(m);
    if (net != nullptr)
        net->LogLine(player->GetHandle(), text);
    return true;
}

const core::CommandDef NetClientCommands[] = {
    {"init", "v:v", "INIT", CmdInit, "init - call before other client calls"},
    {"ready", "v:b", "REDY", CmdReady, "ready 'bool' - sets client ready state on server"},
    {"search", "v:v", "SRCH", CmdSearch, "searchservers - looks for varno servers"},
    {"showservers", "i:v", "SHSV", CmdShowServers, "showservers - prints located varno servers"},
    {"connect", "v:iii", "CONN", CmdConnect,
     "connect 'index' 'ip' 'port' - connects to server nr.#index or (index==-1) ip:port"},
    {"disconnect", "v:v", "DISC", CmdDisconnect, "disconnect"},
    {"sync", "v:v", "SYNC", CmdSync, "sync - synchronize message"},
    {"ping", "v:s", "PING", CmdPing, "ping 'string' - send ping message"},
    {"say", "v:s", "SAYM", CmdSay, "say 'string' - send chat message"},
};

} // namespace

core::CommandTable CNetClient::Commands() {
    return NetClientCommands;
}

} // namespace net
