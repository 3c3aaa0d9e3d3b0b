// The demo's own menu script: it builds its pages under the manager, picks its root and shows the main page
// only, and its buttons move between the pages.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/gamemanager.h"
#include "ui/menufixture.h"

namespace {

using Mouse = ui::CMenuMgr2::MouseEvent;

class DemoMenu : public testsupport::MenuTest {
protected:
    void SetUp() override {
        game::InstallGameClasses();
        MenuTest::SetUp();
        std::ifstream in(VARNO_DEMO_MENU_SCRIPT);
        ASSERT_TRUE(in) << VARNO_DEMO_MENU_SCRIPT;
        std::stringstream text;
        text << in.rdbuf();
        scripts.files["menu.qsc"] = text.str();
    }
    bool Visible(const std::string& page) { return Ok("/sys/menumgr2/root/" + page + ".isvisible") == "1"; }
    // A click in the middle of an element, in root space.
    void Click(const std::string& path) {
        const std::string parent = path.substr(0, path.rfind('/'));
        const math::Vec2 p{std::stof(Ok(path + ".getxpos")) + std::stof(Ok(parent + ".getxpos")) + 10,
                           std::stof(Ok(path + ".getypos")) + std::stof(Ok(parent + ".getypos")) + 10};
        menu->DispatchMouse(Mouse::Move, p);
        menu->DispatchMouse(Mouse::LDown, p);
        menu->DispatchMouse(Mouse::LUp, p);
    }
};

TEST_F(DemoMenu, LoadsAndShowsTheMainPageAtItsRoot) {
    ASSERT_TRUE(menu->Init());
    ASSERT_NE(menu->Root(), nullptr);
    EXPECT_EQ(menu->Root()->GetName(), "root");
    ASSERT_NE(menu->Cursor(), nullptr);
    EXPECT_TRUE(Visible("main"));
    for (const char* page : {"options", "controls", "profiles", "network"})
        EXPECT_FALSE(Visible(page)) << page;
    EXPECT_EQ(Ok("/sys/menumgr2/root/controls/k0.getgameaction"), "0");
    Frame();

    Click("/sys/menumgr2/root/main/options");
    EXPECT_TRUE(Visible("options"));
    EXPECT_FALSE(Visible("main"));
    menu->FireEscape();
    EXPECT_TRUE(Visible("main"));
    Click("/sys/menumgr2/root/main/network");
    EXPECT_TRUE(Visible("network"));
    EXPECT_EQ(Ok("/sys/menumgr2/root/network/list.getlinetext 0"), "no network");
    Frame();
}

// Every row of the controls page (thirteen actions, key and pad column) and its Back button lie inside the page's
// panel without covering one another, so each can be seen and clicked.
TEST_F(DemoMenu, TheControlsPageFitsEveryRowInsideItsPanel) {
    ASSERT_TRUE(menu->Init());
    const std::string c = "/sys/menumgr2/root/controls";
    struct Box {
        std::string path;
        float x, y, w, h;
    };
    auto box = [&](const std::string& path) {
        return Box{path, std::stof(Ok(path + ".getxpos")), std::stof(Ok(path + ".getypos")),
                   std::stof(Ok(path + ".getwidth")), std::stof(Ok(path + ".getheight"))};
    };
    const float panelW = std::stof(Ok(c + ".getwidth")), panelH = std::stof(Ok(c + ".getheight"));
    std::vector<Box> boxes;
    for (int row = 0; row < 13; ++row)
        for (const char* column : {"k", "p"})
            boxes.push_back(box(c + "/" + column + std::to_string(row)));
    boxes.push_back(box(c + "/back"));
    EXPECT_EQ(Ok("exists " + c + "/k12"), "1");
    EXPECT_EQ(Ok("exists " + c + "/k13"), "0"); // no fourteenth row
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        EXPECT_GE(a.x, 0) << a.path;
        EXPECT_GE(a.y, 0) << a.path;
        EXPECT_LE(a.x + a.w, panelW) << a.path;
        EXPECT_LE(a.y + a.h, panelH) << a.path;
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& b = boxes[j];
            const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << a.path << " covers " << b.path;
        }
    }
    EXPECT_EQ(Ok(c + "/p8.getaddstring"), "CFG_IPT_NOSELEFT2");
    EXPECT_EQ(Ok(c + "/p12.getaddstring"), "CFG_IPT_SWITCHFLIGHTMODE2");
}

