// Replication records of every kind on the engine's own controllers, attached as the level scripts attach them: what
// an own record reads from the player, physics, AI pilot and spline controllers and sends, and how a received record
// shows the object between and after two snapshots and drives the copy's controllers, on the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "actors/classes.h"
#include "actors/player.h"
#include "actors/playerctrl2.h"
#include "actors/services.h"
#include "actors/weaponsys.h"
#include "ai/aictrl2.h"
#include "ai/classes.h"
#include "ai/gunctrl2.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "math/quaternion.h"
#include "media/classes.h"
#include "net/classes.h"
#include "net/netclock.h"
#include "net/syncobject.h"
#include "sim/objcontainer.h"
#include "sim/physicsctrl2.h"
#include "sim/simclasses.h"
#include "support/fakeclock.h"
#include "support/scenefixture.h"
#include "support/tempdir.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"

namespace {

bool Near(const math::Vec3& a, const math::Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// A control value as the other machine reads it: 127 steps each way.
float OnTheWire(float v) {
    return static_cast<float>(static_cast<int>(v * 127)) / 127.0f;
}

class Replication : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        files::InstallFilesClasses();
        sim::InstallSimClasses();
        game::InstallGameClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        net::InstallNetClasses();
    }
    void SetUp() override {
        SceneTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        // The flight-mode switch needs a level; the pilots read the input manager.
        Ok("create clevelmgr /sys/levelmgr");
        Ok("create cinputmgr /sys/inputmgr");
        Ok("create cscene /gfx/scene");
        // The templates as the level scripts make them.
        Ok("create cplayerctrl2 /ctrl/player");
        Ok("/ctrl/player.setmass 1000");
        Ok("create cphysicsctrl2 /ctrl/physics");
        Ok("create caictrl2 /ctrl/pilot");
        Ok("create csplineanimctrl2 /ctrl/spline");
        Ok("create cgunctrl2 /ctrl/gun");
        Ok("set ::log {}");
        for (const char* event : {"hover2jet", "jet2hover"})
            Ok(std::string("/ctrl/player.onevent ") + event + " {lappend ::log " + event + "}");
        sharedAttached.emplace(actors::playerSharedStateSlot, &shared);
    }

    // A scene object of the class with the template of that name attached ("" for none).
    world::CObj* Object(const std::string& name, const std::string& controller = "",
                        const std::string& className = "cobj") {
        world::CObj* o = Make(className, "/gfx/scene/" + name);
        if (!controller.empty())
            Ok("/gfx/scene/" + name + ".attachctrl2 /ctrl/" + controller);
        return o;
    }
    // A player's ship as the network game pools them, with its rear turret (a gun controller on the part the player
    // controller looks for) when asked.
    world::CObj* Ship(const std::string& name, bool turret = false) {
        world::CObj* ship = Make("cnetplayer", "/gfx/scene/" + name);
        if (turret) {
            const std::string gun = "/gfx/scene/" + name + "/player_mainframe/mg2klappe/turretmg2";
            Make("cobj", "/gfx/scene/" + name + "/player_mainframe");
            Make("cobj", "/gfx/scene/" + name + "/player_mainframe/mg2klappe");
            Make("cobj", gun);
            Ok(gun + ".attachctrl2 /ctrl/gun");
        }
        Ok("/gfx/scene/" + name + ".attachctrl2 /ctrl/player");
        return ship;
    }
    static sim::CPhysicsCtrl2Instance* Body(const world::CObj* o) {
        return dynamic_cast<sim::CPhysicsCtrl2Instance*>(o->FindController(sim::CPhysicsCtrl2::Descriptor));
    }
    static actors::CPlayerCtrl2Instance* Pilot(const world::CObj* o) { return actors::CPlayerCtrl2Instance::Of(o); }
    actors::CGunCtrl2Instance* Gun(const std::string& ship) {
        world::CObj* turret = Find("/gfx/scene/" + ship + "/player_mainframe/mg2klappe/turretmg2");
        return turret != nullptr ? actors::AsGunInstance(turret->FindController(actors::CGunCtrl2::Descriptor))
                                 : nullptr;
    }
    // The body's velocity as its own physics takes it: momentum, then the velocity from it.
    static void Fly(sim::CPhysicsCtrl2Instance& body, const math::Vec3& v) {
        ASSERT_TRUE(body.SetLinearVelocity(v));
        body.UpdateVelocities();
    }

