#pragma once
// CNetClient ("cnetclient", the one object "/sys/netclt"): the joining side of a match. It opens one TCP
// connection to the chosen server and joins (join request, optional level download, clock synchronisation).
// After that, each frame on the game thread, it acts on what the server sent, reports the local ship's state 20
// times a second, sends any chat line a key was bound to, and brings its copies of the other objects up to date.
//
// What the host may decide (spawns, shots, hits, health, its Tcl while a level runs) the client takes; anything
// else from it is held to what the client asked for, so a hostile host cannot reach past the match: the level
// download is checked by LevelDownload, a clock answer counts only as the reply to the request just sent, pings
// get a capped number of replies and cannot starve the frame, counts and groups are bounded, and a message naming
// a missing object or one of another kind is dropped. Scripts from the host, and the downloaded level's, run as
// code from another machine, through the interpreter's gate (CTclManager::RunningOrigin); once the match cost more
// than a player bears (its frames, a run of its code, its memory), the client leaves the match and tells the player
// which host it was.
// Before leaving over a refused message the client sends message 19, so the host knows why; each kind of refusal
// is logged once per connection. Game thread only; the joining steps are polled (BeginClockSync, StepClockSync)
// so the game manager and tests drive them frame by frame.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "game/interfaces.h"
#include "net/connection.h"
#include "net/leveltransfer.h"
#include "net/netclock.h"
#include "net/netmgr.h"
#include "net/syncobject.h"

namespace net {

class CNetClient final : public core::CBase, public INetClientSession, public game::IGameClient {
public:
    static constexpr float SyncInterval = 0.05f;
    static constexpr int ClockExchanges = 10;
    static constexpr uint32_t ClockExchangeTimeoutMs = 250;
    static constexpr uint32_t MaxShotsPerMessage = 64;
    static constexpr uint32_t WeaponGroups = 8;
    static constexpr uint32_t MaxMessagesPerFrame = 256;

    enum class ClockSyncState { Idle, Running, Done, Failed };

    CNetClient();
    ~CNetClient() override;

    bool Init() override { return true; }
    bool Exit() override;

    // INetClientSession
    void Update(float dt) override;
    void Send(NetMessage& message) override { connection_.Send(message); }
    void SendNow(NetMessage& message) override { connection_.SendNow(message); }
    bool GetJoinAnswer(core::JoinAnswer& answer) const override;
    int32_t OwnPlayerId() const override { return ownPlayerId_; }
    const SyncTable* ReceivedRecords() const override { return &received_; }

    // game::IGameClient: the join driver.
    bool Connect(int32_t index, uint32_t address, uint16_t port) override;
    void Disconnect() override;
    void UpdateJoin() override { Update(0.0f); }
    bool IsJoined() const override { return joined_; }
    bool IsServerFull() const override { return serverFull_; }
    bool IsJoinAnswerRefused() const override { return joinAnswerRefused_; }
    bool IsConnected() const override { return connection_.state == CONN_CONNECTED; }
    bool IsDownloading() const override { return connection_.state == CONN_FILE_TRANSFER; }
    void RequestLevelDownload(bool start) override;
    uint32_t GetDownloadPercent() const override;
    bool SyncClock() override;
    void StartSearch() override;
    void StopSearch() override;

    // One message with the connection-level types handled; false when nothing whole is waiting or the link is
    // lost (then disconnected).
    bool ReceiveMessage(NetMessage& message);
    // The clock synchronisation in steps: Begin sends the first request; each Step takes the answers waiting
    // and sends the next request, until ten samples arrived (Done) or one exchange waited 250 ms (Failed).
    bool BeginClockSync();
    ClockSyncState StepClockSync();
    // Stores a clock sample, only while a synchronisation runs.
    void AddClockSample(const NetMessage& message);
    // The correction from the samples (the first five always, then those within twice the sixth's half round
    // trip), truncated toward zero.
    static int32_t ClockCorrection(const std::multimap<uint32_t, int32_t>& samples);

    int32_t ConnectionState() const { return connection_.state; }
    CNetConnection& Connection() { return connection_; }
    const NetClock& Clock() const { return clock_; }
    const SyncTable& OwnRecords() const { return own_; }
    const LevelDownload& Download() const { return download_; }
    size_t ClockSamples() const { return samples_.size(); }
    // Time since the connection was lost, in real seconds (the level frames count it); the box is opened once.
    float lostTime = 0;
    bool lostBoxShown = false;
    // How long the level goes on after the link to the server is lost: the player reads why it ends.
    static constexpr float LostLinkSeconds = 5.0f;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    // Acts on a message of the frame step; false when it ends the frame's reading of messages (a type this client
    // does not take). No message stops the frame's own sends.
    bool Act(const NetMessage& message, float t);
    void TakeSpawn(const NetMessage& message);
    // The steps of Act for the kinds that need more than a line.
    void TakeRemoval(const NetMessage& message);
    void TakeRespawn(const NetMessage& message);
    void ReplayShotAtTarget(const NetMessage& message);
    void ReplayShotAtPoint(const NetMessage& message);
    void ReplayPlayerFire(const NetMessage& message);
    void TakeHealth(const NetMessage& message);
    void BeginDownload(const NetMessage& message);
    void ContinueDownload();
    void SendChatKeys();
    // A level frame without the link to the server: message 51 (or why this client left), then the level's end.
    void LostLinkStep(float dt);
    // Leaves a host whose match cost this game more than a player bears (CTclManager::OtherMachineExhausted); the
    // player is told which host it was. True when it left.
    bool LeaveBusyHost();
    void SendClockRequest();
    // Logs a kind of refusal once per connection.
    void LogRefusal(const char* what);
    // Leaves a server whose bytes this client refuses: message 19 first, then the link closes.
    void CloseRefusing(const char* what);
    // The server's Tcl, run with the level manager current; refused while no level runs.
    void RunServerTcl(const NetMessage& message);
    // The match is left, whichever way: the player left or the level ended (Disconnect), the host closed the link or
    // went, the client refused what it sent or the match cost more than a player bears. What the host's code made
    // beyond the level and the timed scripts it queued go, none of its code runs again, and what it changed of what
    // lasts is put back as it found it (CTclManager::NetworkMatchEnds), once the match's level has ended: the level
    // plays on as it stood until then, and its exit events see it so. Once per match; what it did to the level's own
    // objects ends with the level.
    void LeaveMatch();

    NetClock clock_;
    CStampedConnection connection_{clock_};
    SyncTable own_;
    SyncTable received_;
    core::JoinAnswer answer_;
    bool joined_ = false;
    bool serverFull_ = false;
    bool joinAnswerRefused_ = false;
    int32_t ownPlayerId_ = 0;
    float timer25_ = -1;
    float syncCountdown_ = 0;
    bool downloadWanted_ = false;
    LevelDownload download_;
    std::multimap<uint32_t, int32_t> samples_; // half round trip (ms) -> offset (ms)
    ClockSyncState clockState_ = ClockSyncState::Idle;
    int exchange_ = 0;
    uint64_t exchangeSentMs_ = 0;
    uint32_t exchangeClientTime_ = 0; // the network clock sent in the running exchange's request
    std::set<std::string, std::less<>> refusalsLogged_;
    std::string serverName_; // the address and port joined, as the player is told it
    std::string leaveText_;  // why this client left the match, shown instead of message 51
    uint32_t pingsSeen_ = 0; // unanswered pings already reported
    bool inMatch_ = false;   // connected to a host since the last LeaveMatch
};

} // namespace net
