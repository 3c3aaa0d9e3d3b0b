/*
 * Implements the Tcl commands that belong to no class as plain procedures, lists them in one table
 * and builds the object statistics text. Each procedure here checks its argument count first, then
 * does its work mostly through the object manager from GetObjManager(), and leaves its result or
 * an error message in the interpreter. Installing, removing and listing all walk the same table,
 * so a command's name, procedure and mark stay together. The creating commands test for each
 * refusal before they call CreateObject, because its null return carries no reason.
 */
#include "core/builtins.h"

#include <cstdio>
#include <string_view>

#include "core/base.h"
#include "core/classdescriptor.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "core/vectortype.h"
#include "platform/os/memorystatus.h"

namespace core {
namespace {

// The cast is unchecked, so ScriptCmd and TemplateCmd depend on being registered with a
// CTclManager as their client data.
CTclManager* Manager(ClientData data) {
    return static_cast<CTclManager*>(data);
}

// Returns TCL_ERROR so that a caller can set the message and leave in a single return statement.
// It sets no error code, unlike RefuseObject.
int Fail(Tcl_Interp* interp, const std::string& message) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), static_cast<int>(message.size())));
    return TCL_ERROR;
}

// Text beyond 1023 characters is cut, since snprintf keeps one byte of the buffer for the
// terminator. The format may hold at most two %s; with one, the default b is passed but ignored.
// Messages that need three values are joined as std::string by their callers instead.
std::string Printf(const char* format, const char* a, const char* b = "") {
    char text[1024];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A command that made no object because code from another machine, which runs now, keeps as many as it may
// (CObjManager::MayMakeObject).
int RefuseObject(Tcl_Interp* interp, const char* command, const char* what, const char* name) {
    // The text is joined as a string rather than through Printf, so a long reason from the manager
    // is not cut.
    const std::string text = std::string("TCLScript: ") + command + " " + what + " " + name +
                             " - refused: " + GetObjManager()->MadeObjectsRefusal() + ".";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    // The error code lets a script that catches the failure tell a refusal from an ordinary error
    // without reading the message. The null pointer ends the variable argument list.
    Tcl_SetErrorCode(interp, "VARNO", "REFUSED", nullptr);
    return TCL_ERROR;
}

// Goes from the cheapest and most specific refusals to the actual creation, so that by the time
// CreateObject returns null the likely cause is a taken path. A new reason for refusal should get
// its test ahead of that call, or scripts will see it as "object exists".
int CreateCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "CLASS NAME");
        return TCL_ERROR;
    }
    const char* className = Tcl_GetString(objv[1]);
    const char* name = Tcl_GetString(objv[2]);
    CObjManager* kernel = GetObjManager();
    CClassDescriptor* descriptor = kernel->GetClass(className);
    if (descriptor == nullptr)
        return Fail(interp, Printf("TCLScript: create %s %s - class unknown.", className, name));
    // CClassDescriptor::CreateInstance applies the same rule, but it answers only with null.
    // Testing here gives the script a message and the log a warning.
    if (descriptor->EngineKeepsOne() && descriptor->HasLiveInstance()) {
        LogPrintf(LogLevel::Warning, "create %s %s refused: the engine keeps one object of this class",
                  LogExcerpt(className).c_str(), LogExcerpt(name).c_str());
        return Fail(interp,
                    Printf("TCLScript: create %s %s - the engine keeps one object of this class.", className, name));
    }
    // Even when no instance is alive yet, a class with a fixed place may be created only there, so
    // the path is tested against the descriptor.
    if (!kernel->IsPlaceFor(descriptor, name)) {
        const char* place = descriptor->EnginePlace().c_str();
        LogPrintf(LogLevel::Warning, "create %s %s refused: the engine keeps its one object of this class at %s",
                  LogExcerpt(className).c_str(), LogExcerpt(name).c_str(), place);
        return Fail(interp, "TCLScript: create " + std::string(className) + " " + name +
                                " - the engine keeps its one object of this class at " + place + ".");
    }
    // A path that is taken (or a class that makes no objects) is the one failure scripts expect; the others say
    // what went wrong.
    const std::string_view path = name;
    // A path of exactly MaxPathLength characters still passes; only a longer one is refused.
    if (path.size() > CObjManager::MaxPathLength)
        return Fail(interp,
                    Printf("TCLScript: create %s %s - the path is longer than 255 characters.", className, name));
    // The search also finds nothing in an empty string, so "", "/" and "//" all end here, while
    // "/a" goes on.
    if (path.find_first_not_of('/') == std::string_view::npos)
        return Fail(interp, Printf("TCLScript: create %s %s - the path names no object.", className, name));
    // HandlesLeft only asks; NoteHandlesUsedUp is called for its effect and its result is not
    // needed here, because the refusal is already decided.
    if (!kernel->HandlesLeft()) {
        kernel->NoteHandlesUsedUp();
        return Fail(interp,
                    Printf("TCLScript: create %s %s - every object handle has been handed out.", className, name));
    }
    if (!kernel->MayMakeObject())
        return RefuseObject(interp, "create", className, name);
    if (kernel->CreateObject(descriptor, name) == nullptr) {
        // The nodes its path made along the way may have taken the last of the room.
        if (!kernel->MayMakeObject())
            return RefuseObject(interp, "create", className, name);
        return Fail(interp, Printf("TCLScript: create %s %s - object exists.", className, name));
    }
    // The result is the argument object itself, so the script gets the path back as it wrote it,
    // not the full name that WithCmd reports.
    Tcl_SetObjResult(interp, objv[2]);
    return TCL_OK;
}

