// The demo flown end to end, headless: the whole game runs the demo mission as built, in a copy whose level script
// also reports the ship's position twice a second, while the test's second thread holds keys as SDL key events.
// The ship must leave the ground and fly forward (its nose points north, +z), its lasers must bring down the tower's
// turret, its nose keys must aim it, and no error may be logged.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "demorun.h"
#include "support/fakeclock.h"

namespace {

using namespace std::chrono_literals;

// Added to the level's script: where the ship is and in which mode, every half second of level time.
constexpr const char* Report = R"(
create cbase /ctrl/e2e
/ctrl/e2e.onevent report {
    loginf "e2e: [/gfx/scene/player.getpos] [/gfx/scene/player.ctrlcmd player getflightmode]"
    /ctrl/e2e.delayevent report 500
}
/ctrl/e2e.delayevent report 500
)";

struct Sample {
    float x = 0, y = 0, z = 0;
    std::string mode;
};

class PlayerDemo : public testsupport::DemoRun {
protected:
    void OnLog(std::string_view text) override {
        if (text.starts_with("e2e: ")) {
            Sample s;
            std::istringstream in(std::string(text.substr(5)));
            in >> s.x >> s.y >> s.z >> s.mode;
            samples.push_back(s);
        } else if (text.starts_with("e2e view: ")) {
            views.emplace_back(text.substr(10));
        } else if (text.starts_with("e2e seq: ")) {
            sequence.push_back(text.substr(9) == "1");
        } else if (text == "e2e left") {
            left = true;
        } else if (text.starts_with("e2e rot: ")) {
            std::istringstream in(std::string(text.substr(9)));
            float x = 0, y = 0, z = 0, w = 1;
            in >> x >> y >> z >> w;
            // The nose is the ship's z axis: its angle above the horizon and its heading, in degrees.
            const float fx = 2 * (x * z + w * y), fy = 2 * (y * z - w * x), fz = 1 - 2 * (x * x + y * y);
            attitudes.push_back(
                {std::asin(std::fmax(-1.0f, std::fmin(1.0f, fy))) * 57.29578f, std::atan2(fx, fz) * 57.29578f});
            if (holdFrom != 0 && attitudes.size() == holdFrom)
                afterLog = [] { KeyNow(SDL_SCANCODE_KP_5, SDLK_KP_5, true); };
            if (holdFrom != 0 && attitudes.size() == holdFrom + holdFrames) {
                afterLog = [] { KeyNow(SDL_SCANCODE_KP_5, SDLK_KP_5, false); };
                holdFrom = 0;
            }
        } else if (text.starts_with("e2e turret: ")) {
            std::istringstream in(std::string(text.substr(12)));
            float health = -1;
            int active = -1, aimed = -1, marked = -1;
            in >> health >> active >> aimed >> marked;
            turretHealth.push_back(health);
            turretActive = active;
            turretAimed.push_back(aimed == 1);
            turretMarked.push_back(marked == 1);
        }
    }
    void PackLevel(const std::string& extra = {}) { DemoRun::PackLevel(Report + extra); }
    // Waits for `count` reports in all; false when the game ended or time ran out first.
    bool WaitForSamples(size_t count, std::chrono::seconds limit = 120s) {
        return WaitUntil([&] { return samples.size() >= count; }, limit);
    }
    Sample SampleAt(size_t i) {
        std::lock_guard lock(mutex);
        return samples.at(i);
    }

    struct Attitude {
        float pitch = 0, heading = 0;
    };
    // Waits until `count` more attitudes have come; the last one.
    Attitude AttitudeAfter(size_t count) {
        size_t until = 0;
        {
            std::lock_guard lock(mutex);
            until = attitudes.size() + count;
        }
        WaitUntil([&] { return attitudes.size() >= until; }, 60s);
        std::lock_guard lock(mutex);
        return attitudes.empty() ? Attitude{} : attitudes.back();
    }

