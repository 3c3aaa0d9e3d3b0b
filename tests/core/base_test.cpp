#include "core/base.h"

#include <gtest/gtest.h>

#include "core/interfaces.h"
#include "support/fakenetwork.h"
#include "support/kernelfixture.h"

namespace {

using testsupport::KernelTest;

class Base : public KernelTest {};

TEST_F(Base, FullNames) {
    EXPECT_EQ(Ok("/.getfullname"), "/");
    EXPECT_EQ(Ok("/sys.getfullname"), "/sys");
    EXPECT_EQ(Ok("/sys/interp.getfullname"), "/sys/interp");
    EXPECT_EQ(Ok("/sys/interp.getpred"), "sys");
    EXPECT_EQ(Ok("/.getpred"), "/");
}

TEST_F(Base, EventsRunWithTheirObjectCurrentAndAreDefinedOnce) {
    Ok("create cbase /e; /e.onevent hit {set who [getname]}");
    EXPECT_EQ(Err("/e.onevent hit {set who other}"), "TCLScript: e.onevent - event 'hit' already defined.\n");
    Ok("/e.event hit");
    EXPECT_EQ(Ok("set who"), "e");
    EXPECT_EQ(Err("/e.event nothing"), "TCLScript: e.event - event 'nothing' not defined.");
    EXPECT_TRUE(objects().Lookup("/e")->FireEvent("nothing"));
    EXPECT_EQ(objects().GetCurrent(), objects().GetRoot());
}

TEST_F(Base, DelayedEventRunsAfterItsTimeUnlessCancelledOrDeleted) {
    Ok("set n 0; create cbase /d; /d.onevent hit {incr n}; /d.delayevent hit 250");
    objects().UpdateTimers(0.2f);
    EXPECT_EQ(Ok("set n"), "0");
    objects().UpdateTimers(0.05f);
    EXPECT_EQ(Ok("set n"), "1");

    Ok("/d.delayevent hit 250; /d.clrevents");
    objects().UpdateTimers(1.0f);
    EXPECT_EQ(Ok("set n"), "1");

    Ok("/d.delayevent hit 250; delete /d");
    objects().UpdateTimers(1.0f);
    EXPECT_EQ(Ok("set n"), "1");
    EXPECT_EQ(Err("create cbase /d2; /d2.delayevent none 5"), "TCLScript: d2.delayevent - event 'none' not defined.");
}

TEST_F(Base, PendingDelayedEventSurvivesClearedEvents) {
    Ok("set n 0; create cbase /c; /c.onevent hit {incr n 10}; /c.delayevent hit 100");
    EXPECT_TRUE(objects().Lookup("/c")->ClearEvents());
    Ok("string repeat x 100000"); // churn the allocator where the old script lived
    objects().UpdateTimers(0.2f);
    EXPECT_EQ(Ok("set n"), "10");
    EXPECT_FALSE(objects().Lookup("/sys")->ClearEvents()); // never had events
}

TEST_F(Base, ChildrenCommandsAndClassCommands) {
    Ok("create cbase /p/a; create cbase /p/b");
    EXPECT_EQ(Ok("/p.getsucc"), "a b ");
    EXPECT_EQ(Ok("/p/a.getsucc"), "");
    EXPECT_EQ(Ok("/p.getcmds"),
              "clrevents delayevent event getclass getclassnum getcmds getfullname getid getinstancenum getname "
              "getpred getsucc init initall isa isinstanceof onevent setid setname syncevent ");
    Ok("create cviewer /v");
    EXPECT_EQ(Ok("/v.isa cbase"), "1");
    EXPECT_EQ(Ok("/v.isa cobj"), "1");
    EXPECT_EQ(Ok("/v.isinstanceof cobj"), "0");
    EXPECT_EQ(Ok("/v.isinstanceof cviewer"), "1");
    EXPECT_EQ(Ok("/v.isa cnosuch"), "0");
    EXPECT_EQ(Ok("/v.getclass"), "cviewer");
    EXPECT_EQ(Ok("/p/a.setname z"), "z");
    EXPECT_EQ(Ok("/p.getsucc"), "z b ");
}

TEST_F(Base, InitAllStopsAtTheFirstFailingInit) {
    Ok("set order {}; create cbase /i; create cbase /i/a; create cbase /i/a/x; create cbase /i/b");
    Ok("/i.onevent init {lappend order i}; /i/a.onevent init {lappend order a; error no}");
    Ok("/i/a/x.onevent init {lappend order x}; /i/b.onevent init {lappend order b}");
    EXPECT_FALSE(objects().Lookup("/i")->InitAll());
    EXPECT_EQ(Ok("set order"), "i a");
}

TEST_F(Base, SetIdMovesTheHandleAndRefusesATakenOne) {
    Ok("create cbase /s1; create cbase /s2");
    std::string taken = Ok("/s2.getid");
    EXPECT_EQ(Err("/s1.setid " + taken), "TCLScript: s1.setid - id " + taken + " is not free.");
    Ok("/s1.setid 7000");
    EXPECT_EQ(Ok("/s1.getid"), "7000");
    EXPECT_EQ(objects().GetObjectByHandle(7000), objects().Lookup("/s1"));
    Ok("delete /s1");
    EXPECT_EQ(objects().GetObjectByHandle(7000), nullptr);
    EXPECT_EQ(objects().GetObjectByHandle(std::stoul(taken)), objects().Lookup("/s2"));
}

// Ids are handles: a far one costs no table room, and a number an object had before is never given again, since the
// guards against an event that deleted its own object, and every stale handle, rely on that.
TEST_F(Base, SetIdTakesOnlyANumberNeverHandedOut) {
    Ok("create cbase /obj_a");
    const std::string old = Ok("/obj_a.getid");
    Ok("delete /obj_a; create cbase /obj_b");
    const std::string next = std::to_string(objects().NextHandle());
    EXPECT_EQ(Err("/obj_b.setid " + old), "TCLScript: obj_b.setid - id " + old + " is not free: the handles below " +
                                              next + " have been handed out, and none is given twice.");
    EXPECT_EQ(objects().GetObjectByHandle(static_cast<uint32_t>(std::stoul(old))), nullptr);
    // An event that deletes its object, makes another under the same name and gives it the old id: refused.
    Ok("create cbase /ev; /ev.onevent go {set h [/ev.getid]; delete /ev; create cbase /ev; /ev.setid $h}");
    const std::string evOld = Ok("/ev.getid");
    Err("/ev.event go");
    EXPECT_NE(Ok("/ev.getid"), evOld);
    EXPECT_EQ(objects().GetObjectByHandle(static_cast<uint32_t>(std::stoul(evOld))), nullptr);

    const size_t table = objects().HandleTableSize();
    const std::string count = std::to_string(objects().NextHandle());
    Ok("/obj_b.setid 2000000000");
    EXPECT_EQ(objects().GetObjectByHandle(2000000000), objects().Lookup("/obj_b"));
    EXPECT_EQ(objects().HandleTableSize(), table) << "a far id costs no table room";
    Ok("create cbase /after");
    EXPECT_EQ(Ok("/after.getid"), count) << "the next object gets the number it would have had";
    for (const char* id : {"0", "-5"})
        EXPECT_EQ(Err(std::string("/after.setid ") + id),
                  std::string("TCLScript: after.setid - id ") + id + " is not free.");
    // A far id left behind is not given again either.
    Ok("/obj_b.setid 2000000001");
    EXPECT_EQ(Err("/after.setid 2000000000"),
              "TCLScript: after.setid - id 2000000000 is not free: an object had it before, and none is given twice.");
}

class SetIdHandles : public testsupport::LoggedKernelTest {};

// An id at the end of the numbers, from this machine's scripts or from another's, under the root or under /sys
// (which no level load clears): objects are made after it as before, with the numbers they would have had, and the
// level load's compaction keeps the object's id without handing the numbers out again.
TEST_F(SetIdHandles, AFarIdNeverUsesUpTheNumbersLaterObjectsNeed) {
    const struct {
        const char* path;
        bool fromNetwork;
    } rows[] = {{"/hx", false}, {"/sys/hx", false}, {"/hx", true}, {"/sys/hx", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + (row.fromNetwork ? " from another machine" : ""));
        kernel.reset();
        kernel = std::make_unique<core::Kernel>();
        ASSERT_TRUE(kernel->Ok());
        // The row's scripts, as this machine's or as a level's that came from another machine.
        const auto run = [&](const std::string& script) { return row.fromNetwork ? LevelOk(script) : Ok(script); };
        const std::string path = row.path;
        run("create cbase " + path);
        const uint32_t next = objects().NextHandle();
        run(path + ".setid 2147483647");
        EXPECT_EQ(run(path + ".getid"), "2147483647");
        EXPECT_TRUE(objects().HandlesLeft());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(run("create cbase /made" + std::to_string(i) + "; /made" + std::to_string(i) + ".getid"),
                      std::to_string(next + i));
        objects().CompactHandles(); // as before a level loads
        run("delete /made2");
        objects().CompactHandles();
        EXPECT_EQ(run("create cbase /level; /level.getid"), std::to_string(next + 2));
        EXPECT_EQ(objects().GetObjectByHandle(core::CObjManager::MaxHandle), objects().Lookup(path));
        EXPECT_EQ(Logged("no object is made"), 0);
        run("delete " + path);
        EXPECT_EQ(objects().GetObjectByHandle(core::CObjManager::MaxHandle), nullptr);
    }
}

// "create" fails with "object exists." when the path is taken (or the class makes no objects); any other failure
// says its own cause.
TEST_F(SetIdHandles, ACreateThatFailsSaysWhy) {
    const std::string longPath = "/" + std::string(300, 'p');
    const struct {
        std::string script, error;
    } rows[] = {
        {"create cbase /taken; create cbase /taken", "TCLScript: create cbase /taken - object exists."},
        {"create cnosuch /x", "TCLScript: create cnosuch /x - class unknown."},
        {"create cbase " + longPath,
         "TCLScript: create cbase " + longPath + " - the path is longer than 255 characters."},
        {"create cbase /", "TCLScript: create cbase / - the path names no object."},
        {"create cbase //", "TCLScript: create cbase // - the path names no object."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Err(row.script), row.error);
    ASSERT_TRUE(objects().SkipHandlesTo(core::CObjManager::MaxHandle));
    Ok("create cbase /last");
    EXPECT_EQ(Err("create cbase /more"), "TCLScript: create cbase /more - every object handle has been handed out.");
    EXPECT_EQ(Logged("no object is made"), 1);
}

// The engine finds its objects by path: what it holds, and whatever contains that, keeps its name.
TEST_F(Base, WhatTheEngineHoldsKeepsItsName) {
    const std::pair<const char*, const char*> refused[] = {
        {"/.setname top", "TCLScript: /.setname - the root cannot be renamed."},
        {"/sys.setname other", "TCLScript: sys.setname - /sys/memmgr belongs to the engine."},
        {"/sys/interp.setname other", "TCLScript: interp.setname - /sys/interp belongs to the engine."},
        {"/sys/memmgr.setname other", "TCLScript: memmgr.setname - /sys/memmgr belongs to the engine."},
    };
    for (const auto& [script, error] : refused)
        EXPECT_EQ(Err(script), error);
    for (const char* path : {"/sys", "/sys/interp", "/sys/memmgr"})
        EXPECT_NE(objects().Lookup(path), nullptr) << path;
    Ok("create cbase /sys/mine");
    EXPECT_EQ(Ok("/sys/mine.setname yours"), "yours");
}

TEST_F(Base, SyncEventRunsAndBroadcastsOnlyOnAHost) {
    testsupport::FakeNetworkSink net;
    core::ServiceAttachment attached(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    Ok("set n 0; create cbase /o; /o.onevent go {incr n}");
    Ok("/o.syncevent /o go");
    EXPECT_EQ(Ok("set n"), "0"); // single player: no effect
    net.hosting = true;
    Ok("/o.syncevent /o go");
    EXPECT_EQ(Ok("set n"), "1");
    ASSERT_EQ(net.events.size(), 1u);
    EXPECT_EQ(net.events[0].first, objects().Lookup("/o")->GetHandle());
    EXPECT_EQ(net.events[0].second, "go");
    Err("/o.syncevent /o nothing");
    Err("/o.syncevent /nobody go");
    EXPECT_EQ(net.events.size(), 1u);
}

} // namespace
