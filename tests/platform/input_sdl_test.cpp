// The SDL input back end on SDL's offscreen video driver: events pushed into SDL's queue as the system would
// deliver them, and SDL's virtual joysticks in place of real pads. The test's thread is the window thread.
#include "platform/input/sdlinputbackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/input/nullinputbackend.h"
#include "platform/input/scancodes.h"
#include "platform/os/nullwindowsystem.h"
#include "platform/os/windowsystem.h"
#include "support/virtualpad.h"

namespace {

namespace pin = platform::input;
using pin::DeviceObject;

// PumpPending needs a handler to call; these tests check the back end instead, so the window's
// events are dropped here.
class Ignore : public platform::WindowEventHandler {
public:
    void OnWindowEvent(platform::WindowSystem&, const platform::WindowEvent&) override {}
};

// Each test gets a window system, a window and a back end of its own, so no acquired device or key
// state carries over to the next. The keyboard is already acquired when a test body starts; the
// mouse and the pads are not, and a test acquires those it reads.
class SdlInput : public ::testing::Test {
protected:
    // Runs once, ahead of the first SetUp, because SDL looks at the variable when its video part
    // starts. The last argument overrides a value that is already in the environment.
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    void SetUp() override {
        system = platform::CreateWindowSystem(false);
        platform::MainWindowDesc desc;
        desc.openGL = false;
        ASSERT_TRUE(system->CreateMainWindow(desc)) << system->LastError();
        std::unique_ptr<pin::InputBackend> created = pin::CreateInputBackend(system.get());
        // The cast gives null for any other kind of back end, so the check below tests which one
        // was chosen as well as that there is one.
        backend.reset(dynamic_cast<pin::SdlInputBackend*>(created.release()));
        ASSERT_NE(backend, nullptr) << "the SDL window system gets the SDL back end";
        ASSERT_TRUE(backend->Start());
        backend->AcquireKeyboard();
    }
    // The back end was created from the window system's raw pointer, so it goes first.
    void TearDown() override {
        backend.reset();
        system.reset();
    }

    // The window thread's turn: SDL's pump updates the joysticks.
    void Pump() { system->PumpPending(ignore); }

    // Gives the first device of the kind, without looking for a second. When there is none the
    // test is marked failed but runs on with an empty description.
    pin::DeviceDesc Only(pin::DeviceKind kind) {
        for (const pin::DeviceDesc& d : backend->Devices())
            if (d.kind == kind)
                return d;
        ADD_FAILURE() << "no such device";
        return {};
    }
    // Each call starts from an empty vector, so the result holds this read's records alone. A
    // status other than the expected one fails the test without ending it.
    std::vector<pin::DeviceRecord> Read(uint32_t id, pin::ReadStatus expected = pin::ReadStatus::Ok) {
        std::vector<pin::DeviceRecord> records;
        EXPECT_EQ(backend->Read(id, records), expected);
        return records;
    }
    // SDL_PushEvent copies the event into the queue and returns 1 only when it was added; 0 means
    // an event filter dropped it. The ASSERT leaves this function, not the test that called it.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    // Only the type, the pressed state and the scan code are filled in. The key code stays 0, so a
    // test built on this shows that keys are told apart by scan code.
    static SDL_Event Key(Uint32 type, SDL_Scancode scancode) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        return e;
    }

    std::unique_ptr<platform::WindowSystem> system;
    std::unique_ptr<pin::SdlInputBackend> backend;
    Ignore ignore;
};

TEST_F(SdlInput, KeyStatesFollowTheKeyEventsPushedFromAnyThread) {
    std::thread other([] {
        Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
        Push(Key(SDL_KEYDOWN, SDL_SCANCODE_UP));
        Push(Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER));
        Push(Key(SDL_KEYDOWN, SDL_SCANCODE_KP_MEMSTORE)); // no scan code: ignored
        Push(Key(SDL_KEYUP, SDL_SCANCODE_A));
    });
    // All five events are in before the read. Nothing has pumped yet, so the states below cannot
    // depend on the window thread having handled the events.
    other.join();
    std::array<uint8_t, pin::KeyCount> keys{};
    ASSERT_TRUE(backend->ReadKeyboard(keys));
    EXPECT_EQ(keys[pin::KeyA], pin::KeyStateDown) << "A went down and up before this read: it reads down once";
    EXPECT_EQ(keys[pin::KeyUp], pin::KeyStateDown);
    EXPECT_EQ(keys[pin::KeyKeypadEnter], pin::KeyStateDown);
    EXPECT_EQ(SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_UP], 0) << "SDL's own array knows nothing of pushed keys";
    Pump();                                  // the window thread takes them off the queue: the states stay
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_UP)); // a held key's repeat changes nothing
    Push(Key(SDL_KEYUP, SDL_SCANCODE_UP));
    // The first read already reported A's short press, so A is now up. Up was held at that read,
    // then came a repeat and a release: had the repeat counted as a new press, Up would read down
    // once more here, as A did above. Keypad Enter never got a key up and stays down.
    ASSERT_TRUE(backend->ReadKeyboard(keys));
    EXPECT_EQ(keys[pin::KeyA], 0);
    EXPECT_EQ(keys[pin::KeyUp], 0);
    EXPECT_EQ(keys[pin::KeyKeypadEnter], pin::KeyStateDown);
}

