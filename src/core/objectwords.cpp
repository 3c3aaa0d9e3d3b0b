#include "core/objectwords.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/classdescriptor.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"

// Tcl's interface for command-name resolvers is part of its internal interface (declared in its private
// headers only), so it is declared here with the signature libtcl exports.
extern "C" {
typedef int(VarnoResolveCmdProc)(Tcl_Interp* interp, const char* name, Tcl_Namespace* context, int flags,
                                 Tcl_Command* result);
void Tcl_AddInterpResolvers(Tcl_Interp* interp, const char* name, VarnoResolveCmdProc* cmdProc, void* varProc,
                            void* compiledVarProc);
}

namespace core {
namespace {

// What the dispatcher of object words keeps in one interpreter, held by it (Tcl_SetAssocData) so that
// each interpreter resolves words to its own dispatcher command, never to another interpreter's. The
// interpreter and the dispatcher command each own it; the last of the two to go frees it.
struct ObjectWordDispatch {
    // The object and command a word named when it was last called, with what they were resolved against.
    // Words are found by the address of their Tcl object: a compiled script hands the dispatcher the same
    // literal on every call. The text is compared too, since a freed object's address comes back for
    // another word. An object's or command's pointer is used only while the tree's generation is the one
    // seen when resolving it, so a deleted, renamed or moved object is never reached through an old entry.
    struct ResolvedWord {
        const Tcl_Obj* word = nullptr; // compared only, never read
        std::string text;
        const CObjManager* kernel = nullptr;
        uint64_t generation = 0;
        CBase* base = nullptr; // the current object a relative word was resolved from; null for absolute ones
        CBase* object = nullptr;
        CCommandPrototype* proto = nullptr;
    };
    static constexpr size_t ResolvedWordSlots = 256;

    CTclManager* manager = nullptr;
    Tcl_Command token = nullptr;        // the dispatcher of object words
    Tcl_Command unknown = nullptr;      // "unknown", the same dispatch for words Tcl did not find
    Tcl_Command unknownShown = nullptr; // its visible twin, which only "info commands" meets
    Tcl_Command realRename = nullptr;   // Tcl's own "rename", hidden behind the engine's guard of it
    bool resolving = false;             // guards the resolver against its own lookups
    int owners = 3;                     // the interpreter, the dispatcher command and the visible "unknown"
    std::array<ResolvedWord, ResolvedWordSlots> resolved;