// Looks the object up first only to test the two refusals. An unknown name passes both tests with
// a null object and gets its error from DeleteObject returning false.
int DeleteCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "NAME");
        return TCL_ERROR;
    }
    const char* name = Tcl_GetString(objv[1]);
    CObjManager* kernel = GetObjManager();
    CBase* object = kernel->Lookup(name);
    // The root holds the whole engine, and the managers and the scene root are used through pointers the engine
    // keeps while they exist: scripts, which may come from another machine, cannot take them away.
    if (object != nullptr && object == kernel->GetRoot()) {
        LogPrintf(LogLevel::Warning, "delete %s refused: the root cannot be deleted", LogExcerpt(name).c_str());
        return Fail(interp, Printf("TCLScript: delete %s - the root cannot be deleted.", name));
    }
    // The object that FindEngineHeld returns need not be the one named in the command, which is
    // why the message and the log line give both names.
    if (const CBase* held = object != nullptr ? object->FindEngineHeld() : nullptr) {
        const std::string heldName = held->GetFullName();
        LogPrintf(LogLevel::Warning, "delete %s refused: %s belongs to the engine", LogExcerpt(name).c_str(),
                  heldName.c_str());
        return Fail(interp, Printf("TCLScript: delete %s - %s belongs to the engine.", name, heldName.c_str()));
    }
    if (!kernel->DeleteObject(name))
        return Fail(interp, Printf("TCLScript: delete %s - object unknown.", name));
    // Clears the result so that a successful delete returns an empty string.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// A missing object is an answer, not an error: the comparison gives 0 or 1, and the command fails
// only on a wrong argument count.
int ExistsCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "NAME");
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(GetObjManager()->Lookup(Tcl_GetString(objv[1])) != nullptr));
    return TCL_OK;
}

// Makes the named object current and does not restore the former one itself. The pairs of
// PushCurrent and PopCurrent in ScriptCmd and TemplateCmd are what bracket a script's run.
int WithCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "[..|NAME]");
        return TCL_ERROR;
    }
    const char* name = Tcl_GetString(objv[1]);
    CObjManager* kernel = GetObjManager();
    CBase* object = kernel->Lookup(name);
    // This test stands before SetCurrent, so a name that is not found leaves the current object as
    // it was.
    if (object == nullptr)
        return Fail(interp, Printf("TCLScript: with - object '%s' unknown.", name));
    kernel->SetCurrent(object);
    // Returning the full name tells the script where a relative argument such as ".." has led.
    std::string full = object->GetFullName();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(full.c_str(), static_cast<int>(full.size())));
    return TCL_OK;
}

