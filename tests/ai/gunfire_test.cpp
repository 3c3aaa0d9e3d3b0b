// The gun turret firing its weapon systems: bursts and the pause after them on the fake clock, the burst
// lengths straying around the round count, firing only when aimed within the limits, a target deleted while
// the gun fires at it, and the player gun firing at its aim marker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/playerctrl2.h"
#include "actors/weaponfixture.h"
#include "ai/gunctrl2.h"
#include "ai/playergunctrl2.h"
#include "core/random.h"
#include "media/classes.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "world/interfaces.h"
#include "world/services.h"

namespace {

constexpr float DegreesPerRadian = 57.29578f;

class GunFireTest : public weapontest::WeaponTest {
protected:
    void InstallClasses() override {
        WeaponTest::InstallClasses();
        media::InstallMediaClasses();
    }

    void SetUp() override {
        WeaponTest::SetUp();
        core::SeedRand(7);
        // Enough shots that no test runs the pool dry (those that miss fly on: there is no terrain to leave).
        Ok("/sys/heapmgr.addheapentry laser shots 60 0");
        Ok("set ::shots 0; set ::events {}");
    }

    // A turret at the origin facing +z with its weapon system at the mount, firing every 100 ms, deciding with a
    // one-state machine in the behaviour given.
    void BuildTurret(const std::string& templateClass = "cgunctrl2", const std::string& behaviour = "attack") {
        if (Find<core::CBase>("/ctrl/turret") == nullptr)
            Ok("create " + templateClass + " /ctrl/turret");
        for (const char* event : {"fire", "fireoff", "insight", "outofsight"})
            Ok(std::string("/ctrl/turret.onevent ") + event + " {lappend ::events " + event + "}");
        if (Find<core::CBase>("/gfx/scene/turret") == nullptr)
            Ok("create cobj /gfx/scene/turret");
        Ok("create cobj /gfx/scene/turret/yaw; create cobj /gfx/scene/turret/yaw/pitch");
        Ok("create cweaponsys /gfx/scene/turret/yaw/pitch/ws; /gfx/scene/turret/yaw/pitch/ws.addwp shots 0 100");
        Ok("/gfx/scene/turret/yaw/pitch/ws.onevent fire {incr ::shots}");
        Ok("create cobjcontainer /cnt/targets");
        Ok("create cfsm /fsm/turret; create cfsmstate /fsm/turret/s; /fsm/turret.collectstates");
        Ok("/gfx/scene/turret.attachctrl2 /ctrl/turret");
        Turret("assignturret yaw; assignmount yaw/pitch; assignbarrel yaw/pitch/ws; collectweaponsys");
        Turret("settargetcontainer /cnt/targets; addfsm /fsm/turret; selectbehaviour " + behaviour);
    }

    std::string Turret(const std::string& script) { return Ok("/gfx/scene/turret.ctrlcmd turret {" + script + "}"); }

    actors::CGunCtrl2Instance* Instance() {
        auto* object = Find("/gfx/scene/turret");
        return object != nullptr
                   ? actors::AsGunInstance(object->FindControllerInstance(Find<world::CCtrl2>("/ctrl/turret")))
                   : nullptr;
    }

    void Aim(const std::string& name, float yaw, float distance) {
        const std::string path = "/gfx/scene/" + name;
        if (Find<core::CBase>(path) == nullptr) {
            Target(path, math::Vec3{});
            Ok("/cnt/targets.addobj " + path);
        }
        const float y = yaw / DegreesPerRadian;
        Find(path)->SetPosition(math::Vec3{distance * std::sin(y), 0, distance * std::cos(y)});
        Turret("setcontainertarget " + path);
    }

    // The frames (from 1) in which the turret fired, over the count of 50 ms frames.
    std::vector<int> ShotFrames(int frames) {
        std::vector<int> fired;
        for (int i = 1; i <= frames; ++i) {
            const int before = std::stoi(Ok("set ::shots"));
            Step(50);
            if (std::stoi(Ok("set ::shots")) > before)
                fired.push_back(i);
        }
        return fired;
    }

