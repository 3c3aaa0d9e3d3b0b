// The script commands of "csmesh", inherited by every mesh class.
#include "core/commandbinding.h"
#include "mesh/qodmgr.h"
#include "world/objflags.h"
#include "world/smesh.h"

namespace world {
namespace smesh_cmds {

::mesh::CQOD* Lookup(const std::string& name) {
    ::mesh::CQODManager* manager = ::mesh::GetQODManager();
    return manager != nullptr ? manager->GetMesh(name) : nullptr;
}

// No loading here: an unknown name leaves the object without a mesh, and it draws nothing.
bool CmdSetQod(core::CBase* o, core::CCommandPrototype* p) {
    CSMesh* mesh = core::Self<CSMesh>(o);
    mesh->mesh = Lookup(p->ArgString(0));
    mesh->MarkDirty();
    return true;
}

bool CmdSetQodW(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CSMesh>(o)->secondMesh = Lookup(p->ArgString(0));
    return true;
}

bool CmdSetStaticShaded(core::CBase* o, core::CCommandPrototype* p) {
    CSMesh* mesh = core::Self<CSMesh>(o);
    if (p->ArgBool(0))
        mesh->appFlags |= world::appflag::StaticShaded;
    else
        mesh->appFlags &= static_cast<uint8_t>(~world::appflag::StaticShaded);
    return true;
}

} // namespace smesh_cmds

core::CommandTable CSMesh::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setqod", "v:s", "SQOD", smesh_cmds::CmdSetQod, "setqod 'name'", LevelObjects},
        {"setqodw", "v:s", "SQOW", smesh_cmds::CmdSetQodW, "setqodw 'name'", LevelObjects},
        {"setstaticshaded", "v:b", "SSTS", smesh_cmds::CmdSetStaticShaded, "setstaticshaded true|false", LevelObjects},
    };
    return rows;
}

} // namespace world