    ResolvedWord& SlotOf(const Tcl_Obj* word) {
        auto bits = reinterpret_cast<uintptr_t>(word) >> 4;
        return resolved[static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 56) % ResolvedWordSlots];
    }
};

constexpr const char* ObjectWordDispatchKey = "varno::dispatch";

ObjectWordDispatch* DispatchOf(Tcl_Interp* interp) {
    return static_cast<ObjectWordDispatch*>(Tcl_GetAssocData(interp, ObjectWordDispatchKey, nullptr));
}

void ReleaseObjectWordDispatch(ObjectWordDispatch* state) {
    state->token = nullptr;
    if (--state->owners == 0)
        delete state;
}

void DispatcherCommandDeleted(ClientData data) {
    ReleaseObjectWordDispatch(static_cast<ObjectWordDispatch*>(data));
}

void DispatchInterpDeleted(ClientData data, Tcl_Interp*) {
    ReleaseObjectWordDispatch(static_cast<ObjectWordDispatch*>(data));
}

void ShownUnknownDeleted(ClientData data) {
    auto* state = static_cast<ObjectWordDispatch*>(data);
    state->unknownShown = nullptr;
    if (--state->owners == 0)
        delete state;
}

// The dispatcher's own names: "unknown" (which Tcl calls as "::unknown" for a word it did not find) and
// "::varno::dispatch". Both live as hidden commands, out of reach of a script's rename, proc or namespace delete,
// and these names always mean them, whatever command a script made under the same name.
Tcl_Command BridgeCommand(const ObjectWordDispatch& state, const char* name, Tcl_Namespace* context,
                          Tcl_Interp* interp) {
    const bool global = context == nullptr || context == Tcl_GetGlobalNamespace(interp);
    if (std::strcmp(name, "::unknown") == 0 || (global && std::strcmp(name, "unknown") == 0))
        return state.unknown;
    if (std::strcmp(name, "::varno::dispatch") == 0 || (global && std::strcmp(name, "varno::dispatch") == 0))
        return state.token;
    return nullptr;
}

// "path.command" words are no Tcl commands, so Tcl would look each one up, fail and call "unknown" on every call.
// The resolver hands such a word to the dispatcher directly and Tcl keeps that answer with the word, so a
// compiled loop resolves each word once. A real command of the same name still wins: it is looked for first,
// and creating one later drops the kept answers (the global namespace has a command path for that, see
// InstallObjectWords).
int ResolveObjectWord(Tcl_Interp* interp, const char* name, Tcl_Namespace* context, int flags, Tcl_Command* result) {
    ObjectWordDispatch* state = DispatchOf(interp);
    if (state == nullptr || state->resolving || state->token == nullptr)
        return TCL_CONTINUE;
    if (Tcl_Command bridge = BridgeCommand(*state, name, context, interp)) {
        *result = bridge;
        return TCL_OK;
    }
    if (std::strchr(name, '.') == nullptr || std::strstr(name, "::") != nullptr)
        return TCL_CONTINUE;
    state->resolving = true;
    Tcl_Command real = Tcl_FindCommand(interp, name, context, flags & ~TCL_LEAVE_ERR_MSG);
    state->resolving = false;
    if (real != nullptr)
        return TCL_CONTINUE;
    *result = state->token;
    return TCL_OK;
}

std::string Format(const char* format, const std::string& a, const std::string& b = {}, const std::string& c = {}) {
    int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str());
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str(), c.c_str());
    text.resize(text.size() - 1);
    return text;
}

const char* TypeWord(ValueType type) {
    switch (type) {
    case ValueType::Bool:
        return "boolean";
    case ValueType::Int:
        return "integer";
    case ValueType::Float:
        return "float";
    case ValueType::Object:
        return "object handle";
    default:
        return "value";
    }
}

// The command whose handler ends now fails with the refusal noted while it ran: an object one of its arguments named
// was not one code from another machine may reach (whatever its handler made of the missing object), or it caused a
// wait for the player, which such code is not given (a box it caused was logged instead).
int FailRefused(CTclManager* self, const CCommandPrototype* proto, const std::string& objectName) {
    const std::string refusedArgument = self->TakeRefusedArgument(self->CommandDepth());
    const std::string refusedWait = self->TakeRefusedWait(self->CommandDepth());
    if (!refusedArgument.empty()) {
        self->RefuseArgument(proto->mark, objectName + "." + proto->name, refusedArgument);
        return TCL_ERROR;
    }
    self->SetErrorResult(Format("TCLScript: %s.%s - refused: scripts that came from another machine wait for no "
                                "answer from the player (%s).",
                                objectName, proto->name, refusedWait));
    return TCL_ERROR;
}

