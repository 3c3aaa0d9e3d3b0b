// The input manager on the null input back end: bindings against injected keys, buttons, hats and axes, the
// masks and their previous copies, the stick axes, the mouse, devices plugged in and out while the game runs,
// the key queue, the binding probe, the script commands and the key names.
#include "media/inputmgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/classes.h"
#include "app/configinfo.h"
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "core/kernel.h"
#include "core/objmanager.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "platform/input/nullinputbackend.h"
#include "platform/input/scancodes.h"
#include "platform/os/nullwindowsystem.h"
#include "support/kernelfixture.h"

namespace {

namespace pin = platform::input;
using media::CInputMgr;

class InputManager : public testsupport::KernelTest {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        media::InstallMediaClasses();
        game::InstallGameClasses();
        KernelTest::SetUp();
        Ok("create cconfiginfo /sys/cfginfo");
        config = app::GetConfigInfo();
        ASSERT_NE(config, nullptr);
        Ok("create cinputmgr /sys/inputmgr");
        input = media::GetInputMgr();
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(app::GetInputManager(), input);
        auto null = std::make_unique<pin::NullInputBackend>(withMouse);
        backend = null.get();
        ASSERT_TRUE(input->InitWith(std::move(null)));
    }

    void Step() { input->Update(0.02f); }
    media::CInputDevice& Device() { return *input->Device(); }
    bool CurrentIs(const std::string& name) { return Device().Current() && Device().Current()->name == name; }

    // Every binding 0, so a test binds only what it needs.
    void UnbindAll() {
        for (int s = app::CFG_IPT_NEXTWPN1; s <= app::CFG_IPT_CHATMSGNINE2; ++s)
            config->SetInt(s, 0);
    }
    // A pad with 12 buttons and two hats, made the current device.
    uint32_t UsePad(const std::string& name = "Pad") {
        uint32_t pad = backend->PlugController(name, 12, 2);
        Step();
        EXPECT_TRUE(input->ChangeDevice(name));
        EXPECT_TRUE(CurrentIs(name));
        return pad;
    }

    // What a binding is worked with: a key, a mouse button, a pad button, one of the pad's two hats or an axis.
    enum Source { Key, MouseButton, PadButton, Hat0, Hat1, Axis };
    // Presses (or releases) the source's `index` (a key, button, hat direction in hundredths or axis object) on the
    // pad `pad`; an axis is moved to `value`.
    void Act(Source source, int index, int value, uint32_t pad, bool on) {
        switch (source) {
        case Key:
            on ? backend->PressKey(index) : backend->ReleaseKey(index);
            break;
        case MouseButton:
            backend->SetMouseButton(index, on);
            break;
        case PadButton:
            backend->SetButton(pad, index, on);
            break;
        case Hat0:
        case Hat1:
            backend->SetHat(pad, source == Hat0 ? 0 : 1, on ? index : pin::HatCentred);
            break;
        case Axis:
            backend->MoveAxis(pad, static_cast<pin::DeviceObject>(index), on ? value : 0);
            break;
        }
    }

    bool withMouse = true; // whether the system has a mouse
    app::CConfigInfo* config = nullptr;
    CInputMgr* input = nullptr;
    pin::NullInputBackend* backend = nullptr; // owned by the manager's device
};

class InputManagerWithoutAMouse : public InputManager {
protected:
    InputManagerWithoutAMouse() { withMouse = false; }
};

TEST_F(InputManager, StartsOnTheMouseWithTheKeyboardAndTheSettingsDeviceMask) {
    EXPECT_TRUE(CurrentIs("Mouse"));
    EXPECT_EQ(Ok("/sys/inputmgr.getdevicelist"), "Mouse\n");
    EXPECT_EQ(input->deviceMask, 3u) << "CFG_IPT_DEVICE is \"mouse\"";
    EXPECT_EQ(input->deadZone, 3276);
    for (uint8_t threshold : input->buttonThresholds)
        EXPECT_EQ(threshold, 38);
    Step();
    EXPECT_EQ(input->deadZone, 4915) << "15 percent of full deflection";
}

