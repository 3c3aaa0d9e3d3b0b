// varno: the game's entry point. The process's main thread is the window thread.
#include <cstdlib>
#include <cstring>

#include "app/classes.h"
#include "files/filemgr.h"
#include "game/application.h"
#include "game/gamemanager.h"
#include "platform/os/windowsystem.h"

int main(int argc, char** argv) {
    app::InstallAppClasses();
    files::InstallFilesClasses();
    game::InstallGameClasses();

    std::unique_ptr<platform::WindowSystem> windowSystem = platform::CreateWindowSystem(false);
    game::ApplicationHooks hooks;
    return game::RunApplication(game::JoinCommandLine(argc, argv), *windowSystem, hooks);
}
