// The health controller: damage with its scale, energy that regenerates, threshold events that fire once on the
// way down, the template/instance split of its commands, message 41 in a hosted game only, the hit-generator
// filter and the contact commands of "collision" and "hit" scripts.
#include <gtest/gtest.h>

#include <climits>

#include "ctrlfixture.h"
#include "sim/healthctrl2.h"
#include "sim/objcontainer.h"
#include "world/obj.h"

namespace {

using sim::CHealthCtrl2Instance;

class HealthCtrl2Test : public simtest::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ship = Make("cobj", "/ship");
        Ok("create chealthctrl2 /ctrl/hp; /ctrl/hp.sethealthpts 100");
        for (const char* e : {"e75 75", "e50 50", "e0 0"})
            Ok(std::string("/ctrl/hp.addhealthevent ") + e);
        // Each event calls a procedure of its name, which a test may redefine.
        for (const std::string e : {"e75", "e50", "e0"})
            Ok("proc on_" + e + " {} {lappend ::log " + e + "}; /ctrl/hp.onevent " + e + " on_" + e);
        Ok("/ship.attachctrl2 /ctrl/hp");
        hp = InstanceOf<CHealthCtrl2Instance>(ship);
        ASSERT_NE(hp, nullptr);
    }
    // One frame of the controllers.
    void Tick(float dt = 0.02f) { ship->TickSubtree(dt, true); }
    float Health() { return std::stof(Ok("/ship.ctrlcmd hp gethealthpts")); }

    world::CObj* ship = nullptr;
    CHealthCtrl2Instance* hp = nullptr;
};

TEST_F(HealthCtrl2Test, ThresholdsFireOnceOnTheWayDownInTableOrder) {
    EXPECT_EQ(Health(), 100.0f);
    Ok("/ship.ctrlcmd hp {dechealthpts 50}");
    EXPECT_EQ(TakeLog(), "e75 e50") << "75 and 50 lie in [50, 100)";
    EXPECT_EQ(Health(), 50.0f);
    Tick();
    Ok("/ship.ctrlcmd hp {dechealthpts 0}");
    EXPECT_EQ(TakeLog(), "");
    Ok("/ship.ctrlcmd hp {dechealthpts 10}");
    EXPECT_EQ(TakeLog(), "") << "50 was passed already";
    Ok("/ship.ctrlcmd hp {dechealthpts 100}");
    EXPECT_EQ(TakeLog(), "e0");
    EXPECT_EQ(Health(), 0.0f) << "health stays at 0";
    Ok("/ship.ctrlcmd hp {dechealthpts 5}");
    EXPECT_EQ(TakeLog(), "") << "no fall below 0";
}

// An event a command fires runs on the side: the command's result is its own, not the event script's.
TEST_F(HealthCtrl2Test, ACommandsResultIsNotTheResultOfTheEventsItFires) {
    Ok("/ctrl/hp.onevent exit {lappend ::log exit}");
    EXPECT_EQ(Ok("/ship.ctrlcmd hp {dechealthpts 50}"), "");
    EXPECT_EQ(Ok("/ship.detachctrl2 /ctrl/hp"), "");
    EXPECT_EQ(TakeLog(), "e75 e50 exit");
    // A command that runs a script by name hands its result back, as ever.
    EXPECT_EQ(Ok("/ctrl/hp.event e0"), "e0");
}

