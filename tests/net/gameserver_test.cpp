// The game server and client in one process on the loopback network: joining, clock synchronisation, spawning
// with agreeing handles, state relay, chat, a shot request carried out, disconnect and removal; and a table of
// hostile messages from a peer that plays a client, each refused while the server's game goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
#include "render/textwindow.h"
#include "sim/healthctrl2.h"
#include "sim/objcontainer.h"
#include "sim/offsetctrl2.h"
#include "sim/simclasses.h"
#include "support/childprocess.h"
#include "support/fakeclock.h"
#include "support/scenefixture.h"
#include "support/tclclock.h"
#include "support/tempdir.h"
#include "world/heapmgr.h"
#include "world/interfaces.h"
#include "world/levelworld.h"
#include "world/services.h"
#include "world/viewer.h"

#include "gamesession.h"

namespace {

using net::NetMessage;

TEST_F(GameSession, AClientJoinsSyncsItsClockSpawnsAndRelaysItsState) {
    // The host's own ship is the pool's first.
    net::CNetPlayer* hostShip = Ship(0);
    ASSERT_NE(hostShip, nullptr);
    EXPECT_TRUE(hostShip->own);
    EXPECT_EQ(hostShip->GetParent()->GetFullName(), "/gfx/scene");

    ASSERT_TRUE(client->Connect(-1, platform::net::LoopbackAddress, server->GamePort()));
    for (int i = 0; i < 20 && !client->IsJoined(); ++i) {
        server->Update(0.016f);
        client->UpdateJoin();
    }
    ASSERT_TRUE(client->IsJoined());
    core::JoinAnswer answer;
    ASSERT_TRUE(client->GetJoinAnswer(answer));
    EXPECT_EQ(answer.gameType, "TDM");
    EXPECT_EQ(answer.maxPlayers, 4);

    // The clock: ten exchanges, each answered by the server's next step.
    EXPECT_EQ(SyncClock(), net::CNetClient::ClockSyncState::Done);
    EXPECT_EQ(client->ClockSamples(), 10u);
    const int64_t skew = static_cast<int64_t>(client->Clock().NowMs()) - server->Clock().NowMs();
    EXPECT_LE(std::abs(skew), 5);
    // Samples are taken only while a synchronisation runs.
    NetMessage late;
    net::BuildClockSync(late, net::ClockSync{1, 2});
    client->AddClockSample(late);
    EXPECT_EQ(client->ClockSamples(), 10u);

    // The spawn: the client's ship is the pool object of its slot, the same object (and handle) for both.
    mgr->SendSpawnRequest(0, 1, "ace"); // not a client: nothing is sent
    NetMessage request;
    net::BuildSpawnRequest(request, net::SpawnRequest{0, 1, "ace"});
    client->SendNow(request);
    server->Update(0.016f);
    client->Update(0.016f);
    net::CNetPlayer* clientShip = Ship(1);
    ASSERT_NE(clientShip, nullptr);
    EXPECT_EQ(server->Slot(0).ship, clientShip->GetHandle());
    EXPECT_EQ(clientShip->playerName, "ace");
    EXPECT_EQ(clientShip->playerId, 1);
    EXPECT_TRUE(clientShip->own);
    EXPECT_EQ(client->OwnPlayerId(), 1);
    EXPECT_NE(client->OwnRecords().Find(clientShip->GetHandle()), nullptr);
    EXPECT_EQ(hostShip->playerName, "host");

    // State: the client's 20 Hz send reaches the server's received records, and the host's ship (which the
    // server replicates from its start) reaches the client's.
    EXPECT_NE(server->OwnRecords().Find(hostShip->GetHandle()), nullptr);
    clientShip->position = math::Vec3{10, 20, 30};
    client->Update(0.06f);
    server->Update(0.06f);
    EXPECT_NE(server->ReceivedRecords()->Find(clientShip->GetHandle()), nullptr);
    client->Update(0.0f);
    EXPECT_NE(client->ReceivedRecords()->Find(hostShip->GetHandle()), nullptr);

    // A charged shot, charged for less time than has passed: the server asks the ship's controller to fire it for
    // the client.
    clock.Advance(2000);
    core::NetPlayerShot shot;
    shot.ship = clientShip->GetHandle();
    shot.chargeTime = 1.5f;
    NetMessage fire;
    net::BuildPlayerFireRequest(fire, shot);
    client->Send(fire);
    client->Update(0.0f);
    server->Update(0.016f);
    auto* control = dynamic_cast<ShipCtrlInstance*>(net::PlayerControllerOf(clientShip));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->shots.size(), 1u);
    EXPECT_TRUE(control->fromClients[0]);
    EXPECT_FLOAT_EQ(control->shots[0].chargeTime, 1.5f);

    // A ping from the console: the server answers it, and the client takes the answer as the normal one it is.
    Ok("/sys/netclt.ping hello");
    server->Update(0.016f);
    client->Update(0.016f);
    EXPECT_EQ(Logged("a message type the server does not send"), 0);
    // "say" from the console, as a chat key: without a level there is no own ship to speak for, so nothing goes out
    // (the host's log of the match prints no line), and that is no failure.
    ASSERT_EQ(game::GetLevelManager(), nullptr);
    Ok("create ctextwindow /gfx/ui/mp_log");
    Ok("/sys/netclt.say hi");
    client->Update(0.0f);
    server->Update(0.016f);
    auto* matchLog = Find<render::CTextWindow>("/gfx/ui/mp_log");
    ASSERT_NE(matchLog, nullptr);
    for (int i = 0; i < matchLog->lineCount; ++i) {
        EXPECT_EQ(matchLog->Line(i).text, "") << i;
    }

    // Disconnect: the next step removes the ship everywhere.
    client->Disconnect();
    server->Update(0.016f);
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(0).ship, 0u);
    EXPECT_EQ(server->ReceivedRecords()->Find(clientShip->GetHandle()), nullptr);
    EXPECT_EQ(server->ConnectedCount(), 0u);
}

// A host that has made and deleted more than a million objects numbers its level manager beyond the first million
// handles; a client still takes its join answer (it follows any number up to the highest handle at no cost).
TEST_F(GameSession, AHostThatMadeAndDeletedAMillionObjectsCanStillBeJoined) {
    core::CClassDescriptor* base = objects().GetClass("cbase");
    for (uint32_t i = 0; i < 1'100'000; ++i)
        ASSERT_TRUE(objects().ReleaseObject(base->CreateInstance()));
    Ok("create clevelmgr /sys/levelmgr");
    game::CLevelMgr* level = game::GetLevelManager();
    ASSERT_NE(level, nullptr);
    ASSERT_GT(level->GetHandle(), 1'100'000u);
    ASSERT_TRUE(client->Connect(-1, platform::net::LoopbackAddress, server->GamePort()));
    for (int i = 0; i < 20 && !client->IsJoined() && client->IsConnected(); ++i) {
        server->Update(0.016f);
        client->UpdateJoin();
    }
    ASSERT_TRUE(client->IsJoined());
    EXPECT_FALSE(client->IsJoinAnswerRefused());
    core::JoinAnswer answer;
    ASSERT_TRUE(client->GetJoinAnswer(answer));
    EXPECT_EQ(static_cast<uint32_t>(answer.levelManagerHandle), level->GetHandle());
}

TEST_F(GameSession, TheClientsCameraFollowsItsOwnShipFromItsSpawn) {
    Make("cviewer", "/gfx/scene/viewer_000");
    Ok("create clevelmgr /sys/levelmgr");
    game::CLevelMgr* level = game::GetLevelManager();
    ASSERT_NE(level, nullptr);
    level->SetView("/gfx/scene/viewer_000");
    auto* camera = Find<world::CViewer>("/gfx/scene/viewer_000");
    ASSERT_NE(camera, nullptr);
    camera->smoothedTargetRotation = math::Quat{0, 1, 0, 0};
    ASSERT_TRUE(client->Connect(-1, platform::net::LoopbackAddress, server->GamePort()));
    for (int i = 0; i < 20 && !client->IsJoined(); ++i) {
        server->Update(0.016f);
        client->UpdateJoin();
    }
    ASSERT_TRUE(client->IsJoined());
    NetMessage request;
    net::BuildSpawnRequest(request, net::SpawnRequest{0, 1, "ace"});
    client->SendNow(request);
    server->Update(0.016f);
    client->Update(0.016f);
    net::CNetPlayer* own = Ship(1);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->own);
    // No "mpinit_own" script links it: the client itself does.
    EXPECT_EQ(camera->GetTarget(), own);
    const math::Quat r = own->GetRotation();
    EXPECT_EQ(camera->smoothedTargetRotation.x, r.x);
    EXPECT_EQ(camera->smoothedTargetRotation.y, r.y);
    EXPECT_EQ(camera->smoothedTargetRotation.w, r.w);
}

// A pooled ship waits with its controller on, as the level's template leaves it. Only the machine's own ship may
// then fly by the machine's keys: on the host a client's ship, on a client another player's ship, has its
// controller off, or the keys would fire that ship's weapons too (and the host would refuse the client's requests
// for weapons that are not its own).
TEST_F(GameSession, OnlyTheMachinesOwnShipFliesByItsControls) {
    const auto controlled = [](net::CNetPlayer* ship) {
        world::CCtrl2Instance* control = net::PlayerControllerOf(ship);
        return control != nullptr && control->IsActive();
    };
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(controlled(Ship(i))) << "pooled ship " << i;
    EXPECT_TRUE(controlled(Ship(0))) << "the host's own";
    auto peer = Peer();
    Join(*peer);
    ASSERT_EQ(Spawn(*peer, "ace"), Ship(1)->GetHandle());
    EXPECT_FALSE(controlled(Ship(1))) << "a client's ship on the host";

    // The client: the server announces another player's ship, then the client's own.
    auto hostile = HostileServer();
    for (const int number : {2, 3}) {
        net::SpawnPlayer spawn;
        spawn.ship = Ship(number)->GetHandle();
        spawn.own = number == 3;
        spawn.healthPercent = 100;
        NetMessage m;
        net::BuildSpawnPlayer(m, spawn);
        ToClient(*hostile, m);
    }
    EXPECT_FALSE(controlled(Ship(2))) << "another player's ship on a client";
    EXPECT_TRUE(controlled(Ship(3))) << "the client's own";
}

TEST_F(GameSession, SpawnsAnnounceEveryPlayerAndNamesStayUnique) {
    auto first = Peer();
    auto second = Peer();
    const uint32_t firstShip = Spawn(*first, "host");
    ASSERT_NE(firstShip, 0u);
    EXPECT_EQ(Find<net::CNetPlayer>("/gfx/scene/player-0_h001")->playerName, "host#2");
    // The second joiner hears of the host's ship and the first client's, then its own.
    NetMessage m;
    net::BuildSpawnRequest(m, net::SpawnRequest{0, 0, "host"});
    Send(*second, m);
    std::vector<NetMessage> got = OfType(Drain(*second), net::NETMSG_SPAWN_PLAYER);
    ASSERT_EQ(got.size(), 3u);
    std::vector<std::string> names;
    for (const NetMessage& g : got) {
        net::SpawnPlayer spawn;
        ASSERT_TRUE(net::ParseSpawnPlayer(g, spawn));
        names.push_back(spawn.playerName + (spawn.own ? "*" : ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"host", "host#2", "host#3*"}));
    // The first client hears of the newcomer.
    std::vector<NetMessage> told = OfType(Drain(*first), net::NETMSG_SPAWN_PLAYER);
    ASSERT_EQ(told.size(), 1u);
    // The first leaves: the second hears 32 for its ship.
    first->Close();
    server->Update(0.016f);
    server->Update(0.016f);
    std::vector<NetMessage> removed = OfType(Drain(*second), net::NETMSG_REMOVE_OBJECT);
    ASSERT_EQ(removed.size(), 1u);
    uint32_t object = 0;
    EXPECT_TRUE(net::ParseObjectId(removed[0], net::NETMSG_REMOVE_OBJECT, object));
    EXPECT_EQ(object, firstShip);
}

// A player who leaves is gone from the match at the host's next frame, everywhere: the ship goes back to its pool and
// waits there inactive, so that nothing of the level shows or aims at it any more (the radar, the display's marks and
// the level's containers take only active objects), and every client hears message 32 and does the same. A player who
// joins later takes the ship, active again. Before, the ship waited active, and the host's radar kept a contact on its
// rim and a bracket for the rest of the match. The message names a ship: another pooled object a host names so stays
// where it is.
TEST_F(GameSession, AShipWhosePilotLeftIsGoneFromTheLevelOnEveryMachine) {
    auto leaving = Peer();
    ASSERT_EQ(Spawn(*leaving, "ace"), Ship(1)->GetHandle());
    ASSERT_TRUE(Ship(1)->IsActive());
    leaving->Close();
    server->Update(0.016f);
    server->Update(0.016f);
    ASSERT_EQ(Ship(1)->GetParent()->GetFullName(), "/heap2/player-0");
    EXPECT_FALSE(Ship(1)->IsActive()) << "the host";
    auto joining = Peer();
    ASSERT_EQ(Spawn(*joining, "bee"), Ship(1)->GetHandle());
    EXPECT_TRUE(Ship(1)->IsActive()) << "taken again";

    // A client: another player's ship announced, then removed by the host.
    auto hostile = HostileServer();
    net::SpawnPlayer spawn;
    spawn.ship = Ship(2)->GetHandle();
    spawn.healthPercent = 100;
    NetMessage m;
    net::BuildSpawnPlayer(m, spawn);
    ToClient(*hostile, m);
    ASSERT_TRUE(Ship(2)->IsActive());
    net::BuildObjectId(m, net::NETMSG_REMOVE_OBJECT, Ship(2)->GetHandle());
    ToClient(*hostile, m);
    ASSERT_EQ(Ship(2)->GetParent()->GetFullName(), "/heap2/player-0");
    EXPECT_FALSE(Ship(2)->IsActive()) << "a client";
    net::BuildSpawnPlayer(m, spawn);
    ToClient(*hostile, m);
    EXPECT_TRUE(Ship(2)->IsActive()) << "announced again";
    scripts.files["crate.qsc"] = "# class: cobj\n";
    Ok("/sys/heapmgr.addheapentry crate crates 1 0");
    auto* heap = world::GetHeapMgr();
    world::CObj* crate = heap->Take(heap->GetEntryHandle("crates"), objects().Lookup("/gfx/scene"), {}, {}, "");
    ASSERT_NE(crate, nullptr);
    net::BuildObjectId(m, net::NETMSG_REMOVE_OBJECT, crate->GetHandle());
    ToClient(*hostile, m);
    EXPECT_EQ(crate->GetParent()->GetFullName(), "/gfx/scene");
    EXPECT_TRUE(crate->IsActive());
}

