#include "net/netclient.h"

#include <algorithm>

#include "actors/netactor.h"
#include "app/configinfo.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "media/inputmgr.h"
#include "net/messageobjects.h"
#include "net/messages.h"
#include "net/netplayer.h"
#include "net/services.h"
#include "net/spawn.h"
#include "platform/os/clock.h"
#include "sim/collmgr.h"
#include "sim/healthctrl2.h"
#include "sim/services.h"
#include "world/ctrl2instance.h"
#include "world/heapmgr.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/services.h"
#include "world/viewer.h"

namespace net {

std::string ChatKeyText(uint32_t key);

namespace {

constexpr uint32_t ConnectTimeoutMs = 2000;

// The host's Tcl, as code from another machine, with the object current.
bool RunWithCurrent(core::CBase* object, const std::string& text) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    if (kernel == nullptr || tcl == nullptr)
        return false;
    if (object != nullptr)
        kernel->PushCurrent(object);
    bool ok = tcl->EvalText(text, core::Origin::OtherMachine);
    if (object != nullptr)
        kernel->PopCurrent();
    return ok;
}

} // namespace

CNetClient::CNetClient() {
    HoldForEngine();
    if (CNetMgr* net = GetNetManager())
        net->AttachClient(this);
    game::gameClientSlot.Attach(this);
}

CNetClient::~CNetClient() {
    // The game ends, and the tree may be going around it: there is no match left to leave as it was found.
    inMatch_ = false;
    Exit();
    game::gameClientSlot.Detach(this);
    if (CNetMgr* net = GetNetManager())
        net->DetachClient(this);
}

bool CNetClient::Exit() {
    StopSearch();
    Disconnect();
    own_.Clear();
    received_.Clear();
    return true;
}

bool CNetClient::GetJoinAnswer(core::JoinAnswer& answer) const {
    if (!joined_)
        return false;
    answer = answer_;
    return true;
}

void CNetClient::StartSearch() {
    if (CNetMgr* net = GetNetManager())
        net->StartSearch();
}

void CNetClient::StopSearch() {
    if (CNetMgr* net = GetNetManager())
        net->StopSearch();
}

// ---- connecting ----

bool CNetClient::Connect(int32_t index, uint32_t address, uint16_t port) {
    timer25_ = -1;
    lostTime = 0;
    lostBoxShown = false;
    leaveText_.clear();
    syncCountdown_ = 0;
    serverFull_ = false;
    joined_ = false;
    joinAnswerRefused_ = false;
    downloadWanted_ = false;
    download_.Abort();
    refusalsLogged_.clear();
    pingsSeen_ = 0;
    CNetMgr* net = GetNetManager();
    if (net == nullptr)
        return false;
    platform::net::Endpoint target{address, port};
    if (index != -1) {
        const auto& servers = net->Search().Servers();
        if (index < 0 || static_cast<size_t>(index) >= servers.size())
            return false;
        target = servers[static_cast<size_t>(index)].address;
    }
    if (connection_.state != CONN_FREE || connection_.HasSocket())
        return false;
    StopSearch();
    connection_.state = CONN_TAKING_OVER;
    std::unique_ptr<platform::net::StreamSocket> socket;
    std::string error;
    for (int attempt = 0; attempt < 2 && socket == nullptr; ++attempt)
        socket = net->Backend().Connect(target, ConnectTimeoutMs, error);
    connection_.state = CONN_FREE;
    if (socket == nullptr || !connection_.Attach(std::move(socket))) {
        core::LogPrintf(core::LogLevel::Warning, "cannot connect to %s:%u: %s",
                        platform::net::FormatAddress(target.address).c_str(), target.port, error.c_str());
        return false;
    }
    NetMessage m;
    BuildEmpty(m, NETMSG_JOIN);
    connection_.SendNow(m);
    serverName_ = platform::net::FormatAddress(target.address) + ":" + std::to_string(target.port);
    core::LogPrintf(core::LogLevel::Info, "connected to %s", serverName_.c_str());
    // The host's Tcl, and the level it sends, run as its code: a log line about them names it.
    if (core::CTclManager* tcl = core::GetTclManager()) {
        tcl->SetNetworkHost(serverName_);
        tcl->NetworkMatchBegins();
    }
    inMatch_ = true;
    return true;
}

