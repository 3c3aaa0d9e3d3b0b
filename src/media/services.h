#pragma once
// The media area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace media {

class CSoundManager2;

inline core::ServiceSlot<CSoundManager2> soundManagerSlot;

// The sound manager "/sys/soundmgr", or null.
inline CSoundManager2* GetSoundManager() {
    return soundManagerSlot.Get();
}

} // namespace media
