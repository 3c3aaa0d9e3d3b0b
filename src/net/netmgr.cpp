/*
 * Carries the game's network traffic between the engine and whichever session is live. Calls from
 * the engine arrive through the sink and step slots, are built into messages here and go to the
 * server session when hosting or the client session when joined. The mode flags, set by
 * SetMultiplay, decide which session answers, so outside a network game the sends quietly do
 * nothing. The constructor attaches the manager before it makes the server and client objects, and
 * the destructor undoes this in reverse. Incoming chat, Tcl and script events are resolved to
 * objects of the running game before they act.
 */
#include "net/netmgr.h"

#include <cstdlib>

#include "app/interfaces.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/lastingchanges.h"
#include "core/log.h"
#include "core/namedobjects.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "net/messages.h"
#include "net/services.h"
#include "net/syncobject.h"
#include "render/textwindow.h"
#include "world/obj.h"

namespace net {
namespace {

constexpr const char* ServerPath = "/sys/netsvr";
constexpr const char* ClientPath = "/sys/netclt";

// Deletes an object the manager made, unless it is gone (a script may delete it, and its handle may be handed
// out again) or its parent is being destroyed (then the parent deletes it).
void ReleaseOwned(uint32_t handle, const char* path) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* object = kernel != nullptr ? kernel->GetObjectByHandle(handle) : nullptr;
    // The full name is compared as well as the handle, because a reused handle would otherwise
    // lead to the deletion of an unrelated object. An object without a parent is left alone.
    if (object == nullptr || object->GetParent() == nullptr || object->GetFullName() != path)
        return;
    // An object whose parent no longer lists it among its children is already being torn down by
    // that parent, and releasing it here would delete it twice.
    for (core::CBase* sibling : object->GetParent()->GetChildren())
        if (sibling == object) {
            kernel->ReleaseObject(object);
            return;
        }
}

// Answers the handle rather than the pointer, so the destructor can check later whether the object
// still exists. A failed creation gives 0.
uint32_t MakeOwned(const char* className, const char* path) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* object = kernel != nullptr ? kernel->CreateByClassName(className, path) : nullptr;
    return object != nullptr ? object->GetHandle() : 0;
}

// The player's ship behind an object, when it is one.
INetPlayer* PlayerOf(core::CBase* object) {
    core::CObjManager* kernel = core::GetObjManager();
    if (object == nullptr || kernel == nullptr)
        return nullptr;
    // The class is checked through the engine's descriptors first, so an object of another class
    // is turned down even if it implements INetPlayer. The cast then crosses from CBase to the
    // interface and gives null when the object lacks it.
    core::CClassDescriptor* shipClass = kernel->GetClass("cnetplayer");
    if (shipClass == nullptr || object->GetClassDescriptor() == nullptr ||
        !object->GetClassDescriptor()->DerivesFrom(shipClass))
        return nullptr;
    return dynamic_cast<INetPlayer*>(object);
}

// Runs a script with the object current.
bool RunWithCurrent(core::CBase* object, auto&& run) {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return false;
    // Without an object the script still runs, with whatever object is current at the time.
    if (object == nullptr)
        return run();
    kernel->PushCurrent(object);
    bool ok = run();
    kernel->PopCurrent();
    return ok;
}

} // namespace

// The remainder keeps the starting ship type within 0 to 7; SetMultiplay replaces it once a mode
// is chosen.
CNetMgr::CNetMgr() : shipIndex(core::Rand() % 8), backend_(platform::net::CreateNetworkBackend()) {
    HoldForEngine();
    if (const char* address = std::getenv("VARNO_NET_BROADCAST"))
        if (!platform::net::ParseAddress(address, discoveryTarget.address))
            core::LogPrintf(core::LogLevel::Warning, "VARNO_NET_BROADCAST '%s' is no IPv4 address", address);
    // The search tells the menu, which tells its scripts.
    search_.AddListener([] {
        if (app::IMenuManager* menu = app::GetMenuManager())
            menu->ServerListChanged();
    });
    // The server and client attach themselves to the manager as they are made.
    netManagerSlot.Attach(this);
    serverObject_ = MakeOwned("cnetserver", ServerPath);
    clientObject_ = MakeOwned("cnetclient", ClientPath);
    // The sink and step slots are filled last, so calls that come through them find the server and
    // client objects already made.
    core::networkSinkSlot.Attach(this);
    game::networkStepSlot.Attach(this);
}

