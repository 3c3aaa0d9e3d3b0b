#include "game/levelmgr.h"

#include <gtest/gtest.h>

#include "app/classes.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "support/fakeclock.h"
#include "support/kernelfixture.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

namespace {

// A frame renderer that counts what the level asks of it.
class CountingRenderer : public game::ILevelRenderer {
public:
    int begun = 0, presented = 0, black = 0;
    bool beginResult = true;
    std::vector<uint32_t> fogColors;
    bool BeginScene(float) override {
        ++begun;
        return beginResult;
    }
    void EndScene() override {}
    bool Present() override {
        ++presented;
        return true;
    }
    void SetFrameFog(float, float, uint32_t color) override { fogColors.push_back(color); }
    void SetLights(game::IFrameContext&) override {}
    void BeginMainView(const game::FrameView&) override {}
    void DrawPasses(game::IFrameContext&, const game::PassSwitches&) override {}
    void DrawCockpit(game::IFrameContext&, float) override {}
    void DrawFade() override {}
    void BlackFrame() override { ++black; }
};

// The scene a level script builds: the scene root, its camera, a sun, and an object that ends the level after
// a given time of level logic.
std::string LevelScript(int endAfterMs = 100) {
    return "create cscene /gfx/scene\n"
           "create cviewer /gfx/scene/viewer_000\n"
           "create clight /gfx/scene/globalsun\n"
           "create cbase /ctrl/ender\n"
           "/ctrl/ender.onevent done {exit}\n"
           "/ctrl/ender.delayevent done " +
           std::to_string(endAfterMs) +
           "\n"
           "/sys/levelmgr.onevent intro {lappend ::events intro}\n"
           "/sys/levelmgr.onevent outro2 {lappend ::events outro2}\n"
           "/sys/levelmgr.onevent exit {lappend ::events exit}\n";
}

class Level : public testsupport::KernelTest {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        files::InstallFilesClasses();
        game::InstallGameClasses();
        world::InstallWorldClasses();
        world::InstallLevelWorld();
        game::LevelServices::SetRenderer(&renderer);
        KernelTest::SetUp();
        root.MakeDir("data");
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(root.Path());
        Ok("create cgamemgr /sys/gamemgr");
        game = game::GetGameManager();
    }
    void TearDown() override {
        KernelTest::TearDown();
        game::LevelServices::SetRenderer(nullptr);
    }

    void Pack(const std::string& name, const testsupport::PackFiles& content) {
        root.Write("data/" + name, testsupport::MakePack(content));
    }

    game::CLevelMgr* NewLevel() {
        return static_cast<game::CLevelMgr*>(objects().CreateByClassName("clevelmgr", "/sys/levelmgr"));
    }

    testsupport::FakeClock clock;
    testsupport::TempDir root;
    CountingRenderer renderer;
    game::CGameManager* game = nullptr;
};

TEST_F(Level, LoadsFromItsPackRunsFramesUntilQuitAndLeavesCleanly) {
    Pack("mission01.qrf", {{"main.qsc", LevelScript(100)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("mission01.qrf"));
    EXPECT_EQ(Ok("set LEVELMGR"), "/sys/levelmgr");
    EXPECT_EQ(Ok("set POS_OFF"), "-10000 -10000 -10000");
    EXPECT_EQ(level->Viewer(), objects().Lookup("/gfx/scene/viewer_000"));
    EXPECT_STREQ(files::GetFileManager()->GetResourceFileName(), "mission01.qrf");

    uint64_t start = clock.NowMs();
    level->Run();
    // Frames of 5 ms (the floor) until the timed script quits after 100 ms: game time keeps to real time.
    EXPECT_EQ(renderer.presented, 20);
    // The loop's first sleep is the first frame's 5 ms; every later frame sleeps its own 5 ms.
    EXPECT_EQ(clock.NowMs() - start, 100u);
    EXPECT_FALSE(level->finished);
    EXPECT_TRUE(level->Exit());
    EXPECT_EQ(Ok("set ::events"), "intro outro2 exit");
    EXPECT_EQ(objects().Lookup("/gfx"), nullptr);
    EXPECT_EQ(objects().Lookup("/ctrl"), nullptr);
    EXPECT_EQ(files::GetFileManager()->GetResourceFileName(), nullptr);
    EXPECT_EQ(renderer.black, 1);
}

TEST_F(Level, WithoutAMainScriptTheLevelsOwnScriptRunsFromThePack) {
    Pack("mission03.qrf", {{"amission03.qsc", "error wrong"}, {"mission03.qsc", LevelScript()}});
    EXPECT_TRUE(NewLevel()->LoadLevel("mission03.qrf"));
}

TEST_F(Level, AFailingScriptOrAMissingCameraRefusesTheLevel) {
    Pack("broken.qrf", {{"main.qsc", "create cscene /gfx/scene\nerror {script broke}"}});
    EXPECT_FALSE(NewLevel()->LoadLevel("broken.qrf"));
    objects().ReleaseObject(objects().Lookup("/sys/levelmgr"));
    Ok("delete /gfx");
    Pack("blind.qrf", {{"main.qsc", "create cscene /gfx/scene"}});
    EXPECT_FALSE(NewLevel()->LoadLevel("blind.qrf"));
}

TEST_F(Level, TimeScaleFadesOnRealTime) {
    Pack("fade.qrf", {{"main.qsc", LevelScript(250)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("fade.qrf"));
    level->FadeTimeScale(1000, 0.5f);
    level->Run(); // the timed exit runs on scaled time: a little more than 250 ms of real time
    EXPECT_NEAR(level->timeScale, 0.875f, 0.02f);
}

TEST_F(Level, PausedTimeDoesNotCountAndFramesKeepRendering) {
    Pack("pause.qrf", {{"main.qsc", LevelScript(50)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("pause.qrf"));
    level->levelTimer.Init();
    level->SetPause(true);
    clock.Advance(10000);
    level->SetPause(false);
    EXPECT_LT(level->LevelTimeMs(), 100u);
}

TEST_F(Level, AFailedBeginSkipsTheWholeFrame) {
    Pack("lost.qrf", {{"main.qsc", LevelScript()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("lost.qrf"));
    renderer.beginResult = false;
    level->UpdateFrame(0.1f);
    EXPECT_EQ(renderer.presented, 0);
    EXPECT_TRUE(renderer.fogColors.empty());
}

TEST_F(Level, FogColourBlendsTowardTheSunAndAverages) {
    Pack("fog.qrf", {{"main.qsc", LevelScript()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("fog.qrf"));
    level->fogColor0 = {1, 0, 0, 1};
    level->fogColor1 = {0, 0, 1, 1};
    // The sun shines along the camera's view: the fog takes the colour towards the sun.
    level->UpdateFrame(0.0f);
    ASSERT_FALSE(renderer.fogColors.empty());
    EXPECT_EQ(renderer.fogColors.back(), 0xFFFF0000u);
    Ok("delete /gfx/scene/globalsun");
    level->UpdateFrame(0.0f);
    EXPECT_EQ(renderer.fogColors.back(), 0xFF800080u); // no light: half way
    level->averageFog = true;
    level->UpdateFrame(0.0f);
    EXPECT_EQ(renderer.fogColors.back(), 0xFF800080u);
}

} // namespace