TEST_F(InputManager, ABindingSetsItsBitWhilePressedAndThePreviousStepIsKept) {
    struct Case {
        const char* what;
        int setting;
        int code;
        Source source;
        int index; // key, button, hat direction in hundredths, or axis object
        int value; // axes only
        uint32_t action;
        uint32_t chat;
        int analog;
    } cases[] = {
        {"key", app::CFG_IPT_BRAKE1, 31, Key, 31, 0, media::IPT_BRAKE, 0, -1},
        {"key in the second slot", app::CFG_IPT_WPNFIVE2, 45, Key, 45, 0, media::IPT_WPNFIVE, 0, -1},
        {"key to an analog button", app::CFG_IPT_LOCKENEMY1, 16, Key, 16, 0, 0, 0, media::BTN_LOCKENEMY},
        {"key to a chat message", app::CFG_IPT_CHATMSGNINE2, 24, Key, 24, 0, 0, 1u << 9, -1},
        {"mouse button", app::CFG_IPT_PRIMFIRE1, 1281, MouseButton, 1, 0, 0, 0, media::BTN_PRIMFIRE},
        {"pad button", app::CFG_IPT_WPNTWO1, 1283, PadButton, 3, 0, media::IPT_WPNTWO, 0, -1},
        {"first hat left", app::CFG_IPT_VIEWLEFT2, 1302, Hat0, 27000, 0, media::IPT_VIEWLEFT, 0, -1},
        {"second hat up-right", app::CFG_IPT_CHATMSGSEVEN1, 1305, Hat1, 4500, 0, 0, 1u << 7, -1},
        {"axis above 0", app::CFG_IPT_NEXTWPN2, 4097, Axis, 1, 1000, media::IPT_NEXTWPN, 0, -1},
        {"axis below 0", app::CFG_IPT_PREVWPN1, 4099, Axis, 3, -5, media::IPT_PREVWPN, 0, -1},
        {"axis bound to a plain action", app::CFG_IPT_PAUSE1, 4096, Axis, 0, 30000, 0, 0, -1},
        {"the rest of the key range", app::CFG_IPT_ZOOM1, 300, Key, 44, 0, 0, 0, -1},
    };
    uint32_t pad = UsePad();
    for (const Case& c : cases) {
        UnbindAll();
        config->SetInt(c.setting, c.code);
        input->ChangeDevice(c.source == MouseButton ? "Mouse" : "Pad");
        auto act = [&](bool on) { Act(c.source, c.index, c.value, pad, on); };
        auto analog = [&](bool previous) {
            auto& buttons = previous ? input->prevAnalogButtons : input->analogButtons;
            return c.analog < 0 ? 0 : buttons[static_cast<size_t>(c.analog)];
        };
        const uint8_t on = c.analog < 0 ? 0 : 255;
        Step();
        act(true);
        Step();
        EXPECT_EQ(input->actionMask, c.action) << c.what;
        EXPECT_EQ(input->prevActionMask, 0u) << c.what;
        EXPECT_EQ(input->chatMask, c.chat) << c.what;
        EXPECT_EQ(input->prevChatMask, 0u) << c.what;
        EXPECT_EQ(analog(false), on) << c.what;
        EXPECT_EQ(analog(true), 0) << c.what;
        Step();
        EXPECT_EQ(input->prevActionMask, c.action) << c.what << ": held";
        EXPECT_EQ(input->prevChatMask, c.chat) << c.what << ": held";
        EXPECT_EQ(analog(true), on) << c.what << ": held";
        act(false);
        Step();
        EXPECT_EQ(input->actionMask, 0u) << c.what << ": released";
        EXPECT_EQ(input->prevActionMask, c.action) << c.what << ": released";
        EXPECT_EQ(input->chatMask, 0u) << c.what << ": released";
        EXPECT_EQ(analog(false), 0) << c.what << ": released";
    }
}

// A press and release between two steps (a tap at a low frame rate, a quick click) is one press: down in the next
// step and up in the one after; two taps before a step are two presses in the steps that follow; what is held
// stays down.
TEST_F(InputManager, EveryTapBetweenTwoStepsIsOnePressOfKeysButtonsAndHats) {
    const struct {
        const char* what;
        int setting;
        int code;
        Source source;
        int index;
    } cases[] = {
        {"Escape, the pause", app::CFG_IPT_PAUSE1, 0, Key, pin::KeyEscape},
        {"a bound key", app::CFG_IPT_PAUSE1, 25, Key, 25},
        {"a mouse button", app::CFG_IPT_PAUSE1, 1280, MouseButton, 0},
        {"a pad button", app::CFG_IPT_PAUSE2, 1287, PadButton, 7},
        {"the pad's hat", app::CFG_IPT_PAUSE2, 1300, Hat0, 18000},
    };
    uint32_t pad = UsePad();
    for (const auto& c : cases) {
        UnbindAll();
        config->SetInt(c.setting, c.code);
        input->ChangeDevice(c.source == MouseButton ? "Mouse" : "Pad");
        auto act = [&](bool on) { Act(c.source, c.index, 0, pad, on); };
        auto pressed = [&] {
            return (input->actionMask & media::IPT_PAUSE) != 0 && (input->prevActionMask & media::IPT_PAUSE) == 0;
        };
        Step();
        act(true);
        act(false);
        Step();
        EXPECT_TRUE(pressed()) << c.what;
        Step();
        EXPECT_EQ(input->actionMask & media::IPT_PAUSE, 0u) << c.what << ": released in the next step";
        // Two taps, then a press held: three presses, each in a step of its own.
        for (int i = 0; i < 2; ++i) {
            act(true);
            act(false);
        }
        act(true);
        std::string seen;
        for (int i = 0; i < 7; ++i) {
            Step();
            seen += pressed() ? 'P' : (input->actionMask & media::IPT_PAUSE) != 0 ? 'h' : '.';
        }
        EXPECT_EQ(seen, "P.P.Phh") << c.what;
        act(false);
        Step();
    }
}