CNetMgr::~CNetMgr() {
    // The slots through which the engine calls in are emptied first, so no send or frame step
    // arrives during the teardown. The manager's own slot is emptied last, which keeps it
    // reachable while the client and server are deleted.
    game::networkStepSlot.Detach(this);
    core::networkSinkSlot.Detach(this);
    search_.Stop();
    ReleaseOwned(clientObject_, ClientPath);
    ReleaseOwned(serverObject_, ServerPath);
    netManagerSlot.Detach(this);
}

void CNetMgr::SetBackend(std::unique_ptr<platform::net::NetworkBackend> backend) {
    if (backend == nullptr)
        return;
    // The search was started on the old backend, so it has to stop before that backend is
    // destroyed by the assignment. A null backend changes nothing and leaves a running search
    // alone.
    search_.Stop();
    backend_ = std::move(backend);
}

void CNetMgr::DetachServer(INetServerSession* server) {
    // Only the session that is attached can clear the pointer, so a late detach by an older server
    // does not cut off its successor.
    if (server_ == server)
        server_ = nullptr;
}

void CNetMgr::DetachClient(INetClientSession* client) {
    if (client_ == client)
        client_ = nullptr;
}

bool CNetMgr::GetJoinAnswer(core::JoinAnswer& answer) const {
    // Asks the client whatever the mode is, unlike the sends, which go through ClientSession.
    return client_ != nullptr && client_->GetJoinAnswer(answer);
}

void CNetMgr::SetSyncObject(uint32_t handle, bool on) {
    if (server_ != nullptr)
        server_->SetSyncObject(handle, on);
}

// ---- the mode ----

void CNetMgr::SetMultiplay(std::string_view mode, int32_t server, int32_t third) {
    // Only the first letter counts and its case matters; an empty mode takes the default branch
    // and switches multiplayer off.
    const char letter = mode.empty() ? '\0' : mode.front();
    switch (letter) {
    case 's':
        hosting = true;
        break;
    case 'c':
        hosting = false;
        serverIndex = server;
        break;
    case 'i':
        hosting = false;
        // An index of -1 marks a join by address; the address and port are used with it.
        serverIndex = -1;
        serverAddress = static_cast<uint32_t>(server);
        // The port sits above the ship's 8 bits. For port 5000 and ship 3, third is 5000 x 256 + 3
        // = 1280003; the shift gives 5000 and the mask below gives 3.
        serverPort = static_cast<uint16_t>(static_cast<uint32_t>(third) >> 8);
        break;
    default:
        multiplayer = false;
        return;
    }
    multiplayer = true;
    // Applies to all three modes. The mask allows 0 to 255, so the value is not limited to the 0
    // to 7 of the random start.
    shipIndex = third & 0xFF;
}

bool CNetMgr::StartSearch() {
    std::string error;
    if (search_.Start(*backend_, discoveryTarget, error))
        return true;
    core::LogPrintf(core::LogLevel::Warning, "CNetMgr::StartSearch(): %s", error.c_str());
    return false;
}

bool CNetMgr::StopSearch() {
    return search_.Stop();
}

// ---- the network step ----

void CNetMgr::UpdateLevelFrame(float dt) {
    search_.Poll();
    // At most one session is stepped, since hosting excludes the client. The search is polled in
    // either case, so server answers are still taken during a level.
    if (INetServerSession* server = HostSession())
        server->Update(dt);
    else if (INetClientSession* client = ClientSession())
        client->Update(dt);
}

void CNetMgr::UpdateIdle() {
    search_.Poll();
}

// ---- messages of the lower areas ----

void CNetMgr::SendSpawnRequest(int32_t ship, int32_t group, const std::string& name) {
    INetClientSession* client = ClientSession();
    if (client == nullptr)
        return;
    NetMessage m;
    BuildSpawnRequest(m, SpawnRequest{static_cast<uint32_t>(ship), static_cast<uint32_t>(group), name});
    // Sent at once, while the shot, action and boost requests below are queued.
    client->SendNow(m);
}

