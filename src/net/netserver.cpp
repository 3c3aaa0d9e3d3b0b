/*
 * Runs the host's side of a network match. Init makes a fixed row of client slots and opens the
 * listening socket; Update then takes in connections, sends level files, reads each client's
 * messages in turn, closes silent slots and sends the host's object states. A message passes the
 * check of the objects it names, then its handler, which acts on the host's scene or relays it and
 * returns a verdict. Two record sets are shared by all of this: own_ for what the host replicates,
 * received_ for what the clients report. A closed slot keeps its ship until SweepVanished takes it
 * out of the match, and is not given to a new client before that.
 */
#include "net/netserver.h"

#include <algorithm>
#include <cmath>

#include "actors/netactor.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/lastingchanges.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "game/gamemanager.h"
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
#include "sim/services.h"
#include "world/ctrl2instance.h"
#include "world/heapmgr.h"
#include "world/obj.h"
#include "world/services.h"

namespace net {
namespace {

app::CConfigInfo* Config() {
    return app::GetConfigInfo();
}

// The fallback stands in only when there is no config object; a configured 0 comes back as 0.
int32_t ConfigInt(app::ConfigInt which, int32_t fallback) {
    app::CConfigInfo* config = Config();
    return config != nullptr ? config->GetInt(which) : fallback;
}

std::string ConfigString(app::ConfigString which) {
    app::CConfigInfo* config = Config();
    return config != nullptr ? config->GetString(which) : std::string();
}

// Climbs the parent chain from the object itself. A null object or a null ancestor gives false, as
// the loop ends before it could compare null with null.
bool IsDescendantOrSelf(const core::CBase* object, const core::CBase* ancestor) {
    for (const core::CBase* o = object; o != nullptr; o = o->GetParent())
        if (o == ancestor)
            return true;
    return false;
}

// The engine clock in seconds: the host's measure of what a client's ship does.
double HostSeconds() {
    return static_cast<double>(platform::NowMs()) * 0.001;
}

// The messages of a player who takes part: joining, the ship's states, its shots, contacts and keys.
bool PlaysTheMatch(uint32_t type) {
    switch (type) {
    case NETMSG_JOIN:
    case NETMSG_OBJECT_STATE:
    case NETMSG_SPAWN_REQUEST:
    case NETMSG_FIRE_AT_TARGET_REQUEST:
    case NETMSG_FIRE_AT_POINT_REQUEST:
    case NETMSG_PLAYER_FIRE_REQUEST:
    case NETMSG_HIT:
    case NETMSG_ACTION:
    case NETMSG_BOOST:
        return true;
    default:
        return false;
    }
}

// The chat keys that went down this frame, bit k for "CFG_NET_CHATMSGk".
uint32_t ChatKeysDown() {
    auto* input = dynamic_cast<media::CInputMgr*>(app::GetInputManager());
    // A key counts in the frame it goes down and not while it is held: with chatMask 0b0110 and
    // prevChatMask 0b0010 the result is 0b0100, key 2 alone. The mask 0x3FF keeps the ten chat
    // keys.
    return input != nullptr ? input->chatMask & ~input->prevChatMask & 0x3FFu : 0u;
}

} // namespace

// Chat lines bound to keys, shared with the client.
std::string ChatKeyText(uint32_t key) {
    // The key number is added to the first setting, so the ten chat settings must stay consecutive
    // in the enum, in key order.
    return ConfigString(static_cast<app::ConfigString>(app::CFG_NET_CHATMSG0 + static_cast<int>(key)));
}

CNetServer::CNetServer() {
    HoldForEngine();
    if (CNetMgr* net = GetNetManager())
        net->AttachServer(this);
}

// Exit comes first, while the network manager still has this server attached: it fires the "exit"
// event and says goodbye to the clients. After an earlier Exit, with nothing recorded since, it
// returns at once.
CNetServer::~CNetServer() {
    Exit();
    if (CNetMgr* net = GetNetManager())
        net->DetachServer(this);
}

bool CNetServer::Init() {
    // Copied before Exit can run, because Exit clears the kept limit. It is a client limit that
    // SetClientMax was given while there were no slots, and it holds for this one start.
    const std::optional<uint32_t> kept = keptClientMax_;
    if (!slots_.empty())
        Exit();
    // The host's ship that the level start gave it is served from the start, also by a server started again after
    // its Exit dropped every record.
    if (world::CObj* own = world::AsObj(core::Resolve(hostShip_)))
        AddSyncObject(*own);
    keptClientMax_.reset();
    // The configured number includes the host, so 8 players make 7 slots. The cap of 256 keeps the
    // slot count within the 255 that a uint8_t holds.
    int32_t players = std::min<int32_t>(ConfigInt(app::CFG_NET_MAXPLAYERS, 8), 256);
    const uint8_t slotCount = static_cast<uint8_t>(players - 1);
    for (uint32_t i = 0; i < slotCount; ++i)
        slots_.push_back(std::make_unique<ClientSlot>(clock_));
    // Set before the "init" event, so that a client limit set while the event runs acts on the
    // slots just made and is not put aside for a later start.
    slotsMade_ = true;
    // With 7 slots a kept limit of 3 opens 3 of them, a kept limit of 20 opens all 7, and no kept
    // limit opens all 7 too.
    clientMax_ = std::min<uint32_t>(kept.value_or(slotCount), slotCount);
    refused_ = 0;
    tclCutLogged_ = false;
    if (!FireEvent("init"))
        return false;
    CNetMgr* net = GetNetManager();
    if (net == nullptr)
        return false;
    // Discovery is optional: without its socket the match still starts and only a warning is
    // logged. Without the listening socket the start fails.
    std::string error;
    if (!discovery_.Open(net->Backend(), DiscoveryPort, error))
        core::LogPrintf(core::LogLevel::Warning, "CNetServer::Init(): discovery: %s", error.c_str());
    const uint16_t port = static_cast<uint16_t>(ConfigInt(app::CFG_NET_SERVERPORT, 0));
    listen_ = net->Backend().Listen(platform::net::Endpoint{platform::net::AnyAddress, port},
                                    std::max<int>(1, static_cast<int>(slotCount)), error);
    if (listen_ == nullptr) {
        core::LogPrintf(core::LogLevel::Error, "CNetServer::Init(): cannot listen on port %u: %s", port, error.c_str());
        discovery_.Close();
        return false;
    }
    // The port is read back from the socket and not taken from the config: with port 0, the usual
    // way to ask for any free port, the two differ. Announcement gives this one to searching
    // clients.
    gamePort_ = listen_->Local().port;
    joiningEnabled = true;
    syncCountdown_ = SyncInterval;
    core::LogPrintf(core::LogLevel::Info, "server '%s' listens on port %u with %u client slots",
                    net->serverName.c_str(), gamePort_, static_cast<unsigned>(slotCount));
    return true;
}

bool CNetServer::Exit() {
    keptClientMax_.reset();
    // Cleared before the "exit" event, so that a limit set from here on is kept for the next Init
    // instead of being clamped to slots that are about to go.
    slotsMade_ = false;
    // Records count as well as slots: a server without slots or a listening socket may still hold
    // a replicated object, and then the full shutdown runs.
    if (slots_.empty() && listen_ == nullptr && own_.Size() == 0 && received_.Size() == 0)
        return true;
    FireEvent("exit");
    // Tells the undo step of KeepOwnRecords that the records it listed belong to a run that has
    // ended.
    ++exits_;
    joiningEnabled = false;
    listen_.reset();
    discovery_.Close();
    // The slots are closed while they still exist, so that each connected client gets its goodbye;
    // only then is the row cleared.
    for (size_t i = 0; i < slots_.size(); ++i)
        CloseSlot(i, true);
    slots_.clear();
    clientMax_ = 0;
    own_.Clear();
    received_.Clear();
    return true;
}

// ---- accepting ----

void CNetServer::Accept() {
    if (listen_ == nullptr)
        return;
    // Takes every connection that is waiting, until the listener has no more. A listener that
    // fails is dropped, which ends joining but leaves the clients already in their slots
    // untouched.
    for (;;) {
        platform::net::NetStatus status = platform::net::NetStatus::Ok;
        std::unique_ptr<platform::net::StreamSocket> socket = listen_->Accept(status);
        if (socket == nullptr) {
            if (status == platform::net::NetStatus::Failed) {
                core::LogPrintf(core::LogLevel::Warning, "CNetServer: accepting failed; no further players join");
                listen_.reset();
            }
            return;
        }
        bool taken = false;
        // Only the first clientMax_ slots are offered. Lowering the limit therefore closes nobody;
        // it just keeps the slots above it from being filled again.
        if (joiningEnabled)
            for (size_t i = 0; i < slots_.size() && i < clientMax_ && !taken; ++i) {
                ClientSlot& slot = *slots_[i];
                // The ship is tested besides the connection: a slot whose client has left still
                // names its ship until SweepVanished has removed it, and a newcomer placed there
                // earlier would lose its slot data to that removal.
                if (slot.connection->state == CONN_FREE && !slot.connection->HasSocket() && slot.ship == 0) {
                    taken = slot.connection->Attach(std::move(socket));
                    if (taken) {
                        // Everything the slot's last client left behind is reset here, strikes and
                        // flood count included. Both clocks start now, since CloseSilentSlots
                        // measures the wait for a join request from attachedMs and the silence of
                        // a player from lastHeardMs.
                        slot.inGame = false;
                        slot.strikes = 0;
                        slot.attachedMs = slot.lastHeardMs = platform::NowMs();
                        slot.joinAsked = false;
                        slot.joiningSinceMs = 0;
                        slot.limits.Reset();
                        slot.flood = 0;
                        slot.floodMs = slot.attachedMs;
                        slot.refusalsLogged.clear();
                        core::LogPrintf(core::LogLevel::Info, "client slot %zu connected", i);
                    }
                }
            }
        // An Attach that failed may already have taken the socket, so only a socket still held
        // here can be told that the server is full.
        if (!taken && socket != nullptr)
            RefuseSocket(std::move(socket));
    }
}

// A connection outside the slots carries the refusal, so it works when all of them are in use.
// Both messages go out with SendNow because this connection ends with the function and no later
// Flush would reach it.
void CNetServer::RefuseSocket(std::unique_ptr<platform::net::StreamSocket> socket) {
    CNetConnection refusal;
    if (!refusal.Attach(std::move(socket)))
        return;
    NetMessage m;
    BuildEmpty(m, NETMSG_SERVER_FULL);
    refusal.SendNow(m);
    BuildEmpty(m, NETMSG_DISCONNECT);
    refusal.SendNow(m);
    refusal.Close();
}

// Leaves slot.ship as it is: SweepVanished finds the ship of a closed slot there, and removes it
// on a later pass. The slot object itself stays in the row, so references a caller holds remain
// valid. Exit also calls this for empty slots, hence the socket test before the log line.
void CNetServer::CloseSlot(size_t index, bool sayGoodbye) {
    ClientSlot& slot = *slots_[index];
    CNetConnection& c = *slot.connection;
    if (sayGoodbye)
        c.SendGoodbye();
    if (c.HasSocket())
        core::LogPrintf(core::LogLevel::Info, "client slot %zu closed", index);
    slot.upload.Close();
    slot.inGame = false;
    c.Close();
}

// A client that is still downloading the level holds a slot, so it counts as connected in the
// announcement.
uint32_t CNetServer::ConnectedCount() const {
    uint32_t count = 0;
    for (const auto& slot : slots_)
        if (slot->connection->state == CONN_CONNECTED || slot->connection->state == CONN_FILE_TRANSFER)
            ++count;
    return count;
}

// A count past the slots opens them all, as a count set before the start does: a level written for a bigger match
// is played with the players this host allows.
void CNetServer::SetClientMax(int32_t count) {
    // Only the low 8 bits of the count are used, so -1 becomes 255 and, with 7 slots, opens all 7.
    // Before Init has made the slots there is nothing to clamp to, and the number waits in
    // keptClientMax_.
    const uint32_t wanted = static_cast<uint32_t>(count) & 0xFFu;
    if (!slotsMade_)
        keptClientMax_ = wanted;
    else
        clientMax_ = std::min<uint32_t>(wanted, static_cast<uint32_t>(slots_.size()));
}

// ---- the frame ----

void CNetServer::SweepVanished() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        ClientSlot& slot = *slots_[i];
        const int32_t state = slot.connection->state;
        // A client that is connected or still downloading stays.
        if (state == CONN_CONNECTED || state == CONN_FILE_TRANSFER || slot.ship == 0)
            continue;
        // The handle is saved because the slot is emptied first, while the removal, the dropped
        // record and the message to the clients all still need it. Once the record is gone, no
        // state received earlier can move the ship any more.
        const uint32_t ship = slot.ship;
        slot.ship = 0;
        slot.inGame = false;
        RemoveFromMatch(ship);
        received_.Remove(ship);
        NetMessage m;
        BuildObjectId(m, NETMSG_REMOVE_OBJECT, ship);
        Broadcast(m);
    }
}

