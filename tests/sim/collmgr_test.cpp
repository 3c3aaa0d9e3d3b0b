// The collision pass: each narrow-phase handler against brute force, delivery of the nearest ray contact alone,
// callbacks against contact operations, suppression timing, scripts that delete objects during the pass, and
// contacts from the network.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "collisionfixture.h"
#include "math/intersect.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/collisionrecord.h"
#include "sim/feeler.h"
#include "world/contact.h"

namespace {

using colltest::CollisionTest;
using colltest::TestMesh;
using world::CObj;
namespace colltype = sim::colltype;

// Every delivery to a record's callbacks: the node that was first side, the other side's node and the distance.
struct Delivery {
    CObj* self;
    CObj* other;
    float distance;
    int remote;
};

// The log is shared through a function-local static because Record is registered with a null user
// pointer and has no other way to reach the running test. It outlives a single test, so SetUp has
// to empty it.
std::vector<Delivery>& Deliveries() {
    static std::vector<Delivery> log;
    return log;
}

// Copies the contact's values during delivery instead of keeping the reference, so tests can check
// them after the pass, even when an object has been deleted. The manager's remote flag is read
// here because it is back at 0 once ApplyRemoteHit returns.
void Record(world::ContactRecord& contact, void*) {
    sim::CCollMgr* m = sim::GetCollMgr();
    Deliveries().push_back(Delivery{contact.first->node, contact.second->node, contact.distance, m->remote});
}

class CollMgrTest : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        Deliveries().clear();
    }
    // A ray object travelling from `from` to `to` in the last tick.
    TestMesh* RayObject(const std::string& path, math::Vec3 from, math::Vec3 to) {
        TestMesh* o = Node(path, to, 0.0f, colltype::Ray);
        o->collisionMask = 0x3C;
        o->prevPosition = from;
        return o;
    }
    // Needs an object that already has a collision record, since the result of RecordOf is used
    // directly. Node provides one by switching collision on.
    static void Listen(CObj* o) { sim::RecordOf(*o)->AddHitCallback(&Record, nullptr); }
};

// ---- the narrow phase against brute force ------------------------------------------------------------------

// The world triangles of a mesh object.
std::vector<std::array<math::Vec3, 3>> WorldTriangles(const TestMesh& o) {
    // Rebuilds the triangles independently of the collision tree: rotate, then scale, then add the
    // object's own position. No parent transform is applied, so this suits objects directly below
    // the root, and the object must have a soup.
    std::vector<std::array<math::Vec3, 3>> out;
    math::Mat3 r;
    math::QuatRotationMatrix(o.GetRotation(), r);
    const auto place = [&](const math::Vec3& v) {
        math::Vec3 t;
        math::Vec3MulMat3(t, r, v);
        return math::Vec3{t.x * o.GetScale() + o.position.x, t.y * o.GetScale() + o.position.y,
                          t.z * o.GetScale() + o.position.z};
    };
    for (size_t i = 0; i < o.soup->indices.size(); i += 3)
        out.push_back({place(o.soup->positions[o.soup->indices[i]]), place(o.soup->positions[o.soup->indices[i + 1]]),
                       place(o.soup->positions[o.soup->indices[i + 2]])});
    return out;
}

