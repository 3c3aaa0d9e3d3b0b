// The scene-object base: transforms of whole subtrees, the subtree bits, the tick and the visit.
#include <gtest/gtest.h>

#include <cmath>

#include "fakemesh.h"
#include "math/quaternion.h"
#include "support/scenefixture.h"
#include "world/light.h"
#include "world/objflags.h"
#include "world/viewer.h"

namespace {

using world::CObj;
using worldtest::EventLog;
using worldtest::FakeMesh;

// With a tolerance of 0, EXPECT_NEAR accepts equal values only; the tests pass 0 where a position
// must come through untouched.
void ExpectVec(const math::Vec3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// The angle is in radians, 1.5707964 being a quarter turn. It carries +x onto -z, which the child
// test below relies on.
math::Quat QuarterTurnAboutY() {
    math::Quat q;
    return math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, 1.5707964f);
}

class ObjTest : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        // Make<FakeMesh>("csmesh", ...) in the tests depends on this call. The fake meshes write
        // their updates and visits to EventLog.
        worldtest::InstallFakeMesh();
    }
    void SetUp() override {
        SceneTest::SetUp();
        // The log does not belong to the fixture, so entries from an earlier test would upset the
        // comparisons with whole lists below.
        EventLog().clear();
    }

    // Ticks without controllers until nothing is dirty.
    void Settle(CObj* root) { root->TickSubtree(0, false); }
};

TEST_F(ObjTest, NewObjectHasTheDocumentedStartState) {
    CObj* o = Make("cobj", "/o");
    // Flags are compared as whole numbers, so an extra bit set at creation fails as well: 0x13 is
    // bits 0, 1 and 4 and nothing else.
    EXPECT_EQ(o->objectFlags, 0x01);
    EXPECT_EQ(o->displayFlags, 0x13);
    EXPECT_EQ(o->appFlags, 0);
    EXPECT_EQ(o->collisionType, 8);
    EXPECT_EQ(o->collisionMask, 0x26);
    EXPECT_EQ(o->GetScale(), 1.0f);
    EXPECT_EQ(o->GetRotation().w, 1.0f);
    EXPECT_EQ(o->GetControllers(), nullptr);
    EXPECT_EQ(o->GetCollisionClass(), CObj::Descriptor);
}

TEST_F(ObjTest, PositionChangesBelowTheThresholdAreIgnored) {
    CObj* parent = Make("cobj", "/p");
    CObj* child = Make("cobj", "/p/c");
    child->SetPosition(math::Vec3{5, 0, 0});
    // The dirty bit is read below as the sign that a move was taken, so whatever the setup left
    // dirty has to be settled first.
    Settle(parent);
    ASSERT_FALSE(parent->IsDirty());

    // Each axis is judged alone: this step is about 1.56e-6 long, above the threshold, but no
    // single axis reaches 1e-6.
    parent->SetPosition(math::Vec3{9e-7f, -9e-7f, 9e-7f});
    EXPECT_FALSE(parent->IsDirty());
    ExpectVec(parent->GetPosition(), 0, 0, 0, 0);

    // A difference of 1e-6 in one axis moves the whole subtree by the full difference.
    parent->SetPosition(math::Vec3{0, 0, 2e-6f});
    EXPECT_TRUE(parent->IsDirty());
    EXPECT_TRUE(child->IsDirty());
    EXPECT_EQ(parent->GetPosition().z, 2e-6f);
    EXPECT_EQ(child->GetPosition().z, 2e-6f);
    EXPECT_EQ(child->GetPosition().x, 5.0f);
}

TEST_F(ObjTest, ChildTurnsWithItsParentAboutTheParentsPosition) {
    CObj* parent = Make("cobj", "/p");
    CObj* child = Make("cobj", "/p/c");
    child->SetPosition(math::Vec3{10, 0, 0});
    const math::Quat q = QuarterTurnAboutY();
    parent->SetRotation(q);

    // Positions are world coordinates, so the parent has to carry its child along: the offset (10,
    // 0, 0) turned a quarter about y is (0, 0, -10). The child had no rotation of its own and ends
    // up with the parent's.
    ExpectVec(child->GetPosition(), 0, 0, -10);
    EXPECT_NEAR(child->GetRotation().y, q.y, 1e-6);
    EXPECT_NEAR(child->GetRotation().w, q.w, 1e-6);
    EXPECT_TRUE(child->IsDirty());
}

