// The demo mission won the way a player wins it: the whole game runs the demo as built, and a pilot on the test's
// second thread flies the ship with keys only from what the level reports ten times a second, until both enemy
// ships are down. Nothing in the level is changed for the pilot: the added script only reports (and sets the time
// scale of a game on the fake clock). On normal difficulty a test pilot climbs or sinks to the enemy's height and
// fires when it is dead ahead; on easy a new player, who only turns and pitches toward the nearest marked raider and
// holds fire, must win as well. A won mission says so on the screen (the level's screen messages, typed in while
// the controls are taken) before the level ends and the menu would come back.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/services.h"
#include "demorun.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "support/fakeclock.h"
#include "support/forwardinglevelrenderer.h"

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
constexpr std::string_view Ended = "mission: won, the level ends";

// The level's renderer with the screen messages it is asked to draw written down: each text (in the game's code
// page) with how many of its characters are typed in so far.
class ScreenTextRecorder final : public testsupport::ForwardingLevelRenderer {
public:
    struct Drawn {
        std::string text;
        uint32_t shown = 0;
    };
    ScreenTextRecorder(game::ILevelRenderer& real, std::mutex& mutex) : ForwardingLevelRenderer(real), mutex_(mutex) {}

    void DrawScreenText(const game::ScreenText& text) override {
        {
            std::lock_guard lock(mutex_);
            drawn.push_back({std::string(text.text),
                             static_cast<uint32_t>(std::min<size_t>(text.characterLimit, text.text.size()))});
        }
        ForwardingLevelRenderer::DrawScreenText(text);
    }

    // Guarded by the mutex given.
    std::vector<Drawn> drawn;

private:
    std::mutex& mutex_;
};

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
constexpr Control NoseUp{SDL_SCANCODE_KP_5, SDLK_KP_5};
constexpr Control NoseDown{SDL_SCANCODE_KP_8, SDLK_KP_8};

// The ship's nose (its z axis) from its rotation: the bearing of a point from it (degrees, positive to the right,
// the ship's +x side) and the angle of the point above the nose (degrees, positive above).
struct Aim {
    float bearing = 0, above = 0, distance = 0;
};
Aim AimAt(const Reading& r, const Enemy& e) {
    const float fx = 2 * (r.qx * r.qz + r.qw * r.qy), fy = 2 * (r.qy * r.qz - r.qw * r.qx);
    const float fz = 1 - 2 * (r.qx * r.qx + r.qy * r.qy);
    const float dx = e.x - r.x, dy = e.y - r.y, dz = e.z - r.z;
    const float level = std::hypot(dx, dz);
    float bearing = std::atan2(dx, dz) - std::atan2(fx, fz);
    while (bearing > 3.14159265f)
        bearing -= 6.2831853f;
    while (bearing < -3.14159265f)
        bearing += 6.2831853f;
    const float above = std::atan2(dy, level) - std::asin(std::fmax(-1.0f, std::fmin(1.0f, fy)));
    return {bearing * 57.29578f, above * 57.29578f, std::hypot(level, dy)};
}

class DemoWin : public testsupport::DemoRun {
protected:
    void SetUp() override {
        DemoRun::SetUp();
        game::ILevelRenderer* real = game::GetLevelRenderer();
        ASSERT_NE(real, nullptr);
        recorder = std::make_unique<ScreenTextRecorder>(*real, mutex);
        recording = std::make_unique<core::ServiceAttachment<game::ILevelRenderer>>(game::levelRendererSlot,
                                                                                     recorder.get());
    }
    void TearDown() override {
        recording.reset();
        DemoRun::TearDown();
    }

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
        if (text.find(Ended) != std::string_view::npos && !ended) {
            ended = true;
            drawnBeforeEnd = recorder->drawn.size();
        }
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

    // One decision of a new player, who sees what the level reported three tenths of a second ago and acts five
    // times a second: the ship is raised off the ground for its first second; then the nearest raider still flying
    // is turned to and pitched to until it sits in the crosshair (within 4 degrees), the ship closes in while it is
    // far, and the fire key stays down. The player never climbs or sinks on purpose, locks or changes weapons.
    void NewPlayerSteer(size_t reported) {
        constexpr size_t ReactionReports = 3, RisingReports = 10;
        constexpr float OnTarget = 4;
        Reading r;
        {
            std::lock_guard lock(mutex);
            r = reports[reported > ReactionReports ? reported - 1 - ReactionReports : 0];
        }
        const bool rising = reported <= RisingReports;
        Hold(Raise, rising);
        const Enemy* target = nullptr;
        Aim aim;
        for (const Enemy& e : r.enemies) {
            const Aim a = AimAt(r, e);
            if (e.health > 0 && (target == nullptr || a.distance < aim.distance))
                target = &e, aim = a;
        }
        const bool fighting = !rising && target != nullptr;
        Hold(NoseRight, fighting && aim.bearing > OnTarget);
        Hold(NoseLeft, fighting && aim.bearing < -OnTarget);
        Hold(NoseUp, fighting && aim.above > OnTarget);
        Hold(NoseDown, fighting && aim.above < -OnTarget);
        Hold(Thrust, fighting && aim.distance > 500 && std::fabs(aim.bearing) < 30);
        Hold(Fire, fighting);
    }

