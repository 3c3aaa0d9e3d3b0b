#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "core/log.h"
#include "support/kernelfixture.h"

namespace {

class Builtins : public testsupport::KernelTest {};

TEST_F(Builtins, CreateDeleteExistsWith) {
    EXPECT_EQ(Ok("create cvar /v/x"), "/v/x");
    EXPECT_EQ(Err("create cvar /v/x"), "TCLScript: create cvar /v/x - object exists.");
    EXPECT_EQ(Err("create cnosuch /v/y"), "TCLScript: create cnosuch /v/y - class unknown.");
    EXPECT_EQ(Ok("exists /"), "1");
    EXPECT_EQ(Ok("exists /v/x"), "1");
    EXPECT_EQ(Ok("exists /v/nothing"), "0");
    EXPECT_EQ(Ok("with /v/x"), "/v/x");
    EXPECT_EQ(Ok("with .."), "/v");
    EXPECT_EQ(Err("with /none"), "TCLScript: with - object '/none' unknown.");
    EXPECT_EQ(Ok("delete /v/x"), "");
    EXPECT_EQ(Err("delete /v/x"), "TCLScript: delete /v/x - object unknown.");
    EXPECT_EQ(Err("delete /"), "TCLScript: delete / - the root cannot be deleted.");
    EXPECT_NE(Err("create cvar").find("wrong # args: should be \"create CLASS NAME\""), std::string::npos);
}

// A second Tcl manager took the process's pointer and every later event failed: a class the engine keeps one of
// refuses a second object, under either of its names and from a template too.
TEST_F(Builtins, TheEngineKeepsOneOfEachOfItsManagers) {
    scripts.files["interp.qsc"] = "# class: ctclmanager\n";
    const std::pair<const char*, const char*> refused[] = {
        {"create ctclmanager /x", "TCLScript: create ctclmanager /x - the engine keeps one object of this class."},
        {"create ctclmgr /x", "TCLScript: create ctclmgr /x - the engine keeps one object of this class."},
        {"create cmemmgr /sys/more",
         "TCLScript: create cmemmgr /sys/more - the engine keeps one object of this class."},
        {"template interp /x", "TCLScript: template interp - the engine keeps one object of class ctclmanager."},
    };
    for (const auto& [script, error] : refused)
        EXPECT_EQ(Err(script), error);
    EXPECT_EQ(Ok("exists /x"), "0");
    EXPECT_EQ(Ok("exists /sys/more"), "0");
    EXPECT_EQ(core::GetTclManager(), &kernel->Tcl());
    Ok("create cbase /ev; /ev.onevent go {set ::went 1}; /ev.event go");
    EXPECT_EQ(Ok("set ::went"), "1");
    EXPECT_EQ(Ok("create cvar /v1"), "/v1"); // other classes make as many as asked
    EXPECT_EQ(Ok("create cvar /v2"), "/v2");
}

// One made anywhere but the engine's place for it would take the engine's pointer while the engine, looking at its
// place, made none of its own: a level manager, a scene or a menu manager made early took over the start. Only the
// place counts, however the path reaches it.
TEST_F(Builtins, TheEngineKeepsItsOneObjectOfAClassOnlyAtItsPlace) {
    scripts.files["stage.qsc"] = "# class: cscene\n";
    std::vector<std::string> logged;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    const std::pair<const char*, const char*> refused[] = {
        {"create clevelmgr /x_pre",
         "TCLScript: create clevelmgr /x_pre - the engine keeps its one object of this class at /sys/levelmgr."},
        {"create cscene /x_pre",
         "TCLScript: create cscene /x_pre - the engine keeps its one object of this class at /gfx/scene."},
        {"create cmenumgr2 /gfx/menumgr2",
         "TCLScript: create cmenumgr2 /gfx/menumgr2 - the engine keeps its one object of this class at /sys/menumgr2."},
        {"create csoundmgr /sys/quiet",
         "TCLScript: create csoundmgr /sys/quiet - the engine keeps its one object of this class at /sys/soundmgr."},
        {"template stage /gfx/stage",
         "TCLScript: template stage - the engine keeps its one object of class cscene at /gfx/scene."},
    };
    for (const auto& [script, error] : refused)
        EXPECT_EQ(Err(script), error);
    core::RemoveLogSink(sink);
    EXPECT_EQ(logged.size(), std::size(refused));
    for (const char* path : {"/x_pre", "/gfx/menumgr2", "/sys/quiet", "/gfx/stage"})
        EXPECT_EQ(Ok(std::string("exists ") + path), "0") << path;
    Ok("create cbase /gfx");
    Ok("with /gfx");
    EXPECT_EQ(Ok("create cscene scene"), "scene");
    const core::CBase* scene = objects().Lookup("/gfx/scene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetClassDescriptor()->Name(), "cscene");
    Ok("with /");
    EXPECT_EQ(Ok("create clevelmgr //sys//levelmgr/"), "//sys//levelmgr/");
    EXPECT_NE(objects().Lookup("/sys/levelmgr"), nullptr);
}

TEST_F(Builtins, ScriptFromAnEventKeepsTheEventsCurrentObject) {
    scripts.files["wander.qsc"] = "with /sys; set inside [getname]";
    Ok("create cbase /ev; /ev.onevent go {script wander; set after [getname]}");
    Ok("/ev.event go");
    EXPECT_EQ(Ok("set inside"), "sys");
    EXPECT_EQ(Ok("set after"), "ev");
}

TEST_F(Builtins, TemplateReadsItsHeaderOnceAndConfiguresTheNewObject) {
    scripts.files["probe.qsc"] = "# class: cvar\nseti 42\n";
    EXPECT_EQ(Ok("template probe /p1"), "/p1");
    EXPECT_EQ(Ok("template probe /p2"), "/p2");
    EXPECT_EQ(Ok("/p2.geti"), "42");
    EXPECT_EQ(Ok("/p1.getclass"), "cvar");
    EXPECT_EQ(scripts.reads["probe.qsc"], 2); // one header read, one cached script
    EXPECT_EQ(Err("template probe /p1"), "TCLScript: template probe - object '/p1' exists.");

    scripts.files["odd.qsc"] = "# class: cwhatever\n";
    EXPECT_EQ(Err("template odd /o"), "TCLScript: template odd - class 'cwhatever' unknown.");
    EXPECT_EQ(objects().Lookup("/o"), nullptr);
    EXPECT_EQ(Err("template none /n"), "TCLScript: template none - file not found or class descriptor not found.");
}

TEST_F(Builtins, VectorCalculator) {
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"vector add {1 2 3} {4 5 6}", "5 7 9"},
        {"vector sub {1 2 3} {4 5 6}", "-3 -3 -3"},
        {"vector mul {1 2 3} 2", "2 4 6"},
        {"vector mul {1 2 3} x", "0 0 0"},
        {"vector div {2 4 8} 2", "1 2 4"},
        {"vector not {1 -2 0}", "-1 2 -0"},
        {"vector abs {-1 2 -3}", "1 2 3"},
        {"vector cross {1 0 0} {0 1 0}", "0 0 1"},
        {"vector dot {1 2 3} {4 5 6}", "32.0"},
        {"vector dotn {2 0 0} {3 0 0}", "1.0"},
        {"vector dotn {0 0 0} {3 0 0}", "0.0"},
        {"vector dist {1 1 1} {4 5 1}", "5.0"},
        {"vector unit {0 3 4}", "0 0.6 0.8"},
        {"vector unit {0 0 0}", "0 0 0"},
        {"vector angle {0 1 0} 0", "0.000000 0.000000 0.000000 1.000000"},
        {"vector angle {0 2 0} 1", "0.000000 0.479426 0.000000 0.877583"},
        {"vector makerot ru {1 0 0} {0 1 0}", "0.000000 0.000000 0.000000 1.000000"},
        {"vector makerot sr {0 0 1} {1 0 0}", "0.000000 0.000000 0.000000 1.000000"},
        {"vector makerot us {0 1 0} {1 0 0}", "0.000000 0.707107 0.000000 0.707107"},
        // Every finite vector the type holds, however near the ends of the float range: squares and products that
        // leave it (1e20 squared), or fall below it (1e-30 squared), are still worked out.
        {"vector unit {1e20 1e20 0}", "0.707107 0.707107 0"},
        {"vector unit {3e38 -3e38 3e38}", "0.57735 -0.57735 0.57735"},
        {"vector unit {1e-30 0 0}", "1 0 0"},
        {"vector unit {1e-45 0 0}", "1 0 0"},
        {"vector dotn {1e20 0 0} {1e20 0 0}", "1.0"},
        {"vector dotn {3e38 3e38 0} {1e-30 0 0}", "0.7071067811865475"},
        // The numbers are those of the floats nearest the text: 1e20 is 100000002004087734272 as a float.
        {"vector dot {1e20 0 0} {1e20 0 0}", "1.0000000400817551e+40"},
        {"vector dist {3e38 0 0} {-3e38 0 0}", "6.0000000109955115e+38"},
        {"vector cross {1e20 1e20 0} {1e20 1e20 0}", "0 0 0"},
        {"vector mul {1e-20 0 0} 1e40", "1e+20 0 0"},
        {"vector angle {0 1e20 0} 1", "0.000000 0.479426 0.000000 0.877583"},
        {"vector angle {0 1e-30 0} 1", "0.000000 0.479426 0.000000 0.877583"},
        {"vector makerot ru {1e30 0 0} {0 1e30 0}", "0.000000 0.000000 0.000000 1.000000"},
        {"vector makerot us {0 3e38 0} {3e38 0 0}", "0.000000 0.707107 0.000000 0.707107"},
        {"vector makerot sr {0 0 1e-30} {1e-30 0 0}", "0.000000 0.000000 0.000000 1.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ok(c.call), c.result) << c.call;
}

// A vector that is not finite (an infinity given, or a NaN an operation made of one) is written as text that reads
// back as the same vector wherever a vector is taken: Tcl does not hand out "nan" as a number, the vector type takes
// it from its own text. A number argument that is no number still counts as 0.
TEST_F(Builtins, AVectorThatIsNotFiniteReadsBackFromItsText) {
    // A NaN's sign is whatever the processor made; the text says it ("-nan") and keeps it.
    const auto withoutSign = [](std::string text) {
        for (size_t at; (at = text.find("-nan")) != std::string::npos;)
            text.erase(at, 1);
        return text;
    };
    const struct {
        const char* made;
        const char* text; // NaNs without their sign
    } cases[] = {
        {"vector add {inf 0 0} {0 -inf 1}", "inf -inf 1"},
        {"vector mul {1e30 -1e30 1} 1e30", "inf -inf 1e+30"},
        {"vector unit {inf 0 0}", "nan 0 0"},
        {"vector div {0 1 -1} 0", "nan inf -inf"},
        {"vector cross {inf 0 0} {0 inf 0}", "nan nan inf"},
        {"vector add {1e39 nan -NaN} {0 0 0}", "inf nan nan"},
    };
    for (const auto& c : cases) {
        // The text alone, not the object the operation made.
        const std::string text = Ok(std::string("format %s [") + c.made + "]");
        EXPECT_EQ(withoutSign(text), c.text) << c.made;
        EXPECT_EQ(Ok("vector not [vector not [format %s {" + text + "}]]"), text) << c.made;
    }
    EXPECT_EQ(Ok("vector mul {1 1 1} nan"), "0 0 0");
}

TEST_F(Builtins, VectorErrors) {
    EXPECT_EQ(Err("vector add {1 2 3}"), "wrong # args: should be \"vector add VECTOR VECTOR\"");
    EXPECT_EQ(Err("vector"), "wrong # args: should be \"vector operation arg ?arg ...?\"");
    EXPECT_NE(Err("vector twist {1 2 3}").find("bad operation \"twist\": must be add, sub"), std::string::npos);
    // Operation names are whole words: an abbreviation is no operation.
    EXPECT_NE(Err("vector ad {1 2 3} {1 2 3}").find("bad operation \"ad\": must be add, sub"), std::string::npos);
    EXPECT_NE(Err("vector un {1 2 3}").find("bad operation \"un\""), std::string::npos);
    EXPECT_EQ(Err("vector add {1 2 3} {1 2}"), "bad arg: arg #3 is not a vector");
    EXPECT_EQ(Err("vector makerot ru {1 2} {1 2 3}"), "bad arg: arg #3 is not a vector");
    EXPECT_EQ(Err("vector makerot ru {1 2 3} {a b c}"), "bad arg: arg #4 is not a vector");
}

class Hooks : public core::IEngineHooks {
public:
    int quits = 0;
    std::vector<bool> stats;
    void RequestQuit() override { ++quits; }
    void SetStatisticsDisplay(bool on) override { stats.push_back(on); }
};

TEST_F(Builtins, StatsExitPutsAndLog) {
    auto hooks = std::make_unique<Hooks>();
    auto attached = std::make_unique<core::ServiceAttachment<core::IEngineHooks>>(core::engineHooksSlot, hooks.get());
    Ok("stats 1; stats 2; stats 0; stats nonsense");
    EXPECT_EQ(hooks->stats, (std::vector<bool>{true, true, false, false}));
    Ok("stats draw 1");
    EXPECT_EQ(hooks->stats.size(), 4u);
    EXPECT_NE(Err("stats paint 1").find("bad category \"paint\""), std::string::npos);
    Ok("exit");
    EXPECT_EQ(hooks->quits, 1);
    attached.reset();
    Ok("exit"); // without a game manager: nothing to ask
    EXPECT_EQ(Ok("puts hello"), "");
    EXPECT_EQ(Err("puts -nonewline hello"), "wrong # args: should be \"puts STRING\"");
    EXPECT_EQ(Ok("loginf {a line}"), "");
}

TEST_F(Builtins, VersionMemAndObjs) {
    EXPECT_TRUE(std::regex_match(Ok("version"),
                                 std::regex(R"(Varno v5\.24 \(Build: [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\))")));
    EXPECT_TRUE(std::regex_match(Ok("mem"), std::regex("total mem    : \\d+ KB \\(\\d+ Bytes\\)\n"
                                                       "used mem     : \\d+ KB \\(\\d+ Bytes\\)\n"
                                                       "available mem: \\d+ KB \\(\\d+ Bytes\\)")));
    Ok("create cbase /cnt/a; create cviewer /gfx/scene/cam; /cnt/a.onevent x {}");
    std::string objs = Ok("objs");
    EXPECT_NE(objs.find("objects           : 9\n"), std::string::npos) << objs;
    EXPECT_NE(objs.find("events            : 1\n"), std::string::npos) << objs;
    EXPECT_NE(objs.find("objects (cont)    : 2\nobjects (heap)    : none\nobjects (scene)   : 2\n"), std::string::npos)
        << objs;
    EXPECT_NE(objs.find("| particlesystems : 0 active=0 loop=0\n"), std::string::npos) << objs;
}

} // namespace
