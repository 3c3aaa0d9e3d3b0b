// Procedures: a level that came from another machine makes procedures and coroutines of its own in its interpreter,
// and renames, deletes and replaces only those it made itself; Tcl's own commands (and its procedures), the engine's,
// and the procedures, coroutines and aliases this machine's code made stay as they are, so that nothing listed ever
// stands for anything else and the player's own hooks run the player's own code. Nor does it make a command where one
// would stand in for another when this machine's code calls it: a command made in a namespace is found first by the
// code of that namespace, and Tcl's code and the player's run in namespaces of their own. It makes commands at the
// global level, among the functions of expressions, and in namespaces it made itself (below the global one: what it
// makes below this machine's namespaces is found by this machine's code as a relative name), and never under a word
// the dispatcher of object words runs as an object's command ("/sys/netmgr.getplayername", "getplayername"), which it
// would stand in for. What it made goes with its level (ScriptGate::DeleteOtherCode). (In this machine's own
// level such code makes, renames and deletes none: the guard finds these commands absent for it.) What such a level
// makes stays its code whoever calls it (ScriptGate).
#include <string>
#include <vector>

#include "core/scriptguard/allowlist.h"
#include "core/scriptguard/call.h"

namespace core::scriptbounds::procs {
namespace {

// Tcl's table of the functions of expressions, which every expression looks in last: a new function there stands in
// for none that exists, as a new global procedure does not.
constexpr std::string_view MathFunctions = "::tcl::mathfunc";

// The namespace a new command of that name goes into, as the names of its parts from the global namespace down (none
// for the global one). Tcl reads a name as absolute when it begins with two colons or more, its parts apart by runs of
// two colons or more, the last part the command's own name, and its qualifiers from the current namespace only.
std::vector<std::string> NamespaceOfNew(Tcl_Interp* interp, std::string_view name) {
    std::vector<std::string> parts;
    size_t start = name.starts_with("::") ? name.find_first_not_of(':') : 0;
    if (start == std::string_view::npos)
        start = name.size();
    if (start == 0) {
        const Tcl_Namespace* current = Tcl_GetCurrentNamespace(interp);
        if (current != nullptr && std::string_view(current->fullName) != "::")
            parts = NamespaceOfNew(interp, std::string(current->fullName) + "::x");
    }
    for (size_t i = start; i + 1 < name.size();) {
        if (name[i] != ':' || name[i + 1] != ':') {
            ++i;
            continue;
        }
        parts.emplace_back(name.substr(start, i - start));
        while (i < name.size() && name[i] == ':')
            ++i;
        start = i;
    }
    return parts;
}

std::string PathOf(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts)
        path.append("::").append(part);
    return path.empty() ? std::string("::") : path;
}

// Whether such code may make a command in that namespace: the global one, the functions of expressions, or one it
// made below the global one with every namespace between. A namespace not there yet is made by the command (a
// rename) as such code's, or the command fails by itself (a procedure, a coroutine).
bool MayMakeIn(BoundedCall& c, const std::vector<std::string>& parts) {
    if (parts.empty() || PathOf(parts) == MathFunctions)
        return true;
    std::string at;
    for (const std::string& part : parts) {
        at.append("::").append(part);
        Tcl_Namespace* ns = Tcl_FindNamespace(c.interp, at.c_str(), nullptr, TCL_GLOBAL_ONLY);
        if (ns == nullptr)
            return true;
        if (c.others == nullptr || !c.others->MadeNamespace(ns))
            return false;
    }
    return true;
}

// The command a name finds where a new command of that name would be made (unqualified: the current namespace
// only). A word with a point in it that names no command finds none, although the resolver hands it to the
// dispatcher of object words.
bool FindExisting(BoundedCall& c, Tcl_Obj* name, int flags, Tcl_CmdInfo& info, Tcl_Command* found = nullptr) {
    const std::string text(TextOf(name));
    Tcl_Command command = Tcl_FindCommand(c.interp, text.c_str(), nullptr, flags);
    if (command == nullptr || Tcl_GetCommandInfoFromToken(command, &info) == 0)
        return false;
    const std::string_view plain = text.starts_with("::") ? std::string_view(text).substr(2) : std::string_view(text);
    if (c.allowList.IsObjectWordDispatcher(info) && plain != "varno::dispatch")
        return false;
    if (found != nullptr)
        *found = command;
    return true;
}

// What such code may do to a command that is there: rename, delete or replace a procedure or coroutine it made.
ScriptVerdict MayChange(BoundedCall& c, Tcl_Command command, const Tcl_CmdInfo& info) {
    if (!c.allowList.IsScriptProcedure(info))
        return {ScriptExcess::NotAProcedure, 0};
    if (c.others == nullptr || !c.others->Made(command))
        return {ScriptExcess::ThisMachinesCode, 0};
    return {};
}

// Whether a global command of that name (its last part, `parts` the namespaces it goes into) would take a word that
// the dispatcher of object words runs as an object's command: "/sys/netmgr.getplayername", or "getplayername" on the
// current object. The word's last part after its last point names the command whatever object it names, so any word
// whose command part some class has is such a word: made a command, it would stand in for the object's command for
// every caller, this machine's code among them.
bool IsObjectWord(const BoundedCall& c, const std::vector<std::string>& parts, std::string_view name) {
    if (!parts.empty() || c.others == nullptr)
        return false;
    const size_t colons = name.rfind("::");
    if (colons != std::string_view::npos)
        name = name.substr(colons + 2);
    const size_t dot = name.rfind('.');
    const std::string_view command = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return !command.empty() && c.others->IsObjectCommandName(command);
}

// Where a new command of that name may go: where such code makes commands, and under no object's command.
ScriptVerdict MayPlace(BoundedCall& c, std::string_view name, std::vector<std::string>& parts) {
    parts = NamespaceOfNew(c.interp, name);
    if (!MayMakeIn(c, parts))
        return {ScriptExcess::ThisMachinesNamespace, 0};
    if (IsObjectWord(c, parts, name))
        return {ScriptExcess::ObjectWord, 0};
    return {};
}

// A new command of that name: it may replace only a procedure or coroutine of such code's, and goes only where such
// code may make one.
ScriptVerdict Making(BoundedCall& c, Tcl_Obj* name) {
    Tcl_CmdInfo existing;
    Tcl_Command command = nullptr;
    if (FindExisting(c, name, TCL_NAMESPACE_ONLY, existing, &command))
        if (ScriptVerdict verdict = MayChange(c, command, existing); !verdict.Ok())
            return verdict;
    std::vector<std::string> parts;
    return MayPlace(c, TextOf(name), parts);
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

// rename OLD NEW: a procedure or coroutine of such code's, to a new name (one in use makes rename fail by itself) or
// to none (deleted). Tcl makes the namespaces the new name names that are not there yet: they are such code's.
ScriptVerdict Rename(BoundedCall& c) {
    if (c.objc != 3)
        return {};
    Tcl_CmdInfo old;
    Tcl_Command command = nullptr;
    if (!FindExisting(c, c.objv[1], 0, old, &command))
        return {}; // no such command: rename fails by itself
    if (ScriptVerdict verdict = MayChange(c, command, old); !verdict.Ok())
        return verdict;
    if (c.Arg(2).empty())
        return {};
    std::vector<std::string> parts;
    if (ScriptVerdict verdict = MayPlace(c, c.Arg(2), parts); !verdict.Ok())
        return verdict;
    if (!parts.empty())
        c.makesNamespace = PathOf(parts);
    return {};
}

// namespace eval NAMESPACE ARG ?ARG ...?: a namespace that is not there yet is made, relative to the current one, and
// is such code's. Within a level that came from another machine, where such code makes commands.
ScriptVerdict NamespaceEval(BoundedCall& c) {
    ScriptVerdict verdict = text::NamespaceEval(c);
    if (!verdict.Ok() || c.objc < 3 || c.level != Origin::OtherMachine)
        return verdict;
    const std::string name(c.Arg(1));
    if (Tcl_FindNamespace(c.interp, name.c_str(), nullptr, TCL_NAMESPACE_ONLY) == nullptr)
        c.makesNamespace = PathOf(NamespaceOfNew(c.interp, name + "::x"));
    return verdict;
}

} // namespace core::scriptbounds::procs
