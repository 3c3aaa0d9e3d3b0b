// Object containers: members added before their objects exist and resolved only while a level runs, one
// member per object, the nearest member within a range and a view cone, the random and indexed members, and
// the per-member scripts.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "core/random.h"
#include "ctrlfixture.h"
#include "game/gamemanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "sim/objcontainer.h"
#include "world/obj.h"
#include "world/scene.h"

namespace {

using sim::CObjContainer;
using world::CObj;

class ObjContainerTest : public simtest::ControllerTest {
protected:
    void InstallClasses() override {
        ControllerTest::InstallClasses();
        game::InstallGameClasses();
    }
    void SetUp() override {
        ControllerTest::SetUp();
        cnt = Make<CObjContainer>("cobjcontainer", "/cnt/ships");
        ASSERT_NE(cnt, nullptr);
    }
    CObj* Ship(const std::string& name, float x, float y = 0, float z = 0) {
        CObj* o = Make("cobj", "/" + name);
        o->SetPosition({x, y, z});
        return o;
    }
    std::string Closest(const CObj* centre, float range) {
        const uint32_t id = cnt->FindClosest(centre, range);
        return id != 0 ? objects().GetObjectByHandle(id)->GetName() : "-";
    }
    std::string InView(const CObj* centre, float range, const math::Vec3& d, float k) {
        const uint32_t id = cnt->FindClosestInView(centre, range, d, k);
        return id != 0 ? objects().GetObjectByHandle(id)->GetName() : "-";
    }