TEST_F(InputManager, TheFixedKeysSetTheirBitsWhateverTheSettingsSay) {
    UnbindAll();
    struct Case {
        int key;
        uint32_t bits;
    } cases[] = {
        {200, media::IPT_KEYUP},    {208, media::IPT_KEYDOWN}, {203, media::IPT_KEYLEFT},
        {205, media::IPT_KEYRIGHT}, {28, media::IPT_KEYENTER}, {156, media::IPT_KEYENTER},
        {15, media::IPT_KEYTAB},    {57, media::IPT_KEYSPACE}, {1, media::IPT_KEYESCAPE | media::IPT_PAUSE},
    };
    for (const Case& c : cases) {
        backend->PressKey(c.key);
        Step();
        EXPECT_EQ(input->actionMask, c.bits) << c.key;
        EXPECT_EQ(input->CurrentActions(), c.bits);
        backend->ReleaseKey(c.key);
        Step();
        EXPECT_EQ(input->PreviousActions(), c.bits);
    }
}

TEST_F(InputManager, TheDefaultBindingsFlyTheShipFromTheKeyboard) {
    backend->PressKey(200); // the up arrow also changes the view
    backend->PressKey(17);  // W: thrust
    backend->PressKey(75);  // keypad 4: nose left
    backend->PressKey(18);  // E: raise
    backend->PressKey(7);   // 6: chat message 0
    Step();
    EXPECT_EQ(input->actionMask, media::IPT_KEYUP | media::IPT_VIEWCHANGENEXT);
    EXPECT_EQ(input->analogButtons[media::BTN_THRUST], 255);
    EXPECT_EQ(input->stickAxes[0], -32768);
    EXPECT_EQ(input->stickAxes[3], 32767);
    EXPECT_EQ(input->chatMask, 1u);
    EXPECT_FLOAT_EQ(input->GetStickAxis(0), -1.0f);
    EXPECT_EQ(input->analogButtons[3], 0) << "entry 3 has no binding";
}

// While the keys are ignored (someone types into the console) the keyboard flies nothing and sets no bit; the
// pad still counts. Once the keys are no longer ignored, a key still held from the typing counts only after it has
// been let go, and then as soon as it is pressed again.
TEST_F(InputManager, IgnoredKeysSetNothingWhileThePadStillCounts) {
    uint32_t pad = UsePad();
    config->SetInt(app::CFG_IPT_NOSELEFT2, 4096);
    backend->PressKey(17);  // W: thrust
    backend->PressKey(57);  // the space: the flight mode
    backend->PressKey(1);   // Escape: pause
    backend->PressKey(200); // the up arrow
    backend->MoveAxis(pad, pin::DeviceObject::AxisX, 20000);
    input->IgnoreKeys(true);
    Step();
    EXPECT_EQ(input->actionMask, 0u);
    EXPECT_EQ(input->analogButtons[media::BTN_THRUST], 0);
    EXPECT_EQ(input->stickAxes[0], 20000) << "the pad's stick";
    EXPECT_FALSE(input->IsPressed(17));
    input->IgnoreKeys(false);
    Step();
    EXPECT_EQ(input->analogButtons[media::BTN_THRUST], 0) << "W is still held from the typing";
    EXPECT_EQ(input->actionMask, 0u);
    EXPECT_EQ(input->stickAxes[0], 20000);
    backend->ReleaseKey(17);
    backend->ReleaseKey(1);
    Step();
    backend->PressKey(17);
    backend->PressKey(1);
    Step();
    EXPECT_EQ(input->analogButtons[media::BTN_THRUST], 255);
    EXPECT_NE(input->actionMask & media::IPT_PAUSE, 0u);
}

TEST_F(InputManager, KeysWinOverTheStickAndTheStrongerOfTwoAxesIsTaken) {
    UnbindAll();
    uint32_t pad = UsePad();
    config->SetInt(app::CFG_IPT_NOSELEFT1, 4096);
    config->SetInt(app::CFG_IPT_NOSELEFT2, 30);   // A
    config->SetInt(app::CFG_IPT_NOSERIGHT1, 32);  // D
    config->SetInt(app::CFG_IPT_NOSEDOWN1, 4096); // X
    config->SetInt(app::CFG_IPT_NOSEDOWN2, 4097); // Y
    backend->MoveAxis(pad, pin::DeviceObject::AxisX, 20000);
    backend->MoveAxis(pad, pin::DeviceObject::AxisY, -20000);
    Step();
    EXPECT_EQ(input->stickAxes[0], 20000);
    EXPECT_EQ(input->stickAxes[1], -20000) << "equal magnitudes: the second binding wins";
    backend->PressKey(32);
    Step();
    EXPECT_EQ(input->stickAxes[0], 32767) << "the right key";
    backend->PressKey(30);
    Step();
    EXPECT_EQ(input->stickAxes[0], -32768) << "the left key wins over the right one and the stick";
    EXPECT_EQ(input->GetAxis(4096), 20000) << "the axis itself keeps its position";
}

