// The script commands of "cobjcontainer", inherited by the health, AI and gun containers.
#include <cfloat>
#include <string>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/tclmanager.h"
#include "sim/objcontainer.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"

namespace sim {
namespace objcontainer_cmds {

// A null object gives an empty string, which is how "getrandomobj", "getindexedobj" and
// "getclosestobj" tell a script that there is no object without failing.
std::string PathOf(const core::CBase* object) {
    return object != nullptr ? object->GetFullName() : std::string();
}

// The object manager for the commands that need it, or null after failing the command.
core::CObjManager* Kernel(core::CBase* o, core::CCommandPrototype* p) {
    // Commands that only act through their members call this just for the check and drop the
    // pointer.
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        p->FailFor(o, "missing objectmanager.");
    return kernel;
}

// Compares handles, not names, so a member added under one path is also found through another path
// to the same object. An argument that finds no object gives false, even when a pending member
// carries exactly that name; the command itself still succeeds.
bool CmdIsElement(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* object = core::LookupArgument(p->ArgString(0));
    p->SetResultBool(0, object != nullptr &&
                            core::Self<CObjContainer>(o)->IndexOfId(object->GetHandle()) != CObjContainer::NotFound);
    return true;
}

// The script once for each existing member (only the active ones when activeOnly), with the member as the
// current object. The member count is read again before every pass, since the script may change it.
bool ForEachObject(core::CBase* o, core::CCommandPrototype* p, bool activeOnly, const char* failure) {
    core::CObjManager* kernel = Kernel(o, p);
    if (kernel == nullptr)
        return false;
    // Without a script interpreter there is nothing to run, and the command counts as successful.
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr)
        return true;
    CObjContainer* self = core::Self<CObjContainer>(o);
    // The script may delete this container, so its handle and name are taken beforehand: the
    // handle to notice the deletion, the name for the failure message, which must not touch the
    // object any more.
    const uint32_t selfHandle = self->GetHandle();
    const std::string name = o->GetName();
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(0));
    for (int32_t i = 0; i < self->Count(); ++i) {
        // Members that are pending or whose object was deleted come back as null and are passed
        // over without an error.
        world::CObj* member = self->GetObjectAt(i);
        if (member == nullptr || (activeOnly && !member->IsActive()))
            continue;
        kernel->PushCurrent(member);
        const bool ok = tcl->EvalScript(&script, 0);
        // The current object is restored before the result is looked at, so a failing script
        // leaves the pushes and pops balanced too. The first failure ends the walk, and later
        // members do not get the script.
        kernel->PopCurrent();
        if (!ok)
            return p->Fail("%s.%s - %s", name.c_str(), p->name.c_str(), failure);
        // Handles are never reused, so a deleted container can no longer be found under its own.
        // The pointer is only compared here, not followed; going on to the loop condition would
        // read a destroyed object. The command still succeeds, since the script itself did.
        if (kernel->GetObjectByHandle(selfHandle) != self)
            break;
    }
    return true;
}

bool CmdForEachObj(core::CBase* o, core::CCommandPrototype* p) {
    return ForEachObject(o, p, true, "ERROR occured while processing OBJCONTAINER::foreach .");
}

bool CmdForAllObjs(core::CBase* o, core::CCommandPrototype* p) {
    return ForEachObject(o, p, false, "ERROR occured while processing OBJCONTAINER::forallobjs .");
}

// One flag serves both directions: the argument is handed to every existing member, so false
// switches them all off. Members without an object are skipped and do not take the state on later.
bool CmdActivateAllObjs(core::CBase* o, core::CCommandPrototype* p) {
    if (Kernel(o, p) == nullptr)
        return false;
    CObjContainer* self = core::Self<CObjContainer>(o);
    for (int32_t i = 0; i < self->Count(); ++i)
        if (world::CObj* member = self->GetObjectAt(i))
            member->SetActiveAll(p->ArgBool(0));
    return true;
}

// A listing for the modder: each member with its handle and whether it is active, and its controllers.
bool CmdShowContent(core::CBase* o, core::CCommandPrototype*) {
    CObjContainer* self = core::Self<CObjContainer>(o);
    std::string text = "Container: " + o->GetName() + "\nsize: " + std::to_string(self->Count()) + "\n";
    // Reads the elements directly rather than through GetObjectAt, so that listing them resolves
    // nothing. A pending member shows handle 0 and a deleted one its old handle; both get "[-]",
    // the same mark as an inactive object, and no controller lines.
    for (const ContainerElement& e : self->Elements()) {
        core::CObjManager* kernel = core::GetObjManager();
        world::CObj* member = e.id != 0 && kernel != nullptr ? world::AsObj(kernel->GetObjectByHandle(e.id)) : nullptr;
        text += e.name + " " + std::to_string(e.id) + (member != nullptr && member->IsActive() ? " [X] " : " [-] ");
        text += "\n";
        if (member == nullptr)
            continue;
        for (world::CCtrl2Instance* i = member->GetControllers(); i != nullptr; i = i->GetNext())
            text += "\t\t\t" + (i->GetTemplate() != nullptr ? i->GetTemplate()->GetName() : std::string("?")) +
                    (i->IsActive() ? " [X] " : " [-] ") + "\n";
    }
    core::LogWrite(core::LogLevel::Info, text);
    return true;
}

