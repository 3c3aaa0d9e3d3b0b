// The camera's view modes stepped on the fake clock against a moving target: where each mode puts the camera and
// how it turns it, frame by frame against values worked out by hand; the clearance above terrain and water; the
// timed transitions and the requests of the state machine; the orbit with its interpolation; the watch sequence.
#include <gtest/gtest.h>

#include <cmath>

#include "camerafixture.h"

namespace {

using testsupport::CameraTest;
using world::CViewer;

constexpr float Deg = 0.017453292f;

// Half the angle between two orientations, in degrees (the measure the chase works in).
float HalfAngleDeg(const math::Quat& a, const math::Quat& b) {
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return std::acos(std::min(dot, 1.0f)) / Deg;
}

class CameraModes : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        camera->Link(ship);
    }
};

TEST_F(CameraModes, ObserverTurnsWithItsOwnRotationAndLeavesThePositionToScripts) {
    Place({100, 0, 100}, 0.4f);
    velocity = {50, 0, 0};
    camera->SetPosition({7, 8, 9});
    camera->SetRotation(Yaw(90 * Deg));
    Step(20);
    ExpectVec(camera->GetPosition(), {7, 8, 9});
    ExpectVec(camera->forward, {1, 0, 0}, 1e-5f);
    ExpectVec(camera->right, {0, 0, -1}, 1e-5f);
    EXPECT_NEAR(HalfAngleDeg(camera->smoothedTargetRotation, Yaw(0.4f)), 0, 1e-3);
}

TEST_F(CameraModes, ExternalKeepsItsDirectionAndDistanceToTheMovingTarget) {
    Place({100, 20, 300}, 0.5f);
    velocity = {0, 0, 100};
    camera->SetViewMode(world::ViewExternal);
    EXPECT_EQ(camera->viewMode, world::ViewExternal);
    ExpectVec(camera->GetPosition(), {100, 20, 165}); // the external axes look along +z
    // Tilted down by 0.3 radians: forward (0, -sin 0.3, cos 0.3).
    Ok("/gfx/scene/viewer_000.setrot 0.149438 0 0 0.988771");
    ExpectVec(camera->forward, {0, -0.295520f, 0.955336f}, 1e-5f);
    for (int n = 1; n <= 3; ++n) {
        Step(16);
        const float z = 300 + 1.6f * static_cast<float>(n);
        ExpectVec(camera->GetPosition(), {100, 20 + 0.295520f * 135, z - 0.955336f * 135});
        ExpectVec(camera->lookPoint, {100, 20, z});
    }
}

TEST_F(CameraModes, HookedSitsAtItsOffsetInTheTargetsFrame) {
    Place({500, 100, 500}, 0);
    velocity = {0, 0, 60};
    turnRate = 1.0f;
    Ok("/gfx/scene/viewer_000.sethookoffset 0 10 5; /gfx/scene/viewer_000.setviewmode hooked");
    for (int n = 1; n <= 3; ++n) {
        Step(20);
        const float y = 0.02f * static_cast<float>(n);
        const float z = 500 + 1.2f * static_cast<float>(n);
        ExpectVec(camera->GetPosition(), {500 + 5 * std::sin(y), 110, z + 5 * std::cos(y)});
        ExpectVec(camera->forward, {std::sin(y), 0, std::cos(y)}, 1e-5f);
        ExpectVec(camera->right, {std::cos(y), 0, -std::sin(y)}, 1e-5f);
        ExpectVec(camera->up, {0, 1, 0}, 1e-5f);
    }
}

TEST_F(CameraModes, HookInertiaClosesAboutADegreeOfHalfAnglePerFrame) {
    Place({500, 100, 500}, 0);
    Ok("/gfx/scene/viewer_000.sethookinertiaflag 1; /gfx/scene/viewer_000.setviewmode hooked");
    Place({500, 100, 500}, 60 * Deg); // 30 degrees of half angle behind at once
    Step(16);
    // t = 1 / ((theta + 30 deg/s * dt) in degrees): the slerp leaves (1 - t) of the half angle.
    const float theta = 30 * Deg;
    const float t = 1 / ((theta + 0.5235988f * 0.016f) * 57.29578f);
    EXPECT_NEAR(HalfAngleDeg(camera->smoothedTargetRotation, ship->GetRotation()), 30 * (1 - t), 2e-3);
    float previous = 30 * (1 - t);
    int frames = 1;
    while (previous >= 1 && frames < 100) {
        Step(16);
        ++frames;
        const float now = HalfAngleDeg(camera->smoothedTargetRotation, ship->GetRotation());
        // theta / (theta + 0.48 degrees): close to a degree while the lag is large, less toward the end.
        EXPECT_NEAR(previous - now, previous / (previous + 0.48f), 2e-3) << frames;
        previous = now;
    }
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 34);
    // The view follows the smoothed rotation, not the target's.
    math::Vec3 ahead;
    math::QuatAxisZ(camera->smoothedTargetRotation, ahead);
    ExpectVec(camera->forward, ahead, 1e-5f);
}

