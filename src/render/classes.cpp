#include "render/classes.h"

#include "core/classlist.h"
#include "render/renderdevice.h"
#include "render/textwindow.h"

namespace render {

void InstallRenderClasses() {
    core::SetClassImplementation("crenderdev", CRenderDevice::ClassInit, CRenderDevice::ClassFactory);
    core::SetClassImplementation("cbasewindow", CBaseWindow::ClassInit, CBaseWindow::ClassFactory);
    core::SetClassImplementation("ctextwindow", CTextWindow::ClassInit, CTextWindow::ClassFactory);
    core::SetClassImplementation("ctabwindow", CTabWindow::ClassInit, CTabWindow::ClassFactory);
}

} // namespace render
