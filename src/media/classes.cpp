#include "media/classes.h"

#include "core/classlist.h"
#include "media/inputmgr.h"
#include "media/soundmgr.h"
#include "media/soundsrc.h"

namespace media {

void InstallMediaClasses() {
    core::SetClassImplementation("cinputmgr", CInputMgr::ClassInit, CInputMgr::ClassFactory);
    core::SetClassImplementation("csoundmgr", CSoundManager2::ClassInit, CSoundManager2::ClassFactory);
    core::SetClassImplementation("csoundsrc", CSoundSrc::ClassInit, CSoundSrc::ClassFactory);
}

} // namespace media