TEST_F(SdlInput, TheMouseGivesMovementsWheelAndButtonsWhileAcquired) {
    const uint32_t mouse = Only(pin::DeviceKind::Mouse).id;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 4;
    motion.motion.yrel = -2;
    // Pushed while the mouse is not acquired; the same event goes in again after Acquire, so only
    // its timing differs.
    Push(motion);
    ASSERT_EQ(backend->Acquire(mouse), pin::AcquireStatus::Ok);
    EXPECT_TRUE(Read(mouse).empty()) << "movements before acquiring are not kept";
    Push(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    Push(wheel);
    // The order is the one the records' indexes follow, not SDL's numbering, in which the middle
    // button is 2 and the right one 3.
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1}) {
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONDOWN;
        b.button.button = button;
        Push(b);
    }
    auto r = Read(mouse);
    // Two records for the motion's axes, one for the wheel and one for each of the four buttons,
    // in the order the events were pushed.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].object, DeviceObject::AxisX);
    EXPECT_EQ(r[0].value, 4);
    EXPECT_EQ(r[1].value, -2);
    EXPECT_EQ(r[2].object, DeviceObject::AxisZ);
    // One notch of the wheel counts 120, and SDL's -1 keeps its sign.
    EXPECT_EQ(r[2].value, -120);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[3 + i].object, DeviceObject::Button);
        EXPECT_EQ(r[3 + i].index, i) << "left, right, middle, first side button";
        EXPECT_EQ(r[3 + i].value, pin::ButtonDown);
    }
}

// The engine takes the mouse up again a step after the system gave the window the focus back; the click that gave
// it comes with the focus and is the player's first click in the window. What the mouse does from the moment the
// focus is back reaches the engine's acquiring; before it, and when the engine let go of the mouse for its own
// reasons, nothing does.
TEST_F(SdlInput, TheClickThatGivesTheFocusBackWaitsForTheAcquiring) {
    // Acquire and Unacquire are the engine's calls on the back end; the other four are events
    // pushed as if from the system.
    enum Step { Acquire, Unacquire, FocusLost, FocusGained, Press, Release };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int32_t> buttons; // the left button's changes the reads give from the last Acquire on
    };
    // What decides is the order of the steps. In the first case Unacquire follows FocusLost, so
    // the press and release after FocusGained are kept and the last Acquire gives down, then 0. In
    // the fourth Unacquire comes before FocusLost, so the same click is dropped. In the third a
    // second FocusLost drops a click that was already waiting.
    const Case cases[] = {
        {"a click brings the focus back",
         {FocusLost, Unacquire, FocusGained, Press, Release, Acquire},
         {pin::ButtonDown, 0}},
        {"the button still held as the engine takes the mouse",
         {FocusLost, Unacquire, FocusGained, Press, Acquire, Release},
         {pin::ButtonDown, 0}},
        {"the focus went again before the engine took the mouse",
         {FocusLost, Unacquire, FocusGained, Press, Release, FocusLost, Acquire},
         {}},
        {"the engine let go of the mouse while the window had the focus",
         {Unacquire, FocusLost, FocusGained, Press, Release, Acquire},
         {}},
        {"a click while the window has no focus", {FocusLost, Unacquire, Press, Release, Acquire}, {}},
    };
    const uint32_t mouse = Only(pin::DeviceKind::Mouse).id;
    const Uint32 window = SDL_GetWindowID(static_cast<SDL_Window*>(system->NativeWindowHandle()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the mouse acquired and the window focused, whatever the one before
        // left behind: the third, for example, ends with the focus lost.
        ASSERT_EQ(backend->Acquire(mouse), pin::AcquireStatus::Ok);
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.windowID = window;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        Push(focus);
        std::vector<int32_t> buttons;
        // Stays false until the case's own Acquire step, so the acquiring above does not count and
        // nothing is read while the engine is without the mouse.
        bool acquired = false;
        for (Step step : c.steps) {
            SDL_Event e{};
            switch (step) {
            case Acquire:
                ASSERT_EQ(backend->Acquire(mouse), pin::AcquireStatus::Ok);
                acquired = true;
                break;
            case Unacquire:
                backend->Unacquire(mouse);
                break;
            case FocusLost:
            case FocusGained:
                // The copy brings the event type and the window's id along; only the kind of focus
                // change is set anew.
                e = focus;
                e.window.event = step == FocusLost ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
                Push(e);
                break;
            case Press:
            case Release:
                e.type = step == Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.windowID = window;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = 300;
                e.button.y = 200;
                Push(e);
                break;
            }
            if (!acquired)
                continue;
            // Several reads after each step, so that a press and a release which come in separate
            // reads are both gathered, in order. When the button is still held at Acquire, that
            // step's reads give the down and the Release step's reads give the 0.
            for (int read = 0; read < 3; ++read)
                for (const pin::DeviceRecord& r : Read(mouse))
                    if (r.object == DeviceObject::Button && r.index == 0)
                        buttons.push_back(r.value);
        }
        EXPECT_EQ(buttons, c.buttons);
        // Takes this case's events off SDL's queue before the next case pushes its own.
        Pump();
    }
}