    // The own record's message, stamped by the sender's network clock.
    net::NetMessage Snapshot(net::SyncObject& own) {
        net::NetMessage m;
        EXPECT_TRUE(own.Serialize(m));
        m.header.stamp = netClock.NowMs();
        return m;
    }
    // The received record takes its first two samples 50 ms apart, as a client takes a new ship's; the sender's
    // object moves by the velocity between them.
    void TakeTwoSamples(net::SyncObject& own, net::SyncObject& received, world::CObj& a, const math::Vec3& v) {
        net::NetMessage m = Snapshot(own);
        received.SetTime(Now() - 0.1f);
        received.Deserialize(m, Now() - 0.05f);
        received.Deserialize(m, Now());
        clock.Advance(50);
        a.SetPosition(a.GetPosition() + v * 0.05f);
        received.Deserialize(Snapshot(own), Now());
    }
    net::ObjectState Parsed(const net::NetMessage& m, net::SyncKind kind) {
        net::ObjectState s;
        EXPECT_TRUE(net::ParseObjectState(m, kind, s));
        return s;
    }
    float Now() const { return netClock.NowSeconds(); }
    std::string TakeLog() {
        std::string log = Ok("set ::log");
        Ok("set ::log {}");
        return log;
    }

    // A spline-driven object and a plain copy of it, whose received record has taken and shown the first target
    // (10, 0, 0).
    struct SplineCase {
        world::CObj* a;
        world::CObj* b;
        std::unique_ptr<net::SplineSyncObject> own;
        std::unique_ptr<net::SplineSyncObject> received;
    };
    SplineCase StartSpline() {
        SplineCase c{Object("a", "spline"), Object("b"), nullptr, nullptr};
        c.own = std::make_unique<net::SplineSyncObject>(*c.a);
        c.received = std::make_unique<net::SplineSyncObject>(*c.b);
        c.received->SetTime(Now() - 0.1f);
        c.a->SetPosition({10, 0, 0});
        c.received->Deserialize(Snapshot(*c.own), Now());
        c.received->Apply(Now());
        return c;
    }

    testsupport::TempDir dir;
    testsupport::FakeClock clock{5000};
    net::NetClock netClock; // shared by both sides: no latency, no clock offset
    // What the tests make below the root is the level's; "/sys" is this machine's.
    testsupport::RootTreesLevel level;
    core::ServiceAttachment<core::ILevelExtent> levelAttached{core::levelExtentSlot, &level};
    actors::PlayerSharedState shared;
    std::optional<core::ServiceAttachment<actors::PlayerSharedState>> sharedAttached;
};

TEST_F(Replication, TheKindFollowsTheEnginesControllersAndThePlayerWins) {
    EXPECT_EQ(net::ChooseSyncKind(*Object("rock")), net::SyncKind::Plain);
    EXPECT_EQ(net::ChooseSyncKind(*Object("train", "spline")), net::SyncKind::Spline);
    EXPECT_EQ(net::ChooseSyncKind(*Object("crate", "physics")), net::SyncKind::Physics);
    // An AI pilot's controller is a physics controller.
    EXPECT_EQ(net::ChooseSyncKind(*Object("drone", "pilot")), net::SyncKind::Physics);
    EXPECT_EQ(net::ChooseSyncKind(*Ship("ship")), net::SyncKind::Player);
    world::CObj* both = Object("both", "physics", "cplayer");
    Ok("/gfx/scene/both.attachctrl2 /ctrl/player");
    EXPECT_EQ(net::CreateSyncObject(*both)->Kind(), net::SyncKind::Player);
}