// Runs another script file with the caller's current object as its starting point. The extension
// is always added, so "script intro" runs "intro.qsc".
int ScriptCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "NAME");
        return TCL_ERROR;
    }
    std::string file = std::string(Tcl_GetString(objv[1])) + ".qsc";
    CObjManager* kernel = GetObjManager();
    // Pushes the current object a second time, which gives the script an entry of its own to work
    // on.
    kernel->PushCurrent(kernel->GetCurrent());
    bool ok = Manager(data)->RunNamedScriptFile(file, CTclManager::Cached);
    // Popped before the outcome is looked at, so a failing script leaves the pushes and pops
    // balanced too.
    kernel->PopCurrent();
    return ok ? TCL_OK : TCL_ERROR;
}

// Creates an object whose class is named in the script's own header, then runs that script with
// the new object as the current one. The first use of a script reads the header and records the
// class under the template key; later uses find the descriptor there and skip the reading.
int TemplateCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "SCRIPT NAME");
        return TCL_ERROR;
    }
    const char* script = Tcl_GetString(objv[1]);
    const char* name = Tcl_GetString(objv[2]);
    CTclManager* manager = Manager(data);
    CObjManager* kernel = GetObjManager();
    const std::string templateKey = manager->TemplateKey(script);
    CClassDescriptor* descriptor = kernel->FindTemplate(templateKey);
    if (descriptor == nullptr) {
        std::string className;
        if (!manager->ReadTemplateHeader(script, "class", className))
            return Fail(interp,
                        Printf("TCLScript: template %s - file not found or class descriptor not found.", script));
        descriptor = kernel->GetClass(className);
        if (descriptor == nullptr)
            return Fail(interp, Printf("TCLScript: template %s - class '%s' unknown.", script, className.c_str()));
        // Recorded only once the class is known, so a missing file or an unknown class is tried
        // afresh on the next call.
        kernel->AddTemplate(templateKey, descriptor);
    }
    // This and the place test depend on the descriptor, so they can run only after the header has
    // been resolved. The message names the class because the script's author wrote only the
    // template's name.
    if (descriptor->EngineKeepsOne() && descriptor->HasLiveInstance())
        return Fail(interp, Printf("TCLScript: template %s - the engine keeps one object of class %s.", script,
                                   descriptor->Name().c_str()));
    if (!kernel->IsPlaceFor(descriptor, name)) {
        LogPrintf(LogLevel::Warning, "template %s %s refused: the engine keeps its one object of class %s at %s",
                  LogExcerpt(script).c_str(), LogExcerpt(name).c_str(), descriptor->Name().c_str(),
                  descriptor->EnginePlace().c_str());
        return Fail(interp, "TCLScript: template " + std::string(script) +
                                " - the engine keeps its one object of class " + descriptor->Name() + " at " +
                                descriptor->EnginePlace() + ".");
    }
    // Asked before creation, again when CreateObject fails, and a third time after the script has
    // run, because each of these steps may use up room.
    if (!kernel->MayMakeObject())
        return RefuseObject(interp, "template", script, name);
    CBase* object = kernel->CreateObject(descriptor, name);
    if (object == nullptr) {
        if (!kernel->MayMakeObject())
            return RefuseObject(interp, "template", script, name);
        return Fail(interp, Printf("TCLScript: template %s - object '%s' exists.", script, name));
    }
    Tcl_Obj* nameObj = objv[2];
    // The extra reference keeps the name object alive while the nested script runs, so that it can
    // still become the result afterwards.
    Tcl_IncrRefCount(nameObj);
    kernel->PushCurrent(object);
    bool ok = manager->RunNamedScriptFile(std::string(script) + ".qsc", CTclManager::Cached);
    kernel->PopCurrent();
    // Set after the run because the nested script leaves its own result in the interpreter. When
    // the run fails, the name is not set and the script's error message stays.
    if (ok)
        Tcl_SetObjResult(interp, nameObj);
    // Releasing is fine even when the object has just become the result, since the interpreter
    // then holds its own reference.
    Tcl_DecrRefCount(nameObj);
    // The template's own objects took the last of the room: the template is what was refused.
    if (!ok && !kernel->MayMakeObject())
        return RefuseObject(interp, "template", script, name);
    return ok ? TCL_OK : TCL_ERROR;
}

int VersionCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, nullptr);
        return TCL_ERROR;
    }
    // The date and time are fixed when this source file is compiled, so they change only when it
    // is compiled again.
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s (Build: %s %s)", "Varno v5.24", __DATE__, __TIME__));
    return TCL_OK;
}

// The kilobyte figure is rounded down: 1536 bytes give "1 KB (1536 Bytes)". The casts make the
// arguments match %llu whatever type uint64_t stands for on the platform.
std::string MemLine(const char* label, uint64_t bytes) {
    char text[128];
    std::snprintf(text, sizeof text, "%s%llu KB (%llu Bytes)", label, static_cast<unsigned long long>(bytes / 1024),
                  static_cast<unsigned long long>(bytes));
    return text;
}

int MemCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, nullptr);
        return TCL_ERROR;
    }
    platform::MemoryStatus status;
    platform::ReadMemoryStatus(status);
    // The values are unsigned, so a plain subtraction would wrap to a huge number if more were
    // reported available than in total; such a reading gives 0 instead.
    uint64_t used =
        status.totalPhysical > status.availablePhysical ? status.totalPhysical - status.availablePhysical : 0;
    std::string text = MemLine("total mem    : ", status.totalPhysical) + "\n" + MemLine("used mem     : ", used) +
                       "\n" + MemLine("available mem: ", status.availablePhysical);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_OK;
}

// The descriptors the statistics compare against, looked up once per report so that the walk over
// the tree needs no lookup by name for each object. A null member stands for a class that was not
// found, and CountObjects then skips its test.
struct ClassSet {
    CClassDescriptor* obj;
    CClassDescriptor* ctrl;
    CClassDescriptor* trigger;
    CClassDescriptor* particles;
    CClassDescriptor* mesh;
    CClassDescriptor* sound;
};

// Adds an object and everything below it to the counts, so a parent with two childless children
// adds 3 to objects. It never resets a counter; a caller that wants a fresh figure must clear it
// first. The class tests are independent, so one object can raise several counters.
void CountObjects(const CBase* object, const ClassSet& classes, ObjectCounts& counts) {
    ++counts.objects;
    counts.events += static_cast<uint32_t>(object->EventCount());
    // CreateInstance sets the descriptor on each object it makes, and the DerivesFrom calls below
    // depend on it being there.
    const CClassDescriptor* d = object->GetClassDescriptor();
    const IStatisticsSource* stats = object->AsStatisticsSource();
    if (classes.obj && d->DerivesFrom(classes.obj)) {
        // The const_cast is needed only because AsSceneObject is not callable on a const object.
        if (ISceneObject* scene = const_cast<CBase*>(object)->AsSceneObject())
            scene->CountControllers(counts.ctrlInstances, counts.ctrlActive, counts.ctrlHealth);
    }
    if (classes.ctrl && d->DerivesFrom(classes.ctrl)) {
        ++counts.ctrlTemplates;
        if (stats)
            counts.ctrlLiveInstances += stats->LiveInstanceCount();
    }
    if (classes.trigger && d->DerivesFrom(classes.trigger))
        ++counts.triggers;
    if (classes.particles && d->DerivesFrom(classes.particles)) {
        ++counts.particleSystems;
        if (stats && stats->IsLooping())
            ++counts.particleLooping;
        if (stats && stats->IsActive())
            ++counts.particleActive;
    }
    if (classes.mesh && d->DerivesFrom(classes.mesh))
        ++counts.meshes;
    // Compares for the exact class, unlike the tests above, so objects of classes derived from it
    // are not counted.
    if (classes.sound && d == classes.sound)
        ++counts.soundSources;
    for (const CBase* child : object->GetChildren())
        CountObjects(child, classes, counts);
}

} // namespace

