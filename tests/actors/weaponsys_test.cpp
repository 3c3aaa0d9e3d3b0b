// Weapon systems: the fire variants with their cooldown, charge and ammunition, auto-reload and shared stores,
// the aim of a shot, the intercept at equal speeds, rail shots without terrain, the script commands, and the
// shots' network messages on a host and on a client.
#include "actors/weaponsys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "actors/intercept.h"
#include "app/classes.h"
#include "effects/polystrip.h"
#include "math/vector.h"
#include "mesh/classes.h"
#include "render/classes.h"
#include "render/framevisitcontext.h"
#include "weaponfixture.h"

namespace {

using actors::CWeaponSys;
using weapontest::WeaponTest;

struct FireCase {
    const char* name;
    std::function<bool(CWeaponSys&, world::CObj*)> fire;
    bool honoursCooldown;
};

TEST_F(WeaponTest, EveryFireVariantPaysAmmunitionAndAllButSalvosWaitForTheCooldown) {
    world::CObj* target = Target("/gfx/scene/target", math::Vec3{0, 0, 3000});
    const FireCase cases[] = {
        {"Fire", [](CWeaponSys& w, world::CObj* t) { return w.Fire(t, 0); }, true},
        {"FireFocused", [](CWeaponSys& w, world::CObj* t) { return w.FireFocused(t, 0); }, true},
        {"FireAtAimPoint", [](CWeaponSys& w, world::CObj* t) { return w.FireAtAimPoint(t, 0, 0, 3000, 0); }, true},
        {"FireAtPoint",
         [](CWeaponSys& w, world::CObj*) {
             return w.FireAtPoint(math::Vec3{0, 0, 10}, 0, 0, 1, 200, 0);
         },
         true},
        {"FireAtTarget", [](CWeaponSys& w, world::CObj* t) { return w.FireAtTarget(t, 0); }, true},
        {"FireSalvoShot",
         [](CWeaponSys& w, world::CObj*) {
             return w.FireSalvoShot(math::Vec3{0, 0, 3000}, 0, 1, 4, 0, true);
         },
         false},
    };
    for (const FireCase& c : cases) {
        SCOPED_TRACE(c.name);
        pools->ReleaseAll();
        Ok("catch {delete /gfx/scene/gun}");
        gun = Make<CWeaponSys>("cweaponsys", "/gfx/scene/gun");
        // Two rounds (a salvo three) of at most three, a shot every 500 ms.
        Ok("/gfx/scene/gun.addwp2 lasers 2 500 3 0");
        if (!c.honoursCooldown)
            gun->capacity = 3;
        Ok("/gfx/scene/gun.onevent fire {lappend ::log fire}");
        Ok("set ::log {}");

        EXPECT_FLOAT_EQ(gun->GetSlotCharge(0), 0.0f);
        EXPECT_EQ(c.fire(*gun, target), !c.honoursCooldown) << "the cooldown starts at 0";
        Step(250);
        EXPECT_FLOAT_EQ(gun->GetSlotCharge(0), 0.5f);
        Step(250);
        EXPECT_FLOAT_EQ(gun->GetSlotCharge(0), 1.0f);
        Step(250);
        EXPECT_FLOAT_EQ(gun->GetSlotCharge(0), 1.0f) << "stays full";
        EXPECT_TRUE(c.fire(*gun, target));
        EXPECT_EQ(gun->capacity, 1);
        EXPECT_FLOAT_EQ(gun->GetSlotCharge(0), c.honoursCooldown ? 0.0f : 1.0f);
        EXPECT_EQ(c.fire(*gun, target), !c.honoursCooldown) << "at once again";
        Step(500);
        if (c.honoursCooldown) {
            EXPECT_TRUE(c.fire(*gun, target));
        }
        // The store is empty now: nothing fires, whatever the cooldown says.
        EXPECT_EQ(gun->capacity, 0);
        EXPECT_FALSE(c.fire(*gun, target));
        EXPECT_EQ(Ok("set ::log"), c.honoursCooldown ? "fire fire" : "fire fire fire");
        EXPECT_EQ(Waiting(lasers), c.honoursCooldown ? 2u : 1u) << "the shots in flight";
        EXPECT_EQ(Ok("/gfx/scene/gun.reload 5; /gfx/scene/gun.getcapacity"), "3") << "clamped to the maximum";
    }
}

TEST_F(WeaponTest, AutoReloadRefillsOnTheFirstFrameThenEveryPeriod) {
    Ok("/gfx/scene/gun.addwp2 lasers 0 100 10 2000; /gfx/scene/gun.setautoreloadcount 3");
    std::vector<int32_t> seen;
    for (int i = 0; i <= 6; ++i) {
        Step(i == 0 ? 1 : 1000);
        seen.push_back(gun->capacity);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 3, 6, 6, 9, 9, 10}));

    // Unlimited ammunition is never counted, and "reload" leaves it alone.
    CWeaponSys* free = Make<CWeaponSys>("cweaponsys", "/gfx/scene/free");
    Ok("/gfx/scene/free.addwp lasers 7 0");
    Step(1);
    EXPECT_TRUE(free->Fire(nullptr, 0));
    EXPECT_TRUE(free->Fire(nullptr, 0));
    EXPECT_EQ(Ok("/gfx/scene/free.reload 4; /gfx/scene/free.getcapacity"), "7");
}