TEST_F(CameraModes, FlybyWaitsAheadAndWatchesTheTargetPass) {
    Place({1000, 100, 0}, 0);
    velocity = {50, 0, 400};
    Ok("/gfx/scene/viewer_000.setflybydist 800; /gfx/scene/viewer_000.setviewmode flyby");
    ExpectVec(camera->GetPosition(), {1000, 100, 800});
    for (int n = 1; n <= 4; ++n) {
        Step(250);
        ExpectVec(camera->GetPosition(), {1000, 100, 800});
        const float k = static_cast<float>(n);
        const math::Vec3 d{12.5f * k, 0, 100 * k - 800};
        const float length = std::sqrt(d.x * d.x + d.z * d.z);
        ExpectVec(camera->forward, {d.x / length, 0, d.z / length}, 1e-5f);
    }
}

TEST_F(CameraModes, SmartLagsATurningTargetByAtMost3Point6DegreesOfHalfAngle) {
    Place({500, 200, 500}, 0);
    camera->SetViewMode(world::ViewSmart);
    EXPECT_EQ(camera->viewMode, world::ViewSmart);
    Place({500, 200, 500}, 10 * Deg); // half angle 5: t = 1 - 3.6 / 5
    Step(16);
    EXPECT_NEAR(HalfAngleDeg(camera->GetRotation(), Yaw(2.8f * Deg)), 0, 2e-3);
    const math::Vec3 f{std::sin(2.8f * Deg), 0, std::cos(2.8f * Deg)};
    ExpectVec(camera->forward, f, 1e-4f);
    // Behind by two thirds of the focus distance, raised by the offset (no terrain: no clearance).
    ExpectVec(camera->GetPosition(), {500 - 90 * f.x, 250, 500 - 90 * f.z});

    // A lag under 3.7 closes by 2.777778 dt per frame.
    Step(16);
    const float half = 5 - 3.6f * (1 - 2.777778f * 0.016f);
    EXPECT_NEAR(HalfAngleDeg(camera->GetRotation(), Yaw(2 * half * Deg)), 0, 2e-3);
}

TEST_F(CameraModes, FollowDistanceGrowsWithTheSpeedAlongTheTargetsAxis) {
    Place({500, 200, 500}, 0);
    EXPECT_FLOAT_EQ(camera->FollowDistance(*ship), 90.0f); // no physics controller
    testsupport::MotionInstance* motion = Motion();
    ASSERT_NE(motion, nullptr);
    struct Case {
        math::Vec3 velocity;
        float maxSpeed;
        float distance;
    } cases[] = {
        {{0, 0, 300}, 600, 112.5f}, {{0, 0, -300}, 600, 112.5f}, {{300, 0, 0}, 600, 90},
        {{0, 0, 900}, 600, 157.5f}, {{0, 0, 300}, 0, 90},
    };
    for (const Case& c : cases) {
        motion->velocity = c.velocity;
        motion->maxSpeed = c.maxSpeed;
        EXPECT_NEAR(camera->FollowDistance(*ship), c.distance, 1e-3) << c.velocity.x << " " << c.velocity.z;
    }
    motion->velocity = {0, 0, 300};
    motion->maxSpeed = 600;
    camera->SetViewMode(world::ViewSmart);
    Step(16);
    ExpectVec(camera->GetPosition(), {500, 250, 500 - 112.5f});
}