TEST_F(CollMgrTest, RayAgainstTreeMatchesEveryTriangleTestedInTheWorld) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1, 1);
    // Node turns the radius of 3 into a cube of half-edge 3 * 0.57 = 1.71, whose corners lie about
    // 2.96 from the centre. The mesh thus stays inside its bounding sphere, and a sphere test done
    // first cannot cut off a real hit.
    TestMesh* box = Node("/box", math::Vec3{5, 1, -3}, 3.0f, colltype::Box, true);
    math::Quat q;
    math::QuatFromAxisAngle(q, math::Vec3{0.3f, 1, 0.2f}, 0.7f);
    box->SetRotation(q);
    box->SetScale(1.5f);
    // Brings the bounds up to date with the new rotation and scale before the handler is called
    // directly, outside a normal pass.
    Tick();
    // The shooter just fills the first side of the contact. The ray under test is written straight
    // into the manager in the loop, so this object's own zero-length path does not matter.
    TestMesh* shooter = RayObject("/ray", math::Vec3{}, math::Vec3{});
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        const math::Vec3 from{5 + 12 * u(random), 1 + 12 * u(random), -3 + 12 * u(random)};
        const math::Vec3 aim{5 + 3 * u(random), 1 + 3 * u(random), -3 + 3 * u(random)};
        // The factor lies between 0.3 and 1.5: below 1 the segment ends before the aim point,
        // above 1 it runs past it. Both hits and segments that fall short therefore occur.
        const float reach = 0.3f + std::fabs(u(random)) * 1.2f; // some segments stop short
        const math::Vec3 d{(aim.x - from.x) * reach, (aim.y - from.y) * reach, (aim.z - from.z) * reach};
        const float length = math::Vec3Length(d);
        const math::Vec3 unit{d.x / length, d.y / length, d.z / length};
        float nearest = FLT_MAX;
        for (const auto& t : WorldTriangles(*box)) {
            float tt, uu, vv;
            // The direction passed here has length 1, so tt is a distance in world units and can
            // be compared with the segment's length and later with the contact's distance.
            if (math::RayTriangleIntersect(t[0], t[1], t[2], from, unit, tt, uu, vv) && tt >= 0 && tt <= length)
                nearest = std::min(nearest, tt);
        }
        // The manager gets the direction at full length, because here its length also limits how
        // far the ray reaches. The hit flag is cleared by hand so that a result from the previous
        // round cannot pass for this one.
        manager->ray = sim::CollisionRay{from, d};
        manager->searchMode = 2;
        manager->hit = false;
        manager->ResetContact(*shooter, *box);
        manager->CollideRayTree(*box);
        if (nearest == FLT_MAX) {
            // A miss may only disagree at a grazing end of the segment.
            EXPECT_FALSE(manager->hit && manager->contact.distance < length - 1e-3f) << i;
            continue;
        }
        ++hits;
        ASSERT_TRUE(manager->hit) << i;
        EXPECT_NEAR(manager->contact.distance, nearest, 1e-3f) << i;
        EXPECT_EQ(manager->contact.second->object, box);
        EXPECT_NEAR(math::Vec3Length(manager->contact.normal), 1.0f, 1e-4f);
        EXPECT_LT(math::Vec3Dot(manager->contact.normal, d), 0.0f); // faces against the ray
    }
    // Guards against a run that proves nothing: if nearly all segments missed, the checks above
    // would hardly be reached.
    EXPECT_GT(hits, 100);
}

// Unlike the tree test, this one does not stop at the segment's end: a hit is expected for t above
// 1 too. From (0,0,8) along (0,0,-1) to a sphere of radius 2 at the origin, a = 1, b = -8, e = 60
// and disc = 4, so t = 6 and a contact at distance 6 is expected from a direction of length 1.
TEST_F(CollMgrTest, RayAgainstSphereMatchesTheHalfLineInDoublePrecision) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-1, 1);
    TestMesh* ball = Node("/ball", math::Vec3{0, 0, 0}, 2.0f, colltype::Sphere);
    TestMesh* shooter = RayObject("/ray", math::Vec3{}, math::Vec3{});
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        ball->SetPosition(math::Vec3{u(random), u(random), u(random)});
        Tick();
        const math::Vec3 o{8 * u(random), 8 * u(random), 8 * u(random)};
        // Every other ray is aimed near the sphere.
        const float reach = 0.2f + std::fabs(u(random));
        const math::Vec3 d = i % 2 ? math::Vec3{3 * u(random), 3 * u(random), 3 * u(random)}
                                   : math::Vec3{(ball->position.x - o.x + u(random)) * reach,
                                                (ball->position.y - o.y + u(random)) * reach,
                                                (ball->position.z - o.z + u(random)) * reach};
        // Directions shorter than 0.1 are left out, since the formula below divides by their
        // squared length.
        if (math::Vec3Dot(d, d) < 0.01f)
            continue;
        // Brute force: the half-line's first intersection at or after the origin.
        const math::Vec3& c = ball->position;
        // Solves a*t*t + 2*b*t + e = 0, with b as half the usual middle coefficient. The 4.0 taken
        // off in e is the square of the ball's radius of 2 and has to change along with it.
        const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
        const double b = (double(o.x) - c.x) * d.x + (double(o.y) - c.y) * d.y + (double(o.z) - c.z) * d.z;
        const double e = (double(o.x) - c.x) * (o.x - c.x) + (double(o.y) - c.y) * (o.y - c.y) +
                         (double(o.z) - c.z) * (o.z - c.z) - 4.0;
        const double disc = b * b - a * e;
        double t = -1;
        if (disc >= 0) {
            const double t0 = (-b - std::sqrt(disc)) / a, t1 = (-b + std::sqrt(disc)) / a;
            // A negative t0 means the origin is inside the sphere or already past it. Starting at
            // the centre with a unit direction gives t0 = -2 and t1 = 2, so the exit point at 2 is
            // expected. With the sphere behind, t1 is negative as well and counts as a miss.
            t = t0 >= 0 ? t0 : t1;
        }
        manager->ray = sim::CollisionRay{o, d};
        manager->hit = false;
        manager->ResetContact(*shooter, *ball);
        manager->CollideRaySphere(*ball);
        if (disc < 1e-6 && disc > -1e-6)
            continue; // grazing: either answer
        ASSERT_EQ(manager->hit, t >= 0) << i;
        if (t >= 0) {
            ++hits;
            // t counts lengths of d, so it is multiplied by the length of d, sqrt(a), to compare
            // with the contact's world distance.
            EXPECT_NEAR(manager->contact.distance, t * std::sqrt(a), 1e-3) << i;
        }
    }
    EXPECT_GT(hits, 50);
}