    // The turret's events since the last call.
    std::string Log() {
        std::string log = Ok("set ::events");
        Ok("set ::events {}");
        return log;
    }
};

TEST_F(GunFireTest, BurstsOfTheRoundCountArePausedByTheDelayOnFire) {
    BuildTurret();
    Ok("/ctrl/turret.setroundcount 3; /ctrl/turret.setroundvar 0");
    Turret("setdelayonfire 1");
    Instance()->roundsLeft = 3;
    Aim("target", 0, 600);
    const std::vector<int> fired = ShotFrames(70);
    ASSERT_GE(fired.size(), 6u);
    // Within a burst the weapon system's 100 ms interval paces the shots; a burst's end starts the pause.
    const int pace = fired[1] - fired[0];
    EXPECT_GE(pace, 2);
    EXPECT_LE(pace, 3);
    EXPECT_EQ(fired[2] - fired[1], pace);
    EXPECT_GE(fired[3] - fired[2], 20);
    EXPECT_LE(fired[3] - fired[2], 22);
    EXPECT_EQ(fired[4] - fired[3], pace);
    EXPECT_EQ(fired[5] - fired[4], pace);
    // "fire" when a burst ends, "fireoff" as the pause begins.
    const std::string log = Log();
    EXPECT_EQ(log.rfind("insight fire fireoff fire fireoff", 0), 0u) << log;
}

TEST_F(GunFireTest, BurstLengthsStrayAroundTheRoundCount) {
    BuildTurret();
    Ok("/ctrl/turret.setroundcount 5; /ctrl/turret.setroundvar 0.2");
    Instance()->roundsLeft = 5;
    Turret("setdelayonfire 0.5");
    Aim("target", 0, 600);
    const std::vector<int> fired = ShotFrames(400);
    std::vector<int> bursts{1};
    for (size_t i = 1; i < fired.size(); ++i)
        if (fired[i] - fired[i - 1] > 5)
            bursts.push_back(1);
        else
            ++bursts.back();
    bursts.pop_back(); // the last may be cut off
    ASSERT_GE(bursts.size(), 5u);
    EXPECT_EQ(bursts[0], 5) << "the first burst has the round count";
    for (size_t i = 1; i < bursts.size(); ++i) {
        EXPECT_GE(bursts[i], 4);
        EXPECT_LE(bursts[i], 6);
    }
}

// Whether the turret fires depends on its turning reaching the target within its limits (+-45 degrees).
TEST_F(GunFireTest, ATurretFiresOnlyAtTargetsItCanTurnTo) {
    const struct {
        float yaw;
        bool fires;
    } cases[] = {{0, true}, {30, true}, {-40, true}, {60, false}, {-90, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaw);
        BuildTurret();
        Aim("target", c.yaw, 600);
        Ok("set ::shots 0");
        ShotFrames(40);
        EXPECT_EQ(std::stoi(Ok("set ::shots")) > 0, c.fires);
        Ok("delete /gfx/scene/turret; delete /ctrl/turret; delete /cnt/targets; delete /fsm/turret");
        Ok("delete /gfx/scene/target");
    }
}

TEST_F(GunFireTest, AGunWithoutWeaponSystemsNeverFiresNorReports) {
    BuildTurret();
    Ok("delete /gfx/scene/turret/yaw/pitch/ws");
    Ok("create cgunctrl2 /ctrl/bare; create cobj /gfx/scene/bare; /gfx/scene/bare.attachctrl2 /ctrl/bare");
    Ok("/ctrl/bare.onevent insight {lappend ::events bare}");
    Ok("/gfx/scene/bare.ctrlcmd bare {settargetcontainer /cnt/targets; addfsm /fsm/turret; selectbehaviour attack}");
    Aim("target", 0, 600);
    Ok("/gfx/scene/bare.ctrlcmd bare {setcontainertarget /gfx/scene/target}");
    Log();
    ShotFrames(10);
    EXPECT_EQ(Log(), "");
}

TEST_F(GunFireTest, ATargetDeletedWhileTheShotsFlyIsDropped) {
    BuildTurret();
    Aim("target", 10, 600);
    ShotFrames(8);
    ASSERT_GT(std::stoi(Ok("set ::shots")), 0);
    Ok("delete /gfx/scene/target");
    ShotFrames(20);
    EXPECT_EQ(Turret("gettargetobj"), "");
    EXPECT_EQ(Instance()->Target(), nullptr);
    // The deleted target is still a member of the container: it names nothing and is not picked.
    Turret("selectclosesttarget");
    EXPECT_EQ(Turret("gettargetobj"), "");
}

TEST_F(GunFireTest, ThePlayerGunFiresAtItsAimMarkerWhileTheTriggerIsHeld) {
    Ok("create cinputmgr /sys/inputmgr");
    media::CInputMgr* input = media::GetInputMgr();
    BuildTurret("cplayergunctrl2", "idle");
    Log();
    auto* player = dynamic_cast<actors::CPlayerGunCtrl2Instance*>(Instance());
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->AimMarker(), nullptr);
    input->analogButtons[7] = 255;
    const std::vector<int> fired = ShotFrames(8);
    EXPECT_NEAR(player->AimMarker()->GetPosition().z, 5000, 1e-2f) << "the marker lies 5000 units ahead of the mount";
    ASSERT_GE(fired.size(), 2u);
    EXPECT_GE(fired[1] - fired[0], 2) << "one shot per interval of the weapon system";
    EXPECT_EQ(Log().rfind("fire fireoff fire", 0), 0u) << "the events follow the shots of each frame";
    input->analogButtons[7] = 0;
    const int shots = std::stoi(Ok("set ::shots"));
    ShotFrames(6);
    EXPECT_EQ(std::stoi(Ok("set ::shots")), shots);
}