void CNetClient::Disconnect() {
    download_.Abort();
    downloadWanted_ = false;
    clockState_ = ClockSyncState::Idle;
    if (connection_.HasSocket()) {
        connection_.SendGoodbye();
        connection_.Close();
    } else {
        connection_.state = CONN_FREE;
    }
    LeaveMatch();
}

void CNetClient::LeaveMatch() {
    if (!inMatch_)
        return;
    inMatch_ = false;
    if (core::CTclManager* tcl = core::GetTclManager())
        tcl->NetworkMatchEnds();
}

void CNetClient::LogRefusal(const char* what) {
    if (refusalsLogged_.emplace(what).second)
        core::LogPrintf(core::LogLevel::Warning, "refused from the server: %s (further ones are not logged)", what);
}

void CNetClient::CloseRefusing(const char* what) {
    LogRefusal(what);
    download_.Abort();
    downloadWanted_ = false;
    clockState_ = ClockSyncState::Idle;
    connection_.SendGoodbye();
    connection_.Close();
    LeaveMatch();
}

// ---- receiving ----

bool CNetClient::ReceiveMessage(NetMessage& m) {
    if (!connection_.Receive(m)) {
        const LinkError error = connection_.LastError();
        if (error == LinkError::BadHeader || error == LinkError::Incomplete) {
            CloseRefusing(error == LinkError::BadHeader ? "a message longer than the protocol allows"
                                                        : "a message that never came whole");
        } else if (error != LinkError::WouldBlock && connection_.HasSocket()) {
            core::LogPrintf(core::LogLevel::Warning, "the connection to the server is lost");
            download_.Abort();
            connection_.Close();
        }
        return false;
    }
    if (connection_.AnswerLinkMessage(m)) {
        // The host closes the link itself when its match ends (its level ended, restarted or the game closed); a
        // link that breaks is lost.
        if (m.header.type == NETMSG_DISCONNECT && leaveText_.empty())
            leaveText_ = app::GetLocalizedMessage(app::HostEndedMatchMessage);
        if (connection_.UnansweredPings() > pingsSeen_) {
            pingsSeen_ = connection_.UnansweredPings();
            LogRefusal("pings beyond the rate this client answers");
        }
        return true;
    }
    switch (m.header.type) {
    case NETMSG_SERVER_FULL:
        serverFull_ = true;
        break;
    case NETMSG_LEVEL_DOWNLOAD:
        BeginDownload(m);
        break;
    case NETMSG_JOIN: {
        core::JoinAnswer answer;
        if (!ParseJoinAnswer(m, answer))
            break;
        // This game numbers its level's objects from the host's level manager on; a number beyond the highest
        // handle is one it could never give its own level manager.
        if (static_cast<uint32_t>(answer.levelManagerHandle) > core::CObjManager::MaxHandle) {
            joinAnswerRefused_ = true;
            CloseRefusing("a join answer whose level handle is beyond the highest handle");
            break;
        }
        answer_ = answer;
        joined_ = true;
        break;
    }
    case NETMSG_CLOCK_SYNC:
        AddClockSample(m);
        break;
    default:
        break;
    }
    return true;
}

// ---- the level download ----

void CNetClient::RequestLevelDownload(bool start) {
    if (start) {
        if (connection_.state != CONN_CONNECTED)
            return;
        downloadWanted_ = true;
        NetMessage m;
        BuildEmpty(m, NETMSG_LEVEL_DOWNLOAD);
        connection_.SendNow(m);
        return;
    }
    downloadWanted_ = false;
    if (download_.GetStatus() == LevelDownload::Status::Running) {
        download_.Abort();
        // The rest of the file would follow as messages: the link cannot be used any more.
        Disconnect();
        return;
    }
    if (connection_.state == CONN_FILE_TRANSFER)
        connection_.state = CONN_CONNECTED;
}

