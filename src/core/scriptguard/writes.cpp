// The variables a command may write, read from its words as Tcl reads them: what another machine's code leaves in this
// machine's own level is kept to be put back (KeptGlobals), and a command that would write a variable this machine's
// code made outside the level is refused before it runs (OwnVariables). A command that links a name to another variable
// (global, upvar, variable, namespace upvar) names that variable too: what is written through the link later is kept
// as it was before; the link itself only reads.
#include <tcl.h>

#include "core/scriptguard/call.h"
#include "core/scriptguard/keptglobals.h"

namespace core::scriptbounds {

void VariableWrites::TouchName(std::string_view name, bool link) {
    if (kept != nullptr)
        kept->Touch(interp, name);
    if (!link && others != nullptr && others->IsThisMachinesVariable(interp, name))
        refused = true;
}

void VariableWrites::TouchIn(std::string_view space, std::string_view name) {
    if (kept != nullptr)
        kept->TouchIn(interp, space, name);
}

namespace writes {
namespace {

void TouchFrom(VariableWrites& w, int first, int step = 1) {
    for (int i = first; i < w.objc; i += step)
        w.Touch(i);
}

// Each element of a list word (a loop's or a handler's variables).
void TouchList(VariableWrites& w, int i) {
    int count = 0;
    Tcl_Obj** names = nullptr;
    if (i >= w.objc || Tcl_ListObjGetElements(nullptr, w.objv[i], &count, &names) != TCL_OK)
        return;
    for (int k = 0; k < count; ++k)
        w.TouchName(TextOf(names[k]));
}

// The first word after regexp's or regsub's options.
int AfterMatchOptions(VariableWrites& w, bool& noVariables) {
    int i = 1;
    while (i < w.objc && w.Arg(i).starts_with('-')) {
        const std::string_view option = w.Arg(i);
        if (option == "--")
            return i + 1;
        noVariables = noVariables || option == "-inline" || option == "-about";
        i += option == "-start" ? 2 : 1;
    }
    return i;
}

} // namespace

// set VAR VALUE
void Set(VariableWrites& w) {
    if (w.objc == 3)
        w.Touch(1);
}

// unset ?-nocomplain? ?--? VAR ...
void Unset(VariableWrites& w) {
    int i = 1;
    if (i < w.objc && w.Arg(i) == "-nocomplain")
        ++i;
    if (i < w.objc && w.Arg(i) == "--")
        ++i;
    TouchFrom(w, i);
}

// incr, append, lappend, lset, array unset, dict append|incr|lappend|set|unset: VAR first.
void First(VariableWrites& w) {
    w.Touch(1);
}

// array set VAR LIST: the array, and each element the list names.
void ArraySet(VariableWrites& w) {
    w.Touch(1);
    int count = 0;
    Tcl_Obj** elements = nullptr;
    if (w.objc != 3 || Tcl_ListObjGetElements(nullptr, w.objv[2], &count, &elements) != TCL_OK)
        return;
    const std::string_view name = w.Arg(1);
    for (int k = 0; k + 1 < count; k += 2) {
        std::string element(name);
        element += '(';
        element.append(TextOf(elements[k]));
        element += ')';
        w.TouchName(element);
    }
}

// global VAR ...: each a global whatever namespace the command runs in. A link reads; what is written through it
// later names the local.
void Global(VariableWrites& w) {
    for (int i = 1; i < w.objc; ++i) {
        const std::string_view name = w.Arg(i);
        w.TouchName(name.starts_with("::") ? std::string(name) : "::" + std::string(name), true);
    }
}

// upvar ?LEVEL? OTHER NAME ?OTHER NAME ...?: the other variables.
void Upvar(VariableWrites& w) {
    for (int i = w.objc % 2 == 0 ? 2 : 1; i < w.objc; i += 2)
        w.TouchName(w.Arg(i), true);
}

// variable NAME ?VALUE? ?NAME VALUE ...?: a name with a value is written, the last one without only linked.
void Variable(VariableWrites& w) {
    for (int i = 1; i < w.objc; i += 2)
        w.TouchName(w.Arg(i), i + 1 >= w.objc);
}

// namespace upvar NAMESPACE OTHER NAME ?OTHER NAME ...?
void NamespaceUpvar(VariableWrites& w) {
    if (w.objc < 2)
        return;
    for (int i = 2; i < w.objc; i += 2)
        w.TouchIn(w.Arg(1), w.Arg(i));
}

// namespace eval NAMESPACE ARG ...: makes the namespace when it is not there.
void NamespaceEval(VariableWrites& w) {
    if (w.objc >= 2 && w.kept != nullptr)
        w.kept->TouchNamespace(w.interp, w.Arg(1));
}

// info default PROCEDURE ARGUMENT VAR: the default goes into the variable.
void InfoDefault(VariableWrites& w) {
    w.Touch(3);
}

// foreach|lmap VARLIST LIST ?VARLIST LIST ...? BODY
void Foreach(VariableWrites& w) {
    for (int i = 1; i + 1 < w.objc; i += 2)
        TouchList(w, i);
}

// dict for|map {KEY VALUE} DICT BODY
void DictLoop(VariableWrites& w) {
    TouchList(w, 1);
}

// dict update VAR KEY NAME ?KEY NAME ...? BODY
void DictUpdate(VariableWrites& w) {
    w.Touch(1);
    for (int i = 3; i + 1 < w.objc; i += 2)
        w.Touch(i);
}

// dict with VAR ?KEY ...? BODY: a variable for each key of the dictionary at the path.
void DictWith(VariableWrites& w) {
    w.Touch(1);
    if (w.objc < 3 || w.lookups.ReadRunsScripts(w.interp, w.Arg(1)))
        return;
    Tcl_Obj* dict = Tcl_ObjGetVar2(w.interp, w.objv[1], nullptr, 0);
    for (int i = 2; dict != nullptr && i + 1 < w.objc; ++i)
        if (Tcl_DictObjGet(nullptr, dict, w.objv[i], &dict) != TCL_OK)
            dict = nullptr;
    Tcl_DictSearch search;
    Tcl_Obj *key = nullptr, *value = nullptr;
    int done = 1;
    if (dict == nullptr || Tcl_DictObjFirst(nullptr, dict, &search, &key, &value, &done) != TCL_OK)
        return;
    for (; !done; Tcl_DictObjNext(&search, &key, &value, &done))
        w.TouchName(TextOf(key));
    Tcl_DictObjDone(&search);
}

// catch SCRIPT ?RESULTVAR? ?OPTIONSVAR?
void Catch(VariableWrites& w) {
    TouchFrom(w, 2);
}

// try BODY ?on CODE VARLIST SCRIPT? ?trap PATTERN VARLIST SCRIPT? ... ?finally SCRIPT?
void Try(VariableWrites& w) {
    for (int i = 2; i < w.objc;) {
        const std::string_view word = w.Arg(i);
        if (word == "on" || word == "trap") {
            TouchList(w, i + 2);
            i += 4;
        } else if (word == "finally") {
            i += 2;
        } else {
            break;
        }
    }
}

// switch ?-matchvar VAR? ?-indexvar VAR? ... STRING PATTERNS
void Switch(VariableWrites& w) {
    for (int i = 1; i + 1 < w.objc && w.Arg(i).starts_with('-');) {
        const std::string_view option = w.Arg(i);
        if (option == "--")
            break;
        if (option == "-matchvar" || option == "-indexvar") {
            w.Touch(i + 1);
            i += 2;
        } else {
            ++i;
        }
    }
}

// lassign LIST ?VAR ...?
void Lassign(VariableWrites& w) {
    TouchFrom(w, 2);
}

// scan STRING FORMAT ?VAR ...?; binary scan DATA FORMAT ?VAR ...?
void ScanVariables(VariableWrites& w) {
    TouchFrom(w, 3);
}

// regexp ?OPTIONS? EXP STRING ?MATCHVAR? ?SUBMATCHVAR ...?
void Regexp(VariableWrites& w) {
    bool noVariables = false;
    const int i = AfterMatchOptions(w, noVariables);
    if (!noVariables)
        TouchFrom(w, i + 2);
}

// regsub ?OPTIONS? EXP STRING SUBSPEC ?VAR?
void Regsub(VariableWrites& w) {
    bool noVariables = false;
    const int i = AfterMatchOptions(w, noVariables);
    w.Touch(i + 3);
}

} // namespace writes
} // namespace core::scriptbounds
