// The script commands of every controller template ("cctrl2" and the classes below it). Those that act on an
// instance reach the template's current instance, which exists only while "ctrlcmd" or an event script runs
// for an instance.
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"
#include "world/scripterror.h"

namespace world {
namespace ctrl2_cmds {

// The current instance, or null after failing the command with the message of instance-only commands.
CCtrl2Instance* Current(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2* t = AsCtrl2(o);
    CCtrl2Instance* i = t != nullptr ? t->GetCurrentInstance() : nullptr;
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

bool CmdInit(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2Instance* i = Current(o, p);
    return i != nullptr && i->Init();
}

bool CmdActivate(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->SetActive(p->ArgBool(0));
    return true;
}

bool CmdIsActive(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    p->SetResultBool(0, i->IsActive());
    return true;
}

bool CmdGetObj(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    CObj* object = i->GetObject();
    p->SetResultString(0, object != nullptr ? object->GetFullName() : std::string());
    return true;
}

bool CmdObjCmd(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2* t = AsCtrl2(o);
    CCtrl2Instance* i = t != nullptr ? t->GetCurrentInstance() : nullptr;
    CObj* object = i != nullptr ? i->GetObject() : nullptr;
    core::CTclManager* tcl = core::GetTclManager();
    if (object == nullptr || tcl == nullptr)
        return true;
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(0));
    kernel->PushCurrent(object);
    bool ok = tcl->EvalScript(&script, 0);
    kernel->PopCurrent();
    return ok || FailWithScriptError(p);
}

bool CmdDelayEvent(core::CBase* o, core::CCommandPrototype* p) {
    return p->FailFor(o, "not possible on controllers!.");
}

const core::CommandDef Commands[] = {
    {"init", "v:v", "INIT", CmdInit, "init"},
    {"activate", "v:b", "ACTV", CmdActivate, "activate [TRUE|FALSE]"},
    {"isactive", "b:v", "IACT", CmdIsActive, "isactive"},
    {"getobj", "s:v", "GOBJ", CmdGetObj, "getobj"},
    {"objcmd", "v:s", "OCMD", CmdObjCmd, "objcmd"},
    {"delayevent", "v:si", "DEVN", CmdDelayEvent, "delayevent NAME TIME"},
    {"editor", "v:b", "EDIT", core::CommandNoOp, "editor [TRUE|FALSE]"},
};

} // namespace ctrl2_cmds

void CCtrl2::RegisterCommands(core::CClassDescriptor* descriptor) { core::RegisterCommandTable(descriptor, ctrl2_cmds::Commands); }

} // namespace world
