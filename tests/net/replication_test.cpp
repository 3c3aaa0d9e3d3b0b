// Replication records of every kind: what an own record sends, and how a received record shows the object
// between and after two snapshots, on the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "math/quaternion.h"
#include "net/netclock.h"
#include "net/syncobject.h"
#include "support/fakeclock.h"
#include "support/scenefixture.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"

namespace {

// A controller with everything replication reads and drives, installed as the player, physics and spline
// controller classes.
class SyncCtrlInstance : public world::CCtrl2Instance, public net::IPlayerSync {
public:
    math::Vec3 GetLinearVelocity() const override { return linear; }
    math::Vec3 GetAngularVelocity() const override { return angular; }
    void SetLinearVelocity(const math::Vec3& v) override { linear = v; }
    net::PlayerControls GetControls() const override { return controls; }
    bool GetTurret(uint32_t& target, uint8_t& behaviour) const override {
        target = turretTarget;
        behaviour = turretBehaviour;
        return hasTurret;
    }
    void SetTurret(uint32_t target, uint8_t behaviour) override {
        log.push_back("turret " + std::to_string(target) + " " + std::to_string(behaviour));
    }
    int32_t GetFlightMode() const override { return mode; }
    void SetFlightMode(int32_t m) override {
        mode = m;
        log.push_back("mode " + std::to_string(m));
    }
    void DriveLeftFlap(float v) override { log.push_back("leftflap " + Num(v)); }
    void DriveRightFlap(float v) override { log.push_back("rightflap " + Num(v)); }
    void DriveLeftEngine(float s, float t) override { log.push_back("leftengine " + Num(s) + " " + Num(t)); }
    void DriveRightEngine(float s, float t) override { log.push_back("rightengine " + Num(s) + " " + Num(t)); }
    void DriveGunHatch(float v, float speed) override { log.push_back("hatch " + Num(v) + " " + Num(speed)); }

    static std::string Num(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
        return text;
    }

    math::Vec3 linear, angular;
    net::PlayerControls controls;
    bool hasTurret = false;
    uint32_t turretTarget = 0;
    uint8_t turretBehaviour = 0;
    int32_t mode = 0;
    std::vector<std::string> log;
};

class SyncCtrl : public world::CCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override {
        return instance != nullptr ? instance : new SyncCtrlInstance;
    }
    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        core::SetListedParent(d, k);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new SyncCtrl; }
};

bool Near(const math::Vec3& a, const math::Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

class Replication : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        for (const char* name : {"cplayerctrl2", "cphysicsctrl2", "csplineanimctrl2"})
            core::SetClassImplementation(name, SyncCtrl::ClassInit, SyncCtrl::ClassFactory);
    }
    void SetUp() override {
        SceneTest::SetUp();
        Ok("create cscene /gfx/scene");
        for (const char* name : {"player", "physics", "spline"})
            objects().CreateByClassName(std::string("c") + name +
                                            (std::string(name) == "spline" ? "animctrl2" : "ctrl2"),
                                        std::string("/ctrl/") + name);
    }

    // A scene object, with the controller of that kind ("" for none).
    world::CObj* Object(const std::string& name, const std::string& controller = "") {
        world::CObj* o = Make("cobj", "/gfx/scene/" + name);
        if (!controller.empty()) {
            EXPECT_EQ(o->AttachController(world::AsCtrl2(objects().Lookup("/ctrl/" + controller))),
                      world::CtrlResult::Attached);
        }
        return o;
    }
    SyncCtrlInstance* Ctrl(world::CObj* o) { return dynamic_cast<SyncCtrlInstance*>(o->GetControllers()); }

    // The own record's message, stamped by the sender's network clock.
    net::NetMessage Snapshot(net::SyncObject& own) {
        net::NetMessage m;
        EXPECT_TRUE(own.Serialize(m));
        m.header.stamp = netClock.NowMs();
        return m;
    }
    float Now() const { return netClock.NowSeconds(); }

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

    testsupport::FakeClock clock{5000};
    net::NetClock netClock; // shared by both sides: no latency, no clock offset
    // What the tests make below the root is the level's; "/sys" is this machine's.
    testsupport::RootTreesLevel level;
    core::ServiceAttachment<core::ILevelExtent> levelAttached{core::levelExtentSlot, &level};
};

