// Shots over the network with the real weapon systems, in one process on the loopback network: a client's shot
// request carried out by the host, told to every client with the pooled projectile the host took, replayed by a
// client with that very projectile, and the hit the host decides told to the clients.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/classes.h"
#include "actors/weaponctrl2.h"
#include "actors/weaponfixture.h"
#include "actors/weaponsys.h"
#include "ai/classes.h"
#include "app/classes.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "net/classes.h"
#include "net/messages.h"
#include "net/netclient.h"
#include "net/netmgr.h"
#include "net/netplayer.h"
#include "net/netserver.h"
#include "net/services.h"
#include "platform/net/loopbackbackend.h"
#include "render/classes.h"
#include "sim/collmgr.h"
#include "sim/simclasses.h"
#include "support/fakeclock.h"
#include "support/scenefixture.h"
#include "world/heapmgr.h"
#include "world/scene.h"

namespace {

using net::NetMessage;

class NetShots : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        sim::InstallSimClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        net::InstallNetClasses();
    }
    void SetUp() override {
        SceneTest::SetUp();
        objects().RegisterClass("ctarget", weapontest::TargetMesh::ClassInit, core::DoNothing,
                                weapontest::TargetMesh::ClassFactory);
        Ok("create cconfiginfo /sys/cfginfo");
        app::GetConfigInfo()->SetInt(app::CFG_NET_MAXPLAYERS, 4);
        Ok("create cnetmgr /sys/netmgr");
        mgr = net::GetNetManager();
        ASSERT_NE(mgr, nullptr);
        auto backend = std::make_unique<platform::net::LoopbackBackend>();
        network = backend.get();
        mgr->SetBackend(std::move(backend));
        mgr->playerName = "host";
        Ok("/sys/netmgr.setmultiplay s 0 0");
        server = Find<net::CNetServer>("/sys/netsvr");
        client = Find<net::CNetClient>("/sys/netclt");
        ASSERT_NE(server, nullptr);
        ASSERT_NE(client, nullptr);
        Ok("create ccollmgr /sys/collmgr");
        collisions = sim::GetCollMgr();
        pools = Make<world::CHeapMgr>("cheapmgr", "/sys/heapmgr");
        scene = Make<world::CScene>("cscene", "/gfx/scene");
        // Laser shots whose hits the host decides; the ships carry a gun firing them.
        Ok("create cweaponctrl2 /ctrl/laser; /ctrl/laser.sethitpoints 10");
        Ok("/ctrl/laser.onevent init {setlinvel {0 0 100}}");
        auto* laser = Find<actors::CWeaponCtrl2>("/ctrl/laser");
        laser->gravityForce = 0;
        laser->linearDamping = 0;
        scripts.files["laser.qsc"] = "# class: cweapon\nattachctrl2 /ctrl/laser\nsetcoll 1\nsetcollnode 1\nsynchit 1\n";
        Ok("/sys/heapmgr.addheapentry laser lasers 4 0");
        scripts.files["ship.qsc"] = "# class: cnetplayer\ncreate cweaponsys guns\nguns.addwp lasers 0 100\n";
        Ok("/sys/heapmgr.addheapentry ship player-0 4 0");
        mgr->SpawnOwnPlayer(mgr->shipIndex); // as the level start does before it starts the server
        ASSERT_TRUE(server->Init());
    }

    // A peer that plays a client with raw messages, joined and spawned; its ship comes back.
    net::CNetPlayer* Join(net::CNetConnection& peer, const std::string& name) {
        std::string error;
        EXPECT_TRUE(peer.Attach(network->Connect({platform::net::LoopbackAddress, server->GamePort()}, 100, error)))
            << error;
        server->Update(0.016f);
        NetMessage m;
        net::BuildSpawnRequest(m, net::SpawnRequest{0, 1, name});
        peer.SendNow(m);
        server->Update(0.016f);
        for (const NetMessage& got : Drain(peer)) {
            net::SpawnPlayer spawn;
            if (net::ParseSpawnPlayer(got, spawn) && spawn.own)
                return dynamic_cast<net::CNetPlayer*>(objects().GetObjectByHandle(spawn.ship));
        }
        return nullptr;
    }
    std::vector<NetMessage> Drain(net::CNetConnection& peer) {
        std::vector<NetMessage> out;
        NetMessage m;
        while (peer.Receive(m))
            out.push_back(m);
        return out;
    }
    static float Health(const world::CObj& o) {
        for (world::CCtrl2Instance* i = o.GetControllers(); i != nullptr; i = i->GetNext())
            if (world::IHealthTarget* h = i->AsHealth())
                return h->GetHealth();
        return -1;
    }
    // One frame: the scene, then the collision pass.
    void Step(float dt) {
        frame.Run(dt);
        collisions->Update(dt);
    }

    testsupport::FakeClock clock;
    // The match's level while a test makes no level manager of its own (which then stands in front of it): what lies
    // below the root but "/sys", the pools' ships and the scene among it. Another machine names only its objects.
    testsupport::RootTreesLevel matchLevel;
    core::ServiceAttachment<core::ILevelExtent> matchLevelAttached{core::levelExtentSlot, &matchLevel};
    net::CNetMgr* mgr = nullptr;
    platform::net::LoopbackBackend* network = nullptr;
    net::CNetServer* server = nullptr;
    net::CNetClient* client = nullptr;
    sim::CCollMgr* collisions = nullptr;
    world::CHeapMgr* pools = nullptr;
    world::CScene* scene = nullptr;
};

