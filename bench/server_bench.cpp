// The game server's step in a match of 16 clients on the loopback network, as a host plays one: a level (its level
// manager, its scene, the players' ships in their pool with a player controller each, eight replicated objects of
// its own), and 16 clients that asked to join and spawned as the game's client does and stay in the match for the
// whole run. Each snapshot every client's ship flies on and its own replication record writes its state, which the
// client sends stamped with the host's clock (as after its clock synchronisation); then the host runs one step of
// 50 ms: it takes every state, relays it to the 15 other clients and sends its own objects' states (the host's ship,
// which flies too, and the eight) when its 20 Hz countdown runs out, which at steps of exactly 50 ms is every other
// step. Measured: the time of the host's step (goal: at most 2 ms) and the bytes each client receives per snapshot
// (goal: at most 1.2 KB), against the baseline of the bare relay: each of the same states read and written once and
// copied into the buffers of the clients that receive it, with no server, socket or record.
//
// A step of a server whose clients were closed costs nothing and sends nothing, so the benchmark fails (its error
// names the client and the snapshot) as soon as a client is no longer in the match, a snapshot brings a client
// fewer than the other 15 ships' states, the host refuses a message, or the host's own objects stop reaching the
// clients; the log above the table says why the host closed a client. The step's row gives the step's own time
// (manual time); its processor time also counts the clients' work around the step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "actors/classes.h"
#include "app/classes.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/scriptsource.h"
#include "effects/classes.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/quaternion.h"
#include "net/classes.h"
#include "net/connection.h"
#include "net/messages.h"
#include "net/netmgr.h"
#include "net/netserver.h"
#include "net/services.h"
#include "net/syncobject.h"
#include "platform/net/loopbackbackend.h"
#include "render/classes.h"
#include "sim/simclasses.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/levelworld.h"
#include "world/obj.h"
#include "world/worldclasses.h"

