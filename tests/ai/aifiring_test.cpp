// The pilot's firing with real weapon systems and pooled lasers: an attacker turns toward its target and fires once
// its gun is aligned and the target in range, the target's health falls; out of range it stops with "fireoff";
// "forcefire" fires even without fire ability; weapon groups fire their members.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/weaponfixture.h"
#include "ai/aictrl2.h"

namespace {

using actors::CAICtrl2Instance;

class AIFiringTest : public weapontest::WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        Ok("create caictrl2 /ctrl/ai; /ctrl/ai.setkdl 2; /ctrl/ai.setkda 4; /ctrl/ai.setangvelmax {1000 1000 1000}");
        Ok("/ctrl/ai.sethforceyaw 20; /ctrl/ai.setconsiderheightflag 0");
        Ok("/ctrl/ai.onevent fire {lappend ::log fire}; /ctrl/ai.onevent fireoff {lappend ::log fireoff}");
        Ok("/ctrl/ai.onevent insight {lappend ::log insight}");
        Ok("create cobj /gfx/scene/ship; /gfx/scene/ship.attachctrl2 /ctrl/ai");
        ship = Find<world::CObj>("/gfx/scene/ship");
        for (world::CCtrl2Instance* c = ship->GetControllers(); c != nullptr && pilot == nullptr; c = c->GetNext())
            pilot = actors::AsAIInstance(c);
        ASSERT_NE(pilot, nullptr);
        pilot->appliedForce = math::Vec3{0, -Find<actors::CAICtrl2>("/ctrl/ai")->gravityForce, 0};
        Ok("create cweaponsys /gfx/scene/ship/cannon; /gfx/scene/ship/cannon.addwp lasers 0 200");
        Ok("/gfx/scene/ship/cannon.setgeneratorroot /gfx/scene/ship");
        Ok("/gfx/scene/ship.ctrlcmd ai {addweaponsys cannon}");
        Ok("create cobjcontainer /cnt/targets");
        Ok("create cfsm /fsm/m; create cfsmstate /fsm/m/fight; /fsm/m.collectstates");
        Ok("/gfx/scene/ship.ctrlcmd ai {settargetcontainer /cnt/targets}; /gfx/scene/ship.ctrlcmd ai {addfsm /fsm/m}");
        Ok("set ::log {}");
    }
    // The target at the position becomes the ship's target, and the ship attacks it.
    world::CObj* Attack(const math::Vec3& at) {
        world::CObj* t = Target("/gfx/scene/enemy", at, 20);
        Ok("/cnt/targets.addobj /gfx/scene/enemy");
        Ok("/gfx/scene/ship.ctrlcmd ai selectclosesttarget; /gfx/scene/ship.ctrlcmd ai {selectbehaviour attack}");
        return t;
    }
    std::string TakeLog() {
        std::string log = Ok("set ::log");
        Ok("set ::log {}");
        return log;
    }
    float Heading() const {
        math::Vec3 f;
        math::QuatAxisZ(ship->GetRotation(), f);
        return std::atan2(f.x, f.z) * 57.29578f;
    }

    world::CObj* ship = nullptr;
    CAICtrl2Instance* pilot = nullptr;
};

TEST_F(AIFiringTest, AnAttackerTurnsToItsTargetFiresWhenAlignedAndTheTargetsHealthFalls) {
    // 30 degrees to the right, beyond the feelers' reach: seen (inside the 45-degree cone), but the cannon points
    // along the nose.
    world::CObj* enemy = Attack(math::Vec3{1400 * 0.5f, 0, 1400 * 0.8660254f});
    Step(20);
    EXPECT_EQ(TakeLog(), "insight");
    EXPECT_EQ(Waiting(lasers), 4u) << "not aligned: no shot";
    float firedAt = 0;
    for (int i = 0; i < 150 && firedAt == 0; ++i) {
        Step(20);
        if (Waiting(lasers) < 4)
            firedAt = Heading();
    }
    EXPECT_NEAR(firedAt, 30, 5.2f) << "the first shot leaves once the nose is within the tolerance";
    EXPECT_EQ(TakeLog(), "fire");
    for (int i = 0; i < 250; ++i)
        Step(20);
    EXPECT_LT(Health(enemy), 100) << "the lasers hit it";
    EXPECT_EQ(Ok("/gfx/scene/ship.ctrlcmd ai getcurrentweaponsys"), "0");

    // While the cannon reloads, each shot's "fire" is followed by its "fireoff". Beyond the fire range no more
    // shots leave.
    Ok("/gfx/scene/ship.ctrlcmd ai {setfirerange 200}");
    TakeLog();
    const size_t waiting = Waiting(lasers);
    for (int i = 0; i < 20; ++i)
        Step(20);
    const std::string log = TakeLog();
    EXPECT_TRUE(log.empty() || log == "fireoff") << log;
    EXPECT_GE(Waiting(lasers), waiting);
}

TEST_F(AIFiringTest, ForcefireFiresWithoutAbilityOrAimAndGroupsFireTheirMembers) {
    Step(300); // the cannon charges
    Ok("/gfx/scene/ship.ctrlcmd ai {setfireability 0}");
    EXPECT_EQ(TakeLog(), "fireoff");
    Ok("/gfx/scene/ship.ctrlcmd ai forcefire");
    EXPECT_EQ(Waiting(lasers), 3u) << "fired along the cannon without a target";
    EXPECT_EQ(TakeLog(), "fire");

    // A second cannon in a group of its own; group 7 asked for, group 0 made.
    Ok("create cweaponsys /gfx/scene/ship/left; /gfx/scene/ship/left.addwp lasers 0 200");
    Ok("/gfx/scene/ship.ctrlcmd ai {addweaponsys left}; /gfx/scene/ship.ctrlcmd ai {groupweaponsys 7 left}");
    ASSERT_EQ(pilot->weaponGroups.size(), 1u);
    EXPECT_EQ(pilot->weaponGroups[0], std::vector<int32_t>{1});
    Ok("/gfx/scene/ship.ctrlcmd ai {groupweaponsys 0 cannon}");
    EXPECT_EQ(pilot->weaponGroups[0], (std::vector<int32_t>{1, 0}));
    Ok("/gfx/scene/ship.ctrlcmd ai {setcurrentwgroup 0}");
    Err("/gfx/scene/ship.ctrlcmd ai {setcurrentwgroup 1}");
    Step(300);
    Ok("/gfx/scene/ship.ctrlcmd ai forcefire");
    EXPECT_EQ(Waiting(lasers), 1u) << "both members fired";
    EXPECT_EQ(Ok("/gfx/scene/ship.ctrlcmd ai getcurrentweaponsys"), "0") << "the last member handled";

    // A weapon system deleted under the pilot is skipped.
    Ok("delete /gfx/scene/ship/left");
    Step(300);
    Ok("/gfx/scene/ship.ctrlcmd ai forcefire");
    EXPECT_EQ(Waiting(lasers), 0u);
}

} // namespace
