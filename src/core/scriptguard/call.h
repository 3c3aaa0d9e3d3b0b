#pragma once
// One command of a script from another machine about to run, as its bounded form sees it, and the forms by family.
// A form reckons from the command's words what the command would make or do and refuses it past a bound; what it
// needs beyond the words it takes from the interpreter only through look-ups that run no script (a read trace or an
// array trace would run one, and a script run from inside Tcl's command trace escapes the guard).
#include <tcl.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/origin.h"
#include "core/scriptguard/values.h"
#include "core/tclobjref.h"

namespace core {
class KeptGlobals;
class ScriptClock;
} // namespace core

namespace core::scriptbounds {

class AllowList;

// The elements of a list, as texts; none for what is no list (or null).
std::vector<std::string> ListWords(Tcl_Obj* list);

// Tcl's own implementations that look-ups call directly, captured from the fresh interpreter (never found by name,
// so a script that renames or replaces those commands changes nothing here).
class Lookups {
public:
    void Capture(Tcl_Interp* interp);
    // Whether reading the variable, as the command under way names it, could run a script: it (or its array) has
    // a trace of Tcl's own. True when that cannot be told.
    bool ReadRunsScripts(Tcl_Interp* interp, std::string_view name) const;
    // Whether the array has a trace of its own (which the array commands fire).
    bool HasTraces(Tcl_Interp* interp, std::string_view name) const;
    // A global variable's value (an element's, when `element` is given) as it is held, read without running the
    // traces a read would: null when it has none (no such variable, an array named without an element). Whether the
    // global is an array.
    static Tcl_Obj* ReadUntraced(Tcl_Interp* interp, const char* name, const char* element);
    static bool IsArray(Tcl_Interp* interp, const char* name);
    // Whether the variables a command names now are a procedure's (or a lambda's) own, which go with its frame,
    // rather than those of a namespace, which stay. False where that cannot be told.
    bool InProcedureFrame(Tcl_Interp* interp) const;
    // Calls an implementation with these words and hands back its result, with one reference for the caller; null
    // when it fails. The interpreter's result stays as it was. For commands that list names and run no script.
    static Tcl_Obj* Call(const Tcl_CmdInfo& command, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    const Tcl_CmdInfo& ArrayNames() const { return arrayNames_; }
    // What Tcl's own commands list, called directly: the globals by their plain names, a namespace's children, and
    // a namespace's variables by their qualified names. None where Tcl answers nothing.
    std::vector<std::string> Globals(Tcl_Interp* interp) const;
    std::vector<std::string> Children(Tcl_Interp* interp, const std::string& space) const;
    std::vector<std::string> VariablesOf(Tcl_Interp* interp, const std::string& space) const;

private:
    Tcl_CmdInfo trace_{};
    Tcl_CmdInfo arrayNames_{};
    Tcl_CmdInfo infoVars_{};
    Tcl_CmdInfo infoGlobals_{};
    Tcl_CmdInfo children_{};
    // "trace info variable", made once: the look-up runs before many commands.
    CTclObjRef traceInfo_[3];
    CTclObjRef infoVarsWord_;
    // Tcl's globals that tell a procedure's frame, each qualified and plain.
    std::array<std::array<CTclObjRef, 2>, 2> probes_;
};

// What code from another machine made in the interpreter, known by identity from the moment it exists (ScriptGate
// keeps the records): the procedures and coroutines it made, and the namespaces. Everything else there is this
// machine's code (its scripts, the engine's, Tcl's own), which such code makes, replaces, deletes and renames none of.
class OthersCode {
public:
    // Whether such code made the command (a procedure or coroutine) that is there now.
    virtual bool Made(Tcl_Command command) const = 0;
    // Whether such code made the namespace.
    virtual bool MadeNamespace(Tcl_Namespace* ns) const = 0;
    // Makes the namespace (absolute, "::a::b") and those above it that are missing, each such code's from now on: a
    // command of such code about to make them (a namespace eval, a rename into them) finds them there.
    virtual void MakeNamespace(Tcl_Interp* interp, std::string_view path) = 0;
    // Whether an engine class has a command of that name: a word the dispatcher of object words would run as an
    // object's command.
    virtual bool IsObjectCommandName(std::string_view name) const = 0;
    // Whether the variable the name finds where the command runs is one this machine's code made outside the level
    // (OwnVariables): such code writes and unsets none of them.
    virtual bool IsThisMachinesVariable(Tcl_Interp* interp, std::string_view name) const = 0;

protected:
    ~OthersCode() = default;
};

// What the guard does after a command ran, besides looking at its result.
enum class FollowUp : uint8_t {
    None,
    // A variable (the first argument) grown in place: past the bound, it is put back.
    GrowsVariable,
    // A variable (the word `variableWord`) set to a text the command made besides its result: past a bound, it is
    // put back.
    SetsVariable,
};

struct BoundedCall {
    ValueMeter& meter;
    const Lookups& lookups;
    const AllowList& allowList;
    Tcl_Interp* interp;
    int objc;
    Tcl_Obj* const* objv;
    // The command's own implementation, as captured.
    const Tcl_CmdInfo& self;
    // The origin of the level the interpreter runs: in this machine's own, such code leaves nothing behind.
    Origin level = Origin::ThisMachine;
    // The clock the run's time limit counts.
    const ScriptClock* clock = nullptr;
    FollowUp followUp = FollowUp::None;
    // The word that names the variable of the follow-up.
    int variableWord = 1;
    // How long the command waits (microseconds), which takes no processor time but holds the game.
    uint64_t waitUs = 0;
    // What such code made in the interpreter (null where it makes nothing: in this machine's own level).
    const OthersCode* others = nullptr;
    // The namespace (absolute) the command makes, made as such code's once the command is let through.
    std::string makesNamespace = {};

