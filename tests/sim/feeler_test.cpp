// The feeler: its probe segment and record, the hit state a contact sets and a move clears, and its debug draw.
#include <gtest/gtest.h>

#include <cstring>

#include "app/classes.h"
#include "collisionfixture.h"
#include "math/quaternion.h"
#include "mesh/classes.h"
#include "render/classes.h"
#include "render/framevisitcontext.h"
#include "sim/collisionrecord.h"
#include "sim/feeler.h"

namespace {

using colltest::CollisionTest;
using sim::CFeeler;

// Drives the feeler through script commands and direct calls. Where a contact is wanted, Tick
// comes before manager->Update: the tick brings the collision records and their pairs up to date,
// and the update then delivers the hit.
class FeelerTest : public CollisionTest {
protected:
    void InstallClasses() override {
        CollisionTest::InstallClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
    }
    // The colour of both ends of the one line the draw recorded.
    uint32_t DrawnColour(CFeeler* f) {
        // Drops earlier draws, so the count below covers this call alone and a test can call the
        // helper twice in a row.
        gfx->ClearDraws();
        render::FrameVisitContext context;
        // Drawing changes the feeler: the first draw after a hit uses up the red, so each call
        // here counts as one drawn frame.
        EXPECT_TRUE(f->Draw(context));
        EXPECT_EQ(gfx->Draws().size(), 1u);
        // A failed EXPECT does not leave the function, so the empty list must be caught before it
        // is indexed.
        if (gfx->Draws().empty())
            return 0;
        const auto& bytes = gfx->Draws()[0].vertexBytes;
        EXPECT_EQ(bytes.size(), 32u);
        uint32_t first = 0, second = 0;
        // The 32 bytes are two vertices of 16, each with its colour in the last 4: offsets 12 and
        // 16 + 12 = 28.
        std::memcpy(&first, bytes.data() + 12, 4);
        std::memcpy(&second, bytes.data() + 28, 4);
        EXPECT_EQ(first, second);
        return first;
    }
};

TEST_F(FeelerTest, ANewFeelerIsAHiddenRayNodeWithItsOwnCallback) {
    auto* f = Make<CFeeler>("cfeeler", "/f");
    EXPECT_FALSE(f->IsVisible());
    EXPECT_EQ(f->collisionType, 2);
    EXPECT_EQ(f->collisionMask, 0x3C);
    EXPECT_TRUE(f->TakesPartInCollision());
    ASSERT_NE(sim::RecordOf(*f), nullptr);
    EXPECT_EQ(sim::RecordOf(*f)->HitCallbacks().size(), 1u);
    EXPECT_EQ(Ok("/f.iscollnode"), "1");
}

TEST_F(FeelerTest, SetDistAimsTheProbeAlongTheForwardAxis) {
    auto* f = Make<CFeeler>("cfeeler", "/f");
    math::Quat q;
    f->SetRotation(math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, 1.5707964f)); // forward is +x
    f->SetPosition(math::Vec3{10, 0, 0});
    Ok("/f.setdist 500");
    EXPECT_NEAR(f->Ray().x, 500, 1e-3f);
    // The probe's far end is kept as the previous position: 10 + 500 = 510.
    EXPECT_NEAR(f->prevPosition.x, 510, 1e-3f);
    // With no contact the hit vector is the whole ray.
    EXPECT_NEAR(f->HitVector().x, 500, 1e-3f);
    const world::MotionSegment m = f->GetMotion();
    EXPECT_NEAR(m.start.x, 10, 1e-4f);
    EXPECT_NEAR(m.direction.x, 500, 1e-3f);
    // Its record spans the probe.
    f->MarkDirty();
    Tick();
    // The probe runs from x = 10 to 510, so its middle is 260 and its half width 250.
    EXPECT_NEAR(sim::RecordOf(*f)->CentreX(), 260, 1e-3f);
    EXPECT_NEAR(sim::RecordOf(*f)->HalfX(), 250, 1e-3f);
}

TEST_F(FeelerTest, AContactMarksItHitAndAMoveClearsIt) {
    auto* f = Make<CFeeler>("cfeeler", "/f");
    Ok("/f.setdist 100");
    Node("/ball", math::Vec3{0, 0, 40}, 5.0f, sim::colltype::Sphere);
    Tick();
    manager->Update(0.02f);
    ASSERT_TRUE(f->IsHit());
    // The ball's near side lies at 40 - 5 = 35 along the probe.
    EXPECT_NEAR(f->HitVector().z, 35, 1e-3f);
    // The move clears the hit at once, without a tick, and the hit vector grows back from 35 to
    // the full 100.
    f->SetPosition(math::Vec3{0, 0, 1});
    EXPECT_FALSE(f->IsHit());
    EXPECT_NEAR(f->HitVector().z, 100, 1e-3f);
    // The same frame's contact sets it again.
    Tick();
    manager->Update(0.02f);
    EXPECT_TRUE(f->IsHit());
    // A contact at distance 0 marks it hit with the full ray.
    f->SetHit(true, 0);
    EXPECT_TRUE(f->IsHit());
    EXPECT_NEAR(f->HitVector().z, 100, 1e-3f);
}

TEST_F(FeelerTest, AFeelerOfLengthZeroTestsNothing) {
    auto* f = Make<CFeeler>("cfeeler", "/f");
    // The ball is centred on the feeler, so only the missing length, as setdist was never called,
    // keeps it from being hit.
    Node("/ball", math::Vec3{0, 0, 0}, 5.0f, sim::colltype::Sphere);
    f->MarkDirty();
    Tick();
    manager->Update(0.02f);
    EXPECT_FALSE(f->IsHit());
}

TEST_F(FeelerTest, DeactivatingTakesItOutOfTheBroadPhase) {
    auto* f = Make<CFeeler>("cfeeler", "/f");
    Ok("/f.setdist 100");
    Node("/ball", math::Vec3{0, 0, 40}, 5.0f, sim::colltype::Sphere);
    Tick();
    // Proves the pair existed, so that the count of 0 further down is due to the deactivation.
    ASSERT_EQ(manager->PairCount(), 1u);
    f->SetActive(false);
    EXPECT_FALSE(sim::RecordOf(*f)->IsLinked());
    manager->Update(0.02f);
    EXPECT_EQ(manager->PairCount(), 0u);
    EXPECT_FALSE(f->IsHit());
}

TEST_F(FeelerTest, AHitFeelerIsDrawnRedOnceThenGreen) {
    StartNullDevice();
    auto* f = Make<CFeeler>("cfeeler", "/f");
    Ok("/f.setdist 10");
    // Sets the hit by hand, so no collision pass is needed before drawing.
    f->SetHit(true, 5);
    EXPECT_EQ(DrawnColour(f), CFeeler::HitColour);
    EXPECT_EQ(DrawnColour(f), CFeeler::ClearColour);
    EXPECT_TRUE(f->IsHit()); // bit 0 stays
    // Without the level's feeler display nothing is collected, visible or not.
    f->SetVisible(true);
    render::FrameVisitContext context;
    f->Visit(context, true);
    EXPECT_TRUE(context.feelers.empty());
}

} // namespace
