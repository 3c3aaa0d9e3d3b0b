// The player gun: a turret the player takes over, turned by the stick with acceleration, braking and decay,
// fired by the analog triggers, and switched off by the level.
#include "ai/playergunctrl2.h"

#include <gtest/gtest.h>

#include <string>

#include "game/gamemanager.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "gunfixture.h"
#include "media/inputmgr.h"
#include "media/services.h"

namespace {

using guntest::Degrees;

class PlayerGunTest : public guntest::GunTest {
protected:
    void SetUp() override {
        GunTest::SetUp();
        Ok("create cinputmgr /sys/inputmgr");
        input = media::GetInputMgr();
        ASSERT_NE(input, nullptr);
        BuildGun("cplayergunctrl2");
        gun = dynamic_cast<actors::CPlayerGunCtrl2Instance*>(Gun());
        ASSERT_NE(gun, nullptr);
        Log();
    }

    // One input step: the stick's turret axis (-1 ... 1) and the analog buttons, the previous step kept.
    void Step(float stick, uint8_t fire = 0, uint8_t second = 0, float dt = 0.1f) {
        input->prevAnalogButtons = input->analogButtons;
        input->prevActionMask = input->actionMask;
        input->stickAxes[0] = static_cast<int16_t>(stick * 32767);
        input->analogButtons[7] = fire;
        input->analogButtons[0] = second;
        gun->Update(dt);
    }

