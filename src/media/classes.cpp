#include "media/classes.h"

#include "core/classlist.h"
#include "media/inputmgr.h"

namespace media {

void InstallMediaClasses() {
    core::SetClassImplementation("cinputmgr", CInputMgr::ClassInit, CInputMgr::ClassFactory);
}

} // namespace media
