/*
 * Picks the transition a host should follow by putting one condition after another to the host,
 * and reports the outcome without switching anything itself.
 */
#include "ai/fsmhost.h"

#include "ai/fsmstate.h"

namespace actors {

FSMDecision DecideTransition(const CFSMState& state, IFSMHost& host) {
    for (const FSMTransition& transition : state.GetTransitions()) {
        bool held = false;
        bool failed = false;
        for (const FSMCondition& condition : transition.conditions) {
            const FSMTest test = host.TestCondition(condition);
            if (test == FSMTest::EndPass)
                return {FSMDecision::Ended, FSMTransition::Unresolved};
            if (test == FSMTest::Holds) {
                held = true;
                continue;
            }
            // Order matters here: Holds then Unsupported takes the transition, while Unsupported
            // then Holds fails at the first condition.
            if (test == FSMTest::Unsupported && held)
                continue;
            failed = true;
            break;
        }
        if (held && !failed)
            return {FSMDecision::Taken, transition.successor};
    }
    return {};
}

} // namespace actors