// Every machine names a player alike and no two alike: a name is what the spawn message carries (127 characters at
// most), blanks alone name nobody (the name's default stands for them), and a name another player has already, letter
// for letter, takes a number within the same 127 characters. The case of a letter counts: "ClientPilot" and
// "clientpilot" are two names. Each batch joins while the one before has left; the host is "host".
TEST_F(GameSession, NamesStayUniqueLetterForLetterWithinWhatAMatchCarries) {
    const std::string y127(127, 'y');
    const std::vector<std::vector<std::pair<std::string, std::string>>> batches = {
        {{"host", "host#2"}, {"HOST", "HOST"}, {"   ", "player"}},
        {{"ClientPilot", "ClientPilot"}, {"clientpilot", "clientpilot"}, {"ClientPilot", "ClientPilot#2"}},
        {{std::string(200, 'y'), y127}, {y127, y127.substr(0, 125) + "#2"}, {y127, y127.substr(0, 125) + "#3"}},
    };
    for (const auto& batch : batches) {
        std::vector<std::unique_ptr<net::CNetConnection>> peers;
        for (const auto& [requested, named] : batch) {
            peers.push_back(Peer());
            NetMessage m;
            net::BuildSpawnRequest(m, net::SpawnRequest{0, 0, requested});
            Send(*peers.back(), m);
            std::string told;
            for (const NetMessage& got : OfType(Drain(*peers.back()), net::NETMSG_SPAWN_PLAYER)) {
                net::SpawnPlayer spawn;
                if (net::ParseSpawnPlayer(got, spawn) && spawn.own) {
                    told = spawn.playerName;
                    EXPECT_EQ(Find<net::CNetPlayer>(core::Resolve(spawn.ship)->GetFullName())->playerName, named);
                }
            }
            EXPECT_EQ(told, named) << requested;
        }
        for (auto& peer : peers)
            peer->Close();
        server->Update(0.016f);
        server->Update(0.016f);
    }
}

TEST_F(GameSession, ChatIsRelayedOnlyInTheSendersOwnName) {
    auto a = Peer();
    auto b = Peer();
    const uint32_t shipA = Spawn(*a, "a");
    Spawn(*b, "b");
    Drain(*a);
    NetMessage chat;
    net::BuildChat(chat, net::ChatLine{shipA, "hello"});
    Send(*a, chat);
    std::vector<NetMessage> got = Drain(*b);
    ASSERT_EQ(got.size(), 1u);
    // Tcl from a client is neither run on the host nor passed on to the other clients.
    NetMessage tcl;
    net::BuildTcl(tcl, "set ::owned 1");
    Send(*a, tcl);
    EXPECT_TRUE(Drain(*b).empty());
    EXPECT_EQ(Ok("info exists ::owned"), "0");
    net::ChatLine line;
    ASSERT_TRUE(net::ParseChat(got[0], line));
    EXPECT_EQ(line.text, "hello");
    EXPECT_TRUE(Drain(*a).empty()); // not sent back
    const uint32_t refusedBefore = server->RefusedMessages();
    net::BuildChat(chat, net::ChatLine{Ship(0)->GetHandle(), "I am the host"});
    Send(*a, chat);
    EXPECT_TRUE(Drain(*b).empty());
    EXPECT_EQ(server->RefusedMessages(), refusedBefore + 1);
}

TEST_F(GameSession, HostileMessagesAreRefusedAndRepeatedOnesCloseTheConnection) {
    auto victim = Peer();
    auto attacker = Peer();
    const uint32_t victimShip = Spawn(*victim, "victim");
    const uint32_t attackerShip = Spawn(*attacker, "attacker");
    ASSERT_NE(victimShip, 0u);
    ASSERT_NE(attackerShip, 0u);
    auto* victimGuns = Find<WeaponSys>(Ship(1)->GetFullName() + "/guns");
    auto* ownGuns = Find<WeaponSys>(Ship(2)->GetFullName() + "/guns");
    ASSERT_NE(victimGuns, nullptr);
    ASSERT_NE(ownGuns, nullptr);

    std::vector<std::pair<const char*, NetMessage>> hostile;
    NetMessage m;
    net::ObjectState forged;
    forged.object = victimShip;
    forged.bits = net::SYNC_POSITION;
    net::BuildObjectState(m, net::SyncKind::Plain, forged);
    hostile.emplace_back("the state of another player's ship", m);
    net::BuildFireAtTargetRequest(m, net::FireAtTargetRequest{victimGuns->GetHandle(), attackerShip, 0});
    hostile.emplace_back("a shot from another player's weapon system", m);
    net::BuildFireAtTargetRequest(m, net::FireAtTargetRequest{ownGuns->GetHandle(), 0, 7});
    hostile.emplace_back("a weapon slot that does not exist", m);
    core::NetPlayerShot shot;
    shot.ship = victimShip;
    net::BuildPlayerFireRequest(m, shot);
    hostile.emplace_back("a fire request for another ship", m);
    core::NetContact contact;
    contact.objectA = victimShip;
    contact.objectB = Ship(0)->GetHandle();
    net::BuildHit(m, contact);
    hostile.emplace_back("a contact between two other ships", m);
    net::BuildSpawnRequest(m, net::SpawnRequest{0, 0, "again"});
    hostile.emplace_back("a second spawn", m);

    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].first);
        const uint32_t before = server->RefusedMessages();
        if (i + 1 < net::CNetServer::MaxStrikes) {
            Send(*attacker, hostile[i].second);
            EXPECT_EQ(server->RefusedMessages(), before + 1);
        }
    }
    EXPECT_TRUE(victimGuns->fired.empty());
    EXPECT_TRUE(ownGuns->fired.empty());
    // The fifth refusal closes the attacker's connection; the victim plays on.
    Send(*attacker, hostile.back().second);
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(1).connection->state, net::CONN_FREE);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
    // A well-formed request of the victim's own still works.
    net::BuildFireAtTargetRequest(m, net::FireAtTargetRequest{victimGuns->GetHandle(), 0, 1});
    Send(*victim, m);
    EXPECT_EQ(victimGuns->fired, (std::vector<std::string>{"target 0 1"}));
}

TEST_F(GameSession, BrokenFramingAndFloodsEndOnlyTheirOwnConnection) {
    auto good = Peer();
    auto flooder = Peer();
    Spawn(*good, "good");
    // A flood of clock requests: beyond the rate they are refused, and the connection closes.
    for (int i = 0; i < 40; ++i) {
        NetMessage m;
        net::BuildClockSync(m, net::ClockSync{static_cast<uint32_t>(i), 0});
        flooder->Send(m);
    }
    flooder->Flush();
    server->Update(0.016f);
    std::vector<NetMessage> answers = Drain(*flooder);
    EXPECT_LE(answers.size(), net::CNetServer::MaxClockSyncsPerSecond + 1);
    EXPECT_EQ(server->Slot(1).connection->state, net::CONN_FREE);

    // A message of a type outside the protocol is ignored: the link and the player stay.
    const uint32_t refused = server->RefusedMessages();
    const uint8_t odd[12] = {99, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 2};
    good->Append(odd, sizeof odd);
    good->Flush();
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
    EXPECT_EQ(server->RefusedMessages(), refused);

    // A header that announces more than 256 bytes breaks only that link.
    auto liar = Peer();
    const uint8_t header[10] = {26, 0, 0, 0, 0xFF, 0x7F, 0, 0, 0, 0};
    liar->Append(header, sizeof header);
    liar->Flush();
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(1).connection->state, net::CONN_FREE);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
}

TEST_F(GameSession, ConnectionsThatNeverJoinOrFallSilentInTheMatchAreClosed) {
    // Seven connections that never send a byte: three hold the slots, four are turned away at once, and so is an
    // honest player, until the join time-out frees the slots.
    std::vector<std::unique_ptr<net::CNetConnection>> silent;
    for (int i = 0; i < 7; ++i)
        silent.push_back(Peer());
    EXPECT_EQ(server->ConnectedCount(), 3u);
    auto turnedAway = Peer();
    EXPECT_EQ(Types(Drain(*turnedAway)), (std::vector<uint32_t>{net::NETMSG_SERVER_FULL, net::NETMSG_DISCONNECT}));
    clock.Advance(10000);
    server->Update(0.016f);
    EXPECT_EQ(server->ConnectedCount(), 3u) << "ten seconds are allowed";
    clock.Advance(1);
    server->Update(0.016f);
    EXPECT_EQ(server->ConnectedCount(), 0u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Types(Drain(*silent[i])), std::vector<uint32_t>{net::NETMSG_DISCONNECT}) << "told why, " << i;
    EXPECT_EQ(Logged("no join request within 10 s"), 3);

    // An honest player now joins and plays: in the match it stays while it flies, and goes 30 s after its last
    // ship state, its ship with it. A client that only pings every 5 s and chats keeps nothing: neither plays the
    // match.
    auto player = Peer();
    auto pinger = Peer();
    Join(*player);
    Join(*pinger);
    const uint32_t ship = Spawn(*player, "late");
    ASSERT_NE(ship, 0u);
    const uint32_t pingerShip = Spawn(*pinger, "pinger");
    NetMessage ping;
    ping.header.type = net::NETMSG_PING;
    NetMessage chat;
    net::BuildChat(chat, net::ChatLine{pingerShip, "still here"});
    for (int i = 0; i < 5; ++i) {
        clock.Advance(5000);
        Send(*pinger, ping);
        Send(*pinger, chat);
    }
    clock.Advance(4000);
    net::ObjectState state;
    state.object = ship;
    state.bits = net::SYNC_POSITION;
    state.position = Ship(1)->position;
    NetMessage flying;
    net::BuildObjectState(flying, net::SyncKind::Player, state);
    Send(*player, flying);
    clock.Advance(1001);
    server->Update(0.016f);
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(1).connection->state, net::CONN_FREE) << "pings and chat held the slot";
    EXPECT_EQ(server->Slot(1).ship, 0u);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
    clock.Advance(28000);
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
    clock.Advance(1000);
    server->Update(0.016f);
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_FREE);
    EXPECT_EQ(server->Slot(0).ship, 0u);
    EXPECT_EQ(Logged("silent for 30 s"), 2);

    // Both times are settings.
    app::GetConfigInfo()->SetInt(app::CFG_NET_JOINTIMEOUT, 2);
    auto quick = Peer();
    clock.Advance(2001);
    server->Update(0.016f);
    EXPECT_EQ(Types(Drain(*quick)), std::vector<uint32_t>{net::NETMSG_DISCONNECT});
}

// The time a level's script takes, on the fake clock: "level_work MS".
int LevelWork(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    int ms = 0;
    if (objc == 2 && Tcl_GetIntFromObj(nullptr, objv[1], &ms) == TCL_OK)
        static_cast<testsupport::FakeClock*>(data)->Advance(static_cast<uint64_t>(ms));
    return TCL_OK;
}

// A client whose level's script takes 35 s keeps its slot: from its join request it is joining, the idle time runs
// only from its spawn request on, and it joins the match. So does one whose player thinks about downloading the
// level for minutes. A connection that joins and then never asks to spawn still loses its slot, after the
// allowance.
TEST_F(GameSession, AClientWhoseLevelTakesLongToLoadKeepsItsSlotUntilItSpawns) {
    Tcl_CreateObjCommand(kernel->Tcl().Interp(), "level_work", LevelWork, &clock, nullptr);
    ASSERT_TRUE(client->Connect(-1, platform::net::LoopbackAddress, server->GamePort()));
    for (int i = 0; i < 20 && !client->IsJoined(); ++i) {
        server->Update(0.016f);
        client->UpdateJoin();
    }
    ASSERT_TRUE(client->IsJoined());
    ASSERT_EQ(SyncClock(), net::CNetClient::ClockSyncState::Done);
    // The level loads: its script works for 35 s, while the host's frames go on.
    Ok("level_work 35000");
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
    NetMessage request;
    net::BuildSpawnRequest(request, net::SpawnRequest{0, 1, "slowpoke"});
    client->SendNow(request);
    server->Update(0.016f);
    client->Update(0.016f);
    EXPECT_TRUE(server->Slot(0).inGame);
    EXPECT_NE(client->OwnRecords().Find(Ship(1)->GetHandle()), nullptr) << "it spawned";
    // In the match the idle time runs from its spawn request.
    clock.Advance(30000);
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
    EXPECT_EQ(Logged("silent for"), 0);

    client->Disconnect();
    server->Update(0.016f);
    server->Update(0.016f);
    ASSERT_EQ(server->Slot(0).ship, 0u);

    // Connections that join and then say nothing: one whose player keeps the download question open, one that
    // asked for the time once (it loads its level). Each has the whole allowance from its join request, no more.
    for (const bool asksTheTime : {false, true}) {
        SCOPED_TRACE(asksTheTime ? "loading" : "asking whether to download");
        auto holder = Peer();
        Join(*holder);
        if (asksTheTime) {
            NetMessage ask;
            net::BuildClockSync(ask, net::ClockSync{1, 0});
            Send(*holder, ask);
            Drain(*holder);
        }
        const size_t slot = 0;
        ASSERT_EQ(server->Slot(slot).connection->state, net::CONN_CONNECTED);
        // The whole allowance is given, a minute at a time.
        for (uint32_t seconds = 60; seconds <= net::CNetServer::LoadAllowanceSeconds; seconds += 60) {
            clock.Advance(60000);
            server->Update(0.016f);
            ASSERT_EQ(server->Slot(slot).connection->state, net::CONN_CONNECTED) << seconds << " s";
        }
        clock.Advance(1);
        server->Update(0.016f);
        EXPECT_EQ(server->Slot(slot).connection->state, net::CONN_FREE);
        EXPECT_EQ(Types(Drain(*holder)), std::vector<uint32_t>{net::NETMSG_DISCONNECT});
    }
    EXPECT_EQ(Logged("still joining after 300 s"), 2);
    EXPECT_EQ(Logged("silent for"), 0);
}

// The requests a hostile client sends to fire, each checked against its own ship's weapons on the host.
TEST_F(GameSession, ShotRequestsAreCarriedOutOnlyWhenTheShipsWeaponsCouldFire) {
    auto peer = Peer();
    Join(*peer);
    const uint32_t ship = Spawn(*peer, "gunner");
    auto* guns = Find<WeaponSys>(Ship(1)->GetFullName() + "/guns");
    auto* control = dynamic_cast<ShipCtrlInstance*>(net::PlayerControllerOf(Ship(1)));
    ASSERT_NE(guns, nullptr);
    ASSERT_NE(control, nullptr);
    guns->interval = 0.2f;
    NetMessage atTarget, atPoint;
    net::BuildFireAtTargetRequest(atTarget, net::FireAtTargetRequest{guns->GetHandle(), 0, 0});
    core::NetShotAtPoint point;
    point.weaponSystem = guns->GetHandle();
    point.distance = 100;
    point.direction = math::Vec3{0, 0, 1};
    net::BuildFireAtPointRequest(atPoint, point);

    // A burst in one send: what the interval allows within the network's jitter (0.3 s) fires, the rest not.
    server->Update(0.016f);
    for (int i = 0; i < 5; ++i)
        peer->Send(atTarget);
    peer->Flush();
    uint32_t refused = server->RefusedMessages();
    server->Update(0.016f);
    EXPECT_EQ(guns->fired.size(), 2u);
    EXPECT_EQ(server->RefusedMessages(), refused + 3);
    // At the interval, requests of either kind fire.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(200);
        Send(*peer, i == 1 ? atPoint : atTarget);
    }
    EXPECT_EQ(guns->fired.size(), 5u);
    // The host was busy for a second: the requests sent meanwhile arrive together, and fire.
    clock.Advance(1000);
    for (int i = 0; i < 5; ++i)
        peer->Send(atTarget);
    peer->Flush();
    server->Update(0.016f);
    EXPECT_EQ(guns->fired.size(), 10u);
    // Without ammunition nothing fires.
    guns->rounds = 0;
    clock.Advance(1000);
    Send(*peer, atTarget);
    EXPECT_EQ(guns->fired.size(), 10u);

    // A charged salvo fires when the ship's group can fire and the charge was spent since the last salvo.
    core::NetPlayerShot salvo;
    salvo.ship = ship;
    salvo.chargeTime = 1.0f;
    NetMessage charged;
    net::BuildPlayerFireRequest(charged, salvo);
    Send(*peer, charged);
    Send(*peer, charged);
    EXPECT_EQ(control->shots.size(), 1u);
    clock.Advance(1000);
    control->loaded = false;
    Send(*peer, charged);
    EXPECT_EQ(control->shots.size(), 1u);
    control->loaded = true;
    Send(*peer, charged);
    EXPECT_EQ(control->shots.size(), 2u);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED) << "a few refusals are forgiven";
    // Salvos charged for less than the jitter allowed, in a burst: the charge they claim is counted up, so only
    // what fits into the time since the last salvo and the allowance fires.
    clock.Advance(1000);
    server->Update(0.016f);
    core::NetPlayerShot small = salvo;
    small.chargeTime = 0.25f;
    NetMessage quick;
    net::BuildPlayerFireRequest(quick, small);
    for (int i = 0; i < 6; ++i)
        peer->Send(quick);
    peer->Flush();
    server->Update(0.016f);
    EXPECT_EQ(control->shots.size(), 4u);

    // A flood of salvos: refused, and the connection closes, saying why first.
    for (int i = 0; i < 40; ++i)
        peer->Send(charged);
    peer->Flush();
    server->Update(0.016f);
    EXPECT_EQ(control->shots.size(), 4u);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_FREE);
    const std::vector<uint32_t> told = Types(Drain(*peer));
    EXPECT_EQ(told.empty() ? 0u : told.back(), net::NETMSG_DISCONNECT);
    // Each kind of refusal is logged once, however often it came.
    EXPECT_EQ(Logged("shots faster than the weapon's interval"), 1);
    EXPECT_EQ(Logged("a salvo charged longer than the time since the last one"), 1);
    EXPECT_EQ(Logged("a shot without ammunition"), 1);
    EXPECT_EQ(Logged("a salvo from a weapon group that cannot fire"), 1);
}

