/*
 * Carries a state's transitions from the script's words to the records hosts read. Adding one
 * stores its successor only by name; the machine then resolves the names, checks the transitions
 * and frees the words, in that order, because both resolving and the error messages need the first
 * word.
 */
#include "ai/fsmstate.h"

#include <string>

#include "core/classdescriptor.h"

namespace actors {

CFSMState* AsFSMState(core::CBase* object) {
    return dynamic_cast<CFSMState*>(object);
}

bool CFSMState::AddTransition(std::string_view successor, std::string_view conditions) {
    FSMTransition transition;
    transition.words.emplace_back(successor);
    for (std::string& word : SplitConditionWords(conditions))
        transition.words.push_back(std::move(word));
    transition.ParseConditions();
    transitions_.push_back(std::move(transition));
    return true;
}

void CFSMState::ResolveSuccessor(std::string_view name, uint8_t index) {
    for (FSMTransition& t : transitions_)
        if (!t.words.empty() && t.words.front() == name)
            t.successor = index;
}

bool CFSMState::CheckTransitions() {
    // Taken out first, shown afterwards: a box may run frames, and nothing here may be held across them.
    std::vector<std::string> missing;
    // The remaining transitions keep their order, which decides what a host tries first.
    std::erase_if(transitions_, [&](const FSMTransition& t) {
        if (t.successor != FSMTransition::Unresolved)
            return false;
        missing.push_back(t.words.empty() ? std::string() : t.words.front());
        return true;
    });
    if (missing.empty())
        return true;
    // Both names are copied before the first box, so the closing message does not depend on the
    // objects still being there.
    const std::string machine = GetParent() != nullptr ? GetParent()->GetName() : std::string();
    const std::string state = GetName();
    for (const std::string& name : missing)
        ShowFSMError("ERROR: missing Definition of state " + name);
    ShowFSMError("ERROR: fsm: " + machine + " state: " + state + " contains bad transition \n");
    return false;
}

void CFSMState::FreeTransitionWords() {
    for (FSMTransition& t : transitions_) {
        t.words.clear();
        // Clearing destroys the strings but keeps the vector's own buffer, so this asks for that
        // memory back as well.
        t.words.shrink_to_fit();
    }
}

} // namespace actors
