#pragma once
// The program's entry on the window thread: reads the switches, creates the main window, makes the start-up
// checks (second instance, graphics, memory), shows the window and runs the message loop; the first show
// starts the game thread, and the loop ends when the game thread has finished and closed the window. SIGINT and
// SIGTERM close the window; a game that has not ended a few seconds after it was asked to quit is ended.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class WindowSystem;
struct MainWindowDesc;
struct MemoryStatus;
} // namespace platform

namespace game {

struct ApplicationHooks {
    // Sets the window up for the graphics device before it is created (framebuffer attributes).
    std::function<void(platform::MainWindowDesc&)> prepareWindow;
    // The graphics code of this machine: 0x900 when the device can be made, 0 when there is no usable
    // graphics at all.
    std::function<int(platform::WindowSystem&)> probeGraphics;
    // The name of the lock file that keeps a second instance out ("VARNOPC"), and its folder (empty: the
    // user's runtime folder).
    std::string instanceLockName = "VARNOPC";
    std::string instanceLockFolder;
    // The machine's memory figures; false when they are unknown (then no check is made).
    std::function<bool(platform::MemoryStatus&)> readMemory;
    // Called on the game thread after every frame of the menu (empty: nothing is called).
    std::function<void()> menuFrameDone;
    // How long the game may take to end once it is asked to quit (a close of the window, the desktop's quit,
    // SIGTERM or SIGINT): then the program logs it and ends at once, with exit code 1.
    std::chrono::milliseconds quitGrace{3000};
};

// Runs the whole program on the given window system; returns the process exit code.
int RunApplication(const std::string& commandLine, platform::WindowSystem& windowSystem, const ApplicationHooks& hooks);

// The command line as one text: the arguments after the program name, separated by blanks.
std::string JoinCommandLine(int argc, char** argv);

} // namespace game