    media::CInputMgr* input = nullptr;
    actors::CPlayerGunCtrl2Instance* gun = nullptr;
};

TEST_F(PlayerGunTest, TakingOverAGunMakesItsAimMarkerAndKeepsTheGunsCommands) {
    EXPECT_NE(objects().Lookup("/gfx/scene/player_gun_target"), nullptr);
    EXPECT_EQ(Cmd("gettargetcontainer"), "/cnt/targets") << "the gun turret's commands reach the player gun";
    Cmd("setturretturnacc 50; setviewrestrictturretvals 1 30 60; sethooklimitvert -10 10");
    EXPECT_EQ(Cmd("getturretturnacc"), "50.0");
    EXPECT_EQ(gun->turretRestrictSide, 1);
    EXPECT_NEAR(gun->turretRestrictAngle, 30 / Degrees, 1e-6f);
    EXPECT_EQ(Err("/ctrl/gun.setviewrestrictflag 1"), "TCLScript: gun.setviewrestrictflag - call via 'ctrlcmd' only.");
    EXPECT_EQ(Err("/gfx/scene/gun.ctrlcmd gun {seecontainerobj /gfx/scene/gun}"),
              "TCLScript: gun.seecontainerobj - playergunctrl2: tested object is not a container!.");
    Ok("create cobj /gfx/scene/ahead; /gfx/scene/ahead.setpos 0 0 1000; /cnt/targets.addobj /gfx/scene/ahead");
    Ok("create cobj /gfx/scene/behind; /gfx/scene/behind.setpos 0 0 -1000; /cnt/targets.addobj /gfx/scene/behind");
    EXPECT_EQ(Cmd("seecontainerobj /cnt/targets"), "1");
    EXPECT_EQ(Cmd("getseencontainerobj"), "ahead");
}

TEST_F(PlayerGunTest, TheStickRampsTheTurretUpToTheTurnSpeedAndTheLimit) {
    const float s = 90 / Degrees, a = 100 / Degrees;
    // Full right: the speed grows by the acceleration per second up to the turn speed.
    for (int i = 1; i <= 12; ++i) {
        Step(1);
        EXPECT_NEAR(gun->turretSpeed, std::min(i * 0.1f * a, s), 1e-5f) << i;
    }
    EXPECT_EQ(Log(), "turnon") << "once, while the stick is held";
    EXPECT_NEAR(Yaw(), 45, 9.1f) << "the turret stops at its limit, within one step";
    const float atLimit = Yaw();
    Step(1);
    EXPECT_EQ(Yaw(), atLimit);

    // Reversing brakes with the acceleration plus the turn speed.
    Step(-1);
    EXPECT_NEAR(gun->turretSpeed, s - 0.1f * s - 0.1f * a, 1e-5f);
    // Released: "turnoff" once, and the speed decays to exactly 0.
    for (int i = 0; i < 20; ++i)
        Step(0);
    EXPECT_EQ(gun->turretSpeed, 0);
    EXPECT_EQ(Log(), "turnoff");
}

// A negative turn speed turns the turret the other way while the stick is held, and released it comes to rest all
// the same: the speed decays towards 0, never away from it.
TEST_F(PlayerGunTest, ANegativeTurnSpeedTurnsTheOtherWayAndStillComesToRest) {
    Cmd("setturnspeed -90");
    const float s = -90 / Degrees;
    Step(1);
    EXPECT_NEAR(gun->turretSpeed, s, 1e-5f) << "held at the stick's share of the turn speed";
    EXPECT_LT(Yaw(), 0);
    for (int i = 0; i < 20; ++i)
        Step(0);
    EXPECT_EQ(gun->turretSpeed, 0);
    EXPECT_EQ(Log(), "turnon turnoff");
}

TEST_F(PlayerGunTest, TriggersFireTheirEventsOnceAndTheSecondNeedsAFreshPress) {
    input->analogButtons[0] = 255; // held since before the gun was taken over
    Step(0, 255, 255);
    Step(0, 255, 255);
    EXPECT_EQ(Log(), "rtriggeron") << "once while held; the second trigger was held from before";
    EXPECT_FALSE(gun->secondTriggerHeld);
    Step(0, 0, 0);
    Step(0, 0, 255);
    EXPECT_TRUE(gun->secondTriggerHeld);
    EXPECT_EQ(Log(), "rtriggeroff");

    // While the level holds the controls, the stick turns nothing.
    actors::SetPlayerGunControl(objects().Lookup("/gfx/scene/gun"), false);
    Step(1);
    EXPECT_EQ(gun->turretSpeed, 0);
    EXPECT_EQ(Yaw(), 0);
    actors::SetPlayerGunControl(objects().Lookup("/gfx/scene/gun"), true);
    Step(1);
    EXPECT_GT(Yaw(), 0);
}

// The level switches the gun through the player controls the ship's classes attach, which find the gun by its
// class name alone.
TEST_F(PlayerGunTest, TheLevelsPlayerControlsSwitchTheGunsInput) {
    game::IPlayerControls* controls = game::GetPlayerControls();
    ASSERT_NE(controls, nullptr);
    core::CBase* object = objects().Lookup("/gfx/scene/gun");
    controls->SetGunControl(object, false);
    EXPECT_FALSE(gun->controlsEnabled);
    Step(1);
    EXPECT_EQ(Yaw(), 0);
    controls->SetGunControl(object, true);
    EXPECT_TRUE(gun->controlsEnabled);
    Step(1);
    EXPECT_GT(Yaw(), 0);
}

// The player's invert-axis option, kept by the game manager, turns the mount the other way.
class PlayerGunWithOptions : public guntest::GunTest {
protected:
    void SetUp() override {
        game::InstallGameClasses();
        GunTest::SetUp();
        Ok("create cinputmgr /sys/inputmgr");
        Ok("create cgamemgr /sys/gamemgr");
    }
    float MountSpeedAfterPushingTheStickUp() {
        auto* gun = dynamic_cast<actors::CPlayerGunCtrl2Instance*>(Gun());
        EXPECT_NE(gun, nullptr);
        media::CInputMgr* input = media::GetInputMgr();
        input->stickAxes[1] = 32767;
        gun->Update(0.1f);
        return gun->mountSpeed;
    }
};

TEST_F(PlayerGunWithOptions, TheGameManagersInvertAxisTurnsTheMountTheOtherWay) {
    Ok("/sys/gamemgr.setinvertaxis 1");
    BuildGun("cplayergunctrl2");
    EXPECT_TRUE(dynamic_cast<actors::CPlayerGunCtrl2*>(objects().Lookup("/ctrl/gun"))->invertAxis);
    EXPECT_GT(MountSpeedAfterPushingTheStickUp(), 0.0f) << "without the option the stick up turns it down";
}

} // namespace