// While a slot is in file transfer, Update reads no messages from it and CloseSilentSlots passes
// over it. When the upload is done the state returns to connected and both start again. A
// joiningSinceMs of 0 means that no join is under way, and it must stay 0.
void CNetServer::PumpUploads() {
    for (auto& slot : slots_) {
        CNetConnection& c = *slot->connection;
        if (c.state != CONN_FILE_TRANSFER)
            continue;
        if (slot->upload.Pump(c)) {
            c.state = CONN_CONNECTED;
            // The client could not be heard while the file went out: its silence counts from the end.
            slot->lastHeardMs = platform::NowMs();
            if (slot->joiningSinceMs != 0)
                slot->joiningSinceMs = slot->lastHeardMs;
        }
        c.Flush();
    }
}

// Answers a download request in one of two ways. An empty message of the same type says that no
// file is coming: downloads are switched off, no pack is open, its name has 128 characters or
// more, or the file does not open. Otherwise the size and name go out and the slot changes to file
// transfer, from where PumpUploads sends the content in the following frames.
void CNetServer::StartUpload(size_t index) {
    ClientSlot& slot = *slots_[index];
    CNetConnection& c = *slot.connection;
    files::CFileManager* files = files::GetFileManager();
    const char* packName = files != nullptr ? files->GetResourceFileName() : nullptr;
    NetMessage m;
    bool serving = false;
    if (ConfigInt(app::CFG_NET_ALLOWMAPDOWNLOAD, 0) != 0 && packName != nullptr &&
        std::string_view(packName).size() < 128) {
        // The file of the open pack, wherever it lies: a level this host downloaded is served from its downloads.
        const std::string& path = files->GetResourceFilePath();
        serving = !path.empty() && slot.upload.Open(files->System(), path);
    }
    if (!serving) {
        BuildEmpty(m, NETMSG_LEVEL_DOWNLOAD);
        c.SendNow(m);
        return;
    }
    BuildLevelDownloadAnswer(m, LevelDownloadAnswer{slot.upload.Size(), packName});
    c.SendNow(m);
    // Changed after the answer is sent, so that the size and name reach the client ahead of the
    // first piece of the file.
    c.state = CONN_FILE_TRANSFER;
    core::LogPrintf(core::LogLevel::Info, "sending '%s' (%u bytes) to client slot %zu", packName, slot.upload.Size(),
                    index);
}