// The demo's turret in small: shots of another weapon system wear its health down, and at none its event
// blows it up and it falls silent.
TEST_F(GunFireTest, ATurretShotDownFallsSilent) {
    Ok("create cgunctrl2 /ctrl/turret; /ctrl/turret.sethealthpts 60; /ctrl/turret.setturretlimit -180 180");
    Ok("/ctrl/turret.setturnspeed 360");
    Ok("/ctrl/turret.addhealthevent turret_destroyed 0");
    Ok("/ctrl/turret.onevent turret_destroyed {lappend ::events destroyed; setfireability 0; activate 0}");
    // The turret stands 100 units ahead of the fixture's weapon system, a box the shots can hit.
    auto* body = Make<weapontest::TargetMesh>("ctarget", "/gfx/scene/turret");
    body->sphere.radius = 9;
    body->MakeBox(5);
    body->collisionType = sim::colltype::Box;
    body->collisionMask = 0x3E;
    body->SetPosition(math::Vec3{0, 0, 100});
    body->objectFlags |= world::objflag::CollisionOn;
    body->SetCollision(true, true);
    body->MarkDirty();
    BuildTurret();
    // It aims at a ship off to its left, within its view.
    Target("/gfx/scene/ship", math::Vec3{-300, 0, 0});
    Ok("/cnt/targets.addobj /gfx/scene/ship");
    Turret("setcontainertarget /gfx/scene/ship");
    Ok("/gfx/scene/gun.addwp lasers 0 100");
    for (int i = 0; i < 60 && Turret("gethealthpts") != "0.0"; ++i) {
        Ok("/gfx/scene/gun.fire");
        Step(50);
    }
    EXPECT_EQ(Turret("gethealthpts"), "0.0");
    EXPECT_NE(Log().find("destroyed"), std::string::npos);
    EXPECT_FALSE(Instance()->IsActive());
    const int shots = std::stoi(Ok("set ::shots"));
    EXPECT_GT(shots, 0) << "it fired back while it stood";
    ShotFrames(40);
    EXPECT_EQ(std::stoi(Ok("set ::shots")), shots) << "no shot after its end";
    EXPECT_EQ(Log(), "");
}