TEST_F(ObjTest, TurningKeepsEveryDescendantsPlaceRelativeToTheObject) {
    CObj* parent = Make("cobj", "/p");
    CObj* child = Make("cobj", "/p/c");
    CObj* grandchild = Make("cobj", "/p/c/g");
    parent->SetPosition(math::Vec3{100, 20, -30});
    grandchild->SetPosition(math::Vec3{100, 25, -20});
    math::Quat tilt;
    math::QuatFromAxisAngle(tilt, math::Vec3{1, 0, 0}, 0.3f);
    parent->SetRotation(tilt);
    // The child already took this rotation over from its parent, so the call turns nothing further
    // and the grandchild keeps its offset.
    child->SetRotation(tilt);

    // The grandchild sits at (0, 5, 10) in the parent's frame; a further turn of the parent keeps that.
    math::Quat turn;
    // The axis is not of unit length, but the check does not hang on the exact turn: offsets are
    // compared in whatever frame the parent ends up with.
    math::QuatFromAxisAngle(turn, math::Vec3{0, 1, 1}, 1.1f);
    math::Quat newRotation;
    math::QuatMultiply(newRotation, parent->GetRotation(), turn);
    // Undoes the parent's rotation by taking the dot product of the world offset with each of the
    // parent's axes. It reads the parent's rotation at the time of the call, so it has to run once
    // before and once after the turn.
    auto local = [&](const CObj* o) {
        math::Vec3 d{o->GetPosition().x - parent->GetPosition().x, o->GetPosition().y - parent->GetPosition().y,
                     o->GetPosition().z - parent->GetPosition().z};
        math::Vec3 x, y, z;
        math::QuatAxisX(parent->GetRotation(), x);
        math::QuatAxisY(parent->GetRotation(), y);
        math::QuatAxisZ(parent->GetRotation(), z);
        return math::Vec3{d.x * x.x + d.y * x.y + d.z * x.z, d.x * y.x + d.y * y.y + d.z * y.z,
                          d.x * z.x + d.y * z.y + d.z * z.z};
    };
    const math::Vec3 before = local(grandchild);
    parent->SetRotation(newRotation);
    const math::Vec3 after = local(grandchild);
    // The offsets are differences of coordinates near 100, where neighbouring floats lie about
    // 7.6e-6 apart, and they pass through several products; the default tolerance would be too
    // tight.
    ExpectVec(after, before.x, before.y, before.z, 1e-3f);
    // The parent is the pivot of its own turn, so its position must not change even by rounding.
    ExpectVec(parent->GetPosition(), 100, 20, -30, 0);
}

TEST_F(ObjTest, RotationIsStoredNormalised) {
    CObj* o = Make("cobj", "/o");
    o->SetRotation(math::Quat{0, 0, 0, 2});
    // A quaternion of length 2 is divided by its length; 2 / 2 is exact in floats, so plain
    // equality will do.
    EXPECT_EQ(o->GetRotation().w, 1.0f);
    o->SetRotation(math::Quat{0, 2, 0, 0});
    EXPECT_EQ(o->GetRotation().y, 1.0f);
}

TEST_F(ObjTest, ScalingAParentScalesItsChildrensOffsetsAndScales) {
    CObj* parent = Make("cobj", "/p");
    CObj* child = Make("cobj", "/p/c");
    parent->SetPosition(math::Vec3{1, 1, 1});
    child->SetPosition(math::Vec3{4, 1, 1});
    Settle(parent);

    // Setting the scale the object already has is no change and must not make the settled tree
    // dirty.
    parent->SetScale(1.0f);
    EXPECT_FALSE(parent->IsDirty());

    parent->SetScale(2.0f);
    // Only the offset from the parent is scaled: x becomes 1 + (4 - 1) * 2 = 7, while y and z have
    // no offset and stay at 1.
    ExpectVec(child->GetPosition(), 7, 1, 1);
    EXPECT_EQ(child->GetScale(), 2.0f);
    EXPECT_EQ(parent->GetScale(), 2.0f);
    ExpectVec(parent->GetPosition(), 1, 1, 1);
    EXPECT_TRUE(parent->IsDirty()); // marked by the child
}