// Reads at most one message. None means that nothing was waiting or that the link is lost, Handled
// that the message was dealt with here, and Message that the caller has to pass m to
// HandleMessage.
CNetServer::PollResult CNetServer::Poll(size_t index, NetMessage& m) {
    ClientSlot& slot = *slots_[index];
    CNetConnection& c = *slot.connection;
    if (!c.Receive(m)) {
        // WouldBlock is the normal case of no complete message yet; every other error ends the
        // connection.
        if (c.LastError() != LinkError::WouldBlock) {
            core::LogPrintf(core::LogLevel::Info, "client slot %zu: the link broke", index);
            // A peer whose bytes broke the framing still hears why it is left.
            CloseSlot(index, true);
        }
        return PollResult::None;
    }
    if (c.AnswerLinkMessage(m)) {
        if (c.state == CONN_CLOSING)
            CloseSlot(index, false);
        return PollResult::Handled;
    }
    switch (m.header.type) {
    case NETMSG_LEVEL_DOWNLOAD:
        if (m.header.length != 0)
            Refuse(index, "a level download request with a payload");
        else
            StartUpload(index);
        break;
    case NETMSG_CLOCK_SYNC: {
        ClockSync sync;
        // Requests are counted per whole second of the engine clock, and the count starts again
        // when the second changes. A client may thus use its full number at 4.9 s and again at 5.0
        // s. A malformed request is refused before it is counted.
        const uint64_t second = platform::NowMs() / 1000;
        if (second != slot.clockSecond) {
            slot.clockSecond = second;
            slot.clockSyncs = 0;
        }
        if (!ParseClockSync(m, sync)) {
            Refuse(index, "a malformed clock request");
        } else if (++slot.clockSyncs > MaxClockSyncsPerSecond) {
            Refuse(index, "too many clock requests");
        } else {
            // The time is taken last and the answer flushed at once, so that it does not age in
            // the queue until the end of the frame. The client gets its own stamp back with it.
            sync.serverTime = clock_.NowMs();
            NetMessage answer;
            BuildClockSync(answer, sync);
            answer.header.stamp = m.header.stamp;
            c.Queue(answer);
            c.Flush();
        }
        break;
    }
    default:
        return PollResult::Message;
    }
    if (c.state == CONN_CLOSING)
        CloseSlot(index, false);
    return PollResult::Handled;
}

