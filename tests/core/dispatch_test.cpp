#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/base.h"
#include "core/commandbinding.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "math/types.h"
#include "support/kernelfixture.h"

namespace {

using core::CBase;
using core::CCommandPrototype;

// Echoes its arguments back as results: one command per signature type.
bool EchoBool(CBase*, CCommandPrototype* p) {
    p->SetResultBool(0, !p->ArgBool(0));
    return true;
}
bool EchoInt(CBase*, CCommandPrototype* p) {
    p->SetResultInt(0, p->ArgInt(0) * 2);
    return true;
}
bool EchoFloat(CBase*, CCommandPrototype* p) {
    p->SetResultFloat(0, p->ArgFloat(0) * 0.5f);
    return true;
}
bool EchoObject(CBase*, CCommandPrototype* p) {
    p->SetResultObject(0, p->ArgObject(0));
    return true;
}
bool EchoString(CBase*, CCommandPrototype* p) {
    p->SetResultString(0, "<" + p->ArgString(0) + ">");
    return true;
}
bool EchoVector(CBase*, CCommandPrototype* p) {
    auto v = p->ArgVector(0);
    p->SetResultVector(0, v[0] + 1, v[1] + 1, v[2] + 1);
    return true;
}
bool Triple(CBase*, CCommandPrototype* p) {
    p->SetResultFloat(0, 1.5f);
    p->SetResultFloat(1, 2.0f);
    p->SetResultFloat(2, -3.0f);
    return true;
}
bool Mixed(CBase*, CCommandPrototype* p) {
    p->SetResultString(0, p->ArgString(0) + ":" + std::to_string(p->ArgInt(1)) + ":" + std::to_string(p->ArgFloat(2)) +
                              ":" + std::to_string(p->ArgVector(3)[2]));
    return true;
}
bool Failing(CBase* o, CCommandPrototype* p) {
    return p->Fail("%s.%s - wrong type.", o->GetName().c_str(), p->name.c_str());
}
// The usual failure text made from its parts: the object's and command's names and the words, taken as they are.
bool FailingFor(CBase* o, CCommandPrototype* p) {
    return p->FailFor(o, p->ArgString(0));
}
bool FailingQuietly(CBase*, CCommandPrototype*) {
    return false;
}
bool BadResults(CBase*, CCommandPrototype*) {
    return true;
}

// Runs a script given as its argument, then reports the argument it sees afterwards.
bool Nested(CBase*, CCommandPrototype* p) {
    std::string mine = p->ArgString(0);
    if (mine.rfind("run:", 0) == 0)
        core::GetTclManager()->EvalText(mine.substr(4));
    p->SetResultString(0, mine + "|" + p->ArgString(0));
    return true;
}

const core::CommandDef TestCommands[] = {
    {"b", "b:b", "TB  ", EchoBool, "b BOOL"},
    {"i", "i:i", "TI  ", EchoInt, "i INT"},
    {"f", "f:f", "TF  ", EchoFloat, "f REAL"},
    {"o", "o:o", "TO  ", EchoObject, "o OBJECT"},
    {"s", "s:s", "TS  ", EchoString, "s STRING"},
    {"vec", "3:3", "TV  ", EchoVector, "vec VECTOR"},
    {"triple", "fff:v", "TTRI", Triple, "triple"},
    {"mixed", "s:sif3", "TMIX", Mixed, "mixed S I F V"},
    {"fail", "v:v", "TFAI", Failing, "fail"},
    {"failfor", "v:s", "TFFO", FailingFor, "failfor TEXT"},
    {"quietfail", "v:v", "TQFA", FailingQuietly, "quietfail"},
    {"vecs", "33:v", "TVVS", BadResults, "vecs"},
    {"nested", "s:s", "TNST", Nested, "nested SCRIPT"},
    {"getname", "s:s", "TGNM", EchoString, "getname S"}, // shadows the inherited command with another signature
};

bool TestClassInit(core::CClassDescriptor* d, core::CObjManager* kernel) {
    d->SetParent(kernel->GetClass("cbase"));
    core::RegisterCommandTable(d, TestCommands);
    return true;
}

CBase* TestClassFactory(core::CClassDescriptor*) {
    return new CBase;
}

class Dispatch : public testsupport::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        objects().RegisterClass("ctestsig", TestClassInit, core::DoNothing, TestClassFactory);
        Ok("create ctestsig /gfx/t.1");
    }
};

