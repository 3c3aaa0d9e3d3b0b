#include "core/scriptguard/call.h"

#include <algorithm>
#include <string>

// Tcl's interface for pushing a call frame of one's own is part of its internal interface (declared in its private
// headers only), so it is declared here with the signatures libtcl exports.
extern "C" {
int Tcl_PushCallFrame(Tcl_Interp* interp, Tcl_CallFrame* frame, Tcl_Namespace* ns, int isProcCallFrame);
void Tcl_PopCallFrame(Tcl_Interp* interp);
}

namespace core::scriptbounds {

void Lookups::Capture(Tcl_Interp* interp) {
    const char* words[] = {"trace", "info", "variable"};
    for (size_t i = 0; i < std::size(traceInfo_); ++i)
        traceInfo_[i].Reset(Tcl_NewStringObj(words[i], -1));
    if (Tcl_GetCommandInfo(interp, "::trace", &trace_) == 0 || trace_.objProc == nullptr)
        trace_ = {};
    if (Tcl_GetCommandInfo(interp, "::tcl::array::names", &arrayNames_) == 0 || arrayNames_.objProc == nullptr)
        arrayNames_ = {};
}

bool Lookups::InProcedureFrame(Tcl_Interp* interp) {
    // Tcl tells no script which frame a command's variables live in, but a frame pushed here notes the frame it
    // stands on, and Tcl_CallFrame mirrors Tcl's own frame: its second field says whether the frame is a
    // procedure's (a lambda's frame is one too). Nothing runs while the probe stands.
    constexpr int ProcedureFrame = 0x1;
    Tcl_CallFrame probe;
    if (Tcl_PushCallFrame(interp, &probe, Tcl_GetGlobalNamespace(interp), 0) != TCL_OK)
        return false;
    const auto* variables = static_cast<const Tcl_CallFrame*>(probe.dummy5);
    const bool procedure = variables != nullptr && (variables->dummy1 & ProcedureFrame) != 0;
    Tcl_PopCallFrame(interp);
    return procedure;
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
