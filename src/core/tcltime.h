#pragma once
// Tcl's clock, which its time limits read.
#include <tcl.h>

#include <cstdint>

namespace core {

// Tcl's clock now, in microseconds.
inline int64_t TclNowUs() {
    Tcl_Time now;
    Tcl_GetTime(&now);
    return static_cast<int64_t>(now.sec) * 1'000'000 + now.usec;
}

} // namespace core
