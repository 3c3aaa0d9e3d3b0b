// The scene root: its process-wide pointer, the tick and visit entry points, the reordering of the player's
// objects and the index of where its children stand.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "support/scenefixture.h"
#include "world/scene.h"
#include "world/sceneindex.h"

namespace {

using testsupport::ControllerLog;

class SceneRootTest : public testsupport::SceneTest {
protected:
    void SetUp() override {
        // Test controllers stand in for the player's controller classes.
        testsupport::InstallTestControllerAs("cplayerctrl2");
        testsupport::InstallTestControllerAs("cplayergunctrl2");
        SceneTest::SetUp();
        scene = Make<world::CScene>("cscene", "/gfx/scene");
        Make<testsupport::TestCtrl2>("cplayerctrl2", "/ctrl/pilot");
        Make<testsupport::TestCtrl2>("cplayergunctrl2", "/ctrl/gunner");
        Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/other");
    }

    std::string Children() { return Ok("/gfx/scene.getsucc"); }

    world::CScene* scene = nullptr;
};

TEST_F(SceneRootTest, TheSceneIsReachableWhileItExists) {
    EXPECT_EQ(world::GetScene(), scene);
    // The engine holds the scene root: a script cannot delete it, the level's end does.
    EXPECT_EQ(Err("delete /gfx/scene"), "TCLScript: delete /gfx/scene - /gfx/scene belongs to the engine.");
    EXPECT_EQ(Err("delete /gfx"), "TCLScript: delete /gfx - /gfx/scene belongs to the engine.");
    scripts.files["other.qsc"] = "# class: cobj\n";
    EXPECT_EQ(Err("/gfx/scene.replace other"), "TCLScript: scene.replace - /gfx/scene belongs to the engine.");
    EXPECT_EQ(world::GetScene(), scene);
    objects().DeleteObject("/gfx");
    EXPECT_EQ(world::GetScene(), nullptr);
}

TEST_F(SceneRootTest, ThePlayersObjectsMoveToTheEnd) {
    for (const char* name : {"A", "P", "B", "G", "C"})
        Make("cobj", std::string("/gfx/scene/") + name);
    Ok("/gfx/scene/A.attachctrl2 /ctrl/other; /gfx/scene/P.attachctrl2 /ctrl/pilot;"
       " /gfx/scene/G.attachctrl2 /ctrl/gunner");
    const uint8_t bits = scene->objectFlags;
    scene->ReorderChildren();
    EXPECT_EQ(Children(), "A B C P G ");
    EXPECT_EQ(scene->objectFlags, bits);
    EXPECT_EQ(Find("/gfx/scene/P")->GetParent(), scene);

    // Objects made later come after the player's.
    Make("cobj", "/gfx/scene/D");
    EXPECT_EQ(Children(), "A B C P G D ");
}

TEST_F(SceneRootTest, ASceneWithoutPlayerObjectsKeepsItsOrder) {
    for (const char* name : {"x", "y", "z"})
        Make("cobj", std::string("/gfx/scene/") + name);
    scene->ReorderChildren();
    EXPECT_EQ(Children(), "x y z ");
}

TEST_F(SceneRootTest, TheLoadTickRunsNoControllerAndKeepsPreviousPositions) {
    world::CObj* ship = Make("cobj", "/gfx/scene/ship");
    Ok("/gfx/scene/ship.attachctrl2 /ctrl/other; /gfx/scene/ship.setpos 5 0 0");
    frame.Load();
    EXPECT_TRUE(ControllerLog().empty());
    EXPECT_EQ(ship->GetPrevPosition().x, 0.0f);
    EXPECT_FALSE(ship->IsDirty());
    frame.Run(0.02f);
    EXPECT_EQ(ControllerLog(), (std::vector<std::string>{"update other ship"}));
    EXPECT_EQ(ship->GetPrevPosition().x, 5.0f);
}

TEST_F(SceneRootTest, VisitChildrenVisitsEveryChildAsVisible) {
    Make("clight", "/gfx/scene/sun");
    world::CObj* hidden = Make("cobj", "/gfx/scene/hidden");
    Make("clight", "/gfx/scene/hidden/lamp");
    hidden->SetVisible(false); // the visible bit is for the drawables; the walk still enters the branch
    frame.Run(0);
    EXPECT_EQ(frame.LightNames(), "sun lamp");
}

} // namespace

