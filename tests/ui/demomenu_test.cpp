// The demo's own menu script: it builds its pages under the manager, picks its root and shows the main page
// only, and its buttons move between the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "core/services.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "game/services.h"
#include "net/discovery.h"
#include "platform/net/loopbackbackend.h"
#include "render/bitmapfont.h"
#include "support/fakeinputmanager.h"
#include "support/tempdir.h"
#include "ui/menuelement.h"
#include "ui/menufixture.h"
#include "ui/menuscroller.h"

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
    // One key as the window thread queues it, then a frame.
    void Key(uint8_t virtualKey, uint8_t character = 0) {
        input->PushKeyEvent(app::KeyEvent{virtualKey, character, 0, 0});
        Frame();
    }
    // Typed characters with the virtual keys of a US keyboard (the period is not the Delete key's 46).
    void Type(const std::string& text) {
        for (char c : text) {
            uint8_t key = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
            if (c == '.')
                key = 190;
            else if (c == ':')
                key = 186;
            Key(key, static_cast<uint8_t>(c));
        }
    }
    std::string Label(const std::string& path) { return Ok("/sys/menumgr2/root/" + path + ".getlabeltext"); }
    // An element's rectangle in its parent's space.
    struct Box {
        float x, y, w, h;
    };
    Box BoxOf(const std::string& path) {
        return Box{std::stof(Ok(path + ".getxpos")), std::stof(Ok(path + ".getypos")),
                   std::stof(Ok(path + ".getwidth")), std::stof(Ok(path + ".getheight"))};
    }
    std::string Focused() {
        ui::CMenuIElement* focus = menu->KeyFocus();
        return focus != nullptr ? focus->GetFullName() : "";
    }
    static constexpr uint8_t Enter = 13, Escape = 27, Left = 37, Up = 38, Right = 39, Down = 40;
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
    for (const char* page : {"options", "controls", "detail", "video", "profiles", "network"})
        EXPECT_FALSE(Visible(page)) << page;
    EXPECT_EQ(Ok("/sys/menumgr2/root/controls/list/r0/k.getgameaction"), "0");
    Frame();

    Click("/sys/menumgr2/root/main/options");
    EXPECT_TRUE(Visible("options"));
    EXPECT_FALSE(Visible("main"));
    menu->FireEscape();
    EXPECT_TRUE(Visible("main"));
    Click("/sys/menumgr2/root/main/network");
    EXPECT_TRUE(Visible("network"));
    EXPECT_EQ(Ok("/sys/menumgr2/root/network/status.getlabeltext"), "The network is not available.");
    Frame();
}

// The controls page lists every action the input manager binds (each pair of settings CFG_IPT_<action>1 and 2) with
// its key and its pad input, in a pane that scrolls; the page fits the menu's screen, so it fits every screen size
// the menu is scaled to. The focus brings its row into view, and Down from the last row reaches Back.
TEST_F(DemoMenu, TheControlsPageListsEveryBindableActionAndFitsTheScreen) {
    ASSERT_TRUE(menu->Init());
    std::set<std::string> bindable, listed;
    for (int i = 0; i < app::CConfigInfo::IntCount; ++i) {
        const std::string& name = config->GetIntName(i);
        if (name.starts_with("CFG_IPT_") && name.ends_with("1"))
            bindable.insert(name.substr(0, name.size() - 1));
    }
    ASSERT_GT(bindable.size(), 30u);
    const std::string c = "/sys/menumgr2/root/controls";
    const Box page = BoxOf(c);
    EXPECT_GE(page.x, 0);
    EXPECT_GE(page.y, 0);
    EXPECT_LE(page.x + page.w, 800);
    EXPECT_LE(page.y + page.h, 600);
    auto* list = dynamic_cast<ui::CMenuScroller*>(objects().Lookup(c + "/list"));
    ASSERT_NE(list, nullptr);
    const Box pane = BoxOf(c + "/list");
    int rows = 0;
    for (; Ok("exists " + c + "/list/r" + std::to_string(rows)) == "1"; ++rows) {
        const std::string row = c + "/list/r" + std::to_string(rows);
        const Box r = BoxOf(row);
        EXPECT_LE(r.w, pane.w) << row;
        const std::string key = Ok(row + "/k.getaddstring"), pad = Ok(row + "/p.getaddstring");
        ASSERT_TRUE(key.ends_with("1")) << key;
        EXPECT_EQ(pad, key.substr(0, key.size() - 1) + "2");
        EXPECT_TRUE(listed.insert(key.substr(0, key.size() - 1)).second) << key << " twice";
        for (const char* part : {"/k", "/p", "/name"}) {
            const Box b = BoxOf(row + part);
            EXPECT_GE(b.x, 0) << row << part;
            EXPECT_LE(b.x + b.w, r.w) << row << part;
        }
    }
    EXPECT_EQ(listed, bindable);
    // What the page shows beside the pane lies inside the panel, below the pane's rows.
    for (const char* part : {"list", "bar", "note", "back", "keyhead", "padhead", "actionhead"}) {
        const Box b = BoxOf(c + "/" + part);
        EXPECT_GE(b.x, 0) << part;
        EXPECT_GE(b.y, 0) << part;
        EXPECT_LE(b.x + b.w, page.w) << part;
        EXPECT_LE(b.y + b.h, page.h) << part;
    }
    EXPECT_GE(BoxOf(c + "/back").y, pane.y + pane.h);

    Ok("ShowPage controls");
    const std::string last = c + "/list/r" + std::to_string(rows - 1);
    auto inView = [&](const std::string& row) {
        const float top = std::stof(Ok(row + ".getypos")) + list->scrollOffset.y;
        return top >= 0 && top + std::stof(Ok(row + ".getheight")) <= list->viewportSize.y;
    };
    EXPECT_TRUE(inView(c + "/list/r0"));
    EXPECT_FALSE(inView(last));
    Ok(last + "/p.takefocus");
    EXPECT_TRUE(inView(last));
    EXPECT_FALSE(inView(c + "/list/r0"));
    EXPECT_EQ(Ok(c + "/bar.getslidercurrentvalue"), std::to_string(static_cast<int>(-list->scrollOffset.y)));
    Key(Down);
    EXPECT_EQ(Focused(), c + "/back");
    Key(Up);
    EXPECT_EQ(Focused(), last + "/k");
    // Up row by row to the top scrolls the pane back.
    for (int i = 0; i < rows; ++i)
        Key(Up);
    EXPECT_EQ(Focused(), c + "/list/r0/k");
    EXPECT_EQ(list->scrollOffset.y, 0.0f);
    // The bar scrolls the pane by mouse.
    Ok(c + "/bar.setslidercurrentvalue 100");
    EXPECT_EQ(list->scrollOffset.y, -100.0f);
}