TEST_F(WeaponTest, LinkedWeaponSystemsDrainOneStoreButKeepTheirOwnCooldowns) {
    Ok("/gfx/scene/gun.addwp2 lasers 2 1000 2 0");
    CWeaponSys* left = Make<CWeaponSys>("cweaponsys", "/gfx/scene/left");
    Ok("/gfx/scene/left.addwp2 lasers 50 1000 50 0; /gfx/scene/left.setcapacitylink /gfx/scene/gun");
    EXPECT_EQ(left->CapacityOwner(), gun);
    Step(1000);
    EXPECT_TRUE(gun->Fire(nullptr, 0));
    EXPECT_TRUE(left->Fire(nullptr, 0)) << "its own cooldown ran out";
    EXPECT_EQ(gun->capacity, 0);
    EXPECT_EQ(left->capacity, 50);
    Step(1000);
    EXPECT_FALSE(left->Fire(nullptr, 0)) << "the owner's store is empty";
    // A link to something that is not a weapon system, or to nothing, is none.
    Ok("/gfx/scene/left.setcapacitylink /gfx/scene");
    EXPECT_EQ(left->capacityLink, 0u);
    EXPECT_TRUE(left->Fire(nullptr, 0));
    Ok("/gfx/scene/left.setcapacitylink /gfx/scene/gun");
    Ok("delete /gfx/scene/gun");
    EXPECT_EQ(left->CapacityOwner(), left) << "a deleted owner reads as none";
}

TEST_F(WeaponTest, AnAimedShotLeavesAlongTheLeadAndReturnsToItsPoolWhenItHitsABox) {
    Ok("/gfx/scene/gun.addwp lasers 0 0; /gfx/scene/gun.setforecast 0");
    world::CObj* box = Target("/gfx/scene/box", math::Vec3{30, 0, 200}, 5);
    frame.Load();
    Step(10);
    const math::Vec3 muzzle = gun->GetPosition();
    ASSERT_TRUE(gun->Fire(box, 0));
    world::CObj* shot = world::AsObj(scene->GetChildren().back());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetParent(), scene);
    // The strew moves the aim sideways by at most half the box's sphere; forward stays in the horizontal plane.
    const math::Vec3 f = Forward(shot);
    const math::Vec3 toBox{30 - muzzle.x, 0, 200 - muzzle.z};
    EXPECT_GT(math::Vec3Dot(f, toBox) / math::Vec3Length(toBox), 0.995f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);
    actors::CWeaponCtrl2Instance* c = actors::FindWeaponCtrl(shot);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetShooter(), 0u) << "no generator root";

    for (int i = 0; i < 60 && shot->GetParent() == scene; ++i)
        Step(20);
    EXPECT_NE(shot->GetParent(), scene) << "back in its pool";
    EXPECT_FLOAT_EQ(Health(box), 90.0f);
    // The ray shot stood at the impact on the box's near face when "hit" ran.
    const std::string log = Ok("set ::log");
    ASSERT_EQ(log.rfind("hit:lasers_h", 0), 0u) << log;
    std::istringstream in(log.substr(log.find(' ')));
    float x = 0, y = 0, z = 0;
    in >> x >> y >> z;
    EXPECT_NEAR(z, 195.0f, 1e-3f);
    EXPECT_TRUE(c->IsActive() == false);
}

