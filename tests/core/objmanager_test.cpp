#include "core/objmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "support/kernelfixture.h"

namespace {

using testsupport::KernelTest;

class ObjManager : public KernelTest {
protected:
    core::CBase* Create(const char* path, const char* cls = "cbase") { return objects().CreateByClassName(cls, path); }
};

TEST_F(ObjManager, LookupResolvesRootDotsAndDoubleSlashes) {
    core::CBase* root = objects().GetRoot();
    core::CBase* b = Create("/a/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(objects().Lookup("/"), root);
    EXPECT_EQ(objects().Lookup("/.."), root);
    EXPECT_EQ(objects().Lookup(""), nullptr);
    EXPECT_EQ(objects().Lookup("a//b/"), b);
    EXPECT_EQ(objects().Lookup("/a/./b"), b);
    EXPECT_EQ(objects().Lookup("/a/b/../b"), b);
    EXPECT_EQ(objects().Lookup("/a/missing"), nullptr);
    objects().SetCurrent(b);
    EXPECT_EQ(objects().Lookup("."), b);
    EXPECT_EQ(objects().Lookup(".."), b->GetParent());
    EXPECT_EQ(objects().Lookup(std::string(300, 'x')), nullptr);
}

// A parent of many children finds a child by its name as a walk along them does: the first of that name in their
// order, through children added, taken out, renamed and listed twice, before and after it has so many that it keeps
// them by name, and until its children are deleted.
TEST_F(ObjManager, AChildIsFoundByNameAsAWalkAlongTheChildrenFindsIt) {
    core::CBase* parent = Create("/p");
    core::CClassDescriptor* base = objects().GetClass("cbase");
    const std::string names[] = {"a", "b", "c", "d", "e", "f"};
    const auto walk = [&](const std::string& name) -> core::CBase* {
        for (core::CBase* child : parent->GetChildren())
            if (child->GetName() == name)
                return child;
        return nullptr;
    };
    std::vector<core::CBase*> made;
    uint32_t seed = 12345;
    const auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    size_t most = 0;
    for (int step = 0; step < 4000; ++step) {
        // Growing for the first half, shrinking for the second.
        enum { Add, Remove, Rename, AddAgain } op;
        const uint32_t roll = next(10);
        if (step < 2000)
            op = roll < 6 ? Add : roll < 8 ? Remove : roll < 9 ? Rename : AddAgain;
        else
            op = roll < 1 ? Add : roll < 9 ? Remove : Rename;
        if (made.empty())
            op = Add;
        const size_t some = made.empty() ? 0 : next(static_cast<uint32_t>(made.size()));
        switch (op) {
        case Add: {
            core::CBase* child = base->CreateInstance();
            child->SetName(names[next(6)]);
            parent->AddChild(child);
            made.push_back(child);
            break;
        }
        case Remove:
            objects().ReleaseObject(made[some]);
            made.erase(made.begin() + static_cast<std::ptrdiff_t>(some));
            break;
        case Rename:
            made[some]->SetName(names[next(6)]);
            break;
        case AddAgain: // listed twice
            parent->AddChild(made[some]);
            break;
        }
        most = std::max(most, parent->GetChildren().size());
        for (const std::string& name : names) {
            ASSERT_EQ(parent->FindChild(name), walk(name)) << "step " << step << ", " << name;
            ASSERT_EQ(objects().Lookup("/p/" + name), walk(name)) << "step " << step << ", " << name;
        }
    }
    EXPECT_GT(most, 200u);
    EXPECT_LT(parent->GetChildren().size(), 32u);
    parent->DeleteChildren();
    for (const std::string& name : names)
        EXPECT_EQ(parent->FindChild(name), nullptr);
    // Made first, then looked up: the two sides of one comparison may be worked out in either order.
    core::CBase* again = Create("/p/a");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(parent->FindChild("a"), again);
}

TEST_F(ObjManager, CreateMakesIntermediateNodesAndRefusesAnExistingName) {
    objects().SetCurrent(Create("/start"));
    size_t before = objects().HandleTableSize();
    core::CBase* z = Create("x/y/z", "cvar");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->GetClassDescriptor()->Name(), "cvar");
    EXPECT_EQ(objects().Lookup("/start/x")->GetClassDescriptor()->Name(), "cbase");
    EXPECT_EQ(objects().HandleTableSize(), before + 3);
    EXPECT_EQ(Create("x/y/z", "cvar"), nullptr);
    EXPECT_EQ(objects().HandleTableSize(), before + 3);
    EXPECT_EQ(Create("/"), nullptr);
    EXPECT_EQ(Create(""), nullptr);
}

TEST_F(ObjManager, CreateTakesDotDotAsAPlainName) {
    core::CBase* start = Create("/p/start");
    objects().SetCurrent(start);
    core::CBase* n = Create("../n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetParent()->GetName(), "..");
    EXPECT_EQ(n->GetParent()->GetParent(), start);
    EXPECT_EQ(n->GetFullName(), "/p/start/../n");
    EXPECT_EQ(objects().Lookup("../n"), nullptr); // Lookup goes to /p, which has no n
}

TEST_F(ObjManager, HandlesRiseAreNeverReusedAndCompactOnlyOnRequest) {
    EXPECT_EQ(objects().GetRoot()->GetHandle(), 1u);
    core::CBase* a = Create("/h/a");
    uint32_t ha = a->GetHandle();
    EXPECT_EQ(objects().Lookup("/h")->GetHandle() + 1, ha);
    core::CBase* b = Create("/h/b");
    uint32_t hb = b->GetHandle();
    EXPECT_EQ(hb, ha + 1);
    EXPECT_EQ(objects().GetObjectByHandle(hb), b);
    ASSERT_TRUE(objects().DeleteObject("/h/b"));
    EXPECT_EQ(objects().GetObjectByHandle(hb), nullptr);
    core::CBase* c = Create("/h/c");
    EXPECT_EQ(c->GetHandle(), hb + 1);
    ASSERT_TRUE(objects().DeleteObject("/h/c"));
    objects().CompactHandles();
    EXPECT_EQ(Create("/h/d")->GetHandle(), hb); // the trailing empty slots are handed out again
    EXPECT_EQ(objects().GetObjectByHandle(0), nullptr);
    EXPECT_EQ(objects().GetObjectByHandle(1u << 30), nullptr);
}

TEST_F(ObjManager, DestroyedObjectNeverStaysCurrentOrOnTheStack) {
    core::CBase* a = Create("/d/a");
    core::CBase* b = Create("/d/a/b");
    objects().PushCurrent(a);
    objects().PushCurrent(b);
    ASSERT_TRUE(objects().DeleteObject("/d/a"));
    EXPECT_EQ(objects().GetCurrent(), objects().GetRoot());
    objects().PopCurrent(); // the saved a is gone
    EXPECT_EQ(objects().GetCurrent(), objects().GetRoot());
    objects().PopCurrent();
    EXPECT_EQ(objects().SavedCurrentDepth(), 0u);
    EXPECT_FALSE(objects().DeleteObject("/")); // the root is the kernel's
}

TEST_F(ObjManager, MoveHandleKeepsTheTableConsistent) {
    core::CBase* a = Create("/m/a");
    core::CBase* b = Create("/m/b");
    uint32_t old = a->GetHandle();
    EXPECT_FALSE(objects().MoveHandle(a, b->GetHandle()));
    EXPECT_EQ(objects().GetObjectByHandle(b->GetHandle()), b);
    ASSERT_TRUE(objects().MoveHandle(a, 5000));
    EXPECT_EQ(objects().GetObjectByHandle(old), nullptr);
    EXPECT_EQ(objects().GetObjectByHandle(5000), a);
    ASSERT_TRUE(objects().DeleteObject("/m/a"));
    EXPECT_EQ(objects().GetObjectByHandle(5000), nullptr);
    EXPECT_EQ(objects().GetObjectByHandle(b->GetHandle()), b);
}

// A moved handle is set aside: the count stays where it was, passes over the number when it gets there, and only a
// compaction frees the numbers of set-aside objects that are gone. A set-aside number the table comes to cover moves
// into it.
TEST_F(ObjManager, AMovedHandleIsSetAsideAndTheCountPassesOverIt) {
    core::CBase* a = Create("/m/a");
    const uint32_t next = objects().NextHandle();
    ASSERT_TRUE(objects().MoveHandle(a, next + 2));
    EXPECT_EQ(objects().NextHandle(), next);
    EXPECT_EQ(Create("/m/x")->GetHandle(), next);
    EXPECT_EQ(Create("/m/y")->GetHandle(), next + 1);
    core::CBase* z = Create("/m/z");
    EXPECT_EQ(z->GetHandle(), next + 3);
    EXPECT_EQ(objects().GetObjectByHandle(next + 2), a);
    EXPECT_EQ(objects().SetAsideHandleCount(), 0u);

    core::CBase* b = Create("/m/b");
    const uint32_t far = objects().NextHandle() + 100;
    ASSERT_TRUE(objects().MoveHandle(b, far));
    EXPECT_EQ(objects().FarHandleCount(), 1u);
    ASSERT_TRUE(objects().MoveHandle(b, far + 1));
    EXPECT_FALSE(objects().MoveHandle(a, far)) << "an object had it before";
    EXPECT_FALSE(objects().SkipHandlesTo(far + 1)) << "an object has it";
    ASSERT_TRUE(objects().SkipHandlesTo(far + 5));
    EXPECT_EQ(objects().FarHandleCount(), 0u);
    EXPECT_EQ(objects().GetObjectByHandle(far + 1), b);
    EXPECT_EQ(objects().GetObjectByHandle(far), nullptr);
    ASSERT_TRUE(objects().DeleteObject("/m/b"));
    EXPECT_EQ(objects().GetObjectByHandle(far + 1), nullptr);

    core::CBase* c = Create("/m/c");
    core::CBase* d = Create("/m/d");
    ASSERT_TRUE(objects().MoveHandle(c, core::CObjManager::MaxHandle));
    ASSERT_TRUE(objects().MoveHandle(d, core::CObjManager::MaxHandle - 1));
    ASSERT_TRUE(objects().DeleteObject("/m/d"));
    EXPECT_EQ(objects().SetAsideHandleCount(), 2u);
    objects().CompactHandles();
    EXPECT_EQ(objects().SetAsideHandleCount(), 1u) << "only the live object's number stays set aside";
    EXPECT_EQ(objects().NextHandle(), z->GetHandle() + 1) << "just after the highest object the count numbered";
    EXPECT_EQ(objects().GetObjectByHandle(core::CObjManager::MaxHandle), c);
    EXPECT_TRUE(objects().SkipHandlesTo(core::CObjManager::MaxHandle - 1));
    EXPECT_EQ(Create("/m/e")->GetHandle(), core::CObjManager::MaxHandle - 1);
    EXPECT_FALSE(objects().HandlesLeft()) << "the count passed over the last number, which c holds";
}

// Past the table's numbers the count goes on: objects made and deleted there leave nothing behind, no handle comes
// back, and compacting (as before a level loads) keeps the numbers up to the highest live object. A client, a game of
// its own, follows a far number of its host's at the cost of one entry per object.
TEST_F(ObjManager, PastTheTablesNumbersHandlesGoOnAndCostOnlyTheLiveObjects) {
    const uint32_t start = core::CObjManager::TableHandles - 1000;
    ASSERT_TRUE(objects().SkipHandlesTo(start));
    core::CClassDescriptor* base = objects().GetClass("cbase");
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_TRUE(objects().ReleaseObject(base->CreateInstance()));
    core::CBase* kept = Create("/kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetHandle(), start + 3000);
    EXPECT_EQ(objects().HandleTableSize(), core::CObjManager::TableHandles);
    EXPECT_EQ(objects().FarHandleCount(), 1u);
    objects().CompactHandles();
    core::CBase* level = Create("/level");
    ASSERT_NE(level, nullptr);
    const uint32_t levelHandle = level->GetHandle();
    EXPECT_EQ(levelHandle, start + 3001);
    EXPECT_EQ(objects().GetObjectByHandle(levelHandle), level);
    EXPECT_EQ(objects().GetObjectByHandle(kept->GetHandle()), kept);
    for (uint32_t stale : {start, core::CObjManager::TableHandles - 1, core::CObjManager::TableHandles, start + 2999})
        EXPECT_EQ(objects().GetObjectByHandle(stale), nullptr) << stale;
    ASSERT_TRUE(objects().DeleteObject("/kept"));
    EXPECT_EQ(objects().FarHandleCount(), 1u);
    EXPECT_EQ(objects().GetObjectByHandle(start + 3000), nullptr);

    kernel.reset();
    kernel = std::make_unique<core::Kernel>();
    ASSERT_TRUE(kernel->Ok());
    ASSERT_TRUE(objects().SkipHandlesTo(2'000'000'000));
    EXPECT_EQ(Create("/level")->GetHandle(), 2'000'000'000u);
    EXPECT_EQ(Create("/level/ship")->GetHandle(), 2'000'000'001u);
    EXPECT_EQ(objects().FarHandleCount(), 2u);
    EXPECT_LE(objects().HandleTableSize(), core::CObjManager::TableHandles);
    // The count runs to the highest handle and no further; nothing is made then until a compaction.
    ASSERT_TRUE(objects().SkipHandlesTo(core::CObjManager::MaxHandle));
    EXPECT_EQ(Create("/last")->GetHandle(), core::CObjManager::MaxHandle);
    EXPECT_FALSE(objects().HandlesLeft());
    EXPECT_EQ(Create("/none"), nullptr);
    EXPECT_FALSE(objects().SkipHandlesTo(core::CObjManager::MaxHandle + 1));
    ASSERT_TRUE(objects().DeleteObject("/last"));
    objects().CompactHandles();
    EXPECT_EQ(Create("/again")->GetHandle(), 2'000'000'002u);
}

// Two games with different histories make their next objects under the same numbers.
TEST_F(ObjManager, SkippingHandlesGivesTheNextObjectTheNumberAskedFor) {
    core::CBase* a = Create("/s/a");
    const uint32_t next = a->GetHandle() + 10;
    ASSERT_TRUE(objects().SkipHandlesTo(next));
    EXPECT_EQ(objects().GetObjectByHandle(next - 1), nullptr);
    core::CBase* b = Create("/s/b");
    EXPECT_EQ(b->GetHandle(), next);
    EXPECT_EQ(Create("/s/c")->GetHandle(), next + 1);
    EXPECT_FALSE(objects().SkipHandlesTo(next)) << "a number in use is never handed out again";
    EXPECT_EQ(objects().GetObjectByHandle(next), b);
    EXPECT_EQ(Create("/s/d")->GetHandle(), next + 2);
}

// A level as the kernel sees one: below the root it claims the trees whose names begin with "tree", and below
// "/sys" the objects named "mgr", each as it comes into the tree.
class ClaimingLevel final : public core::ILevelExtent {
public:
    bool EndsWithLevel(const core::CBase&) const override { return false; }
    core::LevelClaim ClaimFor(const core::CBase& parent, const core::CBase& child) const override {
        core::CObjManager* kernel = core::GetObjManager();
        if (&parent == kernel->GetRoot() && child.GetName().starts_with("tree"))
            return core::LevelClaim::Tree;
        if (parent.GetFullName() == "/sys" && child.GetName() == "mgr")
            return core::LevelClaim::Manager;
        return core::LevelClaim::None;
    }
};

// What is the level's is known by the object itself from the moment it comes into the tree: a tree renamed, given a
// far number ("setid") or holding what was made below it stays the level's, and the level's end deletes it wherever
// it is; an object of this machine's given a tree's name is not the level's. The claims end with the level: what
// outlives it (a manager) is the level's no more, and a number a compaction hands out again does not bring a claim
// back.
TEST_F(ObjManager, ALevelsObjectsAreKnownByIdentityWhateverTheyAreCalledOrNumbered) {
    core::CBase* lasting = Create("/lasting");
    core::CBase* made = Create("/keptearlier");
    ClaimingLevel level;
    core::ServiceAttachment<core::ILevelExtent> attached(core::levelExtentSlot, &level);
    core::CBase* tree = Create("/tree/below");
    ASSERT_NE(tree, nullptr);
    tree = tree->GetParent();
    core::CBase* manager = Create("/sys/mgr");
    core::CBase* other = Create("/sys/other");
    objects().ClaimForLevel(made, core::LevelClaim::Tree);
    EXPECT_EQ(tree->ClaimedByLevel(), core::LevelClaim::Tree);
    EXPECT_EQ(manager->ClaimedByLevel(), core::LevelClaim::Manager);
    EXPECT_EQ(other->ClaimedByLevel(), core::LevelClaim::None);
    EXPECT_EQ(objects().Lookup("/sys")->ClaimedByLevel(), core::LevelClaim::None);

    // Renamed, renumbered, or another object given the tree's old name: each is what it was.
    tree->SetName("kept");
    ASSERT_TRUE(objects().MoveHandle(tree, 900000));
    lasting->SetName("tree");
    made->SetName("elsewhere");
    EXPECT_TRUE(core::BelongsToLevel(*tree));
    EXPECT_TRUE(core::BelongsToLevel(*objects().Lookup("/kept/below")));
    EXPECT_TRUE(core::BelongsToLevel(*manager));
    EXPECT_FALSE(core::BelongsToLevel(*lasting));
    EXPECT_FALSE(core::BelongsToLevel(*other));
    EXPECT_FALSE(core::BelongsToLevel(*objects().GetRoot()));

    // The level ends: its trees go, whatever they are called now; the manager is left to its owner.
    objects().DeleteLevelTrees();
    EXPECT_EQ(objects().Lookup("/kept"), nullptr);
    EXPECT_EQ(objects().Lookup("/elsewhere"), nullptr);
    EXPECT_EQ(objects().Lookup("/tree"), lasting);
    EXPECT_EQ(objects().Lookup("/sys/mgr"), manager);
    EXPECT_TRUE(core::BelongsToLevel(*manager));

    // A tree gone, its number handed out again after a compaction: the new object is not the level's, and the level's
    // end leaves it.
    const uint32_t number = Create("/treegone")->GetHandle();
    ASSERT_TRUE(objects().DeleteObject("/treegone"));
    objects().CompactHandles();
    core::CBase* fresh = Create("/sys/fresh");
    ASSERT_EQ(fresh->GetHandle(), number);
    EXPECT_FALSE(core::BelongsToLevel(*fresh));
    objects().DeleteLevelTrees();
    EXPECT_EQ(objects().Lookup("/sys/fresh"), fresh);

    objects().EndLevelClaims();
    EXPECT_EQ(manager->ClaimedByLevel(), core::LevelClaim::None);
    EXPECT_FALSE(core::BelongsToLevel(*manager));
    EXPECT_TRUE(objects().LevelClaims().empty());
}

// A path that found nothing waits only for what could make it find something: a name along it coming into or
// leaving the children of the object its look-up reached there (or taking or giving up the name there), or for a
// relative path another current object. Bursts of other name changes, however many, wake nothing; each change that
// matters wakes the paths it concerns and no others; and a path woken and added again many times keeps what it
// costs.
TEST_F(ObjManager, AWaitingPathWakesOnlyForANameWhereItsLookUpWent) {
    Create("/gfx/scene");
    core::PathWait wait;
    constexpr uint32_t Paths = 600;
    const auto path = [](uint32_t tag) {
        return tag == 1000   ? std::string("/gfx/group/ship")
               : tag == 1001 ? std::string("../beside") // from the root: climbing stays there
                             : "/gfx/scene/ghost" + std::to_string(tag);
    };
    for (uint32_t i = 0; i < Paths; ++i)
        wait.Add(path(i), i);
    wait.Add(path(1000), 1000);
    wait.Add(path(1001), 1001);
    const auto woken = [&] {
        std::vector<uint32_t> tags;
        wait.TakeWoken([&](uint32_t tag) { tags.push_back(tag); });
        std::sort(tags.begin(), tags.end());
        return tags;
    };
    // Renames and objects named as the paths' components, all under other parents.
    for (uint32_t i = 0; i < 2000; ++i) {
        core::CBase* o = Create(("/other/h" + std::to_string(i)).c_str());
        o->SetName("ghost" + std::to_string(i % Paths));
        o->SetName("r" + std::to_string(i));
    }
    Create("/other/gfx/scene/ghost7");
    Create("/gfx/ghost7");
    Create("/scene/ghost8");
    Create("/gfx/scene/ghost7x");
    Create("/gfx/scene/other/group/ship");
    EXPECT_EQ(woken(), std::vector<uint32_t>{});
    EXPECT_EQ(wait.Count(), Paths + 2);

    core::CBase* scene = objects().Lookup("/gfx/scene");
    struct Row {
        const char* what;
        std::function<void()> change;
        std::vector<uint32_t> wakes;
    } rows[] = {
        {"made", [&] { Create("/gfx/scene/ghost3"); }, {3}},
        {"renamed to it", [&] { Create("/gfx/scene/before")->SetName("ghost4"); }, {4}},
        {"moved in",
         [&] {
             core::CBase* moved = objects().Lookup("/gfx/ghost7");
             moved->GetParent()->RemoveChild(moved);
             scene->AddChild(moved);
         },
         {7}},
        {"made twice in one burst", [&] { Create("/gfx/scene/ghost9"), Create("/gfx/scene/ghost10"); }, {9, 10}},
        {"a name along the path made", [&] { Create("/gfx/group"); }, {1000}},
        {"the object a path stopped below renamed away and back",
         [&] {
             core::CBase* group = objects().Lookup("/gfx/group");
             group->SetName("g");
             group->SetName("group");
         },
         {1000}},
        {"the object a path stopped below given a new number, and the name made below it",
         [&] {
             ASSERT_TRUE(objects().MoveHandle(objects().Lookup("/gfx/group"), objects().NextHandle() + 100));
             Create("/gfx/group/ship");
         },
         {1000}},
        {"a name it found taken out", [&] { objects().ReleaseObject(objects().Lookup("/gfx/scene/ghost3")); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        const std::vector<uint32_t> tags = woken();
        EXPECT_EQ(tags, row.wakes);
        // Those that still find nothing wait again.
        for (uint32_t tag : tags)
            if (objects().Lookup(path(tag)) == nullptr)
                wait.Add(path(tag), tag);
    }
    // A path that found its object and is added again (its object gone) waits as before.
    wait.Add(path(3), 3);
    Create("/gfx/scene/ghost3");
    EXPECT_EQ(woken(), std::vector<uint32_t>{3});

    // Another current object wakes the relative path alone.
    objects().SetCurrent(scene);
    EXPECT_EQ(woken(), std::vector<uint32_t>{1001});
    objects().SetCurrent(objects().GetRoot());

    // Woken and added again many times, the paths keep about what the waiting ones need.
    const size_t entries = objects().WaitEntries();
    for (int round = 0; round < 50; ++round) {
        core::CBase* o = Create("/gfx/scene/ghost20");
        EXPECT_EQ(woken(), std::vector<uint32_t>{20});
        objects().ReleaseObject(o);
        wait.Add(path(20), 20);
    }
    EXPECT_LE(objects().WaitEntries(), 2 * entries + 4096);

    // Taking the scene out concerns every path through it, and no other.
    objects().ReleaseObject(scene);
    const std::vector<uint32_t> all = woken();
    EXPECT_EQ(all.size(), Paths - 5);
    EXPECT_EQ(std::count(all.begin(), all.end(), 1000u), 0);
    wait.Clear();
    EXPECT_EQ(objects().WaitingPaths(), 0u);
}

class Timers : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        Ok("create cbase /t; set ran {}");
    }
    void Queue(const char* path, const char* script, int ms) {
        core::CBase* o = objects().Lookup(path);
        objects().AddTimer(o->GetHandle(), core::CTclObjRef::FromText(script), ms);
    }
};

TEST_F(Timers, DueScriptRunsWhenTheClockReachesItThenTheClockRestarts) {
    Queue("/t", "lappend ran [getname]", 1500);
    objects().UpdateTimers(0.5f);
    objects().UpdateTimers(0.5f);
    EXPECT_EQ(Ok("set ran"), "");
    EXPECT_FLOAT_EQ(objects().TimerClock(), 1.0f);
    objects().UpdateTimers(0.5f);
    EXPECT_EQ(Ok("set ran"), "t"); // ran with its object current
    EXPECT_EQ(objects().TimerClock(), 0.0f);
    objects().UpdateTimers(100.0f);
    EXPECT_EQ(objects().TimerClock(), 0.0f); // an empty queue keeps the clock at 0
}

TEST_F(Timers, EqualDueTimesRunInOrderAddedAndWhatAPassQueuesWaitsForTheNextCall) {
    Queue("/t", "lappend ran first; /t.onevent again {lappend ran third}; /t.delayevent again 0", 100);
    Queue("/t", "lappend ran second", 100);
    objects().UpdateTimers(0.1f);
    EXPECT_EQ(Ok("set ran"), "first second");
    objects().UpdateTimers(0.0f);
    EXPECT_EQ(Ok("set ran"), "first second third");
    EXPECT_EQ(objects().PendingTimers(), 0u);
}

// A script that queues itself again at delay 0 (or less) would otherwise keep one call, and so one frame, busy
// for ever; it runs once a call instead, and the log says so once.
TEST_F(Timers, AScriptThatRequeuesItselfRunsOnceACallAndIsNotedOnce) {
    std::vector<std::string> lines;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view text) { lines.emplace_back(text); });
    for (const char* delay : {"0", "-50"}) {
        SCOPED_TRACE(delay);
        Ok(std::string("set n 0; create cbase /r; /r.onevent tick {incr n; /r.delayevent tick ") + delay +
           "}; /r.delayevent tick 0");
        for (int call = 1; call <= 3; ++call) {
            objects().UpdateTimers(0.016f);
            EXPECT_EQ(Ok("set n"), std::to_string(call));
        }
        EXPECT_EQ(objects().PendingTimers(), 1u);
        Ok("delete /r");
        objects().UpdateTimers(0.016f);
    }
    core::RemoveLogSink(sink);
    const auto noted = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("runs in the next frame") != std::string::npos;
    });
    EXPECT_EQ(noted, 1);
}

// A timed script that runs frames of its own (a pass inside the pass), as a script showing a message box would.
int RunFrame(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) {
    core::GetObjManager()->UpdateTimers(0.0f);
    return TCL_OK;
}

// What a pass queues runs in the next call, by its due time and, for the same time, after what was queued before
// it; a negative delay is due before now and so runs ahead of what is due at once, wherever it was queued.
TEST_F(Timers, WhatAPassQueuesRunsInTheNextCallInTheOrderQueued) {
    kernel->Tcl().AddTclCommand("frame", RunFrame);
    for (const char* event : {"a", "b", "c", "d", "e"})
        Ok(std::string("/t.onevent ") + event + " {lappend ran " + event + "}");
    Ok("/t.onevent queues {lappend ran q; /t.delayevent c 0; /t.delayevent d -50}");
    Ok("/t.onevent nests {lappend ran n; /t.delayevent c 0; frame; /t.delayevent d 0}");
    const struct {
        const char* queue;                // run outside any pass, with the clock at 0
        std::vector<float> calls;         // the time each call adds
        std::vector<const char*> ranThen; // what has run after each call
    } rows[] = {
        {"/t.delayevent a 0; /t.delayevent b -50", {0.0f}, {"b a"}},
        {"/t.delayevent a 0; /t.delayevent b -1000; /t.delayevent c -1000", {0.0f}, {"b c a"}},
        {"/t.delayevent a 10; /t.delayevent b -10", {0.0f, 0.01f}, {"b", "b a"}},
        {"/t.delayevent queues 0", {0.0f, 0.0f}, {"q", "q d c"}},
        {"/t.delayevent queues 0; /t.delayevent e 10", {0.0f, 0.01f}, {"q", "q d c e"}},
        {"/t.delayevent queues 5; /t.delayevent a 5", {0.01f, 0.0f}, {"q a", "q a d c"}},
        // The inner pass is a later call for what was queued before it; what it queues waits for the outer one.
        {"/t.delayevent nests 0", {0.0f, 0.0f}, {"n c", "n c d"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.queue);
        objects().ClearTimers();
        Ok(std::string("set ran {}; ") + r.queue);
        for (size_t call = 0; call < r.calls.size(); ++call) {
            objects().UpdateTimers(r.calls[call]);
            EXPECT_EQ(Ok("set ran"), r.ranThen[call]) << "after call " << call + 1;
        }
        EXPECT_EQ(objects().PendingTimers(), 0u);
        EXPECT_EQ(objects().TimerClock(), 0.0f);
    }
}

TEST_F(Timers, TimerOfADeletedObjectIsDroppedSilently) {
    Queue("/t", "lappend ran x", 10);
    Ok("delete /t");
    objects().UpdateTimers(1.0f);
    EXPECT_EQ(Ok("set ran"), "");
    EXPECT_EQ(objects().PendingTimers(), 0u);
}

} // namespace