TEST_F(NetShots, AClientsRequestIsFiredByTheHostAndReplayedWithTheSamePooledProjectile) {
    // The weapon system and the ship controller are what the game server and client reach.
    auto* guns = dynamic_cast<actors::INetWeaponSystem*>(objects().Lookup("/heap2/player-0/player-0_h001/guns"));
    ASSERT_NE(guns, nullptr);
    EXPECT_EQ(guns->NetSlotCount(), 1u);
    auto* hostShip = Find<net::CNetPlayer>("/gfx/scene/player-0_h000");
    ASSERT_NE(hostShip, nullptr);
    EXPECT_NE(dynamic_cast<actors::CPlayer*>(hostShip), nullptr) << "the network ship is a player's ship";

    // Two clients: a raw peer that asks for the shot and reads the wire, and the game client that replays it.
    net::CNetConnection peer;
    net::CNetPlayer* ship = Join(peer, "ace");
    ASSERT_NE(ship, nullptr);
    ASSERT_TRUE(client->Connect(-1, platform::net::LoopbackAddress, server->GamePort()));
    for (int i = 0; i < 20 && !client->IsJoined(); ++i) {
        server->Update(0.016f);
        client->UpdateJoin();
    }
    ASSERT_TRUE(client->IsJoined());
    NetMessage spawn;
    net::BuildSpawnRequest(spawn, net::SpawnRequest{0, 1, "bee"});
    client->SendNow(spawn);
    server->Update(0.016f);
    client->Update(0.016f);
    Drain(peer);

    auto* gun = Find<actors::CWeaponSys>(ship->GetFullName() + "/guns");
    ASSERT_NE(gun, nullptr);
    ship->SetPosition(math::Vec3{0, 0, 0});
    gun->SetPosition(math::Vec3{0, 0, 0});
    weapontest::TargetMesh* target = Make<weapontest::TargetMesh>("ctarget", "/gfx/scene/rock");
    target->sphere.radius = 9;
    target->MakeBox(5);
    target->collisionType = sim::colltype::Box;
    target->collisionMask = 0x3E;
    target->SetPosition(math::Vec3{0, 0, 40});
    target->objectFlags |= world::objflag::CollisionOn;
    target->SetCollision(true, true);
    target->MarkDirty();
    Ok("create chealthctrl2 /ctrl/hp");
    Find<sim::CHealthCtrl2>("/ctrl/hp")->maxHealth = 100;
    ASSERT_EQ(target->AttachController(Find<world::CCtrl2>("/ctrl/hp")), world::CtrlResult::Attached);
    Step(0.2f); // the gun's cooldown runs out

    // The peer asks its own gun to fire at the rock: the host fires it from the pool.
    const size_t waiting = pools->GetEntry(pools->GetEntryHandle("lasers"))->GetChildren().size();
    NetMessage request;
    net::BuildFireAtTargetRequest(request, net::FireAtTargetRequest{gun->GetHandle(), target->GetHandle(), 0});
    peer.SendNow(request);
    server->Update(0.016f);
    EXPECT_EQ(pools->GetEntry(pools->GetEntryHandle("lasers"))->GetChildren().size(), waiting - 1);
    core::NetShotAtTarget shot;
    bool told = false;
    for (const NetMessage& got : Drain(peer))
        told = told || net::ParseFireAtTarget(got, shot);
    ASSERT_TRUE(told) << "every client hears of the host's shot";
    EXPECT_EQ(shot.weaponSystem, gun->GetHandle());
    EXPECT_EQ(shot.target, target->GetHandle());
    world::CObj* projectile = world::AsObj(objects().GetObjectByHandle(shot.projectile));
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->GetParent(), scene);

    // The game client replays it: on a client's machine the projectile still waits in its pool, and the replay
    // launches that one, where the host launched it.
    ASSERT_TRUE(pools->ReleaseById(shot.projectile));
    ASSERT_NE(projectile->GetParent(), scene);
    client->Update(0.016f);
    EXPECT_EQ(projectile->GetParent(), scene);
    EXPECT_FLOAT_EQ(projectile->GetPosition().z, shot.position.z);

    // The host decides the hit: the target loses the shot's hit points and the clients hear of it.
    for (int i = 0; i < 30 && Health(*target) == 100.0f; ++i)
        Step(0.02f);
    EXPECT_FLOAT_EQ(Health(*target), 90.0f);
    server->Update(0.016f);
    core::NetContact hit;
    bool hitTold = false;
    for (const NetMessage& got : Drain(peer))
        hitTold = hitTold || net::ParseHit(got, hit);
    ASSERT_TRUE(hitTold);
    EXPECT_TRUE(hit.objectA == target->GetHandle() || hit.objectB == target->GetHandle());
}