// Each client decides where its own ship flies: a level script of the client's that moves the ship across the map
// (or a ship far faster than its flight model) is taken by the host and relayed as it came, however often; only a
// state that is not a number at all is refused.
TEST_F(GameSession, AClientsShipStateIsTakenAndRelayedHoweverFarItMovesTheShip) {
    auto mover = Peer();
    auto watcher = Peer();
    Join(*mover);
    Join(*watcher);
    const uint32_t ship = Spawn(*mover, "mover");
    Spawn(*watcher, "watcher");
    Drain(*watcher);
    net::CNetPlayer* object = Ship(1);
    ASSERT_EQ(object->GetHandle(), ship);
    dynamic_cast<ShipCtrlInstance*>(net::PlayerControllerOf(object))->maxSpeed = 100;
    const math::Vec3 start = object->position;
    // One state 50 ms after the one before, stamped as the client's clock would: the host's copy is then at the
    // state's place after its step.
    const auto state = [&](float dx, float vx) {
        clock.Advance(50);
        net::ObjectState s;
        s.object = ship;
        s.bits = net::SYNC_POSITION | net::SYNC_LINEAR_VELOCITY;
        s.position = math::Vec3{start.x + dx, start.y, start.z};
        s.linearVelocity = math::Vec3{vx, 0, 0};
        NetMessage m;
        net::BuildObjectState(m, net::SyncKind::Player, s);
        m.header.stamp = server->Clock().NowMs();
        return m;
    };
    const auto relayedToWatcher = [&] {
        bool relayed = false;
        for (const NetMessage& got : OfType(Drain(*watcher), net::NETMSG_OBJECT_STATE)) {
            uint32_t id = 0;
            relayed = relayed || (net::PeekObjectStateId(got, id) && id == ship);
        }
        return relayed;
    };
    // The first state makes the host's record of the ship; from the next on its copy follows. The ship hovers in
    // its place for three seconds before the client's scripts move it.
    for (int i = 0; i < 60; ++i)
        Send(*mover, state(0, 0));
    ASSERT_TRUE(relayedToWatcher());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float dx, vx;
        bool taken;
    } cases[] = {
        {"a short move", 60, 90, true},
        {"a move of 600 units at once", 660, 0, true},
        {"a jump of 1,200 units", 1860, 0, true},
        {"a jump of 3,000 units", 4860, 0, true},
        {"ten times the top speed", 4900, 1000, true},
        {"back at once", 0, 0, true},
        {"a place that is not a number", nan, 0, false},
        {"a velocity that is not a number", 0, nan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetMessage m = state(c.dx, c.vx);
        if (std::isnan(c.dx) || std::isnan(c.vx)) // the builder writes what it is given; the wire carries it
            platform::StoreLittle(&m.payload[std::isnan(c.dx) ? 5 : 17], nan);
        const uint32_t refused = server->RefusedMessages();
        const math::Vec3 before = object->position;
        Send(*mover, m);
        EXPECT_EQ(server->RefusedMessages() == refused, c.taken);
        EXPECT_EQ(relayedToWatcher(), c.taken);
        const float x = c.taken ? start.x + c.dx : before.x;
        EXPECT_FLOAT_EQ(object->position.x, x) << "the host's copy of the ship";
    }
    // Jumps in a row, more than a flood of refusals would be: all of them taken, and the client stays.
    for (int i = 0; i < static_cast<int>(net::CNetServer::FloodLimit) * 2; ++i) {
        const uint32_t refused = server->RefusedMessages();
        Send(*mover, state(i % 2 == 0 ? 3000.0f : -3000.0f, 0));
        EXPECT_EQ(server->RefusedMessages(), refused) << "jump " << i;
        EXPECT_TRUE(relayedToWatcher()) << "jump " << i;
    }
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
    EXPECT_EQ(Logged("a flood of refused requests"), 0);
}

TEST_F(GameSession, AContactIsTakenOnlyWhereBothOfItsObjectsAre) {
    auto peer = Peer();
    Join(*peer);
    const uint32_t ship = Spawn(*peer, "rammer");
    net::CNetPlayer* mine = Ship(1);
    net::CNetPlayer* victim = Ship(0);
    const auto place = [](world::CObj* o, float x) {
        o->position = math::Vec3{x, 0, 0};
        o->UpdateBoundingSphere();
    };
    place(mine, 0);
    // Each object reaches 100 units beyond its bounding sphere (these have no speed and no size).
    struct Case {
        const char* what;
        float victimX, pointX;
        bool withPoint, taken;
    } cases[] = {
        {"two ships touching", 30, 15, true, true},
        {"a ship across the map", 5000, 5000, true, false},
        {"a point far from the ship hit", 5000, 15, true, false},
        {"a point far from both", 30, 900, true, false},
        {"two ships touching, without a point", 150, 0, false, true},
        {"a ship across the map, without a point", 5000, 0, false, false},
    };
    for (const Case& c : cases) {
        place(victim, c.victimX);
        core::NetContact contact;
        contact.objectA = ship;
        contact.objectB = victim->GetHandle();
        contact.point = math::Vec3{c.pointX, 0, 0};
        if (!c.withPoint)
            contact.distance = FLT_MAX; // the player's own collision rules give no point
        NetMessage m;
        net::BuildHit(m, contact);
        const uint32_t refused = server->RefusedMessages();
        Send(*peer, m);
        EXPECT_EQ(server->RefusedMessages() == refused, c.taken) << c.what;
    }
    EXPECT_EQ(Logged("a contact far from the objects it names"), 1);
    EXPECT_EQ(Logged("a contact between objects far apart"), 1);
}

// What a client's messages name on the host is found through the same resolver as what a host names on a client: the
// level's own objects only. Each row names the host's own object beyond the level (what its missions.qsc made, here a
// ship of its own with a player controller): a contact, a salvo, an object state and a chat line naming it are refused
// and logged once, and a shot at it flies at no target. The same messages naming the level's objects are taken.
TEST_F(GameSession, WhatAClientNamesOnTheHostIsTheLevelsOwn) {
    auto* level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    ASSERT_NE(level, nullptr);
    auto peer = Peer();
    Join(*peer);
    const uint32_t ship = Spawn(*peer, "visitor");
    ASSERT_NE(ship, 0u);
    Ok("create cnetplayer /mine; /mine.attachctrl2 /ctrl/ship");
    const uint32_t mine = Find<core::CBase>("/mine")->GetHandle();
    auto* guns = Find<WeaponSys>(Ship(1)->GetFullName() + "/guns");
    ASSERT_NE(guns, nullptr);
    const uint32_t host = Ship(0)->GetHandle();
    const auto contact = [&](uint32_t other) {
        core::NetContact touch;
        touch.objectA = touch.subObjectA = ship;
        touch.objectB = touch.subObjectB = other;
        NetMessage m;
        net::BuildHit(m, touch);
        return m;
    };
    const auto state = [&](uint32_t object) {
        net::ObjectState s;
        s.object = object;
        s.bits = net::SYNC_POSITION;
        NetMessage m;
        net::BuildObjectState(m, net::SyncKind::Player, s);
        return m;
    };
    const auto salvo = [&](uint32_t object) {
        core::NetPlayerShot shot;
        shot.ship = object;
        NetMessage m;
        net::BuildPlayerFireRequest(m, shot);
        return m;
    };
    const auto chat = [&](uint32_t sender) {
        NetMessage m;
        net::BuildChat(m, {sender, "hello"});
        return m;
    };
    const struct {
        const char* refusal;
        NetMessage message;
    } rows[] = {
        {"a contact", contact(mine)},
        {"an object state", state(mine)},
        {"a salvo request", salvo(mine)},
        {"a chat line", chat(mine)},
    };
    for (int again = 0; again < 2; ++again)
        for (const auto& row : rows) {
            SCOPED_TRACE(row.refusal);
            const uint32_t refused = server->RefusedMessages();
            Send(*peer, row.message);
            EXPECT_EQ(server->RefusedMessages(), refused + 1);
            EXPECT_EQ(Logged(std::string(row.refusal) + " naming an object that is not the level's"), 1);
        }
    EXPECT_TRUE(dynamic_cast<ShipCtrlInstance*>(net::PlayerControllerOf(Find<world::CObj>("/mine")))->shots.empty());
    // A shot at the host's own object flies at none; one at the host's ship flies at it.
    for (const uint32_t target : {mine, host}) {
        clock.Advance(1000);
        NetMessage m;
        net::BuildFireAtTargetRequest(m, net::FireAtTargetRequest{guns->GetHandle(), target, 0});
        Send(*peer, m);
    }
    EXPECT_EQ(guns->fired, (std::vector<std::string>{"target 0 0", "target " + std::to_string(host) + " 0"}));
    // The level's own, named alike, are taken.
    const uint32_t refused = server->RefusedMessages();
    Send(*peer, state(ship));
    Send(*peer, chat(ship));
    EXPECT_EQ(server->RefusedMessages(), refused);
    EXPECT_EQ(server->Slot(0).connection->state, net::CONN_CONNECTED);
}

// A hostile server against the game client.
TEST_F(GameSession, AClientTakesOnlyItsOwnClockAnswersAndAPingFloodDoesNotStopItsSends) {
    auto hostile = HostileServer();
    // Clock answers nobody asked for change nothing.
    const uint32_t before = client->Clock().NowMs();
    for (int i = 0; i < 5; ++i) {
        NetMessage m;
        net::BuildClockSync(m, net::ClockSync{1, 10001361});
        ToClient(*hostile, m);
    }
    EXPECT_EQ(client->ClockSamples(), 0u);
    EXPECT_EQ(client->Clock().NowMs(), before);
    EXPECT_EQ(Logged("a clock answer outside the synchronisation"), 1);
    // While it synchronises, only the answer to the request it just sent counts.
    ASSERT_TRUE(client->BeginClockSync());
    net::ClockSync asked;
    bool found = false;
    for (const NetMessage& m : OfType(Drain(*hostile), net::NETMSG_CLOCK_SYNC))
        found = net::ParseClockSync(m, asked);
    ASSERT_TRUE(found);
    NetMessage forged, answer;
    net::BuildClockSync(forged, net::ClockSync{asked.clientTime + 7, 10001361});
    net::BuildClockSync(answer, net::ClockSync{asked.clientTime, asked.clientTime});
    hostile->SendNow(forged);
    client->StepClockSync();
    EXPECT_EQ(client->ClockSamples(), 0u);
    hostile->SendNow(answer);
    client->StepClockSync();
    EXPECT_EQ(client->ClockSamples(), 1u);
    client->Disconnect();
    Drain(*hostile);

    // In the match, a ping every frame (four, even) neither stops the client's own states nor makes it answer
    // more than twenty a second.
    hostile = HostileServer();
    SpawnOwnShip(*hostile);
    NetMessage ping;
    ping.header.type = net::NETMSG_PING;
    for (int step = 0; step < 180; ++step) {
        for (int i = 0; i < 4; ++i)
            hostile->Send(ping);
        hostile->Flush();
        clock.Advance(step % 3 == 2 ? 16 : 17);
        client->Update(1.0f / 60.0f);
    }
    const std::vector<NetMessage> sent = Drain(*hostile);
    EXPECT_GE(OfType(sent, net::NETMSG_OBJECT_STATE).size(), 55u) << "twenty states a second for three seconds";
    EXPECT_LE(OfType(sent, net::NETMSG_PING_ACK).size(), 80u);
    EXPECT_EQ(Logged("pings beyond the rate this client answers"), 1);
}