uint32_t CNetClient::GetDownloadPercent() const {
    return download_.GetStatus() == LevelDownload::Status::Running ? download_.Percent() : 0;
}

void CNetClient::BeginDownload(const NetMessage& m) {
    if (!downloadWanted_) {
        // An answer nobody asked for: the file behind it would be read as messages.
        if (m.header.length != 0)
            CloseRefusing("a level file that was not asked for");
        return;
    }
    LevelDownloadAnswer answer;
    if (!ParseLevelDownloadAnswer(m, answer)) {
        downloadWanted_ = false; // the empty answer: the server does not serve its level
        return;
    }
    files::CFileManager* files = files::GetFileManager();
    app::CConfigInfo* config = app::GetConfigInfo();
    const uint64_t maxBytes = static_cast<uint64_t>(std::max<int32_t>(
                                  config != nullptr ? config->GetInt(app::CFG_NET_MAXDOWNLOADMB) : 256, 0))
                              << 20;
    // Only the pack the join asked for: the level's own name, with ".qrf" when it has no extension, or the
    // multiplayer pack.
    const std::string bare = answer_.levelName.substr(answer_.levelName.find_last_of("/\\") + 1);
    std::vector<std::string> allowed{bare, bare + ".qrf", "mp_levels.qrf"};
    std::string error;
    // A file another machine sent is that machine's from its first byte: it goes to the folder of downloads, where
    // nothing the game opens as its own is looked for, whatever becomes of the join (files/downloadedpacks.h).
    const std::string path =
        files != nullptr && IsBarePackName(answer.name) ? files->PrepareDownloadPath(answer.name) : std::string();
    if (files == nullptr || !download_.Begin(files->System(), path, answer.name, answer.size, allowed, maxBytes,
                                             answer_.levelVersion, error)) {
        core::LogPrintf(core::LogLevel::Warning, "level download refused: %s", error.c_str());
        // The file behind the answer would be read as messages.
        CloseRefusing("a level download this client does not take");
        return;
    }
    downloadWanted_ = false;
    connection_.state = CONN_FILE_TRANSFER;
    core::LogPrintf(core::LogLevel::Info, "downloading '%s' (%u bytes)", answer.name.c_str(), answer.size);
}

void CNetClient::ContinueDownload() {
    LevelDownload::Status status = download_.Pump(connection_, platform::NowMs());
    if (status == LevelDownload::Status::Running)
        return;
    if (status == LevelDownload::Status::Complete) {
        core::LogPrintf(core::LogLevel::Info, "level download complete");
        connection_.state = CONN_CONNECTED;
        return;
    }
    // A broken or stalled download: what follows on the stream cannot be read as messages.
    CloseRefusing("a level download that broke off or stalled");
}

// ---- the clock ----

void CNetClient::AddClockSample(const NetMessage& m) {
    if (clockState_ != ClockSyncState::Running) {
        LogRefusal("a clock answer outside the synchronisation");
        return;
    }
    ClockSync sync;
    if (!ParseClockSync(m, sync))
        return;
    // Only the answer to the request just sent: it echoes the time that request carried.
    if (sync.clientTime != exchangeClientTime_) {
        LogRefusal("a clock answer to no request");
        return;
    }
    const uint32_t now = clock_.NowMs();
    const uint32_t half = (now - sync.clientTime) / 2;
    const int32_t offset = static_cast<int32_t>(sync.serverTime + half - sync.clientTime);
    // Only the answer to the exchange running now counts.
    if (samples_.size() >= static_cast<size_t>(exchange_ + 1))
        return;
    samples_.emplace(half, offset);
}

int32_t CNetClient::ClockCorrection(const std::multimap<uint32_t, int32_t>& samples) {
    int64_t sum = 0;
    int64_t accepted = 0;
    uint64_t bound = UINT64_MAX;
    for (const auto& [half, offset] : samples) {
        if (accepted == 5 && bound == UINT64_MAX)
            bound = 2ull * half;
        if (accepted >= 5 && half > bound)
            continue;
        sum += offset;
        ++accepted;
    }
    return accepted != 0 ? static_cast<int32_t>(sum / accepted) : 0;
}

