/*
 * Checks the class registry through the object manager the fixture provides: the static class list
 * against the registered descriptors, lookup by name, parent links, instance counts and command
 * registration. The tests read descriptors from GetClass and drive object creation and deletion
 * through scripts run by Ok and Err. Exact class totals are asserted, so adding or removing a
 * class means updating them.
 */
#include "core/classlist.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/base.h"
#include "support/kernelfixture.h"

namespace {

using testsupport::KernelTest;

class Classes : public KernelTest {};

TEST_F(Classes, EveryListedClassIsRegisteredAfterItsParent) {
    EXPECT_EQ(objects().ClassCount(), 98u);
    // Holds the names of entries already visited. The parent is looked up before the entry's own
    // name goes in, so a class listed as its own parent fails too.
    std::set<std::string> seen;
    for (const core::ClassEntry& entry : core::ClassList) {
        if (entry.parent != nullptr) {
            EXPECT_TRUE(seen.count(entry.parent)) << entry.name << " before its parent " << entry.parent;
        }
        EXPECT_TRUE(seen.insert(entry.name).second) << entry.name << " twice";
        core::CClassDescriptor* d = objects().GetClass(entry.name);
        ASSERT_NE(d, nullptr) << entry.name;
        std::string parent = d->Parent() ? d->Parent()->Name() : "";
        EXPECT_EQ(parent, entry.parent ? entry.parent : "") << entry.name;
    }
}

TEST_F(Classes, SecondNameOfTheTclManagerIsRegisteredOnFirstLookupOnly) {
    EXPECT_EQ(objects().GetClass("cnosuchclass"), nullptr);
    EXPECT_EQ(objects().ClassCount(), 98u);
    // The failed lookup above left the count at 98; this one adds a separate descriptor, making
    // 99, and a repeat lookup returns that same descriptor.
    core::CClassDescriptor* alias = objects().GetClass("ctclmgr");
    ASSERT_NE(alias, nullptr);
    EXPECT_NE(alias, objects().GetClass("ctclmanager"));
    EXPECT_EQ(objects().ClassCount(), 99u);
    EXPECT_EQ(objects().GetClass("ctclmgr"), alias);
}

TEST_F(Classes, ParentChainOfTheNetworkPlayer) {
    std::string chain;
    for (auto* d = objects().GetClass("cnetplayer"); d != nullptr; d = d->Parent())
        chain += d->Name() + " ";
    EXPECT_EQ(chain, "cnetplayer cplayer csmesh cobj cbase ");
}

TEST_F(Classes, InstanceCountsFollowSubclasses) {
    auto* glow = objects().GetClass("cglow");
    auto* aglow = objects().GetClass("caglow");
    // Base classes may already have instances, so their counts are compared as differences from
    // here.
    int objBefore = objects().GetClass("cobj")->ClassInstances();
    int baseBefore = objects().GetClass("cbase")->ClassInstances();
    Ok("create cglow /g1; create cglow /g2; create caglow /a1");
    EXPECT_EQ(glow->OwnInstances(), 2);
    // Two own instances plus the one caglow, which counts towards its parent class as well.
    EXPECT_EQ(glow->ClassInstances(), 3);
    EXPECT_EQ(aglow->OwnInstances(), 1);
    EXPECT_EQ(aglow->ClassInstances(), 1);
    EXPECT_EQ(objects().GetClass("cobj")->ClassInstances(), objBefore + 3);
    EXPECT_EQ(objects().GetClass("cbase")->ClassInstances(), baseBefore + 3);
    Ok("delete /a1");
    EXPECT_EQ(glow->OwnInstances(), 2);
    EXPECT_EQ(glow->ClassInstances(), 2);
    EXPECT_EQ(Ok("/g1.getclassnum"), "2");
}

TEST_F(Classes, AbstractClassesCreateNothing) {
    // One path serves all three names because a refused create leaves nothing at /x.
    for (const char* cls : {"cctrl2", "ctrigger", "cparticlesysroot"})
        EXPECT_EQ(Err(std::string("create ") + cls + " /x"),
                  std::string("TCLScript: create ") + cls + " /x - object exists.");
    EXPECT_EQ(objects().Lookup("/x"), nullptr);
    EXPECT_EQ(objects().GetClass("cctrl2")->OwnInstances(), 0);
}

TEST_F(Classes, RegisteringADuplicateNameOrCodeKeepsTheFirst) {
    core::CClassDescriptor* d = objects().GetClass("cfsm");
    EXPECT_TRUE(d->RegisterCommand("go", "v:v", core::FourCC("GO  "), core::CommandNoOp, "go"));
    EXPECT_FALSE(d->RegisterCommand("go", "i:v", core::FourCC("GO2 "), core::CommandNoOp, "go"));
    EXPECT_FALSE(d->RegisterCommand("go2", "i:v", core::FourCC("GO  "), core::CommandNoOp, "go2"));
    // Name and code are both new here, so only the signature can cause the refusal.
    EXPECT_FALSE(d->RegisterCommand("bad", "x:v", core::FourCC("BAD "), core::CommandNoOp, "bad"));
    EXPECT_EQ(d->FindCommand("go")->signature, "v:v");
    EXPECT_EQ(d->FindCommand("go2"), nullptr);
    EXPECT_EQ(d->FindCommand("getname")->name, "getname"); // inherited from cbase
}

} // namespace
