// Triggers: box, cylinder and sphere volumes tested in their own axes, "inrange" and "outrange" as actuators
// enter and leave (in order, once each), the actuator object before the container's members, deactivation, and
// the trigger display's debug volumes.
#include <gtest/gtest.h>

#include <cstring>

#include "app/classes.h"
#include "ctrlfixture.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "mesh/classes.h"
#include "platform/gfx/nulldevice.h"
#include "render/classes.h"
#include "sim/trigger.h"
#include "world/obj.h"

namespace {

using sim::CTrigger;
using world::CObj;

// Drives box, cylinder and sphere triggers through the script interface and checks which range
// events they fire. Script handlers append each event to the global log; a test moves an actuator,
// ticks the trigger and reads the log, so an empty string means the frame fired nothing. Because a
// trigger remembers whether it is in range, the steps within a test build on each other and can't
// be reordered. The last test instead runs whole frames on a null graphics device and examines the
// recorded draw calls.
class TriggerTest : public simtest::ControllerTest {
protected:
    void InstallClasses() override {
        ControllerTest::InstallClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
        game::InstallGameClasses();
    }
    void SetUp() override {
        ControllerTest::SetUp();
        ship = Make("cobj", "/ship");
    }
    // The setup text is prefixed with the trigger's path only once, so further commands after a
    // semicolon must spell out their full path. The exit handler logs the status as read while the
    // event runs, which distinguishes a normal exit (out:0) from a deactivation (out:1).
    CTrigger* Trigger(const std::string& cls, const std::string& name, const std::string& setup) {
        auto* t = Make<CTrigger>(cls, "/" + name);
        Ok("/" + name + ".onevent inrange {lappend ::log in:[/" + name + ".getactuatingobj]}");
        Ok("/" + name + ".onevent outrange {lappend ::log out:[/" + name + ".getstatus]}");
        Ok("/" + name + "." + setup);
        return t;
    }
    // Moves the ship to the point and runs the trigger's frame; the events of that frame.
    std::string At(CTrigger* t, const math::Vec3& p) {
        ship->SetPosition(p);
        t->TickSubtree(0.02f, true);
        return TakeLog();
    }

