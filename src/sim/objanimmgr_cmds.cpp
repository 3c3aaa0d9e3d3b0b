// The script commands of "cobjanimmgr".
#include "core/classdescriptor.h"
#include "sim/objanimmgr.h"

namespace sim {
namespace {

CObjAnimManager2* Self(core::CBase* o) {
    return static_cast<CObjAnimManager2*>(o);
}

// The integer result is not set: the command succeeds or fails.
bool CmdLoad(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->LoadQAN(p->ArgString(0), false);
}

bool CmdLoadSplines(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->LoadQAN(p->ArgString(0), true);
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

} // namespace

void CObjAnimManager2::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, Commands);
}

} // namespace sim