void CNetClient::SendClockRequest() {
    NetMessage m;
    exchangeClientTime_ = clock_.NowMs();
    BuildClockSync(m, ClockSync{exchangeClientTime_, 0});
    connection_.SendNow(m);
    exchangeSentMs_ = platform::NowMs();
}

bool CNetClient::BeginClockSync() {
    if (connection_.state != CONN_CONNECTED)
        return false;
    samples_.clear();
    exchange_ = 0;
    clockState_ = ClockSyncState::Running;
    SendClockRequest();
    return true;
}

CNetClient::ClockSyncState CNetClient::StepClockSync() {
    if (clockState_ != ClockSyncState::Running)
        return clockState_;
    NetMessage m;
    while (samples_.size() < static_cast<size_t>(exchange_ + 1) && ReceiveMessage(m)) {
    }
    if (connection_.state != CONN_CONNECTED) {
        clockState_ = ClockSyncState::Failed;
        return clockState_;
    }
    if (samples_.size() < static_cast<size_t>(exchange_ + 1)) {
        if (platform::NowMs() - exchangeSentMs_ > ClockExchangeTimeoutMs) {
            core::LogPrintf(core::LogLevel::Warning, "the clock synchronisation failed: no answer within %u ms",
                            ClockExchangeTimeoutMs);
            clockState_ = ClockSyncState::Failed;
        }
        return clockState_;
    }
    if (++exchange_ < ClockExchanges) {
        SendClockRequest();
        return clockState_;
    }
    const int32_t correction = ClockCorrection(samples_);
    clock_.Advance(correction);
    core::LogPrintf(core::LogLevel::Info, "network clock corrected by %d ms", correction);
    clockState_ = ClockSyncState::Done;
    return clockState_;
}

bool CNetClient::SyncClock() {
    if (!BeginClockSync())
        return false;
    ClockSyncState state;
    while ((state = StepClockSync()) == ClockSyncState::Running)
        platform::SleepMs(1);
    return state == ClockSyncState::Done;
}

// ---- the frame ----

void CNetClient::Update(float dt) {
    if (connection_.state == CONN_FILE_TRANSFER) {
        ContinueDownload();
        return;
    }
    if (connection_.state != CONN_CONNECTED) {
        LeaveMatch();
        LostLinkStep(dt);
        return;
    }
    if (LeaveBusyHost())
        return;
    bool syncTick = false;
    syncCountdown_ -= dt;
    if (syncCountdown_ < 0.0f) {
        syncCountdown_ = SyncInterval;
        syncTick = true;
    }
    timer25_ -= dt;
    const float t = clock_.NowSeconds();
    NetMessage m;
    // A server that sends without pause still leaves the frame its own sends; once the match is spent, nothing more of
    // what it sent is taken.
    core::CTclManager* tcl = core::GetTclManager();
    for (uint32_t taken = 0; taken < MaxMessagesPerFrame && connection_.state == CONN_CONNECTED &&
                             (tcl == nullptr || !tcl->OtherMachineExhausted()) && ReceiveMessage(m);
         ++taken)
        if (!Act(m, t))
            break;
    if (connection_.state != CONN_CONNECTED) {
        // A level download the server began goes on in the next step; anything else is the link's end.
        if (connection_.state != CONN_FILE_TRANSFER)
            LeaveMatch();
        return;
    }
    if (LeaveBusyHost())
        return;
    if (syncTick)
        own_.SerializeAll([&](NetMessage& message) { connection_.Send(message); });
    SendChatKeys();
    connection_.Flush();
    received_.ApplyAll(clock_.NowSeconds());
}