TEST_F(InputManager, AxisThreeIsNegatedInSixteenBits) {
    UnbindAll();
    uint32_t pad = UsePad();
    config->SetInt(app::CFG_IPT_RAISE2, 4099); // Rx
    backend->PostRecord(pad, {pin::DeviceObject::AxisRx, 0, -32768});
    backend->MoveAxis(pad, pin::DeviceObject::AxisRy, 1000);
    Step();
    EXPECT_EQ(input->stickAxes[3], -32768) << "-32768 stays -32768";
    config->SetInt(app::CFG_IPT_RAISE2, 4100); // Ry
    Step();
    EXPECT_EQ(input->stickAxes[3], -1000);
}

TEST_F(InputManager, TheDeadZoneAppliesToControllersAndTheCurveToEveryDevice) {
    UnbindAll();
    config->SetInt(app::CFG_IPT_STRAFELEFT1, 4096);
    config->SetInt(app::CFG_IPT_NOSEUP1, 30); // A: -32768 on axis 1
    uint32_t pad = UsePad();
    struct Case {
        int position;
        float expected;
    } cases[] = {{4915, 0.0f},
                 {-4915, 0.0f},
                 {32767, 1.0f},
                 {-32767, -(32767.0f - 4915) / (32768 - 4915)},
                 {18841, (18841.0f - 4915) / (32767 - 4915)}};
    for (const Case& c : cases) {
        backend->MoveAxis(pad, pin::DeviceObject::AxisX, c.position);
        Step();
        EXPECT_FLOAT_EQ(input->GetStickAxis(2), c.expected) << c.position;
    }
    backend->PressKey(30);
    Step();
    EXPECT_FLOAT_EQ(input->GetStickAxis(1), -1.0f);
    EXPECT_EQ(input->GetStickAxis(4), 0.0f);
    EXPECT_EQ(input->GetStickAxis(-1), 0.0f);

    config->SetFloat(app::CFG_IPT_MOUSECURVE, 2.0f);
    backend->MoveAxis(pad, pin::DeviceObject::AxisX, 4915 + (32767 - 4915) / 2);
    Step();
    EXPECT_NEAR(input->GetStickAxis(2), 0.25f, 1e-4f);

    config->SetFloat(app::CFG_IPT_MOUSECURVE, 1.0f);
    input->ChangeDevice("Mouse");
    input->stickAxes[2] = 4915;
    EXPECT_FLOAT_EQ(input->GetStickAxis(2), 4915.0f / 32767) << "no dead zone with the mouse";
}

TEST_F(InputManager, MouseMovementsAreScaledByTheSensitivityAndMoveTheCursor) {
    struct Case {
        int dx;
        int16_t x;
    } cases[] = {{3, 18022}, {6, 32767}, {-6, -32768}, {0, 0}};
    for (const Case& c : cases) {
        backend->MoveMouse(c.dx, 0);
        Step();
        EXPECT_EQ(Device().axes[0], c.x) << c.dx;
    }
    EXPECT_EQ(Device().cursorX, 3) << "3, 9, then 3 again";
    input->ChangeDevice("Mouse"); // keeps the cursor where it was
    backend->MoveMouse(3, 2);
    Step();
    EXPECT_EQ(Device().GetCursorAxis(4096), 6);
    EXPECT_EQ(Device().GetCursorAxis(4097), 2);
    backend->MoveMouse(-10, 5000);
    Step();
    EXPECT_EQ(Device().cursorX, 0);
    EXPECT_EQ(Device().cursorY, 600) << "without a render device the cursor stays within 800 by 600";
    backend->TurnWheel(1);
    backend->SetMouseButton(1, true);
    Step();
    EXPECT_EQ(Device().axes[2], 32767);
    EXPECT_TRUE(input->IsPressed(1281));
    EXPECT_FALSE(input->IsPressed(1280));
    EXPECT_EQ(Device().prevButtons[1], 0);

    // A buffer that ran over gives no movement this frame: the values stay as they were.
    backend->MoveMouse(1, 0);
    Step();
    const int16_t before = Device().axes[0];
    ASSERT_NE(before, 0);
    for (size_t i = 0; i <= pin::BufferRecords; ++i)
        backend->PostRecord(backend->MouseId(), {pin::DeviceObject::Button, 2, 0});
    Step();
    EXPECT_EQ(Device().axes[0], before);
}

