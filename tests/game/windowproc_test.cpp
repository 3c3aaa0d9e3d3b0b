/*
 * Puts window events into a null window system and checks what game::MainWindowProc does with them
 * to the game lock, the render device, the input manager and the running game. An event is
 * injected first and reaches the proc only when PumpPending is called, which returns false once
 * the loop has ended. A CGameManager on the stack makes the game a running one, and its scope
 * decides which closes find a game. Device and input manager are fakes, attached to their service
 * slots within a test.
 */
#include "game/windowproc.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/interfaces.h"
#include "app/services.h"
#include "game/gamemanager.h"
#include "platform/os/nullwindowsystem.h"
#include "platform/os/virtualkeys.h"
#include "support/fakeinputmanager.h"

namespace {

using platform::SizeKind;
using platform::WindowEvent;

// A render device that records the sizes it was given.
class RecordingDevice : public app::IRenderDevice {
public:
    // Width and height of each Resize call in order, also of those answered with failure.
    std::vector<std::pair<int, int>> resizes;
    bool resizeResult = true;
    bool InitDevice(platform::WindowSystem*, int, int, int) override { return true; }
    bool CheckMode(int, int, int, std::string&) override { return true; }
    void GetFallbackMode(int& w, int& h) override { w = 800, h = 600; }
    std::string DeviceErrorText() const override { return {}; }
    bool Clear() override { return true; }
    bool Present() override { return true; }
    bool IsReady() const override { return true; }
    bool IsWindowed() const override { return true; }
    bool Resize(int w, int h) override {
        resizes.emplace_back(w, h);
        return resizeResult;
    }
    void ClearTextureAnimSlots() override {}
    void ReleaseTextures() override {}
    void SetAnisotropicFiltering(bool) override {}
    void EnableSubtitles(bool) override {}
    bool SubtitlesEnabled() const override { return false; }
    void SetStatisticsDisplay(bool) override {}
};

// A fresh window, proc and counters for each test. Deliver drops the result of PumpPending, so the
// tests that look at the end of the loop pump for themselves.
class WindowProc : public ::testing::Test {
protected:
    void Deliver(const WindowEvent& event) {
        window.InjectEvent(event);
        window.PumpPending(proc);
    }

    // Whether another thread could take the game lock now.
    static bool GameLockFree() {
        bool taken = false;
        // The try runs on a thread of its own because the test thread may hold the lock through
        // the proc: trying again from the owner is undefined for a plain mutex and succeeds for a
        // recursive one.
        std::thread probe([&] {
            taken = game::GameLock().try_lock();
            if (taken)
                game::GameLock().unlock();
        });
        // Only after the join may taken be read, and the probe refers to this frame's variable
        // until then.
        probe.join();
        return taken;
    }

