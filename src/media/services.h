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

class CInputMgr;

inline core::ServiceSlot<CInputMgr> inputMgrSlot;

// The input manager "/sys/inputmgr", or null while it does not exist.
inline CInputMgr* GetInputMgr() {
    return inputMgrSlot.Get();
}

class CVideoPlayer;

inline core::ServiceSlot<CVideoPlayer> videoPlayerSlot;

// The video player "/sys/vp", or null while it does not exist.
inline CVideoPlayer* GetVideoPlayer() {
    return videoPlayerSlot.Get();
}

} // namespace media
