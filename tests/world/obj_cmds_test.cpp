// The script commands of scene objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fakemesh.h"
#include "math/vector.h"
#include "support/scenefixture.h"
#include "world/objflags.h"

namespace {

using world::CObj;

class ObjCmdsTest : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        worldtest::InstallFakeMesh();
    }
    void SetUp() override {
        SceneTest::SetUp();
        o = Make("cobj", "/o");
    }

    void ExpectFloats(const std::string& script, std::vector<float> expected, float tolerance = 1e-5f) {
        std::vector<float> got = Floats(script);
        ASSERT_EQ(got.size(), expected.size()) << script;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], tolerance) << script << " [" << i << "]";
    }

    CObj* o = nullptr;
};

TEST_F(ObjCmdsTest, TransformRoundTrips) {
    Ok("/o.setpos 1 2 3");
    ExpectFloats("/o.getpos", {1, 2, 3});
    Ok("/o.setposv {4 5 6}");
    ExpectFloats("/o.getposv", {4, 5, 6});
    Ok("/o.setrot 0 0 0 2");
    ExpectFloats("/o.getrot", {0, 0, 0, 1});
    Ok("/o.setscale 3");
    ExpectFloats("/o.getscale", {3});
    ExpectFloats("/o.getfrontv", {0, 0, 1});
    ExpectFloats("/o.getupv", {0, 1, 0});
    ExpectFloats("/o.getsidev", {1, 0, 0});
}

TEST_F(ObjCmdsTest, SetWTakesTheBitPatternsOfFloats) {
    Ok("/o.setpos 9 9 9; /o.setscale 4");
    Ok("/o.setw 1065353216 0 0 0 0 0 1065353216 1065353216");
    ExpectFloats("/o.getpos", {1, 0, 0}, 0);
    ExpectFloats("/o.getrot", {0, 0, 0, 1}, 0);
    ExpectFloats("/o.getscale", {1}, 0);
}

TEST_F(ObjCmdsTest, MoveAndRotateWorkInTheObjectsOwnAxes) {
    Ok("/o.rotate {0 90 0}"); // a quarter turn about y: forward becomes +x
    ExpectFloats("/o.getfrontv", {1, 0, 0});
    Ok("/o.move {0 0 10}");
    ExpectFloats("/o.getpos", {10, 0, 0}, 1e-4f);

    // A further pitch is about the object's own x axis, which now points along world -z.
    Ok("/o.rotate {90 0 0}");
    ExpectFloats("/o.getfrontv", {0, -1, 0});
    ExpectFloats("/o.getsidev", {0, 0, -1});

    Ok("/o.setrot 0 0 0 1; /o.rotateq 0 0.70710678 0 0.70710678");
    ExpectFloats("/o.getfrontv", {1, 0, 0});
}

TEST_F(ObjCmdsTest, SetDirYPointsTheUpAxis) {
    Ok("/o.setdiry {0 -1 0}");
    ExpectFloats("/o.getrot", {1, 0, 0, 0});
    ExpectFloats("/o.getupv", {0, -1, 0});
    Ok("/o.setrot 0 0 0 1; /o.setdiry {3 0 0}");
    ExpectFloats("/o.getupv", {1, 0, 0});
    Ok("/o.setdiry {0 0 0}"); // no direction: nothing changes
    ExpectFloats("/o.getupv", {1, 0, 0});
    // Only the direction counts, however long or short the vector: neither its squares overflowing nor their
    // vanishing turns the axis elsewhere.
    Ok("/o.setrot 0 0 0 1; /o.setdiry {1e20 1e20 0}");
    ExpectFloats("/o.getupv", {0.70710677f, 0.70710677f, 0});
    Ok("/o.setrot 0 0 0 1; /o.setdiry {0 -3e38 3e38}");
    ExpectFloats("/o.getupv", {0, -0.70710677f, 0.70710677f});
    Ok("/o.setrot 0 0 0 1; /o.setdiry {0 0 -1e-30}");
    ExpectFloats("/o.getupv", {0, 0, -1});
}

