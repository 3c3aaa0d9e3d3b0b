// The AI pilot's template and commands: the settings a ship copies and those every ship keeps reading, the
// dual mode of the commands, binding machines and weapon systems (with their class checked), "fsmcmd" in the
// game's interpreter, and a destination object that disappears.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/fsmstate.h"
#include "aifixture.h"
#include "core/classdescriptor.h"
#include "sim/feeler.h"

namespace {

using actors::AIBehaviour;
using actors::CAICtrl2Instance;
using actors::FlightJet;
using aitest::AITest;

TEST_F(AITest, TheTemplateStoresItsSettingsConvertedAndAShipCopiesThem) {
    // The hover and jet thrusts and the lift force are stored times ten (2 becomes 20), while
    // sethforceyaw keeps its number, as the ship's 5 below shows.
    Ok("/ctrl/ai.seththrust 2; /ctrl/ai.sethforcelift 3; /ctrl/ai.setjthrust 4; /ctrl/ai.sethforceyaw 5");
    // Angles are stored as cosines, so a comparison needs no inverse function: 60 degrees becomes
    // 0.5 and 180 becomes -1. The view distance is cut from 100000 to 65536.
    Ok("/ctrl/ai.setviewangle 200; /ctrl/ai.setwstolerance 60; /ctrl/ai.setviewdist 100000");
    Ok("/ctrl/ai.setcollavoidrange 2000; /ctrl/ai.addwaypoint 1 2 3; /ctrl/ai.addwaypoint 4 5 6");
    Ok("/ctrl/ai.setflightmode jet; /ctrl/ai.setflightmode sideways; /ctrl/ai.setbasepoint 7 8 9");
    EXPECT_FLOAT_EQ(ai->hoverThrust, 20);
    EXPECT_FLOAT_EQ(ai->hoverLiftForce, 30);
    EXPECT_FLOAT_EQ(ai->jetThrust, 40);
    EXPECT_FLOAT_EQ(ai->viewCone, -1) << "200 degrees is clamped to 180: every direction";
    EXPECT_NEAR(ai->wsTolerance, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(ai->viewDistance, 65536);
    // The range is kept squared. The 2000 given ends up as 1000, stored as 1000 x 1000 = 1000000,
    // and the getter reports the plain range again.
    EXPECT_FLOAT_EQ(ai->collAvoidRangeSq, 1000000);
    EXPECT_EQ(Ok("/ctrl/ai.getcollavoidrange"), "1000.0");
    EXPECT_EQ(ai->flightMode, FlightJet) << "an unknown word changes nothing";
    EXPECT_EQ(Ok("/ctrl/ai.getflightmode"), "") << "the template has no mode to report";

    // The ship must be made after the commands above, because it takes its copies of the settings
    // when the template is attached to it.
    CAICtrl2Instance* s = Ship("/ship", {});
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->hoverThrust, 20);
    EXPECT_FLOAT_EQ(s->hoverYawForce, 5);
    EXPECT_FLOAT_EQ(s->viewCone, -1);
    EXPECT_EQ(s->flightMode, FlightJet);
    // Fatal on failure, since the next check indexes the second waypoint.
    ASSERT_EQ(s->waypoints.size(), 2u);
    EXPECT_FLOAT_EQ(s->waypoints[1].z, 6);
    ASSERT_TRUE(s->basePoint.has_value());
    EXPECT_FLOAT_EQ(s->basePoint->y, 8);
    EXPECT_EQ(Ok("/ship.ctrlcmd ai getflightmode"), "jet");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai getbehaviour"), "attack");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai getbasepointv"), "7 8 9");
}