TEST_F(InputManager, HatDirectionsAreButtonWords) {
    uint32_t pad = UsePad();
    struct Case {
        int hat;
        int32_t position;
        int word; // -1: none of that hat's words
    } cases[] = {{0, 4500, 17}, {0, 0, 16},    {0, 31500, 23}, {0, pin::HatCentred, -1},
                 {0, 1234, -1}, {1, 9000, 26}, {1, 18000, 28}};
    for (const Case& c : cases) {
        backend->SetHat(pad, c.hat, c.position);
        Step();
        for (int w = 16 + 8 * c.hat; w < 24 + 8 * c.hat; ++w)
            EXPECT_EQ(Device().buttons[static_cast<size_t>(w)], w == c.word ? 1 : 0) << c.position << " word " << w;
        if (c.word >= 0) {
            EXPECT_TRUE(input->IsPressed(1280 + c.word));
        }
    }
    for (int code : {0, -3, 1279, 1312, 4096})
        EXPECT_FALSE(input->IsPressed(code)) << code;
}

TEST_F(InputManager, APadPluggedAndUnpluggedMidRunIsListedFollowedAndLeftForTheMouse) {
    Ok("set removed 0; /sys/inputmgr.onevent oninputdeviceremoved {incr removed}");
    backend->MoveMouse(7, 9);
    Step();
    uint32_t pad = backend->PlugController("  Pad: Left/Right  ", 10, 1);
    Step();
    EXPECT_EQ(Ok("/sys/inputmgr.getdevicelist"), "Mouse\nPad_ Left_Right\n");
    EXPECT_TRUE(CurrentIs("Mouse")) << "a new pad does not take over";
    EXPECT_EQ(Ok("/sys/inputmgr.changedevice {Pad_ Left_Right}"), "1");
    EXPECT_EQ(Device().cursorX, 7) << "the cursor is kept across a change";
    config->SetInt(app::CFG_IPT_SWITCHFLIGHTMODE2, 1280);
    backend->SetButton(pad, 0, true);
    backend->MoveAxis(pad, pin::DeviceObject::AxisX, 1234);
    Step();
    EXPECT_TRUE(input->actionMask & media::IPT_SWITCHFLIGHTMODE);
    EXPECT_EQ(input->GetDeviceAxis(4096), 1234);

    // Without a menu the removal is silent; the mouse takes over.
    backend->UnplugController(pad);
    Step();
    EXPECT_TRUE(CurrentIs("Mouse"));
    EXPECT_EQ(Ok("/sys/inputmgr.getdevicelist"), "Mouse\n");
    EXPECT_EQ(Ok("set removed"), "0");
    EXPECT_FALSE(input->actionMask & media::IPT_SWITCHFLIGHTMODE);
    EXPECT_EQ(input->GetDeviceAxis(4096), 0);
    EXPECT_EQ(Device().cursorX, 7);

    Ok("create cmenumgr2 /sys/menumgr2");
    uint32_t second = backend->PlugController("Pad");
    Step();
    ASSERT_TRUE(input->ChangeDevice("Pad"));
    backend->UnplugController(second);
    Step();
    EXPECT_EQ(Ok("set removed"), "1") << "with a menu the scripts hear of it";
    EXPECT_TRUE(CurrentIs("Mouse"));

    EXPECT_EQ(Ok("/sys/inputmgr.changedevice nosuchpad"), "1");
    EXPECT_TRUE(CurrentIs("Mouse"));
}

// Takes the window's events and does nothing with them.
class IgnoreWindowEvents : public platform::WindowEventHandler {
public:
    void OnWindowEvent(platform::WindowSystem&, const platform::WindowEvent&) override {}
};

TEST(InputManagerOnAWindow, HoldsTheMouseForTheLevelOnlyWhileTheMouseIsTheDevice) {
    app::InstallAppClasses();
    media::InstallMediaClasses();
    core::Kernel kernel;
    ASSERT_TRUE(kernel.Ok());
    ASSERT_NE(kernel.Objects().CreateByClassName("cconfiginfo", "/sys/cfginfo"), nullptr);
    auto* input = static_cast<CInputMgr*>(kernel.Objects().CreateByClassName("cinputmgr", "/sys/inputmgr"));
    ASSERT_NE(input, nullptr);
    platform::NullWindowSystem window; // this thread is its window thread
    IgnoreWindowEvents handler;
    ASSERT_TRUE(window.CreateMainWindow(platform::MainWindowDesc{}));
    window.InjectEvent(platform::WindowEvent::MakeActivate(true));
    ASSERT_TRUE(input->InitInput(&window));
    input->Update(0.02f);
    ASSERT_TRUE(input->Device()->Current() != nullptr && input->Device()->Current()->name == "Mouse");

    input->SetMouseCapture(true);
    ASSERT_TRUE(window.PumpPending(handler));
    EXPECT_TRUE(window.MouseCaptured());
    input->SetMouseCapture(false);
    ASSERT_TRUE(window.PumpPending(handler));
    EXPECT_FALSE(window.MouseCaptured());

    // A game controller flies the ship: the mouse stays free.
    auto* backend = dynamic_cast<pin::NullInputBackend*>(&input->Device()->Backend());
    ASSERT_NE(backend, nullptr);
    backend->PlugController("Pad");
    input->Update(0.02f);
    ASSERT_TRUE(input->ChangeDevice("Pad"));
    input->SetMouseCapture(true);
    ASSERT_TRUE(window.PumpPending(handler));
    EXPECT_FALSE(window.MouseCaptured());
}

