/*
 * Builds state machines through script commands, collects their states into an indexed table, then
 * checks switching, error boxes, transition choice and the routing of host commands. The fixture's
 * states append their init, exit and run events to one script list, and reading that log also
 * empties it, so an expectation covers what fired since the last read. Collection has to come
 * before any switch or decision, because it fills the table, resolves successor names to indexes
 * and enters the first state. Recorded boxes pile up until a test clears them.
 */
#include "ai/fsm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/fsmstate.h"
#include "fsmfixture.h"

namespace {

using fsmtest::FsmTest;
using fsmtest::TestHostInstance;

TEST_F(FsmTest, AScriptBuildsAMachineWhoseFirstStateStartsOnCollection) {
    actors::CFSM* fsm = Machine("/fsm/m", {"patrol", "attack"});
    // Registered to show that collection does not fire the machine's own init: the log read after
    // it holds the two patrol-init entries and no machine-init.
    Ok("/fsm/m.onevent init {lappend ::log machine-init}");
    Ok("/fsm/m/patrol.addstatetransition attack {see_target target_in_range 800}");
    Ok("/fsm/m/attack.addstatetransition patrol {!target_in_range 1200}");
    Ok("/fsm/m/attack.addstatetransition attack {hit 2}");
    EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), "") << "no state before collection";
    // The state children exist by now, yet the table is empty: creating a child does not enter it,
    // collecting does.
    EXPECT_EQ(fsm->GetState(0), nullptr);

    // Indexes follow the order of the children, patrol 0 and attack 1, which gives the successors
    // 1, 0 and 1 checked below.
    Ok("/fsm/m.collectstates");
    EXPECT_EQ(Log(), "patrol-init patrol-init") << "the first state is entered twice, never left";
    EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), "patrol");
    EXPECT_EQ(Ok("/fsm/m.gethost"), "");
    EXPECT_EQ(Ok("/fsm/m.getstatenum"), "0") << "accepted, and the machine sets no result";
    ASSERT_EQ(fsm->StateCount(), 2u);
    EXPECT_EQ(fsm->GetCurrentIndex(), 0);

    const auto& patrol = State("/fsm/m/patrol")->GetTransitions();
    ASSERT_EQ(patrol.size(), 1u);
    EXPECT_EQ(patrol[0].successor, 1);
    // Three words make two conditions, as see_target takes no argument and target_in_range takes
    // the 800.
    EXPECT_EQ(patrol[0].conditions.size(), 2u);
    EXPECT_TRUE(patrol[0].words.empty()) << "the words are freed once collected";
    const auto& attack = State("/fsm/m/attack")->GetTransitions();
    ASSERT_EQ(attack.size(), 2u);
    EXPECT_EQ(attack[0].successor, 0);
    EXPECT_EQ(attack[1].successor, 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(FsmTest, SwitchingFiresExitOnTheOldStateThenInitOnTheNew) {
    actors::CFSM* fsm = Machine("/fsm/m", {"a", "b", "c"});
    Ok("/fsm/m.collectstates");
    // Drops the two a-init entries left by collection, so that the next read shows the switch
    // alone.
    Log();
    EXPECT_TRUE(fsm->SetStateByIndex(1));
    EXPECT_EQ(Log(), "a-exit b-init");
    EXPECT_TRUE(fsm->SetStateByIndex(1));
    EXPECT_EQ(Log(), "b-init") << "re-entering a state fires no exit";
    Ok("/fsm/m.setcurrentstate c");
    EXPECT_EQ(Log(), "b-exit c-init");
    Ok("/fsm/m.setcurrentstate C");
    EXPECT_EQ(Log(), "") << "names match exactly; an unknown one changes nothing and succeeds";
    EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), "c");

    // Both fire an event on the current state without switching: there is no exit, and c stays
    // current.
    fsm->RunCurrentState();
    fsm->InitCurrentState();
    EXPECT_EQ(Log(), "c-run c-init");

    // Three states take the indexes 0 to 2, so 3 is the first one beyond the table. The call
    // returns false and c is left without its exit event.
    EXPECT_FALSE(fsm->SetStateByIndex(3));
    EXPECT_EQ(fsm->GetCurrentIndex(), actors::CFSM::NoState);
    EXPECT_EQ(Log(), "") << "an index beyond the table leaves no state and fires nothing";
    EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), "");
    fsm->RunCurrentState();
    fsm->InitCurrentState();
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(fsm->SetStateByIndex(0));
    EXPECT_EQ(Log(), "a-init") << "nothing was current to leave";
}

