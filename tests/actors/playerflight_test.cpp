// The player's flight: input sequences from rest (hover thrust, a hover turn, jet thrust, the afterburner, the mode
// switch and back) stepped frame by frame against a small reference of the flight equations: the forces set up in
// one frame act in the next frame's integration, whose fixed steps of 0.01 s follow the midpoint rule; the ship is
// weightless, hover thrust pushes along the horizontal nose, jet thrust along the nose (1,400,000, or 3,000,000
// while the afterburner burns), and a turn accumulates a yaw step bounded per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "game/levelmgr.h"
#include "game/services.h"
#include "playerfixture.h"
#include "world/viewer.h"

namespace {

using actors::CPlayerCtrl2Instance;
using playertest::PlayerTest;

constexpr float Dt = 0.02f;
constexpr double Mass = 10000, Damping = -0.2 * 10000, Drag = -0.05, HoverThrust = 500000;
constexpr double HalfPi = 1.5707963267948966;

// The reference ship: level, turning only about the vertical.
struct Reference {
    int mode = 0; // 0 hover, 1 jet
    double jetThrust = 0;
    double x = 0, y = 0, z = 0, px = 0, py = 0, pz = 0, vx = 0, vy = 0, vz = 0;
    double heading = 0, yawStep = 0;
    bool boostOn = false;
    double boostTime = 0;
    // The force set up for the next integration; before the first frame nothing holds the ship's weight.
    double fx = 0, fy = -98.1 * Mass, fz = 0;
    bool modeKeyBefore = false;