TEST_F(WeaponTest, AFocusedShotTurnsTowardItsTargetOnlyInsideTheFocusCone) {
    // The pool is built again: its members copy the template's cone and strew when they are made.
    Ok("/ctrl/laser.setfocusangle 10; /ctrl/laser.setfocusstrew 0; /sys/heapmgr.addheapentry laser lasers 4 0");
    Ok("/gfx/scene/gun.addwp lasers 0 0");
    struct Case {
        float degrees;
        bool turned;
    } cases[] = {{5, true}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * 0.017453292f;
        Ok("catch {delete /gfx/scene/mark}");
        world::CObj* mark = Target("/gfx/scene/mark", math::Vec3{500 * std::sin(a), 0, 500 * std::cos(a)}, 1);
        Step(10);
        ASSERT_TRUE(gun->FireFocused(mark, 0));
        const math::Vec3 f = Forward(world::AsObj(scene->GetChildren().back()));
        EXPECT_NEAR(std::acos(std::min(f.z, 1.0f)), c.turned ? a : 0.0f, 1e-3f);
    }
}

TEST_F(WeaponTest, TheInterceptAtEqualSpeedsIsFiniteAndMeetsTheTarget) {
    struct Case {
        math::Vec3 offset, velocity;
        float speed;
        bool found;
    } cases[] = {
        {{0, 0, 100}, {0, 0, -50}, 50, true}, // equal speeds, coming closer: meets half way
        {{100, 0, 0}, {0, 0, 50}, 50, false}, // equal speeds, crossing at right angles: never
        {{0, 0, 100}, {0, 0, 50}, 50, false}, // equal speeds, running away
        {{0, 0, 100}, {0, 0, 20}, 50, true},  // slower target
        {{0, 0, 100}, {0, 0, 80}, 50, false}, // faster target running away
        {{0, 0, 100}, {30, 0, -40}, 50.0001f, true},
    };
    for (const Case& c : cases) {
        float t = -1;
        const bool found = actors::InterceptTime(c.offset, c.velocity, c.speed, t);
        EXPECT_EQ(found, c.found) << c.offset.z << " " << c.velocity.z;
        if (!found)
            continue;
        ASSERT_TRUE(std::isfinite(t));
        const math::Vec3 meet{c.offset.x + c.velocity.x * t, c.offset.y + c.velocity.y * t,
                              c.offset.z + c.velocity.z * t};
        EXPECT_NEAR(math::Vec3Length(meet), c.speed * t, 1e-2f);
    }

    // Aiming straight up or down still gives a rotation whose forward axis is the aim.
    for (const math::Vec3& d : {math::Vec3{0, 1, 0}, math::Vec3{0, -1, 0}, math::Vec3{0.6f, 0, 0.8f}}) {
        math::Vec3 f;
        math::QuatAxisZ(actors::AimRotation(d), f);
        EXPECT_NEAR(math::Vec3Dot(f, d), 1.0f, 1e-5f) << d.x << " " << d.y << " " << d.z;
    }

    // A lead at equal speeds is a point, and a shot aimed with it a number.
    Ok("create cphysicsctrl2 /ctrl/body");
    world::CObj* ship = Target("/gfx/scene/ship", math::Vec3{0, 0, 1000});
    ship->AttachController(Find<world::CCtrl2>("/ctrl/body"));
    auto* body = dynamic_cast<sim::CPhysicsCtrl2Instance*>(ship->FindController(sim::CPhysicsCtrl2::Descriptor));
    ASSERT_NE(body, nullptr);
    body->velocity = math::Vec3{0, 0, -500};
    const math::Vec3 lead = gun->GetLeadPoint(ship, 500);
    EXPECT_NEAR(lead.z, 500.0f, 1e-2f);
    body->velocity = math::Vec3{500, 0, 0};
    const math::Vec3 across = gun->GetLeadPoint(ship, 500);
    EXPECT_EQ(across.z, 1000.0f) << "no intercept: the target itself";
    EXPECT_TRUE(std::isfinite(across.x));
}