TEST_F(InputManagerWithoutAMouse, ALostPadIsReportedInEveryFrameUntilAnotherTakesItsPlace) {
    Ok("set removed 0; /sys/inputmgr.onevent oninputdeviceremoved {incr removed}");
    Ok("create cmenumgr2 /sys/menumgr2");
    const uint32_t pad = backend->PlugController("Pad");
    Step();
    ASSERT_TRUE(CurrentIs("Pad"));
    backend->MoveAxis(pad, pin::DeviceObject::AxisX, 20000);
    Step();
    EXPECT_EQ(input->GetDeviceAxis(4096), 20000);

    // Nothing can take its place: every frame's reading fails as lost, and the stick does not stay pushed.
    backend->UnplugController(pad);
    for (int frame = 1; frame <= 3; ++frame) {
        Step();
        EXPECT_EQ(Ok("set removed"), std::to_string(frame));
    }
    EXPECT_EQ(Device().Current(), nullptr);
    EXPECT_EQ(input->GetDeviceAxis(4096), 0);

    // A pad plugged in takes over; the reports stop.
    backend->PlugController("Other");
    Step();
    Step();
    EXPECT_TRUE(CurrentIs("Other"));
    EXPECT_EQ(Ok("set removed"), "3");
}

TEST(InputManagerWithoutMouse, TheFirstPadPluggedInBecomesCurrent) {
    app::InstallAppClasses();
    media::InstallMediaClasses();
    core::Kernel kernel;
    ASSERT_TRUE(kernel.Ok());
    auto* input = static_cast<CInputMgr*>(kernel.Objects().CreateByClassName("cinputmgr", "/sys/inputmgr"));
    ASSERT_NE(input, nullptr);
    auto null = std::make_unique<pin::NullInputBackend>(false);
    pin::NullInputBackend* backend = null.get();
    input->InitWith(std::move(null));
    input->Update(0);
    EXPECT_EQ(input->Device()->Current(), nullptr);
    backend->PlugController("Stick");
    input->Update(0);
    ASSERT_NE(input->Device()->Current(), nullptr);
    EXPECT_EQ(input->Device()->Current()->name, "Stick");
}

TEST_F(InputManager, TheKeyQueueIsFilledByAnotherThreadAndDrainedInOrder) {
    app::KeyEvent untouched{1, 2, 3, 4};
    EXPECT_FALSE(input->PopKeyEvent(untouched));
    EXPECT_EQ(untouched.virtualKey, 1);
    EXPECT_EQ(untouched.force, 4);

    constexpr int Count = 200;
    std::thread window([&] {
        for (int i = 0; i < Count; ++i)
            input->PushKeyEvent(app::KeyEvent{static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), 0, 0});
    });
    int next = 0;
    while (next < Count) {
        app::KeyEvent e;
        if (!input->PopKeyEvent(e)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(e.virtualKey, next);
        ASSERT_EQ(e.character, static_cast<uint8_t>(next + 1));
        ++next;
    }
    window.join();

    for (int i = 0; i < 300; ++i)
        input->PushKeyEvent(app::KeyEvent{0x41, 'a', 0, 0});
    int kept = 0;
    for (app::KeyEvent e; input->PopKeyEvent(e);)
        ++kept;
    EXPECT_EQ(kept, static_cast<int>(CInputMgr::MaxQueuedKeys));
}

