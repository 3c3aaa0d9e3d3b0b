/*
 * Drives the windowless window system from both sides: tests inject events, keys and requests,
 * then pump the queue with PumpPending or run it to its end with RunMessageLoop, and read what
 * reached the handler from a Recorder. The thread that pumps plays the window thread, and a
 * std::thread plays the game thread where one is needed. Nothing is delivered until the test
 * pumps, so the state that depends on events is checked after a pump. The last tests cover message
 * box answers, their log lines and the factory.
 */
#include "platform/os/windowsystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/nullwindowsystem.h"
#include "platform/os/oslog.h"
#include "platform/os/virtualkeys.h"

namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxType;
using platform::NullWindowSystem;
using platform::SizeKind;
using platform::WindowEvent;
using platform::WindowEventType;
using platform::WindowSystem;

// Records every event; what it does on an event is up to the test.
class Recorder : public platform::WindowEventHandler {
public:
    // The event is stored before the hook runs, so an event whose hook quits the loop is still in
    // the list. The quit test counts on this when it expects Close as the last entry.
    void OnWindowEvent(WindowSystem& system, const WindowEvent& event) override {
        events.push_back(event);
        if (onEvent)
            onEvent(system, event);
    }
    std::vector<WindowEventType> Types() const {
        std::vector<WindowEventType> types;
        for (const WindowEvent& e : events)
            types.push_back(e.type);
        return types;
    }

    std::vector<WindowEvent> events;
    // Left empty, the recorder only collects. A hook runs on the pumping thread, inside the
    // delivery of the event, and may call back into the system it is given.
    std::function<void(WindowSystem&, const WindowEvent&)> onEvent;
};

// The engine's close handling once its game thread has ended: a close ends the loop.
void QuitOnClose(WindowSystem& system, const WindowEvent& event) {
    // Exit code 0 is what RunMessageLoop must then return. Hooks can pass every event through
    // here, since the other types have no effect.
    if (event.type == WindowEventType::Close)
        system.PostQuit(0);
}

class NullWindow : public ::testing::Test {
protected:
    // The window is shown here but not pumped, so FirstShow is still waiting and comes first in
    // each list recorded from this window.
    void SetUp() override {
        ASSERT_TRUE(window.CreateMainWindow(platform::MainWindowDesc{}));
        window.ShowMainWindow();
    }
    NullWindowSystem window;
    Recorder recorder;
};

TEST_F(NullWindow, CreatesTheGamesWindowHiddenUntilShown) {
    // The fixture's window is already created and shown, so the hidden state needs a system of its
    // own.
    NullWindowSystem fresh;
    ASSERT_TRUE(fresh.CreateMainWindow(platform::MainWindowDesc{}));
    EXPECT_EQ(fresh.Title(), "Varno v5.24");
    EXPECT_EQ(fresh.ClientWidth(), 800);
    EXPECT_EQ(fresh.ClientHeight(), 600);
    EXPECT_FALSE(fresh.WindowShown());
    // A system takes one main window: the second call has to fail and leave an error text behind.
    EXPECT_FALSE(fresh.CreateMainWindow(platform::MainWindowDesc{}));
    EXPECT_FALSE(fresh.LastError().empty());
    EXPECT_EQ(fresh.NativeWindowHandle(), nullptr);
}

TEST_F(NullWindow, DeliversFirstShowOnceThenEventsInTheOrderTheyHappened) {
    window.ShowMainWindow(); // a second show starts nothing
    window.InjectEvent(WindowEvent::MakeSize(SizeKind::Minimized, 0, 0));
    window.InjectEvent(WindowEvent::MakeActivate(false));
    // The key is injected while the window is inactive and must still arrive in its place, between
    // the two Activate events.
    window.InjectKeyDown('A', 'a', false);
    window.InjectEvent(WindowEvent::MakeSize(SizeKind::Restored, 0, 600));
    window.InjectEvent(WindowEvent::MakeActivate(true));
    ASSERT_TRUE(window.PumpPending(recorder));

    using T = WindowEventType;
    EXPECT_EQ(recorder.Types(), (std::vector<T>{T::FirstShow, T::Size, T::Activate, T::KeyDown, T::Size, T::Activate}));
    EXPECT_EQ(recorder.events[1].sizeKind, SizeKind::Minimized);
    EXPECT_FALSE(recorder.events[2].active);
    EXPECT_EQ(recorder.events[3].virtualKey, 'A');
    EXPECT_EQ(recorder.events[3].character, 'a');
    // A restore to a zero-sized client area arrives as it is: the receiver decides not to resize.
    EXPECT_EQ(recorder.events[4].sizeKind, SizeKind::Restored);
    EXPECT_EQ(recorder.events[4].width, 0);
    EXPECT_EQ(recorder.events[4].height, 600);
    EXPECT_TRUE(recorder.events[5].active);
}