// Walks the whole tree once for the upper part of the report, then walks three subtrees again for
// their own figures. A path that does not exist is reported as "none" rather than as 0.
std::string ObjectStatisticsText() {
    CObjManager* kernel = GetObjManager();
    // The members are filled by position, so the order here must match the order in ClassSet.
    ClassSet classes{kernel->GetClass("cobj"),     kernel->GetClass("cctrl2"),
                     kernel->GetClass("ctrigger"), kernel->GetClass("cparticlesysroot"),
                     kernel->GetClass("csmesh"),   kernel->GetClass("csoundsrc")};
    ObjectCounts c;
    if (CBase* root = kernel->Lookup("/"))
        CountObjects(root, classes, c);
    auto line = [](const char* label, uint32_t value) { return std::string(label) + std::to_string(value) + "\n"; };
    std::string text;
    text += line("objects           : ", c.objects);
    text += line("| controller      : ", c.ctrlTemplates);
    text += line("| | data          : ", c.ctrlLiveInstances);
    text += line("| trigger         : ", c.triggers);
    text += line("| particlesystems : ", c.particleSystems);
    text += line("| meshes          : ", c.meshes);
    text += line("| soundsources    : ", c.soundSources);
    text += line("events            : ", c.events);
    for (auto [label, path] :
         {std::pair{"objects (cont)    : ", "/cnt"}, std::pair{"objects (heap)    : ", "/heap2"}}) {
        // Only the object count is cleared and printed for these subtrees. The other counters in c
        // go on growing, which does no harm because their lines have already been written.
        c.objects = 0;
        if (CBase* sub = kernel->Lookup(path)) {
            CountObjects(sub, classes, c);
            text += line(label, c.objects);
        } else {
            text += std::string(label) + "none\n";
        }
    }
    CBase* scene = kernel->Lookup("/gfx/scene");
    if (scene == nullptr)
        return text + "objects (scene)   : none\n";
    // The scene's report prints nearly every counter, so it starts from a new set instead of
    // reusing c.
    ObjectCounts s;
    CountObjects(scene, classes, s);
    text += line("objects (scene)   : ", s.objects);
    text += "| ctrl            : " + std::to_string(s.ctrlInstances) + " active=" + std::to_string(s.ctrlActive) +
            " health=" + std::to_string(s.ctrlHealth) + "\n";
    text += line("| meshes          : ", s.meshes);
    text += line("| soundsources    : ", s.soundSources);
    text += line("| trigger         : ", s.triggers);
    text += "| particlesystems : " + std::to_string(s.particleSystems) + " active=" + std::to_string(s.particleActive) +
            " loop=" + std::to_string(s.particleLooping) + "\n";
    return text;
}

namespace {

int ObjsCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, nullptr);
        return TCL_ERROR;
    }
    std::string text = ObjectStatisticsText();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_OK;
}

