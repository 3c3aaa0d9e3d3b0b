// The cockpit's own frame on OpenGL: its child meshes, seen through its camera "cv" from the ship's frame, lie in
// front of the scene in the near depth range.
#include <gtest/gtest.h>

#include <vector>

#include "media/classes.h"
#include "render/glscenefixture.h"
#include "sim/simclasses.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"

namespace {

class CockpitFrameGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        media::InstallMediaClasses();
        sim::InstallSimClasses();
        ui::InstallUiClasses();
        GlSceneTest::SetUp();
    }
};

TEST_F(CockpitFrameGl, TheFrameIsDrawnInFrontOfTheScene) {
    ASSERT_TRUE(manager->LoadQODFromStream(testsupport::WriteQod(
        0x303, "t",
        {testsupport::BoxMesh("panel", {2, 2, 2}, 0x52, 0xFFE02020u, testsupport::QodMaterial(0)),
         testsupport::BoxMesh("wall", {40, 40, 2}, 0x52, 0xFF2020E0u, testsupport::QodMaterial(0))})));
    // A wall in the scene before the camera, and the cockpit's panel between them.
    Ok("create csmesh /gfx/scene/wall; /gfx/scene/wall.setqod t_wall");
    Place("/gfx/scene/wall", {0, 0, 80});
    Camera({0, 0, 0}, {0, 0, 100});
    Ok("create ccockpit2 /gfx/scene/cockpit; /gfx/scene/cockpit.showalways 1; /gfx/scene/cockpit.showhud 0");
    Ok("/gfx/scene/cockpit.setlink /gfx/scene/viewer_000");
    Ok("create csmesh /gfx/scene/cockpit/panel; /gfx/scene/cockpit/panel.setqod t_panel");
    Place("/gfx/scene/cockpit/panel", {0, 0, 12});
    const std::vector<uint8_t> before = Frame(); // the cockpit makes its camera in its first frame
    const std::vector<uint8_t> after = Frame();
    EXPECT_NE(objects().Lookup("/gfx/scene/cockpit/cv"), nullptr);
    // The wall (blue) fills the middle of the first frame; the panel (red) covers it in the next.
    const uint32_t wall = Rgb(before, Width / 2, Height / 2), panel = Rgb(after, Width / 2, Height / 2);
    EXPECT_GT(wall & 0xFF, (wall >> 16) & 0xFF);
    EXPECT_GT((panel >> 16) & 0xFF, panel & 0xFF);
    EXPECT_EQ(Rgb(before, 1, 1), Rgb(after, 1, 1));
}

} // namespace