TEST_F(Replication, TheKindFollowsTheControllersAndThePlayerWins) {
    EXPECT_EQ(net::ChooseSyncKind(*Object("rock")), net::SyncKind::Plain);
    EXPECT_EQ(net::ChooseSyncKind(*Object("train", "spline")), net::SyncKind::Spline);
    EXPECT_EQ(net::ChooseSyncKind(*Object("crate", "physics")), net::SyncKind::Physics);
    world::CObj* ship = Object("ship", "physics");
    ship->AttachController(world::AsCtrl2(objects().Lookup("/ctrl/player")));
    EXPECT_EQ(net::ChooseSyncKind(*ship), net::SyncKind::Player);
    EXPECT_EQ(net::CreateSyncObject(*ship)->Kind(), net::SyncKind::Player);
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
    Ctrl(a)->SetActive(false);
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

TEST_F(Replication, APhysicsObjectIsExtrapolatedFromItsLatestSample) {
    world::CObj* a = Object("a", "physics");
    world::CObj* b = Object("b", "physics");
    Ctrl(a)->linear = {10, 0, 0};
    net::PhysicsSyncObject own(*a);
    net::PhysicsSyncObject received(*b);
    clock.Advance(1000);
    // A client starts a record with its first message taken half a tick early, then takes it again.
    net::NetMessage m = Snapshot(own);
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
    EXPECT_TRUE(Near(Ctrl(b)->linear, {10, 0, 0})); // the controller takes the velocity
    EXPECT_NEAR(received.extrapolationTime, 0.05f, 1e-4f);
    // Ten seconds without news stop the extrapolation.
    clock.Advance(20000);
    received.Apply(Now());
    EXPECT_FLOAT_EQ(received.extrapolationTime, 10.0f);
    EXPECT_TRUE(Near(b->GetPosition(), {100.5f, 0, 0}));
}

TEST_F(Replication, SamplesCloseTogetherAreBlendedFromTheOlderOne) {
    world::CObj* b = Object("b", "physics");
    net::PhysicsSyncObject received(*b);
    received.SetTime(0.9f);
    auto message = [&](uint32_t stamp, float x) {
        net::ObjectState s;
        s.object = b->GetHandle();
        s.bits = net::SYNC_POSITION | net::SYNC_LINEAR_VELOCITY;
        s.position = {x, 0, 0};
        s.linearVelocity = {10, 0, 0};
        net::NetMessage m;
        net::BuildObjectState(m, net::SyncKind::Physics, s);
        m.header.stamp = stamp;
        return m;
    };
    received.Deserialize(message(1000, 0), 1.0f);
    received.Apply(1.0f);
    received.Deserialize(message(1010, 0.5f), 1.01f); // 10 ms apart
    received.Apply(1.01f);
    // k = 1, e = 0, g = 0.01: 60 % of the way from the older sample moved on by its velocity (0 + 10 x 0.01)
    // to the newer one (0.5), where samples further apart would show the newer one alone.
    EXPECT_NEAR(b->GetPosition().x, 0.1f + (0.5f - 0.1f) * 0.6f, 1e-3f);
}

TEST_F(Replication, AStoppedPhysicsObjectSendsOneZeroVelocityThenOnlyItsPlace) {
    world::CObj* a = Object("a", "physics");
    Ctrl(a)->linear = {1, 0, 0};
    Ctrl(a)->angular = {0, 1, 0};
    net::PhysicsSyncObject own(*a);
    EXPECT_EQ(Snapshot(own).header.length, 5 + 12 + 16 + 4 + 24);
    Ctrl(a)->SetActive(false);
    net::NetMessage stop = Snapshot(own);
    EXPECT_EQ(stop.header.length, 5 + 12 + 16 + 24);
    net::ObjectState s;
    ASSERT_TRUE(net::ParseObjectState(stop, net::SyncKind::Physics, s));
    EXPECT_TRUE(Near(s.linearVelocity, {0, 0, 0}));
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

TEST_F(Replication, APlayerShipSendsItsChangedControlsAndDrivesTheCopy) {
    world::CObj* a = Object("a", "player");
    world::CObj* b = Object("b", "player");
    SyncCtrlInstance* sender = Ctrl(a);
    SyncCtrlInstance* copy = Ctrl(b);
    sender->controls.leftFlap = 0.5f;
    sender->controls.gunHatch = 1;
    sender->hasTurret = true;
    sender->turretTarget = Object("target")->GetHandle();
    sender->turretBehaviour = 2;
    net::PlayerSyncObject own(*a);
    net::PlayerSyncObject received(*b);
    received.SetTime(Now() - 0.1f);
    net::NetMessage m = Snapshot(own);
    net::ObjectState s;
    ASSERT_TRUE(net::ParseObjectState(m, net::SyncKind::Player, s));
    EXPECT_EQ(s.player.bits, net::PLAYER_LEFT_FLAP | net::PLAYER_TURRET);
    EXPECT_EQ(s.player.leftFlap, 63);
    EXPECT_EQ(s.player.gunHatch, 127);
    received.Deserialize(m, Now());
    EXPECT_EQ(copy->log, (std::vector<std::string>{"turret " + std::to_string(sender->turretTarget) + " 2"}));
    // The other machine's turret aims at none of this machine's own objects, nor at an object that is not there.
    for (const uint32_t named : {Make("cobj", "/sys/mine")->GetHandle(), 4242u}) {
        copy->log.clear();
        sender->turretTarget = named;
        sender->turretBehaviour = 3;
        received.Deserialize(Snapshot(own), Now());
        EXPECT_EQ(copy->log, (std::vector<std::string>{"turret 0 3"})) << named;
    }
    copy->log.clear();
    clock.Advance(50);
    received.Apply(Now());
    EXPECT_EQ(copy->log, (std::vector<std::string>{"leftflap 0.50", "rightflap 0.00", "leftengine 0.00 1.00",
                                                   "rightengine 0.00 1.00", "hatch 1.00 1.00"}));
    // Unchanged controls are not sent again; the hatch always is, and a new flight mode once.
    sender->hasTurret = false;
    sender->mode = 1;
    net::NetMessage jet = Snapshot(own);
    ASSERT_TRUE(net::ParseObjectState(jet, net::SyncKind::Player, s));
    EXPECT_EQ(s.player.bits, net::PLAYER_FLIGHT_MODE);
    copy->log.clear();
    received.Deserialize(jet, Now());
    received.Apply(Now());
    EXPECT_EQ(copy->log, (std::vector<std::string>{"mode 1", "leftflap 0.50", "rightflap 0.00", "hatch 1.00 1.00"}));
    ASSERT_TRUE(net::ParseObjectState(Snapshot(own), net::SyncKind::Player, s));
    EXPECT_EQ(s.player.bits, 0);
    // An inactive ship keeps its hatch shut.
    sender->SetActive(false);
    ASSERT_TRUE(net::ParseObjectState(Snapshot(own), net::SyncKind::Player, s));
    EXPECT_EQ(s.player.gunHatch, 0);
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