// No text hangs over the frame of the panel it stands on: every panel is drawn as a nine-patch, whose frame keeps
// the picture's few units at any panel size, and every label's text lies inside the frame (the rows of the controls
// page's pane are looked at inside the pane).
TEST_F(DemoMenu, EveryLabelLiesInsideTheFrameOfItsPanel) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage profiles");
    Ok("/sys/menumgr2/root/profiles/current.setlabeltext {Profile in use: none}");
    Ok("ShowPage network");
    Ok("/sys/menumgr2/root/network/status.setlabeltext {Searching the local network...}");
    // The question that deletes a profile of the longest name, of the widest letter.
    Ok("set ::profileList [list [list 1 [string repeat W $::profileNameMax] 1]]; set ::selected(profile) 0; "
       "DeleteSelectedProfile; Answer 0");
    // The panel picture's frame is a sixteenth of its side (menugen): the nine-patch draws its corner cell, a
    // third of the picture, at the border size.
    constexpr float FrameShare = 3.0f / 48.0f;
    int looked = 0;
    for (const char* panel : {"root/main", "root/options", "root/controls", "root/detail", "root/video",
                              "root/profiles", "root/network", "ask"}) {
        const std::string path = std::string("/sys/menumgr2/") + panel;
        auto* element = dynamic_cast<ui::CMenuElement*>(objects().Lookup(path));
        ASSERT_NE(element, nullptr) << path;
        EXPECT_TRUE(element->border) << path << " is stretched, frame and all";
        const Box p = BoxOf(path);
        const float frameX = element->border ? element->borderSize * 3 * FrameShare : p.w * FrameShare;
        const float frameY = element->border ? element->borderSize * 3 * FrameShare : p.h * FrameShare;
        std::vector<std::pair<std::string, math::Vec2>> todo = {{path, {0, 0}}};
        while (!todo.empty()) {
            const auto [at, origin] = todo.back();
            todo.pop_back();
            for (core::CBase* child : objects().Lookup(at)->GetChildren()) {
                auto* e = dynamic_cast<ui::CMenuElement*>(child);
                if (e == nullptr || dynamic_cast<ui::CMenuScroller*>(child) != nullptr)
                    continue;
                const math::Vec2 corner{origin.x + e->position.x, origin.y + e->position.y};
                todo.push_back({e->GetFullName(), corner});
                const std::string text = e->labelText;
                if (text.empty() || !e->labelVisible)
                    continue;
                const float w = std::stof(Ok(e->GetFullName() + ".getlabelwidth")), h = 20;
                float x = corner.x + e->labelPos.x, y = corner.y + e->labelPos.y;
                if (e->labelDrawFlags & 2)
                    x -= w * 0.5f;
                else if (e->labelDrawFlags & 1)
                    x -= w;
                if (e->labelDrawFlags & 4)
                    y -= h * 0.5f;
                ++looked;
                EXPECT_GE(x, frameX) << e->GetFullName() << " \"" << text << "\"";
                EXPECT_GE(y, frameY) << e->GetFullName() << " \"" << text << "\"";
                EXPECT_LE(x + w, p.w - frameX) << e->GetFullName() << " \"" << text << "\"";
                EXPECT_LE(y + h, p.h - frameY) << e->GetFullName() << " \"" << text << "\"";
            }
        }
    }
    EXPECT_GT(looked, 40);
}

// A binding made on the controls page is shown by its name, kept in its setting's variable, and taken from the
// action that had it; Escape during detection keeps the binding. Keys and the pad reach the page through the key
// focus: Enter starts detection.
TEST_F(DemoMenu, TheControlsPageNamesANewBindingAndTakesItFromItsOldAction) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage controls");
    const std::string c = "/sys/menumgr2/root/controls/list/";
    EXPECT_EQ(Ok(c + "r0/p.getlabeltext"), "-");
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
    bindPadButton("r0/p", 2);
    EXPECT_EQ(Ok(c + "r0/p.getlabeltext"), "Button 3");
    EXPECT_EQ(Ok("set ::CFG_IPT_THRUST2"), "1282");
    EXPECT_FALSE(input->Device()->selectionActive) << "the selection is on only while detecting";

    bindPadButton("r1/p", 2);
    EXPECT_EQ(Ok(c + "r1/p.getlabeltext"), "Button 3");
    EXPECT_EQ(Ok("set ::CFG_IPT_BRAKE2"), "1282");
    EXPECT_EQ(Ok(c + "r0/p.getlabeltext"), "-");
    EXPECT_EQ(Ok("set ::CFG_IPT_THRUST2"), "0");

    input->PushKeyEvent(app::KeyEvent{13, 13, 0, 0});
    Frame();
    backend->PressKey(platform::input::KeyEscape);
    Frame();
    backend->ReleaseKey(platform::input::KeyEscape);
    Frame();
    EXPECT_EQ(Ok(c + "r1/p.getlabeltext"), "Button 3");
    EXPECT_EQ(Ok("set ::CFG_IPT_BRAKE2"), "1282");
    EXPECT_TRUE(Visible("controls"));
}

// Each column of the controls page is headed by what it holds: the demo binds keys to both inputs of Map and Action
// (Tab and M, left Alt and F), so the second column is no pad column. A single click on an input only gives it the
// focus (it does not stay pressed-looking as if it waited for a key); a double click starts detection, and the line
// under the list tells the player how to bind and what to press, then what the binding changed.
TEST_F(DemoMenu, TheControlsPageSaysHowToBindAndASingleClickOnlyFocuses) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage controls");
    const std::string c = "/sys/menumgr2/root/controls/";
    EXPECT_EQ(Label("controls/keyhead"), "Input");
    EXPECT_EQ(Label("controls/padhead"), "Second input");
    int map = -1;
    for (int row = 0; Ok("exists " + c + "list/r" + std::to_string(row)) == "1"; ++row)
        if (Ok(c + "list/r" + std::to_string(row) + "/name.getlabeltext") == "Map")
            map = row;
    ASSERT_GE(map, 0);
    EXPECT_EQ(Ok(c + "list/r" + std::to_string(map) + "/p.getlabeltext"), Ok("InputName 50")); // M
    const std::string hint = Ok("set ::bindHint");
    EXPECT_NE(hint.find("Double-click"), std::string::npos) << hint;
    EXPECT_NE(hint.find("Enter"), std::string::npos) << hint;
    EXPECT_EQ(Label("controls/note"), hint);

    // The thrust's first input lies at the pane's top left: in root space the page, the pane and the row add up.
    const std::string thrust = c + "list/r0/k";
    const math::Vec2 p{100 + 20 + 200 + 75, 40 + 40 + 14};
    auto click = [&] {
        menu->DispatchMouse(Mouse::Move, p);
        menu->DispatchMouse(Mouse::LDown, p);
        Frame();
        menu->DispatchMouse(Mouse::LUp, p);
        Frame();
    };
    Ok("/sys/menumgr2/root/controls/back.takefocus");
    clock.Advance(1000); // the menu's clock counts a first click within its first 300 ms as a second one
    const math::Vec2 brakeAt{p.x, p.y + 32};
    menu->DispatchMouse(Mouse::Move, brakeAt);
    menu->DispatchMouse(Mouse::LDown, brakeAt);
    Frame();
    menu->DispatchMouse(Mouse::LUp, brakeAt);
    Frame();
    EXPECT_EQ(Focused(), c + "list/r1/k");
    EXPECT_EQ(Ok(c + "list/r1/k.getlabeltext"), Ok("InputName 31")) << "a single click starts no detection";
    clock.Advance(1000);
    click();
    EXPECT_EQ(Focused(), thrust);
    EXPECT_EQ(Ok(thrust + ".istoggled"), "0") << "a single click leaves no input looking pressed";
    EXPECT_EQ(Label("controls/note"), hint);
    EXPECT_FALSE(input->Device()->selectionActive);
    clock.Advance(1000);
    click();
    EXPECT_EQ(Ok(thrust + ".istoggled"), "0");
    EXPECT_EQ(Ok(thrust + ".getlabeltext"), Ok("InputName 17")) << "two clicks a second apart are no double click";

    // Two clicks 40 ms apart.
    clock.Advance(1000);
    click();
    click();
    EXPECT_EQ(Ok(thrust + ".getlabeltext"), "press...");
    EXPECT_EQ(Label("controls/note"), Ok("set ::detectHint"));
    backend->PressKey(37); // K
    Frame();
    backend->ReleaseKey(37);
    Frame();
    EXPECT_EQ(Ok("set ::CFG_IPT_THRUST1"), "37");
    EXPECT_EQ(Ok(thrust + ".istoggled"), "0");
    EXPECT_EQ(Label("controls/note"), "Thrust: " + Ok("InputName 37"));
}