void CNetServer::Update(float dt) {
    // What came while the host was busy arrives at once: the time since the last step, at most MaxStepSpread.
    const double stepStart = HostSeconds();
    // The spread is 0 on the first step, when there is no earlier one to measure from. With steps
    // at 10.00 and 10.25 seconds it is 0.25, unless MaxStepSpread is smaller. The limits on shots
    // and salvos receive it as their allowance for messages that arrive bunched.
    stepSpread_ = previousStep_ > 0 ? std::clamp(stepStart - previousStep_, 0.0, MaxStepSpread) : 0.0;
    previousStep_ = stepStart;
    bool syncTick = false;
    syncCountdown_ -= dt;
    if (syncCountdown_ < 0.0f) {
        // The countdown starts over from the full interval and carries nothing across, so a long
        // frame brings one round of states and not several.
        syncCountdown_ = SyncInterval;
        syncTick = true;
    }
    // Accepting runs before the sweep, so a slot that the sweep empties in this step can take a
    // new client in the next one at the earliest.
    Accept();
    if (discovery_.IsOpen())
        discovery_.Poll(Announcement());
    SweepVanished();
    PumpUploads();
    float t = clock_.NowSeconds();
    std::vector<uint32_t> delivered(slots_.size(), 0);
    // Each round reads one message per slot, so a busy client cannot hold up the others: with five
    // waiting in slot 0 and two in slot 1 the order is 0 1 0 1 0 0 0. A slot drops out at
    // MaxMessagesPerFrame, and the loop ends after a round that read nothing.
    for (bool any = true; any;) {
        any = false;
        for (size_t i = 0; i < slots_.size(); ++i) {
            CNetConnection& c = *slots_[i]->connection;
            if (c.state != CONN_CONNECTED || delivered[i] >= MaxMessagesPerFrame)
                continue;
            NetMessage m;
            const PollResult r = Poll(i, m);
            if (r == PollResult::None)
                continue;
            any = true;
            ++delivered[i];
            // Only what plays the match keeps a connection alive: pings, clock requests and chat would let a
            // client that does nothing else hold a slot for good.
            const uint32_t type = m.header.type;
            // A refused or ignored message does not count as a sign of life either, so a client
            // that sends nothing else still runs into the idle limit.
            if (r == PollResult::Message && HandleMessage(i, m, t) == Verdict::Done && PlaysTheMatch(type))
                slots_[i]->lastHeardMs = platform::NowMs();
        }
    }
    CloseSilentSlots();
    // These are the host's own objects. The states of the clients' ships are not sent here;
    // TakeObjectState relays them as they arrive.
    if (syncTick)
        own_.SerializeAll([&](NetMessage& m) {
            m.header.stamp = clock_.NowMs();
            for (auto& slot : slots_)
                if (slot->connection->state == CONN_CONNECTED && slot->inGame)
                    slot->connection->Queue(m);
        });
    SendChatKeys();
    // Answers, relayed messages, states and chat lines queued during this step leave together
    // here. The received states are applied after that, once all messages of the step have been
    // read.
    for (auto& slot : slots_)
        if (slot->connection->state == CONN_CONNECTED)
            slot->connection->Flush();
    received_.ApplyAll(clock_.NowSeconds());
}

// Three waits apply in turn: for the join request, for the spawn request while the client loads,
// and for signs of play afterwards. With the fallback of 10 seconds, a client attached at 5000 ms
// that has not asked to join is closed once the clock is past 15000. A setting of 0 or less
// switches the join or idle limit off; the load allowance is fixed.
void CNetServer::CloseSilentSlots() {
    const uint64_t now = platform::NowMs();
    const int64_t joinMs = static_cast<int64_t>(ConfigInt(app::CFG_NET_JOINTIMEOUT, 10)) * 1000;
    const int64_t idleMs = static_cast<int64_t>(ConfigInt(app::CFG_NET_IDLETIMEOUT, 30)) * 1000;
    for (size_t i = 0; i < slots_.size(); ++i) {
        ClientSlot& slot = *slots_[i];
        if (slot.connection->state != CONN_CONNECTED)
            continue;
        const bool joining = slot.joiningSinceMs != 0 && !slot.inGame && slot.ship == 0;
        if (!slot.joinAsked && joinMs > 0 && static_cast<int64_t>(now - slot.attachedMs) > joinMs) {
            core::LogPrintf(core::LogLevel::Warning, "client slot %zu: no join request within %lld s; closing", i,
                            static_cast<long long>(joinMs / 1000));
            CloseSlot(i, true);
        } else if (joining) {
            if (now - slot.joiningSinceMs > uint64_t{LoadAllowanceSeconds} * 1000) {
                core::LogPrintf(core::LogLevel::Warning, "client slot %zu: still joining after %u s; closing", i,
                                LoadAllowanceSeconds);
                CloseSlot(i, true);
            }
        } else if ((slot.joinAsked || slot.inGame) && idleMs > 0 &&
                   static_cast<int64_t>(now - slot.lastHeardMs) > idleMs) {
            core::LogPrintf(core::LogLevel::Warning, "client slot %zu: silent for %lld s; closing", i,
                            static_cast<long long>(idleMs / 1000));
            CloseSlot(i, true);
        }
    }
}

// The host speaks through its player's ship, whose handle names the sender, so nothing is sent
// while the level has no player. Keys without a text are passed over. Broadcast reaches only the
// clients, which is why the line is also added to the host's own log.
void CNetServer::SendChatKeys() {
    game::CLevelMgr* level = game::GetLevelManager();
    core::CBase* player = level != nullptr ? level->GetPlayerObject() : nullptr;
    if (player == nullptr)
        return;
    const uint32_t down = ChatKeysDown();
    for (uint32_t k = 0; k < 10; ++k) {
        if ((down & (1u << k)) == 0)
            continue;
        std::string text = ChatKeyText(k);
        if (text.empty())
            continue;
        NetMessage m;
        BuildChat(m, ChatLine{player->GetHandle(), text});
        Broadcast(m);
        if (CNetMgr* net = GetNetManager())
            net->LogLine(player->GetHandle(), text.substr(0, MaxChatText));
    }
}

// The slot to leave out is given as slots_.size(), an index no slot has, so every client in the
// game gets the message. The stamp is written into the caller's message.
void CNetServer::Broadcast(NetMessage& message) {
    message.header.stamp = clock_.NowMs();
    QueueToInGame(message, slots_.size(), false);
}

// Only queues the message; it leaves with the next Flush of each connection, normally at the end
// of Update. Clients that have not spawned yet get nothing.
void CNetServer::QueueToInGame(const NetMessage& message, size_t except, bool) {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (i != except && slots_[i]->connection->state == CONN_CONNECTED && slots_[i]->inGame)
            slots_[i]->connection->Queue(message);
}

// A negative slot means all clients in the game, through their queues. Otherwise slot is an index
// into the row, and being connected is enough, even before the client has a ship; that text goes
// out at once. An index past the row is ignored. The warning about a cut text comes once until the
// next Init.
void CNetServer::SendTclCommand(int32_t slot, std::string_view text) {
    if (slots_.empty())
        return;
    // A client runs only what one message carries: the rest never runs there, and what is left may not be a whole
    // script.
    if (text.size() > MaxTclText && !tclCutLogged_) {
        tclCutLogged_ = true;
        core::LogPrintf(core::LogLevel::Warning,
                        "bc: a text of %zu characters reaches the clients cut to its first %zu: '%s' (further ones are "
                        "not logged)",
                        text.size(), MaxTclText, core::LogExcerpt(text).c_str());
    }
    NetMessage m;
    BuildTcl(m, text);
    if (slot < 0) {
        Broadcast(m);
        return;
    }
    if (static_cast<size_t>(slot) >= slots_.size())
        return;
    CNetConnection& c = *slots_[static_cast<size_t>(slot)]->connection;
    if (c.state == CONN_CONNECTED)
        c.SendNow(m);
}