// Taking the mouse up starts the game's pointer where the system's pointer is over the window, as far as the events
// tell: the last motion or click over the window that came while the game did not hold the mouse (its pointer
// would otherwise stay where it was, or in the corner at the start, until the mouse moved). A window that moved
// under the still pointer since finds it at its new place over it, held to its edge when the pointer is beside it.
TEST_F(SdlInput, AcquiringTheMouseStartsWhereTheSystemsPointerWasSeen) {
    struct Case {
        const char* name;
        Uint32 type;      // what was seen over the window: a motion or a click at (60, 420)
        int moveX, moveY; // how far the window moved afterwards
        bool left;        // the pointer left the window
        // Whether Acquire should report a position at all; when false, x and y are not used and
        // the read must be empty.
        bool known;
        int x, y; // where the pointer is over the window now
    };
    // The position is relative to the window, so it shifts against the window's move. A move of
    // (40, -30) turns (60, 420) into (60 - 40, 420 + 30) = (20, 450). A move of 100 to the right
    // would give x = -40, which is held to 0.
    const Case cases[] = {
        {"a motion", SDL_MOUSEMOTION, 0, 0, false, true, 60, 420},
        {"a click", SDL_MOUSEBUTTONDOWN, 0, 0, false, true, 60, 420},
        {"a window that moved under it", SDL_MOUSEMOTION, 40, -30, false, true, 20, 450},
        {"a window that moved past it", SDL_MOUSEMOTION, 100, 0, false, true, 0, 420},
        {"a pointer that left the window", SDL_MOUSEMOTION, 0, 0, true, false, 0, 0},
    };
    const uint32_t mouse = Only(pin::DeviceKind::Mouse).id;
    auto* window = static_cast<SDL_Window*>(system->NativeWindowHandle());
    int width = 0, height = 0, left = 0, top = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowPosition(window, &left, &top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the starting place before the event, so that each case's move is measured from
        // the same position and moves do not add up.
        SDL_SetWindowPosition(window, left, top);
        SDL_Event e{};
        e.type = c.type;
        if (c.type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(window);
            e.motion.x = 60;
            e.motion.y = 420;
        } else {
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_RIGHT;
            e.button.x = 60;
            e.button.y = 420;
        }
        Push(e);
        if (c.left) {
            SDL_Event leave{};
            leave.type = SDL_WINDOWEVENT;
            leave.window.windowID = SDL_GetWindowID(window);
            leave.window.event = SDL_WINDOWEVENT_LEAVE;
            Push(leave);
        }
        // The window has to move after the event and before Acquire: the event's position belongs
        // to the old place, and the acquiring must allow for the difference.
        SDL_SetWindowPosition(window, left + c.moveX, top + c.moveY);
        ASSERT_EQ(backend->Acquire(mouse), pin::AcquireStatus::Ok);
        std::vector<pin::DeviceRecord> expected;
        if (c.known)
            expected = {{DeviceObject::PointerX, 0, pin::PointerPart(c.x, width)},
                        {DeviceObject::PointerY, 0, pin::PointerPart(c.y, height)}};
        std::vector<pin::DeviceRecord> read = Read(mouse);
        // The sizes must match before the loop indexes both vectors. This also shows that the
        // click itself is not reported: its case allows the two pointer records and no button.
        ASSERT_EQ(read.size(), expected.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].object, expected[i].object);
            EXPECT_EQ(read[i].value, expected[i].value);
        }
        // The next case's event must again arrive while the mouse is not held.
        backend->Unacquire(mouse);
        Pump();
    }
    SDL_SetWindowPosition(window, left, top);
}