    // Plays until the mission ends or `limit` reports have come: `steer` decides on the count of reports so far
    // whenever `every` more have come (the level does not wait for it; a decision it misses is made late). False
    // when the level never reported.
    template <class Steer> bool Fly(size_t limit, size_t every, Steer steer) {
        size_t next = 1;
        while (next <= limit) {
            size_t reported = 0;
            if (!WaitUntil([&] { return won || lost || reports.size() >= next; }, 30s))
                break;
            {
                std::lock_guard lock(mutex);
                if (won || lost)
                    break;
                reported = reports.size();
            }
            steer(reported);
            next = reported + every;
        }
        for (auto& [scancode, down] : held)
            if (down)
                Key(scancode, 0, false);
        std::lock_guard lock(mutex);
        return !reports.empty();
    }

    // The mission is won, not lost, and nothing was logged as an error; says how long it took.
    void ExpectWon(bool reported) {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(reported) << "the level did not report";
        const Reading& last = reports.back();
        EXPECT_TRUE(won) << "after " << 0.1 * double(reports.size()) << " s of level time the ship's health "
                         << last.health << ", the raiders' " << last.enemies[0].health << " and "
                         << last.enemies[1].health;
        EXPECT_FALSE(lost);
        if (won)
            std::printf("won after %.1f s of level time, with %.0f health left\n", 0.1 * double(reports.size()),
                        double(last.health));
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    // Whether the text was drawn whole before the level ended (with the mutex held).
    bool DrawnWholeBeforeEnd(std::string_view text) const {
        for (size_t i = 0; i < drawnBeforeEnd; ++i)
            if (recorder->drawn[i].text == text && recorder->drawn[i].shown == text.size())
                return true;
        return false;
    }

    // After the win: the display says so, both lines typed in whole, and then the level ends as won. With `skip`
    // the player presses Escape once both lines stand whole, which ends the display at once.
    void ExpectWinShown(std::string_view headline, std::string_view line, bool skip) {
        if (!won)
            return;
        auto whole = [&](std::string_view text) {
            for (const ScreenTextRecorder::Drawn& d : recorder->drawn)
                if (d.text == text && d.shown == text.size())
                    return true;
            return false;
        };
        const bool typed = WaitUntil([&] { return whole(headline) && whole(line); }, 60s);
        EXPECT_TRUE(typed) << "the win's text was never drawn whole";
        if (skip && typed) {
            Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
            Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
        }
        EXPECT_TRUE(WaitUntil([&] { return ended; }, 60s)) << "the won level did not end";
        std::lock_guard lock(mutex);
        EXPECT_TRUE(DrawnWholeBeforeEnd(headline)) << headline;
        EXPECT_TRUE(DrawnWholeBeforeEnd(line)) << line;
    }

    std::vector<Reading> reports;
    std::map<SDL_Scancode, bool> held;
    bool lost = false;
    bool won = false;
    bool ended = false;
    size_t drawnBeforeEnd = 0;
    std::unique_ptr<ScreenTextRecorder> recorder;
    std::unique_ptr<core::ServiceAttachment<game::ILevelRenderer>> recording;
};

// In English (the language the demo installs), the player cuts the win's display short with Escape.
TEST_F(DemoWin, ATestPilotFlyingWithKeysWinsOnNormalDifficulty) {
    PackLevel(ReportScript);
    root.Write("config.qsc", "set CFG_GAM_TEXTLANGUAGE english\n");
    // Each report is answered; the pilot gives up after five minutes of level time.
    bool reported = false;
    Play([&] {
        reported = Fly(3000, 1, [&](size_t n) {
            Reading r;
            {
                std::lock_guard lock(mutex);
                r = reports[n - 1];
            }
            Steer(r);
        });
        ExpectWinShown("MISSION ACCOMPLISHED", "Both raiders are down.", true);
    });
    ExpectWon(reported);
}

// Easy, as set on the menu's Options page: a new player wins within four minutes of level time. The game runs on the
// fake clock with the level's time scale set so that every frame is 40 ms of level time, the frame rate of the demo
// on a software rasteriser, and as fast as the machine allows.
TEST_F(DemoWin, ANewPlayerWhoTurnsToTheMarkedRaiderAndHoldsFireWinsOnEasy) {
    testsupport::FakeClock clock;
    PackLevel(std::string(ReportScript) + "/sys/levelmgr.settimescale 8\n");
    root.Write("config.qsc", "set CFG_GAM_DIFFICULTY -1\n");
    bool reported = false;
    Play([&] {
        reported = Fly(2400, 2, [&](size_t n) { NewPlayerSteer(n); });
        // The game's own default language; the display runs its six seconds.
        ExpectWinShown("MISSION ERF\xDCLLT", "Beide Angreifer sind abgeschossen.", false);
    });
    ExpectWon(reported);
}

} // namespace