// Checks the mesh as a surface, not as a solid. The cube's half-edge is 1.14, so a ball of radius
// 0.2 at its centre is 1.14 from the nearest face, and since 1.2996 is more than 0.04 no hit is
// expected.
TEST_F(CollMgrTest, SphereAgainstTreeMatchesTheNearestTriangleDistance) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1, 1);
    TestMesh* box = Node("/box", math::Vec3{0, 0, 0}, 2.0f, colltype::Box, true);
    math::Quat q;
    box->SetRotation(math::QuatFromAxisAngle(q, math::Vec3{1, 1, 0}, 0.5f));
    TestMesh* ball = Node("/ball", math::Vec3{}, 0.5f, colltype::Sphere);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        ball->SetPosition(math::Vec3{3 * u(random), 3 * u(random), 3 * u(random)});
        ball->localSphere.radius = 0.2f + std::fabs(u(random));
        // The radius is written directly into the field, so the object is marked dirty to make
        // Tick recompute the bounds from it.
        ball->MarkDirty();
        Tick();
        float nearest = FLT_MAX;
        for (const auto& t : WorldTriangles(*box))
            nearest = std::min(nearest, math::PointTriangleDistanceSq(t[0], t[1], t[2], ball->position));
        const float r2 = ball->localSphere.radius * ball->localSphere.radius;
        // Both values are squared distances. Near-touching cases are skipped because rounding
        // could decide them either way.
        if (std::fabs(nearest - r2) < 1e-3f)
            continue;
        manager->hit = false;
        manager->searchMode = 2;
        manager->ResetContact(*ball, *box);
        // The return value is expected to be true for misses too, so it does not tell whether
        // something was hit. That is read from the hit flag, which is why the flag is cleared
        // first.
        EXPECT_TRUE(sim::CCollMgr::CollideByType(ball, box, *manager)); // delivered at once when hit
        ASSERT_EQ(manager->hit, nearest < r2) << i;
        if (manager->hit) {
            ++hits;
            EXPECT_EQ(manager->contact.first->object, ball);
            EXPECT_EQ(manager->contact.second->object, box);
            // A sphere contact has no distance along a ray, so the field holds FLT_MAX.
            EXPECT_EQ(manager->contact.distance, FLT_MAX);
        }
    }
    EXPECT_GT(hits, 50);
}

TEST_F(CollMgrTest, PlayerRulesTestTheShipsSphereAndNameTheShipOnItsSide) {
    TestMesh* box = Node("/box", math::Vec3{0, 0, 0}, 2.0f, colltype::Box, true);
    // The box's face is at x = 1.14 and the ship's centre at 1.5, so the gap of 0.36 is well
    // within the ship's radius of 1. The ship's own cube, of half-edge 0.57, reaches x = 0.93 and
    // overlaps the box as well, which matters for the second half of the test.
    TestMesh* ship = Node("/ship", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Player, true);
    Tick();
    manager->ResetContact(*box, *ship);
    EXPECT_TRUE(sim::CCollMgr::CollideByType(box, ship, *manager));
    EXPECT_TRUE(manager->hit);
    EXPECT_EQ(manager->searchMode, 4);
    EXPECT_EQ(manager->contact.first->object, box);
    EXPECT_EQ(manager->contact.second->object, ship);

    // A sphere of zero radius never hits a tree.
    ship->localSphere.radius = 0;
    ship->MarkDirty();
    Tick();
    manager->ResetContact(*box, *ship);
    // The ship's cube still cuts into the box at this point. A miss with radius 0 therefore shows
    // that the sphere is tested and not the ship's mesh.
    sim::CCollMgr::CollideByType(box, ship, *manager);
    EXPECT_FALSE(manager->hit);
}