// Adding needs a live object, while removing goes by the handle alone, so the record of an object
// that no longer exists can still be dropped.
void CNetServer::SetSyncObject(uint32_t handle, bool on) {
    world::CObj* object = world::AsObj(core::Resolve(handle));
    if (on && object != nullptr)
        AddSyncObject(*object);
    else if (!on)
        RemoveSyncObject(handle);
}

// The present records must be noted before the change, or the undo step would take the changed
// list for the one it has to bring back.
bool CNetServer::AddSyncObject(world::CObj& object) {
    KeepOwnRecords();
    return own_.Add(object) != nullptr;
}

bool CNetServer::RemoveSyncObject(uint32_t handle) {
    KeepOwnRecords();
    return own_.Remove(handle);
}

void CNetServer::KeepOwnRecords() {
    // Asked first: the records are listed only for the first change.
    if (!core::KeepsAsFound("the server's replicated objects"))
        return;
    std::vector<uint32_t> found;
    for (const auto& [id, record] : own_.Records())
        found.push_back(id);
    // The server is held by handle, because it may be gone when the undo step runs. The number of
    // exits is held too: after an Exit and a new Init the same server has records this list knows
    // nothing of.
    core::KeepAsFound("the server's replicated objects", [server = GetHandle(), exits = exits_, found] {
        // A server that ended meanwhile replicates nothing any more.
        auto* self = core::Resolve<CNetServer>(server);
        if (self == nullptr || self->exits_ != exits)
            return;
        // The ids are gathered first and removed afterwards, since removing during the loop would
        // disturb the map it walks. If 3 and 7 were listed and 3 and 9 are there now, 9 is removed
        // and 7 added again, provided that its object still exists.
        std::vector<uint32_t> added;
        for (const auto& [id, record] : self->own_.Records())
            if (!std::binary_search(found.begin(), found.end(), id)) // listed from a map: in order
                added.push_back(id);
        for (uint32_t id : added)
            self->own_.Remove(id);
        for (uint32_t id : found)
            if (world::CObj* object = world::AsObj(core::Resolve(id)); object != nullptr && !self->own_.Find(id))
                self->own_.Add(*object);
    });
}

// The clients are told first, then the host's copy of the ship is unlocked and gets its start
// event.
void CNetServer::Respawn(world::CObj& ship) {
    NetMessage m;
    BuildObjectId(m, NETMSG_RESPAWN, ship.GetHandle());
    Broadcast(m);
    if (auto* control = dynamic_cast<actors::INetShipControl*>(PlayerControllerOf(&ship)))
        control->UnlockObject();
    auto* player = dynamic_cast<CNetPlayer*>(&ship);
    // Id 0 is the host's ship, which gets the event for the ship flown on this machine; a client's
    // ship gets the other one.
    ship.FireEvent(player != nullptr && player->playerId != 0 ? "mpinit_other" : "mpinit_own");
}

// Put together anew at each call, so a changed server name, description or client limit shows in
// the next answer. Both counts fit in 8 bits because there are at most 255 slots.
ServerAnnouncement CNetServer::Announcement() const {
    ServerAnnouncement a;
    a.gameType = ConfigString(app::CFG_NET_GAMETYPE);
    if (CNetMgr* net = GetNetManager()) {
        a.levelDescription = net->levelDescription;
        a.serverName = net->serverName;
    }
    // The places offered are the slots open to new clients ("setclientmax"), not all that Init made.
    a.slots = static_cast<uint8_t>(clientMax_);
    a.clients = static_cast<uint8_t>(ConnectedCount());
    a.gamePort = gamePort_;
    return a;
}

// ---- messages ----

void CNetServer::LogRefusal(size_t index, const char* what) {
    // Once per kind: a client that repeats itself cannot fill the log.
    if (slots_[index]->refusalsLogged.emplace(what).second)
        core::LogPrintf(core::LogLevel::Warning, "client slot %zu: dropped %s (further ones are not logged)", index,
                        what);
}

// For messages a client should not send at all: malformed ones, or ones about something it does
// not own. The strikes add up over the whole connection and do not fade; at MaxStrikes the slot is
// closed. Callers may still use their slot reference afterwards.
CNetServer::Verdict CNetServer::Refuse(size_t index, const char* what) {
    ClientSlot& slot = *slots_[index];
    ++refused_;
    ++slot.strikes;
    LogRefusal(index, what);
    if (slot.strikes >= MaxStrikes) {
        core::LogPrintf(core::LogLevel::Warning, "client slot %zu: %u messages refused; closing", index, slot.strikes);
        CloseSlot(index, true);
    }
    return Verdict::Refused;
}

// For well-formed requests that the state of play does not allow. Each adds 1 to a level that
// drains with time, so a few now and then cost nothing and only a rapid run closes the slot. If
// the level is 5 and the drain 4 a second, a refusal half a second later makes it 5 - 2 + 1 = 4.
CNetServer::Verdict CNetServer::RefusePlay(size_t index, const char* what) {
    ClientSlot& slot = *slots_[index];
    ++refused_;
    LogRefusal(index, what);
    const uint64_t now = platform::NowMs();
    const float forgiven = static_cast<float>(now - slot.floodMs) * 0.001f * FloodDrainPerSecond;
    slot.floodMs = now;
    slot.flood = std::max(slot.flood - forgiven, 0.0f) + 1.0f;
    if (slot.flood > FloodLimit) {
        core::LogPrintf(core::LogLevel::Warning, "client slot %zu: a flood of refused requests; closing", index);
        CloseSlot(index, true);
    }
    return Verdict::Refused;
}

void CNetServer::SpawnHostShip(uint32_t shipIndex) {
    // The host's own ship is in the scene before any client can ask for it.
    world::CObj* own = SpawnOwnPlayer(shipIndex);
    hostShip_ = own != nullptr ? own->GetHandle() : 0;
    // The clients see the host's ship through its replication record, as the host sees theirs.
    if (own != nullptr)
        AddSyncObject(*own);
    else
        core::LogPrintf(core::LogLevel::Warning, "CNetServer: no ship for the host in the pools");
}

