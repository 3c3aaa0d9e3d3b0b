// The physics controller: fixed 0.01 s midpoint steps against trajectories worked out by hand (gravity, linear
// damping, quadratic drag), frame times that are no multiple of the step, the speed limits, the commands in
// metres and degrees, a mass that cannot be integrated, and the ground and water events of a plain physics controller.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "ctrlfixture.h"
#include "files/filemgr.h"
#include "math/vector.h"
#include "sim/physicsctrl2.h"
#include "support/qlmwriter.h"
#include "terrain/levelmap.h"
#include "world/obj.h"

namespace {

using sim::CPhysicsCtrl2;
using sim::CPhysicsCtrl2Instance;

class PhysicsCtrl2Test : public simtest::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        body = Make("cobj", "/body");
        phys = Make<CPhysicsCtrl2>("cphysicsctrl2", "/ctrl/phys");
        Ok("/body.attachctrl2 /ctrl/phys");
        inst = InstanceOf<CPhysicsCtrl2Instance>(body);
        ASSERT_NE(inst, nullptr);
    }
    void Frame(float dt) { body->TickSubtree(dt, true); }
    // No drag, no damping, and a force that holds the body's weight: it keeps its velocity.
    void Weightless() {
        Ok("/ctrl/phys.setkdl 0; /ctrl/phys.setkda 0");
        Ok("/body.ctrlcmd phys {setlinforceworld {0 " + std::to_string(phys->mass * 9.81f) + " 0}}");
    }

    world::CObj* body = nullptr;
    CPhysicsCtrl2* phys = nullptr;
    CPhysicsCtrl2Instance* inst = nullptr;
};

TEST_F(PhysicsCtrl2Test, ABodyAtRestFallsUnderGravityOnly) {
    Ok("/ctrl/phys.setmass 2; /ctrl/phys.setkdl 0");
    EXPECT_FLOAT_EQ(phys->gravityForce, -196.2f);
    Frame(0.01f);
    EXPECT_NEAR(inst->velocity.y, -0.981f, 1e-6);
    EXPECT_NEAR(body->GetPosition().y, -0.004905f, 1e-7);
    // The midpoint rule is exact under a constant force: after 0.1 s in frames that are no multiple of the step,
    // the body has fallen g t^2 / 2.
    for (float dt : {0.025f, 0.013f, 0.007f, 0.045f})
        Frame(dt);
    EXPECT_NEAR(inst->velocity.y, -9.81f, 1e-4);
    EXPECT_NEAR(body->GetPosition().y, -0.4905f, 1e-5);
    EXPECT_NEAR(Floats("/body.ctrlcmd phys getlinvelv")[1], -0.981f, 1e-5);
}

TEST_F(PhysicsCtrl2Test, LinearDampingDecaysTheVelocityStepByStep) {
    Weightless();
    Ok("/ctrl/phys.setkdl 10");
    Ok("/body.ctrlcmd phys {setlinvelworld {10 0 0}}"); // 100 units/s
    // The velocity the forces read follows the momentum at the first velocity update, so the first half step sees
    // the body at rest: v = 100 - s k 100 = 90 and x = s 100 = 1. After that, per step of s = 0.01 with k = 10,
    // v' = v (1 - ks + (ks)^2 / 2) = 0.905 v, and the body moves s v (1 - ks/2).
    Frame(0.03f);
    EXPECT_NEAR(inst->velocity.x, 90 * 0.905f * 0.905f, 1e-3);
    EXPECT_NEAR(body->GetPosition().x, 1 + 0.0095f * (90 + 81.45f), 1e-4);
    EXPECT_NEAR(inst->momentum.x, inst->velocity.x, 1e-4) << "mass 1";
}

TEST_F(PhysicsCtrl2Test, QuadraticDragSlowsWithTheSquareOfTheSpeed) {
    Weightless();
    Ok("/ctrl/phys.setkfa 0.01");
    Ok("/body.ctrlcmd phys {setlinvelworld {10 0 0}}");
    Frame(0.01f); // the forces see the body at rest first: v(h) = 100, F(h) = -100
    EXPECT_NEAR(inst->velocity.x, 99.0f, 1e-4);
    EXPECT_NEAR(body->GetPosition().x, 1.0f, 1e-5);
    // F0 = -0.01 x 99^2 = -98.01; v(h) = 98.50995; F(h) = -0.01 x 98.50995^2; v = 99 - 0.01 x 97.042103.
    Frame(0.01f);
    EXPECT_NEAR(inst->velocity.x, 98.029579f, 1e-4);
    EXPECT_NEAR(body->GetPosition().x, 1.9850995f, 1e-5);
}

