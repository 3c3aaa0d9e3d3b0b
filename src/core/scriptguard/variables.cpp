// Variables grown in place and read as numbers, and variables that carry this machine's traces.
#include <string>

#include "core/scriptguard/call.h"

namespace core::scriptbounds::variables {

// append VAR ?VALUE ...?; lappend VAR ?VALUE ...?; lset VAR ?INDEX ...? VALUE; dict set|append|lappend VAR KEY ...
// What the variable holds afterwards is the command's result: the guard looks at it once the command ran, and puts
// the variable back when it grew past the bound. Reckoning the new size before would read the variable, and a read
// trace could change it between that reading and the command's own.
ScriptVerdict Grow(BoundedCall& c) {
    if (c.objc >= 2)
        c.followUp = FollowUp::GrowsVariable;
    return {};
}

// incr VAR ?AMOUNT?: the variable is read as a number, in time that grows with the square of its digits.
ScriptVerdict Incr(BoundedCall& c) {
    if (c.objc < 2 || c.lookups.ReadRunsScripts(c.interp, c.Arg(1)))
        return {}; // what a read trace leaves there was held to the bounds when it was set
    Tcl_Obj* value = Tcl_ObjGetVar2(c.interp, c.objv[1], nullptr, 0);
    return value != nullptr ? c.meter.Value(value) : ScriptVerdict{};
}

// upvar ?LEVEL? OTHER NAME ...; namespace upvar NAMESPACE OTHER NAME ...: a link made outside a procedure's frame
// stays in a namespace once the run ended, and this machine's scripts would later write through it to whatever such
// code chose (a setting, a variable the level keeps). In this machine's own level it links only inside a procedure or
// lambda.
ScriptVerdict Link(BoundedCall& c) {
    if (c.level == Origin::ThisMachine && !c.lookups.InProcedureFrame(c.interp))
        return {ScriptExcess::Absent, 0};
    return {};
}

namespace {

// Whether unsetting the variable (as the command names it) takes away a trace, which only this machine's code makes:
// one on the variable itself, or, for a whole array, one on an element (of those the pattern matches, when one is
// given: then the array and its own traces stay).
bool TakesTraces(BoundedCall& c, Tcl_Obj* name, const char* pattern) {
    if (pattern == nullptr && c.lookups.HasTraces(c.interp, TextOf(name)))
        return true;
    Tcl_Obj* words[2] = {Tcl_NewStringObj("::tcl::array::names", -1), name};
    Tcl_IncrRefCount(words[0]);
    Tcl_Obj* elements = Lookups::Call(c.lookups.ArrayNames(), c.interp, 2, words);
    Tcl_DecrRefCount(words[0]);
    if (elements == nullptr)
        return false;
    int count = 0;
    Tcl_Obj** names = nullptr;
    bool traced = false;
    if (Tcl_ListObjGetElements(nullptr, elements, &count, &names) == TCL_OK)
        for (int i = 0; i < count && !traced; ++i) {
            const char* element = Tcl_GetString(names[i]);
            if (pattern != nullptr && Tcl_StringMatch(element, pattern) == 0)
                continue;
            std::string text(TextOf(name));
            text.append("(").append(element).append(")");
            traced = c.lookups.HasTraces(c.interp, text);
        }
    Tcl_DecrRefCount(elements);
    return traced;
}

} // namespace

// unset ?-nocomplain? ?--? ?NAME ...?
ScriptVerdict Unset(BoundedCall& c) {
    int i = 1;
    if (c.Is(i, "-nocomplain"))
        ++i;
    if (c.Is(i, "--"))
        ++i;
    for (; i < c.objc; ++i)
        if (TakesTraces(c, c.objv[i], nullptr))
            return {ScriptExcess::ThisMachinesCode, 0};
    return {};
}

// array unset ARRAY ?PATTERN?: the match's work first, as array names.
ScriptVerdict ArrayUnset(BoundedCall& c) {
    if (ScriptVerdict verdict = matching::ArrayNames(c); !verdict.Ok() || c.objc < 2)
        return verdict;
    const std::string pattern = c.objc >= 3 ? std::string(c.Arg(2)) : std::string();
    if (TakesTraces(c, c.objv[1], c.objc >= 3 ? pattern.c_str() : nullptr))
        return {ScriptExcess::ThisMachinesCode, 0};
    return {};
}

} // namespace core::scriptbounds::variables
