// The real window backend on SDL's offscreen driver: no screen is needed, and the events are pushed into
// SDL's queue as the system would deliver them.
#include "platform/os/sdlwindowsystem.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/oslog.h"
#include "platform/os/virtualkeys.h"

namespace {

using platform::SizeKind;
using platform::WindowEvent;
using platform::WindowEventType;
using platform::WindowSystem;

class Recorder : public platform::WindowEventHandler {
public:
    void OnWindowEvent(WindowSystem& system, const WindowEvent& event) override {
        events.push_back(event);
        if (onEvent)
            onEvent(system, event);
    }
    std::vector<WindowEvent> OfType(WindowEventType type) const {
        std::vector<WindowEvent> out;
        for (const WindowEvent& e : events) {
            if (e.type == type)
                out.push_back(e);
        }
        return out;
    }
    std::vector<WindowEvent> events;
    std::function<void(WindowSystem&, const WindowEvent&)> onEvent;
};

class SdlWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    void SetUp() override {
        system = platform::CreateWindowSystem(false);
        platform::MainWindowDesc desc;
        desc.openGL = false;
        ASSERT_TRUE(system->CreateMainWindow(desc)) << system->LastError();
        window = static_cast<SDL_Window*>(system->NativeWindowHandle());
        ASSERT_NE(window, nullptr);
    }

    void PushKey(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod, const char* text = nullptr) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        if (text) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            t.text.windowID = e.key.windowID;
            SDL_strlcpy(t.text.text, text, sizeof t.text.text);
            ASSERT_EQ(SDL_PushEvent(&t), 1);
        }
    }

    void PushWindowEvent(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window);
        e.window.event = id;
        e.window.data1 = data1;
        e.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    std::unique_ptr<WindowSystem> system;
    SDL_Window* window = nullptr;
    Recorder recorder;
};

TEST_F(SdlWindow, IsTheGamesBorderlessWindowWithTheCursorHiddenOnceShown) {
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Varno v5.24");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);

    system->ShowMainWindow();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ASSERT_TRUE(system->PumpPending(recorder));
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events[0].type, WindowEventType::FirstShow);
    EXPECT_EQ(recorder.OfType(WindowEventType::FirstShow).size(), 1u);
}

// On X11 SDL drops a click that comes within moments of the focus (the click that gave it), unless told otherwise:
// the player's click into a window without the focus must act. (The offscreen driver has no focus to test it by.)
TEST_F(SdlWindow, AsksSdlToPassOnTheClickThatGivesTheFocus) {
    EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, SDL_FALSE));
}

TEST_F(SdlWindow, KeysArriveWithTheirWindowsCodeAndTypedCharacter) {
    PushKey(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A");
    PushKey(SDLK_e, SDL_SCANCODE_E, KMOD_NONE, "\xC3\xA9"); // a layout where this key types é
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE);
    PushKey(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
    PushKey(SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE);
    PushKey(SDLK_MUTE, SDL_SCANCODE_MUTE, KMOD_NONE); // no Windows code: not reported
    ASSERT_TRUE(system->PumpPending(recorder));

    auto keys = recorder.OfType(WindowEventType::KeyDown);
    ASSERT_EQ(keys.size(), 5u);
    struct Expected {
        uint8_t vk;
        uint8_t ch;
    } expected[] = {{'A', 'A'}, {'E', 0xE9}, {platform::VK_RETURN, '\r'}, {'C', 0x03}, {platform::VK_F1, 0}};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].virtualKey, expected[i].vk) << i;
        EXPECT_EQ(keys[i].character, expected[i].ch) << i;
        EXPECT_FALSE(keys[i].systemKey) << i;
    }
    EXPECT_TRUE(recorder.OfType(WindowEventType::Close).empty());
}

// The key left of 1 is told by its scan code, whatever the layout labels it: '`' on a US layout, a dead '^' that
// types nothing yet on a German one, '²' on a French one. '^' typed elsewhere (Shift+6) is not that key.
TEST_F(SdlWindow, TheKeyLeftOfOneIsToldByItsPlaceOnEveryLayout) {
    PushKey(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, "`");
    PushKey(SDLK_CARET, SDL_SCANCODE_GRAVE, KMOD_NONE);
    PushKey(0xB2, SDL_SCANCODE_GRAVE, KMOD_NONE, "\xC2\xB2");
    PushKey(SDLK_6, SDL_SCANCODE_6, KMOD_LSHIFT, "^");
    ASSERT_TRUE(system->PumpPending(recorder));
    auto keys = recorder.OfType(WindowEventType::KeyDown);
    ASSERT_EQ(keys.size(), 4u);
    const uint8_t typed[] = {'`', 0, 0xB2, '^'};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].leftOfOne, i < 3) << i;
        EXPECT_EQ(keys[i].character, typed[i]) << i;
    }
}

