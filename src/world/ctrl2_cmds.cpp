// The script commands of every controller template ("cctrl2" and the classes below it). Those that act on an
// instance reach the template's current instance, which exists only while "ctrlcmd" or an event script runs
// for an instance.
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"
#include "world/scripterror.h"

namespace world {
namespace ctrl2_cmds {

// The instance's own init decides the command's success.
bool CmdInit(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2Instance* i = CurrentInstance<CCtrl2Instance>(o, p);
    return i != nullptr && i->Init();
}

bool CmdGetObj(core::CBase* o, core::CCommandPrototype* p) {
    CCtrl2Instance* i = CurrentInstance<CCtrl2Instance>(o, p);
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

} // namespace ctrl2_cmds

core::CommandTable CCtrl2::Commands() {
    using InstanceCommand = core::On<&CurrentInstance<CCtrl2Instance>>;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"init", "v:v", "INIT", ctrl2_cmds::CmdInit, "init", LevelObjects},
        {"activate", "v:b", "ACTV", InstanceCommand::Call<&CCtrl2Instance::SetActive>, "activate [TRUE|FALSE]",
         LevelObjects},
        {"isactive", "b:v", "IACT", InstanceCommand::Call<&CCtrl2Instance::IsActive>, "isactive", LevelObjects},
        {"getobj", "s:v", "GOBJ", ctrl2_cmds::CmdGetObj, "getobj", LevelObjects},
        {"objcmd", "v:s", "OCMD", ctrl2_cmds::CmdObjCmd, "objcmd", LevelObjects},
        {"delayevent", "v:si", "DEVN", ctrl2_cmds::CmdDelayEvent, "delayevent NAME TIME", LevelObjects},
        {"editor", "v:b", "EDIT", core::CommandNoOp, "editor [TRUE|FALSE]", LevelObjects},
    };
    return rows;
}

} // namespace world
