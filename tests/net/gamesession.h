#pragma once
// The game server and client in one process on the loopback network, as the network tests meet them: a session
// with a host's real server and client (GameSession), a client in a match with the engine's lasting objects and
// what it reads of them (LeftAsFound), and a raw hostile host against the client (HostileHost).
#include "actors/netactor.h"
#include "ai/classes.h"
#include "app/classes.h"
#include "app/configinfo.h"
#include "app/messagebox.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/vector.h"
#include "media/classes.h"
#include "media/inputmgr.h"
#include "mesh/classes.h"
#include "net/classes.h"
#include "net/messages.h"
#include "net/netclient.h"
#include "net/netmgr.h"
#include "net/netplayer.h"
#include "net/netserver.h"
#include "net/services.h"
#include "net/spawn.h"
#include "platform/common/bytereader.h"
#include "platform/input/nullinputbackend.h"
#include "platform/net/loopbackbackend.h"
#include "platform/os/memorystatus.h"
#include "render/classes.h"
#include "render/renderdevice.h"
#include "sim/healthctrl2.h"
#include "sim/objcontainer.h"
#include "sim/offsetctrl2.h"
#include "sim/simclasses.h"
#include "support/childprocess.h"
#include "support/fakeclock.h"
#include "support/scenefixture.h"
#include "support/tclclock.h"
#include "support/tempdir.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"
#include "ui/services.h"
#include "world/heapmgr.h"
#include "world/interfaces.h"
#include "world/levelworld.h"
#include "world/viewer.h"
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using net::NetMessage;

// The ship controller as the network sees it: records the shots it is asked to fire; its flight model's speed
// limit is what the test sets.
class ShipCtrlInstance : public testsupport::TestCtrl2Instance,
                         public actors::INetShipControl,
                         public world::IPhysicsMotion {
public:
    bool CanFireGroup(uint32_t) const override { return loaded; }
    math::Vec3 GetVelocity() const override { return {}; }
    float GetMaxSpeed() const override { return maxSpeed; }
    bool loaded = true;
    float maxSpeed = 0;
    bool FireFromNet(const core::NetPlayerShot& shot, bool fromClient) override {
        shots.push_back(shot);
        fromClients.push_back(fromClient);
        return true;
    }
    void UnlockObject() override { ++unlocks; }
    void UpdateRemoteShip(float, bool) override { ++remoteUpdates; }
    bool IsAimedAt(uint32_t handle) const override { return handle != 0 && handle == aimedAt; }
    uint32_t aimedAt = 0;
    std::vector<core::NetPlayerShot> shots;
    std::vector<bool> fromClients;
    int unlocks = 0;
    int remoteUpdates = 0;
};

class ShipCtrl : public testsupport::TestCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance*) override {
        return TestCtrl2::Instantiate(new ShipCtrlInstance);
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new ShipCtrl; }
};

// A weapon system of two slots that records what it fires; its interval and ammunition are what the test sets.
class WeaponSys : public world::CObj, public actors::INetWeaponSystem {
public:
    uint32_t NetSlotCount() const override { return 2; }
    float NetShotInterval(uint32_t) const override { return interval; }
    const char* NetCannotFire(uint32_t) override { return rounds > 0 ? nullptr : "a shot without ammunition"; }
    float interval = 0;
    int rounds = 1000;
    bool NetFireAtTarget(uint32_t target, uint32_t slot) override {
        --rounds;
        fired.push_back("target " + std::to_string(target) + " " + std::to_string(slot));
        return true;
    }
    bool NetFireAtPoint(const math::Vec3&, const math::Vec3&, float distance, uint32_t slot) override {
        --rounds;
        fired.push_back("point " + std::to_string(static_cast<int>(distance)) + " " + std::to_string(slot));
        return true;
    }
    bool ReplayFireAtTarget(const core::NetShotAtTarget& shot) override {
        replayed.push_back("target " + std::to_string(shot.target));
        return true;
    }
    bool ReplayFireAtPoint(const core::NetShotAtPoint&) override {
        replayed.push_back("point");
        return true;
    }
    std::vector<std::string> fired;
    std::vector<std::string> replayed; // the host's shots, as a client replays them
    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        core::SetListedParent(d, k);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new WeaponSys; }
};