namespace {

constexpr int Clients = 16;
constexpr int Movers = 8;
// A snapshot is 50 ms of the match: every client sends its ship's state once, and the host steps once.
constexpr float SnapshotSeconds = net::CNetServer::SyncInterval;

// The players' ships wait in the level's pool, each with the level's player controller, as a network level builds
// them: their states are of the player kind on every machine.
class Scripts final : public core::IScriptFileSource {
public:
    bool ReadScriptFile(std::string_view name, std::string& text) override {
        if (name != "ship.qsc")
            return false;
        text = "# class: cnetplayer\nattachctrl2 /ctrl/player\n";
        return true;
    }
    bool ReadScriptHead(std::string_view name, size_t limit, std::string& text) override {
        bool ok = ReadScriptFile(name, text);
        text = text.substr(0, limit);
        return ok;
    }
};

void InstallClasses() {
    static const bool installed = [] {
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        sim::InstallSimClasses();
        app::InstallAppClasses();
        game::InstallGameClasses();
        render::InstallRenderClasses();
        actors::InstallActorClasses();
        net::InstallNetClasses();
        // The level's world: the host's ship is bound as the level's player through it.
        world::InstallLevelWorld();
        // The joins' lines would bury the table; a warning (a client refused or closed) says why a run failed.
        core::SetLogThreshold(core::LogLevel::Warning);
        return true;
    }();
    (void)installed;
}

// Where an object flying a circle of 150 units around `centre` is at time t, facing along its way.
void FlyCircle(world::CObj& object, const math::Vec3& centre, float t, float phase) {
    const float angle = 0.8f * t + phase;
    object.SetPosition(math::Vec3{centre.x + 150.0f * std::cos(angle), centre.y, centre.z + 150.0f * std::sin(angle)});
    math::Quat heading;
    math::QuatFromAxisAngle(heading, math::Vec3{0, 1, 0}, -angle);
    object.SetRotation(heading);
}

// One client of the match: its link to the host and its machine's copy of its ship. On its own machine the ship has
// the handle it has on the host; here the copy is another object, so its states are sent under the host's handle.
struct Client {
    std::unique_ptr<net::CStampedConnection> link;
    uint32_t ship = 0; // the host's handle of the client's ship
    world::CObj* copy = nullptr;
    math::Vec3 centre;
    std::unique_ptr<net::SyncObject> record; // the client's own record of its ship
};

// What the snapshots brought the clients, all together.
struct Received {
    size_t bytes = 0;
    size_t states = 0;
    size_t hostStates = 0; // states of the host's own objects
};

class Match {
public:
    // Empty once the 16 clients are in the match, else what failed.
    std::string Start() {
        InstallClasses();
        core::scriptFileSourceSlot.Attach(&scripts_);
        kernel_ = std::make_unique<core::Kernel>();
        if (!kernel_->Ok())
            return "the kernel did not start: " + kernel_->Error();
        if (!Eval("create cconfiginfo /sys/cfginfo") || !Eval("create cnetmgr /sys/netmgr"))
            return "the network manager was not made";
        app::GetConfigInfo()->SetInt(app::CFG_NET_MAXPLAYERS, Clients + 1);
        net::CNetMgr* mgr = net::GetNetManager();
        auto backend = std::make_unique<platform::net::LoopbackBackend>();
        network_ = backend.get();
        mgr->SetBackend(std::move(backend));
        mgr->playerName = "host";
        mgr->SetMultiplay("s", 0, 0);
        // The level: its manager first, so that its trees and managers are the level's as they are made.
        if (!Eval("create clevelmgr /sys/levelmgr; create cheapmgr /sys/heapmgr; create cscene /gfx/scene") ||
            !Eval("create cplayerctrl2 /ctrl/player") ||
            !Eval("/sys/heapmgr.addheapentry ship player-0 " + std::to_string(Clients + 1) + " 0"))
            return "the level was not made";
        for (int i = 0; i < Movers; ++i) {
            const std::string mover = "/gfx/scene/mover" + std::to_string(i);
            if (!Eval("create cobj " + mover + "; /sys/netsvr.addsyncobj " + mover))
                return "the level's replicated objects were not made";
            movers_.push_back(world::AsObj(kernel_->Objects().Lookup(mover)));
        }
        server_ = static_cast<net::CNetServer*>(kernel_->Objects().Lookup("/sys/netsvr"));
        if (server_ == nullptr || !server_->Init())
            return "the server did not start";
        game::CLevelMgr* level = game::GetLevelManager();
        host_ = world::AsObj(level != nullptr ? level->GetPlayerObject() : nullptr);
        if (host_ == nullptr)
            return "the host has no ship";
        for (int i = 0; i < Clients; ++i)
            if (std::string error = Join(i); !error.empty())
                return error;
        for (Client& client : clients_)
            clientShips_.insert(client.ship);
        return "";
    }

    // The snapshot's states, one of each client's ship, as its machine writes them.
    std::vector<net::NetMessage> ClientStates(int snapshot) {
        const float t = static_cast<float>(snapshot) * SnapshotSeconds;
        std::vector<net::NetMessage> states;
        for (size_t i = 0; i < clients_.size(); ++i) {
            Client& client = clients_[i];
            FlyCircle(*client.copy, client.centre, t, static_cast<float>(i));
            net::NetMessage written;
            net::ObjectState state;
            if (!client.record->Serialize(written) || !net::ParseObjectState(written, net::SyncKind::Player, state))
                return {};
            state.object = client.ship;
            states.emplace_back();
            net::BuildObjectState(states.back(), net::SyncKind::Player, state);
        }
        return states;
    }

    // The host's own objects fly on, as its frame moves them before the step.
    void MoveHostObjects(int snapshot) {
        const float t = static_cast<float>(snapshot) * SnapshotSeconds;
        FlyCircle(*host_, hostCentre_, t, 0);
        for (size_t i = 0; i < movers_.size(); ++i)
            FlyCircle(*movers_[i], math::Vec3{0, 300, 0}, t, static_cast<float>(i));
    }

    void Send(std::vector<net::NetMessage>& states) {
        for (size_t i = 0; i < clients_.size(); ++i)
            clients_[i].link->SendNow(states[i]);
    }

