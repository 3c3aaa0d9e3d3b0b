// Group containers: the group's health as the mean of its members' health controllers, its threshold events
// and "cnthit" when it falls, "cntkill" once per dead member, the strongest and weakest member, members whose
// objects were deleted (the group reads 0 and the queries find none), and scripts run on each member's controller.
#include <gtest/gtest.h>

#include "ctrlfixture.h"
#include "sim/healthctrl2.h"
#include "sim/objhealthcontainer.h"
#include "support/testcontroller.h"
#include "world/obj.h"

namespace {

using sim::CObjHealthContainer;

// Builds a group container over objects that carry health controllers, damages the members by
// script commands and checks which events the group fires and in what order. Setup gives the
// controller 100 points and makes the group's events append their names to a shared script log,
// which TakeLog reads and empties. Tests add members, damage them, then run Update or a query and
// compare the log. Update fires threshold events for the fall since lastPercent and then moves
// lastPercent, so each expectation depends on the updates before it.
class HealthContainerTest : public simtest::ControllerTest {
protected:
    void InstallClasses() override {
        ControllerTest::InstallClasses();
        // The AI and gun controllers of the actors, as test controllers.
        testsupport::InstallTestControllerAs("caictrl2");
        testsupport::InstallTestControllerAs("cgunctrl2");
    }
    void SetUp() override {
        ControllerTest::SetUp();
        Ok("create chealthctrl2 /ctrl/hp; /ctrl/hp.sethealthpts 100");
        group = Make<CObjHealthContainer>("cobjhealthcontainer", "/cnt/group");
        ASSERT_NE(group, nullptr);
        // Each script logs its own event name, so the log shows both which events fired and their
        // order.
        for (const std::string e : {"g90", "g75", "g50", "g0", "cnthit", "cntkill"})
            Ok("/cnt/group.onevent " + e + " {lappend ::log " + e + "}");
        for (const char* e : {"g90 90", "g75 75", "g50 50", "g0 0"})
            Ok(std::string("/cnt/group.addhealthevent ") + e);
    }
    // Pass join as false when the object belongs in a container other than the fixture's group.
    // The controller is attached before joining because joining lifts lastPercent to the member's
    // percentage.
    world::CObj* Member(const std::string& name, bool join = true) {
        world::CObj* o = Make("cobj", "/" + name);
        Ok("/" + name + ".attachctrl2 /ctrl/hp");
        if (join)
            Ok("/cnt/group.addobj /" + name);
        return o;
    }
    void Damage(const std::string& name, float amount) {
        Ok("/" + name + ".ctrlcmd hp {dechealthpts " + std::to_string(amount) + "}");
    }
    // Not a pure read: gethealth also decides kills, so a call can append cntkill to the log.
    float Percent() { return std::stof(Ok("/cnt/group.gethealth")); }