TEST_F(WeaponTest, ARailShotWithoutTerrainGivesItsProjectileBack) {
    Ok("/gfx/scene/gun.addwp lasers 0 0; /gfx/scene/gun.setrailflag 1");
    Ok("create cpolystrip /gfx/scene/gun/rail_strip; /gfx/scene/gun/rail_strip.setsamplenum 40");
    Step(10);
    ASSERT_NE(gun->RailStrip(), nullptr) << "found by the update";
    EXPECT_FALSE(gun->Fire(nullptr, 0));
    EXPECT_EQ(Waiting(lasers), 4u);
    EXPECT_EQ(Ok("set ::log"), "");

    // Toward a point the beam needs no terrain: it is laid to the point at once.
    ASSERT_TRUE(gun->FireAtPoint(math::Vec3{0, 0, 0}, 0, 0, 1, 400, 0));
    world::CPolyStrip* strip = gun->RailStrip();
    EXPECT_TRUE(strip->IsActive());
    ASSERT_GE(strip->railSampleCount, 1u);
    EXPECT_NEAR(strip->samples[0].z, 400.0f, 1e-3f);
    Step(10);
    EXPECT_TRUE(strip->fadingOut) << "the update starts the fade";
}

TEST_F(WeaponTest, AnExhaustedPoolSpendsTheCooldownButReportsNoShot) {
    Ok("/gfx/scene/gun.addwp lasers 0 100");
    for (int i = 0; i < 4; ++i) {
        Step(100);
        EXPECT_TRUE(gun->Fire(nullptr, 0)) << i;
    }
    EXPECT_EQ(Waiting(lasers), 0u);
    Step(100);
    Ok("set ::log {}; /gfx/scene/gun.onevent fire {lappend ::log fire}");
    EXPECT_FALSE(gun->Fire(nullptr, 0));
    EXPECT_FLOAT_EQ(gun->GetSlotCharge(0), 0.0f);
    EXPECT_EQ(Ok("set ::log"), "") << "no shot, no event";
}

TEST_F(WeaponTest, TheCommandsCheckTheirWords) {
    EXPECT_EQ(Error("/gfx/scene/gun.setmuzzleparams2 1 2 3 4 5 6 7 sparkle"),
              "gun.setmuzzleparams2 - illegal blendtype!.");
    Ok("/gfx/scene/gun.setmuzzleparams2 4 1 30 50 3 -1 200 alphablend");
    EXPECT_FLOAT_EQ(gun->muzzleLengthVariance, 0.5f);
    EXPECT_FLOAT_EQ(gun->muzzleTime, 0.2f);
    EXPECT_EQ(gun->muzzleBlendType, 5);
    Ok("/gfx/scene/gun.setforecast 3; /gfx/scene/gun.setplayerforecast -1");
    EXPECT_EQ(gun->forecast, 1.0f);
    EXPECT_EQ(gun->playerForecast, 0.0f);
    // Unknown pools change nothing ("addwp") or add a slot that never fires ("addwp3"); ids above 1 nothing.
    Ok("/gfx/scene/gun.addwp nothing 5 100; /gfx/scene/gun.addwp3 0 nothing 100 1; /gfx/scene/gun.addwp3 2 lasers 1 1");
    ASSERT_EQ(gun->slots.size(), 1u);
    EXPECT_EQ(gun->slots[0].heapEntry, 0u);
    Ok("/gfx/scene/gun.setgeneratorroot /nowhere");
    EXPECT_EQ(gun->generatorRoot, 0u);
    // A negative auto-reload time is no auto-reload, not an endless refill.
    Ok("/gfx/scene/gun.addwp2 lasers 0 100 10 0; /gfx/scene/gun.setautoreloadtime -5");
    Step(10);
    EXPECT_EQ(gun->capacity, 0);
}

