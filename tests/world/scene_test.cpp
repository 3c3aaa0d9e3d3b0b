// The scene root: its process-wide pointer, the tick and visit entry points and the reordering of the player's
// objects.
#include <gtest/gtest.h>

#include "support/scenefixture.h"
#include "world/scene.h"

namespace {

using testsupport::ControllerLog;

class SceneRootTest : public testsupport::SceneTest {
protected:
    void SetUp() override {
        // Test controllers stand in for the player's controller classes.
        testsupport::InstallTestControllerAs("cplayerctrl2");
        testsupport::InstallTestControllerAs("cplayergunctrl2");
        SceneTest::SetUp();
        scene = Make<world::CScene>("cscene", "/gfx/scene");
        Make<testsupport::TestCtrl2>("cplayerctrl2", "/ctrl/pilot");
        Make<testsupport::TestCtrl2>("cplayergunctrl2", "/ctrl/gunner");
        Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/other");
    }

    std::string Children() { return Ok("/gfx/scene.getsucc"); }

    world::CScene* scene = nullptr;
};

TEST_F(SceneRootTest, TheSceneIsReachableWhileItExists) {
    EXPECT_EQ(world::GetScene(), scene);
    // The engine holds the scene root: a script cannot delete it, the level's end does.
    EXPECT_EQ(Err("delete /gfx/scene"), "TCLScript: delete /gfx/scene - /gfx/scene belongs to the engine.");
    EXPECT_EQ(Err("delete /gfx"), "TCLScript: delete /gfx - /gfx/scene belongs to the engine.");
    scripts.files["other.qsc"] = "# class: cobj\n";
    EXPECT_EQ(Err("/gfx/scene.replace other"), "TCLScript: scene.replace - /gfx/scene belongs to the engine.");
    EXPECT_EQ(world::GetScene(), scene);
    objects().DeleteObject("/gfx");
    EXPECT_EQ(world::GetScene(), nullptr);
}

TEST_F(SceneRootTest, ThePlayersObjectsMoveToTheEnd) {
    for (const char* name : {"A", "P", "B", "G", "C"})
        Make("cobj", std::string("/gfx/scene/") + name);
    Ok("/gfx/scene/A.attachctrl2 /ctrl/other; /gfx/scene/P.attachctrl2 /ctrl/pilot;"
       " /gfx/scene/G.attachctrl2 /ctrl/gunner");
    const uint8_t bits = scene->objectFlags;
    scene->ReorderChildren();
    EXPECT_EQ(Children(), "A B C P G ");
    EXPECT_EQ(scene->objectFlags, bits);
    EXPECT_EQ(Find("/gfx/scene/P")->GetParent(), scene);

    // Objects made later come after the player's.
    Make("cobj", "/gfx/scene/D");
    EXPECT_EQ(Children(), "A B C P G D ");
}

TEST_F(SceneRootTest, ASceneWithoutPlayerObjectsKeepsItsOrder) {
    for (const char* name : {"x", "y", "z"})
        Make("cobj", std::string("/gfx/scene/") + name);
    scene->ReorderChildren();
    EXPECT_EQ(Children(), "x y z ");
}

TEST_F(SceneRootTest, TheLoadTickRunsNoControllerAndKeepsPreviousPositions) {
    world::CObj* ship = Make("cobj", "/gfx/scene/ship");
    Ok("/gfx/scene/ship.attachctrl2 /ctrl/other; /gfx/scene/ship.setpos 5 0 0");
    frame.Load();
    EXPECT_TRUE(ControllerLog().empty());
    EXPECT_EQ(ship->GetPrevPosition().x, 0.0f);
    EXPECT_FALSE(ship->IsDirty());
    frame.Run(0.02f);
    EXPECT_EQ(ControllerLog(), (std::vector<std::string>{"update other ship"}));
    EXPECT_EQ(ship->GetPrevPosition().x, 5.0f);
}

TEST_F(SceneRootTest, VisitChildrenVisitsEveryChildAsVisible) {
    Make("clight", "/gfx/scene/sun");
    world::CObj* hidden = Make("cobj", "/gfx/scene/hidden");
    Make("clight", "/gfx/scene/hidden/lamp");
    hidden->SetVisible(false); // the visible bit is for the drawables; the walk still enters the branch
    frame.Run(0);
    EXPECT_EQ(frame.LightNames(), "sun lamp");
}

} // namespace
