// varno: the game's entry point. The process's main thread is the window thread.
#include "app/startupchecks.h"
#include "everyclass.h"
#include "game/application.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/os/windowsystem.h"

namespace {

// Whether the graphics device can be made for the main window: a throw-away device, created and released on
// the window thread, where the real one will be made too.
int ProbeGraphics(platform::WindowSystem& window) {
    std::unique_ptr<platform::gfx::GfxDevice> device = platform::gfx::CreateGfxDevice();
    platform::gfx::PresentParams params;
    params.autoDepthStencil = false;
    if (!device->CreateDevice(window.NativeWindowHandle(), params))
        return app::GraphicsCodeNone;
    device->ReleaseDevice();
    return app::GraphicsCodeReady;
}

} // namespace

int main(int argc, char** argv) {
    varno::InstallEveryClass();

    std::unique_ptr<platform::WindowSystem> windowSystem = platform::CreateWindowSystem(false);
    game::ApplicationHooks hooks;
    hooks.prepareWindow = [](platform::MainWindowDesc& desc) {
        desc.openGL = platform::gfx::SelectedBackend() == platform::gfx::Backend::GL;
        if (desc.openGL)
            desc.beforeCreate = platform::gfx::PrepareGlWindow;
    };
    hooks.probeGraphics = ProbeGraphics;
    return game::RunApplication(game::JoinCommandLine(argc, argv), *windowSystem, hooks);
}