    const ScriptBounds& bounds() const { return meter.Bounds(); }
    std::string_view Arg(int i) const { return TextOf(objv[i]); }
    bool Is(int i, const char* word) const { return i < objc && Arg(i) == word; }
    uint64_t Size(Tcl_Obj* value) const { return meter.Size(value); }
    ScriptVerdict Bytes(uint64_t size) const {
        return size > bounds().valueBytes ? ScriptVerdict{ScriptExcess::ValueBytes, size} : ScriptVerdict{};
    }
    ScriptVerdict Search(uint64_t steps) const {
        return steps > bounds().searchSteps ? ScriptVerdict{ScriptExcess::SearchSteps, steps} : ScriptVerdict{};
    }
    ScriptVerdict Match(uint64_t steps) const {
        return steps > bounds().matchSteps ? ScriptVerdict{ScriptExcess::MatchSteps, steps} : ScriptVerdict{};
    }
    // A text a command reads numbers or matched parts out of.
    ScriptVerdict NumberRuns(Tcl_Obj* text) const;
    // The elements of a list argument: their count and longest text.
    bool Elements(Tcl_Obj* list, uint64_t& count, uint64_t& longest) const;
};

using BoundedForm = ScriptVerdict (*)(BoundedCall&);

// One command of another machine's code in this machine's own level about to run, as the form of what it writes sees
// it: it names the variables the command may write to the kept globals (keptglobals.h) before it runs.
struct VariableWrites {
    Tcl_Interp* interp;
    int objc;
    Tcl_Obj* const* objv;
    const Lookups& lookups;
    // What is kept to be put back (in this machine's own level; null elsewhere), and what tells this machine's own
    // variables (OthersCode::IsThisMachinesVariable).
    KeptGlobals* kept;
    const OthersCode* others;
    // A variable the command would write is one of this machine's own: the command is refused.
    bool refused = false;

