// The script commands of the Tcl manager "/sys/interp".
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/lastingchanges.h"
#include "core/tclmanager.h"

namespace core {
namespace {

CTclManager* Self(CBase* o) {
    return static_cast<CTclManager*>(o);
}

bool CmdSetCache(CBase* o, CCommandPrototype* p) {
    KeepAsFound("the script cache switch", [on = Self(o)->CacheEnabled()] {
        if (CTclManager* tcl = GetTclManager())
            tcl->SetCacheEnabled(on);
    });
    Self(o)->SetCacheEnabled(p->ArgBool(0));
    return true;
}

bool CmdClrCache(CBase* o, CCommandPrototype*) {
    Self(o)->ClearCache();
    return true;
}

bool CmdGetVer(CBase*, CCommandPrototype* p) {
    p->SetResultString(0, CTclManager::VersionText());
    return true;
}

// The cache refills as scripts run, and the match's end puts the switch and the path back.
const CommandDef TclManagerCommands[] = {
    {"setcache", "v:b", "SCAH", CmdSetCache, "setcache BOOL", Mark::Open},
    {"clrcache", "v:v", "CLCH", CmdClrCache, "clrcache", Mark::Open},
    {"setpath", "v:s", "SPTH", Try<&CTclManager::SetPath>, "setpath PATH", Mark::Open},
    {"getstats", "s:v", "GSTA", Call<&CTclManager::CacheStats>, "getstats", Mark::Open},
    {"getver", "s:v", "GVER", CmdGetVer, "getver", Mark::Open},
};

} // namespace

void CTclManager::RegisterCommands(CClassDescriptor* descriptor) {
    RegisterCommandTable(descriptor, TclManagerCommands);
}

} // namespace core
