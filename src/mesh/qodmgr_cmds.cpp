// The script commands of "cqodmgr".
#include "core/classdescriptor.h"
#include "mesh/qodmgr.h"

namespace mesh {
namespace {

CQODManager* Self(core::CBase* o) {
    return static_cast<CQODManager*>(o);
}

bool CmdSetPath(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetPath(p->ArgString(0));
    return true;
}

bool CmdLoadQod(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->LoadQOD(p->ArgString(0)));
    return true;
}

const core::CommandDef QodManagerCommands[] = {
    {"setpath", "v:s", "SPTH", CmdSetPath, "setpath 'path' "},
    {"loadqod", "b:s", "LQOD", CmdLoadQod, "loadqod 'filename' "},
};

} // namespace

core::CommandTable CQODManager::Commands() {
    return QodManagerCommands;
}

} // namespace mesh
