// The object pools: building a pool from a template, taking, timing out, pre-exit and return with their events,
// handles from peers, and pool names that must stay below "/heap2".
#include "world/heapmgr.h"

#include <gtest/gtest.h>

#include "game/services.h"
#include "support/scenefixture.h"
#include "world/objflags.h"

namespace {

using world::CObj;
namespace objflag = world::objflag;

// Gives every test a pool manager, a scene and a ship that serves as parent for taken objects.
// Handlers in the template file write to ::events, so a test can compare the exact order of load,
// init, pre-exit and exit. Building a pool already adds a load entry, which is why many tests call
// ClearEvents before the part they check.
class ObjectPools : public testsupport::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Every member notes its events in ::events as "event:name".
        scripts.files["rocket.qsc"] = "# class: cobj\n"
                                      "onevent heap_load {lappend ::events load:[getname]}\n"
                                      "onevent heap_init {lappend ::events init:[getname]}\n"
                                      "onevent heap_preexit {lappend ::events preexit:[getname]}\n"
                                      "onevent heap_exit {lappend ::events exit:[getname]}\n"
                                      "create cobj part\n";
        Ok("set ::events {}");
        // The path matters: the scripts in these tests address the manager as /sys/heapmgr.
        pools = Make<world::CHeapMgr>("cheapmgr", "/sys/heapmgr");
        Make("cscene", "/gfx/scene");
        ship = Make("cobj", "/gfx/scene/ship");
    }

    std::string Events() { return Ok("set ::events"); }
    void ClearEvents() { Ok("set ::events {}"); }
    // Finds a member only while it waits in its pool, since taking it moves it under another
    // parent and so changes its path.
    CObj* Member(const std::string& pool, const std::string& name) { return Find("/heap2/" + pool + "/" + name); }
    // Looks the pool up by name on each call, so it also works after a pool was replaced. The
    // fixed position 1, 2, 3 has a different value on each axis, which lets a test notice swapped
    // coordinates.
    CObj* Take(const std::string& pool, core::CBase* parent, std::string_view script = {}) {
        return pools->Take(pools->GetEntryHandle(pool), parent, math::Vec3{1, 2, 3}, math::Quat{}, script);
    }
    std::string ParentOf(const CObj* object) { return object->GetParent()->GetFullName(); }

    world::CHeapMgr* pools = nullptr;
    CObj* ship = nullptr;
};

TEST_F(ObjectPools, AddHeapEntryBuildsNumberedMembersAndLoadsTheFirstOnce) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 3 5000");
    for (const char* name : {"rockets_h000", "rockets_h001", "rockets_h002"}) {
        CObj* member = Member("rockets", name);
        ASSERT_NE(member, nullptr) << name;
        // CollisionOn is part of the mask but not of the expected value, so this also checks that
        // a waiting member has collision switched off.
        EXPECT_EQ(member->objectFlags & (objflag::HeapRoot | objflag::Parked | objflag::CollisionOn),
                  objflag::HeapRoot | objflag::Parked);
        EXPECT_NE(Find(member->GetFullName() + "/part")->objectFlags & objflag::Parked, 0) << "the whole subtree";
    }
    // Three members were built but heap_load ran for the first alone; it is an event of the pool,
    // not of each member.
    EXPECT_EQ(Events(), "load:rockets_h000");
    EXPECT_EQ(Ok("/sys/heapmgr.maxentrycount rockets"), "3");
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount rockets"), "3");
    EXPECT_EQ(Ok("/sys/heapmgr.maxentrycount nothing"), "0");
    // Script times are in milliseconds and the entry keeps seconds: 5000 becomes 5.0.
    EXPECT_FLOAT_EQ(pools->GetEntry(pools->GetEntryHandle("rockets"))->lifetime, 5.0f);

    Ok("/sys/heapmgr.addheapentry rocket rockets 0 0"); // replaces the pool; a count below 1 still builds one
    // maxentrycount reports the requested 0 although one member exists. The old pool's h001 must
    // be gone, which shows that the new pool replaced it and did not add to it.
    EXPECT_EQ(Ok("/sys/heapmgr.maxentrycount rockets"), "0");
    EXPECT_NE(Member("rockets", "rockets_h000"), nullptr);
    EXPECT_EQ(Member("rockets", "rockets_h001"), nullptr);
}

