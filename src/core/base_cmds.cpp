// The script commands that every object answers.
#include <set>

#include "core/base.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"

namespace core {
namespace {

bool RunWithCurrent(CBase* object, CTclObjRef script) {
    CTclManager* tcl = GetTclManager();
    if (tcl == nullptr)
        return false;
    CObjManager* kernel = GetObjManager();
    kernel->PushCurrent(object);
    bool ok = tcl->EvalScript(&script, 0);
    kernel->PopCurrent();
    return ok;
}

bool CmdEvent(CBase* o, CCommandPrototype* p) {
    CTclObjRef* script = o->FindEvent(p->ArgString(0));
    if (script == nullptr)
        return p->Fail("%s.event - event '%s' not defined.", o->GetName().c_str(), p->ArgString(0).c_str());
    return RunWithCurrent(o, *script);
}

bool CmdOnEvent(CBase* o, CCommandPrototype* p) {
    if (!o->SetEvent(p->ArgString(0), p->ArgString(1)))
        return p->Fail("%s.onevent - event '%s' already defined.\n", o->GetName().c_str(), p->ArgString(0).c_str());
    return true;
}

bool CmdSyncEvent(CBase*, CCommandPrototype* p) {
    INetworkSink* net = GetNetworkSink();
    if (net == nullptr || !net->IsHostingMultiplayer())
        return true;
    CBase* target = LookupArgument(p->ArgString(0));
    if (target == nullptr)
        return false;
    const std::string& eventName = p->ArgString(1);
    CTclObjRef* script = target->FindEvent(eventName);
    if (script == nullptr)
        return false;
    uint32_t handle = target->GetHandle();
    // The event goes to the clients of the match this machine hosts, whichever machine wrote the level: a level
    // downloaded from another server and hosted here runs as its maker hosts it.
    bool ok = RunWithCurrent(target, *script);
    net->BroadcastScriptEvent(handle, eventName);
    return ok;
}

bool CmdDelayEvent(CBase* o, CCommandPrototype* p) {
    CTclObjRef* script = o->FindEvent(p->ArgString(0));
    if (script == nullptr)
        return p->Fail("%s.delayevent - event '%s' not defined.", o->GetName().c_str(), p->ArgString(0).c_str());
    GetObjManager()->AddTimer(o->GetHandle(), *script, p->ArgInt(1));
    return true;
}

bool CmdClrEvents(CBase* o, CCommandPrototype*) {
    GetObjManager()->RemoveTimersOf(o);
    return true;
}

bool CmdGetClass(CBase* o, CCommandPrototype* p) {
    p->SetResultString(0, o->GetClassDescriptor()->Name());
    return true;
}

bool CmdGetCmds(CBase* o, CCommandPrototype* p) {
    std::set<std::string> names;
    for (const CClassDescriptor* d = o->GetClassDescriptor(); d != nullptr; d = d->Parent())
        if (const auto* byName = d->CommandsByName())
            for (const auto& entry : *byName)
                names.insert(entry.first);
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += ' ';
    }
    p->SetResultString(0, text);
    return true;
}

bool CmdGetInstanceNum(CBase* o, CCommandPrototype* p) {
    p->SetResultInt(0, o->GetClassDescriptor()->OwnInstances());
    return true;
}

bool CmdGetClassNum(CBase* o, CCommandPrototype* p) {
    p->SetResultInt(0, o->GetClassDescriptor()->ClassInstances());
    return true;
}

bool CmdGetPred(CBase* o, CCommandPrototype* p) {
    p->SetResultString(0, o->GetParent() ? o->GetParent()->GetName() : o->GetName());
    return true;
}

bool CmdGetSucc(CBase* o, CCommandPrototype* p) {
    std::string text;
    for (CBase* child : o->GetChildren()) {
        text += child->GetName();
        text += ' ';
    }
    p->SetResultString(0, text);
    return true;
}

bool CmdIsA(CBase* o, CCommandPrototype* p) {
    CClassDescriptor* d = GetObjManager()->GetClass(p->ArgString(0));
    p->SetResultBool(0, d != nullptr && o->IsA(d));
    return true;
}

bool CmdIsInstanceOf(CBase* o, CCommandPrototype* p) {
    CClassDescriptor* d = GetObjManager()->GetClass(p->ArgString(0));
    p->SetResultBool(0, d != nullptr && o->GetClassDescriptor() == d);
    return true;
}

// The handle table moves with the object, so a destroyed object clears its own slot. Only a number never handed
// out may be taken: a number in use stays its owner's, and one an object had before is never given again, or a
// stale handle (in a timer, in a script, in an event guard) would reach the new object. The number is set aside
// rather than moving the count to it, so however far it lies, the objects made next get the numbers they would
// have had.
bool CmdSetId(CBase* o, CCommandPrototype* p) {
    const int32_t id = p->ArgInt(0);
    CObjManager* kernel = GetObjManager();
    if (id <= 0)
        return p->Fail("%s.setid - id %d is not free.", o->GetName().c_str(), id);
    const uint32_t handle = static_cast<uint32_t>(id);
    if (handle == o->GetHandle() || kernel->MoveHandle(o, handle))
        return true;
    if (kernel->GetObjectByHandle(handle) != nullptr)
        return p->Fail("%s.setid - id %d is not free.", o->GetName().c_str(), id);
    if (handle >= kernel->NextHandle())
        return p->Fail("%s.setid - id %d is not free: an object had it before, and none is given twice.",
                       o->GetName().c_str(), id);
    return p->Fail("%s.setid - id %d is not free: the handles below %u have been handed out, and none is given twice.",
                   o->GetName().c_str(), id, kernel->NextHandle());
}

// The engine finds its own objects by path ("/sys/levelmgr", "/gfx/scene"): what it holds, and whatever contains
// it, keeps its name, as it refuses deletion.
bool CmdSetName(CBase* o, CCommandPrototype* p) {
    CObjManager* kernel = GetObjManager();
    if (o == kernel->GetRoot())
        return p->Fail("%s.setname - the root cannot be renamed.", o->GetName().c_str());
    if (const CBase* held = o->FindEngineHeld()) {
        const std::string heldName = held->GetFullName();
        LogPrintf(LogLevel::Warning, "setname on %s refused: %s belongs to the engine", o->GetFullName().c_str(),
                  heldName.c_str());
        return p->Fail("%s.setname - %s belongs to the engine.", o->GetName().c_str(), heldName.c_str());
    }
    o->SetName(p->ArgString(0));
    p->SetResultString(0, o->GetName());
    return true;
}

const CommandDef BaseCommands[] = {
    {"init", "v:v", "INIT", Try<&CBase::Init>, "init", Mark::LevelObjects},
    {"initall", "v:v", "IALL", Try<&CBase::InitAll>, "initall", Mark::LevelObjects},
    {"event", "v:s", "EVNT", CmdEvent, "event NAME", Mark::LevelObjects},
    {"onevent", "v:ss", "ONEV", CmdOnEvent, "onevent NAME CMD", Mark::LevelObjects},
    {"syncevent", "v:ss", "SEVN", CmdSyncEvent, "syncevent OBJNAME EVENT", Mark::LevelObjects},
    {"delayevent", "v:si", "DEVN", CmdDelayEvent, "delayevent NAME TIME", Mark::LevelObjects},
    {"clrevents", "v:v", "CLEV", CmdClrEvents, "clrevents", Mark::LevelObjects},
    {"getid", "i:v", "GID ", Call<&CBase::GetHandle>, "getid", Mark::Open},
    {"getclass", "s:v", "GCLA", CmdGetClass, "getclass", Mark::Open},
    {"getcmds", "s:v", "GCMD", CmdGetCmds, "getcmds", Mark::Open},
    {"getfullname", "s:v", "GFNA", Call<&CBase::GetFullName>, "getfullname", Mark::Open},
    {"getname", "s:v", "GNAM", Call<&CBase::GetName>, "getname", Mark::Open},
    {"getinstancenum", "i:v", "GISN", CmdGetInstanceNum, "getinstancenum", Mark::Open},
    {"getclassnum", "i:v", "GCLN", CmdGetClassNum, "getclassnum", Mark::Open},
    {"getpred", "s:v", "GPRD", CmdGetPred, "getpred", Mark::Open},
    {"getsucc", "s:v", "GSUC", CmdGetSucc, "getsucc", Mark::Open},
    {"isa", "b:s", "ISA ", CmdIsA, "isa CLASS", Mark::Open},
    {"isinstanceof", "b:s", "ISIO", CmdIsInstanceOf, "isinstanceof CLASS", Mark::Open},
    {"setid", "v:i", "SID ", CmdSetId, "setid ID", Mark::LevelObjects},
    {"setname", "s:s", "SNAM", CmdSetName, "setname NAME", Mark::LevelObjects},
};

} // namespace

void CBase::RegisterCommands(CClassDescriptor* descriptor) {
    RegisterCommandTable(descriptor, BaseCommands);
}

} // namespace core
