// Waiting: "after MS" waits within one command, where no time limit is looked at: it waits no longer than what is
// left of the time limit, nor than half the bound of one command, and the clock counts the wait (ScriptGuard). "after"
// with a script (a timer that would run past every limit and every gate) is absent for such scripts.
#include "core/scriptguard/call.h"
#include "core/scriptguard/clock.h"

namespace core::scriptbounds::waiting {

ScriptVerdict After(BoundedCall& c) {
    uint64_t ms = 0;
    if (c.objc != 2 || !CountOf(c.objv[1], ms))
        return {ScriptExcess::Absent, 0};
    if (ms > c.bounds().commandMs / 2)
        return {ScriptExcess::Wait, ms};
    const uint64_t left = c.clock != nullptr ? c.clock->LeftUs() : ScriptClock::None;
    if (left != ScriptClock::None && ms > left / 1000)
        return {ScriptExcess::Wait, ms};
    c.waitUs = ms * 1000;
    return {};
}

} // namespace core::scriptbounds::waiting