TEST_F(ObjectPools, AHeapLoadHandlerSetsThePoolsTimes) {
    // setheapentrytimes names no pool: called from heap_load, it applies to the pool being built
    // and wins over the times given to addheapentry2, so 9000 and 9000 end as 2.0 and 0.5 seconds.
    scripts.files["timed.qsc"] = "# class: cobj\nonevent heap_load {/sys/heapmgr.setheapentrytimes 2000 500}\n";
    Ok("/sys/heapmgr.addheapentry2 timed shells 1 9000 9000");
    const world::CHeapEntry* entry = pools->GetEntry(pools->GetEntryHandle("shells"));
    ASSERT_NE(entry, nullptr);
    EXPECT_FLOAT_EQ(entry->lifetime, 2.0f);
    EXPECT_FLOAT_EQ(entry->preexit, 0.5f);
    // A second pool without a handler must get its own 250 ms, so the times set by the first
    // pool's handler may not linger in the manager.
    Ok("/sys/heapmgr.addheapentry2 rocket plain 1 9000 250");
    EXPECT_FLOAT_EQ(pools->GetEntry(pools->GetEntryHandle("plain"))->preexit, 0.25f) << "no handler, no override";
}

TEST_F(ObjectPools, TakesPlaceTheObjectRunItsScriptAndStopWhenThePoolIsEmpty) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 2 0");
    ClearEvents();
    CObj* first = Take("rockets", ship, "lappend ::events script:[getname]");
    CObj* second = Take("rockets", ship);
    // Both members are out, so the third take returns null; the pool does not grow on demand.
    EXPECT_EQ(Take("rockets", ship), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetName(), "rockets_h000");
    EXPECT_EQ(ParentOf(first), "/gfx/scene/ship");
    EXPECT_FLOAT_EQ(first->GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(first->GetPrevPosition().z, 3.0f) << "no sweep from where it waited";
    EXPECT_EQ(first->objectFlags & objflag::Parked, 0);
    EXPECT_EQ(Find(first->GetFullName() + "/part")->objectFlags & objflag::Parked, 0);
    // heap_init runs before the script passed to the take, so that script can build on what init
    // set up. The second take had no script and adds init alone.
    EXPECT_EQ(Events(), "init:rockets_h000 script:rockets_h000 init:rockets_h001");
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount rockets"), "0");
    // The highest number in use at once is 2; the take that failed is not counted.
    EXPECT_EQ(pools->GetEntry(pools->GetEntryHandle("rockets"))->maxUsed, 2);
}

// With 2000 and 500 ms the object lives 2 s, then spends 0.5 s in pre-exit, then returns. The
// steps of 0.5 and 0.25 are exact in binary, so the countdowns reach 0 without rounding error.
TEST_F(ObjectPools, ALifetimeEndsInAPreexitUnderTheSceneThenTheObjectGoesBack) {
    Ok("/sys/heapmgr.addheapentry2 rocket rockets 1 2000 500");
    CObj* rocket = Take("rockets", ship);
    ASSERT_NE(rocket, nullptr);
    ClearEvents();
    // The countdowns land exactly on 0: that is due too.
    for (int i = 0; i < 4; ++i)
        pools->Update(0.5f);
    EXPECT_EQ(Events(), "preexit:rockets_h000");
    // Pre-exit moves the object from the ship to the scene, so it no longer hangs on the parent it
    // was taken for.
    EXPECT_EQ(ParentOf(rocket), "/gfx/scene");
    // Half of the 0.5 s pre-exit has passed, so nothing may happen yet and the preexit event may
    // not come twice.
    pools->Update(0.25f);
    EXPECT_EQ(Events(), "preexit:rockets_h000");
    pools->Update(0.25f);
    EXPECT_EQ(Events(), "preexit:rockets_h000 exit:rockets_h000");
    EXPECT_EQ(ParentOf(rocket), "/heap2/rockets");
    // The return also resets the position, from the 1 given by Take to 0.
    EXPECT_FLOAT_EQ(rocket->GetPosition().x, 0.0f);
    EXPECT_NE(rocket->objectFlags & objflag::Parked, 0);
    EXPECT_EQ(pools->ActiveCount(), 0u);
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount rockets"), "1");
}

