// The controller framework: templates and their instances, attach, detach and find on scene objects, the current
// instance of "ctrlcmd" and of event scripts, and the commands every template has.
#include <gtest/gtest.h>

#include "support/scenefixture.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/objflags.h"

namespace {

using testsupport::ControllerLog;
using testsupport::TestCtrl2;
using testsupport::TestCtrl2Instance;
using world::CObj;
using world::CtrlResult;

// Gives every test two plain objects, three templates named a, b and c with nothing attached, and
// an empty Tcl list ::seen. Event scripts append to ::seen, so the order of script calls can be
// compared as one string, while the order of updates is read from ControllerLog.
class Ctrl2Test : public testsupport::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        o1 = Make("cobj", "/o1");
        o2 = Make("cobj", "/o2");
        for (const char* name : {"a", "b", "c"})
            Make<TestCtrl2>("ctestctrl2", std::string("/ctrl/") + name);
        Ok("set ::seen {}");
    }

    TestCtrl2* Template(const char* name) { return Find<TestCtrl2>(std::string("/ctrl/") + name); }
    // The cast is unchecked. It holds because the templates looked up here are the TestCtrl2 ones
    // from SetUp; a template of another class would need its own helper.
    TestCtrl2Instance* InstanceOf(CObj* o, const char* name) {
        return static_cast<TestCtrl2Instance*>(o->FindControllerInstance(Template(name)));
    }

    CObj* o1 = nullptr;
    CObj* o2 = nullptr;
};

// A new instance goes to the front of the object's list, so attaching a, b, c gives c, b, a, both
// in getctrls2 and in the update order.
TEST_F(Ctrl2Test, InstancesUpdateMostRecentlyAttachedFirst) {
    Ok("/o1.attachctrl2 /ctrl/a; /o1.attachctrl2 /ctrl/b; /o1.attachctrl2 /ctrl/c");
    // getctrls2 ends each name with a space, hence the trailing one in the expected text.
    EXPECT_EQ(Ok("/o1.getctrls2"), "c b a ");
    o1->TickSubtree(0.25f, true);
    EXPECT_EQ(ControllerLog(), (std::vector<std::string>{"update c o1", "update b o1", "update a o1"}));
    EXPECT_EQ(InstanceOf(o1, "a")->lastDt, 0.25f);

    // The log keeps growing across ticks, so it is emptied here; otherwise the second comparison
    // would also see the three updates of the first tick.
    ControllerLog().clear();
    // Taking out the middle instance must relink its neighbours and keep their order: c b a
    // becomes c a.
    Ok("/o1.detachctrl2 /ctrl/b");
    o1->TickSubtree(0.25f, true);
    EXPECT_EQ(ControllerLog(), (std::vector<std::string>{"update c o1", "update a o1"}));
    EXPECT_EQ(Ok("/o1.getctrls2"), "c a ");
}

// The same template goes through all four results in turn, so each call depends on the state the
// previous one left.
TEST_F(Ctrl2Test, AttachAndDetachReportTheirResults) {
    TestCtrl2* a = Template("a");
    EXPECT_EQ(o1->AttachController(a), CtrlResult::Attached);
    EXPECT_EQ(o1->AttachController(a), CtrlResult::AlreadyAttached);
    EXPECT_EQ(o1->DetachController(a), CtrlResult::Detached);
    EXPECT_EQ(o1->DetachController(a), CtrlResult::NotAttached);
    // The flag has to go with the last instance, since it tells whether the object has controllers
    // at all.
    EXPECT_FALSE(o1->objectFlags & world::objflag::HasControllers);

    // An instance that refuses the object leaves it unchanged.
    a->requiredClass = "cscene";
    // A refusal must leave no half-made instance behind: the object's list is still null and the
    // template counts 0 live instances.
    EXPECT_EQ(o1->AttachController(a), CtrlResult::Refused);
    EXPECT_EQ(o1->GetControllers(), nullptr);
    EXPECT_EQ(a->LiveInstanceCount(), 0u);
    Make("cscene", "/gfx/scene");
    // The same template attaches to an object of the required class, so the refusal above came
    // from the object's class and not from the template's state.
    EXPECT_EQ(Find("/gfx/scene")->AttachController(a), CtrlResult::Attached);
}

// The rows share one scene and run in order, so their effects pile up: after the fourth row
// template a still requires "cscene", and the fifth leaves b attached to o1. Template c is not
// attached by any row, which is what the last two rows rely on.
TEST_F(Ctrl2Test, AttachCommandsFailWithTheirMessages) {
    Make("cobj", "/notactrl");
    ASSERT_NE(objects().CreateByClassName("chealthctrl2", "/ctrl/unbuilt"), nullptr);
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"/o1.attachctrl2 /ctrl/none", "TCLScript: o1.attachctrl2 - no such controller."},
        {"/o1.attachctrl2 /notactrl", "TCLScript: o1.attachctrl2 - no controller object."},
        {"/o1.attachctrl2 /ctrl/unbuilt", "TCLScript: o1.attachctrl2 - wrong controller class."},
        {"/ctrl/a.setrequire cscene; /o1.attachctrl2 /ctrl/a", "TCLScript: o1.attachctrl2 - wrong controller class."},
        {"/o1.attachctrl2 /ctrl/b; /o1.attachctrl2 /ctrl/b",
         "TCLScript: o1.attachctrl2 - can't attach controller twice."},
        {"/o1.detachctrl2 /ctrl/none", "TCLScript: o1.detachctrl2 - no such controller."},
        {"/o1.detachctrl2 /notactrl", "TCLScript: o1.detachctrl2 - no controller object."},
        {"/o1.detachctrl2 /ctrl/c", "TCLScript: o1.detachctrl2 - no such controller."},
        {"/o1.ctrlcmd c getobj", "TCLScript: o1.ctrlcmd - controller not found."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Err(c.script), c.message) << c.script;
}