TEST_F(NullWindow, TheMouseIsCapturedWhileTheGameWantsItAndTheApplicationIsActive) {
    // Asked before the window has the focus: held back until it has.
    window.SetMouseCapture(true);
    // The wish alone is not enough: no activation has been delivered yet, so the pump must leave
    // the mouse free. The game asks once, and the later captures follow from the focus alone.
    ASSERT_TRUE(window.PumpPending(recorder));
    EXPECT_FALSE(window.MouseCaptured());
    window.InjectEvent(WindowEvent::MakeActivate(true));
    ASSERT_TRUE(window.PumpPending(recorder));
    EXPECT_TRUE(window.MouseCaptured());
    // The focus goes and comes back: let go, then taken again.
    window.InjectEvent(WindowEvent::MakeActivate(false));
    ASSERT_TRUE(window.PumpPending(recorder));
    EXPECT_FALSE(window.MouseCaptured());
    window.InjectEvent(WindowEvent::MakeActivate(true));
    ASSERT_TRUE(window.PumpPending(recorder));
    EXPECT_TRUE(window.MouseCaptured());
    // The game no longer wants it (a menu, the console): let go though the window keeps the focus; asking
    // every frame changes nothing further.
    for (int frame = 0; frame < 3; ++frame)
        window.SetMouseCapture(false);
    ASSERT_TRUE(window.PumpPending(recorder));
    EXPECT_FALSE(window.MouseCaptured());
    // The window never lost the focus since the last release, so this time the wish by itself
    // brings the capture back, without another activation.
    window.SetMouseCapture(true);
    ASSERT_TRUE(window.PumpPending(recorder));
    EXPECT_TRUE(window.MouseCaptured());
}

TEST_F(NullWindow, TheCaptureWishFromTheGameThreadIsCarriedOutOnTheWindowThread) {
    // Queued ahead of the wish, because a wish without the focus is held back and the handler
    // would then see a free mouse.
    window.InjectEvent(WindowEvent::MakeActivate(true));
    std::atomic<bool> seen{false};
    // The capture is sampled when the key is delivered, not after the loop, which proves that the
    // wish was carried out before the input that followed it. The same event ends the loop, so
    // RunMessageLoop can return and the thread can be joined.
    recorder.onEvent = [&](WindowSystem& system, const WindowEvent& event) {
        if (event.type == WindowEventType::KeyDown) {
            seen = system.MouseCaptured();
            system.PostQuit(0);
        }
    };
    std::thread game([&] {
        window.SetMouseCapture(true);
        window.InjectKeyDown('A', 'a', false); // after the wish: the loop has taken the mouse by then
    });
    EXPECT_EQ(window.RunMessageLoop(recorder), 0);
    game.join();
    EXPECT_TRUE(seen);
}

TEST_F(NullWindow, AltF4QueuesTheKeyAndThenAsksToClose) {
    struct Case {
        uint8_t key;
        bool systemKey;
        bool closes;
    } cases[] = {
        {platform::VK_F4, true, true},
        {platform::VK_F4, false, false}, // F4 alone, or with Ctrl+Alt, is just a key
        {'X', true, false},
    };
    for (const Case& c : cases) {
        // A new system for each case keeps the lists apart. It is neither created nor shown, so no
        // FirstShow heads its list.
        NullWindowSystem w;
        Recorder r;
        w.InjectKeyDown(c.key, 0, c.systemKey);
        // The extra key shows two things: Close comes directly after the key that caused it, ahead
        // of later input, and Close by itself does not end the loop, since this recorder has no
        // hook that quits.
        w.InjectKeyDown('Z', 'z', false);
        ASSERT_TRUE(w.PumpPending(r));
        using T = WindowEventType;
        std::vector<T> expected =
            c.closes ? std::vector<T>{T::KeyDown, T::Close, T::KeyDown} : std::vector<T>{T::KeyDown, T::KeyDown};
        EXPECT_EQ(r.Types(), expected) << "key " << int(c.key) << " system " << c.systemKey;
        EXPECT_EQ(r.events[0].virtualKey, c.key);
        EXPECT_EQ(r.events[0].systemKey, c.systemKey);
    }
}