// Deleting a template, or the tree that holds it, ends each instance as a detach does: its "exit" runs with that
// instance current, so the template's own instance commands answer for it.
TEST_F(HealthCtrl2Test, DeletingTheTemplateEndsEachInstanceAsADetachDoes) {
    Make("cobj", "/other");
    for (const char* deletion : {"", "delete /ctrl/life", "delete /ctrl"}) {
        SCOPED_TRACE(deletion);
        Ok("create chealthctrl2 /ctrl/life; /ctrl/life.sethealthpts 100");
        Ok("/ctrl/life.onevent exit {lappend ::log [getobj] [gethealthpts]}");
        Ok("/ship.attachctrl2 /ctrl/life; /other.attachctrl2 /ctrl/life");
        Ok("/ship.ctrlcmd life {dechealthpts 30}");
        if (*deletion == '\0') {
            Ok("/ship.detachctrl2 /ctrl/life; /other.detachctrl2 /ctrl/life; delete /ctrl/life");
        } else {
            Ok(deletion);
        }
        EXPECT_EQ(TakeLog(), "/ship 70.0 /other 100.0");
        EXPECT_EQ(ship->FindControllerByName("life"), nullptr);
    }
}

TEST_F(HealthCtrl2Test, AThresholdHitExactlyFiresAndOneStartedFromDoesNot) {
    Ok("/ship.ctrlcmd hp {dechealthpts 25}");
    EXPECT_EQ(TakeLog(), "e75");
    Tick();
    Ok("/ship.ctrlcmd hp {dechealthpts 1}");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(HealthCtrl2Test, TheScaleMultipliesEveryDamageIncludingALoweringSet) {
    Ok("/ship.ctrlcmd hp {sethealthscale 2}");
    Ok("/ship.ctrlcmd hp {sethealthpts 40}");
    EXPECT_EQ(Health(), 0.0f) << "100 - 2 x 60";
    EXPECT_EQ(TakeLog(), "e75 e50 e0");
}

// A damage of any size brings health to 0 at most, firing the thresholds it crossed; a scale of 0 takes none, of any
// size. An infinite health is kept as the setters and the damage give it (its percentages are only compared): raising
// to it fires nothing, no finite damage lowers it, an infinite one brings it to 0, and a set from it to a number takes
// that number with the scale 1 (health x (1 - scale) + number x scale).
TEST_F(HealthCtrl2Test, AnInfiniteDamageBringsHealthToZeroAndAnInfiniteHealthIsKept) {
    const struct {
        const char* script;
        float health;
        const char* log;
    } rows[] = {
        {"dechealthpts 1e39", 0, "e75 e50 e0"},
        {"sethealthpts -1e39", 0, "e75 e50 e0"},
        {"sethealthscale 0; dechealthpts inf", 100, ""},
        {"sethealthscale 0; sethealthpts -inf", 100, ""},
        {"sethealthpts inf", INFINITY, ""},
        {"setpoints inf", INFINITY, ""},
        {"sethealthptsimm inf", INFINITY, ""},
        {"dechealthpts -inf", INFINITY, ""},
        {"sethealthscale -1; dechealthpts inf", INFINITY, ""},
        {"sethealthscale 0.5; sethealthpts -inf", 0, "e75 e50 e0"},
        // From an infinite health, after a frame.
        {"sethealthpts inf; tick; dechealthpts 1e30", INFINITY, ""},
        {"sethealthpts inf; tick; sethealthpts 40", 40, "e75 e50"},
        {"sethealthpts inf; tick; sethealthscale 2; sethealthpts 40", 0, "e75 e50 e0"},
        {"sethealthpts inf; tick; sethealthscale 0.5; sethealthpts 40", INFINITY, ""},
        {"sethealthpts inf; tick; dechealthpts inf", 0, "e75 e50 e0"},
        {"sethealthpts inf; tick; sethealthpts -inf", 0, "e75 e50 e0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        Ok("/ship.ctrlcmd hp {sethealthscale 1; sethealthptsimm 100}");
        Tick();
        std::string script = row.script;
        if (const size_t tick = script.find("; tick; "); tick != std::string::npos) {
            Ok("/ship.ctrlcmd hp {" + script.substr(0, tick) + "}");
            Tick();
            script = script.substr(tick + 8);
        }
        Ok("/ship.ctrlcmd hp {" + script + "}");
        EXPECT_EQ(hp->health, row.health);
        EXPECT_EQ(TakeLog(), row.log);
    }
    Ok("/ship.ctrlcmd hp {sethealthscale 1; sethealthptsimm inf}");
    EXPECT_EQ(Ok("/ship.ctrlcmd hp gethealthpts"), "Inf");
    EXPECT_EQ(Ok("/ship.gethealth"), "Inf") << "the percentage of an infinite health";
    // The template's maximum divides every percentage: it must be a number.
    Ok("/ship.ctrlcmd hp {sethealthptsimm 40}");
    for (const char* refused : {"/ctrl/hp.sethealthpts -inf", "/ctrl/hp.sethealthpts inf"}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(Err(refused).find("value out of range."), std::string::npos);
    }
    EXPECT_EQ(Ok("/ctrl/hp.gethealthpts"), "100.0");
    EXPECT_EQ(Health(), 40.0f);
}

TEST_F(HealthCtrl2Test, RaisingHealthFiresNothingAndLeavesThePreviousHealth) {
    Ok("/ship.ctrlcmd hp {dechealthpts 30}");
    TakeLog();
    Ok("/ship.ctrlcmd hp {sethealthpts 90}");
    EXPECT_EQ(Health(), 90.0f);
    EXPECT_EQ(TakeLog(), "");
    Ok("/ship.ctrlcmd hp {resethealthpts}");
    EXPECT_EQ(Health(), 100.0f);
    // The immediate setter skips the damage rule and the events.
    Ok("/ship.ctrlcmd hp {sethealthptsimm 10}");
    EXPECT_EQ(Health(), 10.0f);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(HealthCtrl2Test, EnergyRegeneratesToTheMaximumAndPointsNever) {
    Ok("/ship.ctrlcmd hp {dechealthpts 50}");
    for (int i = 0; i < 10; ++i)
        Tick(0.1f);
    EXPECT_EQ(Health(), 50.0f) << "points do not regenerate";

    Ok("/ctrl/hp.sethealthtype energy; /ctrl/hp.sethealthrefresh 10000");
    EXPECT_EQ(Ok("/ctrl/hp.gethealthtype"), "energy");
    Tick(1.0f);
    EXPECT_NEAR(Health(), 60.0f, 1e-3) << "10 points per second";
    Ok("/ship.ctrlcmd hp {activate 0}");
    Tick(1.0f);
    EXPECT_NEAR(Health(), 70.0f, 1e-3) << "also while inactive";
    for (int i = 0; i < 10; ++i)
        Tick(1.0f);
    EXPECT_EQ(Health(), 100.0f);
}

// From 50 of 100, half a second later, health + 100 / refresh time x dt: a time of 0 refills at once (100 / 0); one
// that never comes changes nothing; a negative one drains at its rate, down to 0 at most.
TEST_F(HealthCtrl2Test, TheRefreshTimeRegeneratesAtItsRateAndANegativeOneDrains) {
    Ok("/ctrl/hp.sethealthtype energy");
    const struct {
        const char* ms;
        float health;
    } rows[] = {{"10000", 55}, {"1000", 100},  {"0", 100}, {"-0", 100},  {"inf", 50},
                {"1e39", 50},  {"-10000", 45}, {"-1", 0},  {"-inf", 50}, {"-1e39", 50}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ms);
        Ok(std::string("/ctrl/hp.sethealthrefresh ") + row.ms);
        Ok("/ship.ctrlcmd hp {sethealthptsimm 50}");
        Tick(0.5f);
        EXPECT_EQ(Health(), row.health);
    }
    EXPECT_EQ(TakeLog(), "") << "the step fires no event";
}

// A negative refresh time drains from the maximum as a positive one fills: 10 points a second for -10 s. The health
// it leaves is the one the next damage falls from, and a health a setter put below 0 stays where it is.
TEST_F(HealthCtrl2Test, ANegativeRefreshTimeDrainsFromTheMaximum) {
    Ok("/ctrl/hp.sethealthtype energy; /ctrl/hp.sethealthrefresh -10000");
    Tick(1.0f);
    EXPECT_NEAR(Health(), 90.0f, 1e-3);
    Ok("/ship.ctrlcmd hp {activate 0}");
    Tick(1.0f);
    EXPECT_NEAR(Health(), 80.0f, 1e-3) << "also while inactive";
    Tick(1.0f);
    Ok("/ship.ctrlcmd hp {dechealthpts 21}");
    EXPECT_EQ(TakeLog(), "e50") << "a fall from 70, where 75 lies behind";
    for (int i = 0; i < 10; ++i)
        Tick(1.0f);
    EXPECT_EQ(Health(), 0.0f);
    EXPECT_EQ(TakeLog(), "") << "draining fires no event, not even at 0";
    Ok("/ship.ctrlcmd hp {sethealthptsimm -5}");
    Tick(1.0f);
    EXPECT_EQ(Health(), -5.0f);
}

TEST_F(HealthCtrl2Test, EventsAtOneThresholdKeepTheFirstAndRemovalIsByName) {
    Ok("/ctrl/hp.addhealthevent other 50"); // refused, yet the command succeeds
    Ok("/ctrl/hp.onevent other {lappend ::log other}");
    Ok("/ship.ctrlcmd hp {dechealthpts 60}");
    EXPECT_EQ(TakeLog(), "e75 e50");
    Ok("/ctrl/hp.delhealthevent e0");
    EXPECT_EQ(Err("/ctrl/hp.delhealthevent e0"), "TCLScript: hp.delhealthevent - no such event.");
    Ok("/ship.ctrlcmd hp {dechealthpts 60}");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(HealthCtrl2Test, TemplateOnlyAndInstanceOnlyCommandsRefuseTheOtherSide) {
    const std::string unknown = " - command unknown [ctrlcmd].";
    for (const char* cmd : {"sethealthtype energy", "sethealthrefresh 5", "addhealthevent x 3", "delhealthevent e0"})
        EXPECT_EQ(Err(std::string("/ship.ctrlcmd hp {") + cmd + "}"),
                  "TCLScript: hp." + std::string(cmd).substr(0, std::string(cmd).find(' ')) + unknown);
    for (const char* cmd :
         {"dechealthpts 1", "sethealthptsimm 1", "getgenerator", "activatehealth 0", "getcolldist", "getcollobj -self"})
        EXPECT_EQ(Err(std::string("/ctrl/hp.") + cmd),
                  "TCLScript: hp." + std::string(cmd).substr(0, std::string(cmd).find(' ')) + unknown);
    EXPECT_EQ(Err("/ctrl/hp.sethealthtype Energy"), "TCLScript: hp.sethealthtype - wrong type.");
    EXPECT_EQ(Err("/ctrl/hp.sethealthrefresh 100"), "TCLScript: hp.sethealthrefresh - wrong type, must be energy.");
    // The aliases reach the same operations.
    Ok("/ctrl/hp.settype energy; /ctrl/hp.setpoints 80; /ctrl/hp.addevent e10 10");
    EXPECT_EQ(Ok("/ctrl/hp.gethealthtype"), "energy");
    EXPECT_EQ(std::stof(Ok("/ctrl/hp.gethealthpts")), 80.0f);
}

TEST_F(HealthCtrl2Test, SwitchedOffHealthTakesNoDamage) {
    Ok("/ship.ctrlcmd hp {activatehealth 0}; /ship.ctrlcmd hp {dechealthpts 50}");
    EXPECT_EQ(Health(), 100.0f);
    Ok("/ship.ctrlcmd hp {activatehealth 1}; /ship.ctrlcmd hp {dechealthpts 50}");
    EXPECT_EQ(Health(), 50.0f);
}

TEST_F(HealthCtrl2Test, EventScriptsAddressTheInstanceThatFell) {
    world::CObj* other = Make("cobj", "/other");
    Ok("/other.attachctrl2 /ctrl/hp");
    Ok("proc on_e50 {} {lappend ::log [getobj] [gethealthpts]}");
    Ok("/other.ctrlcmd hp {dechealthpts 60}");
    EXPECT_EQ(TakeLog(), "e75 /other 40.0");
    EXPECT_EQ(Health(), 100.0f);
    (void)other;
}

TEST_F(HealthCtrl2Test, AnEventThatDeletesItsObjectEndsTheDamageSafely) {
    network.Host();
    const uint32_t handle = ship->GetHandle();
    Ok("proc on_e75 {} {delete /ship}");
    hp->Damage(60); // hp dies with the ship
    EXPECT_EQ(TakeLog(), "e50");
    EXPECT_EQ(objects().Lookup("/ship"), nullptr);
    ASSERT_EQ(network.healths.size(), 1u);
    EXPECT_EQ(network.healths[0].object, handle) << "the message still names the ship";
}

TEST_F(HealthCtrl2Test, AHostedGameSendsMessage41AndOthersDoNot) {
    Ok("/ship.ctrlcmd hp {dechealthpts 10}");
    EXPECT_TRUE(network.healths.empty()) << "single-player";

    network.Host();
    network.hosting = false; // hosting without a running server is no network game's server
    network.multiplayer = false;
    Ok("/ship.ctrlcmd hp {dechealthpts 10}");
    EXPECT_TRUE(network.healths.empty());

    network.Host();
    Tick();
    Ok("/ship.ctrlcmd hp {dechealthpts 30}");
    ASSERT_EQ(network.healths.size(), 1u);
    EXPECT_EQ(network.healths[0].object, ship->GetHandle());
    EXPECT_EQ(network.healths[0].health, 50.0f);
    EXPECT_EQ(network.healths[0].oldPercent, 80.0f);
    EXPECT_EQ(network.healths[0].newPercent, 50.0f);
    // A raise is sent with both percentages 0; a damage that lowers nothing sends nothing.
    Ok("/ship.ctrlcmd hp {sethealthpts 70}");
    ASSERT_EQ(network.healths.size(), 2u);
    EXPECT_EQ(network.healths[1].health, 70.0f);
    EXPECT_EQ(network.healths[1].oldPercent, 0.0f);
    EXPECT_EQ(network.healths[1].newPercent, 0.0f);
    Ok("/ship.ctrlcmd hp {dechealthpts 0}");
    EXPECT_EQ(network.healths.size(), 2u);
}

// A ship shot down is sent back with full health by its "destroyed" event: the clients hear of the damage first and
// of the new health last, as the host has them.
TEST_F(HealthCtrl2Test, AnEventThatRaisesTheHealthAgainIsToldAfterTheDamage) {
    network.Host();
    Ok("proc on_e0 {} {lappend ::log e0; /ctrl/hp.resethealthpts}");
    hp->Damage(100);
    EXPECT_EQ(TakeLog(), "e75 e50 e0");
    EXPECT_EQ(Health(), 100.0f);
    ASSERT_EQ(network.healths.size(), 2u);
    EXPECT_EQ(network.healths[0].health, 0.0f);
    EXPECT_EQ(network.healths[0].newPercent, 0.0f);
    EXPECT_EQ(network.healths[1].health, 100.0f);
}

TEST_F(HealthCtrl2Test, AClientTakesHealthOnlyFromTheServer) {
    network.Join();
    Ok("/ship.ctrlcmd hp {dechealthpts 50}");
    Ok("/ship.ctrlcmd hp {sethealthpts 20}");
    Ok("/ship.ctrlcmd hp {sethealthpts 200}");
    EXPECT_EQ(Health(), 100.0f);
    EXPECT_EQ(TakeLog(), "");
    // The server's message arrives.
    hp->SetHealthPercent(40, 100, 40);
    EXPECT_EQ(Health(), 40.0f);
    EXPECT_EQ(TakeLog(), "e75 e50");
}

TEST_F(HealthCtrl2Test, AMaximumOfZeroHasNoPercentagesAndFiresNothing) {
    Ok("create chealthctrl2 /ctrl/none; /ctrl/none.addhealthevent dead 0; /ctrl/none.onevent dead {lappend ::log "
       "dead}");
    world::CObj* rock = Make("cobj", "/rock");
    Ok("/rock.attachctrl2 /ctrl/none; /rock.ctrlcmd none {sethealthptsimm 5}");
    Ok("/rock.ctrlcmd none {dechealthpts 10}");
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(InstanceOf<CHealthCtrl2Instance>(rock)->health, 0.0f);
}

TEST_F(HealthCtrl2Test, TheHitGeneratorFiltersAttackersUntilItGoes) {
    EXPECT_EQ(ship->GetControllers()->AsHealth(), static_cast<world::IHealthTarget*>(hp));
    EXPECT_EQ(Ok("/ship.ctrlcmd hp gethitgenerator"), "no hitgeneratorcnt defined!");
    world::CObj* friendShip = Make("cobj", "/friend");
    world::CObj* enemy = Make("cobj", "/enemy");
    Ok("create cobjcontainer /cnt/enemies; /cnt/enemies.addobj /enemy");
    EXPECT_TRUE(hp->TakesDamageFrom(friendShip->GetHandle()));
    EXPECT_EQ(Err("/ship.ctrlcmd hp {sethitgenerator /ship}"),
              "TCLScript: hp.sethitgenerator - sethitgenerator: container unknown.");
    Ok("/ship.ctrlcmd hp {sethitgenerator /cnt/enemies}");
    EXPECT_EQ(Ok("/ship.ctrlcmd hp gethitgenerator"), "/cnt/enemies");
    EXPECT_EQ(Ok("/ctrl/hp.gethitgenerator"), "no hitgeneratorcnt defined!") << "the template keeps its own";
    EXPECT_FALSE(hp->TakesDamageFrom(friendShip->GetHandle()));
    EXPECT_TRUE(hp->TakesDamageFrom(enemy->GetHandle()));

    hp->SetAttacker(enemy->GetHandle());
    EXPECT_EQ(Ok("/ship.ctrlcmd hp getgenerator"), "/enemy");
    Ok("delete /enemy");
    EXPECT_EQ(Ok("/ship.ctrlcmd hp getgenerator"), "");

    Ok("delete /cnt/enemies");
    EXPECT_TRUE(hp->TakesDamageFrom(friendShip->GetHandle())) << "a deleted container filters nothing";
    Ok("create cobjcontainer /cnt/all; /ctrl/hp.sethitgenerator /cnt/all");
    Make("cobj", "/late");
    Ok("/late.attachctrl2 /ctrl/hp");
    EXPECT_EQ(Ok("/late.ctrlcmd hp gethitgenerator"), "/cnt/all") << "new instances copy the template's";
    Ok("/late.ctrlcmd hp delhitgenerator");
    EXPECT_EQ(Ok("/late.ctrlcmd hp gethitgenerator"), "no hitgeneratorcnt defined!");
}

TEST_F(HealthCtrl2Test, ContactCommandsReadTheContactBeingDelivered) {
    // Outside a delivery: empty names, zero values, whatever the word; the direction checks its word first.
    EXPECT_EQ(Ok("/ship.ctrlcmd hp {getcollnode -SELF}"), "");
    EXPECT_EQ(std::stof(Ok("/ship.ctrlcmd hp getcolldist")), 0.0f);
    EXPECT_EQ(Floats("/ship.ctrlcmd hp getcollpoint"), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(Err("/ship.ctrlcmd hp {getcolldir -up}"), "TCLScript: hp.getcolldir - wrong argument.");

    world::CObj* node = Make("cobj", "/ray");
    world::CObj* part = Make("cobj", "/ship/wing");
    node->collisionType = 2;
    node->prevPosition = {0, 10, 0};
    node->position = {3, 6, 0}; // moved (3, -4, 0): direction (0.6, -0.8, 0)
    contacts.contact = sim::ContactView{node, node, ship, part, 12.5f, {1, 2, 3}, {0, 1, 0}};
    contacts.current = true;
    EXPECT_EQ(Ok("/ship.ctrlcmd hp {getcollnode -self}"), "ray");
    EXPECT_EQ(Ok("/ship.ctrlcmd hp {getcollobj -other}"), "wing");
    EXPECT_EQ(Ok("/ship.ctrlcmd hp {getcollnodepath -other}"), "/ship");
    EXPECT_EQ(Ok("/ship.ctrlcmd hp {getcollobjpath -other}"), "/ship/wing");
    EXPECT_EQ(Err("/ship.ctrlcmd hp {getcollobj -SELF}"), "TCLScript: hp.getcollobj - wrong argument.");
    EXPECT_EQ(std::stof(Ok("/ship.ctrlcmd hp getcolldist")), 12.5f);
    EXPECT_EQ(Floats("/ship.ctrlcmd hp getcollpoint"), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Floats("/ship.ctrlcmd hp {getcolldir -normal}"), (std::vector<float>{0, 1, 0}));
    const std::vector<float> reflected = Floats("/ship.ctrlcmd hp {getcolldir -reflect}");
    ASSERT_EQ(reflected.size(), 3u);
    EXPECT_NEAR(reflected[0], 0.6f, 1e-5);
    EXPECT_NEAR(reflected[1], 0.8f, 1e-5);
    EXPECT_NEAR(reflected[2], 0.0f, 1e-5);
    // Only a ray has a direction of travel.
    node->collisionType = 4;
    EXPECT_EQ(Floats("/ship.ctrlcmd hp {getcolldir -reflect}"), (std::vector<float>{0, 0, 0}));
}

} // namespace

namespace sim {
namespace {

// The scene object's health block reads and sets the first health controller it carries.
TEST_F(HealthCtrl2Test, TheObjectsHealthCommandsReachItsHealthController) {
    Ok("/ctrl/hp.sethealthpts 200"); // the template: its maximum
    Ok("/ship.ctrlcmd hp {sethealthpts 50}");
    EXPECT_FLOAT_EQ(std::stof(Ok("/ship.gethealthpts")), 50.0f);
    EXPECT_FLOAT_EQ(std::stof(Ok("/ship.gethealth")), 25.0f);
    Ok("/ship.setallctrl2pts 120");
    EXPECT_FLOAT_EQ(Health(), 120.0f);
    EXPECT_EQ(Ok("catch {/ship.setallctrl2pts -1}"), "1");
    EXPECT_FLOAT_EQ(Health(), 120.0f);
    // An infinite health as the instance's own setter gives it.
    Ok("/ship.setallctrl2pts inf");
    EXPECT_EQ(Ok("/ship.gethealthpts"), "Inf");
    Ok("/ship.setallctrl2pts 120");
    EXPECT_FLOAT_EQ(Health(), 120.0f);
    // Switched off, damage does nothing.
    Ok("/ship.activatehealth 0");
    Ok("/ship.ctrlcmd hp {dechealthpts 30}");
    EXPECT_FLOAT_EQ(Health(), 120.0f);
    Ok("/ship.activatehealth 1");
    Ok("/ship.ctrlcmd hp {dechealthpts 30}");
    EXPECT_FLOAT_EQ(Health(), 90.0f);
    // Without a health controller: -1, and setting fails.
    Make("cobj", "/rock");
    EXPECT_FLOAT_EQ(std::stof(Ok("/rock.gethealth")), -1.0f);
    EXPECT_FLOAT_EQ(std::stof(Ok("/rock.gethealthpts")), -1.0f);
    EXPECT_EQ(Ok("catch {/rock.setallctrl2pts 10}"), "1");
}

} // namespace
} // namespace sim