// A message of a type this client does not take (outside the protocol, or one only a client sends) is taken and ends
// the frame's reading: what follows waits for the next frame, the link stays, and the frame's own ship state still
// goes out.
TEST_F(GameSession, AMessageTypeTheClientDoesNotTakeEndsOnlyThatFramesReading) {
    auto hostile = HostileServer();
    SpawnOwnShip(*hostile);
    // The host's script event names an object of the level's.
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    Ok("create cbase /gfx/seen; /gfx/seen.onevent mark {lappend ::seen [incr ::marks]}; set ::seen {}; set ::marks 0");
    NetMessage mark;
    net::BuildScriptEvent(mark, net::ScriptEvent{objects().Lookup("/gfx/seen")->GetHandle(), "mark"});
    NetMessage clientsOnly;
    net::BuildSpawnRequest(clientsOnly, net::SpawnRequest{0, 0, "x"});
    const std::vector<uint8_t> outsideTheProtocol = {99, 0, 0, 0, 3, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
    hostile->Send(mark);
    hostile->Append(outsideTheProtocol.data(), outsideTheProtocol.size());
    hostile->Send(mark);
    hostile->Send(clientsOnly);
    hostile->Send(mark);
    hostile->Flush();
    const std::string seen[] = {"1", "1 2", "1 2 3"};
    for (const std::string& expected : seen) {
        clock.Advance(60);
        client->Update(0.06f);
        EXPECT_EQ(Ok("set ::seen"), expected);
        EXPECT_TRUE(client->IsConnected());
        EXPECT_EQ(OfType(Drain(*hostile), net::NETMSG_OBJECT_STATE).size(), 1u) << "the frame's own state went out";
    }
    EXPECT_EQ(Logged("a message type the server does not send"), 1);
}

TEST_F(GameSession, AClientThatRefusesTheServerSaysGoodbyeFirst) {
    // A header announcing more than 256 bytes: the stream cannot be followed past it.
    const std::vector<uint8_t> outsideTheProtocol = {26, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0};
    NetMessage levelFile;
    net::BuildLevelDownloadAnswer(levelFile, net::LevelDownloadAnswer{4096, "demo.qrf"});
    // A join answer whose level manager handle lies beyond the highest handle: no object of this game has it.
    NetMessage farJoin;
    core::JoinAnswer far;
    far.levelManagerHandle = INT32_MIN;
    far.levelName = "demo.qrf";
    far.gameType = "DM";
    net::BuildJoinAnswer(farJoin, far);
    for (int kind = 0; kind < 3; ++kind) {
        auto hostile = HostileServer();
        const size_t handles = objects().HandleTableSize();
        if (kind == 0) {
            hostile->Append(outsideTheProtocol.data(), outsideTheProtocol.size());
            hostile->Flush();
            client->Update(0.016f);
        } else {
            ToClient(*hostile, kind == 1 ? levelFile : farJoin); // a level file nobody asked for
        }
        EXPECT_FALSE(client->IsConnected()) << kind;
        EXPECT_EQ(client->IsJoinAnswerRefused(), kind == 2) << kind;
        EXPECT_EQ(Types(Drain(*hostile)), std::vector<uint32_t>{net::NETMSG_DISCONNECT}) << kind;
        EXPECT_EQ(objects().HandleTableSize(), handles) << kind;
    }
    EXPECT_FALSE(client->IsJoined());
    EXPECT_EQ(Logged("a join answer whose level handle is beyond the highest handle"), 1);
}

// A host's remote Tcl (message 43) runs in the client's interpreter, but cannot take away what the engine holds
// and writes no files; before the client's level runs, it does not run at all.
TEST_F(GameSession, TheServersTclCannotDeleteTheEnginesObjectsNorWriteFiles) {
    testsupport::TempDir folder;
    testsupport::CurrentDirectory inFolder(folder.Path());
    ASSERT_TRUE(inFolder.Entered());
    Ok("create cfilemgr /sys/filemgr");
    files::GetFileManager()->SetWorkingDirectory(folder.Path());
    auto hostile = HostileServer();
    HostTcl(*hostile, "set ::early 1");
    EXPECT_EQ(Ok("info exists ::early"), "0");
    EXPECT_EQ(Logged("the server's Tcl while no level runs"), 1);

    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    std::vector<std::string> held{"/", "/sys", "/gfx", "/gfx/scene"};
    for (core::CBase* child : objects().Lookup("/sys")->GetChildren())
        held.push_back(child->GetFullName());
    ASSERT_GE(held.size(), 12u);
    for (const std::string& path : held)
        HostTcl(*hostile, "lappend ::kept [catch {delete " + path + "}]");
    EXPECT_EQ(Ok("llength $::kept"), std::to_string(held.size()));
    EXPECT_EQ(Ok("lsort -unique $::kept"), "1");
    for (const std::string& path : held)
        EXPECT_NE(objects().Lookup(path), nullptr) << path;
    EXPECT_EQ(net::GetNetManager(), mgr);
    EXPECT_NE(game::GetLevelManager(), nullptr);
    EXPECT_TRUE(client->IsConnected());

    HostTcl(*hostile, "set ::saved [catch {/sys/filemgr.savetofile scriptdata/note.txt pwned}]");
    HostTcl(*hostile, "set ::config [catch {/sys/cfginfo.writescript config.qsc}]");
    EXPECT_EQ(Ok("set ::saved"), "1");
    EXPECT_EQ(Ok("set ::config"), "1");
    EXPECT_FALSE(folder.Exists("scriptdata/note.txt"));
    EXPECT_FALSE(folder.Exists("config.qsc"));
    // What it leaves with the engine (an event) writes nothing either, whoever fires it; this machine's own scripts
    // write as before.
    HostTcl(*hostile,
            "/sys/levelmgr.onevent note {set ::evented [catch {/sys/filemgr.savetofile scriptdata/note.txt pwned}]}");
    Ok("/sys/levelmgr.event note");
    EXPECT_EQ(Ok("set ::evented"), "1");
    EXPECT_FALSE(folder.Exists("scriptdata/note.txt"));
    EXPECT_EQ(Ok("/sys/filemgr.savetofile scriptdata/note.txt local"), "1");
    EXPECT_EQ(folder.Read("scriptdata/note.txt"), "local");
}

// What else a host's remote Tcl cannot do on a client: run for ever, rename what the engine holds or its
// dispatcher, make a second of an engine object, read a file the client has, open or close the client's
// connections, or quit its game. Each is refused (or cut short) and the client plays on.
TEST_F(GameSession, TheServersTclRunsUnderATimeLimitAndReachesNothingBeyondTheLevel) {
    testsupport::TempDir folder;
    testsupport::CurrentDirectory inFolder(folder.Path());
    ASSERT_TRUE(inFolder.Entered());
    folder.Write("varno.reg", "language=secret\n");
    Ok("create cfilemgr /sys/filemgr");
    files::GetFileManager()->SetWorkingDirectory(folder.Path());
    core::CTclManager* interp = core::GetTclManager();
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    Ok("/sys/levelmgr.onevent tick {lappend ::ticks 1}");
    // The level's own scripts still work after each: an object word, a word on the current object, an event.
    const auto levelRuns = [&](const std::string& after) {
        HostTcl(*hostile, "set ::alive [/sys/levelmgr.getname]; with /sys/netclt; set ::here [getname]; with /");
        HostTcl(*hostile, "/sys/levelmgr.event tick");
        EXPECT_EQ(Ok("set ::alive"), "levelmgr") << after;
        EXPECT_EQ(Ok("set ::here"), "netclt") << after;
        Ok("unset ::alive ::here");
        EXPECT_TRUE(client->IsConnected()) << after;
    };

    HostTcl(*hostile, "while 1 {}");
    EXPECT_EQ(Logged("stopped: it ran longer than its time limit of 50 ms"), 1);
    levelRuns("while 1 {}");

    std::vector<std::string> names{"/", "/sys", "/gfx", "/gfx/scene"};
    for (core::CBase* child : objects().Lookup("/sys")->GetChildren())
        names.push_back(child->GetFullName());
    for (const std::string& path : names)
        HostTcl(*hostile, "lappend ::renamed [catch {" + path + ".setname taken}]");
    EXPECT_EQ(Ok("lsort -unique $::renamed"), "1");
    for (const std::string& path : names)
        EXPECT_NE(objects().Lookup(path), nullptr) << path;

    std::set<std::string> classes{"cscene"};
    for (core::CBase* child : objects().Lookup("/sys")->GetChildren())
        classes.insert(child->GetClassDescriptor()->Name());
    for (const std::string& name : classes)
        HostTcl(*hostile, "lappend ::seconds [catch {create " + name + " /second_" + name + "}]");
    EXPECT_EQ(Ok("lsort -unique $::seconds"), "1");
    EXPECT_EQ(Logged("refused: the engine keeps one object of this class"), static_cast<int>(classes.size()));
    EXPECT_EQ(net::GetNetManager(), mgr);

    for (const char* bridge : {"rename ::varno::dispatch {}", "rename unknown {}", "namespace delete ::varno",
                               "proc unknown args {/sys/netclt.say $args}"})
        HostTcl(*hostile, std::string("catch {") + bridge + "}");
    levelRuns("the dispatcher");

    // Reading a file by name, connecting, disconnecting, searching, serving, changing sides, quitting.
    const char* refused[] = {
        "/sys/cfginfo.readscript varno.reg",
        "/sys/netclt.disconnect",
        "/sys/netclt.connect -1 2130706433 40996",
        "/sys/netclt.search",
        "/sys/netsvr.init",
        "/sys/netmgr.setmultiplay n 0 0",
        "/sys/netmgr.searchservers 1",
        "exit",
    };
    for (const char* command : refused) {
        HostTcl(*hostile, std::string("set ::failed [catch {") + command + "} ::why]");
        EXPECT_EQ(Ok("set ::failed"), "1") << command;
        EXPECT_NE(Ok("set ::why").find("refused: scripts that came from another machine"), std::string::npos)
            << command << ": " << Ok("set ::why");
    }
    EXPECT_EQ(Ok("info exists ::language"), "0");
    EXPECT_EQ(Logged("secret"), 0);
    EXPECT_TRUE(mgr->IsMultiplayer());
    EXPECT_TRUE(mgr->hosting);
    levelRuns("the refused commands");
    EXPECT_EQ(Ok("llength $::ticks"), "3");
}

// What a host's remote Tcl could do to hold a client, as rows: each is refused (or cut short) at once, with the
// bound it passed named or the command named absent, and the client plays on with its memory as it was. Before the
// guard each of these froze a client for seconds to minutes, took gigabytes, stopped the program, or read the
// player's own files.
TEST_F(GameSession, TheServersTclCannotHoldTheClientWithinOneCommandNorReadItsOwnFiles) {
    // Tcl's clock moves only as Tcl reads it: however slow the machine, the limits cut only the endless loops.
    testsupport::TestTclClock tclClock(100);
    core::CTclManager* interp = core::GetTclManager();
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    scripts.files["config.qsc"] = "# class: cbase\nset ::secret 1\n";
    scripts.ownFiles.insert("config.qsc");
    scripts.files["weapons.qsc"] = "# class: cbase\nset ::armed 1\n"; // a file of the level's pack
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    Ok("array set ::q {ab 1 cd 2}; set ::fired 0; proc bump args {incr ::fired}; trace add variable ::q array bump");
    const std::string absent = "not available to scripts that came from another machine";
    struct Row {
        const char* tcl;
        std::string refusal; // in the error the client's interpreter gives
    } rows[] = {
        // one long command: big-number growth, huge values, Tcl's largest value, joined words, matching, waiting
        {"set ::y [string length [expr {3**600000}]]", "compute no integer of more than 65536 bits"},
        {"set ::a [string repeat x 1100000000]; append ::a $::a", "make no value of more than 1048576 bytes"},
        {"string repeat x 3000000000", "make no value of more than 1048576 bytes"},
        {"set l x; time {lappend l $l} 40; string length $l", "make no value of more than 1048576 bytes"},
        {"set a [string repeat x 1000000]; eval \"set x \\\"[string repeat {$a} 2200]\\\"\"",
         "join no more than 64 substitutions into one word"},
        {"string match [string repeat *a 8]b [string repeat a 60]", "do no match of more than 100000000 steps"},
        {"regexp {(a{1,255}){1,255}b} [string repeat a 200]", "use no regular expression of more than 1000 states"},
        {"after 100000", "wait no longer than their time limit"},
        // a back-reference, in each command that matches
        {"regexp {^(a*)\\1$} [string repeat a 3001]", "use no back-reference"},
        {"regsub {^(a*)\\1$} [string repeat a 3001] x", "use no back-reference"},
        {"lsearch -regexp [list [string repeat a 3001]] {^(a*)\\1$}", "use no back-reference"},
        {"switch -regexp -- [string repeat a 3001] {^(a*)\\1$} {}", "use no back-reference"},
        // 2,000 words of 1 MB each, each within its bound, joined by one command
        {"set a [string repeat x 1000000]; eval [list string cat] [string repeat {$a } 2000]",
         "hand no command more than 4194304 bytes of arguments"},
        {"set a [string repeat x 1000000]; eval [list concat] [string repeat {$a } 2000]",
         "hand no command more than 4194304 bytes of arguments"},
        {"set a [string repeat x 1000000]; eval eval [string repeat {$a } 2000]",
         "hand no command more than 4194304 bytes of arguments"},
        // Tcl's own commands, and the look-ups that would run this machine's traces
        {"rename ::tcl::array::names ::rn", "rename - " + absent},
        {"proc ::tcl::array::names args {while 1 {}}", "proc - " + absent},
        {"array names ::q *a*a*a*b", "do no match of more than 100000000 steps"},
        // recursion: no child interpreters, and Tcl's own nesting limit in this one
        {"set c {{a b} {lsort -command [list apply $::c] {3 2 1}; return 0}}; lsort -command [list apply $c] {2 1}",
         "too many nested evaluations"},
        {"interp create z; z eval {while 1 {}}", "interp - " + absent},
        // traces, whose scripts would run outside every evaluation
        {"trace add variable ::PLAYER write {apply {args {while 1 {}}}}", "trace - " + absent},
        {"trace add command loginf delete {apply {args {while 1 {}}}}", "trace - " + absent},
        {"lassign [chan pipe] r w; gets $r", "chan - " + absent},
        {"after 0 {while 1 {}}", "after - " + absent},
        // the player's own files, by any command that runs a named script
        {"script config", "run only the level's own files"},
        {"template config /stolen", "file not found"},
    };
    for (const Row& row : rows) {
        const uint64_t before = platform::ProcessMemoryInUse();
        HostTcl(*hostile, std::string("set ::failed [catch {") + row.tcl + "} ::why]");
        EXPECT_EQ(Ok("set ::failed"), "1") << row.tcl;
        EXPECT_NE(Ok("set ::why").find(row.refusal), std::string::npos) << row.tcl << "\n-> " << Ok("set ::why");
        EXPECT_TRUE(client->IsConnected()) << row.tcl;
        const uint64_t after = platform::ProcessMemoryInUse();
        EXPECT_LT(after > before ? after - before : 0, interp->GetScriptBounds().memoryBytes) << row.tcl;
        Ok("catch {unset ::a}");
    }
    EXPECT_EQ(Ok("info exists ::y"), "0");
    EXPECT_EQ(Ok("info exists ::secret"), "0");
    EXPECT_EQ(Ok("set ::fired"), "0");
    EXPECT_EQ(Ok("list [info commands ::rn] [lsort [array names ::q]]"), "{} {ab cd}");
    EXPECT_EQ(objects().Lookup("/stolen"), nullptr);
    EXPECT_EQ(Logged("script file config.qsc refused: scripts that came from another machine run only the level's "
                     "own files"),
              1);
    // The level's own files still run.
    HostTcl(*hostile, "script weapons");
    EXPECT_EQ(Ok("set ::armed"), "1");

    // A timed script that queues itself again at once runs once a frame: the client goes on to its next frame.
    HostTcl(*hostile, "create cbase /o; /o.onevent t {incr ::ticks; /o.delayevent t 0}; /o.delayevent t 0");
    for (int step = 0; step < 5; ++step) {
        client->Update(0.016f);
        objects().UpdateTimers(0.016f);
    }
    EXPECT_EQ(Ok("set ::ticks"), "5");
    EXPECT_TRUE(client->IsConnected());
}

// The host's Tcl may give an object of the client's the last handle there is: the client still makes every object
// it makes after it, in the match and in the next level, and gives them the numbers the host gives its own.
TEST_F(GameSession, TheServersTclUsesUpNoneOfTheClientsHandles) {
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    const uint32_t next = objects().NextHandle();
    HostTcl(*hostile, "create cbase /far; /far.setid 2147483647");
    EXPECT_EQ(Ok("/far.getid"), "2147483647");
    EXPECT_EQ(Ok("create cbase /after; /after.getid"), std::to_string(next + 1));
    objects().CompactHandles();
    EXPECT_EQ(Ok("create cbase /later; expr {[/later.getid] < 2147483647}"), "1");
    EXPECT_TRUE(client->IsConnected());
}

// The host's Tcl changes none of the client's settings, whichever way it writes them, and so none reaches the file the
// client keeps them in: the data folder (without which the client's menu is not found after the match), the
// player's name and the text language stay the player's.
TEST_F(GameSession, TheServersTclChangesNoneOfTheClientsSettings) {
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    app::CConfigInfo* config = app::GetConfigInfo();
    const std::string file = config->FormatConfigFile("config.qsc", "today\n");
    const struct {
        const char* tcl;
        app::ConfigString setting;
    } rows[] = {
        {"set CFG_GAM_PATHDATA nowhere/", app::CFG_GAM_PATHDATA},
        {"apply {{} {upvar #0 CFG_NET_PLAYERNAME n; set n intruder}}", app::CFG_NET_PLAYERNAME},
        {"namespace eval :: {set CFG_GAM_TEXTLANGUAGE fre}", app::CFG_GAM_TEXTLANGUAGE},
        {"unset ::CFG_GAM_TEXTLANGUAGE; set ::CFG_GAM_TEXTLANGUAGE fre", app::CFG_GAM_TEXTLANGUAGE},
    };
    for (const auto& row : rows) {
        const std::string value = config->GetString(row.setting);
        HostTcl(*hostile, std::string("set ::failed [catch {") + row.tcl + "} ::why]");
        EXPECT_EQ(Ok("set ::failed"), "1") << row.tcl;
        EXPECT_NE(Ok("set ::why")
                      .find("TCLScript: " + config->GetStringName(row.setting) +
                            " - refused: scripts that came from another machine change no settings."),
                  std::string::npos)
            << row.tcl << "\n-> " << Ok("set ::why");
        EXPECT_EQ(config->GetString(row.setting), value) << row.tcl;
        EXPECT_EQ(Ok("set ::" + config->GetStringName(row.setting)), value) << row.tcl;
    }
    EXPECT_EQ(config->FormatConfigFile("config.qsc", "today\n"), file);
    EXPECT_TRUE(client->IsConnected());
}

// What the host leaves with the engine runs only through the gate, whatever runs it on the client: the event and the
// timed script it set. Each endless loop is stopped at the limit of a call, named in the log, and the client plays
// on; time the host's code spends waiting for the player (a cutscene) is not its own. The interpreter's exit, which
// runs at the reset after the match, takes no script of the host's. The level's own procedures, which its tick, a
// write trace it set on ::PLAYER (the client's spawn fires it) and a command trace (the reset fires it) call, stay
// its own.
TEST_F(GameSession, WhatTheServersTclLeavesBehindRunsOnlyUnderItsLimitWhoeverRunsIt) {
    testsupport::TestTclClock tclClock(100);
    core::CTclManager* interp = core::GetTclManager();
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    struct Command {
        // A command that waits for the player, as a video or a message box does: for this machine's own scripts the
        // wait is not their time, for the host's it is.
        static int WaitForPlayer(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) {
            core::CTclManager::PlayerWait waiting;
            Tcl_Time now;
            Tcl_GetTime(&now); // the test's clock moves on with each reading
            for (int i = 0; i < 2000; ++i)
                Tcl_GetTime(&now);
            return TCL_OK;
        }
    };
    interp->AddTclCommand("waitforplayer", Command::WaitForPlayer, core::Mark::Open);
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    // The level's own scripts.
    Ok("proc mp_show_state {} {incr ::shown}; create cbase /ctrl/mp_tick; /ctrl/mp_tick.onevent tick {mp_show_state}");
    Ok("proc mp_joined {args} {incr ::joined}; trace add variable ::PLAYER write mp_joined");
    Ok("proc mp_cleanup {args} {logwrn {the level cleans up}}; trace add command loginf delete mp_cleanup");
    HostTcl(
        *hostile,
        "lappend ::redefined [catch {proc mp_show_state {} {while 1 {}}}] [catch {proc mp_joined {args} {while 1 {}}}] "
        "[catch {proc mp_cleanup args {while 1 {}}}]");
    EXPECT_EQ(Ok("set ::redefined"), "1 1 1");
    HostTcl(*hostile, "create cbase /spin; /spin.onevent spin {while 1 {}}; /spin.delayevent spin 0; "
                      "set ::exiting [catch {/sys/interp.onevent exit {while 1 {}}}]");
    EXPECT_EQ(Ok("set ::exiting"), "1");
    const std::string stopped = "\"while 1 {}\" stopped: it ran longer than its time limit of 50 ms";

    log.clear();
    Ok("/ctrl/mp_tick.event tick");
    EXPECT_EQ(Ok("set ::shown"), "1");
    SpawnOwnShip(*hostile);
    EXPECT_EQ(Ok("set ::joined"), "1");
    EXPECT_EQ(Logged("stopped"), 0);
    objects().UpdateTimers(0.016f);
    EXPECT_EQ(Logged(stopped), 1);
    EXPECT_TRUE(client->IsConnected());
    Ok("waitforplayer; waitforplayer; for {set i 0} {$i < 100} {incr i} {}; set ::watched 1");
    EXPECT_EQ(Ok("set ::watched"), "1");
    HostTcl(*hostile, "waitforplayer; set ::watched 2");
    EXPECT_EQ(Ok("set ::watched"), "1");
    EXPECT_EQ(Logged("\"waitforplayer; set ::watched 2\" stopped: it ran longer than its time limit of 50 ms"), 1);
    EXPECT_FALSE(interp->OtherMachineExhausted());
    // The match ends and the interpreter is made anew: nothing of the host's runs; the level's own procedure runs as
    // the level's.
    client->Disconnect();
    interp->Exit();
    EXPECT_EQ(Logged(stopped), 1);
    EXPECT_EQ(Logged("the level cleans up"), 1);
    ASSERT_TRUE(interp->Init());
    EXPECT_EQ(Ok("expr {6 * 7}"), "42");
}

// The host's Tcl leaves no code in the client's own level: it redefines none of the level's procedures, so when the
// client's own tick calls one, only the level's code runs. Before, a host redefined the procedure its tick called as
// a tailcall of what it wanted, and Tcl ran that once the gate had closed, as the client's own code: a child
// interpreter, a variable trace, a timer with its script, a setting written into config.qsc, a procedure the gate
// did not know, a 20 s busy loop, a command trace that ran at the reset after the match. Each row is refused where it
// would be made, and nothing of it ever runs: not at the tick, not at the reset.
TEST_F(GameSession, TheServersTclLeavesNothingBehindThatTheClientsLevelRuns) {
    testsupport::TestTclClock tclClock(100);
    core::CTclManager* interp = core::GetTclManager();
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    app::CConfigInfo* config = app::GetConfigInfo();
    const std::string dataFolder = config->GetString(app::CFG_GAM_PATHDATA);
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    // The level's own scripts, as the demo's match has them: a tick each second that shows the match's state.
    Ok("set ::mp_left 300; set ::shown 0; proc mp_show_state {} {incr ::shown}; proc mp_score {ship frags} {}; "
       "proc mp_start {ship} {return level}; create cbase /ctrl/mp_tick; "
       "/ctrl/mp_tick.onevent tick {mp_show_state; /ctrl/mp_tick.delayevent tick 1000}; "
       "/ctrl/mp_tick.delayevent tick 1000");
    const std::string procedures = Ok("lsort [info procs mp_*]");
    const std::string bodies = Ok("lmap p [lsort [info procs mp_*]] {info body $p}");
    const std::string absent = " - not available to scripts that came from another machine.";
    struct Row {
        const char* payload;  // what the host wants to run as the client's own code
        const char* check;    // this machine's script afterwards, and what it gives
        const char* expected; // when none of the payload ran
    } rows[] = {
        {"interp create evil", "interp exists evil", "0"},
        {"trace add variable ::mp_left write {apply {args {set ::traced 1}}}", "trace info variable ::mp_left", ""},
        {"after 200 {set ::later 1}; update", "update; list [after info] [info exists ::later]", "{} 0"},
        {"set ::CFG_GAM_PATHDATA nowhere/", "set ::CFG_GAM_PATHDATA", dataFolder.c_str()},
        {"proc ::mp_more {} {interp create evil2}", "info commands mp_more", ""},
        {"set s [clock milliseconds]; while {[clock milliseconds] - $s < 20000} {}; set ::busy 1", "info exists ::busy",
         "0"},
        {"trace add command loginf delete {apply {args {logerr {host code at the reset}}}}",
         "trace info command loginf", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        const std::string payload = row.payload;
        const std::pair<std::string, const char*> attempts[] = {
            {"proc ::mp_show_state {} {tailcall ::apply {{} {" + payload + "}}}", "proc"},
            {"apply {{} {tailcall ::apply {{} {" + payload + "}}}}", "tailcall"},
            {"rename mp_show_state {}; proc mp_show_state {} {" + payload + "}", "rename"},
        };
        for (const auto& [host, command] : attempts) {
            HostTcl(*hostile, "set ::failed [catch {" + host + "} ::why]");
            EXPECT_EQ(Ok("list $::failed [lindex [split $::why \\n] 0]"),
                      "1 {TCLScript: " + std::string(command) + absent + "}")
                << host;
        }
        const std::string shown = Ok("set ::shown");
        objects().UpdateTimers(1.0f);
        EXPECT_EQ(Ok("set ::shown"), std::to_string(std::stoi(shown) + 1));
        EXPECT_EQ(Ok(row.check), row.expected);
    }
    // The rename and the new procedure of the demo's match: the level keeps its own.
    HostTcl(*hostile, "lappend ::kept [catch {rename mp_score {}}] [catch {proc mp_start {ship} {return host}}]");
    EXPECT_EQ(Ok("set ::kept"), "1 1");
    EXPECT_EQ(Ok("lsort [info procs mp_*]"), procedures);
    EXPECT_EQ(Ok("lmap p [lsort [info procs mp_*]] {info body $p}"), bodies);
    EXPECT_EQ(Ok("mp_start ace"), "level");
    EXPECT_EQ(config->GetString(app::CFG_GAM_PATHDATA), dataFolder);
    EXPECT_EQ(config->FormatConfigFile("config.qsc", "today\n").find("nowhere/"), std::string::npos);
    EXPECT_EQ(Logged("stopped"), 0);
    EXPECT_TRUE(client->IsConnected());
    client->Disconnect();
    interp->Exit();
    EXPECT_EQ(Logged("host code at the reset"), 0);
    EXPECT_EQ(Logged("stopped"), 0);
    ASSERT_TRUE(interp->Init());
}

// The player's options and progress are the player's own: the host's Tcl changes none of the options a profile
// keeps, and nothing it calls writes the profile. Before, the host's option values and a won mission were written
// into the player's profile file, and the options stayed changed in memory until a restart. The host's declared win
// still ends the level (the match's end does so); the level's own scripts change and save the options as before.
TEST_F(GameSession, TheServersTclChangesNoneOfThePlayersOptionsNorTheirProfile) {
    testsupport::TempDir folder;
    testsupport::CurrentDirectory inFolder(folder.Path());
    ASSERT_TRUE(inFolder.Entered());
    Ok("create cfilemgr /sys/filemgr");
    files::CFileManager* files = files::GetFileManager();
    files->SetWorkingDirectory(folder.Path());
    Ok("create cgamemgr /sys/gamemgr");
    game::CGameManager* game = game::GetGameManager();
    ASSERT_NE(game, nullptr);
    // The player's profile, loaded: help on, invert axis and the jet profile off, the first mission not won yet.
    files::OptionsBlock profile;
    profile.SetInt(files::OptionsBlock::Version, files::OptionsBlock::ValidVersion);
    profile.SetProfileName("Pilot");
    profile.SetInt(files::OptionsBlock::MaxContinues, 9);
    profile.SetFlag(files::OptionsBlock::Help, true);
    profile.SetFlag(files::OptionsBlock::AutoCenter, true);
    ASSERT_EQ(files->WriteSavegame("101", profile.Data(), files::OptionsBlock::Size), files::kSavegameOk);
    game->ApplyOptions(&profile);
    game->profileFileName = "101";
    folder.Write("demo.qrf", "level");
    folder.Write("two.qrf", "level");
    Ok("/sys/gamemgr.addmission2 One demo.qrf {} {}; /sys/gamemgr.addmission2 Two two.qrf {} {}");
    game->currentLevel = "demo.qrf";
    const std::string bytes = folder.Read("savegames/101/101.sav");
    ASSERT_EQ(bytes.size(), files::OptionsBlock::Size);
    const auto optionsInMemory = [&] {
        return std::string(reinterpret_cast<const char*>(game->Options().Data()), files::OptionsBlock::Size);
    };
    const std::string options = optionsInMemory();
    auto hostile = HostileServer();
    auto* level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    const char* refused[] = {
        "/sys/gamemgr.setinvertaxis 1",    "/sys/gamemgr.setjetprofi 1",
        "/sys/gamemgr.sethelp 0",          "/sys/gamemgr.setautocenter 0",
        "/sys/gamemgr.setctrlsetting 3",   "/sys/gamemgr.setfreemissions 2",
        "/sys/gamemgr.setfreeshowrooms 1", "/sys/gamemgr.setmaxcontinues 99",
        "/sys/gamemgr.clearmission",       "/sys/gamemgr.addmission2 Three three.qrf {} {}",
    };
    for (const char* command : refused) {
        HostTcl(*hostile, std::string("set ::failed [catch {") + command + "} ::why]");
        EXPECT_EQ(Ok("set ::failed"), "1") << command;
        EXPECT_NE(Ok("set ::why").find("refused: scripts that came from another machine may not run it."),
                  std::string::npos)
            << command << "\n-> " << Ok("set ::why");
    }
    EXPECT_EQ(Logged("/sys/gamemgr.sethelp"), 0);
    EXPECT_EQ(Logged("refused: scripts that came from another machine may not run it: nothing puts back what it does "
                     "to the player's"),
              static_cast<int>(std::size(refused)));
    HostTcl(*hostile, "set ::won [catch {/sys/levelmgr.missionwon}]");
    EXPECT_EQ(Ok("set ::won"), "0");
    EXPECT_FALSE(level->finished);
    HostTcl(*hostile, "set ::won [catch {/sys/levelmgr.missionsuccessful}]");
    EXPECT_EQ(Ok("set ::won"), "0");
    EXPECT_TRUE(level->finished);
    EXPECT_EQ(folder.Read("savegames/101/101.sav"), bytes);
    EXPECT_EQ(optionsInMemory(), options);
    EXPECT_TRUE(client->IsConnected());

    // The level's own scripts change the options and save the progress, as before.
    Ok("/sys/gamemgr.setinvertaxis 1; /sys/levelmgr.missionwon");
    EXPECT_TRUE(game->Options().GetFlag(files::OptionsBlock::InvertAxis));
    EXPECT_EQ(game->Options().GetInt(files::OptionsBlock::FreeMissions), 1);
    EXPECT_EQ(folder.Read("savegames/101/101.sav"), optionsInMemory());
}

// A host whose Tcl holds the client's frame (an endless loop, stopped where one run of the host's code may hold a frame
// of a match), or makes it keep more and more memory, uses up what its scripts may use: the client leaves the match,
// says which host it was, and the level ends after the player read it. Tcl's clock moves a step at each reading, so
// nothing waits.
TEST_F(GameSession, AClientLeavesAHostWhoseTclKeepsItBusyAndNamesIt) {
    testsupport::TestTclClock tclClock(100);
    core::CTclManager* interp = core::GetTclManager();
    interp->SetTimeLimits({.localMs = 60000});
    core::ScriptBounds bounds;
    bounds.memoryBytes = 16u << 20;
    bounds.matchMemoryBytes = 40u << 20;
    interp->SetScriptBounds(bounds);
    struct Case {
        const char* line;
        const char* logged;
    } cases[] = {
        {"while 1 {}", "stopped: one run of scripts that came from another machine held the game for more than 500 ms"},
        {"while {[incr ::j] % 120} {set ::more($::j) [string repeat y 100000]}",
         "TCLScript: scripts that came from another machine grew the game's memory by more than 40 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        log.clear();
        auto hostile = HostileServer();
        const std::string host =
            platform::net::FormatAddress(platform::net::LoopbackAddress) + ":" + std::to_string(listen->Local().port);
        if (core::CBase* old = objects().Lookup("/sys/levelmgr"))
            objects().ReleaseObject(old);
        auto* level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        NetMessage line;
        net::BuildTcl(line, c.line);
        for (int sent = 0; sent < 10 && client->IsConnected(); ++sent) {
            core::CTclManager::LevelFrame levelFrame(interp);
            ToClient(*hostile, line);
            tclClock.Advance(300);
        }
        EXPECT_FALSE(client->IsConnected());
        EXPECT_EQ(Logged(c.logged), 1);
        EXPECT_EQ(Logged("leaving the match: the host " + host + " kept this game busy"), 1);
        EXPECT_EQ(OfType(Drain(*hostile), net::NETMSG_DISCONNECT).size(), 1u);
        client->Update(0.016f);
        ASSERT_NE(level->messageBox, nullptr);
        EXPECT_EQ(level->messageBox->ComposeText(), app::FormatLocalizedMessage(app::HostScriptsMessage, {host}));
        EXPECT_NE(level->messageBox->ComposeText().find(host), std::string::npos);
        for (int step = 0; step < 6; ++step)
            client->Update(1.0f);
        EXPECT_TRUE(level->quitRequested);
    }
}

// A host's Tcl may set an event on none of the engine's lasting objects, nor send for the client. Before, the client
// took "/sys/interp.onevent exit", left when two busy loops spent the host's share, and ran that script at every later
// reset of its interpreter, in games with no host, where "/sys/netmgr.bc" was accepted inside it. Each row is refused
// as it is made, the host's code then holds the client's game and the client leaves, and nothing of it ever runs
// again.
TEST_F(LeftAsFound, AHostSetsNoEventOnTheEnginesLastingObjectsNorSendsForTheClient) {
    testsupport::TestTclClock tclClock(100);
    core::CTclManager* interp = core::GetTclManager();
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    auto hostile = HostileServer();
    const std::string levelOnly = "refused: scripts that came from another machine may run it only on their level's "
                                  "own objects";
    const struct {
        const char* tcl;
        std::string refusal;
    } rows[] = {
        {"/sys/interp.onevent exit {/sys/netmgr.bc -1 {loginf escaped}}", "interp.onevent - " + levelOnly},
        // the network manager's init runs at the start of every level the game loads
        {"/sys/netmgr.onevent init {loginf escaped}", "netmgr.onevent - " + levelOnly},
        {"/sys/netclt.clrevents", "netclt.clrevents - " + levelOnly},
    };
    for (const auto& row : rows) {
        HostTcl(*hostile, std::string("set ::failed [catch {") + row.tcl + "} ::why]");
        EXPECT_EQ(Ok("set ::failed"), "1") << row.tcl;
        EXPECT_NE(Ok("set ::why").find("TCLScript: " + row.refusal), std::string::npos) << Ok("set ::why");
    }
    // An event on the level's own object sends nothing for the client either, whoever fires it: a client hosts no
    // match, so its "bc" tells no one, and its text runs nowhere.
    mgr->hosting = false;
    HostTcl(
        *hostile,
        "create cbase /ctrl/relay; /ctrl/relay.onevent go {set ::sent [catch {/sys/netmgr.bc -1 {loginf escaped}}]}");
    Ok("/ctrl/relay.event go");
    EXPECT_EQ(Ok("set ::sent"), "0");
    for (int loop = 0; loop < 2 && client->IsConnected(); ++loop) {
        HostHoldsTheGame(*hostile);
        tclClock.Advance(300);
    }
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(OfType(Drain(*hostile), net::NETMSG_TCL).size(), 0u);
    for (const char* path : {"/sys/interp", "/sys/netmgr", "/sys/netclt"})
        EXPECT_EQ(objects().Lookup(path)->EventCount(), 0u) << path;
    for (int reset = 0; reset < 2; ++reset) {
        interp->Exit();
        ASSERT_TRUE(interp->Init());
    }
    EXPECT_EQ(Logged("escaped"), 0);
}

// A host's Tcl changes nothing of the client's that nothing could put back. Before, "/sys/renderdev.init 320 240 0"
// took a player's 800 x 600 full screen to 320 x 240 in a window for good, and the texture size, the input device and
// the player's name were taken as well. Each row is refused and nothing changes. What it may change of the lasting
// objects (the fill mode, both paths, the statistics overlay) it changes for the match, and the match's end puts back:
// the level plays on as it stood until its end, and then it goes back.
TEST_F(LeftAsFound, AHostChangesNothingOfTheClientsThatOutlivesTheLevel) {
    auto hostile = HostileServer();
    const std::map<std::string, std::string> before = Snapshot();
    for (const char* row : Lasting) {
        HostTcl(*hostile, std::string("set ::failed [catch {") + row + "} ::why]");
        EXPECT_EQ(Ok("set ::failed"), "1") << row;
        EXPECT_NE(Ok("set ::why").find("refused: scripts that came from another machine may not run it."),
                  std::string::npos)
            << row << "\n-> " << Ok("set ::why");
    }
    Ok("unset ::failed ::why");
    EXPECT_TRUE(client->IsConnected());
    ExpectSame(before, Snapshot(), "in the match");
    for (const char* row : PutBack)
        HostTcl(*hostile, std::string("set ::failed [catch {") + row + "} ::why]; lappend ::ran $::failed");
    EXPECT_EQ(Ok("set ::ran"), "0 0 0 0 0");
    EXPECT_EQ(static_cast<int>(device->States().GetFillMode()), static_cast<int>(platform::gfx::FillMode::Wireframe));
    EXPECT_EQ(core::GetTclManager()->GetPath(), "elsewhere/");
    EXPECT_TRUE(device->Overlays().StatisticsShown());
    client->Disconnect();
    EXPECT_EQ(static_cast<int>(device->States().GetFillMode()), static_cast<int>(platform::gfx::FillMode::Wireframe));
    level->Exit();
    ExpectSame(before, Snapshot(), "after the match's level");
}

// A match leaves the client as it found it, whichever way it ends: what its lasting objects hold (their events, their
// settings, what they contain), the display mode, the input device, the player's name, the settings and the pending
// timed scripts read before the join as after the client left and its level ended. The host plays the rows below,
// which reach for all of it; what is the level's own stays for the level's end. A row of another hostile test that
// fits goes into `rows`.
TEST_F(LeftAsFound, AMatchLeavesTheClientAsItFoundIt) {
    testsupport::TestTclClock tclClock(100);
    core::CTclManager* interp = core::GetTclManager();
    const char* rows[] = {
        "/sys/interp.onevent exit {loginf escaped}",
        // what it may set for its level, and what it makes outside it
        "/sys/renderdev.setambient 0xFF102030",
        "create cbase /spy; /spy.onevent tick {loginf escaped}; /spy.delayevent tick 0",
        "create cbase /sys/spy; create cbase /sys/netmgr/spy",
        "create cbase /ctrl/relay; /ctrl/relay.onevent tick {loginf escaped}; /ctrl/relay.delayevent tick 100000",
        "/sys/levelmgr.onevent tick {loginf escaped}; /sys/levelmgr.delayevent tick 100000",
        // the HUD the player's next own mission shows, and a subtitle for 49 days
        "create ccockpit2 /gfx/scene/hud; /gfx/scene/hud.sethudcolor primgoal 0xFFFF0000",
        "/gfx/scene/hud.sethudcolor radar 0xFFFF00FF",
        "/sys/renderdev.showsubtitle {The relay is ours} -1",
        // the rows of the other hostile tests that reach for what lasts
        "set CFG_GAM_PATHDATA nowhere/",
        "/sys/netclt.setname taken",
        "delete /sys/netclt",
        "create cnetmgr /second",
        "/sys/cfginfo.writescript config.qsc",
        // and those that spend the host's time or fill what the client keeps for the level
        "create cfsm /fsm/d; foreach n {a b} {create cfsmstate /fsm/d/$n}; /fsm/d/b.setname a; /fsm/d.collectstates",
        "create cobjcontainer /cnt/lost; foreach n {1 2 3} {/cnt/lost.addobj /nowhere$n}",
        // what it hangs below a manager made anew for each level, which outlives the match
        "create cbase /sys/heapmgr/x; /sys/heapmgr/x.onevent t {loginf escaped}; /sys/heapmgr/x.delayevent t 0",
        "regexp -all {a|a*b} [string repeat a 60000]",
        "for {set i 0} {$i < 20} {incr i} {set a [string repeat # 30000]; eval $a; unset a}",
    };
    for (const auto& ending : MatchEndings(tclClock)) {
        SCOPED_TRACE(ending.how);
        client->Disconnect(); // the link the last ending left closing
        NewLevel();
        // the interpreter made anew with the settings in it, as the game makes it for each level
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        app::GetConfigInfo()->PublishAll();
        interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
        // the level's trees the rows fill, as a level has them
        Ok("foreach tree {/fsm /cnt} {if {![exists $tree]} {create cbase $tree}}");
        const std::map<std::string, std::string> before = Snapshot();
        auto hostile = HostileServer();
        for (const char* row : Lasting) {
            HostTcl(*hostile, std::string("catch {") + row + "}");
        }
        for (const char* row : PutBack) {
            HostTcl(*hostile, std::string("catch {") + row + "}");
        }
        for (const char* row : rows) {
            HostTcl(*hostile, std::string("catch {") + row + "}");
        }
        ASSERT_TRUE(client->IsConnected());
        log.clear();
        ending.leave(hostile);
        EXPECT_FALSE(client->IsConnected());
        level->Exit();
        ExpectSame(before, Snapshot(), ending.how);
        EXPECT_EQ(objects().Lookup("/sys/heapmgr/x"), nullptr);
        objects().UpdateTimers(0.016f);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        EXPECT_EQ(Logged("escaped"), 0);
        Ok("catch {delete /ctrl/relay}; catch {delete /fsm/d}; catch {delete /cnt/lost}; catch {delete "
           "/gfx/scene/hud}");
        objects().ClearTimers();
    }
}

// "setclientmax" opens as many of the three slots as the argument's low 8 bits say (-1 is 255), all of them for a
// count past them; the clients beyond are refused.
TEST_F(GameSession, SlotLimitsTheClientCountAndTheVanishedSweep) {
    EXPECT_EQ(Ok("/sys/netsvr.getclientnum"), "0");
    const struct {
        const char* count;
        uint32_t open;
    } counts[] = {{"9", 3}, {"-1", 3}, {"257", 1}, {"256", 0}, {"2", 2}, {"1", 1}};
    for (const auto& row : counts) {
        Ok(std::string("/sys/netsvr.setclientmax ") + row.count);
        EXPECT_EQ(server->MaxClients(), row.open) << row.count;
    }
    auto one = Peer();
    auto two = Peer();
    std::vector<NetMessage> refusal = Drain(*two);
    EXPECT_EQ(Types(refusal), (std::vector<uint32_t>{net::NETMSG_SERVER_FULL, net::NETMSG_DISCONNECT}));
    EXPECT_EQ(Ok("/sys/netsvr.getclientnum"), "1");
    // "bc" to a client number past the slots sends nothing and runs nothing here, and succeeds; slot 1 is the
    // client's.
    Drain(*one);
    Ok("set x 0; /sys/netmgr.bc 4 {set x 1}; /sys/netmgr.bc 3 {set x 2}");
    EXPECT_EQ(Ok("set x"), "0");
    EXPECT_TRUE(OfType(Drain(*one), net::NETMSG_TCL).empty());
    Ok("/sys/netmgr.bc 1 {set y 1}");
    EXPECT_EQ(OfType(Drain(*one), net::NETMSG_TCL).size(), 1u);
    // A client in the middle of a download is connected: the sweep leaves it alone.
    const uint32_t ship = Spawn(*one, "one");
    ASSERT_NE(ship, 0u);
    const_cast<net::CNetServer::ClientSlot&>(server->Slot(0)).connection->state = net::CONN_FILE_TRANSFER;
    server->Update(0.016f);
    EXPECT_EQ(server->Slot(0).ship, ship);
    const_cast<net::CNetServer::ClientSlot&>(server->Slot(0)).connection->state = net::CONN_CONNECTED;
}

// A hosting level's main script runs before the server starts: the slot count it sets (the argument's low 8 bits) is
// kept for the start, held to the slots the start makes, and forgotten when the server exits without starting.
TEST_F(GameSession, AClientCountSetBeforeTheServerStartsIsKeptForItsStart) {
    const struct Row {
        const char* count;
        uint32_t open; // slots open to new clients once the server has started
    } rows[] = {{"2", 2}, {"0", 0}, {"258", 2}, {"9", 3}, {"-1", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        server->Exit();
        Ok(std::string("/sys/netsvr.setclientmax ") + row.count);
        ASSERT_TRUE(server->Init());
        EXPECT_EQ(server->SlotCount(), 3u);
        EXPECT_EQ(server->MaxClients(), row.open);
        // Started again, the server still serves the host's ship the level start gave it.
        EXPECT_NE(server->OwnRecords().Find(Ship(0)->GetHandle()), nullptr);
    }
    server->Exit();
    Ok("/sys/netsvr.setclientmax 1");
    server->Exit();
    ASSERT_TRUE(server->Init());
    EXPECT_EQ(server->MaxClients(), 3u);
    // Kept for the start, the count holds the clients to it.
    server->Exit();
    Ok("/sys/netsvr.setclientmax 1");
    ASSERT_TRUE(server->Init());
    auto one = Peer();
    auto two = Peer();
    EXPECT_EQ(Types(Drain(*two)), (std::vector<uint32_t>{net::NETMSG_SERVER_FULL, net::NETMSG_DISCONNECT}));
    EXPECT_EQ(Ok("/sys/netsvr.getclientnum"), "1");
}

// The search lists each server once, in the order the servers first answered: two games of one name on this
// machine are two entries, each with its own places, and the host offers the places "setclientmax" opened (the client
// slots and its own). "setmultiplay c" chooses a game by its place in the list, and the client joins that game.
TEST_F(GameSession, TheSearchListsEachServerWithItsOpenPlacesAndTheChosenOneIsJoined) {
    Ok("/sys/netsvr.setclientmax 1");
    mgr->discoveryTarget = {0x7FFFFFFF, net::DiscoveryPort};
    // Another game of the same name on this machine, listening on a port of its own.
    std::string error;
    auto otherGame = network->Listen({platform::net::LoopbackAddress, 0}, 1, error);
    ASSERT_NE(otherGame, nullptr) << error;
    net::DiscoveryResponder other;
    ASSERT_TRUE(other.Open(*network, net::DiscoveryPort, error)) << error;
    net::ServerAnnouncement announced;
    announced.gameType = "TDM";
    announced.serverName = mgr->serverName;
    announced.slots = 3;
    announced.gamePort = otherGame->Local().port;
    Ok("/sys/netmgr.searchservers 1");
    for (int step = 0; step < 100 && mgr->Search().Servers().size() < 2; ++step) {
        mgr->UpdateIdle();
        server->Update(0.01f);
        other.Poll(announced);
        clock.Advance(10);
    }
    const std::vector<net::ServerInfo>& servers = mgr->Search().Servers();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].serverName, servers[1].serverName);
    const size_t host = servers[0].address.port == server->GamePort() ? 0 : 1;
    ASSERT_EQ(servers[host].address.port, server->GamePort());
    EXPECT_EQ(servers[host].maxPlayers, 2) << "one client slot open, and the host's place";
    EXPECT_EQ(servers[host].players, 1);
    EXPECT_EQ(servers[1 - host].maxPlayers, 4);
    // Both answer again: each keeps its entry.
    for (int step = 0; step < 60; ++step) {
        mgr->UpdateIdle();
        server->Update(0.01f);
        other.Poll(announced);
        clock.Advance(10);
    }
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[host].address.port, server->GamePort());

    // The other game, chosen by its place, is the one joined; then the host's.
    const auto join = [&](size_t place) {
        Ok("/sys/netmgr.setmultiplay c " + std::to_string(place) + " 0");
        int32_t index = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        mgr->GetChosenServer(index, address, port);
        return client->Connect(index, address, port);
    };
    ASSERT_TRUE(join(1 - host));
    platform::net::NetStatus status = platform::net::NetStatus::Ok;
    EXPECT_NE(otherGame->Accept(status), nullptr) << "the other game";
    server->Update(0.01f);
    EXPECT_EQ(server->ConnectedCount(), 0u);
    client->Disconnect();
    ASSERT_TRUE(join(host));
    server->Update(0.01f);
    EXPECT_EQ(server->ConnectedCount(), 1u) << "the host's game";
    EXPECT_EQ(otherGame->Accept(status), nullptr);
}

// A client that loses the server shows why for five seconds, then leaves the level: a host that ends its match (its
// level ended or restarted, or its game closed) closes the link itself, and the box says the host ended the match; a
// link that breaks is lost.
TEST_F(GameSession, AClientThatLosesTheServerShowsWhyAndLeavesTheLevelFiveSecondsLater) {
    auto* level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    ASSERT_EQ(game::GetLevelManager(), level);
    const struct {
        const char* what;
        std::function<void()> end;
        int message;
    } rows[] = {
        {"the link breaks", [&] { const_cast<net::CNetServer::ClientSlot&>(server->Slot(0)).connection->Close(); }, 51},
        {"the host ends its match", [&] { server->Exit(); }, app::HostEndedMatchMessage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        level->messageBox.reset();
        level->quitRequested = false;
        ASSERT_TRUE(client->Connect(-1, platform::net::LoopbackAddress, server->GamePort()));
        for (int i = 0; i < 20 && !client->IsJoined(); ++i) {
            server->Update(0.016f);
            client->UpdateJoin();
        }
        ASSERT_TRUE(client->IsConnected());
        client->Update(0.016f);
        EXPECT_EQ(level->messageBox, nullptr);

        row.end();
        client->Update(1.0f); // reads the goodbye, or finds the link broken
        for (int step = 0; step < 4 && client->IsConnected(); ++step)
            client->Update(1.0f);
        ASSERT_FALSE(client->IsConnected());
        client->Update(1.0f);
        ASSERT_NE(level->messageBox, nullptr);
        EXPECT_EQ(level->messageBox->ComposeText(), app::GetLocalizedMessage(row.message));
        EXPECT_FLOAT_EQ(level->messageBoxTime, 5.0f) << "shown for five seconds, without a pause";
        level->messageBox.reset();
        for (int step = 0; step < 4; ++step)
            client->Update(1.0f);
        EXPECT_EQ(level->messageBox, nullptr) << "the box is opened once";
        EXPECT_FALSE(level->quitRequested);
        client->Update(1.5f);
        EXPECT_TRUE(level->quitRequested);
        client->Disconnect();
    }
}

TEST_F(GameSession, NameTagsShowForAllForTheAimedShipOrForTeammatesInATeamGame) {
    world::InstallLevelWorld();
    auto* level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    net::CNetPlayer* mine = Ship(0);
    net::CNetPlayer* other = Ship(1);
    ASSERT_TRUE(level->SetPlayer(mine->GetFullName()));
    auto* aim = dynamic_cast<ShipCtrlInstance*>(net::PlayerControllerOf(mine));
    ASSERT_NE(aim, nullptr);
    struct Case {
        bool all;
        int32_t gameType;
        uint32_t myGroup, otherGroup;
        bool aimed, shown;
    } cases[] = {
        {false, 0, 0, 0, false, false},                                // DM: only the aimed ship
        {false, 0, 0, 0, true, true},   {false, 1, 1, 1, false, true}, // TDM: teammates
        {false, 1, 0, 1, false, false}, {false, 1, 0, 1, true, true},
        {false, 2, 1, 1, false, false}, {true, 0, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        mgr->showAllNames = c.all;
        mgr->gameType = c.gameType;
        mine->group = c.myGroup;
        other->group = c.otherGroup;
        aim->aimedAt = c.aimed ? other->GetHandle() : 0;
        EXPECT_EQ(other->NameTagShown(), c.shown) << "all " << c.all << " type " << c.gameType << " groups "
                                                  << c.myGroup << "/" << c.otherGroup << " aimed " << c.aimed;
    }
    // Any ship's command sets the switch for every ship.
    mgr->showAllNames = false;
    ASSERT_FALSE(other->NameTagShown());
    Ok(mine->GetFullName() + ".showallnames 1");
    EXPECT_TRUE(other->NameTagShown());
}

TEST_F(GameSession, TheNetworkPlayerShipTakesItsIdFromItsName) {
    int32_t id = -1;
    EXPECT_TRUE(net::CNetPlayer::ParsePlayerId("player-3_h002", id));
    EXPECT_EQ(id, 2);
    id = -1;
    EXPECT_FALSE(net::CNetPlayer::ParsePlayerId("nounderscore", id));
    EXPECT_EQ(id, -1);
    net::CNetPlayer* ship = Ship(3);
    Ok(ship->GetFullName() + ".setfrags 70000");
    EXPECT_EQ(Ok(ship->GetFullName() + ".getfrags"), "4464");
    Ok(ship->GetFullName() + ".setpoints 100000");
    EXPECT_EQ(Ok(ship->GetFullName() + ".getpoints"), "100000");
    EXPECT_EQ(Ok(ship->GetFullName() + ".getplayerid"), "3");
}

// The pooled ships carry a health controller of 100 points, as the game's do.
class GameSessionWithHealth : public GameSession {
protected:
    void InstallClasses() override {
        GameSession::InstallClasses();
        sim::InstallSimClasses();
    }
    void SetUp() override {
        GameSession::SetUp();
        Ok("create chealthctrl2 /ctrl/health; /ctrl/health.sethealthpts 100");
        for (int i = 0; i < 4; ++i)
            Ship(i)->AttachController(Find<world::CCtrl2>("/ctrl/health"));
    }
    float Health(world::CObj* ship) { return net::HealthOf(ship)->GetHealth(); }
};

// Ships that have not yet flown stand where they were spawned, on the host until their clients send where they
// are: each lands at a place of its own, apart from every other ship, so that none rams another meanwhile.
TEST_F(GameSessionWithHealth, EveryShipLandsAtAPlaceOfItsOwnApartFromTheOthers) {
    auto a = Peer();
    auto b = Peer();
    auto c = Peer();
    std::vector<world::CObj*> ships{Ship(0)};
    for (auto* peer : {a.get(), b.get(), c.get()}) {
        Join(*peer);
        const uint32_t handle = Spawn(*peer, "pilot");
        ASSERT_NE(handle, 0u);
        ships.push_back(world::AsObj(core::Resolve(handle)));
        ASSERT_NE(ships.back(), nullptr);
    }
    for (size_t i = 0; i < ships.size(); ++i)
        for (size_t k = i + 1; k < ships.size(); ++k) {
            const math::Vec3 d = ships[i]->GetPosition() - ships[k]->GetPosition();
            EXPECT_GE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 200.0f) << i << " and " << k;
        }
    const math::Vec3 host = net::LandingPoint(0);
    EXPECT_FLOAT_EQ(ships[0]->GetPosition().x, host.x);
    EXPECT_FLOAT_EQ(ships[0]->GetPosition().z, host.z);
    EXPECT_NEAR(ships[1]->GetPosition().z - host.z, net::LandingSpacing, 1e-3f) << "slot 0: the first of the ring";
}

// A client that leaves hands its ship back to the pool as it was; the next pilot of that ship gets it whole, on
// the host and in what every machine is told, and a client's own copy of a pooled ship counts for nothing either.
TEST_F(GameSessionWithHealth, APooledShipStartsWholeForItsNextPilot) {
    auto first = Peer();
    Join(*first);
    const uint32_t handle = Spawn(*first, "first");
    ASSERT_EQ(handle, Ship(1)->GetHandle());
    net::HealthOf(Ship(1))->Damage(25);
    ASSERT_FLOAT_EQ(Health(Ship(1)), 75.0f);
    auto watcher = Peer();
    Join(*watcher);
    Spawn(*watcher, "watcher");
    first->Close();
    server->Update(0.016f);
    server->Update(0.016f);
    ASSERT_EQ(server->Slot(0).ship, 0u) << "the ship is back in its pool";
    Drain(*watcher);

    auto next = Peer();
    Join(*next);
    std::vector<NetMessage> got;
    {
        NetMessage m;
        net::BuildSpawnRequest(m, net::SpawnRequest{0, 0, "next"});
        Send(*next, m);
        got = OfType(Drain(*next), net::NETMSG_SPAWN_PLAYER);
    }
    net::SpawnPlayer own;
    for (const NetMessage& m : got) {
        net::SpawnPlayer spawn;
        ASSERT_TRUE(net::ParseSpawnPlayer(m, spawn));
        if (spawn.own)
            own = spawn;
    }
    ASSERT_EQ(own.ship, Ship(1)->GetHandle()) << "the same pooled ship, in slot 0 again";
    EXPECT_FLOAT_EQ(Health(Ship(1)), 100.0f);
    // The ship's health as the watcher later hears it on a join: whole.
    EXPECT_FLOAT_EQ(net::HealthPercentOf(*Ship(1)), 100.0f);

    // A client whose copy of a pooled ship was left at 75 takes it from a spawn message at the message's
    // percentage of a whole ship.
    auto hostile = HostileServer();
    net::HealthOf(Ship(2))->health = 75;
    net::SpawnPlayer spawn;
    spawn.ship = Ship(2)->GetHandle();
    spawn.own = false;
    spawn.healthPercent = 100;
    NetMessage m;
    net::BuildSpawnPlayer(m, spawn);
    ToClient(*hostile, m);
    EXPECT_FLOAT_EQ(Health(Ship(2)), 100.0f);
}

} // namespace

namespace {

// 30,000 keys of 30 characters and their values, made of the binary numbers in ::k (which the host sends first):
// every key is made of "AJ" and "BA", which share Tcl 8.6's string hash, so all 30,000 share one.
#define COLLIDING_KEYS "[lmap x [concat {*}[lmap x $::k {list $x 1}]] {string map {0 AJ 1 BA} $x}]"
// A text that begins with 300,000 digits and is no number.
#define DIGIT_RUN "set s [string map {x 7} \"[string repeat x 300000] q\"]; "

// One message 43 from a host that hides a cost inside one Tcl command, as rows by the kind of cost: each of the
// issue's, and one more of each kind. Each is refused before anything reads it (or, for a long result, taken) with
// the bound named and the host named in the log, within the client's memory bound, and the client plays on. Before
// the bounds were linear scans, the nesting rows crashed the client, the digit rows held it 7 to 19 s, the key rows
// 1 to 11 s, the search rows 3 to 10 s, the long result was refused, and one argument logged in a loop wrote 100 MB
// of log. The watchdog stands behind every row: it would take its line here instead of ending the test.
TEST_F(GameSession, NoSingleCommandOfTheHostsTclFreezesOrCrashesTheClient) {
    core::CTclManager* interp = core::GetTclManager();
    CatchWatchdog();
    // The rows are about one command: the time a row takes as a whole, under the sanitizers, is no matter here.
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 30000, .matchRunMs = 30000});
    auto hostile = HostileServer();
    const std::string host =
        platform::net::FormatAddress(platform::net::LoopbackAddress) + ":" + std::to_string(listen->Local().port);
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    HostTcl(
        *hostile,
        "set ::k {0 1}; time {set ::k [concat [lmap x $::k {string cat 0 $x}] [lmap x $::k {string cat 1 $x}]]} 14; "
        "set ::k [lrange $::k 0 29999]");
    ASSERT_EQ(Ok("llength $::k"), "30000");
    const std::string nesting = "nest no brackets, braces, parentheses or lists deeper than 64";
    const std::string digits = "write no number with more than 256 digits";
    const std::string keys = "fill no table with keys that collide for more than 300000000 steps";
    const std::string search = "do no search of more than 100000000 steps";
    struct Row {
        const char* tcl;
        std::string refusal; // in the error and the log; empty: the command runs, and its result is `result`
        std::string result;
    } rows[] = {
        // nesting: Tcl's parser recurses into each bracket, the guard's expression reader did into each parenthesis
        {"set ::s [string repeat {[} 30000]", nesting, ""},
        {"set e [string repeat 1*( 100000]1[string repeat ) 100000]; expr $e", nesting, ""},
        {"set b [string repeat {\\x5b} 30000]; apply [list {} $b]", nesting, ""},
        {"string is list [string repeat \\{ 30000]", nesting, ""},
        // digits: Tcl reads a number in time that grows with the square of its digits
        {DIGIT_RUN "expr {$s == 1}", digits, ""},
        {DIGIT_RUN "string is integer $s", digits, ""},
        {DIGIT_RUN "lindex {a b} $s", digits, ""},
        {DIGIT_RUN "create cbase /n; /n.setid $s", digits, ""},
        {DIGIT_RUN "after $s", digits, ""},
        {DIGIT_RUN "string repeat a $s", digits, ""},
        {"set s 0x[string map {y f} [string repeat y 300000]]; incr s", digits, ""},
        {"set l [string repeat {\\x37} 200000]; lsort -integer [list 1 [lindex $l 0]]", digits, ""},
        // keys that collide in Tcl's hash tables: each is compared with every one put in before
        {"array set ::a " COLLIDING_KEYS, keys, ""},
        {"dict size " COLLIDING_KEYS, keys, ""},
        {"dict create {*}" COLLIDING_KEYS, keys, ""},
        {"eval [join [lmap x $::k {string map {0 AJ 1 BA} $x}] \\n]", keys, ""},
        // searches: every character of the text against every one of the set or every key
        {"string trim [string repeat x 998000] [string repeat a 999]x", search, ""},
        {"string map -nocase [lrepeat 1000 y v] [string repeat x 998000]", search, ""},
        {"split [string repeat x 998000] [string repeat a 999]x", search, ""},
        // long results held as characters: 400,000 of them take 800 KB, within the bound of a value
        {"string length [string map {a b} [string repeat a 400000]]", "", "400000"},
        {"string length [string map {a \\u00e9} [string repeat a 400000]]", "", "400000"},
        // a long argument logged in a loop: each line quotes 200 bytes of it
        {"set a [string repeat x 1000000]; create cbase /o; time {catch {/o.setid $a}} 100", "", "0 microseconds"},
        {"set a [string repeat x 1000000]; time {loginf $a} 100", "", "0 microseconds"},
    };
    log.clear();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tcl);
        const size_t lines = log.size();
        const uint64_t before = platform::ProcessMemoryInUse();
        HostTcl(*hostile, std::string("set ::failed [catch {") + row.tcl + "} ::why]");
        const std::string why = Ok("set ::why");
        const uint64_t after = platform::ProcessMemoryInUse();
        EXPECT_LT(after > before ? after - before : 0, interp->GetScriptBounds().memoryBytes);
        EXPECT_TRUE(client->IsConnected());
        size_t logged = 0;
        for (size_t i = lines; i < log.size(); ++i)
            logged += log[i].size();
        EXPECT_LT(logged, 64u << 10);
        if (row.refusal.empty()) {
            EXPECT_EQ(Ok("set ::failed"), "0") << why;
            if (row.result != "0 microseconds") {
                EXPECT_EQ(why, row.result);
            }
            continue;
        }
        EXPECT_EQ(Ok("set ::failed"), "1");
        EXPECT_NE(why.find("refused: scripts that came from another machine " + row.refusal), std::string::npos) << why;
        Ok("catch {unset ::a}; catch {delete /n}; catch {delete /o}");
    }
    // Every refusal's line names the host; long words are quoted by their beginning.
    for (const std::string& refusal : {nesting, digits, keys, search})
        EXPECT_GE(Logged("refused: scripts that came from another machine " + refusal + " (host " + host + ")"), 1)
            << refusal;
    EXPECT_EQ(Logged(std::string(200, 'x') + "..."), 200);
    EXPECT_EQ(Logged(std::string(201, 'x')), 0);
    EXPECT_EQ(Ok("info exists ::s"), "0");
    EXPECT_EQ(Ok("array exists ::a"), "0");
    EXPECT_EQ(WatchdogLine(), "");
}