// A box that waits for its answer takes the keyboard: only a press of Enter made while it is up answers it. The
// press that asked for the box (read by the step before it or not yet), a tap made just before it, and a key still
// held when it came never do; a key let go and pressed again does, and so does one pressed over the open console.
TEST_F(InputManager, OnlyAPressMadeWhileABoxIsUpAnswersIt) {
    enum Act { Down, Up, Read };
    const struct {
        const char* name;
        std::vector<Act> before; // the Return key before the box takes the keyboard (Read: an input step)
        std::vector<Act> during; // and once it has
        bool overConsole;
        bool answers;
    } rows[] = {
        {"held, read by the step before", {Down, Read}, {}, false, false},
        {"held, not read yet", {Down}, {}, false, false},
        {"tapped just before", {Down, Up}, {}, false, false},
        {"pressed once it is up", {}, {Down}, false, true},
        {"held, then let go and pressed again", {Down, Read}, {Up, Down}, false, true},
        {"held before and let go only", {Down, Read}, {Up}, false, false},
        {"pressed over the open console", {}, {Down}, true, true},
    };
    for (const auto& row : rows) {
        backend->ReleaseKey(pin::KeyReturn);
        Step();
        Step();
        input->IgnoreKeys(row.overConsole);
        auto act = [&](Act a) {
            a == Read ? Step() : a == Down ? backend->PressKey(pin::KeyReturn) : backend->ReleaseKey(pin::KeyReturn);
        };
        for (Act a : row.before)
            act(a);
        input->KeysForBox(true);
        for (Act a : row.during)
            act(a);
        bool answered = false;
        for (int i = 0; i < 4; ++i) {
            Step();
            answered = answered || ((input->actionMask & media::IPT_KEYENTER) != 0 &&
                                    (input->prevActionMask & media::IPT_KEYENTER) == 0);
        }
        input->KeysForBox(false);
        input->IgnoreKeys(false);
        EXPECT_EQ(answered, row.answers) << row.name;
    }
}

// Once the box has its answer, nothing of it is left: the key presses queued while it was up are gone, the Enter
// that answered it is no press for the next reader, and while it is held its repeats stay out of the queue. A key
// pressed after it has been let go counts again.
TEST_F(InputManager, ABoxLeavesNoKeyBehind) {
    const app::KeyEvent enter{0x0D, '\r', 0, 0}, escape{0x1B, 0x1B, 0, 0}, down{0x28, 0, 0, 0};
    input->PushKeyEvent(down); // pressed before the box came: meant for what was there before it
    input->KeysForBox(true);
    backend->PressKey(pin::KeyEscape);
    input->PushKeyEvent(escape);
    Step();
    backend->ReleaseKey(pin::KeyEscape);
    backend->PressKey(pin::KeyReturn);
    input->PushKeyEvent(enter);
    Step();
    ASSERT_NE(input->actionMask & media::IPT_KEYENTER, 0u) << "the box's answer";
    input->KeysForBox(false);
    app::KeyEvent e;
    EXPECT_FALSE(input->PopKeyEvent(e)) << "a key of the box was left in the queue";
    for (int repeat = 0; repeat < 3; ++repeat) {
        input->PushKeyEvent(enter);
        Step();
        EXPECT_EQ(input->actionMask & media::IPT_KEYENTER, 0u);
        EXPECT_FALSE(input->PopKeyEvent(e)) << "the held answer repeated into the queue";
    }
    backend->ReleaseKey(pin::KeyReturn);
    Step();
    input->PushKeyEvent(down);
    ASSERT_TRUE(input->PopKeyEvent(e));
    EXPECT_EQ(e.virtualKey, down.virtualKey);
    backend->PressKey(pin::KeyReturn);
    Step();
    EXPECT_NE(input->actionMask & media::IPT_KEYENTER, 0u);
    EXPECT_EQ(input->prevActionMask & media::IPT_KEYENTER, 0u);
}

TEST_F(InputManager, TheBindingProbeReportsKeysAxesAndButtons) {
    uint32_t pad = UsePad();
    EXPECT_EQ(Device().DetectInput(), -2) << "selection is off";
    Ok("/sys/inputmgr.setinputselection 1");
    EXPECT_EQ(Device().DetectInput(), -2) << "nothing pressed";

    input->PushKeyEvent(app::KeyEvent{'S', 's', 0, 0});
    backend->PressKey(31);
    Step();
    EXPECT_EQ(Device().DetectInput(), 31);
    app::KeyEvent e;
    EXPECT_FALSE(input->PopKeyEvent(e)) << "the key that was taken does not reach the menus too";
    EXPECT_EQ(Device().DetectInput(), -2) << "the key bytes were cleared";

    backend->PressKey(pin::KeyF11);
    Step();
    EXPECT_EQ(Device().DetectInput(), -2) << "with F11 held no key counts";
    backend->MoveAxis(pad, pin::DeviceObject::AxisRz, -30001);
    Step();
    EXPECT_EQ(Device().DetectInput(), 4101);
    backend->MoveAxis(pad, pin::DeviceObject::AxisRz, 30000);
    backend->SetButton(pad, 5, true);
    Step();
    EXPECT_EQ(Device().DetectInput(), 1285);

    backend->PressKey(pin::KeyEscape);
    input->PushKeyEvent(app::KeyEvent{0x1B, 0x1B, 0, 0});
    Step();
    EXPECT_EQ(Device().DetectInput(), -1);
    EXPECT_FALSE(input->PopKeyEvent(e));
    backend->ReleaseKey(pin::KeyEscape);
    backend->ReleaseKey(pin::KeyF11);
    backend->ReleaseKey(31);
    backend->SetButton(pad, 5, false);
    backend->MoveAxis(pad, pin::DeviceObject::AxisRz, 0);
    Step();
    Step();
    ASSERT_EQ(Device().DetectInput(), -2);

    // A key tapped between two frames is taken; one pressed and released before the probe began is not.
    constexpr int KeyK = 37;
    backend->PressKey(KeyK);
    backend->ReleaseKey(KeyK);
    Step();
    EXPECT_EQ(Device().DetectInput(), KeyK);
    backend->PressKey(pin::KeyDown);
    backend->ReleaseKey(pin::KeyDown);
    Device().SkipPendingKeys();
    Step();
    EXPECT_EQ(Device().DetectInput(), -2);
}