TEST_F(CollMgrTest, ARayMissingAParentsSphereSkipsItsChildrenAndTheNearerOfTwoMeshesWins) {
    TestMesh* parent = Node("/p", math::Vec3{0, 0, 10}, 1.0f, colltype::Box, true);
    TestMesh* child = Make<TestMesh>("ctestmesh", "/p/c");
    child->soup = colltest::Cube(0.5f);
    child->localSphere.radius = 0.9f;
    // The position of a child acts as a world position here: the expected contact at 7.5 is this 8
    // less the half-edge 0.5, without the parent's 10 added. The parent's own front face is
    // farther off, at 10 - 0.57 = 9.43.
    child->SetPosition(math::Vec3{0, 0, 8});
    child->objectFlags |= world::objflag::CollisionOn;
    Tick();
    TestMesh* ray = RayObject("/ray", math::Vec3{0, 0, 0}, math::Vec3{0, 0, 20});
    manager->ray = sim::CollisionRay{ray->prevPosition, math::Vec3{0, 0, 20}};
    manager->searchMode = 2;
    manager->ResetContact(*ray, *parent);
    manager->CollideRayTree(*parent);
    ASSERT_TRUE(manager->hit);
    EXPECT_EQ(manager->contact.second->object, child);
    EXPECT_NEAR(manager->contact.distance, 8 - 0.5f, 1e-4f);
    // The child was given the collision flag but no SetCollision call of its own, so the contact
    // names the child as the object struck and the parent as the node that it belongs to.
    EXPECT_EQ(manager->contact.second->node, parent);

    // The child sticks out of the parent's world sphere where the ray passes: nothing is found.
    manager->ray = sim::CollisionRay{math::Vec3{0, 5, 0}, math::Vec3{0, 0, 20}};
    manager->ResetContact(*ray, *parent);
    manager->hit = false;
    // The child's cube now spans y from 4.5 to 5.5, right in the ray's path. The ray passes 5
    // units from the parent's centre, outside its radius of 1, so the search must end at the
    // parent. No Tick follows, as that would refresh the cached spheres.
    child->SetPosition(math::Vec3{0, 5, 10});
    parent->worldSphere.radius = 1.0f; // the parent's cached sphere, as if the child did not enlarge it
    manager->CollideRayTree(*parent);
    EXPECT_FALSE(manager->hit);
}

// ---- the pass and delivery ----------------------------------------------------------------------------------

TEST_F(CollMgrTest, AFeelerCrossingTwoSpheresGetsOneContactTheNearer) {
    auto* feeler = Make<sim::CFeeler>("cfeeler", "/f");
    Node("/near", math::Vec3{0, 0, 30}, 2.0f, colltype::Sphere);
    Node("/far", math::Vec3{0, 0, 60}, 2.0f, colltype::Sphere);
    Ok("/f.setdist 100");
    Listen(feeler);
    Tick();
    manager->Update(0.02f);
    ASSERT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(Deliveries()[0].self, feeler);
    EXPECT_EQ(Deliveries()[0].other->GetName(), "near");
    EXPECT_TRUE(feeler->IsHit());
    // The feeler starts at the origin and looks along z, so it meets the near sphere at 30 - 2 =
    // 28. The far one would have answered at 58.
    EXPECT_NEAR(feeler->HitVector().z, 28.0f, 1e-4f);
    EXPECT_EQ(manager->QueuedContactCount(), 0u);

    // A second feeler crossing the same sphere gets its own contact.
    auto* second = Make<sim::CFeeler>("cfeeler", "/g");
    second->SetPosition(math::Vec3{1, 0, 0});
    Ok("/g.setdist 100");
    Listen(second);
    Tick();
    Deliveries().clear();
    manager->Update(0.02f);
    // The nearest contact is chosen per feeler and not per struck sphere: at x = 1 the second
    // feeler meets the same sphere at about z = 28.27, and the first reports again.
    EXPECT_EQ(Deliveries().size(), 2u);
}

