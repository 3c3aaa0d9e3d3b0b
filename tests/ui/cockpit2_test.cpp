// The cockpit on the null graphics device: its commands and their failures, the display's clocks driven by ship
// readings (weapon groups, health, missiles, signals, goals, the map key), the radar's placement and the checks
// on indices that come from scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "effects/classes.h"
#include "files/filemgr.h"
#include "render/drawpasses.h"
#include "render/renderfixture.h"
#include "sim/simclasses.h"
#include "support/qlmwriter.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"
#include "ui/services.h"
#include "water/classes.h"
#include "world/viewer.h"
#include "world/worldclasses.h"

namespace {

// Tests reach the cockpit two ways: as a script would, through Ok and Err with command text, or
// directly, by handing Advance a ShipReadings and looking at the fields it leaves. Events fired on
// either way append to the Tcl list ::log, which Events() reads and empties.
class Cockpit : public testsupport::RenderDeviceTest {
protected:
    // The create commands come last because they need both the installed classes and the device
    // and scene of the base set-up. The colour table is attached before a cockpit exists.
    void SetUp() override {
        files::InstallFilesClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        sim::InstallSimClasses();
        ui::InstallUiClasses();
        // The HUD colours outlive every cockpit: each test colours a table of its own.
        coloursAttached.emplace(ui::hudColorsSlot, &colours);
        RenderDeviceTest::SetUp();
        Create(640, 480);
        Ok("create cscene /gfx/scene; create cobj /gfx/scene/ship; create ccockpit2 /gfx/scene/cockpit");
        Ok("/gfx/scene/cockpit.setlink /gfx/scene/ship; set ::log {}");
        // The cast gives null for a missing path as well as for an object of another class, and
        // the fatal check then keeps the test body from running on a null pointer.
        cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
        ASSERT_NE(cockpit, nullptr);
        // Each handler appends its own event's name, so the log shows the order and number of the
        // events: a map opened and closed reads "mapon mapoff".
        for (const char* event : {"modechange", "missile", "mapon", "mapoff", "lowhealthon", "lowhealth",
                                  "lowhealthoff", "signalobj", "signalobj2", "primgoal", "scndgoal", "icon"})
            Ok(std::string("/gfx/scene/cockpit.onevent ") + event + " {lappend ::log " + event + "}");
    }
    // The reverse of SetUp: the base tears its world down while the colour table is still
    // attached, and the table is detached after that.
    void TearDown() override {
        RenderDeviceTest::TearDown();
        coloursAttached.reset();
    }

    // Reading empties the log, so a check covers just what fired since the previous call. A test
    // that skips a call finds the earlier events in its next one.
    std::string Events() {
        const std::string text = Ok("set ::log");
        Ok("set ::log {}");
        return text;
    }

    // Readings of an active controller at the origin looking along +z.
    static ui::ShipReadings Ship() {
        // The fields not set here keep their defaults, so a test adds just the readings it is
        // about, such as health or groups.
        ui::ShipReadings r;
        r.linked = true;
        r.hasController = true;
        r.active = true;
        return r;
    }

