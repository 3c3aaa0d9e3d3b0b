#include "ai/fsm.h"

#include <algorithm>
#include <memory>

#include "ai/fsmhost.h"
#include "ai/fsmstate.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"

namespace actors {

CFSM* AsFSM(core::CBase* object) {
    return dynamic_cast<CFSM*>(object);
}

CFSM::~CFSM() {
    world::AssignInstance(hostInstance_, nullptr);
}

bool CFSM::Init() {
    FireEvent("init");
    return true;
}

CFSMState* CFSM::GetState(size_t index) const {
    return index < states_.size() ? core::Resolve<CFSMState>(states_[index]) : nullptr;
}

bool CFSM::SetStateByIndex(uint8_t index) {
    if (index == NoState || index >= states_.size()) {
        current_ = NoState;
        return false;
    }
    const uint8_t old = current_;
    current_ = index;
    std::weak_ptr<const void> alive = life_.Watch();
    if (old != NoState && old != index)
        if (CFSMState* left = GetState(old))
            left->FireEvent("exit");
    if (alive.expired())
        return true;
    if (CFSMState* entered = GetState(index))
        entered->FireEvent("init");
    return true;
}

bool CFSM::SetStateByName(std::string_view name) {
    const size_t usable = std::min<size_t>(states_.size(), NoState);
    for (size_t i = 0; i < usable; ++i)
        if (CFSMState* state = GetState(i); state != nullptr && state->GetName() == name)
            return SetStateByIndex(static_cast<uint8_t>(i));
    return false;
}

void CFSM::AddState(CFSMState* state) {
    if (state != nullptr)
        states_.push_back(state->GetHandle());
}

bool CFSM::CollectStates() {
    if (GetChildren().empty()) {
        ShowFSMError("ERROR: statemachine has got no succ list\n");
        return false;
    }
    std::weak_ptr<const void> alive = life_.Watch();
    const std::string firstChild = GetChildren().front()->GetName();

    // The table is built before any box is shown: a box may run frames, and the child list may change then.
    // Every pair of states is compared, and every pair of namesakes is a box: the work grows with the square of
    // what the script made, and code from another machine does it only while its budget lasts.
    core::ScriptBudget budget;
    states_.clear();
    std::vector<std::string> names;
    uint64_t duplicates = 0;
    for (core::CBase* child : GetChildren()) {
        CFSMState* state = AsFSMState(child);
        if (state == nullptr)
            continue;
        for (const std::string& earlier : names) {
            if (budget.Spent())
                return false;
            if (earlier == state->GetName())
                ++duplicates;
        }
        names.push_back(state->GetName());
        AddState(state);
    }
    const std::vector<uint32_t> table = states_;
    for (uint64_t i = 0; i < duplicates; ++i) {
        if (budget.Spent())
            return false;
        ShowFSMError("ERROR: found duplicate statename!\n");
    }
    if (table.empty() || table.size() > MaxStates)
        ShowFSMError("ERROR: no state found or number of states exceeding 254!\n");
    if (alive.expired())
        return true;

    // The first state receives "init" twice here: the index does not change between the two calls.
    SetStateByName(firstChild);
    if (alive.expired())
        return true;
    SetStateByIndex(0);
    if (alive.expired())
        return true;

    auto stateAt = [&](size_t i) { return core::Resolve<CFSMState>(table[i]); };
    // A later namesake overwrites an earlier one; states beyond the last index cannot be successors.
    for (size_t i = 0; i < table.size() && i < NoState; ++i)
        if (CFSMState* named = stateAt(i)) {
            const std::string name = named->GetName();
            for (size_t j = 0; j < table.size(); ++j) {
                if (budget.Spent())
                    return false;
                if (CFSMState* state = stateAt(j))
                    state->ResolveSuccessor(name, static_cast<uint8_t>(i));
            }
        }
    for (size_t i = 0; i < table.size(); ++i)
        if (CFSMState* state = stateAt(i))
            state->CheckTransitions();
    for (size_t i = 0; i < table.size(); ++i)
        if (CFSMState* state = stateAt(i))
            state->FreeTransitionWords();
    return true;
}

void CFSM::InitCurrentState() {
    if (CFSMState* state = GetCurrentState())
        state->FireEvent("init");
}

void CFSM::RunCurrentState() {
    if (CFSMState* state = GetCurrentState())
        state->FireEvent("run");
}

void CFSM::BindHost(world::CCtrl2* host, world::CCtrl2Instance* instance) {
    host_ = host != nullptr ? host->GetHandle() : 0;
    world::AssignInstance(hostInstance_, instance);
}

world::CCtrl2* CFSM::GetHost() const {
    return core::Resolve<world::CCtrl2>(host_);
}

bool CFSM::HostCommand(std::string_view script, bool* scriptFailed) {
    if (scriptFailed != nullptr)
        *scriptFailed = false;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return false;
    world::CCtrl2* host = GetHost();
    if (host == nullptr)
        return true;
    if (dynamic_cast<IFSMHost*>(hostInstance_) == nullptr)
        return false;
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr)
        return true;

    core::CTclObjRef text = core::CTclObjRef::FromText(script);
    auto evaluate = [&](world::CCtrl2* t) {
        kernel->PushCurrent(t);
        const bool ok = tcl->EvalScript(&text, 0);
        kernel->PopCurrent();
        return ok;
    };
    bool ok;
    if (hostInstance_->GetTemplate() == host && hostInstance_->GetObject() != nullptr) {
        ok = hostInstance_->RunOnBehalf(evaluate);
    } else {
        // The bound actor is gone (its object died or it was detached): commands for an instance then fail as
        // they do outside "ctrlcmd", rather than acting on an instance without an object.
        std::weak_ptr<const void> hostLife = host->WatchLife();
        host->PushInstance(nullptr);
        ok = evaluate(host);
        if (!hostLife.expired())
            host->PopInstance();
    }
    if (!ok && scriptFailed != nullptr)
        *scriptFailed = true;
    return ok;
}

} // namespace actors