// The real player controller on the network ships: "respawn" on the host tells every client and dresses the ship
// anew, and "getplayerid" answers the ship's player.
TEST_F(NetShots, ARespawnOnTheHostReachesEveryClientAndTheShipsKnowTheirPlayers) {
    net::CNetConnection peer;
    net::CNetPlayer* clientShip = Join(peer, "ace");
    ASSERT_NE(clientShip, nullptr);
    auto* hostShip = Find<net::CNetPlayer>("/gfx/scene/player-0_h000");
    ASSERT_NE(hostShip, nullptr);
    Ok("create cplayerctrl2 /ctrl/pilot; /ctrl/pilot.onevent objlockoff {lappend ::log objlockoff}");
    for (net::CNetPlayer* ship : {hostShip, clientShip}) {
        const std::string path = ship->GetFullName();
        Ok(path + ".attachctrl2 /ctrl/pilot");
        Ok(path + ".onevent mpinit_own {lappend ::log own}; " + path + ".onevent mpinit_other {lappend ::log other}");
    }
    Drain(peer);
    EXPECT_EQ(Ok(hostShip->GetFullName() + ".ctrlcmd pilot getplayerid"), "0");
    EXPECT_EQ(Ok(clientShip->GetFullName() + ".ctrlcmd pilot getplayerid"), "1");

    struct Case {
        net::CNetPlayer* ship;
        const char* log;
    } cases[] = {{hostShip, "objlockoff own"}, {clientShip, "objlockoff other"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ship->GetName());
        Ok("set ::log {}");
        Ok(c.ship->GetFullName() + ".ctrlcmd pilot respawn");
        EXPECT_EQ(Ok("set ::log"), c.log);
        server->Update(0.016f);
        uint32_t respawned = 0;
        for (const NetMessage& got : Drain(peer)) {
            if (got.header.type == net::NETMSG_RESPAWN) {
                ASSERT_TRUE(net::ParseObjectId(got, net::NETMSG_RESPAWN, respawned));
            }
        }
        EXPECT_EQ(respawned, c.ship->GetHandle()) << "the clients hear of it";
    }
}