TEST_F(PhysicsCtrl2Test, AFrameSplitsIntoStepsOfTheFixedSizeAndAShortLastOne) {
    // Two bodies with damping: one frame of 0.025 s equals frames of 0.01, 0.01 and 0.005 s.
    world::CObj* twin = Make("cobj", "/twin");
    Ok("/twin.attachctrl2 /ctrl/phys");
    for (const char* path : {"/body", "/twin"})
        Ok(std::string(path) + ".ctrlcmd phys {setlinvelworld {3 4 5}}; " + path +
           ".ctrlcmd phys {setangvel {0.1 0.2 0.3}}");
    body->TickSubtree(0.025f, true);
    for (float dt : {0.01f, 0.01f, 0.005f})
        twin->TickSubtree(dt, true);
    ExpectVec(body->GetPosition(), twin->GetPosition(), 1e-5f);
    ExpectRot(body->GetRotation(), twin->GetRotation(), 1e-5f);
    // A frame of 0 moves nothing.
    const math::Vec3 before = body->GetPosition();
    const math::Vec3 velocity = inst->velocity;
    Frame(0);
    ExpectVec(body->GetPosition(), before, 0);
    ExpectVec(inst->velocity, velocity, 0);
}

TEST_F(PhysicsCtrl2Test, SpeedsAreCutBackToTheLimits) {
    Weightless();
    Ok("/body.ctrlcmd phys {setlinvelworld {60 0 80}}"); // 1000 units/s
    Frame(0.01f);
    ExpectVec(inst->velocity, {300, 0, 400}, 1e-3f);
    ExpectVec(inst->momentum, {300, 0, 400}, 1e-3f);

    Ok("/body.ctrlcmd phys {setlinvelworld {0 0 0}}");
    inst->angularMomentum = {2, -2, 0.5f};
    inst->UpdateVelocities();
    ExpectVec(inst->angularVelocity, {0.87266463f, -0.87266463f, 0.5f}, 1e-6f);

    Ok("/ctrl/phys.setlinvelmax 10; /ctrl/phys.setangvelmax {90 90 90}");
    EXPECT_EQ(phys->maxSpeed, 100.0f);
    EXPECT_EQ(phys->maxSpeedSquared, 10000.0f);
    EXPECT_NEAR(phys->maxAngularSpeed.y, 1.5707963f, 1e-6);
}

TEST_F(PhysicsCtrl2Test, CommandsTakeMetresAndDegreesAndTheObjectsAxes) {
    Ok("/ctrl/phys.setmass 4; /ctrl/phys.setkdl 0.15");
    EXPECT_EQ(phys->linearDamping, -0.6f);
    Ok("/ctrl/phys.setmass 1");
    EXPECT_EQ(phys->linearDamping, -0.6f) << "a later mass leaves the damping";
    EXPECT_EQ(phys->inverseMass, 1.0f);
    Ok("/ctrl/phys.setkfa 0.5; /ctrl/phys.setkda 2");
    EXPECT_EQ(phys->quadraticDrag, -0.5f);
    ExpectVec(phys->angularDamping, {-2, -2, -2}, 0);
    Ok("/ctrl/phys.setmassdist body");
    EXPECT_EQ(phys->massDistribution, sim::MassDistribution::Body);
    EXPECT_EQ(Err("/ctrl/phys.setmassdist BODY"), "TCLScript: phys.setmassdist - type 'BODY' not defined.");

    Ok("/body.setrot 0 0.7071068 0 0.7071068");
    Ok("/body.ctrlcmd phys {setlinvel {0 0 1}}");
    ExpectVec(inst->momentum, {10, 0, 0}, 1e-4f);
    Ok("/body.ctrlcmd phys {setlinforce {0 0 2}}");
    ExpectVec(inst->appliedForce, {20, 0, 0}, 1e-4f);
    Ok("/body.ctrlcmd phys {setangforce {0 0 3}}");
    ExpectVec(inst->appliedTorque, {3, 0, 0}, 1e-4f);
    Ok("/body.ctrlcmd phys {setangvel {1 0 0}}");
    ExpectVec(inst->angularMomentum, {0, 0, -1}, 1e-4f);
    // The template's constants are set on the template, also through "ctrlcmd".
    Ok("/body.ctrlcmd phys {setkfa 1}");
    EXPECT_EQ(phys->quadraticDrag, -1.0f);
    for (const char* cmd : {"setangvel {1 0 0}", "setlinvel {1 0 0}", "setlinvelworld {1 0 0}", "setangforce {1 0 0}",
                            "setlinforce {1 0 0}", "setlinforceworld {1 0 0}", "getlinvelv"})
        EXPECT_NE(Err(std::string("/ctrl/phys.") + cmd).find("call via 'ctrlcmd' only."), std::string::npos) << cmd;
}

