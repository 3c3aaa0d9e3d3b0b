#include "game/windowproc.h"

#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "game/gamemanager.h"

namespace game {

MainWindowProc::MainWindowProc(std::function<void()> startGameThread, std::function<void()> quitAsked)
    : startGameThread_(std::move(startGameThread)), quitAsked_(std::move(quitAsked)) {}

MainWindowProc::~MainWindowProc() {
    ReleaseGameLock();
}

void MainWindowProc::ReleaseGameLock() {
    if (holdsGameLock_) {
        holdsGameLock_ = false;
        GameLock().unlock();
    }
}

void MainWindowProc::OnWindowEvent(platform::WindowSystem& system, const platform::WindowEvent& event) {
    using platform::WindowEventType;
    if (event.type == WindowEventType::FirstShow) {
        if (firstShow_) {
            firstShow_ = false;
            startGameThread_();
        }
        return;
    }
    // Once the game thread runs, a close first starts the bound on the game's end, before anything here could wait
    // for the game thread. (The game thread's own close, after it has ended, starts it too, and ends it at once.)
    if (event.type == WindowEventType::Close && !firstShow_ && quitAsked_)
        quitAsked_();
    std::unique_lock managers(core::ServiceLock());
    CGameManager* game = GetGameManager();
    switch (event.type) {
    case WindowEventType::Size:
        if (event.sizeKind == platform::SizeKind::Minimized) {
            if (game != nullptr) {
                game->SetPause(true);
                if (!holdsGameLock_) {
                    // Taken without the window lock, so the game thread can finish a call that needs it.
                    managers.unlock();
                    GameLock().lock();
                    holdsGameLock_ = true;
                }
            }
            return;
        }
        if (app::IRenderDevice* device = app::GetRenderDevice();
            device != nullptr && device->IsReady() && device->IsWindowed() && event.width > 0 && event.height > 0) {
            if (device->Resize(event.width, event.height)) {
                if (game != nullptr)
                    game->SetPause(false);
            } else {
                managers.unlock();
                app::ShowMessage(0, "WndProc (WM_SIZE): renderdev->Resize() failed!");
                system.PostClose();
            }
        }
        ReleaseGameLock();
        return;
    case WindowEventType::Activate:
        if (game != nullptr) {
            if (app::IInputManager* input = app::GetInputManager())
                input->SetInactive(!event.active);
            game->SetPause(!event.active);
        }
        return;
    case WindowEventType::Close:
        if (game != nullptr) {
            game->RequestQuit();
            // A minimised game waits at its gate; it must get through to quit.
            ReleaseGameLock();
        } else {
            system.PostQuit(0);
        }
        return;
    case WindowEventType::KeyDown:
        if (app::IInputManager* input = app::GetInputManager())
            input->PushKeyEvent(
                app::KeyEvent{event.virtualKey, event.character, static_cast<uint8_t>(event.leftOfOne ? 1 : 0), 0});
        return;
    case WindowEventType::Expose:
        if (app::IRenderDevice* device = app::GetRenderDevice())
            device->InvalidateFrame();
        return;
    case WindowEventType::FirstShow:
        return;
    }
}

} // namespace game