class GameSession : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        app::InstallAppClasses();
        files::InstallFilesClasses();
        game::InstallGameClasses();
        render::InstallRenderClasses();
        net::InstallNetClasses();
        actors::InstallAiClasses();
        core::SetClassImplementation("cplayerctrl2", ShipCtrl::ClassInit, ShipCtrl::ClassFactory);
        core::SetClassImplementation("cweaponsys", WeaponSys::ClassInit, WeaponSys::ClassFactory);
    }
    void SetUp() override {
        SceneTest::SetUp();
        Ok("create cconfiginfo /sys/cfginfo");
        app::GetConfigInfo()->SetInt(app::CFG_NET_MAXPLAYERS, 4); // three client slots
        app::GetConfigInfo()->SetString(app::CFG_NET_GAMETYPE, "TDM");
        Ok("create cnetmgr /sys/netmgr");
        mgr = net::GetNetManager();
        ASSERT_NE(mgr, nullptr);
        auto backend = std::make_unique<platform::net::LoopbackBackend>();
        network = backend.get();
        mgr->SetBackend(std::move(backend));
        mgr->playerName = "host";
        mgr->shipIndex = 0;
        Ok("/sys/netmgr.setmultiplay s 0 0");
        server = Find<net::CNetServer>("/sys/netsvr");
        client = Find<net::CNetClient>("/sys/netclt");
        ASSERT_NE(server, nullptr);
        ASSERT_NE(client, nullptr);
        // The ships' pool: each ship carries a player controller and a weapon system.
        scripts.files["ship.qsc"] = "# class: cnetplayer\ncreate cweaponsys guns\n";
        Make<world::CHeapMgr>("cheapmgr", "/sys/heapmgr");
        Make("cscene", "/gfx/scene");
        Ok("create cplayerctrl2 /ctrl/ship");
        Ok("/sys/heapmgr.addheapentry ship player-0 4 0");
        for (int i = 0; i < 4; ++i)
            Ship(i)->AttachController(Find<world::CCtrl2>("/ctrl/ship"));
        mgr->SpawnOwnPlayer(mgr->shipIndex); // as the level start does before it starts the server
        ASSERT_TRUE(server->Init());
        ASSERT_NE(server->GamePort(), 0);
    }

    net::CNetPlayer* Ship(int number) {
        char name[64];
        std::snprintf(name, sizeof name, "player-0_h%03d", number);
        auto* ship = Find<net::CNetPlayer>(std::string("/heap2/player-0/") + name);
        if (ship == nullptr)
            ship = Find<net::CNetPlayer>(std::string("/gfx/scene/") + name);
        return ship;
    }

    // A peer that plays a client with raw messages.
    std::unique_ptr<net::CNetConnection> Peer() {
        std::string error;
        auto socket = network->Connect({platform::net::LoopbackAddress, server->GamePort()}, 100, error);
        auto peer = std::make_unique<net::CNetConnection>();
        EXPECT_TRUE(peer->Attach(std::move(socket))) << error;
        server->Update(0.016f);
        return peer;
    }
    void Send(net::CNetConnection& peer, NetMessage m) {
        peer.SendNow(m);
        server->Update(0.016f);
    }
    // Every whole message waiting at the peer.
    std::vector<NetMessage> Drain(net::CNetConnection& peer) {
        std::vector<NetMessage> out;
        NetMessage m;
        while (peer.Receive(m))
            out.push_back(m);
        return out;
    }
    // Only the messages of that type: the host's ship state, sent at 20 Hz, comes between the others.
    std::vector<NetMessage> OfType(const std::vector<NetMessage>& messages, uint32_t type) {
        std::vector<NetMessage> out;
        for (const auto& m : messages)
            if (m.header.type == type)
                out.push_back(m);
        return out;
    }
    std::vector<uint32_t> Types(const std::vector<NetMessage>& messages) {
        std::vector<uint32_t> out;
        for (const auto& m : messages)
            out.push_back(m.header.type);
        return out;
    }
    // The join request; the answer is read and dropped.
    void Join(net::CNetConnection& peer) {
        NetMessage m;
        net::BuildEmpty(m, net::NETMSG_JOIN);
        Send(peer, m);
        Drain(peer);
    }
    // A raw server on the loopback network that the game client joins: the hostile side of the client's tests.
    std::unique_ptr<net::CNetConnection> HostileServer() {
        std::string error;
        listen = network->Listen({platform::net::LoopbackAddress, 0}, 1, error);
        EXPECT_NE(listen, nullptr) << error;
        EXPECT_TRUE(client->Connect(-1, platform::net::LoopbackAddress, listen->Local().port));
        platform::net::NetStatus status = platform::net::NetStatus::Ok;
        auto hostile = std::make_unique<net::CNetConnection>();
        EXPECT_TRUE(hostile->Attach(listen->Accept(status)));
        EXPECT_EQ(Types(Drain(*hostile)), std::vector<uint32_t>{net::NETMSG_JOIN});
        return hostile;
    }
    // The message, and the client's next frame, which begins as the level's does.
    void ToClient(net::CNetConnection& hostile, NetMessage m) {
        hostile.SendNow(m);
        core::GetTclManager()->FrameBegins();
        client->Update(0.016f);
    }
    // The hostile server's remote Tcl, which the client runs as it takes the message (255 characters at most).
    void HostTcl(net::CNetConnection& hostile, const std::string& text) {
        EXPECT_LE(text.size(), 255u) << text;
        NetMessage m;
        net::BuildTcl(m, text);
        ToClient(hostile, m);
    }
    // The ways a match ends for the client, each given the hostile host's link: the player leaves, the host closes the
    // link or says goodbye, the host's code holds the client's game (an endless loop in a frame of the match, stopped
    // where one run of the host's code may hold it),
    // or the level ends, and the client's link with it as the game manager ends it.
    struct MatchEnding {
        const char* how;
        std::function<void(std::unique_ptr<net::CNetConnection>&)> leave;
    };
    std::vector<MatchEnding> MatchEndings(testsupport::TestTclClock& tclClock) {
        return {
            {"the player leaves", [this](auto&) { client->Disconnect(); }},
            {"the host closes the link",
             [this](auto& hostile) {
                 hostile.reset();
                 client->Update(0.016f);
             }},
            {"the host says goodbye",
             [this](auto& hostile) {
                 NetMessage bye;
                 net::BuildEmpty(bye, net::NETMSG_DISCONNECT);
                 ToClient(*hostile, bye);
                 client->Update(0.016f);
             }},
            {"the host's code holds the game",
             [this, &tclClock](auto& hostile) {
                 for (int sent = 0; sent < 10 && client->IsConnected(); ++sent) {
                     HostHoldsTheGame(*hostile);
                     tclClock.Advance(300);
                 }
             }},
            {"the match ends", [this](auto&) { client->Exit(); }},
        };
    }
    // The host's endless loop in a frame of the client's level: it stops where one run of the host's code may hold a
    // frame of a match, or where the frame may cost no more, and the client leaves.
    void HostHoldsTheGame(net::CNetConnection& hostile) {
        core::CTclManager* tcl = core::GetTclManager();
        const core::CTclManager::TimeLimits kept = tcl->GetTimeLimits();
        tcl->SetTimeLimits({.localMs = kept.localMs});
        {
            core::CTclManager::LevelFrame levelFrame(tcl);
            HostTcl(hostile, "while 1 {}");
        }
        tcl->SetTimeLimits(kept);
    }
    // The hostile server gives the client its own ship (pool ship 2), whole; what the client sent meanwhile is read.
    void SpawnOwnShip(net::CNetConnection& hostile) {
        net::SpawnPlayer own;
        own.ship = Ship(2)->GetHandle();
        own.own = true;
        own.healthPercent = 100;
        NetMessage spawn;
        net::BuildSpawnPlayer(spawn, own);
        ToClient(hostile, spawn);
        ASSERT_NE(client->OwnRecords().Find(own.ship), nullptr);
        Drain(hostile);
    }
    // The client's clock synchronisation with the real server, each request answered by the server's next step.
    net::CNetClient::ClockSyncState SyncClock() {
        if (!client->BeginClockSync())
            return net::CNetClient::ClockSyncState::Failed;
        net::CNetClient::ClockSyncState state = net::CNetClient::ClockSyncState::Running;
        for (int i = 0; i < 200 && state == net::CNetClient::ClockSyncState::Running; ++i) {
            server->Update(0.0f);
            state = client->StepClockSync();
        }
        return state;
    }
    // The watchdog's line is taken here instead of ending the test program; WatchdogLine reads it.
    void CatchWatchdog() {
        core::GetTclManager()->SetWatchdogAction([this](const std::string& line) {
            std::lock_guard lock(watchdogMutex);
            watchdogLine = line;
        });
    }
    std::string WatchdogLine() {
        std::lock_guard lock(watchdogMutex);
        return watchdogLine;
    }
    // Log lines that contain the text, since the sink was made.
    int Logged(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log)
            n += line.find(text) != std::string::npos;
        return n;
    }
    void TearDown() override {
        core::RemoveLogSink(sink);
        SceneTest::TearDown();
    }
    // A peer that joined and spawned; its own ship's handle comes back.
    uint32_t Spawn(net::CNetConnection& peer, const std::string& name, uint32_t group = 0) {
        NetMessage m;
        net::BuildSpawnRequest(m, net::SpawnRequest{0, group, name});
        Send(peer, m);
        uint32_t own = 0;
        for (const NetMessage& got : Drain(peer)) {
            net::SpawnPlayer spawn;
            if (net::ParseSpawnPlayer(got, spawn) && spawn.own)
                own = spawn.ship;
        }
        return own;
    }

    testsupport::FakeClock clock;
    // The match's level while a test makes no level manager of its own (which then stands in front of it): what lies
    // below the root but "/sys", the pools' ships and the scene among it. Another machine names only its objects.
    testsupport::RootTreesLevel matchLevel;
    core::ServiceAttachment<core::ILevelExtent> matchLevelAttached{core::levelExtentSlot, &matchLevel};
    std::vector<std::string> log;
    int sink = core::AddLogSink([this](core::LogLevel, std::string_view text) { log.emplace_back(text); });
    std::unique_ptr<platform::net::ListenSocket> listen;
    std::mutex watchdogMutex;
    std::string watchdogLine;
    net::CNetMgr* mgr = nullptr;
    platform::net::LoopbackBackend* network = nullptr;
    net::CNetServer* server = nullptr;
    net::CNetClient* client = nullptr;
};