TEST_F(CameraModes, SmartClimbsFiftyAboveTerrainAndWaterAndLooksBackAtTheTarget) {
    FlatTerrain(100);
    Place({1000, 70, 500}, 0);
    camera->SetViewMode(world::ViewSmart);
    Step(16);
    // The follow point (1000, 120, 410) is 20 above the ground: lifted to 150 and aimed at the target + offset.
    ExpectVec(camera->GetPosition(), {1000, 150, 410});
    ExpectVec(camera->forward, {0, -0.316228f, 0.948683f}, 1e-5f);
    ExpectVec(camera->up, {0, 0.948683f, 0.316228f}, 1e-5f);

    // Over a strip of water at 300 the water counts; the camera never sinks below the clearance.
    testsupport::StripWater water(1200, 1600, 300);
    velocity = {400, 0, 0};
    bool overWater = false;
    for (int n = 0; n < 60; ++n) {
        Step(25);
        const math::Vec3 p = camera->GetPosition();
        const float ground = std::max(100.0f, water.GetSurfaceHeightAt(p.x, p.z));
        EXPECT_GE(p.y, ground + 50 - 1e-3f) << n;
        overWater = overWater || p.y == 350.0f;
    }
    EXPECT_TRUE(overWater);

    // Without the flag the camera stays at the follow point.
    Ok("/gfx/scene/viewer_000.setconsiderheightflag 0");
    Step(25);
    EXPECT_NEAR(camera->GetPosition().y, 120, 1e-3);
}

TEST_F(CameraModes, WaterHeightUnderAsksTheWater) {
    EXPECT_EQ(camera->WaterHeightUnder({1300, 0, 0}), 0.0f);
    testsupport::StripWater water(1200, 1600, 30);
    EXPECT_EQ(camera->WaterHeightUnder({1300, 0, 0}), 30.0f);
    EXPECT_EQ(camera->WaterHeightUnder({100, 0, 0}), 0.0f);
    testsupport::StripWater noColours(0, 200, -1);
    EXPECT_EQ(camera->WaterHeightUnder({100, 0, 0}), -1.0f);
}

TEST_F(CameraModes, OrbitCirclesAt45DegreesAroundTheTarget) {
    Place({1000, 200, 1000}, 0);
    velocity = {0, 0, 50};
    Ok("/gfx/scene/viewer_000.setviewmode turn");
    float angle = 0;
    for (int n = 1; n <= 3; ++n) {
        Step(100);
        angle += 0.1f * 0.4712389f;
        const math::Vec3 target = ship->GetPosition();
        const math::Vec3 d{-std::sin(angle) / std::sqrt(2.0f), 1 / std::sqrt(2.0f), std::cos(angle) / std::sqrt(2.0f)};
        ExpectVec(camera->GetPosition(), {target.x + 135 * d.x, target.y + 135 * d.y, target.z + 135 * d.z});
        ExpectVec(camera->forward, {-d.x, -d.y, -d.z}, 1e-5f);
    }
}

TEST_F(CameraModes, OrbitBelowTheTargetKeepsFiftyAboveTheTerrain) {
    FlatTerrain(100);
    Place({1000, 120, 1000}, 0);
    Ok("/gfx/scene/viewer_000.setturnviewupratio -3; /gfx/scene/viewer_000.setviewmode turn");
    for (int n = 0; n < 10; ++n) {
        Step(100);
        EXPECT_NEAR(camera->GetPosition().y, 150, 1e-3) << n;
    }
}