// A mass that cannot be integrated (0, none whose inverse or weight is a number) leaves the body its mass and says so
// once in the log; the command succeeds, so the rest of a level script that sets one runs.
TEST_F(PhysicsCtrl2Test, AMassThatCannotBeIntegratedIsIgnoredWithAWarningAndTheScriptGoesOn) {
    std::vector<std::string> warnings;
    const int sink = core::AddLogSink([&](core::LogLevel level, std::string_view text) {
        if (level == core::LogLevel::Warning)
            warnings.emplace_back(text);
    });
    Ok("/ctrl/phys.setmass 3");
    for (const char* bad : {"0", "-0", "1e39", "-inf", "1e-45", "1e37"}) {
        SCOPED_TRACE(bad);
        warnings.clear();
        Ok(std::string("set after 0; /ctrl/phys.setmass ") + bad + "; set after 1");
        EXPECT_EQ(Ok("set after"), "1");
        EXPECT_EQ(phys->mass, 3.0f);
        EXPECT_EQ(phys->inverseMass, 1.0f / 3.0f);
        EXPECT_NEAR(phys->gravityForce, -294.3f, 1e-3);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("phys.setmass - mass "), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("the body keeps its mass of 3"), std::string::npos) << warnings[0];
    }
    core::RemoveLogSink(sink);
    // A negative mass is odd but finite: taken as given.
    Ok("/ctrl/phys.setmass -2");
    EXPECT_EQ(phys->mass, -2.0f);
    EXPECT_EQ(phys->inverseMass, -0.5f);
    Ok("/ctrl/phys.setmass 3");
    Frame(0.02f);
    EXPECT_TRUE(std::isfinite(body->GetPosition().y));
}

// A negative speed limit holds the body to its size, along the body's own course: its sign would turn the velocity
// round at every step, and pin a slower turn at the limit's speed.
TEST_F(PhysicsCtrl2Test, ANegativeSpeedLimitHoldsTheBodyToItsSizeAlongItsCourse) {
    Weightless();
    Ok("/ctrl/phys.setlinvelmax -10; /ctrl/phys.setangvelmax {-90 -90 -90}");
    EXPECT_EQ(phys->maxSpeed, 100.0f);
    EXPECT_EQ(phys->maxSpeedSquared, 10000.0f);
    Ok("/body.ctrlcmd phys {setlinvelworld {0 0 20}}"); // 200 units/s, over the limit
    Ok("/body.ctrlcmd phys {setangvel {0 3 0}}");       // over the limit of a quarter turn a second
    Frame(0.01f);
    Frame(0.01f);
    ExpectVec(inst->velocity, {0, 0, 100}, 1e-3f);
    EXPECT_NEAR(std::fabs(inst->angularVelocity.y), 1.5707964f, 1e-5f);
    EXPECT_GT(body->GetPosition().z, 0.0f);
    Ok("/body.ctrlcmd phys {setangvel {0 1 0}}"); // under it: kept
    Frame(0.01f);
    EXPECT_NEAR(std::fabs(inst->angularVelocity.y), 1.0f, 1e-5f);
}

// A limit too large for its square (an infinity, a value past the float range) never limits: the body keeps a speed
// over any limit it had, and every number it keeps stays one.
TEST_F(PhysicsCtrl2Test, ALimitPastTheFloatRangeNeverLimits) {
    for (const char* limit : {"2e18", "1e39", "inf", "-inf"}) {
        SCOPED_TRACE(limit);
        Weightless();
        Ok("/ctrl/phys.setlinvelmax 10; /ctrl/phys.setangvelmax {10 10 10}");
        Ok(std::string("/ctrl/phys.setlinvelmax ") + limit);
        Ok(std::string("/ctrl/phys.setangvelmax {") + limit + " " + limit + " " + limit + "}");
        EXPECT_TRUE(std::isfinite(phys->maxSpeed));
        EXPECT_TRUE(math::IsFinite(phys->maxAngularSpeed));
        Ok("/body.ctrlcmd phys {setlinvelworld {0 0 500}}; /body.ctrlcmd phys {setangvel {0 3 0}}");
        Frame(0.01f);
        EXPECT_NEAR(inst->velocity.z, 5000, 1e-2f);
        EXPECT_NEAR(std::fabs(inst->angularVelocity.y), 3, 1e-4f);
        EXPECT_TRUE(math::IsFinite(body->GetPosition()));
    }
}

