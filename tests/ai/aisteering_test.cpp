// The pilot's steering against its equations: hover and jet turns, the height keepers over flat terrain, the
// speed laws, ships flown on fixed frames to a point, and the feelers turning a ship away from a wall mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "aifixture.h"
#include "sim/collmgr.h"
#include "sim/feeler.h"

namespace {

using actors::AIBehaviour;
using actors::CAICtrl2Instance;
using aitest::AITest;

class SteeringTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        Ok("/ctrl/ai.sethforceyaw 2; /ctrl/ai.sethforceslope 0.5; /ctrl/ai.sethforcepitch 3");
        Ok("/ctrl/ai.setjforceyaw 4; /ctrl/ai.setjforceroll 5; /ctrl/ai.setjforcepitch 6");
        s = Ship("/ship", {});
        ship = Find("/ship");
    }
    void Clear() { s->forceAcc = s->torqueAcc = math::Vec3{}; }
    CAICtrl2Instance* s = nullptr;
    world::CObj* ship = nullptr;
};

TEST_F(SteeringTest, HoverTurnTowardYawsByHowFarThePointLiesOffTheNose) {
    struct Case {
        math::Vec3 point;
        float turn; // the amount given to Turn; 0 for none
    };
    const Case cases[] = {
        {{1000, 10, 0}, 1},                     // right
        {{-1000, 10, 0}, -1},                   // left
        {{0, 0, -1000}, 1},                     // straight behind: a full turn, to the right
        {{1000, 0, 1000}, 1 - 0.70710677f},     // 45 degrees right
        {{-1000, 0, 1000}, -(1 - 0.70710677f)}, // 45 degrees left
        {{0, 0, 1000}, 0},                      // dead ahead
    };
    for (const Case& c : cases) {
        Clear();
        s->HoverTurnToward(c.point, 0.01f);
        EXPECT_NEAR(s->torqueAcc.y, c.turn * 2, 1e-5f) << c.point.x << " " << c.point.z;
        // The bank: the wing on the side of the turn goes down, by the slope force.
        EXPECT_NEAR(s->torqueAcc.z, -c.turn * 0.5f, 1e-5f) << c.point.x << " " << c.point.z;
    }
    // A point ahead and above pitches the nose up, at most 1.
    Clear();
    s->HoverTurnToward(math::Vec3{0, 100, 1000}, 0.01f);
    const float lvz = 1000 / std::sqrt(100.0f * 100 + 1000 * 1000);
    EXPECT_NEAR(s->torqueAcc.x, -std::min(1.0f, (1 - lvz) * 50) * 3, 1e-4f);
}

TEST_F(SteeringTest, JetTurnTowardYawsNearTheNoseAndBanksFartherOut) {
    Ok("/ship.ctrlcmd ai {setflightmode jet}");
    Ok("/ctrl/ai.onevent jleft {lappend ::log jleft}; /ctrl/ai.onevent jright {lappend ::log jright}");
    const float a40 = 40 * 0.017453292f;
    s->HoverTurnToward(math::Vec3{}, 0); // nothing
    Clear();
    s->JetTurnToward(math::Vec3{-2000 * std::sin(a40), 0, 2000 * std::cos(a40)}, 0.01f);
    EXPECT_NEAR(s->torqueAcc.y, -(1 - (std::cos(a40) - 0.707f) * 3.4129696f) * 4, 1e-3f) << "about -0.8 of the yaw";
    EXPECT_FLOAT_EQ(s->torqueAcc.z, 0) << "wings level: no roll";
    EXPECT_EQ(TakeLog(), "");

    const float a60 = 60 * 0.017453292f;
    Clear();
    s->JetTurnToward(math::Vec3{-2000 * std::sin(a60), 0, 2000 * std::cos(a60)}, 0.01f);
    EXPECT_FLOAT_EQ(s->torqueAcc.y, 0) << "60 degrees off: it only banks";
    // c = (dn x forward) . up = sin 60 for a point on the left; Roll (-c) raises the right wing: a left bank.
    EXPECT_NEAR(s->torqueAcc.z, std::sin(a60) * 5, 1e-4f);
    EXPECT_EQ(TakeLog(), "jright");
}

TEST_F(SteeringTest, HoverHeightLiftsALowShipAtOnceAndPullsAHighOneDown) {
    FlatGround(100);
    Ok("/ship.ctrlcmd ai {sethforcelift 10}"); // 100 units
    // 10 above the ground, having moved 50 this frame: lifted toward 30 above, no farther than it moved.
    ship->SetPosition(math::Vec3{500, 110, 500});
    ship->prevPosition = math::Vec3{500, 110, 450};
    ship->UpdateBoundingSphere();
    Clear();
    s->HoverHeight(math::Vec3{500, 110, 500}, 0.01f);
    const float l = std::sqrt(20.0f * 20 + 50 * 50);
    EXPECT_NEAR(ship->GetPosition().y, 110 + 20 / l * 50, 1e-3f);
    EXPECT_NEAR(ship->GetPosition().z, 450 + 50 / l * 50, 1e-3f);
    EXPECT_TRUE(s->heightLimited);

    // 600 above the ground with the default band: Lift (1 - 30 / 600).
    ship->SetPosition(math::Vec3{500, 700, 500});
    ship->UpdateBoundingSphere();
    Clear();
    s->HoverHeight(math::Vec3{500, 700, 500}, 0.01f);
    EXPECT_NEAR(s->forceAcc.y, -100 * 0.95f, 1e-3f);
    EXPECT_FALSE(s->heightLimited);

    // Inside the band, below the point: rise toward it, at most fully.
    ship->SetPosition(math::Vec3{500, 300, 500});
    ship->UpdateBoundingSphere();
    Clear();
    s->HoverHeight(math::Vec3{500, 310, 500}, 0.01f);
    EXPECT_NEAR(s->forceAcc.y, 100 * (10.0f / 50), 1e-3f);
}

