// The gun turret's controller: its commands and settings, turning turret and mount toward targets within their
// limits and at the turn speed, deciding with a bound state machine, and objects deleted under it.
#include "ai/gunctrl2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/fsm.h"
#include "gunfixture.h"
#include "sim/feeler.h"

namespace {

using guntest::Degrees;
using guntest::GunTest;

TEST_F(GunTest, ANewInstanceTakesTheTemplatesSettings) {
    Ok("create cgunctrl2 /ctrl/gun");
    // The template is set up before the attach further down, because that is when the instance
    // takes over its settings. Angles are given in degrees and stored in radians or as cosines.
    Ok("/ctrl/gun.setturretlimit -90 200; /ctrl/gun.setmountlimit -10 30; /ctrl/gun.setrange 1500");
    Ok("/ctrl/gun.setturrettolerance 10; /ctrl/gun.setwstolerance 400; /ctrl/gun.setdelayonfire -3");
    Ok("/ctrl/gun.setturretviewangle 60; /ctrl/gun.setroundcount 80; /ctrl/gun.setroundvar 1.5");
    Ok("create cobj /gfx/scene/gun; /gfx/scene/gun.attachctrl2 /ctrl/gun");
    actors::CGunCtrl2Instance* gun = Gun();
    ASSERT_NE(gun, nullptr);
    EXPECT_NEAR(gun->settings.turretLower, -90 / Degrees, 1e-6f);
    EXPECT_NEAR(gun->settings.turretUpper, 180 / Degrees, 1e-6f) << "limits are clamped to 180 degrees";
    EXPECT_NEAR(gun->settings.mountLower, -10 / Degrees, 1e-6f);
    EXPECT_NEAR(gun->settings.mountUpper, 30 / Degrees, 1e-6f);
    // The instance keeps the range squared, 1500 as 2250000, beside the plain value in the
    // settings.
    EXPECT_FLOAT_EQ(gun->rangeSq, 1500.0f * 1500.0f);
    EXPECT_NEAR(gun->settings.turretTolerance, std::cos(5 / Degrees), 1e-6f) << "the cosine of half the angle";
    EXPECT_NEAR(gun->settings.wsTolerance, -1, 1e-6f) << "the angle is clamped to 180";
    EXPECT_EQ(gun->settings.delayOnFire, 0);
    // Unlike the turret tolerance, the view angle is not halved: the cosine of the full 60 degrees
    // is 0.5.
    EXPECT_NEAR(gun->settings.turretViewCos, 0.5f, 1e-6f);
    EXPECT_EQ(gun->roundsLeft, 50) << "the burst length is clamped to 50";
    // Read from the template; the variance of 1.5 has been clamped to 1.
    EXPECT_EQ(dynamic_cast<actors::CGunCtrl2*>(objects().Lookup("/ctrl/gun"))->roundVariance, 1.0f);
    EXPECT_EQ(gun->behaviour, actors::GunBehaviour::Idle);
    // The first decision falls due at some point within the 0.2 second interval, so only the
    // bounds are checked.
    EXPECT_GE(gun->decisionTimer, 0);
    EXPECT_LE(gun->decisionTimer, 0.2f);

    // Through "ctrlcmd" the same commands change only this instance.
    Cmd("setrange 100; setturnspeed 45");
    EXPECT_FLOAT_EQ(gun->rangeSq, 10000);
    EXPECT_EQ(dynamic_cast<actors::CGunCtrl2*>(objects().Lookup("/ctrl/gun"))->settings.range, 1500);
    EXPECT_NEAR(gun->settings.turnSpeed, 45 / Degrees, 1e-6f);
}

// Above a full turn a second the speed is first multiplied by S / 360: 720 makes 1440 degrees a second. A negative
// speed is kept as it is.
TEST_F(GunTest, TurnSpeedsAboveAFullTurnASecondAreMultipliedByTheirShareOfOne) {
    Ok("create cgunctrl2 /ctrl/gun");
    auto* t = dynamic_cast<actors::CGunCtrl2*>(objects().Lookup("/ctrl/gun"));
    const struct {
        // The factor applies only above 360: 540 gives 540 * 540 / 360 = 810, and 360 itself stays
        // as it is. The sign counts in that test, so -720 is not multiplied although its size is
        // above 360.
        float degrees, stored;
    } cases[] = {{90, 90}, {360, 360}, {720, 1440}, {540, 810}, {0, 0}, {-30, -30}, {-720, -720}};
    for (const auto& c : cases) {
        Ok("/ctrl/gun.setturnspeed " + std::to_string(c.degrees));
        EXPECT_NEAR(t->settings.turnSpeed * Degrees, c.stored, 1e-3f) << c.degrees;
    }
}

TEST_F(GunTest, InstanceCommandsNeedAnInstanceAndCheckWhatTheyAreGiven) {
    BuildGun();
    // Called on the template itself there is no instance to act on, so these commands are refused
    // even though the machine exists.
    EXPECT_EQ(Err("/ctrl/gun.addfsm /fsm/gun"), "TCLScript: gun.addfsm - call via 'ctrlcmd' only.");
    EXPECT_EQ(Err("/ctrl/gun.gettargetobj"), "TCLScript: gun.gettargetobj - call via 'ctrlcmd' only.");
    Ok("create cobj /gfx/scene/gun/turret/mount/box");
    Ok("create cweaponsys /gfx/scene/gun/turret/mount/ws");
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"addweaponsys turret/mount/box", "gun.addweaponsys - gunctrl2: object is not a WeaponSys!."},
        {"assignweaponsys /ctrl/gun", "gun.assignweaponsys - gunctrl2: assigned WeaponSys doesn't exist!."},
        {"addweaponsys nothing", "gun.addweaponsys - gunctrl2: added WeaponSys doesn't exist!."},
        {"addfsm /gfx/scene/gun", "gun.addfsm - object is not a statemachine."},
        {"addfsm /fsm/none", "gun.addfsm - fsm not found."},
        {"assignturret nothing", "gun.assignturret - gunctrl2: assigned turret doesn't exist!."},
        {"settargetcontainer /gfx/scene/gun", "gun.settargetcontainer - target container not found."},
        {"seeobject /nothing", "gun.seeobject - gunctrl2: seeobject doesn't exist!."},
    };
    // The message names the controller, "gun", and the command, even though the call comes in
    // through the object's "ctrlcmd". Paths without a leading slash are looked up from the gun's
    // object.
    for (const auto& c : cases)
        EXPECT_EQ(Err(std::string("/gfx/scene/gun.ctrlcmd gun {") + c.command + "}"),
                  std::string("TCLScript: ") + c.error)
            << c.command;
    // None of the refused calls may leave an entry behind, or the count of one below would be off.
    EXPECT_EQ(Gun()->WeaponSystemCount(), 0u);

    // Adding and then assigning the same weapon system checks that the second command finds the
    // existing entry.
    Cmd("addweaponsys turret/mount/ws; assignweaponsys turret/mount/ws");
    EXPECT_EQ(Gun()->WeaponSystemCount(), 1u) << "a weapon system is added once";
    ASSERT_NE(Gun()->Feeler(), nullptr) << "the first one carries the feeler";
    EXPECT_EQ(Gun()->Feeler()->collisionMask, 16);
    EXPECT_FALSE(Gun()->Feeler()->IsVisible());

    Cmd("selectbehaviour attack; selectbehaviour dance");
    EXPECT_EQ(Gun()->behaviour, actors::GunBehaviour::Attack) << "an unknown word keeps the behaviour";
    // Without a target the object reads as an empty string and the position as zeros, so a script
    // cannot tell from the position alone that there is none.
    EXPECT_EQ(Cmd("gettargetobj"), "");
    EXPECT_EQ(Cmd("gettargetposv"), "0 0 0");
    EXPECT_EQ(Cmd("gettargetcontainer"), "/cnt/targets");
    // The machine's host is the template controller, not the object that the instance is attached
    // to.
    EXPECT_EQ(Ok("/fsm/gun.gethost"), "/ctrl/gun");
}