TEST_F(SdlWindow, AltF4DeliversTheKeyAndThenAClose) {
    PushKey(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT);
    PushKey(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT | KMOD_LCTRL); // Ctrl+Alt+F4 is a plain key
    ASSERT_TRUE(system->PumpPending(recorder));
    std::vector<WindowEvent> relevant;
    for (const WindowEvent& e : recorder.events) {
        if (e.type == WindowEventType::KeyDown || e.type == WindowEventType::Close)
            relevant.push_back(e);
    }
    ASSERT_EQ(relevant.size(), 3u);
    EXPECT_EQ(relevant[0].type, WindowEventType::KeyDown);
    EXPECT_EQ(relevant[0].virtualKey, platform::VK_F4);
    EXPECT_TRUE(relevant[0].systemKey);
    EXPECT_EQ(relevant[1].type, WindowEventType::Close);
    EXPECT_EQ(relevant[2].type, WindowEventType::KeyDown);
    EXPECT_FALSE(relevant[2].systemKey);
}

TEST_F(SdlWindow, SizeActivationExposeAndCloseEventsAreTranslated) {
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 600); // a restore to nothing is reported as such
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); // no change: not reported again
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    ASSERT_TRUE(system->PumpPending(recorder));

    EXPECT_EQ(recorder.OfType(WindowEventType::Expose).size(), 1u);
    auto sizes = recorder.OfType(WindowEventType::Size);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].sizeKind, SizeKind::Minimized);
    EXPECT_EQ(sizes[1].sizeKind, SizeKind::Restored);
    EXPECT_EQ(sizes[1].width, 0);
    EXPECT_EQ(sizes[1].height, 600);
    EXPECT_EQ(sizes[2].width, 1024);
    EXPECT_EQ(sizes[2].height, 768);
    auto activations = recorder.OfType(WindowEventType::Activate);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_FALSE(activations[0].active);
    EXPECT_TRUE(activations[1].active);
    EXPECT_EQ(recorder.OfType(WindowEventType::Close).size(), 1u);
}

TEST_F(SdlWindow, TheOffscreenDriversWindowNeverCapturesTheMouse) {
    system->ShowMainWindow();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    system->SetMouseCapture(true);
    ASSERT_TRUE(system->PumpPending(recorder));
    ASSERT_EQ(recorder.OfType(WindowEventType::Activate).size(), 1u);
    EXPECT_FALSE(system->MouseCaptured());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    system->SetMouseCapture(false);
    ASSERT_TRUE(system->PumpPending(recorder));
    EXPECT_FALSE(system->MouseCaptured());
}

TEST(SdlVideoDrivers, TheMouseIsCapturedOnlyWhereSomeoneSitsAtTheWindow) {
    const struct {
        const char* driver;
        bool captures;
    } cases[] = {{"x11", true},        {"wayland", true}, {"KMSDRM", true}, {"offscreen", false},
                 {"Offscreen", false}, {"dummy", false},  {"DUMMY", false}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::VideoDriverCanCaptureMouse(c.driver), c.captures) << c.driver;
}

TEST_F(SdlWindow, TheGameThreadsRequestsRunOnTheWindowThreadUntilItClosesTheWindow) {
    std::thread game;
    std::atomic<bool> served{false}, resized{false};
    std::thread::id servedOn;
    recorder.onEvent = [&](WindowSystem& sys, const WindowEvent& event) {
        if (event.type == WindowEventType::FirstShow) {
            game = std::thread([&sys, &served, &resized, &servedOn] {
                served = sys.SendRequest([&] {
                    servedOn = std::this_thread::get_id();
                    return true;
                });
                resized = sys.SetClientSize(1024, 768);
                sys.PostClose();
            });
        }
        if (event.type == WindowEventType::Close)
            sys.PostQuit(0);
    };
    system->ShowMainWindow();
    EXPECT_EQ(system->RunMessageLoop(recorder), 0);
    game.join();
    EXPECT_TRUE(served);
    EXPECT_TRUE(resized);
    EXPECT_EQ(servedOn, std::this_thread::get_id());
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);

    bool late = true;
    std::thread([&] { late = system->SendRequest([] { return true; }); }).join();
    EXPECT_FALSE(late);
}

