#pragma once
// CNetMgr ("cnetmgr", the one object "/sys/netmgr"): the script facade of multiplayer. It holds the network mode (off,
// hosting, or client of a chosen server) that the rest of the engine asks about, the local player's ship type and name,
// the server's name and level description and the game type; it owns the server search and the socket layer; it writes
// chat lines into the text window "/gfx/ui/mp_log"; and it offers the commands with which the menu and level scripts
// drive multiplayer (netmgr_cmds.cpp).
//
// It is the engine's network sink (core::INetworkSink): the lower areas send their messages through it, and it
// builds them and hands them to the game server (on the host) or the game client, which attach themselves as
// sessions while they exist. It is also the game's network step (game::INetworkStep): the level frame and the
// menu frame poll the network through it, so no socket ever makes the game thread wait.
//
// Construction makes "/sys/netsvr" ("cnetserver") and "/sys/netclt" ("cnetclient"); destruction deletes them
// again. Game thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "game/interfaces.h"
#include "net/discovery.h"
#include "net/wire.h"
#include "platform/net/socket.h"

namespace world {
class CObj;
}

namespace net {

class SyncTable;

// The game server as the manager reaches it, while it runs.
class INetServerSession {
public:
    virtual ~INetServerSession() = default;
    // The host's network step.
    virtual void Update(float dt) = 0;
    // Stamps the message once and queues it for every client in the game.
    virtual void Broadcast(NetMessage& message) = 0;
    // Message 43 with the text: to one client slot at once (slot >= 0; nothing for a slot that does not exist), or to
    // every client in the game (-1).
    virtual void SendTclCommand(int32_t slot, std::string_view text) = 0;
    // The records of the objects the clients replicate (their ships).
    virtual const SyncTable* ReceivedRecords() const = 0;
    // Adds the object to the records the server replicates (on), or removes its record.
    virtual void SetSyncObject(uint32_t /*handle*/, bool /*on*/) {}
    // Message 33 for the ship to every client, then its lock dropped and its "mpinit" event.
    virtual void Respawn(world::CObj& /*ship*/) {}
    // The host's own ship out of its pool into the level, as the level starts and before the server serves it.
    virtual void SpawnHostShip(uint32_t /*shipIndex*/) {}
};

// The game client as the manager reaches it, while it exists.
class INetClientSession {
public:
    virtual ~INetClientSession() = default;
    // The client's network step.
    virtual void Update(float dt) = 0;
    // Stamps the message and queues it for the server; SendNow sends it at once.
    virtual void Send(NetMessage& message) = 0;
    virtual void SendNow(NetMessage& message) = 0;
    virtual bool GetJoinAnswer(core::JoinAnswer& answer) const = 0;
    // The player id of the client's own ship.
    virtual int32_t OwnPlayerId() const = 0;
    // The records of the objects the server replicates.
    virtual const SyncTable* ReceivedRecords() const = 0;
};

// A player's ship as chat lines and the player commands see it ("cnetplayer" objects implement it).
class INetPlayer {
public:
    virtual ~INetPlayer() = default;
    virtual int32_t PlayerId() const = 0;
    virtual const std::string& PlayerName() const = 0;
};

class CNetMgr final : public core::CBase, public core::INetworkSink, public game::INetworkStep {
public:
    // The chat log's colour: opaque, red 0x20, green 0x60, blue 0x60.
    static constexpr uint32_t LogColor = 0xFF206060u;
    static constexpr const char* LogWindowPath = "/gfx/ui/mp_log";

    CNetMgr();
    ~CNetMgr() override;

    // core::INetworkSink
    bool IsMultiplayer() const override { return multiplayer; }
    bool IsHost() const override { return hosting; }
    bool IsHostingMultiplayer() const override { return multiplayer && hosting; }
    void SetSyncObject(uint32_t handle, bool on) override;
    void SetPlayerName(const std::string& name) override { playerName = name; }
    std::string GetPlayerName() const override { return playerName; }
    int32_t ShipIndex() const override { return shipIndex; }
    void SetGameTypeCode(int32_t code) override { gameType = code; }
    bool GetJoinAnswer(core::JoinAnswer& answer) const override;
    void GetChosenServer(int32_t& index, uint32_t& address, uint16_t& port) const override {
        index = serverIndex;
        address = serverAddress;
        port = serverPort;
    }
    void SetServerName(const std::string& name) override { serverName = name; }
    void SpawnOwnPlayer(int32_t shipIndex) override;
    void SendSpawnRequest(int32_t shipIndex, int32_t group, const std::string& playerName) override;
    void BroadcastScriptEvent(uint32_t handle, std::string_view eventName) override;
    void SendFireAtTargetRequest(uint32_t weaponSystem, uint32_t target, uint32_t slot) override;
    void SendFireAtPointRequest(const core::NetShotAtPoint& shot) override;
    void SendPlayerFireRequest(const core::NetPlayerShot& shot) override;
    void SendAction(bool down) override;
    void SendBoost(bool on) override;
    void BroadcastFireAtTarget(const core::NetShotAtTarget& shot) override;
    void BroadcastFireAtPoint(const core::NetShotAtPoint& shot) override;
    void BroadcastPlayerFire(const core::NetPlayerShot& shot) override;
    void BroadcastHit(const core::NetContact& contact) override;
    void BroadcastHealth(const core::NetHealth& health) override;
    void RespawnShip(uint32_t ship) override;

