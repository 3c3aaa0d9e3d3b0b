/*
 * Decides which commands such scripts may run, by what a command is and not by what it is called.
 * Capture looks up the names of the tables in a fresh interpreter and files the implementation
 * behind each, so that a renamed command keeps its entry and a new one under an old name does not
 * inherit it. It also learns how procedures and coroutines are recognised, and which procedures
 * were there from the start. Find then gives a command's entry, a shared entry for its kind, or
 * null when it is absent. Capture has to run before scripts define procedures, as those it finds
 * count as Tcl's own.
 */
#include "core/scriptguard/allowlist.h"

#include <string>
#include <vector>

namespace core::scriptbounds {
namespace {

using F = Family;

// Tcl's commands that such scripts may run. Every other command of Tcl's, including any it adds later, is absent
// for them: trace, interp, after with a script, update, vwait, the rest of namespace, oo, package, chan and every
// channel command but tcl_puts, zlib, encoding, info hostname, nameofexecutable, library, loaded, sharedlibextension
// and script.
const ListedCommand Listed[] = {
    // procedures and coroutines (any a script made are listed by kind, see AllowList::Find)
    {"proc", F::Code, procs::Proc},
    {"rename", F::Code, procs::Rename}, // the engine's guard of Tcl's rename
    {"apply", F::Procedures, nullptr},
    {"coroutine", F::Code, procs::Coroutine},
    // Within a coroutine a script made (none in this machine's own level), or one it resumes; Tcl refuses to yield
    // across an evaluation started from C, and the gate out of a call this machine's code made.
    {"yield", F::Procedures, nullptr},
    // control
    {"if", F::Control, numbers::If},
    {"while", F::Control, numbers::While},
    {"for", F::Control, numbers::For},
    {"foreach", F::Control, nullptr, writes::Foreach},
    {"lmap", F::Control, nullptr, writes::Foreach},
    {"switch", F::Matching, matching::Switch, writes::Switch},
    {"break", F::Control, nullptr},
    {"continue", F::Control, nullptr},
    {"return", F::Control, nullptr},
    {"error", F::Control, nullptr},
    {"catch", F::Control, nullptr, writes::Catch},
    {"try", F::Control, nullptr, writes::Try},
    {"throw", F::Control, nullptr},
    {"eval", F::Control, text::Eval},
    {"uplevel", F::Control, text::Uplevel},
    {"time", F::Control, nullptr},
    {"tailcall", F::Code, nullptr},
    {"expr", F::Numbers, numbers::Expr},
    // variables
    {"set", F::Variables, nullptr, writes::Set},
    {"unset", F::Variables, variables::Unset, writes::Unset},
    {"incr", F::Variables, variables::Incr, writes::First},
    {"append", F::Variables, variables::Grow, writes::First},
    {"lappend", F::Variables, variables::Grow, writes::First},
    {"lset", F::Variables, variables::Grow, writes::First},
    {"global", F::Variables, nullptr, writes::Global},
    {"upvar", F::Variables, variables::Link, writes::Upvar},
    {"variable", F::Variables, nullptr, writes::Variable},
    {"array", F::Variables, nullptr},
    {"::tcl::array::anymore", F::Variables, nullptr},
    {"::tcl::array::donesearch", F::Variables, nullptr},
    {"::tcl::array::exists", F::Variables, nullptr},
    {"::tcl::array::get", F::Matching, matching::ArrayNames},
    {"::tcl::array::names", F::Matching, matching::ArrayNames},
    {"::tcl::array::nextelement", F::Variables, nullptr},
    {"::tcl::array::set", F::Variables, tables::ArraySet, writes::ArraySet},
    {"::tcl::array::size", F::Variables, nullptr},
    {"::tcl::array::startsearch", F::Variables, nullptr},
    {"::tcl::array::statistics", F::Variables, nullptr},
    {"::tcl::array::unset", F::Matching, variables::ArrayUnset, writes::First},
    {"dict", F::Variables, nullptr},
    {"::tcl::dict::append", F::Variables, tables::DictGrow, writes::First},
    {"::tcl::dict::create", F::Variables, tables::DictCreate},
    {"::tcl::dict::exists", F::Variables, tables::DictValue},
    {"::tcl::dict::filter", F::Matching, matching::DictFilter},
    {"::tcl::dict::for", F::Variables, tables::DictLoop, writes::DictLoop},
    {"::tcl::dict::get", F::Variables, tables::DictValue},
    {"::tcl::dict::incr", F::Variables, tables::DictVariable, writes::First},
    {"::tcl::dict::info", F::Variables, tables::DictValue},
    {"::tcl::dict::keys", F::Matching, matching::DictKeys},
    {"::tcl::dict::lappend", F::Variables, tables::DictGrow, writes::First},
    {"::tcl::dict::map", F::Variables, tables::DictLoop, writes::DictLoop},
    {"::tcl::dict::merge", F::Variables, tables::DictMerge},
    {"::tcl::dict::remove", F::Variables, tables::DictValue},
    {"::tcl::dict::replace", F::Variables, tables::DictReplace},
    {"::tcl::dict::set", F::Variables, tables::DictGrow, writes::First},
    {"::tcl::dict::size", F::Variables, tables::DictValue},
    {"::tcl::dict::unset", F::Variables, tables::DictVariable, writes::First},
    {"::tcl::dict::update", F::Variables, tables::DictVariable, writes::DictUpdate},
    {"::tcl::dict::values", F::Matching, matching::DictKeys},
    {"::tcl::dict::with", F::Variables, tables::DictVariable, writes::DictWith},
    // lists
    {"list", F::Lists, nullptr},
    {"llength", F::Lists, nullptr},
    {"lindex", F::Lists, nullptr},
    {"lrange", F::Lists, nullptr},
    {"linsert", F::Lists, nullptr},
    {"lreplace", F::Lists, nullptr},
    {"lreverse", F::Lists, nullptr},
    {"lassign", F::Lists, nullptr, writes::Lassign},
    {"lsearch", F::Matching, matching::LSearch},
    // lsort -command recurses through Tcl's own nesting limit, which such scripts cannot raise (no interp).
    {"lsort", F::Lists, nullptr},
    {"lrepeat", F::Lists, lists::Repeat},
    {"concat", F::Lists, nullptr},
    {"join", F::Lists, lists::Join},
    {"split", F::Lists, lists::Split},
    // text
    {"string", F::Text, nullptr},
    {"::tcl::string::bytelength", F::Text, nullptr},
    {"::tcl::string::cat", F::Text, nullptr},
    {"::tcl::string::compare", F::Text, nullptr},
    {"::tcl::string::equal", F::Text, nullptr},
    {"::tcl::string::first", F::Text, text::Search},
    {"::tcl::string::index", F::Text, nullptr},
    {"::tcl::string::is", F::Text, nullptr},
    {"::tcl::string::last", F::Text, text::Search},
    {"::tcl::string::length", F::Text, nullptr},
    {"::tcl::string::map", F::Text, text::Map},
    {"::tcl::string::match", F::Matching, matching::StringMatch},
    {"::tcl::string::range", F::Text, nullptr},
    {"::tcl::string::repeat", F::Text, text::Repeat},
    {"::tcl::string::replace", F::Text, nullptr},
    {"::tcl::string::reverse", F::Text, nullptr},
    {"::tcl::string::tolower", F::Text, nullptr},
    {"::tcl::string::totitle", F::Text, nullptr},
    {"::tcl::string::toupper", F::Text, nullptr},
    {"::tcl::string::trim", F::Text, text::Trim},
    {"::tcl::string::trimleft", F::Text, text::Trim},
    {"::tcl::string::trimright", F::Text, text::Trim},
    {"::tcl::string::wordend", F::Text, nullptr},
    {"::tcl::string::wordstart", F::Text, nullptr},
    {"format", F::Text, text::Format},
    {"scan", F::Text, text::Scan, writes::ScanVariables},
    {"subst", F::Text, text::Subst},
    {"regexp", F::Matching, matching::Regexp, writes::Regexp},
    {"regsub", F::Matching, matching::Regsub, writes::Regsub},
    // binary
    {"binary", F::Binary, nullptr},
    {"::tcl::binary::format", F::Binary, binary::Format},
    {"::tcl::binary::scan", F::Binary, binary::Scan, writes::ScanVariables},
    {"::tcl::binary::encode", F::Binary, nullptr},
    {"::tcl::binary::encode::base64", F::Binary, nullptr},
    {"::tcl::binary::encode::hex", F::Binary, nullptr},
    {"::tcl::binary::encode::uuencode", F::Binary, nullptr},
    {"::tcl::binary::decode", F::Binary, nullptr},
    {"::tcl::binary::decode::base64", F::Binary, nullptr},
    {"::tcl::binary::decode::hex", F::Binary, nullptr},
    {"::tcl::binary::decode::uuencode", F::Binary, nullptr},
    // what a script may ask of the interpreter
    {"info", F::Introspection, nullptr},
    {"::tcl::info::args", F::Introspection, nullptr},
    {"::tcl::info::body", F::Introspection, nullptr},
    {"::tcl::info::cmdcount", F::Introspection, nullptr},
    {"::tcl::info::commands", F::Matching, matching::ListedQualifiedNames},
    {"::tcl::info::complete", F::Introspection, nullptr},
    {"::tcl::info::coroutine", F::Introspection, nullptr},
    {"::tcl::info::default", F::Introspection, nullptr, writes::InfoDefault},
    {"::tcl::info::errorstack", F::Introspection, nullptr},
    {"::tcl::info::exists", F::Introspection, nullptr},
    {"::tcl::info::frame", F::Introspection, nullptr},
    {"::tcl::info::functions", F::Matching, matching::ListedNames},
    {"::tcl::info::globals", F::Matching, matching::ListedNames},
    {"::tcl::info::level", F::Introspection, nullptr},
    {"::tcl::info::locals", F::Matching, matching::ListedNames},
    {"::tcl::info::patchlevel", F::Introspection, nullptr},
    {"::tcl::info::procs", F::Matching, matching::ListedQualifiedNames},
    {"::tcl::info::tclversion", F::Introspection, nullptr},
    {"::tcl::info::vars", F::Matching, matching::ListedQualifiedNames},
    {"namespace", F::Introspection, nullptr},
    {"::tcl::namespace::children", F::Matching, matching::NamespaceChildren},
    {"::tcl::namespace::code", F::Introspection, nullptr},
    {"::tcl::namespace::current", F::Introspection, nullptr},
    {"::tcl::namespace::eval", F::Introspection, procs::NamespaceEval, writes::NamespaceEval},
    {"::tcl::namespace::exists", F::Introspection, nullptr},
    {"::tcl::namespace::inscope", F::Introspection, nullptr},
    {"::tcl::namespace::origin", F::Introspection, nullptr},
    {"::tcl::namespace::parent", F::Introspection, nullptr},
    {"::tcl::namespace::qualifiers", F::Introspection, nullptr},
    {"::tcl::namespace::tail", F::Introspection, nullptr},
    {"::tcl::namespace::upvar", F::Introspection, variables::Link, writes::NamespaceUpvar},
    {"::tcl::namespace::which", F::Introspection, nullptr},
    // the clock, as numbers
    {"clock", F::Clock, nullptr},
    {"::tcl::clock::clicks", F::Clock, nullptr},
    {"::tcl::clock::microseconds", F::Clock, nullptr},
    {"::tcl::clock::milliseconds", F::Clock, nullptr},
    {"::tcl::clock::seconds", F::Clock, nullptr},
    // and as dates: the engine's clock library does the work on the caller's time
    {"::tcl::clock::format", F::Clock, nullptr},
    {"::tcl::clock::scan", F::Clock, nullptr},
    {"::tcl::clock::add", F::Clock, nullptr},
    // a wait of a given time, within the limit
    {"after", F::Waiting, waiting::After},
    // the process's own output, for modders
    {"tcl_puts", F::Output, text::Puts},
};

// Forms of Tcl's arithmetic commands; the others cost what their words show.
const ListedCommand MathOps[] = {
    {"::tcl::mathop::**", F::Numbers, numbers::Power},
    {"::tcl::mathop::<<", F::Numbers, numbers::Shift},
    {"::tcl::mathop::*", F::Numbers, numbers::Product},
};
// Shared by the operators without an entry of their own in MathOps, such as ::tcl::mathop::+. The
// maps hold pointers to these entries, which live as long as the program.
const ListedCommand MathOp{"::tcl::mathop", F::Numbers, nullptr};
// Covers the functions present when Capture runs. A procedure that a script adds to
// ::tcl::mathfunc later is not filed here; Find judges it as a script's procedure.
const ListedCommand MathFunction{"::tcl::mathfunc", F::Numbers, nullptr};
// AddEngineCommand files commands under this entry. Its name is a description, not something to
// look up in the interpreter.
const ListedCommand EngineCommand{"the engine's command", F::Engine, nullptr};
// Find gives this out by kind, for a procedure that is neither listed nor among those found by
// Capture. It is not filed in listed_, since each procedure brings client data of its own that
// cannot be known beforehand.
const ListedCommand ScriptProcedure{"a procedure", F::Procedures, nullptr};
// Likewise given out by kind: a script makes its coroutines under names and with data that no
// table could hold.
const ListedCommand ScriptCoroutine{"a coroutine", F::Procedures, nullptr};

// The result of a script the engine runs on the fresh interpreter, as a list of names.
std::vector<std::string> Names(Tcl_Interp* interp, const char* script) {
    // An error in the script, or a result that is no list, gives an empty vector, so a caller's
    // loop over the names simply does nothing.
    std::vector<std::string> names;
    if (Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL) == TCL_OK) {
        int count = 0;
        Tcl_Obj** elements = nullptr;
        if (Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(interp), &count, &elements) == TCL_OK)
            for (int i = 0; i < count; ++i)
                names.emplace_back(Tcl_GetString(elements[i]));
    }
    // The elements belong to the result object, so they are copied into strings before the result
    // is let go. The reset also removes an error message the script may have left.
    Tcl_ResetResult(interp);
    return names;
}