// The level's current player object comes first; the ship noted by SpawnHostShip stands in when
// the level has none. The result may be null, and it need not be a CNetPlayer, so callers cast and
// check.
core::CBase* CNetServer::HostShip() const {
    if (game::CLevelMgr* level = game::GetLevelManager())
        if (core::CBase* player = level->GetPlayerObject())
            return player;
    return core::Resolve(hostShip_);
}

// Looked up by handle at each call and not kept as a pointer, so a ship that has been deleted
// gives null.
world::CObj* CNetServer::SlotShip(size_t index) const {
    return world::AsObj(core::Resolve(slots_[index]->ship));
}

// Holds for the slot's ship and for everything below it in the object tree, which is how a weapon
// system is matched to its ship.
bool CNetServer::BelongsToSlot(size_t index, uint32_t handle) const {
    world::CObj* ship = SlotShip(index);
    core::CBase* object = core::Resolve(handle);
    return ship != nullptr && object != nullptr && IsDescendantOrSelf(object, ship);
}

// A name is taken when another player has it already, letter for letter ("Ace" and "ace" are two names). A second
// name takes a number, within the characters a name has on the wire, so that every machine shows the same one.
std::string CNetServer::MakeUniqueName(const std::string& requested) const {
    std::vector<std::string> taken;
    if (auto* own = dynamic_cast<CNetPlayer*>(HostShip()))
        taken.push_back(own->playerName);
    // Clients that are downloading count as well as connected ones, so a ship they already have
    // keeps its name reserved.
    for (size_t i = 0; i < slots_.size(); ++i) {
        const int32_t state = slots_[i]->connection->state;
        if (state != CONN_CONNECTED && state != CONN_FILE_TRANSFER)
            continue;
        if (auto* ship = dynamic_cast<CNetPlayer*>(SlotShip(i)))
            taken.push_back(ship->playerName);
    }
    const auto isTaken = [&](const std::string& name) {
        return std::find(taken.begin(), taken.end(), name) != taken.end();
    };
    const std::string name = MatchPlayerName(requested);
    if (!isTaken(name))
        return name;
    // If "Ace" is taken, "Ace#2" is tried, then "Ace#3", until one is free. The name is shortened
    // to make room for the number: if MaxPlayerName were 16, a 16-letter name would keep its first
    // 14 letters before "#2".
    for (uint32_t n = 2;; ++n) {
        const std::string number = "#" + std::to_string(n);
        std::string candidate = name.substr(0, MaxPlayerName - number.size()) + number;
        if (!isTaken(candidate))
            return candidate;
    }
}

// What a manager would supply keeps the default of JoinAnswer when that manager is absent. The
// answer is queued and leaves with the flush at the end of Update.
void CNetServer::SendJoinAnswer(size_t index) {
    core::JoinAnswer answer;
    if (files::CFileManager* files = files::GetFileManager())
        answer.levelVersion = files->GetResourceFileId();
    if (game::CLevelMgr* level = game::GetLevelManager())
        answer.levelManagerHandle = static_cast<int32_t>(level->GetHandle());
    answer.autoBalance = ConfigInt(app::CFG_NET_AUTOBALANCE, 1) != 0;
    answer.jetModeOnly = ConfigInt(app::CFG_NET_JETONLY, 0) != 0;
    answer.friendlyFire = ConfigInt(app::CFG_NET_FRIENDLYFIRE, 0) != 0;
    answer.maxPlayers = static_cast<uint8_t>(ConfigInt(app::CFG_NET_MAXPLAYERS, 8));
    if (game::CGameManager* gm = game::GetGameManager())
        answer.levelName = gm->currentLevel;
    answer.gameType = ConfigString(app::CFG_NET_GAMETYPE);
    NetMessage m;
    BuildJoinAnswer(m, answer);
    slots_[index]->connection->Queue(m);
}

void CNetServer::Spawn(size_t index, const NetMessage& message) {
    ClientSlot& slot = *slots_[index];
    SpawnRequest request;
    if (!ParseSpawnRequest(message, request)) {
        Refuse(index, "a malformed spawn request");
        return;
    }
    // One ship per connection. A second request would overwrite the handle in slot.ship, and the
    // first ship would stay in the match with no slot to remove it.
    if (slot.ship != 0 || slot.inGame) {
        Refuse(index, "a second spawn request");
        return;
    }
    CNetMgr* net = GetNetManager();
    const bool teams = net != nullptr && net->IsTeamGame();
    const std::string name = MakeUniqueName(request.playerName);
    uint32_t group = request.group;
    // Auto-balance overrides the group the client asked for when the sides are uneven: with three
    // ships in group 0 and two in the other, the newcomer gets 1. With equal sides the request
    // stands. The host's ship is counted, slots without a ship are not.
    if (ConfigInt(app::CFG_NET_AUTOBALANCE, 1) != 0) {
        int32_t zero = 0, other = 0;
        const auto count = [&](const CNetPlayer* p) {
            if (p != nullptr)
                (p->group == 0 ? zero : other)++;
        };
        count(dynamic_cast<CNetPlayer*>(HostShip()));
        for (size_t i = 0; i < slots_.size(); ++i)
            if (i != index && slots_[i]->connection->state == CONN_CONNECTED)
                count(dynamic_cast<CNetPlayer*>(SlotShip(i)));
        if (zero < other)
            group = 0;
        else if (zero > other)
            group = 1;
    }
    // Comes after the balancing and overrides it: without teams every client is in group 1.
    if (!teams)
        group = 1;

    CNetConnection& c = *slot.connection;
    // One description serves both kinds of receiver; the own flag tells a client whether the ship
    // is the one it flies. Position and rotation are those of the moment of the call.
    const auto announce = [&](world::CObj& ship, bool own, uint32_t shipGroup, float health) {
        SpawnPlayer spawn;
        spawn.ship = ship.GetHandle();
        spawn.position = ship.position;
        spawn.rotation = ship.rotation;
        spawn.own = own;
        spawn.group = shipGroup;
        spawn.healthPercent = health;
        if (auto* p = dynamic_cast<CNetPlayer*>(&ship))
            spawn.playerName = p->playerName;
        NetMessage m;
        BuildSpawnPlayer(m, spawn);
        return m;
    };
    if (auto* host = world::AsObj(HostShip())) {
        auto* p = dynamic_cast<CNetPlayer*>(host);
        const uint32_t hostGroup = !teams ? 1u : (p != nullptr ? p->group : 0u);
        c.Queue(announce(*host, false, hostGroup, HealthPercentOf(*host)));
    }
    // The newcomer first learns of the ships already in play, the host's and then those of the
    // other clients, and of its own ship last.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (i == index || slots_[i]->connection->state != CONN_CONNECTED || !slots_[i]->inGame)
            continue;
        if (world::CObj* other = SlotShip(i)) {
            auto* p = dynamic_cast<CNetPlayer*>(other);
            c.Queue(announce(*other, false, p != nullptr ? p->group : 0u, HealthPercentOf(*other)));
        }
    }
    world::CObj* ship = SpawnClientPlayer(std::min<uint32_t>(request.shipIndex, 255u), static_cast<uint32_t>(index));
    if (ship == nullptr) {
        core::LogPrintf(core::LogLevel::Warning, "client slot %zu: no ship in the pools", index);
        return;
    }
    // A ship whose last pilot left waits in its pool inactive (RemoveFromMatch).
    ship->SetActive(true);
    // The slot has its ship from here on: the checks on chat, states, shots and contacts compare
    // with this handle, and the shot limits start from this moment.
    slot.ship = ship->GetHandle();
    slot.limits.Spawned(HostSeconds());
    if (auto* p = dynamic_cast<CNetPlayer*>(ship)) {
        p->playerName = name;
        p->group = group;
    }
    NetMessage spawned = announce(*ship, false, group, 100.0f);
    QueueToInGame(spawned, index, false);
    NetMessage own = announce(*ship, true, group, 100.0f);
    c.Queue(own);
    // Set after the spawn messages are queued. From now on the client is sent broadcasts and
    // states, and those then stand behind the ships they refer to in its queue.
    slot.inGame = true;
    core::LogPrintf(core::LogLevel::Info, "player '%s' joined in slot %zu with ship %s", name.c_str(), index,
                    ship->GetFullName().c_str());
    // On the host a client's ship is another player's, hence this event and not "mpinit_own".
    ship->FireEvent("mpinit_other");
}

