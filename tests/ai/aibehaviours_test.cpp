// The pilot's senses, decisions and behaviours: seeing through the view cone and past terrain, picking the
// nearest active target, the condition words against the transitions the pilot takes, and short scenarios of
// attack, escape and break, patrol, crash and interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ai/fsmstate.h"
#include "aifixture.h"
#include "sim/objcontainer.h"

namespace {

using actors::AIBehaviour;
using actors::CAICtrl2Instance;
using aitest::AITest;

// Puts one piloted ship at (500, 200, 300) for each test. The tests then send script commands
// through its "ai" controller or write the controller's fields directly, and run either a single
// decision pass with EvaluateTransitions or whole steps with Frame. Positions in the tests are
// chosen relative to this point, with the nose along positive z, so moving the ship changes the
// distances and angles they expect.
class BehaviourTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        s = Ship("/ship", {500, 200, 300});
        ship = Find("/ship");
    }
    // Enemies at the positions in the container "/cnt/enemies", which becomes the ship's target container.
    void Enemies(const std::vector<math::Vec3>& at) {
        // Position i becomes object "/e" + i, so tests address enemies by their index in the list.
        // The container has to be assigned before a test selects a target, because the selection
        // searches it.
        Ok("create cobjcontainer /cnt/enemies");
        for (size_t i = 0; i < at.size(); ++i) {
            const std::string path = "/e" + std::to_string(i);
            world::CObj* e = Make("cobj", path);
            e->SetPosition(at[i]);
            Ok("/cnt/enemies.addobj " + path);
        }
        Ok("/ship.ctrlcmd ai {settargetcontainer /cnt/enemies}");
    }
    // The controller instance and the object it steers, set again by SetUp for each test. Tests
    // write timers, health and hit counts through s to reach a situation without simulating up to
    // it.
    CAICtrl2Instance* s = nullptr;
    world::CObj* ship = nullptr;
};

TEST_F(BehaviourTest, TheShipSeesWithinItsConeAndRangeButNotThroughAHill) {
    // Flat ground at 0 with a ridge 1000 high across z 640 ... 768.
    dir.Write("ridge.qlm", testsupport::WriteQlm(testsupport::QlmFromWords(4, 4, 64, 1, [](int, int k) {
                  return testsupport::QlmWord(k >= 10 && k <= 12 ? 1000 : 0);
              })));
    Ok("create clevelmap /map; /map.loadmap ridge.qlm");
    struct Case {
        math::Vec3 at;
        bool seen;
        const char* why;
    };
    // Angles are measured from positive z at the ship. The second case is offset by (200, 250),
    // atan(200 / 250) = 38.7 degrees; the third by (400, 100), 76 degrees. Together they bracket
    // the edge of the default cone without fixing its exact value.
    const Case cases[] = {
        {{500, 200, 550}, true, "ahead, short of the ridge"},
        {{700, 200, 550}, true, "38 degrees off the nose, inside the default cone"},
        {{900, 200, 400}, false, "76 degrees off the nose"},
        {{500, 200, 200}, false, "behind"},
        {{500, 200, 300.3f}, false, "within half a unit"},
        {{500, 200, 1500}, false, "behind the ridge"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = "/o" + std::to_string(n++);
        Make("cobj", path)->SetPosition(c.at);
        EXPECT_EQ(Ok("/ship.ctrlcmd ai {seeobject " + path + "}"), c.seen ? "1" : "0") << c.why;
    }
    Make("cobj", "/far")->SetPosition(math::Vec3{500, 200, 600});
    EXPECT_EQ(Ok("/ship.ctrlcmd ai {seeobject /far}"), "1");
    // The ship is at z 300, so /o0 at z 550 is exactly 250 away and /far at z 600 is 300 away. The
    // limit itself still counts as visible.
    Ok("/ship.ctrlcmd ai {setviewdist 250}");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai {seeobject /o0}"), "1") << "exactly at the view distance";
    EXPECT_EQ(Ok("/ship.ctrlcmd ai {seeobject /far}"), "0") << "beyond the view distance";
    EXPECT_NE(Err("/ship.ctrlcmd ai {seeobject /none}").find("aictrl2: seeobject doesn't exist!."), std::string::npos);
}

TEST_F(BehaviourTest, TheNearestActiveEnemyBecomesTheTargetAndIsSeenOnlyInTheCone) {
    // The distances from the ship are 100, 200 and 600, with /e1 behind it. Selection goes by
    // distance and activity and ignores the view cone, which is why /e1 can be the target while
    // see_target fails.
    Enemies({{500, 200, 400}, {500, 200, 100}, {500, 200, 900}});
    Find("/e0")->SetActive(false);
    Ok("/ship.ctrlcmd ai selectclosesttarget");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai gettargetobj"), "/e1") << "the inactive nearest one is skipped";
    Machine("/fsm/m", {"search", "engage"}, {{"search", "engage", "see_target"}});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}");
    // A timer at 0 makes the next EvaluateTransitions call a decision pass; a positive one would
    // only be counted down and no condition tested.
    s->decisionTimer = 0;
    s->EvaluateTransitions(0.01f);
    EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), "search") << "e1 lies behind the ship";
    // /e1 is 200 away and stays the choice; /e2 at 600 is outside this range. The unlimited
    // selection below can still pick /e2 once /e1 is inactive.
    Ok("/ship.ctrlcmd ai {selectclosesttargetinrange 550}");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai gettargetobj"), "/e1");
    Find("/e1")->SetActive(false);
    Ok("/ship.ctrlcmd ai selectclosesttarget");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai gettargetobj"), "/e2");
    s->decisionTimer = 0;
    s->EvaluateTransitions(0.01f);
    EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), "engage");
    Find("/e2")->SetActive(false);
    // No new selection is made here: refreshing the goals alone has to let go of the inactive
    // target.
    s->RefreshGoals();
    EXPECT_EQ(Ok("/ship.ctrlcmd ai gettargetobj"), "") << "a target that goes inactive is dropped";
}

