#include "core/scriptguard/call.h"

#include <algorithm>
#include <string>

namespace core::scriptbounds {

void Lookups::Capture(Tcl_Interp* interp) {
    const char* words[] = {"trace", "info", "variable"};
    for (size_t i = 0; i < std::size(traceInfo_); ++i)
        traceInfo_[i].Reset(Tcl_NewStringObj(words[i], -1));
    if (Tcl_GetCommandInfo(interp, "::trace", &trace_) == 0 || trace_.objProc == nullptr)
        trace_ = {};
    if (Tcl_GetCommandInfo(interp, "::tcl::array::names", &arrayNames_) == 0 || arrayNames_.objProc == nullptr)
        arrayNames_ = {};
    if (Tcl_GetCommandInfo(interp, "::tcl::info::coroutine", &infoCoroutine_) == 0 || infoCoroutine_.objProc == nullptr)
        infoCoroutine_ = {};
}

std::string Lookups::CurrentCoroutine(Tcl_Interp* interp) const {
    Tcl_Obj* word = Tcl_NewStringObj("::tcl::info::coroutine", -1);
    Tcl_IncrRefCount(word);
    Tcl_Obj* name = Call(infoCoroutine_, interp, 1, &word);
    Tcl_DecrRefCount(word);
    std::string text = name != nullptr ? Tcl_GetString(name) : "";
    if (name != nullptr)
        Tcl_DecrRefCount(name);
    return text;
}

Tcl_Obj* Lookups::Call(const Tcl_CmdInfo& command, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (command.objProc == nullptr)
        return nullptr;
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj* result = nullptr;
    if (command.objProc(command.objClientData, interp, objc, const_cast<Tcl_Obj**>(objv)) == TCL_OK) {
        result = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(result);
    }
    Tcl_RestoreInterpState(interp, state);
    return result;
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