// A box the player would answer, counted: a host's code must never reach one.
class CountingBoxes final : public app::IMessageBoxPresenter {
public:
    bool CanPresent() const override { return true; }
    int Present(app::CMessageBox&) override {
        ++shown;
        return 1;
    }
    int shown = 0;
};

// The host's code is held to one clock that never stops for it, in the game thread's processor time: an engine's loop
// driven by the host's count or by the pairs of what it made stops at the end of the call's time and its command fails,
// a box it causes is logged and not waited for, a downloaded level's load has the call's time for its scripts, and
// what it prints or logs is cut to so much a second. Before, each of these held a client silent for seconds to minutes
// (a pool of three million members built inside one command where the watchdog paused; 19,900 boxes, each waiting for
// the player; a level's 50 s loop run to its end; 10 MB printed by one call). None is ended by the watchdog: the check
// or the limit stops it first.
TEST_F(GameSession, TheHostsCodeHasOneClockThatNeverStopsForIt) {
    core::CTclManager* interp = core::GetTclManager();
    CatchWatchdog();
    core::ScriptBounds bounds;
    bounds.commandMs = 1500;
    // The pools here run until the clock stops them, not the objects such code may keep.
    bounds.madeObjects = ~0u;
    interp->SetScriptBounds(bounds);
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 250});
    CountingBoxes boxes;
    core::ServiceAttachment<app::IMessageBoxPresenter> boxesAttached{app::messageBoxPresenterSlot, &boxes};
    scripts.files["mpblast.qsc"] = "# class: cobj\n# the level's blast of a ship shot down\nset ::blasts 1\n";
    // 12,000 states of distinct long names of one length, made by this machine: only collecting them is the host's.
    // Comparing every pair in full takes a second or more even in an optimised build, far past the call's time.
    Ok("create cfsm /fsm/wide; for {set i 0} {$i < 12000} {incr i} {create cfsmstate /fsm/wide/[format %s%05d "
       "[string repeat s 240] $i]}");
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    const std::string spent = "stopped: scripts that came from another machine spent their time.";
    const std::string noWait = "refused: scripts that came from another machine wait for no answer from the player";
    // The call's time ran out: Tcl stops what comes after the failed command too, a catch around it or not.
    const std::string stopped = "stopped: it ran longer than its time limit of 250 ms";
    struct Row {
        const char* tcl;
        std::string error;  // in the error the client's interpreter gives
        std::string logged; // the log says so, and names the host
    } rows[] = {
        // a pool built to the host's count, one member at a time
        {"/sys/heapmgr.addheapentry mpblast pool 3000000 0", "heapmgr.addheapentry - " + spent, stopped},
        {"/sys/heapmgr.addheapentry2 mpblast pool2 100000000 0 0", "heapmgr.addheapentry2 - " + spent, stopped},
        // every pair of 12,000 states compared
        {"/fsm/wide.collectstates", "wide.collectstates - " + spent, stopped},
        // 200 states of one name: a box for each of 19,900 pairs
        {"create cfsm /fsm/m; for {set i 0} {$i < 200} {incr i} {create cfsmstate /fsm/m/s$i; /fsm/m/s$i.setname s}; "
         "/fsm/m.collectstates",
         "m.collectstates - " + noWait + " (message box: ERROR: found duplicate statename!).",
         "message box: ERROR: found duplicate statename! (not waited for: scripts that came from another machine wait "
         "for no player)"},
        // a word of a transition that is no condition
        {"create cfsm /fsm/t; create cfsmstate /fsm/t/a; /fsm/t/a.addstatetransition a {bogus_word 1}",
         "a.addstatetransition - " + noWait + " (message box:  missing token for: bogus_word).", ""},
        // the level's own box, which pauses the level until it is answered
        {"/sys/levelmgr.showmsgbox {Pick one} {} 1 0", "levelmgr.showmsgbox - " + noWait + " (message box: Pick one).",
         ""},
    };
    log.clear();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tcl);
        const size_t lines = log.size();
        Ok("catch {unset ::why}");
        HostTcl(*hostile, std::string("catch {") + row.tcl + "} ::why");
        // Where Tcl itself saw the time run out first, not even the catch runs on.
        const std::string why = Ok("if {[info exists ::why]} {set ::why} else {return {time limit exceeded}}");
        EXPECT_TRUE(why.find(row.error) != std::string::npos || (why == "time limit exceeded" && row.logged == stopped))
            << why;
        int logged = 0;
        for (size_t i = lines; i < log.size(); ++i)
            logged += !row.logged.empty() && log[i].find(row.logged) != std::string::npos &&
                      log[i].find("(host 127.0.0.1:") != std::string::npos;
        EXPECT_EQ(logged > 0, !row.logged.empty());
        EXPECT_TRUE(client->IsConnected());
    }
    EXPECT_EQ(boxes.shown, 0);
    auto* level = Find<game::CLevelMgr>("/sys/levelmgr");
    EXPECT_EQ(level->messageBox, nullptr);
    EXPECT_FALSE(level->paused);
    // This machine's own state machine shows its boxes, and waits for them.
    Ok("create cfsm /fsm/own; create cfsmstate /fsm/own/a; create cfsmstate /fsm/own/b; /fsm/own/b.setname a; "
       "/fsm/own.collectstates");
    EXPECT_EQ(boxes.shown, 1);

    // What the host prints and logs: 10 MB printed and 2 GB logged by one call.
    ::testing::internal::CaptureStdout();
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 30000, .matchRunMs = 30000});
    HostTcl(*hostile,
            "set ::a [string repeat x 1000000]; time {tcl_puts $::a} 10; time {loginf $::a} 2000; set ::flooded 1");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Ok("set ::flooded"), "1");
    // The 19,900 boxes and the floods together: one burst of the meter, said to be cut once.
    size_t logged = 0;
    for (const std::string& line : log)
        logged += line.size();
    EXPECT_LT(logged, 80u << 10);
    EXPECT_EQ(Logged("output of scripts that came from another machine dropped: they print and log no more than "
                     "16384 bytes a second (host 127.0.0.1:"),
              1);
    EXPECT_LT(printed.size(), 80u << 10);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(WatchdogLine(), "");
}

