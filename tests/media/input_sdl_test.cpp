// The input manager on the real SDL back end (SDL's offscreen video driver): key events pushed into SDL's queue
// answer the drawn message box and reach the console through the window thread's key queue, and an SDL virtual
// pad steers the stick axes and buttons. The test's thread is both the window thread and the game thread.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/configinfo.h"
#include "app/console.h"
#include "app/messagebox.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "game/windowproc.h"
#include "media/classes.h"
#include "media/inputcodes.h"
#include "media/inputmgr.h"
#include "platform/os/clock.h"
#include "platform/os/virtualkeys.h"
#include "platform/os/windowsystem.h"
#include "render/messageboxview.h"
#include "render/renderfixture.h"
#include "support/virtualpad.h"

namespace {

// The engine clock of these tests: every sleep (the message box sleeps once per input step) advances it and then
// lets the user act, as if the user pressed keys while the game waited.
class ActingClock final : public platform::Clock {
public:
    ActingClock() { platform::SetClock(this); }
    ~ActingClock() override { platform::SetClock(nullptr); }
    uint64_t NowMs() override { return now_; }
    void SleepMs(uint32_t ms) override {
        now_ += ms;
        ++sleeps;
        if (!acts.empty()) {
            auto act = std::move(acts.front());
            acts.pop_front();
            act();
        }
    }
    std::deque<std::function<void()>> acts;
    int sleeps = 0;

private:
    uint64_t now_ = 1000;
};

class SdlInputManager : public testsupport::RenderDeviceTest {
protected:
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    void SetUp() override {
        media::InstallMediaClasses();
        game::InstallGameClasses();
        system = platform::CreateWindowSystem(false);
        platform::MainWindowDesc desc;
        desc.openGL = false;
        ASSERT_TRUE(system->CreateMainWindow(desc)) << system->LastError();
        window = static_cast<SDL_Window*>(system->NativeWindowHandle());
        RenderDeviceTest::SetUp();
        Create();
        Ok("create cinputmgr /sys/inputmgr");
        input = media::GetInputMgr();
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->InitInput(system.get()));
    }
    void TearDown() override {
        RenderDeviceTest::TearDown(); // the input manager goes with the kernel, before the window system
    }

    void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, const char* text = nullptr) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        if (text != nullptr) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            t.text.windowID = e.key.windowID;
            SDL_strlcpy(t.text.text, text, sizeof t.text.text);
            ASSERT_EQ(SDL_PushEvent(&t), 1);
        }
    }
    // The window thread's turn: SDL's queue goes to the game's window procedure.
    void Pump() { system->PumpPending(proc); }

    std::unique_ptr<platform::WindowSystem> system;
    SDL_Window* window = nullptr;
    game::MainWindowProc proc{[] {}};
    media::CInputMgr* input = nullptr;
};

TEST_F(SdlInputManager, TheDrawnMessageBoxAnswersKeysPressedThroughSdl) {
    ActingClock clock;
    // A Yes/No box starts on No: Left moves to Yes, Enter answers.
    clock.acts = {[&] { PushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT); },
                  [&] {
                      PushKey(SDL_KEYUP, SDL_SCANCODE_LEFT, SDLK_LEFT);
                      PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN);
                  },
                  [&] { PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN); }};
    const uint32_t presentsBefore = gfx->PresentCount();
    EXPECT_TRUE(app::ShowMessage(53, {}, 3));
    EXPECT_EQ(clock.sleeps, 3);
    EXPECT_EQ(gfx->PresentCount() - presentsBefore, 3u);

    // Enter held from before gives no answer until it is let go and pressed again; then an OK box is answered.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
    input->Update(0);
    clock.acts = {[] {}, [&] { PushKey(SDL_KEYUP, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER); },
                  [&] { PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN); }};
    clock.sleeps = 0;
    EXPECT_TRUE(app::ShowMessage(0, "held", 1));
    EXPECT_EQ(clock.sleeps, 4);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN);
}

