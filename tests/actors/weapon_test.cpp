// Projectiles and blasts: a blast damages each object it touches once per growth with its fall-off, filtered by
// its container; synchronised hits in a network game; the classes' commands.
#include "actors/weapon.h"

#include <gtest/gtest.h>

#include "sim/healthctrl2.h"
#include "weaponfixture.h"

namespace {

using actors::CBlast;
using weapontest::WeaponTest;

// Takes the gun, Target and Step from WeaponTest; its tests either call OnContact by hand or let
// the collision pass find the contacts.
class BlastTest : public WeaponTest {
protected:
    // A blast of full radius 100 growing over one second, hit points 50, at the origin beside the gun.
    CBlast* Blast(const std::string& mode) {
        // The object names are fixed, so a test that calls Blast again must first delete the
        // blast, container and controller template of the last call.
        Ok("create cweaponctrl2 /ctrl/boom; /ctrl/boom.sethitpoints 50");
        Ok("create cobjcontainer /cont");
        CBlast* blast = Make<CBlast>("cblast", "/gfx/scene/blast");
        // The blast's controller only holds its damage: it does not move the blast.
        EXPECT_FALSE(blast->IsVisible());
        blast->AttachController(Find<world::CCtrl2>("/ctrl/boom"));
        Ok("/gfx/scene/blast.ctrlcmd boom {activate 0}");
        Ok("/gfx/scene/blast.setradius 100; /gfx/scene/blast.setspeed 1000; /gfx/scene/blast.setgenerator "
           "/gfx/scene/gun");
        Ok("/gfx/scene/blast.setcontainer " + mode + " /cont");
        return blast;
    }
};

// Damage follows the blast's current radius r, not the object's distance: 50 * (1 - (r/100)^2).
// Radius 0 gives 50, radius 50 gives 50 * 0.75 = 37.5, and radius 100 gives 0.
TEST_F(BlastTest, DamagesAtRadiusRFallingOffToNothingAtTheRimAndEachObjectOnce) {
    CBlast* blast = Blast("-exclude"); // an empty container excludes nothing
    struct Case {
        float radius, damage;
    } cases[] = {{0, 50}, {50, 37.5f}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        world::CObj* box =
            Target("/gfx/scene/box" + std::to_string(static_cast<int>(c.radius)), math::Vec3{0, 0, c.radius}, 1);
        blast->SetCurrentRadius(c.radius);
        world::ContactRecord contact;
        contact.first->Reset(blast);
        contact.second->Reset(box);
        CBlast::OnContact(contact, blast);
        EXPECT_FLOAT_EQ(Health(box), 100 - c.damage);
        EXPECT_TRUE(blast->WasStruck(box->GetHandle())) << "struck, with or without damage";
        auto* health = dynamic_cast<sim::CHealthCtrl2Instance*>(box->GetControllers());
        ASSERT_NE(health, nullptr);
        if (c.damage > 0) {
            EXPECT_EQ(health->generator, gun->GetHandle()) << "the blast's generator is the attacker";
        }
        // Radius 0 would deal the full 50, so unchanged health shows that the struck record, not
        // the fall-off, holds back the second contact.
        blast->SetCurrentRadius(0);
        CBlast::OnContact(contact, blast);
        EXPECT_FLOAT_EQ(Health(box), 100 - c.damage) << "touched again in the same growth";
    }
    // A generator deleted since "setgenerator" is no attacker.
    Ok("delete /gfx/scene/gun");
    gun = nullptr;
    // The loop left the current radius at 0, so this box takes the full 50; the damage stands even
    // though the attacker handle reads 0.
    world::CObj* late = Target("/gfx/scene/late", math::Vec3{0, 0, 0}, 1);
    world::ContactRecord contact;
    contact.first->Reset(blast);
    contact.second->Reset(late);
    CBlast::OnContact(contact, blast);
    EXPECT_FLOAT_EQ(Health(late), 50.0f);
    EXPECT_EQ(dynamic_cast<sim::CHealthCtrl2Instance*>(late->GetControllers())->generator, 0u);
}

// Ten frames of 100 ms make up the growth of 1000 ms, so the radius rises by 10 a frame. The far
// box begins at z = 149, out of reach of the full radius 100.
TEST_F(BlastTest, GrowsThroughTheCollisionPassStrikingTheNearerHarderThenSwitchesOff) {
    world::CObj* near = Target("/gfx/scene/near", math::Vec3{0, 0, 0}, 1);
    world::CObj* mid = Target("/gfx/scene/mid", math::Vec3{0, 0, 50}, 1);
    world::CObj* far = Target("/gfx/scene/far", math::Vec3{0, 0, 150}, 1);
    CBlast* blast = Blast("-exclude");
    frame.Load();
    for (int i = 0; i < 10; ++i)
        Step(100);
    EXPECT_FLOAT_EQ(blast->CurrentRadius(), 100.0f);
    EXPECT_FLOAT_EQ(Health(near), 100 - 50 * (1 - 0.01f)) << "touched at radius 10";
    EXPECT_LT(Health(mid), 100.0f);
    EXPECT_GT(Health(mid), Health(near));
    EXPECT_FLOAT_EQ(Health(far), 100.0f);

    // One more frame at full size, then the blast switches itself off, ready for another growth.
    const float midHealth = Health(mid);
    Step(100);
    // Switching off sets the radius back to 0 and forgets the struck objects; otherwise the next
    // growth would skip the boxes already hit.
    EXPECT_FALSE(blast->IsActive());
    EXPECT_FLOAT_EQ(blast->CurrentRadius(), 0.0f);
    EXPECT_FALSE(blast->WasStruck(near->GetHandle()));
    EXPECT_FLOAT_EQ(Health(mid), midHealth) << "once per growth";
    Step(100);
    Ok("/gfx/scene/blast.activate 1");
    Step(100);
    Step(100);
    // Near holds 50.5 from the first growth, so a lower value needs a second strike; one at radius
    // 10 would leave about 1.
    EXPECT_LT(Health(near), 50.5f) << "a new growth strikes again";
}

TEST_F(BlastTest, TheContainerChoosesWhatIsDamaged) {
    // The last two fields are the health expected after one frame for the boxes "in" and "out".
    // That frame brings the radius to 10, so a box the filter lets through loses 50 * (1 - 0.1^2)
    // = 49.5.
    struct Case {
        const char* mode;
        bool fillContainer;
        float inside, outside;
    } cases[] = {
        {"-include", false, 100, 100}, // nothing to include
        {"-include", true, 100 - 49.5f, 100},
        {"-exclude", true, 100, 100 - 49.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.fillContainer ? " filled" : " empty"));
        Ok("catch {delete /gfx/scene/blast}; catch {delete /cont}; catch {delete /ctrl/boom}");
        Ok("catch {delete /gfx/scene/in}; catch {delete /gfx/scene/out}");
        // The boxes lie 3 units either side of the centre, so the growing blast meets both in the
        // same frame and the container alone decides which one loses health.
        world::CObj* in = Target("/gfx/scene/in", math::Vec3{0, 0, 3}, 1);
        world::CObj* out = Target("/gfx/scene/out", math::Vec3{0, 0, -3}, 1);
        CBlast* blast = Blast(c.mode);
        if (c.fillContainer)
            Ok("/cont.addobj /gfx/scene/in");
        frame.Load();
        Step(100);
        // Growth takes ten frames, so the blast must still be on; a health of 100 then comes from
        // the filter, not from a blast that has ended.
        EXPECT_TRUE(blast->IsActive());
        EXPECT_FLOAT_EQ(Health(in), c.inside);
        EXPECT_FLOAT_EQ(Health(out), c.outside);
    }
    EXPECT_EQ(Error("/gfx/scene/blast.setcontainer -both /cont"), "blast.setcontainer - wrong argument.");
    EXPECT_EQ(Error("/gfx/scene/blast.setcontainer -include /nowhere"), "blast.setcontainer - container unknown.");
    EXPECT_EQ(Error("/gfx/scene/blast.setgenerator /nowhere"), "blast.setgenerator - object unknown.");
}