// A client in a match, with the engine's lasting objects a player's game has (the display, the input device with a
// pad plugged in beside the mouse, the player's name) and a level manager, and what it reads of them: the lasting
// objects are those that do not end with the level (the root, "/sys" and the managers the game keeps from level to
// level), each with its events, its children and what every command of it that only reads answers, besides what the
// engine keeps beside them (probes: the render device's look, paths and textures, the managers' flags, the level's
// game variables, the interpreter's globals and namespaces). Everything is read from the engine itself, so a reading
// needs no script and goes through no gate: it reads the same in an interpreter that runs a downloaded level. A test
// compares what it reads before a join with what it reads after the match.
class LeftAsFound : public GameSession {
protected:
    void InstallClasses() override {
        GameSession::InstallClasses();
        media::InstallMediaClasses();
        mesh::InstallMeshClasses();
        ui::InstallUiClasses();
    }
    void SetUp() override {
        GameSession::SetUp();
        device = StartNullDevice();
        device->States().SetAmbient(0xFF203040);
        // The player reads subtitles, and an own level of theirs coloured the HUD's goal texts.
        device->EnableSubtitles(true);
        colours.value[ui::HudColors::PrimGoal] = 0xFF20C020;
        Ok("create cinputmgr /sys/inputmgr");
        input = media::GetInputMgr();
        auto backend = std::make_unique<platform::input::NullInputBackend>(true);
        backend->PlugController("Pad");
        ASSERT_TRUE(input->InitWith(std::move(backend)));
        input->Update(0.02f);
        ASSERT_TRUE(input->ChangeDevice("Mouse"));
        mgr->playerName = "pilot";
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    }
    // What the level's end does once its exit events ran (CLevelMgr::Exit), which a match's end waits for: a match
    // that ended while the level ran ends with it, and what code from another machine changed of what lasts is put
    // back. The level's trees and pools stay, for tables of rows that go on in the same level.
    static void LevelEnds() { core::CTclManager::LevelEnd ending(core::GetTclManager()); }
    // The level of the next match, as the game loads one once the last has ended (level->Exit(), which a match's end
    // waits for): its manager anew, and its scene.
    void NewLevel() {
        objects().ReleaseObject(level);
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        Ok("if {![exists /gfx/scene]} {create cscene /gfx/scene}");
    }

