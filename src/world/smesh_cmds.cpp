// The script commands of "csmesh", inherited by every mesh class.
#include "core/classdescriptor.h"
#include "mesh/qodmgr.h"
#include "world/objflags.h"
#include "world/smesh.h"

namespace world {
namespace smesh_cmds {

CSMesh* Self(core::CBase* o) {
    return static_cast<CSMesh*>(o);
}

::mesh::CQOD* Lookup(const std::string& name) {
    ::mesh::CQODManager* manager = ::mesh::GetQODManager();
    return manager != nullptr ? manager->GetMesh(name) : nullptr;
}

// No loading here: an unknown name leaves the object without a mesh, and it draws nothing.
bool CmdSetQod(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->mesh = Lookup(p->ArgString(0));
    Self(o)->MarkDirty();
    return true;
}

bool CmdSetQodW(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->secondMesh = Lookup(p->ArgString(0));
    return true;
}

bool CmdSetStaticShaded(core::CBase* o, core::CCommandPrototype* p) {
    CSMesh* mesh = Self(o);
    if (p->ArgBool(0))
        mesh->appFlags |= world::appflag::StaticShaded;
    else
        mesh->appFlags &= static_cast<uint8_t>(~world::appflag::StaticShaded);
    return true;
}

const core::CommandDef Commands[] = {
    {"setqod", "v:s", "SQOD", CmdSetQod, "setqod 'name'"},
    {"setqodw", "v:s", "SQOW", CmdSetQodW, "setqodw 'name'"},
    {"setstaticshaded", "v:b", "SSTS", CmdSetStaticShaded, "setstaticshaded true|false"},
};

} // namespace smesh_cmds

void CSMesh::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, smesh_cmds::Commands);
}

} // namespace world
