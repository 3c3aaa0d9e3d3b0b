/*
 * Watches commands through a Tcl trace: OnCommand asks ScriptCost before a command runs, and
 * AfterCommand, queued from it, checks the result. guarded_ maps each watched interpreter to its
 * trace, and a deletion callback takes out those that Tcl deletes. Between BeginEvaluation and
 * EndEvaluation the growth of memory is held against a limit; past it, Stop records a reason,
 * which HaltIfStopped then gives as the answer to the commands that follow. ownCalls_ lets the
 * guard's own look-ups through unjudged. The time limit of the game's interpreter has to be set
 * before BeginEvaluation, which copies it to the children.
 */
#include "core/scriptguard.h"

#include <algorithm>

#include "core/log.h"
#include "platform/os/memorystatus.h"

namespace core {
namespace {

// Refusals logged per guard: past that, a script that calls ever new names would only fill the log.
constexpr size_t MostLoggedRefusals = 256;
// How often the game's memory is read: every so many commands, or sooner after so many bytes of results.
constexpr uint32_t CommandsPerMemoryReading = 256;
// Sixteen results of the longest default value, 1 MiB each, bring on a reading, long before 256
// commands have run.
constexpr uint64_t BytesPerMemoryReading = 16u << 20;

// Whole milliseconds from one time to the other, rounded down, and 0 once the second has passed.
// From 10 s 900000 us to 12 s 100000 us it is 2000000 - 800000 = 1200000 us, so 1200 ms.
uint64_t MsUntil(const Tcl_Time& from, const Tcl_Time& to) {
    const int64_t us = (static_cast<int64_t>(to.sec) - from.sec) * 1000000 + (to.usec - from.usec);
    return us > 0 ? static_cast<uint64_t>(us) / 1000 : 0;
}

} // namespace

// The cost rules and Tcl's trace command are looked up before the first trace is attached, because
// OnCommand needs the rules from the first command it sees.
ScriptGuard::ScriptGuard(Tcl_Interp* interp, const ScriptBounds& bounds) : cost_(bounds), main_(interp) {
    cost_.Learn(interp);
    if (Tcl_Command trace = Tcl_FindCommand(interp, "::trace", nullptr, TCL_GLOBAL_ONLY); trace != nullptr)
        haveTraceCommand_ = Tcl_GetCommandInfoFromToken(trace, &traceCommand_) != 0 && traceCommand_.objProc != nullptr;
    Attach(interp);
    AttachChildren(interp);
}

ScriptGuard::~ScriptGuard() {
    Detach();
    for (Tcl_Obj*& name : pendingNames_)
        if (name != nullptr)
            Tcl_DecrRefCount(name);
}

// Both the trace and the deletion callback are withdrawn, since each holds a plain pointer to this
// guard. A second call finds guarded_ empty and changes nothing; with main_ null, CheckScript lets
// scripts pass unread.
void ScriptGuard::Detach() {
    for (const auto& [interp, trace] : guarded_) {
        Tcl_DeleteTrace(interp, trace);
        Tcl_DontCallWhenDeleted(interp, OnInterpDeleted, this);
    }
    guarded_.clear();
    main_ = nullptr;
}

// Null and an interpreter already guarded are passed over, so one interpreter never gets two
// traces. A child made during an evaluation takes the deadline here, as BeginEvaluation reached
// only those guarded at its start.
void ScriptGuard::Attach(Tcl_Interp* interp) {
    if (interp == nullptr || guarded_.contains(interp))
        return;
    // Without TCL_ALLOW_INLINE_COMPILATION: Tcl then calls every command, and the trace sees each.
    Tcl_Trace trace = Tcl_CreateObjTrace(interp, 0, 0, OnCommand, this, nullptr);
    guarded_.emplace(interp, trace);
    Tcl_CallWhenDeleted(interp, OnInterpDeleted, this);
    if (evaluating_ && interp != main_ && main_ != nullptr && Tcl_LimitTypeEnabled(main_, TCL_LIMIT_TIME)) {
        Tcl_Time deadline;
        Tcl_LimitGetTime(main_, &deadline);
        Tcl_LimitSetTime(interp, &deadline);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
    }
}

// Children made before the guard (by this machine's own scripts) are guarded as well.
void ScriptGuard::AttachChildren(Tcl_Interp* parent) {
    Tcl_Obj* words[2] = {Tcl_NewStringObj("::interp", -1), Tcl_NewStringObj("slaves", -1)};
    for (Tcl_Obj* word : words)
        Tcl_IncrRefCount(word);
    // The parent is traced already, so this has to run as the guard's own call. The list comes
    // back with a reference, given up at the end.
    Tcl_Obj* names = Candidates(parent, 2, words);
    for (Tcl_Obj* word : words)
        Tcl_DecrRefCount(word);
    if (names == nullptr)
        return;
    int count = 0;
    Tcl_Obj** children = nullptr;
    if (Tcl_ListObjGetElements(nullptr, names, &count, &children) == TCL_OK) {
        for (int i = 0; i < count; ++i) {
            Tcl_Interp* child = Tcl_GetSlave(parent, Tcl_GetString(children[i]));
            if (child != nullptr && !guarded_.contains(child)) {
                Attach(child);
                AttachChildren(child);
            }
        }
    }
    Tcl_DecrRefCount(names);
}

void ScriptGuard::OnInterpDeleted(ClientData data, Tcl_Interp* interp) {
    static_cast<ScriptGuard*>(data)->Forget(interp);
}

// Tcl is deleting the interpreter and its traces with it, so only the map entry has to go.
void ScriptGuard::Forget(Tcl_Interp* interp) {
    guarded_.erase(interp);
    if (interp == main_)
        main_ = nullptr;
}

void ScriptGuard::BeginEvaluation(uint64_t memoryBytes) {
    evaluating_ = true;
    stopReason_.clear();
    memoryLimit_ = memoryBytes;
    memoryAtStart_ = platform::ProcessMemoryInUse();
    commandsSinceMemory_ = 0;
    bytesSinceMemory_ = 0;
    if (main_ == nullptr || !Tcl_LimitTypeEnabled(main_, TCL_LIMIT_TIME))
        return;
    Tcl_Time deadline;
    Tcl_LimitGetTime(main_, &deadline);
    for (const auto& [interp, trace] : guarded_) {
        if (interp == main_)
            continue;
        Tcl_LimitSetTime(interp, &deadline);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
    }
}

// Only the children lose their limit; that of the main interpreter is left to the code that set
// it. stopReason_ stays readable afterwards, and a process that shrank counts as growth of 0.
uint64_t ScriptGuard::EndEvaluation() {
    evaluating_ = false;
    for (const auto& [interp, trace] : guarded_)
        if (interp != main_)
            Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
    const uint64_t now = platform::ProcessMemoryInUse();
    return now > memoryAtStart_ ? now - memoryAtStart_ : 0;
}

bool ScriptGuard::CheckScript(Tcl_Obj* script) {
    if (main_ == nullptr || script == nullptr)
        return true;
    const ScriptVerdict verdict = cost_.ScriptObject(script);
    if (verdict.Ok())
        return true;
    Refuse(main_, "script", verdict);
    return false;
}

// An error returned from a trace keeps the command from running, so a refusal takes effect before
// the command has done anything.
int ScriptGuard::OnCommand(ClientData data, Tcl_Interp* interp, int, const char*, Tcl_Command token, int objc,
                           Tcl_Obj* const objv[]) {
    auto* self = static_cast<ScriptGuard*>(data);
    if (self->ownCalls_ > 0)
        return TCL_OK;
    // A stopped evaluation unwinds at once; Tcl's own limit looks only at every tenth command.
    if (self->HaltIfStopped(interp))
        return TCL_ERROR;
    std::string name;
    ScriptFollowUp followUp = ScriptFollowUp::None;
    const ScriptVerdict verdict = self->cost_.Command(*self, interp, token, objc, objv, name, followUp);
    if (!verdict.Ok())
        return self->Refuse(interp, name, verdict);
    if (++self->commandsSinceMemory_ >= CommandsPerMemoryReading) {
        self->CheckMemory();
        if (self->HaltIfStopped(interp))
            return TCL_ERROR;
    }
    // The 64 slots are used in turn: command 65 takes the slot of the first and releases the name
    // held there. The slot's own reference keeps the name alive after the command's words are
    // freed.
    const uint32_t slot = self->nextName_++ % std::size(self->pendingNames_);
    if (self->pendingNames_[slot] != nullptr)
        Tcl_DecrRefCount(self->pendingNames_[slot]);
    self->pendingNames_[slot] = objc > 0 ? objv[0] : nullptr;
    if (self->pendingNames_[slot] != nullptr)
        Tcl_IncrRefCount(self->pendingNames_[slot]);
    // Runs once the command has finished, with its result in the interpreter.
    Tcl_NRAddCallback(interp, AfterCommand, self, reinterpret_cast<ClientData>(static_cast<uintptr_t>(followUp)),
                      reinterpret_cast<ClientData>(static_cast<uintptr_t>(slot)), nullptr);
    return TCL_OK;
}

int ScriptGuard::AfterCommand(ClientData data[], Tcl_Interp* interp, int result) {
    auto* self = static_cast<ScriptGuard*>(data[0]);
    const auto followUp = static_cast<ScriptFollowUp>(reinterpret_cast<uintptr_t>(data[1]));
    const auto slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data[2]));
    // A failed command keeps its own error, and an interpreter that was deleted meanwhile has left
    // guarded_ and is not touched.
    if (self->ownCalls_ > 0 || result != TCL_OK || !self->guarded_.contains(interp) ||
        followUp == ScriptFollowUp::ResultKnown)
        return result;
    if (followUp == ScriptFollowUp::ChildInterpreters) {
        // Making a child leaves its name as the result, by which the parent finds it; it is
        // guarded here before the script's next command can use it.
        if (Tcl_Interp* child = Tcl_GetSlave(interp, Tcl_GetStringResult(interp)); child != nullptr) {
            self->Attach(child);
            self->AttachChildren(child);
        }
    }
    Tcl_Obj* value = Tcl_GetObjResult(interp);
    const ScriptVerdict verdict = self->cost_.Value(value);
    if (!verdict.Ok()) {
        Tcl_Obj* name = self->pendingNames_[slot];
        const std::string command = name != nullptr ? std::string(Tcl_GetString(name)).substr(0, 60) : "a command";
        return self->Refuse(interp, command, verdict);
    }
    // Only a result that has its text already counts towards the next reading; asking others for a
    // length would build the text.
    if (value->bytes != nullptr) {
        self->bytesSinceMemory_ += static_cast<uint64_t>(value->length);
        if (self->bytesSinceMemory_ >= BytesPerMemoryReading) {
            self->CheckMemory();
            if (self->HaltIfStopped(interp))
                return TCL_ERROR;
        }
    }
    return TCL_OK;
}