TEST_F(Replication, APlainObjectSendsItsScaleOnceAndIsSetAtOnce) {
    world::CObj* a = Object("a");
    world::CObj* b = Object("b");
    a->SetPosition({1, 2, 3});
    a->SetScale(2);
    net::SyncObject own(*a);
    net::NetMessage first = Snapshot(own);
    EXPECT_EQ(first.header.length, 37);
    EXPECT_EQ(Snapshot(own).header.length, 33);
    net::SyncObject received(*b);
    received.SetTime(Now());
    EXPECT_EQ(received.Deserialize(first, Now()), 37u);
    EXPECT_TRUE(Near(b->GetPosition(), {1, 2, 3}));
    EXPECT_EQ(b->GetScale(), 2.0f);
}

TEST_F(Replication, ASplineObjectMovesOnFromItsLatestTargetAndBlendsItsRotation) {
    SplineCase c = StartSpline();
    EXPECT_TRUE(Near(c.b->GetPosition(), {10, 0, 0})); // the first target, without motion
    clock.Advance(50);
    c.a->SetPosition({20, 0, 0});
    math::Quat turned;
    math::QuatFromAxisAngle(turned, {0, 1, 0}, 3.14159265f / 2);
    c.a->SetRotation(turned);
    c.received->Deserialize(Snapshot(*c.own), Now());
    EXPECT_TRUE(Near(c.received->velocity, {200, 0, 0}));
    clock.Advance(25);
    c.received->Apply(Now());
    EXPECT_TRUE(Near(c.b->GetPosition(), {25, 0, 0}));
    math::Quat half;
    math::QuatFromAxisAngle(half, {0, 1, 0}, 3.14159265f / 4);
    EXPECT_NEAR(c.b->GetRotation().y, half.y, 1e-4f);
    EXPECT_NEAR(c.b->GetRotation().w, half.w, 1e-4f);
    // Nothing changed on the sender: nothing to send.
    net::NetMessage nothing;
    EXPECT_FALSE(c.own->Serialize(nothing));
}

TEST_F(Replication, AStoppedSplineSendsItsFlagAloneAndTheReceiverJumpsToTheTarget) {
    world::CObj* a = Object("a", "spline");
    world::CObj* b = Object("b");
    net::SplineSyncObject own(*a);
    a->SetPosition({5, 0, 0});
    net::NetMessage moving = Snapshot(own);
    Ok("/gfx/scene/a.ctrlcmd spline {activate 0}");
    net::NetMessage stopped = Snapshot(own);
    EXPECT_EQ(stopped.header.length, 5);
    EXPECT_EQ(stopped.payload[4], net::SYNC_NOT_RUNNING);
    net::SplineSyncObject received(*b);
    received.SetTime(Now() - 0.1f);
    clock.Advance(50);
    received.Deserialize(moving, Now());
    received.Apply(Now());
    clock.Advance(50);
    received.Deserialize(stopped, Now());
    EXPECT_TRUE(Near(received.velocity, {0, 0, 0}));
    clock.Advance(30);
    received.Apply(Now());
    EXPECT_TRUE(Near(b->GetPosition(), {5, 0, 0}));
}

TEST_F(Replication, ASplineObjectFarFromItsTargetRestartsThere) {
    SplineCase c = StartSpline();
    c.b->SetPosition({900, 0, 0}); // moved far away meanwhile
    clock.Advance(50);
    c.a->SetPosition({20, 0, 0});
    c.received->Deserialize(Snapshot(*c.own), Now());
    EXPECT_TRUE(Near(c.received->startPosition, {10, 0, 0}));
    EXPECT_TRUE(Near(c.received->velocity, {200, 0, 0}));
}

TEST_F(Replication, EqualReceiveTimesKeepTheLastSplineVelocity) {
    SplineCase c = StartSpline();
    clock.Advance(50);
    c.a->SetPosition({20, 0, 0});
    net::NetMessage m = Snapshot(*c.own);
    c.received->Deserialize(m, Now());
    ASSERT_TRUE(Near(c.received->velocity, {200, 0, 0}));
    // The same message twice in one frame: the interval is zero.
    c.received->Deserialize(m, Now());
    EXPECT_TRUE(Near(c.received->velocity, {200, 0, 0}));
    clock.Advance(10);
    c.received->Apply(Now());
    const math::Vec3& p = c.b->GetPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(c.b->GetRotation().w));
    EXPECT_TRUE(Near(p, {22, 0, 0}));
}