// Where turret and mount come to rest for targets around the gun (limits +-45 degrees), and whether the gun
// counts as aimed, which firing needs.
TEST_F(GunTest, TurretAndMountTurnTowardTheTargetWithinTheirLimits) {
    const struct {
        const char* what;
        float yaw, pitch, distance;
        // Where the turning ends: the target's own angles, each cut to 45 degrees. A target at yaw
        // 80 leaves the turret at 45, still 35 degrees off, so the gun does not count as aimed.
        float restYaw, restPitch;
        bool aimed;
    } cases[] = {
        {"ahead", 0, 0, 1000, 0, 0, true},
        {"right", 30, 0, 1000, 30, 0, true},
        {"left and up", -40, 20, 1000, -40, 20, true},
        {"far right", 80, 0, 1000, 45, 0, false},
        {"far left", -60, 0, 1000, -45, 0, false},
        {"behind on the right", 135, 0, 1000, 45, 0, false},
        {"steeply up", 10, 70, 1000, 10, 45, false},
        {"below", 0, -30, 1000, 0, -30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BuildGun();
        Cmd("selectbehaviour watch");
        Target("target", At(c.yaw, c.pitch, c.distance));
        // Sixty steps of 0.1 seconds allow 540 degrees of turning at 90 degrees a second, far more
        // than any case needs, so the angles read below are resting ones.
        Run(60);
        EXPECT_NEAR(Yaw(), c.restYaw, 0.05f);
        EXPECT_NEAR(Pitch(), c.restPitch, 0.05f);
        EXPECT_EQ(Gun()->aimed, c.aimed);
        // One entry after sixty frames: sight is reported when it changes, not in each frame.
        EXPECT_EQ(Log(), "insight");
        // BuildGun uses the same paths for each case, so the gun, its template, the container, the
        // machine and the target all go before the next round.
        Ok("delete /gfx/scene/gun; delete /ctrl/gun; delete /cnt/targets; delete /fsm/gun; delete /gfx/scene/target");
    }
}

TEST_F(GunTest, ATurnStepIsTheTurnSpeedTimesTheStepAndNeverPassesTheTarget) {
    BuildGun();
    Cmd("selectbehaviour watch");
    Target("target", At(30, 0, 1000));
    // At 90 degrees a second a step of 0.1 seconds turns 9 degrees. After 27 only 3 are left, so
    // the fourth step stops at 30 and the fifth stays there.
    const float expected[] = {9, 18, 27, 30, 30};
    for (float yaw : expected) {
        Run(1);
        EXPECT_NEAR(Yaw(), yaw, 0.01f);
    }
    Cmd("setturnspeed 720");
    Target("target", At(-40, 0, 1000));
    // The short step keeps the turn visible: 1440 * 0.03 = 43.2 degrees takes the turret from 30
    // to -13.2. The remaining 26.8 are less than a step, so the next one ends exactly at -40. A
    // step of 0.1 seconds would cover all 70 degrees at once.
    Run(1, 0.03f);
    EXPECT_NEAR(Yaw(), 30 - 1440 * 0.03f, 0.01f) << "1440 degrees a second";
    Run(1, 0.03f);
    EXPECT_NEAR(Yaw(), -40, 0.01f);

    // A target within 100 units of the turret in the horizontal plane does not turn it.
    Target("target", {60, 500, 60});
    // The target is about 507 units away, but only about 85 in the horizontal plane, which is the
    // distance that counts here.
    Run(3);
    EXPECT_NEAR(Yaw(), -40, 0.01f);

    // A negative speed turns the turret the other way, away from its target, at that speed.
    Cmd("setturnspeed -90");
    Target("target", At(0, 0, 1000));
    Run(2);
    // Two steps of 9 degrees away from the target: -40 - 18 = -58.
    EXPECT_NEAR(Yaw(), -58, 0.01f);
}

TEST_F(GunTest, AWatchingGunReportsSightByRangeAndNeverFires) {
    BuildGun();
    // With a range of 800 the target at 500 is in sight and the one at 900 is not. Two frames at
    // each place show that staying there adds no second report.
    Cmd("selectbehaviour watch; setrange 800");
    Target("target", At(0, 0, 500));
    Run(2);
    Target("target", At(0, 0, 900));
    Run(2);
    Target("target", At(0, 0, 500));
    Run(1);
    // The exact match also proves that no "fire" was logged, although the target lay ahead and in
    // range.
    EXPECT_EQ(Log(), "insight outofsight insight");
}

// The gun's condition tests, one decision each: which transition out of "wait" the machine takes.
TEST_F(GunTest, TheGunDecidesWithTheConditionsItSupports) {
    BuildGun();
    Ok("/ctrl/gun.sethealthpts 100");
    struct Case {
        const char* conditions;
        bool target; // a target 400 units ahead
        // Sets both the hit count and the hit flag, the flag being on for any count above 0.
        int hits;
        // Taken off a health of 100: 30 leaves 70, which is above the 60 asked for, and 40 leaves
        // exactly 60, which meets it.
        float damage;
        float secondsInState;
        bool taken;
    };
    // The target stands at 400, inside 500 and outside 300. All conditions of a line must hold, so
    // the line with both ranges is not taken. "destination_in_range" fails alone but holds
    // together with "see_target", so a condition's outcome can depend on another in its line. The
    // time cases stay clear of the limit by more than the 0.05 second step: 1.9 becomes at most
    // 1.95.
    const Case cases[] = {
        {"see_target", true, 0, 0, 0, true},
        {"see_target", false, 0, 0, 0, false},
        {"!see_target", false, 0, 0, 0, true},
        {"target_in_range 500", true, 0, 0, 0, true},
        {"target_in_range 300", true, 0, 0, 0, false},
        {"!target_in_range 300", true, 0, 0, 0, true},
        {"target_in_range 300 target_in_range 500", true, 0, 0, 0, false},
        {"target", true, 0, 0, 0, true},
        {"!target", true, 0, 0, 0, false},
        {"potential_targets", false, 0, 0, 0, true},
        {"hit 2", false, 1, 0, 0, false},
        {"hit 2", false, 2, 0, 0, true},
        {"time 2", false, 0, 0, 1.9f, false},
        {"time 2", false, 0, 0, 2.1f, true},
        {"healthpoint_lower_equal 60", false, 0, 30, 0, false},
        {"healthpoint_lower_equal 60", false, 0, 40, 0, true},
        {"destination_in_range 100", true, 0, 0, 0, false},
        {"see_target destination_in_range 100", true, 0, 0, 0, true},
        {"!target_is_player", true, 0, 0, 0, true},
        {"player_in_range 1000", true, 0, 0, 0, false},
        {"!hit_by_player", false, 3, 0, 0, true},
        {"above 0", false, 0, 0, 0, false},
        {"lsv 1", false, 0, 0, 0, false},
    };
    // The target stays in the container for all cases, which is why "potential_targets" holds even
    // where the gun has no target chosen.
    Ok("create cobj /gfx/scene/target; /cnt/targets.addobj /gfx/scene/target");
    Ok("/gfx/scene/target.setpos 0 0 400");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conditions);
        // A new machine for each case starts in "wait", the state created first, whatever the case
        // before did. Both states exist before the transition names "go".
        Ok("delete /fsm/gun; create cfsm /fsm/gun; create cfsmstate /fsm/gun/wait; create cfsmstate /fsm/gun/go");
        Ok(std::string("/fsm/gun/wait.addstatetransition go {") + c.conditions + "}");
        Ok("/fsm/gun/go.onevent init {lappend ::log go}");
        Ok("/fsm/gun.collectstates");
        Cmd("addfsm /fsm/gun");
        actors::CGunCtrl2Instance* gun = Gun();
        // Written after the machine is bound, so that nothing done by "addfsm" can replace the
        // prepared values.
        gun->hitCount = c.hits;
        gun->hitFlag = c.hits > 0;
        gun->health = 100 - c.damage;
        gun->timeInState = c.secondsInState;
        // Setting the container again leaves the gun without a target, which also drops the one
        // chosen by an earlier case.
        Cmd(c.target ? "setcontainertarget /gfx/scene/target" : "settargetcontainer /cnt/targets");
        // Makes a decision due in the single frame below; with time left on the timer the frame
        // could pass without one.
        gun->decisionTimer = 0;
        // Empties the log, so that only what this one frame does is compared.
        Log();
        Run(1, 0.05f);
        EXPECT_EQ(Log() == "go", c.taken);
        if (c.taken) {
            EXPECT_EQ(gun->timeInState, 0) << "a switch starts the time in state";
            // The hits start again with the new state, so those that caused this switch cannot
            // cause the next one.
            EXPECT_EQ(gun->hitCount, 0);
            EXPECT_FALSE(gun->hitFlag);
        }
    }
}