// Both instances have the same class, so a search by class returns the first in the list, which is
// b because it was attached last. Asking for the parent class CCtrl2 finds the same instance.
// Names are compared with case, so "A" does not find a.
TEST_F(Ctrl2Test, FindControllerMatchesTheClassOrItsParents) {
    Ok("/o1.attachctrl2 /ctrl/a; /o1.attachctrl2 /ctrl/b");
    core::CClassDescriptor* testClass = objects().GetClass("ctestctrl2");
    EXPECT_EQ(o1->FindController(testClass), InstanceOf(o1, "b"));
    EXPECT_EQ(o1->FindController(world::CCtrl2::Descriptor), InstanceOf(o1, "b"));
    EXPECT_EQ(o1->FindController(objects().GetClass("chealthctrl2")), nullptr);
    EXPECT_EQ(o1->FindControllerByName("a"), InstanceOf(o1, "a"));
    EXPECT_EQ(o1->FindControllerByName("A"), nullptr);
}

// getobj works only while an instance is current, so each exit run must have its own instance set
// or the script would fail. On o2 the deleted template's instance stands in front of b, and b must
// survive the removal.
TEST_F(Ctrl2Test, DeletingATemplateRunsExitForEveryInstanceWithThatInstanceCurrent) {
    Ok("/ctrl/a.onevent exit {lappend ::seen [getobj]}");
    Ok("/o1.attachctrl2 /ctrl/a; /o2.attachctrl2 /ctrl/b; /o2.attachctrl2 /ctrl/a");
    Ok("delete /ctrl/a");
    EXPECT_EQ(Ok("set ::seen"), "/o1 /o2");
    EXPECT_EQ(o1->GetControllers(), nullptr);
    EXPECT_FALSE(o1->objectFlags & world::objflag::HasControllers);
    EXPECT_EQ(Ok("/o2.getctrls2"), "b ");
}

// Here the object goes and not the template: the live count drops from 2 to 1, yet the exit
// handler adds nothing to ::seen.
TEST_F(Ctrl2Test, DeletingAnObjectEndsItsInstancesWithoutExit) {
    Ok("/ctrl/a.onevent exit {lappend ::seen exit}");
    Ok("/o1.attachctrl2 /ctrl/a; /o2.attachctrl2 /ctrl/a");
    EXPECT_EQ(Template("a")->LiveInstanceCount(), 2u);
    Ok("delete /o1");
    EXPECT_EQ(Template("a")->LiveInstanceCount(), 1u);
    EXPECT_EQ(Ok("set ::seen"), "");
}

TEST_F(Ctrl2Test, TemplateCommandsReachTheCurrentInstanceElseTheDefaults) {
    // Set before the attach, 3 becomes the template's default and the new instance starts with it.
    // The later 9 goes to the instance alone, so the template still answers 3.0.
    Ok("/ctrl/a.setvalue 3");
    Ok("/o1.attachctrl2 /ctrl/a");
    EXPECT_EQ(InstanceOf(o1, "a")->value, 3.0f);
    EXPECT_EQ(Ok("/o1.ctrlcmd a {setvalue 9; getvalue}"), "9.0");
    EXPECT_EQ(Ok("/ctrl/a.getvalue"), "3.0");
    // ctrlcmd must clear the current instance when it ends; a leftover one would make later
    // template commands change that instance.
    EXPECT_EQ(Template("a")->GetCurrentInstance(), nullptr);
    // A template-only command refuses the instance.
    EXPECT_EQ(Err("/o1.ctrlcmd a {setrequire cscene}"), "TCLScript: a.setrequire - do not use via ctrlcmd.");
}

TEST_F(Ctrl2Test, TheInitScriptAddressesTheInstanceBeingInitialised) {
    Ok("/ctrl/a.onevent init {setvalue 7; lappend ::seen [getobj]}");
    Ok("/o1.attachctrl2 /ctrl/a");
    EXPECT_EQ(InstanceOf(o1, "a")->value, 7.0f);
    // The 7 went to the instance being initialised; had it reached the template, later instances
    // would start with it.
    EXPECT_EQ(Template("a")->value, 0.0f);
    // The object's Init runs the instance's init again.
    EXPECT_TRUE(o1->Init());
    EXPECT_EQ(Ok("set ::seen"), "/o1 /o1");
}