// A body of each kind that carries physics, its copy's controller on (an AI pilot the level runs on every machine)
// and off (a pilot switched off on the receiving machine, as a remote ship's controller is): the sender's velocities
// go out as its physics computed them, and the copy moves on with them and takes the velocity, where every reader of
// how fast it flies sees it.
TEST_F(Replication, APhysicsBodyIsExtrapolatedFromItsLatestSampleAndItsCopyFliesWithTheVelocity) {
    const struct {
        const char* controller;
        bool copyActive;
    } cases[] = {{"physics", true}, {"physics", false}, {"pilot", true}, {"pilot", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.controller) + (c.copyActive ? " on" : " off"));
        const std::string name = "a" + std::to_string(++n);
        world::CObj* a = Object(name, c.controller);
        world::CObj* b = Object(name + "copy", c.controller);
        Body(b)->SetActive(c.copyActive);
        Fly(*Body(a), {10, 0, 0});
        Body(a)->angularVelocity = {0, 0.5f, 0};
        net::PhysicsSyncObject own(*a);
        net::PhysicsSyncObject received(*b);
        clock.Advance(1000);
        // A client starts a record with its first message taken half a tick early, then takes it again.
        net::NetMessage m = Snapshot(own);
        net::ObjectState s = Parsed(m, net::SyncKind::Physics);
        EXPECT_TRUE(Near(s.linearVelocity, {10, 0, 0}));
        EXPECT_TRUE(Near(s.angularVelocity, {0, 0.5f, 0}));
        received.SetTime(Now() - 0.1f);
        received.Deserialize(m, Now() - 0.05f);
        received.Deserialize(m, Now());
        received.Apply(Now());
        clock.Advance(50);
        a->SetPosition({0.5f, 0, 0});
        received.Deserialize(Snapshot(own), Now());
        clock.Advance(50);
        received.Apply(Now());
        EXPECT_TRUE(Near(b->GetPosition(), {1, 0, 0})); // P1 + V1 x 0.05
        EXPECT_TRUE(Near(Body(b)->velocity, {10, 0, 0}));
        EXPECT_TRUE(Near(Body(b)->momentum, {10 * Body(b)->PhysicsTemplate()->mass, 0, 0}));
        EXPECT_NEAR(received.extrapolationTime, 0.05f, 1e-4f);
        // Ten seconds without news stop the extrapolation.
        clock.Advance(20000);
        received.Apply(Now());
        EXPECT_FLOAT_EQ(received.extrapolationTime, 10.0f);
        EXPECT_TRUE(Near(b->GetPosition(), {100.5f, 0, 0}));
    }
}

TEST_F(Replication, SamplesCloseTogetherAreBlendedFromTheOlderOne) {
    world::CObj* b = Object("b", "physics");
    net::PhysicsSyncObject received(*b);
    received.SetTime(0.9f);
    auto message = [&](uint32_t stamp, float x, float v) {
        net::ObjectState s;
        s.object = b->GetHandle();
        s.bits = net::SYNC_POSITION | net::SYNC_LINEAR_VELOCITY;
        s.position = {x, 0, 0};
        s.linearVelocity = {v, 0, 0};
        net::NetMessage m;
        net::BuildObjectState(m, net::SyncKind::Physics, s);
        m.header.stamp = stamp;
        return m;
    };
    received.Deserialize(message(1000, 0, 10), 1.0f);
    received.Apply(1.0f);
    received.Deserialize(message(1010, 0.5f, 20), 1.01f); // 10 ms apart
    received.Apply(1.01f);
    // k = 1, e = 0, g = 0.01: 60 % of the way from the older sample moved on by its velocity (0 + 10 x 0.01)
    // to the newer one (0.5), where samples further apart would show the newer one alone; the body's velocity
    // is blended alike.
    EXPECT_NEAR(b->GetPosition().x, 0.1f + (0.5f - 0.1f) * 0.6f, 1e-3f);
    EXPECT_NEAR(Body(b)->velocity.x, 10 + 10 * 0.6f, 1e-3f);
}