// Update calls this for messages that Poll did not handle itself. Objects named in the message are
// checked first, so the handlers below only see messages that passed. A type without a handler is
// ignored and costs the client no strike.
CNetServer::Verdict CNetServer::HandleMessage(size_t index, NetMessage& m, float t) {
    if (index >= slots_.size())
        return Verdict::Ignored;
    // Every object a client names is found through the one resolver of what another machine names: the level's own,
    // of the kind the message expects. The host's own objects beyond the level are not there for it.
    if (std::string refusal; !AdmitNamedObjects(m, refusal))
        return RefusePlay(index, refusal.c_str());
    switch (m.header.type) {
    case NETMSG_CHAT:
        return RelayChat(index, m);
    case NETMSG_JOIN:
        if (m.header.length != 0)
            return Refuse(index, "a join request with a payload");
        // Ends the wait for a join request in CloseSilentSlots. A repeated request is answered
        // again but leaves joiningSinceMs as it is, so repeating it does not extend the load
        // allowance.
        slots_[index]->joinAsked = true;
        // From its join request to its spawn request the client may be silent: it asks its player whether to
        // download the level, and loads it.
        if (slots_[index]->joiningSinceMs == 0 && !slots_[index]->inGame)
            slots_[index]->joiningSinceMs = platform::NowMs();
        SendJoinAnswer(index);
        return Verdict::Done;
    case NETMSG_OBJECT_STATE:
        return TakeObjectState(index, m, t);
    case NETMSG_SPAWN_REQUEST:
        Spawn(index, m);
        return Verdict::Done;
    case NETMSG_FIRE_AT_TARGET_REQUEST:
        return FireAtTargetForSlot(index, m);
    case NETMSG_FIRE_AT_POINT_REQUEST:
        return FireAtPointForSlot(index, m);
    case NETMSG_PLAYER_FIRE_REQUEST:
        return FireSalvoForSlot(index, m);
    case NETMSG_HIT:
        return TakeContact(index, m);
    case NETMSG_ACTION:
    case NETMSG_BOOST:
        return TakeKeyMessage(index, m);
    default:
        return Verdict::Ignored;
    }
}

CNetServer::Verdict CNetServer::RelayChat(size_t index, const NetMessage& m) {
    ChatLine line;
    if (!ParseChat(m, line))
        return Refuse(index, "a malformed chat line");
    // The sender must be the slot's own ship, so a client without a ship cannot chat.
    if (slots_[index]->ship == 0 || line.sender != slots_[index]->ship)
        return Refuse(index, "a chat line in another player's name");
    NetMessage relay;
    BuildChat(relay, line);
    relay.header.stamp = m.header.stamp;
    // Goes to every other connected client, also to those that have not spawned yet, unlike
    // Broadcast. The sender gets no copy back, and the line keeps the sender's stamp.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (i != index && slots_[i]->connection->state == CONN_CONNECTED)
            slots_[i]->connection->Queue(relay);
    if (CNetMgr* net = GetNetManager())
        net->LogLine(line.sender, line.text);
    return Verdict::Done;
}

CNetServer::Verdict CNetServer::TakeObjectState(size_t index, NetMessage& m, float t) {
    ClientSlot& slot = *slots_[index];
    uint32_t object = 0;
    // The object's id is read ahead of the rest, so that ownership is settled before received_
    // takes anything from the message.
    if (!PeekObjectStateId(m, object))
        return Refuse(index, "a malformed object state");
    if (!slot.inGame || object != slot.ship)
        return Refuse(index, "the state of an object the client does not own");
    // The client decides where its own ship is, however far its scripts move it: the state is taken and relayed
    // as it came. Only what does not fit the ship (a value that is not a number among them) is refused.
    if (!received_.Receive(m, t, t - 0.1f))
        return Refuse(index, "an object state that does not fit its object");
    // Queued on arrival and with the client's own stamp, without waiting for the host's next sync
    // tick.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (i != index && slots_[i]->connection->state == CONN_CONNECTED && slots_[i]->inGame)
            slots_[i]->connection->Queue(m);
    return Verdict::Done;
}

