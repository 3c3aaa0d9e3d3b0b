/*
 * Holds the operations on state variables and the matching of level states against them. Parse
 * turns a text into conditions, and Check compares these with the variables' flags. Only setting
 * or clearing a flag marks a variable as changed, and a match needs at least one such mark, so the
 * counters alone never cause one. Check leaves the marks alone; its caller clears them.
 */
#include "game/levelstates.h"

#include <limits>

namespace game {

void ApplyStateVarOp(StateVar& var, int32_t op, int32_t value) {
    switch (op) {
    case StateSet:
        var.flag = true;
        // Marked even when the flag was already set, so setting it again can cause another match.
        var.changed = true;
        break;
    case StateClear:
        var.flag = false;
        var.changed = true;
        break;
    case StateIncrement:
        ++var.count;
        break;
    case StateDecrement:
        if (var.count != 0)
            --var.count;
        break;
    case StateResetCount:
        var.count = 0;
        break;
    case StateSetCount:
        var.count = static_cast<uint32_t>(value);
        break;
    default:
        break;
    }
}

// "3 !7" asks for flag 3 and for flag 7 to be clear. A bad text returns false and keeps the old
// conditions; an empty one is accepted but never matches.
bool LevelState::Parse(std::string_view text) {
    std::vector<LevelStateCondition> parsed;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        LevelStateCondition condition;
        if (text[i] == '!') {
            condition.set = false;
            ++i;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        // The digits as a decimal number, held at the int range; a "!" without digits names id 0.
        int64_t id = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            id = id * 10 + (text[i] - '0');
            // Limiting after each digit keeps the next multiplication by ten well inside 64 bits.
            if (id > std::numeric_limits<int32_t>::max())
                id = std::numeric_limits<int32_t>::max();
            ++i;
        }
        condition.id = static_cast<int32_t>(id);
        parsed.push_back(condition);
        // Whatever follows the digits up to the next space is skipped, so "12ab" reads as 12.
        while (i < text.size() && text[i] != ' ')
            ++i;
    }
    conditions = std::move(parsed);
    return true;
}

bool LevelState::Check(const StateVarMap& vars) {
    if (remaining == 0 || conditions.empty())
        return false;
    bool anyChanged = false;
    for (const LevelStateCondition& condition : conditions) {
        auto it = vars.find(condition.id);
        if (it == vars.end())
            return false;
        anyChanged = anyChanged || it->second.changed;
        if (it->second.flag != condition.set)
            return false;
    }
    if (!anyChanged)
        return false;
    // Unlimited states count down from -1; stopping at the lowest value avoids signed overflow.
    if (remaining != std::numeric_limits<int32_t>::min())
        --remaining;
    return true;
}

} // namespace game
