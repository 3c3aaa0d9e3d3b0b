// Waiting: "after MS" waits within one command, where no time limit is looked at, and the watchdog does not watch
// it: it waits no longer than what is left of the time limit, nor than half the bound of one command (a level's
// load has a minute). "after" with a script (a timer that would run past every limit and every gate) is absent for
// such scripts.
#include "core/scriptguard/call.h"

namespace core::scriptbounds::waiting {

ScriptVerdict After(BoundedCall& c) {
    uint64_t ms = 0;
    if (c.objc != 2 || !CountOf(c.objv[1], ms))
        return {ScriptExcess::Absent, 0};
    if (ms > c.bounds().commandMs / 2)
        return {ScriptExcess::Wait, ms};
    if (!Tcl_LimitTypeEnabled(c.interp, TCL_LIMIT_TIME))
        return {};
    Tcl_Time now, deadline;
    Tcl_GetTime(&now);
    Tcl_LimitGetTime(c.interp, &deadline);
    const int64_t us = (static_cast<int64_t>(deadline.sec) - now.sec) * 1000000 + (deadline.usec - now.usec);
    const uint64_t remaining = us > 0 ? static_cast<uint64_t>(us) / 1000 : 0;
    if (ms > remaining)
        return {ScriptExcess::Wait, ms};
    return {};
}

} // namespace core::scriptbounds::waiting
