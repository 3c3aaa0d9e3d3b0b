#pragma once
// The mission scripts' progress: state variables (a flag and a count under an integer id) and level states (a
// list of conditions on state-variable flags and a script that runs when they all hold right after one of those
// flags was set or cleared). The level manager owns both for the length of a level; saved copies of the
// variables are handed from one level manager to the next when a failed level restarts. Game thread only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/poolallocator.h"
#include "core/tclobjref.h"

namespace game {

struct StateVar {
    uint32_t count = 0;
    bool flag = false;
    bool changed = false; // set or cleared since the level states were last checked
};

// By id, in ascending order.
using StateVarMap = core::PoolMap<int32_t, StateVar>;

// Operations on a state variable. Only Set and Clear mark it as changed.
enum StateVarOp : int32_t {
    StateSet = 1,
    StateClear = 2,
    StateIncrement = 3,
    StateDecrement = 4, // not below 0
    StateResetCount = 5,
    StateSetCount = 6,
};

// Applies the operation; any other code does nothing.
void ApplyStateVarOp(StateVar& var, int32_t op, int32_t value);

// An operation waiting for its delay. It names its variable by id: variables are never removed during a level,
// so the id always finds the record it was queued for.
struct DelayedStateOp {
    int32_t id = 0;
    int32_t op = 0;
    float delay = 0; // seconds left
    int32_t value = 0;
};

struct LevelStateCondition {
    int32_t id = 0;
    bool set = true; // the flag must be set (else clear)
};

class LevelState {
public:
    // Reads a condition text: tokens separated by blanks, each a decimal id ("the flag is set") or "!" and an id
    // ("the flag is clear"); anything after the digits of a token is ignored. False (nothing kept) when a token
    // begins with anything else. An empty text gives no conditions, so the state never fires.
    bool Parse(std::string_view text);
    // True when the state fires now: it has firings left and conditions, every variable exists and has the
    // required flag, and at least one of them changed. Counts the firing.
    bool Check(const StateVarMap& vars);

    std::vector<LevelStateCondition> conditions;
    int32_t remaining = -1; // firings left; negative counts never reach 0
    core::CTclObjRef script;
};

} // namespace game