// A downloaded level's scripts run on the host's clock while the level loads too: a main script that busy-loops, or
// that spends its time in an engine's loop (a pool of a hundred million members), is stopped at the call's limit
// instead of running for the minute of a load; the meshes and maps it loads do not count against that limit.
TEST_F(GameSession, ADownloadedLevelsLoadRunsOnTheHostsClock) {
    core::CTclManager* interp = core::GetTclManager();
    CatchWatchdog();
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 250});
    scripts.files["mpblast.qsc"] = "# class: cobj\n";
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    struct Row {
        const char* main;
        const char* logged;
    } rows[] = {
        {"set ::started 1\nwhile 1 {}\nset ::loaded 1\n",
         "TCLScript: main.qsc stopped: it ran longer than its time limit of 250 ms"},
        {"set ::started 1\n/sys/heapmgr.addheapentry mpblast pool 100000000 0\nset ::loaded 1\n",
         "TCLScript: main.qsc stopped: it ran longer than its time limit of 250 ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.main);
        interp->Exit();
        ASSERT_TRUE(interp->Init());
        log.clear();
        scripts.files["main.qsc"] = row.main;
        interp->SetLevelOrigin(core::Origin::OtherMachine);
        EXPECT_FALSE(interp->RunScriptFile("main.qsc", core::CTclManager::Uncached));
        EXPECT_EQ(Logged(row.logged), 1);
        EXPECT_EQ(Ok("list [info exists ::started] [info exists ::loaded]"), "1 0");
    }
    EXPECT_EQ(WatchdogLine(), "");
}