TEST_F(Dispatch, EverySignatureTypeConvertsBothWays) {
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"/gfx/t.1.b yes", "0"},
        {"/gfx/t.1.b 0", "1"},
        {"/gfx/t.1.i -21", "-42"},
        {"/gfx/t.1.f 3", "1.5"},
        {"/gfx/t.1.o 77", "77"},
        {"/gfx/t.1.s {a b}", "<a b>"},
        {"/gfx/t.1.vec {1 2 3}", "2 3 4"},
        {"/gfx/t.1.vec [vector add {1 1 1} {0 0 1}]", "2 2 3"},
        {"/gfx/t.1.triple", "1.5 2.0 -3.0"},
        {"/gfx/t.1.mixed x 4 0.25 {0 0 9}", "x:4:0.250000:9.000000"},
        {"/gfx/t.1.getname q", "<q>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ok(c.call), c.result) << c.call;
}

TEST_F(Dispatch, WordWithoutObjectPartRunsOnTheCurrentObject) {
    Ok("with /gfx/t.1");
    EXPECT_EQ(Ok("i 5"), "10");
    EXPECT_EQ(Ok("getid"), std::to_string(objects().Lookup("/gfx/t.1")->GetHandle()));
}

TEST_F(Dispatch, FailuresBecomeTclErrorsBeginningWithTheMarker) {
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"/gfx/nobody.i 1", "TCLScript: /gfx/nobody.i - object unknown."},
        {"/gfx/t.1.nosuch", "TCLScript: t.1.nosuch - command unknown on class ctestsig."},
        {"/gfx/t.1.i", "TCLScript: t.1.i - TCL GetInputArgs Error"},
        {"/gfx/t.1.i 1 2", "TCLScript: t.1.i - TCL GetInputArgs Error"},
        {"/gfx/t.1.vec {1 2}", "TCLScript: t.1.vec - TCL GetInputArgs Error"},
        {"/gfx/t.1.vec {1 2 x}", "TCLScript: t.1.vec - TCL GetInputArgs Error"},
        {"/gfx/t.1.fail", "TCLScript: t.1.fail - wrong type."},
        {"/gfx/t.1.failfor {100% %s sure.}", "TCLScript: t.1.failfor - 100% %s sure."},
        {"/gfx/t.1.quietfail", "TCLScript: t.1.quietfail - command execution error."},
        {"/gfx/t.1.vecs", "TCLScript: t.1.vecs - TCL SetOutputArgs Error"},
        {"nosuchword 1 2", "TCLScript: /.nosuchword - command unknown on class cbase."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Err(c.call), c.message) << c.call;
}

TEST_F(Dispatch, UnconvertibleNumberKeepsThePreviousValueAndWarns) {
    std::vector<std::string> warnings;
    int sink = core::AddLogSink([&](core::LogLevel level, std::string_view text) {
        if (level == core::LogLevel::Warning)
            warnings.emplace_back(text);
    });
    EXPECT_EQ(Ok("/gfx/t.1.i 4"), "8");
    EXPECT_EQ(Ok("/gfx/t.1.i abc"), "8");
    core::RemoveLogSink(sink);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("t.1.i"), std::string::npos);
    EXPECT_NE(warnings[0].find("\"abc\""), std::string::npos);
}

TEST_F(Dispatch, NestedCallOfTheSameCommandKeepsTheOuterCallsArguments) {
    EXPECT_EQ(Ok("/gfx/t.1.nested {run:set inner [/gfx/t.1.nested other]}"),
              "run:set inner [/gfx/t.1.nested other]|run:set inner [/gfx/t.1.nested other]");
    EXPECT_EQ(Ok("set inner"), "other|other");
}

// An object that keeps what its commands give it, and counts the handler's runs.
struct Keeper : CBase {
    float value = 0.5f;
    math::Vec3 vector{1, 2, 3};
    int runs = 0;
};