// The box that tells of a screen mode that cannot be shown, answered with the mouse: the pointer moved over its OK
// and a quick click (pressed and released before the box's next step). In a Yes/No box a click is taken where it
// comes up: pressed on Yes and released beside it answers nothing, a click on Yes answers Yes.
TEST_F(SdlInputManager, AClickOnAButtonOfTheDrawnBoxAnswersIt) {
    ActingClock clock;
    const std::string text = "The screen mode 1600 x 1200 cannot be shown.";
    // Where a button's middle is in the window, the box laid out as ShowMessage lays it out.
    auto buttonPoint = [&](int type, int button) {
        app::CMessageBox probe;
        probe.Setup(0, text.c_str(), app::CMessageBox::DefaultCaption, type);
        const render::MessageBoxLayout layout = device->MessageBoxView().Layout(probe);
        EXPECT_GT(layout.buttonCount, button);
        const auto& area = layout.buttons[button];
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return std::pair{
            static_cast<int>((area.x0 + area.x1) / 2 * static_cast<float>(w) / static_cast<float>(device->GetWidth())),
            static_cast<int>((area.y0 + area.y1) / 2 * static_cast<float>(h) /
                             static_cast<float>(device->GetHeight()))};
    };
    auto move = [&](std::pair<int, int> p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = p.first;
        e.motion.y = p.second;
        e.motion.xrel = 1;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    auto button = [&](bool down, std::pair<int, int> p) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = p.first;
        e.button.y = p.second;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };

    // Should a click be lost, Enter answers the box some steps later: the count of steps tells.
    auto enter = [&] {
        for (auto [scancode, sym] : {std::pair{SDL_SCANCODE_LEFT, SDLK_LEFT}, {SDL_SCANCODE_RETURN, SDLK_RETURN}}) {
            PushKey(SDL_KEYDOWN, scancode, sym);
            PushKey(SDL_KEYUP, scancode, sym);
        }
    };
    const auto ok = buttonPoint(1, 0);
    clock.acts = {[&] { move(ok); },
                  [&] {
                      button(true, ok);
                      button(false, ok);
                  },
                  [] {}, [] {}, enter};
    EXPECT_TRUE(app::ShowMessage(0, text, 1));
    EXPECT_EQ(clock.sleeps, 4) << "moved, pressed, released: answered in the step of the release";

    const auto yes = buttonPoint(3, 0);
    const std::pair beside{yes.first, yes.second + 40};
    clock.sleeps = 0;
    clock.acts = {[&] { button(true, yes); },
                  [&] { button(false, beside); },
                  [] {},
                  [&] { button(true, yes); },
                  [&] { button(false, yes); },
                  [] {},
                  enter};
    EXPECT_TRUE(app::ShowMessage(0, text, 3)) << "a Yes/No box starts on No";
    EXPECT_EQ(clock.sleeps, 6);
}

TEST_F(SdlInputManager, TypedKeysReachTheConsoleThroughTheWindowThreadsQueue) {
    Ok("create cconsole /sys/console; create cgamemgr /sys/gamemgr");
    app::CConsole* console = app::GetConsole();
    ASSERT_NE(console, nullptr);
    console->Init();
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, '^', "^");
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, "q");
    Pump();
    game::GetGameManager()->PumpConsoleKeys();
    EXPECT_TRUE(console->IsVisible());
    EXPECT_EQ(console->GetInputText(), "q");
    EXPECT_TRUE(input->IsPressed(16)) << "and the key state followed the same events";

    // While a menu exists the presses wait in the queue for it.
    Ok("create cmenumgr2 /sys/menumgr2");
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w, "w");
    Pump();
    game::GetGameManager()->PumpConsoleKeys();
    EXPECT_EQ(console->GetInputText(), "q");
    app::KeyEvent e;
    ASSERT_TRUE(input->PopKeyEvent(e));
    EXPECT_EQ(e.virtualKey, 'W');
    EXPECT_EQ(e.character, 'w');
}