// A lifetime of 0 means no limit, unlike a negative one, which is due at the next update. Even
// after 100 simulated seconds the object is still with the ship, until Release is called.
TEST_F(ObjectPools, WithoutALifetimeATakenObjectStaysUntilReturned) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 1 0");
    CObj* rocket = Take("rockets", ship);
    for (int i = 0; i < 100; ++i)
        pools->Update(1.0f);
    EXPECT_EQ(ParentOf(rocket), "/gfx/scene/ship");
    EXPECT_TRUE(pools->Release(rocket));
    EXPECT_EQ(ParentOf(rocket), "/heap2/rockets");
}

// Times are times at any size: an infinite lifetime never runs out and an infinite pre-exit never ends, one infinitely
// far below 0 is over at the next update; the same for a queued take's delay.
TEST_F(ObjectPools, AnInfiniteTimeNeverComesAndANegativeOneIsDueAtOnce) {
    // -1e39 is beyond the range of a float, about 3.4e38 in size, so the conversion of script
    // times has to cope with it as well as with the word inf.
    Ok("/sys/heapmgr.addheapentry rocket forever 1 inf; /sys/heapmgr.addheapentry rocket gone 1 -1e39");
    Ok("/sys/heapmgr.addheapentry2 rocket lingering 1 1000 inf; /sys/heapmgr.addheapentry rocket later 2 0");
    CObj* kept = Take("forever", ship);
    CObj* returned = Take("gone", ship);
    CObj* lingering = Take("lingering", ship);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(returned, nullptr);
    ASSERT_NE(lingering, nullptr);
    // The first queued take is due at the next update and the second waits without end. Pool
    // "later" has two members, so one must be left after the update.
    Ok("/gfx/scene/ship.heapsetd later {} -inf; /gfx/scene/ship.heapsetd later {} inf");
    pools->Update(0.01f);
    EXPECT_EQ(ParentOf(returned), "/heap2/gone");
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount later"), "1") << "the take due at once went, the other waits";
    EXPECT_EQ(pools->DeferredCount(), 1u);
    // The steps add up to 1e32 seconds. Subtracting a finite step from infinity leaves infinity,
    // so the endless times must still be running, while the 1 s lifetime of "lingering" ends on
    // the way and puts it into its pre-exit.
    for (int i = 0; i < 100; ++i)
        pools->Update(1e30f);
    EXPECT_EQ(ParentOf(kept), "/gfx/scene/ship");
    EXPECT_EQ(ParentOf(lingering), "/gfx/scene") << "its pre-exit began and never ends";
    EXPECT_EQ(pools->DeferredCount(), 1u);
}

TEST_F(ObjectPools, ReleasingAPlainObjectReturnsThePooledObjectsBelowIt) {
    Ok("/sys/heapmgr.addheapentry2 rocket rockets 2 0 500");
    Take("rockets", ship);
    Take("rockets", ship);
    ClearEvents();
    // The ship is no pool member, hence false, but the two objects below it go back all the same.
    // The result therefore tells about the object passed in, not about whether anything was
    // returned.
    EXPECT_FALSE(pools->Release(ship));
    EXPECT_EQ(Events(), "exit:rockets_h000 exit:rockets_h001") << "Release never waits for a pre-exit";
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount rockets"), "2");
}