// With one argument it switches the statistics display; with two it checks that the first is a
// known category. The null at the end of the list marks its end for Tcl_GetIndexFromObj.
int StatsCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const categories[] = {"all", "coll", "ctrl", "draw", "obj", nullptr};
    if (objc == 2) {
        int n;
        // The null interpreter keeps Tcl from writing an error message, since an argument that is
        // not a number simply counts as 0.
        if (Tcl_GetIntFromObj(nullptr, objv[1], &n) != TCL_OK)
            n = 0;
        // Any value other than 0 turns the display on, so 1 and 2 have the same effect here.
        if (IEngineHooks* hooks = GetEngineHooks())
            hooks->SetStatisticsDisplay(n != 0);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (objc == 3) {
        int index;
        // TCL_EXACT rules out abbreviations such as "co" for "coll". On a mismatch Tcl has already
        // put the error message in the interpreter.
        if (Tcl_GetIndexFromObj(interp, objv[1], categories, "category", TCL_EXACT, &index) != TCL_OK)
            return TCL_ERROR;
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_WrongNumArgs(interp, 1, objv, "[[all|coll|ctrl|draw|obj] [0|1]] | [0..2]");
    return TCL_ERROR;
}

int ExitCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, nullptr);
        return TCL_ERROR;
    }
    // Without engine hooks the command still succeeds, but nothing is asked to quit.
    if (IEngineHooks* hooks = GetEngineHooks())
        hooks->RequestQuit();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The game prints nothing from scripts; Tcl's own command stays as "tcl_puts".
int PutsCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "STRING");
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The level is a template parameter so that each one yields its own function with the plain Tcl
// signature, which can stand in the command table without client data.
template <LogLevel Level> int LogCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "STRING");
        return TCL_ERROR;
    }
    int length;
    const char* text = Tcl_GetStringFromObj(objv[1], &length);
    const std::string_view line(text, static_cast<size_t>(length));
    // Code from another machine may log a megabyte in a loop: its lines are cut.
    if (RunningOrigin() == Origin::OtherMachine)
        LogWrite(Level, LogExcerpt(line));
    else
        LogWrite(Level, line);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// What another machine's scripts may run: all a level's own scripts may, the statistics overlay too (the match's end
// puts it back as it was); only "delete" keeps to what is the level's, and the quit ends this machine's part in the
// game.
const BuiltinCommand Builtins[] = {
    {"create", CreateCmd, "create CLASS NAME", Mark::Open},
    {"delete", DeleteCmd, "delete NAME", Mark::LevelObjects},
    {"exists", ExistsCmd, "exists NAME", Mark::Open},
    {"script", ScriptCmd, "script NAME", Mark::Open},
    {"template", TemplateCmd, "template SCRIPT NAME", Mark::Open},
    {"with", WithCmd, "with [..|NAME]", Mark::Open},
    {"version", VersionCmd, "version", Mark::Open},
    {"mem", MemCmd, "mem", Mark::Open},
    {"objs", ObjsCmd, "objs", Mark::Open},
    {"stats", StatsCmd, "stats [[all|coll|ctrl|draw|obj] [0|1]] | [0..2]", Mark::Open},
    {"exit", ExitCmd, "exit", Mark::NetworkRole},
    {"puts", PutsCmd, "puts STRING", Mark::Open},
    {"vector", VectorCommand, "vector operation arg ?arg ...?", Mark::Open},
    {"log", LogCmd<LogLevel::Log>, "log STRING", Mark::Open},
    {"loginf", LogCmd<LogLevel::Info>, "loginf STRING", Mark::Open},
    {"logwrn", LogCmd<LogLevel::Warning>, "logwrn STRING", Mark::Open},
    {"logerr", LogCmd<LogLevel::Error>, "logerr STRING", Mark::Open},
};

} // namespace

// The span refers to a static table, so callers may keep it and need not copy the rows.
std::span<const BuiltinCommand> BuiltinCommands() {
    return Builtins;
}

// The mark is handed over together with the procedure, so a row's mark must be right before
// installation.
void InstallBuiltinCommands(CTclManager* manager) {
    for (const BuiltinCommand& b : Builtins)
        manager->AddTclCommand(b.name, b.proc, b.mark);
}

// Removes by name alone, using the same rows that InstallBuiltinCommands added.
void RemoveBuiltinCommands(CTclManager* manager) {
    for (const BuiltinCommand& b : Builtins)
        manager->RemoveTclCommand(b.name);
}

} // namespace core