// A text the client checked is held, so that no text of the host's is made where it was and passes for it: a
// host's loop that crashed the client in 2 runs of 3 when its text of brackets took the freed comment's memory
// (under the sanitizers that memory is held back, so here it cannot show), and one of texts of 10,000 characters,
// whose memory Tcl's own allocator gives out again at once, also under the sanitizers (a few of its texts of
// brackets passed for the comments before). Each text of brackets is refused with the bound it passed, and the
// client plays on.
TEST_F(HostileHost, ATextMadeWhereOneTheClientCheckedWasIsCheckedAgain) {
    const std::string nesting = "refused: scripts that came from another machine nest no brackets, braces, "
                                "parentheses or lists deeper than 64";
    log.clear();
    EXPECT_EQ(Run("for {set i 0} {$i<200} {incr i} {set a [string repeat # 30000]; eval $a; unset a; "
                  "if {![catch {set b [string repeat \\[ 30000]}]} {eval $b; break}}"),
              "");
    EXPECT_EQ(Ok("info exists ::b"), "0");
    EXPECT_GE(Logged(nesting), 1);
    EXPECT_EQ(Run("for {set i 0} {$i<50} {incr i} {set a [string repeat # 10000]; eval $a; unset a; "
                  "catch {string repeat \\[ 10000} r; lappend out [string index $r 0]}; lsearch -exact $out \\["),
              "");
    EXPECT_EQ(Ok("set ::why"), "-1");
    EXPECT_EQ(Ok("string range $::r 0 9"), "TCLScript:");
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(WatchdogLine(), "");
}