TEST_F(ObjectPools, HandlesFromPeersReachOnlyRealPoolMembers) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 3 0");
    CObj* taken = Take("rockets", ship);
    CObj* third = Member("rockets", "rockets_h002");
    CObj* part = Find("/heap2/rockets/rockets_h001/part");
    CObj* imposter = Make("cobj", "/gfx/scene/imposter");
    // The imposter carries both bits of a waiting member but stands under the scene. The flags
    // alone may not decide; the object's place below a pool has to be checked too.
    imposter->objectFlags |= objflag::Parked | objflag::HeapRoot;
    const struct {
        const char* what;
        uint32_t handle;
    } refused[] = {
        {"a taken object", taken->GetHandle()},
        {"a part of a waiting object", part->GetHandle()},
        {"an object outside the pools with the pool bits", imposter->GetHandle()},
        {"the pool itself", pools->GetEntryHandle("rockets")},
        {"an unknown handle", 999999},
    };
    for (const auto& row : refused)
        EXPECT_EQ(pools->TakeById(row.handle, ship, {}, {}, {}), nullptr) << row.what;
    // The refused take of the part must not have torn it out of the waiting object it belongs to.
    EXPECT_EQ(ParentOf(part), "/heap2/rockets/rockets_h001");
    // A waiting object is taken by its handle wherever it stands in its pool.
    EXPECT_EQ(pools->TakeById(third->GetHandle(), ship, {}, {}, {}), third);
    EXPECT_EQ(ParentOf(third), "/gfx/scene/ship");

    // Returning by handle: the scene root is no pool object, and its pooled descendants stay where they are.
    EXPECT_FALSE(pools->ReleaseById(Find("/gfx/scene")->GetHandle()));
    EXPECT_EQ(ParentOf(taken), "/gfx/scene/ship");
    EXPECT_TRUE(pools->ReleaseById(taken->GetHandle()));
    EXPECT_EQ(ParentOf(taken), "/heap2/rockets");
    EXPECT_FALSE(pools->ReleaseById(taken->GetHandle())) << "already back";
}

TEST_F(ObjectPools, QueuedTakesWaitTheirDelayAndDropAParentThatWent) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 2 0");
    const uint32_t entry = pools->GetEntryHandle("rockets");
    // Even with a delay of 0 the take waits for the next Update; it does not happen inside this
    // call.
    pools->QueueTake(entry, ship, {}, {}, "lappend ::events queued", 0.0f);
    CObj* doomed = Make("cobj", "/gfx/scene/doomed");
    pools->QueueTake(entry, doomed, {}, {}, {}, 0.0f);
    // The parent goes between queueing and Update. The queued take must notice this, drop itself
    // and use up no member: of the two, one goes to the ship and one still waits.
    Ok("delete /gfx/scene/doomed");
    ClearEvents();
    pools->Update(0.01f);
    EXPECT_EQ(Events(), "init:rockets_h000 queued");
    EXPECT_EQ(pools->DeferredCount(), 0u);
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount rockets"), "1");
}

TEST_F(ObjectPools, AnObjectWhosePoolWentMeanwhileIsDestroyedOnReturn) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 1 0");
    CObj* rocket = Take("rockets", ship);
    // The handle is kept because the pointer must not be used after the return, which destroys the
    // object; the handle can still be looked up.
    const uint32_t handle = rocket->GetHandle();
    Ok("/sys/heapmgr.delheapentry rockets");
    EXPECT_EQ(Find("/heap2/rockets"), nullptr);
    // Release reports true although there is no pool to go back to: the object was a pooled one
    // and has been dealt with.
    EXPECT_TRUE(pools->Release(rocket));
    EXPECT_EQ(objects().GetObjectByHandle(handle), nullptr);
}

TEST_F(ObjectPools, TheLevelsEndReturnsEveryTakenObjectAndDeletesThePools) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 2 0");
    Take("rockets", ship);
    Take("rockets", ship);
    game::ILevelPools* level = game::GetLevelPools();
    // The level code reaches the manager through the ILevelPools interface; this makes sure it is
    // the same object that the test filled.
    ASSERT_EQ(level, pools);
    ClearEvents();
    // The taken objects go back first, with their exit events, and only then are the pools
    // deleted. In the other order they would have no pool left to return to.
    level->ReleaseAll();
    EXPECT_EQ(Events(), "exit:rockets_h000 exit:rockets_h001");
    level->DeleteAllEntries();
    EXPECT_EQ(Find("/heap2/rockets"), nullptr);
    // The pools are gone but their common folder stays.
    EXPECT_NE(objects().Lookup("/heap2"), nullptr);
    EXPECT_TRUE(Find("/gfx/scene/ship")->GetChildren().empty());
}