TEST_F(NullWindow, QuitEndsTheLoopWithItsExitCodeAndDropsWhatFollows) {
    window.InjectEvent(WindowEvent::MakeClose());
    // Already queued when the loop starts, yet it must not be delivered: the quit posted while
    // Close is handled takes effect before the next event.
    window.InjectKeyDown('A', 'a', false);
    recorder.onEvent = [](WindowSystem& system, const WindowEvent& event) {
        if (event.type == WindowEventType::Close)
            system.PostQuit(7);
    };
    EXPECT_EQ(window.RunMessageLoop(recorder), 7);
    using T = WindowEventType;
    EXPECT_EQ(recorder.Types(), (std::vector<T>{T::FirstShow, T::Close}));
    EXPECT_TRUE(window.LoopEnded());
    // Input after the end is not delivered either, and PumpPending reports the ended loop with
    // false. The count stays at the two events from before, FirstShow and Close.
    window.InjectKeyDown('B', 'b', false);
    EXPECT_FALSE(window.PumpPending(recorder));
    EXPECT_EQ(recorder.events.size(), 2u);
}

// The engine's shape: the game thread starts on the first show, asks the window thread for work, and posts a
// close when it is done, which ends the loop.
TEST_F(NullWindow, RequestsFromTheGameThreadRunOnTheWindowThreadAndReturnTheirResult) {
    // Declared outside the hook so that the hook can start it and the test can join it after the
    // loop. The thread holds references to the locals below, so the join must come before they go
    // out of scope.
    std::thread game;
    // Each starts as the opposite of the value expected at the end, so a request that never
    // answered cannot pass for one that did.
    std::atomic<bool> createResult{false}, failingResult{true}, sizeResult{false};
    std::thread::id servedOn;
    std::thread::id windowThread = std::this_thread::get_id();
    recorder.onEvent = [&](WindowSystem& system, const WindowEvent& event) {
        if (event.type == WindowEventType::FirstShow) {
            game = std::thread([&system, &createResult, &failingResult, &sizeResult, &servedOn] {
                // SendRequest holds the game thread until the window thread has run the callable,
                // then hands back its result, so the three requests are served strictly one after
                // the other.
                createResult = system.SendRequest([&] {
                    servedOn = std::this_thread::get_id();
                    return true;
                });
                failingResult = system.SendRequest([] { return false; });
                sizeResult = system.SetClientSize(1024, 768);
                system.PostClose();
            });
        }
        QuitOnClose(system, event);
    };
    EXPECT_EQ(window.RunMessageLoop(recorder), 0);
    game.join();

    EXPECT_TRUE(createResult);
    EXPECT_FALSE(failingResult);
    EXPECT_TRUE(sizeResult);
    // The loop runs on the test's own thread, so a callable run on the game thread would give
    // another id here.
    EXPECT_EQ(servedOn, windowThread);
    EXPECT_EQ(window.ClientWidth(), 1024);
    EXPECT_EQ(window.ClientHeight(), 768);
    // The resize reports itself before the close that the game thread posted after it.
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[1].type, WindowEventType::Size);
    EXPECT_EQ(recorder.events[1].width, 1024);
    EXPECT_EQ(recorder.events[2].type, WindowEventType::Close);
}

TEST_F(NullWindow, ARequestFromTheWindowThreadRunsAtOnce) {
    bool inner = false;
    recorder.onEvent = [&](WindowSystem& system, const WindowEvent& event) {
        // The handler is already on the window thread. If the request were queued, it would wait
        // for the very thread that is waiting, so it has to run in place. inner becomes true only
        // if the callable ran and saw itself on that thread.
        if (event.type == WindowEventType::FirstShow)
            inner = system.SendRequest([&] { return system.IsWindowThread(); });
    };
    ASSERT_TRUE(window.PumpPending(recorder));
    EXPECT_TRUE(inner);
}