    platform::NullWindowSystem window;
    int started = 0;
    int quitAsked = 0;
    // The callbacks only count, so no game thread is started here. Declared last, the proc is
    // built after the counters they touch and destroyed before them.
    game::MainWindowProc proc{[this] { ++started; }, [this] { ++quitAsked; }};
};

TEST_F(WindowProc, FirstShowStartsTheGameThreadOnce) {
    Deliver(WindowEvent::MakeFirstShow());
    Deliver(WindowEvent::MakeFirstShow());
    EXPECT_EQ(started, 1);
}

TEST_F(WindowProc, MinimiseHoldsTheGameLockUntilRestoredEveryTime) {
    game::CGameManager game;
    for (int cycle = 0; cycle < 3; ++cycle) {
        Deliver(WindowEvent::MakeSize(SizeKind::Minimized, 0, 0));
        Deliver(WindowEvent::MakeSize(SizeKind::Minimized, 0, 0)); // a second minimise takes nothing more
        EXPECT_TRUE(proc.HoldsGameLock());
        EXPECT_FALSE(GameLockFree());
        // Cycle 1 comes back maximised, cycles 0 and 2 restored: either way one event must free
        // the lock, although two minimises came before it.
        Deliver(WindowEvent::MakeSize(cycle == 1 ? SizeKind::Maximized : SizeKind::Restored, 800, 600));
        EXPECT_FALSE(proc.HoldsGameLock());
        EXPECT_TRUE(GameLockFree());
    }
}

TEST_F(WindowProc, NewSizeReachesTheDeviceButAZeroSizeDoesNot) {
    RecordingDevice device;
    core::ServiceAttachment attached(app::renderDeviceSlot, static_cast<app::IRenderDevice*>(&device));
    Deliver(WindowEvent::MakeSize(SizeKind::Restored, 0, 600));
    Deliver(WindowEvent::MakeSize(SizeKind::Restored, 640, 0));
    Deliver(WindowEvent::MakeSize(SizeKind::Restored, 640, 480));
    // One zero side is enough to drop a size: 0 x 600 and 640 x 0 leave no entry, so 640 x 480 is
    // the first and only one.
    ASSERT_EQ(device.resizes.size(), 1u);
    EXPECT_EQ(device.resizes[0], std::make_pair(640, 480));
}

TEST_F(WindowProc, FailedResizeShowsItsMessageAndCloses) {
    RecordingDevice device;
    device.resizeResult = false;
    core::ServiceAttachment attached(app::renderDeviceSlot, static_cast<app::IRenderDevice*>(&device));
    Deliver(WindowEvent::MakeSize(SizeKind::Restored, 640, 480));
    // The close that the failure posts ends the loop, since no game runs.
    EXPECT_FALSE(window.PumpPending(proc));
}

TEST_F(WindowProc, AltF4QueuesF4AndClosesTheGame) {
    game::CGameManager game;
    testsupport::FakeInputManager input;
    core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
    window.InjectKeyDown(platform::VK_F4, 0, true);
    window.PumpPending(proc);
    app::KeyEvent key;
    ASSERT_TRUE(input.PopKeyEvent(key));
    EXPECT_EQ(key.virtualKey, platform::VK_F4);
    // The key is queued once, and queueing it does not replace the request to quit.
    EXPECT_FALSE(input.PopKeyEvent(key));
    EXPECT_TRUE(game.QuitRequested());
}

TEST_F(WindowProc, KeysWithoutAnInputManagerAreDroppedAndActivationReachesTheManager) {
    game::CGameManager game;
    window.InjectKeyDown('A', 'a', false);
    window.PumpPending(proc); // nothing to queue into: dropped
    testsupport::FakeInputManager input;
    core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
    Deliver(WindowEvent::MakeActivate(false));
    EXPECT_TRUE(input.Inactive());
    EXPECT_EQ(input.Unacquires(), 1);
    Deliver(WindowEvent::MakeActivate(true));
    EXPECT_FALSE(input.Inactive());
    EXPECT_EQ(input.Acquires(), 1);
    // The 'A' from before the manager was attached has not been kept for it, and the two
    // activations queue no key.
    EXPECT_EQ(input.QueuedKeys(), 0u);
}

TEST_F(WindowProc, CloseAsksARunningGameToQuitAndEndsTheLoopAfterIt) {
    {
        game::CGameManager game;
        Deliver(WindowEvent::MakeSize(SizeKind::Minimized, 0, 0));
        Deliver(WindowEvent::MakeClose());
        EXPECT_TRUE(game.QuitRequested());
        EXPECT_TRUE(GameLockFree()); // a minimised game must get through its gate to quit
        // While a game exists a close only asks it to quit; the loop has to go on until the game
        // has gone.
        EXPECT_FALSE(window.LoopEnded());
    }
    window.InjectEvent(WindowEvent::MakeClose());
    EXPECT_FALSE(window.PumpPending(proc)); // no game any more: the loop ends
}

// The program bounds the time the game may take to end from the first close after the game thread started (see
// game/application.h); the game thread's own close at its end comes through here too.
TEST_F(WindowProc, EveryCloseAfterTheGameThreadStartedStartsTheBoundOnTheGamesEnd) {
    {
        game::CGameManager game;
        Deliver(WindowEvent::MakeClose());
        EXPECT_EQ(quitAsked, 0); // no game thread yet
        Deliver(WindowEvent::MakeFirstShow());
        Deliver(WindowEvent::MakeClose());
        EXPECT_EQ(quitAsked, 1);
        EXPECT_TRUE(game.QuitRequested());
    }
    window.InjectEvent(WindowEvent::MakeClose());
    EXPECT_FALSE(window.PumpPending(proc));
    // The count after the three closes is 0, 1, 2: the last one counts although no game manager is
    // left, since the first show came before it.
    EXPECT_EQ(quitAsked, 2);
}

} // namespace