    // One step of the host, in seconds of the wall clock.
    double Step() {
        const auto start = std::chrono::steady_clock::now();
        server_->Update(SnapshotSeconds);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // What every client received in the step; an error when one is no longer in the match or missed another
    // player's state.
    std::string Receive(int snapshot, Received& got) {
        if (server_->RefusedMessages() != 0)
            return "the host refused " + std::to_string(server_->RefusedMessages()) + " messages by snapshot " +
                   std::to_string(snapshot);
        for (size_t i = 0; i < clients_.size(); ++i) {
            const net::CNetServer::ClientSlot& slot = server_->Slot(i);
            if (slot.connection->state != net::CONN_CONNECTED || !slot.inGame || slot.ship != clients_[i].ship)
                return "client " + std::to_string(i) + " was closed by snapshot " + std::to_string(snapshot);
            size_t others = 0;
            net::NetMessage m;
            while (clients_[i].link->Receive(m)) {
                got.bytes += net::HeaderSize + m.header.length;
                uint32_t object = 0;
                if (!net::PeekObjectStateId(m, object))
                    continue;
                ++got.states;
                if (clientShips_.contains(object))
                    ++others;
                else
                    ++got.hostStates;
            }
            if (others != clients_.size() - 1)
                return "client " + std::to_string(i) + " received " + std::to_string(others) + " of the " +
                       std::to_string(clients_.size() - 1) + " other ships' states in snapshot " +
                       std::to_string(snapshot);
        }
        return "";
    }

    // The states of the host's own objects as a client receives them once they fly (their first states also carry
    // their scale), for the baseline.
    std::vector<net::NetMessage> HostStates() {
        std::vector<net::NetMessage> latest;
        for (int snapshot = 1; snapshot <= 4; ++snapshot) {
            MoveHostObjects(snapshot);
            std::vector<net::NetMessage> states = ClientStates(snapshot);
            Send(states);
            server_->Update(SnapshotSeconds);
            std::vector<net::NetMessage> found;
            net::NetMessage m;
            for (size_t i = 0; i < clients_.size(); ++i)
                while (clients_[i].link->Receive(m)) {
                    uint32_t object = 0;
                    if (i == 0 && net::PeekObjectStateId(m, object) && !clientShips_.contains(object))
                        found.push_back(m);
                }
            if (!found.empty())
                latest = found;
        }
        return latest;
    }

    bool IsHostShip(uint32_t object) const { return host_ != nullptr && object == host_->GetHandle(); }

    ~Match() {
        clients_.clear();
        kernel_.reset();
        core::scriptFileSourceSlot.Detach(&scripts_);
    }

private:
    bool Eval(const std::string& script) {
        std::string result;
        if (kernel_->Eval(script, &result))
            return true;
        core::LogPrintf(core::LogLevel::Error, "%s: %s", script.c_str(), result.c_str());
        return false;
    }

    // A client joins as the game's client does: it connects, asks to join, and asks for its ship, which the host
    // takes from the pool. The clients join one after the other, so client i has slot i.
    std::string Join(int index) {
        const std::string who = "client " + std::to_string(index);
        Client client;
        client.link = std::make_unique<net::CStampedConnection>(server_->Clock());
        std::string error;
        if (!client.link->Attach(network_->Connect({platform::net::LoopbackAddress, server_->GamePort()}, 100, error)))
            return who + " did not connect: " + error;
        server_->Update(0.0f);
        net::NetMessage m;
        net::BuildEmpty(m, net::NETMSG_JOIN);
        client.link->SendNow(m);
        server_->Update(0.0f);
        net::BuildSpawnRequest(m, net::SpawnRequest{0, 0, "pilot" + std::to_string(index)});
        client.link->SendNow(m);
        server_->Update(0.0f);
        while (client.link->Receive(m)) {
            net::SpawnPlayer spawn;
            if (net::ParseSpawnPlayer(m, spawn) && spawn.own) {
                client.ship = spawn.ship;
                client.centre = spawn.position;
            }
        }
        if (client.ship == 0)
            return who + " was given no ship";
        // The client's machine flies its copy of the ship with its player controller on.
        const std::string copy = "/pilots/ship" + std::to_string(index);
        if (!Eval("create cnetplayer " + copy + "; " + copy + ".attachctrl2 /ctrl/player"))
            return who + ": its ship's copy was not made";
        client.copy = world::AsObj(kernel_->Objects().Lookup(copy));
        world::SetControllersActive(client.copy, true);
        client.record = net::CreateSyncObject(*client.copy);
        if (client.record->Kind() != net::SyncKind::Player)
            return who + ": its ship is not replicated as a player's";
        clients_.push_back(std::move(client));
        return "";
    }

    Scripts scripts_;
    std::unique_ptr<core::Kernel> kernel_;
    platform::net::LoopbackBackend* network_ = nullptr;
    net::CNetServer* server_ = nullptr;
    world::CObj* host_ = nullptr;
    math::Vec3 hostCentre_{0, 800, 0};
    std::vector<world::CObj*> movers_;
    std::vector<Client> clients_;
    std::set<uint32_t> clientShips_; // the host's handles of the clients' ships
};

void BM_ServerStep16Clients(benchmark::State& state) {
    Match match;
    if (std::string error = match.Start(); !error.empty()) {
        state.SkipWithError(("the match did not start: " + error).c_str());
        return;
    }
    int snapshot = 0;
    Received got;
    for (auto _ : state) {
        ++snapshot;
        match.MoveHostObjects(snapshot);
        std::vector<net::NetMessage> states = match.ClientStates(snapshot);
        if (states.size() != Clients) {
            state.SkipWithError("a client's record wrote no state");
            break;
        }
        match.Send(states);
        state.SetIterationTime(match.Step());
        if (std::string error = match.Receive(snapshot, got); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (state.error_occurred())
        return;
    // The host's own objects reach every client at least every other snapshot.
    if (got.hostStates < static_cast<size_t>(snapshot / 2) * Clients * (Movers + 1)) {
        state.SkipWithError("the host's own objects' states did not reach the clients");
        return;
    }
    const double perClientSnapshot = static_cast<double>(snapshot) * Clients;
    state.counters["bytes_per_client_per_snapshot"] = static_cast<double>(got.bytes) / perClientSnapshot;
    state.counters["states_per_client_per_snapshot"] = static_cast<double>(got.states) / perClientSnapshot;
}
BENCHMARK(BM_ServerStep16Clients)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The baseline: the same snapshots' states with no server, socket or record: each read and written once and copied
// into the buffer of every client that receives it (a client's state to the 15 others; the host's own objects' to
// all 16, every other snapshot).
void BM_BareRelay16Clients(benchmark::State& state) {
    Match match;
    if (std::string error = match.Start(); !error.empty()) {
        state.SkipWithError(("the match did not start: " + error).c_str());
        return;
    }
    const std::vector<net::NetMessage> hostStates = match.HostStates();
    const std::vector<net::NetMessage> clientStates = match.ClientStates(1);
    if (hostStates.size() != Movers + 1 || clientStates.size() != Clients) {
        state.SkipWithError("the match's states were not all written");
        return;
    }
    std::vector<std::vector<uint8_t>> buffers(Clients);
    for (auto& buffer : buffers)
        buffer.reserve(net::CNetConnection::SendBufferSize);
    const auto relay = [&](const net::NetMessage& in, net::SyncKind kind, size_t except) {
        net::ObjectState read;
        if (!net::ParseObjectState(in, kind, read))
            return false;
        net::NetMessage out;
        net::BuildObjectState(out, kind, read);
        for (size_t i = 0; i < buffers.size(); ++i)
            if (i != except)
                out.AppendTo(buffers[i]);
        return true;
    };
    size_t snapshots = 0;
    size_t bytes = 0;
    bool ok = true;
    for (auto _ : state) {
        for (size_t i = 0; i < clientStates.size(); ++i)
            ok &= relay(clientStates[i], net::SyncKind::Player, i);
        if (++snapshots % 2 == 0)
            for (const net::NetMessage& m : hostStates) {
                uint32_t object = 0;
                net::PeekObjectStateId(m, object);
                ok &= relay(m, match.IsHostShip(object) ? net::SyncKind::Player : net::SyncKind::Plain, buffers.size());
            }
        for (auto& buffer : buffers) {
            bytes += buffer.size();
            buffer.clear();
        }
        benchmark::ClobberMemory();
    }
    if (!ok) {
        state.SkipWithError("a state did not read back");
        return;
    }
    state.counters["bytes_per_client_per_snapshot"] =
        static_cast<double>(bytes) / static_cast<double>(snapshots * Clients);
}
BENCHMARK(BM_BareRelay16Clients)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