// The scene's index offers a search what a walk along the scene's children finds: the nearest child that a filter
// takes, of equal distances the earlier child, through children made, moved (alone, with their parent, by turning
// and scaling the scene), taken out of the scene and put back, renamed, deleted, reordered, and placed out of the
// cells' reach. A search near a point visits the few children near it.
TEST_F(SceneRootTest, TheIndexFindsWhatAWalkAlongTheChildrenFinds) {
    Make<testsupport::TestCtrl2>("cplayerctrl2", "/ctrl/player");
    uint32_t seed = 2024;
    const auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Whole hundreds make equal distances common.
    const auto place = [&] {
        return math::Vec3{static_cast<float>(next(41)) * 100 - 2000, static_cast<float>(next(5)) * 100,
                          static_cast<float>(next(41)) * 100 - 2000};
    };
    // Names starting with "a" pass the filter.
    const auto takes = [](const world::CObj& o) { return o.GetName()[0] == 'a'; };
    struct Found {
        const world::CObj* object = nullptr;
        float d2 = 0;
    };
    const auto walk = [&](const math::Vec3& c, float limit) {
        Found best{nullptr, limit};
        for (core::CBase* child : scene->GetChildren()) {
            const world::CObj* o = world::AsObj(child);
            if (o == nullptr || !takes(*o))
                continue;
            const math::Vec3 d{o->position.x - c.x, o->position.y - c.y, o->position.z - c.z};
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (d2 < best.d2)
                best = Found{o, d2};
        }
        return best;
    };
    const auto search = [&](const math::Vec3& c, float limit, size_t budget) {
        Found best{nullptr, limit};
        uint64_t order = 0;
        const bool whole = scene->Index().Search(c, limit, budget, [&](world::CObj& o) {
            const math::Vec3 d{o.position.x - c.x, o.position.y - c.y, o.position.z - c.z};
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            const uint64_t at = world::CSceneIndex::Order(o);
            if (takes(o) && d2 < limit && (d2 < best.d2 || (d2 == best.d2 && best.object != nullptr && at < order))) {
                best = Found{&o, d2};
                order = at;
            }
            return best.d2;
        });
        EXPECT_TRUE(whole);
        return best;
    };
    std::vector<std::string> names;
    int made = 0;
    const auto some = [&]() -> world::CObj* {
        for (int tries = 0; tries < 4 && !names.empty(); ++tries)
            if (world::CObj* o = Find("/gfx/scene/" + names[next(static_cast<uint32_t>(names.size()))]))
                return o;
        return nullptr;
    };
    for (int step = 0; step < 600; ++step) {
        const uint32_t op = next(20);
        world::CObj* o = some();
        if (op < 6 || o == nullptr) {
            const std::string name = std::string(next(2) ? "a" : "b") + std::to_string(made++);
            world::CObj* child = Make("cobj", "/gfx/scene/" + name);
            child->SetPosition(place());
            if (next(4) == 0)
                Make("cobj", "/gfx/scene/" + name + "/part")->SetPosition(place());
            names.push_back(name);
        } else if (op < 10) {
            o->SetPosition(place());
        } else if (op < 11) {
            // Out of the scene, under another child, and back in at the end.
            world::CObj* other = some();
            if (other != nullptr && other != o) {
                scene->RemoveChild(o);
                other->AddChild(o);
                other->RemoveChild(o);
                scene->AddChild(o);
            }
        } else if (op < 12) {
            o->SetName(o->GetName()[0] == 'a' ? "b" + o->GetName() : "a" + o->GetName());
            names.push_back(o->GetName());
        } else if (op < 14) {
            objects().ReleaseObject(o);
        } else if (op < 15) {
            o->AttachController(Find<world::CCtrl2>("/ctrl/player"));
            scene->ReorderChildren();
        } else if (op < 16) {
            // The whole scene turned about the vertical and moved: every child moves (unless one would leave the
            // float range, which refuses it).
            scene->SetRotation(next(2) ? math::Quat{0, 0.70710678f, 0, 0.70710678f} : math::Quat{0, 0, 0, 1});
            scene->SetPosition(math::Vec3{static_cast<float>(next(3)) * 100, 0, 0});
        } else if (op < 17) {
            o->SetPosition(math::Vec3{next(2) ? 1e12f : -3e12f, 0, 5});
        } else if (op < 18) {
            o->position = math::Vec3{NAN, 0, 0};
            o->PositionChanged();
        } else {
            scene->SetScale(static_cast<float>(1 + next(3)));
        }
        for (int q = 0; q < 4; ++q) {
            const math::Vec3 c = place();
            const float limit = q == 0 ? FLT_MAX : static_cast<float>(next(4) + 1) * 250000.0f;
            const Found expected = walk(c, limit);
            const Found found = search(c, limit, 1u << 30);
            ASSERT_EQ(found.object, expected.object) << "step " << step << " query " << q;
        }
    }
    EXPECT_GT(scene->Index().Size(), 100u);
    // Children spread over a wide field: a search near one point visits those near it.
    for (int i = 0; i < 2000; ++i)
        Make("cobj", "/gfx/scene/afar" + std::to_string(i))
            ->SetPosition(math::Vec3{static_cast<float>(i % 50) * 1000 + 5000, 0, static_cast<float>(i / 50) * 1000});
    const uint64_t before = scene->Index().Visited();
    const Found near = search(math::Vec3{30000, 0, 20000}, 600.0f * 600.0f, 1u << 30);
    ASSERT_NE(near.object, nullptr);
    EXPECT_EQ(near.object->GetName(), "afar1025");
    EXPECT_LE(scene->Index().Visited() - before, 20u);
    // A budget too small for the search gives it up.
    const uint64_t gaveUp = scene->Index().GaveUp();
    scene->Index().Search(math::Vec3{}, FLT_MAX, 3, [](world::CObj&) { return FLT_MAX; });
    EXPECT_EQ(scene->Index().GaveUp(), gaveUp + 1);
}