TEST_F(ObjCmdsTest, TransformsOutsideTheFloatRangeAreRefusedAndLeaveTheSubtreeAsItWas) {
    world::CObj* child = Make("cobj", "/o/child");
    const char* const rotation = "rotation must be finite and not zero.";
    const char* const position = "position out of range.";
    // An argument that is no finite number is refused before the command looks at it, as for every command.
    const char* const number = "value out of range.";
    const struct {
        const char* command;
        const char* arguments;
        const char* message;
    } cases[] = {
        {"setrot", "0 0 0 0", rotation},
        {"rotateq", "0 0 0 0", rotation},
        {"rotate", "{1e39 0 0}", number},
        {"setpos", "1e39 0 0", number},
        {"setposv", "{0 -1e39 0}", number},
        {"move", "{0 0 1e39}", number},
        {"setscale", "1e39", number},
        {"setdiry", "{1e39 0 0}", number},
        // setw: a NaN bit pattern in x, an all-zero rotation, an infinite scale; nothing of it is applied.
        {"setw", "2143289344 0 0 0 0 0 1065353216 1065353216", position},
        {"setw", "0 0 0 0 0 0 0 1065353216", rotation},
        {"setw", "1065353216 0 0 0 0 0 1065353216 2139095040", "scale out of range."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        Ok("/o.setpos 1 2 3; /o.setrot 0 0 0 1; /o.setscale 1; /o/child.setpos 11 2 3");
        EXPECT_EQ(Err(std::string("/o.") + c.command + " " + c.arguments),
                  std::string("TCLScript: o.") + c.command + " - " + c.message);
        ExpectFloats("/o.getpos", {1, 2, 3}, 0);
        ExpectFloats("/o.getrot", {0, 0, 0, 1}, 0);
        ExpectFloats("/o.getscale", {1}, 0);
        ExpectFloats("/o/child.getpos", {11, 2, 3}, 0);
    }
    // Each step finite, but not the position the move leads to.
    Make("cobj", "/far");
    Ok("/far.setpos 3e38 2 3");
    EXPECT_EQ(Err("/far.move {3e38 0 0}"), "TCLScript: far.move - position out of range.");
    ExpectFloats("/far.getpos", {3e38f, 2, 3}, 0);
    // Rotations that are usable only after scaling are normalised all the same.
    Ok("/o.setpos 1 2 3; /o.setrot 0 0 0 1");
    Ok("/o.setrot 1e30 0 0 0");
    ExpectFloats("/o.getrot", {1, 0, 0, 0});
    Ok("/o.setrot 1e-30 0 0 1e-30");
    ExpectFloats("/o.getrot", {0.70710678f, 0, 0, 0.70710678f});
    // What reaches the object from code is held to the same rule.
    o->SetPosition(math::Vec3{NAN, 0, 0});
    o->SetRotation(math::Quat{0, 0, 0, 0});
    o->SetScale(INFINITY);
    ExpectFloats("/o.getpos", {1, 2, 3});
    ExpectFloats("/o.getrot", {0.70710678f, 0, 0, 0.70710678f});
    ExpectFloats("/o.getscale", {1}, 0);
    EXPECT_TRUE(std::isfinite(child->GetRotation().w));
}

// A change that would carry a descendant outside the float range is refused as well, and the whole subtree
// stays as it was; what can be reached from both ends of the range is reached.
TEST_F(ObjCmdsTest, AChangeThatWouldLoseADescendantIsRefusedAndFarTargetsAreReached) {
    Make("cobj", "/o/child");
    Make("cobj", "/o/child/grandchild");
    const struct {
        math::Vec3 place, offset; // the parent's position and the grandchild's offset from it
        const char* script;
        const char* error; // empty: taken
        math::Vec3 parent, grandchild;
    } rows[] = {
        {{0, 0, 0}, {10, 0, 10}, "/o.setscale 1e38", "o.setscale - scale out of range.", {0, 0, 0}, {10, 0, 10}},
        {{0, 0, 0}, {1e38f, 0, 0}, "/o.setpos 3e38 0 0", "o.setpos - position out of range.", {0, 0, 0}, {1e38f, 0, 0}},
        {{0, 0, 0}, {0, 0, 1e38f}, "/o.move {0 0 3e38}", "o.move - position out of range.", {0, 0, 0}, {0, 0, 1e38f}},
        {{3e38f, 3e38f, 0},
         {0, 0, 10},
         "/o.setrot 0 0 0.38268343 0.92387953",
         "o.setrot - rotation out of range.",
         {3e38f, 3e38f, 0},
         {3e38f, 3e38f, 10}},
        {{3e38f, 3e38f, 0},
         {0, 0, 10},
         "/o.rotate {0 0 45}",
         "o.rotate - rotation out of range.",
         {3e38f, 3e38f, 0},
         {3e38f, 3e38f, 10}},
        // setw with the scale 1e38 by its bits.
        {{0, 0, 0},
         {10, 0, 10},
         "/o.setw 0 0 0 0 0 0 1065353216 2122317824",
         "o.setw - scale out of range.",
         {0, 0, 0},
         {10, 0, 10}},
        // From one end of the range to the other: the step does not fit in a float, the target does.
        {{3e38f, 0, 0}, {-1e37f, 0, 10}, "/o.setpos -3e38 0 0", "", {-3e38f, 0, 0}, {-3e38f - 1e37f, 0, 10}},
        {{-3e38f, 0, 5}, {0, 0, 10}, "/o.setposv {3e38 0 5}", "", {3e38f, 0, 5}, {3e38f, 0, 15}},
        // A turn that stays in range is taken: +x is carried onto -z, +z onto +x.
        {{1000, 0, 0}, {10, 0, 20}, "/o.setrot 0 0.70710678 0 0.70710678", "", {1000, 0, 0}, {1020, 0, -10}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        world::CObj* child = Find("/o/child");
        world::CObj* grandchild = Find("/o/child/grandchild");
        for (world::CObj* each : {o, child, grandchild}) {
            each->rotation = math::Quat{0, 0, 0, 1};
            each->scale = 1;
            each->position = r.place;
        }
        grandchild->position = r.place + r.offset;
        const math::Vec3 before = grandchild->position;
        if (*r.error != 0) {
            EXPECT_EQ(Err(r.script), std::string("TCLScript: ") + r.error);
        } else {
            Ok(r.script);
        }
        const auto near = [](float got, float expected) {
            EXPECT_NEAR(got, expected, std::fabs(expected) * 1e-6f + 1e-3f);
        };
        near(o->position.x, r.parent.x);
        near(o->position.y, r.parent.y);
        near(o->position.z, r.parent.z);
        if (*r.error != 0) {
            EXPECT_EQ(grandchild->position.x, before.x);
            EXPECT_EQ(grandchild->position.y, before.y);
            EXPECT_EQ(grandchild->position.z, before.z);
        } else {
            near(grandchild->position.x, r.grandchild.x);
            near(grandchild->position.y, r.grandchild.y);
            near(grandchild->position.z, r.grandchild.z);
        }
        EXPECT_TRUE(math::IsFinite(grandchild->position));
        EXPECT_EQ(o->scale, 1.0f);
        EXPECT_EQ(grandchild->scale, 1.0f);
    }
    // The sequence that used to lose the child for good: the scale is refused, the next one is taken, and the
    // child is still where it can be placed.
    for (world::CObj* each : {o, Find("/o/child"), Find("/o/child/grandchild")})
        each->position = math::Vec3{};
    Ok("/o/child/grandchild.setpos 10 0 10");
    Err("/o.setscale 1e38");
    Ok("/o.setscale 2");
    ExpectFloats("/o/child/grandchild.getpos", {20, 0, 20});
    Ok("/o.setscale 1");
    ExpectFloats("/o/child/grandchild.getpos", {10, 0, 10});
    Ok("/o/child/grandchild.setpos 1 2 3");
    ExpectFloats("/o/child/grandchild.getpos", {1, 2, 3});
    // An object that came to a position that is no number some other way takes a finite one.
    world::CObj* lost = Make("cobj", "/lost");
    lost->position = math::Vec3{NAN, 0, 0};
    Ok("/lost.setpos 4 5 6");
    ExpectFloats("/lost.getpos", {4, 5, 6}, 0);
}

TEST_F(ObjCmdsTest, VisibilityAndActivityCommands) {
    Make("cobj", "/o/c");
    Ok("/o.setvisall 0");
    EXPECT_EQ(Ok("/o/c.getvis"), "0");
    Ok("/o.setvis 1");
    EXPECT_EQ(Ok("/o.getvis"), "1");
    EXPECT_EQ(Ok("/o/c.getvis"), "0");
    Ok("/o.activateall 0");
    EXPECT_EQ(Ok("/o/c.isactive"), "0");
    Ok("/o.activate 1");
    EXPECT_EQ(Ok("/o.isactive"), "1");
    EXPECT_EQ(Ok("/o.isheaproot"), "0");
}

TEST_F(ObjCmdsTest, SubtreeFlagCommandsReachEveryDescendant) {
    Make("cobj", "/o/c");
    auto* mesh = Make<worldtest::FakeMesh>("csmesh", "/o/c/mesh");
    CObj* c = Find("/o/c");
    Ok("/o.setshdcast 1; /o.setshdrecv 1; /o.setreflected 1; /o.showboxall 1");
    for (CObj* x : {o, c, static_cast<CObj*>(mesh)}) {
        EXPECT_TRUE(x->displayFlags & world::displayflag::CastsShadow) << x->GetName();
        EXPECT_TRUE(x->displayFlags & world::displayflag::ReceivesShadow) << x->GetName();
        EXPECT_TRUE(x->appFlags & world::appflag::Reflected) << x->GetName();
        EXPECT_TRUE(x->displayFlags & world::displayflag::ShowBox) << x->GetName();
    }
    Ok("/o.showsphere 1");
    EXPECT_TRUE(o->displayFlags & world::displayflag::ShowSphere);
    EXPECT_FALSE(c->displayFlags & world::displayflag::ShowSphere);

    // Static shading is for objects of the exact mesh class only.
    Ok("/o.setstaticshadedall 1");
    EXPECT_TRUE(mesh->appFlags & world::appflag::StaticShaded);
    EXPECT_FALSE(c->appFlags & world::appflag::StaticShaded);

    Ok("/o.setappflg 0 1 0 0 0");
    EXPECT_FALSE(mesh->displayFlags & world::displayflag::CastsShadow);
    EXPECT_TRUE(mesh->displayFlags & world::displayflag::ReceivesShadow);
    EXPECT_FALSE(mesh->appFlags & world::appflag::Reflected);
    EXPECT_FALSE(mesh->displayFlags & world::displayflag::HighShadowQuality);
    EXPECT_FALSE(mesh->appFlags & world::appflag::StaticShaded);
}

TEST_F(ObjCmdsTest, CopyPosAndCopyRot) {
    Make("cobj", "/p");
    Ok("/p.setpos 7 8 9; /p.setrot 0 1 0 0");
    Ok("/o.copypos /p; /o.copyrot /p");
    ExpectFloats("/o.getpos", {7, 8, 9});
    ExpectFloats("/o.getrot", {0, 1, 0, 0});
    EXPECT_EQ(Err("/o.copypos /nothing"), "TCLScript: o.copypos - object unknown.");
    EXPECT_EQ(Err("/o.copyrot /sys"), "TCLScript: o.copyrot - wrong class.");
}

TEST_F(ObjCmdsTest, ControllerNamesComeMostRecentFirstEachWithABlank) {
    Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/first");
    Make<testsupport::TestCtrl2>("ctestctrl2", "/ctrl/second");
    EXPECT_EQ(Ok("/o.getctrls2"), "");
    Ok("/o.attachctrl2 /ctrl/first; /o.attachctrl2 /ctrl/second");
    EXPECT_EQ(Ok("/o.getctrls2"), "second first ");
    EXPECT_EQ(Ok("/o.gethealthctrls"), "");
    EXPECT_EQ(Ok("/o.ctrlcmd first {setvalue 2; getvalue}"), "2.0");
}

TEST_F(ObjCmdsTest, ReplaceBuildsAFreshObjectInTheSamePlace) {
    scripts.files["marker.qsc"] = "# class: csmesh\nsetvis 0\nsetpos 1 1 1\n";
    Make("cobj", "/o/child");
    Make("cobj", "/after");
    Ok("/o.setpos 5 6 7; /o.setscale 2; /o.setrot 0 1 0 0");
    Ok("with /after");
    Ok("/o.replace marker");
    CObj* replaced = Find("/o");
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, o);
    EXPECT_EQ(replaced->GetClassDescriptor()->Name(), "csmesh");
    EXPECT_FALSE(replaced->IsVisible()); // set by the template script
    EXPECT_EQ(replaced->GetParent(), objects().GetRoot());
    ExpectFloats("/o.getpos", {5, 6, 7});
    ExpectFloats("/o.getscale", {2});
    ExpectFloats("/o.getrot", {0, 1, 0, 0});
    EXPECT_EQ(Find("/o/child"), nullptr);
    EXPECT_EQ(objects().GetCurrent(), Find("/after")); // the caller's current object is back

    // Run with the replaced object current, the new one stays current.
    Ok("with /o; replace marker");
    EXPECT_EQ(objects().GetCurrent(), Find("/o"));
    Ok("with /");
}

TEST_F(ObjCmdsTest, ReplaceFailures) {
    scripts.files["broken.qsc"] = "# class: cobj\nsetpos 3 3 3\nerror {template broke}\n";
    scripts.files["strange.qsc"] = "# class: cnosuchclass\n";
    scripts.files["abstract.qsc"] = "# class: cctrl2\n";
    Ok("/o.setpos 1 2 3");
    EXPECT_EQ(Err("/o.replace missing"), "TCLScript: failed loading template");
    EXPECT_EQ(Err("/o.replace strange"), "TCLScript: class unknown");
    EXPECT_EQ(Err("/o.replace abstract"), "TCLScript: class unknown");
    EXPECT_EQ(Find("/o"), o); // nothing was lost

    // A failing script leaves the new object in the tree without the old transform.
    std::string message = Err("/o.replace broken");
    EXPECT_NE(message.find("template broke"), std::string::npos) << message;
    ASSERT_NE(Find("/o"), nullptr);
    ExpectFloats("/o.getpos", {3, 3, 3});
}

TEST_F(ObjCmdsTest, CommandsRegisterWithTheirCodes) {
    const core::CClassDescriptor* d = objects().GetClass("cobj");
    struct Case {
        const char* name;
        const char code[5];
    } cases[] = {{"activate", "ACTV"}, {"setw", "SWRL"},    {"rip", "RIP "},
                 {"ctrlcmd", "CTRL"},  {"replace", "REPL"}, {"setappflg", "STAF"}};
    for (const Case& c : cases) {
        const core::CCommandPrototype* p = d->FindCommand(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->code, core::FourCC(c.code)) << c.name;
    }
}

} // namespace