// What a player types into the open console during a level, as SDL reports the keys (a typist faster than the
// frames: three keys between two frames), flies nothing: no action, stick or button of the keyboard reaches the
// ship from the moment the console opens until a key is pressed anew after it has closed, also a key still held
// as it closes. The backlog of key changes that the frames had not read yet used to reach the ship once the
// console closed: the space of a command switched the flight mode.
TEST_F(SdlInputManager, KeysTypedIntoTheConsoleNeverReachTheShip) {
    Ok("create cconsole /sys/console; create cgamemgr /sys/gamemgr; create clevelmgr /sys/levelmgr");
    app::CConsole* console = app::GetConsole();
    ASSERT_NE(console, nullptr);
    console->Init();
    game::CLevelMgr* level = game::GetLevelManager();
    ASSERT_NE(level, nullptr);
    struct Key {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        std::string text; // what it types
    };
    auto keyOf = [](char c) -> Key {
        if (c >= 'a' && c <= 'z')
            return {static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')), c, std::string(1, c)};
        if (c >= '1' && c <= '9')
            return {static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1')), c, std::string(1, c)};
        switch (c) {
        case ' ':
            return {SDL_SCANCODE_SPACE, SDLK_SPACE, " "};
        case '/':
            return {SDL_SCANCODE_SLASH, SDLK_SLASH, "/"};
        case '.':
            return {SDL_SCANCODE_PERIOD, SDLK_PERIOD, "."};
        case '\b':
            return {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, ""};
        case '\r':
            return {SDL_SCANCODE_RETURN, SDLK_RETURN, ""};
        default:
            return {SDL_SCANCODE_GRAVE, '^', "^"}; // the console's key
        }
    };
    auto down = [&](char c) {
        const Key k = keyOf(c);
        PushKey(SDL_KEYDOWN, k.scancode, k.sym, k.text.empty() ? nullptr : k.text.c_str());
    };
    auto up = [&](char c) {
        const Key k = keyOf(c);
        PushKey(SDL_KEYUP, k.scancode, k.sym);
    };
    // One frame of the level's input; then what the keyboard gives the ship.
    std::string reached;
    auto frame = [&] {
        Pump();
        level->HandleInput(0.05f);
        bool flies = input->actionMask != 0;
        for (int16_t axis : input->stickAxes)
            flies = flies || axis != 0;
        for (uint8_t button : input->analogButtons)
            flies = flies || button != 0;
        if (flies && reached.empty())
            reached = "actions " + std::to_string(input->actionMask) + " with \"" + console->GetEditLine() + "\"";
    };

    struct Case {
        const char* name;
        std::string typed;
        bool spaceHeldAsItCloses = false;
    };
    const Case cases[] = {
        {"a command with spaces, then Return", "set a 1\r"},
        {"the command for the frame-rate overlay, then Return", "/sys/renderdev.stats 1\r"},
        {"the space alone", " "},
        {"text typed and erased", "text\b\b\b\b"},
        {"the space still held as the console closes", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reached.clear();
        down('^');
        up('^');
        frame();
        ASSERT_TRUE(console->IsVisible());
        for (size_t i = 0; i < c.typed.size(); ++i) {
            down(c.typed[i]);
            up(c.typed[i]);
            if (i % 3 == 2)
                frame();
        }
        if (c.spaceHeldAsItCloses)
            down(' ');
        down('^');
        up('^');
        for (int i = 0; i < 12; ++i)
            frame();
        EXPECT_FALSE(console->IsVisible());
        if (c.spaceHeldAsItCloses) {
            up(' ');
            frame();
        }
        EXPECT_EQ(reached, "");
        // A key pressed after the console closed flies the ship again.
        down(' ');
        up(' ');
        frame();
        EXPECT_NE(input->actionMask & media::IPT_SWITCHFLIGHTMODE, 0u) << "the space pressed anew";
        frame();
    }
    EXPECT_EQ(Ok("set a"), "1");
}

// The system's pointer over the window, as SDL reports it, places the cursor on the back buffer; a new screen mode
// (the video page's full screen at another size) takes the cursor to the same place of the new picture at once,
// not only when the mouse moves next: the menu's pointer and what it hovers stay where the player left them.
TEST_F(SdlInputManager, ANewScreenModeKeepsTheCursorsPlaceOnThePicture) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    ASSERT_GT(w, 0);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = w / 2;
    e.motion.y = h / 4;
    e.motion.xrel = 3;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Pump();
    input->Update(0);
    const media::CInputDevice* mouse = input->Device();
    ASSERT_EQ(mouse->Current()->name, "Mouse");
    EXPECT_EQ(mouse->cursorX, device->GetWidth() / 2);
    EXPECT_EQ(mouse->cursorY, device->GetHeight() / 4);

    ASSERT_TRUE(device->Init(nullptr, 1024, 768, 0)) << device->GetErrorText();
    input->Update(0);
    EXPECT_EQ(mouse->cursorX, 512);
    EXPECT_EQ(mouse->cursorY, 192);
    // And back, without a move of the mouse in between.
    ASSERT_TRUE(device->Init(nullptr, 800, 600, 0)) << device->GetErrorText();
    input->Update(0);
    EXPECT_EQ(mouse->cursorX, 400);
    EXPECT_EQ(mouse->cursorY, 150);
}

// A new screen mode also moves the window on the desktop (between full screen and a window, a window centred anew)
// while the pointer stands still, and the system reports no motion then: the game's pointer is drawn where the
// system's pointer now is over the window, at once, not where its old place in the window scales to. Leaving full
// screen, SDL first gives the window its old place and size back and puts the pointer at its old place in the
// window, and the game puts it back where it stood on the desktop (two motions, the second by the window's offset
// back); the frame may read them only after the window has taken its new size and place.
TEST_F(SdlInputManager, AWindowMovedAndSizedUnderAStillPointerKeepsTheCursorOnIt) {
    struct Motion {
        int x, y, xrel, yrel;
    };
    // The window's place and size, the picture's size, the pointer's motions over the window, and whether a frame
    // reads the input afterwards.
    struct Step {
        int x, y, w, h;
        int pictureW, pictureH;
        std::vector<Motion> motions;
        bool read = true;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"full screen 800 x 600 to a window of 1024 x 768",
         {{0, 0, 1024, 768, 800, 600, {{600, 500, 3, 2}}},
          {112, 84, 800, 600, 1024, 768, {{600, 500, 0, 0}, {488, 416, -112, -84}}, false},
          {0, 0, 1024, 768, 1024, 768, {}}}},
        {"a centred window to a larger one",
         {{112, 84, 800, 600, 800, 600, {{100, 100, 3, 2}}}, {0, 0, 1024, 768, 1024, 768, {}}}},
        {"a window to a smaller centred one",
         {{0, 0, 1024, 768, 1024, 768, {{700, 300, 3, 2}}}, {192, 144, 640, 480, 640, 480, {}}}},
    };
    const media::CInputDevice* mouse = input->Device();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int desktopX = 0, desktopY = 0;
        for (const Step& step : c.steps) {
            ASSERT_TRUE(device->Init(nullptr, step.pictureW, step.pictureH, 0));
            SDL_SetWindowSize(window, step.w, step.h);
            SDL_SetWindowPosition(window, step.x, step.y);
            // What the system reports once the window stands at its place.
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = SDL_GetWindowID(window);
            e.window.event = SDL_WINDOWEVENT_MOVED;
            e.window.data1 = step.x;
            e.window.data2 = step.y;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            for (const Motion& m : step.motions) {
                e = {};
                e.type = SDL_MOUSEMOTION;
                e.motion.windowID = SDL_GetWindowID(window);
                e.motion.x = m.x;
                e.motion.y = m.y;
                e.motion.xrel = m.xrel;
                e.motion.yrel = m.yrel;
                ASSERT_EQ(SDL_PushEvent(&e), 1);
                desktopX = step.x + m.x;
                desktopY = step.y + m.y;
            }
            Pump();
            if (step.read)
                input->Update(0);
        }
        EXPECT_EQ(mouse->cursorX, desktopX - c.steps.back().x);
        EXPECT_EQ(mouse->cursorY, desktopY - c.steps.back().y);
    }
}

