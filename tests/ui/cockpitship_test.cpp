// The cockpit reads the player's ship: the controller found at the ship or above it, its active state, hits,
// view toggle, charges, health, aim, lock, speed along the nose, flight mode and the map key.
#include <gtest/gtest.h>

#include "actors/playerfixture.h"
#include "render/classes.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"

namespace {

class CockpitShip : public playertest::PlayerTest {
protected:
    void InstallClasses() override {
        PlayerTest::InstallClasses();
        render::InstallRenderClasses();
        ui::InstallUiClasses();
    }
};

TEST_F(CockpitShip, ReadsTheControllerOfTheShipOrOfAnObjectAboveIt) {
    actors::CPlayerCtrl2Instance* player = Ship("/ctrl/player.sethealthpts 200");
    ASSERT_NE(player, nullptr);
    Ok("create cobj /ship/seat; create ccockpit2 /cockpit; /cockpit.setlink /ship/seat");
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    player->health = 50;
    player->hitLeft = true;
    player->primaryCharging = true;
    player->primaryCharge = 0.4f;
    player->flightMode = actors::FlightJet;
    player->velocity = math::Vec3{0, 0, 120};
    input->analogButtons[static_cast<size_t>(player->inputTable[13])] = 255;
    cockpit->Update(0.1f);
    EXPECT_TRUE(cockpit->controllerActive);
    EXPECT_FLOAT_EQ(cockpit->hitFlash[3], 0.3f);
    EXPECT_FLOAT_EQ(cockpit->primaryCharge, 0.4f);
    EXPECT_TRUE(cockpit->jetMode);
    EXPECT_FLOAT_EQ(cockpit->speed, 120.0f);
    EXPECT_TRUE(cockpit->mapShown);
    EXPECT_FLOAT_EQ(cockpit->shownHealth, 1.0f - 0.07f); // toward 50 / 200 by 0.7 per second
    EXPECT_LT(cockpit->aimedTargetPos.y, -1e30f);

    // Flying backwards shows speed 0; a ship without a controller shows the defaults.
    player->velocity = math::Vec3{0, 0, -50};
    cockpit->Update(0.1f);
    EXPECT_FLOAT_EQ(cockpit->speed, 0.0f);
    Ok("create cobj /other; /cockpit.setlink /other");
    cockpit->Update(0.1f);
    EXPECT_FALSE(cockpit->controllerActive);
    EXPECT_TRUE(cockpit->frameShown);
}

} // namespace