// Inputs whose stored result leaves the float range are refused, as a mass that cannot be integrated is: the body
// keeps what it had and goes on moving.
TEST_F(PhysicsCtrl2Test, InputsWhoseResultIsNoFiniteNumberAreRefusedAndTheBodyMovesOn) {
    const char* const refused = "value out of range.";
    const struct {
        const char* script;
        const char* error;
    } rows[] = {
        {"/body.ctrlcmd phys {setlinforceworld {1e38 0 0}}", "phys.setlinforceworld - "},
        {"/body.ctrlcmd phys {setlinforce {0 1e38 0}}", "phys.setlinforce - "},
        {"/body.ctrlcmd phys {setangforce {1e39 0 0}}", "phys.setangforce - "},
        {"/body.ctrlcmd phys {setangvel {0 0 1e39}}", "phys.setangvel - "},
        {"/body.ctrlcmd phys {setlinvelworld {1e38 0 0}}", "phys.setlinvelworld - "},
        {"/body.ctrlcmd phys {setlinvel {1e38 0 0}}", "phys.setlinvel - "},
        {"/ctrl/phys.setkfa 1e39", "phys.setkfa - "},
        {"/ctrl/phys.setkda -1e39", "phys.setkda - "},
        {"/ctrl/phys.setkdl 1e38", "phys.setkdl - "}, // times the mass 10
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        Ok("/ctrl/phys.setmass 10; /ctrl/phys.setkfa 0; /ctrl/phys.setkda 0.35; /ctrl/phys.setkdl 0");
        Ok("/ctrl/phys.setangvelmax {50 50 50}");
        Ok("/body.ctrlcmd phys {setlinforceworld {0 98.1 0}}; /body.ctrlcmd phys {setlinvelworld {1 0 0}}");
        Ok("/body.ctrlcmd phys {setangvel {0 0 0}}; /body.ctrlcmd phys {setangforce {0 0 0}}");
        Frame(0.01f);
        EXPECT_EQ(Err(r.script), std::string("TCLScript: ") + r.error + refused);
        const float x = body->GetPosition().x;
        Frame(0.05f);
        Frame(0.05f);
        EXPECT_TRUE(math::IsFinite(inst->velocity));
        EXPECT_TRUE(math::IsFinite(body->GetPosition()));
        EXPECT_NEAR(inst->velocity.x, 10, 1e-3f);
        EXPECT_NEAR(body->GetPosition().x - x, 1, 1e-3f) << "10 units a second for 0.1 s";
    }
}

// Finite inputs that the steps cannot carry (a drag so strong that one step would throw the body past every
// number) leave the body where the last step that could be taken put it; it moves again once the input is sane.
TEST_F(PhysicsCtrl2Test, AStepBeyondTheFloatRangeIsNotTaken) {
    Weightless();
    Ok("/body.ctrlcmd phys {setlinvelworld {10 0 0}}");
    Frame(0.01f);
    Ok("/ctrl/phys.setkfa 1e38");
    for (int i = 0; i < 3; ++i) {
        Frame(0.02f);
        EXPECT_TRUE(math::IsFinite(inst->velocity));
        EXPECT_TRUE(math::IsFinite(inst->momentum));
        EXPECT_TRUE(math::IsFinite(body->GetPosition()));
    }
    Ok("/ctrl/phys.setkfa 0; /body.ctrlcmd phys {setlinvelworld {5 0 0}}");
    const float x = body->GetPosition().x;
    Frame(0.1f);
    EXPECT_NEAR(inst->velocity.x, 50, 1e-3f);
    EXPECT_NEAR(body->GetPosition().x - x, 5, 1e-3f);
}

