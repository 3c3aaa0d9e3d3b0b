// State variables, level states and game variables: the condition texts, when level states fire, delayed
// operations, the error texts of the commands, and saved variables carried over a restart after a failed
// mission.
#include "game/levelstates.h"

#include <gtest/gtest.h>

#include "app/services.h"
#include "support/fakeinputmanager.h"

#include "levelfixture.h"

namespace {

using leveltest::Level;
using leveltest::LevelScript;

// Parse reads a number at the start of each token and ignores what follows it, so "3x" is id 3, a
// bare "!" is a negated id 0, and too many digits clamp to the largest int32_t. A token that
// starts with something else fails the whole text and leaves no conditions, even those read before
// it: "3 x" gives an empty list. A tab doesn't end a token, so "3\t4" is one token whose number
// stops at 3. Empty text is valid and has no conditions.
TEST(LevelStateConditions, TokensAreIdsOrNegatedIdsAndAnythingElseIsRefused) {
    struct Row {
        const char* text;
        bool valid;
        std::vector<std::pair<int32_t, bool>> conditions; // id, flag must be set
    };
    const Row rows[] = {
        {"3 !7", true, {{3, true}, {7, false}}},
        {"3x 4", true, {{3, true}, {4, true}}},
        {"  12   !0  ", true, {{12, true}, {0, false}}},
        {"!", true, {{0, false}}},
        {"99999999999", true, {{2147483647, true}}},
        {"", true, {}},
        {"x3", false, {}},
        {"3 x", false, {}},
        {"3\t4", true, {{3, true}}}, // only blanks separate
    };
    for (const Row& row : rows) {
        game::LevelState state;
        ASSERT_EQ(state.Parse(row.text), row.valid) << row.text;
        std::vector<std::pair<int32_t, bool>> got;
        for (const auto& c : state.conditions)
            got.emplace_back(c.id, c.set);
        EXPECT_EQ(got, row.conditions) << row.text;
    }
}

class LevelStates : public Level {
protected:
    void SetUp() override {
        Level::SetUp();
        // Tests append to ::fired from the state scripts, so its text shows which states fired and
        // in what order. Flags and counters of 3, 5 and 7 start at 0.
        level = Load("set ::fired {}\n"
                     "foreach id {3 5 7} {$LEVELMGR.createstatevar $id}\n");
    }
    // One frame's level logic.
    void Step(float dt = 0.02f) { level->UpdateLevelStates(dt); }
    std::string Fired() { return Ok("set ::fired"); }
    game::CLevelMgr* level = nullptr;
};

// The first argument of createlevelstate limits how often the state fires, and 0 means no limit. A
// state is looked at only after a set or clear of a variable in its own conditions: the first
// change to 3 leaves the {!5} state silent although its condition holds.
TEST_F(LevelStates, AStateFiresInTheFrameAfterAChangeWhenAllItsConditionsHold) {
    Ok("$LEVELMGR.createlevelstate 1 {3 !7} {lappend ::fired once}");
    Ok("$LEVELMGR.createlevelstate 0 {!5} {lappend ::fired always}");
    Step();
    EXPECT_EQ(Fired(), "") << "conditions that hold from the start fire only after a change";
    Ok("$LEVELMGR.setstatevar 3 0");
    EXPECT_EQ(Fired(), "");
    Step();
    EXPECT_EQ(Fired(), "once");
    Ok("$LEVELMGR.setstatevar 3 0; $LEVELMGR.clrstatevar 5 0");
    Step();
    EXPECT_EQ(Fired(), "once always") << "a count of 1 fires once; a clear of a clear flag still counts";
    // A variable's flag and its counter are separate: the counter goes to 1 and is then
    // overwritten with 9, while the flag of 5 stays clear.
    Ok("$LEVELMGR.incstatevarcount 5 0; $LEVELMGR.setstatevarcount 5 9 0");
    Step();
    EXPECT_EQ(Fired(), "once always") << "counter operations trigger nothing";
    Ok("$LEVELMGR.setstatevar 7 0; $LEVELMGR.clrstatevar 5 0");
    Step();
    EXPECT_EQ(Fired(), "once always always");
    EXPECT_EQ(Ok("$LEVELMGR.getstatevarcount 5"), "9");
}

TEST_F(LevelStates, ScriptsRunWithTheLevelManagerCurrentAndMayAddStates) {
    // The commands inside the state script have no $LEVELMGR prefix, so they work only if the
    // manager is the current task while it runs. The script also adds to the states while they are
    // being processed, which the update must survive.
    Ok("$LEVELMGR.createlevelstate 1 {3} {lappend ::fired [getname]; createlevelstate 1 {5} {lappend ::fired late}}");
    Ok("$LEVELMGR.setstatevar 3 0");
    Step();
    EXPECT_EQ(Fired(), "levelmgr");
    Ok("$LEVELMGR.setstatevar 5 0");
    Step();
    EXPECT_EQ(Fired(), "levelmgr late");
}

TEST_F(LevelStates, DelayedOperationsWaitTheirScaledTimeAndCountersStopAtZero) {
    // The last argument is a delay in milliseconds, and 0 acts at once. The decrement of 7 must
    // leave its counter at 0: had it gone to -1, the increment due after 500 ms would give 0
    // instead of 1.
    Ok("$LEVELMGR.setstatevar 5 2000; $LEVELMGR.decstatevarcount 7 0; $LEVELMGR.incstatevarcount 7 500");
    Step(1.0f);
    EXPECT_EQ(Ok("$LEVELMGR.getstatevar 5"), "0");
    EXPECT_EQ(Ok("$LEVELMGR.getstatevarcount 7"), "1");
    Step(1.0f);
    EXPECT_EQ(Ok("$LEVELMGR.getstatevar 5"), "1");
    Ok("$LEVELMGR.decstatevarcount 7 0; $LEVELMGR.decstatevarcount 7 0");
    EXPECT_EQ(Ok("$LEVELMGR.getstatevarcount 7"), "0");
    level->updateWorld = false;
    // A delay of 100 would be over within the 1.0 s step if time counted here.
    Ok("$LEVELMGR.setstatevar 3 100");
    Step(1.0f);
    EXPECT_EQ(Ok("$LEVELMGR.getstatevar 3"), "0") << "nothing runs while the world stands still";
}

TEST_F(LevelStates, MissingVariablesAndBadArgumentsGiveTheirTexts) {
    const struct {
        const char* script;
        const char* error;
    } rows[] = {
        {"$LEVELMGR.createstatevar 3", "state variable already exists!"},
        {"$LEVELMGR.savestatevar 4", "levelmgr.savestatevar - state variable does not exist!."},
        {"$LEVELMGR.getstatevar 4", "state variable does not exist!"},
        {"$LEVELMGR.getstatevarcount 4", "state variable does not exist!"},
        {"$LEVELMGR.setstatevar 4 0", "state variable does not exist!"},
        {"$LEVELMGR.setstatevarcount 4 1 0", "state variable does not exist!"},
        {"$LEVELMGR.getgamevar 256", "game variable does not exist!"},
        {"$LEVELMGR.setgamevar -1 0", "game variable does not exist!"},
        {"$LEVELMGR.createlevelstate 1 {x3} {}", "createlevelstate failed!"},
    };
    for (const auto& row : rows) {
        const std::string error = Err(row.script);
        // The expected text is searched for within the message, so the command may put more around
        // it.
        EXPECT_NE(error.find(row.error), std::string::npos) << row.script << " -> " << error;
    }
    Ok("$LEVELMGR.loadstatevar 4"); // never saved: nothing to do
}

TEST_F(LevelStates, GameVariablesKeepTheirLow16Bits) {
    // 70000 - 65536 = 4464. The low 16 bits are read back as a signed number, so -1 survives.
    Ok("$LEVELMGR.setgamevar 0 70000; $LEVELMGR.setgamevar 255 -1");
    EXPECT_EQ(Ok("$LEVELMGR.getgamevar 0"), "4464");
    EXPECT_EQ(Ok("$LEVELMGR.getgamevar 255"), "-1");
}

// A failed mission that the player continues loads the level again with what its scripts saved; a restart from
// the pause menu or the script does not.
class SavedStates : public Level {
protected:
    void SetUp() override {
        Level::SetUp();
        // The level script runs again on each load, so it creates both variables clear and only
        // then lets loadstatevar bring back a saved value.
        Pack("saved.qrf", {{"main.qsc", LevelScript(100000) + "$LEVELMGR.createstatevar 1\n"
                                                              "$LEVELMGR.createstatevar 2\n"
                                                              "$LEVELMGR.loadstatevar 1\n"
                                                              "$LEVELMGR.loadstatevar 2\n"}});
        ASSERT_TRUE(game->LoadLevel("saved.qrf"));
    }
    // Runs the level to its end; the player presses `keys` in the frames after the script's failure.
    void PlayAndRestart(const std::string& script, std::vector<uint32_t> keys) {
        testsupport::FakeInputManager input(std::move(keys));
        // Declared after the input manager so that it is destroyed first, and the slot never
        // refers to a dead object.
        core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
        Ok(script);
        game->RunLevelIteration(game::GetLevelManager());
    }
    std::string Vars() { return Ok("list [$LEVELMGR.getstatevar 1] [$LEVELMGR.getstatevar 2]"); }
};

TEST_F(SavedStates, AFailedMissionContinuedWithEnterKeepsTheSavedVariables) {
    // Both flags are set before the failure, so only the moment of the save separates them. The
    // first frame has no key and the second has Enter, which continues the mission.
    PlayAndRestart("$LEVELMGR.setstatevar 1 0; $LEVELMGR.savestatevar 1; $LEVELMGR.setstatevar 2 0;"
                   "$LEVELMGR.missionfailure; $LEVELMGR.savestatevar 2",
                   {0, app::ActionEnter});
    ASSERT_NE(game::GetLevelManager(), nullptr);
    EXPECT_EQ(Vars(), "1 0") << "variable 1 was saved; the save of 2 came after the failure";
}

TEST_F(SavedStates, ARestartWithoutAFailureStartsAfresh) {
    // The variable is saved just as in the test above, but without missionfailure the reloaded
    // level finds nothing to load.
    PlayAndRestart("$LEVELMGR.setstatevar 1 0; $LEVELMGR.savestatevar 1; $LEVELMGR.restartlevel", {});
    ASSERT_NE(game::GetLevelManager(), nullptr);
    EXPECT_EQ(Vars(), "0 0");
}

} // namespace
