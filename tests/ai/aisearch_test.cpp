// The pilot's searches over the scene: the obstacle beside a ship is the one a walk along the scene root's children
// would choose, whatever happened to the children since (moved, made, taken out of the scene and put back, deleted,
// their class given another parent), and a search costs what lies near the ship, not what the scene holds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "aifixture.h"
#include "core/classdescriptor.h"
#include "world/scene.h"
#include "world/sceneindex.h"

namespace {

using actors::CAICtrl2Instance;
using aitest::AITest;

class SearchTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        scene = Make<world::CScene>("cscene", "/gfx/scene");
        ship = Ship("/gfx/scene/ship", {0, 100, 0});
    }

    // The walk: over the scene root's children in order, every one of the class (or derived) that is no sky and
    // not the ship, with a squared distance above 0 and below the best so far (at first the bound), inside the
    // cone of 0.7853982 around the direction.
    const world::CObj* Walk(const math::Vec3& direction, float bound, const char* className) {
        const core::CClassDescriptor* wanted = objects().GetClass(className);
        const core::CClassDescriptor* sky = objects().GetClass("csky");
        const world::CObj* own = ship->GetObject();
        const world::CObj* found = nullptr;
        float best = bound;
        for (core::CBase* child : scene->GetChildren()) {
            const world::CObj* o = world::AsObj(child);
            if (o == nullptr || o == own || !o->IsA(wanted) || o->IsA(sky))
                continue;
            const math::Vec3 v = o->GetPosition() - own->GetPosition();
            const float t = v.x * v.x + v.y * v.y + v.z * v.z;
            if (!(t > 0 && t < best))
                continue;
            const float l = std::sqrt(t);
            if (direction.x * v.x / l + direction.y * v.y / l + direction.z * v.z / l >= 0.7853982f) {
                best = t;
                found = o;
            }
        }
        return found;
    }

    world::CScene* scene = nullptr;
    CAICtrl2Instance* ship = nullptr;
};

TEST_F(SearchTest, TheObstacleIsTheOneAWalkAlongTheSceneChildrenChooses) {
    uint32_t seed = 99;
    const auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // On a grid of hundreds, so that many stand at equal distances.
    const auto place = [&] {
        return math::Vec3{static_cast<float>(next(21)) * 100 - 1000, 100 + static_cast<float>(next(3)) * 100,
                          static_cast<float>(next(21)) * 100 - 1000};
    };
    const char* classes[] = {"csmesh", "csky", "cobj", "ctestmesh"};
    core::CClassDescriptor* testMesh = objects().GetClass("ctestmesh");
    core::CClassDescriptor* plainParent = testMesh->Parent();
    std::vector<std::string> made;
    const auto some = [&]() -> world::CObj* {
        return made.empty() ? nullptr : Find("/gfx/scene/" + made[next(static_cast<uint32_t>(made.size()))]);
    };
    world::CObj* aside = Make("cobj", "/aside");
    const math::Vec3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {0.70710678f, 0, 0.70710678f}};
    for (int step = 0; step < 500; ++step) {
        world::CObj* o = some();
        const uint32_t op = next(12);
        if (op < 5 || o == nullptr) {
            const std::string name = "o" + std::to_string(step);
            Make(classes[next(4)], "/gfx/scene/" + name)->SetPosition(place());
            made.push_back(name);
        } else if (op < 8) {
            o->SetPosition(place());
        } else if (op < 9) {
            // Out of the scene root and back: it comes last among the children again.
            scene->RemoveChild(o);
            aside->AddChild(o);
            if (next(2) == 0) {
                aside->RemoveChild(o);
                scene->AddChild(o);
            }
        } else if (op < 10) {
            objects().ReleaseObject(o);
        } else if (op < 11) {
            // The test meshes' class is given the mesh class as its parent, or its own back.
            testMesh->SetParent(testMesh->Parent() == plainParent ? objects().GetClass("csmesh") : plainParent);
        } else {
            Ok("/gfx/scene/ship.setpos " + std::to_string(next(5) * 100) + " 100 0");
        }
        for (const math::Vec3& d : directions)
            for (float bound : {10000.0f, 90000.0f, 1e6f, FLT_MAX}) {
                const world::CObj* expected = Walk(d, bound, "csmesh");
                ASSERT_EQ(ship->FindObstacleInDirection(d, bound, "csmesh"), expected)
                    << "step " << step << " bound " << bound << " expected "
                    << (expected != nullptr ? expected->GetFullName() : std::string("none"));
            }
    }
    EXPECT_EQ(scene->Index().GaveUp(), 0u);
}

// Thousands of meshes over a wide field: each ship's search beside it visits the few near it, so the searches of all
// the ships cost in proportion to their number, and one whose bound reaches everything still finds the walk's.
TEST_F(SearchTest, ASearchVisitsWhatLiesNearTheShipNotTheWholeScene) {
    constexpr int Side = 60;
    for (int i = 0; i < Side * Side; ++i)
        Make("csmesh", "/gfx/scene/m" + std::to_string(i))
            ->SetPosition(math::Vec3{static_cast<float>(i % Side) * 300, 100, static_cast<float>(i / Side) * 300});
    const uint64_t before = scene->Index().Visited();
    int found = 0;
    for (int i = 0; i < Side * Side; i += 7) {
        Ok("/gfx/scene/ship.setpos " + std::to_string((i % Side) * 300 + 150) + " 100 " +
           std::to_string((i / Side) * 300));
        found += ship->FindObstacleInDirection(math::Vec3{1, 0, 0}, 200.0f * 200.0f, "csmesh") != nullptr;
    }
    const uint64_t searches = (Side * Side + 6) / 7;
    EXPECT_EQ(found, static_cast<int>(searches) - 9) << "each but those at the east edge has one beside it";
    EXPECT_LE(scene->Index().Visited() - before, 40 * searches) << "of " << Side * Side << " meshes";
    const world::CObj* far = ship->FindObstacleInDirection(math::Vec3{1, 0, 0}, FLT_MAX, "csmesh");
    EXPECT_EQ(far, Walk(math::Vec3{1, 0, 0}, FLT_MAX, "csmesh"));
    EXPECT_EQ(scene->Index().GaveUp(), 0u);
}

} // namespace