bool Keep(CBase* o, CCommandPrototype* p) {
    auto* k = core::Self<Keeper>(o);
    ++k->runs;
    k->value = p->ArgFloat(0);
    return true;
}
bool KeepVector(CBase* o, CCommandPrototype* p) {
    auto* k = core::Self<Keeper>(o);
    ++k->runs;
    k->vector = core::binding::Reader(p).Read<math::Vec3>();
    return true;
}
bool KeepLast(CBase* o, CCommandPrototype* p) {
    auto* k = core::Self<Keeper>(o);
    ++k->runs;
    k->value = p->ArgFloat(2);
    return true;
}
// Written out, and clamping every number itself.
bool KeepWithin(CBase* o, CCommandPrototype* p) {
    auto* k = core::Self<Keeper>(o);
    ++k->runs;
    const float v = p->ArgFloat(0);
    k->value = v > 1 ? 1 : v > 0 ? v : 0;
    return true;
}

const core::CommandDef KeeperCommands[] = {
    {"keep", "v:f", "KEEP", Keep, "keep REAL"},
    {"keepv", "v:3", "KEPV", KeepVector, "keepv VECTOR"},
    {"keepxyz", "v:fff", "KXYZ", KeepVector, "keepxyz X Y Z"},
    {"keeplast", "v:sif", "KLST", KeepLast, "keeplast S I REAL"},
    {"keepwithin", "v:f", "KWTN", KeepWithin, "keepwithin REAL", core::Numbers::Any},
    {"bound", "v:f", "BND ", core::Set<&Keeper::value>, "bound REAL"},
    {"boundclamp", "v:f", "BNDC", core::Set<&Keeper::value, core::Clamp<0, 1>>, "boundclamp REAL"},
};

bool KeeperInit(core::CClassDescriptor* d, core::CObjManager* kernel) {
    d->SetParent(kernel->GetClass("cbase"));
    core::RegisterCommandTable(d, KeeperCommands);
    return true;
}

CBase* KeeperFactory(core::CClassDescriptor*) {
    return new Keeper;
}

// No handler ever sees a number that is no finite number (one infinity in what an object keeps turns everything it
// touches into numbers that never come back): the dispatcher refuses it first, for handlers written out as for bound
// ones, with the one message and nothing changed. A command that clamps makes a number of it instead.
TEST_F(Dispatch, ANumberThatIsNoFiniteNumberReachesOnlyAHandlerThatClampsIt) {
    objects().RegisterClass("ckeeper", KeeperInit, core::DoNothing, KeeperFactory);
    Ok("create ckeeper /k");
    auto* k = static_cast<Keeper*>(objects().Lookup("/k"));
    const char* const refused = "value out of range.";
    const struct {
        const char* call;
        const char* error; // empty when the command runs
        float value;       // what the keeper holds afterwards
    } rows[] = {
        {"keep inf", refused, 0.5f},
        {"keep -inf", refused, 0.5f},
        {"keep 1e39", refused, 0.5f}, // no float: an infinity once converted
        {"keep 3e38", "", 3e38f},
        {"keepv {0 inf 0}", refused, 0.5f},
        {"keepxyz 1 2 -1e39", refused, 0.5f},
        {"keeplast x 1 inf", refused, 0.5f},
        {"bound inf", refused, 0.5f},
        {"keepwithin inf", "", 1.0f},
        {"keepwithin -inf", "", 0.0f},
        {"boundclamp 1e39", "", 1.0f},
        {"boundclamp -inf", "", 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.call);
        k->value = 0.5f;
        k->vector = {1, 2, 3};
        k->runs = 0;
        const std::string call = std::string("/k.") + r.call;
        const std::string command(std::string_view(r.call).substr(0, std::string_view(r.call).find(' ')));
        if (*r.error != '\0') {
            EXPECT_EQ(Err(call), "TCLScript: k." + command + " - " + r.error);
            EXPECT_EQ(k->runs, 0);
            EXPECT_EQ(k->vector, (math::Vec3{1, 2, 3}));
        } else {
            Ok(call);
        }
        EXPECT_EQ(k->value, r.value);
    }
}

// The message names the object as the call did, by a path or as the current object, and a new object made in its
// place by the same handler is not taken for it.
TEST_F(Dispatch, CommandThatDeletesItsOwnObjectReportsSafely) {
    const struct {
        const char* call;
        const char* message;
    } rows[] = {
        {"/a/self.event boom", "TCLScript: self.event - command execution error."},
        {"self.event boom", "TCLScript: self.event - command execution error."},
        {"/a/self.event again", "TCLScript: self.event - command execution error."},
        {"event boom", "TCLScript: (deleted).event - command execution error."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        Ok("create cbase /a; create cbase /a/self; /a/self.onevent boom {delete /a/self; error gone}; "
           "/a/self.onevent again {delete /a/self; create cbase /a/self; error gone}; with /a; "
           "if {[string match event* {" +
           std::string(row.call) + "}]} {with /a/self}");
        const std::string message = Err(row.call);
        EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
        Ok("with /; delete /a");
    }
}

} // namespace