TEST_F(AITest, BothCommandsActOnTheShipThroughCtrlcmdAndTemplateCommandsNever) {
    CAICtrl2Instance* s = Ship("/ship", {});
    // settargetrange belongs to the ship: sent through ctrlcmd it changes this pilot alone, and
    // the template keeps its 1000.
    Ok("/ship.ctrlcmd ai {settargetrange 300}");
    EXPECT_FLOAT_EQ(s->targetRange, 300);
    EXPECT_FLOAT_EQ(ai->targetRange, 1000);
    EXPECT_EQ(Ok("/ctrl/ai.gettargetrange"), "1000.0");
    // The same route with a template command changes the template instead. The ship took its copy
    // when it was attached, so its own pitch force stays 0.
    Ok("/ship.ctrlcmd ai {sethforcepitch 9}");
    EXPECT_FLOAT_EQ(ai->hoverPitchForce, 9) << "a template command reaches the template";
    EXPECT_FLOAT_EQ(s->hoverPitchForce, 0);
    Ok("/ship.ctrlcmd ai {sethoverheightmin 55}");
    EXPECT_FLOAT_EQ(ai->hoverHeightMin, 55);
    Ok("/ship.ctrlcmd ai {setfeelerlength 5}");
    EXPECT_EQ(Ok("/ctrl/ai.getfeelerlength"), "1000.0") << "the feeler length cannot be set";

    // Several of these would have nothing to work on even on a ship: no machine is bound and no
    // weapon group exists. The answer must still be about the mode, so the mode is checked ahead
    // of them.
    for (const char* command : {"selectbehaviour attack", "getbehaviour", "addfsm /fsm/x", "sethit 1", "gethit",
                                "setdestv {1 2 3}", "fsmcmd {}", "getpilot", "setcurrentwgroup 0"})
        EXPECT_NE(Err(std::string("/ctrl/ai.") + command).find("call via 'ctrlcmd' only."), std::string::npos)
            << command;
    // This command looks up its path first, so a real container is needed to get as far as the
    // refusal of the mode.
    Ok("create cobjcontainer /cnt/c");
    EXPECT_NE(Err("/ctrl/ai.setcollavoidcontainer /cnt/c").find("call via 'ctrlcmd' only."), std::string::npos);
    EXPECT_NE(Err("/ctrl/ai.setcollavoidcontainer /cnt/none").find("container is not valid"), std::string::npos)
        << "the path is checked before the mode";

    EXPECT_NE(Err("/ship.ctrlcmd ai {selectbehaviour dance}").find("ai.selectbehaviour - unknown behaviour selected."),
              std::string::npos);
    // Zero is the boundary value: a range has to be greater than it.
    EXPECT_NE(Err("/ship.ctrlcmd ai {selectclosesttargetinrange 0}").find("range is lower equal zero!!."),
              std::string::npos);
    EXPECT_NE(Err("/ship.ctrlcmd ai {setcontainertarget x}").find("no target container assigned."), std::string::npos);
    Err("/ship.ctrlcmd ai {setcurrentwgroup 0}"); // no groups: fails
    // Without a target the getters do not fail: the position reads as the zero vector and the
    // object as an empty path.
    EXPECT_EQ(Ok("/ship.ctrlcmd ai gettargetposv"), "0 0 0");
    EXPECT_EQ(Ok("/ship.ctrlcmd ai gettargetobj"), "");
}

TEST_F(AITest, TheTwentyBehaviourWordsRoundTripAndCrashStartsATumble) {
    CAICtrl2Instance* s = Ship("/ship", {});
    for (const char* word : {"escort",
                             "patrol",
                             "attack",
                             "escape",
                             "moveto",
                             "break",
                             "idle",
                             "crashidle",
                             "crash",
                             "explosion",
                             "circlestrafe",
                             "interpolate",
                             "movetofacingtarget",
                             "movetoobj",
                             "mine",
                             "splineattack",
                             "splineescape",
                             "splinemove",
                             "splineidle",
                             "rammattack"}) {
        Ok(std::string("/ship.ctrlcmd ai {selectbehaviour ") + word + "}");
        EXPECT_EQ(Ok("/ship.ctrlcmd ai getbehaviour"), word);
    }
    // The loop has already selected crash once and has since moved on to other behaviours. The
    // torque is nevertheless 20 and not 40, so repeated crashes do not add up.
    Ok("/ship.ctrlcmd ai {selectbehaviour crash}");
    EXPECT_FLOAT_EQ(s->hoverLiftForce, -10000);
    // The ship is unrotated, so forward is (0, 0, 1) and up is (0, 1, 0); their sum times 20 gives
    // 20 on both y and z.
    EXPECT_FLOAT_EQ(s->appliedTorque.y, 20) << "20 x (forward + up)";
    EXPECT_FLOAT_EQ(s->appliedTorque.z, 20);
}

