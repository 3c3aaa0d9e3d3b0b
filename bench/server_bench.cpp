// One step of the game server with 16 clients in the game, each sending its ship's state at 20 Hz, on the
// loopback network: the time of the server's step (goal: at most 2 ms) and the bytes each client receives per
// snapshot (goal: at most 1.2 KB). The server relays every client's state to the 15 others and sends the state
// of its own replicated objects (the host's ship and eight moving objects).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/classes.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "core/kernel.h"
#include "core/scriptsource.h"
#include "effects/classes.h"
#include "net/classes.h"
#include "net/messages.h"
#include "net/netmgr.h"
#include "net/netserver.h"
#include "net/services.h"
#include "platform/net/loopbackbackend.h"
#include "render/classes.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/heapmgr.h"
#include "world/obj.h"
#include "world/worldclasses.h"

namespace {

constexpr int Clients = 16;

class Scripts final : public core::IScriptFileSource {
public:
    bool ReadScriptFile(std::string_view name, std::string& text) override {
        if (name != "ship.qsc")
            return false;
        text = "# class: cnetplayer\n";
        return true;
    }
    bool ReadScriptHead(std::string_view name, size_t limit, std::string& text) override {
        bool ok = ReadScriptFile(name, text);
        text = text.substr(0, limit);
        return ok;
    }
};

struct Match {
    Scripts scripts;
    std::unique_ptr<core::Kernel> kernel;
    platform::net::LoopbackBackend* network = nullptr;
    net::CNetServer* server = nullptr;
    std::vector<std::unique_ptr<net::CNetConnection>> peers;
    std::vector<uint32_t> ships;

    bool Eval(const std::string& script) { return kernel->Eval(script, nullptr); }

    bool Start() {
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        net::InstallNetClasses();
        core::scriptFileSourceSlot.Attach(&scripts);
        kernel = std::make_unique<core::Kernel>();
        if (!kernel->Ok() || !Eval("create cconfiginfo /sys/cfginfo") || !Eval("create cnetmgr /sys/netmgr"))
            return false;
        app::GetConfigInfo()->SetInt(app::CFG_NET_MAXPLAYERS, Clients + 1);
        net::CNetMgr* mgr = net::GetNetManager();
        auto backend = std::make_unique<platform::net::LoopbackBackend>();
        network = backend.get();
        mgr->SetBackend(std::move(backend));
        mgr->SetMultiplay("s", 0, 0);
        if (!Eval("create cheapmgr /sys/heapmgr; create cscene /gfx/scene") ||
            !Eval("/sys/heapmgr.addheapentry ship player-0 " + std::to_string(Clients + 1) + " 0"))
            return false;
        for (int i = 0; i < 8; ++i)
            Eval("create cobj /gfx/scene/mover" + std::to_string(i) + "; /sys/netsvr.addsyncobj /gfx/scene/mover" +
                 std::to_string(i));
        server = static_cast<net::CNetServer*>(kernel->Objects().Lookup("/sys/netsvr"));
        if (server == nullptr || !server->Init())
            return false;
        for (int i = 0; i < Clients; ++i) {
            std::string error;
            auto peer = std::make_unique<net::CNetConnection>();
            peer->Attach(network->Connect({platform::net::LoopbackAddress, server->GamePort()}, 100, error));
            server->Update(0.0f);
            net::NetMessage m;
            net::BuildSpawnRequest(m, net::SpawnRequest{0, 0, "pilot" + std::to_string(i)});
            peer->SendNow(m);
            server->Update(0.0f);
            peers.push_back(std::move(peer));
            ships.push_back(server->Slot(static_cast<size_t>(i)).ship);
        }
        Drain();
        return true;
    }

    // Every client's state for this snapshot: a player-kind record's worth of fields.
    void SendStates(float t) {
        for (int i = 0; i < Clients; ++i) {
            net::ObjectState state;
            state.object = ships[static_cast<size_t>(i)];
            state.bits =
                net::SYNC_POSITION | net::SYNC_ROTATION | net::SYNC_LINEAR_VELOCITY | net::SYNC_ANGULAR_VELOCITY;
            state.position = math::Vec3{t, 100.0f + static_cast<float>(i), 0};
            state.linearVelocity = math::Vec3{1, 0, 0};
            net::NetMessage m;
            net::BuildObjectState(m, net::SyncKind::Plain, state);
            peers[static_cast<size_t>(i)]->SendNow(m);
        }
    }

    // The bytes waiting at every client.
    size_t Drain() {
        size_t bytes = 0;
        net::NetMessage m;
        for (auto& peer : peers)
            while (peer->Receive(m))
                bytes += net::HeaderSize + m.header.length;
        return bytes;
    }

    ~Match() {
        peers.clear();
        kernel.reset();
        core::scriptFileSourceSlot.Detach(&scripts);
    }
};

void BM_ServerStep16Clients(benchmark::State& state) {
    Match match;
    if (!match.Start()) {
        state.SkipWithError("the match did not start");
        return;
    }
    float t = 0;
    size_t bytes = 0;
    size_t snapshots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t += 0.05f;
        match.SendStates(t);
        state.ResumeTiming();
        match.server->Update(0.05f); // one snapshot per step: 20 Hz
        state.PauseTiming();
        bytes += match.Drain();
        ++snapshots;
        state.ResumeTiming();
    }
    state.counters["bytes_per_client_per_snapshot"] =
        static_cast<double>(bytes) / static_cast<double>(snapshots * Clients);
}
BENCHMARK(BM_ServerStep16Clients)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