TEST_F(SdlInput, AGameControllerPluggedInReadsAsTheCommonPadLayout) {
    testsupport::VirtualPad device("Varno Test Pad");
    ASSERT_TRUE(device.Plugged()) << SDL_GetError();
    // The pad was plugged in after the back end started; Refresh brings the device list up to date
    // before the pad is looked up.
    backend->Refresh();
    pin::DeviceDesc pad = Only(pin::DeviceKind::Controller);
    EXPECT_EQ(pad.name, "Varno Test Pad");
    EXPECT_GE(pad.buttonCount, 10u);
    EXPECT_EQ(pad.hatCount, 1u);
    ASSERT_EQ(backend->Acquire(pad.id), pin::AcquireStatus::Ok);

    device.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    device.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    device.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 1000);
    device.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    device.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    device.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    device.SetButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    device.SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    device.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Pump();

    int32_t x = 0, y = 0, ry = 0, z = 0, hat = pin::HatCentred;
    std::vector<int> buttonsDown;
    // The hat moved twice (up, then up and right): its second move is the next read's.
    std::vector<pin::DeviceRecord> records = Read(pad.id);
    for (const pin::DeviceRecord& r : Read(pad.id))
        records.push_back(r);
    // The order of the axes is not checked, and for each the last value wins. Buttons are gathered
    // in the order they were reported.
    for (const pin::DeviceRecord& r : records) {
        switch (r.object) {
        case DeviceObject::AxisX:
            x = r.value;
            break;
        case DeviceObject::AxisY:
            y = r.value;
            break;
        case DeviceObject::AxisRy:
            ry = r.value;
            break;
        case DeviceObject::AxisZ:
            z = r.value;
            break;
        case DeviceObject::Hat:
            EXPECT_EQ(r.index, 0);
            hat = r.value;
            break;
        case DeviceObject::Button:
            if (r.value == pin::ButtonDown)
                buttonsDown.push_back(r.index);
            break;
        // Controls the test did not touch, such as the right stick's X axis, must not give a
        // record.
        default:
            ADD_FAILURE() << "unexpected object " << static_cast<int>(r.object);
        }
    }
    EXPECT_EQ(x, 16384);
    EXPECT_EQ(y, -32767) << "axes reach -32767 at most";
    EXPECT_EQ(ry, 1000);
    EXPECT_EQ(z, 32767) << "the left trigger pushes Z up";
    // Hat values are hundredths of a degree, clockwise from up: up and right is 45 degrees, so
    // 4500.
    EXPECT_EQ(hat, 4500) << "up and right on the directional pad";
    EXPECT_EQ(buttonsDown, (std::vector<int>{0, 7, 4})) << "A, Start, left shoulder";
}

TEST_F(SdlInput, APlainJoystickGivesItsAxesButtonsAndHatsInOrder) {
    // Eight axes, twelve buttons and two hats, without the game controller layout, so the numbers
    // below are the device's own.
    testsupport::VirtualPad device("Varno Test Stick", false, 8, 12, 2);
    backend->Refresh();
    pin::DeviceDesc stick = Only(pin::DeviceKind::Controller);
    EXPECT_EQ(stick.name, "Varno Test Stick");
    EXPECT_EQ(stick.buttonCount, 12u);
    EXPECT_EQ(stick.hatCount, 2u);
    backend->Acquire(stick.id);
    device.SetAxis(6, -20000);
    device.SetButton(11, true);
    device.SetHat(1, SDL_HAT_LEFTDOWN);
    Pump();
    auto r = Read(stick.id);
    // One record for each control that changed; the seven other axes, the other buttons and the
    // first hat give none. The hat goes from centred to its new position in one move, so one read
    // is enough here.
    ASSERT_EQ(r.size(), 3u);
    // Axis 6, counted from 0, is reported as the first slider.
    EXPECT_EQ(r[0].object, DeviceObject::Slider0);
    EXPECT_EQ(r[0].value, -20000);
    EXPECT_EQ(r[1].object, DeviceObject::Button);
    EXPECT_EQ(r[1].index, 11);
    EXPECT_EQ(r[2].object, DeviceObject::Hat);
    EXPECT_EQ(r[2].index, 1);
    // Left and down is 225 degrees clockwise from up, so 22500.
    EXPECT_EQ(r[2].value, 22500);
}