// False when no command has this name; `info` is then not to be read, so callers test the answer
// first.
bool InfoOf(Tcl_Interp* interp, const std::string& name, Tcl_CmdInfo& info) {
    return Tcl_GetCommandInfo(interp, name.c_str(), &info) != 0;
}

} // namespace

// Files one command by its implementation, or by its token when it has no object procedure. A name
// that this interpreter does not have is passed over without an error, so the tables may name
// commands that a given Tcl lacks.
void AllowList::Add(Tcl_Interp* interp, const char* name, const ListedCommand* listing) {
    Tcl_CmdInfo info;
    if (!InfoOf(interp, name, info))
        return;
    if (info.objProc != nullptr) {
        // The procedure alone would not do, since commands may share one and differ only in their
        // client data, as Tcl's procedures do. emplace leaves an existing entry in place, so the
        // first listing filed for a pair wins and callers go from the special to the general.
        listed_.emplace(Key{info.objProc, info.objClientData}, listing);
        return;
    }
    Tcl_Command command = Tcl_FindCommand(interp, name, nullptr, TCL_GLOBAL_ONLY);
    // A token filed before keeps its first listing, and it gets no second delete trace.
    if (command == nullptr || listedCommands_.contains(command))
        return;
    // The record belongs to the trace: KnownCommandDeleted frees it, or the failure branch below
    // when no trace could be set. It points back at this list, so the list has to stay at its
    // address for as long as the trace stands.
    auto* known = new KnownCommand{this, command};
    if (Tcl_TraceCommand(interp, name, TCL_TRACE_DELETE, KnownCommandDeleted, known) != TCL_OK) {
        delete known;
        return;
    }
    // Filed only once the trace is in place. Without it the token would stay listed after the
    // command was gone.
    listedCommands_.emplace(command, listing);
}

