// The demo level as the build packs it, in flight on OpenGL: the cockpit its hud.qsc makes draws the radar disc
// and the crosshair over the scene, where the radar's projection and the view put them; a message box stands over
// the level's picture with one arrow.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actors/classes.h"
#include "ai/classes.h"
#include "app/console.h"
#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "core/services.h"
#include "game/gamemanager.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "math/matrix.h"
#include "media/classes.h"
#include "net/classes.h"
#include "net/spawn.h"
#include "platform/os/clock.h"
#include "render/glscenefixture.h"
#include "render/levelrenderer.h"
#include "render/messageboxview.h"
#include "render/textwindow.h"
#include "sim/objcontainer.h"
#include "sim/simclasses.h"
#include "support/fakeclock.h"
#include "support/fakeinputmanager.h"
#include "support/tclclock.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"

namespace {

constexpr uint32_t W = 640, H = 480;

class DemoHudGl : public testsupport::GlSceneTest {
protected:
    void SetUp() override {
        media::InstallMediaClasses();
        sim::InstallSimClasses();
        ui::InstallUiClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        game::InstallGameClasses();
        GlSceneTest::SetUp();
        ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, W, H, 0)) << device->GetErrorText();
        width = W;
    }

    // The radar disc: its centre where the radar projection puts the middle of the unit square, changed
    // against the frame `hidden` drawn with the display switched off.
    void ExpectRadarDisc(ui::CCockpit2& cockpit, const std::vector<uint8_t>& withHud) {
        Ok("/gfx/scene/cockpit.showhud 0");
        hidden = Frame();
        Ok("/gfx/scene/cockpit.showhud 1");
        math::Vec4 clip;
        math::Vec4Transform(clip, math::Vec4{0, 0, 0, 1}, cockpit.radarProjection);
        const auto x = static_cast<uint32_t>((clip.x / clip.w * 0.5f + 0.5f) * W);
        const auto y = static_cast<uint32_t>((0.5f - clip.y / clip.w * 0.5f) * H);
        ASSERT_LT(x, W / 3);
        ASSERT_GT(y, H / 2);
        int changed = 0;
        for (uint32_t dy = 0; dy < 20; ++dy)
            for (uint32_t dx = 0; dx < 20; ++dx)
                changed += Rgb(withHud, x - 10 + dx, y - 10 + dy) != Rgb(hidden, x - 10 + dx, y - 10 + dy);
        EXPECT_GT(changed, 300);
    }

    std::vector<uint8_t> shown, hidden;
};

// The demo's camera chases the player's ship in the smart view: the display's layers are drawn over the scene,
// the cockpit's frame is not. Its radar disc shows where the radar's projection puts it.
TEST_F(DemoHudGl, TheDemoInFlightShowsRadarAndCrosshair) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    EXPECT_GT(cockpit->hudTexture, 0);
    EXPECT_GT(cockpit->mapTexture, 0);
    EXPECT_EQ(Ok("/gfx/scene/viewer_000.getlink"), "/gfx/scene/player");
    Frame();
    const std::vector<uint8_t> chased = Frame();
    EXPECT_EQ(cockpit->mode, ui::CockpitHudOnly);
    ExpectRadarDisc(*cockpit, chased);

    // From the cockpit (the hooked view) the whole cockpit shows: its frame meshes through its own camera "cv",
    // made in the first frame of that mode and looked through from the next, and the crosshair where the view
    // looks.
    Ok("/gfx/scene/viewer_000.setviewmode hooked");
    // The camera glides from the chase position into the cockpit over its transition time.
    for (int i = 0; i < 40; ++i)
        game::GetLevelWorld()->UpdateCamera(objects().Lookup("/gfx/scene/viewer_000"), 0.1f);
    EXPECT_EQ(Ok("/gfx/scene/viewer_000.getviewmode"), "hooked");
    Frame();
    shown = Frame();
    EXPECT_EQ(cockpit->mode, ui::CockpitFull);
    EXPECT_NE(objects().Lookup("/gfx/scene/cockpit/cv"), nullptr);
    EXPECT_EQ(cockpit->visitContext.meshes.size(), 3u); // the frame: dashboard and two pillars
    testsupport::WritePng("demo_hud.png", testsupport::Crop(shown, W, 0, 0, W, H), W, H);
    Ok("/gfx/scene/cockpit.showhud 0");
    hidden = Frame();

    // The crosshair looks where the view looks: drawn around the middle of the screen (grey while nothing is
    // aimed at), which the frame without the display does not show.
    int crosshair = 0;
    for (uint32_t y = H / 2 - 24; y < H / 2 + 24; ++y)
        for (uint32_t x = W / 2 - 24; x < W / 2 + 24; ++x)
            crosshair += Rgb(shown, x, y) != Rgb(hidden, x, y);
    EXPECT_GT(crosshair, 60);
    ExpectRadarDisc(*cockpit, shown);
}

