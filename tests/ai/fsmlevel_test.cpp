// Starting a level restarts its state machines: each machine sitting right under "/fsm" has its current state
// sent "init" again, ahead of "intro".
#include <gtest/gtest.h>

#include "actors/classes.h"
#include "ai/classes.h"
#include "game/levelfixture.h"

namespace {

class FsmLevel : public leveltest::Level {
protected:
    void SetUp() override {
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        Level::SetUp();
    }
};

TEST_F(FsmLevel, ARunStartsTheCurrentStateOfEachMachineUnderFsmBeforeIntro) {
    game::CLevelMgr* level = Load("create cfsm /fsm/guard\n"
                                  "create cfsmstate /fsm/guard/idle\n"
                                  "create cfsmstate /fsm/guard/alert\n"
                                  "/fsm/guard/idle.onevent init {lappend ::events idle}\n"
                                  "/fsm/guard/alert.onevent init {lappend ::events alert}\n"
                                  "/fsm/guard.collectstates\n"
                                  "/fsm/guard.setcurrentstate alert\n"
                                  // Not started: a machine deeper down, one without a current state, and a
                                  // plain object.
                                  "create cfsm /fsm/squad/inner\n"
                                  "create cfsmstate /fsm/squad/inner/s\n"
                                  "/fsm/squad/inner/s.onevent init {lappend ::events inner}\n"
                                  "/fsm/squad/inner.collectstates\n"
                                  "create cfsm /fsm/raw\n"
                                  "create cfsmstate /fsm/raw/r\n"
                                  "/fsm/raw/r.onevent init {lappend ::events raw}\n"
                                  "create cbase /fsm/note\n"
                                  "set ::events {}\n",
                                  10);
    ASSERT_NE(level, nullptr);
    level->Run();
    EXPECT_EQ(Ok("set ::events"), "alert intro outro2");
    EXPECT_TRUE(level->Exit());
    EXPECT_EQ(objects().Lookup("/fsm"), nullptr) << "the machines go with the level";
}

} // namespace
