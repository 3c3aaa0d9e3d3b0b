// The guided-weapon controller: homing on a moving target step by step, losing a target, a target or generator
// deleted in flight, leaving the terrain, and the commands' template and instance rules.
#include "actors/weaponctrl2.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/vector.h"
#include "sim/physicsctrl2.h"
#include "weaponfixture.h"

namespace {

using actors::CWeaponCtrl2Instance;
using weapontest::WeaponTest;

math::Vec3 Sub(const math::Vec3& a, const math::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The missile starts at the origin along +z and the target crosses ahead of it at y = 0, so the
// whole chase stays in one plane.
class GuidedTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        // 90 degrees a second, a view cone of 120 degrees, guidance after 0.25 s; no collision.
        Ok("create cweaponctrl2 /ctrl/missile; /ctrl/missile.setguidedflag 1; /ctrl/missile.setturnspeed 90");
        Ok("/ctrl/missile.setviewangle 120; /ctrl/missile.onevent targetlost {lappend ::log lost}");
        auto* t = Find<actors::CWeaponCtrl2>("/ctrl/missile");
        t->gravityForce = 0;
        t->linearDamping = 0;
        scripts.files["missile.qsc"] = "# class: cweapon\nattachctrl2 /ctrl/missile\n";
        // The entry holds two missiles, and the test of a missile taken again depends on that
        // number.
        Ok("/sys/heapmgr.addheapentry missile missiles 2 0");
        Ok("/gfx/scene/gun.addwp missiles 0 0; /gfx/scene/gun.setgeneratorroot /gfx/scene/gun");
        // The target drifts along -x at 100 units a second.
        Ok("create cphysicsctrl2 /ctrl/drift");
        auto* drift = Find<sim::CPhysicsCtrl2>("/ctrl/drift");
        drift->gravityForce = 0;
        drift->linearDamping = 0;
        target = Target("/gfx/scene/target", math::Vec3{400, 0, 800}, 5);
        target->AttachController(drift);
        // The command takes a tenth of the world speed, so -10 here becomes the -100 units a
        // second used as v in the intercept calculation.
        Ok("/gfx/scene/target.ctrlcmd drift {setlinvelworld {-10 0 0}}");
        target->SetCollision(false, false);
        frame.Load();
        Step(10);
    }

    // Takes the missile from the end of the scene's children, where the shot has just been added,
    // and overwrites the missile member. A test that needs an earlier missile must keep its own
    // pointer.
    CWeaponCtrl2Instance* Launch() {
        EXPECT_TRUE(gun->FireAtTarget(target, 0));
        missile = world::AsObj(scene->GetChildren().back());
        CWeaponCtrl2Instance* c = actors::FindWeaponCtrl(missile);
        EXPECT_NE(c, nullptr);
        EXPECT_EQ(c->Target(), target);
        return c;
    }

    world::CObj* target = nullptr;
    world::CObj* missile = nullptr;
};