TEST_F(SdlInput, AnUnpluggedPadReadsAsLostAndLeavesTheList) {
    testsupport::VirtualPad device("Varno Test Pad");
    backend->Refresh();
    const uint32_t id = Only(pin::DeviceKind::Controller).id;
    backend->Acquire(id);
    const uint64_t generation = backend->DeviceGeneration();
    device.Unplug();
    // The count changes with the unplugging itself, before any Pump or Refresh, so a caller can
    // compare it to learn that the list needs refreshing.
    EXPECT_NE(backend->DeviceGeneration(), generation);
    // The id is still known at this point and answers Lost, both to a read and to a new Acquire.
    Read(id, pin::ReadStatus::Lost);
    EXPECT_EQ(backend->Acquire(id), pin::AcquireStatus::Lost);
    backend->Refresh(); // closes it
    // With the pad gone, the mouse is the only kind of device that may remain in the list.
    for (const pin::DeviceDesc& d : backend->Devices())
        EXPECT_EQ(d.kind, pin::DeviceKind::Mouse);
    testsupport::VirtualPad again("Varno Test Pad");
    backend->Refresh();
    EXPECT_NE(Only(pin::DeviceKind::Controller).id, id) << "plugged in again, it is a new device";
}

TEST_F(SdlInput, TheWindowThreadCollectsWhileTheGameThreadReads) {
    testsupport::VirtualPad device("Varno Test Pad");
    // Set by the game thread and watched by both loops, so each ends soon after the value arrives.
    std::atomic<bool> seen{false};
    std::thread game([&] {
        // The game thread takes the pad up and reads until the stick's position arrives.
        uint32_t id = 0;
        std::vector<pin::DeviceRecord> records;
        // Both threads give up after 20 seconds, so a value that never arrives fails the test
        // instead of hanging it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            backend->Refresh();
            for (const pin::DeviceDesc& d : backend->Devices())
                if (d.kind == pin::DeviceKind::Controller && id == 0) {
                    // Id 0 stands for no pad yet, so the pad is acquired once, although the list
                    // is refreshed on every turn.
                    id = d.id;
                    backend->Acquire(id);
                }
            if (id != 0 && backend->Read(id, records) == pin::ReadStatus::Ok)
                for (const pin::DeviceRecord& r : records)
                    if (r.object == DeviceObject::AxisRx && r.value == -12345)
                        seen = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; !seen && std::chrono::steady_clock::now() < deadline; ++i) {
        // Moved back and forth, so every pump has a change to report.
        device.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, i % 2 ? -12345 : 0);
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread uses this function's locals by reference, so it has to end before they go away.
    game.join();
    EXPECT_TRUE(seen);
}

TEST_F(SdlInput, KeysTypeTheLayoutsCharacterAndFixedKeysTheirOwn) {
    // No modifier is passed in, and the letter comes back in lower case. A result of 0 means that
    // the key types nothing, as for Delete, F11 and an unused code below.
    EXPECT_EQ(backend->KeyCharacter(pin::KeyA), U'a');
    EXPECT_EQ(backend->KeyCharacter(0x02), U'1');
    EXPECT_EQ(backend->KeyCharacter(0x37), U'*') << "the keypad's multiply key";
    EXPECT_EQ(backend->KeyCharacter(pin::KeyReturn), U'\r');
    EXPECT_EQ(backend->KeyCharacter(0xD3), 0u) << "Delete";
    EXPECT_EQ(backend->KeyCharacter(0x52), 0u) << "keypad 0";
    EXPECT_EQ(backend->KeyCharacter(pin::KeyF11), 0u);
    EXPECT_EQ(backend->KeyCharacter(0x54), 0u) << "no key";
}

TEST(InputBackendChoice, WithoutAnSdlWindowTheBackEndIsNull) {
    platform::NullWindowSystem window;
    auto backend = pin::CreateInputBackend(&window);
    EXPECT_NE(dynamic_cast<pin::NullInputBackend*>(backend.get()), nullptr);
    // Asking with no window system at all still gives a usable object, not a null pointer.
    EXPECT_NE(dynamic_cast<pin::NullInputBackend*>(pin::CreateInputBackend(nullptr).get()), nullptr);
}

} // namespace
