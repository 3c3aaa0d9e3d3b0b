#include "core/scriptguard/guard.h"

#include "core/log.h"
#include "core/scriptguard/clock.h"
#include "core/scriptguard/watchdog.h"
#include "platform/os/memorystatus.h"

namespace core {
namespace {

// Refusals logged per guard: past that, a script that calls ever new names would only fill the log.
constexpr size_t MostLoggedRefusals = 256;
// How often the game's memory is read: every so many commands, or sooner after so many bytes of results.
constexpr uint32_t CommandsPerMemoryReading = 256;
constexpr uint64_t BytesPerMemoryReading = 16u << 20;

} // namespace

// What a command that grows a variable leaves for the look after it ran.
struct ScriptGuard::Kept {
    scriptbounds::FollowUp followUp;
    Tcl_Obj* variable = nullptr; // the variable's name as the command gave it
    Tcl_Obj* before = nullptr;   // its value before, when it could be read without running a script
    bool known = false;          // whether `before` is known (null: there was no such variable)
    Tcl_Obj* made = nullptr;     // the name of the procedure or coroutine the command makes
    ~Kept() {
        if (variable != nullptr)
            Tcl_DecrRefCount(variable);
        if (before != nullptr)
            Tcl_DecrRefCount(before);
        if (made != nullptr)
            Tcl_DecrRefCount(made);
    }
};

ScriptGuard::ScriptGuard(const ScriptBounds& bounds, const scriptbounds::AllowList& allowList,
                         const scriptbounds::Lookups& lookups, ScriptClock& clock,
                         std::function<std::string()> hostNote)
    : allowList_(allowList), lookups_(lookups), clock_(clock), hostNote_(std::move(hostNote)), meter_(bounds),
      keptGlobals_(lookups) {
    meter_.Learn();
}

std::string ScriptGuard::CommandName(std::string_view word) {
    std::string_view name = word.substr(0, 60);
    if (name.starts_with("::"))
        name.remove_prefix(2);
    if (!name.starts_with("tcl::") || name.find("::", 5) == std::string_view::npos)
        return std::string(word.substr(0, 60));
    name.remove_prefix(5);
    std::string words;
    for (size_t at = 0; at <= name.size();) {
        const size_t next = std::min(name.find("::", at), name.size());
        if (!words.empty())
            words += ' ';
        words.append(name.substr(at, next - at));
        at = next + 2;
    }
    return words;
}

int ScriptGuard::Check(Tcl_Interp* interp, Tcl_Command command, const Tcl_CmdInfo& info, int objc,
                       Tcl_Obj* const objv[]) {
    // A stopped run unwinds at once; Tcl's own limit looks only at every so many commands.
    if (HaltIfStopped(interp))
        return TCL_ERROR;
    const scriptbounds::ListedCommand* listing = allowList_.Find(command, info);
    const auto name = [&] {
        if (listing != nullptr && listing->family != scriptbounds::Family::Engine &&
            listing->family != scriptbounds::Family::Procedures)
            return CommandName(listing->name);
        return CommandName(objc > 0 ? scriptbounds::TextOf(objv[0]) : std::string_view());
    };
    // In this machine's own level such code calls what exists: what makes, renames or deletes a command, or leaves one
    // to run once the caller returned, is not there for it.
    if (listing == nullptr || (level_ == Origin::ThisMachine && listing->family == scriptbounds::Family::Code))
        return RefuseAbsent(interp, name());
    // The command begins with the look at its words, which is linear in them but not free.
    if (watchdog_ != nullptr)
        watchdog_->CommandBegins(listing->name);
    ScriptVerdict verdict = meter_.Arguments(objc, objv);
    scriptbounds::FollowUp followUp = scriptbounds::FollowUp::None;
    int variableWord = 1;
    uint64_t waitUs = 0;
    std::string makesNamespace;
    if (verdict.Ok() && listing->form != nullptr) {
        scriptbounds::BoundedCall call{meter_, lookups_, allowList_, interp, objc, objv, info, level_, &clock_};
        call.others = level_ == Origin::OtherMachine ? others_ : nullptr;
        verdict = listing->form(call);
        followUp = call.followUp;
        variableWord = call.variableWord;
        waitUs = call.waitUs;
        makesNamespace = std::move(call.makesNamespace);
    }
    if (verdict.excess == ScriptExcess::Absent)
        return RefuseAbsent(interp, name());
    if (!verdict.Ok())
        return Refuse(interp, name(), verdict);
    if (++commandsSinceMemory_ >= CommandsPerMemoryReading) {
        CheckMemory();
        if (HaltIfStopped(interp))
            return TCL_ERROR;
    }
    // What such a command writes in this machine's own level is kept as it is before the command runs, to be put back
    // at the match's end; a variable this machine's code made outside the level it writes in no level.
    if (listing->writes != nullptr) {
        scriptbounds::VariableWrites writes{
            interp, objc, objv, lookups_, level_ == Origin::ThisMachine ? &keptGlobals_ : nullptr, others_};
        listing->writes(writes);
        if (writes.refused)
            return Refuse(interp, name(), {ScriptExcess::ThisMachinesVariable, 0});
    }
    Kept* kept = nullptr;
    if (followUp != scriptbounds::FollowUp::None && variableWord > 0 && variableWord < objc) {
        kept = new Kept{followUp};
        kept->variable = objv[variableWord];
        Tcl_IncrRefCount(kept->variable);
        // Kept to be put back; a variable that a read would run a script for is not read here, where that script
        // would escape the guard, and is taken away instead should it grow past the bound.
        if (!lookups_.ReadRunsScripts(interp, scriptbounds::TextOf(kept->variable))) {
            kept->known = true;
            kept->before = Tcl_ObjGetVar2(interp, kept->variable, nullptr, 0);
            if (kept->before != nullptr)
                Tcl_IncrRefCount(kept->before);
        }
    }
    // A procedure or coroutine it makes is its code, whoever calls it later.
    if ((listing->form == scriptbounds::procs::Proc || listing->form == scriptbounds::procs::Coroutine) && objc > 1 &&
        onMade_) {
        if (kept == nullptr)
            kept = new Kept{scriptbounds::FollowUp::None};
        kept->made = objv[1];
        Tcl_IncrRefCount(kept->made);
    }
    // A namespace it makes is its own from the moment it is there, before anything runs in it.
    if (!makesNamespace.empty() && others_ != nullptr)
        others_->MakeNamespace(interp, makesNamespace);
    Tcl_Obj* word = objc > 0 ? objv[0] : nullptr;
    if (word != nullptr)
        Tcl_IncrRefCount(word);
    // Runs once the command has finished, with its result in the interpreter.
    Tcl_NRAddCallback(interp, AfterCommand, this, word, kept, const_cast<scriptbounds::ListedCommand*>(listing));
    // A wait takes no processor time but holds the game: the clock counts it as if it did.
    clock_.Charge(waitUs);
    return TCL_OK;
}

int ScriptGuard::AfterCommand(ClientData data[], Tcl_Interp* interp, int result) {
    auto* self = static_cast<ScriptGuard*>(data[0]);
    auto* word = static_cast<Tcl_Obj*>(data[1]);
    auto* kept = static_cast<Kept*>(data[2]);
    const auto* listing = static_cast<const scriptbounds::ListedCommand*>(data[3]);
    struct Release {
        Tcl_Obj* word;
        Kept* kept;
        ~Release() {
            if (word != nullptr)
                Tcl_DecrRefCount(word);
            delete kept;
        }
    } release{word, kept};
    if (self->watchdog_ != nullptr)
        self->watchdog_->CommandEnds();
    if (result != TCL_OK || !self->running_)
        return result;
    if (kept != nullptr && kept->made != nullptr && self->onMade_)
        self->onMade_(interp, kept->made);
    // An engine's command may have spent the time by itself, where Tcl does not look: the run stops here, as Tcl
    // stops it at its limit.
    if (listing != nullptr && listing->family == scriptbounds::Family::Engine && self->clock_.MaybeSpent()) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("time limit exceeded", -1));
        Tcl_SetErrorCode(interp, "TCL", "LIMIT", "TIME", nullptr);
        return TCL_ERROR;
    }
    Tcl_Obj* value = Tcl_GetObjResult(interp);
    ScriptVerdict verdict = self->meter_.Value(value);
    // A text the command made and put in a variable, besides its result (read only when that runs no script).
    if (verdict.Ok() && kept != nullptr && kept->followUp == scriptbounds::FollowUp::SetsVariable && kept->known)
        if (Tcl_Obj* set = Tcl_ObjGetVar2(interp, kept->variable, nullptr, 0); set != nullptr)
            verdict = self->meter_.Value(set);
    if (!verdict.Ok()) {
        if (kept != nullptr && kept->variable != nullptr) {
            // What a trace does on the way runs under the gate: this is no look-up, but the script's own change.
            if (kept->known && kept->before != nullptr)
                Tcl_ObjSetVar2(interp, kept->variable, nullptr, kept->before, 0);
            else
                Tcl_UnsetVar2(interp, Tcl_GetString(kept->variable), nullptr, 0);
        }
        const bool named = listing != nullptr && listing->family != scriptbounds::Family::Engine &&
                           listing->family != scriptbounds::Family::Procedures;
        const std::string command =
            named ? CommandName(listing->name) : CommandName(word != nullptr ? Tcl_GetString(word) : "a command");
        return self->Refuse(interp, command, verdict);
    }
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

