// The demo's own menu script: it builds its pages under the manager, picks its root and shows the main page
// only, and its buttons move between the pages.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

} // namespace