    // One of Tcl's own commands, called directly: no trace and no gate has a say. Its result as text, "" on an error.
    static std::string TclDirect(const char* command, std::initializer_list<const char*> words) {
        Tcl_Interp* interp = core::GetTclManager()->Interp();
        Tcl_CmdInfo info;
        if (interp == nullptr || Tcl_GetCommandInfo(interp, command, &info) == 0 || info.objProc == nullptr)
            return "";
        std::vector<Tcl_Obj*> objv;
        for (const char* word : words) {
            objv.push_back(Tcl_NewStringObj(word, -1));
            Tcl_IncrRefCount(objv.back());
        }
        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
        std::string text;
        if (info.objProc(info.objClientData, interp, static_cast<int>(objv.size()), objv.data()) == TCL_OK)
            text = Tcl_GetStringResult(interp);
        Tcl_RestoreInterpState(interp, state);
        for (Tcl_Obj* word : objv)
            Tcl_DecrRefCount(word);
        return text;
    }
    static std::vector<std::string> Words(const std::string& list) {
        std::vector<std::string> words;
        Tcl_Obj* obj = Tcl_NewStringObj(list.c_str(), -1);
        Tcl_IncrRefCount(obj);
        int count = 0;
        Tcl_Obj** items = nullptr;
        if (Tcl_ListObjGetElements(nullptr, obj, &count, &items) == TCL_OK)
            for (int i = 0; i < count; ++i)
                words.emplace_back(Tcl_GetString(items[i]));
        Tcl_DecrRefCount(obj);
        std::sort(words.begin(), words.end());
        return words;
    }
    // The interpreter's globals with their values (an array's elements and values; a traced one by its name only:
    // reading it would run its trace), but Tcl's own error status, which every failing command rewrites.
    static std::string TclGlobals() {
        std::string text;
        Tcl_Interp* interp = core::GetTclManager()->Interp();
        for (const std::string& name : Words(TclDirect("::tcl::info::globals", {"globals"}))) {
            if (name == "errorInfo" || name == "errorCode")
                continue;
            const std::string global = "::" + name;
            text += name + "=";
            if (!Words(TclDirect("::trace", {"trace", "info", "variable", global.c_str()})).empty())
                text += "(traced)";
            else if (Tcl_Obj* value = Tcl_GetVar2Ex(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY))
                text += Tcl_GetString(value);
            else
                text += "array " + TclDirect("::tcl::array::get", {"get", global.c_str()});
            text += "\n";
        }
        return text;
    }
    static std::string TclNamespaces() {
        std::vector<std::string> all;
        std::vector<std::string> pending{"::"};
        while (!pending.empty()) {
            const std::string parent = pending.back();
            pending.pop_back();
            for (const std::string& child :
                 Words(TclDirect("::tcl::namespace::children", {"children", parent.c_str()}))) {
                all.push_back(child);
                pending.push_back(child);
            }
        }
        std::sort(all.begin(), all.end());
        std::string text;
        for (const std::string& name : all)
            text += name + " ";
        return text;
    }