// The display tells targets apart as the cockpit can: what is to be shot down (the two raiders and the turret)
// is marked in view, the tower it stands on is not; on the radar the raiders show as big contacts in one colour and
// the turret as a small one in another. The ship's aim and lock take the same targets.
TEST_F(DemoHudGl, TheRaidersAndTheTurretAreMarkedEachInTheirOwnWay) {
    // The level as a mission has it: with object pools (the turret fires from them) and a level manager (the
    // raiders fly only in a mission).
    Ok("create cheapmgr /sys/heapmgr; set HEAPMGR /sys/heapmgr");
    Ok("create clevelmgr /sys/levelmgr");
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    auto holds = [&](uint32_t handle, const std::string& path) {
        auto* container = dynamic_cast<sim::CObjContainer*>(objects().GetObjectByHandle(handle));
        if (container == nullptr)
            return false;
        for (int32_t i = 0; i < container->Count(); ++i)
            if (container->GetObjectAt(i) == objects().Lookup(path))
                return true;
        return false;
    };
    for (const char* target : {"/gfx/scene/enemy_1", "/gfx/scene/enemy_2", "/gfx/scene/turret"})
        EXPECT_TRUE(holds(cockpit->markerContainer, target)) << target << " is not marked";
    EXPECT_FALSE(holds(cockpit->markerContainer, "/gfx/scene/tower")) << "the tower is marked as a target";
    // The radar entry that shows an object, or none.
    auto radar = [&](const std::string& path) -> const ui::RadarContainer* {
        const ui::RadarContainer* found = nullptr;
        for (const ui::RadarContainer& entry : cockpit->radarContainers)
            if (holds(entry.container, path)) {
                EXPECT_EQ(found, nullptr) << path << " shows twice on the radar";
                found = &entry;
            }
        return found;
    };
    const ui::RadarContainer* raider = radar("/gfx/scene/enemy_1");
    const ui::RadarContainer* turret = radar("/gfx/scene/turret");
    ASSERT_NE(raider, nullptr);
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(radar("/gfx/scene/enemy_2"), raider);
    EXPECT_EQ(raider->kind, 1u) << "big";
    EXPECT_EQ(turret->kind, 0u) << "small";
    EXPECT_NE(raider->colour & 0xFFFFFFu, turret->colour & 0xFFFFFFu);
    EXPECT_EQ(radar("/gfx/scene/tower"), nullptr);

    // The ship's aim and lock look for the same targets, not for the patrolling hull that no shot brings down.
    const uint32_t aimed = objects().Lookup("/ctrl/player_targets")->GetHandle();
    for (const char* target : {"/gfx/scene/enemy_1", "/gfx/scene/enemy_2", "/gfx/scene/turret"})
        EXPECT_TRUE(holds(aimed, target)) << target << " cannot be aimed at";
    EXPECT_FALSE(holds(aimed, "/gfx/scene/hull")) << "the scenery hull draws the aim";
}

