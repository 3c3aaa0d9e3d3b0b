// The demo's built menu pack on OpenGL: its textures load from the pack and the main page is drawn over the
// background picture, as its golden image shows (the pointer over the focused start button); the profiles page with
// two profiles (and a taken name typed) and the network page with one server found, as their golden images show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "core/services.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "platform/input/nullinputbackend.h"
#include "render/glfixture.h"
#include "render/screenshotbitmap.h"
#include "support/fakeinputmanager.h"
#include "support/golden.h"
#include "support/tempdir.h"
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
        game::InstallGameClasses();
        GlRenderTest::SetUp();
    }
    // The built demo's menu pack in a folder of the test's own, so that profiles are written there; the menu on
    // the null input back end, started.
    ui::CMenuMgr2* StartMenu() {
        std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "data");
        std::filesystem::copy_file(std::filesystem::path(VARNO_DEMO_DIR) / "data/menu.qrf",
                                   std::filesystem::path(dir.Path()) / "data/menu.qrf");
        EXPECT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, 800, 600, 0)) << device->GetErrorText();
        Ok("create cfilemgr /sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        Ok("create cgamemgr /sys/gamemgr");
        Ok("create cinputmgr /sys/inputmgr");
        auto input = std::make_unique<platform::input::NullInputBackend>();
        backend = input.get();
        EXPECT_TRUE(media::GetInputMgr()->InitWith(std::move(input)));
        Ok("create cmenumgr2 /sys/menumgr2");
        ui::CMenuMgr2* menu = ui::GetMenuMgr();
        EXPECT_TRUE(menu->Init());
        return menu;
    }
    // The screen as opaque ARGB words.
    std::vector<uint32_t> Screen() {
        render::CQBitmap bitmap;
        EXPECT_TRUE(device->GetScreenshot(bitmap)) << device->GetErrorText();
        std::vector<uint32_t> argb(bitmap.Pixels(), bitmap.Pixels() + bitmap.Width() * bitmap.Height());
        for (uint32_t& pixel : argb)
            pixel |= 0xFF000000u;
        return argb;
    }
    // The share of the rectangle's pixels that are light (every channel at least 0xC0): text on a dark ground.
    static double LightShare(const std::vector<uint32_t>& argb, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        size_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                const uint32_t p = argb[y * 800u + x];
                n += ((p >> 16) & 0xFFu) >= 0xC0u && ((p >> 8) & 0xFFu) >= 0xC0u && (p & 0xFFu) >= 0xC0u ? 1 : 0;
            }
        return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
    }

    testsupport::TempDir dir;
    platform::input::NullInputBackend* backend = nullptr;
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

// The profiles page with two profiles, the second in use: the list by name, the one in use marked and named; a
// name typed that is taken already stays in the field, and the page says so under it.
TEST_F(DemoMenuGl, TheProfilesPageListsTwoProfilesByName) {
    ui::CMenuMgr2* menu = StartMenu();
    ASSERT_NE(menu, nullptr);
    Ok("/sys/menumgr2.newprofile Bob 1");
    Ok("/sys/menumgr2.newprofile Ace 2");
    Ok("RefreshProfiles");
    Ok("ShowPage profiles");
    EXPECT_EQ(Ok("/sys/menumgr2/root/profiles/profile1.getlabeltext"), "Ace   (in use)");
    Ok("/sys/menumgr2/root/profiles/name.settext ace; NewProfile");
    EXPECT_EQ(Ok("/sys/menumgr2/root/profiles/note.getlabeltext"), "\"Ace\" is taken: choose another name.");
    menu->TickFrame();
    menu->TickFrame();
    EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, "demo_profiles_page", Screen(), 800, 600), "");
}

