#include "core/memmgr.h"

#include "core/classdescriptor.h"
#include "core/objmanager.h"

namespace core {

CClassDescriptor* CMemMgr::Descriptor = nullptr;

namespace {

// The allocator keeps no statistics that scripts rely on; its pool figures are for engine code.
bool CmdStats(CBase*, CCommandPrototype* p) {
    p->SetResultString(0, "n/a");
    return true;
}

const CommandDef MemMgrCommands[] = {
    {"stats", "s:v", "STAT", CmdStats, "stats", Mark::Open},
};

} // namespace

bool CMemMgr::ClassInit(CClassDescriptor* descriptor, CObjManager* kernel) {
    Descriptor = descriptor;
    descriptor->SetParent(kernel->GetClass("cbase"));
    RegisterCommandTable(descriptor, MemMgrCommands);
    return true;
}

CBase* CMemMgr::ClassFactory(CClassDescriptor*) {
    return new CMemMgr;
}

} // namespace core