// The instance is removed while its own init script is still running. The attach has to cope with
// that: no list entry, flag or live count remains, and exit has run once.
TEST_F(Ctrl2Test, AnInitScriptMayDetachItsOwnInstance) {
    Ok("/ctrl/a.onevent init {objcmd {detachctrl2 /ctrl/a}}");
    Ok("/ctrl/a.onevent exit {lappend ::seen exit}");
    Ok("/o1.attachctrl2 /ctrl/a");
    EXPECT_EQ(o1->GetControllers(), nullptr);
    EXPECT_FALSE(o1->objectFlags & world::objflag::HasControllers);
    EXPECT_EQ(Template("a")->LiveInstanceCount(), 0u);
    EXPECT_EQ(Ok("set ::seen"), "exit");
}

// Attaching to o1 adds /o1 twice. For o2 the script adds /o2, enters o1 through ctrlcmd and adds
// /o1, then adds /o2 again. That last value needs the outer instance restored after the nested
// run, not just cleared.
TEST_F(Ctrl2Test, RunsNestThroughTheContextStack) {
    Ok("/ctrl/a.onevent init {lappend ::seen [getobj]; if {[getobj] eq {/o2}} {lappend ::seen [/o1.ctrlcmd a getobj]};"
       " lappend ::seen [getobj]}");
    Ok("/o1.attachctrl2 /ctrl/a; /o2.attachctrl2 /ctrl/a");
    EXPECT_EQ(Ok("set ::seen"), "/o1 /o1 /o2 /o1 /o2");
    EXPECT_EQ(Template("a")->GetCurrentInstance(), nullptr);
}

TEST_F(Ctrl2Test, InstanceCommandsNeedACurrentInstance) {
    for (const char* cmd : {"init", "activate 0", "isactive", "getobj"}) {
        // The error names the bare command, so the argument is cut off: "activate 0" gives
        // "activate". Without a space, find returns npos and substr keeps the whole word.
        std::string word = std::string(cmd).substr(0, std::string(cmd).find(' '));
        EXPECT_EQ(Err(std::string("/ctrl/a.") + cmd), "TCLScript: a." + word + " - call via 'ctrlcmd' only.");
    }
    Ok("/o1.attachctrl2 /ctrl/a");
    EXPECT_EQ(Ok("/o1.ctrlcmd a getobj"), "/o1");
    EXPECT_EQ(Ok("/o1.ctrlcmd a {activate 0; isactive}"), "0");
    EXPECT_FALSE(InstanceOf(o1, "a")->IsActive());
    // The inactive instance is still attached, but the tick must pass it over, so the log stays
    // empty.
    o1->TickSubtree(0.1f, true);
    EXPECT_TRUE(ControllerLog().empty());
}

TEST_F(Ctrl2Test, ObjCmdRunsOnTheInstancesObjectOnly) {
    // Sent straight to the template, objcmd has no object to act on, and this is not an error.
    Ok("/ctrl/a.objcmd {setpos 1 2 3}");
    Ok("/o1.attachctrl2 /ctrl/a");
    Ok("/o1.ctrlcmd a {objcmd {setpos 1 2 3}}");
    EXPECT_EQ(o1->GetPosition().y, 2.0f);
    EXPECT_EQ(o2->GetPosition().y, 0.0f);
    EXPECT_NE(Err("/o1.ctrlcmd a {objcmd {nosuchcommand}}").find("o1.nosuchcommand - command unknown"),
              std::string::npos);
}

TEST_F(Ctrl2Test, DelayEventIsRefusedAndEditorIgnored) {
    EXPECT_EQ(Err("/ctrl/a.delayevent tick 10"), "TCLScript: a.delayevent - not possible on controllers!.");
    Ok("/ctrl/a.editor 1");
}

// Only o1 gets the command, but the child's controller stops too. The instances stay attached and
// can still be found; they are just inactive.
TEST_F(Ctrl2Test, RipStopsTheControllersOfTheWholeSubtree) {
    Make("cobj", "/o1/child");
    Ok("/o1.attachctrl2 /ctrl/a; /o1/child.attachctrl2 /ctrl/b");
    Ok("/o1.rip");
    EXPECT_FALSE(o1->IsActive());
    EXPECT_FALSE(InstanceOf(o1, "a")->IsActive());
    EXPECT_FALSE(InstanceOf(Find("/o1/child"), "b")->IsActive());
}

TEST_F(Ctrl2Test, ObjsCountsInstancesAndLiveInstances) {
    Ok("/o1.attachctrl2 /ctrl/a; /o2.attachctrl2 /ctrl/a; /o2.attachctrl2 /ctrl/b");
    uint32_t all = 0, active = 0, health = 0;
    // The two counts of 2 measure different things: o2 carries instances of a and b, while
    // template a has one instance on o1 and one on o2.
    o2->CountControllers(all, active, health);
    EXPECT_EQ(all, 2u);
    EXPECT_EQ(active, 2u);
    EXPECT_EQ(health, 0u);
    EXPECT_EQ(Template("a")->AsStatisticsSource()->LiveInstanceCount(), 2u);
}

} // namespace