TEST_F(BehaviourTest, ConditionWordsDecideTheTransitionThePilotTakes) {
    // The enemy is 700 straight ahead, which lies between the 600 and 800 used by the range
    // conditions and inside the 10 degree angle.
    Enemies({{500, 200, 1000}});
    Ok("/ship.ctrlcmd ai selectclosesttarget");
    ai->maxHealth = 100;
    struct Case {
        const char* conditions;
        std::function<void()> setup;
        bool taken;
    };
    // Each row is a complete condition string, and all its words must hold for the transition to
    // be taken. A leading "!" is not always the plain opposite: "lsv 3" and "!lsv 3" both fail
    // here, and so does "!waypoint_in_range" without waypoints.
    const Case cases[] = {
        {"time 5", [&] { s->timeInState = 4.9f; }, false},
        {"time 5", [&] { s->timeInState = 5.1f; }, true},
        {"target_in_range 800", [] {}, true},
        {"target_in_range 600", [] {}, false},
        {"!target_in_range 600", [] {}, true},
        {"hit 2", [&] { s->hitCount = 1; }, false},
        {"hit 2", [&] { s->hitCount = 2; }, true},
        {"hit 0.5", [&] { s->hitCount = 5; }, false}, // no condition at all: never taken
        {"healthpoint_lower_equal 50", [&] { s->health = 50; }, true},
        {"healthpoint_lower_equal 50", [&] { s->health = 51; }, false},
        {"!healthpoint_equal 100", [&] { s->health = 100; }, false},
        {"lsv 3", [] {}, false},
        {"!lsv 3", [] {}, false},
        {"destination_in_range 100",
         [&] {
             // The destination is 100 away horizontally and 200 lower. At a range of 100 neither
             // the word nor its negation holds, while 101 succeeds. So height is left out, since
             // the full distance would be about 224, and both comparisons are strict.
             s->destination = {600, 0, 300};
         },
         false},
        {"!destination_in_range 100",
         [&] {
             s->destination = {600, 0, 300};
         },
         false},
        {"destination_in_range 101",
         [&] {
             s->destination = {600, 0, 300};
         },
         true},
        {"inside_view_angle 10", [] {}, true},
        {"!inside_view_angle 10", [] {}, false},
        {"target see_target target_in_range 800", [] {}, true},
        {"target see_target target_in_range 600", [] {}, false},
        {"waypoint_index_equal 1", [&] { s->waypointIndex = 1; }, true},
        {"!waypoint_in_range", [] {}, false}, // no waypoints
        {"potential_targets !escort !potential_escorts", [] {}, true},
        {"!target_is_player", [] {}, true},
        {"hit_by_player", [&] { s->hitFlag = true; }, false},
        {"!player_in_range 100", [] {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = "/fsm/m" + std::to_string(n++);
        Machine(path, {"a", "b"}, {{"a", "b", c.conditions}});
        Ok("/ship.ctrlcmd ai {addfsm " + path + "}");
        // Each case adds another machine to the same ship, so the newest one, at the end of the
        // list, has to be made current or the pass would judge an earlier case's conditions.
        s->currentMachine = static_cast<int32_t>(s->machines.size()) - 1;
        // The shared state is reset before setup runs, so that a case's own values survive and
        // nothing leaks in from the case before. The destination is not reset; the cases that test
        // it set it themselves.
        s->timeInState = 0;
        s->hitCount = 0;
        s->hitFlag = false;
        s->health = 100;
        s->waypointIndex = 0;
        c.setup();
        s->decisionTimer = 0;
        s->EvaluateTransitions(0.01f);
        EXPECT_EQ(Ok(path + ".getcurrentstate"), c.taken ? "b" : "a") << c.conditions;
        if (c.taken) {
            EXPECT_EQ(s->timeInState, 0) << "a transition restarts the time in state";
        }
        EXPECT_FALSE(s->hitFlag) << "every pass clears the hit flag";
    }
}

TEST_F(BehaviourTest, DecisionsComeEveryTenthOfASecondAndSomeWordsEndThePass) {
    Machine("/fsm/m", {"a", "b"}, {{"a", "b", "time 0.25"}});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}");
    // The timer is tested before it is reduced. From 0.15 the first call leaves 0.05; the second
    // still finds a positive value and only waits, leaving -0.05; the third finds it negative,
    // makes the pass and adds 0.1, giving 0.05.
    s->decisionTimer = 0.15f;
    s->EvaluateTransitions(0.1f);
    EXPECT_NEAR(s->decisionTimer, 0.05f, 1e-6f) << "waiting: no pass";
    s->EvaluateTransitions(0.1f);
    EXPECT_NEAR(s->decisionTimer, -0.05f, 1e-6f);
    s->EvaluateTransitions(0.1f);
    EXPECT_NEAR(s->decisionTimer, 0.05f, 1e-6f) << "a pass adds 0.1, the overshoot carried";

    Machine("/fsm/n", {"a", "b"}, {{"a", "b", "interpolation_done"}});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/n}");
    // /fsm/m already holds index 0, so the machine just added is number 1.
    s->currentMachine = 1;
    // A completed pass clears this flag, so finding it still set afterwards shows that the pass
    // stopped before its end.
    s->hitFlag = true;
    s->decisionTimer = 0;
    s->EvaluateTransitions(0.01f);
    EXPECT_TRUE(s->hitFlag) << "interpolation_done outside an interpolation ends the pass at once";
    EXPECT_EQ(Ok("/fsm/n.getcurrentstate"), "a");
}