TEST_F(ObjTest, ScaleBackFromZeroStaysFinite) {
    CObj* parent = Make("cobj", "/p");
    CObj* child = Make("cobj", "/p/c");
    child->SetPosition(math::Vec3{4, 0, 0});
    parent->SetScale(0);
    // A factor of new scale over old would be 1 / 0 here, and infinity would spoil the child. Its
    // scale must return to 1, but its position need only be finite, not back at 4.
    parent->SetScale(1);
    EXPECT_EQ(parent->GetScale(), 1.0f);
    EXPECT_EQ(child->GetScale(), 1.0f);
    EXPECT_TRUE(std::isfinite(child->GetPosition().x));
}

TEST_F(ObjTest, TickClearsTheDirtyBitsAndMergesOnlyObjectAndMeshChildren) {
    CObj* parent = Make("cobj", "/p");
    auto* mesh = Make<FakeMesh>("csmesh", "/p/m");
    auto* light = Make<world::CLight>("clight", "/p/l");
    CObj* plain = Make("cobj", "/p/o");
    mesh->SetPosition(math::Vec3{10, 0, 0});
    light->SetPosition(math::Vec3{-500, 0, 0});
    plain->SetPosition(math::Vec3{0, 0, 0});
    parent->TickSubtree(0, false);

    for (CObj* o : {parent, static_cast<CObj*>(mesh), static_cast<CObj*>(light), plain})
        EXPECT_FALSE(o->IsDirty()) << o->GetName();
    // The mesh sphere (10, 0, 0) r 1 merged with the points at the origin: the light far away does not count.
    EXPECT_NEAR(parent->worldSphere.radius, 5.5f, 1e-5);
    // Along x the merged sphere runs from the origin to the far side of the mesh at 10 + 1 = 11,
    // which gives 5.5 for both centre and radius.
    ExpectVec(parent->worldSphere.centre, 5.5f, 0, 0);
}

TEST_F(ObjTest, RemovingTheLastUpdatingChildClearsTheUpdateBitUpTheTree) {
    CObj* a = Make("cobj", "/a");
    CObj* b = Make("cobj", "/a/b");
    auto* other = Make<FakeMesh>("csmesh", "/a/b/other");
    auto* leaf = Make<FakeMesh>("csmesh", "/a/b/leaf");
    leaf->wantsUpdate = true;
    // The wish alone is not seen from above; this call carries it into the flags of /a/b and /a.
    leaf->PropagateUpdateFlag(true);
    other->wantsUpdate = true;
    other->PropagateUpdateFlag(true);
    ASSERT_TRUE(a->objectFlags & world::objflag::WantsUpdate);

    objects().ReleaseObject(leaf);
    EXPECT_TRUE(a->objectFlags & world::objflag::WantsUpdate); // the other child still wants updates
    // With the last wish gone the bit has to fall at every level, not just in the direct parent.
    objects().ReleaseObject(other);
    EXPECT_FALSE(b->objectFlags & world::objflag::WantsUpdate);
    EXPECT_FALSE(a->objectFlags & world::objflag::WantsUpdate);
}

TEST_F(ObjTest, AddingAChildWithControllersMarksSceneAncestorsOnly) {
    Make("cobj", "/top");
    Make("cobj", "/top/mid");
    CObj* loose = Make("cobj", "/loose");
    Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/t");
    Ok("/loose.attachctrl2 /ctrl/t");
    ASSERT_TRUE(loose->objectFlags & world::objflag::HasControllers);

    // The controller was attached while the object stood elsewhere, so the bits on /top/mid and
    // /top can only come from AddChild. Between the two calls the object has no parent.
    objects().GetRoot()->RemoveChild(loose);
    Find("/top/mid")->AddChild(loose);
    EXPECT_TRUE(Find("/top/mid")->objectFlags & world::objflag::HasControllers);
    EXPECT_TRUE(Find("/top")->objectFlags & world::objflag::HasControllers);
}