    CObjContainer* cnt = nullptr;
};

TEST_F(ObjContainerTest, PathsResolveLateAndOnlyWhileALevelRuns) {
    auto* level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    ASSERT_EQ(game::GetLevelManager(), level);
    Ok("/cnt/ships.addobj /late");
    Ok("/cnt/ships.addobj /late"); // one member per missing name
    EXPECT_EQ(cnt->Count(), 1);
    EXPECT_EQ(cnt->GetIdAt(0), 0u);
    CObj* late = Ship("late", 0);
    EXPECT_EQ(cnt->GetIdAt(0), 0u) << "no level runs";
    EXPECT_EQ(Ok("/cnt/ships.iselement /late"), "0");
    // The object under another path, while the first cannot resolve: a second member.
    Ok("/cnt/ships.addobj /late/../late");
    EXPECT_EQ(cnt->Count(), 2);

    Ok("/sys/levelmgr.updatecontainers");
    EXPECT_FALSE(level->running) << "restored after the update";
    EXPECT_EQ(cnt->GetIdAt(0), late->GetHandle()) << "the level's container update resolves";
    EXPECT_EQ(cnt->GetIdAt(1), late->GetHandle()) << "two members, one object";
    EXPECT_EQ(Ok("/cnt/ships.iselement /late"), "1");
    EXPECT_EQ(cnt->GetIdAt(2), 0u);
}

// Pending members cost a frame nothing while they wait: the container looks them up again only once an object of a
// name along one of their paths came into the tree or left it, or (for a relative path) the current object changed.
// Each change that can make a path find its object makes the member resolve at the next frame.
TEST_F(ObjContainerTest, PendingMembersAreLookedUpAgainOnlyOnceANameAlongThemChanged) {
    auto* level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    const auto tick = [&] { level->UpdateContainers(0.016f); };
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(cnt->AddObject("/far/ghost" + std::to_string(i)));
    tick();
    const uint64_t looked = objects().LookupCount();
    for (int i = 0; i < 10; ++i)
        tick();
    Ship("elsewhere", 0);
    tick();
    EXPECT_EQ(objects().LookupCount(), looked);
    EXPECT_FALSE(cnt->IsResolved());
    EXPECT_EQ(cnt->GetIdAt(3), 0u) << "no level runs";
    tick();
    EXPECT_EQ(objects().LookupCount(), looked) << "a query while no level runs looks nothing up";

    core::CBase* root = objects().GetRoot();
    core::CBase* second = nullptr;
    struct Row {
        const char* what;
        const char* path;
        std::function<void()> prepare;              // leaves the path finding nothing
        std::function<const core::CBase*()> change; // makes it find the object it returns
    } rows[] = {
        {"made", "/late", [] {}, [&] { return Ship("late", 0); }},
        {"a subtree moved in", "/group/ship", [&] { Make("cobj", "/aside/group/ship"); },
         [&] {
             core::CBase* group = objects().Lookup("/aside/group");
             group->GetParent()->RemoveChild(group);
             root->AddChild(group);
             return group->FindChild("ship");
         }},
        {"renamed", "/renamed", [&] { Ship("before", 0); },
         [&] {
             core::CBase* ship = objects().Lookup("/before");
             ship->SetName("renamed");
             return ship;
         }},
        {"the first of two of a name taken out", "/twin/b",
         [&] {
             Make<core::CBase>("cbase", "/twin");
             second = objects().GetClass("cbase")->CreateInstance();
             second->SetName("twin");
             root->AddChild(second);
             core::CBase* b = objects().GetClass("cobj")->CreateInstance();
             b->SetName("b");
             second->AddChild(b);
         },
         [&] {
             objects().ReleaseObject(objects().Lookup("/twin"));
             return second->FindChild("b");
         }},
        {"the current object changed", "relative", [&] { Make("cobj", "/other/relative"); },
         [&] {
             objects().SetCurrent(objects().Lookup("/other"));
             return objects().Lookup("/other/relative");
         }},
        // Only the moved object's own name is noted, not the one the path climbs to.
        {"the current object moved beside what its path climbs to", "../beside",
         [&] {
             Make("cobj", "/b/beside");
             objects().SetCurrent(Make<core::CBase>("cbase", "/a/mover"));
         },
         [&] {
             core::CBase* mover = objects().Lookup("/a/mover");
             mover->GetParent()->RemoveChild(mover);
             objects().Lookup("/b")->AddChild(mover);
             return objects().Lookup("/b/beside");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Ok(std::string("/cnt/ships.addobj ") + row.path);
        const auto id = [&] { return cnt->Elements()[static_cast<size_t>(cnt->IndexOfName(row.path))].id; };
        row.prepare();
        tick();
        EXPECT_EQ(id(), 0u);
        const core::CBase* object = row.change();
        ASSERT_NE(object, nullptr);
        tick();
        EXPECT_EQ(id(), object->GetHandle());
        objects().SetCurrent(root);
    }
}

TEST_F(ObjContainerTest, AnExistingObjectIsOneMemberAndOnlySceneObjectsJoin) {
    Ship("a", 0);
    Ok("/cnt/ships.addobj /a; /cnt/ships.addobj /a/../a");
    Ok("create chealthctrl2 /ctrl/hp; /cnt/ships.addobj /ctrl; /cnt/ships.addobj /ctrl/hp");
    EXPECT_EQ(Ok("/cnt/ships.getsize"), "1") << "the plain container never complains";
    EXPECT_FALSE(cnt->AddObject("/ctrl/hp"));
    // Without a level manager a pending name resolves at any query, so the object found is inside already.
    Ok("/cnt/ships.addobj /b");
    CObj* b = Ship("b", 1);
    Ok("/cnt/ships.addobj /b");
    EXPECT_EQ(Ok("/cnt/ships.getsize"), "2");
    EXPECT_EQ(cnt->GetIdAt(1), b->GetHandle());
    Ok("delete /b");
    EXPECT_EQ(Ok("/cnt/ships.getsize"), "2") << "a deleted object's member stays";
    EXPECT_EQ(Ok("/cnt/ships.getindexedobj 1"), "") << "naming nothing";
    EXPECT_EQ(Ok("/cnt/ships.getindexedobj 0"), "/a");
    EXPECT_EQ(Err("/cnt/ships.getindexedobj 2"), "TCLScript: ships.getindexedobj - index not valid.");
    EXPECT_EQ(Err("/cnt/ships.getindexedobj -1"), "TCLScript: ships.getindexedobj - index not valid.");
}

TEST_F(ObjContainerTest, TheNearestActiveMemberWithinTheRange) {
    CObj* centre = Ship("centre", 0);
    Ship("near", 100);
    Ship("far", 150);
    Ship("twin", -150);
    for (const char* n : {"centre", "far", "twin", "near"})
        Ok(std::string("/cnt/ships.addobj /") + n);
    EXPECT_EQ(Closest(centre, 100), "-") << "a member exactly at the range is not taken";
    EXPECT_EQ(Closest(centre, 100.5f), "near");
    EXPECT_EQ(Closest(centre, FLT_MAX), "near");
    EXPECT_EQ(Closest(nullptr, FLT_MAX), "-");
    Ok("/near.activate 0");
    EXPECT_EQ(Closest(centre, FLT_MAX), "far") << "of equal distances the earlier member";
    EXPECT_EQ(Ok("/cnt/ships.getclosestobj /centre"), "/far");
    EXPECT_EQ(Ok("/cnt/ships.getclosestobj /nobody"), "");
    EXPECT_EQ(Ok("/cnt/ships.getactiveobjs"), "3");
    Ok("delete /far");
    EXPECT_EQ(Closest(centre, 1e30f), "twin") << "a range beyond the squarable floats does not limit";
}

TEST_F(ObjContainerTest, TheNearestMemberInsideAViewCone) {
    CObj* centre = Ship("centre", 0);
    Ship("behind", 0, 0, -10);
    Ship("ahead", 30, 0, 40);
    Ship("side", 0, 50, 0);
    Ship("touching", -0.3f, 0.3f, 0);
    for (const char* n : {"behind", "ahead", "side"})
        Ok(std::string("/cnt/ships.addobj /") + n);
    const math::Vec3 forward{0, 0, 1};
    EXPECT_EQ(InView(centre, 1000, forward, 0.8f), "ahead") << "cosine exactly 0.8 is inside";
    EXPECT_EQ(InView(centre, 1000, forward, 0.81f), "-");
    EXPECT_EQ(InView(centre, 1000, forward, 1.0f), "behind") << "a limit of 1 is the plain nearest member";
    Ok("/cnt/ships.addobj /touching");
    EXPECT_EQ(InView(centre, 1000, forward, 0.9f), "touching") << "within 0.5 whatever the direction";
}

// A container of many members answers its nearest-member searches from the scene's index: the member and the
// position it finds are those of the walk along the members (the nearest active one, of equal distances the
// earlier), through members added, taken out, resolved late, named twice, switched off, deleted, moved, and objects
// that leave the scene, stand outside it or come back into it.
TEST_F(ObjContainerTest, ManyMembersFindWhatTheWalkAlongThemFinds) {
    Make("cscene", "/gfx/scene");
    Make("cobj", "/outside");
    uint32_t seed = 4711;
    const auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const auto place = [&] {
        return math::Vec3{static_cast<float>(next(31)) * 200 - 3000, static_cast<float>(next(3)) * 200,
                          static_cast<float>(next(31)) * 200 - 3000};
    };
    // The walk: the first member of the least squared distance below the limit that the filter takes.
    const auto walk = [&](const CObj* centre, float limit, auto takes) {
        uint32_t best = 0;
        for (const sim::ContainerElement& e : cnt->Elements()) {
            const CObj* o =
                static_cast<int32_t>(e.id) > 0 ? dynamic_cast<CObj*>(objects().GetObjectByHandle(e.id)) : nullptr;
            if (o == nullptr || !o->IsActive() || o == centre)
                continue;
            const math::Vec3 d = o->GetPosition() - centre->GetPosition();
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (d2 < limit && takes(d, d2)) {
                limit = d2;
                best = e.id;
            }
        }
        return best;
    };
    const auto any = [](const math::Vec3&, float) { return true; };
    std::vector<std::string> paths;
    for (int step = 0; step < 400; ++step) {
        const uint32_t op = next(20);
        const std::string path = paths.empty() ? std::string() : paths[next(static_cast<uint32_t>(paths.size()))];
        CObj* o = path.empty() ? nullptr : Find(path);
        if (op < 6 || paths.size() < 20) {
            // In the scene mostly, some outside it, some named before they exist.
            const std::string name = "s" + std::to_string(step);
            const std::string at = next(6) == 0 ? "/outside/" + name : "/gfx/scene/" + name;
            if (next(5) != 0)
                Make("cobj", at)->SetPosition(place());
            cnt->AddObject(at);
            paths.push_back(at);
        } else if (op < 7) {
            if (o == nullptr && path.rfind("/outside/", 0) != 0)
                Make("cobj", path)->SetPosition(place());
        } else if (op < 10) {
            if (o != nullptr)
                o->SetPosition(place());
        } else if (op < 11) {
            if (o != nullptr)
                o->SetActive(!o->IsActive());
        } else if (op < 12) {
            // The same object a second time, by another path.
            if (o != nullptr && path.rfind("/gfx/scene/", 0) == 0)
                cnt->AddObject("/gfx/scene/../scene/" + path.substr(11));
        } else if (op < 13) {
            cnt->RemoveByName(path);
        } else if (op < 14) {
            if (o != nullptr)
                objects().ReleaseObject(o);
        } else if (op < 16) {
            // Out of the scene and back, or in from outside.
            if (o != nullptr) {
                core::CBase* scene = Find("/gfx/scene");
                core::CBase* outside = Find("/outside");
                core::CBase* to = o->GetParent() == scene ? outside : scene;
                o->GetParent()->RemoveChild(o);
                to->AddChild(o);
            }
        } else if (op < 17) {
            Ok("create cobjcontainer /cnt/copy; /cnt/copy.copy /cnt/ships; /cnt/ships.copy /cnt/copy;"
               " delete /cnt/copy");
        } else {
            // The searches meet the members as they are now.
        }
        const CObj* centre = !path.empty() && Find(path) != nullptr ? Find(path) : Find("/outside");
        for (const float limit : {FLT_MAX, 160000.0f, 1e6f}) {
            const uint32_t expected = walk(centre, limit, any);
            ASSERT_EQ(cnt->FindClosest(centre, std::sqrt(limit)), expected) << "step " << step;
            if (expected != 0) {
                ASSERT_EQ(cnt->IndexOfId(expected),
                          [&] {
                              for (int32_t i = 0; i < cnt->Count(); ++i)
                                  if (cnt->Elements()[static_cast<size_t>(i)].id == expected)
                                      return i;
                              return CObjContainer::NotFound;
                          }())
                    << "step " << step;
            }
            const math::Vec3 forward{0, 0, 1};
            const uint32_t inView = walk(centre, limit, [&](const math::Vec3& d, float d2) {
                const float l = std::sqrt(d2);
                return l <= 0.5f || (d.x * forward.x + d.y * forward.y + d.z * forward.z) / l >= 0.5f;
            });
            ASSERT_EQ(cnt->FindClosestInView(centre, std::sqrt(limit), forward, 0.5f), inView) << "step " << step;
        }
    }
    EXPECT_GT(cnt->Count(), 100);
}

// Distances are compared as the floats the walk works out, also where the index stops: a member one ring out whose
// float distance equals the best one found (its exact distance, a little more, rounds down to it) is still visited,
// and of the two the earlier member is taken, as the walk takes it.
TEST_F(ObjContainerTest, TheIndexKeepsTheEarlierOfMembersAtEqualFloatDistances) {
    Make("cscene", "/gfx/scene");
    const float c = 33.3f; // c * c rounds down as a float
    ASSERT_LT(static_cast<double>(c * c), static_cast<double>(c) * c);
    const auto member = [&](const std::string& name, float x, float z) {
        Make("cobj", "/gfx/scene/" + name)->SetPosition({x, 0, z});
        cnt->AddObject("/gfx/scene/" + name);
    };
    member("first", -1e-6f, 256); // a cell to the left: -1e-6 - c rounds to -c
    member("second", 2 * c, 256); // the centre's own cell, c to the right
    for (int i = 0; i < 20; ++i)  // enough members for the index to be asked
        member("far" + std::to_string(i), 9000 + 600 * static_cast<float>(i), 9000);
    CObj* centre = Make("cobj", "/gfx/scene/centre");
    centre->SetPosition({c, 0, 256});
    const auto name = [&](uint32_t id) { return id != 0 ? objects().GetObjectByHandle(id)->GetName() : "-"; };
    for (const float range : {FLT_MAX, 1000.0f, 2 * c})
        EXPECT_EQ(name(cnt->FindClosest(centre, range)), "first") << range;
    EXPECT_EQ(name(cnt->FindClosestInView(centre, 1000, {1, 0, 0}, -1)), "first");
    EXPECT_EQ(name(cnt->FindClosest(centre, c)), "-") << "both lie exactly at the range";
}

TEST_F(ObjContainerTest, RandomMembersFollowTheGeneratorAndSkipInactiveOnes) {
    for (const char* n : {"a", "off", "b", "c"}) {
        Ship(n, 0);
        Ok(std::string("/cnt/ships.addobj /") + n);
    }
    Ok("/off.activate 0");
    // rand() mod 3 = 0 walks to the end (c), 1 gives a, 2 gives b.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        core::SeedRand(seed);
        const int n = core::Rand() % 3;
        core::SeedRand(seed);
        EXPECT_EQ(Ok("/cnt/ships.getrandomobj"), n == 0 ? "/c" : n == 1 ? "/a" : "/b") << seed;
    }
    Ok("/cnt/ships.activateallobjs 0");
    EXPECT_EQ(Ok("/cnt/ships.getrandomobj"), "");
}

TEST_F(ObjContainerTest, RemovingMembersByNameInactivityOrCopying) {
    for (const char* n : {"a", "b", "c", "d", "e"}) {
        Ship(n, 0);
        Ok(std::string("/cnt/ships.addobj /") + n);
    }
    Ok("/b.activate 0; /d.activate 0; /cnt/ships.delnonactiveobjs");
    EXPECT_EQ(Ok("/cnt/ships.getsize"), "3");
    Ok("create cobjcontainer /cnt/copy; /cnt/copy.addobj /b; /cnt/copy.copy /cnt/ships");
    EXPECT_EQ(Ok("/cnt/copy.getindexedobj 2"), "/e");
    EXPECT_EQ(Ok("/cnt/copy.getsize"), "3");
    Ok("/cnt/copy.copy /cnt/copy");
    EXPECT_EQ(Ok("/cnt/copy.getsize"), "3") << "a copy onto itself keeps it";
    EXPECT_EQ(Err("/cnt/copy.copy /a"), "TCLScript: copy.copy - container does not exist.");
    Ok("/cnt/ships.delobj /c; /cnt/ships.delobj /nothing");
    EXPECT_EQ(Ok("/cnt/ships.getsize"), "2");
    Ok("/cnt/ships.delallobjs");
    EXPECT_EQ(Ok("/cnt/ships.getsize"), "0");
    Ok("/cnt/ships.showcontent");
}

TEST_F(ObjContainerTest, PerMemberScriptsRunWithTheMemberCurrentAndStopAtAFailure) {
    for (const char* n : {"a", "b", "off", "c"}) {
        Ship(n, 0);
        Ok(std::string("/cnt/ships.addobj /") + n);
    }
    Ok("/off.activate 0");
    Ok("set ::n 0; /cnt/ships.foreachobj {incr ::n}");
    EXPECT_EQ(Ok("set ::n"), "3") << "the active members";
    Ok("/cnt/ships.forallobjs {setpos 1 2 3}");
    EXPECT_EQ(Floats("/off.getpos"), (std::vector<float>{1, 2, 3}));
    Ok("set ::n 0");
    EXPECT_EQ(Err("/cnt/ships.foreachobj {incr ::n; if {$::n == 2} {error boom}}"),
              "TCLScript: ships.foreachobj - ERROR occured while processing OBJCONTAINER::foreach .");
    EXPECT_EQ(Ok("set ::n"), "2");
    EXPECT_EQ(objects().GetCurrent(), objects().Lookup("/")) << "the current object is restored";
    EXPECT_EQ(Err("/cnt/ships.forallobjs {error boom}"),
              "TCLScript: ships.forallobjs - ERROR occured while processing OBJCONTAINER::forallobjs .");
    // A script that deletes its container ends the walk.
    Ok("set ::n 0; /cnt/ships.forallobjs {incr ::n; delete /cnt/ships}");
    EXPECT_EQ(Ok("set ::n"), "1");
}

} // namespace
