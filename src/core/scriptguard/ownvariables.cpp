#include "core/scriptguard/ownvariables.h"

#include <cstring>
#include <vector>

namespace core {
namespace {

// The words of a list, as texts; none for what is no list.
std::vector<std::string> Words(Tcl_Obj* list) {
    std::vector<std::string> words;
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (list != nullptr && Tcl_ListObjGetElements(nullptr, list, &count, &items) == TCL_OK)
        for (int i = 0; i < count; ++i)
            words.emplace_back(Tcl_GetString(items[i]));
    return words;
}

// The result of one of Tcl's commands, called by its qualified name at the global level; none on an error.
std::vector<std::string> Ask(Tcl_Interp* interp, const std::string& script) {
    std::vector<std::string> words;
    if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK)
        words = Words(Tcl_GetObjResult(interp));
    return words;
}

// Tcl's own namespaces, whose variables its library keeps for whoever calls it.
bool TclsOwn(std::string_view space) {
    return space == "::tcl" || space.starts_with("::tcl::") || space == "::oo" || space.starts_with("::oo::");
}

// Tcl's record of the last error, which it writes for whatever code fails.
bool ErrorRecord(std::string_view name) {
    return name == "::errorInfo" || name == "::errorCode";
}

char* DynamicText(const std::string& text) {
    char* result = Tcl_Alloc(static_cast<unsigned>(text.size() + 1));
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

} // namespace

void OwnVariables::Protect(Tcl_Interp* interp, const std::function<bool(std::string_view)>& passed) {
    Release();
    if (interp == nullptr)
        return;
    interp_ = interp;
    Tcl_InterpState kept = Tcl_SaveInterpState(interp, TCL_OK);
    std::vector<std::string> names;
    for (const std::string& name : Ask(interp, "::tcl::info::globals"))
        names.push_back("::" + name);
    std::vector<std::string> pending{"::"};
    while (!pending.empty()) {
        const std::string space = std::move(pending.back());
        pending.pop_back();
        for (std::string& child : Ask(interp, "::tcl::namespace::children {" + space + "}")) {
            if (TclsOwn(child))
                continue;
            // "info vars" lists the namespace's variables by their qualified names.
            for (std::string& name : Ask(interp, "::tcl::info::vars {" + child + "::*}"))
                names.push_back(std::move(name));
            pending.push_back(std::move(child));
        }
    }
    Tcl_RestoreInterpState(interp, kept);
    for (std::string& name : names) {
        if (ErrorRecord(name) || (passed && passed(name)))
            continue;
        Mark(variables_.emplace_back(Variable{this, std::move(name)}));
    }
}

void OwnVariables::Mark(Variable& variable) {
    if (Tcl_TraceVar2(interp_, variable.name.c_str(), nullptr, Flags, OnTrace, &variable) != TCL_OK)
        Tcl_ResetResult(interp_);
}

void OwnVariables::Release() {
    if (interp_ != nullptr)
        for (Variable& variable : variables_)
            Tcl_UntraceVar2(interp_, variable.name.c_str(), nullptr, Flags, OnTrace, &variable);
    Forget();
}

void OwnVariables::Forget() {
    for (Variable& variable : variables_)
        variable.owner = nullptr;
    variables_.clear();
    interp_ = nullptr;
}

bool OwnVariables::Protects(Tcl_Interp* interp, std::string_view name) const {
    if (interp != interp_ || variables_.empty() || name.empty())
        return false;
    // An element's mark is its array's.
    if (name.back() == ')')
        if (const size_t open = name.find('('); open != std::string_view::npos)
            name = name.substr(0, open);
    const std::string text(name);
    return Tcl_VarTraceInfo(interp, text.c_str(), 0, OnTrace, nullptr) != nullptr;
}

char* OwnVariables::OnTrace(ClientData data, Tcl_Interp* interp, const char*, const char*, int flags) {
    auto* variable = static_cast<Variable*>(data);
    OwnVariables* self = variable->owner;
    if (self == nullptr || self->interp_ != interp || (flags & TCL_INTERP_DESTROYED) != 0)
        return nullptr;
    // The variable went whole (this machine's code unset it, or a refused unset went through): its name keeps the
    // mark, so that such code does not make it anew either.
    if ((flags & TCL_TRACE_DESTROYED) != 0)
        self->Mark(*variable);
    if ((flags & TCL_TRACE_WRITES) != 0 && self->othersCode_ && self->othersCode_())
        return DynamicText("TCLScript: " + variable->name.substr(2) +
                           " - refused: scripts that came from another machine write no variable that this "
                           "machine's code made outside the level.");
    return nullptr;
}

} // namespace core
