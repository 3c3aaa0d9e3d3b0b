// The drawn message box on the null graphics device: the answer loop with the input manager's masks, the frames
// it presents, and the box without an input manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "core/interfaces.h"
#include "core/services.h"
#include "render/bitmapfont.h"
#include "render/messageboxview.h"
#include "render/renderfixture.h"
#include "support/fakeclock.h"
#include "support/fakeinputmanager.h"

namespace {

class DrawnMessageBox : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }
    void TearDown() override { RenderDeviceTest::TearDown(); }
    // Shows a box of the type with the scripted masks; returns the answer of Show.
    bool Answer(int type, std::vector<uint32_t> masks, size_t* steps = nullptr, uint32_t held = 0) {
        testsupport::FakeInputManager input(std::move(masks), held);
        bool answer;
        {
            core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
            app::CMessageBox box;
            box.Setup(53, nullptr, nullptr, type);
            answer = box.Show("", "Varno", type);
        }
        if (steps)
            *steps = input.Steps();
        return answer;
    }
    testsupport::FakeClock clock;
};

TEST_F(DrawnMessageBox, EnterAnswersTheFocusedButtonAndTheArrowsMoveTheFocus) {
    EXPECT_FALSE(Answer(3, {0, app::ActionEnter})) << "a Yes/No box starts on No";
    EXPECT_TRUE(Answer(3, {app::ActionLeft, 0, app::ActionEnter}));
    EXPECT_FALSE(Answer(3, {app::ActionLeft, app::ActionRight, app::ActionEnter}));
    EXPECT_TRUE(Answer(1, {app::ActionRight, app::ActionEnter})) << "the arrows change nothing in an OK box";
    EXPECT_TRUE(Answer(2, {app::ActionEnter}));
}

TEST_F(DrawnMessageBox, HeldEnterAnswersOnlyOnceAndEveryStepIsAPresentedFrame) {
    size_t steps = 0;
    const uint32_t presentsBefore = gfx->PresentCount();
    const uint64_t sleptBefore = clock.SleptMs();
    // Enter held from the box before: no new press until it is let go.
    EXPECT_TRUE(Answer(1, {app::ActionEnter, app::ActionEnter, 0, 0, app::ActionEnter}, &steps, app::ActionEnter));
    EXPECT_EQ(steps, 5u);
    EXPECT_EQ(gfx->PresentCount() - presentsBefore, 5u);
    EXPECT_EQ(clock.SleptMs() - sleptBefore, 5u * render::CMessageBoxView::StepSleepMs);
}

TEST_F(DrawnMessageBox, WithoutAnInputManagerOneFrameIsShownAndTheLeftButtonTaken) {
    const uint32_t presentsBefore = gfx->PresentCount();
    EXPECT_TRUE(app::ShowMessage(53, {}, 3));
    EXPECT_EQ(gfx->PresentCount() - presentsBefore, 1u);
}

TEST_F(DrawnMessageBox, WhenNothingCanBePressedTheFirstButtonIsTakenWithoutWaiting) {
    // A headless client asked whether to download the server's level must not wait for a key that never comes.
    testsupport::FakeInputManager input({app::ActionRight, app::ActionEnter});
    input.pressable = false;
    core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
    const uint32_t presentsBefore = gfx->PresentCount();
    EXPECT_TRUE(app::ShowMessage(49, {}, 3));
    EXPECT_EQ(gfx->PresentCount() - presentsBefore, 1u);
    EXPECT_EQ(input.Steps(), 0u);
}

// The window is closed (or the game gets SIGTERM) while a box waits for a key nobody presses: the box ends at its
// next step with the answer that starts nothing.
TEST_F(DrawnMessageBox, AQuitRequestEndsTheWaitWithTheAnswerThatStartsNothing) {
    struct QuitFlag final : core::IEngineHooks {
        void RequestQuit() override { quit = true; }
        bool QuitRequested() const override { return quit; }
        void SetStatisticsDisplay(bool) override {}
        bool quit = false;
    } hooks;
    core::ServiceAttachment<core::IEngineHooks> attachedHooks(core::engineHooksSlot, &hooks);
    for (int type : {1, 2, 3}) {
        hooks.quit = false;
        testsupport::FakeInputManager input(std::vector<uint32_t>{});
        input.onStep = [&](size_t step) {
            if (step == 4)
                hooks.RequestQuit();
        };
        core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
        app::CMessageBox box;
        box.Setup(49, nullptr, nullptr, type);
        EXPECT_EQ(box.Show("", "Varno", type), type == 1) << "type " << type;
        EXPECT_EQ(input.Steps(), 4u) << "type " << type;
    }
}

// A Yes/No box starts on No and says so from its first frame: the focused button's frame is drawn in the focus
// colour at every phase of the fill's pulse (which fades the fill almost to nothing), the other button's never. Left
// moves the mark with the focus.
TEST_F(DrawnMessageBox, TheFocusedButtonIsMarkedFromTheFirstFrameAtEveryPhase) {
    app::CMessageBox box;
    box.Setup(16, nullptr, "Varno", 3);
    ASSERT_EQ(box.focus, 2);
    const render::MessageBoxLayout layout = device->MessageBoxView().Layout(box);
    ASSERT_EQ(layout.buttonCount, 2);
    // The quads in the focus colour drawn on or around each button.
    auto marks = [&] {
        int count[2] = {0, 0};
        for (const platform::gfx::DrawRecord& draw : gfx->Draws()) {
            if (draw.vertexBytes.size() != 4 * sizeof(render::FontVertex))
                continue;
            render::FontVertex v[4];
            std::memcpy(v, draw.vertexBytes.data(), sizeof(v));
            if (v[0].colour != render::panelcolour::FocusFrame)
                continue;
            for (int b = 0; b < 2; ++b) {
                const render::MessageBoxLayout::Area& a = layout.buttons[b];
                if (v[0].x >= a.x0 - 2 && v[3].x <= a.x1 + 2 && v[0].y >= a.y0 - 2 && v[3].y <= a.y1 + 2)
                    ++count[b];
            }
        }
        return std::vector<int>{count[0], count[1]};
    };
    auto drawn = [&] {
        gfx->ClearDraws();
        EXPECT_TRUE(device->BeginScene(0));
        device->MessageBoxView().Draw(box, false);
        device->EndScene();
        return marks();
    };
    EXPECT_EQ(drawn(), (std::vector<int>{0, 4})) << "the first frame";
    for (int step = 0; step < 60; ++step) {
        EXPECT_EQ(box.UpdateInput(0, 0), 0);
        EXPECT_EQ(drawn(), (std::vector<int>{0, 4})) << "phase " << box.blinkPhase;
    }
    box.UpdateInput(app::ActionLeft, 0);
    EXPECT_EQ(drawn(), (std::vector<int>{4, 0}));
}

TEST_F(DrawnMessageBox, DrawingInsideTheCallersFrameLeavesASceneOpen) {
    app::CMessageBox box;
    box.Setup(0, "inside", "caption", 0);
    ASSERT_TRUE(device->BeginScene(0));
    device->MessageBoxView().DrawFrame(box, false);
    EXPECT_TRUE(device->InScene());
    device->EndScene();
    gfx->ClearDraws();
    ASSERT_TRUE(device->BeginScene(0));
    device->MessageBoxView().Draw(box, false);
    EXPECT_GT(gfx->Draws().size(), 6u) << "background, title bar, four frame sides and the text";
    device->EndScene();
}

} // namespace