    std::string_view Arg(int i) const { return TextOf(objv[i]); }
    // The variable the word names, where the command runs; nothing past the words.
    void Touch(int i) {
        if (i < objc)
            TouchName(Arg(i));
    }
    // The same for a name; `link`: the command only links a name to it (global, upvar), which reads it.
    void TouchName(std::string_view name, bool link = false);
    // A name relative to the namespace `space` rather than to where the command runs.
    void TouchIn(std::string_view space, std::string_view name);
};

using WriteForm = void (*)(VariableWrites&);

// The forms, by family. Each names the command and words it reads.
namespace text {
ScriptVerdict Repeat(BoundedCall& c);
ScriptVerdict Format(BoundedCall& c);
ScriptVerdict Map(BoundedCall& c);
ScriptVerdict Search(BoundedCall& c);
ScriptVerdict Trim(BoundedCall& c);
ScriptVerdict Scan(BoundedCall& c);
ScriptVerdict Subst(BoundedCall& c);
ScriptVerdict Eval(BoundedCall& c);
ScriptVerdict Uplevel(BoundedCall& c);
ScriptVerdict NamespaceEval(BoundedCall& c);
ScriptVerdict Puts(BoundedCall& c);
} // namespace text
namespace lists {
ScriptVerdict Repeat(BoundedCall& c);
ScriptVerdict Join(BoundedCall& c);
ScriptVerdict Split(BoundedCall& c);
} // namespace lists
namespace variables {
ScriptVerdict Grow(BoundedCall& c);
ScriptVerdict Incr(BoundedCall& c);
ScriptVerdict Link(BoundedCall& c);
ScriptVerdict Unset(BoundedCall& c);
ScriptVerdict ArrayUnset(BoundedCall& c);
} // namespace variables
namespace matching {
ScriptVerdict Regexp(BoundedCall& c);
ScriptVerdict Regsub(BoundedCall& c);
ScriptVerdict StringMatch(BoundedCall& c);
ScriptVerdict LSearch(BoundedCall& c);
ScriptVerdict Switch(BoundedCall& c);
ScriptVerdict ArrayNames(BoundedCall& c);
ScriptVerdict ListedNames(BoundedCall& c);
ScriptVerdict ListedQualifiedNames(BoundedCall& c);
ScriptVerdict NamespaceChildren(BoundedCall& c);
ScriptVerdict DictKeys(BoundedCall& c);
ScriptVerdict DictFilter(BoundedCall& c);
} // namespace matching
namespace binary {
ScriptVerdict Format(BoundedCall& c);
ScriptVerdict Scan(BoundedCall& c);
} // namespace binary
namespace numbers {
ScriptVerdict Expr(BoundedCall& c);
ScriptVerdict If(BoundedCall& c);
ScriptVerdict While(BoundedCall& c);
ScriptVerdict For(BoundedCall& c);
ScriptVerdict Power(BoundedCall& c);
ScriptVerdict Shift(BoundedCall& c);
ScriptVerdict Product(BoundedCall& c);
} // namespace numbers
namespace waiting {
ScriptVerdict After(BoundedCall& c);
} // namespace waiting
namespace tables {
ScriptVerdict ArraySet(BoundedCall& c);
ScriptVerdict DictCreate(BoundedCall& c);
ScriptVerdict DictMerge(BoundedCall& c);
ScriptVerdict DictReplace(BoundedCall& c);
ScriptVerdict DictValue(BoundedCall& c);
ScriptVerdict DictLoop(BoundedCall& c);
ScriptVerdict DictVariable(BoundedCall& c);
ScriptVerdict DictGrow(BoundedCall& c);
} // namespace tables
namespace procs {
ScriptVerdict Proc(BoundedCall& c);
ScriptVerdict Rename(BoundedCall& c);
ScriptVerdict Coroutine(BoundedCall& c);
ScriptVerdict NamespaceEval(BoundedCall& c);
} // namespace procs

// The forms of what commands write (writes.cpp), each named after the words it reads.
namespace writes {
void Set(VariableWrites& w);
void Unset(VariableWrites& w);
void First(VariableWrites& w);
void ArraySet(VariableWrites& w);
void Global(VariableWrites& w);
void Upvar(VariableWrites& w);
void Variable(VariableWrites& w);
void NamespaceUpvar(VariableWrites& w);
void NamespaceEval(VariableWrites& w);
void Foreach(VariableWrites& w);
void DictLoop(VariableWrites& w);
void DictUpdate(VariableWrites& w);
void DictWith(VariableWrites& w);
void Catch(VariableWrites& w);
void Try(VariableWrites& w);
void Switch(VariableWrites& w);
void Lassign(VariableWrites& w);
void ScanVariables(VariableWrites& w);
void Regexp(VariableWrites& w);
void Regsub(VariableWrites& w);
void InfoDefault(VariableWrites& w);
} // namespace writes

} // namespace core::scriptbounds