TEST_F(AITest, AShipMakesFiveHiddenFeelersOnceAndSwitchesThemOffWhenInactive) {
    CAICtrl2Instance* s = Ship("/ship", {0, 100, 0});
    auto* front = Find<sim::CFeeler>("/ship/front_feeler");
    auto* up = Find<sim::CFeeler>("/ship/up_feeler");
    ASSERT_NE(front, nullptr);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(Find<sim::CFeeler>("/ship/front_left_feeler"), nullptr);
    // The ship's sphere has a radius of 50, so a feeler 150 ahead starts well outside it. The
    // front left one is moved 150 toward -x.
    EXPECT_NEAR(front->GetPosition().z, 150, 1e-4f);
    EXPECT_NEAR(Find("/ship/front_left_feeler")->GetPosition().x, -150, 1e-4f);
    math::Vec3 f;
    math::QuatAxisZ(up->GetRotation(), f);
    // The y part of a unit forward vector is the sine of its elevation, here sin 15 degrees, about
    // 0.259.
    EXPECT_NEAR(f.y, std::sin(15 * 0.017453292f), 1e-5f) << "the up feeler looks 15 degrees above the nose";
    EXPECT_FALSE(front->IsVisible());
    EXPECT_FLOAT_EQ(front->Length(), 0);
    // The handle identifies the object, so comparing it later tells a kept feeler from a new one
    // made under the same name.
    const uint32_t handle = front->GetHandle();
    Ok("/ship.ctrlcmd ai init");
    EXPECT_EQ(Find("/ship/front_feeler")->GetHandle(), handle) << "a second init keeps the feelers";
    EXPECT_EQ(s->feelers[actors::FeelerFront], handle);

    // Each frame re-aims the next feeler: front_left, front_right, up, down, front.
    world::CObj* ship = Find("/ship");
    // Five frames are the least that will do: front comes last in the round, and after four its
    // length would still be 0.
    for (int i = 0; i < 5; ++i)
        Frame(ship, 0.01f);
    EXPECT_FLOAT_EQ(front->Length(), 1000);
    EXPECT_TRUE(front->IsActive());
    Ok("/ship.ctrlcmd ai {setcheckfeelersflag 0}");
    // One frame is enough to switch front off, although the round would aim front_left next:
    // switching off does not wait for a feeler's turn.
    Frame(ship, 0.01f);
    EXPECT_FLOAT_EQ(front->Length(), 0);
    EXPECT_FALSE(front->IsActive());
}

TEST_F(AITest, AddweaponsysAndAddfsmRefuseObjectsOfTheWrongClass) {
    CAICtrl2Instance* s = Ship("/ship", {});
    // A plain object under the ship: it is found by its name relative to the ship, so the class
    // check is what refuses it, not the lookup.
    Ok("create cobj /ship/gun");
    EXPECT_NE(Err("/ship.ctrlcmd ai {addweaponsys gun}")
                  .find("ai.addweaponsys - aictrl2: assigned object is not a weapon system!."),
              std::string::npos);
    EXPECT_NE(Err("/ship.ctrlcmd ai {addweaponsys nothing}").find("assigned WeaponSys doesn't exist!."),
              std::string::npos);
    EXPECT_TRUE(s->weaponSystems.empty());
    Ok("create cobj /notamachine");
    EXPECT_NE(Err("/ship.ctrlcmd ai {addfsm /notamachine}")
                  .find("ai.addfsm - aictrl2: assigned object is not a statemachine!."),
              std::string::npos);
    // Unlike a missing weapon system, a missing machine is no error, so a caller cannot tell from
    // the result whether anything was bound.
    Ok("/ship.ctrlcmd ai {addfsm /fsm/none}");
    EXPECT_TRUE(s->machines.empty()) << "nothing at the path: success, nothing bound";
    EXPECT_EQ(s->currentMachine, -1);
}

TEST_F(AITest, AMachineWithoutACurrentStateMakesTheDecisionDoNothing) {
    CAICtrl2Instance* s = Ship("/ship", {});
    // The state exists but collectstates has not been called, so the machine does not know it yet.
    Ok("create cfsm /fsm/m; create cfsmstate /fsm/m/a; /fsm/m/a.onevent run {lappend ::log run}");
    Ok("/fsm/m.onevent init {lappend ::log machine-init}");
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}");
    EXPECT_EQ(TakeLog(), "machine-init");
    EXPECT_EQ(s->currentMachine, 0);
    // The host is reported as the template's path, not the ship's, even though the machine was
    // bound through the ship.
    EXPECT_EQ(Ok("/fsm/m.gethost"), "/ctrl/ai");
    s->hitFlag = true;
    // With the timer at zero the decision is already due, so an empty log cannot come from waiting
    // for it.
    s->decisionTimer = 0;
    world::CObj* ship = Find("/ship");
    for (int i = 0; i < 3; ++i)
        Frame(ship, 0.05f);
    EXPECT_EQ(TakeLog(), "") << "no state before collectstates: no decision, no run";
    EXPECT_TRUE(s->hitFlag);
    Ok("/fsm/m.collectstates");
    Frame(ship, 0.05f);
    EXPECT_EQ(TakeLog(), "run");
}