TEST_F(BehaviourTest, AnAttackerTurnsTowardItsTargetAndClosesInOnlyOnceItSeesIt) {
    Ok("/ship.ctrlcmd ai {seththrust 10}; /ship.ctrlcmd ai {sethforceyaw 20}; /ctrl/ai.setkdl 1; /ctrl/ai.setkda 4");
    Ok("/ctrl/ai.onevent insight {lappend ::log insight}; /ctrl/ai.onevent outofsight {lappend ::log outofsight}");
    // The offset is (2000, -100), about 93 degrees to the right of the nose.
    Enemies({{2500, 200, 200}}); // abeam on the right, out of the view cone
    Ok("/ship.ctrlcmd ai {setconsiderheightflag 0}");
    Ok("create cfsm /fsm/m; create cfsmstate /fsm/m/hunt");
    Ok("/fsm/m.collectstates");
    // Entering hunt runs this script, and hostcmd passes both commands to the ship the machine
    // belongs to. The machine is therefore added to the ship before setcurrentstate is called.
    Ok("/fsm/m/hunt.onevent init {hostcmd {selectclosesttarget; selectbehaviour attack}}");
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}");
    Ok("/fsm/m.setcurrentstate hunt");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai gettargetobj"), "/e0");
    Frame(ship, 0.02f);
    EXPECT_GT(s->torqueAcc.y, 0) << "it turns right";
    EXPECT_FLOAT_EQ(s->forceAcc.x, 0) << "no thrust toward a target it cannot see";
    EXPECT_FLOAT_EQ(s->forceAcc.z, 0);
    EXPECT_EQ(TakeLog(), "");
    // The loop reads the log without emptying it, so that TakeLog below still finds the entry. It
    // gives up after 200 frames, 4 seconds of simulated time.
    for (int i = 0; i < 200 && Ok("set ::log").empty(); ++i)
        Frame(ship, 0.02f);
    EXPECT_EQ(TakeLog(), "insight");
    EXPECT_GT(Heading(ship), 40);
    const float before = std::hypot(ship->GetPosition().x - 2500, ship->GetPosition().z - 200);
    for (int i = 0; i < 50; ++i)
        Frame(ship, 0.02f);
    EXPECT_LT(std::hypot(ship->GetPosition().x - 2500, ship->GetPosition().z - 200), before - 20) << "closing in";
    EXPECT_TRUE(s->targetInFireRange) << "within the fire range of 3500";
}