// What a player presses takes the focus, on every page, as a binding does on the controls page: every button and
// volume slider shown, pressed while another element has the focus, has it afterwards (the press alone: its
// release would run the button). The scroll bar of the controls page only scrolls; it has no focus to show.
TEST_F(DemoMenu, APressOnAnyPageGivesTheFocusToWhatItPressed) {
    ASSERT_TRUE(menu->Init());
    std::vector<std::string> pressed;
    for (const std::string page : {"main", "options", "controls", "detail", "video", "profiles", "network"}) {
        Ok("ShowPage " + page);
        const std::string base = "/sys/menumgr2/root/" + page;
        std::vector<std::string> targets;
        std::istringstream names(Ok(base + ".getsucc"));
        for (std::string name; names >> name;) {
            const std::string path = base + "/" + name;
            const bool takes = Ok(path + ".isa cmenubutton") == "1" || Ok(path + ".isa cmenuslider") == "1";
            if (takes && name != "bar" && Ok(path + ".isactive") == "1")
                targets.push_back(path);
        }
        ASSERT_FALSE(targets.empty()) << page;
        const std::string first = base + "/" + Ok("set ::firstFocus(" + page + ")");
        for (size_t i = 0; i < targets.size(); ++i) {
            const std::string& path = targets[i];
            Ok((path != first ? first : targets[(i + 1) % targets.size()]) + ".takefocus");
            ASSERT_NE(Focused(), path);
            const Box panel = BoxOf(base), box = BoxOf(path);
            const math::Vec2 p{panel.x + box.x + box.w / 2, panel.y + box.y + box.h / 2};
            menu->DispatchMouse(Mouse::Move, p);
            menu->DispatchMouse(Mouse::LDown, p);
            EXPECT_EQ(Focused(), path);
            // Away from it before the release, which then runs nothing.
            menu->DispatchMouse(Mouse::Move, math::Vec2{2, 598});
            menu->DispatchMouse(Mouse::LUp, math::Vec2{2, 598});
            pressed.push_back(path.substr(base.size() - page.size()));
        }
        EXPECT_TRUE(Visible(page)) << page;
    }
    // The pages' buttons and sliders were all found.
    for (const char* path : {"main/quit", "options/sfx", "options/difficulty", "controls/back", "detail/d4",
                             "video/display", "profiles/delete", "network/joinaddress"})
        EXPECT_NE(std::find(pressed.begin(), pressed.end(), path), pressed.end()) << path;
}

// The video page as a player met it: the size has the focus, a click on the display switch changes the switch,
// and Right then changed the size as well. Now the arrows go on from the switch.
TEST_F(DemoMenu, AClickOnTheVideoPagesDisplaySwitchLeavesTheArrowsToIt) {
    ASSERT_TRUE(menu->Init());
    Ok("set ::CFG_GFX_BITDEPTH 0"); // the fixture's device is a window
    Ok("ShowPage video");
    EXPECT_EQ(Focused(), "/sys/menumgr2/root/video/mode");
    const std::string size = Label("video/mode");
    Click("/sys/menumgr2/root/video/display");
    EXPECT_EQ(Label("video/display"), "Display: full screen");
    EXPECT_EQ(Focused(), "/sys/menumgr2/root/video/display");
    Key(Right);
    EXPECT_EQ(Label("video/mode"), size) << "the size the click left alone";
    Key(Up);
    EXPECT_EQ(Focused(), "/sys/menumgr2/root/video/mode");
}

