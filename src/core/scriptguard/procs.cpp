// Procedures: a level that came from another machine makes procedures and coroutines of its own in its interpreter,
// and renames, deletes and replaces only those of scripts; Tcl's own commands (and its procedures) and the engine's
// stay as they are, so that nothing listed ever stands for anything else. (In this machine's own level such code
// makes, renames and deletes none: the guard finds these commands absent for it.) What such a level makes stays its
// code whoever calls it (ScriptGate).
#include <string>

#include "core/scriptguard/allowlist.h"
#include "core/scriptguard/call.h"

namespace core::scriptbounds::procs {
namespace {

// The command a name finds where a new command of that name would be made (unqualified: the current namespace
// only). A word with a point in it that names no command finds none, although the resolver hands it to the
// dispatcher of object words.
bool FindExisting(BoundedCall& c, Tcl_Obj* name, int flags, Tcl_CmdInfo& info) {
    const std::string text(TextOf(name));
    Tcl_Command command = Tcl_FindCommand(c.interp, text.c_str(), nullptr, flags);
    if (command == nullptr || Tcl_GetCommandInfoFromToken(command, &info) == 0)
        return false;
    const std::string_view plain = text.starts_with("::") ? std::string_view(text).substr(2) : std::string_view(text);
    return !(c.allowList.IsObjectWordDispatcher(info) && plain != "varno::dispatch");
}

// A new command of that name: it may replace only a script's procedure or coroutine.
ScriptVerdict Making(BoundedCall& c, Tcl_Obj* name) {
    Tcl_CmdInfo existing;
    if (FindExisting(c, name, TCL_NAMESPACE_ONLY, existing) && !c.allowList.IsScriptProcedure(existing))
        return {ScriptExcess::NotAProcedure, 0};
    return {};
}

} // namespace

// proc NAME ARGS BODY
ScriptVerdict Proc(BoundedCall& c) {
    return c.objc == 4 ? Making(c, c.objv[1]) : ScriptVerdict{};
}

// coroutine NAME COMMAND ?ARG ...?
ScriptVerdict Coroutine(BoundedCall& c) {
    return c.objc >= 3 ? Making(c, c.objv[1]) : ScriptVerdict{};
}

// rename OLD NEW: a script's procedure or coroutine, to a new name (one in use makes rename fail by itself) or to
// none (deleted).
ScriptVerdict Rename(BoundedCall& c) {
    if (c.objc != 3)
        return {};
    Tcl_CmdInfo old;
    if (!FindExisting(c, c.objv[1], 0, old))
        return {}; // no such command: rename fails by itself
    if (!c.allowList.IsScriptProcedure(old))
        return {ScriptExcess::NotAProcedure, 0};
    return {};
}

} // namespace core::scriptbounds::procs