TEST_F(CameraModes, AnInterpolatedOrbitMovesItsValuesOverTheTotalTime) {
    Place({1000, 200, 1000}, 0);
    const std::string c = "/gfx/scene/viewer_000.";
    Ok(c + "setinterpolturnviewtime 1000");
    Ok(c + "setinterpolturnviewflag 1");
    EXPECT_EQ(Ok(c + "getinterpolturnviewflag"), "0"); // only in the orbit
    Ok(c + "setviewmode turn; " + c + "setinterpolturnviewflag 1");
    for (int n = 0; n < 5; ++n)
        Step(100);
    // Exponent 1: halfway after half the time (90 to 10 deg/s, -3 to 3, 135 to 1000).
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewspeed")), 50, 1e-3);
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewupratio")), 0, 1e-5);
    EXPECT_NEAR(std::stof(Ok(c + "getinterpolfocusdist")), 567.5f, 1e-2);
    EXPECT_NEAR(std::stoi(Ok(c + "getturnviewinterpoltimepassed")), 500, 1);
    EXPECT_NEAR(std::stoi(Ok(c + "getturnviewinterpoltimeremain")), 500, 1);
    for (int n = 0; n < 6; ++n)
        Step(100);
    EXPECT_EQ(Ok(c + "getinterpolturnviewflag"), "0");
    EXPECT_EQ(Ok(c + "getturnviewinterpoltimepassed"), "1000");
    EXPECT_EQ(Ok(c + "getturnviewinterpoltimeremain"), "0");

    // Exponent 2 starts slowly; leaving the orbit snaps to the end values, the current distance stays.
    Ok(c + "setinterpolturnviewdistb 2; " + c + "setinterpolturnviewflag 1");
    for (int n = 0; n < 5; ++n)
        Step(100);
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewspeed")), 70, 1e-3);
    const float current = std::stof(Ok(c + "getfocusdistcurrent"));
    EXPECT_NEAR(current, 351.25f, 1e-2);
    Ok(c + "setviewmode observer");
    EXPECT_EQ(Ok(c + "getinterpolturnviewflag"), "0");
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewspeed")), 10, 1e-3);
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewupratio")), 3, 1e-5);
    EXPECT_NEAR(std::stof(Ok(c + "getfocusdist")), 1000, 1e-3);
    EXPECT_EQ(std::stof(Ok(c + "getfocusdistcurrent")), current);

    // An infinite exponent is kept: the values hold their start until the last frame, which takes their end.
    Ok(c + "setinterpolturnviewdistb inf");
    EXPECT_EQ(Ok(c + "getinterpolturnviewdistb"), "Inf");
    Ok(c + "setviewmode turn; " + c + "setinterpolturnviewflag 1");
    for (int n = 0; n < 9; ++n)
        Step(100);
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewspeed")), 90, 1e-3);
    EXPECT_NEAR(std::stof(Ok(c + "getinterpolfocusdist")), 135, 1e-3);
    for (int n = 0; n < 2; ++n)
        Step(100);
    EXPECT_EQ(Ok(c + "getinterpolturnviewflag"), "0");
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewspeed")), 10, 1e-3);
    EXPECT_NEAR(std::stof(Ok(c + "getturnviewupratio")), 3, 1e-5);
    EXPECT_NEAR(std::stof(Ok(c + "getinterpolfocusdist")), 1000, 1e-3);
}

TEST_F(CameraModes, ThreeDsMaxTurnsAQuarterAboutXFirst) {
    camera->SetViewMode(world::View3dsMax);
    Step(16);
    ExpectVec(camera->forward, {0, -1, 0}, 1e-5f);
    ExpectVec(camera->up, {0, 0, 1}, 1e-5f);
    ExpectVec(camera->right, {1, 0, 0}, 1e-5f);
    camera->SetRotation(Yaw(90 * Deg));
    Step(16);
    ExpectVec(camera->forward, {0, -1, 0}, 1e-5f);
    ExpectVec(camera->up, {1, 0, 0}, 1e-5f);
}

TEST_F(CameraModes, BackSitsAheadOfTheTargetLookingAtIt) {
    Place({500, 100, 500}, 0);
    velocity = {0, 0, 100};
    turnRate = 0.5f;
    camera->SetViewMode(world::ViewBack);
    for (int n = 1; n <= 3; ++n) {
        Step(20);
        const float y = 0.01f * static_cast<float>(n);
        const math::Vec3 s = ship->GetPosition();
        ExpectVec(camera->forward, {-std::sin(y), 0, -std::cos(y)}, 1e-5f);
        ExpectVec(camera->right, {-std::cos(y), 0, std::sin(y)}, 1e-5f);
        ExpectVec(camera->GetPosition(), {s.x + 90 * std::sin(y), s.y + 25, s.z + 90 * std::cos(y)});
    }
}