bool CNetClient::LeaveBusyHost() {
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr || !tcl->OtherMachineRan() || !tcl->OtherMachineExhausted())
        return false;
    core::LogPrintf(core::LogLevel::Warning, "leaving the match: the host %s kept this game busy (%s)",
                    serverName_.c_str(), tcl->ExhaustedReason().c_str());
    leaveText_ = app::FormatLocalizedMessage(app::HostScriptsMessage, {serverName_});
    CloseRefusing("scripts that kept this game busy");
    return true;
}

void CNetClient::LostLinkStep(float dt) {
    game::CLevelMgr* level = game::GetLevelManager();
    if (level == nullptr)
        return;
    // The box promises the player seconds of their own clock: a level frame's time is held to half a second, so a
    // frame that took longer (a host's drawing that made the client leave) counts the real time it took, or such
    // frames would stretch the wait many times over.
    // The box is opened once, on the first frame without the link; the level ends once it has been read.
    if (!lostBoxShown) {
        lostBoxShown = true;
        level->ShowMessageBox(leaveText_.empty() ? app::GetLocalizedMessage(51) : std::string_view(leaveText_), "",
                              false, LostLinkSeconds);
        core::LogPrintf(core::LogLevel::Info, "no link to the server: the level ends in %g s", LostLinkSeconds);
    }
    lostTime += std::max(dt, level->RealFrameTime());
    if (lostTime > LostLinkSeconds)
        level->RequestQuit();
}

void CNetClient::SendChatKeys() {
    game::CLevelMgr* level = game::GetLevelManager();
    core::CBase* player = level != nullptr ? level->GetPlayerObject() : nullptr;
    auto* input = dynamic_cast<media::CInputMgr*>(app::GetInputManager());
    if (player == nullptr || input == nullptr)
        return;
    const uint32_t down = input->chatMask & ~input->prevChatMask & 0x3FFu;
    for (uint32_t k = 0; k < 10; ++k) {
        if ((down & (1u << k)) == 0)
            continue;
        std::string text = ChatKeyText(k).substr(0, MaxChatText);
        if (text.empty())
            continue;
        NetMessage message;
        BuildChat(message, ChatLine{player->GetHandle(), text});
        connection_.Send(message);
        if (CNetMgr* net = GetNetManager())
            net->LogLine(player->GetHandle(), text);
    }
}

void CNetClient::TakeSpawn(const NetMessage& m) {
    SpawnPlayer spawn;
    if (!ParseSpawnPlayer(m, spawn))
        return;
    world::CObj* ship = world::AsObj(core::Resolve(spawn.ship));
    auto* player = dynamic_cast<CNetPlayer*>(ship);
    if (ship == nullptr)
        return;
    // The ship's own scripts ("init", "heap_init", "mpinit_...") run on the way and may delete it.
    const auto gone = [&] { return !core::IsAlive(ship, spawn.ship); };
    if (player != nullptr) {
        player->Init();
        if (gone())
            return;
        player->group = spawn.group;
        player->playerName = spawn.playerName;
    }
    core::LogPrintf(core::LogLevel::Info, "ship %s of player '%s' announced%s", ship->GetFullName().c_str(),
                    spawn.playerName.c_str(), spawn.own ? " (own)" : "");
    world::CCtrl2Instance* control = PlayerControllerOf(ship);
    if (control == nullptr)
        return;
    world::CHeapMgr* heap = world::GetHeapMgr();
    core::CBase* scene = world::GetScene();
    world::CObj* taken = heap != nullptr && scene != nullptr
                             ? heap->TakeById(spawn.ship, scene, spawn.position, spawn.rotation, "")
                             : nullptr;
    if (taken != nullptr)
        ship = taken;
    if (gone())
        return;
    ship->SetActive(true);
    ship->SetCollision(true, true);
    ship->objectFlags |= world::objflag::CollisionOn;
    ship->MarkDirty();
    game::CLevelMgr* level = game::GetLevelManager();
    if (!spawn.own) {
        // Another player flies it: a pooled ship may wait with its controller on, and this machine's keys must
        // not fly it or fire its weapons (the host refuses shots from weapons that are not the client's own).
        control->SetActive(false);
        ship->collisionType = ship->GetCollisionMesh() != nullptr ? 8 : 4;
        ship->collisionMask = 0x36;
        if (!ship->FireEventSurvives("mpinit_other"))
            return;
    } else {
        if (core::CTclManager* tcl = core::GetTclManager(); tcl != nullptr && tcl->HasInterpreter())
            tcl->SetGlobal("PLAYER", ship->GetFullName());
        if (player != nullptr) {
            player->own = true;
            ownPlayerId_ = player->playerId;
        }
        control->SetActive(true);
        if (level != nullptr)
            level->SetPlayer(ship->GetFullName());
        own_.Add(*ship);
        ship->collisionType = 32;
        ship->collisionMask = 0x1E;
        // The camera follows the own ship from its spawn, whatever the level's scripts do with it.
        if (auto* viewer = dynamic_cast<world::CViewer*>(level != nullptr ? level->Viewer() : nullptr))
            viewer->Link(ship);
        ship->FireEvent("mpinit_own");
        if (level != nullptr)
            level->FireEvent("clientstart");
        if (gone())
            return;
    }
    // The message's percentage is of a whole ship: whatever this machine's copy of a pooled ship kept from an
    // earlier pilot does not count.
    MakeWhole(*ship);
    if (sim::CHealthCtrl2Instance* health = HealthOf(ship))
        health->SetHealthPercent(health->GetHealth() * spawn.healthPercent / 100.0f, 100.0f, spawn.healthPercent);
    core::LogPrintf(core::LogLevel::Info, "ship %s of player '%s' spawned%s", ship->GetFullName().c_str(),
                    spawn.playerName.c_str(), spawn.own ? " (own)" : "");
}