TEST_F(AITest, FsmcmdAndHostcmdRunInTheGamesInterpreterWithTheirObjectsCurrent) {
    CAICtrl2Instance* s = Ship("/ship", {});
    EXPECT_NE(Err("/ship.ctrlcmd ai {fsmcmd {}}").find("ERROR: missing statemachine ."), std::string::npos);
    Machine("/fsm/m", {"a", "b"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}");
    // Empties the log of what binding the machine wrote, so that the next check sees the state
    // change alone.
    TakeLog();
    Ok("/ship.ctrlcmd ai {fsmcmd {setcurrentstate b}}");
    // The old state's exit runs before the new state's init, and a was current without being
    // chosen by name.
    EXPECT_EQ(TakeLog(), "a-exit b-init") << "commands without a path reach the machine";
    Ok("/fsm/m.hostcmd {setpilot Kes}");
    EXPECT_EQ(s->pilotName, "Kes") << "and the machine's host commands reach the bound ship";
    EXPECT_NE(
        Err("/ship.ctrlcmd ai {fsmcmd {open /etc/passwd}}").find("ERROR occured while processing CAICtrl2::fsmcmd ."),
        std::string::npos)
        << "the interpreter has no files";
    EXPECT_NE(Err("/fsm/m.hostcmd {exec true}"), "");
}

TEST_F(AITest, ADeletedDestinationObjectEndsTheBehaviourThatFlewToIt) {
    CAICtrl2Instance* s = Ship("/ship", {});
    Ok("/ctrl/ai.seththrust 10");
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}");
    Ok("create cobj /beacon; /beacon.setpos 0 0 3000");
    Ok("/ship.ctrlcmd ai {setdestobj /beacon}; /ship.ctrlcmd ai {selectbehaviour movetoobj}");
    // The failed command does not disturb the flight: the destination still reads the beacon's
    // 3000 after the next frame.
    EXPECT_NE(Err("/ship.ctrlcmd ai {setdestobj /nothing}").find("ERROR: object doesn't exist!."), std::string::npos);
    world::CObj* ship = Find("/ship");
    Frame(ship, 0.05f);
    EXPECT_FLOAT_EQ(s->destination.z, 3000);
    Ok("delete /beacon");
    // The pilot holds the object by handle and finds it gone on its next frame; only then is the
    // handle cleared to 0 and the behaviour set to idle.
    Frame(ship, 0.05f);
    EXPECT_EQ(s->destinationObject, 0u);
    EXPECT_EQ(s->behaviour, AIBehaviour::Idle);
    EXPECT_FLOAT_EQ(s->destination.z, 3000) << "the last known destination stays";
}

TEST_F(AITest, SwitchingAJetToHoverBlendsItBackToLevelOverTwoSeconds) {
    Ok("/ctrl/ai.setflightmode jet");
    CAICtrl2Instance* s = Ship("/ship", {});
    world::CObj* ship = Find("/ship");
    math::Quat pitched;
    // The angle is 60 degrees in radians, so w starts at cos 30 degrees, about 0.866, clearly
    // apart from the 1 expected at the end.
    math::QuatFromAxisAngle(pitched, math::Vec3{1, 0, 0}, -1.0471976f);
    ship->SetRotation(pitched);
    Machine("/fsm/m", {"a"}, {});
    Ok("/ship.ctrlcmd ai {addfsm /fsm/m}; /ship.ctrlcmd ai {selectbehaviour explosion}");
    Ok("/ship.ctrlcmd ai {setflightmode hover}");
    EXPECT_TRUE(s->hoverTransition);
    // Half of the two seconds. A restart by the next command would move the timer away from 1.
    Frame(ship, 1.0f);
    Ok("/ship.ctrlcmd ai {setflightmode hover}");
    EXPECT_NEAR(s->transitionTimer, 1.0f, 1e-5f) << "a second hover does not restart the blend";
    // 1.0 + 1.05 = 2.05 seconds in total, just past the end of the blend.
    Frame(ship, 1.05f);
    EXPECT_FALSE(s->hoverTransition);
    const math::Quat& q = ship->GetRotation();
    // A quaternion and its negative are the same rotation, so the sign of w is dropped; a size of
    // 1 means no rotation is left.
    EXPECT_NEAR(std::fabs(q.w), 1, 1e-4f);
}

TEST_F(AITest, TheAIContainerRunsItsScriptOnEveryMembersPilot) {
    Ship("/a", {});
    CAICtrl2Instance* b = Ship("/b", {});
    Ok("create cobj /c");
    // The object without a pilot is added between the two ships, so the loop has to get past it to
    // reach the second one.
    Ok("create cobjaicontainer /cnt/ships; /cnt/ships.addobj /a; /cnt/ships.addobj /c; /cnt/ships.addobj /b");
    Ok("/cnt/ships.foreachctrl {setpilot Ace}");
    EXPECT_EQ(b->pilotName, "Ace");
    EXPECT_EQ(Ok("/a.ctrlcmd ai getpilot"), "Ace");
    EXPECT_NE(Err("/cnt/ships.foreachctrl {open x}").find("AICONTAINER::foreach"), std::string::npos);
}

} // namespace
