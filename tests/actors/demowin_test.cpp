// The demo mission won the way a player wins it: the whole game runs the demo as built on normal difficulty, and a
// test pilot on the test's second thread flies the ship with keys only (rise, turn, thrust, climb or sink to the
// enemy's height, fire) from what the level reports ten times a second, until both enemy ships are down. Nothing in
// the level is changed for the pilot: the added script only reports.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "demorun.h"

namespace {

using namespace std::chrono_literals;

// Added to the level's script: the ship (position, rotation, height of the ground under it, health) and each enemy
// ship still flying (position, health), every tenth of a second of level time.
constexpr const char* ReportScript = R"(
create cbase /ctrl/e2e
/ctrl/e2e.onevent report {
    lassign [/gfx/scene/player.getpos] x y z
    set line "e2e: $x $y $z [/gfx/scene/player.getrot] [/gfx/scene/map.getground $x 0 $z]"
    append line " [/gfx/scene/player.ctrlcmd player gethealthpts]"
    foreach enemy {enemy_1 enemy_2} {
        set h [/gfx/scene/$enemy.ctrlcmd enemy gethealthpts]
        append line " $h [/gfx/scene/$enemy.getpos]"
    }
    loginf $line
    /ctrl/e2e.delayevent report 100
}
/ctrl/e2e.delayevent report 100
)";

constexpr std::string_view Lost = "mission: the player's ship is destroyed";
constexpr std::string_view Won = "mission: both enemy ships are down";

struct Enemy {
    float health = 0, x = 0, y = 0, z = 0;
};

struct Reading {
    float x = 0, y = 0, z = 0, qx = 0, qy = 0, qz = 0, qw = 1, ground = 0, health = 0;
    Enemy enemies[2];
};

// The keys the pilot holds, by their SDL codes.
struct Control {
    SDL_Scancode scancode;
    SDL_Keycode sym;
};
constexpr Control Thrust{SDL_SCANCODE_W, SDLK_w};
constexpr Control Raise{SDL_SCANCODE_E, SDLK_e};
constexpr Control Sink{SDL_SCANCODE_C, SDLK_c};
constexpr Control NoseLeft{SDL_SCANCODE_KP_4, SDLK_KP_4};
constexpr Control NoseRight{SDL_SCANCODE_KP_6, SDLK_KP_6};
constexpr Control Fire{SDL_SCANCODE_KP_0, SDLK_KP_0};

class DemoWin : public testsupport::DemoRun {
protected:
    void OnLog(std::string_view text) override {
        if (text.starts_with("e2e: ")) {
            Reading r;
            std::istringstream in(std::string(text.substr(5)));
            in >> r.x >> r.y >> r.z >> r.qx >> r.qy >> r.qz >> r.qw >> r.ground >> r.health;
            for (Enemy& e : r.enemies)
                in >> e.health >> e.x >> e.y >> e.z;
            if (in)
                reports.push_back(r);
        }
        if (text.find(Lost) != std::string_view::npos)
            lost = true;
        if (text.find(Won) != std::string_view::npos)
            won = true;
    }

    // Holds or lets go of a key, sending only changes as a keyboard would.
    void Hold(const Control& key, bool down) {
        auto [it, added] = held.try_emplace(key.scancode, false);
        if (it->second != down)
            Key(key.scancode, key.sym, down);
        it->second = down;
    }

    // One decision of the pilot on the latest report: the nearest enemy still flying is the target.
    void Steer(const Reading& r) {
        const Enemy* target = nullptr;
        float best = 1e30f;
        for (const Enemy& e : r.enemies) {
            const float d = std::hypot(e.x - r.x, e.z - r.z);
            if (e.health > 0 && d < best)
                best = d, target = &e;
        }
        // The ship's nose (its z axis) from its rotation, and the bearing of the target from it: positive to the
        // right, the ship's +x side.
        const float fx = 2 * (r.qx * r.qz + r.qw * r.qy), fz = 1 - 2 * (r.qx * r.qx + r.qy * r.qy);
        const bool airborne = r.y - r.ground > 40;
        if (target == nullptr || !airborne) {
            Hold(Raise, !airborne);
            Hold(Thrust, false), Hold(NoseLeft, false), Hold(NoseRight, false), Hold(Fire, false);
            return;
        }
        float bearing = std::atan2(target->x - r.x, target->z - r.z) - std::atan2(fx, fz);
        while (bearing > 3.14159265f)
            bearing -= 6.2831853f;
        while (bearing < -3.14159265f)
            bearing += 6.2831853f;
        const float degrees = bearing * 57.29578f;
        Hold(NoseRight, degrees > 2);
        Hold(NoseLeft, degrees < -2);
        // Level with the target, but never low over the ground.
        const float climb = target->y - r.y;
        Hold(Raise, climb > 10 || r.y - r.ground < 50);
        Hold(Sink, climb < -10 && r.y - r.ground > 60);
        Hold(Thrust, best > 450 && std::fabs(degrees) < 30);
        Hold(Fire, best < 1300 && std::fabs(degrees) < 8);
    }

    std::vector<Reading> reports;
    std::map<SDL_Scancode, bool> held;
    bool lost = false;
    bool won = false;
};

TEST_F(DemoWin, ATestPilotFlyingWithKeysWinsOnNormalDifficulty) {
    PackLevel(ReportScript);
    size_t steered = 0;
    std::optional<Reading> first, last;
    Play([&] {
        // Each report is answered once; the pilot gives up after five minutes of the wall clock.
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (std::chrono::steady_clock::now() < deadline) {
            Reading r;
            if (!WaitUntil([&] { return won || lost || reports.size() > steered; }, 30s))
                break;
            {
                std::lock_guard lock(mutex);
                if (won || lost)
                    break;
                steered = reports.size();
                r = reports.back();
                if (!first)
                    first = r;
                last = r;
            }
            Steer(r);
        }
        for (auto& [scancode, down] : held)
            if (down)
                Key(scancode, 0, false);
    });
    std::lock_guard lock(mutex);
    ASSERT_TRUE(first.has_value()) << "the level did not report";
    EXPECT_TRUE(won) << "the ship's health " << last->health << ", the enemies' " << last->enemies[0].health << " and "
                     << last->enemies[1].health;
    EXPECT_FALSE(lost);
    if (won)
        std::printf("won after %.1f s of level time, with %.0f health left\n", 0.1 * double(reports.size()),
                    double(last->health));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
