// The cockpit reads the player's ship: the controller found at the ship or above it, its active state, hits,
// view toggle, charges, health, aim, lock, speed along the nose, flight mode and the map key.
#include <gtest/gtest.h>

#include "actors/playerfixture.h"
#include "actors/weaponsys.h"
#include "render/classes.h"
#include "ui/classes.h"
#include "ui/cockpit2.h"

namespace {

// The cockpit runs here through Update, which gathers the readings from a real player controller,
// where the other cockpit tests hand them to Advance.
class CockpitShip : public playertest::PlayerTest {
protected:
    // The base's classes go in first, then those the cockpit needs on top of them.
    void InstallClasses() override {
        PlayerTest::InstallClasses();
        render::InstallRenderClasses();
        ui::InstallUiClasses();
    }
};

TEST_F(CockpitShip, ReadsTheControllerOfTheShipOrOfAnObjectAboveIt) {
    actors::CPlayerCtrl2Instance* player = Ship("/ctrl/player.sethealthpts 200");
    ASSERT_NE(player, nullptr);
    // The cockpit is linked to the seat, which has no controller of its own, so the readings below
    // must come from the one on /ship above it.
    Ok("create cobj /ship/seat; create ccockpit2 /cockpit; /cockpit.setlink /ship/seat");
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    player->health = 50;
    player->hitLeft = true;
    player->primaryCharging = true;
    player->primaryCharge = 0.4f;
    player->flightMode = actors::FlightJet;
    player->velocity = math::Vec3{0, 0, 120};
    // The controller's input table says which analog button holds the map key, and 255 is that
    // button fully pressed.
    input->analogButtons[static_cast<size_t>(player->inputTable[13])] = 255;
    cockpit->Update(0.1f);
    EXPECT_TRUE(cockpit->controllerActive);
    // A hit from the left lights the fourth flash, for 0.3.
    EXPECT_FLOAT_EQ(cockpit->hitFlash[3], 0.3f);
    EXPECT_FLOAT_EQ(cockpit->primaryCharge, 0.4f);
    EXPECT_TRUE(cockpit->jetMode);
    EXPECT_FLOAT_EQ(cockpit->speed, 120.0f);
    EXPECT_TRUE(cockpit->mapShown);
    EXPECT_FLOAT_EQ(cockpit->shownHealth, 1.0f - 0.07f); // toward 50 / 200 by 0.7 per second
    // With nothing aimed at, the position carries a huge negative y as its mark.
    EXPECT_LT(cockpit->aimedTargetPos.y, -1e30f);

    // Flying backwards shows speed 0; a ship without a controller shows the defaults.
    player->velocity = math::Vec3{0, 0, -50};
    cockpit->Update(0.1f);
    EXPECT_FLOAT_EQ(cockpit->speed, 0.0f);
    // Relinking takes effect at the next Update, which puts the controller's state back to
    // inactive.
    Ok("create cobj /other; /cockpit.setlink /other");
    cockpit->Update(0.1f);
    EXPECT_FALSE(cockpit->controllerActive);
    EXPECT_TRUE(cockpit->frameShown);
}

TEST_F(CockpitShip, WeaponGroupsShowTheirSystemsStores) {
    actors::CPlayerCtrl2Instance* player = Ship("/ctrl/player.sethealthpts 100");
    ASSERT_NE(player, nullptr);
    Ok("create cweaponsys /ship/laser; create cweaponsys /ship/rockets; create cweaponsys /ship/spare");
    auto system = [this](const char* path) { return dynamic_cast<actors::CWeaponSys*>(objects().Lookup(path)); };
    system("/ship/laser")->capacity = 30;
    system("/ship/laser")->maxCapacity = 60;
    system("/ship/rockets")->capacity = 1200;
    system("/ship/rockets")->maxCapacity = 0; // unlimited
    // The spare shares the laser's store.
    system("/ship/spare")->capacityLink = objects().Lookup("/ship/laser")->GetHandle();
    ASSERT_TRUE(player->AddWeaponToGroup(0, "/ship/laser"));
    ASSERT_TRUE(player->AddWeaponToGroup(2, "/ship/rockets"));
    ASSERT_TRUE(player->AddWeaponToGroup(7, "/ship/spare"));
    Ok("create ccockpit2 /cockpit; /cockpit.setlink /ship");
    auto* cockpit = dynamic_cast<ui::CCockpit2*>(objects().Lookup("/cockpit"));
    ASSERT_NE(cockpit, nullptr);
    struct Case {
        int group, shown;
        float level;
    };
    // Group 0 shows 30 / 60 as 50 percent. Group 2 shows a count, with 1200 held at 999, and its
    // maximum of 0 gives a full level. Group 7 shows the laser's 50 percent again.
    for (const Case& c : {Case{0, 50, 0.5f}, Case{2, 999, 1.0f}, Case{7, 50, 0.5f}}) {
        player->currentGroup = c.group;
        cockpit->Update(0.02f);
        EXPECT_EQ(cockpit->currentGroup, c.group);
        EXPECT_EQ(cockpit->ammoDisplay, c.shown) << c.group;
        EXPECT_FLOAT_EQ(cockpit->groupLevel[c.group], c.level) << c.group;
    }
    EXPECT_TRUE(cockpit->groupAvailable[0] && cockpit->groupAvailable[2] && cockpit->groupAvailable[7]);
    // Group 1 was given no weapon system, so it stays unavailable while its neighbours are filled.
    EXPECT_FALSE(cockpit->groupAvailable[1]);
}

} // namespace