    // Not owned: the object tree holds the cockpit, and the pointer dangles once a script deletes
    // /gfx/scene/cockpit.
    ui::CCockpit2* cockpit = nullptr;
    ui::HudColors colours;
    // Optional so that the attachment can start in SetUp and end at a chosen point in TearDown.
    // Declared after the table, it would also be destroyed before it.
    std::optional<core::ServiceAttachment<ui::HudColors>> coloursAttached;
};

TEST_F(Cockpit, CommandsFailWithTheirTexts) {
    struct Case {
        const char* script;
        const char* error;
    };
    // The error is given without the "TCLScript: " that the loop puts in front, and the whole text
    // is compared, punctuation included. A radius of 0 is refused like a negative one, and a plain
    // object is refused as a container just as a missing path is.
    const Case cases[] = {
        {"/gfx/scene/cockpit.setmode inside", "Error: Mode not defined!"},
        {"/gfx/scene/cockpit.seticon star", "cockpit.seticon - wrong parameter!."},
        {"/gfx/scene/cockpit.sethudcolor glow 1", "cockpit.sethudcolor - command execution error."},
        {"/gfx/scene/cockpit.setradarradius 0", "Radius must strictly positive!"},
        {"/gfx/scene/cockpit.setradarradius -5", "Radius must strictly positive!"},
        {"/gfx/scene/cockpit.addradarcntr /gfx/scene/ship 1", "object is not a cobjcontainer!"},
        {"/gfx/scene/cockpit.delradarcntr /nothing", "object is not a cobjcontainer!"},
        {"/gfx/scene/cockpit.setmarkercntr /nothing", "cockpit.setmarkercntr - obj not found!."},
        {"/gfx/scene/cockpit.setmissilecntr /gfx/scene/ship", "cockpit.setmissilecntr - obj isn't a cobjcontainer!."},
        {"/gfx/scene/cockpit.addmapicon a 0 0 16 16 0 0 add", "cockpit.addmapicon - illegal blendtype!."},
        {"/gfx/scene/cockpit.showmapicon nope 1", "cockpit.showmapicon - mapicon not found!."},
        {"/gfx/scene/cockpit.flashmapicon nope 1", "cockpit.flashmapicon - mapicon not found!."},
        {"/gfx/scene/cockpit.setmapiconcolor nope 1", "cockpit.setmapiconcolor - mapicon not found!."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Err(c.script), std::string("TCLScript: ") + c.error) << c.script;
    // This succeeds only if the refused addmapicon in the table, which also named its icon "a",
    // left no icon behind. The icon made here is then the duplicate for the next check.
    Ok("/gfx/scene/cockpit.addmapicon a 0 0 16 16 0 0 alphablend");
    EXPECT_EQ(Err("/gfx/scene/cockpit.addmapicon a 0 0 16 16 0 0 none"),
              "TCLScript: cockpit.addmapicon - mapicon allready exists!.");
    // Icon "a" exists by now, so the error is about the missing link target and not about the
    // icon.
    EXPECT_EQ(Err("/gfx/scene/cockpit.linkmapicon a /nothing"),
              "TCLScript: cockpit.linkmapicon - link for mapicon not found!.");
    // Older words succeed and change nothing; failed texture loads still succeed and leave index 0.
    for (const char* script : {"setcomcaption x 1", "setweapontex x", "setgoaltex x", "settex x", "settexture x",
                               "sethudcolors 1 2", "setradarcolors 1 2", "sethudtex missing", "setmaptex missing",
                               "setmaptexture missing", "setmapicontex missing"})
        Ok(std::string("/gfx/scene/cockpit.") + script);
    EXPECT_EQ(cockpit->hudTexture, 0);
    EXPECT_EQ(cockpit->mapTexture, 0);
    EXPECT_EQ(Ok("/gfx/scene/cockpit.getmode"), "none");
    Ok("/gfx/scene/cockpit.setmode hudonly");
    EXPECT_EQ(Ok("/gfx/scene/cockpit.getmode"), "hudonly");
    // The log was not read before this point, so the single entry also shows that the refused
    // setmode and the other commands above fired nothing.
    EXPECT_EQ(Events(), "modechange");
}

TEST_F(Cockpit, ScriptValuesAreStoredAsTheDisplayReadsThem) {
    // A count of -1 is stored as 3, while 2 is stored as given.
    Ok("/gfx/scene/cockpit.sethudboostcount -1");
    EXPECT_EQ(cockpit->boostCount, 3);
    Ok("/gfx/scene/cockpit.sethudboostcount 2");
    EXPECT_EQ(cockpit->boostCount, 2);
    // The goal waits in pending until its delay has run out in Advance. The script gives
    // milliseconds and the field holds seconds plus a thousandth: 1500 becomes 1.5 + 0.001 =
    // 1.501.
    Ok("/gfx/scene/cockpit.setprimgoal 2 1500");
    EXPECT_EQ(cockpit->primaryGoal.pending, 2);
    EXPECT_FLOAT_EQ(cockpit->primaryGoal.delay, 1.501f);
    // The timer starts at 3 even for group 9, as the command takes the index without an error.
    Ok("/gfx/scene/cockpit.flashhudwpngroup 9");
    EXPECT_FLOAT_EQ(cockpit->flashTimer, 3.0f);
    Ok("/gfx/scene/cockpit.addmapicon b 16 0 16 16 10 20 coloradd");
    // A new icon starts hidden and needs showmapicon before it counts as shown. Its blend word is
    // stored as a number, 1 for coloradd.
    EXPECT_FALSE(cockpit->FindMapIcon("b")->shown);
    EXPECT_EQ(cockpit->FindMapIcon("b")->blend, 1u);
    Ok("/gfx/scene/cockpit.showmapicon b true; /gfx/scene/cockpit.linkmapicon b /gfx/scene/ship");
    EXPECT_TRUE(cockpit->FindMapIcon("b")->shown);
    // The icon keeps the handle of the linked object rather than its path or a pointer.
    EXPECT_EQ(cockpit->FindMapIcon("b")->link, objects().Lookup("/gfx/scene/ship")->GetHandle());
}

TEST_F(Cockpit, HudColoursAreSharedByEveryCockpit) {
    Ok("create ccockpit2 /gfx/scene/cockpit2");
    // The change is made through the second cockpit and read through a static function, which
    // reaches the table the fixture attached and not a copy inside either cockpit.
    Ok("/gfx/scene/cockpit2.sethudcolor fill 0x11223344");
    EXPECT_EQ(ui::CCockpit2::Colors().value[ui::HudColors::Fill], 0x11223344u);
    EXPECT_EQ(ui::HudColors::Find("Fill"), -1); // names compare exactly
}

TEST_F(Cockpit, RadarContainersKeepOneEntryEachAndRefuseUnknownKinds) {
    Ok("create cobjcontainer /cnt/enemies");
    Ok("/gfx/scene/cockpit.addradarcntr /cnt/enemies 0xFF00FF00");
    // Adding a container that is already listed overwrites its entry: the colour changes from
    // green to red and the kind becomes 1 for "big", with the size still 1.
    Ok("/gfx/scene/cockpit.addradarcntr2 /cnt/enemies 0xFFFF0000 big");
    ASSERT_EQ(cockpit->radarContainers.size(), 1u);
    EXPECT_EQ(cockpit->radarContainers[0].colour, 0xFFFF0000u);
    EXPECT_EQ(cockpit->radarContainers[0].kind, 1u);
    Ok("create cobjcontainer /cnt/other");
    // An unknown kind raises no script error, so the unchanged size is the one sign that the
    // container was refused.
    Ok("/gfx/scene/cockpit.addradarcntr2 /cnt/other 1 huge");
    EXPECT_EQ(cockpit->radarContainers.size(), 1u);
    Ok("/gfx/scene/cockpit.delradarcntr /cnt/enemies");
    EXPECT_TRUE(cockpit->radarContainers.empty());

    Ok("/gfx/scene/cockpit.setmarkercntr /cnt/enemies; /gfx/scene/cockpit.setmissilecntr /cnt/other");
    // Taking the missile container away sets its handle to 0 and must leave the marker container,
    // set just before, as it was.
    Ok("/gfx/scene/cockpit.setmissilecntr {}");
    EXPECT_EQ(cockpit->missileContainer, 0u);
    EXPECT_NE(cockpit->markerContainer, 0u);
}

TEST_F(Cockpit, AmmunitionShowsPercentagesCountsAndNoDivisionByAZeroMaximum) {
    struct Case {
        // The group's index, its ammunition and maximum, and the number the display should then
        // show.
        int group, ammo, max, shown;
        float level;
    };
    // Groups 0 and 7 show a percentage, cut to a whole number: 1 of 3 gives 33. Groups 2 and 3
    // show the count, held at 999: 1500 shows 999, though its level stays 1500 / 2000 = 0.75. A
    // maximum of 0 gives level 1, with 0 shown for a percentage and the plain count, 7, for group
    // 3.
    const Case cases[] = {
        {0, 30, 60, 50, 0.5f}, {7, 1, 3, 33, 1.0f / 3},     {0, 5, 0, 0, 1.0f},
        {7, 0, 0, 0, 1.0f},    {2, 1500, 2000, 999, 0.75f}, {3, 7, 0, 7, 1.0f},
    };
    for (const Case& c : cases) {
        ui::ShipReadings r = Ship();
        r.hasGroups = true;
        r.currentGroup = c.group;
        // The first value makes the group available and the last pair holds the charges of its two
        // slots, of which the second, 0.5, is checked below.
        r.groups[static_cast<size_t>(c.group)] = ui::WeaponGroupReading{true, c.ammo, c.max, {0.25f, 0.5f}};
        cockpit->Advance(0.02f, &r);
        EXPECT_EQ(cockpit->ammoDisplay, c.shown) << c.group << " " << c.ammo << "/" << c.max;
        EXPECT_FLOAT_EQ(cockpit->groupLevel[c.group], c.level);
        EXPECT_TRUE(cockpit->groupAvailable[c.group]);
        EXPECT_FLOAT_EQ(cockpit->slotCharge[1], 0.5f);
    }
    // Without groups the crosshair group stands, however large a script made it; drawing stays in bounds.
    Ok("/gfx/scene/cockpit.setcrosshair 12; /gfx/scene/cockpit.flashhudwpngroup -3");
    ui::ShipReadings r = Ship();
    cockpit->Advance(0.02f, &r);
    EXPECT_EQ(cockpit->currentGroup, 12);
    // These fields are written after the last Advance, so the draw meets the values as they stand
    // here, together with group 12 from above.
    cockpit->mode = ui::CockpitHudOnly;
    cockpit->wingStep = 40;
    cockpit->ammoDisplay = -5;
    Ok("create cviewer /gfx/scene/viewer_000");
    EXPECT_TRUE(cockpit->DrawWith(dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"))));
}

TEST_F(Cockpit, HealthSmoothsAndLowHealthSwitchesAtFifteenPercent) {
    ui::ShipReadings r = Ship();
    r.healthMax = 100;
    r.health = 15;
    r.healthActive = true;
    // The target is 15 / 100 = 0.15, just 0.01 away. A step of 0.1 s may move 0.07, so one Advance
    // lands on it, and a value of exactly 0.15 already counts as low.
    cockpit->shownHealth = 0.16f;
    cockpit->Advance(0.1f, &r);
    EXPECT_FLOAT_EQ(cockpit->shownHealth, 0.15f); // moves by at most 0.07 and stops on the target
    EXPECT_TRUE(cockpit->lowHealthOn);
    EXPECT_EQ(Events(), "lowhealthon");
    // The target is now -0.1. The shown value goes 0.15, 0.08, 0.01, -0.06, -0.1, so ten steps are
    // more than enough. Below zero the low-health state ends, and its end is the one event logged.
    r.health = -10;
    for (int i = 0; i < 10; ++i)
        cockpit->Advance(0.1f, &r);
    EXPECT_LT(cockpit->shownHealth, 0.0f);
    EXPECT_FALSE(cockpit->lowHealthOn);
    EXPECT_EQ(Events(), "lowhealthoff");
    // No maximum: full health.
    r.healthMax = 0;
    // The value jumps from -0.1 to 1 in a single step, so a missing maximum bypasses the
    // smoothing, which would have allowed just 0.07.
    cockpit->Advance(0.1f, &r);
    EXPECT_FLOAT_EQ(cockpit->shownHealth, 1.0f);
}

TEST_F(Cockpit, MissileWarningsComeSoonerAsTheMissileCloses) {
    Ok("create cobjcontainer /cnt/missiles; create cobj /gfx/scene/missile; /cnt/missiles.addobj /gfx/scene/missile");
    Ok("/gfx/scene/cockpit.setmissilecntr /cnt/missiles");
    struct Case {
        float distance, interval;
        bool warned;
    };
    // A missile 4000 units away sets the next warning 2 seconds off, one at 100 units 0.3, and one
    // at 9000 is too far to warn at all and leaves the interval at 0.
    for (const Case& c : {Case{4000, 2.0f, true}, Case{100, 0.3f, true}, Case{9000, 0.0f, false}}) {
        Ok("/gfx/scene/missile.setpos 0 0 " + std::to_string(c.distance));
        // An interval of 0 makes a warning due at once, and the Advance of 0 seconds lets no time
        // run off the new interval before it is checked.
        cockpit->missileInterval = 0;
        ui::ShipReadings r = Ship();
        cockpit->Advance(0.0f, &r);
        EXPECT_NEAR(cockpit->missileInterval, c.interval, 1e-4f) << c.distance;
        EXPECT_EQ(Events(), c.warned ? "missile" : "") << c.distance;
    }
}

TEST_F(Cockpit, SignalsGoalsIconAndMapKeyFireTheirEvents) {
    // With a last argument of 0 the event fires inside the command itself. The colour is stored
    // with its alpha forced to full: 0x00FF0000 becomes 0xFFFF0000.
    Ok("/gfx/scene/cockpit.setsignalobj /gfx/scene/ship 0x00FF0000 0");
    EXPECT_EQ(Events(), "signalobj");
    EXPECT_EQ(cockpit->signals[0].colour, 0xFFFF0000u);
    // A last argument of 1 holds the event back: nothing has fired when the command returns, and
    // the next Advance of 0.02 fires it.
    Ok("/gfx/scene/cockpit.setsignalobj2 /gfx/scene/ship 0 1");
    EXPECT_EQ(Events(), "");
    ui::ShipReadings r = Ship();
    cockpit->Advance(0.02f, &r);
    EXPECT_EQ(Events(), "signalobj2");
    // An unknown path is no error here. It clears the signal to handle 0 and fires no event, since
    // the next reading of the log holds "primgoal" alone.
    Ok("/gfx/scene/cockpit.setsignalobj /nothing 0 0");
    EXPECT_EQ(cockpit->signals[0].object, 0u);

    // A goal index beyond the list fires and runs a 5-second timer; -1 fires nothing.
    Ok("/gfx/scene/cockpit.addgoal {Reach the tower}; /gfx/scene/cockpit.setprimgoal 4 0");
    Ok("/gfx/scene/cockpit.setscndgoal -1 0");
    cockpit->Advance(0.02f, &r);
    EXPECT_EQ(Events(), "primgoal");
    EXPECT_FLOAT_EQ(cockpit->primaryGoal.timer, 5.0f);

    // Setting the icon it already has fires nothing, so two commands leave one event. Going back
    // to none fires nothing either.
    Ok("/gfx/scene/cockpit.seticon boost; /gfx/scene/cockpit.seticon boost");
    EXPECT_EQ(Events(), "icon");
    EXPECT_EQ(Ok("/gfx/scene/cockpit.geticon"), "boost");
    Ok("/gfx/scene/cockpit.seticon none");
    EXPECT_EQ(Events(), "");

    // The map key does nothing while the game is paused.
    r.mapButton = 1;
    cockpit->Advance(0.0f, &r);
    EXPECT_FALSE(cockpit->mapShown);
    // The button has been held since the paused step and is still read as a fresh press here, so
    // the map opens on the first step with time in it. Letting the button go closes it again.
    cockpit->Advance(0.02f, &r);
    EXPECT_TRUE(cockpit->mapShown);
    r.mapButton = 0;
    cockpit->Advance(0.02f, &r);
    EXPECT_EQ(Events(), "mapon mapoff");
}

// The cockpit's own camera "cv" is made at the first draw in whatever mode, and follows the main camera from the
// next frame on, so it is ready when the view turns to the cockpit.
TEST_F(Cockpit, TheCockpitsCameraIsMadeAndFollowsInEveryMode) {
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* camera = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    for (const ui::CockpitMode mode : {ui::CockpitNone, ui::CockpitHudOnly, ui::CockpitFull}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Deleting the camera left by the previous mode makes each mode prove that its own first
        // draw creates one.
        Ok("if {[exists /gfx/scene/cockpit/cv]} {delete /gfx/scene/cockpit/cv}");
        cockpit->mode = mode;
        EXPECT_TRUE(cockpit->DrawWith(camera));
        // Looked up anew for each mode, since the object from the previous pass has been deleted.
        auto* cv = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/cockpit/cv"));
        ASSERT_NE(cv, nullptr);
        EXPECT_NE(cv->viewMode, world::ViewHooked) << "its set-up starts with the next frame";
        // The lens changes between the two draws, so the 0.9 found in "cv" can only have come from
        // following the main camera.
        camera->fovX = camera->fovY = 0.9f;
        EXPECT_TRUE(cockpit->DrawWith(camera));
        EXPECT_EQ(cv->viewMode, world::ViewHooked);
        EXPECT_FLOAT_EQ(cv->fovX, 0.9f) << "the main camera's lens";
        // The default lens goes back in place so that the next mode starts from the same state.
        camera->fovX = camera->fovY = world::ViewerProjection::DefaultFov;
    }
}

TEST_F(Cockpit, VisitChoosesTheModeFromTheCamera) {
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* camera = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    render::FrameVisitContext context;
    context.viewer = camera;
    struct Case {
        int32_t viewMode;
        ui::CockpitMode mode;
    };
    for (const Case& c : {Case{world::ViewHooked, ui::CockpitFull}, Case{world::ViewSmart, ui::CockpitHudOnly},
                          Case{world::ViewWatch, ui::CockpitHudOnly}, Case{world::ViewExternal, ui::CockpitNone}}) {
        camera->viewMode = c.viewMode;
        // Cleared for each case, so the last check shows that this visit entered the cockpit in
        // the context. It does so even when the mode chosen is none.
        context.cockpit = nullptr;
        cockpit->Visit(context, true);
        EXPECT_EQ(cockpit->mode, c.mode) << c.viewMode;
        EXPECT_EQ(context.cockpit, cockpit);
    }
    // The camera is still in ViewExternal from the last case, which gave no cockpit at all. With
    // showalways the same camera gives the full one.
    Ok("/gfx/scene/cockpit.showalways 1");
    cockpit->Visit(context, true);
    EXPECT_EQ(cockpit->mode, ui::CockpitFull);
}

// A cockpit may delete itself from any of its events: the frame's cockpit pass and the scene visit go on without
// it. The mode the visit chooses fires its event in the cockpit's update, since no script runs while the visit
// walks the tree. Under ASan a step that touched the deleted cockpit shows as a use after free.
TEST_F(Cockpit, ACockpitThatDeletesItselfInItsOwnEventIsLeftAlone) {
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* camera = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    ASSERT_NE(camera, nullptr);
    // A hooked camera makes the visit choose the full mode, which differs from a new cockpit's
    // none and so makes a modechange event due.
    camera->viewMode = world::ViewHooked;
    auto* scene = dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene"));
    Ok("create cobjcontainer /cnt/missiles; create cobj /gfx/scene/missile; /cnt/missiles.addobj /gfx/scene/missile");
    Ok("/gfx/scene/missile.setpos 0 0 100");
    for (const char* event : {"modechange", "lowhealthon", "mapon", "missile"}) {
        SCOPED_TRACE(event);
        // The first pass deletes the fixture's cockpit, so the member pointer must not be used in
        // this test. In later passes the handler has already deleted it, which is why the command
        // stands in a catch.
        Ok("catch {delete /gfx/scene/cockpit}; create ccockpit2 /gfx/scene/cockpit");
        Ok("/gfx/scene/cockpit.setlink /gfx/scene/ship; /gfx/scene/cockpit.setmissilecntr /cnt/missiles");
        // The name is logged before the delete, and the new cockpit has no other handler, so the
        // log can hold just this one event.
        Ok(std::string("/gfx/scene/cockpit.onevent ") + event + " {lappend ::log " + event +
           "; delete /gfx/scene/cockpit}");
        auto* own = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
        ASSERT_NE(own, nullptr);
        render::FrameVisitContext context;
        context.viewer = camera;
        if (std::string(event) == "modechange") {
            // The visit enters the cockpit and its mode in the context, and the pass below then
            // runs the update that fires the event. Once the cockpit is gone, the pass must clear
            // the context's pointer to it.
            scene->Visit(context, true);
            EXPECT_EQ(Events(), "") << "the visit runs no script";
            ASSERT_EQ(context.cockpit, own);
            render::DrawCockpit(*device, context, 0.1f);
            EXPECT_EQ(context.cockpit, nullptr);
        } else {
            // One set of readings serves the three other events: 10 of 100 health, already shown
            // as 0.1, is low, the map button is down, and a missile 100 units away is due a
            // warning.
            ui::ShipReadings r = Ship();
            r.healthMax = 100;
            r.health = 10;
            r.healthActive = true;
            r.mapButton = 1;
            own->missileInterval = 0;
            own->shownHealth = 0.1f;
            // The handler deletes the cockpit within this call, so "own" must not be touched
            // afterwards.
            own->Advance(0.02f, &r);
        }
        EXPECT_EQ(Events(), event);
        EXPECT_EQ(objects().Lookup("/gfx/scene/cockpit"), nullptr);
        // A fresh context holds no pointer from the frame before, and this visit has to manage
        // with the cockpit gone from the scene.
        render::FrameVisitContext again;
        again.viewer = camera;
        scene->Visit(again, true);
    }
}

TEST_F(Cockpit, TheCockpitPassRunsItsUpdateBeforeItsDraw) {
    render::FrameVisitContext context;
    render::DrawCockpit(*device, context, 0.1f); // no cockpit: nothing
    context.cockpit = cockpit;
    // Starting from 0, a lock time of 0.1 after one pass shows that the pass ran the update, with
    // the frame time it was given.
    cockpit->lockTime = 0;
    render::DrawCockpit(*device, context, 0.1f);
    EXPECT_FLOAT_EQ(cockpit->lockTime, 0.1f);
    // The ship's frame is what the lights are placed in.
    Ok("/gfx/scene/ship.setpos 10 20 30");
    math::Vec3 p;
    math::Quat q;
    ASSERT_TRUE(cockpit->GetLinkFrame(p, q));
    EXPECT_FLOAT_EQ(p.y, 20.0f);
    Ok("/gfx/scene/cockpit.setlink /nothing");
    EXPECT_FALSE(cockpit->GetLinkFrame(p, q));
}

TEST_F(Cockpit, RadarPointsTurnWithTheShip) {
    // A 128 x 128 image: centre 64, usable radius 59; the ship's forward direction points up.
    struct Case {
        float dx, dz, heading, x, y;
    };
    const float pi = 3.14159265f;
    // At heading h a point lands at x = 64 + 59 (dx cos h - dz sin h) and y = 64 - 59 (dx sin h +
    // dz cos h), with dx and dz as shares of 7000. For {3500, 3500, -pi / 2} that is 64 + 59 * 0.5
    // = 93.5 for both.
    const Case cases[] = {
        {0, 0, 0, 64, 64},        {0, 7000, 0, 64, 5},
        {7000, 0, 0, 123, 64},    {0, -3500, 0, 64, 93.5f},
        {0, 7000, pi / 2, 5, 64}, {7000, 0, pi / 2, 64, 5},
        {-7000, 0, pi, 123, 64},  {3500, 3500, -pi / 2, 93.5f, 93.5f},
    };
    for (const Case& c : cases) {
        const math::Vec2 p = ui::RadarPoint(c.dx, c.dz, 1.0f / 7000.0f, c.heading, 128, 128);
        EXPECT_NEAR(p.x, c.x, 1e-3f) << c.dx << " " << c.dz << " " << c.heading;
        EXPECT_NEAR(p.y, c.y, 1e-3f) << c.dx << " " << c.dz << " " << c.heading;
    }
}

// The whole terrain maps onto the map's 256 units, whatever its cells measure: its corners at the map's corners, its
// middle at the middle, north up; the demo's terrain has cells of 32 units, others of 64, and a terrain need not be
// square. Without a terrain the map spans 1024 cells of 64 units.
TEST_F(Cockpit, TheWholeTerrainMapsOntoTheMapWhateverItsCellsMeasure) {
    testsupport::TempDir dir;
    Ok("create cfilemgr sys/filemgr");
    // The relative path given to loadmap below is looked up in the temporary directory, where the
    // test writes each terrain under the same name.
    files::GetFileManager()->SetWorkingDirectory(dir.Path());
    const struct Terrain {
        uint32_t tilesX, tilesZ, cellSize; // a tile is 16 cells
    } terrains[] = {{4, 4, 32}, {4, 4, 64}, {8, 2, 32}};
    Ok("/gfx/scene/cockpit.setmaprect 0 0 1 1");
    // 1024 cells of 64 units are 65536 units, so this point is the far corner: the right edge of
    // the map and, as north is up, its top.
    EXPECT_NEAR(cockpit->MapPosition(65536, 65536).x, 256.0f, 1e-3f);
    EXPECT_NEAR(cockpit->MapPosition(65536, 65536).y, 0.0f, 1e-3f);
    for (const Terrain& t : terrains) {
        SCOPED_TRACE(testing::Message() << t.tilesX << " x " << t.tilesZ << " tiles of cells of " << t.cellSize);
        dir.Write("maps/t.qlm", testsupport::WriteQlm(testsupport::QlmFromWords(t.tilesX, t.tilesZ, t.cellSize, 1,
                                                                                [](int, int) { return 0u; })));
        Ok("catch {delete /gfx/scene/map}; create clevelmap /gfx/scene/map; /gfx/scene/map.loadmap maps/t.qlm");
        // The 8 x 2 terrain with cells of 32 is 8 * 16 * 32 = 4096 units wide and 2 * 16 * 32 =
        // 1024 deep, which would show up a mix-up of the two axes.
        const float width = static_cast<float>(t.tilesX * 16 * t.cellSize);
        const float depth = static_cast<float>(t.tilesZ * 16 * t.cellSize);
        const struct Point {
            float x, z;   // world
            float mx, my; // map units from the map's top-left corner
        } points[] = {
            {0, 0, 0, 256}, {width, depth, 256, 0}, {width / 2, depth / 2, 128, 128}, {width / 4, depth, 64, 0}};
        for (const Point& p : points) {
            const math::Vec2 m = cockpit->MapPosition(p.x, p.z);
            EXPECT_NEAR(m.x, p.mx, 1e-3f) << p.x << " " << p.z;
            EXPECT_NEAR(m.y, p.my, 1e-3f) << p.x << " " << p.z;
        }
    }
    // The map's rectangle still chooses the part that fills it: the lower-left quarter, doubled, has its middle at the
    // map's middle.
    Ok("/gfx/scene/cockpit.setmaprect 0 0.5 0.5 1");
    // The last terrain of the loop is still loaded, 4096 by 1024 units. The point lies at 1024 /
    // 4096 = 0.25 across and 1 - 256 / 1024 = 0.75 down, the middle of a rectangle from 0 to 0.5
    // and from 0.5 to 1. Reordering the terrains changes this result.
    const math::Vec2 m = cockpit->MapPosition(1024, 256);
    EXPECT_NEAR(m.x, 128.0f, 1e-3f);
    EXPECT_NEAR(m.y, 128.0f, 1e-3f);
}

TEST_F(Cockpit, TextureIndicesFromScriptsAreCheckedBeforeUse) {
    EXPECT_EQ(ui::CCockpit2::CheckedTexture(9999), 0);
    EXPECT_EQ(ui::CCockpit2::CheckedTexture(-4), 0);
    // Indices past the end and below zero go straight into the fields, so the draw itself has to
    // check them. The fade, controller state and mode are set by hand as no Advance runs here.
    cockpit->hudTexture = 9999;
    cockpit->mapTexture = -3;
    cockpit->mapIconTexture = 12345;
    cockpit->mapFade = 1;
    cockpit->controllerActive = true;
    cockpit->mode = ui::CockpitHudOnly;
    Ok("/gfx/scene/cockpit.addmapicon a 0 0 16 16 0 0 alphablend; /gfx/scene/cockpit.showmapicon a 1");
    // The draw must also get by without a camera.
    EXPECT_TRUE(cockpit->DrawWith(nullptr));
}

TEST(ColorLerp8, BlendsEachChannelWithAnEightBitFactor) {
    // Each channel is (a * (255 - f) + b * f) >> 8. Dividing by 256 rather than 255 means that
    // neither end is reached exactly: at factor 0, 255 * 255 >> 8 is 254, or 0xFE.
    EXPECT_EQ(ui::ColorLerp8(0xFF00FF00u, 0xFFFF0000u, 0), 0xFE00FE00u);
    EXPECT_EQ(ui::ColorLerp8(0xFF00FF00u, 0xFFFF0000u, 255), 0xFEFE0000u);
    EXPECT_EQ(ui::ColorLerp8(0x00000000u, 0xFFFFFFFFu, 128), 0x7F7F7F7Fu);
    // The factor wraps and is not clamped: 1.5 * 255 is cut to 382, whose low eight bits are 126.
    EXPECT_EQ(ui::LerpFactor(1.5f), (382u & 0xFFu));
}

} // namespace