// The video page lists the sizes as a player reads them, by width and then height: 1152 x 864 before 1280 x 720.
TEST_F(DemoMenu, TheVideoPageListsTheSizesByWidthThenHeight) {
    gfx->SetDisplayModes({{1280, 1024, 60, platform::gfx::Format::X8R8G8B8}},
                         {1280, 1024, 60, platform::gfx::Format::X8R8G8B8});
    ASSERT_TRUE(menu->Init());
    Ok("set ::CFG_GFX_BITDEPTH 0");
    Ok("ShowPage video");
    EXPECT_EQ(Ok("set ::videoModes"),
              "{640 480} {800 600} {1024 768} {1152 864} {1280 720} {1280 800} {1280 960} {1280 1024}");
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

// The detail page offers what the render device can do: anisotropic filtering, the setting's default, only on a
// device that has it; elsewhere (a software rasteriser) the page shows the bilinear filtering the device uses and
// offers nothing else, and the setting stays as the player left it.
TEST_F(DemoMenu, TheDetailPageOffersAnisotropicFilteringOnlyWhereTheDeviceHasIt) {
    const std::string filtering = "/sys/menumgr2/root/detail/d3";
    auto press = [&] {
        Ok(filtering + ".takefocus");
        input->PushKeyEvent(app::KeyEvent{13, 13, 0, 0});
        Frame();
        return Ok(filtering + ".getlabeltext");
    };
    ASSERT_EQ(Ok("set ::CFG_GFX_FILTERANISO"), "1");
    ASSERT_EQ(Ok("/sys/renderdev.hasanisofilt"), "0");
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage detail");
    EXPECT_EQ(Ok(filtering + ".getlabeltext"), "Filtering: bilinear");
    EXPECT_EQ(press(), "Filtering: bilinear");
    EXPECT_EQ(Ok("set ::CFG_GFX_FILTERANISO"), "1");

    platform::gfx::Caps caps;
    caps.maxAnisotropy = 16;
    caps.anisotropicFilter = true;
    gfx->SetCaps(caps);
    ASSERT_TRUE(device->Init(nullptr, 800, 600, 0)) << device->GetErrorText();
    ASSERT_EQ(Ok("/sys/renderdev.hasanisofilt"), "1");
    Ok("ShowPage options");
    Ok("ShowPage detail");
    EXPECT_EQ(Ok(filtering + ".getlabeltext"), "Filtering: anisotropic");
    EXPECT_EQ(press(), "Filtering: bilinear");
    EXPECT_EQ(Ok("set ::CFG_GFX_FILTERANISO"), "0");
    EXPECT_EQ(press(), "Filtering: anisotropic");
}

// The options page sets the mission's difficulty, easy, normal or hard, and the configuration keeps it.
TEST_F(DemoMenu, TheOptionsPageSetsTheDifficultyAndTheConfigurationKeepsIt) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage options");
    const std::string difficulty = "/sys/menumgr2/root/options/difficulty";
    EXPECT_EQ(Ok(difficulty + ".getlabeltext"), "Difficulty: normal");
    // Down from the volumes, the device, the controls and the video button.
    for (int i = 0; i < 5; ++i)
        Key(Down);
    EXPECT_EQ(Focused(), difficulty);
    for (const auto& [shown, value] : {std::pair{"hard", "1"}, {"easy", "-1"}, {"normal", "0"}, {"hard", "1"}}) {
        Key(Enter);
        EXPECT_EQ(Ok(difficulty + ".getlabeltext"), std::string("Difficulty: ") + shown);
        EXPECT_EQ(Ok("set ::CFG_GAM_DIFFICULTY"), value);
        EXPECT_EQ(config->GetInt(app::CFG_GAM_DIFFICULTY), std::stoi(value));
    }
    std::ifstream written("config.qsc");
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_NE(text.str().find("set CFG_GAM_DIFFICULTY 1\n"), std::string::npos) << text.str();
    // A value the configuration file holds outside the three shows as what it means.
    Ok("set ::CFG_GAM_DIFFICULTY -3");
    Ok("ShowPage main; ShowPage options");
    EXPECT_EQ(Ok(difficulty + ".getlabeltext"), "Difficulty: easy");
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

// Profiles: a name typed into the field shows there and makes the profile (the field is empty again); the list
// shows every profile by name and the one in use; Enter on an entry uses it; Delete asks first and deletes the
// entry chosen in the list; the profile used last is taken again when the game starts anew.
TEST_F(DemoMenu, ProfilesAreMadeChosenAndDeletedByNameAndTheLastOneComesBack) {
    testsupport::TempDir dir;
    // Scripts are read through the file manager while there is one.
    dir.Write("menu.qsc", scripts.files["menu.qsc"]);
    files::CFileManager files;
    files.SetWorkingDirectory(dir.Path());
    Ok("create cgamemgr /sys/gamemgr");
    ASSERT_TRUE(menu->Init());
    const std::string p = "/sys/menumgr2/root/profiles/";
    Ok("ShowPage profiles");
    EXPECT_EQ(Focused(), p + "name");
    EXPECT_EQ(Label("profiles/current"), "Profile in use: none");
    Type("Bob");
    EXPECT_EQ(Ok(p + "name.gettext"), "Bob") << "what is typed is in the field";
    Key(Enter);
    EXPECT_EQ(Ok(p + "name.gettext"), "") << "the field is empty for the next name";
    Type("Ace");
    Key(Enter);
    EXPECT_EQ(Label("profiles/current"), "Profile in use: Ace");
    EXPECT_EQ(Label("main/pilot"), "Pilot: Ace");
    EXPECT_EQ(Label("profiles/profile0"), "Bob");
    EXPECT_EQ(Label("profiles/profile1"), "Ace   (in use)");
    EXPECT_EQ(Ok(p + "profile2.isvisible"), "0");

    // Up from the field reaches the list's last entry; Enter there uses it.
    Key(Up);
    EXPECT_EQ(Focused(), p + "profile1");
    Key(Up);
    EXPECT_EQ(Focused(), p + "profile0");
    Key(Up);
    EXPECT_EQ(Focused(), p + "profile0") << "the list's top keeps the focus";
    Key(Enter);
    EXPECT_EQ(Label("profiles/current"), "Profile in use: Bob");
    EXPECT_EQ(game::GetGameManager()->Options().GetProfileName(), "Bob");

    // Delete asks about the entry chosen last; No keeps it, Yes deletes it.
    Key(Down);
    EXPECT_EQ(Focused(), p + "profile1");
    Ok(p + "delete.takefocus");
    Key(Enter);
    ASSERT_NE(menu->MessageBox(), nullptr);
    EXPECT_EQ(Ok("/sys/menumgr2/ask/text.getlabeltext"), "Delete the profile\n\"Ace\"?");
    EXPECT_EQ(Focused(), "/sys/menumgr2/ask/no");
    Key(Enter);
    EXPECT_EQ(menu->MessageBox(), nullptr);
    EXPECT_EQ(Label("profiles/profile1"), "Ace");
    Ok(p + "delete.takefocus");
    Key(Enter);
    Key(Left);
    EXPECT_EQ(Focused(), "/sys/menumgr2/ask/yes");
    Key(Enter);
    EXPECT_EQ(Label("profiles/profile0"), "Bob   (in use)");
    EXPECT_EQ(Ok(p + "profile1.isvisible"), "0");
    EXPECT_EQ(Label("profiles/current"), "Profile in use: Bob");

    // A new start takes the profile used last, not the newest one.
    Type("Cid");
    Key(Enter);
    EXPECT_EQ(Label("profiles/current"), "Profile in use: Cid");
    Key(Up);
    Key(Up);
    Key(Enter);
    EXPECT_EQ(Label("profiles/current"), "Profile in use: Bob");
    objects().ReleaseObject(objects().Lookup("/sys/menumgr2"));
    objects().ReleaseObject(objects().Lookup("/sys/gamemgr"));
    Ok("create cgamemgr /sys/gamemgr");
    Ok("create cmenumgr2 /sys/menumgr2");
    menu = ui::GetMenuMgr();
    ASSERT_TRUE(menu->Init());
    EXPECT_EQ(Label("profiles/current"), "Profile in use: Bob");
}

// A name typed for a new profile is refused when the list shows it already as the player reads it there (whatever
// the case of its letters, the blanks around it or between its words), and the page says which profile has it;
// the field keeps what was typed. A name that only looks alike in part is a new one, and no name at all makes
// nothing.
TEST_F(DemoMenu, ANewProfileTakesNoNameThatTheListShowsAlready) {
    testsupport::TempDir dir;
    dir.Write("menu.qsc", scripts.files["menu.qsc"]);
    files::CFileManager files;
    files.SetWorkingDirectory(dir.Path());
    Ok("create cgamemgr /sys/gamemgr");
    ASSERT_TRUE(menu->Init());
    Ok("/sys/menumgr2.newprofile Alpha 1; /sys/menumgr2.newprofile {Al pha} 2");
    const std::string p = "/sys/menumgr2/root/profiles/";
    Ok("ShowPage profiles");
    auto profiles = [&] {
        files.BuildSavegameList();
        return files.SavegameList().size();
    };

    const struct {
        std::string typed;
        std::string takenBy; // empty: the profile is made
    } cases[] = {
        {"Alpha", "Alpha"},    {"alpha", "Alpha"},   {"ALPHA", "Alpha"}, {"  Alpha ", "Alpha"},
        {"al  PHA", "Al pha"}, {"Al pha", "Al pha"}, {"Alphas", ""},     {"Alp ha", ""},
    };
    for (const auto& c : cases) {
        const size_t before = profiles();
        Ok(p + "name.cleartext");
        Type(c.typed);
        Key(Enter);
        if (c.takenBy.empty()) {
            EXPECT_EQ(profiles(), before + 1) << c.typed;
            EXPECT_EQ(Label("profiles/note"), "") << c.typed;
            EXPECT_EQ(Ok(p + "name.gettext"), "") << c.typed;
        } else {
            EXPECT_EQ(profiles(), before) << c.typed;
            EXPECT_EQ(Label("profiles/note"), "\"" + c.takenBy + "\" is taken: choose another name.") << c.typed;
            EXPECT_EQ(Ok(p + "name.gettext"), c.typed) << "the field keeps the name typed";
            EXPECT_EQ(Focused(), p + "name") << c.typed;
        }
    }

    // Typing on takes the note away; Enter with nothing typed asks for a name.
    Type("alpha");
    Key(Enter);
    ASSERT_NE(Label("profiles/note"), "");
    Type("x");
    EXPECT_EQ(Label("profiles/note"), "");
    Ok(p + "name.cleartext");
    const size_t before = profiles();
    Key(Enter);
    EXPECT_EQ(profiles(), before);
    EXPECT_EQ(Label("profiles/note"), "Type the new profile's name first.");
}

// Left and Right move a focused volume slider by 5, between 0 and 100; the volume goes to the configuration.
TEST_F(DemoMenu, LeftAndRightMoveAVolumeSliderAndTheConfigurationKeepsIt) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage options");
    const std::string sfx = "/sys/menumgr2/root/options/sfx";
    EXPECT_EQ(Focused(), sfx);
    EXPECT_EQ(Ok(sfx + ".getslidercurrentvalue"), "100");
    Key(Left);
    EXPECT_EQ(Focused(), sfx) << "the focus stays on the slider";
    EXPECT_EQ(Ok(sfx + ".getslidercurrentvalue"), "95");
    EXPECT_EQ(Ok(sfx + ".getlabeltext"), "95");
    EXPECT_EQ(Ok("set ::CFG_SND_SFXVOLUME"), "0.95");
    Key(Right);
    Key(Right);
    EXPECT_EQ(Ok(sfx + ".getslidercurrentvalue"), "100");
    for (int i = 0; i < 25; ++i)
        Key(Left);
    EXPECT_EQ(Ok(sfx + ".getslidercurrentvalue"), "0");
    EXPECT_EQ(Ok("set ::CFG_SND_SFXVOLUME"), "0.0");
    EXPECT_EQ(Ok("set ::CFG_SND_MUSICVOLUME"), "1.0");
}