TEST_F(WeaponTest, WithSynchronisedHitsOnlyTheHostEndsAProjectile) {
    Ok("/gfx/scene/gun.addwp lasers 0 0");
    // The flag is set on each member while it waits in the pool, so whichever one Fire takes has
    // it.
    for (core::CBase* member : pools->GetEntry(lasers)->GetChildren())
        Ok(member->GetFullName() + ".synchit 1");
    world::CObj* box = Target("/gfx/scene/box", math::Vec3{0, 0, 100}, 5);
    frame.Load();

    // A client's own detection only switches the projectile's collision off: it flies on.
    network.Join();
    Step(10);
    ASSERT_TRUE(gun->Fire(box, 0));
    world::CObj* shot = world::AsObj(scene->GetChildren().back());
    // Thirty steps of 20 ms at 500 units a second cover about 300 units, well past the box's far
    // side at 105.
    for (int i = 0; i < 30; ++i)
        Step(20);
    EXPECT_EQ(shot->GetParent(), scene);
    EXPECT_GT(shot->GetPosition().z, 200.0f) << "through the box";
    EXPECT_FALSE(shot->TakesPartInCollision());
    // The laser's hit event would have written to ::log, so an empty log shows that the client did
    // not process the hit.
    EXPECT_EQ(Ok("set ::log"), "");
    EXPECT_TRUE(network.hits.empty());

    // The host broadcasts the hit, then processes it.
    pools->ReleaseAll();
    network.Host();
    ASSERT_TRUE(gun->Fire(box, 0));
    shot = world::AsObj(scene->GetChildren().back());
    const uint32_t shotHandle = shot->GetHandle();
    for (int i = 0; i < 30 && shot->GetParent() == scene; ++i)
        Step(20);
    EXPECT_NE(shot->GetParent(), scene);
    ASSERT_EQ(network.hits.size(), 1u);
    EXPECT_EQ(network.hits[0].objectA, shotHandle);
    EXPECT_EQ(network.hits[0].objectB, box->GetHandle());
    // The box is centred at 100 with half size 5, so its front face is struck at 95.
    EXPECT_NEAR(network.hits[0].point.z, 95.0f, 1e-3f);
}

} // namespace