void CNetMgr::BroadcastScriptEvent(uint32_t handle, std::string_view eventName) {
    INetServerSession* server = HostSession();
    if (server == nullptr)
        return;
    // A cut name would run another event, or none, on the clients.
    if (eventName.size() > MaxEventName) {
        core::LogPrintf(core::LogLevel::Warning, "syncevent: the event name '%s' is longer than %zu characters",
                        core::LogExcerpt(eventName).c_str(), MaxEventName);
        return;
    }
    NetMessage m;
    BuildScriptEvent(m, ScriptEvent{handle, std::string(eventName)});
    server->Broadcast(m);
}

void CNetMgr::SendFireAtTargetRequest(uint32_t weaponSystem, uint32_t target, uint32_t slot) {
    // The session is null on a host and outside a network game, so callers need not check the mode
    // before they ask for a shot.
    if (INetClientSession* client = ClientSession()) {
        NetMessage m;
        BuildFireAtTargetRequest(m, FireAtTargetRequest{weaponSystem, target, slot});
        client->Send(m);
    }
}

void CNetMgr::SendFireAtPointRequest(const core::NetShotAtPoint& shot) {
    if (INetClientSession* client = ClientSession()) {
        NetMessage m;
        BuildFireAtPointRequest(m, shot);
        client->Send(m);
    }
}

void CNetMgr::SendPlayerFireRequest(const core::NetPlayerShot& shot) {
    if (INetClientSession* client = ClientSession()) {
        NetMessage m;
        BuildPlayerFireRequest(m, shot);
        client->Send(m);
    }
}

void CNetMgr::SendAction(bool down) {
    if (INetClientSession* client = ClientSession()) {
        NetMessage m;
        BuildAction(m, down);
        client->Send(m);
    }
}

void CNetMgr::SendBoost(bool on) {
    if (INetClientSession* client = ClientSession()) {
        NetMessage m;
        BuildBoost(m, on);
        client->Send(m);
    }
}

void CNetMgr::BroadcastFireAtTarget(const core::NetShotAtTarget& shot) {
    // On a client or outside a network game no message is built; this holds for the other
    // broadcasts too.
    if (INetServerSession* server = HostSession()) {
        NetMessage m;
        BuildFireAtTarget(m, shot);
        server->Broadcast(m);
    }
}

void CNetMgr::BroadcastFireAtPoint(const core::NetShotAtPoint& shot) {
    if (INetServerSession* server = HostSession()) {
        NetMessage m;
        BuildFireAtPoint(m, shot);
        server->Broadcast(m);
    }
}

void CNetMgr::BroadcastPlayerFire(const core::NetPlayerShot& shot) {
    if (INetServerSession* server = HostSession()) {
        NetMessage m;
        BuildPlayerFire(m, shot);
        server->Broadcast(m);
    }
}

void CNetMgr::BroadcastHit(const core::NetContact& contact) {
    if (INetServerSession* server = HostSession()) {
        NetMessage m;
        BuildHit(m, contact);
        server->Broadcast(m);
    }
}

void CNetMgr::BroadcastHealth(const core::NetHealth& health) {
    if (INetServerSession* server = HostSession()) {
        NetMessage m;
        BuildHealth(m, health);
        server->Broadcast(m);
    }
}

void CNetMgr::SpawnOwnPlayer(int32_t ship) {
    if (INetServerSession* server = HostSession())
        server->SpawnHostShip(static_cast<uint32_t>(ship));
}

void CNetMgr::RespawnShip(uint32_t ship) {
    INetServerSession* server = HostSession();
    // A handle that no longer leads to a world object is ignored.
    world::CObj* object = world::AsObj(core::Resolve(ship));
    if (server != nullptr && object != nullptr)
        server->Respawn(*object);
}

// ---- chat, remote Tcl, players ----

