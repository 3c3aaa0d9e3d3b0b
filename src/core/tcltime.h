#pragma once
// Arithmetic on Tcl's clock (Tcl_Time), which its time limits read.
#include <tcl.h>

#include <cstdint>

namespace core {

inline Tcl_Time TimeAfter(const Tcl_Time& from, uint64_t ms) {
    Tcl_Time t = from;
    const uint64_t usec = static_cast<uint64_t>(t.usec) + (ms % 1000) * 1000;
    t.sec += static_cast<long>(ms / 1000 + usec / 1000000);
    t.usec = static_cast<long>(usec % 1000000);
    return t;
}

// Whole milliseconds from `from` to `to`; 0 when `to` is not later.
inline uint64_t MsBetween(const Tcl_Time& from, const Tcl_Time& to) {
    const int64_t us = (static_cast<int64_t>(to.sec) - from.sec) * 1000000 + (to.usec - from.usec);
    return us > 0 ? static_cast<uint64_t>(us) / 1000 : 0;
}

} // namespace core