// The error is an ordinary one, which a script can catch and go on from. Once 256 refusals are
// logged, new ones still fail the command but leave no line in the log.
int ScriptGuard::Refuse(Tcl_Interp* interp, std::string_view command, const ScriptVerdict& verdict) {
    const std::string what = cost_.Describe(verdict);
    const std::string name(command);
    if (logged_.size() < MostLoggedRefusals && logged_.emplace(name + "\n" + what).second)
        LogPrintf(LogLevel::Warning, "%s refused: scripts that came from another machine %s", name.c_str(),
                  what.c_str());
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("TCLScript: %s - refused: scripts that came from another machine %s.",
                                           name.c_str(), what.c_str()));
    Tcl_SetErrorCode(interp, "VARNO", "REFUSED", nullptr);
    return TCL_ERROR;
}

void ScriptGuard::Stop(std::string reason) {
    stopReason_ = std::move(reason);
    Tcl_Time now;
    Tcl_GetTime(&now);
    for (const auto& [interp, trace] : guarded_) {
        Tcl_LimitSetTime(interp, &now);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
    }
}

// Catching this error does not help a script: its next command fails with the same reason.
bool ScriptGuard::HaltIfStopped(Tcl_Interp* interp) {
    if (!evaluating_ || stopReason_.empty())
        return false;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("TCLScript: stopped: %s", stopReason_.c_str()));
    return true;
}