    void Integrate(double dt) {
        auto force = [&](double v, double f) { return v * (std::fabs(v) * Drag + Damping) + f; };
        for (double remaining = dt; remaining > 1e-6; remaining -= 0.01) {
            const double s = remaining > 0.01 ? 0.01 : remaining, h = s / 2;
            const double x0 = x, y0 = y, z0 = z, px0 = px, py0 = py, pz0 = pz;
            double ax = force(vx, fx), ay = force(vy, fy), az = force(vz, fz);
            x = x0 + h * vx, y = y0 + h * vy, z = z0 + h * vz;
            px = px0 + h * ax, py = py0 + h * ay, pz = pz0 + h * az;
            vx = px / Mass, vy = py / Mass, vz = pz / Mass;
            ax = force(vx, fx), ay = force(vy, fy), az = force(vz, fz);
            x = x0 + s * vx, y = y0 + s * vy, z = z0 + s * vz;
            px = px0 + s * ax, py = py0 + s * ay, pz = pz0 + s * az;
            vx = px / Mass, vy = py / Mass, vz = pz / Mass;
        }
    }
    void TurnYaw(double dt, double input) {
        const double acc = 0.4 * HalfPi, max = mode == 1 ? 0.6 * HalfPi : 0.75 * HalfPi;
        yawStep += input * dt * acc;
        yawStep = std::fmax(-dt * max, std::fmin(dt * max, yawStep));
        heading += yawStep;
    }
    void Frame(double dt, double turn, double thrust, bool modeKey) {
        Integrate(dt);
        // The axes are read before the input turns the ship: this frame's thrust follows the old nose.
        const double nose = heading;
        if (mode == 1)
            jetThrust = 1400000;
        const double t = turn * std::fabs(turn);
        if (t != 0 && mode == 0) {
            TurnYaw(dt, t);
        } else if (t == 0) {
            const double decay = HalfPi * 0.125 * dt;
            yawStep = yawStep > 0 ? std::fmax(0.0, yawStep - decay) : std::fmin(0.0, yawStep + decay);
            TurnYaw(dt, 0);
        }
        fx = fy = fz = 0;
        if (mode == 0) {
            fx += std::sin(nose) * HoverThrust * thrust;
            fz += std::cos(nose) * HoverThrust * thrust;
        }
        if (modeKey && !modeKeyBefore)
            mode = 1 - mode;
        modeKeyBefore = modeKey;
        if (boostOn && boostTime > 0 && mode == 1) {
            jetThrust = 3000000;
            boostTime -= dt;
            if (boostTime <= 0)
                boostOn = false;
        }
        if (mode == 1) {
            fx += std::sin(nose) * jetThrust;
            fz += std::cos(nose) * jetThrust;
        }
    }
};

struct FlightCase {
    const char* name;
    const char* setup; // on the template before the ship takes it
    int frames;
    // Turn stick, thrust button and the flight-mode key in frame i.
    std::function<void(int i, float& turn, uint8_t& thrust, bool& modeKey)> input;
    double boostSeconds = 0;
};

class PlayerFlight : public PlayerTest {};

TEST_F(PlayerFlight, InputSequencesFromRestFollowTheFlightEquations) {
    const FlightCase cases[] = {
        {"hover thrust", "", 60, [](int, float&, uint8_t& thrust, bool&) { thrust = 255; }},
        {"half hover thrust", "", 40,
         [](int, float&, uint8_t& thrust, bool&) { thrust = static_cast<uint8_t>(38 + (255 - 38) / 2); }},
        {"hover turn with thrust", "", 60,
         [](int i, float& turn, uint8_t& thrust, bool&) {
             turn = i < 30 ? 1.0f : 0.0f;
             thrust = 255;
         }},
        {"jet thrust", "", 50, [](int i, float&, uint8_t&, bool& key) { key = i == 0; }},
        {"jet with the afterburner", "/ctrl/player.setaftburnflag 1; /ctrl/player.setaftburntime 300", 50,
         [](int i, float&, uint8_t&, bool& key) { key = i == 0; }, 0.3},
        {"hover, jet and hover again", "", 60,
         [](int i, float&, uint8_t& thrust, bool& key) {
             thrust = 255;
             key = i == 10 || i == 40;
         }},
    };
    for (const FlightCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CPlayerCtrl2Instance* p = Ship(std::string("/ctrl/player.setmass 10000; /ctrl/player.setkdl 0.2; "
                                                   "/ctrl/player.setkfa 0.05; /ctrl/player.setlinvelmax 10000; "
                                                   "/ctrl/player.seththrust 500000; "
                                                   "/ctrl/player.setconsiderheightflag 0; ") +
                                       c.setup);
        ASSERT_NE(p, nullptr);
        Reference ref;
        ref.boostOn = c.boostSeconds > 0;
        ref.boostTime = c.boostSeconds;
        for (int i = 0; i < c.frames; ++i) {
            float turn = 0;
            uint8_t thrust = 0;
            bool key = false;
            c.input(i, turn, thrust, key);
            playertest::Input in;
            in.turn = turn;
            in.thrust = thrust;
            in.actions = key ? static_cast<uint32_t>(media::IPT_SWITCHFLIGHTMODE) : 0u;
            Frame(Dt, in);
            const double thr = thrust >= 38 ? (thrust - 38.0) / (255.0 - 38.0) : 0.0;
            ref.Frame(Dt, turn, thr, key);
        }
        const math::Vec3 at = ship->GetPosition();
        const double tolerance = 1e-3 * (1 + std::hypot(ref.x, ref.z));
        EXPECT_NEAR(at.x, ref.x, tolerance);
        EXPECT_NEAR(at.z, ref.z, tolerance);
        EXPECT_NEAR(at.y, ref.y, 1e-3 * (1 + std::fabs(ref.y))) << "weightless after the first frame";
        EXPECT_NEAR(p->velocity.x, ref.vx, 1e-3 * (1 + std::fabs(ref.vx)));
        EXPECT_NEAR(p->velocity.z, ref.vz, 1e-3 * (1 + std::fabs(ref.vz)));
        EXPECT_EQ(p->flightMode, ref.mode);
        EXPECT_GT(std::hypot(ref.x, ref.z), 5.0) << "the case moves the ship";
    }
}

// An inactive ship still integrates and refreshes its axes, but its input adds nothing.
TEST_F(PlayerFlight, AnInactiveShipDriftsWithoutControls) {
    CPlayerCtrl2Instance* p = Ship("/ctrl/player.setkdl 0; /ctrl/player.seththrust 1000; "
                                   "/ctrl/player.setconsiderheightflag 0");
    ASSERT_NE(p, nullptr);
    Frame(Dt); // the weight is held from now on
    p->SetLinearVelocity(math::Vec3{50, 0, 0});
    Ok("/ship.ctrlcmd player {activate 0}");
    const math::Vec3 from = ship->GetPosition();
    playertest::Input thrust;
    thrust.thrust = 255;
    for (int i = 0; i < 5; ++i)
        Frame(Dt, thrust);
    EXPECT_NEAR(ship->GetPosition().x - from.x, 50 * 5 * Dt, 1e-3f);
    EXPECT_NEAR(ship->GetPosition().z, from.z, 1e-4f) << "no thrust";
    EXPECT_EQ(p->forceAccum.z, 0.0f);
    ship->SetRotation(math::Quat{0, 0.7071068f, 0, 0.7071068f});
    Frame(Dt, thrust);
    EXPECT_NEAR(p->forwardAxis.x, 1, 1e-4f) << "the axes follow the ship";
}

TEST_F(PlayerFlight, TheAfterburnerBurnsOutInJetModeOnly) {
    CPlayerCtrl2Instance* p = Ship("/ctrl/player.setaftburnflag 1; /ctrl/player.setaftburntime 30");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->boostOn);
    Frame(Dt);
    EXPECT_FLOAT_EQ(p->boostTime, 0.03f) << "nothing burns in hover";
    Ok("/ship.ctrlcmd player {setflightmode jet}");
    Frame(Dt);
    EXPECT_TRUE(p->boostOn);
    EXPECT_FLOAT_EQ(ctrl->jetThrust, 3000000.0f);
    Frame(Dt);
    EXPECT_FALSE(p->boostOn) << "0.01 s left and a frame of 0.02 s";
    Frame(Dt);
    EXPECT_FLOAT_EQ(ctrl->jetThrust, 1400000.0f);
}

