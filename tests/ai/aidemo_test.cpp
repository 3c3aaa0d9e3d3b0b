// The demo mission end to end, headless: the whole game runs the demo as built while its player does nothing. The
// enemy ships find the player's ship on the ground, attack it, its health falls, and the level state of the lost
// mission fires, while the turret waits for the ship to take off; an enemy comes level with a ship that hovers high;
// no error may be logged.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "actors/demorun.h"
#include "support/fakeclock.h"

namespace {

using namespace std::chrono_literals;

// Added to the level's script: the player's health and what the enemies and the turret do, every half second.
constexpr const char* Report = R"(
create cbase /ctrl/e2e
/ctrl/e2e.onevent report {
    set states "[/fsm/enemy_1.getcurrentstate] [/fsm/enemy_2.getcurrentstate] [/fsm/turret.getcurrentstate]"
    loginf "e2e: [/gfx/scene/player.ctrlcmd player gethealthpts] $states"
    /ctrl/e2e.delayevent report 500
}
/ctrl/e2e.delayevent report 500
)";

constexpr std::string_view Lost = "mission: the player's ship is destroyed";
constexpr std::string_view Won = "mission: both enemy ships are down";

class EnemiesDemo : public testsupport::DemoRun {
protected:
    void OnLog(std::string_view text) override {
        if (text.starts_with("e2e: ")) {
            std::istringstream in(std::string(text.substr(5)));
            float health = 0;
            std::string first, second, turret;
            in >> health >> first >> second >> turret;
            healths.push_back(health);
            states.push_back(first + " " + second);
            turretStates.push_back(turret);
        }
        if (text.starts_with("e2e targets: "))
            targets = text.substr(13);
        if (text.starts_with("height: ")) {
            std::istringstream in(std::string(text.substr(8)));
            Heights h;
            in >> h.ship >> h.enemy >> h.state;
            heights.push_back(h);
        }
        if (text.find(Lost) != std::string_view::npos)
            lost = true;
        if (text.find(Won) != std::string_view::npos)
            won = true;
    }
    // Runs the game until the mission is lost or time runs out, then ends it. On hard difficulty: the enemies'
    // shots hit hardest, so an idle ship is lost soonest.
    void PlayUntilLost(std::chrono::seconds limit) {
        PackLevel(Report);
        root.Write("config.qsc", "#\tVarno Configuration File\nset CFG_GAM_DIFFICULTY 1\n");
        Play([&] { WaitUntil([&] { return lost; }, limit); });
    }

    struct Heights {
        float ship = 0, enemy = 0;
        std::string state;
    };
    std::vector<Heights> heights;
    std::string targets;
    std::vector<float> healths;
    std::vector<std::string> states;
    std::vector<std::string> turretStates;
    bool lost = false;
    bool won = false;
};

TEST_F(EnemiesDemo, EnemiesAttackAPlayerWhoDoesNothingUntilTheMissionIsLost) {
    PlayUntilLost(180s);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(healths.empty()) << "the level did not report";
    EXPECT_FLOAT_EQ(healths.front(), 100);
    bool attacked = false;
    for (const std::string& s : states)
        attacked = attacked || s.find("attack") != std::string::npos;
    EXPECT_TRUE(attacked) << "an enemy went over to attack";
    EXPECT_LT(healths.back(), 100) << "the player's health fell";
    EXPECT_TRUE(lost) << "the lost mission's level state fired; last health " << healths.back() << ", states "
                      << states.back();
    // The turret on the tower, within its reach, holds its fire at a ship that never left the ground.
    for (const std::string& turret : turretStates)
        EXPECT_NE(turret.find("watch"), std::string::npos) << turret;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Both enemy ships shot down (their health taken to none by the level script, as hits would): each crashes, its
// crash sets its level state variable, and the won mission's level state fires; the player's ship is unharmed. Shot
// down, neither is a target any more, though the wrecks fall on: the player's aim and the display's marks leave
// them.
TEST_F(EnemiesDemo, BothEnemiesShotDownWinTheMission) {
    PackLevel(std::string(Report) + R"(
/ctrl/e2e.onevent shoot {
    /gfx/scene/enemy_1.setallctrl2pts 0
    /gfx/scene/enemy_2.setallctrl2pts 0
    set targets {}
    foreach enemy {enemy_1 enemy_2} {
        foreach container {/ctrl/player_targets /cnt/hud_marked /cnt/hud_raider} {
            lappend targets [expr {[$container.iselement /gfx/scene/$enemy] ? 1 : 0}]
        }
    }
    loginf "e2e targets: $targets"
}
/ctrl/e2e.delayevent shoot 1000
)");
    Play([&] { WaitUntil([&] { return won || lost; }, 120s); });
    std::lock_guard lock(mutex);
    EXPECT_EQ(targets, "0 0 0 0 0 0") << "the aim's, the marks' and the radar's containers still hold them";
    EXPECT_TRUE(won) << "the won mission's level state fired";
    EXPECT_FALSE(lost);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// An enemy that attacks a ship hovering high over the valley climbs to its height within four seconds, where the
// player's crosshair is, instead of hanging below it under the ship and the cockpit for longer. The ship is put 350
// units over the ground, 350 units from the first enemy, which patrols 120 units over it; the game runs on the fake
// clock and reports four times a second.
TEST_F(EnemiesDemo, AnAttackingEnemyComesLevelWithAShipHoveringHigh) {
    testsupport::FakeClock clock;
    PackLevel(R"(
set x [expr {$centre_x + 300}]
set z [expr {$centre_z + 150}]
/gfx/scene/player.setpos $x [expr {[/gfx/scene/map.getground $x 0 $z] + 350}] $z
/sys/levelmgr.settimescale 8
create cbase /ctrl/height
/ctrl/height.onevent report {
    loginf "height: [lindex [/gfx/scene/player.getpos] 1] [lindex [/gfx/scene/enemy_1.getpos] 1] [/fsm/enemy_1.getcurrentstate]"
    /ctrl/height.delayevent report 250
}
/ctrl/height.delayevent report 250
)");
    root.Write("config.qsc", "set CFG_GAM_DIFFICULTY -1\n");
    // Twenty seconds of level time.
    Play([&] { WaitUntil([&] { return heights.size() >= 80; }, 60s); });
    std::lock_guard lock(mutex);
    ASSERT_GE(heights.size(), 80u) << "the level did not report";
    EXPECT_GT(heights.front().ship - heights.front().enemy, 150) << "the enemy starts far below the ship";
    auto attacking = [](const Heights& h) { return h.state.find("attack") != std::string::npos; };
    const auto attack = std::find_if(heights.begin(), heights.end(), attacking);
    ASSERT_NE(attack, heights.end()) << "the enemy never attacked";
    const auto level =
        std::find_if(attack, heights.end(), [](const Heights& h) { return std::fabs(h.ship - h.enemy) < 50; });
    ASSERT_NE(level, heights.end()) << "the enemy never came level; last " << heights.back().ship << " and "
                                    << heights.back().enemy;
    EXPECT_LE(level - attack, 16) << "reports from the attack until it was level";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