TEST_F(NullWindow, RequestsFailInsteadOfWaitingOnceTheLoopEnds) {
    // The game thread posts a close and then asks for work: the close ends the loop first, so the request
    // must fail, whether it was queued before the loop ended or arrived after.
    std::thread game;
    // -1 means no answer was stored, 0 a failed request and 1 a served one, so the check for 0
    // also rules out a call that never came back.
    std::atomic<int> lateResult{-1};
    std::atomic<bool> lateRan{false};
    recorder.onEvent = [&](WindowSystem& system, const WindowEvent& event) {
        if (event.type == WindowEventType::FirstShow) {
            game = std::thread([&system, &lateResult, &lateRan] {
                system.PostClose();
                lateResult = system.SendRequest([&] {
                    lateRan = true;
                    return true;
                })
                                 ? 1
                                 : 0;
            });
        }
        QuitOnClose(system, event);
    };
    window.RunMessageLoop(recorder);
    game.join();
    EXPECT_EQ(lateResult, 0);
    EXPECT_FALSE(lateRan);

    bool afterEnd = true;
    // This has to come from another thread, as a request from the window thread takes the path
    // that runs at once. afterEnd starts true, so only a real refusal passes.
    std::thread([&] { afterEnd = window.SendRequest([] { return true; }); }).join();
    EXPECT_FALSE(afterEnd);
}

TEST(NullMessageBox, AnswersFromTheScriptThenWithTheFirstButtonAndLogsEveryBox) {
    std::vector<std::string> lines;
    // The hook holds a reference to lines, so it has to be removed before lines goes out of scope.
    // The checks in between are EXPECTs, which do not leave the function early.
    platform::SetOsLogHook([&](std::string_view line) { lines.emplace_back(line); });
    NullWindowSystem window;
    // One answer is queued for four boxes: the first box uses it up and the same question then
    // falls back to Yes.
    window.QueueMessageBoxAnswer(MessageBoxAnswer::No);
    EXPECT_EQ(window.ShowMessageBox("Run the game anyway ?", "", MessageBoxType::YesNo), MessageBoxAnswer::No);
    EXPECT_EQ(window.ShowMessageBox("Run the game anyway ?", "", MessageBoxType::YesNo), MessageBoxAnswer::Yes);
    EXPECT_EQ(window.ShowMessageBox("a", "b", MessageBoxType::OkCancel), MessageBoxAnswer::Ok);
    EXPECT_EQ(window.ShowMessageBox("failed!", "Varno v5.24", MessageBoxType::NoButtons), MessageBoxAnswer::Ok);
    platform::SetOsLogHook(nullptr);

    auto shown = window.ShownMessageBoxes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].answer, MessageBoxAnswer::No);
    EXPECT_EQ(shown[3].caption, "Varno v5.24");
    EXPECT_EQ(shown[3].text, "failed!");
    EXPECT_EQ(shown[3].type, MessageBoxType::NoButtons);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "message box \"Varno v5.24\": failed! (answered OK)");
    // With an empty caption the quoted part is left out of the line altogether, rather than logged
    // as an empty pair of quotes.
    EXPECT_EQ(lines[0], "message box: Run the game anyway ? (answered No)");
}

TEST(MessageBoxAnswers, FirstButtonIsTheDefaultAndClosingTakesTheSecond) {
    // The two answers differ only where there is a second button: closing an OkCancel box means
    // Cancel and closing a YesNo box means No, while the single-answer types give Ok both ways.
    struct Case {
        MessageBoxType type;
        MessageBoxAnswer byDefault;
        MessageBoxAnswer dismissed;
    } cases[] = {
        {MessageBoxType::NoButtons, MessageBoxAnswer::Ok, MessageBoxAnswer::Ok},
        {MessageBoxType::Ok, MessageBoxAnswer::Ok, MessageBoxAnswer::Ok},
        {MessageBoxType::OkCancel, MessageBoxAnswer::Ok, MessageBoxAnswer::Cancel},
        {MessageBoxType::YesNo, MessageBoxAnswer::Yes, MessageBoxAnswer::No},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::DefaultAnswer(c.type), c.byDefault) << int(c.type);
        EXPECT_EQ(platform::DismissedAnswer(c.type), c.dismissed) << int(c.type);
        // Every default counts as positive, so an unattended run goes on with Ok or Yes.
        EXPECT_TRUE(platform::IsPositive(c.byDefault));
    }
    EXPECT_FALSE(platform::IsPositive(MessageBoxAnswer::Cancel));
    EXPECT_FALSE(platform::IsPositive(MessageBoxAnswer::No));
}

TEST(WindowSystemFactory, NullChoosesTheWindowlessBackend) {
    auto null = platform::CreateWindowSystem(true);
    ASSERT_TRUE(null->CreateMainWindow(platform::MainWindowDesc{}));
    // The factory returns the base interface, so the cast is what tells which backend was made.
    EXPECT_NE(dynamic_cast<NullWindowSystem*>(null.get()), nullptr);
    EXPECT_EQ(null->NativeWindowHandle(), nullptr);
}

} // namespace