TEST_F(FsmTest, ScriptsThatDeleteStatesOrTheMachineStopTheSwitchCleanly) {
    actors::CFSM* fsm = Machine("/fsm/m", {"a", "b"});
    Ok("/fsm/m.collectstates");
    Log();
    // Deleting a state does not shift or shrink the table. Index 1 is still accepted, so a is
    // left, but no state is found there to enter.
    Ok("delete /fsm/m/b");
    EXPECT_TRUE(fsm->SetStateByIndex(1)) << "the index is in the table; its state is gone";
    EXPECT_EQ(Log(), "a-exit");
    EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), "");

    Ok("create cfsm /fsm/n; create cfsmstate /fsm/n/x; create cfsmstate /fsm/n/y");
    // The exit script deletes the machine halfway through a switch. The init handler on y would
    // log if the switch carried on after that.
    Ok("/fsm/n/x.onevent exit {lappend ::log x-exit; delete /fsm/n}");
    Ok("/fsm/n/y.onevent init {lappend ::log y-init}");
    Ok("/fsm/n.collectstates");
    fsm = actors::AsFSM(objects().Lookup("/fsm/n"));
    // The machine is gone when this returns, so fsm must not be used afterwards; the check below
    // looks the path up again instead.
    EXPECT_TRUE(fsm->SetStateByIndex(1));
    EXPECT_EQ(Log(), "x-exit") << "the machine went with its states";
    EXPECT_EQ(objects().Lookup("/fsm/n"), nullptr);

    Ok("create cfsm /fsm/o; create cfsmstate /fsm/o/first");
    // Collection normally enters the first state twice. Here the first entry deletes the machine,
    // and a single first-init in the log shows that the second never came.
    Ok("/fsm/o/first.onevent init {lappend ::log first-init; delete /fsm/o}");
    Ok("/fsm/o.collectstates");
    EXPECT_EQ(Log(), "first-init") << "collection stops with its machine";
}

TEST_F(FsmTest, CollectionShowsEachScriptDataErrorInItsOwnBox) {
    // A transition to a state that does not exist: two boxes, and the transition is gone.
    Machine("/fsm/m", {"idle", "hunt"});
    // The good transition sits between two bad ones, so dropping the bad ones must neither lose
    // nor skip it. It ends up at position 0 with hunt's index, 1.
    Ok("/fsm/m/idle.addstatetransition nowhere {time 5}");
    Ok("/fsm/m/idle.addstatetransition hunt {time 1}");
    Ok("/fsm/m/idle.addstatetransition elsewhere {time 2}");
    Ok("/fsm/m.collectstates");
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"ERROR: missing Definition of state nowhere",
                                                     "ERROR: missing Definition of state elsewhere",
                                                     "ERROR: fsm: m state: idle contains bad transition \n"}));
    EXPECT_EQ(boxes.captions, std::vector<std::string>(3, "Varno v5.24"));
    ASSERT_EQ(State("/fsm/m/idle")->GetTransitions().size(), 1u);
    EXPECT_EQ(State("/fsm/m/idle")->GetTransitions()[0].successor, 1);

    // Without any child: the command fails.
    boxes.shown.clear();
    Ok("create cfsm /fsm/empty");
    EXPECT_EQ(Err("/fsm/empty.collectstates"),
              "TCLScript: empty.collectstates -  a problem occured while collecting states.");
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"ERROR: statemachine has got no succ list\n"}));

    // Children but no states: collection goes on and leaves no current state.
    boxes.shown.clear();
    Ok("create cfsm /fsm/plain; create cbase /fsm/plain/note");
    Ok("/fsm/plain.collectstates");
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"ERROR: no state found or number of states exceeding 254!\n"}));
    EXPECT_EQ(Ok("/fsm/plain.getcurrentstate"), "");

    // Namesakes: one box per earlier namesake, both in the table, successors resolve to the later one.
    boxes.shown.clear();
    actors::CFSM* dup = Machine("/fsm/dup", {"s"});
    // The cbase child lies between the states but takes no index: s is 0, t is 1, u is 2 and go is
    // 3.
    Ok("create cbase /fsm/dup/other; create cfsmstate /fsm/dup/t");
    // Renaming after creation is how siblings come to share a name; t and u are still looked up by
    // the paths they were created under. The boxes add up to three: t has one earlier namesake and
    // u has two.
    objects().Lookup("/fsm/dup/t")->SetName("s");
    Ok("create cfsmstate /fsm/dup/u");
    objects().Lookup("/fsm/dup/u")->SetName("s");
    Ok("create cfsmstate /fsm/dup/go");
    Ok("/fsm/dup/go.addstatetransition s {time 1}");
    Ok("/fsm/dup.collectstates");
    EXPECT_EQ(boxes.shown, std::vector<std::string>(3, "ERROR: found duplicate statename!\n"));
    EXPECT_EQ(dup->StateCount(), 4u);
    EXPECT_EQ(State("/fsm/dup/go")->GetTransitions()[0].successor, 2);
}