bool ScriptGuard::CheckScript(Tcl_Interp* interp, Tcl_Obj* script) {
    if (script == nullptr)
        return true;
    const ScriptVerdict verdict = meter_.ScriptObject(script);
    if (verdict.Ok())
        return true;
    Refuse(interp, "script", verdict);
    return false;
}

int ScriptGuard::Refuse(Tcl_Interp* interp, const std::string& command, const ScriptVerdict& verdict) {
    const std::string what = DescribeExcess(meter_.Bounds(), verdict);
    if (logged_.size() < MostLoggedRefusals && logged_.emplace(command + "\n" + what).second)
        LogPrintf(LogLevel::Warning, "%s refused: scripts that came from another machine %s%s", command.c_str(),
                  what.c_str(), hostNote_().c_str());
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("TCLScript: %s - refused: scripts that came from another machine %s.",
                                           command.c_str(), what.c_str()));
    Tcl_SetErrorCode(interp, "VARNO", "REFUSED", nullptr);
    return TCL_ERROR;
}

int ScriptGuard::RefuseAbsent(Tcl_Interp* interp, const std::string& command) {
    if (logged_.size() < MostLoggedRefusals && logged_.emplace(command + "\nabsent").second)
        LogPrintf(LogLevel::Warning, "TCLScript: %s - not available to scripts that came from another machine.%s",
                  command.c_str(), hostNote_().c_str());
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("TCLScript: %s - not available to scripts that came from another machine.",
                                           command.c_str()));
    Tcl_SetErrorCode(interp, "VARNO", "ABSENT", nullptr);
    return TCL_ERROR;
}