TEST_F(GunTest, DecisionsComeEveryFifthOfASecond) {
    BuildGun();
    Ok("delete /fsm/gun; create cfsm /fsm/gun; create cfsmstate /fsm/gun/a; create cfsmstate /fsm/gun/b");
    // Each state leads back to the other after a second, so the machine keeps switching and "b" is
    // reached by time alone.
    Ok("/fsm/gun/a.addstatetransition b {time 1}; /fsm/gun/b.addstatetransition a {time 1}");
    Ok("/fsm/gun/a.onevent init {lappend ::log a}; /fsm/gun/b.onevent init {lappend ::log b}");
    Ok("/fsm/gun/b.onevent run {lappend ::log run}");
    Ok("/fsm/gun.collectstates");
    Cmd("addfsm /fsm/gun");
    Log();
    Gun()->decisionTimer = 0;
    int frame = 0;
    // Reading the log empties it, so the entry that ends the loop is gone before the last check.
    // The limit of 100 frames, 5 seconds, ends the test if no switch comes.
    while (Log().empty() && frame < 100) {
        Run(1, 0.05f);
        ++frame;
    }
    // More than a second in the state, at most one decision interval late.
    EXPECT_GE(frame * 0.05f, 1.0f);
    // The upper bound is the second itself, one interval of 0.2 and one frame of 0.05.
    EXPECT_LE(frame * 0.05f, 1.25f);
    Run(1, 0.05f);
    EXPECT_EQ(Log(), "run") << "the current state runs every frame";
}

