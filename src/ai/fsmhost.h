#pragma once
// What a controller that decides with state machines provides, and the decision walk that every such host
// makes over the current state's transitions.
//
// A host is a controller instance (the AI pilot's, the gun turret's) that implements IFSMHost. Its template's
// "addfsm" binds a machine to the instance (CFSM::BindHost, then CFSM::Init); the machine's "hostcmd" runs
// only for hosts. In its frame the host refreshes what it senses, lets DecideTransition walk the current
// state's transitions with its own condition tests, switches with CFSM::SetStateByIndex when a transition is
// taken (resetting its own hit count and time in state as it sees fit), and fires "run" on the current state
// (CFSM::RunCurrentState). Which codes a host supports and how it tests them is its own business. Game thread
// only.
#include <cstdint>

#include "ai/fsmtransition.h"

namespace actors {

class CFSMState;

// A host's answer for one condition.
enum class FSMTest : uint8_t {
    Holds,
    Fails,       // ends the transition: the next one is tried
    Unsupported, // a code the host does not test: skipped after a held condition, else ends the transition
    EndPass,     // ends the whole decision at once, without a transition
};

class IFSMHost {
public:
    virtual ~IFSMHost() = default;
    // Tests one condition against the host's own actor. Runs no script: the walk holds the state's transitions.
    virtual FSMTest TestCondition(const FSMCondition& condition) = 0;
};

struct FSMDecision {
    enum Outcome : uint8_t {
        None,  // no transition was taken
        Taken, // take the transition to `successor`
        Ended, // a test ended the pass
    };
    Outcome outcome = None;
    uint8_t successor = FSMTransition::Unresolved;
};

// Tries the state's transitions in order, testing each one's conditions in order. A transition is taken when
// all its conditions held and there was at least one, so a transition without conditions is never taken; the
// first taken one ends the walk. The state is only read: the host switches.
FSMDecision DecideTransition(const CFSMState& state, IFSMHost& host);

} // namespace actors