// The window procedure hands the focus on to the game: when it goes the game pauses and lets go of the input, when it
// comes back it takes the input up again, a turn of the window thread after SDL queued the news. What the player
// does as the focus comes back reaches the game all the same: the click that gave it (a quick one, pressed and
// released before that turn, as SDL reports it on X11) presses where it came; with the focus back by keys, the cursor
// stands where the pointer went over the window meanwhile.
TEST_F(SdlInputManager, WhatComesWithTheFocusReachesTheGame) {
    Ok("create cgamemgr /sys/gamemgr");
    struct Case {
        const char* name;
        bool click; // else a motion while the focus was away
        int x, y;   // over the 800 x 600 window
    };
    const Case cases[] = {
        {"a click gives the focus back", true, 600, 450},
        {"the pointer moved over the window while the focus was away", false, 200, 150},
    };
    const Uint32 id = SDL_GetWindowID(window);
    auto windowEvent = [&](SDL_WindowEventID which) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = which;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    const media::CInputDevice* mouse = input->Device();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        Pump();
        input->Update(0);
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        Pump();
        SDL_Event e{};
        if (!c.click) {
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = id;
            e.motion.x = c.x;
            e.motion.y = c.y;
            e.motion.xrel = 5;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            Pump();
        }
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        if (c.click) {
            for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                e = {};
                e.type = type;
                e.button.windowID = id;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = c.x;
                e.button.y = c.y;
                ASSERT_EQ(SDL_PushEvent(&e), 1);
            }
        }
        Pump();
        input->Update(0);
        EXPECT_EQ(mouse->cursorX, c.x * device->GetWidth() / 800);
        EXPECT_EQ(mouse->cursorY, c.y * device->GetHeight() / 600);
        EXPECT_EQ(input->DeviceButtonWentDown(0), c.click);
        input->Update(0);
        EXPECT_FALSE(input->DeviceButtonDown(0));
    }
}