void CNetMgr::LogLine(uint32_t sender, std::string_view text) {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return;
    auto* window = dynamic_cast<render::CTextWindow*>(kernel->Lookup(LogWindowPath));
    INetPlayer* player = PlayerOf(kernel->GetObjectByHandle(sender));
    if (window == nullptr || player == nullptr)
        return;
    // Names are at most 127 characters and chat lines 251: the line always fits its 1024 bytes.
    std::string line = player->PlayerName().substr(0, 127);
    line += ": ";
    // With the longest name the line holds 127 + 2 = 129 characters here, which leaves 1024 - 129
    // - 2 = 893 for the text. The 2 keeps room for the newline and one more byte.
    line += text.substr(0, 1024 - line.size() - 2);
    line += "\n";
    window->textColor = LogColor;
    window->Print(line);
}

bool CNetMgr::BroadcastTcl(int32_t clientId, const std::string& text) {
    // Outside hosting nothing is sent or run, and that counts as success.
    if (!IsHostingMultiplayer())
        return true;
    // A slot number past the slots that exist names no client: nothing is sent (the server's send skips it).
    if (clientId >= 1 || clientId < 0)
        if (INetServerSession* server = server_)
            server->SendTclCommand(clientId >= 1 ? clientId - 1 : -1, text);
    // Text for one client ends here: id 3 went to slot 2 and is not run on the host. Ids of 0 and
    // below go on to the local run, whose outcome is the answer.
    if (clientId >= 1)
        return true;
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr)
        return false;
    return RunWithCurrent(game::GetLevelManager(), [&] { return tcl->EvalText(text); });
}

core::CBase* CNetMgr::FindPlayer(int32_t playerId) const {
    if (!multiplayer)
        return nullptr;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return nullptr;
    // Each side looks in the records it receives from the other: the host in those of its clients,
    // a client in those of the server.
    const SyncTable* received = nullptr;
    if (hosting && server_ != nullptr)
        received = server_->ReceivedRecords();
    else if (!hosting && client_ != nullptr)
        received = client_->ReceivedRecords();
    if (received != nullptr)
        for (const auto& [id, record] : received->Records()) {
            // The table can hold objects that are not ships, and a record's object may not exist
            // here; PlayerOf turns both into null and the search goes on.
            core::CBase* object = kernel->GetObjectByHandle(id);
            if (INetPlayer* player = PlayerOf(object); player != nullptr && player->PlayerId() == playerId)
                return object;
        }
    // The local player's ship is tried last, so a received ship with the same id wins.
    if (game::CLevelMgr* level = game::GetLevelManager()) {
        core::CBase* own = level->GetPlayerObject();
        if (INetPlayer* player = PlayerOf(own); player != nullptr && player->PlayerId() == playerId)
            return own;
    }
    return nullptr;
}

bool CNetMgr::RunScriptEvent(const NetMessage& message, const char** refusal) {
    ScriptEvent event;
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    if (!ParseScriptEvent(message, event) || kernel == nullptr || tcl == nullptr)
        return false;
    core::NotFound why = core::NotFound::None;
    core::CBase* object = core::FindNamed(core::Origin::OtherMachine, event.object, core::AnyObject, &why);
    // Only this case sets the refusal text. The other failures return false and leave it
    // untouched, so the caller should set it to null beforehand to tell them apart.
    if (why == core::NotFound::NotTheLevels) {
        if (refusal != nullptr)
            *refusal = "a script event naming an object that is not the level's";
        return false;
    }
    core::CTclObjRef* script = object != nullptr ? object->FindEvent(event.name) : nullptr;
    if (script == nullptr)
        return false;
    // The reference keeps the script alive if the event replaces itself while it runs. What it queues is the host's.
    const core::CTclObjRef held = *script;
    // Has to stay in scope until the script returns, so that it covers the whole run.
    core::CObjManager::SetOffByOtherMachine setOff;
    return tcl->RunKeptScript(object, held);
}

// ---- the class ----

void CNetMgr::SetText(std::string CNetMgr::*field, const std::string& text) {
    // The old text is copied into the callback, so this must come before the assignment below. The
    // callback looks the manager up again when it runs and does nothing if it is gone by then.
    core::KeepAsFound(field == &CNetMgr::serverName ? "the server name" : "the level description",
                      [field, found = this->*field] {
                          if (CNetMgr* net = GetNetManager())
                              net->*field = found;
                      });
    this->*field = text;
}

} // namespace net