TEST_F(CollMgrTest, CallbacksReplaceContactOperationsAndEachSideSeesItselfFirst) {
    Ok("create ctesthealth /ctrl/h");
    Ok("/ctrl/h.onevent collision {lappend ::seen [getobj]}");
    Ok("set ::seen {}");
    TestMesh* ball = Node("/ball", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    // The cube's near face is at 1.5 - 0.57 = 0.93, just inside the ball's radius of 1. Several
    // tests below use this same placement to get one overlapping pair.
    TestMesh* box = Node("/box", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    Ok("/ball.attachctrl2 /ctrl/h; /box.attachctrl2 /ctrl/h");
    Tick();
    manager->Update(0.02f);
    EXPECT_EQ(Ok("set ::seen"), "/ball /box");
    EXPECT_FALSE(manager->dispatching);

    // With a callback on one record, neither object's contact operation runs.
    Listen(box);
    Ok("set ::seen {}");
    manager->Update(0.02f);
    EXPECT_EQ(Ok("set ::seen"), "");
    // The callback on the box alone silences the scripts of both objects. The ball has no
    // callback, so nothing is reported for its side.
    ASSERT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(Deliveries()[0].self, box);
    EXPECT_EQ(Deliveries()[0].other, ball);
}

// The health controller's contact commands read the contact the pass is delivering, each side seeing itself as
// "-self"; outside a delivery there is none.
TEST_F(CollMgrTest, AHealthControllersCollisionScriptReadsTheContactBeingDelivered) {
    Ok("create chealthctrl2 /ctrl/real");
    Ok("/ctrl/real.onevent collision {lappend ::seen [getobj] [/ctrl/real.getcollnodepath -self] "
       "[/ctrl/real.getcollnodepath -other]}");
    Ok("set ::seen {}");
    Node("/ball", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    Node("/box", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    Ok("/ball.attachctrl2 /ctrl/real; /box.attachctrl2 /ctrl/real");
    Tick();
    manager->Update(0.02f);
    // The words form groups of three, one per event: the object, its own node and the other node.
    // The ball's event gives "/ball /ball /box" and the box's gives "/box /box /ball".
    EXPECT_EQ(Ok("set ::seen"), "/ball /ball /box /box /box /ball");
    EXPECT_EQ(manager->GetCurrentContact(), nullptr);
}

TEST_F(CollMgrTest, SuppressedPairsWaitOutTheirLifetime) {
    TestMesh* ball = Node("/ball", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    TestMesh* box = Node("/box", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    Listen(ball);
    Tick();
    // A lifetime of zero is refused and leaves no entry, so the next call can still create one.
    EXPECT_FALSE(manager->SuppressPair(*ball, *box, 0.0f));
    EXPECT_TRUE(manager->SuppressPair(*ball, *box, 0.25f));
    EXPECT_FALSE(manager->SuppressPair(*box, *ball, 5.0f)); // keeps the first lifetime
    EXPECT_EQ(manager->SuppressionLeft(*ball, *box), 0.25f);
    // A sixteenth is exact in binary, so four steps bring 0.25 to exactly 0 through 0.1875, 0.125
    // and 0.0625. A step such as 0.06 would blur in which pass the entry ends.
    const float step = 0.0625f;
    std::vector<size_t> perPass;
    for (int pass = 0; pass < 6; ++pass) {
        Deliveries().clear();
        manager->Update(step);
        perPass.push_back(Deliveries().size());
    }
    // Four passes make up the lifetime; the entry goes at the end of the fourth, the fifth tests again.
    EXPECT_EQ(perPass, (std::vector<size_t>{0, 0, 0, 0, 1, 1}));

    // A switched-off pass ages nothing; a permanent entry stays until removed.
    EXPECT_TRUE(manager->SuppressPair(*ball, *box, FLT_MAX));
    manager->enabled = false;
    manager->Update(100.0f);
    manager->enabled = true;
    manager->Update(100.0f);
    EXPECT_TRUE(manager->IsSuppressed(*ball, *box));
    EXPECT_TRUE(manager->UnsuppressPair(*ball, *box));
    EXPECT_FALSE(manager->UnsuppressPair(*ball, *box));
}

TEST_F(CollMgrTest, AScriptDeletingBothObjectsDuringThePassLeavesNothingBehind) {
    Ok("create ctesthealth /ctrl/h");
    // The catch keeps the script going when an earlier event of the same pass has already deleted
    // one of the objects.
    Ok("/ctrl/h.onevent collision {catch {delete /a}; catch {delete /b}}");
    Node("/a", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    Node("/b", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    TestMesh* c = Node("/c", math::Vec3{0.5f, 0, 0}, 1.0f, colltype::Box, true);
    TestMesh* r = RayObject("/r", math::Vec3{0, 0, -10}, math::Vec3{0, 0, 10}); // its queued contact names a
    (void)r;
    Ok("/a.attachctrl2 /ctrl/h; /b.attachctrl2 /ctrl/h; /c.attachctrl2 /ctrl/h");
    Tick();
    // Makes sure that the pass starts with several pairs naming the doomed objects. With fewer,
    // the deletions would not disturb the walk over the pairs.
    ASSERT_GE(manager->PairCount(), 4u);
    manager->Update(0.02f);
    EXPECT_EQ(Find("/a"), nullptr);
    EXPECT_EQ(Find("/b"), nullptr);
    // What is left pairs only the living, and the next pass runs cleanly.
    for (size_t i = 0; i < manager->BroadPhase().PairArraySize(); ++i) {
        // With /a and /b gone, just /c and /r are left to form pairs, so /c has to own one end of
        // what remains. Entries below the array size must be live, which means a removal may not
        // leave a hole.
        const auto p = manager->BroadPhase().PairAt(i);
        ASSERT_TRUE(p.Live());
        EXPECT_TRUE(manager->BroadPhase().Owner(p.a) == c || manager->BroadPhase().Owner(p.b) == c);
    }
    manager->Update(0.02f);
    EXPECT_EQ(manager->QueuedContactCount(), 0u);
}

TEST_F(CollMgrTest, ACallbackDeletingTheOtherObjectSkipsItsSide) {
    TestMesh* ball = Node("/ball", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    TestMesh* box = Node("/box", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    Listen(box);
    // The ball's side is delivered first, so its callback removes the box while the box's own
    // callback is still due. The log stays empty because that second delivery has to be dropped.
    sim::RecordOf(*ball)->AddHitCallback(
        [](world::ContactRecord& contact, void*) { core::GetObjManager()->ReleaseObject(contact.second->node); },
        nullptr);
    Tick();
    manager->Update(0.02f);
    EXPECT_EQ(Find("/box"), nullptr);
    EXPECT_TRUE(Deliveries().empty());
    EXPECT_EQ(manager->PairCount(), 0u);
}

TEST_F(CollMgrTest, ObjectsSwitchedOffOrParkedLeaveThePairSet) {
    TestMesh* ball = Node("/ball", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    TestMesh* box = Node("/box", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    Tick();
    ASSERT_EQ(manager->PairCount(), 1u);
    Ok("/box.setcoll 0");
    manager->Update(0.02f);
    EXPECT_EQ(manager->PairCount(), 0u);
    // Switched on again, the record sweeps back in and finds the pair.
    Ok("/box.setcoll 1");
    Tick();
    EXPECT_EQ(manager->PairCount(), 1u);
    // A parked object's pair goes and is not restored until the rectangles cross again.
    ball->objectFlags |= world::objflag::Parked;
    manager->Update(0.02f);
    EXPECT_EQ(manager->PairCount(), 0u);
    ball->objectFlags &= static_cast<uint8_t>(~world::objflag::Parked);
    // Clearing the flag and refreshing the bounds does not bring the pair back: the rectangles end
    // where they already were, so no endpoints cross and no overlap is noticed.
    ball->MarkDirty();
    Tick();
    EXPECT_EQ(manager->PairCount(), 0u);
    box->SetPosition(math::Vec3{10, 0, 0});
    // This Tick between the two moves is needed. Without it the record would go from 1.5 to 1.5
    // and no edge would cross; at 10 the spheres are 8 apart, and the return makes them meet anew.
    Tick();
    box->SetPosition(math::Vec3{1.5f, 0, 0});
    Tick();
    EXPECT_EQ(manager->PairCount(), 1u);
}

TEST_F(CollMgrTest, TheCommandSwitchesThePassForOneFrame) {
    TestMesh* ball = Node("/ball", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    Node("/box", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    Listen(ball);
    Tick();
    EXPECT_EQ(Ok("/sys/collmgr.hascoll"), "1");
    Ok("/sys/collmgr.setcoll 0; /sys/collmgr.debug 1; /sys/collmgr.mask 0");
    manager->Update(0.02f);
    EXPECT_TRUE(Deliveries().empty());
    manager->SetCollisionEnabled(true); // the level frame, after every frame
    manager->Update(0.02f);
    // The contact arrives although the debug and mask commands were not undone, so neither of them
    // holds back delivery once the pass is on again.
    EXPECT_EQ(Deliveries().size(), 1u);
}

// ---- contacts from the network ------------------------------------------------------------------------------

TEST_F(CollMgrTest, RemoteContactsNeedLiveNodesAndFiniteValues) {
    TestMesh* ball = Node("/ball", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    TestMesh* box = Node("/box", math::Vec3{1.5f, 0, 0}, 1.0f, colltype::Box, true);
    TestMesh* part = Make<TestMesh>("ctestmesh", "/box/part");
    // This object has neither a record of its own nor a parent with one, whereas the part above
    // sits below a node that has one. That is what separates the "no record" case from the
    // accepted one.
    TestMesh* loose = Make<TestMesh>("ctestmesh", "/loose");
    Listen(ball);
    Tick();
    const uint32_t hb = ball->GetHandle(), hx = box->GetHandle(), hp = part->GetHandle(), hl = loose->GetHandle();
    const uint32_t manager_handle = manager->GetHandle();
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* what;
        // The values in the table are the distance, the normal, the point, then node and object of
        // the first side and node and object of the second. An object may be the node itself or a
        // part below it.
        sim::RemoteHit hit;
        bool delivered;
    } cases[] = {
        {"good", {3, {0, 1, 0}, {1, 2, 3}, hb, hb, hx, hp}, true},
        {"handle 0", {3, {0, 1, 0}, {1, 2, 3}, 0, 0, hx, hx}, false},
        {"unknown handle", {3, {0, 1, 0}, {1, 2, 3}, hb, hb, 0x7FFFFFF, hx}, false},
        {"not a scene object", {3, {0, 1, 0}, {1, 2, 3}, hb, hb, manager_handle, manager_handle}, false},
        {"no record", {3, {0, 1, 0}, {1, 2, 3}, hb, hb, hl, hl}, false},
        {"object outside its node", {3, {0, 1, 0}, {1, 2, 3}, hb, hp, hx, hx}, false},
        {"one node twice", {3, {0, 1, 0}, {1, 2, 3}, hb, hb, hb, hb}, false},
        {"nan distance", {nan, {0, 1, 0}, {1, 2, 3}, hb, hb, hx, hx}, false},
        {"infinite normal", {3, {0, inf, 0}, {1, 2, 3}, hb, hb, hx, hx}, false},
        {"nan point", {3, {0, 1, 0}, {1, nan, 3}, hb, hb, hx, hx}, false},
    };
    for (const Case& c : cases) {
        Deliveries().clear();
        EXPECT_EQ(manager->ApplyRemoteHit(c.hit), c.delivered) << c.what;
        ASSERT_EQ(Deliveries().size(), c.delivered ? 1u : 0u) << c.what;
        if (c.delivered) {
            EXPECT_EQ(Deliveries()[0].remote, 1);
            EXPECT_EQ(Deliveries()[0].distance, 3.0f);
        }
        // Checked after refused hits as well: the flag must not stay set, or later local contacts
        // would look as if they came from the network.
        EXPECT_EQ(manager->remote, 0);
    }
    // A suppressed pair's remote contact is ignored.
    manager->SuppressPair(*ball, *box, 1.0f);
    Deliveries().clear();
    EXPECT_FALSE(manager->ApplyRemoteHit(cases[0].hit));
    EXPECT_TRUE(Deliveries().empty());
}

// ---- weapons and hits --------------------------------------------------------------------------------------

class HitTest : public CollMgrTest {
protected:
    // Attaches the template and returns the object's own instance, so a test can set its health
    // and read its log. The cast holds just for templates that make a HealthInstance, here
    // "ctesthealth" and the replaced "caictrl2". The object keeps the instance; callers must not
    // delete it.
    colltest::HealthInstance* Health(CObj* o, const std::string& templatePath, float health) {
        auto* t = Find<world::CCtrl2>(templatePath);
        EXPECT_EQ(o->AttachController(t), world::CtrlResult::Attached);
        auto* i = static_cast<colltest::HealthInstance*>(o->FindControllerInstance(t));
        i->health = health;
        return i;
    }
};

TEST_F(HitTest, DamageBeyondAPartsHealthTravelsToItsParent) {
    Ok("create ctesthealth /ctrl/h; create ctesthealth /ctrl/h2");
    Ok("/ctrl/h.onevent hit {lappend ::hits [getobj]}");
    Ok("set ::hits {}");
    TestMesh* ship = Node("/ship", math::Vec3{0, 0, 0}, 3.0f, colltype::Box, true);
    TestMesh* wing = Make<TestMesh>("ctestmesh", "/ship/wing");
    TestMesh* tip = Make<TestMesh>("ctestmesh", "/ship/wing/tip");
    auto* shipHealth = Health(ship, "/ctrl/h", 100);
    auto* wingHealth = Health(wing, "/ctrl/h", 20);
    auto* tipHealth = Health(tip, "/ctrl/h", 50);

    TestMesh* shell = Make<TestMesh>("cweapon", "/shell");
    TestMesh* gun = Make<TestMesh>("ctestmesh", "/gun");
    Ok("create ctestweapon /ctrl/w");
    shell->AttachController(Find<world::CCtrl2>("/ctrl/w"));
    // The shell has a single controller, so the head of its list is the weapon instance. With
    // another one attached, this cast could pick the wrong type.
    auto* weapon = static_cast<colltest::WeaponInstance*>(shell->GetControllers());
    weapon->hitPoints = 30;
    weapon->shooter = gun->GetHandle();

    world::ContactRecord contact;
    contact.first->Reset(ship);
    // Reset names the ship as both node and object; the object is then narrowed to the wing, as
    // when a contact strikes a part. The damage starts at the object and climbs from there.
    contact.first->object = wing;
    contact.second->Reset(shell);
    ship->HitByWeapon(contact);
    // 30 on a part of 20: the wing takes 30, 10 travels on with apply still set.
    EXPECT_EQ(wingHealth->damageLog, std::vector<float>{30});
    EXPECT_EQ(shipHealth->damageLog, std::vector<float>{10});
    EXPECT_EQ(wingHealth->attacker, gun->GetHandle());
    EXPECT_EQ(Ok("set ::hits"), "/ship/wing /ship");

    // 30 on a part of 50 shields its ancestors: they hear "hit" but take nothing.
    Ok("set ::hits {}");
    contact.first->object = tip;
    ship->HitByWeapon(contact);
    EXPECT_EQ(tipHealth->damageLog, std::vector<float>{30});
    EXPECT_EQ(wingHealth->damageLog, std::vector<float>{30});
    EXPECT_EQ(shipHealth->damageLog, std::vector<float>{10});
    EXPECT_EQ(Ok("set ::hits"), "/ship/wing/tip /ship/wing /ship");

    // A hit generator that does not hold the shooter: no damage, still "hit".
    Ok("set ::hits {}");
    // This value differs from the gun's handle, so the tip refuses the shot. Its log stays at the
    // one entry from before, while the event still climbs through the wing to the ship.
    tipHealth->onlyFrom = 12345;
    ship->HitByWeapon(contact);
    EXPECT_EQ(tipHealth->damageLog.size(), 1u);
    EXPECT_EQ(Ok("set ::hits"), "/ship/wing/tip /ship/wing /ship");
}

TEST_F(HitTest, EveryAttachedControllerRaisesThePilotsHitCounter) {
    Ok("create caictrl2 /ctrl/ai; create ctesthealth /ctrl/h; create ctestctrl2 /ctrl/plain");
    TestMesh* ship = Node("/ship", math::Vec3{0, 0, 0}, 3.0f, colltype::Box, true);
    auto* pilot = Health(ship, "/ctrl/ai", 100);
    Health(ship, "/ctrl/h", 100);
    ship->AttachController(Find<world::CCtrl2>("/ctrl/plain"));
    world::ContactRecord contact;
    contact.first->Reset(ship);
    contact.second->Reset(ship);
    ship->OnHit(contact, nullptr, 5, true);
    // The count is one per attached controller, three in all, and not one per hit. It is readable
    // because the fixture puts HealthInstance behind "caictrl2".
    EXPECT_EQ(pilot->hitCount, 3);
    // The hit has no weapon, which gives attacker 0. The field starts at 0xFFFFFFFF, so the 0 also
    // shows that it was written.
    EXPECT_EQ(pilot->attacker, 0u);
}

TEST_F(HitTest, ACollisionRunsOnTheHitPartAndEveryAncestorUpToTheNode) {
    Ok("create ctesthealth /ctrl/h");
    Ok("/ctrl/h.onevent collision {lappend ::seen [getobj]}");
    Ok("set ::seen {}");
    TestMesh* root = Make<TestMesh>("ctestmesh", "/root");
    TestMesh* ship = Node("/root/ship", math::Vec3{0, 0, 0}, 3.0f, colltype::Box, true);
    TestMesh* wing = Make<TestMesh>("ctestmesh", "/root/ship/wing");
    for (CObj* o : {static_cast<CObj*>(root), static_cast<CObj*>(ship), static_cast<CObj*>(wing)})
        Health(o, "/ctrl/h", 10);
    world::ContactRecord contact;
    contact.first->Reset(ship);
    contact.first->object = wing;
    // The other side is a plain object without a weapon, so the call ends in the "collision" event
    // instead of "hit". The root has the same controller but lies above the contact's node, so the
    // climb has to stop before it.
    contact.second->Reset(root);
    ship->HitByWeapon(contact);
    EXPECT_EQ(Ok("set ::seen"), "/root/ship/wing /root/ship");
}

TEST_F(HitTest, AProjectileNeverHitsItsShooter) {
    TestMesh* gun = Node("/gun", math::Vec3{0, 0, 0}, 1.0f, colltype::Sphere);
    TestMesh* other = Node("/other", math::Vec3{0, 0, 5}, 1.0f, colltype::Sphere);
    TestMesh* shell = Make<TestMesh>("cweapon", "/shell");
    shell->collisionType = colltype::Ray;
    shell->collisionMask = 0x3C;
    // The path runs from z = -3 to 8. It meets the gun first, after 2 units, and the other sphere
    // after 7.
    shell->prevPosition = math::Vec3{0, 0, -3};
    shell->SetPosition(math::Vec3{0, 0, 8});
    shell->objectFlags |= world::objflag::CollisionOn;
    shell->SetCollision(true, true);
    Ok("create ctestweapon /ctrl/w");
    shell->AttachController(Find<world::CCtrl2>("/ctrl/w"));
    static_cast<colltest::WeaponInstance*>(shell->GetControllers())->shooter = gun->GetHandle();
    Listen(shell);
    Tick();
    manager->Update(0.02f);
    // The gun must be left out before the nearest contact is chosen. If it were dropped
    // afterwards, it would already have displaced the farther sphere and nothing would be
    // delivered.
    ASSERT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(Deliveries()[0].other, other);
}

} // namespace