TEST_F(ObjectPools, ScriptsThatDeleteOrReturnTheirOwnObjectLeaveThePoolsWhole) {
    scripts.files["fragile.qsc"] = "# class: cobj\nonevent heap_init {delete [getfullname]}\n";
    scripts.files["eager.qsc"] = "# class: cobj\nonevent heap_exit {lappend ::events again}\n";
    Ok("/sys/heapmgr.addheapentry fragile fragile 1 1000");
    // The object is gone before Take ends, so Take must look whether it still exists after running
    // the handler and return null, not a dangling pointer.
    EXPECT_EQ(Take("fragile", ship), nullptr) << "its own heap_init deleted it";
    // The step of 2 s passes the 1 s lifetime, so the manager comes to a record whose object no
    // longer exists.
    pools->Update(2.0f); // its record goes quietly
    EXPECT_EQ(pools->ActiveCount(), 0u);
    Ok("/sys/heapmgr.addheapentry eager eager 1 0");
    CObj* eager = Take("eager", ship);
    ClearEvents();
    EXPECT_TRUE(pools->Release(eager));
    // The second return finds the object already waiting and is refused, so heap_exit runs once
    // and the pool does not count the member twice.
    EXPECT_FALSE(pools->Release(eager));
    EXPECT_EQ(Events(), "again");
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount eager"), "1");
}

TEST_F(ObjectPools, PoolNamesStayPlainNamesBelowHeap2AndAreNeverRunAsScript) {
    Ok("set ::hacked 0");
    // These names would lead out of /heap2, to /heap2 itself or to a deeper path, or are empty.
    // Each must give an error before any pool is built.
    for (const char* name : {"../sys", "/sys", ".", "..", "a/b", ""})
        EXPECT_NE(Err(std::string("/sys/heapmgr.addheapentry rocket {") + name + "} 1 0"), "") << name;
    // Seen from /heap2, "../sys" would be the folder of the manager itself. The command may pass
    // without an error but must delete nothing there.
    Ok("/sys/heapmgr.delheapentry ../sys");
    Ok("/sys/heapmgr.delheapentry ..");
    EXPECT_NE(objects().Lookup("/sys/heapmgr"), nullptr);
    // Names are words of the template command, never pasted into script text.
    Ok("/sys/heapmgr.addheapentry rocket {p;set ::hacked 1} 1 0");
    // The semicolon stays an ordinary character of the name, in the pool's folder and in the
    // numbered member alike.
    EXPECT_NE(Member("p;set ::hacked 1", "p;set ::hacked 1_h000"), nullptr);
    // The same trick in the template's name: it must be taken as one name, for which there is no
    // file, and not as two commands.
    Err("/sys/heapmgr.addheapentry {rocket;set ::hacked 1} q 1 0");
    EXPECT_EQ(Ok("set ::hacked"), "0");
    EXPECT_EQ(Find("/heap2/q"), nullptr) << "a template that fails leaves no pool";
}

// The scene object's pool commands take members to the object's place (under it or under the scene) and return
// them; an entry that does not exist takes nothing and is no error.
TEST_F(ObjectPools, TheObjectsPoolCommandsTakeToItsPlaceAndReturn) {
    Ok("/sys/heapmgr.addheapentry rocket rockets 2 0");
    // A different value on each axis shows below that the ship's coordinates were copied as they
    // are, x as 7 and z as 9.
    ship->SetPosition(math::Vec3{7, 8, 9});
    ClearEvents();
    Ok("/gfx/scene/ship.heapset rockets {lappend ::events script:[getname]}");
    CObj* first = Member("rockets", "rockets_h000");
    // The lookup by the old path is expected to fail; the member is found under the ship instead.
    EXPECT_EQ(first, nullptr) << "a taken member leaves the pool's folder";
    first = Find("/gfx/scene/ship/rockets_h000");
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->GetPosition().x, 7.0f);
    // The member becomes a sibling of the ship, yet starts at the ship's position.
    Ok("/gfx/scene/ship.heapset2scene rockets {}");
    CObj* second = Find("/gfx/scene/rockets_h001");
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->GetPosition().z, 9.0f);
    EXPECT_EQ(Events(), "init:rockets_h000 script:rockets_h000 init:rockets_h001");
    Ok("/gfx/scene/ship.heapset nosuchpool {}");
    // Returned at once, the member waits in its pool again and can be taken anew.
    Ok("/gfx/scene/rockets_h001.heapreturn2");
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount rockets"), "1");
    // The object is addressed by its path under the ship, where it still is. With it back, both
    // members wait again.
    Ok("/gfx/scene/ship/rockets_h000.heapreturn");
    EXPECT_EQ(Ok("/sys/heapmgr.actualentrycount rockets"), "2");
}

} // namespace
