// Clocks and phases the frame keeps within a period, fed the values that once held a frame for ever: a frame
// time far larger than the period (a time scale from a script, a pulse frequency) or a period far smaller than a
// frame (a scroll period from a mesh file). Each step returns, and what is kept is the remainder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "actors/classes.h"
#include "actors/weaponsys.h"
#include "ai/classes.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "mesh/meshfixture.h"
#include "sim/physicsctrl2.h"
#include "sim/simclasses.h"
#include "support/qodwriter.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"
#include "ui/services.h"

namespace {

class FrameClocks : public meshtest::MeshTest {
protected:
    void SetUp() override {
        sim::InstallSimClasses();
        game::InstallGameClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        ui::InstallUiClasses();
        coloursAttached.emplace(ui::hudColorsSlot, &colours);
        MeshTest::SetUp();
        Ok("create cscene /gfx/scene; create cobj /gfx/scene/ship; create ccockpit2 /gfx/scene/cockpit");
        Ok("/gfx/scene/cockpit.setlink /gfx/scene/ship");
        cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/gfx/scene/cockpit"));
        ASSERT_NE(cockpit, nullptr);
    }
    void TearDown() override {
        MeshTest::TearDown();
        coloursAttached.reset();
    }

    // One frame of the cockpit with a linked, active ship.
    void CockpitFrame(float dt) {
        ui::ShipReadings r;
        r.linked = r.hasController = r.active = true;
        cockpit->Advance(dt, &r);
    }

    ui::CCockpit2* cockpit = nullptr;
    ui::HudColors colours;
    std::optional<core::ServiceAttachment<ui::HudColors>> coloursAttached;
};

TEST_F(FrameClocks, EveryClockSteppedByAPeriodEndsOnItsRemainder) {
    struct Row {
        const char* input;
        std::function<void()> step; // the frame that never ended
        std::function<void()> check;
    };
    int wingsBefore = 0;
    const Row rows[] = {
        {"/gfx/scene/cockpit.setsignalfreq 1e10",
         [&] {
             Ok("/gfx/scene/cockpit.setsignalobj /gfx/scene/ship 0 0");
             CockpitFrame(1.0f); // the signal's flash is over
             Ok("/gfx/scene/cockpit.setsignalfreq 1e10");
             CockpitFrame(0.0173f);
         },
         [&] {
             // 0.0173 s at 1e10 a second is a whole number of pulses in floats: the phase ends at a full turn.
             EXPECT_EQ(cockpit->signals[0].phase, 1.0f);
         }},
        {"/sys/levelmgr.settimescale 1e-9 (the cockpit's wings, icon and map blink)",
         [&] {
             Ok("create clevelmgr /sys/levelmgr");
             Ok("/gfx/scene/cockpit.seticon boost");
             CockpitFrame(0.02f);
             Ok("/sys/levelmgr.settimescale 1e-9");
             wingsBefore = cockpit->wingStep;
             ASSERT_LE(wingsBefore, 2);
             CockpitFrame(0.02f); // 2e7 s of real time for the wings and the icon
             CockpitFrame(0.02f);
             CockpitFrame(2e7f); // and as much game time for the map's blink
         },
         [&] {
             // One wing step a frame however long the frame was.
             EXPECT_EQ(cockpit->wingStep, wingsBefore + 3);
             EXPECT_EQ(game::GetLevelManager()->timeScale, 1e-9f);
         }},
        {"a mesh material scrolled every 1e-10 s",
         [&] {
             testsupport::QodWriterMaterial material{0, 0, 1e-10f, 0.5f, 0.25f, {}};
             testsupport::QodWriterMesh quad = testsupport::MakeQuadMesh("quad");
             quad.materials = {material};
             ASSERT_TRUE(Load(testsupport::WriteQod(0x302, "scroll", {quad}))) << manager->GetErrorText();
             ASSERT_TRUE(device->BeginScene(0.016f));
             device->EndScene();
         },
         [&] {
             const int index = manager->GetMesh("scroll_quad")->materials[0].animSlot;
             const render::TextureAnimSlot* slot = device->Textures().GetTextureAnimSlot(index);
             ASSERT_NE(slot, nullptr);
             EXPECT_EQ(slot->period, 1e-10f);
             const double period = slot->period;
             EXPECT_NEAR(slot->time, std::fmod(static_cast<double>(0.016f), period), 1e-16);
             EXPECT_GE(slot->time, 0.0f);
             EXPECT_LT(slot->time, slot->period);
         }},
        {"a weapon system's auto-reload every millisecond, a frame at a time scale of 1e9",
         [&] {
             Ok("create cweaponsys /gfx/scene/gun; /gfx/scene/gun.setautoreloadtime 1; "
                "/gfx/scene/gun.setautoreloadcount 3");
             auto* gun = dynamic_cast<actors::CWeaponSys*>(objects().Lookup("/gfx/scene/gun"));
             ASSERT_NE(gun, nullptr);
             gun->maxCapacity = 10;
             gun->Update(0.1f * 1e9f);
         },
         [&] {
             auto* gun = dynamic_cast<actors::CWeaponSys*>(objects().Lookup("/gfx/scene/gun"));
             EXPECT_EQ(gun->capacity, 10);
             EXPECT_GE(gun->autoReloadTimer, 0.0f);
             EXPECT_LT(gun->autoReloadTimer, gun->autoReloadTime);
         }},
        {"a body's physics, a frame at a time scale of 1e9",
         [&] {
             Ok("create cobj /gfx/scene/body; create cphysicsctrl2 /ctrl/phys; /ctrl/phys.setkdl 0");
             Ok("/gfx/scene/body.attachctrl2 /ctrl/phys");
             dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene/body"))->TickSubtree(0.1f * 1e9f, true);
         },
         [&] {
             // The frame's steps end at ten seconds of fall: at 98.1 units a second squared up to the speed limit
             // of 500 units a second, then at that speed.
             auto* body = dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene/body"));
             const float limitReached = 500.0f / 98.1f;
             EXPECT_NEAR(body->GetPosition().y, -(500.0f * 10.0f - 250.0f * limitReached), 0.5f);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        row.step();
        row.check();
    }
}

} // namespace
