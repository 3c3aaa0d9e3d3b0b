// The player's ship over a terrain with a flat valley and a steep slope: the feelers its "init" builds, ground
// clearance, skids and crashes in jet mode, the hover bounce and the wall ahead, the play-area potential turning a
// ship back, the altitude bands, and the template's commands whose limits matter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "ai/aictrl2.h"
#include "core/interfaces.h"
#include "core/services.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "mesh/collisiontree.h"
#include "mesh/qod.h"
#include "playerfixture.h"
#include "sim/collmgr.h"
#include "sim/feeler.h"
#include "sim/services.h"
#include "support/fakenetwork.h"
#include "support/qlmwriter.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/contact.h"
#include "world/objflags.h"
#include "world/scene.h"
#include "world/services.h"
#include "world/smesh.h"

namespace {

using actors::CPlayerCtrl2Instance;
using playertest::PlayerTest;

// 2 x 2 tiles of 64-unit cells: flat at height 0 for x below 512, then a slope rising 100 units per cell.
constexpr float SlopeStart = 512;

class PlayerGround : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The slope's vertices carry normal 1, the slope's own.
        testsupport::QlmWriterMap valley = testsupport::QlmFromWords(2, 2, 64, 1, [](int i, int) {
            const bool slope = i > 8;
            return testsupport::QlmWord(static_cast<uint32_t>(slope ? std::min(2000, (i - 8) * 100) : 0), 0, 0, 0,
                                        slope ? 1 : 0);
        });
        const float l = std::sqrt(100.0f * 100.0f + 64.0f * 64.0f);
        valley.normals[1] = {-100 / l, 64 / l, 0};
        dir.Write("valley.qlm", testsupport::WriteQlm(valley));
        Ok("create clevelmap /map; /map.loadmap valley.qlm");
        map = world::GetLevelMap();
        ASSERT_NE(map, nullptr);
    }
    CPlayerCtrl2Instance* Jet(const math::Vec3& at) {
        CPlayerCtrl2Instance* p = Ship("/ctrl/player.sethealthpts 200; /ctrl/player.setflightmode jet", at);
        if (p != nullptr)
            p->upAxis = math::Vec3{0, 1, 0};
        return p;
    }

    world::CLevelMap* map = nullptr;
};

TEST_F(PlayerGround, InitBuildsTheAimFeelerAndFiveDownFeelersBelowTheShip) {
    CPlayerCtrl2Instance* p = Ship("/ctrl/player.sethoverheightmin 40", math::Vec3{100, 50, 100});
    ASSERT_NE(p, nullptr);
    auto* aim = Find<sim::CFeeler>("/ship/player_feeler");
    ASSERT_NE(aim, nullptr);
    EXPECT_NEAR(aim->GetPosition().z, 140, 1e-3f);
    EXPECT_NEAR(aim->GetPosition().y, 56, 1e-3f);
    EXPECT_EQ(aim->collisionMask, 60);
    const char* names[] = {"d_f_feeler", "d_b_feeler", "d_l_feeler", "d_r_feeler", "d_c_feeler"};
    const float heights[] = {50, 50, 40, 40, 40};
    for (int i = 0; i < 5; ++i) {
        auto* f = Find<sim::CFeeler>(std::string("/ship/") + names[i]);
        ASSERT_NE(f, nullptr) << names[i];
        EXPECT_NEAR(f->GetPosition().y, heights[i], 1e-3f) << names[i];
        EXPECT_FLOAT_EQ(f->Length(), 40);
    }
    // The clearance is the least height of a down feeler over the terrain.
    EXPECT_NEAR(p->GetGroundClearance(), 40, 1e-3f);
    // Each frame they are aimed straight down again.
    Frame(0.02f);
    math::Vec3 forward;
    math::QuatAxisZ(Find<sim::CFeeler>("/ship/d_c_feeler")->GetRotation(), forward);
    EXPECT_NEAR(forward.y, -1, 1e-4f);
}