TEST_F(PlayerFlight, TheViewWidensSlowlyWithTheAfterburnerAndZoomsInFastAndOutFaster) {
    auto* camera = Make<world::CViewer>("cviewer", "/gfx/scene/viewer_000");
    game::GetLevelManager()->SetView("/gfx/scene/viewer_000");
    CPlayerCtrl2Instance* p = Ship("");
    ASSERT_NE(p, nullptr);
    Ok("/ship.ctrlcmd player {setaftburnflag 1}");
    EXPECT_FLOAT_EQ(camera->storedFov, 1.4f);
    EXPECT_FLOAT_EQ(camera->zoomSpeed, 0.125f);
    Frame(0.1f);
    EXPECT_NEAR(camera->fovX, 1.2125f, 1e-5f) << "0.125 a second toward the afterburner's view";

    playertest::Input zoom;
    zoom.zoom = 255;
    Frame(Dt, zoom);
    EXPECT_FLOAT_EQ(camera->storedFov, camera->minFov);
    EXPECT_FLOAT_EQ(camera->zoomSpeed, 5.0f);
    const float before = camera->fovX;
    Frame(Dt, zoom);
    EXPECT_NEAR(camera->fovX, before - 5.0f * Dt, 1e-5f);
    Frame(Dt);
    EXPECT_FLOAT_EQ(camera->storedFov, camera->maxFov);
    EXPECT_FLOAT_EQ(camera->zoomSpeed, 10.0f);
    Ok("/ship.ctrlcmd player {setaftburnflag 0}");
    EXPECT_FLOAT_EQ(camera->zoomSpeed, 0.125f);
}

TEST_F(PlayerFlight, ModeLocksAndEventsOfTheSwitch) {
    CPlayerCtrl2Instance* p = Ship("/ctrl/player.setjetmodeonlyflag 1");
    ASSERT_NE(p, nullptr);
    LogEvents({"jet2hover", "hover2jet", "hoverfxoff"});
    p->SetFlightMode(actors::FlightJet);
    EXPECT_EQ(TakeLog(), "hover2jet hoverfxoff");
    EXPECT_EQ(p->flightMode, actors::FlightJet);
    p->SetFlightMode(actors::FlightHover);
    EXPECT_EQ(TakeLog(), "") << "jet only";
    EXPECT_EQ(p->flightMode, actors::FlightJet);
    p->hoverModeOnly = true;
    p->jetModeOnly = false;
    p->SetFlightMode(actors::FlightHover);
    EXPECT_EQ(p->flightMode, actors::FlightJet) << "hover only refuses every switch";
    // The template stores the word whatever the locks.
    Ok("/ctrl/player.sethovermodeonlyflag 1; /ctrl/player.setflightmode jet");
    EXPECT_EQ(Ok("/ctrl/player.getflightmode"), "jet");
}

TEST_F(PlayerFlight, TurnYawFadesAndReversesUpsideDown) {
    CPlayerCtrl2Instance* p = Ship("");
    ASSERT_NE(p, nullptr);
    struct Row {
        float upY, expectedFactor;
    };
    for (const Row& r : {Row{1, 1}, Row{-0.5f, 0}, Row{-1, -1}, Row{-0.25f, 0.5f}}) {
        ship->SetRotation(math::Quat{});
        p->yawStep = 0;
        p->upAxis = math::Vec3{0, r.upY, 0};
        p->TurnYaw(0.1f, 1, false);
        EXPECT_NEAR(p->yawStep, r.expectedFactor * 0.1f * 0.4f * 1.5707963f, 1e-6) << r.upY;
    }
}

TEST_F(PlayerFlight, HoverHeightLiftsOnlyAMovingShipAndPushesDownAboveTheMaximum) {
    CPlayerCtrl2Instance* p = Ship("/ctrl/player.sethforcelift 1000");
    ASSERT_NE(p, nullptr);
    struct Row {
        float groundDistance, speed, lift;
    };
    // Near the ground (seen by the down feelers at 5 units) a ship moving at 0.5 gets no lift, at 2 the full
    // force; without ground under it (no map) the height is unbounded and it is pushed down.
    for (const Row& r : {Row{5, 0.5f, 0}, Row{5, 2, 1000}}) {
        p->forceAccum = math::Vec3{};
        p->groundSeen = true;
        p->groundDistance = r.groundDistance;
        p->velocity = math::Vec3{r.speed, 0, 0};
        p->UpdateHoverHeight(Dt);
        EXPECT_FLOAT_EQ(p->forceAccum.y, r.lift) << r.speed;
    }
    p->forceAccum = math::Vec3{};
    p->groundSeen = false;
    p->UpdateHoverHeight(Dt);
    EXPECT_TRUE(p->aboveHoverMax);
    EXPECT_LT(p->forceAccum.y, -999.0f);
}

} // namespace