// Keys are named as the system names them, and a key taken from another action goes to that action in exchange,
// which the page says.
TEST_F(DemoMenu, KeysHaveTheirSystemNamesAndARebindSwapsWithTheActionThatHadTheKey) {
    ASSERT_TRUE(menu->Init());
    EXPECT_EQ(Ok("InputName 75"), "Keypad 4");
    EXPECT_EQ(Ok("InputName 156"), "Keypad Enter");
    EXPECT_EQ(Ok("InputName 29"), "Left Ctrl");
    Ok("ShowPage controls");
    const std::string c = "/sys/menumgr2/root/controls/";
    EXPECT_EQ(Ok(c + "list/r8/k.getlabeltext"), "Keypad 4");
    Ok(c + "list/r0/k.takefocus");
    Key(Enter);
    backend->PressKey(31); // S, the brake's key
    Frame();
    backend->ReleaseKey(31);
    Frame();
    EXPECT_EQ(Ok("set ::CFG_IPT_THRUST1"), "31");
    EXPECT_EQ(Ok("set ::CFG_IPT_BRAKE1"), "17") << "the brake takes the thrust's old key";
    EXPECT_EQ(Ok(c + "list/r1/k.getlabeltext"), Ok("InputName 17"));
    EXPECT_NE(Ok(c + "note.getlabeltext").find("Brake's first input now has"), std::string::npos)
        << Ok(c + "note.getlabeltext");
}

// A key taken on the controls page leaves whichever input had it, of any action and in either column, with the new
// input's old one, and the note under the list says what moved, within the panel and above the Back button.
// Afterwards no input is bound twice. Rows: 0 Thrust, 1 Brake, 2 Strafe left, 8 Turn left (whose second input
// takes a stick), 7 Second weapon, 39 Chat message 10.
TEST_F(DemoMenu, ATakenKeyLeavesWhicheverInputHadItAndNothingIsBoundTwice) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage controls");
    const std::string c = "/sys/menumgr2/root/controls/";
    Ok("proc TestBind {row column code} {set s [ControlSelector $row $column]; $s.setattachedinput $code; "
       "SetSetting [$s.getaddstring] $code}");
    Ok("set ::defaults {}; foreach s [concat [RowSelectors 1] [RowSelectors 2]] {"
       "lappend ::defaults $s [$s.getattachedinput]}");
    constexpr int W = 17, S = 31, A = 30, X = 45, O = 24, KeypadEnter = 156, StickX = 4096;
    struct Binding {
        int row;
        char column;
        int code;
    };
    struct Row {
        const char* what;
        std::vector<Binding> before; // besides the defaults: W Thrust, S Brake, A Strafe left, Keypad 4 Turn left
        Binding pressed;             // the input bound, and the key pressed for it
        std::vector<Binding> after;
        const char* note; // {W}, {S}, {A}, {X}, {O} and {E} (Keypad Enter) stand for those keys' names
    };
    const Row rows[] = {
        {"the first input of one action, taken by the second of another",
         {{1, 'p', X}},
         {1, 'p', W},
         {{0, 'k', X}, {1, 'p', W}, {1, 'k', S}},
         "{W} moved from Thrust to Brake\nThrust's first input now has {X}"},
        {"the first input of one action, taken by an empty second of another",
         {},
         {1, 'p', W},
         {{0, 'k', 0}, {1, 'p', W}},
         "{W} moved from Thrust to Brake\nThrust's first input now has none"},
        {"the same column",
         {},
         {0, 'k', S},
         {{0, 'k', S}, {1, 'k', W}},
         "{S} moved from Brake to Thrust\nBrake's first input now has {W}"},
        {"the other input of the same action",
         {{0, 'p', X}},
         {0, 'p', W},
         {{0, 'k', X}, {0, 'p', W}},
         "{W} moved to Thrust's second input\nThrust's first input now has {X}"},
        {"a stick's axis goes nowhere a stick cannot be bound",
         {{8, 'p', StickX}},
         {8, 'p', W},
         {{0, 'k', 0}, {8, 'p', W}},
         "{W} moved from Thrust to Turn left\nThrust's first input now has none"},
        {"a key bound twice by hand leaves both inputs that had it",
         {{1, 'p', W}},
         {2, 'k', W},
         {{0, 'k', A}, {1, 'p', 0}, {2, 'k', W}},
         "{W} moved from Thrust to Strafe left\nThrust's first input now has {A}; Brake's second input now has none"},
        {"the longest names",
         {},
         {39, 'k', KeypadEnter},
         {{7, 'k', O}, {39, 'k', KeypadEnter}},
         "{E} moved from Second weapon to Chat message 10\nSecond weapon's first input now has {O}"},
    };
    const auto named = [&](std::string note) {
        for (const auto& [key, code] : {std::pair{'W', W}, {'S', S}, {'A', A}, {'X', X}, {'O', O}, {'E', KeypadEnter}})
            for (size_t at = 0; (at = note.find(std::string{'{', key, '}'}, at)) != std::string::npos;) {
                const std::string name = Ok("InputName " + std::to_string(code));
                note.replace(at, 3, name);
                at += name.size();
            }
        return note;
    };
    auto* note = dynamic_cast<ui::CMenuElement*>(objects().Lookup(c + "note"));
    ASSERT_NE(note, nullptr);
    const Box panel = BoxOf(c.substr(0, c.size() - 1)), back = BoxOf(c + "back"), list = BoxOf(c + "list");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Ok("foreach {s code} $::defaults {$s.setattachedinput $code; SetSetting [$s.getaddstring] $code}");
        for (const Binding& b : row.before)
            Ok("TestBind " + std::to_string(b.row) + " " + b.column + " " + std::to_string(b.code));
        const std::string selector = c + "list/r" + std::to_string(row.pressed.row) + "/" + row.pressed.column;
        Ok(selector + ".takefocus");
        Key(Enter);
        ASSERT_EQ(Ok(selector + ".getlabeltext"), "press...");
        backend->PressKey(row.pressed.code);
        Frame();
        backend->ReleaseKey(row.pressed.code);
        Frame();
        for (const Binding& b : row.after) {
            const std::string at = c + "list/r" + std::to_string(b.row) + "/" + b.column;
            EXPECT_EQ(Ok("set ::[" + at + ".getaddstring]"), std::to_string(b.code)) << at;
            EXPECT_EQ(Ok(at + ".getlabeltext"), Ok("InputName " + std::to_string(b.code))) << at;
        }
        EXPECT_EQ(Ok("set codes {}; foreach s [concat [RowSelectors 1] [RowSelectors 2]] {"
                     "set v [set ::[$s.getaddstring]]; if {$v > 0} {lappend codes $v}}; "
                     "expr {[llength $codes] - [llength [lsort -unique $codes]]}"),
                  "0")
            << "an input bound twice";
        EXPECT_EQ(note->labelText, named(row.note));
        // Centred on the label in both directions, every line of it.
        float w = 0, h = 0;
        ASSERT_NE(note->LabelFont(), nullptr);
        note->LabelFont()->MeasureText(note->labelText, w, h, false);
        const float x = note->position.x + note->labelPos.x, y = note->position.y + note->labelPos.y;
        EXPECT_GE(x - w / 2, 20) << "the note runs past the panel's left edge";
        EXPECT_LE(x + w / 2, panel.w - 20) << "the note runs past the panel's right edge";
        EXPECT_GE(y - h / 2, list.y + list.h) << "the note covers the list";
        EXPECT_LE(y + h / 2, back.y) << "the note covers the Back button";
    }
}