// The network page with one server found: readable text (dark on the light panel) in every column of its row.
TEST_F(DemoMenuGl, TheNetworkPageShowsTheServerFoundReadably) {
    ui::CMenuMgr2* menu = StartMenu();
    ASSERT_NE(menu, nullptr);
    // The network manager is played by procedures: one server, as the search lists it.
    Ok("set ::NETMGR /fake/net");
    Ok("proc /fake/net.searchservers {on} {}");
    Ok(R"(proc /fake/net.getservers {} {return "0\xff\[DM\] Demo valley\xff5.24\xffmatch\xff3ms \xff1\xff4\xff"})");
    Ok("ShowPage network");
    menu->serverListChanged = true;
    menu->TickFrame();
    menu->TickFrame();
    ASSERT_EQ(Ok("/sys/menumgr2/root/network/server0.getlabeltext"), "match");
    const std::vector<uint32_t> screen = Screen();
    // Each column of the server's row holds light text on its dark ground, not a light box.
    for (const auto& [x0, x1] : {std::pair{185u, 340u}, {350u, 480u}, {485u, 550u}, {560u, 600u}}) {
        const double share = LightShare(screen, x0, 170, x1, 190);
        EXPECT_GT(share, 0.02) << x0;
        EXPECT_LT(share, 0.5) << x0;
    }
    EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, "demo_network_page", screen, 800, 600), "");

    // Nothing is chosen yet, and the lone row does not look chosen: once the player has chosen it (the focus was
    // on it last) its ground, between the level and the players, is drawn otherwise.
    auto ground = [](const std::vector<uint32_t>& argb) {
        double sum = 0;
        for (uint32_t y = 174; y < 186; ++y)
            for (uint32_t x = 452; x < 478; ++x) {
                const uint32_t p = argb[y * 800u + x];
                sum += ((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu);
            }
        return sum / (12.0 * 26.0 * 3.0);
    };
    ASSERT_EQ(Ok("set ::selected(server)"), "-1");
    const double unchosen = ground(screen);
    Ok("/sys/menumgr2/root/network/server0.takefocus");
    Ok("/sys/menumgr2/root/network/refresh.takefocus");
    ASSERT_EQ(Ok("set ::selected(server)"), "0");
    menu->TickFrame();
    menu->TickFrame();
    const double chosen = ground(Screen());
    EXPECT_GT(std::abs(chosen - unchosen), 20.0) << "unchosen " << unchosen << ", chosen " << chosen;
}

