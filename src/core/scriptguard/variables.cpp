// Variables grown in place and read as numbers.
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

} // namespace core::scriptbounds::variables