TEST_F(CameraModes, HookedToSmartRunsOutOverTheTransition) {
    Place({500, 200, 500}, 0);
    velocity = {0, 0, 100};
    camera->SetViewMode(world::ViewHooked);
    Step(20);
    camera->SetViewMode(world::ViewSmart);
    EXPECT_EQ(camera->viewMode, world::ViewHookedToSmart);
    camera->SetViewMode(world::ViewSmart); // ignored during the transition
    EXPECT_FLOAT_EQ(camera->transitionTimer, 0.23f);
    Step(20);
    // b = 1 - 0.21 / 0.33 of the way out to the follow point (behind 90, up 50).
    const float b = 1 - (0.23f - 0.02f) / 0.33f;
    const math::Vec3 s = ship->GetPosition();
    ExpectVec(camera->GetPosition(), {s.x, s.y + 50 * b, s.z - 90 * b});
    const float length = std::sqrt(50 * (1 - b) * 50 * (1 - b) + 90 * b * 90 * b);
    ExpectVec(camera->forward, {0, 50 * (1 - b) / length, 90 * b / length}, 1e-5f);
    int frames = 1;
    while (camera->viewMode == world::ViewHookedToSmart && frames < 50) {
        Step(20);
        ++frames;
    }
    EXPECT_EQ(frames, 12); // 0.23 s in frames of 20 ms
    EXPECT_EQ(camera->viewMode, world::ViewSmart);
    EXPECT_FALSE(camera->transitionActive);
    const math::Vec3 now = ship->GetPosition();
    ExpectVec(camera->GetPosition(), {now.x, now.y + 50, now.z - 90});
}

TEST_F(CameraModes, SmartToHookedRunsInAndJumpsIntoTheTarget) {
    Place({500, 200, 500}, 0);
    Ok("/gfx/scene/viewer_000.sethookoffset 0 10 0");
    camera->SetViewMode(world::ViewSmart);
    Step(20);
    camera->SetViewMode(world::ViewHooked);
    EXPECT_EQ(camera->viewMode, world::ViewSmartToHooked);
    EXPECT_EQ(Ok("/gfx/scene/viewer_000.getviewmode"), "unknown viewmode");
    int frames = 0;
    while (camera->viewMode == world::ViewSmartToHooked && frames < 50) {
        Step(20);
        ++frames;
        if (camera->viewMode == world::ViewSmartToHooked) {
            const float b = camera->transitionTimer / 0.33f;
            ExpectVec(camera->GetPosition(), {500, 200 + 50 * b, 500 - 90 * b});
        }
    }
    EXPECT_EQ(frames, 12); // the timer falls below 0.1 after 0.24 s
    EXPECT_EQ(camera->viewMode, world::ViewHooked);
    ExpectVec(camera->GetPosition(), {500, 210, 500}); // in the same frame
}

TEST_F(CameraModes, RequestsOfTheStateMachine) {
    Place({500, 200, 500}, 30 * Deg);
    // smart_fix: smart at once, placed behind the target.
    camera->SetViewMode(world::ViewSmartFix);
    EXPECT_EQ(camera->viewMode, world::ViewSmart);
    const math::Vec3 f{std::sin(30 * Deg), 0, std::cos(30 * Deg)};
    ExpectVec(camera->forward, f, 1e-5f);
    ExpectVec(camera->GetPosition(), {500 - 90 * f.x, 250, 500 - 90 * f.z});
    // hooked_fix: hooked at once, no transition and no rotation change.
    camera->SetRotation(Yaw(0));
    camera->SetViewMode(world::ViewHookedFix);
    EXPECT_EQ(camera->viewMode, world::ViewHooked);
    EXPECT_NEAR(HalfAngleDeg(camera->GetRotation(), Yaw(0)), 0, 1e-3);
    // The transitions are never requested; unknown numbers are ignored.
    for (int32_t mode : {7, 8, 13, -1})
        camera->SetViewMode(mode);
    EXPECT_EQ(camera->viewMode, world::ViewHooked);
    // Without a target smart_fix is ignored.
    camera->Link(nullptr);
    camera->SetViewMode(world::ViewSmartFix);
    EXPECT_EQ(camera->viewMode, world::ViewHooked);

    // Cycling walks 0 to 5 and returns to the observer from 5 or any higher mode, never starting a transition.
    camera->SetViewMode(world::ViewObserver);
    const int32_t walk[] = {1, 2, 3, 4, 5, 0};
    for (int32_t expected : walk) {
        camera->CycleViewMode();
        EXPECT_EQ(camera->viewMode, expected);
    }
    for (int32_t from : {world::View3dsMax, world::ViewBack, world::ViewWatch}) {
        camera->SetViewMode(from);
        camera->CycleViewMode();
        EXPECT_EQ(camera->viewMode, world::ViewObserver) << from;
    }
}