// A random active member: the n-th active one for n = rand() mod the active count, counting from 1; for
// n = 0 the walk runs to the end and takes the last.
bool CmdGetRandomObj(core::CBase* o, core::CCommandPrototype* p) {
    // With three active members n is 0, 1 or 2: 1 takes the first and 2 the second, while 0 never
    // equals the count, which is already 1 at the first active member, so the walk ends on the
    // third. A single active member always gives n = 0 and is taken that way.
    CObjContainer* self = core::Self<CObjContainer>(o);
    const int32_t active = self->CountActive();
    // Also keeps the modulo below from dividing by zero. CountActive does not resolve pending
    // members but GetObjectAt in the walk may, so the walk can meet more active members than were
    // counted here.
    if (active == 0) {
        p->SetResultString(0, "");
        return true;
    }
    const int32_t n = core::Rand() % active;
    world::CObj* taken = nullptr;
    int32_t seen = 0;
    for (int32_t i = 0; i < self->Count(); ++i) {
        world::CObj* member = self->GetObjectAt(i);
        if (member == nullptr || !member->IsActive())
            continue;
        taken = member;
        if (++seen == n)
            break;
    }
    p->SetResultString(0, PathOf(taken));
    return true;
}

bool CmdGetIndexedObj(core::CBase* o, core::CCommandPrototype* p) {
    CObjContainer* self = core::Self<CObjContainer>(o);
    const int32_t index = p->ArgInt(0);
    // Valid positions run from 0 to the count less one; anything else fails the command. A valid
    // position whose member has no object succeeds with an empty string, so a script can tell the
    // two cases apart.
    if (index < 0 || index >= self->Count())
        return p->FailFor(o, "index not valid.");
    p->SetResultString(0, PathOf(self->GetObjectAt(index)));
    return true;
}

bool CmdCopy(core::CBase* o, core::CCommandPrototype* p) {
    core::CObjManager* kernel = Kernel(o, p);
    if (kernel == nullptr)
        return false;
    // The source is checked before anything changes, so a wrong name leaves this container's
    // members as they were.
    CObjContainer* other = AsContainer(core::LookupArgument(p->ArgString(0)));
    if (other == nullptr)
        return p->FailFor(o, "container does not exist.");
    core::Self<CObjContainer>(o)->CopyFrom(*other);
    return true;
}

bool CmdDelNonActiveObjs(core::CBase* o, core::CCommandPrototype* p) {
    if (Kernel(o, p) == nullptr)
        return false;
    // Only members whose object exists and is inactive go; pending ones and those whose object was
    // deleted stay. The number removed is not passed on to the script.
    core::Self<CObjContainer>(o)->RemoveInactive();
    return true;
}

bool CmdGetClosestObj(core::CBase* o, core::CCommandPrototype* p) {
    core::CObjManager* kernel = Kernel(o, p);
    if (kernel == nullptr)
        return false;
    world::CObj* centre = world::AsObj(core::LookupArgument(p->ArgString(0)));
    // FLT_MAX stands for no range limit, and the centre itself is never the answer, even when it
    // is a member. A centre that is missing or is no scene object does not fail the command: the
    // id stays 0 and the result is empty.
    const uint32_t id = centre != nullptr ? core::Self<CObjContainer>(o)->FindClosest(centre, FLT_MAX) : 0;
    p->SetResultString(0, PathOf(id != 0 ? kernel->GetObjectByHandle(id) : nullptr));
    return true;
}

// In the second column the letter before the colon is the result and those after it are the
// arguments, with v for none: "s:i" of "getindexedobj" matches its ArgInt(0) and
// SetResultString(0). The letters must agree with what the function reads and sets. Rows using
// core::Call bind a method directly. The health containers register "addobj" again with a function
// that does report failure.
const core::CommandDef Commands[] = {
    // The plain container never complains, even about a path that is no scene object.
    {"addobj", "v:s", "AOBJ", core::Call<&CObjContainer::AddObject>, "addobj 'string'", core::Mark::LevelObjects},
    {"delobj", "v:s", "DELO", core::Call<&CObjContainer::RemoveByName>, "delobj 'string'", core::Mark::LevelObjects},
    {"delallobjs", "v:v", "DLAO", core::Call<&CObjContainer::Clear>, "delallobjs ", core::Mark::LevelObjects},
    {"iselement", "b:s", "ISEL", CmdIsElement, "iselement 'string'", core::Mark::LevelObjects},
    {"getactiveobjs", "i:v", "GAOB", core::Call<&CObjContainer::CountActive>, "'int' getactiveobjs",
     core::Mark::LevelObjects},
    {"foreachobj", "v:s", "FEOB", CmdForEachObj, "foreachobj 'obj-command'", core::Mark::LevelObjects},
    {"forallobjs", "v:s", "FAOB", CmdForAllObjs, "forallobjs 'obj-command'", core::Mark::LevelObjects},
    {"activateallobjs", "v:b", "AAOB", CmdActivateAllObjs, "'int' activateallobjs", core::Mark::LevelObjects},
    {"getsize", "i:v", "GSZE", core::Call<&CObjContainer::Count>, "'int' getsize", core::Mark::LevelObjects},
    {"showcontent", "v:v", "SHCT", CmdShowContent, "showcontent", core::Mark::LevelObjects},
    {"getrandomobj", "s:v", "GRMO", CmdGetRandomObj, "NAME getrandomobj", core::Mark::LevelObjects},
    {"getindexedobj", "s:i", "GINO", CmdGetIndexedObj, "NAME getindexedobj index", core::Mark::LevelObjects},
    {"copy", "v:s", "COPY", CmdCopy, "copy NAME", core::Mark::LevelObjects},
    {"delnonactiveobjs", "v:v", "DNAO", CmdDelNonActiveObjs, "delnonactiveobjs", core::Mark::LevelObjects},
    {"getclosestobj", "s:s", "GCOB", CmdGetClosestObj, "[objname] getclosestobj [obj as center]",
     core::Mark::LevelObjects},
};

} // namespace objcontainer_cmds

core::CommandTable CObjContainer::Commands() {
    return objcontainer_cmds::Commands;
}

} // namespace sim