// Resolves the word (through the interpreter's resolved words when `dispatch` is given), converts the
// arguments, runs the command and sets the interpreter's result or error text.
int RunObjectWord(CTclManager* self, ObjectWordDispatch* dispatch, Tcl_Interp* interp, int objc,
                  Tcl_Obj* const objv[]) {
    CObjManager* kernel = GetObjManager();
    if (kernel == nullptr) {
        self->SetErrorResult("TCLScript: unknown - no command word.");
        return TCL_ERROR;
    }
    int wordLength;
    const char* wordText = Tcl_GetStringFromObj(objv[0], &wordLength);
    std::string_view word(wordText, static_cast<size_t>(wordLength));
    CBase* object = nullptr;
    CCommandPrototype* proto = nullptr;
    ObjectWordDispatch::ResolvedWord* slot = dispatch != nullptr ? &dispatch->SlotOf(objv[0]) : nullptr;
    // A word without a leading "/" is resolved from the current object, which may differ from call to call.
    CBase* base = word.empty() || word.front() != '/' ? kernel->GetCurrent() : nullptr;
    if (slot != nullptr && slot->word == objv[0] && slot->generation == kernel->TreeGeneration() &&
        slot->kernel == kernel && slot->base == base && slot->text == word) {
        object = slot->object;
        proto = slot->proto;
    } else {
        size_t dot = word.rfind('.');
        std::string_view commandName = word;
        if (dot != std::string_view::npos) {
            std::string_view path = word.substr(0, dot);
            commandName = word.substr(dot + 1);
            object = kernel->Lookup(path);
            if (object == nullptr) {
                self->SetErrorResult(
                    Format("TCLScript: %s.%s - object unknown.", std::string(path), std::string(commandName)));
                return TCL_ERROR;
            }
        } else {
            object = kernel->GetCurrent();
            if (object == nullptr) {
                self->SetErrorResult(Format("TCLScript: %s - no current object.", std::string(commandName)));
                return TCL_ERROR;
            }
        }
        proto = object->GetClassDescriptor()->FindCommand(commandName);
        if (proto == nullptr) {
            self->SetErrorResult(Format("TCLScript: %s.%s - command unknown on class %s.", object->GetName(),
                                        std::string(commandName), object->GetClassDescriptor()->Name()));
            return TCL_ERROR;
        }
        if (slot != nullptr) {
            slot->word = objv[0];
            slot->text.assign(word);
            slot->kernel = kernel;
            slot->generation = kernel->TreeGeneration();
            slot->base = base;
            slot->object = object;
            slot->proto = proto;
        }
    }

    // The prototype is the call frame: a nested call of the same command saves the outer call's frame and
    // gives it back afterwards.
    std::unique_ptr<CCommandPrototype::Frame> outer;
    if (proto->callDepth > 0)
        outer = std::make_unique<CCommandPrototype::Frame>(proto->SaveFrame());
    struct DepthGuard {
        CCommandPrototype* proto;
        std::unique_ptr<CCommandPrototype::Frame>& outer;
        ~DepthGuard() {
            --proto->callDepth;
            if (outer)
                proto->RestoreFrame(std::move(*outer));
        }
    } guard{proto, outer};
    ++proto->callDepth;

    // What code from another machine may run, and on which objects, is the command's row's to say; this machine's own
    // code runs every command, and pays one test for it.
    const bool guarded = proto->mark != Mark::Open && self->RunningOrigin() == Origin::OtherMachine;
    if (guarded && !self->MayRun(proto->mark, object)) {
        self->RefuseRun(proto->mark, object->GetName() + "." + proto->name);
        return TCL_ERROR;
    }
    std::vector<int> unconverted;
    if (!proto->GetInputArgs(interp, objc, objv, &unconverted)) {
        self->SetErrorResult(Format("TCLScript: %s.%s - TCL GetInputArgs Error", object->GetName(), proto->name));
        return TCL_ERROR;
    }
    for (int k : unconverted)
        LogPrintf(LogLevel::Warning, "TCLScript: %s.%s - argument %d \"%s\" is not a %s; the previous value is used.",
                  object->GetName().c_str(), proto->name.c_str(), k + 1, LogExcerpt(Tcl_GetString(objv[k + 1])).c_str(),
                  TypeWord(proto->args[k].type));
    // An object named as an argument is checked as the command's own object is.
    if (guarded)
        for (int k = 0; k < proto->argCount; ++k) {
            if (proto->args[k].type != ValueType::Object)
                continue;
            const CBase* named = kernel->GetObjectByHandle(proto->ArgObject(k));
            if (named != nullptr && !self->MayRun(proto->mark, named)) {
                self->RefuseArgument(proto->mark, object->GetName() + "." + proto->name, named->GetFullName());
                return TCL_ERROR;
            }
        }
    proto->errorText.clear();
    // The handler may delete the object: a message reads its name only while it lives, and takes the name of one that
    // is gone from the path the call named it by (the current object's word names none). Nothing is copied for a call
    // that succeeds.
    const uint32_t handle = object->GetHandle();
    const auto objectName = [&]() -> std::string {
        if (IsAlive(object, handle))
            return object->GetName();
        const size_t dot = word.rfind('.');
        const std::string_view path = word.substr(0, dot != std::string_view::npos ? dot : 0);
        const std::string_view name = path.substr(path.rfind('/') + 1);
        return name.empty() ? "(deleted)" : std::string(name);
    };
    bool handled;
    {
        CTclManager::CommandCall running(self, proto->mark);
        handled = proto->ArgsInRange(object) && proto->handler(object, proto);
        // A refusal noted while the handler ran fails the command whatever the handler made of it; the player's own
        // calls meet none, and pay a test.
        if (self->RefusalPending(self->CommandDepth()))
            return FailRefused(self, proto, objectName());
    }
    // A loop of the command's that stopped once the budget of such code was spent.
    if (!handled && self->ScriptBudgetSpent()) {
        self->SetErrorResult(Format("TCLScript: %s.%s - stopped: scripts that came from another machine spent their "
                                    "time.",
                                    objectName(), proto->name));
        return TCL_ERROR;
    }
    if (!handled) {
        if (!proto->errorText.empty())
            self->SetErrorResult("TCLScript: " + proto->errorText);
        else
            self->SetErrorResult(Format("TCLScript: %s.%s - command execution error.", objectName(), proto->name));
        return TCL_ERROR;
    }
    if (!proto->SetOutputArgs(interp)) {
        self->SetErrorResult(Format("TCLScript: %s.%s - TCL SetOutputArgs Error", objectName(), proto->name));
        return TCL_ERROR;
    }
    return TCL_OK;
}