    CObj* ship = nullptr;
};

TEST_F(TriggerTest, ABoxFiresOnceOnEntryAndOnceOnExitWithItsOwnAxes) {
    // The sizes are half extents measured from the centre, and the sign doesn't matter: -5 acts as
    // 5, as the checks at local y 5 and 6 show.
    CTrigger* box = Trigger("cboxtrigger", "box", "setinrange 10 -5 10; /box.setoutrange 20 10 20");
    Ok("/box.setactuatorobj /ship; /box.setpos 100 0 0; /box.setrot 0 0.38268343 0 0.92387953"); // 45 degrees
    EXPECT_EQ(Ok("/box.getstatus"), "0");
    EXPECT_EQ(At(box, {200, 0, 0}), "");
    // Local (0, 0, 9): inside whatever the rotation; on the face: inside.
    math::Vec3 z;
    math::QuatAxisZ(box->GetRotation(), z);
    EXPECT_EQ(At(box, {100 + 9 * z.x, 9 * z.y, 9 * z.z}), "in:/ship");
    EXPECT_EQ(Ok("/box.getstatus"), "1");
    EXPECT_EQ(Ok("/box.getactuatingobj"), "") << "only while the event runs";
    // Local (0, 9, 19) is outside the 10, 5, 10 box but within 20, 10, 20. Entry is tested against
    // the first and exit against the second, so nothing fires between them.
    EXPECT_EQ(At(box, {100 + 19 * z.x, 9, 19 * z.z}), "") << "still inside the out-range box";
    EXPECT_EQ(At(box, {100, 11, 0}), "out:0");
    EXPECT_EQ(At(box, {100, 6, 0}), "") << "local y 6 is outside the in-range box";
    EXPECT_EQ(At(box, {100, 5, 0}), "in:/ship") << "a point on a face is inside";
    EXPECT_EQ(At(box, {100, 5, 0}), "");
}

TEST_F(TriggerTest, TheCylindersCrossSectionIsASquare) {
    CTrigger* cyl = Trigger("ccylindertrigger", "cyl", "setinrange 5 20; /cyl.setoutrange 5 20");
    Ok("/cyl.setactuatorobj /ship");
    // The point lies about 6.93 from the axis, yet x and y are each below 5, which is all the test
    // asks.
    EXPECT_EQ(At(cyl, {4.9f, 4.9f, 0}), "in:/ship") << "outside a round cylinder of radius 5";
    EXPECT_EQ(At(cyl, {4.9f, 4.9f, 9.9f}), "");
    // Length 20 is centred on the origin, so it spans z -10 to 10 with both ends excluded, unlike
    // the box, whose faces count as inside.
    EXPECT_EQ(At(cyl, {0, 0, 10}), "out:0") << "the length ends strictly at half";
    EXPECT_EQ(At(cyl, {5, 0, 0}), "") << "the side too";
}

TEST_F(TriggerTest, ASphereIgnoresItsRotationAndAnInnerOuterVolumeAlternates) {
    CTrigger* sphere = Trigger("cspheretrigger", "s", "setinrange 10; /s.setoutrange 5");
    Ok("/s.setactuatorobj /ship; /s.setrot 0.5 0.5 0.5 0.5");
    EXPECT_EQ(At(sphere, {0, 0, 10}), "in:/ship") << "on the sphere is inside";
    // At distance 8 the ship is beyond the out-range 5 but within the in-range 10. Each update
    // makes at most one transition, so the state flips every frame instead of firing both events
    // at once.
    EXPECT_EQ(At(sphere, {0, 0, 8}), "out:0") << "between the borders with the out-range smaller";
    EXPECT_EQ(At(sphere, {0, 0, 8}), "in:/ship");
    EXPECT_EQ(At(sphere, {0, 0, 8}), "out:0");
}

TEST_F(TriggerTest, TheActuatorObjectComesFirstThenTheMembersInOrder) {
    CTrigger* sphere = Trigger("cspheretrigger", "s", "setinrange 10; /s.setoutrange 20");
    CObj* a = Make("cobj", "/a");
    CObj* b = Make("cobj", "/b");
    // A path with no object behind it can be added without an error; the trigger passes over it
    // when it walks the members.
    Ok("create cobjcontainer /cnt/wing; /cnt/wing.addobj /a; /cnt/wing.addobj /gone; /cnt/wing.addobj /b");
    EXPECT_EQ(Err("/s.setactuator /a"), "TCLScript: object is not a cobjcontainer!");
    Ok("/s.setactuator /cnt/wing; /s.setactuatorobj /ship");
    a->SetPosition({0, 0, 5});
    b->SetPosition({0, 0, 1});
    // The member added first wins, not the nearest: a is 5 away and b only 1.
    EXPECT_EQ(At(sphere, {0, 0, 50}), "in:/a") << "the first member inside, missing ones skipped";
    a->SetPosition({0, 0, 50});
    EXPECT_EQ(At(sphere, {0, 0, 50}), "") << "b keeps it in range";
    b->SetPosition({0, 0, 30});
    EXPECT_EQ(At(sphere, {0, 0, 50}), "out:0");
    EXPECT_EQ(At(sphere, {0, 0, 2}), "in:/ship") << "the object before the members";
    // The command succeeds even though the path names a container, and the ship stops being
    // watched.
    Ok("/s.setactuatorobj /cnt/wing"); // no scene object: cleared
    Ok("delete /cnt/wing");
    EXPECT_EQ(At(sphere, {0, 0, 2}), "") << "nothing to watch: the state stays";
    EXPECT_EQ(Ok("/s.getstatus"), "1");
}

TEST_F(TriggerTest, DeactivatingATriggerInRangeFiresOutrangeAtItsNextUpdate) {
    CTrigger* sphere = Trigger("cspheretrigger", "s", "setinrange 10; /s.setoutrange 20");
    Ok("/s.setactuatorobj /ship");
    EXPECT_EQ(At(sphere, {}), "in:/ship");
    Ok("/s.activate 0");
    // The status still reads 1 while this event runs, whereas an ordinary exit has already cleared
    // it. The next update is silent, so the event fires once.
    EXPECT_EQ(At(sphere, {}), "out:1");
    EXPECT_EQ(At(sphere, {}), "");
    Ok("/s.activate 1");
    EXPECT_EQ(At(sphere, {}), "in:/ship") << "re-tested from out of range";
}

TEST_F(TriggerTest, AnEventThatDeletesItsTriggerEndsTheUpdate) {
    auto* t = Make<CTrigger>("cspheretrigger", "/t");
    // Set up without the helper because the entry handler itself must delete the trigger. After
    // the tick t dangles, so the check goes through the registry.
    Ok("/t.setactuatorobj /ship; /t.setinrange 10; proc gone {} {delete /t}; /t.onevent inrange gone");
    ship->SetPosition({});
    t->TickSubtree(0.02f, true);
    EXPECT_EQ(objects().Lookup("/t"), nullptr);
}

TEST_F(TriggerTest, TheTriggerDisplayListsAndDrawsTheVolumes) {
    render::CRenderDevice* device = StartNullDevice();
    Make("cscene", "/gfx/scene");
    auto* box = Make<CTrigger>("cboxtrigger", "/gfx/scene/box");
    auto* cyl = Make<CTrigger>("ccylindertrigger", "/gfx/scene/cyl");
    auto* sphere = Make<CTrigger>("cspheretrigger", "/gfx/scene/sphere");
    Ok("/gfx/scene/box.setinrange 1 2 3; /gfx/scene/box.setoutrange 2 4 6");
    Ok("/gfx/scene/cyl.setoutrange 5 20; /gfx/scene/sphere.setoutrange 7");
    EXPECT_EQ(box->GetCollisionClass()->Name(), "ctrigger");
    EXPECT_EQ(sphere->GetCollisionClass()->Name(), "ctrigger");
    frame.Run(0.02f);
    EXPECT_TRUE(frame.context.debugVolumes.empty()) << "the display is off";

    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    Ok("/sys/levelmgr.showtrigger 1");
    ASSERT_TRUE(game::DisplaySwitches().showTriggers);
    frame.Run(0.02f);
    EXPECT_EQ(frame.context.debugVolumes.size(), 3u);
    Ok("/gfx/scene/cyl.setvis 0");
    frame.Run(0.02f);
    // The count falls to 2 rather than growing to 5, so the list holds one frame's volumes, not a
    // running total.
    EXPECT_EQ(frame.context.debugVolumes.size(), 2u) << "a hidden trigger is not shown";

    gfx->ClearDraws();
    EXPECT_TRUE(box->Draw(frame.context));
    // Two boxes with two draws each: the in-range box takes records 0 and 1, the out-range box 2
    // and 3.
    ASSERT_EQ(gfx->Draws().size(), 4u) << "each box filled and as wireframe";
    const platform::gfx::DrawRecord& first = gfx->Draws()[0];
    EXPECT_EQ(first.call.primitiveCount, 12u);
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    // 12 triangles use 36 indices of 2 bytes each, 72 bytes in all.
    ASSERT_EQ(first.indexBytes.size(), 72u);
    EXPECT_EQ(std::memcmp(first.indexBytes.data(), indices, sizeof indices), 0);
    float corner[3];
    std::memcpy(corner, first.vertexBytes.data(), sizeof corner);
    EXPECT_EQ(corner[0], 1.0f);
    EXPECT_EQ(corner[1], 2.0f);
    EXPECT_EQ(corner[2], 3.0f);
    std::memcpy(corner, gfx->Draws()[2].vertexBytes.data(), sizeof corner);
    EXPECT_EQ(corner[2], 6.0f) << "then the out-range box";

    gfx->ClearDraws();
    EXPECT_TRUE(cyl->Draw(frame.context));
    EXPECT_TRUE(sphere->Draw(frame.context));
    // These shapes take one draw per volume, where the box takes two.
    EXPECT_EQ(gfx->Draws().size(), 4u) << "two cylinders and two spheres";
    (void)device;
}

} // namespace