    // What the engine keeps beside its objects' commands, by name; a row of the hostile tests that reaches something
    // else lasting adds its probe here.
    std::map<std::string, std::function<std::string()>> Probes() {
        const auto number = [](auto value) {
            std::ostringstream out;
            out << value;
            return out.str();
        };
        return {
            {"display mode",
             [&] {
                 return std::to_string(device->GetWidth()) + "x" + std::to_string(device->GetHeight()) +
                        (device->IsWindowed() ? " window" : "");
             }},
            {"fill mode", [&] { return std::to_string(static_cast<int>(device->States().GetFillMode())); }},
            {"texture size", [&] { return std::to_string(device->Textures().GetTextureResolution()); }},
            {"texture paths",
             [&] {
                 std::string paths;
                 for (const std::string& path : device->Textures().GetTexturePaths())
                     paths += path + ";";
                 return paths + std::to_string(device->Textures().GetCurrentTexturePath());
             }},
            {"texture registry",
             [&] {
                 std::string textures;
                 for (int i = 0; i < device->Textures().GetTextureCount(); ++i)
                     textures += device->Textures().GetTextureName(i) + ";";
                 for (const std::string& name : device->Textures().GetNoShrinkNames())
                     textures += " full size " + name;
                 return textures;
             }},
            {"ambient light", [&] { return std::to_string(device->States().GetAmbient()); }},
            {"the device's look",
             [&] {
                 const render::CRenderStates& states = device->States();
                 const render::CFrameOverlays::Fade fade = device->Overlays().GetFade();
                 return "fog " + number(states.FogAllowed()) + " lighting " + number(states.LightingAllowed()) +
                        " shadows " + number(states.ShadowsEnabled()) + " at " + number(device->GetShadowDistance()) +
                        " in " + number(states.GetShadowColor()) + " cube map " + number(states.GetCubeEnvMap()) +
                        " fade " + number(fade.from) + number(fade.to) + " " + number(fade.colour) + " " +
                        number(fade.duration) + " " + number(fade.elapsed) + " " + number(fade.texture);
             }},
            {"statistics", [&] { return std::to_string(device->Overlays().StatisticsShown()); }},
            {"subtitle",
             [&] { return number(device->Overlays().SubtitleShown()) + " " + device->Overlays().SubtitleText(); }},
            {"HUD colours",
             [&] {
                 std::string values;
                 for (const uint32_t value : ui::CCockpit2::Colors().value)
                     values += number(value) + " ";
                 return values;
             }},
            {"script path", [&] { return core::GetTclManager()->GetPath(); }},
            {"script cache", [&] { return std::to_string(core::GetTclManager()->CacheEnabled()); }},
            {"input device", [&] { return input->Device()->Current() ? input->Device()->Current()->name : "none"; }},
            {"player's name", [&] { return mgr->playerName + "/" + mgr->serverName; }},
            {"network flags",
             [&] { return "name tags " + number(mgr->showAllNames) + ", level " + mgr->levelDescription; }},
            {"replicated objects",
             [&] {
                 std::string ids;
                 for (const auto& [id, record] : server->OwnRecords().Records())
                     ids += std::to_string(id) + " ";
                 return ids;
             }},
            {"debug displays",
             [&] {
                 const game::LevelDisplaySwitches& shown = game::DisplaySwitches();
                 return number(shown.showTriggers) + number(shown.showFeelers) + number(shown.showSoundSources);
             }},
            {"game variables",
             [&] {
                 std::string values;
                 for (int i = 0; i < game::CLevelMgr::GameVarCount; ++i)
                     values += std::to_string(level->gameVars[i]) + " ";
                 return values;
             }},
            {"timed scripts", [&] { return std::to_string(objects().PendingTimers()); }},
            {"settings", [&] { return app::GetConfigInfo()->FormatConfigFile("config.qsc", "today\n"); }},
            {"Tcl globals", [] { return TclGlobals(); }},
            {"Tcl namespaces", [] { return TclNamespaces(); }},
        };
    }

