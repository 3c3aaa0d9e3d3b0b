#pragma once
// CFSMState ("cfsmstate", below "cbase"): one state of a state machine, a child object of its "cfsm". It owns
// its transitions in the order the script added them, which is the order hosts test them in. What the state
// does is its script events: "init" when it is entered, "exit" when it is left, "run" every frame of the host
// while it is current (set with "onevent"). Game thread only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "ai/fsmtransition.h"
#include "core/base.h"
#include "core/commandprototype.h"

namespace actors {

class CFSMState : public core::CBase {
public:
    // "addstatetransition": a transition to the named successor with the parsed condition line. Appended even
    // when the line has a bad word (its message box has been shown); always true.
    bool AddTransition(std::string_view successor, std::string_view conditions);
    // Gives every transition whose successor name is `name` the successor index `index`.
    void ResolveSuccessor(std::string_view name, uint8_t index);
    // Removes every transition whose successor is still unresolved, with a message box for each and one more
    // naming the machine and the state; true when none was removed.
    bool CheckTransitions();
    // Frees the successor names and condition words; the conditions and successor indices stay.
    void FreeTransitionWords();

    const std::vector<FSMTransition>& GetTransitions() const { return transitions_; }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    std::vector<FSMTransition> transitions_;
};

// The object as a state, or null.
CFSMState* AsFSMState(core::CBase* object);

} // namespace actors
