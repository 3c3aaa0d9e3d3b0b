#include "game/application.h"

#include <string>
#include <thread>

#include "app/commandline.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "app/startupchecks.h"
#include "core/log.h"
#include "game/gamemanager.h"
#include "game/windowproc.h"
#include "platform/audio/audiodevice.h"
#include "platform/os/instancelock.h"
#include "platform/os/memorystatus.h"
#include "platform/os/quitdeadline.h"
#include "platform/os/quitsignals.h"
#include "platform/os/windowsystem.h"

namespace game {
namespace {

// The start-up refusals show the system's box with an empty caption; the program then ends with exit code 1, as
// every start that ends with nothing to play does.
void Refuse(int message) {
    app::ShowMessage(message, {}, 1, {});
}

} // namespace

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

int RunApplication(const std::string& commandLine, platform::WindowSystem& windowSystem,
                   const ApplicationHooks& hooks) {
    // Once the game is asked to quit it has a few seconds to end; a game thread that is stuck (a script's one long
    // command, a frame that never returns) does not keep the program open. What the game has saved is safe: every
    // file it writes is replaced whole when its content changes. The last line is made now and written past the
    // log: the stuck thread may be inside the log, holding its lock while it waits to write to a full pipe.
    const std::string lastLine =
        core::LogLine(core::LogLevel::Error, "the game did not end within " + std::to_string(hooks.quitGrace.count()) +
                                                 " ms of the request to quit: the program ends without it");
    platform::QuitDeadline deadline(hooks.quitGrace, [lastLine] {
        platform::WriteWithoutWaiting(lastLine);
        platform::EndProcessNow(1);
    });
    // A signal asks as the window's close does, and starts the bound itself, in case the window thread is held.
    platform::QuitSignals signals([&](int) {
        deadline.Arm();
        windowSystem.PostClose();
    });

    // What the whole run shares, held here until the game thread has ended.
    const app::CommandLineSwitches switches = app::ParseCommandLine(commandLine);
    core::ServiceAttachment<const app::CommandLineSwitches> switchesAttached(app::commandLineSwitchesSlot, &switches);
    core::ServiceAttachment<platform::WindowSystem> windowAttached(app::windowSystemSlot, &windowSystem);
    platform::audio::AudioDeviceFactory audioDevices;
    core::ServiceAttachment<platform::audio::AudioDeviceFactory> audioAttached(app::audioDeviceFactorySlot,
                                                                               &audioDevices);

    platform::MainWindowDesc desc;
    if (hooks.prepareWindow)
        hooks.prepareWindow(desc);
    if (!windowSystem.CreateMainWindow(desc)) {
        core::LogPrintf(core::LogLevel::Error, "the main window could not be created: %s",
                        windowSystem.LastError().c_str());
        return 1;
    }

    platform::InstanceLock instanceLock;
    if (instanceLock.Acquire(hooks.instanceLockName, hooks.instanceLockFolder) ==
        platform::InstanceLockResult::HeldElsewhere) {
        Refuse(39);
        return 1;
    }
    int graphicsCode = hooks.probeGraphics ? hooks.probeGraphics(windowSystem) : app::GraphicsCodeReady;
    if (int message = app::GraphicsCheckMessage(graphicsCode)) {
        Refuse(message);
        return 1;
    }
    platform::MemoryStatus memory;
    bool memoryKnown = hooks.readMemory ? hooks.readMemory(memory) : platform::ReadMemoryStatus(memory);
    switch (app::MemoryCheckMessage(memoryKnown ? &memory : nullptr)) {
    case 43:
        Refuse(43);
        return 1;
    case 44:
        if (!app::ShowMessage(44, {}, 3, {}))
            return 1;
        break;
    default:
        break;
    }

    std::thread gameThread;
    MainWindowProc proc([&] { gameThread = std::thread(CGameManager::RunThread, &windowSystem, hooks.menuFrameDone); },
                        [&] { deadline.Arm(); });
    windowSystem.ShowMainWindow();
    int exitCode = windowSystem.RunMessageLoop(proc);
    if (gameThread.joinable())
        gameThread.join();
    deadline.Done();
    return exitCode;
}

} // namespace game