TEST_F(WeaponTest, AHostTellsItsClientsOfEveryShotAndAClientReplaysItWithTheSameProjectile) {
    Ok("/gfx/scene/gun.addwp lasers 0 100; /gfx/scene/gun.setgeneratorroot /gfx/scene");
    world::CObj* target = Target("/gfx/scene/player_target", math::Vec3{0, 0, 500});
    network.Host();
    Step(100);
    ASSERT_TRUE(gun->FireAtTarget(target, 0));
    ASSERT_EQ(network.shotsAtTarget.size(), 1u);
    const core::NetShotAtTarget shot = network.shotsAtTarget[0];
    EXPECT_EQ(shot.weaponSystem, gun->GetHandle());
    EXPECT_EQ(shot.target, target->GetHandle());
    EXPECT_EQ(shot.generatorRoot, scene->GetHandle());
    world::CObj* projectile = world::AsObj(objects().GetObjectByHandle(shot.projectile));
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->GetParent(), scene);
    Step(100);
    ASSERT_TRUE(gun->FireAtPoint(math::Vec3{0, 0, 0}, 0, 0, 1, 50, 0));
    ASSERT_EQ(network.shotsAtPoint.size(), 1u);
    EXPECT_EQ(network.shotsAtPoint[0].distance, 50.0f);

    // The same machine as a client: a request goes out, with the aim marker as no target, and nothing flies.
    pools->ReleaseAll();
    network.Join();
    Step(100);
    const size_t waiting = Waiting(lasers);
    ASSERT_TRUE(gun->FireAtTarget(target, 0));
    EXPECT_EQ(network.requestedTargets, std::vector<uint32_t>{0});
    EXPECT_EQ(Waiting(lasers), waiting);
    EXPECT_FLOAT_EQ(gun->GetSlotCharge(0), 0.0f) << "the cooldown is spent";
    // The host's answer launches the projectile it named, at the place it named.
    ASSERT_TRUE(gun->ReplayFireAtTarget(shot));
    EXPECT_EQ(projectile->GetParent(), scene);
    EXPECT_EQ(projectile->GetPosition().z, shot.position.z);
    EXPECT_EQ(actors::FindWeaponCtrl(projectile)->GetShooter(), scene->GetHandle());
    // A handle that names no pooled projectile launches nothing.
    core::NetShotAtTarget bogus = shot;
    bogus.projectile = target->GetHandle();
    EXPECT_FALSE(gun->ReplayFireAtTarget(bogus));
    EXPECT_EQ(target->GetParent(), scene);
    bogus.projectile = 0xFFFFFF;
    EXPECT_FALSE(gun->ReplayFireAtTarget(bogus));
}

class MuzzleFlashTest : public WeaponTest {
protected:
    void InstallClasses() override {
        WeaponTest::InstallClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
    }
};

TEST_F(MuzzleFlashTest, ThreeStepsOverThirtyUnitsDrawShrinkingQuadsTenUnitsApartUntilTheFlashTimeRunsOut) {
    StartNullDevice();
    Ok("/gfx/scene/gun.addwp lasers 0 0; /gfx/scene/gun.setmuzzleparams2 6 0 30 0 3 -1 100 coloradd");
    Step(10);
    render::FrameVisitContext before;
    gun->Visit(before, true);
    EXPECT_TRUE(before.weaponSystems.empty()) << "no flash before a shot";
    ASSERT_TRUE(gun->Fire(nullptr, 0));
    render::FrameVisitContext context; // no camera: the view is the identity
    gun->Visit(context, true);
    ASSERT_EQ(context.weaponSystems.size(), 1u);
    gfx->ClearDraws();
    gun->Draw(context);
    ASSERT_EQ(gfx->Draws().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& bytes = gfx->Draws()[i].vertexBytes;
        ASSERT_EQ(bytes.size(), 4 * sizeof(world::StripVertex));
        const auto* v = reinterpret_cast<const world::StripVertex*>(bytes.data());
        const float cx = (v[0].x + v[1].x + v[2].x + v[3].x) / 4, cz = (v[0].z + v[1].z + v[2].z + v[3].z) / 4;
        EXPECT_NEAR(cx, 0.0f, 1e-4f);
        EXPECT_NEAR(cz, 10.0f * static_cast<float>(i), 1e-4f);
        // Each corner lies the half size times root 2 from the centre, the size falling by 2 per quad.
        const float size = 6.0f - 2.0f * static_cast<float>(i);
        EXPECT_NEAR(std::hypot(v[0].x - cx, v[0].y), size * std::sqrt(2.0f), 1e-3f);
        EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    }
    Step(100);
    render::FrameVisitContext after;
    gun->Visit(after, true);
    EXPECT_TRUE(after.weaponSystems.empty()) << "the flash is over";
}

} // namespace

namespace {

// The demo level's weapon script and templates as the level pack carries them.
class DemoWeaponsTest : public weapontest::WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        for (const char* name : {"weapons", "wp_laser", "wp_enemylaser", "wp_missile", "wp_blast"}) {
            std::ifstream in(std::string(DEMO_LEVEL_SOURCE) + "/" + name + ".qsc");
            ASSERT_TRUE(in) << name;
            scripts.files[std::string(name) + ".qsc"] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        Ok("set HEAPMGR /sys/heapmgr");
    }
};

