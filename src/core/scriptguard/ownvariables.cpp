/*
 * Puts a write and unset trace on each global and namespace variable found when Protect runs,
 * leaving out Tcl's own and those the caller passes over. Protect gathers qualified names first
 * and then traces them; each trace carries a pointer to its entry in variables_, through which
 * OnTrace gets back to the owner. Protects recognises a marked variable by looking for OnTrace
 * among its traces. Release needs a living interpreter, while Forget only drops the records.
 */
#include "core/scriptguard/ownvariables.h"

#include <cstring>
#include <vector>

#include "core/scriptguard/call.h"

namespace core {
namespace {

// Tcl's own namespaces, whose variables its library keeps for whoever calls it.
bool TclsOwn(std::string_view space) {
    // The trailing colons keep a namespace such as "::tclx" from counting as Tcl's.
    return space == "::tcl" || space.starts_with("::tcl::") || space == "::oo" || space.starts_with("::oo::");
}

// Tcl's record of the last error, which it writes for whatever code fails.
bool ErrorRecord(std::string_view name) {
    return name == "::errorInfo" || name == "::errorCode";
}

char* DynamicText(const std::string& text) {
    // TCL_TRACE_RESULT_DYNAMIC hands this string to Tcl, which frees it, so it must come from
    // Tcl_Alloc.
    char* result = Tcl_Alloc(static_cast<unsigned>(text.size() + 1));
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

} // namespace

void OwnVariables::Protect(Tcl_Interp* interp, const scriptbounds::Lookups& lookups,
                           const std::function<bool(std::string_view)>& passed) {
    // Old traces come off first, so a repeated call doesn't stack a second set.
    Release();
    if (interp == nullptr)
        return;
    interp_ = interp;
    std::vector<std::string> names;
    // The prefix makes globals match namespace variables in form; OnTrace later cuts these two
    // characters off for its message.
    for (const std::string& name : lookups.Globals(interp))
        names.push_back("::" + name);
    std::vector<std::string> pending{"::"};
    while (!pending.empty()) {
        const std::string space = std::move(pending.back());
        pending.pop_back();
        for (std::string& child : lookups.Children(interp, space)) {
            if (TclsOwn(child))
                continue;
            for (std::string& name : lookups.VariablesOf(interp, child))
                names.push_back(std::move(name));
            pending.push_back(std::move(child));
        }
    }
    for (std::string& name : names) {
        if (ErrorRecord(name) || (passed && passed(name)))
            continue;
        // The trace keeps this entry's address, and a deque doesn't move its elements when it
        // grows at the end.
        Mark(variables_.emplace_back(Variable{this, std::move(name)}));
    }
}

void OwnVariables::Mark(Variable& variable) {
    if (Tcl_TraceVar2(interp_, variable.name.c_str(), nullptr, Flags, OnTrace, &variable) != TCL_OK)
        Tcl_ResetResult(interp_);
}

void OwnVariables::Release() {
    // Tcl removes a trace only when flags, procedure and client data match those given in Mark.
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
    // With flags 0 the name resolves from the current frame, so links are followed.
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