namespace {

// Object words reach the dispatcher without Tcl's failed lookup, but a real command of the same name, even one
// made after the word was first called from compiled code, still wins, and removing it gives the word back.
TEST_F(Dispatch, ARealCommandOfTheSameNameWinsAndTheWordComesBackAfterIt) {
    Ok("proc call {} { return [/gfx/t.1.i 21] }");
    EXPECT_EQ(Ok("call"), "42");
    Ok("proc /gfx/t.1.i {n} { return real }");
    EXPECT_EQ(Ok("call"), "real");
    Ok("rename /gfx/t.1.i {}");
    EXPECT_EQ(Ok("call"), "42");
    EXPECT_EQ(Ok("unknown /gfx/t.1.i 4"), "8"); // Tcl's own way in still works
    EXPECT_EQ(Err("unknown"), "TCLScript: unknown - no command word.");
}

} // namespace

namespace {

bool AnswerLate(CBase*, CCommandPrototype* p) {
    p->SetResultString(0, "late");
    return true;
}

// A compiled script keeps calling the same word; whatever happens to the tree between two calls, the second call
// reaches what the word names now, or fails as a first call would. Under ASan a deleted object reached through
// an old answer shows as a use after free.
TEST_F(Dispatch, ACompiledWordFollowsTheTreeBetweenCalls) {
    Ok("create cbase /gfx/cur1; create ctestsig /gfx/cur1/sub; create cbase /gfx/cur2; create cbase /gfx/cur2/sub");
    struct Case {
        const char* setup;
        const char* word;
        const char* first;
        const char* change;
        const char* second; // the result, or the error text when it begins with "TCLScript:"
    } cases[] = {
        {"create ctestsig /gfx/a", "/gfx/a.getclass", "ctestsig", "delete /gfx/a",
         "TCLScript: /gfx/a.getclass - object unknown."},
        {"create ctestsig /gfx/b", "/gfx/b.getclass", "ctestsig", "delete /gfx/b; create cbase /gfx/b", "cbase"},
        {"create ctestsig /gfx/c", "/gfx/c.getclass", "ctestsig", "/gfx/c.setname gone",
         "TCLScript: /gfx/c.getclass - object unknown."},
        {"create ctestsig /gfx/d; create cbase /gfx/other", "/gfx/d.getclass", "ctestsig",
         "/gfx/d.setname old; /gfx/other.setname d", "cbase"},
        {"create ctestsig /gfx/e/f", "/gfx/e/f.getclass", "ctestsig", "delete /gfx/e; create cbase /gfx/e/f", "cbase"},
        {"create ctestsig /gfx/g", "/gfx/g.i 4", "8", "delete /gfx/g; create cbase /gfx/g",
         "TCLScript: g.i - command unknown on class cbase."},
        {"with /gfx/cur1", "sub.getclass", "ctestsig", "with /gfx/cur2", "cbase"},
        {"with /gfx/cur1/sub", "getclass", "ctestsig", "with /gfx/cur2/sub", "cbase"},
        {"with /gfx/cur1/sub", "getclass", "ctestsig",
         "delete /gfx/cur1/sub; create cbase /gfx/cur1/sub; with /gfx/cur1/sub", "cbase"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string proc = "call" + std::to_string(++n);
        Ok(c.setup);
        Ok("proc " + proc + " {} { " + c.word + " }");
        EXPECT_EQ(Ok(proc), c.first) << c.word;
        Ok(c.change);
        if (std::string_view(c.second).rfind("TCLScript:", 0) == 0)
            EXPECT_EQ(Err(proc), c.second) << c.word << " after " << c.change;
        else
            EXPECT_EQ(Ok(proc), c.second) << c.word << " after " << c.change;
        Ok("with /");
    }
}

// Moving an object to another parent and registering a command on its class both change what a word names.
TEST_F(Dispatch, ACompiledWordFollowsMovesAndNewCommands) {
    Ok("create ctestsig /gfx/m; create cbase /gfx/shelf");
    Ok("proc where {} { /gfx/m.getclass }; proc moved {} { /gfx/shelf/m.getclass }");
    EXPECT_EQ(Ok("where"), "ctestsig");
    EXPECT_EQ(Err("moved"), "TCLScript: /gfx/shelf/m.getclass - object unknown.");
    CBase* m = objects().Lookup("/gfx/m");
    m->GetParent()->RemoveChild(m);
    objects().Lookup("/gfx/shelf")->AddChild(m);
    EXPECT_EQ(Err("where"), "TCLScript: /gfx/m.getclass - object unknown.");
    EXPECT_EQ(Ok("moved"), "ctestsig");

    // The class's own command now shadows the inherited one the word resolved to.
    ASSERT_TRUE(objects()
                    .GetClass("ctestsig")
                    ->RegisterCommand("getclass", "s:v", core::FourCC("TLAT"), AnswerLate, "getclass"));
    EXPECT_EQ(Ok("moved"), "late");
}

// The dispatcher ("unknown", "::varno::dispatch", and what every object word resolves to) stays the engine's:
// renaming or deleting it is refused, and nothing a script makes under its names takes its place.
TEST_F(Dispatch, ScriptsCannotRenameDeleteOrReplaceTheDispatcher) {
    const std::vector<std::string> attempts = {
        "rename unknown {}",
        "rename unknown other",
        "rename ::unknown {}",
        "rename ::varno::dispatch {}",
        "rename varno::dispatch other",
        "rename /gfx/t.1.i {}",
        "rename getclass {}",
        "namespace delete ::varno",
        "proc unknown args {return hijacked}",
        "namespace eval ::varno {proc dispatch args {return hijacked}}",
        "interp alias {} unknown {} list hijacked",
        "coroutine unknown apply {{} {yield hijacked}}",
        "namespace eval ::q {proc unknown args {return hijacked}; namespace export unknown}; "
        "namespace import -force ::q::unknown",
        "proc rename args {}; rename unknown {}",
    };
    EXPECT_EQ(Err("rename unknown {}"),
              "can't rename \"unknown\": the dispatcher of object commands belongs to the engine");
    // A script's own commands rename as ever.
    Ok("proc mine {} {return 1}; rename mine yours");
    EXPECT_EQ(Ok("yours"), "1");
    for (const std::string& attempt : attempts) {
        Ok("catch {" + attempt + "}");
        // Object words, words on the current object, and Tcl's way in through "unknown" all still dispatch.
        EXPECT_EQ(Ok("/gfx/t.1.i 21"), "42") << attempt;
        EXPECT_EQ(Ok("proc call {} { /gfx/t.1.i 2 }; call"), "4") << attempt;
        EXPECT_EQ(Ok("with /gfx/t.1; set n [getclass]; with /; set n"), "ctestsig") << attempt;
        EXPECT_EQ(Ok("unknown /gfx/t.1.i 4"), "8") << attempt;
        EXPECT_EQ(Ok("::varno::dispatch /gfx/t.1.i 5"), "10") << attempt;
    }
}

// Each interpreter hands object words to its own dispatcher: a word first called in one interpreter after another
// was made still reports its errors there, and removing the other interpreter leaves the first one working.
TEST_F(Dispatch, EachInterpreterResolvesObjectWordsToItsOwnDispatcher) {
    // The engine keeps one Tcl manager of its class: the second is made beside it, as a tool would.
    auto* second = new core::CTclManager;
    second->SetName("interp2");
    objects().Lookup("/sys")->AddChild(second);
    second->SetEngineCommands(core::Kernel::EngineCommands());
    ASSERT_TRUE(second->Init());
    core::CTclManager* first = &kernel->Tcl();
    // A good word and a command the class lacks, whose error text must land in the interpreter that ran it.
    auto expectWords = [](core::CTclManager* tcl, const char* good, const char* result, const std::string& missing) {
        EXPECT_TRUE(tcl->EvalText(good)) << good;
        EXPECT_EQ(tcl->GetResultText(), result);
        EXPECT_FALSE(tcl->EvalText("/gfx/t.1." + missing));
        std::string text = tcl->GetResultText();
        EXPECT_EQ(text.substr(0, text.find('\n')),
                  "TCLScript: t.1." + missing + " - command unknown on class ctestsig.");
    };
    expectWords(first, "/gfx/t.1.i 21", "42", "nosuch");
    expectWords(second, "/gfx/t.1.i 2", "4", "nothing");
    expectWords(first, "/gfx/t.1.b 1", "0", "nothing");
    ASSERT_TRUE(objects().DeleteObject("/sys/interp2"));
    expectWords(first, "/gfx/t.1.f 3", "1.5", "none");
}

// One command of each mark, for code that came from another machine.
bool Ran(CBase*, CCommandPrototype* p) {
    p->SetResultString(0, "ran");
    return true;
}
const core::CommandDef MarkedCommands[] = {
    {"closed", "s:v", "MCLO", Ran, "closed", core::Mark::DisplayDevice},
    {"level", "s:v", "MLEV", Ran, "level", core::Mark::LevelObjects},
    {"open", "s:v", "MOPE", Ran, "open", core::Mark::Open},
};

bool MarkedInit(core::CClassDescriptor* d, core::CObjManager* kernel) {
    d->SetParent(kernel->GetClass("cbase"));
    core::RegisterCommandTable(d, MarkedCommands);
    return true;
}

// What code from another machine may run is its row's to say, for object words and for the engine's own commands
// alike: a closed command never (nothing could put back what it does), one on the level's objects only on an object
// that ends with the level or that such code made (and what lies below it), never on one the engine or this machine
// keeps beyond the level; an open one on any object. Each refusal is the call's error, logged once per command, and
// this machine's own scripts run every one of them.
TEST_F(Dispatch, CodeFromAnotherMachineRunsACommandOnlyWhereItsMarkOpensIt) {
    testsupport::RootTreesLevel level;
    core::ServiceAttachment<core::ILevelExtent> levelAttached(core::levelExtentSlot, &level);
    objects().RegisterClass("cmarked", MarkedInit, core::DoNothing, TestClassFactory);
    Ok("create cmarked /sys/kept; create cmarked /gfx/own; create cbase /gfx/gone; create cbase /sys/gone");
    ASSERT_TRUE(kernel->Tcl().EvalText("create cmarked /sys/made", core::Origin::OtherMachine));
    Ok("create cmarked /sys/made/below");
    std::vector<std::string> logged;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    const std::string closed = " - refused: scripts that came from another machine may not run it.";
    const std::string levelOnly = " - refused: scripts that came from another machine may run it only on their "
                                  "level's own objects.";
    struct Row {
        const char* call;
        std::string error; // empty: it runs
    } rows[] = {
        {"/sys/kept.closed", "kept.closed" + closed},
        {"/gfx/own.closed", "own.closed" + closed},
        {"/sys/kept.level", "kept.level" + levelOnly},
        {"/gfx/own.level", ""},
        {"/sys/made.level", ""},
        {"/sys/made/below.level", ""},
        {"/sys/kept.open", ""},
        {"/gfx/own.open", ""},
        {"/sys/kept.onevent e {}", "kept.onevent" + levelOnly},
        {"/sys/interp.getver", ""},
        {"/sys/kept.getname", ""},
        {"with /sys/kept; level", "kept.level" + levelOnly},
        {"delete /sys/gone", "delete /sys/gone" + levelOnly},
        {"delete /gfx/gone", ""},
        {"exit", "exit" + closed},
        {"mem", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // A refused call refuses again, and is logged no second time.
        for (int call = 0; call < (row.error.empty() ? 1 : 2); ++call) {
            const bool ran = kernel->Tcl().EvalText(row.call, core::Origin::OtherMachine);
            const std::string result = kernel->Tcl().GetResultText();
            EXPECT_EQ(ran, row.error.empty()) << result;
            if (!row.error.empty()) {
                EXPECT_EQ(result.substr(0, result.find('\n')), "TCLScript: " + row.error);
            }
        }
        if (!row.error.empty()) {
            const std::string command = row.error.substr(0, row.error.find(" - "));
            EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                    [&](const std::string& line) { return line.starts_with(command + " refused: "); }),
                      1);
        }
    }
    core::RemoveLogSink(sink);
    EXPECT_EQ(objects().Lookup("/gfx/gone"), nullptr);
    ASSERT_NE(objects().Lookup("/sys/gone"), nullptr);
    Ok("with /; /sys/kept.closed; /sys/kept.level; /sys/kept.onevent e {}; delete /sys/gone");
}

// Commands that name other objects by their arguments: by path, resolved at once (on a level's object, or open to any)
// or kept to be looked up later, and by handle.
std::vector<std::string> kept;
bool ReachByPath(CBase* o, CCommandPrototype* p) {
    CBase* other = core::LookupArgument(p->ArgString(0));
    if (other == nullptr)
        return p->FailFor(o, "object unknown.");
    p->SetResultString(0, other->GetFullName());
    return true;
}
bool KeepName(CBase*, CCommandPrototype* p) {
    bool refused = false;
    core::LookupArgument(p->ArgString(0), refused);
    if (refused)
        return false;
    kept.push_back(p->ArgString(0));
    return true;
}
bool TakeHandle(CBase*, CCommandPrototype* p) {
    p->SetResultInt(0, static_cast<int32_t>(p->ArgObject(0)));
    return true;
}
const core::CommandDef NamingCommands[] = {
    {"reach", "s:s", "NREA", ReachByPath, "reach NAME", core::Mark::LevelObjects},
    {"peek", "s:s", "NPEE", ReachByPath, "peek NAME", core::Mark::Open},
    {"keep", "v:s", "NKEE", KeepName, "keep NAME", core::Mark::LevelObjects},
    {"take", "i:o", "NTAK", TakeHandle, "take OBJECT", core::Mark::LevelObjects},
};

bool NamingInit(core::CClassDescriptor* d, core::CObjManager* kernel) {
    d->SetParent(kernel->GetClass("cbase"));
    core::RegisterCommandTable(d, NamingCommands);
    return true;
}

// An object named as an argument is checked as the command's own object is: code from another machine may name to a
// command on its level's objects only its level's objects and what it made, by path or by handle, whether the handler
// uses the object at once or keeps its name for later; to an open command, any. The refusal is the call's error,
// whatever the handler made of the missing object, and nothing is kept; this machine's own scripts name anything.
TEST_F(Dispatch, AnObjectNamedAsAnArgumentIsCheckedAsTheCommandsOwnObjectIs) {
    testsupport::RootTreesLevel level;
    core::ServiceAttachment<core::ILevelExtent> levelAttached(core::levelExtentSlot, &level);
    objects().RegisterClass("cnaming", NamingInit, core::DoNothing, TestClassFactory);
    Ok("create cnaming /sys/kept; create cnaming /gfx/own; create cbase /gfx/other");
    ASSERT_TRUE(kernel->Tcl().EvalText("create cbase /sys/made", core::Origin::OtherMachine));
    const std::string keptId = Ok("/sys/kept.getid");
    const std::string otherId = Ok("/gfx/other.getid");
    const std::string refused = " - refused: scripts that came from another machine may name only their level's own "
                                "objects to it (/sys/kept).";
    kept.clear();
    const struct {
        std::string call;
        std::string result; // the result, or the refusal
        bool runs;
    } rows[] = {
        {"/gfx/own.reach /gfx/other", "/gfx/other", true},
        {"/gfx/own.reach /sys/made", "/sys/made", true},
        {"/gfx/own.reach /sys/kept", "TCLScript: own.reach" + refused, false},
        {"with /gfx/own; reach ../../sys/kept", "TCLScript: own.reach" + refused, false},
        {"/gfx/own.reach /nowhere", "TCLScript: own.reach - object unknown.", false},
        {"/sys/kept.peek /sys/kept", "/sys/kept", true},
        {"/gfx/own.peek /sys/kept", "/sys/kept", true},
        {"/gfx/own.keep /sys/kept", "TCLScript: own.keep" + refused, false},
        {"/gfx/own.keep /not/yet", "", true},
        {"/gfx/own.take 0", "0", true},
        {"/gfx/own.take " + otherId, otherId, true},
        {"/gfx/own.take " + keptId, "TCLScript: own.take" + refused, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        const bool ran = kernel->Tcl().EvalText(row.call, core::Origin::OtherMachine);
        const std::string result = kernel->Tcl().GetResultText();
        EXPECT_EQ(ran, row.runs) << result;
        EXPECT_EQ(result.substr(0, result.find('\n')), row.result);
        // This machine's own scripts name anything.
        std::string own;
        EXPECT_EQ(kernel->Eval("with /; " + row.call, &own), row.call.find("/nowhere") == std::string::npos) << own;
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"/sys/kept", "/not/yet", "/not/yet"}));
}

} // namespace
