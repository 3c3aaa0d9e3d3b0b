#pragma once
// CNetServer ("cnetserver", the one object "/sys/netsvr"): the host's side of a match. Once a level is running on
// the host it replies to discovery probes and takes TCP connections into a fixed number of client slots. Every
// frame, on the game thread, it forgets clients that went away, reads everything each client sent, brings joining
// players into the level, passes chat and object state on, fires the shots clients asked for, broadcasts its own
// replicated objects 20 times a second and sends chat lines bound to keys. A joining client gets the level file
// a few pieces per frame, so a big level never stalls the host.
//
// Nothing a client sends is trusted: every message is bound to the slot it came on (the sender of a chat line,
// the object of a state, the weapon system of a shot request and the ship of a fire request, an action or a
// contact must be that slot's own ship or belong to it); indices, counts and charges are checked and clamped. A
// message that fails a check is dropped, and MaxStrikes such messages close the connection. What the client's
// ship does is held to what it could do on the host (ClientLimits): shots that its weapons could not fire yet,
// salvos charged longer than the time spent and contacts away from the objects are dropped too; an honest client
// meets these now and then on a jittery network, so they close the connection only when they come as a flood
// (FloodLimit of them, FloodDrainPerSecond forgiven every second). Where its ship flies is the client's own to
// decide: its states are relayed however far or fast they move the ship. Every kind of refusal is logged once per
// connection. Each slot delivers at most MaxMessagesPerFrame messages per frame and MaxClockSyncsPerSecond clock
// requests, so no client can hold the game thread; a connection that does not ask to join within
// "CFG_NET_JOINTIMEOUT" seconds, or that sends nothing that plays the match (a ship state, a shot, a contact, a
// key) for "CFG_NET_IDLETIMEOUT" seconds once its ship is in the match, is closed, so neither silent connections
// nor ones that only ping or chat can hold the slots. Between its join request and its spawn request a client is
// silent for honest reasons: its player is asked whether to download the level (a question that waits for the
// player), the host sends it the level file, and it loads the level. It is joining then: the idle time does not
// run, and only a join longer than LoadAllowanceSeconds (several times the longest a client lets its level's
// script run), counted from its join request or from the end of its download, closes it.
//
// Everything runs on the game thread: the listening, discovery and upload sockets are polled, never waited on.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "net/clientlimits.h"
#include "net/connection.h"
#include "net/discovery.h"
#include "net/leveltransfer.h"
#include "net/netclock.h"
#include "net/netmgr.h"
#include "net/syncobject.h"

namespace actors {
class INetWeaponSystem;
}

namespace world {
class CObj;
}

namespace net {

class CNetServer final : public core::CBase, public INetServerSession {
public:
    static constexpr uint32_t MaxStrikes = 5;
    static constexpr uint32_t MaxMessagesPerFrame = 256;
    static constexpr uint32_t MaxClockSyncsPerSecond = 20;
    static constexpr float SyncInterval = 0.05f;
    // The largest shot charge a request may carry, in seconds.
    static constexpr float MaxChargeTime = 60.0f;
    static constexpr uint32_t WeaponGroups = 8;
    static constexpr float FloodLimit = 16.0f;
    static constexpr float FloodDrainPerSecond = 2.0f;
    // The longest time between two of the host's steps that excuses requests arriving together.
    static constexpr double MaxStepSpread = 5.0;
    // How long a client may take from its join request (or the end of its download) to its spawn request: its
    // player's answer to the download question and its load of the level.
    static constexpr uint32_t LoadAllowanceSeconds = 300;

    // What became of one received message.
    enum class Verdict { Done, Ignored, Refused };

    struct ClientSlot {
        explicit ClientSlot(const NetClock& clock) : connection(std::make_unique<CStampedConnection>(clock)) {}
        std::unique_ptr<CStampedConnection> connection;
        bool inGame = false;
        uint32_t ship = 0; // the handle of the slot's ship, 0 until spawned
        LevelUpload upload;
        uint32_t strikes = 0;
        uint32_t clockSyncs = 0; // clock requests in the current second
        uint64_t clockSecond = 0;
        uint64_t attachedMs = 0;     // engine clock when the connection was taken
        uint64_t lastHeardMs = 0;    // engine clock of its last message that plays the match
        uint64_t joiningSinceMs = 0; // engine clock of its join request or the end of its download; 0 before
        bool joinAsked = false;
        ClientLimits limits;
        float flood = 0; // refusals of what the ship did, less what time has forgiven
        uint64_t floodMs = 0;
        std::set<std::string, std::less<>> refusalsLogged;
    };

    CNetServer();
    ~CNetServer() override;

    // Makes the slots, spawns the host's own ship, opens discovery and the listening socket. False (the network
    // stays closed) when "init" fails or the listening socket cannot be opened.
    bool Init() override;
    bool Exit() override;