// A message box that comes up while an input of the controls page waits for its key keeps the keys pressed while it
// is up: the menu drawn behind it binds none of them, and the input still waits afterwards.
TEST_F(DemoMenu, ABoxOverAnInputThatWaitsForItsKeyKeepsTheKeys) {
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage controls");
    const std::string thrust = "/sys/menumgr2/root/controls/list/r0/k";
    Ok(thrust + ".takefocus");
    Key(Enter);
    ASSERT_EQ(Ok(thrust + ".getlabeltext"), "press...");
    backend->PressKey(37); // K, held while the box is up
    input->Update(0.02f);
    testsupport::FakeInputManager boxInput({0, 0, app::ActionEnter});
    {
        core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&boxInput));
        app::CMessageBox box;
        box.Setup(0, "TCP Error - unable to connect to server!", app::CMessageBox::DefaultCaption, 1);
        EXPECT_TRUE(box.Show("", "", 1));
    }
    EXPECT_EQ(boxInput.Steps(), 3u);
    backend->ReleaseKey(37);
    Frame();
    Frame();
    EXPECT_EQ(Ok("set ::CFG_IPT_THRUST1"), "17");
    EXPECT_EQ(Ok(thrust + ".getlabeltext"), "press...");
}

// The video page steps through the display's sizes, switches between full screen and a window, and applies the
// mode through the render device, keeping it in the configuration.
TEST_F(DemoMenu, TheVideoPageAppliesAModeOfTheDisplayAndKeepsIt) {
    ASSERT_TRUE(menu->Init());
    Ok("set ::CFG_GFX_BITDEPTH 0"); // the fixture's device is a window
    Ok("ShowPage video");
    const std::string v = "video/";
    EXPECT_EQ(Label(v + "mode"), "Size: 800 x 600");
    EXPECT_EQ(Label(v + "display"), "Display: window");
    Key(Right);
    EXPECT_EQ(Label(v + "mode"), "Size: 1024 x 768");
    Key(Down);
    Key(Enter);
    EXPECT_EQ(Label(v + "display"), "Display: full screen");
    Key(Down);
    Key(Enter);
    EXPECT_EQ(Ok("set ::CFG_GFX_RESX"), "1024");
    EXPECT_EQ(Ok("set ::CFG_GFX_RESY"), "768");
    EXPECT_EQ(Ok("set ::CFG_GFX_BITDEPTH"), "32");
    // The frame that ran the key presented and took the new mode.
    EXPECT_EQ(device->GetPresentParams().backBufferWidth, 1024u);
    EXPECT_EQ(device->GetPresentParams().backBufferHeight, 768u);
    EXPECT_FALSE(device->IsWindowed());
    EXPECT_EQ(Label(v + "now"), "In use: 1024 x 768, full screen");
}

// A display that lists only its desktop's mode (an X server without mode switching) still offers the smaller
// sizes: after full screen at the desktop's size the player can choose a smaller window again.
TEST_F(DemoMenu, TheVideoPageOffersTheSmallerSizesWhereTheDisplayListsOnlyItsDesktop) {
    gfx->SetDisplayModes({{1024, 768, 60, platform::gfx::Format::X8R8G8B8}},
                         {1024, 768, 60, platform::gfx::Format::X8R8G8B8});
    ASSERT_TRUE(device->Init(nullptr, 1024, 768, 32)) << device->GetErrorText();
    Ok("set ::CFG_GFX_RESX 1024; set ::CFG_GFX_RESY 768; set ::CFG_GFX_BITDEPTH 32");
    ASSERT_TRUE(menu->Init());
    Ok("ShowPage video");
    EXPECT_EQ(Label("video/mode"), "Size: 1024 x 768");
    EXPECT_EQ(Ok("set ::videoModes"), "{640 480} {800 600} {1024 768}");
    Key(Left);
    EXPECT_EQ(Label("video/mode"), "Size: 800 x 600");
    Key(Down);
    Key(Enter);
    EXPECT_EQ(Label("video/display"), "Display: window");
    Key(Down);
    Key(Enter);
    EXPECT_EQ(device->GetPresentParams().backBufferWidth, 800u);
    EXPECT_TRUE(device->IsWindowed());
    EXPECT_EQ(Ok("set ::CFG_GFX_BITDEPTH"), "0");
}

// The network page searches while it shows, lists the servers found (name, level, players, game type), joins the
// chosen one, joins an address typed in, and hosts the demo's level. The network manager is played by procedures
// that record what the page asked.
TEST_F(DemoMenu, TheNetworkPageSearchesListsJoinsAndHosts) {
    Ok("create cgamemgr /sys/gamemgr");
    game::CGameManager* gm = game::GetGameManager();
    ASSERT_TRUE(menu->Init());
    Ok("set ::GAMEMGR /sys/gamemgr; set ::NETMGR /fake/net; set ::asked {}; set ::found {}");
    Ok("proc /fake/net.searchservers {on} {lappend ::asked search$on}");
    Ok("proc /fake/net.getservers {} {return $::found}");
    Ok("proc /fake/net.setmultiplay {how a b} {lappend ::asked [list $how $a $b]}");
    Ok("ShowPage network");
    EXPECT_EQ(Ok("set ::asked"), "search1");
    EXPECT_EQ(Label("network/status"), "Searching the local network...");
    Ok(R"(set ::found "0\xff\[DM\] Demo valley\xff5.24\xffmatch\xff3ms \xff1\xff4\xff")");
    menu->serverListChanged = true;
    Frame();
    EXPECT_EQ(Label("network/status"), "1 game found");
    EXPECT_EQ(Label("network/server0"), "match");
    EXPECT_EQ(Ok("/sys/menumgr2/root/network/server0/level.getlabeltext"), "Demo valley");
    EXPECT_EQ(Ok("/sys/menumgr2/root/network/server0/players.getlabeltext"), "1/4");
    EXPECT_EQ(Ok("/sys/menumgr2/root/network/server0/type.getlabeltext"), "DM");
    Key(Up);
    EXPECT_EQ(Focused(), "/sys/menumgr2/root/network/server0");
    Key(Enter);
    EXPECT_EQ(Ok("lindex $::asked end"), "c 0 0") << "the first game of the list, with ship 0";
    EXPECT_TRUE(gm->LeaveMenuRequested());

    Ok("set ::asked {}");
    Ok("/sys/menumgr2/root/network/address.takefocus");
    Type("10.0.0.300");
    Key(Enter);
    EXPECT_EQ(Label("network/status"), "Type an address such as 192.168.1.20:34856.");
    Ok("/sys/menumgr2/root/network/address.cleartext");
    Type("127.0.0.1");
    Key(Enter);
    EXPECT_EQ(Label("network/status"), "Add the game's port to the address (address:port).");
    Type(":4000");
    Key(Enter);
    EXPECT_EQ(Ok("set ::asked"), "{i 2130706433 1024000}");
    Ok("/sys/menumgr2/root/network/address.cleartext");
    Type("192.168.1.20:34856");
    Key(Enter);
    EXPECT_EQ(Ok("lindex $::asked end"), "i -1062731500 8923136") << "addresses above 2^31 pass as signed";

    Ok("set ::asked {}");
    Ok("HostGame");
    EXPECT_EQ(Ok("set ::asked"), "search0 {s 0 0}");
    EXPECT_EQ(gm->startLevel, "demo.qrf");
    Ok("ShowPage network");
    Ok("ShowPage main");
    EXPECT_EQ(Ok("lindex $::asked end"), "search0") << "leaving the page stops the search";
}