    CObjHealthContainer* group = nullptr;
};

TEST_F(HealthContainerTest, TheGroupFallsAsTheMeanOfItsMembers) {
    Member("a");
    Member("b");
    EXPECT_EQ(group->lastPercent, 100.0f) << "adding raises the last percentage to the member's";
    EXPECT_TRUE(group->Update(0.02f));
    EXPECT_EQ(TakeLog(), "");
    // The mean becomes (100 + 50) / 2 = 75. The threshold at 75 fires because the lower bound is
    // inclusive, while 50 stays untouched.
    Damage("b", 50);
    EXPECT_TRUE(group->Update(0.02f));
    EXPECT_EQ(TakeLog(), "g90 g75 cnthit") << "75 <= t < 100, then cnthit";
    EXPECT_EQ(group->lastPercent, 75.0f);
    // lastPercent is now 75 and the mean has not moved, so nothing was crossed and cnthit stays
    // silent too.
    EXPECT_TRUE(group->Update(0.02f));
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(HealthContainerTest, ADeadMemberFiresCntkillOnce) {
    Member("a");
    Member("b");
    Damage("a", 100);
    EXPECT_EQ(Percent(), 50.0f);
    EXPECT_EQ(TakeLog(), "cntkill") << "decided by gethealth as well";
    EXPECT_EQ(Percent(), 50.0f);
    EXPECT_TRUE(group->Update(0.02f));
    // The fall still counts from 100 to 50, so the gethealth calls left lastPercent alone. They
    // did use up the kill, which is why cntkill is missing here.
    EXPECT_EQ(TakeLog(), "g90 g75 g50 cnthit");
}

// A container may delete itself from any of its own events, fired by the frame's update or by a command.
TEST_F(HealthContainerTest, AContainerThatDeletesItselfInItsOwnEventStopsThere) {
    struct Case {
        const char* event;
        bool byCommand; // "gethealth" decides a kill too
    } cases[] = {{"g75", false}, {"cnthit", false}, {"cntkill", false}, {"cntkill", true}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "own" + std::to_string(++n);
        SCOPED_TRACE(name + " " + c.event);
        auto* own = Make<CObjHealthContainer>("cobjhealthcontainer", "/cnt/" + name);
        // One dead member of two gives 50, which crosses both 90 and 75. Only the event under test
        // gets a script, so the log can hold no other name.
        for (const char* e : {"g90 90", "g75 75", "g0 0"})
            Ok("/cnt/" + name + ".addhealthevent " + e);
        Ok("/cnt/" + name + ".onevent " + c.event + " {lappend ::log " + c.event + "; delete /cnt/" + name + "}");
        Member(name + "a", false);
        Member(name + "b", false);
        Ok("/cnt/" + name + ".addobj /" + name + "a; /cnt/" + name + ".addobj /" + name + "b");
        Damage(name + "a", 100);
        if (c.byCommand)
            Ok("/cnt/" + name + ".gethealth");
        else
            EXPECT_FALSE(own->Update(0.02f));
        // Checked by path, since own may no longer point at a live object once the script has
        // deleted it.
        EXPECT_EQ(objects().Lookup("/cnt/" + name), nullptr);
        EXPECT_EQ(TakeLog(), c.event);
    }
}

TEST_F(HealthContainerTest, AMemberWithoutHealthMakesTheGroupFail) {
    Member("a");
    Make("cobj", "/rock");
    Ok("/cnt/group.addobj /rock");
    EXPECT_EQ(Err("/cnt/group.gethealth"), "TCLScript: group.gethealth - ERROR: getpercent failed.");
    // Member a alone would read 20 and cross three thresholds. The empty log below shows that the
    // failure comes before any event fires.
    Damage("a", 80);
    EXPECT_FALSE(group->Update(0.02f));
    EXPECT_EQ(TakeLog(), "");
    // The derived containers report a refused member.
    EXPECT_EQ(Err("/cnt/group.addobj /ctrl/hp"), "TCLScript: group.addobj - ERROR: could not add object.");
}

TEST_F(HealthContainerTest, ADeletedMemberMakesTheGroupZeroAndTheQueriesFindNone) {
    Member("a");
    Member("b");
    Member("c");
    Damage("b", 40);
    EXPECT_TRUE(group->Update(0.02f));
    EXPECT_EQ(TakeLog(), "g90 cnthit"); // 86.7 %
    Ok("delete /b");
    // The missing member overrides the mean rather than counting as 0 in it, which would give (100
    // + 0 + 100) / 3 = 66.7.
    EXPECT_EQ(Percent(), 0.0f) << "a member that is gone: the group reads 0";
    EXPECT_EQ(TakeLog(), "") << "without cntkill";
    EXPECT_EQ(Ok("/cnt/group.getmaxhealthobj"), "");
    EXPECT_EQ(Ok("/cnt/group.getminhealthobj"), "");
    EXPECT_TRUE(group->Update(0.02f));
    // The fall runs from 86.7 to 0, so 90 lies above its start and does not fire again.
    EXPECT_EQ(TakeLog(), "g75 g50 g0 cnthit") << "every threshold between the last percentage and 0";
    EXPECT_EQ(group->lastPercent, 0.0f);
    EXPECT_TRUE(group->Update(0.02f));
    EXPECT_EQ(TakeLog(), "");
    // Taken out of the container, the living count again.
    Ok("/cnt/group.delobj /b");
    // With b gone from the list the mean is (100 + 70) / 2 = 85.
    Damage("c", 30);
    EXPECT_EQ(Percent(), 85.0f);
    EXPECT_EQ(Ok("/cnt/group.getmaxhealthobj"), "/a");
    EXPECT_EQ(Ok("/cnt/group.getminhealthobj"), "/c");
}

TEST_F(HealthContainerTest, StrongestAndWeakestMembers) {
    Member("a");
    Member("b");
    Member("c");
    // Leaves a at 0 % and b and c tied at 70 %, so one setup covers both the tie and the dead
    // member.
    Damage("a", 100);
    Damage("b", 30);
    Damage("c", 30);
    EXPECT_EQ(Ok("/cnt/group.getmaxhealthobj"), "/b") << "of equal percentages the earlier";
    EXPECT_EQ(Ok("/cnt/group.getminhealthobj"), "/b") << "0 % is never the weakest";
    Ok("/b.activate 0");
    EXPECT_EQ(Ok("/cnt/group.getminhealthobj"), "/c");
    Damage("c", 70);
    // a and c are at 0 %, and b still has 70 % but is inactive, so a dead member is never the
    // strongest either.
    EXPECT_EQ(Ok("/cnt/group.getmaxhealthobj"), "") << "every active member at 0 %";
}

TEST_F(HealthContainerTest, EventsAtOneThresholdKeepTheFirst) {
    // Setup already placed g50 at 50, so this second event is accepted without an error but never
    // fires.
    Ok("/cnt/group.addhealthevent other 50; /cnt/group.onevent other {lappend ::log other}");
    Ok("/cnt/group.delhealthevent g90");
    EXPECT_EQ(Err("/cnt/group.delhealthevent g90"), "TCLScript: group.delhealthevent - no such event.");
    Member("a");
    // The group falls from 100 to 40, past 90, 75 and 50. g90 was removed and other lost its place
    // to g50, which leaves two threshold events.
    Damage("a", 60);
    EXPECT_TRUE(group->Update(0.02f));
    EXPECT_EQ(TakeLog(), "g75 g50 cnthit");
}

TEST_F(HealthContainerTest, ScriptsRunOnEachMembersHealthController) {
    Member("a");
    Member("b");
    Make("cobj", "/rock");
    Ok("/cnt/group.addobj /rock"); // no health controller: skipped
    Ok("/b.activate 0");
    // foreachctrl visits active members only, so a drops to 90 and the inactive b keeps 100.
    Ok("/cnt/group.foreachctrl {dechealthpts 10}");
    EXPECT_EQ(Ok("/a.ctrlcmd hp gethealthpts"), "90.0");
    EXPECT_EQ(Ok("/b.ctrlcmd hp gethealthpts"), "100.0");
    // forallctrls includes the inactive b but still passes over the rock.
    Ok("/cnt/group.forallctrls {lappend ::log [getobj]}");
    EXPECT_EQ(TakeLog(), "/a /b");
    EXPECT_EQ(Err("/cnt/group.forallctrls {error boom}"),
              "TCLScript: group.forallctrls - ERROR occured while processing HEALTHCONTAINER::foreach .");
}

TEST_F(HealthContainerTest, AIAndGunContainersAddressTheirOwnControllers) {
    Ok("create caictrl2 /ctrl/ai; create cgunctrl2 /ctrl/gun");
    Ok("create cobjaicontainer /cnt/pilots; create cobjguncontainer /cnt/guns");
    for (const char* n : {"p1", "p2", "p3"}) {
        Make("cobj", std::string("/") + n);
        Ok(std::string("/cnt/pilots.addobj /") + n + "; /cnt/guns.addobj /" + n);
    }
    // Attached after the objects joined, so the containers must look for a member's controller
    // when the script runs, not when it is added.
    Ok("/p1.attachctrl2 /ctrl/ai; /p3.attachctrl2 /ctrl/ai; /p2.attachctrl2 /ctrl/gun");
    Ok("/cnt/pilots.foreachctrl {lappend ::log [getobj]}");
    EXPECT_EQ(TakeLog(), "/p1 /p3") << "the second member has no AI controller";
    Ok("/cnt/guns.forallctrls {setvalue 7}");
    EXPECT_EQ(Ok("/p2.ctrlcmd gun getvalue"), "7.0");
    EXPECT_EQ(Err("/cnt/pilots.foreachctrl {error boom}"),
              "TCLScript: pilots.foreachctrl - ERROR occured while processing AICONTAINER::foreach .");
    EXPECT_EQ(Err("/cnt/guns.foreachctrl {error boom}"),
              "TCLScript: guns.foreachctrl - ERROR occured while processing GUNCONTAINER::foreach .");
    // The health commands reach them through the registry parent.
    EXPECT_EQ(Err("/cnt/guns.gethealth"), "TCLScript: guns.gethealth - ERROR: getpercent failed.");
}

} // namespace
