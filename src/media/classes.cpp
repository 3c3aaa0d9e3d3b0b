#include "media/classes.h"

#include "core/classlist.h"
#include "media/inputmgr.h"
#include "media/soundmgr.h"
#include "media/soundsrc.h"
#include "media/videoplayer.h"

namespace media {

void InstallMediaClasses() {
    core::SetClassImplementation("cinputmgr", CInputMgr::ClassInit, CInputMgr::ClassFactory);
    core::SetClassImplementation("csoundmgr", CSoundManager2::ClassInit, CSoundManager2::ClassFactory);
    core::SetClassImplementation("csoundsrc", CSoundSrc::ClassInit, CSoundSrc::ClassFactory);
    core::SetClassImplementation("cvideoplayer", CVideoPlayer::ClassInit, CVideoPlayer::ClassFactory);
}

} // namespace media