// The Network page shows the pilot's name, by which every machine of a match names this game's pilot: the
// profile's while the setting names nobody ("player", its default), the profile's again when the player chooses or
// makes one, and what the player types there, which the configuration keeps. Without a name the page neither joins
// nor hosts, and says why.
TEST_F(DemoMenu, TheNetworkPageNamesThePilotAfterTheProfileAndKeepsWhatIsTyped) {
    testsupport::TempDir dir;
    dir.Write("menu.qsc", scripts.files["menu.qsc"]);
    files::CFileManager files;
    files.SetWorkingDirectory(dir.Path());
    testsupport::CurrentDirectory inDir(dir.Path());
    ASSERT_TRUE(inDir.Entered());
    Ok("create cgamemgr /sys/gamemgr");
    ASSERT_TRUE(menu->Init());
    Ok("set ::GAMEMGR /sys/gamemgr; set ::NETMGR /fake/net; set ::asked {}");
    Ok("proc /fake/net.searchservers {on} {}");
    Ok("proc /fake/net.getservers {} {return {}}");
    Ok("proc /fake/net.setmultiplay {how a b} {lappend ::asked $how}");
    const std::string pilot = "/sys/menumgr2/root/network/pilot";
    const auto written = [] {
        std::ifstream in("config.qsc");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    Ok("ShowPage network");
    EXPECT_EQ(Ok(pilot + ".gettext"), "player") << "no profile yet: the setting's default";
    Ok("ShowPage profiles; /sys/menumgr2/root/profiles/name.settext Bob; NewProfile");
    Ok("/sys/menumgr2/root/profiles/name.settext {Ace of Spades}; NewProfile");
    Ok("ShowPage network");
    EXPECT_EQ(Ok(pilot + ".gettext"), "Ace of Spades");
    EXPECT_EQ(Ok("set ::CFG_NET_PLAYERNAME"), "Ace of Spades");

    // Down from Refresh reaches the field; what is typed goes on from the name's end, and is the pilot's name, kept in
    // the configuration.
    Key(Down);
    EXPECT_EQ(Focused(), pilot);
    Type(" 2");
    EXPECT_EQ(Ok("set ::CFG_NET_PLAYERNAME"), "Ace of Spades 2");
    Ok(pilot + ".cleartext");
    Type("Red 5");
    EXPECT_EQ(Ok("set ::CFG_NET_PLAYERNAME"), "Red 5");
    EXPECT_NE(written().find("set CFG_NET_PLAYERNAME \"Red 5\"\n"), std::string::npos) << written();
    Ok("ShowPage main; ShowPage network");
    EXPECT_EQ(Ok(pilot + ".gettext"), "Red 5") << "a name typed stays the pilot's";

    // A profile chosen names its pilot again.
    Ok("ShowPage profiles; UseProfile 0");
    EXPECT_EQ(Ok("set ::CFG_NET_PLAYERNAME"), "Bob");
    Ok("ShowPage network");
    EXPECT_EQ(Ok(pilot + ".gettext"), "Bob");

    // Blanks name nobody: no join and no hosting until a name is typed.
    Ok(pilot + ".takefocus; " + pilot + ".cleartext");
    Type("  ");
    EXPECT_EQ(Ok("set ::CFG_NET_PLAYERNAME"), "");
    for (const char* join : {"HostGame", "JoinServer 0",
                             "/sys/menumgr2/root/network/address.settext 127.0.0.1:4000; "
                             "JoinAddress"}) {
        Ok("set ::asked {}; /sys/menumgr2/root/network/refresh.takefocus");
        Ok(std::string("set ::servers {{key 0 hall {Demo valley} 1/4 DM}}; ") + join);
        EXPECT_EQ(Ok("set ::asked"), "") << join;
        EXPECT_EQ(Label("network/status"), "Type your pilot name first.") << join;
        EXPECT_EQ(Focused(), pilot) << join;
    }
    Type("Bo");
    Ok("HostGame");
    EXPECT_EQ(Ok("set ::asked"), "s");
}

// The Network page's rows are the network manager's list of games found, row for entry: the list keeps one entry per
// server (its answers update the entry in place), in the order the servers first answered, and a server silent for
// 3 s leaves it. Two games of the same name and level are two rows, each with its own players, while other games come
// and go; Enter or a click joins the game of its row, by its place in the list ("setmultiplay c"). The focus stays on
// its row, and goes to the last row left when its row is gone. The status line says what the page is doing, and after
// a failed join (its box said why, and the search began anew with an empty list) which game was not joined, until the
// count of games found changes. A join is tried before the menu's next frame, and one that works leaves the menu: a
// next frame means it failed.
TEST_F(DemoMenu, TheNetworkPageShowsEachGameOfTheListInItsRowAndJoinsTheRowsGame) {
    Ok("create cgamemgr /sys/gamemgr");
    ASSERT_TRUE(menu->Init());
    Ok("set ::GAMEMGR /sys/gamemgr; set ::NETMGR /fake/net; set ::asked {}; set ::found {}");
    Ok("set ::CFG_NET_PLAYERNAME ace");
    Ok("proc /fake/net.searchservers {on} {}");
    Ok("proc /fake/net.getservers {} {return $::found}");
    Ok("proc /fake/net.setmultiplay {how a b} {lappend ::asked [list $how $a $b]}");
    struct Game {
        std::string name;
        int players;
    };
    // The network manager's list, and what it hands the page: per game its place, "[DM] level", version, name,
    // ping, players and most players.
    std::vector<Game> list;
    const auto find = [&](const std::vector<Game>& games) {
        list = games;
        std::string text;
        for (size_t i = 0; i < games.size(); ++i)
            text += std::to_string(i) + "\\xff\\[DM\\] Demo valley\\xff5.24\\xff" + games[i].name + "\\xff3ms\\xff" +
                    std::to_string(games[i].players) + "\\xff4\\xff";
        Ok("set ::found \"" + text + "\"");
        menu->serverListChanged = true;
        Frame();
    };
    const auto rows = [&] {
        std::vector<std::string> shown;
        for (int i = 0; i < 6; ++i)
            if (Ok("/sys/menumgr2/root/network/server" + std::to_string(i) + ".isvisible") == "1")
                shown.push_back(Label("network/server" + std::to_string(i)) + " " +
                                Label("network/server" + std::to_string(i) + "/players"));
        return shown;
    };
    // The game the page asked to join last: the list's entry at the place it gave.
    const auto joined = [&] {
        const std::string asked = Ok("lindex $::asked end");
        if (!asked.starts_with("c ") || !asked.ends_with(" 0"))
            return "asked " + asked;
        const size_t place = std::stoul(asked.substr(2));
        return place < list.size() ? list[place].name + " " + std::to_string(list[place].players) : "nothing";
    };
    const std::string row = "/sys/menumgr2/root/network/server";
    Ok("ShowPage network");
    find({{"hall", 1}, {"yard", 1}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"hall 1/4", "yard 1/4"}));
    Key(Up);
    ASSERT_EQ(Focused(), row + "1");
    // A second game called hall, of the same level, on another port of hall's machine: a row of its own, below.
    find({{"hall", 1}, {"yard", 1}, {"hall", 3}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"hall 1/4", "yard 1/4", "hall 3/4"}));
    EXPECT_EQ(Label("network/status"), "3 games found");
    find({{"hall", 2}, {"yard", 1}, {"hall", 3}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"hall 2/4", "yard 1/4", "hall 3/4"})) << "each hall its own players";
    // Yard stops answering and leaves the list: the second hall moves up, with its players.
    find({{"hall", 2}, {"hall", 3}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"hall 2/4", "hall 3/4"}));
    EXPECT_EQ(Label("network/status"), "2 games found");
    EXPECT_EQ(Focused(), row + "1") << "the focus stays on its row";
    Key(Enter);
    EXPECT_EQ(joined(), "hall 3") << "the game its row shows";
    EXPECT_EQ(Label("network/status"), "Joining hall...");
    // The failed join began the search anew: the list is empty, and fills again as the servers answer.
    Ok("set ::found {}");
    Frame();
    EXPECT_EQ(rows(), std::vector<std::string>{});
    EXPECT_EQ(Focused(), "/sys/menumgr2/root/network/refresh") << "its row is gone";
    EXPECT_EQ(Label("network/status"), "Could not join hall.");
    find({{"hall", 3}, {"hall", 2}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"hall 3/4", "hall 2/4"}));
    EXPECT_EQ(Label("network/status"), "Could not join hall.") << "the same count of games";
    Click(row + "1");
    EXPECT_EQ(joined(), "hall 2");
    Frame();
    EXPECT_EQ(Label("network/status"), "Could not join hall.");
    find({{"hall", 3}, {"hall", 2}, {"dock", 1}});
    EXPECT_EQ(Label("network/status"), "3 games found");
    Click(row + "2");
    EXPECT_EQ(joined(), "dock 1");
    Frame();
    // Dock leaves while its row has the focus: the focus goes to the last row left.
    find({{"hall", 3}, {"hall", 4}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"hall 3/4", "hall 4/4"}));
    EXPECT_EQ(Focused(), row + "1");
    Click(row + "0");
    EXPECT_EQ(joined(), "hall 3");
    Frame();

    // An address joined: the same.
    Ok("/sys/menumgr2/root/network/address.cleartext");
    Ok("/sys/menumgr2/root/network/address.takefocus");
    Type("127.0.0.1:4000");
    Key(Enter);
    EXPECT_EQ(Label("network/status"), "Joining 127.0.0.1:4000...");
    Frame();
    EXPECT_EQ(Label("network/status"), "Could not join 127.0.0.1:4000.");
}