// Its memory may come back for another command, which must not pass for it. The interpreter's deletion deletes
// every command, before the list is made anew.
void AllowList::KnownCommandDeleted(ClientData data, Tcl_Interp*, const char*, const char*, int) {
    auto* known = static_cast<KnownCommand*>(data);
    // A token is only an address, so its entry has to leave together with the command. The record
    // served this one deletion and goes too.
    known->list->listedCommands_.erase(known->command);
    delete known;
}

// A null token, or a command without an object procedure, is passed over. If the same procedure
// and client data are filed already, the earlier entry stays.
void AllowList::AddEngineCommand(Tcl_Command command) {
    Tcl_CmdInfo info;
    if (command != nullptr && Tcl_GetCommandInfoFromToken(command, &info) != 0 && info.objProc != nullptr)
        listed_.emplace(Key{info.objProc, info.objClientData}, &EngineCommand);
}

// Lists the command as one of the engine's and keeps its whole info in dispatcher_ besides. With a
// null token, or one Tcl gives no info for, dispatcher_ is cleared, so nothing of an earlier
// command remains in it.
void AllowList::SetObjectWordDispatcher(Tcl_Command command) {
    AddEngineCommand(command);
    if (command == nullptr || Tcl_GetCommandInfoFromToken(command, &dispatcher_) == 0)
        dispatcher_ = {};
}

