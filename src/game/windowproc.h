#pragma once
// The main window's event handler: the window thread's side of the game. It starts the game thread when the
// window is first shown and afterwards only answers window events: key presses go to the input manager's key queue,
// activation and minimising pause the game, a minimised window holds the game lock, a new size goes to the render
// device, and a close asks the game to quit (or, once the game has ended, ends the message loop). A close after the
// game thread has started also calls `quitAsked`, with which the program bounds the time the game may take to end.
//
// Every call into a manager happens holding core::ServiceLock(), so a late event never reaches a
// manager that the game thread is destroying.
#include <functional>

#include "platform/os/windowsystem.h"

namespace game {

class MainWindowProc final : public platform::WindowEventHandler {
public:
    // startGameThread runs once, on the first show; quitAsked (may be empty) on every close after it, before the
    // game is asked to quit.
    explicit MainWindowProc(std::function<void()> startGameThread, std::function<void()> quitAsked = {});
    ~MainWindowProc() override;

    void OnWindowEvent(platform::WindowSystem& system, const platform::WindowEvent& event) override;

    bool HoldsGameLock() const { return holdsGameLock_; }

private:
    void ReleaseGameLock();

    std::function<void()> startGameThread_;
    std::function<void()> quitAsked_;
    bool firstShow_ = true;
    bool holdsGameLock_ = false;
};

} // namespace game