TEST_F(SteeringTest, SpeedUpSetsTheFractionAtOnceAndSlowDownBrakesTowardIt) {
    s->velocity = math::Vec3{0, 0, 100};
    s->SpeedUp(0.01f, 0.5f);
    EXPECT_NEAR(s->velocity.z, 250, 1e-3f);
    EXPECT_NEAR(s->momentum.z, 250, 1e-3f);
    s->SpeedUp(0.01f, 2); // clamped to the limit
    EXPECT_NEAR(s->velocity.z, 500, 1e-3f);
    s->SlowDown(0.1f, 0.1f);
    EXPECT_NEAR(s->velocity.z, 500 - 450 * 0.1f, 1e-3f);
    for (int i = 0; i < 20; ++i)
        s->SlowDown(0.1f, 0.1f);
    EXPECT_NEAR(s->velocity.z, 50, 1e-3f) << "never below the fraction";
    s->velocity = math::Vec3{};
    s->SpeedUp(0.01f, 1);
    EXPECT_FLOAT_EQ(s->velocity.z, 0) << "standing still stays still";
}

TEST_F(SteeringTest, AHoveringShipTurnsAndFliesToItsDestinationOnFixedFrames) {
    Ok("/ctrl/ai.setkdl 1; /ctrl/ai.setkda 4; /ship.ctrlcmd ai {seththrust 15}; /ship.ctrlcmd ai {sethforceyaw 20}");
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {setconsiderheightflag 0}");
    Ok("/ship.ctrlcmd ai {setdestv {2000 0 0}}; /ship.ctrlcmd ai {selectbehaviour moveto}");
    float nearest = 1e9f;
    for (int i = 0; i < 900; ++i) {
        Frame(ship, 0.02f);
        const math::Vec3& p = ship->GetPosition();
        nearest = std::min(nearest, std::hypot(p.x - 2000, p.z));
    }
    EXPECT_LT(nearest, 100) << "it reached the point to the right";
    EXPECT_GT(Heading(ship), 45) << "turned right toward it";
}

TEST_F(SteeringTest, AJetLowOverTheGroundPullsItsNoseUp) {
    FlatGround(100);
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {setflightmode jet}");
    Ok("/ship.ctrlcmd ai {setdestv {500 350 4000}}; /ship.ctrlcmd ai {selectbehaviour moveto}");
    ship->SetPosition(math::Vec3{500, 350, 500}); // 250 above the highest corner
    ship->UpdateBoundingSphere();
    s->velocity = math::Vec3{0, 0, 400};
    s->SetLinearVelocity(s->velocity);
    s->decisionTimer = 1;
    Frame(ship, 0.02f);
    EXPECT_NEAR(s->avoidTimer, 0.3f, 1e-6f) << "the ground alarm";
    math::Vec3 before;
    math::QuatAxisZ(ship->GetRotation(), before);
    Frame(ship, 0.02f);
    math::Vec3 after;
    math::QuatAxisZ(ship->GetRotation(), after);
    EXPECT_GT(after.y, before.y) << "the nose swings toward straight up";
    const float speed =
        std::sqrt(s->velocity.x * s->velocity.x + s->velocity.y * s->velocity.y + s->velocity.z * s->velocity.z);
    EXPECT_NEAR(s->velocity.y / speed, after.y, 1e-3f) << "and the velocity follows the nose";
    EXPECT_LT(s->avoidTimer, 0.3f);
}

TEST_F(SteeringTest, FeelersTurnTheShipAwayFromAWallOnItsLeft) {
    Ok("/ship.ctrlcmd ai {sethforceyaw 5}");
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {selectbehaviour idle}");
    s->decisionTimer = 100;
    // A block ahead on the left: only the front-left feeler's ray (x = -150) runs into it, 250 units out.
    Node("/wall", math::Vec3{-150, 0, 400}, 175, sim::colltype::Box, true);
    float turnRight = 0;
    for (int i = 0; i < 8; ++i) {
        Frame(ship, 0.01f);
        Tick();
        manager->Update(0.01f);
        turnRight = std::max(turnRight, s->torqueAcc.y);
    }
    EXPECT_TRUE(s->feelerHit || turnRight > 0);
    EXPECT_GT(turnRight, 0) << "mask 2 (front left): Turn (x), to the right";
    EXPECT_EQ(s->feelerHitMask & ~2, 0) << "no other feeler touched it";
    for (int i = 0; i < 100; ++i) {
        Frame(ship, 0.02f);
        Tick();
        manager->Update(0.02f);
    }
    EXPECT_GT(Heading(ship), 5) << "it turned away to the right";
}

} // namespace