TEST_F(Replication, AStoppedPhysicsObjectSendsOneZeroVelocityThenOnlyItsPlace) {
    world::CObj* a = Object("a", "physics");
    Fly(*Body(a), {1, 0, 0});
    net::PhysicsSyncObject own(*a);
    EXPECT_EQ(Snapshot(own).header.length, 5 + 12 + 16 + 4 + 24);
    Ok("/gfx/scene/a.ctrlcmd physics {activate 0}");
    net::NetMessage stop = Snapshot(own);
    EXPECT_EQ(stop.header.length, 5 + 12 + 16 + 12); // the angular velocity was zero all along
    EXPECT_TRUE(Near(Parsed(stop, net::SyncKind::Physics).linearVelocity, {0, 0, 0}));
    EXPECT_EQ(Snapshot(own).header.length, 33);
}

TEST_F(Replication, TwoMessagesInOneFrameChainTheirValues) {
    world::CObj* a = Object("a", "physics");
    world::CObj* b = Object("b", "physics");
    net::PhysicsSyncObject own(*a);
    net::PhysicsSyncObject received(*b);
    received.SetTime(Now() - 0.1f);
    a->SetPosition({1, 0, 0});
    net::NetMessage first = Snapshot(own);
    clock.Advance(50);
    a->SetPosition({2, 0, 0});
    net::NetMessage second = Snapshot(own);
    received.Deserialize(first, Now());
    received.Deserialize(second, Now());
    EXPECT_TRUE(Near(received.previousPosition, {1, 0, 0}));
    EXPECT_TRUE(Near(received.position, {2, 0, 0}));
    EXPECT_NEAR(received.receiveTime - received.previousReceiveTime, 0.05f, 1e-4f);
}