    // game::INetworkStep
    void UpdateLevelFrame(float dt) override;
    void UpdateIdle() override;

    // "setmultiplay": by the mode's first letter "s" host, "c" client of the located server `server`, "i" client
    // of the IPv4 address `server` (host byte order) with `third` = port x 256 + ship index; the ship index is
    // the low 8 bits of `third`. Any other letter switches multiplayer off and changes nothing else.
    void SetMultiplay(std::string_view mode, int32_t server, int32_t third);
    // The server search; Start logs (and answers false) when the search socket cannot be opened.
    bool StartSearch();
    bool StopSearch();
    ServerSearch& Search() { return search_; }

    // Writes "name: text" in the chat log window, when the window exists and the sender is a player's ship.
    void LogLine(uint32_t sender, std::string_view text);
    // "bc" on the host: clientId >= 1 sends the Tcl text to that client slot (clientId - 1), clientId < 0 to
    // every client and runs it here, 0 only runs it here (with the level manager as the current object). False
    // when the local run fails.
    bool BroadcastTcl(int32_t clientId, const std::string& text);
    // The ship object of the player with that id: first among the records received from the other side, in
    // id order, then the level's own player; null outside a network game or when there is none.
    core::CBase* FindPlayer(int32_t playerId) const;
    // Runs the event the message (42, the host's "syncevent") names on the object it names, with the object current and
    // with the rights of the event script's author.
    // The object is found as every object another machine names is (core::FindNamed): only the level's own, known by
    // identity, so the host sets off nothing of the player's (the player's own objects, the menu's managers). False
    // (nothing runs) when the object or its event does not exist, or the object is not the level's: then `refusal`,
    // when given, says so.
    static bool RunScriptEvent(const NetMessage& message, const char** refusal = nullptr);

    void AttachServer(INetServerSession* server) { server_ = server; }
    void DetachServer(INetServerSession* server);
    void AttachClient(INetClientSession* client) { client_ = client; }
    void DetachClient(INetClientSession* client);
    // The server on the host and the client on a client of a network game, else null.
    INetServerSession* HostSession() const { return multiplayer && hosting ? server_ : nullptr; }
    INetClientSession* ClientSession() const { return multiplayer && !hosting ? client_ : nullptr; }

    platform::net::NetworkBackend& Backend() { return *backend_; }
    // Replaces the socket layer (tests use the loopback network); the search stops first.
    void SetBackend(std::unique_ptr<platform::net::NetworkBackend> backend);

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    // Sets the server name or the level description: code from another machine sets it only until the match or the
    // level it ran in ends.
    void SetText(std::string CNetMgr::*field, const std::string& text);

    bool multiplayer = false;
    bool hosting = false;
    int32_t shipIndex = 0;      // a random ship type 0 to 7 at creation
    int32_t serverIndex = 0;    // into the located servers, or -1 to join by address
    uint32_t serverAddress = 0; // host byte order
    uint16_t serverPort = 0;
    std::string playerName;
    int32_t gameType = 0; // NetGameType: "DM" 0, "TDM" 1, "LMS" 2
    // "TDM": players play in groups (balanced spawns, teammates' name tags).
    bool IsTeamGame() const { return gameType == 1; }
    // The ships' "showallnames": name tags over every ship, in every network game of the run.
    bool showAllNames = false;
    std::string serverName = "DEFAULT";
    std::string levelDescription;
    // Where the search sends its probes: 255.255.255.255 on the discovery port, unless the environment names
    // another address in VARNO_NET_BROADCAST (tests keep every probe on the loopback with 127.255.255.255).
    platform::net::Endpoint discoveryTarget{platform::net::BroadcastAddress, DiscoveryPort};

private:
    std::unique_ptr<platform::net::NetworkBackend> backend_;
    ServerSearch search_;
    INetServerSession* server_ = nullptr;
    INetClientSession* client_ = nullptr;
    uint32_t serverObject_ = 0; // "/sys/netsvr"
    uint32_t clientObject_ = 0; // "/sys/netclt"
};

} // namespace net