TEST_F(GuidedTest, AMissileFliesStraightForItsDelayThenTurnsAtMostItsTurnSpeedTowardTheIntercept) {
    CWeaponCtrl2Instance* c = Launch();
    const float dt = 0.02f;
    // Turn limit for one step in radians: 90 degrees a second over 0.02 s is 1.8 degrees, about
    // 0.0314.
    const float turn = 90.0f * 0.017453292f * dt;
    float guided = 0;
    math::Vec3 forward = Forward(missile);
    EXPECT_NEAR(forward.z, 1.0f, 1e-6f) << "launched along the gun";
    int turnedSteps = 0;
    for (int step = 0; step < 60; ++step) {
        const math::Vec3 before = missile->GetPosition();
        Step(20);
        guided += dt;
        const math::Vec3 p = missile->GetPosition();
        // Guidance starts in the step that reaches 0.26 s, and the force set there first moves the
        // missile in the next one, at 0.28 s; the bound of 0.27 lies between the two.
        if (step > 0 && guided > 0.27f) {
            // The force of the last step pushed it along its forward axis at the top speed.
            const math::Vec3 moved = Sub(p, before);
            EXPECT_NEAR(math::Vec3Length(moved), 500 * dt, 0.05f) << step;
            EXPECT_GT(math::Vec3Dot(moved, forward) / math::Vec3Length(moved), 0.999f) << step;
        }
        const math::Vec3 now = Forward(missile);
        if (guided < 0.25f - 1e-4f) {
            EXPECT_NEAR(math::Vec3Dot(now, forward), 1.0f, 1e-6f) << "straight during the delay, step " << step;
            continue;
        }
        // The intercept of the target's motion at the missile's top speed, then the limited turn toward it.
        const math::Vec3 t = target->GetPosition();
        const math::Vec3 v{-100, 0, 0};
        const math::Vec3 D = Sub(t, p);
        // Solves |D + v*t| = 500*t, that is a*t^2 + 2*b*t + D.D = 0. For D = (400, 0, 800), a is
        // -240000, b is -40000 and the root of disc is 440000, which gives the times 1.667 and -2.
        // The aim then lies at x = 400 - 166.7 = 233.3.
        const float a = math::Vec3Dot(v, v) - 500 * 500;
        const float b = math::Vec3Dot(D, v);
        const float disc = b * b - math::Vec3Dot(D, D) * a;
        ASSERT_GE(disc, 0);
        const float t1 = (-b - std::sqrt(disc)) / a, t2 = (std::sqrt(disc) - b) / a;
        // The missile is faster than the target, so a is negative and the two times have opposite
        // signs; the positive one, which lies ahead, is taken.
        const float tt = std::min(t1, t2) >= 0 ? std::min(t1, t2) : std::max(t1, t2);
        const math::Vec3 aim{t.x + v.x * tt, t.y, t.z};
        math::Vec3 d = Sub(aim, p);
        d = math::Vec3{d.x / math::Vec3Length(d), d.y / math::Vec3Length(d), d.z / math::Vec3Length(d)};
        const float cosine = math::Vec3Dot(forward, d);
        // Almost on the aim the missile no longer turns.
        const float angle = std::fabs(cosine) <= 0.9999f ? std::min(std::acos(cosine), turn) : 0.0f;
        // Rounding can lift the dot product of two unit vectors just above 1, where acos gives
        // NaN, hence the inner min.
        EXPECT_NEAR(std::acos(std::min(math::Vec3Dot(now, forward), 1.0f)), angle, 2e-3f) << step;
        // The size of the turn alone would also fit a turn away from the aim, so the cosine to the
        // aim must not fall.
        EXPECT_GE(math::Vec3Dot(now, d), cosine - 1e-6f) << "toward the aim, step " << step;
        EXPECT_NEAR(now.y, 0.0f, 1e-4f) << "in the plane of missile and target";
        ++turnedSteps;
        forward = now;
    }
    // Twelve of the 60 steps end inside the delay and the other 48 are counted; the bound guards
    // against a loop that checked next to nothing.
    EXPECT_GT(turnedSteps, 40);
    EXPECT_EQ(c->GetShooter(), gun->GetHandle());
    EXPECT_EQ(Ok("set ::log"), "");
}

TEST_F(GuidedTest, AnInactiveTargetIsLostOnceAndADeletedOneOrADeletedShooterIsNone) {
    CWeaponCtrl2Instance* c = Launch();
    for (int i = 0; i < 20; ++i)
        Step(20);
    // Twenty steps make 0.4 s, past the delay of 0.25 s, so the missile is already homing when its
    // target goes inactive.
    Ok("/gfx/scene/target.activate 0");
    Step(20);
    Step(20);
    EXPECT_EQ(Ok("set ::log"), "lost");
    EXPECT_EQ(c->Target(), nullptr);
    const math::Vec3 f = Forward(missile);
    Step(20);
    EXPECT_NEAR(math::Vec3Dot(Forward(missile), f), 1.0f, 1e-6f) << "flies on straight";

    // A second missile whose target and shooter are deleted in flight.
    Ok("/gfx/scene/target.activate 1");
    // Clearing the first missile's entry lets the empty log below speak for the deleted target.
    Ok("set ::log {}");
    Step(20);
    CWeaponCtrl2Instance* second = Launch();
    for (int i = 0; i < 20; ++i)
        Step(20);
    world::CObj* secondMissile = missile;
    Ok("delete /gfx/scene/target");
    Ok("delete /gfx/scene/gun");
    gun = nullptr;
    for (int i = 0; i < 5; ++i)
        Step(20);
    EXPECT_EQ(second->Target(), nullptr);
    EXPECT_EQ(second->TargetHandle(), 0u);
    EXPECT_EQ(second->GetShooter(), 0u);
    EXPECT_EQ(Ok("set ::log"), "") << "deleted, not lost";
    EXPECT_EQ(secondMissile->GetParent(), scene);
}

