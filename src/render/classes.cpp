#include "render/classes.h"

#include "core/classlist.h"
#include "render/renderdevice.h"

namespace render {

void InstallRenderClasses() {
    core::SetClassImplementation("crenderdev", CRenderDevice::ClassInit, CRenderDevice::ClassFactory);
}

} // namespace render