bool CNetClient::Act(const NetMessage& received, float t) {
    // Every object the host names is found through the one resolver of what another machine names: the level's own,
    // of the kind the message expects. The player's own objects are not there for it.
    NetMessage m = received;
    if (std::string refusal; !AdmitNamedObjects(m, refusal)) {
        LogRefusal(refusal.c_str());
        return true;
    }
    switch (m.header.type) {
    case NETMSG_TIMER:
        timer25_ = 0.1f;
        return true;
    case NETMSG_CHAT: {
        ChatLine line;
        if (ParseChat(m, line))
            if (CNetMgr* net = GetNetManager())
                net->LogLine(line.sender, line.text);
        return true;
    }
    case NETMSG_OBJECT_STATE:
        received_.Receive(m, t, t - 0.05f);
        return true;
    case NETMSG_SPAWN_PLAYER:
        TakeSpawn(m);
        return true;
    case NETMSG_REMOVE_OBJECT:
        TakeRemoval(m);
        return true;
    case NETMSG_RESPAWN:
        TakeRespawn(m);
        return true;
    case NETMSG_FIRE_AT_TARGET:
        ReplayShotAtTarget(m);
        return true;
    case NETMSG_FIRE_AT_POINT:
        ReplayShotAtPoint(m);
        return true;
    case NETMSG_PLAYER_FIRE:
        ReplayPlayerFire(m);
        return true;
    case NETMSG_HIT: {
        core::NetContact contact;
        if (ParseHit(m, contact))
            ApplyNetContact(contact);
        return true;
    }
    case NETMSG_HEALTH:
        TakeHealth(m);
        return true;
    case NETMSG_SCRIPT_EVENT: {
        const char* refusal = nullptr;
        if (!CNetMgr::RunScriptEvent(m, &refusal) && refusal != nullptr)
            LogRefusal(refusal);
        return true;
    }
    case NETMSG_TCL:
        RunServerTcl(m);
        return true;
    case NETMSG_DISCONNECT:
    case NETMSG_DISCONNECT_ACK:
    case NETMSG_PING:
    case NETMSG_SERVER_FULL:
    case NETMSG_LEVEL_DOWNLOAD:
    case NETMSG_JOIN:
    case NETMSG_CLOCK_SYNC:
        return true; // the receive step took them
    case NETMSG_PING_ACK:
        return true; // the server's answer to this client's ping ("ping"): nothing to do
    default:
        // A message only a client sends, or of a type outside the protocol: it is taken, and the frame reads no
        // further messages (they wait for the next). The frame's own sends go out all the same, so a stream of
        // such messages cannot silence this client.
        LogRefusal("a message type the server does not send");
        return false;
    }
}