TEST_F(DemoWeaponsTest, TheDemoPoolsBuildAndAMissileLeavesABlastWhereItHits) {
    Ok("script weapons");
    EXPECT_EQ(Ok("/sys/heapmgr.maxentrycount wp_lasers"), "24");
    EXPECT_EQ(Ok("/sys/heapmgr.maxentrycount wp_enemy_lasers"), "24");
    EXPECT_EQ(Ok("/sys/heapmgr.maxentrycount wp_missiles"), "6");
    EXPECT_EQ(Ok("/sys/heapmgr.maxentrycount wp_blasts"), "6");
    world::CObj* box = Target("/gfx/scene/box", math::Vec3{0, 0, 400}, 8);
    Ok("/gfx/scene/gun.addwp wp_missiles 0 0; /gfx/scene/gun.setgeneratorroot /gfx/scene/gun");
    frame.Load();
    Step(10);
    ASSERT_TRUE(gun->FireAtTarget(box, 0));
    bool blasted = false;
    for (int i = 0; i < 100 && !blasted; ++i) {
        Step(20);
        for (core::CBase* child : scene->GetChildren())
            blasted = blasted || dynamic_cast<actors::CBlast*>(child) != nullptr;
    }
    EXPECT_TRUE(blasted);
    for (int i = 0; i < 10; ++i)
        Step(20);
    EXPECT_LT(Health(box), 100 - 30.0f) << "the missile's hit and its blast";
}

// The enemies' lasers and the player's aiming help follow the difficulty of the single-player game, which the
// configuration mirrors into the global CFG_GAM_DIFFICULTY: below 0 easy, 0 or no (or an unreadable) setting normal,
// above 0 hard. Harder hits harder and scatters less; on easy the cone in which the player's lasers and lock take a
// target (the focus angle of its laser and of its missile) is wider. A network match has no difficulty: it is
// played as normal whatever the machine's setting. The player's own laser hits as hard on every setting.
struct Difficulty {
    const char* setting; // the variable's value, or null when it is not set
    bool network;        // GAMETYPE set, as in a network match
    float damage, scatter, aimDegrees;
};

class DemoDifficultyTest : public DemoWeaponsTest, public ::testing::WithParamInterface<Difficulty> {};

TEST_P(DemoDifficultyTest, TheEnemiesLasersAndThePlayersAimFollowTheDifficulty) {
    const Difficulty& d = GetParam();
    if (d.setting != nullptr)
        Ok(std::string("set CFG_GAM_DIFFICULTY {") + d.setting + "}");
    if (d.network)
        Ok("set GAMETYPE DM");
    Ok("script weapons");
    auto* enemy = dynamic_cast<actors::CWeaponCtrl2*>(objects().Lookup("/ctrl/wp_enemy_laser"));
    auto* own = dynamic_cast<actors::CWeaponCtrl2*>(objects().Lookup("/ctrl/wp_laser"));
    auto* missile = dynamic_cast<actors::CWeaponCtrl2*>(objects().Lookup("/ctrl/wp_missile"));
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(missile, nullptr);
    EXPECT_FLOAT_EQ(enemy->hitPoints, d.damage);
    EXPECT_FLOAT_EQ(enemy->focusStrew, d.scatter);
    EXPECT_FLOAT_EQ(own->hitPoints, 8);
    const float cone = std::cos(d.aimDegrees * 0.017453292f);
    EXPECT_NEAR(own->cosFocusAngle, cone, 1e-6f);
    EXPECT_NEAR(missile->cosFocusAngle, cone, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Settings, DemoDifficultyTest,
                         ::testing::Values(Difficulty{nullptr, false, 3, 2.0f, 3}, Difficulty{"0", false, 3, 2.0f, 3},
                                           Difficulty{"-1", false, 2, 3.0f, 8}, Difficulty{"1", false, 8, 0.5f, 3},
                                           Difficulty{"2", false, 8, 0.5f, 3}, Difficulty{"hard", false, 3, 2.0f, 3},
                                           Difficulty{"-1", true, 3, 2.0f, 3}, Difficulty{"1", true, 3, 2.0f, 3}));

} // namespace
