// The level manager's state variables and level states.
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"

namespace game {

StateVar* CLevelMgr::GetStateVar(int32_t id) {
    auto it = stateVars.find(id);
    return it == stateVars.end() ? nullptr : &it->second;
}

bool CLevelMgr::CreateStateVar(int32_t id) {
    return stateVars.try_emplace(id).second;
}

// After the mission has failed this reports success but leaves the saved copy as it was; false
// means only that the id is unknown.
bool CLevelMgr::SaveStateVar(int32_t id) {
    if (missionFailed)
        return true;
    const StateVar* var = GetStateVar(id);
    if (var == nullptr)
        return false;
    StateVar& saved = savedStateVars[id];
    saved = *var;
    saved.changed = false;
    return true;
}

// An id that was never saved counts as success and its variable keeps its value. False means a
// saved copy exists but the variable itself does not.
bool CLevelMgr::LoadStateVar(int32_t id) {
    auto saved = savedStateVars.find(id);
    if (saved == savedStateVars.end())
        return true;
    StateVar* var = GetStateVar(id);
    if (var == nullptr)
        return false;
    *var = saved->second;
    // A restored flag must not count as a change, or the next check could run scripts that wait
    // for one.
    var->changed = false;
    return true;
}

// A delay of 0 applies the operation at once, while 1500 ms is queued as 1.5 seconds. The id is
// looked up again when the delay ends.
bool CLevelMgr::ModifyStateVar(int32_t id, int32_t op, uint32_t delayMs, int32_t value) {
    if (missionFailed)
        return true;
    StateVar* var = GetStateVar(id);
    if (var == nullptr)
        return false;
    const float delay = static_cast<float>(delayMs) * 0.001f;
    if (delay != 0.0f) {
        delayedStateOps.push_back({id, op, delay, value});
        return true;
    }
    ApplyStateVarOp(*var, op, value);
    return true;
}

void CLevelMgr::UpdateDelayedStateOps(float dt) {
    for (auto it = delayedStateOps.begin(); it != delayedStateOps.end();) {
        it->delay -= dt;
        if (it->delay > 0.0f) {
            ++it;
            continue;
        }
        // Operations that fall due in the same update apply in the order they were queued; one
        // whose variable is gone is dropped.
        if (StateVar* var = GetStateVar(it->id))
            ApplyStateVarOp(*var, it->op, it->value);
        it = delayedStateOps.erase(it);
    }
}

bool CLevelMgr::CreateLevelState(int32_t count, std::string_view conditions, std::string_view script) {
    LevelState state;
    if (!state.Parse(conditions))
        return false;
    // A count of 3 allows three matches. A count of 0 becomes -1, which counting down never brings
    // to 0, so it has no limit.
    state.remaining = count == 0 ? -1 : count;
    state.script = core::CTclObjRef::FromText(script);
    levelStates.push_back(std::move(state));
    return true;
}

void CLevelMgr::UpdateLevelStates(float dt) {
    if (!updateWorld)
        return;
    // The delayed operations go first, so that a flag they set is seen by the check of the same
    // frame.
    UpdateDelayedStateOps(dt);
    CheckLevelStates();
}

void CLevelMgr::CheckLevelStates() {
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    if (kernel != nullptr)
        kernel->PushCurrent(this);
    // A script may add level states; the list keeps its places, and the new ones are checked in this pass too.
    for (LevelState& state : levelStates) {
        // Check comes first, so a match is counted even when there is no script to run.
        if (!state.Check(stateVars) || !state.script || tcl == nullptr)
            continue;
        // Once a match is spent, this machine's script waits for the game to have left it.
        tcl->RunKeptScript(this, state.script);
    }
    if (kernel != nullptr)
        kernel->PopCurrent();
    // The marks last for one pass and are cleared only after the whole list has been checked, so
    // that several states can react to the same change.
    for (auto& [id, var] : stateVars)
        var.changed = false;
}

} // namespace game
