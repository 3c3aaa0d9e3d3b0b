#include "core/scriptguard/call.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

// Tcl finds a variable without reading it only through its internal interface (declared in its private headers), so
// the look-up is declared here with the signature libtcl exports, and the start of the variable it finds as Tcl lays
// it out: its flags, then its value (an object, an array's table, or the variable a link stands for).
extern "C" {
struct VarnoTclVar {
    int flags;
    union {
        Tcl_Obj* object;
        void* table;
        VarnoTclVar* link;
    } value;
};
VarnoTclVar* TclLookupVar(Tcl_Interp* interp, const char* part1, const char* part2, int flags, const char* msg,
                          int createPart1, int createPart2, VarnoTclVar** arrayPtrPtr);
}

namespace core::scriptbounds {
namespace {

// Tcl's own globals, there from the interpreter's start, by which a frame is told apart.
constexpr const char* FrameProbes[] = {"tcl_version", "tcl_patchLevel"};

// Tcl's flags of a variable: an array, a link to another variable.
constexpr int VarArray = 0x1;
constexpr int VarLink = 0x2;

const VarnoTclVar* FindUntraced(Tcl_Interp* interp, const char* name, const char* element) {
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    VarnoTclVar* array = nullptr;
    const VarnoTclVar* found = TclLookupVar(interp, name, element, TCL_GLOBAL_ONLY, "read", 0, 0, &array);
    Tcl_RestoreInterpState(interp, state);
    for (int hops = 0; found != nullptr && (found->flags & VarLink) != 0 && hops < 64; ++hops)
        found = found->value.link;
    return found != nullptr && (found->flags & VarLink) != 0 ? nullptr : found;
}

} // namespace

Tcl_Obj* Lookups::ReadUntraced(Tcl_Interp* interp, const char* name, const char* element) {
    const VarnoTclVar* found = FindUntraced(interp, name, element);
    return found != nullptr && (found->flags & VarArray) == 0 ? found->value.object : nullptr;
}

bool Lookups::IsArray(Tcl_Interp* interp, const char* name) {
    const VarnoTclVar* found = FindUntraced(interp, name, nullptr);
    return found != nullptr && (found->flags & VarArray) != 0;
}

void Lookups::Capture(Tcl_Interp* interp) {
    const char* words[] = {"trace", "info", "variable"};
    for (size_t i = 0; i < std::size(traceInfo_); ++i)
        traceInfo_[i].Reset(Tcl_NewStringObj(words[i], -1));
    if (Tcl_GetCommandInfo(interp, "::trace", &trace_) == 0 || trace_.objProc == nullptr)
        trace_ = {};
    if (Tcl_GetCommandInfo(interp, "::tcl::array::names", &arrayNames_) == 0 || arrayNames_.objProc == nullptr)
        arrayNames_ = {};
    if (Tcl_GetCommandInfo(interp, "::tcl::info::vars", &infoVars_) == 0 || infoVars_.objProc == nullptr)
        infoVars_ = {};
    if (Tcl_GetCommandInfo(interp, "::tcl::info::globals", &infoGlobals_) == 0 || infoGlobals_.objProc == nullptr)
        infoGlobals_ = {};
    if (Tcl_GetCommandInfo(interp, "::tcl::namespace::children", &children_) == 0 || children_.objProc == nullptr)
        children_ = {};
    infoVarsWord_.Reset(Tcl_NewStringObj("::tcl::info::vars", -1));
    for (size_t i = 0; i < std::size(FrameProbes); ++i) {
        probes_[i][0].Reset(Tcl_NewStringObj((std::string("::") + FrameProbes[i]).c_str(), -1));
        probes_[i][1].Reset(Tcl_NewStringObj(FrameProbes[i], -1));
    }
}

bool Lookups::InProcedureFrame(Tcl_Interp* interp) const {
    // Tcl's own "info vars", given a name without a namespace, lists only the procedure's (or the lambda's) own
    // variables where the command runs in one, and the namespace's and the global ones anywhere else: so a global
    // that is there is listed by its plain name everywhere but in a procedure. One that the procedure linked is
    // listed there too and reads as outside, the safe side; one a script took away tells nothing. Listing reads no
    // variable (no trace runs) and changes nothing.
    if (infoVars_.objProc == nullptr)
        return false;
    const auto listed = [&](const CTclObjRef& pattern) {
        Tcl_Obj* words[2] = {infoVarsWord_.Get(), pattern.Get()};
        Tcl_Obj* names = Call(infoVars_, interp, 2, words);
        int count = 0;
        if (names != nullptr) {
            if (Tcl_ListObjLength(nullptr, names, &count) != TCL_OK)
                count = 0;
            Tcl_DecrRefCount(names);
        }
        return count > 0;
    };
    for (const auto& [qualified, plain] : probes_)
        if (listed(qualified) && !listed(plain))
            return true;
    return false;
}

Tcl_Obj* Lookups::Call(const Tcl_CmdInfo& command, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (command.objProc == nullptr)
        return nullptr;
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    // Tcl empties the result before it calls a command; some leave it as they found it ("array names" of no array).
    Tcl_ResetResult(interp);
    Tcl_Obj* result = nullptr;
    if (command.objProc(command.objClientData, interp, objc, const_cast<Tcl_Obj**>(objv)) == TCL_OK) {
        result = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(result);
    }
    Tcl_RestoreInterpState(interp, state);
    return result;
}

namespace {

// The list a command of Tcl's own answers to these words, as texts.
std::vector<std::string> Listed(const Tcl_CmdInfo& command, Tcl_Interp* interp, std::initializer_list<std::string> words) {
    std::vector<Tcl_Obj*> objv;
    for (const std::string& word : words) {
        objv.push_back(Tcl_NewStringObj(word.c_str(), static_cast<int>(word.size())));
        Tcl_IncrRefCount(objv.back());
    }
    std::vector<std::string> names;
    if (Tcl_Obj* list = Lookups::Call(command, interp, static_cast<int>(objv.size()), objv.data())) {
        names = ListWords(list);
        Tcl_DecrRefCount(list);
    }
    for (Tcl_Obj* word : objv)
        Tcl_DecrRefCount(word);
    return names;
}

} // namespace

std::vector<std::string> Lookups::Globals(Tcl_Interp* interp) const {
    return Listed(infoGlobals_, interp, {"globals"});
}

std::vector<std::string> Lookups::Children(Tcl_Interp* interp, const std::string& space) const {
    return Listed(children_, interp, {"children", space});
}

std::vector<std::string> Lookups::VariablesOf(Tcl_Interp* interp, const std::string& space) const {
    return Listed(infoVars_, interp, {"vars", space + "::*"});
}

bool Lookups::HasTraces(Tcl_Interp* interp, std::string_view name) const {
    // Tcl's own "trace info variable" lists the traces of Tcl's own (the only ones that run scripts) and reads
    // nothing of the variable.
    if (trace_.objProc == nullptr)
        return true;
    Tcl_Obj* variable = Tcl_NewStringObj(name.data(), static_cast<int>(name.size()));
    Tcl_IncrRefCount(variable);
    Tcl_Obj* words[4] = {traceInfo_[0].Get(), traceInfo_[1].Get(), traceInfo_[2].Get(), variable};
    Tcl_Obj* traces = Call(trace_, interp, 4, words);
    Tcl_DecrRefCount(variable);
    int count = 1;
    if (traces != nullptr) {
        if (Tcl_ListObjLength(nullptr, traces, &count) != TCL_OK)
            count = 1;
        Tcl_DecrRefCount(traces);
    }
    return count > 0;
}

bool Lookups::ReadRunsScripts(Tcl_Interp* interp, std::string_view name) const {
    if (HasTraces(interp, name))
        return true;
    // An element: its array's traces fire for it too.
    const size_t open = name.find('(');
    return open != std::string_view::npos && name.back() == ')' && HasTraces(interp, name.substr(0, open));
}

ScriptVerdict BoundedCall::NumberRuns(Tcl_Obj* text) const {
    const std::string_view t = TextOf(text);
    const size_t run = LongestNumberRun(t.data(), t.size());
    if (run > meter.NumberChars())
        return {ScriptExcess::NumberDigits, run};
    return {};
}

std::vector<std::string> ListWords(Tcl_Obj* list) {
    std::vector<std::string> words;
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (list != nullptr && Tcl_ListObjGetElements(nullptr, list, &count, &items) == TCL_OK)
        for (int i = 0; i < count; ++i)
            words.emplace_back(Tcl_GetString(items[i]));
    return words;
}

bool BoundedCall::Elements(Tcl_Obj* list, uint64_t& count, uint64_t& longest) const {
    int n = 0;
    Tcl_Obj** elements = nullptr;
    if (Tcl_ListObjGetElements(nullptr, list, &n, &elements) != TCL_OK)
        return false;
    count = static_cast<uint64_t>(n);
    longest = 0;
    for (int i = 0; i < n; ++i)
        longest = std::max(longest, Size(elements[i]));
    return true;
}

} // namespace core::scriptbounds