TEST_F(GunTest, ObjectsDeletedUnderTheGunCountAsNone) {
    BuildGun();
    Ok("create cweaponsys /gfx/scene/gun/turret/mount/ws");
    Cmd("collectweaponsys; selectbehaviour attack");
    ASSERT_EQ(Gun()->WeaponSystemCount(), 1u);
    Target("target", At(10, 5, 800));
    Run(3);
    EXPECT_EQ(Cmd("gettargetobj"), "/gfx/scene/target");

    Ok("delete /gfx/scene/target");
    // The gun is updated after each deletion, so the test covers running with the object gone as
    // well as reading it.
    Run(2);
    EXPECT_EQ(Cmd("gettargetobj"), "");
    EXPECT_EQ(Gun()->Target(), nullptr);

    Target("other", At(-10, 0, 800));
    Run(2);
    Ok("delete /gfx/scene/gun/turret/mount/ws");
    Run(2);
    // The slot can still be asked for, but gives null once its weapon system is deleted; callers
    // must check for that.
    EXPECT_EQ(Gun()->WeaponSystem(0), nullptr);
    EXPECT_EQ(Gun()->Feeler(), nullptr) << "the feeler went with its weapon system";
    // The mount is a child of the turret and goes with it, so both read as null below.
    Ok("delete /gfx/scene/gun/turret; delete /cnt/targets; delete /fsm/gun");
    Run(2);
    EXPECT_EQ(Gun()->Turret(), nullptr);
    EXPECT_EQ(Gun()->Mount(), nullptr);
    EXPECT_EQ(Gun()->Machine(), nullptr);

    // A script run by an event of the gun deletes the gun's own object.
    Ok("create cobj /gfx/scene/gun/turret; create cobj /gfx/scene/gun/turret/mount");
    Ok("create cobjcontainer /cnt/targets; create cfsm /fsm/gun; create cfsmstate /fsm/gun/s; /fsm/gun.collectstates");
    // New objects at the old paths are not picked up by themselves; each has to be assigned again.
    Cmd("assignturret turret; assignmount turret/mount; settargetcontainer /cnt/targets; addfsm /fsm/gun");
    Cmd("selectbehaviour watch");
    Ok("/cnt/targets.addobj /gfx/scene/other");
    Target("other", At(0, 0, 500));
    Ok("set ::deleteOnSight 1");
    // Sight is reported only on a change, so clearing the flag makes the next update raise
    // "insight" again, the event whose script deletes the gun.
    Gun()->inSight = false;
    actors::CGunCtrl2Instance* gun = Gun();
    // The test holds its own reference, because deleting the object in the middle of the update
    // releases the instance. Without it the lines below could use freed memory.
    gun->AddRef();
    gun->Update(0.1f);
    EXPECT_EQ(objects().Lookup("/gfx/scene/gun"), nullptr);
    EXPECT_EQ(gun->GetObject(), nullptr);
    // An update without an object must still return normally.
    gun->Update(0.1f);
    // Gives back the reference taken above; the pointer must not be used after this.
    core::ReleaseRef(gun);
}

TEST_F(GunTest, BurstsStrayAroundTheRoundCount) {
    // The lengths match rounds * (1 + variance * (2r - 1)) with the fraction dropped, for r from 0
    // to 1. Five rounds at 0.2 give 4 at r = 0, while r = 0.99 gives 5.98 and so 5; only r = 1
    // reaches 6. One round at 0.2 gives 1.2 at most and stays 1.
    const struct {
        int rounds;
        float variance, r;
        int length;
    } cases[] = {{5, 0.2f, 0, 4}, {5, 0.2f, 0.5f, 5}, {5, 0.2f, 0.99f, 5}, {5, 0.2f, 1, 6},
                 {5, 0, 0.7f, 5}, {10, 0.5f, 0, 5},   {10, 0.5f, 1, 15},   {1, 0.2f, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(actors::CGunCtrl2Instance::BurstLength(c.rounds, c.variance, c.r), c.length)
            << c.rounds << " " << c.variance << " " << c.r;
}

} // namespace