TEST_F(GuidedTest, AMissileTakenAgainStartsWithoutItsLastFlightsForce) {
    CWeaponCtrl2Instance* first = Launch();
    world::CObj* firstMissile = missile;
    for (int i = 0; i < 30; ++i)
        Step(20);
    // A force of zero here would make the check after the reuse meaningless, so the first flight
    // runs 0.6 s, well into guidance.
    ASSERT_GT(math::Vec3Length(first->appliedForce), 0.0f);
    first->Exit();
    EXPECT_NE(firstMissile->GetParent(), scene);
    Launch();
    CWeaponCtrl2Instance* again = Launch();
    ASSERT_EQ(missile, firstMissile) << "the pool's other member went first";
    // Five steps make 0.1 s, inside the delay, so guidance has set no new force and any force or
    // movement would be left from the last flight.
    for (int i = 0; i < 5; ++i)
        Step(20);
    EXPECT_EQ(math::Vec3Length(again->appliedForce), 0.0f);
    EXPECT_NEAR(math::Vec3Length(Sub(missile->GetPosition(), gun->GetPosition())), 0.0f, 1e-4f)
        << "at rest during the delay, as its template's init left it";
}

TEST_F(GuidedTest, AProjectileThatLeavesTheTerrainGoesBackToItsPool) {
    Ok("create clevelmap /gfx/scene/map"); // no map loaded: no cells, so everything off the origin is outside
    gun->SetPosition(math::Vec3{10, 0, 10});
    CWeaponCtrl2Instance* c = Launch();
    EXPECT_EQ(missile->GetParent(), scene);
    // One step is enough: the missile is still in its delay at the gun's place, (10, 0, 10), which
    // is already outside.
    Step(20);
    EXPECT_NE(missile->GetParent(), scene);
    EXPECT_FALSE(c->IsActive());
}

TEST_F(WeaponTest, CommandsKeepToTheTemplateOrTheInstance) {
    Ok("/gfx/scene/gun.addwp lasers 0 0");
    Step(10);
    ASSERT_TRUE(gun->Fire(nullptr, 0));
    world::CObj* shot = world::AsObj(scene->GetChildren().back());
    const std::string at = shot->GetFullName();
    EXPECT_EQ(Error(at + ".ctrlcmd laser {sethitpoints 5}"), "laser.sethitpoints - do not use via ctrlcmd.");
    // These commands act on one projectile's instance, so the template must refuse them.
    for (const char* cmd : {"settargetobj /gfx/scene", "gettargetobj", "setwpgenerator /gfx/scene", "getwpgenerator",
                            "setgenerator /gfx/scene"})
        EXPECT_NE(Err(std::string("/ctrl/laser.") + cmd).find("use via ctrlcmd only."), std::string::npos) << cmd;
    EXPECT_EQ(Error(at + ".ctrlcmd laser {settargetobj /nowhere}"), "laser.settargetobj - target doesn't exist.");
    EXPECT_EQ(Error(at + ".ctrlcmd laser {setgenerator /nowhere}"), "laser.setgenerator - generator doesn't exist.");
    Ok(at + ".ctrlcmd laser {settargetobj /gfx/scene/gun; setwpgenerator /gfx/scene}");
    EXPECT_EQ(Ok(at + ".ctrlcmd laser gettargetobj"), "/gfx/scene/gun");
    EXPECT_EQ(Ok(at + ".ctrlcmd laser getwpgenerator"), "scene");
    // The focus angle and the strew go to the instance through "ctrlcmd", to the template otherwise.
    Ok(at + ".ctrlcmd laser {setfocusangle 60; setfocusstrew -3}");
    // The cosine of 60 degrees is 0.5, and the strew of -3 ends as 0. The template keeps its
    // default because the commands went to the instance.
    CWeaponCtrl2Instance* c = actors::FindWeaponCtrl(shot);
    EXPECT_NEAR(c->cosFocusAngle, 0.5f, 1e-6f);
    EXPECT_EQ(c->focusStrew, 0.0f);
    EXPECT_NEAR(laser->cosFocusAngle, actors::CWeaponCtrl2::DefaultCosFocusAngle, 1e-7f);
    Ok("/ctrl/laser.setfocusangle 400; /ctrl/laser.setturnspeed 720; /ctrl/laser.setlifetime 5");
    EXPECT_NEAR(laser->cosFocusAngle, -1.0f, 1e-6f) << "clamped to 180 degrees";
    // The turn speed is kept in radians a second: 720 degrees is cut to 180, which is pi.
    EXPECT_NEAR(laser->turnSpeed, 3.14159265f, 1e-5f);
    // A fresh template deals no damage until a script sets it.
    Ok("create cweaponctrl2 /ctrl/fresh");
    EXPECT_EQ(Find<actors::CWeaponCtrl2>("/ctrl/fresh")->hitPoints, 0.0f);
}

} // namespace
