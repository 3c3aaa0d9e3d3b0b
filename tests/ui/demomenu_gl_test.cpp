// The demo's built menu pack on OpenGL: its textures load from the pack and the main page is drawn over the
// background picture, as its golden image shows (the pointer over the focused start button).
#include <gtest/gtest.h>

#include <vector>

#include "files/filemgr.h"
#include "files/services.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "platform/input/nullinputbackend.h"
#include "render/glfixture.h"
#include "render/screenshotbitmap.h"
#include "support/golden.h"
#include "ui/classes.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace {

class DemoMenuGl : public testsupport::GlRenderTest {
protected:
    void SetUp() override {
        media::InstallMediaClasses();
        ui::InstallUiClasses();
        files::InstallFilesClasses();
        GlRenderTest::SetUp();
    }
};

TEST_F(DemoMenuGl, TheBuiltPackDrawsItsTexturedMainPage) {
    ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, 800, 600, 0)) << device->GetErrorText();
    Ok("create cfilemgr /sys/filemgr");
    files::GetFileManager()->SetWorkingDirectory(VARNO_DEMO_DIR);
    Ok("create cinputmgr /sys/inputmgr");
    ASSERT_TRUE(media::GetInputMgr()->InitWith(std::make_unique<platform::input::NullInputBackend>()));
    Ok("create cmenumgr2 /sys/menumgr2");
    ui::CMenuMgr2* menu = ui::GetMenuMgr();
    ASSERT_TRUE(menu->Init());
    menu->DispatchMouse(ui::CMenuMgr2::MouseEvent::Move, {300, 180});
    menu->TickFrame();
    menu->TickFrame();
    render::CQBitmap bitmap;
    ASSERT_TRUE(device->GetScreenshot(bitmap)) << device->GetErrorText();
    ASSERT_EQ(bitmap.Width(), 800u);
    // The sky of the background picture, not an untextured (white) root; the title's box is see-through.
    for (uint32_t x : {400u, 300u})
        EXPECT_LT(bitmap.Pixels()[20u * 800u + x] & 0xFFu, 0x80u) << x;
    EXPECT_LT(bitmap.Pixels()[65u * 800u + 260u] & 0xFFu, 0x80u);

    std::vector<uint32_t> argb(bitmap.Pixels(), bitmap.Pixels() + 800u * 600u);
    for (uint32_t& pixel : argb)
        pixel |= 0xFF000000u;
    EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, "demo_main_menu", argb, 800, 600), "");
}

} // namespace