    // INetServerSession
    void Update(float dt) override;
    void Broadcast(NetMessage& message) override;
    void SendTclCommand(int32_t slot, std::string_view text) override;
    const SyncTable* ReceivedRecords() const override { return &received_; }
    void SetSyncObject(uint32_t handle, bool on) override;

    Verdict HandleMessage(size_t slot, NetMessage& message, float t);
    void Respawn(world::CObj& ship) override;
    void SpawnHostShip(uint32_t shipIndex) override;
    // The objects this server replicates: what code from another machine adds or removes is so only until the match
    // or the level it ran in ends.
    bool AddSyncObject(world::CObj& object);
    bool RemoveSyncObject(uint32_t handle);
    std::string MakeUniqueName(const std::string& requested) const;

    // "setclientmax": the slots open to new clients, the argument's low 8 bits (-1 is 255), held to the slots Init
    // made. Before the slots exist (a hosted level's main script runs before the server starts) the count is kept for
    // Init, which holds it to the slots it makes; an Exit forgets it.
    void SetClientMax(int32_t count);
    // Slots with a connection (connected or downloading).
    uint32_t ConnectedCount() const;
    size_t SlotCount() const { return slots_.size(); }
    uint32_t MaxClients() const { return clientMax_; }
    const ClientSlot& Slot(size_t index) const { return *slots_[index]; }
    uint16_t GamePort() const { return gamePort_; }
    const SyncTable& OwnRecords() const { return own_; }
    const NetClock& Clock() const { return clock_; }
    // Messages refused since Init (tests and the log read it).
    uint32_t RefusedMessages() const { return refused_; }

    bool joiningEnabled = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    void Accept();
    void RefuseSocket(std::unique_ptr<platform::net::StreamSocket> socket);
    enum class PollResult { None, Handled, Message };
    // One message of the slot: None when nothing whole is waiting (or the link broke and the slot closed),
    // Handled for the connection-level types, Message for the rest.
    PollResult Poll(size_t slot, NetMessage& message);
    void CloseSlot(size_t slot, bool sayGoodbye);
    void SweepVanished();
    void PumpUploads();
    void StartUpload(size_t slot);
    void SendChatKeys();
    void Spawn(size_t slot, const NetMessage& message);
    void QueueToInGame(const NetMessage& message, size_t except, bool stamped);
    void SendJoinAnswer(size_t slot);
    // One step of HandleMessage per kind of message a client sends.
    Verdict RelayChat(size_t slot, const NetMessage& message);
    Verdict TakeObjectState(size_t slot, NetMessage& message, float t);
    Verdict FireAtTargetForSlot(size_t slot, const NetMessage& message);
    Verdict FireAtPointForSlot(size_t slot, const NetMessage& message);
    Verdict FireSalvoForSlot(size_t slot, const NetMessage& message);
    actors::INetWeaponSystem* WeaponForShot(size_t slot, uint32_t weaponSystem, uint32_t weaponSlot, Verdict& verdict);
    Verdict TakeContact(size_t slot, const NetMessage& message);
    Verdict TakeKeyMessage(size_t slot, const NetMessage& message);
    // A message that breaks the protocol or the slot's ownership: MaxStrikes of them close the connection.
    Verdict Refuse(size_t slot, const char* what);
    // What the slot's ship could not have done: only a flood of them closes the connection.
    Verdict RefusePlay(size_t slot, const char* what);
    void LogRefusal(size_t slot, const char* what);
    // Closes the connections that never asked to join, and those silent since they asked, past their time.
    void CloseSilentSlots();
    world::CObj* SlotShip(size_t slot) const;
    // The level's player object, else the ship Init spawned for the host.
    core::CBase* HostShip() const;
    bool BelongsToSlot(size_t slot, uint32_t handle) const;
    ServerAnnouncement Announcement() const;

    NetClock clock_;
    // Keeps which objects this server replicates, before code from another machine first changes it.
    void KeepOwnRecords();
    uint32_t exits_ = 0; // Exit calls that ended a running server
    SyncTable own_;
    SyncTable received_;
    std::vector<std::unique_ptr<ClientSlot>> slots_;
    uint32_t clientMax_ = 0;                // "setclientmax": slots open to new clients
    std::optional<uint32_t> keptClientMax_; // a count set before the slots existed, for Init
    bool slotsMade_ = false;                // Init made the slots (none, when the players allow no client)
    std::unique_ptr<platform::net::ListenSocket> listen_;
    DiscoveryResponder discovery_;
    uint16_t gamePort_ = 0;
    float syncCountdown_ = 0;
    uint32_t refused_ = 0;
    bool tclCutLogged_ = false; // a "bc" text too long for its message was logged since Init
    uint32_t hostShip_ = 0;
    double previousStep_ = 0; // engine clock (s) when the last step began
    double stepSpread_ = 0;   // seconds between that step and the one before
};

} // namespace net