    // A command's results as text, its error text when it fails.
    static std::string Answer(core::CBase* object, core::CCommandPrototype* proto) {
        proto->errorText.clear();
        if (!proto->handler(object, proto))
            return "fails: " + proto->errorText;
        std::ostringstream out;
        for (int i = 0; i < proto->resultCount; ++i) {
            const core::TypedValue& value = proto->results[i];
            switch (value.type) {
            case core::ValueType::Bool:
                out << int{value.b};
                break;
            case core::ValueType::Int:
                out << value.i;
                break;
            case core::ValueType::Float:
                out << value.f;
                break;
            case core::ValueType::Object:
                out << value.o;
                break;
            case core::ValueType::String:
                out << value.s;
                break;
            case core::ValueType::Vector:
                out << value.v[0] << " " << value.v[1] << " " << value.v[2];
                break;
            case core::ValueType::None:
                break;
            }
            out << ";";
        }
        return "= " + out.str();
    }

    // Everything read, by object or probe.
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> read;
        for (auto& [name, probe] : Probes())
            read[name] = probe();
        std::vector<core::CBase*> pending{objects().GetRoot()};
        while (!pending.empty()) {
            core::CBase* object = pending.back();
            pending.pop_back();
            if (core::BelongsToLevel(*object))
                continue;
            std::string& text = read[object->GetFullName()];
            text = object->GetClassDescriptor()->Name() + "\n";
            for (const std::string& event : object->EventNames())
                text += "event " + event + ": " + Tcl_GetString(object->FindEvent(event)->Get()) + "\n";
            for (core::CBase* child : object->GetChildren()) {
                // The level's own trees and managers are known by identity, whatever a host renamed them to: they are
                // the level's to end, not the client's to find as they were.
                if (!LevelsOwn(*child))
                    text += "child " + child->GetName() + "\n";
                pending.push_back(child);
            }
            // Every command that takes nothing and answers something, but the counts of whole classes, the memory the
            // game uses and the children's names, which the lines above give but for the level's own.
            std::set<std::string> commands;
            for (const core::CClassDescriptor* d = object->GetClassDescriptor(); d != nullptr; d = d->Parent())
                if (d->CommandsByName() != nullptr)
                    for (const auto& [command, proto] : *d->CommandsByName())
                        commands.insert(command);
            for (const std::string& command : commands) {
                core::CCommandPrototype* proto = object->GetClassDescriptor()->FindCommand(command);
                if (proto->argCount != 0 || proto->resultCount == 0 || command == "getinstancenum" ||
                    command == "getclassnum" || command == "getsucc" || object->GetFullName() == "/sys/memmgr")
                    continue;
                text += command + " " + Answer(object, proto) + "\n";
            }
        }
        return read;
    }

    // Whether the level claimed the object (its trees, its managers) or it ends with the level (the level manager, the
    // pools' entries); what code from another machine made is not, and must be gone after the match.
    static bool LevelsOwn(const core::CBase& object) {
        const core::ILevelExtent* extent = core::GetLevelExtent();
        return extent != nullptr &&
               (object.ClaimedByLevel() != core::LevelClaim::None || extent->EndsWithLevel(object));
    }

    // The two readings side by side where they differ.
    static void ExpectSame(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after, const std::string& how) {
        for (const auto& [name, text] : before) {
            const auto it = after.find(name);
            EXPECT_TRUE(it != after.end()) << how << ": " << name << " is gone";
            if (it != after.end()) {
                EXPECT_EQ(it->second, text) << how << ": " << name;
            }
        }
        for (const auto& [name, text] : after)
            EXPECT_TRUE(before.contains(name)) << how << ": " << name << " is new:\n" << text;
    }

    // What a host's Tcl reaches for that nothing could put back: the display mode, the texture size, the input device
    // and the player's name.
    static constexpr const char* Lasting[] = {
        "/sys/renderdev.init 320 240 0",
        "/sys/renderdev.texres 16",
        "/sys/inputmgr.changedevice Pad",
        "/sys/netmgr.setplayername intruder",
    };
    // What it changes of the lasting objects that the match's end puts back: the fill mode, both paths and the
    // statistics overlay, whichever way it is asked for.
    static constexpr const char* PutBack[] = {
        "/sys/renderdev.fillmode wire",
        "/sys/renderdev.setpath elsewhere/",
        "/sys/interp.setpath elsewhere/",
        "/sys/renderdev.stats 1",
        "stats 1",
    };

    render::CRenderDevice* device = nullptr;
    media::CInputMgr* input = nullptr;
    game::CLevelMgr* level = nullptr;
    // The HUD colours outlive every level: each test colours a table of its own.
    ui::HudColors colours;
    core::ServiceAttachment<ui::HudColors> coloursAttached{ui::hudColorsSlot, &colours};
};

// A host against the game client, with the simulation's classes (containers, controllers): the host's Tcl runs one
// line at a time as message 43, under limits that leave the rows to the bounds of one command, and the watchdog's
// line is taken where it would end the client.
class HostileHost : public GameSession {
protected:
    void InstallClasses() override {
        GameSession::InstallClasses();
        sim::InstallSimClasses();
    }
    void SetUp() override {
        GameSession::SetUp();
        hostile = HostileServer();
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        CatchWatchdog();
        // The time a row takes as a whole, under the sanitizers, is no matter here.
        core::GetTclManager()->SetTimeLimits({.localMs = 60000, .networkCallMs = 30000, .matchRunMs = 30000});
    }
    // The line runs on the client: its error, or an empty text.
    std::string Run(const std::string& text) {
        EXPECT_LE(text.size(), 230u) << text;
        HostTcl(*hostile, "set ::failed [catch {" + text + "} ::why]");
        return Ok("set ::failed") == "1" ? Ok("set ::why") : std::string();
    }
    std::unique_ptr<net::CNetConnection> hostile;
    game::CLevelMgr* level = nullptr;
};

} // namespace