// Games hosted on one machine all answer on the discovery port, each with its own game port, and the page lists
// every one of them. The list comes from a real search of three such games on the in-process network: the network
// manager hands it to the page as one run of fields, seven to a game, with nothing between the games.
TEST_F(DemoMenu, TheNetworkPageListsEveryGameHostedOnOneMachine) {
    platform::net::LoopbackBackend network;
    std::string error;
    std::vector<net::DiscoveryResponder> games(3);
    ASSERT_TRUE(games[0].Open(network, 0, error)) << error;
    for (size_t i = 1; i < games.size(); ++i)
        ASSERT_TRUE(games[i].Open(network, games[0].Port(), error)) << error;
    std::vector<net::ServerAnnouncement> announced;
    for (const char* name : {"hall", "yard", "dock"}) {
        net::ServerAnnouncement a;
        a.gameType = "DM";
        a.levelDescription = "Demo valley";
        a.serverName = name;
        a.slots = 3;
        a.clients = static_cast<uint8_t>(announced.size());
        a.gamePort = static_cast<uint16_t>(40000 + announced.size());
        announced.push_back(a);
    }
    net::ServerSearch search;
    ASSERT_TRUE(search.Start(network, {0x7FFFFFFF, games[0].Port()}, error)) << error;
    for (int step = 0; step < 60 && search.Servers().size() < games.size(); ++step) {
        search.Poll();
        for (size_t i = 0; i < games.size(); ++i)
            games[i].Poll(announced[i]);
        clock.Advance(10);
    }
    ASSERT_EQ(search.Servers().size(), games.size());
    // The list as a Tcl string: the separator byte written as its escape, the characters Tcl reads in quotes
    // escaped.
    std::string quoted;
    for (char c : search.ListText()) {
        if (static_cast<uint8_t>(c) == 0xFF)
            quoted += "\\xff";
        else if (std::string_view("[]$\\\"{}").find(c) != std::string_view::npos)
            quoted += std::string("\\") + c;
        else
            quoted += c;
    }

    ASSERT_TRUE(menu->Init());
    Ok("set ::NETMGR /fake/net");
    Ok("proc /fake/net.searchservers {on} {}");
    Ok("proc /fake/net.getservers {} {return $::found}");
    Ok("set ::found \"" + quoted + "\"");
    Ok("ShowPage network");
    menu->serverListChanged = true;
    Frame();
    EXPECT_EQ(Label("network/status"), "3 games found");
    const char* names[] = {"hall", "yard", "dock"};
    for (int i = 0; i < 3; ++i) {
        const std::string row = "network/server" + std::to_string(i);
        EXPECT_EQ(Label(row), names[i]);
        EXPECT_EQ(Label(row + "/level"), "Demo valley");
        EXPECT_EQ(Label(row + "/players"), std::to_string(i + 1) + "/4");
        EXPECT_EQ(Label(row + "/type"), "DM");
    }
}

// Left alone for 45 seconds, the menu plays the demo mission; whatever the player does starts the 45 seconds again,
// on any page and over a question: keys (the arrows, Tab, Escape, a character typed into a field, the arrows in a
// question box), a mouse button pressed on a button or beside one, the pointer moved. Something every 5 s for a
// minute never plays the mission, which comes 45 s after the last of it.
TEST_F(DemoMenu, TheMenuPlaysTheMissionFortyFiveSecondsAfterThePlayersLastInput) {
    ASSERT_TRUE(menu->Init());
    Ok("proc StartMission {} {lappend ::log mission}");
    // The pointer beside the buttons, away from every element but the root.
    backend->MoveMouse(-10000, -10000);
    backend->MoveMouse(40, 40);
    Frame();
    struct Input {
        const char* what;
        std::string setup;
        std::function<void(int)> act; // the nth time
    };
    const std::string name = "/sys/menumgr2/root/profiles/name";
    const Input inputs[] = {
        {"nothing", "ShowPage main", [](int) {}},
        {"the arrows", "ShowPage main", [&](int n) { Key(n % 2 == 0 ? Down : Up); }},
        {"Tab", "ShowPage main", [&](int) { Key(9); }},
        {"Escape", "ShowPage options", [&](int) { Key(Escape); }},
        {"a character typed", "ShowPage profiles; " + name + ".cleartext", [&](int) { Type("a"); }},
        {"the arrows in a question", "ShowPage main; Ask {Go on?} {}", [&](int n) { Key(n % 2 == 0 ? Left : Right); }},
        {"the left button beside the buttons", "ShowPage main",
         [&](int) {
             backend->SetMouseButton(0, true);
             Frame();
             backend->SetMouseButton(0, false);
         }},
        {"the right button", "ShowPage main",
         [&](int) {
             backend->SetMouseButton(1, true);
             Frame();
             backend->SetMouseButton(1, false);
         }},
        {"the pointer", "ShowPage main", [&](int n) { backend->MoveMouse(n % 2 == 0 ? 3 : -3, 2); }},
    };
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.what);
        Ok(in.setup + "; PlayerActive");
        Frame();
        ClearLog();
        for (int n = 0; n < 12; ++n) {
            in.act(n);
            Frame();
            Frame(4980);
        }
        if (std::string(in.what) == "nothing") {
            EXPECT_EQ(Events(), "mission");
            continue;
        }
        // The last input came at most 5 s before the minute ended.
        EXPECT_EQ(Events(), "");
        Frame(39000);
        EXPECT_EQ(Events(), "") << "45 s have not passed since the last input";
        Frame(6000);
        EXPECT_EQ(Events(), "mission");
        if (Ok("set ::asking") == "1")
            Ok("Answer 0");
    }
}

} // namespace
