// The script commands of the object pools' manager "/sys/heapmgr", in their registration order.
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/log.h"
#include "world/heapmgr.h"

namespace world {
namespace heapmgr_cmds {

// template, pool, count, lifetime and (with the pre-exit) pre-exit in milliseconds. Any time is a time: an
// infinite lifetime never runs out, an infinite pre-exit never ends.
template <bool WithPreexit> bool CmdAddHeapEntry(core::CBase* o, core::CCommandPrototype* p) {
    const float preexit = WithPreexit ? p->ArgFloat(4) * 0.001f : 0.0f;
    CHeapMgr* pools = core::Self<CHeapMgr>(o);
    if (pools->AddEntry(p->ArgString(0), p->ArgString(1), p->ArgInt(2), p->ArgFloat(3) * 0.001f, preexit))
        return true;
    // The script sees the generic failure; why it failed goes to the log.
    core::LogPrintf(core::LogLevel::Warning, "%s.%s: pool '%s' could not be built from '%s'", o->GetName().c_str(),
                    p->name.c_str(), core::LogExcerpt(p->ArgString(1)).c_str(),
                    core::LogExcerpt(p->ArgString(0)).c_str());
    return false;
}

const CHeapEntry* Entry(core::CBase* o, core::CCommandPrototype* p) {
    CHeapMgr* pools = core::Self<CHeapMgr>(o);
    return pools->GetEntry(pools->GetEntryHandle(p->ArgString(0)));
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

} // namespace heapmgr_cmds

core::CommandTable CHeapMgr::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"addheapentry", "v:ssif", "AHPE", heapmgr_cmds::CmdAddHeapEntry<false>, "", core::Numbers::Any, LevelObjects},
        {"addheapentry2", "v:ssiff", "AHP2", heapmgr_cmds::CmdAddHeapEntry<true>, "", core::Numbers::Any, LevelObjects},
        {"delheapentry", "v:s", "DLDO", core::Call<&CHeapMgr::DeleteEntry>, "", LevelObjects},
        {"maxentrycount", "i:s", "GTEC", heapmgr_cmds::CmdMaxEntryCount, "", LevelObjects},
        {"actualentrycount", "i:s", "ATEC", heapmgr_cmds::CmdActualEntryCount, "", LevelObjects},
        {"setheapentrytimes", "v:ff", "SHET",
         core::Call<&CHeapMgr::SetEntryTimes, core::Unbounded<core::MsToSeconds>, core::Unbounded<core::MsToSeconds>>,
         "", LevelObjects},
        {"getinfo", "v:v", "GINF", core::CommandNoOp, "", LevelObjects},
    };
    return rows;
}

} // namespace world