TEST_F(ObjTest, ChildrenAreTickedBeforeTheirParentsOwnUpdate) {
    auto* parent = Make<FakeMesh>("csmesh", "/p");
    auto* first = Make<FakeMesh>("csmesh", "/p/first");
    auto* second = Make<FakeMesh>("csmesh", "/p/second");
    for (FakeMesh* m : {parent, first, second}) {
        m->wantsUpdate = true;
        m->PropagateUpdateFlag(true);
    }
    parent->TickSubtree(0.1f, true);
    // Siblings run in the order they were made, and the parent comes last although it was made
    // first.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"update first", "update second", "update p"}));
}

TEST_F(ObjTest, QuietBranchesAreNotWalked) {
    auto* parent = Make<FakeMesh>("csmesh", "/p");
    auto* child = Make<FakeMesh>("csmesh", "/p/c");
    child->wantsUpdate = true; // wished, but never propagated: the branch looks quiet
    // This tick settles the new objects, so that leftover dirty bits give the next one no reason
    // to go down the branch.
    parent->TickSubtree(0, false);
    EventLog().clear();
    parent->TickSubtree(0.1f, true);
    EXPECT_TRUE(EventLog().empty());
}

// A light (wants a visit) below an invisible parent is visited as not visible; its sibling meshes are not.
TEST_F(ObjTest, InvisibleBranchesAreVisitedOnlyAlongObjectsThatWantIt) {
    auto* parent = Make<FakeMesh>("csmesh", "/p");
    auto* mesh = Make<FakeMesh>("csmesh", "/p/mesh");
    auto* light = Make<world::CLight>("clight", "/p/light");
    auto* watcher = Make<FakeMesh>("csmesh", "/p/watcher");
    watcher->wantsVisit = true;
    watcher->PropagateVisitFlag(true);
    // An object needs a radius to be found out of view; without one it counts as visible.
    parent->localSphere.radius = 10;
    light->SetPosition(math::Vec3{0, 0, 50});
    mesh->SetPosition(math::Vec3{0, 0, 50});
    watcher->SetPosition(math::Vec3{0, 0, 50});
    // The parent moves last because its children follow it, from z 50 to -950. Placed after this
    // move, they would stand at z 50 in world coordinates, away from their parent.
    parent->SetPosition(math::Vec3{0, 0, -1000}); // the whole branch behind the camera
    parent->TickSubtree(0, false);
    light->type = render::LightType::Directional;

    auto* camera = Make<world::CViewer>("cviewer", "/camera");
    camera->UpdateCamera(0);
    frame.context.Reset();
    frame.context.viewer = camera;
    EXPECT_FALSE(parent->Visit(frame.context, true));
    // The digit is the visibility handed in: the parent logs the 1 it was called with although its
    // own result is false, and hands 0 to the watcher. The plain mesh is missing because it never
    // asked for a visit.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"visit watcher 0", "visit p 1"}));
    EXPECT_EQ(frame.LightNames(), "light");

    // An inactive light stops wanting the visit, and the branch is no longer entered for it.
    light->SetActive(false);
    EventLog().clear();
    watcher->wantsVisit = false;
    // The light and the watcher were the two reasons to enter the branch, and the parent's bit
    // falls only when both are gone.
    watcher->PropagateVisitFlag(false);
    EXPECT_FALSE(parent->objectFlags & world::objflag::WantsVisit);
    frame.context.Reset();
    frame.context.viewer = camera;
    parent->Visit(frame.context, true);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"visit p 1"}));
    EXPECT_EQ(frame.LightNames(), "");
}