// While a message box is up over the menu one arrow shows, the box's, where the mouse points: the menu's own arrow
// does not stay frozen where the mouse was when the box came, and the box's arrow leaves nothing behind where the
// mouse was a frame before.
TEST_F(DemoMenuGl, WhileABoxIsUpOneArrowShowsWhereTheMousePoints) {
    ui::CMenuMgr2* menu = StartMenu();
    ASSERT_NE(menu, nullptr);
    struct Spot {
        int x, y;
    };
    // Spots of the background clear of the pages and the box: the menu's arrow when the box comes, the mouse in the
    // box's first frame and in its second, and the mouse for the picture without any arrow on those spots.
    const Spot menuArrow{100, 500}, first{100, 100}, second{700, 100}, away{700, 500};
    auto pointAt = [&](Spot p) {
        backend->PlacePointer(p.x, p.y, 800, 600);
        for (int frame = 0; frame < 2; ++frame) {
            media::GetInputMgr()->Update(0.02f);
            menu->TickFrame();
        }
    };
    // Whether an arrow (the menu's, centred on the spot, or the box's, its tip on it) changed the picture there.
    auto arrowAt = [](const std::vector<uint32_t>& screen, const std::vector<uint32_t>& without, Spot p) {
        int changed = 0;
        for (int y = p.y - 14; y < p.y + 20; ++y)
            for (int x = p.x - 14; x < p.x + 20; ++x)
                changed += screen[static_cast<size_t>(y) * 800u + static_cast<size_t>(x)] !=
                           without[static_cast<size_t>(y) * 800u + static_cast<size_t>(x)];
        return changed > 20;
    };
    pointAt(away);
    const std::vector<uint32_t> without = Screen();
    pointAt(menuArrow);
    ASSERT_TRUE(arrowAt(Screen(), without, menuArrow)) << "the menu draws no arrow";

    testsupport::FakeInputManager input({0, 0, app::ActionEnter});
    input.pointer = {first.x, first.y};
    std::vector<std::vector<uint32_t>> frames;
    input.onStep = [&](size_t) {
        frames.push_back(Screen());
        input.pointer = {second.x, second.y};
    };
    {
        core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
        app::CMessageBox box;
        box.Setup(0, "TCP Error - unable to connect to server!", app::CMessageBox::DefaultCaption, 1);
        EXPECT_TRUE(box.Show("", "", 1));
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(arrowAt(frames[0], without, menuArrow)) << "the menu's arrow stands frozen beside the box's";
    EXPECT_TRUE(arrowAt(frames[0], without, first)) << "no arrow where the mouse points";
    EXPECT_FALSE(arrowAt(frames[1], without, first)) << "the box's arrow stays where the mouse was";
    EXPECT_TRUE(arrowAt(frames[1], without, second)) << "no arrow where the mouse points";
    EXPECT_FALSE(arrowAt(frames[1], without, menuArrow));
}

// The stars of the background are small round points of light on an even sky: in the sky above the panels, every
// pixel that differs from its row's sky lies close to the peak of a star. A star of one texel magnified to the
// screen, or a star kept in a compressed 4 x 4 block of texels, shows as a square patch around its peak.
TEST_F(DemoMenuGl, TheBackgroundsStarsAreRoundPointsOfLightOnAnEvenSky) {
    ui::CMenuMgr2* menu = StartMenu();
    ASSERT_NE(menu, nullptr);
    // The pointer out of the way, in the bottom right corner.
    menu->DispatchMouse(ui::CMenuMgr2::MouseEvent::Move, {790, 590});
    menu->TickFrame();
    menu->TickFrame();
    const std::vector<uint32_t> screen = Screen();
    auto light = [&](uint32_t x, uint32_t y) {
        const uint32_t p = screen[y * 800u + x];
        return static_cast<int>(((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu));
    };
    // The sky above the panels, without the title.
    constexpr uint32_t Top = 0, Bottom = 95;
    auto skyPixel = [](uint32_t x, uint32_t y) { return !(y >= 55 && y < 100 && x >= 330 && x < 470); };
    std::vector<int> sky(Bottom);
    for (uint32_t y = Top; y < Bottom; ++y) {
        std::vector<int> row;
        for (uint32_t x = 0; x < 800; ++x)
            if (skyPixel(x, y))
                row.push_back(light(x, y));
        std::nth_element(row.begin(), row.begin() + static_cast<long>(row.size() / 2), row.end());
        sky[y] = row[row.size() / 2];
    }
    struct Peak {
        int x, y;
    };
    std::vector<Peak> peaks;
    // Stars just below the band light it too.
    for (uint32_t y = Top + 1; y < Bottom + 12; ++y)
        for (uint32_t x = 1; x + 1 < 800; ++x) {
            const int l = light(x, y);
            if (l < sky[std::min(y, Bottom - 1)] + 36)
                continue;
            bool highest = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    highest = highest && light(x + dx, y + dy) <= l;
            if (highest)
                peaks.push_back({static_cast<int>(x), static_cast<int>(y)});
        }
    EXPECT_GE(peaks.size(), 5u) << "stars in the sky";
    int apart = 0;
    std::string where;
    for (uint32_t y = Top; y < Bottom; ++y)
        for (uint32_t x = 0; x < 800; ++x) {
            if (!skyPixel(x, y) || std::abs(light(x, y) - sky[y]) <= 12)
                continue;
            bool nearStar = false;
            for (const Peak& p : peaks)
                nearStar = nearStar || std::hypot(p.x - static_cast<int>(x), p.y - static_cast<int>(y)) <= 9.0;
            if (!nearStar) {
                if (apart++ < 12)
                    where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    EXPECT_EQ(apart, 0) << "sky pixels lit away from any star, as at" << where;
}

} // namespace
