// The spline animation controller: paths in world space, jumps to a fraction, progress, the half turn and the
// velocity along the path.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/splineanimctrl2.h"
#include "simfixture.h"
#include "world/obj.h"

namespace {

using sim::CSplineAnimCtrl2;
using sim::CSplineAnimCtrl2Instance;
using world::CObj;

class SplineAnimCtrl2Test : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        parent = Make("cobj", "/p");
        ship = Make("cobj", "/p/ship");
        Make<CSplineAnimCtrl2>("csplineanimctrl2", "/ctrl/path");
        Ok("/ctrl/path.addpossample 0 0 0 0; /ctrl/path.addpossample 2 20 0 0; /ctrl/path.addpossample 4 20 0 40");
    }

    CSplineAnimCtrl2Instance* Instance() {
        return dynamic_cast<CSplineAnimCtrl2Instance*>(ship->FindControllerByName("path"));
    }
    void Tick(float dt) { parent->TickSubtree(dt, true); }

    CObj* parent = nullptr;
    CObj* ship = nullptr;
};

TEST_F(SplineAnimCtrl2Test, FliesInWorldSpaceWhateverTheParentDoes) {
    Ok("/ctrl/path.addrotsample 0 0 0 0 1; /ctrl/path.addrotsample 4 0 1 0 0");
    Ok("/ctrl/path.addsclsample 0 1; /ctrl/path.addsclsample 4 5; /ctrl/path.addvissample 0 0");
    Ok("/ctrl/path.addvissample 4 0");
    Ok("/p.setpos 100 50 0; /p.setrot 0 0.70710678 0 0.70710678; /p.setscale 3; /p/ship.setscale 1");
    Ok("/p/ship.attachctrl2 /ctrl/path");
    EXPECT_EQ(Ok("/p/ship.ctrlcmd path isactive"), "1");
    Tick(1);
    ExpectVec(ship->GetPosition(), {10, 0, 0});
    ExpectRot(ship->GetRotation(), {0, std::sin(0.3926991f), 0, std::cos(0.3926991f)});
    EXPECT_EQ(ship->GetScale(), 1); // scale and visibility samples are not played
    EXPECT_TRUE(ship->IsVisible());
    Tick(2);
    ExpectVec(ship->GetPosition(), {20, 0, 20});

    // The position samples are scaled by the object's own scale.
    Ok("/p/ship.setscale 2");
    Tick(0);
    ExpectVec(ship->GetPosition(), {40, 0, 40});
}

TEST_F(SplineAnimCtrl2Test, GotoJumpsToAFractionOfThePath) {
    Ok("/ctrl/path.addrotsample 0 0 0 0 1; /ctrl/path.addrotsample 2 0 0 0 1; /ctrl/path.addrotsample 4 0 1 0 0");
    Ok("/p/ship.attachctrl2 /ctrl/path");
    Ok("/p/ship.ctrlcmd path {settimescale 2}");
    Ok("/p/ship.ctrlcmd path {goto 0.5}");
    CSplineAnimCtrl2Instance* i = Instance();
    for (int kind : {0, 1}) {
        EXPECT_EQ(i->GetTrack(kind)->current, 1) << kind;
        EXPECT_EQ(i->GetTrack(kind)->next, 2) << kind;
        EXPECT_EQ(i->GetTrack(kind)->elapsed, 0) << kind;
    }
    EXPECT_EQ(Floats("/p/ship.ctrlcmd path getprogress"), std::vector<float>{0.5f});
    EXPECT_EQ(Floats("/p/ship.ctrlcmd path gettimescalestore"), std::vector<float>{2}); // kept across the jump
    Tick(0);
    ExpectVec(ship->GetPosition(), {20, 0, 0});

    // Beyond 1 acts as 1: the last interval with weight 1.
    Ok("/p/ship.ctrlcmd path {goto 3}");
    EXPECT_EQ(i->GetTrack(0)->current, 1);
    EXPECT_EQ(i->GetTrack(0)->elapsed, 2);
    Tick(0);
    ExpectVec(ship->GetPosition(), {20, 0, 40});

    // A path that ended plays on from where it is sent; backward, the fraction counts from the end.
    Ok("/p/ship.ctrlcmd path {repeattype none}");
    Tick(10);
    ASSERT_EQ(i->GetTrack(0)->finished, 1);
    Ok("/p/ship.ctrlcmd path {setplaydir bwd}; /p/ship.ctrlcmd path {goto 0.25}");
    EXPECT_EQ(i->GetTrack(0)->finished, 0);
    EXPECT_EQ(i->GetTrack(0)->current, 1); // ascending order, at time 3
    EXPECT_EQ(i->GetTrack(0)->elapsed, 1);
    Tick(0);
    ExpectVec(ship->GetPosition(), {20, 0, 20});
}

TEST_F(SplineAnimCtrl2Test, TurnAddsAHalfTurnAboutY) {
    Ok("/ctrl/path.addrotsample 0 0 0 0 1; /ctrl/path.addrotsample 4 0 0 0 1");
    Ok("/p/ship.attachctrl2 /ctrl/path; /p/ship.ctrlcmd path {setturn 1}");
    Tick(1);
    math::Vec3 front;
    math::QuatAxisZ(ship->GetRotation(), front);
    ExpectVec(front, {0, 0, -1});
    Ok("/p/ship.ctrlcmd path {setturn 0}; /p/ship.ctrlcmd path reset");
    ExpectRot(ship->GetRotation(), {0, 0, 0, 1});
    ExpectVec(ship->GetPosition(), {0, 0, 0});
}

TEST_F(SplineAnimCtrl2Test, VelocityAlongThePathIsInMetresPerSecond) {
    Ok("/p/ship.attachctrl2 /ctrl/path");
    Tick(1); // 20 world units over 2 seconds
    std::vector<float> v = Floats("/p/ship.ctrlcmd path getlinvelv");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 1, 1e-6f);
    Ok("/p/ship.ctrlcmd path {settimescale 2}");
    v = Floats("/p/ship.ctrlcmd path getlinvelv");
    EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 2, 1e-6f);
    Tick(0.75f); // into the second interval: 40 units along z in 2 seconds
    v = Floats("/p/ship.ctrlcmd path getlinvelv");
    EXPECT_NEAR(v[2], 4, 1e-6f);
    EXPECT_NEAR(v[0], 0, 1e-6f);
}

TEST_F(SplineAnimCtrl2Test, InstanceCommandsNeedCtrlCmd) {
    for (const char* command : {"getlinvelv", "setturn 1", "goto 0.5", "getprogress"}) {
        const std::string name = std::string(command).substr(0, std::string(command).find(' '));
        EXPECT_EQ(Err(std::string("/ctrl/path.") + command), "TCLScript: path." + name + " - call via 'ctrlcmd' only.");
    }
    // The time-scale pair works on the template too, as does everything inherited.
    Ok("/ctrl/path.settimescale -4");
    EXPECT_EQ(Floats("/ctrl/path.gettimescalestore"), std::vector<float>{-4});
    EXPECT_EQ(Ok("/ctrl/path.getanimlength"), "4000");

    // No position track: goto does nothing and progress is 0.
    Make<CSplineAnimCtrl2>("csplineanimctrl2", "/ctrl/still");
    Ok("/p/ship.attachctrl2 /ctrl/still; /p/ship.ctrlcmd still {goto 0.5}");
    EXPECT_EQ(Floats("/p/ship.ctrlcmd still getprogress"), std::vector<float>{0});
    EXPECT_EQ(Floats("/p/ship.ctrlcmd still getlinvelv"), (std::vector<float>{0, 0, 0}));
}

} // namespace