TEST_F(CameraModes, WithoutATargetFollowingModesLeaveThePositionAlone) {
    camera->Link(nullptr);
    camera->SetPosition({1, 2, 3});
    for (int32_t mode : {world::ViewHooked, world::ViewFlyby, world::ViewSmart, world::ViewTurn, world::ViewBack}) {
        camera->SetViewMode(mode);
        Step(20);
        ExpectVec(camera->GetPosition(), {1, 2, 3});
    }
    // The external mode keeps placing the camera before its last look point.
    camera->SetViewMode(world::ViewExternal);
    Step(20);
    ExpectVec(camera->GetPosition(), {camera->lookPoint.x, camera->lookPoint.y, camera->lookPoint.z - 135});
}

class CameraWatch : public CameraModes {
protected:
    void SetUp() override {
        CameraModes::SetUp();
        buoy = Make("cobj", "/gfx/scene/buoy");
        buoy->SetPosition({500, 0, -135});
        Place({0, 0, 0}, 0);
        camera->SetViewMode(world::ViewExternal); // at (0, 0, -135) looking along +z
        Ok("/gfx/scene/viewer_000.setwatchtimings 250 500 250");
    }
    world::CObj* buoy = nullptr;
};

TEST_F(CameraWatch, TurnsToTheObjectZoomsHoldsAndReturns) {
    Step(125);
    Ok("/gfx/scene/viewer_000.watch /gfx/scene/buoy");
    EXPECT_EQ(camera->viewMode, world::ViewWatch);
    EXPECT_EQ(camera->savedViewMode, world::ViewExternal);
    Ok("/gfx/scene/viewer_000.watch /gfx/scene/ship"); // ignored during a sequence
    EXPECT_EQ(camera->watchedObject, buoy->GetHandle());

    // Halfway in: the field of view halfway from 1.2 to 0.4, the view halfway round to the buoy (along +x).
    Step(125);
    EXPECT_FLOAT_EQ(camera->fovX, 0.8f);
    EXPECT_EQ(camera->fovY, camera->fovX);
    ExpectVec(camera->forward, {0.707107f, 0, 0.707107f}, 1e-5f);
    // The position chases behind the target: its offset up, two thirds of the focus distance back.
    ExpectVec(camera->GetPosition(), {0, 50, -90});

    Step(125); // the last frame of "in"
    EXPECT_FLOAT_EQ(camera->fovX, 0.4f);
    Step(125); // the timer starts at 0: the phase switches to hold
    EXPECT_EQ(camera->watchPhase, 1);
    EXPECT_FLOAT_EQ(camera->watchTimer, 0.5f);
    Step(125);
    math::Vec3 d{500, -50, -45};
    const float length = math::Vec3Length(d);
    ExpectVec(camera->forward, {d.x / length, d.y / length, d.z / length}, 1e-5f);
    for (int n = 0; n < 4; ++n)
        Step(125);
    EXPECT_EQ(camera->watchPhase, 2);
    Step(125); // halfway out
    EXPECT_FLOAT_EQ(camera->fovX, 0.8f);
    Step(125);
    EXPECT_FLOAT_EQ(camera->fovX, 1.2f);
    ExpectVec(camera->forward, {0, 0, 1}, 1e-4f); // back along the target's axis
    EXPECT_EQ(camera->viewMode, world::ViewWatch);
    Step(125); // the phase ends: the saved mode and the stored field of view return
    EXPECT_EQ(camera->watchPhase, 3);
    EXPECT_EQ(camera->viewMode, world::ViewExternal);
    EXPECT_EQ(camera->fovX, camera->storedFov);
}

TEST_F(CameraWatch, IgnoresWhatIsNoSceneObjectAndSurvivesTheObjectsDeletion) {
    Ok("create ctestctrl2 /ctrl/plan");
    Ok("/gfx/scene/viewer_000.watch /ctrl/plan");
    Ok("/gfx/scene/viewer_000.watch /gfx/scene/nothing");
    EXPECT_EQ(camera->viewMode, world::ViewExternal);

    Ok("/gfx/scene/viewer_000.watch /gfx/scene/buoy");
    Step(125);
    const math::Vec3 turned = camera->forward;
    Ok("delete /gfx/scene/buoy");
    Step(125);
    ExpectVec(camera->forward, turned, 1e-6f); // no object, no turn
    for (int n = 0; n < 12 && camera->viewMode == world::ViewWatch; ++n)
        Step(125);
    EXPECT_EQ(camera->viewMode, world::ViewExternal);
}

} // namespace
