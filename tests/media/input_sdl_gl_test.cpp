// The menus' pointer on a real picture (OpenGL on llvmpipe through SDL's offscreen driver, whose desktop is
// 1024 x 768): the system pointer's place over the window, as SDL reports it, puts the cursor on the point of the
// picture that is shown under it, in a window and in full screen, where a picture of another shape stands between
// bars.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "media/classes.h"
#include "media/inputdevice.h"
#include "media/inputmgr.h"
#include "platform/os/windowsystem.h"
#include "render/glfixture.h"

namespace {

class Ignore final : public platform::WindowEventHandler {
public:
    void OnWindowEvent(platform::WindowSystem&, const platform::WindowEvent&) override {}
};

class GlPointer : public testsupport::GlRenderTest {
protected:
    void SetUp() override {
        media::InstallMediaClasses();
        GlRenderTest::SetUp();
        // A hidden window takes no full-screen size.
        System()->ShowMainWindow();
        Ok("create cinputmgr /sys/inputmgr");
        input = media::GetInputMgr();
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->InitInput(System()));
    }
    void TearDown() override {
        // Back to a window for the next test of the program.
        device->Init(System(), Width, Height, 0);
        GlRenderTest::TearDown();
    }

    static platform::WindowSystem* System() { return testsupport::HeadlessGlWindow::system; }
    static SDL_Window* Window() { return static_cast<SDL_Window*>(System()->NativeWindowHandle()); }

    // The system pointer moved to (x, y) of the window; then a frame reads the mouse.
    void PointAt(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(Window());
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = 1;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        System()->PumpPending(ignore);
        input->Update(0);
    }

    media::CInputMgr* input = nullptr;
    Ignore ignore;
};

TEST_F(GlPointer, TheCursorLandsOnThePointOfThePictureUnderTheSystemsPointer) {
    struct Point {
        int x, y;
    };
    struct Case {
        const char* mode;
        int width, height, bits;
        Point window;    // the window's size the mode gives
        Point onScreen;  // the system pointer over the window
        Point onPicture; // where the cursor must be
    };
    const Case cases[] = {
        {"a window", 800, 600, 0, {800, 600}, {400, 300}, {400, 300}},
        {"a window, its bottom right corner", 800, 600, 0, {800, 600}, {799, 599}, {799, 599}},
        {"full screen at the desktop's size", 1024, 768, 32, {1024, 768}, {700, 100}, {700, 100}},
        // 800 x 500 fills 1024 x 640 between bars of 64 rows above and below.
        {"letterboxed, the middle", 800, 500, 32, {1024, 768}, {512, 384}, {400, 250}},
        {"letterboxed, the picture's top left corner", 800, 500, 32, {1024, 768}, {0, 64}, {0, 0}},
        {"letterboxed, low on the picture", 800, 500, 32, {1024, 768}, {256, 544}, {200, 375}},
        {"letterboxed, on the upper bar", 800, 500, 32, {1024, 768}, {512, 20}, {400, 0}},
        {"letterboxed, on the lower bar", 800, 500, 32, {1024, 768}, {1000, 760}, {781, 500}},
        // 640 x 600 fills 819 x 768 between bars of 102 columns on the left and 103 on the right.
        {"pillarboxed, the middle", 640, 600, 32, {1024, 768}, {511, 384}, {320, 300}},
        {"pillarboxed, near the picture's right edge", 640, 600, 32, {1024, 768}, {818, 200}, {560, 156}},
        {"pillarboxed, on the left bar", 640, 600, 32, {1024, 768}, {40, 700}, {0, 547}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(device->Init(System(), c.width, c.height, c.bits)) << device->GetErrorText();
        System()->PumpPending(ignore);
        int w = 0, h = 0;
        SDL_GetWindowSize(Window(), &w, &h);
        ASSERT_EQ(w, c.window.x);
        ASSERT_EQ(h, c.window.y);
        PointAt(c.onScreen.x, c.onScreen.y);
        const media::CInputDevice* mouse = input->Device();
        EXPECT_EQ(mouse->cursorX, c.onPicture.x) << c.onScreen.x << ", " << c.onScreen.y;
        EXPECT_EQ(mouse->cursorY, c.onPicture.y) << c.onScreen.x << ", " << c.onScreen.y;
    }
}

// A new screen mode leaves the system's pointer where it was on the desktop, and the cursor goes with it from the
// first frame drawn in that mode, though the pointer did not move: onto the point of the new picture under it, which
// may stand between other bars than the old one (a full screen that stays a full screen reports no change of the
// window).
TEST_F(GlPointer, AfterANewScreenModeTheCursorStandsOnTheSystemsPointer) {
    struct Point {
        int x, y;
    };
    struct Mode {
        int width, height, bits;
    };
    struct Case {
        const char* change;
        Mode from, to;
        Point onScreen;  // the system pointer, which stays put
        Point onPicture; // where the cursor must be in the new mode
    };
    // On the 1024 x 768 desktop, 800 x 500 fills 1024 x 640 between bars of 64 rows; 640 x 600 fills 819 x 768
    // between bars of 102 and 103 columns.
    const Case cases[] = {
        {"letterboxed to filling", {800, 500, 32}, {1024, 768, 32}, {512, 544}, {512, 544}},
        {"filling to letterboxed", {1024, 768, 32}, {800, 500, 32}, {256, 100}, {200, 28}},
        {"letterboxed to pillarboxed", {800, 500, 32}, {640, 600, 32}, {256, 544}, {120, 425}},
        {"pillarboxed to letterboxed, on a bar of the old picture",
         {640, 600, 32},
         {800, 500, 32},
         {40, 300},
         {31, 184}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(device->Init(System(), c.from.width, c.from.height, c.from.bits)) << device->GetErrorText();
        System()->PumpPending(ignore);
        PointAt(c.onScreen.x, c.onScreen.y);
        ASSERT_TRUE(device->Init(System(), c.to.width, c.to.height, c.to.bits)) << device->GetErrorText();
        System()->PumpPending(ignore);
        input->Update(0);
        const media::CInputDevice* mouse = input->Device();
        EXPECT_EQ(mouse->cursorX, c.onPicture.x);
        EXPECT_EQ(mouse->cursorY, c.onPicture.y);
    }
}

} // namespace