// The ship's animations as the player controller drives them: one animation, the rear hatch, whose position the
// test sets; what is done to it is logged.
class HatchAnimation final : public world::IObjectAnimations {
public:
    static constexpr uint32_t Id = 7;
    float position = 0; // 0 shut .. 1 open
    std::vector<std::string> log;
    uint32_t GetAnimId(std::string_view) override { return Id; }
    bool AttachAnim(core::CBase*, uint32_t) override { return true; }
    bool DetachAnim(core::CBase*, uint32_t) override { return true; }
    bool PlayAnim(core::CBase*, uint32_t) override { return Note("play"); }
    bool StopAnim(core::CBase*, uint32_t) override { return Note("stop"); }
    bool ResetAnim(core::CBase*, uint32_t) override { return true; }
    bool SetAnimRepeatType(core::CBase*, uint32_t, int32_t) override { return true; }
    bool SetAnimRepeatTypeToNone(core::CBase*, uint32_t) override { return true; }
    bool SetAnimPlayDir(core::CBase*, uint32_t, bool backward) override { return Note(backward ? "bwd" : "fwd"); }
    bool SetAnimTimeScale(core::CBase*, uint32_t, float) override { return true; }
    bool FadeAnimRepeatType(core::CBase*, uint32_t, float, float) override { return true; }
    int32_t GetAnimRepeatType(core::CBase*, uint32_t) override { return 0; }
    float GetCurrentAnimTime(core::CBase*, uint32_t) override { return position; }
    bool IsAnimActive(core::CBase*, uint32_t) override { return true; }
    float GetAnimLength(uint32_t) override { return 1.0f; }

private:
    bool Note(const char* what) {
        log.push_back(what);
        return true;
    }
};

TEST_F(GunFireTest, TheShipsHatchOnceOpenWakesTheRearGunWhichFiresAtOnce) {
    BuildTurret();
    Aim("target", 0, 600);
    Turret("activate 0");
    HatchAnimation hatch;
    core::ServiceAttachment attached(world::objectAnimationsSlot, static_cast<world::IObjectAnimations*>(&hatch));
    Ok("create cplayerctrl2 /ctrl/player; create cplayer /gfx/scene/ship; /gfx/scene/ship.attachctrl2 /ctrl/player");
    auto* pilot = actors::CPlayerCtrl2Instance::Of(Find("/gfx/scene/ship"));
    ASSERT_NE(pilot, nullptr);
    pilot->animIds[actors::AnimHatch] = HatchAnimation::Id;
    pilot->turretHandle = Find("/gfx/scene/turret")->GetHandle();
    Step(200); // the weapon system's interval has run out

    // Still opening: the hatch plays on and the gun waits.
    hatch.position = 0.5f;
    pilot->DriveGunHatch(1, 1);
    EXPECT_EQ(hatch.log, (std::vector<std::string>{"fwd", "play"}));
    EXPECT_FALSE(Instance()->IsActive());
    EXPECT_EQ(Ok("set ::shots"), "0");
    // Open: the hatch stops, the gun is switched on and fires in the same call.
    hatch.log.clear();
    hatch.position = 0.95f;
    pilot->DriveGunHatch(1, 1);
    EXPECT_EQ(hatch.log, std::vector<std::string>{"stop"});
    EXPECT_TRUE(Instance()->IsActive());
    EXPECT_EQ(Ok("set ::shots"), "1");
    EXPECT_EQ(Log(), "fire");
    // Closing switches the gun off again.
    pilot->DriveGunHatch(-1, 0);
    EXPECT_FALSE(Instance()->IsActive());
}

} // namespace