// The dispatcher as "unknown" (the word follows "unknown"), and as the command the resolver hands a word to (the
// word first).
int UnknownCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* self = static_cast<CTclManager*>(data);
    if (objc < 2) {
        self->SetErrorResult("TCLScript: unknown - no command word.");
        return TCL_ERROR;
    }
    ObjectWordDispatch* dispatch = DispatchOf(interp);
    if (dispatch == nullptr || dispatch->manager != self)
        return RunObjectWord(self, nullptr, interp, objc - 1, objv + 1);
    return RunObjectWord(self, dispatch, interp, objc - 1, objv + 1);
}

// The visible "unknown": the resolver hands every call of the name to the hidden dispatcher, so this one runs only
// when reached by its token; it dispatches the same way.
int ShownUnknownCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* dispatch = static_cast<ObjectWordDispatch*>(data);
    if (dispatch->manager == nullptr || objc < 2) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("TCLScript: unknown - no command word.", -1));
        return TCL_ERROR;
    }
    return RunObjectWord(dispatch->manager, dispatch, interp, objc - 1, objv + 1);
}

int DispatchWord(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* dispatch = static_cast<ObjectWordDispatch*>(data);
    if (dispatch->manager == nullptr) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("TCLScript: unknown - no command word.", -1));
        return TCL_ERROR;
    }
    // Called by its own name ("::varno::dispatch WORD ARGS"), it takes the word after it, as "unknown" does.
    const char* word = Tcl_GetString(objv[0]);
    if (std::strcmp(word, "::varno::dispatch") == 0 || std::strcmp(word, "varno::dispatch") == 0) {
        if (objc < 2) {
            dispatch->manager->SetErrorResult("TCLScript: unknown - no command word.");
            return TCL_ERROR;
        }
        return RunObjectWord(dispatch->manager, dispatch, interp, objc - 1, objv + 1);
    }
    return RunObjectWord(dispatch->manager, dispatch, interp, objc, objv);
}