    std::vector<Sample> samples;
    std::vector<Attitude> attitudes;
    // Keypad 5 held from the report numbered holdFrom for holdFrames reports, pressed and let go by the game's own
    // thread at those reports: a key pushed from the test's thread reaches the game a frame or two late on a busy
    // machine, and each of this level's frames turns the nose by more than a degree.
    size_t holdFrom = 0, holdFrames = 0;
    std::vector<float> turretHealth;
    // Whether the ship's aim took the turret, and whether the display marked it, at each turret report.
    std::vector<bool> turretAimed, turretMarked;
    std::vector<std::string> views;
    int turretActive = -1;
    // Whether the level ran a real-time sequence, at each report.
    std::vector<bool> sequence;
    bool left = false;
};

TEST_F(PlayerDemo, ThrustAndRaiseFlyTheShipOffTheGroundAndForward) {
    PackLevel();
    Sample before, after;
    bool flown = false;
    Play([&] {
        // Two reports at rest, then four seconds of level time with W (thrust) and E (raise) held.
        if (!WaitForSamples(2))
            return;
        before = SampleAt(1);
        Key(SDL_SCANCODE_W, SDLK_w, true);
        Key(SDL_SCANCODE_E, SDLK_e, true);
        flown = WaitForSamples(10);
        Key(SDL_SCANCODE_W, SDLK_w, false);
        Key(SDL_SCANCODE_E, SDLK_e, false);
        if (flown)
            after = SampleAt(9);
    });
    ASSERT_TRUE(flown) << "the level did not report its ship";
    EXPECT_EQ(before.mode, "hover");
    EXPECT_GT(after.y, before.y + 50) << "off the ground";
    EXPECT_GT(after.z, before.z + 100) << "forward, along its nose";
    EXPECT_NEAR(after.x, before.x, 0.25f * (after.z - before.z)) << "straight ahead";
    std::lock_guard lock(mutex);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The ship, placed 450 units south of the tower's turret at its height with its nose on it, holds its primary fire
// (keypad 0): its lasers find the turret in their aiming cone and wear it down, its health falls, and at none the
// turret's destroyed event switches its controller off: it falls silent. Silenced, it is no target: the aim lets
// go of it though it is still right ahead, and the display no longer marks it.
TEST_F(PlayerDemo, ThePlayersLasersDestroyTheTurretOnTheTower) {
    PackLevel(R"(
lassign [/gfx/scene/turret.getpos] tx ty tz
/gfx/scene/player.setpos $tx $ty [expr {$tz - 450}]
/ctrl/e2e.onevent turret {
    set aimed [expr {[/gfx/scene/player.ctrlcmd player gettarget] eq "/gfx/scene/turret"}]
    set marked [expr {[/cnt/hud_marked.iselement /gfx/scene/turret] ? 1 : 0}]
    loginf "e2e turret: [/gfx/scene/turret.gethealth] [/gfx/scene/turret.ctrlcmd turret isactive] $aimed $marked"
    /ctrl/e2e.delayevent turret 250
}
/ctrl/e2e.delayevent turret 250
)");
    bool destroyed = false;
    float before = -1;
    Play([&] {
        if (!WaitForSamples(1))
            return;
        {
            std::lock_guard lock(mutex);
            before = turretHealth.empty() ? -1 : turretHealth.back();
        }
        Key(SDL_SCANCODE_KP_0, SDLK_KP_0, true);
        destroyed =
            WaitUntil([&] { return !turretHealth.empty() && turretHealth.back() <= 0 && turretActive == 0; }, 60s);
        // A second more with the fire key down, the nose still on the turret.
        size_t then = 0;
        {
            std::lock_guard lock(mutex);
            then = turretHealth.size();
        }
        WaitUntil([&] { return turretHealth.size() >= then + 4; }, 60s);
        Key(SDL_SCANCODE_KP_0, SDLK_KP_0, false);
    });
    EXPECT_EQ(before, 100) << "the turret's health in percent before the first shot";
    EXPECT_TRUE(destroyed) << "last health " << (turretHealth.empty() ? -1 : turretHealth.back());
    std::lock_guard lock(mutex);
    ASSERT_FALSE(turretAimed.empty());
    EXPECT_TRUE(std::find(turretAimed.begin(), turretAimed.end(), true) != turretAimed.end()) << "the aim took it";
    EXPECT_TRUE(turretMarked.front()) << "marked while it fought";
    EXPECT_FALSE(turretAimed.back()) << "the aim let go of the silenced turret";
    EXPECT_FALSE(turretMarked.back()) << "the display no longer marks it";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A jet climbs fast and far: switched to jet mode (the space), the ship pulls up (keypad 5) and climbs on with thrust
// and lift (W and E) for ten seconds, and stays in the play area all the while: the camera keeps chasing it in the
// smart view and the display stays on the screen over it.
TEST_F(PlayerDemo, AJetClimbKeepsTheChaseViewAndItsDisplay) {
    PackLevel(R"(
/ctrl/e2e.onevent view {
    loginf "e2e view: [/gfx/scene/viewer_000.getviewmode] [/gfx/scene/cockpit.getmode] [/gfx/scene/player.getpos]"
    /ctrl/e2e.delayevent view 250
}
/ctrl/e2e.delayevent view 250
)");
    bool climbed = false;
    Play([&] {
        if (!WaitForSamples(2))
            return;
        Key(SDL_SCANCODE_E, SDLK_e, true);
        WaitForSamples(5);
        Key(SDL_SCANCODE_E, SDLK_e, false);
        Key(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
        WaitForSamples(6);
        Key(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
        {
            std::lock_guard lock(mutex);
            views.clear();
        }
        Key(SDL_SCANCODE_W, SDLK_w, true);
        Key(SDL_SCANCODE_KP_5, SDLK_KP_5, true);
        WaitForSamples(10);
        Key(SDL_SCANCODE_KP_5, SDLK_KP_5, false);
        Key(SDL_SCANCODE_E, SDLK_e, true);
        climbed = WaitForSamples(26);
        Key(SDL_SCANCODE_W, SDLK_w, false);
        Key(SDL_SCANCODE_E, SDLK_e, false);
    });
    ASSERT_TRUE(climbed) << "the level did not report its ship";
    std::lock_guard lock(mutex);
    EXPECT_EQ(samples.back().mode, "jet");
    ASSERT_GT(views.size(), 20u);
    for (const std::string& view : views)
        EXPECT_TRUE(view.starts_with("smart hudonly")) << view;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The ship tumbles out of the play area twice, nose steeply up (as after a collision far south): each time the
// autopilot takes it over in a real-time sequence, the camera flying by. The first time it levels the nose, turns
// and flies the ship back, giving the controls back; the second time the player taps Escape during the flight back
// and leaves the mission through the pause menu with quick taps (all pushed at once, each seen in a frame of its
// own).
TEST_F(PlayerDemo, ATumbledShipOutsideThePlayAreaComesBackAndThePauseMenuWorksMeanwhile) {
    PackLevel(R"(
proc tumble {x z} {
    /gfx/scene/player.setpos $x [expr {[/gfx/scene/map.getground $x 0 $z] + 90}] $z
    /gfx/scene/player.setrot -0.643 0 0 0.766
}
tumble 4529 1063
/ctrl/e2e.onevent seq {
    loginf "e2e seq: [/sys/levelmgr.isrealtimeseq]"
    /ctrl/e2e.delayevent seq 250
}
/ctrl/e2e.delayevent seq 250
create cbase /ctrl/e2e_again
/ctrl/e2e_again.onevent again {tumble 4096 400}
/ctrl/e2e_again.delayevent again 8000
/sys/levelmgr.onevent outro2 {loginf "e2e left"}
)");
    auto seen = [&](size_t from, bool value) {
        return WaitUntil(
            [&] {
                return std::find(sequence.begin() + static_cast<long>(std::min(from, sequence.size())), sequence.end(),
                                 value) != sequence.end();
            },
            60s);
    };
    bool returned = false;
    Play([&] {
        if (!seen(0, true))
            return;
        returned = seen(0, false);
        size_t back = 0;
        {
            std::lock_guard lock(mutex);
            back = sequence.size();
        }
        if (!returned || !seen(back, true))
            return;
        // Escape opens the pause menu, Down twice selects "Leave Mission", Enter asks, Left takes "Yes", Enter.
        for (auto [scancode, sym] : {std::pair{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE},
                                     {SDL_SCANCODE_DOWN, SDLK_DOWN},
                                     {SDL_SCANCODE_DOWN, SDLK_DOWN},
                                     {SDL_SCANCODE_RETURN, SDLK_RETURN},
                                     {SDL_SCANCODE_LEFT, SDLK_LEFT},
                                     {SDL_SCANCODE_RETURN, SDLK_RETURN}}) {
            Key(scancode, sym, true);
            Key(scancode, sym, false);
        }
        WaitUntil([&] { return left; }, 60s);
    });
    EXPECT_TRUE(returned) << "the autopilot never brought the ship back";
    std::lock_guard lock(mutex);
    EXPECT_TRUE(left) << "the pause menu did not leave the mission";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The nose keys aim the hovering ship: a tap of keypad 5 lifts its nose by a degree or two and keypad 8 lowers it
// again, half a second held by about ten degrees, and neither turns its heading; let go, the nose sinks back toward
// level. The ship hovers 200 units over the valley while the raiders and the turret hold their fire; the game runs
// on the fake clock at 40 ms of level time a frame, the demo's frame rate on a software rasteriser, and reports the
// ship's rotation every frame.
TEST_F(PlayerDemo, TheNoseKeysTiltTheNoseByDegreesAndLeaveTheHeadingAlone) {
    testsupport::FakeClock clock;
    PackLevel(R"(
lassign [/gfx/scene/player.getpos] x y z
/gfx/scene/player.setpos $x [expr {[/gfx/scene/map.getground $x 0 $z] + 200}] $z
foreach enemy {enemy_1 enemy_2} {/gfx/scene/$enemy.ctrlcmd enemy {setfireability 0}}
/gfx/scene/turret.ctrlcmd turret {setfireability 0}
/sys/levelmgr.settimescale 8
/ctrl/e2e.onevent rot {
    loginf "e2e rot: [/gfx/scene/player.getrot]"
    /ctrl/e2e.delayevent rot 1
}
/ctrl/e2e.delayevent rot 1
)");
    Attitude rest, tapped, lowered, held, peak, later;
    Play([&] {
        rest = AttitudeAfter(10);
        // A tap: pressed and let go at once, seen down in one frame. Then the same with the other key.
        Key(SDL_SCANCODE_KP_5, SDLK_KP_5, true);
        Key(SDL_SCANCODE_KP_5, SDLK_KP_5, false);
        tapped = AttitudeAfter(50);
        Key(SDL_SCANCODE_KP_8, SDLK_KP_8, true);
        Key(SDL_SCANCODE_KP_8, SDLK_KP_8, false);
        lowered = AttitudeAfter(50);
        // Half a second held, then its highest point after the key is let go, and four seconds later.
        {
            std::lock_guard lock(mutex);
            holdFrom = attitudes.size() + 1;
            holdFrames = 12;
        }
        held = AttitudeAfter(13);
        peak = held;
        for (int frame = 0; frame < 10; ++frame) {
            const Attitude a = AttitudeAfter(1);
            if (a.pitch > peak.pitch)
                peak = a;
        }
        later = AttitudeAfter(100);
    });
    auto turned = [&](const Attitude& a) { return std::remainder(a.heading - rest.heading, 360.0f); };
    EXPECT_NEAR(rest.pitch, 0, 1) << "the ship hovers level";
    EXPECT_GT(tapped.pitch - rest.pitch, 0.2f) << "a tap lifts the nose";
    EXPECT_LT(tapped.pitch - rest.pitch, 4) << "by a degree or two";
    EXPECT_LT(lowered.pitch, tapped.pitch) << "the other key lowers it";
    EXPECT_NEAR(lowered.pitch, rest.pitch, 2);
    EXPECT_GT(peak.pitch - lowered.pitch, 6) << "held, the nose keeps rising";
    EXPECT_LT(peak.pitch - lowered.pitch, 20);
    for (const Attitude* a : {&tapped, &lowered, &held, &peak, &later})
        EXPECT_NEAR(turned(*a), 0, 1) << "the heading stays";
    EXPECT_LT(later.pitch - rest.pitch, 0.5f * (peak.pitch - rest.pitch)) << "let go, the nose sinks back toward level";
    std::lock_guard lock(mutex);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