TEST_F(BehaviourTest, EscapeFliesAwayFromTheTargetAndBreakTurnsOffToASide) {
    Enemies({{500, 200, 800}});
    Ok("/ship.ctrlcmd ai selectclosesttarget; /ship.ctrlcmd ai findescapedest");
    // The target is at z 800 and the ship at z 300, so the point 10000 away on the far side is z
    // -9700.
    EXPECT_NEAR(s->destination.z, 300 - 10000, 1e-2f) << "straight away from it, level";
    EXPECT_NEAR(s->destination.x, 500, 1e-2f);
    EXPECT_NEAR(s->destination.y, 200, 1e-2f);
    Ok("/ship.ctrlcmd ai findbreakdest");
    EXPECT_NEAR(std::fabs(s->destination.x - 500), 10000, 1e-2f) << "to the left or right of the nose";
    EXPECT_NEAR(s->destination.z, 300, 1e-2f);

    // A ship told to break flies away to its side.
    Ok("/ship.ctrlcmd ai {seththrust 10}; /ship.ctrlcmd ai {sethforceyaw 20}; /ctrl/ai.setkdl 1; /ctrl/ai.setkda 4");
    Ok("/ship.ctrlcmd ai {setconsiderheightflag 0}");
    Machine("/fsm/m", {"evade"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {selectbehaviour break}");
    // Either side is a valid choice, so the sign is read back from the destination once the
    // behaviour is selected. Multiplying by it below makes the distance flown positive for both.
    const float side = s->destination.x > 500 ? 1.0f : -1.0f;
    for (int i = 0; i < 300; ++i)
        Frame(ship, 0.02f);
    EXPECT_GT((ship->GetPosition().x - 500) * side, 300) << "broke away to the side";
}

TEST_F(BehaviourTest, APatrolLoopsItsWaypointsAndFliesHighOverThoseUnderground) {
    FlatGround(100);
    Ok("/ship.ctrlcmd ai {addwaypoint 500 0 2000}");
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {selectbehaviour patrol}");
    Ok("/ship.ctrlcmd ai {sethforcelift 1}");
    // The ship is 100 short of the waypoint horizontally, near enough to count as reached. With
    // the ground at 100, flying 500 above it means a height of 600, so at 1000 the ship is 400 too
    // high.
    ship->SetPosition(math::Vec3{500, 1000, 1900});
    ship->UpdateBoundingSphere();
    // A long wait keeps decision passes out of the frame, so only the behaviour acts.
    s->decisionTimer = 10;
    Frame(ship, 0.01f);
    EXPECT_EQ(s->waypointIndex, 0) << "a single waypoint: reached, it is still next";
    // The waypoint is 100 below the ground: it is flown at 500 above it, so the 1000-high ship keeps its band
    // (max 500 above ground) by lifting down, not by diving to the waypoint.
    EXPECT_LT(s->forceAcc.y, 0);
    EXPECT_EQ(Ok("/ship.ctrlcmd ai islastwaypoint"), "1");
}

TEST_F(BehaviourTest, ACrashIntoTheGroundKillsTheShipAndSwitchesItsControllersOff) {
    FlatGround(100);
    ai->maxHealth = 100;
    // Both events write to the same log, so a water crash reported by mistake would show up in the
    // comparison.
    Ok("/ctrl/ai.onevent groundcrash {lappend ::log groundcrash}; /ctrl/ai.onevent watercrash {lappend ::log "
       "watercrash}");
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {selectbehaviour crashidle}");
    s->health = 100;
    TakeLog();
    // Only 5 above the ground at 100: the crash is reported before the ship's position reaches the
    // surface.
    ship->SetPosition(math::Vec3{500, 105, 500});
    Frame(ship, 0.01f);
    EXPECT_EQ(TakeLog(), "groundcrash");
    EXPECT_EQ(s->health, 0);
    EXPECT_FALSE(s->IsActive());
    EXPECT_FLOAT_EQ(s->lift, 0);
    Frame(ship, 0.01f);
    EXPECT_EQ(TakeLog(), "") << "no further step runs";
}

TEST_F(BehaviourTest, InterpolationBlendsToTheEndPoseAndAZeroTimeJumpsThere) {
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}");
    Ok("/ship.ctrlcmd ai {setinterpolendpos 500 200 1300}; /ship.ctrlcmd ai {setinterpoltime 2}");
    Ok("/ship.ctrlcmd ai {selectbehaviour interpolate}");
    s->timeInState = 0;
    s->decisionTimer = 100;
    Frame(ship, 0.5f);
    // After 0.5 of 2 seconds a quarter of the 1000 units is covered, giving z 550. The next frame
    // brings the time to 2.5, past the end, and the position stops at 1300 instead of
    // overshooting.
    EXPECT_NEAR(ship->GetPosition().z, 300 + 1000 * 0.25f, 1e-2f);
    Frame(ship, 2.0f);
    EXPECT_NEAR(ship->GetPosition().z, 1300, 1e-3f);
    EXPECT_FLOAT_EQ(s->interpTime, 0);
    ship->SetPosition(math::Vec3{0, 0, 0});
    // The finished interpolation left interpTime at 0, so this frame has both a zero duration and
    // zero elapsed time.
    s->timeInState = 0;
    Frame(ship, 0.0f);
    EXPECT_NEAR(ship->GetPosition().z, 1300, 1e-3f) << "time 0 in a frame of time 0: the end pose, no 0 / 0";
}

} // namespace