TEST_F(InputManager, NothingIsReadWhileTheApplicationIsInactive) {
    backend->PressKey(pin::KeySpace);
    Step();
    ASSERT_EQ(input->actionMask, media::IPT_KEYSPACE | media::IPT_SWITCHFLIGHTMODE);
    input->SetInactive(true);
    backend->ReleaseKey(pin::KeySpace);
    backend->PressKey(pin::KeyTab);
    Step();
    EXPECT_EQ(input->actionMask, media::IPT_KEYSPACE | media::IPT_SWITCHFLIGHTMODE) << "every field keeps its value";
    EXPECT_EQ(input->prevActionMask, 0u);
    input->Unacquire();
    input->SetInactive(false);
    input->Acquire();
    Step();
    EXPECT_EQ(input->actionMask, media::IPT_KEYTAB);
}

TEST_F(InputManager, TheCommandsAreRegisteredAndTheEffectsAcceptedQuietly) {
    struct Row {
        const char* name;
        const char code[5];
        const char* signature;
    } rows[] = {{"createeffect", "CRBL", "v:s"},    {"addeffectstate", "ADDF", "v:iff"},
                {"starteffect", "STRE", "v:sb"},    {"stopeffect", "STOP", "v:v"},
                {"activaterumble", "ACRB", "v:b"},  {"isrumbleactive", "IRBA", "b:v"},
                {"setinputdevice", "SIPD", "v:sb"}, {"changedevice", "CHGD", "b:s"},
                {"getdevicelist", "GEDL", "s:v"},   {"setinputselection", "SELI", "v:b"}};
    core::CClassDescriptor* descriptor = objects().GetClass("cinputmgr");
    ASSERT_NE(descriptor, nullptr);
    for (const Row& r : rows) {
        const core::CCommandPrototype* command = descriptor->FindCommand(r.name);
        ASSERT_NE(command, nullptr) << r.name;
        EXPECT_EQ(command->code, core::FourCC(r.code)) << r.name;
        EXPECT_EQ(command->signature, r.signature) << r.name;
    }
    Ok("/sys/inputmgr.createeffect boom; /sys/inputmgr.addeffectstate 1 0.5 0.5; /sys/inputmgr.starteffect boom 1");
    Ok("/sys/inputmgr.stopeffect; /sys/inputmgr.activaterumble 1");
    EXPECT_EQ(Ok("/sys/inputmgr.isrumbleactive"), "0");
    Ok("/sys/inputmgr.setinputdevice mouse 0");
    EXPECT_EQ(input->deviceMask, 1u);
    Ok("/sys/inputmgr.setinputdevice joystick 1");
    EXPECT_EQ(input->deviceMask, 1u) << "only the mouse counts";
    Ok("/sys/inputmgr.setinputdevice mouse 1");
    EXPECT_EQ(input->deviceMask, 3u);
}

TEST_F(InputManager, KeyNamesAreTheUpperCasedCharacterOfAKeyAndNoneForEverythingElse) {
    Ok("create cgamemgr /sys/gamemgr");
    struct Case {
        int code;
        const char* name;
    } cases[] = {{30, "A"},     {2, "1"},       {12, "-"},      {55, "*"},      {43, "\\"},
                 {57, "none"},  {28, "none"},   {1, "none"},    {14, "none"},   {15, "none"},
                 {82, "none"},  {156, "none"},  {200, "none"},  {0, "none"},    {-1, "none"},
                 {256, "none"}, {1279, "none"}, {1280, "none"}, {1297, "none"}, {4096, "none"}};
    for (const Case& c : cases) {
        EXPECT_EQ(game::GetKeyName(c.code), c.name) << c.code;
        EXPECT_EQ(Ok("/sys/gamemgr.getkeyname " + std::to_string(c.code)), c.name) << c.code;
    }
}

} // namespace
