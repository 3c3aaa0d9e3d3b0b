// The script commands of the object pools' manager "/sys/heapmgr", in their registration order.
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "core/log.h"
#include "world/heapmgr.h"

namespace world {
namespace {

CHeapMgr* Pools(core::CBase* o) {
    return static_cast<CHeapMgr*>(o);
}

// template, pool, count, lifetime and (with the pre-exit) pre-exit in milliseconds.
template <bool WithPreexit> bool CmdAddHeapEntry(core::CBase* o, core::CCommandPrototype* p) {
    const float preexit = WithPreexit ? p->ArgFloat(4) * 0.001f : 0.0f;
    if (Pools(o)->AddEntry(p->ArgString(0), p->ArgString(1), p->ArgInt(2), p->ArgFloat(3) * 0.001f, preexit))
        return true;
    // The script sees the generic failure; why it failed goes to the log.
    core::LogPrintf(core::LogLevel::Warning, "%s.%s: pool '%s' could not be built from '%s'", o->GetName().c_str(),
                    p->name.c_str(), p->ArgString(1).c_str(), p->ArgString(0).c_str());
    return false;
}

bool CmdDelHeapEntry(core::CBase* o, core::CCommandPrototype* p) {
    Pools(o)->DeleteEntry(p->ArgString(0));
    return true;
}

const CHeapEntry* Entry(core::CBase* o, core::CCommandPrototype* p) {
    return Pools(o)->GetEntry(Pools(o)->GetEntryHandle(p->ArgString(0)));
}

bool CmdMaxEntryCount(core::CBase* o, core::CCommandPrototype* p) {
    const CHeapEntry* entry = Entry(o, p);
    p->SetResultInt(0, entry != nullptr ? entry->count : 0);
    return true;
}

bool CmdActualEntryCount(core::CBase* o, core::CCommandPrototype* p) {
    const CHeapEntry* entry = Entry(o, p);
    p->SetResultInt(0, entry != nullptr ? entry->count - entry->inUse : 0);
    return true;
}

bool CmdSetHeapEntryTimes(core::CBase* o, core::CCommandPrototype* p) {
    Pools(o)->SetEntryTimes(p->ArgFloat(0) * 0.001f, p->ArgFloat(1) * 0.001f);
    return true;
}

const core::CommandDef HeapManagerCommands[] = {
    {"addheapentry", "v:ssif", "AHPE", CmdAddHeapEntry<false>, ""},
    {"addheapentry2", "v:ssiff", "AHP2", CmdAddHeapEntry<true>, ""},
    {"delheapentry", "v:s", "DLDO", CmdDelHeapEntry, ""},
    {"maxentrycount", "i:s", "GTEC", CmdMaxEntryCount, ""},
    {"actualentrycount", "i:s", "ATEC", CmdActualEntryCount, ""},
    {"setheapentrytimes", "v:ff", "SHET", CmdSetHeapEntryTimes, ""},
    {"getinfo", "v:v", "GINF", core::CommandNoOp, ""},
};

} // namespace

void CHeapMgr::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, HeapManagerCommands);
}

} // namespace world