// An input back end sees a key the moment it is reported, the handler only when the loop gets to it: a wait for the
// reported input ends once the handler has had every key reported before the wait began (a request, which goes
// ahead of what the loop has not translated yet, would end before). The window thread cannot wait for its own
// loop, and nobody waits once the loop is ending.
TEST_F(SdlWindow, AWaitForTheReportedInputEndsOnceTheHandlerHasHadItsKeys) {
    std::atomic<int> keysHandled{0};
    recorder.onEvent = [&](WindowSystem&, const WindowEvent& event) {
        if (event.type == WindowEventType::KeyDown)
            ++keysHandled;
    };
    PushKey(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a");
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE);
    std::atomic<int> handledAtTheEnd{-1};
    std::atomic<bool> waited{false};
    std::thread game([&] {
        waited = system->WaitForReportedInput(5000);
        handledAtTheEnd = keysHandled.load();
    });
    // The loop gets to the input only once the wait has put what it waits for into the system's queue, behind the
    // keys.
    while (handledAtTheEnd.load() < 0 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT) < 1)
        std::this_thread::yield();
    while (handledAtTheEnd.load() < 0 && system->PumpPending(recorder))
        std::this_thread::yield();
    game.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(handledAtTheEnd.load(), 2);
    EXPECT_FALSE(system->WaitForReportedInput(5000)) << "on the window thread";

    system->PostQuit(0);
    bool late = true;
    std::thread([&] { late = system->WaitForReportedInput(5000); }).join();
    EXPECT_FALSE(late);
}

TEST_F(SdlWindow, AMessageBoxNoOneCanSeeIsLoggedAndTakesItsDefaultAnswer) {
    std::vector<std::string> lines;
    platform::SetOsLogHook([&](std::string_view line) { lines.emplace_back(line); });
    auto answer = system->ShowMessageBox("Run the game anyway ?", "", platform::MessageBoxType::YesNo);
    platform::SetOsLogHook(nullptr);
    EXPECT_EQ(answer, platform::MessageBoxAnswer::Yes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "message box: Run the game anyway ? (answered Yes)");
}

} // namespace

namespace {

// A window is centred on the desktop area, and one as large as the area or larger keeps its top-left corner on it.
TEST(WindowPlacement, CentresTheWindowAndKeepsItsCornerOnTheDesktop) {
    const struct {
        int areaX, areaY, areaW, areaH, w, h, x, y;
    } cases[] = {
        {0, 0, 1024, 768, 800, 600, 112, 84}, {0, 0, 1024, 768, 1024, 768, 0, 0},
        {0, 0, 1024, 768, 1280, 960, 0, 0},   {1920, 24, 1280, 1000, 800, 600, 2160, 224},
        {0, 0, 800, 600, 1024, 768, 0, 0},
    };
    for (const auto& c : cases) {
        const platform::WindowPlace place = platform::CentredInside(c.areaX, c.areaY, c.areaW, c.areaH, c.w, c.h);
        EXPECT_EQ(place.x, c.x) << c.w << "x" << c.h << " on " << c.areaW << "x" << c.areaH;
        EXPECT_EQ(place.y, c.y) << c.w << "x" << c.h << " on " << c.areaW << "x" << c.areaH;
    }
}

// A window placed in the middle of the desktop and then grown to the desktop's size moves into its corner, so no
// edge of it lies off the screen.
TEST_F(SdlWindow, AWindowGrownToTheDesktopsSizeStaysOnTheDesktop) {
    SDL_Rect area;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &area), 0) << SDL_GetError();
    ASSERT_GE(area.w, 800);
    ASSERT_GE(area.h, 600);
    SDL_SetWindowPosition(window, area.x + (area.w - 800) / 2, area.y + (area.h - 600) / 2);
    ASSERT_TRUE(system->SetClientSize(area.w, area.h));
    int x = -1, y = -1;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, area.x);
    EXPECT_EQ(y, area.y);
    ASSERT_TRUE(system->SetClientSize(area.w - 200, area.h - 100));
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, area.x + 100);
    EXPECT_EQ(y, area.y + 50);
}

} // namespace