// A binding made on the controls page is shown by its name, kept in its setting's variable, and taken from the
// action of the same column that had it; Escape during detection keeps the binding. Keys and the pad reach the
// page through the key focus: Enter starts detection.
TEST_F(DemoMenu, TheControlsPageNamesANewBindingAndTakesItFromItsOldAction) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage controls");
    const std::string c = "/sys/menumgr2/root/controls/";
    EXPECT_EQ(Ok(c + "p0.getlabeltext"), "-");
    const uint32_t pad = backend->PlugController("Pad", 12, 1);
    Frame();
    ASSERT_TRUE(input->ChangeDevice("Pad"));
    auto bindPadButton = [&](const std::string& selector, int button) {
        Ok(c + selector + ".takefocus");
        input->PushKeyEvent(app::KeyEvent{13, 13, 0, 0});
        Frame();
        EXPECT_EQ(Ok(c + selector + ".getlabeltext"), "press...");
        backend->SetButton(pad, button, true);
        Frame();
        backend->SetButton(pad, button, false);
        Frame();
    };
    bindPadButton("p0", 2);
    EXPECT_EQ(Ok(c + "p0.getlabeltext"), "Button 3");
    EXPECT_EQ(Ok("set ::CFG_IPT_THRUST2"), "1282");
    EXPECT_FALSE(input->Device()->selectionActive) << "the selection is on only while detecting";

    bindPadButton("p1", 2);
    EXPECT_EQ(Ok(c + "p1.getlabeltext"), "Button 3");
    EXPECT_EQ(Ok("set ::CFG_IPT_BRAKE2"), "1282");
    EXPECT_EQ(Ok(c + "p0.getlabeltext"), "-");
    EXPECT_EQ(Ok("set ::CFG_IPT_THRUST2"), "0");

    input->PushKeyEvent(app::KeyEvent{13, 13, 0, 0});
    Frame();
    backend->PressKey(platform::input::KeyEscape);
    Frame();
    backend->ReleaseKey(platform::input::KeyEscape);
    Frame();
    EXPECT_EQ(Ok(c + "p1.getlabeltext"), "Button 3");
    EXPECT_EQ(Ok("set ::CFG_IPT_BRAKE2"), "1282");
    EXPECT_TRUE(Visible("controls"));
}

// The detail page steps each setting through its values and shows the value chosen.
TEST_F(DemoMenu, TheDetailPageStepsASettingThroughItsValues) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage detail");
    EXPECT_EQ(Ok("/sys/menumgr2/root/detail/d2.getlabeltext"), "Textures: full");
    Ok("/sys/menumgr2/root/detail/d2.takefocus");
    for (const char* expected : {"Textures: half", "Textures: quarter", "Textures: full"}) {
        input->PushKeyEvent(app::KeyEvent{13, 13, 0, 0});
        Frame();
        EXPECT_EQ(Ok("/sys/menumgr2/root/detail/d2.getlabeltext"), expected);
    }
    EXPECT_EQ(Ok("set ::CFG_GFX_TEXSHRINK"), "0");
}

// The intro's subtitles show for a player who has no profile yet and for every new profile; the options page turns
// them off and on again, and its button says which.
TEST_F(DemoMenu, SubtitlesAreShownUntilThePlayerTurnsThemOff) {
    ASSERT_EQ(Ok("/sys/renderdev.getsubtitles"), "0") << "the device starts without them";
    ASSERT_TRUE(menu->Init());
    EXPECT_EQ(Ok("/sys/renderdev.getsubtitles"), "1");
    EXPECT_EQ(Ok("/sys/menumgr2/root/options/subtitles.getlabeltext"), "Subtitles: on");
    Ok("ShowPage options");
    Click("/sys/menumgr2/root/options/subtitles");
    EXPECT_EQ(Ok("/sys/renderdev.getsubtitles"), "0");
    EXPECT_EQ(Ok("/sys/menumgr2/root/options/subtitles.getlabeltext"), "Subtitles: off");
    Click("/sys/menumgr2/root/options/subtitles");
    EXPECT_EQ(Ok("/sys/renderdev.getsubtitles"), "1");
    Click("/sys/menumgr2/root/options/subtitles");
    // A new profile starts with them shown again.
    Ok("ShowPage profiles; /sys/menumgr2/root/profiles/name.settext Pilot; NewProfile");
    EXPECT_EQ(Ok("/sys/renderdev.getsubtitles"), "1");
    EXPECT_EQ(Ok("/sys/menumgr2/root/options/subtitles.getlabeltext"), "Subtitles: on");
}

} // namespace
