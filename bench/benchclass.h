// The object class the script benchmarks call: "cbench" with one command, `work REAL` (float in, integer out), made
// once at /gfx/scene/bench. Its work is the same as a plain Tcl command's would be, so the benchmarks compare only
// the way the call goes. The command is open to a host's code (the bare kernel has no level to tell its objects by),
// so that a host's call of it takes the whole way through the gate.
#pragma once

#include <cmath>

#include "core/base.h"
#include "core/classdescriptor.h"
#include "core/kernel.h"

namespace benchsupport {

inline int Work(float f) {
    return static_cast<int>(std::lround(f * 3.0f));
}

inline bool WorkCommand(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultInt(0, Work(p->ArgFloat(0)));
    return true;
}

inline const core::CommandDef BenchCommands[] = {{"work", "i:f", "WORK", WorkCommand, "work REAL", core::Mark::Open}};

inline bool BenchInit(core::CClassDescriptor* d, core::CObjManager* kernel) {
    d->SetParent(kernel->GetClass("cbase"));
    core::RegisterCommandTable(d, BenchCommands);
    return true;
}

inline core::CBase* BenchFactory(core::CClassDescriptor*) {
    return new core::CBase;
}

// Registers the class and makes its one object, /gfx/scene/bench.
inline void MakeBenchObject(core::Kernel& kernel) {
    kernel.Objects().RegisterClass("cbench", BenchInit, core::DoNothing, BenchFactory);
    kernel.Eval("create cbench /gfx/scene/bench");
}

} // namespace benchsupport