// The steps build on each other: special entries come before general ones, and the probes before
// the scan that asks for the kind of each procedure. That scan keeps a list of namespaces still to
// visit, takes one off the front and adds its children at the end. With ::a holding only ::a::b,
// the list goes from {::a} to {::a::b} to empty. It runs inside apply, so its variables leave no
// globals behind.
void AllowList::Capture(Tcl_Interp* interp) {
    for (const ListedCommand& listing : Listed)
        Add(interp, listing.name, &listing);
    for (const ListedCommand& listing : MathOps)
        Add(interp, listing.name, &listing);
    // The pattern is qualified, so the names come back qualified and can be looked up as they are.
    // This finds ** again, which keeps the numbers::Power entry filed just before, while + gets
    // the general one.
    for (const std::string& name : Names(interp, "info commands ::tcl::mathop::*"))
        Add(interp, name.c_str(), &MathOp); // emplace keeps the forms above
    for (const std::string& name : Names(interp, "info commands ::tcl::mathfunc::*"))
        Add(interp, name.c_str(), &MathFunction);

    // The kinds of procedures and coroutines, from one of each made here and taken away again.
    Tcl_CmdInfo info;
    // Tcl runs its procedures through one common object procedure and tells them apart by client
    // data, so the address taken from this empty one stands for the kind. If the probe cannot be
    // made, procProc_ keeps the value it had.
    if (Tcl_EvalEx(interp, "::proc ::varno_probe {} {}", -1, TCL_EVAL_GLOBAL) == TCL_OK &&
        InfoOf(interp, "::varno_probe", info))
        procProc_ = info.objProc;
    // The name has to be free again for the coroutine probe. The procedure must also be gone
    // before the scan below, which would otherwise count it among Tcl's own.
    Tcl_DeleteCommand(interp, "::varno_probe");
    // A coroutine's command vanishes as soon as its body ends, so the body yields once and the
    // command can be looked at while it is suspended. What is kept for this kind is the delete
    // procedure, not the object procedure.
    if (Tcl_EvalEx(interp, "::coroutine ::varno_probe ::apply {{} {::yield}}", -1, TCL_EVAL_GLOBAL) == TCL_OK &&
        InfoOf(interp, "::varno_probe", info))
        coroutineDelete_ = info.deleteProc;
    // Deleting the command also ends the suspended coroutine, so nothing of the probe stays
    // behind.
    Tcl_DeleteCommand(interp, "::varno_probe");
    Tcl_ResetResult(interp);

    // Tcl's own procedures, in every namespace: absent unless listed.
    for (const std::string& name : Names(interp, "::apply {{} {\n"
                                                 "    set found [::info procs ::*]\n"
                                                 "    set pending [::namespace children ::]\n"
                                                 "    while {[::llength $pending]} {\n"
                                                 "        set pending [::lassign $pending ns]\n"
                                                 "        ::lappend found {*}[::info procs ${ns}::*]\n"
                                                 "        ::lappend pending {*}[::namespace children $ns]\n"
                                                 "    }\n"
                                                 "    return $found\n"
                                                 "}}"))
        if (InfoOf(interp, name, info) && IsProcedure(info) && !listed_.contains(Key{info.objProc, info.objClientData}))
            tclProcedures_.insert(info.objClientData);
}

