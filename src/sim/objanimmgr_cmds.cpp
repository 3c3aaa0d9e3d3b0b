// The script commands of "cobjanimmgr".
#include "core/classdescriptor.h"
#include "sim/objanimmgr.h"

namespace sim {
namespace objanimmgr_cmds {

CObjAnimManager2* Self(core::CBase* o) {
    return static_cast<CObjAnimManager2*>(o);
}

// The integer result is not set: the command succeeds, or fails with the manager's last error.
bool Load(core::CBase* o, core::CCommandPrototype* p, bool splines) {
    CObjAnimManager2* manager = Self(o);
    return manager->LoadQAN(p->ArgString(0), splines) || p->Fail("%s", manager->GetLastError().c_str());
}

bool CmdLoad(core::CBase* o, core::CCommandPrototype* p) {
    return Load(o, p, false);
}

bool CmdLoadSplines(core::CBase* o, core::CCommandPrototype* p) {
    return Load(o, p, true);
}

// Put in front of every file name as it is, without a separator.
bool CmdSetPath(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetPath(p->ArgString(0));
    return true;
}

const core::CommandDef Commands[] = {
    {"load", "i:s", "LDAN", CmdLoad, ""},
    {"loadsplines", "i:s", "LDSP", CmdLoadSplines, ""},
    {"setpath", "v:s", "SPTH", CmdSetPath, ""},
};

} // namespace objanimmgr_cmds

core::CommandTable CObjAnimManager2::Commands() {
    return objanimmgr_cmds::Commands;
}

} // namespace sim