// A ship the server removed goes back to its pool here too, except this client's own, and is no longer replicated.
void CNetClient::TakeRemoval(const NetMessage& m) {
    uint32_t object = 0;
    if (!ParseObjectId(m, NETMSG_REMOVE_OBJECT, object))
        return;
    game::CLevelMgr* level = game::GetLevelManager();
    core::CBase* own = level != nullptr ? level->GetPlayerObject() : nullptr;
    if (own == nullptr || own->GetHandle() != object)
        RemoveFromMatch(object);
    received_.Remove(object);
    core::LogPrintf(core::LogLevel::Info, "ship %u removed", object);
}

void CNetClient::TakeRespawn(const NetMessage& m) {
    uint32_t object = 0;
    if (!ParseObjectId(m, NETMSG_RESPAWN, object))
        return;
    core::CBase* ship = core::Resolve(object);
    if (!IsOfClass(ship, "cnetplayer"))
        return;
    if (auto* control = dynamic_cast<actors::INetShipControl*>(PlayerControllerOf(ship)))
        control->UnlockObject();
    game::CLevelMgr* level = game::GetLevelManager();
    const bool own = level != nullptr && level->GetPlayerObject() == ship;
    ship->FireEvent(own ? "mpinit_own" : "mpinit_other");
}

void CNetClient::ReplayShotAtTarget(const NetMessage& m) {
    core::NetShotAtTarget shot;
    if (!ParseFireAtTarget(m, shot))
        return;
    if (auto* weapons = dynamic_cast<actors::INetWeaponSystem*>(core::Resolve(shot.weaponSystem)))
        if (shot.slot < weapons->NetSlotCount())
            weapons->ReplayFireAtTarget(shot);
}

void CNetClient::ReplayShotAtPoint(const NetMessage& m) {
    core::NetShotAtPoint shot;
    if (!ParseFireAtPoint(m, shot))
        return;
    if (auto* weapons = dynamic_cast<actors::INetWeaponSystem*>(core::Resolve(shot.weaponSystem)))
        if (shot.slot < weapons->NetSlotCount())
            weapons->ReplayFireAtPoint(shot);
}

void CNetClient::ReplayPlayerFire(const NetMessage& m) {
    core::NetPlayerShot shot;
    if (!ParsePlayerFire(m, shot) || shot.group >= WeaponGroups)
        return;
    shot.shots = std::min(shot.shots, MaxShotsPerMessage);
    if (!IsOfClass(core::Resolve(shot.ship), "cplayer"))
        return;
    if (auto* control = dynamic_cast<actors::INetShipControl*>(PlayerControllerOf(core::Resolve(shot.ship))))
        control->FireFromNet(shot, false);
}

void CNetClient::TakeHealth(const NetMessage& m) {
    core::NetHealth health;
    if (!ParseHealth(m, health))
        return;
    if (sim::CHealthCtrl2Instance* instance = HealthOf(core::Resolve(health.object)))
        instance->SetHealthPercent(health.health, health.oldPercent, health.newPercent);
}

void CNetClient::RunServerTcl(const NetMessage& m) {
    std::string text;
    if (!ParseTcl(m, text))
        return;
    // The server's Tcl is meant for the level it shares with this client; before one runs it would reach the
    // menu's scripts.
    game::CLevelMgr* level = game::GetLevelManager();
    core::CTclManager* tcl = core::GetTclManager();
    if (level == nullptr || tcl == nullptr) {
        LogRefusal("the server's Tcl while no level runs");
        return;
    }
    // The server's Tcl runs in the game's own interpreter, beside the level's scripts whose procedures it calls,
    // as code from another machine: through the gate, writing no files; only the server sends it, since clients
    // never relay 43.
    RunWithCurrent(level, text);
}

// ---- the class ----

} // namespace net
