/*
 * Gives the kernel's class list the init and factory functions behind the class names csoundmgr
 * and csoundsrc.
 */
#include "media/soundclasses.h"

#include "core/classlist.h"
#include "media/soundmgr.h"
#include "media/soundsrc.h"

namespace media {

void InstallSoundClasses() {
    core::SetClassImplementation("csoundmgr", CSoundManager2::ClassInit, CSoundManager2::ClassFactory);
    core::SetClassImplementation("csoundsrc", CSoundSrc::ClassInit, CSoundSrc::ClassFactory);
}

} // namespace media