// Two ships as a network game has them: the pilot's own, and its copy on another machine, whose controller is off
// there (its keys are not the pilot's). What the pilot does with the flaps, engines, hatch, rear turret and flight
// mode goes out and drives the copy's controller.
TEST_F(Replication, APlayerShipSendsWhatItsPilotDoesAndTheCopyFollows) {
    world::CObj* a = Ship("a", true);
    world::CObj* b = Ship("b", true);
    actors::CPlayerCtrl2Instance* pilot = Pilot(a);
    actors::CPlayerCtrl2Instance* copy = Pilot(b);
    ASSERT_NE(pilot, nullptr);
    ASSERT_NE(copy, nullptr);
    copy->SetActive(false);
    actors::CGunCtrl2Instance* gun = Gun("a");
    actors::CGunCtrl2Instance* copyGun = Gun("b");
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(copyGun, nullptr);
    world::CObj* target = Object("target");
    gun->SetTarget(target);
    gun->behaviour = actors::GunBehaviour::LongRangeAttack;
    copyGun->SetTargetContainer(Make<sim::CObjContainer>("cobjcontainer", "/cnt/raiders"));
    pilot->DriveLeftFlap(0.5f);
    pilot->DriveRightEngine(-0.4f, 1);
    pilot->DriveGunHatch(1, 1);

    net::PlayerSyncObject own(*a);
    net::PlayerSyncObject received(*b);
    received.SetTime(Now() - 0.1f);
    net::NetMessage m = Snapshot(own);
    const net::PlayerBlock first = Parsed(m, net::SyncKind::Player).player;
    EXPECT_EQ(first.bits, net::PLAYER_LEFT_FLAP | net::PLAYER_RIGHT_ENGINE | net::PLAYER_TURRET);
    EXPECT_EQ(first.leftFlap, 63);
    EXPECT_EQ(first.rightEngineSpeed, -50);
    EXPECT_EQ(first.gunHatch, 127);
    EXPECT_EQ(first.turretTarget, target->GetHandle());
    EXPECT_EQ(first.turretBehaviour, 2);
    received.Deserialize(m, Now());
    // The copy's turret aims where the pilot's does, its own choice of targets dropped.
    EXPECT_EQ(copyGun->Target(), target);
    EXPECT_EQ(copyGun->TargetContainer(), nullptr);
    EXPECT_EQ(copyGun->behaviour, actors::GunBehaviour::LongRangeAttack);
    clock.Advance(50);
    received.Apply(Now());
    EXPECT_FLOAT_EQ(copy->LeftFlapInput(), OnTheWire(0.5f));
    EXPECT_FLOAT_EQ(copy->RightFlapInput(), 0);
    EXPECT_FLOAT_EQ(copy->RightEngineSpeed(), OnTheWire(-0.4f));
    EXPECT_FLOAT_EQ(copy->RightEngineTarget(), 1);
    EXPECT_FLOAT_EQ(copy->HatchInput(), 1);

    // The other machine's turret aims at none of this machine's own objects, nor at an object that is not there.
    for (const uint32_t named : {Make("cobj", "/sys/mine")->GetHandle(), 4242u}) {
        SCOPED_TRACE(named);
        copyGun->SetTarget(target);
        gun->SetTarget(core::Resolve<world::CObj>(named));
        gun->behaviour = actors::GunBehaviour::Watch;
        received.Deserialize(Snapshot(own), Now());
        EXPECT_EQ(copyGun->Target(), nullptr);
        EXPECT_EQ(copyGun->behaviour, actors::GunBehaviour::Watch);
    }

    // The pilot switches to jet: the mode goes out once, the copy switches with the ship's own switch (its scripts
    // hear of it) and its engines, which the switch turned, are no longer driven by the controls.
    gun->SetActive(false);
    pilot->SetFlightMode(actors::FlightJet);
    TakeLog();
    pilot->DriveLeftEngine(1, 0.5f);
    net::NetMessage jet = Snapshot(own);
    const net::PlayerBlock switched = Parsed(jet, net::SyncKind::Player).player;
    EXPECT_EQ(switched.bits, net::PLAYER_LEFT_ENGINE | net::PLAYER_FLIGHT_MODE);
    EXPECT_EQ(switched.flightMode, actors::FlightJet);
    received.Deserialize(jet, Now());
    EXPECT_EQ(copy->flightMode, actors::FlightJet);
    EXPECT_EQ(TakeLog(), "hover2jet");
    clock.Advance(50);
    received.Apply(Now());
    EXPECT_FLOAT_EQ(copy->LeftEngineSpeed(), 0);
    EXPECT_FLOAT_EQ(copy->LeftEngineTarget(), 1);
    const net::PlayerBlock still = Parsed(Snapshot(own), net::SyncKind::Player).player;
    EXPECT_EQ(still.bits, 0);
    // Back to hover: the copy follows again.
    pilot->SetFlightMode(actors::FlightHover);
    received.Deserialize(Snapshot(own), Now());
    EXPECT_EQ(copy->flightMode, actors::FlightHover);
    received.Apply(Now());
    EXPECT_FLOAT_EQ(copy->LeftEngineSpeed(), OnTheWire(1));
    EXPECT_FLOAT_EQ(copy->LeftEngineTarget(), OnTheWire(0.5f));
    // An inactive ship keeps its hatch shut.
    pilot->SetActive(false);
    EXPECT_EQ(Parsed(Snapshot(own), net::SyncKind::Player).player.gunHatch, 0);
}

// A pooled ship that an earlier pilot left in jet on this machine is taken by a new pilot: the copy shows the new
// pilot's mode from the first message on, whichever it is; a ship that flies only as a jet is switched by nothing.
TEST_F(Replication, AFreshRecordShowsThePilotsModeOnAPooledCopyLeftInJet) {
    const struct {
        int32_t mode;
        bool jetOnly;
        const char* events;
    } cases[] = {{actors::FlightHover, false, "jet2hover"},
                 {actors::FlightJet, false, "jet2hover hover2jet"},
                 {actors::FlightJet, true, ""}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(++n);
        world::CObj* a = Ship("a" + std::to_string(n));
        world::CObj* b = Ship("b" + std::to_string(n));
        Pilot(b)->SetActive(false);
        Pilot(b)->SetFlightMode(actors::FlightJet);
        Pilot(a)->jetModeOnly = Pilot(b)->jetModeOnly = c.jetOnly;
        Pilot(a)->SetFlightMode(c.mode);
        TakeLog();
        net::PlayerSyncObject own(*a);
        net::PlayerSyncObject received(*b);
        received.SetTime(Now() - 0.1f);
        received.Deserialize(Snapshot(own), Now());
        EXPECT_EQ(Pilot(b)->flightMode, c.mode);
        EXPECT_EQ(TakeLog(), c.events);
    }
}

