// The scene object's collision switch and its commands: records made, linked and unlinked, the children's bits,
// the rectangle by collision type, and the node flags of "setbvcoll".
#include <gtest/gtest.h>

#include "collisionfixture.h"
#include "sim/collisionrecord.h"

namespace {

using colltest::CollisionTest;
using colltest::TestMesh;
using world::CObj;
namespace objflag = world::objflag;

// Fixture for the four tests below. They drive objects mostly through script commands, then check
// the results in object flags, script replies and the collision record.
class CollSwitchTest : public CollisionTest {
protected:
    // The base installation runs first, then "csmesh" is bound to TestMesh's factory. That binding
    // is what lets the last test make csmesh objects as TestMesh and fill their soup.
    void InstallClasses() override {
        CollisionTest::InstallClasses();
        // Mesh children: "csmesh" objects with a tree when the test gives them one.
        core::SetClassImplementation("csmesh", MeshInit, TestMesh::ClassFactory);
    }
    static bool MeshInit(core::CClassDescriptor* d, core::CObjManager* k) {
        core::SetListedParent(d, k);
        return true;
    }
};

TEST_F(CollSwitchTest, SetCollOnAPlainObjectSetsChildrenBitsAndMakesNoRecord) {
    Make("cobj", "/o");
    Make("csmesh", "/o/mesh");
    Make("cobj", "/o/plain");
    Make("cviewer", "/o/cam");
    Ok("/o.setcoll 1");
    CObj* o = Find("/o");
    EXPECT_TRUE(o->objectFlags & objflag::CollisionOn);
    EXPECT_TRUE(Find("/o/mesh")->objectFlags & objflag::CollisionOn);
    EXPECT_TRUE(Find("/o/plain")->objectFlags & objflag::CollisionOn);
    // The viewer is the one child that setcoll passes over; the mesh and the plain cobj both get
    // the bit.
    EXPECT_FALSE(Find("/o/cam")->objectFlags & objflag::CollisionOn);
    EXPECT_EQ(Ok("/o.iscollnode"), "0");
    EXPECT_TRUE(o->IsDirty());
    // The record is dereferenced only from here on, because setcoll alone left iscollnode at 0.
    Ok("/o.setcollnode 1");
    EXPECT_EQ(Ok("/o.iscollnode"), "1");
    EXPECT_TRUE(sim::RecordOf(*o)->IsLinked());
    // Off unlinks and leaves the children's bits.
    Ok("/o.setcoll 0");
    // Switching off keeps the record: RecordOf still yields one, merely unlinked.
    EXPECT_FALSE(sim::RecordOf(*o)->IsLinked());
    EXPECT_TRUE(Find("/o/mesh")->objectFlags & objflag::CollisionOn);
    EXPECT_EQ(Ok("/o.hascoll"), "0");
}

TEST_F(CollSwitchTest, TypesMasksAndTheirCommands) {
    Make("cobj", "/o");
    EXPECT_EQ(Ok("/o.getcolltype"), "8");
    // 38 is 32 + 4 + 2, the numbers the loop below reads back for player, sphere and ray.
    EXPECT_EQ(Ok("/o.getcollmask"), "38");
    // Only the first element names std::pair; the list's element type is deduced from it and the
    // bare braces convert to that.
    for (auto [word, type] : {std::pair{"point", 1}, {"ray", 2}, {"sphere", 4}, {"box", 8}, {"player", 32}}) {
        Ok(std::string("/o.setcolltype ") + word);
        EXPECT_EQ(Ok("/o.getcolltype"), std::to_string(type));
    }
    EXPECT_EQ(Err("/o.setcolltype BOX"), "TCLScript: o.setcolltype - wrong type.");
    // 65596 is 65536 + 60, and only the 60 reads back, so bit 16 is dropped.
    Ok("/o.setcollmask 65596");
    EXPECT_EQ(Ok("/o.getcollmask"), "60");
    // The third argument is the mask and the fourth the type word. One call also switches
    // collision on and makes the object a collision node.
    Ok("/o.setcv 1 1 6 sphere");
    EXPECT_EQ(Ok("/o.getcolltype"), "4");
    EXPECT_EQ(Ok("/o.getcollmask"), "6");
    EXPECT_EQ(Ok("/o.hascoll"), "1");
    EXPECT_EQ(Ok("/o.iscollnode"), "1");
    // An unknown word fails without a message and keeps what came before.
    Err("/o.setcv 1 1 2 cube");
    // The mask has moved from 6 to 2 although the command failed, while the type is still the 4
    // set by "sphere".
    EXPECT_EQ(Ok("/o.getcollmask"), "2");
    EXPECT_EQ(Ok("/o.getcolltype"), "4");
    Ok("/o.ripposoff");
    EXPECT_EQ(Ok("/o.hascoll"), "0");
    EXPECT_FALSE(sim::RecordOf(*Find("/o"))->IsLinked());
    EXPECT_EQ(Find("/o")->position.y, -10000.0f);
}

TEST_F(CollSwitchTest, TheRectangleFollowsTheCollisionType) {
    TestMesh* o = Node("/o", math::Vec3{4, 1, 6}, 2.0f, sim::colltype::Sphere);
    Tick();
    sim::CCollisionRecord* r = sim::RecordOf(*o);
    EXPECT_FLOAT_EQ(r->CentreX(), 4);
    EXPECT_FLOAT_EQ(r->HalfZ(), 2);
    // A ray spans the segment travelled in the last tick.
    o->collisionType = sim::colltype::Ray;
    // The segment runs from (0, 10) to (4, 6) in x and z. Its centre is (2, 8) and its half
    // extents are 4 / 2 = 2 on both axes. The sphere's radius is 2 as well, so it is the centre
    // that tells the two cases apart.
    o->prevPosition = math::Vec3{0, 0, 10};
    o->MarkDirty();
    Tick();
    EXPECT_FLOAT_EQ(r->CentreX(), 2);
    EXPECT_FLOAT_EQ(r->CentreZ(), 8);
    EXPECT_FLOAT_EQ(r->HalfX(), 2);
    EXPECT_FLOAT_EQ(r->HalfZ(), 2);
    // A point has no extent; a parked object keeps its old rectangle.
    o->collisionType = sim::colltype::Point;
    o->MarkDirty();
    Tick();
    EXPECT_FLOAT_EQ(r->HalfX(), 0);
    EXPECT_FLOAT_EQ(r->CentreZ(), 6);
    o->objectFlags |= objflag::Parked;
    o->SetPosition(math::Vec3{50, 0, 50});
    Tick();
    // The centre stays at the old x of 4 although the object now stands at 50.
    EXPECT_FLOAT_EQ(r->CentreX(), 4);
}

TEST_F(CollSwitchTest, SetBvCollFollowsTheMeshesCollisionData) {
    TestMesh* root = Make<TestMesh>("csmesh", "/r");
    TestMesh* solid = Make<TestMesh>("csmesh", "/r/solid");
    solid->soup = colltest::Cube();
    Make<TestMesh>("csmesh", "/r/hollow");
    CObj* group = Make("cobj", "/r/group");
    TestMesh* inner = Make<TestMesh>("csmesh", "/r/group/inner");
    inner->soup = colltest::Cube();
    // Only meshes with a soup get CollisionOn. The root and the group get CollisionThroughChildren
    // instead, and the walk goes through the group to reach the inner mesh two levels down.
    Ok("/r.setbvcoll");
    EXPECT_FALSE(root->objectFlags & objflag::CollisionOn);
    EXPECT_TRUE(root->objectFlags & objflag::CollisionThroughChildren);
    EXPECT_TRUE(solid->objectFlags & objflag::CollisionOn);
    EXPECT_FALSE(Find("/r/hollow")->objectFlags & objflag::CollisionOn);
    EXPECT_FALSE(group->objectFlags & objflag::CollisionOn);
    EXPECT_TRUE(group->objectFlags & objflag::CollisionThroughChildren);
    EXPECT_TRUE(inner->objectFlags & objflag::CollisionOn);
}

} // namespace
