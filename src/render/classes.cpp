/*
 * Registers the render device and the window classes as script classes, each under its lower-case
 * script name with its own command table.
 */
#include "render/classes.h"

#include "core/scriptclass.h"
#include "render/renderdevice.h"
#include "render/textwindow.h"

namespace render {

void InstallRenderClasses() {
    core::RegisterScriptClass<CRenderDevice>("crenderdev", {CRenderDevice::Commands()});
    core::RegisterScriptClass<CBaseWindow>("cbasewindow", {CBaseWindow::Commands()});
    core::RegisterScriptClass<CTextWindow>("ctextwindow", {CTextWindow::Commands()});
    core::RegisterScriptClass<CTabWindow>("ctabwindow", {CTabWindow::Commands()});
}

} // namespace render