void ScriptGuard::CheckMemory() {
    commandsSinceMemory_ = 0;
    bytesSinceMemory_ = 0;
    if (!evaluating_ || !stopReason_.empty())
        return;
    const uint64_t now = platform::ProcessMemoryInUse();
    // The first comparison keeps the unsigned difference from wrapping when memory has shrunk.
    // From 500 MB with a limit of 256 MB, 756 MB still passes and one byte more stops the
    // evaluation.
    if (now > memoryAtStart_ && now - memoryAtStart_ > memoryLimit_)
        Stop("it grew the game's memory by more than " + std::to_string(memoryLimit_ >> 20) + " MB");
}

uint64_t ScriptGuard::RemainingMs(Tcl_Interp* interp) {
    if (!Tcl_LimitTypeEnabled(interp, TCL_LIMIT_TIME))
        return UINT64_MAX;
    Tcl_Time now, deadline;
    Tcl_GetTime(&now);
    Tcl_LimitGetTime(interp, &deadline);
    return MsUntil(now, deadline);
}

Tcl_Obj* ScriptGuard::Candidates(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ++ownCalls_;
    // The saved state gives the script back its result and error details after the look-up. The
    // names need a reference of their own before the restore, which replaces the interpreter's
    // result.
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj* names = nullptr;
    if (Tcl_EvalObjv(interp, objc, objv, 0) == TCL_OK) {
        names = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(names);
    }
    Tcl_RestoreInterpState(interp, state);
    --ownCalls_;
    return names;
}

bool ScriptGuard::ReadRunsScripts(Tcl_Interp* interp, std::string_view name) {
    // Tcl's own "trace" command, found when the guard began: a script's command of that name does not answer.
    if (!haveTraceCommand_)
        return true;
    Tcl_Obj* words[4] = {Tcl_NewStringObj("trace", -1), Tcl_NewStringObj("info", -1), Tcl_NewStringObj("variable", -1),
                         Tcl_NewStringObj(name.data(), static_cast<int>(name.size()))};
    for (Tcl_Obj* word : words)
        Tcl_IncrRefCount(word);
    ++ownCalls_;
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    // Doubt counts as traced: an error, or an answer that is no list, leaves this true.
    bool traced = true;
    if (traceCommand_.objProc(traceCommand_.objClientData, interp, 4, words) == TCL_OK) {
        int count = 1;
        traced = Tcl_ListObjLength(nullptr, Tcl_GetObjResult(interp), &count) != TCL_OK || count > 0;
    }
    Tcl_RestoreInterpState(interp, state);
    --ownCalls_;
    for (Tcl_Obj* word : words)
        Tcl_DecrRefCount(word);
    return traced;
}

} // namespace core