// The copy of a ship flown by another machine: its controller is off, the replication moves it, and a weapon system
// of this machine leads it by the velocity its pilot flies.
TEST_F(Replication, AWeaponLeadsARemoteShipByItsReplicatedVelocity) {
    world::CObj* a = Ship("a");
    world::CObj* b = Ship("b");
    Pilot(b)->SetActive(false);
    auto* weapons = Make<actors::CWeaponSys>("cweaponsys", "/gfx/scene/guns");
    weapons->playerForecast = 1;
    a->SetPosition({-1.5f, 0, 1000});
    Fly(*Pilot(a), {30, 0, 0});
    net::PlayerSyncObject own(*a);
    net::PlayerSyncObject received(*b);
    TakeTwoSamples(own, received, *a, {30, 0, 0});
    received.Apply(Now());
    ASSERT_TRUE(Near(b->GetPosition(), {0, 0, 1000}));
    ASSERT_TRUE(Near(Pilot(b)->velocity, {30, 0, 0}));
    // Where a shot at 100 units a second from the origin meets a ship 1000 units off that crosses at 30.
    const float t = 1000 / std::sqrt(100.0f * 100 - 30 * 30);
    EXPECT_TRUE(Near(weapons->GetLeadPoint(b, 100), {30 * t, 0, 1000}));
}

// Between two samples the copy of a remote ship moves on with its controller's own step, from where the extrapolation
// put it: it flies on at the sent velocity and neither falls nor stops (its controller, off, steers nothing).
TEST_F(Replication, ARemoteShipFliesOnBetweenSamples) {
    world::CObj* a = Ship("a");
    world::CObj* b = Ship("b");
    Pilot(b)->SetActive(false);
    a->SetPosition({0, 500, 0});
    Fly(*Pilot(a), {0, 0, 40});
    net::PlayerSyncObject own(*a);
    net::PlayerSyncObject received(*b);
    TakeTwoSamples(own, received, *a, {0, 0, 40});
    for (int step = 1; step <= 3; ++step) {
        clock.Advance(16);
        received.Apply(Now());
        const float e = 0.016f * static_cast<float>(step);
        EXPECT_NEAR(b->GetPosition().z, 2 + 40 * e, 1e-2f) << step;
        b->TickSubtree(0.016f, true);
        EXPECT_NEAR(b->GetPosition().z, 2 + 40 * (e + 0.016f), 0.05f) << step;
        EXPECT_NEAR(b->GetPosition().y, 500, 0.05f) << step;
    }
}

TEST_F(Replication, ATableMakesARecordOnTheFirstMessageOfAnExistingObjectOnly) {
    world::CObj* a = Object("a", "physics");
    net::SyncTable own, received;
    net::NetMessage m = Snapshot(*own.Add(*a));
    EXPECT_EQ(own.Add(*a), own.Find(a->GetHandle())); // a second Add keeps the record
    EXPECT_TRUE(received.Receive(m, Now(), Now() - 0.1f));
    ASSERT_NE(received.Find(a->GetHandle()), nullptr);
    EXPECT_EQ(received.Find(a->GetHandle())->Kind(), net::SyncKind::Physics);
    m.payload[0] = 0xEE; // an object that does not exist
    m.payload[1] = 0xEE;
    EXPECT_FALSE(received.Receive(m, Now(), Now() - 0.1f));
    EXPECT_EQ(received.Size(), 1u);
    // A record whose object is gone sends nothing and shows nothing.
    uint32_t id = a->GetHandle();
    objects().DeleteObject("/gfx/scene/a");
    net::NetMessage none;
    EXPECT_FALSE(own.Find(id)->Serialize(none));
    received.ApplyAll(Now());
    EXPECT_TRUE(own.Remove(id));
    EXPECT_FALSE(own.Remove(id));
}

} // namespace