// A box over the level (a script's error, a state machine's, one asked for from the console) shows one arrow, the
// box's, where the mouse points: none stays where the mouse was a frame before, and around the box the level's
// picture stays as it was, the open console's band with it.
TEST_F(DemoHudGl, OverTheLevelABoxShowsOneArrowWhereTheMousePoints) {
    ASSERT_TRUE(LoadDemoLevel(DEMO_LEVEL_DIR)) << DEMO_LEVEL_DIR;
    Ok("create cconsole /sys/console");
    app::CConsole* console = app::GetConsole();
    ASSERT_NE(console, nullptr);
    console->Init();
    ASSERT_TRUE(console->Show());
    console->Execute("expr {6 * 7}");
    const std::vector<uint8_t> level = Frame();

    struct Spot {
        int x, y;
    };
    const Spot first{100, 360}, second{540, 360};
    testsupport::FakeInputManager input({0, 0, app::ActionEnter});
    input.pointer = {first.x, first.y};
    std::vector<std::vector<uint8_t>> frames;
    input.onStep = [&](size_t) {
        frames.push_back(Read());
        input.pointer = {second.x, second.y};
    };
    render::MessageBoxLayout layout;
    {
        core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
        app::CMessageBox box;
        box.Setup(0, "ERROR: fsm: raider state: attack contains bad transition", app::CMessageBox::DefaultCaption, 1);
        layout = device->MessageBoxView().Layout(box);
        EXPECT_TRUE(box.Show("", "", 1));
    }
    ASSERT_EQ(frames.size(), 3u);
    // Around the box (and its frame), the pixels that differ from the level's picture: under the arrow whose tip is
    // on the spot, and anywhere else.
    auto differences = [&](const std::vector<uint8_t>& frame, Spot arrow, int& underArrow, int& elsewhere) {
        underArrow = elsewhere = 0;
        for (int y = 0; y < static_cast<int>(H); ++y)
            for (int x = 0; x < static_cast<int>(W); ++x) {
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                if (fx >= layout.box.x0 - 3 && fx <= layout.box.x1 + 3 && fy >= layout.box.y0 - 3 &&
                    fy <= layout.box.y1 + 3)
                    continue;
                const auto px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
                if (Rgb(frame, px, py) == Rgb(level, px, py))
                    continue;
                if (x >= arrow.x - 4 && x <= arrow.x + 18 && y >= arrow.y - 5 && y <= arrow.y + 22)
                    ++underArrow;
                else
                    ++elsewhere;
            }
    };
    for (size_t i = 0; i < 2; ++i) {
        int underArrow = 0, elsewhere = 0;
        differences(frames[i], i == 0 ? first : second, underArrow, elsewhere);
        EXPECT_GT(underArrow, 20) << "frame " << i << ": no arrow where the mouse points";
        EXPECT_EQ(elsewhere, 0) << "frame " << i << ": the level's picture changed around the box";
    }
}

class DemoMatchGl : public DemoHudGl {
protected:
    void SetUp() override {
        net::InstallNetClasses();
        DemoHudGl::SetUp();
    }
    // The demo level as a deathmatch hosted here, and this machine's own ship in it; null, the failure said, when the
    // level does not load.
    world::CObj* HostMatch() {
        Ok("create cheapmgr /sys/heapmgr; create cnetmgr /sys/netmgr");
        Ok("set HEAPMGR /sys/heapmgr; set NETMGR /sys/netmgr; set RNDDEV /sys/renderdev; set GAMETYPE DM");
        Ok("/sys/netmgr.setmultiplay s 0 0");
        if (!LoadDemoLevel(DEMO_LEVEL_DIR)) {
            ADD_FAILURE() << DEMO_LEVEL_DIR;
            return nullptr;
        }
        return net::SpawnOwnPlayer(0);
    }
    bool Contains(const char* container, const world::CObj& object) {
        auto* c = dynamic_cast<sim::CObjContainer*>(objects().Lookup(container));
        return c != nullptr && c->IndexOfId(object.GetHandle()) != sim::CObjContainer::NotFound;
    }
};