TEST_F(FsmTest, AStatesBadConditionWordIsShownAndItsTransitionKept) {
    Machine("/fsm/m", {"a", "b"});
    // The double space leaves an empty word after see_target, and the box text ends in nothing,
    // just as for the empty list on the next line. The condition read before it is kept.
    Ok("/fsm/m/a.addstatetransition b {see_target  target}");
    Ok("/fsm/m/a.addstatetransition b {}");
    // Bad condition words are reported as the transition is added, before any collection, whereas
    // an unknown successor shows up when the states are collected.
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{" missing token for: \n", " missing token for: \n"}));
    Ok("/fsm/m.collectstates");
    const auto& t = State("/fsm/m/a")->GetTransitions();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].conditions.size(), 1u);
    EXPECT_TRUE(t[1].conditions.empty());
    EXPECT_EQ(t[1].successor, 1);
}

TEST_F(FsmTest, ACollectionAfterTheFirstRebuildsTheTableAndKeepsResolvedSuccessors) {
    actors::CFSM* fsm = Machine("/fsm/m", {"a", "b"});
    Ok("/fsm/m/a.addstatetransition b {time 1}");
    Ok("/fsm/m.collectstates");
    // The new state comes last, at index 2. Its successor is still a word to resolve, while the
    // words of a's transition were freed by the first collection, so that one must keep the index
    // it has.
    Ok("create cfsmstate /fsm/m/c; /fsm/m/c.addstatetransition a {time 2}");
    // Makes b current, so that the second collection has a state to leave: b-exit comes before the
    // two entries of a.
    fsm->SetStateByIndex(1);
    Log();
    Ok("/fsm/m.collectstates");
    EXPECT_EQ(fsm->StateCount(), 3u) << "each state once";
    EXPECT_EQ(Log(), "b-exit a-init a-init");
    EXPECT_EQ(State("/fsm/m/a")->GetTransitions()[0].successor, 1);
    EXPECT_EQ(State("/fsm/m/c")->GetTransitions()[0].successor, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// The host's decision over a patrol state, against the values the host senses.
TEST_F(FsmTest, AHostTakesTheFirstTransitionWhoseConditionsAllHold) {
    actors::CFSM* fsm = Machine("/fsm/m", {"patrol", "attack", "flee", "wait", "never"});
    // Never holds here: the host's hit test also asks for more than 0 hits, and hits stays 0.
    // Being first in order, it would win every case if it did hold.
    Ok("/fsm/m/patrol.addstatetransition never {hit 0}");
    // The host compares the argument with a squared distance, so 800 has to arrive squared: 500
    // gives 250000, below 640000, and 1000 gives 1000000, above it.
    Ok("/fsm/m/patrol.addstatetransition attack {see_target target_in_range 800}");
    Ok("/fsm/m/patrol.addstatetransition flee {healthpoint_lower_equal 20}");
    // The host does not support inside_view_angle. As the first condition it fails the transition
    // even at time 11, past the 10; in the next line it comes second and is skipped once time 60
    // has passed 50.
    Ok("/fsm/m/patrol.addstatetransition wait {inside_view_angle 30 time 10}");
    Ok("/fsm/m/patrol.addstatetransition wait {time 50 inside_view_angle 30}");
    Ok("/fsm/m.collectstates");
    TestHostInstance* host = Actor("/gfx/ship");
    ASSERT_NE(host, nullptr);
    Ok("/gfx/ship.ctrlcmd host {addfsm /fsm/m}");
    ASSERT_EQ(host->machine, fsm->GetHandle());

    struct Case {
        const char* what;
        bool target;
        float distance;
        float health;
        float time;
        const char* state;
    };
    const Case cases[] = {
        {"nothing holds", false, 0, 100, 0, "patrol"},
        {"a target out of range", true, 1000, 100, 0, "patrol"},
        {"a target in range", true, 500, 100, 0, "attack"},
        {"the first transition wins", true, 500, 10, 0, "attack"},
        {"low health", false, 0, 20, 0, "flee"},
        {"an unsupported first condition fails", false, 0, 100, 11, "patrol"},
        {"an unsupported later condition is skipped", false, 0, 100, 60, "wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the machine back in patrol whatever the previous case chose; the read after it
        // discards the events of that reset.
        fsm->SetStateByIndex(0);
        Log();
        host->target = c.target;
        host->distanceSq = c.distance * c.distance;
        host->health = c.health;
        host->timeInState = c.time;
        // A step of 0 leaves the time at exactly the case's value. The host runs the current state
        // after deciding, so a new state gets its init and its run in the same step.
        host->Step(0);
        const std::string want = c.state;
        EXPECT_EQ(Ok("/fsm/m.getcurrentstate"), want);
        EXPECT_EQ(Log(), want == "patrol" ? "patrol-run" : "patrol-exit " + want + "-init " + want + "-run");
    }
}

TEST_F(FsmTest, AHostTestThatEndsThePassTakesNoTransition) {
    actors::CFSM* fsm = Machine("/fsm/m", {"a", "b"});
    // The test host answers interpolation_done by ending the pass. At time 2 the first condition
    // holds and the pass ends there, so the second transition is not taken although it would hold.
    Ok("/fsm/m/a.addstatetransition b {time 1 interpolation_done}");
    Ok("/fsm/m/a.addstatetransition b {time 1}");
    Ok("/fsm/m.collectstates");
    TestHostInstance* host = Actor("/gfx/ship");
    Ok("/gfx/ship.ctrlcmd host {addfsm /fsm/m}");
    host->timeInState = 2;
    // Asks for the decision without a host step, so nothing switches and a is still current for
    // the second question.
    EXPECT_EQ(actors::DecideTransition(*fsm->GetCurrentState(), *host).outcome, actors::FSMDecision::Ended);
    host->timeInState = 0;
    EXPECT_EQ(actors::DecideTransition(*fsm->GetCurrentState(), *host).outcome, actors::FSMDecision::None)
        << "a failed condition ends its transition before the end of the pass is reached";
}

TEST_F(FsmTest, HostCommandsReachTheBoundActorThroughTheMachineAndItsStates) {
    Machine("/fsm/m", {"a"});
    Ok("/fsm/m.onevent init {lappend ::log machine-init}");
    Ok("/fsm/m.collectstates");
    Log();
    Ok("/fsm/m.hostcmd {sethits 9}");
    TestHostInstance* first = Actor("/gfx/one");
    TestHostInstance* second = Actor("/gfx/two");
    EXPECT_EQ(first->hits, 0) << "without a host the script does not run";

    // Binding is what fires the machine's init, since addfsm calls Init after BindHost.
    Ok("/gfx/one.ctrlcmd host {addfsm /fsm/m}");
    EXPECT_EQ(Log(), "machine-init");
    // The host's name is the path of the controller template, not of the actor; the bound instance
    // is kept apart from it.
    EXPECT_EQ(Ok("/fsm/m.gethost"), "/ctrl/host");
    Ok("/fsm/m.hostcmd {sethits 3}");
    EXPECT_EQ(first->hits, 3);
    // A state passes the script on to its machine, so it reaches the same instance.
    Ok("/fsm/m/a.hostcmd {sethits 4}");
    EXPECT_EQ(first->hits, 4);

    // A later binding replaces the host instance.
    Ok("/gfx/two.ctrlcmd host {addfsm /fsm/m}");
    Ok("/fsm/m.hostcmd {sethits 5}");
    EXPECT_EQ(first->hits, 4);
    EXPECT_EQ(second->hits, 5);

    // An error inside the host script becomes the error of hostcmd itself.
    EXPECT_EQ(Err("/fsm/m.hostcmd {error broken}"), "TCLScript: broken");
    EXPECT_EQ(Err("/gfx/one.ctrlcmd host {addfsm /gfx/two}"), "TCLScript: host.addfsm - fsm not found.");
    Ok("create cfsmstate /lonely");
    EXPECT_EQ(Err("/lonely.hostcmd {sethits 1}"), "TCLScript: lonely.hostcmd - missing statemachine.");

    // The bound actor's object is gone: instance commands fail as outside "ctrlcmd".
    Ok("delete /gfx/two");
    // The template still exists, so the script runs, but there is no current instance for sethits
    // to work on.
    EXPECT_EQ(Err("/fsm/m.hostcmd {sethits 6}"), "TCLScript: host.sethits - call via 'ctrlcmd' only.");
    // The host template is gone: there is no host.
    Ok("delete /ctrl/host");
    EXPECT_EQ(Ok("/fsm/m.gethost"), "");
    // The script would fail if it ran, so the success of the command shows that it was skipped.
    Ok("/fsm/m.hostcmd {error {not run}}");
}

TEST_F(FsmTest, AHostThatDoesNotDecideWithMachinesIsRefused) {
    actors::CFSM* fsm = Machine("/fsm/m", {"a"});
    Ok("create ctestctrl2 /ctrl/plain; create cobj /gfx/o; /gfx/o.attachctrl2 /ctrl/plain");
    auto* plain = dynamic_cast<world::CCtrl2*>(objects().Lookup("/ctrl/plain"));
    // Binds directly from code, with an instance that does not implement the host interface. The
    // refusal comes at hostcmd, before the script runs, as the variable it would set shows.
    fsm->BindHost(plain, plain->LiveInstances().front());
    EXPECT_EQ(Err("/fsm/m.hostcmd {set ::ran 1}"), "TCLScript: m.hostcmd - command execution error.");
    EXPECT_EQ(Ok("info exists ::ran"), "0");
}

TEST_F(FsmTest, TheCommandTablesAreTheMachinesAndTheStates) {
    struct Row {
        const char* cls;
        const char* name;
        const char* signature;
    };
    // In a signature the result stands before the colon and the arguments after it: i is an
    // integer, s a string and v nothing, so v:ss takes two strings and returns none.
    const Row rows[] = {
        {"cfsm", "getstatenum", "i:v"},
        {"cfsm", "getcurrentstate", "s:v"},
        {"cfsm", "setcurrentstate", "v:s"},
        {"cfsm", "gethost", "s:v"},
        {"cfsm", "collectstates", "v:v"},
        {"cfsm", "hostcmd", "v:s"},
        {"cfsmstate", "addstatetransition", "v:ss"},
        {"cfsmstate", "hostcmd", "v:s"},
    };
    for (const Row& r : rows) {
        core::CCommandPrototype* p = objects().GetClass(r.cls)->FindCommand(r.name);
        ASSERT_NE(p, nullptr) << r.cls << "." << r.name;
        EXPECT_EQ(p->signature, r.signature) << r.name;
    }
    EXPECT_EQ(objects().GetClass("cfsm")->FindCommand("hostcmd")->code, core::FourCC("HSTC"));
    EXPECT_EQ(objects().GetClass("cfsmstate")->Parent()->Name(), "cbase");
}

} // namespace
