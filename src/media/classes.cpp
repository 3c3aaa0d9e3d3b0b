/*
 * Binds four script class names to the C++ types behind them, each passed with the command table
 * its own static Commands() returns.
 */
#include "media/classes.h"

#include "core/scriptclass.h"
#include "media/inputmgr.h"
#include "media/soundmgr.h"
#include "media/soundsrc.h"
#include "media/videoplayer.h"

namespace media {

void InstallMediaClasses() {
    core::RegisterScriptClass<CInputMgr>("cinputmgr", {CInputMgr::Commands()});
    // The registered name lacks the 2 of the C++ type.
    core::RegisterScriptClass<CSoundManager2>("csoundmgr", {CSoundManager2::Commands()});
    core::RegisterScriptClass<CSoundSrc>("csoundsrc", {CSoundSrc::Commands()});
    core::RegisterScriptClass<CVideoPlayer>("cvideoplayer", {CVideoPlayer::Commands()});
}

} // namespace media