namespace {

TEST_F(BehaviourTest, AShipShotDownByItsHealthEventTumblesToTheGroundAndReportsIt) {
    FlatGround(100);
    ai->maxHealth = 60;
    // Both values start at 60, so the 60 points taken below are the only loss and bring the health
    // exactly to the event's threshold of 0.
    s->health = s->previousHealth = 60;
    Ok("/ctrl/ai.addhealthevent shotdown 0; /ctrl/ai.onevent shotdown {/ctrl/ai.selectbehaviour crash}");
    // The scripts address the shared /ctrl/ai, yet the behaviour and the pilot number 10 belong to
    // the ship: while an event runs, commands to the controller act on the ship that raised it.
    Ok("/ctrl/ai.onevent groundcrash {lappend ::log down:[/ctrl/ai.getpilot]}");
    Ok("/ship.ctrlcmd ai {setpilot 10}");
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {selectbehaviour patrol}");
    s->appliedForce = math::Vec3{};
    TakeLog();
    Ok("/ship.ctrlcmd ai {dechealthpts 60}");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai getbehaviour"), "crash") << "the health event runs for the ship that was hit";
    for (int i = 0; i < 300 && Ok("set ::log").empty(); ++i)
        Frame(ship, 0.02f);
    EXPECT_EQ(TakeLog(), "down:10") << "pulled down hard, it hits the ground";
    EXPECT_FALSE(s->IsActive());
}

} // namespace