// An exact entry is tried before the kinds, so a listed command that is itself a procedure keeps
// its own family and rules. A command without an object procedure that is not filed by token goes
// on to the same tests of kind as the others.
const ListedCommand* AllowList::Find(Tcl_Command command, const Tcl_CmdInfo& info) const {
    if (info.objProc == nullptr) {
        if (auto it = listedCommands_.find(command); it != listedCommands_.end())
            return it->second;
    } else if (auto it = listed_.find(Key{info.objProc, info.objClientData}); it != listed_.end()) {
        // After a script renames `list`, the pair is the same and the entry is still found. A
        // procedure it then defines as `list` has another pair and is judged as a script's
        // procedure.
        return it->second;
    }
    // A procedure that Capture found and no table lists is refused here with null, although it is
    // of the same kind as a script's own.
    if (IsProcedure(info))
        return tclProcedures_.contains(info.objClientData) ? nullptr : &ScriptProcedure;
    if (IsCoroutine(info))
        return &ScriptCoroutine;
    // Neither listed nor of a kind that scripts make: the command is absent for them.
    return nullptr;
}

// Works from the info alone, without a token. Capture leaves listed procedures out of
// tclProcedures_, so listed_ has to be asked as well; otherwise a listed library procedure would
// pass for one that a script made.
bool AllowList::IsScriptProcedure(const Tcl_CmdInfo& info) const {
    return (IsProcedure(info) && !tclProcedures_.contains(info.objClientData) &&
            !listed_.contains(Key{info.objProc, info.objClientData})) ||
           IsCoroutine(info);
}

} // namespace core::scriptbounds