// A match whose work grows with the square of the text is reckoned so before it runs: a "regexp -all" that held the
// client until the watchdog ended it, and more of its kind (each held a client for 1.5 to 20 s). Honest matches over
// long texts still run.
TEST_F(HostileHost, AMatchWhoseWorkGrowsWithTheSquareOfTheTextIsRefused) {
    const std::string match =
        "refused: scripts that came from another machine do no match of more than 100000000 steps";
    const char* quadratic[] = {
        "regexp -all {a|a*b} [string repeat a 60000]",
        "regsub -all {a|a*b} [string repeat a 60000] x",
        "regexp -all -inline {a{0,100}b|a} [string repeat a 40000]",
        "regexp {a.*b} [string repeat a 100000]",
        "lsearch -regexp [list [string repeat a 100000]] {a.+b}",
        "switch -regexp -- [string repeat x 100000] {x.*z$ {}}",
    };
    log.clear();
    for (const char* row : quadratic)
        EXPECT_NE(Run(row).find(match), std::string::npos) << row;
    EXPECT_GE(Logged(match + " (host "), 1);
    EXPECT_EQ(Run("set s [string repeat {the pilot flies } 5000]; set ::n [llength [regexp -all -inline "
                  "{\\S+} $s]]; regsub -all {\\s+} $s _ s; regexp -all {pilot|tower} $s"),
              "");
    EXPECT_EQ(Ok("set ::n"), "15000");
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(WatchdogLine(), "");
}

// What a host leaves in the level costs each frame in proportion to what it is, not to its product with the rest:
// 18,000 objects and a container of 20,000 names of objects that do not exist (every frame looked each name up again
// by walking the 18,000 children: frames of 1.1 to 2.7 s), and offset controllers on each of those objects linked to
// objects that do not exist (the same each frame for each link). Frames look none of them up while no object of a
// name along them appears, whatever else comes and goes; one that appears is taken at the next frame.
TEST_F(HostileHost, WhatAHostLeavesInTheLevelCostsAFrameInProportion) {
    // What each object costs, whatever their number: how many a host may keep is bounded (HostScale).
    core::ScriptBounds many;
    many.madeObjects = ~0u;
    core::GetTclManager()->SetScriptBounds(many);
    ASSERT_EQ(Run("for {set i 0} {$i < 18000} {incr i} {create cobj /gfx/scene/h$i}"), "");
    ASSERT_EQ(Run("create cobjcontainer /cnt/ghosts; "
                  "for {set i 0} {$i < 20000} {incr i} {/cnt/ghosts.addobj /gfx/scene/ghost$i}"),
              "");
    ASSERT_EQ(Run("create coffsetctrl2 /ctrl/follow; for {set i 0} {$i < 18000} {incr i} "
                  "{/gfx/scene/h$i.attachctrl2 /ctrl/follow; /gfx/scene/h$i.ctrlcmd follow \"setlink /gfx/lost$i\"}"),
              "");
    const auto play = [&](int frames) {
        const uint64_t before = objects().LookupCount();
        for (int i = 0; i < frames; ++i) {
            frame.Run(0.016f);
            level->UpdateContainers(0.016f);
        }
        return objects().LookupCount() - before;
    };
    play(1);
    EXPECT_LE(play(3), 3u) << "the frames' own camera";
    // An object of another name comes and goes every frame (a pooled shot, say): still nothing is looked up again.
    for (int i = 0; i < 3; ++i) {
        Ok("create cobj /gfx/scene/shot; delete /gfx/scene/shot");
        EXPECT_LE(play(1), 1u) << "the frame's own camera";
    }
    Ok("create cobj /gfx/scene/ghost7; create cobj /gfx/lost7");
    play(1);
    auto* ghosts = Find<sim::CObjContainer>("/cnt/ghosts");
    ASSERT_NE(ghosts, nullptr);
    EXPECT_EQ(ghosts->GetIdAt(7), Find("/gfx/scene/ghost7")->GetHandle());
    EXPECT_EQ(ghosts->GetIdAt(8), 0u);
    const auto linkOf = [&](const char* path) {
        auto* follow = dynamic_cast<sim::COffsetCtrl2Instance*>(Find(path)->GetControllers());
        return follow != nullptr ? follow->linked : ~0u;
    };
    EXPECT_EQ(linkOf("/gfx/scene/h7"), Find("/gfx/lost7")->GetHandle());
    EXPECT_EQ(linkOf("/gfx/scene/h8"), 0u);
    EXPECT_EQ(WatchdogLine(), "");
    EXPECT_TRUE(client->IsConnected());
}

// A host whose one command holds the client past the bound of one command (a sort within every bound but the
// time, under a bound of 50 ms) ends it: the client is this test program run again for the disabled case below,
// in a folder that holds the player's files. It ends with exit code 1 and a line that names the host, and the
// player's files are as they were: nothing is written on the way out.
TEST_F(GameSession, AHostWhoseOneCommandHoldsTheClientPastTheBoundEndsItAndIsNamed) {
    testsupport::TempDir folder;
    folder.Write("config.qsc", "set CFG_NET_PLAYERNAME pilot\n");
    folder.Write("profiles/pilot.sav", std::string(4096, 'p'));
    const auto files = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
            found.push_back(entry.path().string() +
                            (entry.is_regular_file()
                                 ? "=" + folder.Read(std::filesystem::relative(entry.path(), folder.Path()).string())
                                 : std::string()));
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = files();
    testsupport::ChildProcess held(
        std::filesystem::read_symlink("/proc/self/exe").string(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=GameSession.DISABLED_AClientHeldPastTheBound"},
        testsupport::EnvironmentWithout({}), folder.Path());
    ASSERT_TRUE(held.Started());
    EXPECT_EQ(held.Wait(std::chrono::seconds(120)), 1);
    const std::string output = held.Output();
    EXPECT_NE(output.find("logerr: scripts that came from another machine (the host 127.0.0.1:"), std::string::npos)
        << output;
    EXPECT_NE(output.find(") held the game inside one command for "), std::string::npos) << output;
    EXPECT_NE(output.find(" ms, past the bound of 50 ms"), std::string::npos) << output;
    EXPECT_EQ(output.find("the client went on"), std::string::npos) << output;
    EXPECT_EQ(files(), before);
}

TEST_F(GameSession, DISABLED_AClientHeldPastTheBound) {
    core::ScriptBounds bounds;
    bounds.commandMs = 50;
    core::GetTclManager()->SetScriptBounds(bounds);
    auto hostile = HostileServer();
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    HostTcl(*hostile, "lsort -dictionary [split [string repeat abcdefghij 50000] {}]");
    ADD_FAILURE() << "the client went on";
}

} // namespace
