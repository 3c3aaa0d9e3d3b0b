#pragma once
// The media area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace media {

class CInputMgr;

inline core::ServiceSlot<CInputMgr> inputMgrSlot;

// The input manager "/sys/inputmgr", or null while it does not exist.
inline CInputMgr* GetInputMgr() {
    return inputMgrSlot.Get();
}

} // namespace media