// "rename" finds a command through the resolver too, so the dispatcher's names (and every object word) would let
// it delete the hidden dispatcher: Tcl's own rename is kept hidden behind one that refuses those.
int RenameCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const ObjectWordDispatch* state = DispatchOf(interp);
    if (objc == 3) {
        const char* name = Tcl_GetString(objv[1]);
        Tcl_Command target = Tcl_FindCommand(interp, name, nullptr, 0);
        if (state != nullptr && target != nullptr && (target == state->token || target == state->unknown)) {
            LogPrintf(LogLevel::Warning, "rename %s refused: the dispatcher of object commands belongs to the engine",
                      LogExcerpt(name).c_str());
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("can't rename \"%s\": the dispatcher of object commands "
                                                   "belongs to the engine",
                                                   name));
            return TCL_ERROR;
        }
    }
    Tcl_CmdInfo info;
    if (state == nullptr || state->realRename == nullptr ||
        Tcl_GetCommandInfoFromToken(state->realRename, &info) == 0 || info.objProc == nullptr) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("rename is not available", -1));
        return TCL_ERROR;
    }
    return info.objProc(info.objClientData, interp, objc, objv);
}

} // namespace

void InstallObjectWords(CTclManager& manager) {
    Tcl_Interp* interp = manager.Interp();
    if (interp == nullptr)
        return;
    auto* dispatch = new ObjectWordDispatch;
    dispatch->manager = &manager;
    Tcl_SetAssocData(interp, ObjectWordDispatchKey, DispatchInterpDeleted, dispatch);
    // Hidden commands: a safe interpreter can neither name nor expose them, so no rename, proc, alias or namespace
    // delete reaches them; the resolver hands them out under their names.
    dispatch->unknown = Tcl_CreateObjCommand(interp, "unknown", UnknownCommand, &manager, nullptr);
    manager.ListEngineCommand(dispatch->unknown);
    Tcl_HideCommand(interp, "unknown", "unknown");
    // Tcl keeps hidden commands out of the namespace's table, where "info commands" looks: a visible command of the
    // same name stands there for the dispatcher. A script may make another in its place; calls keep reaching the
    // hidden one.
    dispatch->unknownShown =
        Tcl_CreateObjCommand(interp, "unknown", ShownUnknownCommand, dispatch, ShownUnknownDeleted);
    manager.ListEngineCommand(dispatch->unknownShown);
    dispatch->token = Tcl_CreateObjCommand(interp, "varno_dispatch", DispatchWord, dispatch, DispatcherCommandDeleted);
    manager.ListObjectWordDispatcher(dispatch->token);
    Tcl_HideCommand(interp, "varno_dispatch", "varno_dispatch");
    dispatch->realRename = Tcl_FindCommand(interp, "rename", nullptr, TCL_GLOBAL_ONLY);
    if (dispatch->realRename == nullptr || Tcl_HideCommand(interp, "rename", "rename") != TCL_OK)
        dispatch->realRename = nullptr;
    else
        Tcl_CreateObjCommand(interp, "rename", RenameCommand, nullptr, nullptr);
    // Tcl drops the command lookups it keeps with words only in namespaces that have a command path; the global
    // namespace's own, which changes no lookup, makes a newly created command replace a word the resolver
    // answered before.
    Tcl_Eval(interp, "namespace path ::");
    Tcl_ResetResult(interp);
    Tcl_AddInterpResolvers(interp, "varno", ResolveObjectWord, nullptr, nullptr);
}

void RemoveObjectWords(CTclManager& manager) {
    Tcl_Interp* interp = manager.Interp();
    ObjectWordDispatch* dispatch = interp != nullptr ? DispatchOf(interp) : nullptr;
    if (dispatch == nullptr)
        return;
    if (dispatch->unknown != nullptr)
        Tcl_DeleteCommandFromToken(interp, dispatch->unknown);
    dispatch->unknown = nullptr;
    dispatch->realRename = nullptr;
    dispatch->manager = nullptr;
    // Last, as deleting it may free the state.
    if (dispatch->unknownShown != nullptr)
        Tcl_DeleteCommandFromToken(interp, dispatch->unknownShown);
}

} // namespace core
