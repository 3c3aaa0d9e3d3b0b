#include "core/scriptguard/gate.h"

#include "core/log.h"
#include "core/tclmanager.h"
#include "core/tcltime.h"

namespace core {
namespace {

bool Before(const Tcl_Time& a, const Tcl_Time& b) {
    return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

int64_t Ms(const Tcl_Time& t) {
    return static_cast<int64_t>(t.sec) * 1000 + t.usec / 1000;
}

} // namespace

ScriptGate::ScriptGate(CTclManager& manager, Tcl_Interp* interp, const scriptbounds::AllowList& allowList,
                       const scriptbounds::Lookups& lookups)
    : manager_(manager), interp_(interp), allowList_(allowList), lookups_(lookups),
      guard_(*this, manager.GetScriptBounds(), allowList, lookups),
      watchdog_([&manager] { return manager.NetworkHost(); }, manager.WatchdogAction()) {
    // Without TCL_ALLOW_INLINE_COMPILATION: Tcl then calls every command, and the trace sees each.
    trace_ = Tcl_CreateObjTrace(interp, 0, 0, OnCommand, this, nullptr);
}

ScriptGate::~ScriptGate() {
    Detach();
}

void ScriptGate::Detach() {
    if (trace_ != nullptr && interp_ != nullptr)
        Tcl_DeleteTrace(interp_, trace_);
    trace_ = nullptr;
    // Tcl frees each record when its command goes, with the interpreter at the latest.
    for (MadeRecord* record : records_)
        record->gate = nullptr;
    records_.clear();
    made_.clear();
    interp_ = nullptr;
}

bool ScriptGate::IsMade(const Tcl_CmdInfo& info) const {
    return made_.contains(info.objClientData) && (allowList_.IsProcedure(info) || allowList_.IsCoroutine(info));
}

int ScriptGate::OnCommand(ClientData data, Tcl_Interp* interp, int, const char*, Tcl_Command token, int objc,
                          Tcl_Obj* const objv[]) {
    auto* self = static_cast<ScriptGate*>(data);
    // This machine's own code pays only for a look at whether it calls what such code made.
    if (self->interp_ != interp || (!self->open_ && self->made_.empty()))
        return TCL_OK;
    Tcl_CmdInfo info;
    if (token == nullptr || Tcl_GetCommandInfoFromToken(token, &info) == 0)
        return TCL_OK;
    if (self->open_)
        return self->guard_.Check(interp, token, info, objc, objv);
    if (!self->IsMade(info))
        return TCL_OK;
    // This machine's code calls what code from another machine made: that code runs through the gate.
    const std::string label = "\"" + ScriptGuard::CommandName(objc > 0 ? Tcl_GetString(objv[0]) : "") + "\"";
    if (!self->Enter(Kind::Call, label))
        return TCL_ERROR;
    self->enteredByCall_ = true;
    self->coroutineAtEntry_ = self->lookups_.CurrentCoroutine(interp);
    // The way out runs after the guard's look at the result, which the guard adds next (the last added runs
    // first). Should the guard refuse the call, the way out is taken here, and the one added stays shut.
    const uint64_t run = self->runNumber_;
    Tcl_NRAddCallback(interp, LeaveAfterCommand, self, reinterpret_cast<ClientData>(static_cast<uintptr_t>(run)),
                      nullptr, nullptr);
    if (self->guard_.Check(interp, token, info, objc, objv) != TCL_OK) {
        self->Leave(TCL_ERROR);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int ScriptGate::LeaveAfterCommand(ClientData data[], Tcl_Interp* interp, int result) {
    auto* self = static_cast<ScriptGate*>(data[0]);
    const auto run = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data[1]));
    if (self->interp_ == interp && self->open_ && self->runNumber_ == run)
        self->Leave(result);
    return result;
}

bool ScriptGate::Enter(Kind kind, std::string label) {
    if (open_)
        return true;
    Tcl_Time now;
    Tcl_GetTime(&now);
    const CTclManager::TimeLimits& limits = manager_.GetTimeLimits();
    uint32_t limitMs = kind == Kind::Call ? limits.networkCallMs : limits.localMs;
    limitedByShare_ = false;
    if (kind == Kind::Call && exhausted_.empty()) {
        const uint64_t used = TimeUsed(Ms(now));
        const uint64_t left = used < limits.networkShareMs ? limits.networkShareMs - used : 0;
        if (left == 0)
            exhausted_ = ShareSpentText();
        if (left < limitMs) {
            limitMs = static_cast<uint32_t>(left);
            limitedByShare_ = true;
        }
    }
    if (!exhausted_.empty()) {
        Refuse(label);
        return false;
    }
    Tcl_Time deadline = TimeAfter(now, limitMs);
    hadOuter_ = Tcl_LimitTypeEnabled(interp_, TCL_LIMIT_TIME) != 0;
    limitedByOuter_ = false;
    if (hadOuter_) {
        Tcl_LimitGetTime(interp_, &outer_);
        if (Before(outer_, deadline)) {
            deadline = outer_;
            limitedByOuter_ = true;
            limitedByShare_ = false;
        }
    }
    Tcl_LimitSetTime(interp_, &deadline);
    Tcl_LimitTypeSet(interp_, TCL_LIMIT_TIME);
    open_ = true;
    ++runNumber_;
    kind_ = kind;
    label_ = std::move(label);
    started_ = now;
    limitMs_ = limitMs;
    waitedAtEntry_ = manager_.WaitedForPlayerMs();
    enteredByCall_ = false;
    coroutineAtEntry_.clear();
    const ScriptBounds& bounds = manager_.GetScriptBounds();
    guard_.BeginRun(kind == Kind::LevelLoad ? bounds.matchMemoryBytes : bounds.memoryBytes);
    watchdog_.Arm(bounds.commandMs);
    return true;
}

int ScriptGate::Refuse(const std::string& label) {
    if (logged_.emplace("\nexhausted").second)
        LogPrintf(LogLevel::Warning, "TCLScript: %s refused: %s%s", label.c_str(), exhausted_.c_str(),
                  HostNote().c_str());
    Tcl_ResetResult(interp_);
    Tcl_SetObjResult(interp_, Tcl_NewStringObj(("TCLScript: refused: " + exhausted_).c_str(), -1));
    return TCL_ERROR;
}

void ScriptGate::Leave(int status) {
    if (!open_ || interp_ == nullptr)
        return;
    open_ = false;
    watchdog_.Disarm();
    const std::string stopped = guard_.StopReason();
    const uint64_t grown = guard_.EndRun();
    Tcl_Time now;
    Tcl_GetTime(&now);
    const uint64_t waited = manager_.WaitedForPlayerMs() - waitedAtEntry_;
    if (!stopped.empty()) {
        LogPrintf(LogLevel::Error, "TCLScript: %s stopped: %s%s", label_.c_str(), stopped.c_str(), HostNote().c_str());
    } else if (status == TCL_ERROR && !limitedByOuter_) {
        // The deadline as it stands now: waiting for the player moved it.
        Tcl_Time deadline;
        Tcl_LimitGetTime(interp_, &deadline);
        if (Tcl_LimitExceeded(interp_) || !Before(now, deadline)) {
            if (limitedByShare_) {
                exhausted_ = ShareSpentText();
                LogPrintf(LogLevel::Error, "TCLScript: %s stopped: %s%s", label_.c_str(), exhausted_.c_str(),
                          HostNote().c_str());
            } else {
                LogPrintf(LogLevel::Error, "TCLScript: %s stopped: it ran longer than its time limit of %u ms%s",
                          label_.c_str(), limitMs_, HostNote().c_str());
            }
        }
    }
    if (kind_ == Kind::Call) {
        const uint64_t ran = MsBetween(started_, now);
        const uint64_t spent = ran > waited ? ran - waited : 0;
        runs_.emplace_back(Ms(now), spent);
        runsSum_ += spent;
        growth_ += grown;
        const uint64_t matchBytes = manager_.GetScriptBounds().matchMemoryBytes;
        if (exhausted_.empty() && growth_ > matchBytes) {
            exhausted_ = "scripts that came from another machine grew the game's memory by more than " +
                         std::to_string(matchBytes >> 20) + " MB";
            LogPrintf(LogLevel::Error, "TCLScript: %s%s", exhausted_.c_str(), HostNote().c_str());
        }
    }
    // The outer evaluation's limit comes back, moved on by the time waited for the player meanwhile; setting it
    // also clears a limit this run ran out of.
    if (hadOuter_) {
        Tcl_Time outer = TimeAfter(outer_, waited);
        Tcl_LimitSetTime(interp_, &outer);
        Tcl_LimitTypeSet(interp_, TCL_LIMIT_TIME);
    } else {
        Tcl_LimitTypeReset(interp_, TCL_LIMIT_TIME);
    }
    enteredByCall_ = false;
    coroutineAtEntry_.clear();
}

std::string ScriptGate::HostNote() const {
    const std::string host = manager_.NetworkHost();
    return host.empty() ? std::string() : " (host " + host + ")";
}

std::string ScriptGate::ShareSpentText() const {
    const CTclManager::TimeLimits& limits = manager_.GetTimeLimits();
    return "scripts that came from another machine used up their share of " + std::to_string(limits.networkShareMs) +
           " ms in any " + std::to_string(limits.networkWindowMs) + " ms";
}

uint64_t ScriptGate::TimeUsed(int64_t nowMs) {
    const int64_t from = nowMs - static_cast<int64_t>(manager_.GetTimeLimits().networkWindowMs);
    while (!runs_.empty() && runs_.front().first < from) {
        runsSum_ -= runs_.front().second;
        runs_.pop_front();
    }
    return runsSum_;
}

void ScriptGate::CommandMade(Tcl_Interp* interp, Tcl_Obj* name) {
    Tcl_Command command = Tcl_FindCommand(interp, Tcl_GetString(name), nullptr, TCL_NAMESPACE_ONLY);
    Tcl_CmdInfo info;
    if (command == nullptr || Tcl_GetCommandInfoFromToken(command, &info) == 0 ||
        !(allowList_.IsProcedure(info) || allowList_.IsCoroutine(info)) || made_.contains(info.objClientData))
        return;
    Tcl_Obj* full = Tcl_NewObj();
    Tcl_IncrRefCount(full);
    Tcl_GetCommandFullName(interp, command, full);
    auto* record = new MadeRecord{this, info.objClientData};
    // Followed through renames; forgotten when deleted, since its data's address may come back for another.
    if (Tcl_TraceCommand(interp, Tcl_GetString(full), TCL_TRACE_DELETE, MadeCommandDeleted, record) == TCL_OK) {
        made_.insert(info.objClientData);
        records_.push_back(record);
    } else {
        delete record;
    }
    Tcl_DecrRefCount(full);
}

void ScriptGate::MadeCommandDeleted(ClientData data, Tcl_Interp*, const char*, const char*, int) {
    auto* record = static_cast<MadeRecord*>(data);
    if (ScriptGate* gate = record->gate) {
        gate->made_.erase(record->key);
        gate->records_.remove(record);
    }
    delete record;
}

bool ScriptGate::MayYield(Tcl_Interp* interp) {
    return !enteredByCall_ || coroutineAtEntry_.empty() || lookups_.CurrentCoroutine(interp) != coroutineAtEntry_;
}

} // namespace core