TEST_F(ObjTest, ObjectsWithoutRadiusAreAlwaysVisible) {
    CObj* o = Make("cobj", "/o");
    // As far behind the camera as the branch in the test above, but without a radius there is
    // nothing to hold against the view.
    o->SetPosition(math::Vec3{0, 0, -1000});
    o->TickSubtree(0, false);
    auto* camera = Make<world::CViewer>("cviewer", "/camera");
    frame.context.viewer = camera;
    EXPECT_TRUE(o->Visit(frame.context, true));
}

TEST_F(ObjTest, PreviousPositionIsKeptWhileNoControllerRuns) {
    CObj* o = Make("cobj", "/o");
    Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/t");
    o->SetPosition(math::Vec3{1, 2, 3});
    o->TickSubtree(0.1f, true);
    ExpectVec(o->GetPrevPosition(), 0, 0, 0, 0);

    Ok("/o.attachctrl2 /ctrl/t");
    o->TickSubtree(0.1f, false); // the load tick runs no controller
    ExpectVec(o->GetPrevPosition(), 0, 0, 0, 0);
    o->TickSubtree(0.1f, true);
    // The previous position is taken over only by a tick that runs a controller; the two ticks
    // before this one left it at the origin.
    ExpectVec(o->GetPrevPosition(), 1, 2, 3, 0);

    Ok("/o.detachctrl2 /ctrl/t");
    o->SetPosition(math::Vec3{7, 7, 7});
    o->TickSubtree(0.1f, true);
    ExpectVec(o->GetPrevPosition(), 1, 2, 3, 0);
    const world::MotionSegment motion = o->GetMotion();
    // The motion runs from the kept previous position to the current one, (7, 7, 7) - (1, 2, 3),
    // and is not normalised.
    ExpectVec(motion.direction, 6, 5, 4, 0);
}

// Scripts run from a controller's update may delete objects of the tree being ticked.
TEST_F(ObjTest, AControllerMayDeleteItsObjectOrItsParentDuringTheTick) {
    Make("cobj", "/p");
    Make("cobj", "/p/a");
    Make("cobj", "/p/b");
    Make("cobj", "/p/c");
    Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/killer");
    Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/counter");
    // The inner script runs for the object being updated, so getfullname yields the path of
    // whichever object the controller is attached to.
    Ok("/ctrl/killer.onevent update {objcmd {delete [getfullname]}}");
    // The controller attached last runs first, so on /p/a the killer goes before the counter,
    // whose turn is still to come when the object disappears.
    Ok("/p/a.attachctrl2 /ctrl/counter; /p/a.attachctrl2 /ctrl/killer; /p/c.attachctrl2 /ctrl/counter");
    Find("/p")->TickSubtree(0.1f, true);
    EXPECT_EQ(Find("/p/a"), nullptr);
    // The deleted object's older instance did not run; the next sibling still did.
    EXPECT_EQ(testsupport::ControllerLog(), (std::vector<std::string>{"update killer a", "update counter c"}));

    Ok("delete /ctrl/killer");
    Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/parentkiller");
    Ok("/ctrl/parentkiller.onevent update {delete /p}");
    Ok("/p/b.attachctrl2 /ctrl/parentkiller");
    // Here the deleted object is the very one whose TickSubtree is running, with /p/c still
    // waiting for its turn. The check afterwards looks it up by name, since a pointer kept from
    // before would dangle.
    Find("/p")->TickSubtree(0.1f, true);
    EXPECT_EQ(Find("/p"), nullptr);
}

TEST_F(ObjTest, SetVisibleAllAndSetActiveAllReachTheWholeSubtree) {
    CObj* p = Make("cobj", "/p");
    CObj* c = Make("cobj", "/p/c");
    CObj* g = Make("cobj", "/p/c/g");
    p->SetVisibleAll(false);
    p->SetActiveAll(false);
    // The grandchild matters here: a call that stopped at the direct children would pass with the
    // first two alone.
    for (CObj* o : {p, c, g}) {
        EXPECT_FALSE(o->IsVisible());
        EXPECT_FALSE(o->IsActive());
    }
}

} // namespace