TEST_F(PlayerGround, AJetTooLowSkidsWhenUprightAndCrashesWhenBankedOrOverASteepSlope) {
    struct Row {
        const char* name;
        math::Vec3 at;
        math::Vec3 up;
        const char* events;
        float health;
    };
    const float banked60 = std::cos(60 * 0.017453292f);
    const Row rows[] = {
        {"upright over flat ground", {200, 8, 500}, {0, 1, 0}, "stripsoff groundslipon", 190},
        {"banked 60 degrees",
         {200, 8, 500},
         {std::sin(60 * 0.017453292f), banked60, 0},
         "groundcrash stripsoff groundslipon",
         0},
        {"upright over the slope", {SlopeStart + 64 * 4, 408, 500}, {0, 1, 0}, "groundcrash stripsoff groundslipon", 0},
        {"clear of the ground", {200, 12, 500}, {0, 1, 0}, "", 200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        CPlayerCtrl2Instance* p = Jet(r.at);
        ASSERT_NE(p, nullptr);
        LogEvents({"stripsoff", "groundslipon", "groundcrash", "hover2jet", "groundslipoff"});
        p->upAxis = r.up;
        p->rightAxis = math::Vec3{r.up.y, -r.up.x, 0};
        p->UpdateGroundContact(0.02f, true);
        EXPECT_EQ(TakeLog(), r.events);
        EXPECT_FLOAT_EQ(p->health, r.health);
    }
}

TEST_F(PlayerGround, ASkidEndsAfterItsDurationBackInJetMode) {
    CPlayerCtrl2Instance* p = Jet(math::Vec3{200, 8, 500});
    ASSERT_NE(p, nullptr);
    LogEvents({"stripsoff", "groundslipon", "hover2jet", "groundslipoff"});
    p->rightAxis = math::Vec3{1, 0, 0};
    p->UpdateGroundContact(0.15f, true);
    EXPECT_TRUE(p->sliding);
    EXPECT_NEAR(ship->GetPosition().y, 10, 1e-3f) << "held 10 units up while it skids";
    EXPECT_EQ(TakeLog(), "stripsoff groundslipon");
    p->UpdateGroundContact(0.15f, true);
    EXPECT_FALSE(p->sliding);
    EXPECT_EQ(TakeLog(), "hover2jet groundslipoff");
}

TEST_F(PlayerGround, AHoveringShipBouncesOffTheGroundAndTurnsBackAtAWall) {
    struct Row {
        const char* name;
        math::Vec3 at;
        math::Vec3 velocity;
        int band;
        math::Vec3 expected;
        bool noSink;
    };
    const Row rows[] = {
        {"low over flat ground", {200, 15, 500}, {100, -20, 0}, 0, {90, 0, 0}, false},
        {"in the high band", {200, 15, 500}, {100, -20, 0}, 2, {-150, 0, 0}, false},
        {"a wall within a second", {400, 15, 500}, {500, 0, 0}, 0, {-750, 0, 0}, true},
        {"high enough", {200, 40, 500}, {100, -20, 0}, 0, {100, -20, 0}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        CPlayerCtrl2Instance* p = Ship("/ctrl/player.setlinvelmax 1000", r.at);
        ASSERT_NE(p, nullptr);
        p->velocity = r.velocity;
        p->SetLinearVelocity(r.velocity);
        p->altitudeBand = r.band;
        p->UpdateGroundContact(0.02f, true);
        const math::Vec3 v{p->momentum.x / ctrl->mass, p->momentum.y / ctrl->mass, p->momentum.z / ctrl->mass};
        EXPECT_NEAR(v.x, r.expected.x, 1e-3f);
        EXPECT_NEAR(v.y, r.expected.y, 1e-3f);
        EXPECT_NEAR(v.z, r.expected.z, 1e-3f);
        EXPECT_EQ(p->noSink, r.noSink);
    }
}

// A hovering ship standing still while its pilot holds it down, with the demo's forces, at ten and at a hundred
// frames a second, and one that a long frame has already carried below the ground: the ground holds it, whatever
// the frame rate (within one frame's sink).
TEST_F(PlayerGround, AHoveringShipHeldDownStaysOnTheGroundAtAnyFrameRate) {
    struct Row {
        const char* name;
        float dt;
        float startY;
    };
    const Row rows[] = {
        {"ten frames a second", 0.1f, 20},
        {"a hundred frames a second", 0.01f, 20},
        {"already below the ground", 0.1f, -40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        CPlayerCtrl2Instance* p = Ship("/ctrl/player.setmass 1000; /ctrl/player.setlinvelmax 60; "
                                       "/ctrl/player.sethforcelift 150000; /ctrl/player.sethoverheightmin 30",
                                       math::Vec3{100, r.startY, 300});
        ASSERT_NE(p, nullptr);
        playertest::Input down;
        down.lift = -1;
        Frame(r.dt, down);
        float lowest = FLT_MAX;
        for (int i = 0; i < static_cast<int>(10 / r.dt); ++i) {
            Frame(r.dt, down);
            lowest = std::fmin(lowest, ship->GetPosition().y);
        }
        EXPECT_GT(lowest, -1.0f);
        EXPECT_LT(ship->GetPosition().y, 20.0f) << "resting on its feelers, not thrown up";
    }
}

TEST_F(PlayerGround, ThePlayAreaTurnsAShipBackAndTheBandsSwitchItsChannels) {
    // One source at the valley's centre: inside within about 316 units, in "midin" to 447, outside beyond 707.
    Ok("/map.addgamepot 1024 1024 100000; /map.setrefpot 1.0 0.5 0.2; /map.setrefhgt 600 1200");
    CPlayerCtrl2Instance* p =
        Ship("/ctrl/player.setmass 100; /ctrl/player.seththrust 20000; /ctrl/player.setconsiderheightflag 0",
             math::Vec3{1024, 300, 1024 + 400});
    ASSERT_NE(p, nullptr);
    LogEvents({"in2midin", "midin2midout", "midin2out", "midout2out", "mi2out", "out2midout", "midout2midin", "low2mid",
               "mid2high", "high2mid"});
    Frame(0.02f);
    EXPECT_EQ(TakeLog(), "in2midin") << "the ship starts between in and mid";
    // Flown outward past the edge (its nose already points away from the centre).
    ship->SetPosition(math::Vec3{1024, 300, 1024 + 900});
    Frame(0.02f);
    EXPECT_EQ(TakeLog(), "midin2out");
    EXPECT_TRUE(p->returning);
    EXPECT_FALSE(p->healthActive);
    // The autopilot turns the nose round and thrusts back until the ship is inside again.
    bool back = false;
    for (int i = 0; i < 2000 && !back; ++i) {
        Frame(0.02f);
        back = !p->returning;
    }
    ASSERT_TRUE(back);
    EXPECT_LT(ship->GetPosition().z, 1024 + 800);
    EXPECT_EQ(TakeLog(), "out2midout");
    EXPECT_TRUE(p->healthActive);
    // Up through the bands: "nose" and "strafe" go off in the high band and come back below it.
    ship->SetPosition(math::Vec3{1024, 800, 1024});
    Frame(0.02f);
    ship->SetPosition(math::Vec3{1024, 1300, 1024});
    Frame(0.02f);
    EXPECT_EQ(p->channelMask & (actors::inputchannel::Nose | actors::inputchannel::Strafe), 0u);
    ship->SetPosition(math::Vec3{1024, 800, 1024});
    Frame(0.02f);
    EXPECT_EQ(p->channelMask & (actors::inputchannel::Nose | actors::inputchannel::Strafe),
              actors::inputchannel::Nose | actors::inputchannel::Strafe);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("low2mid mid2high high2mid"), std::string::npos) << log;
}

// A ship that tumbled out of the play area with its nose steeply up or down (no levelling force in its template)
// is pitched back toward the horizon by the autopilot, which then turns and flies it in: it never hangs outside
// with the player's controls taken.
TEST_F(PlayerGround, TheAutopilotLevelsATumbledShipAndFliesItBack) {
    Ok("/map.addgamepot 1024 1024 100000; /map.setrefpot 1.0 0.5 0.2");
    for (const float pitch : {-1.4f, 1.4f}) {
        SCOPED_TRACE(pitch);
        CPlayerCtrl2Instance* p = Ship("/ctrl/player.setmass 100; /ctrl/player.seththrust 20000; "
                                       "/ctrl/player.sethforcepitch 3000; /ctrl/player.setconsiderheightflag 0",
                                       math::Vec3{1024, 300, 1024 - 400});
        ASSERT_NE(p, nullptr);
        Frame(0.02f);
        ship->SetPosition(math::Vec3{1024, 300, 1024 - 900});
        math::Quat q;
        math::QuatFromAxisAngle(q, math::Vec3{1, 0, 0}, pitch);
        ship->SetRotation(q);
        Frame(0.02f);
        ASSERT_TRUE(p->returning);
        bool back = false;
        for (int i = 0; i < 3000 && !back; ++i) {
            Frame(0.02f);
            back = !p->returning;
        }
        EXPECT_TRUE(back) << "still outside at " << ship->GetPosition().z << ", nose at " << p->forwardAxis.y;
        Ok("delete /ship; delete /ctrl/player");
    }
}

TEST_F(PlayerGround, RespawnGoesToTheHostOfANetworkGameAndNowhereElse) {
    ASSERT_NE(Ship(""), nullptr);
    EXPECT_EQ(Err("/ship.ctrlcmd player getplayerid"), "TCLScript: player.getplayerid - networking only.");
    testsupport::FakeNetworkSink net;
    core::ServiceAttachment attached(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    const struct {
        const char* name;
        bool multiplayer, host, hosting;
        bool respawns;
    } roles[] = {
        {"single player", false, true, false, false},
        {"client", true, false, false, false},
        {"host", true, true, true, true},
    };
    for (const auto& r : roles) {
        SCOPED_TRACE(r.name);
        net.multiplayer = r.multiplayer;
        net.host = r.host;
        net.hosting = r.hosting;
        net.sent.clear();
        Ok("/ship.ctrlcmd player respawn");
        EXPECT_EQ(net.sent, r.respawns ? std::vector<std::string>{"respawn " + std::to_string(ship->GetHandle())}
                                       : std::vector<std::string>{});
    }
    // The single player's ship has no player id.
    EXPECT_EQ(Err("/ship.ctrlcmd player getplayerid"),
              "TCLScript: player.getplayerid - getplayerid only works for cnetplayer class!.");
}

TEST_F(PlayerGround, CommandsKeepTheirBoundsAndTheSalvoSettingsOnlyLowerTheSalvo) {
    ASSERT_NE(Ship(""), nullptr);
    // The controller's own salvo: eight projectiles over a second's charge.
    EXPECT_EQ(ctrl->secondaryProjectiles, 8);
    EXPECT_FLOAT_EQ(ctrl->secondaryChargeTime, 1.0f);
    struct Row {
        const char* script;
        const char* expected; // result, or "!" for a failure
    };
    const Row rows[] = {
        {"/ctrl/player.setsecondarylaserprojectilenum 0; set x 1", "1"},
        {"/ctrl/player.setaftburntime -1", "!"},
        {"/ctrl/player.setaftburntime 0; /ctrl/player.getaftburntime", "0"},
        {"/ctrl/player.setaftburntime 300; /ctrl/player.getaftburntime", "300"},
        // The largest time a script can give is kept as a float whose milliseconds lie just past the integer's
        // range: they are held at its largest.
        {"/ctrl/player.setaftburntime 2147483647; /ctrl/player.getaftburntime", "2147483647"},
        {"/ship.ctrlcmd player {setaftburntime 2147483647}; /ship.ctrlcmd player getaftburntime", "2147483647"},
        {"/ctrl/player.setpitchlimits 30 40", "!"},
        {"/ship.ctrlcmd player {setkeeplockrange 20000}", "!"},
        {"/ship.ctrlcmd player {setkeeplockrange 6000}; /ship.ctrlcmd player getkeeplockrange", "6000.0"},
        {"/ship.ctrlcmd player {setcurrentweapongroup 9}; /ship.ctrlcmd player getcurrentweapongroup", "0"},
        {"/ctrl/player.setinputmodel 5", "!"},
        {"/ctrl/player.gettarget", "!"},
        {"/ship.ctrlcmd player {handleinput2 wings 0}", "!"},
        {"/ship.ctrlcmd player {handleinput2 fire 0}; set x ok", "ok"},
        {"/ship.ctrlcmd player unlocktarget; /ship.ctrlcmd player respawn; /ship.ctrlcmd player gettargetlocked", ""},
        {"/ship.ctrlcmd player forcefire; set x fired", "fired"},
        {"/ctrl/player.forcefire", "!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        if (std::string(r.expected) == "!")
            Err(r.script);
        else
            EXPECT_EQ(Ok(r.script), r.expected);
    }
    EXPECT_EQ(instance->channelMask & actors::inputchannel::Fire, 0u);
    // Upper bounds: a script's salvo has at most one projectile and a charge of at most a tenth of a second; below
    // them it keeps what it is given (no projectiles, or a charge time of 0 or less, turn the salvo off).
    const struct {
        const char* script;
        int32_t projectiles;
        float chargeTime;
    } salvos[] = {
        {"setsecondarylaserprojectilenum 8; /ctrl/player.setsecondarylaserchargetime 2.0", 1, 0.1f},
        {"setsecondarylaserprojectilenum 0; /ctrl/player.setsecondarylaserchargetime 0.01", 0, 0.01f},
        {"setsecondarylaserprojectilenum -3; /ctrl/player.setsecondarylaserchargetime -inf", -3, -INFINITY},
        {"setsecondarylaserprojectilenum 1; /ctrl/player.setsecondarylaserchargetime inf", 1, 0.1f},
    };
    for (const auto& salvo : salvos) {
        Ok(std::string("/ctrl/player.") + salvo.script);
        EXPECT_EQ(ctrl->secondaryProjectiles, salvo.projectiles) << salvo.script;
        EXPECT_FLOAT_EQ(ctrl->secondaryChargeTime, salvo.chargeTime) << salvo.script;
    }
    Ok("/ctrl/player.setviewangle 200");
    EXPECT_FLOAT_EQ(ctrl->viewCosine, -1.0f);
    Ok("/ctrl/player.setpitchlimits 120 -120");
    EXPECT_FLOAT_EQ(ctrl->pitchUpSine, 1.0f);
    EXPECT_FLOAT_EQ(ctrl->pitchDownSine, -1.0f);
}

} // namespace

namespace {

// The ship and its template go in either order without touching the instance twice: deleting the template first
// detaches it from the ship (its "exit" script runs while the instance lives), deleting the ship first ends it
// with the ship.
TEST_F(PlayerGround, TheShipAndItsTemplateGoInEitherOrder) {
    for (const char* first : {"/ship", "/ctrl/player"}) {
        SCOPED_TRACE(first);
        TearDown();
        SetUp();
        ASSERT_NE(Ship(""), nullptr);
        LogEvents({"exit"});
        Ok(std::string("delete ") + first);
        EXPECT_EQ(TakeLog(), first == std::string("/ship") ? "" : "exit");
        Ok(std::string("delete ") + (first == std::string("/ship") ? "/ctrl/player" : "/ship"));
        EXPECT_EQ(TakeLog(), "");
    }
}

} // namespace

namespace {

using playertest::Input;

// Weapon systems on the ship fire from a pool of 16 laser shots; every shot launched appends to ::shots.
class PlayerWeapons : public PlayerGround {
protected:
    void SetUp() override {
        PlayerGround::SetUp();
        Ok("create cheapmgr /sys/heapmgr; create cscene /gfx/scene");
        Ok("create cweaponctrl2 /ctrl/laser; /ctrl/laser.sethitpoints 10");
        Ok("/ctrl/laser.onevent init {lappend ::shots 1}");
        dir.Write("laser.qsc", "# class: cweapon\nattachctrl2 /ctrl/laser\n");
        Ok("/sys/heapmgr.addheapentry laser lasers 16 0");
        Ok("set ::shots {}");
    }
    // A weapon system under the ship with two slots of lasers, unlimited, one shot every 100 ms.
    void Gun(const std::string& name) {
        Ok("create cweaponsys /ship/" + name + "; /ship/" + name + ".addwp lasers 0 100; /ship/" + name +
           ".addwp lasers 0 100");
    }
    size_t Shots() { return Floats("llength $::shots")[0]; }
};

// Weapon groups by number, switched by the group keys and by next/previous, which skip a group whose first system
// is inactive.
TEST_F(PlayerWeapons, WeaponGroupsAreSelectedByKeyAndSkippedWhenInactive) {
    CPlayerCtrl2Instance* p = Ship("", math::Vec3{200, 50, 500});
    ASSERT_NE(p, nullptr);
    Gun("gun_a");
    Gun("gun_b");
    Gun("gun_c");
    Ok("/ship.ctrlcmd player {groupweaponsys 0 gun_a}; /ship.ctrlcmd player {groupweaponsys 4 gun_b}");
    Ok("/ship.ctrlcmd player {groupweaponsys 6 gun_c}");
    Err("/ship.ctrlcmd player {groupweaponsys 8 gun_a}");
    Err("/ship.ctrlcmd player {groupweaponsys 1 missing}");
    Err("/ship.ctrlcmd player {groupweaponsys 1 /ship}");
    LogEvents({"wpchange", "wpempty"});
    EXPECT_TRUE(p->SelectNextWeaponGroup());
    EXPECT_EQ(p->currentGroup, 4);
    EXPECT_EQ(TakeLog(), "wpchange");
    EXPECT_TRUE(p->SelectWeaponGroup(4)) << "the current group again";
    EXPECT_EQ(TakeLog(), "");
    Find<world::CObj>("/ship/gun_c")->SetActive(false);
    EXPECT_TRUE(p->SelectNextWeaponGroup());
    EXPECT_EQ(p->currentGroup, 0) << "group 6 is skipped";
    EXPECT_TRUE(p->SelectPrevWeaponGroup());
    EXPECT_EQ(p->currentGroup, 4);
    TakeLog();
    // Key 5 tries groups 4, 5 and 6: the last that takes it decides, and 5 and 6 cannot.
    Input five;
    five.actions = media::IPT_WPNFIVE;
    Frame(0.02f, five);
    EXPECT_EQ(p->currentGroup, 4);
    Frame(0.02f);
    Input one;
    one.actions = media::IPT_WPNONE;
    Frame(0.02f, one);
    EXPECT_EQ(p->currentGroup, 0);
    EXPECT_EQ(TakeLog(), "wpchange");
}

// The aiming picks a target ahead in the focus container, the lock button locks it, and a target that is deleted
// is simply not found any more: both the aimed target and the lock are held by handle.
TEST_F(PlayerWeapons, AimingAndLockFollowTheTargetByHandle) {
    CPlayerCtrl2Instance* p = Ship("", math::Vec3{200, 50, 500});
    ASSERT_NE(p, nullptr);
    Gun("gun");
    Ok("/ship.ctrlcmd player {groupweaponsys 0 gun}");
    auto* target = Make("cobj", "/target");
    auto* aside = Make("cobj", "/aside");
    target->SetPosition(math::Vec3{200, 50, 900});
    aside->SetPosition(math::Vec3{700, 50, 600}); // far outside the aiming cone
    target->objectFlags |= world::objflag::CollisionOn;
    aside->objectFlags |= world::objflag::CollisionOn;
    Ok("create cobjcontainer /targets; /targets.addobj /aside; /targets.addobj /target");
    Ok("/ship.ctrlcmd player {setfocuscontainer /targets}");
    LogEvents({"objlock", "objlockoff"});
    Frame(0.02f);
    EXPECT_EQ(Ok("/ship.ctrlcmd player gettarget"), "/target");
    EXPECT_NEAR(p->GetAimedTargetPos().z, 900, 1e-3f);
    Input lock;
    lock.lock = 255;
    Frame(0.02f, lock);
    EXPECT_EQ(TakeLog(), "objlock");
    EXPECT_EQ(Ok("/ship.ctrlcmd player gettargetlocked"), "/target");
    Ok("delete /target");
    Frame(0.02f);
    EXPECT_EQ(p->lockedHandle, 0u);
    EXPECT_EQ(Ok("/ship.ctrlcmd player gettargetlocked"), "");
    EXPECT_EQ(Ok("/ship.ctrlcmd player gettarget"), "");
    EXPECT_EQ(p->GetAimedTargetPos().y, -FLT_MAX);
    // A new press with nothing aimed at: the lock is refused.
    Frame(0.02f, lock);
    EXPECT_EQ(TakeLog(), "objlockoff");
}

} // namespace

namespace {

// The general collision response against an object at rest: a moving ship bounces back at half speed (in jet mode
// it drops to hover and loses a fifth of its health), a slow one is pushed 20 units away; the penalty comes once
// per partner and frame.
TEST_F(PlayerGround, CollisionsBounceTheShipAndCostHealthOncePerPartner) {
    struct Row {
        const char* name;
        const char* mode;
        math::Vec3 velocity;
        float health;
        math::Vec3 velocityAfter;
        float movedX; // from the previous position
    };
    const Row rows[] = {
        {"hover at speed", "hover", {100, 0, 0}, 198, {-50, 0, 0}, -5 * 100 * 0.02f},
        {"jet at speed", "jet", {100, 0, 0}, 160, {-50, 0, 0}, -5 * 100 * 0.02f},
        {"hover at rest", "hover", {0, 0, 0}, 198, {0, 0, 0}, -20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        CPlayerCtrl2Instance* p =
            Ship(std::string("/ctrl/player.sethealthpts 200; /ctrl/player.setflightmode ") + r.mode, {300, 50, 500});
        ASSERT_NE(p, nullptr);
        auto* rock = Make("cobj", "/rock");
        rock->SetPosition(math::Vec3{330, 50, 500});
        rock->UpdateBoundingSphere();
        Frame(0.02f);
        p->SetLinearVelocity(r.velocity);
        p->velocity = r.velocity;
        LogEvents({"collision", "stripsoff"});
        world::ContactRecord contact;
        contact.first->Reset(ship);
        contact.second->Reset(rock);
        const math::Vec3 prev = ship->GetPrevPosition();
        ship->OnCollision(contact);
        EXPECT_EQ(TakeLog(), "collision stripsoff");
        EXPECT_FLOAT_EQ(p->health, r.health);
        EXPECT_EQ(p->flightMode, actors::FlightHover);
        EXPECT_NEAR(p->momentum.x / ctrl->mass, r.velocityAfter.x, 1e-3f);
        EXPECT_NEAR(ship->GetPosition().x - prev.x, r.movedX, 1e-3f);
        ship->OnCollision(contact); // the same partner again in this frame
        EXPECT_FLOAT_EQ(p->health, r.health);
    }
    // A ship that is disabled ignores collisions altogether.
    TakeLog();
    ship->enabled = false;
    world::ContactRecord contact;
    contact.first->Reset(ship);
    contact.second->Reset(Find<world::CObj>("/rock"));
    ship->OnCollision(contact);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(PlayerGround, RammingAnAIShipDestroysItWhenEitherFliesAsAJetUnlessItIsCollisionSafe) {
    struct Row {
        const char* name;
        const char* mode; // the player's
        bool aiJet;       // the AI ship's
        bool safe;        // the AI ship in the player's collision-safe container
        bool destroyed;
    };
    const Row rows[] = {
        {"both hover", "hover", false, false, false},
        {"a hovering ship rams a jet", "hover", true, false, true},
        {"a jet rams a hovering ship", "jet", false, false, true},
        {"a jet rams a safe one", "jet", true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        CPlayerCtrl2Instance* p =
            Ship(std::string("/ctrl/player.sethealthpts 200; /ctrl/player.setflightmode ") + r.mode, {300, 50, 500});
        ASSERT_NE(p, nullptr);
        // The AI ship is built from meshes: the contact names the ship and the wing that was touched.
        Ok("create caictrl2 /ctrl/ai; /ctrl/ai.sethealthpts 50");
        world::CObj* hull = Make("cobj", "/hull");
        world::CObj* wing = Make("cobj", "/hull/wing");
        hull->SetPosition(math::Vec3{330, 50, 500});
        Ok("/hull.attachctrl2 /ctrl/ai");
        auto* pilot = dynamic_cast<actors::CAICtrl2Instance*>(hull->GetControllers());
        ASSERT_NE(pilot, nullptr);
        pilot->flightMode = r.aiJet ? actors::FlightJet : actors::FlightHover;
        Ok("create cobjcontainer /safe");
        if (r.safe)
            Ok("/safe.addobj /hull");
        Ok("/ship.ctrlcmd player {setcollsafecontainer /safe}");
        Ok("create ccollmgr /sys/collmgr");
        sim::CCollMgr* collisions = sim::GetCollMgr();
        ASSERT_NE(collisions, nullptr);
        Frame(0.02f);
        LogEvents({"collision", "stripsoff"});
        world::ContactRecord contact;
        contact.first->Reset(ship);
        contact.second->Reset(hull);
        contact.second->object = wing;
        ship->OnCollision(contact);
        EXPECT_FLOAT_EQ(pilot->AsHealth()->GetHealth(), r.destroyed ? 0.0f : 50.0f);
        if (r.destroyed) {
            EXPECT_EQ(TakeLog(), "collision") << "no bounce";
            EXPECT_FLOAT_EQ(p->health, 160.0f) << "20 % of the ship's health";
            // One ram, one charge: the pair is not tested again while the ships still touch.
            EXPECT_FLOAT_EQ(collisions->SuppressionLeft(*ship, *hull), 0.4f);
        } else {
            EXPECT_EQ(TakeLog(), "collision stripsoff");
        }
    }
}

// A box of the half sizes about the origin as a mesh record: its sphere and its triangles as the collision tree.
void BoxRecord(mesh::CQOD& record, const math::Vec3& half) {
    for (int i = 0; i < 8; ++i)
        record.collisionVertices.push_back(
            math::Vec3{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z});
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces)
        for (uint16_t k : {f[0], f[1], f[2], f[0], f[2], f[3]})
            record.collisionIndices.push_back(k);
    mesh::CollisionTriangleSource source(record.collisionVertices.data(), 8, sizeof(math::Vec3),
                                         record.collisionIndices.data(), 12);
    record.collisionTree = std::make_unique<mesh::CollisionTree>();
    ASSERT_TRUE(record.collisionTree->Build(&source, true));
    record.boundingSphere = math::BoundingSphere{math::Vec3{}, math::Vec3Length(half)};
}

// The ram as it happens: the player's jet and an AI ship overlap frame after frame under the collision manager.
// The first contact destroys the AI ship and costs a fifth of the ship's health; the wreck still touching the ship
// after the pair's 0.4 s is no second ram. An AI ship brought back to health and rammed again is.
TEST_F(PlayerGround, AShipThatStaysInTheWreckItRammedPaysForTheRamOnce) {
    CPlayerCtrl2Instance* p = Jet({300, 400, 500});
    ASSERT_NE(p, nullptr);
    Ok("create ccollmgr /sys/collmgr");
    sim::CCollMgr* collisions = sim::GetCollMgr();
    ASSERT_NE(collisions, nullptr);
    // The ship's sphere (radius 20) lies across the AI ship's face at x = 310, whose box reaches far along y and z
    // so that the two still touch however the ship drifts in a second.
    mesh::CQOD shipRecord, hullRecord;
    shipRecord.boundingSphere = math::BoundingSphere{math::Vec3{}, 20};
    BoxRecord(hullRecord, {40, 400, 1000});
    ship->mesh = &shipRecord;
    ship->SetCollision(true, true);
    ship->objectFlags |= world::objflag::CollisionOn;
    Ok("create caictrl2 /ctrl/ai; /ctrl/ai.sethealthpts 50");
    auto* hull = Make<world::CSMesh>("csmesh", "/hull");
    hull->mesh = &hullRecord;
    hull->SetPosition(math::Vec3{350, 400, 500});
    hull->collisionType = 8;
    hull->collisionMask = 0x3E;
    hull->objectFlags |= world::objflag::CollisionOn;
    hull->SetCollision(true, true);
    Ok("/hull.attachctrl2 /ctrl/ai");
    auto* pilot = dynamic_cast<actors::CAICtrl2Instance*>(hull->GetControllers());
    ASSERT_NE(pilot, nullptr);
    LogEvents({"collision"});
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Frame(0.05f);
            hull->TickSubtree(0.05f, false);
            collisions->Update(0.05f);
        }
    };
    frames(20); // a second in contact
    EXPECT_EQ(TakeLog(), "collision collision collision") << "tested again each time the pair's 0.4 s ran out";
    EXPECT_FLOAT_EQ(pilot->AsHealth()->GetHealth(), 0.0f);
    EXPECT_FLOAT_EQ(p->health, 160.0f) << "one ram, one charge";
    EXPECT_EQ(p->flightMode, actors::FlightJet);

    // The same ship flying again (health back, as a pooled ship's) is rammed anew.
    Ok("/hull.ctrlcmd ai {sethealthpts 50}");
    frames(10);
    EXPECT_FLOAT_EQ(pilot->AsHealth()->GetHealth(), 0.0f);
    EXPECT_FLOAT_EQ(p->health, 120.0f);
    ship->mesh = nullptr;
    hull->mesh = nullptr;
}

// How fast the other side moves is taken from what its controllers moved it by in this frame's tick, over the
// tick's own (scaled) time: a place a script set after the tick, or a previous position left from long ago, says
// nothing of it and must not throw the ship across the map. Nor does a jump its controller made in the tick (a keyed
// object wrapping round, a pooled one put in place): the other side counts at most at the ship's own speed limit, so
// the response never carries or pushes the ship faster than the ship can fly. A ship at rest is carried along by what
// moves, and pushed 20 units off what stands.
TEST_F(PlayerGround, TheOtherSidesMotionCountsOnlyWhenItsControllersMadeItThisFrame) {
    struct Row {
        const char* name;
        bool controller;       // the rock carries a test controller
        bool active;           // ... that is active
        const char* onUpdate;  // what its update event does
        math::Vec3 movedAfter; // what a script moves it by after the scene's tick
        bool level;            // a level manager runs (without one a frame counts 1/30 s)
        float carriedX;        // the ship's velocity along x afterwards
        float pushLimit;       // how far the response may move the ship
    };
    // The ship's speed limit is the physics template's default, 500 units a second.
    const Row rows[] = {
        {"moved by its controller in the tick", true, true, "/gfx/scene/rock.move {2 0 0}", {}, false, 2 * 30.0f, 50},
        {"placed by a script after the tick", true, true, "", {500, 0, 0}, false, 0, 50},
        {"placed after the tick, its controller inactive", true, false, "", {500, 0, 0}, false, 0, 50},
        {"no controllers: its previous position is where it was made", false, false, "", {}, false, 0, 50},
        {"jumped 3000 units by its controller in the tick",
         true,
         true,
         "/gfx/scene/rock.move {3000 0 0}",
         {},
         false,
         500,
         0.3f * 500 + 1},
        {"moved 2 units in a level's tick of 0.02 s",
         true,
         true,
         "/gfx/scene/rock.move {2 0 0}",
         {},
         true,
         2 / 0.02f,
         50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        CPlayerCtrl2Instance* p =
            Ship("/ctrl/player.sethealthpts 200; /ctrl/player.setflightmode hover", {300, 50, 500});
        ASSERT_NE(p, nullptr);
        if (!r.level) {
            ASSERT_TRUE(objects().ReleaseObject(objects().Lookup("/sys/levelmgr")));
        }
        Ok("create cscene /gfx/scene");
        auto* rock = Make("cobj", "/gfx/scene/rock");
        rock->SetPosition(math::Vec3{330, 50, 500});
        if (r.controller) {
            Ok("create ctestctrl2 /ctrl/mover; /gfx/scene/rock.attachctrl2 /ctrl/mover");
            Ok(std::string("/ctrl/mover.onevent update {") + r.onUpdate + "}");
            if (!r.active)
                Ok("/gfx/scene/rock.ctrlcmd mover {activate 0}");
        }
        world::CScene* scene = world::GetScene();
        ASSERT_NE(scene, nullptr);
        scene->Update(0.02f, true);
        Frame(0.02f);
        scene->Update(0.02f, true);
        const math::Vec3 at = rock->GetPosition();
        rock->SetPosition(math::Vec3{at.x + r.movedAfter.x, at.y + r.movedAfter.y, at.z + r.movedAfter.z});
        rock->UpdateBoundingSphere();
        Frame(0.02f);
        p->SetLinearVelocity(math::Vec3{});
        p->velocity = math::Vec3{};
        const math::Vec3 before = ship->GetPosition();
        world::ContactRecord contact;
        contact.first->Reset(ship);
        contact.second->Reset(rock);
        ship->OnCollision(contact);
        EXPECT_NEAR(p->momentum.x / ctrl->mass, r.carriedX, 1e-2f);
        const math::Vec3 after = ship->GetPosition();
        EXPECT_LT(std::fabs(after.x - before.x), r.pushLimit) << "the ship stays where it was, give or take a push";
        EXPECT_LT(std::fabs(after.y - before.y), r.pushLimit);
        EXPECT_LT(std::fabs(after.z - before.z), r.pushLimit);
    }
}

} // namespace

namespace {

// Firing: the primary of group 0 shoots at once and reports "fire"; the secondary charges while held and leaves as
// a salvo on release, its shot count the charge's share of the charge time times the projectile number, from every
// system of the group.
TEST_F(PlayerWeapons, ThePrimaryFiresAtOnceAndTheChargedSalvoLeavesOnRelease) {
    // The controller's own salvo: eight projectiles over a second's charge.
    CPlayerCtrl2Instance* p = Ship("", math::Vec3{200, 50, 500});
    ASSERT_NE(p, nullptr);
    Gun("left");
    Gun("right");
    Ok("/ship.ctrlcmd player {groupweaponsys 0 left}; /ship.ctrlcmd player {groupweaponsys 0 right}");
    LogEvents({"fire", "fireoff", "fire2", "fire2off"});
    for (int i = 0; i < 6; ++i)
        Frame(0.02f); // the buttons released while the guns' first interval runs out
    Input primary;
    primary.primary = 255;
    Frame(0.02f, primary);
    EXPECT_EQ(TakeLog(), "fire");
    EXPECT_EQ(Shots(), 1u);
    Frame(0.02f);
    EXPECT_EQ(TakeLog(), "fireoff");
    Input secondary;
    secondary.secondary = 255;
    for (int i = 0; i < 26; ++i)
        Frame(0.02f, secondary);
    EXPECT_NEAR(p->secondaryCharge, 0.51f, 1e-4f);
    EXPECT_EQ(Shots(), 1u) << "nothing leaves while it charges";
    Frame(0.02f);
    EXPECT_EQ(Shots(), 1u + 2 * 4) << "4 shots from each of the two systems";
    EXPECT_EQ(TakeLog(), "fire2");
    EXPECT_EQ(p->secondaryCharge, 0.0f);
    // A host's salvo replayed from the wire: its count is bounded by this ship's projectile number.
    core::NetPlayerShot shot;
    shot.group = 0;
    shot.aimPoint = math::Vec3{200, 50, 2000};
    shot.fireRange = 3840;
    shot.shots = 0xFFFFFFFFu;
    for (int i = 0; i < 10; ++i)
        Frame(0.02f);
    EXPECT_TRUE(p->FireFromNet(shot, false));
    EXPECT_LE(Shots(), 1u + 2 * 4 + 2 * 8);
    // A salvo of no projectiles is off: a full charge released fires nothing.
    Ok("/ctrl/player.setsecondarylaserprojectilenum 0");
    for (int i = 0; i < 10; ++i)
        Frame(0.02f);
    const size_t before = Shots();
    for (int i = 0; i < 60; ++i)
        Frame(0.02f, secondary);
    Frame(0.02f);
    EXPECT_EQ(Shots(), before);
}

// A charge time of 0 (a script's salvo setting may lower it that far) fires the whole salvo for any charge above 0,
// as charge / 0 is past 1: on release, and on the host for a client's request, each told to the clients with the
// shot count (message 39). A request without a charge fires nothing and tells nobody.
TEST_F(PlayerWeapons, AChargeTimeOfZeroFiresTheWholeSalvoForAnyCharge) {
    CPlayerCtrl2Instance* p = Ship("", math::Vec3{200, 50, 500});
    ASSERT_NE(p, nullptr);
    Gun("left");
    Ok("/ship.ctrlcmd player {groupweaponsys 0 left}");
    Ok("/ctrl/player.setsecondarylaserchargetime 0");
    testsupport::FakeNetworkSink net;
    net.hosting = true;
    core::ServiceAttachment attached(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    for (int i = 0; i < 6; ++i)
        Frame(0.02f);
    Input secondary;
    secondary.secondary = 255;
    Frame(0.02f, secondary);
    EXPECT_GT(p->secondaryCharge, 0.0f);
    Frame(0.02f);
    EXPECT_EQ(Shots(), 8u) << "the controller's eight projectiles";
    ASSERT_EQ(net.playerShots.size(), 1u);
    EXPECT_EQ(net.playerShots[0].shots, 8u);

    core::NetPlayerShot request;
    request.group = 0;
    request.aimPoint = math::Vec3{200, 50, 2000};
    request.fireRange = 3840;
    request.chargeTime = 0.0f;
    EXPECT_FALSE(p->FireFromNet(request, true));
    EXPECT_EQ(net.playerShots.size(), 1u);
    request.chargeTime = 1e-6f;
    EXPECT_TRUE(p->FireFromNet(request, true));
    EXPECT_EQ(Shots(), 16u);
    ASSERT_EQ(net.playerShots.size(), 2u);
    EXPECT_EQ(net.playerShots[1].shots, 8u);
}

} // namespace