// A force so large that the square of the speed it gives leaves the float range still has a direction: the body
// goes along it at its speed limit rather than coming to a stop.
TEST_F(PhysicsCtrl2Test, AForceBeyondTheSquaredSpeedDrivesTheBodyAtItsLimit) {
    Ok("/body.ctrlcmd phys {setlinforceworld {1e30 0 0}}");
    Frame(0.02f);
    ExpectVec(inst->velocity, {500, 0, 0}, 1e-3f);
    EXPECT_NEAR(body->GetPosition().x, 10, 1e-3f) << "500 units a second for 0.02 s";
    Ok("/body.ctrlcmd phys {setlinforceworld {0 -1e30 1e30}}");
    Frame(0.02f);
    ExpectVec(inst->velocity, {0, -353.55339f, 353.55339f}, 1e-2f);
    EXPECT_LT(body->GetPosition().y, 0.0f) << "it falls as it is pushed";
    // Under a huge angular force the body turns at its angular limit.
    Ok("/ctrl/phys.setangvelmax {90 90 90}; /body.ctrlcmd phys {setangforce {0 1e38 0}}");
    Frame(0.02f);
    ExpectVec(inst->angularVelocity, {0, 1.5707963f, 0}, 1e-5f);
    EXPECT_TRUE(math::IsFinite(body->GetPosition()));
}

TEST_F(PhysicsCtrl2Test, InitStopsTheBodyAndAnInactiveOneStandsStill) {
    Ok("/body.ctrlcmd phys {setlinvelworld {1 2 3}}");
    Ok("/body.ctrlcmd phys init");
    ExpectVec(inst->momentum, {}, 0);
    Ok("/body.ctrlcmd phys {activate 0}");
    Frame(0.05f);
    ExpectVec(body->GetPosition(), {}, 0);
}

class PhysicsNearGroundTest : public PhysicsCtrl2Test {
protected:
    void SetUp() override {
        PhysicsCtrl2Test::SetUp();
        // One flat tile at height 100, 1024 units a side.
        dir.Write("flat.qlm", testsupport::WriteQlm(testsupport::QlmFromWords(
                                  1, 1, 64, 1, [](int, int) { return testsupport::QlmWord(100); })));
        Ok("create clevelmap /map; /map.loadmap flat.qlm");
        Ok("proc on_map {} {lappend ::log map}; proc on_water {} {lappend ::log water}");
        Ok("/ctrl/phys.onevent map_coll on_map; /ctrl/phys.onevent water_coll on_water");
        Ok("/ctrl/phys.setmass 1");
        Weightless();
    }
    std::string EventAt(float y) {
        Ok("/body.setpos 500 " + std::to_string(y) + " 500");
        TakeLog();
        Frame(0.01f);
        return TakeLog();
    }
};

TEST_F(PhysicsNearGroundTest, APlainPhysicsControllerReportsTheNearerOfTerrainAndWater) {
    EXPECT_EQ(EventAt(117.9f), "map");
    EXPECT_EQ(EventAt(117.9f), "map") << "in every such frame";
    EXPECT_EQ(EventAt(120), "");
    UseWater(90);
    EXPECT_EQ(EventAt(117.9f), "map") << "17.9 above the terrain, 27.9 above the water";
    UseWater(110);
    EXPECT_EQ(EventAt(120), "water") << "20 above the terrain, 10 above the water";
    UseWater(100);
    EXPECT_EQ(EventAt(110), "map") << "a tie goes to the terrain";
}

TEST_F(PhysicsNearGroundTest, AControllerDerivedFromPhysicsNeverReportsThem) {
    // A class below "cphysicsctrl2" made with the physics classes, as the actors' controllers are.
    objects().RegisterClass(
        "ctestphysicsctrl2",
        [](core::CClassDescriptor* d, core::CObjManager* k) {
            d->SetParent(k->GetClass("cphysicsctrl2"));
            return true;
        },
        core::DoNothing, [](core::CClassDescriptor*) -> core::CBase* { return new CPhysicsCtrl2; });
    Ok("create ctestphysicsctrl2 /ctrl/projectile; /ctrl/projectile.onevent map_coll on_map");
    world::CObj* shot = Make("cobj", "/shot");
    Ok("/shot.attachctrl2 /ctrl/projectile; /shot.setpos 500 101 500");
    shot->TickSubtree(0.01f, true);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(PhysicsNearGroundTest, AnEventThatDeletesTheBodyEndsItsStep) {
    Ok("proc on_map {} {delete /body}");
    Ok("/body.setpos 500 101 500");
    body->TickSubtree(0.01f, true);
    EXPECT_EQ(objects().Lookup("/body"), nullptr);
}

} // namespace