// The demo as a network match on the host: the display is its own ship's, whose status panel shows the ship's
// health; the match's state (the frags of the machine's own ship, of the frag limit, and the time left) shows at the
// top; there are no mission goals and no ship that is not a player's; another player's ship is on the radar and a
// target to aim at.
TEST_F(DemoMatchGl, TheMatchShowsTheOwnShipsHealthAndTheMatchsStateNotTheMissionsGoals) {
    world::CObj* own = HostMatch();
    ASSERT_NE(own, nullptr);
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    math::Vec3 linked;
    math::Quat rotation;
    ASSERT_TRUE(cockpit->GetLinkFrame(linked, rotation));
    EXPECT_EQ(linked.x, own->GetPosition().x);
    EXPECT_EQ(linked.z, own->GetPosition().z);
    EXPECT_TRUE(cockpit->goals.empty());
    EXPECT_EQ(objects().Lookup("/gfx/scene/hull"), nullptr) << "a ship that is not a player's";
    auto* state = dynamic_cast<render::CTabWindow*>(objects().Lookup("/gfx/ui/mp_state"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Cell(0, 0).text, "Frags 0 of 10");
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 15:00");

    world::CObj* other = net::SpawnClientPlayer(0, 0);
    ASSERT_NE(other, nullptr);
    other->FireEvent("mpinit_other");
    EXPECT_TRUE(Contains("/cnt/hud_marked", *other));
    EXPECT_TRUE(Contains("/cnt/hud_raider", *other));
    EXPECT_TRUE(Contains("/ctrl/player_targets", *other));
    EXPECT_FALSE(Contains("/cnt/hud_marked", *own));

    // The status panel in the bottom right corner, which the frame without the display does not show.
    Frame();
    shown = Frame();
    EXPECT_EQ(cockpit->mode, ui::CockpitHudOnly);
    EXPECT_TRUE(cockpit->controllerActive);
    Ok("/gfx/scene/cockpit.showhud 0");
    hidden = Frame();
    int panel = 0;
    for (uint32_t y = H - 150; y < H - 30; ++y)
        for (uint32_t x = W - 195; x < W - 45; ++x)
            panel += Rgb(shown, x, y) != Rgb(hidden, x, y);
    EXPECT_GT(panel, 2000);
}

// The match's time left counts down on each machine's own clock from what the host last told it, not in the level's
// time, which the cap on a frame's time holds back: at 5 frames a second (each frame 100 ms of level time) the display
// reads half the limit after half of it, on a client and on the host, and 0:00 as the host ends the match, at its time
// limit from the first join. The host tells every machine the time left as each player joins and every second, so a
// player who joins late, or hears it late, counts down with the others.
TEST_F(DemoMatchGl, TheTimeLeftFollowsTheHostsClockWhateverTheFrameRate) {
    testsupport::FakeClock clock(platform::NowMs());
    testsupport::TestTclClock tclClock; // Tcl's "clock milliseconds", on which each machine counts down
    Ok("set CFG_NET_TIMELIMIT 30");
    world::CObj* own = HostMatch();
    ASSERT_NE(own, nullptr);
    auto* state = dynamic_cast<render::CTabWindow*>(objects().Lookup("/gfx/ui/mp_state"));
    ASSERT_NE(state, nullptr);
    // Frames of 200 ms until that much time has passed, or the match is over.
    const auto frames = [&](uint64_t ms) {
        for (uint64_t t = 0; t < ms && Ok("set ::mp_over") == "0"; t += 200) {
            clock.Advance(200);
            tclClock.Advance(200);
            objects().UpdateTimers(0.1f);
        }
    };
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 0:30") << "the host's whole limit, before anybody joined";

    // A client, told by the host that 30 s are left, and a second later, after a frame that took long, that 28 s are.
    Ok("/sys/netmgr.setmultiplay c 0 0");
    Ok("mp_rules 10 30000");
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 0:30");
    frames(1000);
    Ok("mp_rules 10 28000");
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 0:28");
    frames(14000);
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 0:14");
    frames(14000);
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 0:00");

    // The host: its clock runs from the first player who joins. What it tells the machines of the match (its own
    // Tcl, run here too) is noted.
    Ok("/sys/netmgr.setmultiplay s 0 0; set ::mp_end {}");
    Ok("rename mp_rules mp_rules_told; proc mp_rules {fraglimit left} {set ::told $left; mp_rules_told $fraglimit "
       "$left}");
    world::CObj* other = net::SpawnClientPlayer(0, 0);
    ASSERT_NE(other, nullptr);
    other->FireEvent("mpinit_other");
    EXPECT_EQ(Ok("set ::told"), "30000");
    frames(1000);
    EXPECT_EQ(Ok("set ::told"), "29000") << "told again a second later";
    frames(14000);
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 0:15");
    Ok("set ::told {}");
    world::CObj* late = net::SpawnClientPlayer(1, 1);
    ASSERT_NE(late, nullptr);
    late->FireEvent("mpinit_other");
    EXPECT_EQ(Ok("set ::told"), "15000") << "the time left, told as a player joins late";
    frames(14800);
    EXPECT_EQ(Ok("set ::mp_over"), "0") << "the match ended before its time";
    frames(400);
    ASSERT_EQ(Ok("set ::mp_over"), "1") << "the match did not end on time";
    auto* table = dynamic_cast<render::CTabWindow*>(objects().Lookup("/gfx/ui/mp_scores"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Cell(0, 0).text, "Match over: the time is up");
    EXPECT_EQ(state->Cell(0, 1).text, "Time left 0:00");
}

// The radar of a match shows where another player's ship is. A match is fought a few hundred units apart: a ship 200
// units to the right of this one stands well right of the radar's centre (at the mission's range it stood five texels
// from it, where both players took it for a ship at the centre), and one 3000 units ahead stands on the rim, up.
TEST_F(DemoMatchGl, TheRadarOfAMatchShowsAnotherPlayersShipWhereItIs) {
    world::CObj* own = HostMatch();
    ASSERT_NE(own, nullptr);
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    world::CObj* other = net::SpawnClientPlayer(0, 0);
    ASSERT_NE(other, nullptr);
    other->FireEvent("mpinit_other");
    math::Vec3 right, ahead;
    math::QuatAxisX(own->GetRotation(), right);
    math::QuatAxisZ(own->GetRotation(), ahead);
    platform::gfx::Surface* surface = cockpit->radarTarget->GetTexture()->GetSurfaceLevel(0);
    ASSERT_NE(surface, nullptr);
    const struct {
        const char* where;
        float right, ahead;
        float x, y; // where on the radar, in its usable radius from the centre (right and up)
    } rows[] = {
        {"beside this ship", 200, 0, 200.0f / 600.0f, 0},
        {"far ahead", 0, 3000, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        const math::Vec3 at = own->GetPosition();
        other->SetPosition(math::Vec3{at.x + right.x * row.right + ahead.x * row.ahead, at.y,
                                      at.z + right.z * row.right + ahead.z * row.ahead});
        Frame();
        const std::vector<uint8_t> radar = Read(surface);
        const uint32_t side = width;
        width = W;
        // The contact: the texels of its colour (the raiders' red), by their middle.
        double sumX = 0, sumY = 0;
        int count = 0;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint8_t* t = &radar[(y * side + x) * 4];
                if (t[2] > 0xE0 && t[1] < 0x60 && t[0] < 0x60) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
            }
        ASSERT_GT(count, 0) << "no contact on the radar";
        const double usable = side / 2.0 - 5;
        EXPECT_NEAR((sumX / count - side / 2.0) / usable, row.x, 0.08);
        EXPECT_NEAR((side / 2.0 - sumY / count) / usable, row.y, 0.08);
    }
}

// At the match's end every machine shows the score table in the middle of the screen for a few seconds, the
// controls taken. Nothing of the display that aims stands over it: not the crosshair, nor the bracket of another
// player's ship ahead, both of which stood there a frame before. Where the table is, the frame is the one drawn
// with no cockpit at all.
TEST_F(DemoMatchGl, NoAimingMarkStandsOverTheScoreTableAtTheMatchsEnd) {
    world::CObj* own = HostMatch();
    ASSERT_NE(own, nullptr);
    world::CObj* other = net::SpawnClientPlayer(0, 0);
    ASSERT_NE(other, nullptr);
    other->FireEvent("mpinit_other");
    // The other player's ship ahead of this one's nose, a little above it.
    math::Vec3 ahead;
    math::QuatAxisZ(own->GetRotation(), ahead);
    const math::Vec3 at = own->GetPosition();
    other->SetPosition(math::Vec3{at.x + ahead.x * 200, at.y + ahead.y * 200 + 12, at.z + ahead.z * 200});

    // Frames as the level draws them, with its windows over the cockpit.
    render::CLevelRenderer windows;
    auto frame = [&] {
        return FrameWith(6000.0f, 7680.0f, [&](render::CRenderDevice& d, render::FrameVisitContext& c) {
            render::DrawFramePasses(d, c, game::PassSwitches{});
            render::DrawFrameCockpit(d, c, 0.0f);
            windows.DrawWindows(objects().Lookup("/gfx/ui"), 0.0f);
        });
    };
    frame();
    const std::vector<uint8_t> playing = frame();
    Ok("mp_end time {{0 1 0} {1 0 1}}");
    auto* table = dynamic_cast<render::CTabWindow*>(objects().Lookup("/gfx/ui/mp_scores"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Cell(0, 0).text, "Match over: the time is up");
    frame();
    const std::vector<uint8_t> over = frame();
    Ok("delete /gfx/scene/cockpit");
    const std::vector<uint8_t> noCockpit = frame();
    Ok("/gfx/ui/mp_scores.show 0");
    const std::vector<uint8_t> neither = frame();
    testsupport::WritePng("demo_match_over.png", testsupport::Crop(over, W, 0, 0, W, H), W, H);

    // Inside the table's rectangle: the marks a frame before it showed, and none with it.
    int marks = 0, overTable = 0;
    for (int32_t y = table->y; y < table->y + table->height; ++y)
        for (int32_t x = table->x; x < table->x + table->width; ++x) {
            const auto px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
            marks += Rgb(playing, px, py) != Rgb(neither, px, py);
            overTable += Rgb(over, px, py) != Rgb(noCockpit, px, py);
        }
    EXPECT_GT(marks, 100) << "the crosshair and the bracket were not where the table comes";
    EXPECT_EQ(overTable, 0) << "pixels of the display over the score table";
}

} // namespace