// The host fires a client's shot requests as the gun on its own copy of the ship could: at the gun's interval on
// the host's clock (even when the host ran no frame since the last shot), and only while it has ammunition.
TEST_F(NetShots, TheHostFiresAClientsShotsAtTheGunsIntervalAndOnlyWithAmmunition) {
    net::CNetConnection peer;
    net::CNetPlayer* ship = Join(peer, "ace");
    ASSERT_NE(ship, nullptr);
    auto* gun = Find<actors::CWeaponSys>(ship->GetFullName() + "/guns");
    ASSERT_NE(gun, nullptr);
    gun->slots[0].shotInterval = 0.5f;
    const world::CHeapEntry* lasers = pools->GetEntry(pools->GetEntryHandle("lasers"));
    const size_t waiting = lasers->GetChildren().size();
    NetMessage request;
    net::BuildFireAtTargetRequest(request, net::FireAtTargetRequest{gun->GetHandle(), 0, 0});
    for (int i = 0; i < 3; ++i)
        peer.Send(request);
    peer.Flush();
    server->Update(0.016f);
    EXPECT_EQ(lasers->GetChildren().size(), waiting - 1) << "one of a burst of three";
    clock.Advance(500);
    peer.SendNow(request);
    server->Update(0.016f);
    EXPECT_EQ(lasers->GetChildren().size(), waiting - 2) << "the next at the interval";
    gun->maxCapacity = 10;
    gun->capacity = 0;
    clock.Advance(500);
    const uint32_t refused = server->RefusedMessages();
    peer.SendNow(request);
    server->Update(0.016f);
    EXPECT_EQ(lasers->GetChildren().size(), waiting - 2) << "no ammunition";
    EXPECT_EQ(server->RefusedMessages(), refused + 1);
}

// A client reports a projectile's hit on its ship: taken only where that projectile could be, within its range
// (its speed limit for its pool's lifetime) of the ship that fired it.
TEST_F(NetShots, AReportedHitNeedsTheProjectileWithinItsRangeOfTheShooter) {
    net::CNetConnection peer;
    net::CNetPlayer* ship = Join(peer, "ace");
    ASSERT_NE(ship, nullptr);
    auto* shooter = Find<net::CNetPlayer>("/gfx/scene/player-0_h000");
    ASSERT_NE(shooter, nullptr);
    Ok("/sys/heapmgr.addheapentry laser shortlasers 4 1000"); // one second at 500 units a second: 500 units
    world::CObj* laser =
        pools->Take(pools->GetEntryHandle("shortlasers"), scene, math::Vec3{0, 0, 20}, math::Quat{}, {});
    ASSERT_NE(laser, nullptr);
    actors::CWeaponCtrl2Instance* guidance = actors::FindWeaponCtrl(laser);
    ASSERT_NE(guidance, nullptr);
    guidance->SetGenerator(shooter);
    EXPECT_FLOAT_EQ(guidance->GetRange(), 500.0f);
    ship->SetPosition(math::Vec3{0, 0, 0});
    for (world::CObj* o : {static_cast<world::CObj*>(ship), laser})
        o->UpdateBoundingSphere();
    for (const auto& [shooterZ, taken] : {std::pair{-300.0f, true}, std::pair{-5000.0f, false}}) {
        shooter->SetPosition(math::Vec3{0, 0, shooterZ});
        shooter->UpdateBoundingSphere();
        core::NetContact contact;
        contact.objectA = ship->GetHandle();
        contact.objectB = laser->GetHandle();
        contact.point = math::Vec3{0, 0, 10};
        NetMessage m;
        net::BuildHit(m, contact);
        const uint32_t refused = server->RefusedMessages();
        peer.SendNow(m);
        server->Update(0.016f);
        EXPECT_EQ(server->RefusedMessages() == refused, taken) << "shooter at " << shooterZ;
    }
}

} // namespace
