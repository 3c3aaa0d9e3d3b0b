#pragma once
// The classes of the ai area.

namespace actors {

// Supplies the implementations of the state machine classes ("cfsm", "cfsmstate"), of the AI pilot ("caictrl2")
// and of the gun controllers ("cgunctrl2", "cplayergunctrl2"), and lets the level start the machines under "/fsm"
// (game::IStateMachines); call before the kernel registers its classes.
void InstallAiClasses();

} // namespace actors