// What every single shot must pass, in this order: the weapon system is the slot's own and still there, the slot
// exists, it may fire now, and not faster than its interval (which the shot then uses up). Null with the verdict
// when one fails.
actors::INetWeaponSystem* CNetServer::WeaponForShot(size_t index, uint32_t weaponSystem, uint32_t slot,
                                                    Verdict& verdict) {
    // Ownership and the slot number are matters of strikes, as a client knows both. Whether the
    // weapon can fire and how fast depends on the moment, so those refusals only feed the flood
    // count.
    if (!BelongsToSlot(index, weaponSystem)) {
        verdict = Refuse(index, "a shot from another player's weapon system");
        return nullptr;
    }
    auto* weapons = dynamic_cast<actors::INetWeaponSystem*>(core::Resolve(weaponSystem));
    if (weapons == nullptr) {
        verdict = Verdict::Ignored;
        return nullptr;
    }
    if (slot >= weapons->NetSlotCount()) {
        verdict = Refuse(index, "a shot from a weapon slot that does not exist");
        return nullptr;
    }
    if (const char* why = weapons->NetCannotFire(slot)) {
        verdict = RefusePlay(index, why);
        return nullptr;
    }
    // Tested last because passing it uses up the interval: a shot refused for another reason must
    // not delay the next one. The step spread goes in because shots fired at the right pace can
    // arrive together after a long step.
    if (!slots_[index]->limits.TakeShot(weaponSystem, slot, weapons->NetShotInterval(slot), HostSeconds(),
                                        stepSpread_)) {
        verdict = RefusePlay(index, "shots faster than the weapon's interval");
        return nullptr;
    }
    return weapons;
}

CNetServer::Verdict CNetServer::FireAtTargetForSlot(size_t index, const NetMessage& m) {
    FireAtTargetRequest request;
    if (!ParseFireAtTargetRequest(m, request))
        return Refuse(index, "a malformed shot request");
    Verdict verdict = Verdict::Done;
    actors::INetWeaponSystem* weapons = WeaponForShot(index, request.weaponSystem, request.slot, verdict);
    if (weapons == nullptr)
        return verdict;
    // The target may have gone since the client fired. The shot is then still fired, with 0 for
    // the target.
    const uint32_t target = core::Resolve(request.target) != nullptr ? request.target : 0;
    weapons->NetFireAtTarget(target, request.slot);
    return Verdict::Done;
}

CNetServer::Verdict CNetServer::FireAtPointForSlot(size_t index, const NetMessage& m) {
    core::NetShotAtPoint shot;
    if (!ParseFireAtPointRequest(m, shot))
        return Refuse(index, "a malformed shot request");
    Verdict verdict = Verdict::Done;
    actors::INetWeaponSystem* weapons = WeaponForShot(index, shot.weaponSystem, shot.slot, verdict);
    if (weapons == nullptr)
        return verdict;
    // A negative distance becomes 0 and 2.5e6 becomes 1.0e6, so the weapon gets no value outside
    // that range.
    shot.distance = std::clamp(shot.distance, 0.0f, 1.0e6f);
    weapons->NetFireAtPoint(shot.origin, shot.direction, shot.distance, shot.slot);
    return Verdict::Done;
}

CNetServer::Verdict CNetServer::FireSalvoForSlot(size_t index, const NetMessage& m) {
    ClientSlot& slot = *slots_[index];
    core::NetPlayerShot shot;
    if (!ParsePlayerFireRequest(m, shot))
        return Refuse(index, "a malformed fire request");
    if (slot.ship == 0 || shot.ship != slot.ship)
        return Refuse(index, "a fire request for another player's ship");
    if (shot.group >= WeaponGroups)
        return Refuse(index, "a fire request for a weapon group that does not exist");
    // Limited before it is charged against the time since the last salvo, so the check and the
    // shot use the same value.
    shot.chargeTime = std::clamp(shot.chargeTime, 0.0f, MaxChargeTime);
    auto* control = dynamic_cast<actors::INetShipControl*>(PlayerControllerOf(core::Resolve(shot.ship)));
    if (control == nullptr)
        return Verdict::Ignored;
    if (!control->CanFireGroup(shot.group))
        return RefusePlay(index, "a salvo from a weapon group that cannot fire");
    // Follows the test of the weapon group, so that a salvo the group cannot fire uses up none of
    // the client's time.
    if (!slot.limits.TakeSalvo(shot.chargeTime, HostSeconds(), stepSpread_))
        return RefusePlay(index, "a salvo charged longer than the time since the last one");
    control->FireFromNet(shot, true);
    return Verdict::Done;
}

CNetServer::Verdict CNetServer::TakeContact(size_t index, const NetMessage& m) {
    const ClientSlot& slot = *slots_[index];
    core::NetContact contact;
    // The sender is CNetPlayer::OnCollision on the client's machine. Its ship may be on either
    // side of the contact, so both objects are compared.
    if (!ParseHit(m, contact))
        return Refuse(index, "a malformed contact");
    // A client reports only the contacts of its own ship.
    if (slot.ship == 0 || (contact.objectA != slot.ship && contact.objectB != slot.ship))
        return Refuse(index, "a contact without the client's ship");
    // The check returns the reason, or null when the contact can stand. A contact that fails feeds
    // the flood count and is no strike.
    if (const char* why = ImplausibleContact(contact))
        return RefusePlay(index, why);
    ApplyNetContact(contact);
    return Verdict::Done;
}

// The action and boost keys reach the ship's controller as events.
CNetServer::Verdict CNetServer::TakeKeyMessage(size_t index, const NetMessage& m) {
    bool on = false;
    // The message type picks the pair of events and the flag picks one of the two: a boost message
    // with the flag off fires "boostoff". A slot whose ship has no controller ignores the key
    // without a refusal.
    const bool parsed = m.header.type == NETMSG_ACTION ? ParseAction(m, on) : ParseBoost(m, on);
    if (!parsed)
        return Refuse(index, "a malformed key message");
    world::CCtrl2Instance* control = PlayerControllerOf(SlotShip(index));
    if (control == nullptr)
        return Verdict::Ignored;
    if (m.header.type == NETMSG_ACTION)
        control->FireEvent(on ? "action" : "actionoff");
    else
        control->FireEvent(on ? "booston" : "boostoff");
    return Verdict::Done;
}

// ---- the class ----

} // namespace net