TEST_F(SdlInputManager, AVirtualPadPluggedInMidRunSteersTheSticksAndButtons) {
    config->SetInt(app::CFG_IPT_STRAFELEFT1, 4096);     // left stick x
    config->SetInt(app::CFG_IPT_RAISE2, 4097);          // left stick y, negated
    config->SetInt(app::CFG_IPT_PRIMFIRE2, 1280);       // A
    config->SetInt(app::CFG_IPT_VIEWCHANGENEXT2, 1296); // up on the directional pad
    input->Update(0);
    EXPECT_EQ(Ok("/sys/inputmgr.getdevicelist"), "Mouse\n");

    testsupport::VirtualPad pad("Varno Test Pad");
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    input->Update(0);
    ASSERT_EQ(Ok("/sys/inputmgr.getdevicelist"), "Mouse\nVarno Test Pad\n");
    ASSERT_EQ(Ok("/sys/inputmgr.changedevice {Varno Test Pad}"), "1");

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -16384);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Pump();
    input->Update(0);
    EXPECT_EQ(input->stickAxes[2], 32767);
    EXPECT_FLOAT_EQ(input->GetStickAxis(2), 1.0f);
    EXPECT_EQ(input->stickAxes[3], 16384);
    EXPECT_EQ(input->analogButtons[media::BTN_PRIMFIRE], 255);
    EXPECT_TRUE(input->actionMask & media::IPT_VIEWCHANGENEXT);
    // What a level script reads of it.
    Ok("create clevelmgr /sys/levelmgr");
    EXPECT_DOUBLE_EQ(std::stod(Ok("/sys/levelmgr.getleftxaxis")), 32767.0 / 32768);
    EXPECT_DOUBLE_EQ(std::stod(Ok("/sys/levelmgr.getleftyaxis")), -0.5);
    EXPECT_DOUBLE_EQ(std::stod(Ok("/sys/levelmgr.getrightxaxis")), 1.0);
    EXPECT_DOUBLE_EQ(std::stod(Ok("/sys/levelmgr.getrightyaxis")), 0.0);

    pad.Unplug();
    input->Update(0);
    EXPECT_EQ(Ok("/sys/inputmgr.getdevicelist"), "Mouse\n");
    EXPECT_EQ(input->Device()->Current()->name, "Mouse");
    EXPECT_EQ(input->stickAxes[2], 0);
}

} // namespace