void ScriptGuard::BeginRun(uint64_t memoryBytes, Origin level, ScriptWatchdog* watchdog) {
    running_ = true;
    watchdog_ = watchdog;
    level_ = level;
    stopReason_.clear();
    memoryLimit_ = memoryBytes;
    memoryAtStart_ = platform::ProcessMemoryInUse();
    commandsSinceMemory_ = 0;
    bytesSinceMemory_ = 0;
}

uint64_t ScriptGuard::EndRun() {
    running_ = false;
    if (level_ == Origin::ThisMachine)
        keptGlobals_.RunEnds();
    const uint64_t now = platform::ProcessMemoryInUse();
    return now > memoryAtStart_ ? now - memoryAtStart_ : 0;
}

void ScriptGuard::Stop(std::string reason) {
    stopReason_ = std::move(reason);
    clock_.Stop();
}

bool ScriptGuard::HaltIfStopped(Tcl_Interp* interp) {
    if (!running_ || stopReason_.empty())
        return false;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("TCLScript: stopped: %s", stopReason_.c_str()));
    return true;
}

void ScriptGuard::CheckMemory() {
    commandsSinceMemory_ = 0;
    bytesSinceMemory_ = 0;
    if (!running_ || !stopReason_.empty())
        return;
    const uint64_t now = platform::ProcessMemoryInUse();
    if (now > memoryAtStart_ && now - memoryAtStart_ > memoryLimit_)
        Stop("it grew the game's memory by more than " + std::to_string(memoryLimit_ >> 20) + " MB");
}

} // namespace core
