#include "core/scriptguard/gate.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/scriptguard/allowlist.h"
#include "core/scriptguard/call.h"
#include "core/scriptguard/clock.h"
#include "core/scriptguard/guard.h"
#include "core/scriptguard/ownvariables.h"
#include "core/scriptguard/watchdog.h"
#include "core/tcltime.h"
#include "platform/os/clock.h"

namespace core {
namespace {

// Refusals the gate makes itself (a write of a code variable, a yield), logged per gate: past that, they would only
// fill the log.
constexpr size_t MostLogged = 64;

// Tcl's own variables that hold code or say where code is found: "auto_load" (and "tcl_unknown", which calls it)
// runs what auto_index holds for a command's name, looks for more along auto_path unless auto_noload is set, and
// auto_noexec keeps "tcl_unknown" from looking for programs. What another machine's code left in them in this
// machine's own level would run later as this machine's code.
constexpr const char* CodeVariableNames[] = {"auto_index", "auto_path", "auto_noload", "auto_noexec"};
constexpr int CodeVariableFlags = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS | TCL_TRACE_RESULT_DYNAMIC;

char* DynamicText(const std::string& text) {
    char* result = Tcl_Alloc(static_cast<unsigned>(text.size() + 1));
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

} // namespace

bool ScriptGate::GuardsVariable(std::string_view name) {
    return std::find(std::begin(CodeVariableNames), std::end(CodeVariableNames), name) != std::end(CodeVariableNames);
}

ScriptGate::ScriptGate(Tcl_Interp* interp, const Settings& settings)
    : interp_(interp), limits_(settings.limits), bounds_(settings.bounds), clock_(settings.clock), host_(settings.host),
      watchdogExpired_(settings.watchdogExpired), allowList_(std::make_unique<scriptbounds::AllowList>()),
      lookups_(std::make_unique<scriptbounds::Lookups>()),
      guard_(std::make_unique<ScriptGuard>(bounds_, *allowList_, *lookups_, clock_, [this] { return HostNote(); })),
      entered_(settings.entered), objectCommandName_(settings.objectCommandName),
      ownVariables_(std::make_unique<OwnVariables>([this] { return Running() == Origin::OtherMachine && open_; })) {
    guard_->SetOnMade([this](Tcl_Interp* where, Tcl_Obj* name) { NoteMade(where, name); });
    guard_->SetOthersCode(this);
}

ScriptGate::~ScriptGate() {
    Detach();
}

void ScriptGate::AddEngineCommand(Tcl_Command command) {
    allowList_->AddEngineCommand(command);
}

void ScriptGate::SetObjectWordDispatcher(Tcl_Command command) {
    allowList_->SetObjectWordDispatcher(command);
}

void ScriptGate::Capture() {
    if (interp_ == nullptr)
        return;
    allowList_->Capture(interp_);
    lookups_->Capture(interp_);
    yield_ = Tcl_FindCommand(interp_, "::yield", nullptr, TCL_GLOBAL_ONLY);
    if (Tcl_GetCommandInfo(interp_, "::tcl::info::coroutine", &infoCoroutine_) == 0 ||
        infoCoroutine_.objProc == nullptr)
        infoCoroutine_ = {};
    for (const char* name : CodeVariableNames) {
        CodeVariable& variable = codeVariables_.emplace_back(CodeVariable{this, name, {}});
        // What the fresh interpreter holds there: a plain value, or an array's elements.
        if (Tcl_Obj* value = Tcl_GetVar2Ex(interp_, name, nullptr, TCL_GLOBAL_ONLY)) {
            variable.kept.emplace("", Tcl_GetString(value));
        } else if (Tcl_EvalEx(interp_, ("::array get ::" + variable.name).c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK) {
            int count = 0;
            Tcl_Obj** pairs = nullptr;
            if (Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(interp_), &count, &pairs) == TCL_OK)
                for (int i = 0; i + 1 < count; i += 2)
                    variable.kept.emplace(Tcl_GetString(pairs[i]), Tcl_GetString(pairs[i + 1]));
        }
        Tcl_ResetResult(interp_);
        WatchCodeVariable(variable);
    }
}

void ScriptGate::WatchCodeVariable(CodeVariable& variable) {
    Tcl_TraceVar2(interp_, variable.name.c_str(), nullptr, CodeVariableFlags, OnCodeVariable, &variable);
}

char* ScriptGate::OnCodeVariable(ClientData data, Tcl_Interp* interp, const char*, const char* element, int flags) {
    auto* variable = static_cast<CodeVariable*>(data);
    ScriptGate* self = variable->gate;
    if (self == nullptr || self->interp_ != interp || (flags & TCL_INTERP_DESTROYED) != 0)
        return nullptr;
    const char* name = variable->name.c_str();
    // Another machine's code in this machine's own level leaves no code behind.
    const bool others = self->Running() == Origin::OtherMachine && self->levelOrigin_ == Origin::ThisMachine;
    // Puts back what this machine's scripts left: one element, or everything when the whole variable went.
    const auto putBack = [&](const char* only) {
        for (const auto& [key, value] : variable->kept)
            if (only == nullptr || key == only)
                Tcl_SetVar2(interp, name, key.empty() ? nullptr : key.c_str(), value.c_str(), TCL_GLOBAL_ONLY);
    };
    if ((flags & TCL_TRACE_WRITES) != 0) {
        const std::string key = element != nullptr ? element : "";
        if (!others) {
            if (const char* value = Tcl_GetVar2(interp, name, element, TCL_GLOBAL_ONLY))
                variable->kept[key] = value;
            return nullptr;
        }
        if (variable->kept.contains(key))
            putBack(key.c_str());
        else
            Tcl_UnsetVar2(interp, name, element, TCL_GLOBAL_ONLY);
        const std::string refusal =
            "TCLScript: " + variable->name + " - refused: scripts that came from another machine leave no code behind.";
        if (self->logged_.size() < MostLogged && self->logged_.emplace("\nvariable " + variable->name).second)
            LogPrintf(LogLevel::Warning, "%s", refusal.c_str());
        return DynamicText(refusal);
    }
    if ((flags & TCL_TRACE_UNSETS) != 0) {
        if (!others) {
            if (element != nullptr)
                variable->kept.erase(element);
            else
                variable->kept.clear();
        } else {
            putBack(element);
        }
        // The whole variable went, and its trace with it: the variable made anew (or left undefined) is watched.
        if ((flags & TCL_TRACE_DESTROYED) != 0)
            self->WatchCodeVariable(*variable);
    }
    return nullptr;
}

void ScriptGate::SetLevelOrigin(Origin origin) {
    levelOrigin_ = origin;
    if (origin == Origin::OtherMachine)
        Trace();
}

void ScriptGate::Trace() {
    // Without TCL_ALLOW_INLINE_COMPILATION: Tcl then calls every command, and the trace sees each. Creating and
    // deleting it moves Tcl's compile epoch on: compiled scripts are compiled again at their next run, and one that
    // runs on meanwhile runs each of its further commands from its text.
    if (trace_ == nullptr && interp_ != nullptr)
        trace_ = Tcl_CreateObjTrace(interp_, 0, 0, OnCommand, this, nullptr);
}

void ScriptGate::Untrace() {
    if (trace_ != nullptr && interp_ != nullptr)
        Tcl_DeleteTrace(interp_, trace_);
    trace_ = nullptr;
}

void ScriptGate::Detach() {
    // The interpreter goes with a run under way: the thread's meter is no longer this gate.
    if (open_) {
        open_ = false;
        SetThreadLogMeter(outerMeter_);
        if (watchdog_ != nullptr)
            watchdog_->Disarm();
    }
    running_.clear();
    callsIn_.clear();
    Untrace();
    for (auto& [command, record] : otherCode_) {
        record->gate = nullptr;
        if (interp_ == nullptr)
            continue;
        Tcl_Obj* name = Tcl_NewObj();
        Tcl_IncrRefCount(name);
        Tcl_GetCommandFullName(interp_, command, name);
        Tcl_UntraceCommand(interp_, Tcl_GetString(name), TCL_TRACE_DELETE, OnOtherCommandDeleted, record.get());
        Tcl_DecrRefCount(name);
    }
    otherCode_.clear();
    ownVariables_->Release();
    guard_->Forget();
    for (CodeVariable& variable : codeVariables_) {
        if (interp_ != nullptr && variable.gate != nullptr)
            Tcl_UntraceVar2(interp_, variable.name.c_str(), nullptr, CodeVariableFlags, OnCodeVariable, &variable);
        variable.gate = nullptr;
    }
    interp_ = nullptr;
}

KeptGlobals& ScriptGate::Globals() {
    return guard_->Globals();
}

void ScriptGate::ProtectOwnVariables(const std::function<bool(std::string_view)>& passed) {
    ownVariables_->Protect(
        interp_, *lookups_, [&](std::string_view name) { return GuardsVariable(name.substr(2)) || (passed && passed(name)); });
}

void ScriptGate::ReleaseOwnVariables() {
    ownVariables_->Release();
}

bool ScriptGate::IsThisMachinesVariable(Tcl_Interp* interp, std::string_view name) const {
    return ownVariables_->Protects(interp, name);
}

void ScriptGate::DeleteOtherCode() {
    if (interp_ == nullptr)
        return;
    // Each deletion takes its record away (OnOtherCommandDeleted).
    std::vector<Tcl_Command> made;
    made.reserve(otherCode_.size());
    for (const auto& [command, record] : otherCode_)
        made.push_back(command);
    for (Tcl_Command command : made)
        if (otherCode_.contains(command))
            Tcl_DeleteCommandFromToken(interp_, command);
}

int ScriptGate::OnCommand(ClientData data, Tcl_Interp* interp, int, const char*, Tcl_Command token, int objc,
                          Tcl_Obj* const objv[]) {
    auto* self = static_cast<ScriptGate*>(data);
    if (self->interp_ != interp)
        return TCL_OK;
    if (self->Running() == Origin::ThisMachine)
        return self->OnOwnCommand(interp, token, objc, objv);
    Tcl_CmdInfo info;
    if (token == nullptr || Tcl_GetCommandInfoFromToken(token, &info) == 0)
        return TCL_OK;
    // A yield out of a call this machine's code made would leave that call's code suspended as another machine's,
    // to go on later in whatever runs then.
    if (token == self->yield_ && !self->callsIn_.empty() &&
        self->CurrentCoroutine(interp) == self->callsIn_.back().coroutine)
        return self->RefuseYield(interp);
    return self->guard_->Check(interp, token, info, objc, objv);
}

int ScriptGate::OnOwnCommand(Tcl_Interp* interp, Tcl_Command token, int objc, Tcl_Obj* const objv[]) {
    if (token != nullptr && !otherCode_.empty() && otherCode_.contains(token))
        return BeginCallIn(interp, objc, objv);
    return TCL_OK;
}

int ScriptGate::BeginCallIn(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const bool entered = !open_;
    if (entered) {
        const std::string name = ScriptGuard::CommandName(objc > 0 ? Tcl_GetString(objv[0]) : "");
        if (!Enter(Kind::Call, "\"" + name + "\""))
            return TCL_ERROR;
    } else {
        Switch(Origin::OtherMachine);
    }
    callsIn_.push_back(CallIn{CurrentCoroutine(interp), entered});
    // Runs once the call has finished, whatever it ended with.
    Tcl_NRAddCallback(interp, EndCallIn, this, nullptr, nullptr, nullptr);
    return TCL_OK;
}

int ScriptGate::EndCallIn(ClientData data[], Tcl_Interp* interp, int result) {
    auto* self = static_cast<ScriptGate*>(data[0]);
    if (self->interp_ != interp || self->callsIn_.empty())
        return result;
    const bool entered = self->callsIn_.back().entered;
    self->callsIn_.pop_back();
    if (entered)
        self->Leave();
    else
        self->SwitchBack();
    return result;
}

void ScriptGate::NoteMade(Tcl_Interp* interp, Tcl_Obj* name) {
    Tcl_Command command = Tcl_FindCommand(interp, Tcl_GetString(name), nullptr, 0);
    if (command == nullptr || otherCode_.contains(command))
        return;
    auto record = std::make_unique<OtherCommand>(OtherCommand{this, command});
    Tcl_Obj* fullName = Tcl_NewObj();
    Tcl_IncrRefCount(fullName);
    Tcl_GetCommandFullName(interp, command, fullName);
    const bool traced = Tcl_TraceCommand(interp, Tcl_GetString(fullName), TCL_TRACE_DELETE, OnOtherCommandDeleted,
                                         record.get()) == TCL_OK;
    Tcl_DecrRefCount(fullName);
    if (!traced)
        return;
    otherCode_.emplace(command, std::move(record));
}

void ScriptGate::MakeNamespace(Tcl_Interp* interp, std::string_view path) {
    if (interp != interp_ || !path.starts_with("::"))
        return;
    // Each one down from the global namespace, so that every one made now carries the mark.
    for (size_t end = path.find("::", 2);; end = path.find("::", end + 2)) {
        const std::string at(path.substr(0, end));
        if (Tcl_FindNamespace(interp, at.c_str(), nullptr, TCL_GLOBAL_ONLY) == nullptr &&
            Tcl_CreateNamespace(interp, at.c_str(), const_cast<char*>(&namespaceMark_), nullptr) == nullptr)
            Tcl_ResetResult(interp);
        if (end == std::string_view::npos)
            break;
    }
}

void ScriptGate::OnOtherCommandDeleted(ClientData data, Tcl_Interp*, const char*, const char*, int) {
    auto* record = static_cast<OtherCommand*>(data);
    ScriptGate* self = record->gate;
    if (self == nullptr)
        return;
    self->otherCode_.erase(record->command); // frees the record
}

Tcl_Command ScriptGate::CurrentCoroutine(Tcl_Interp* interp) const {
    if (infoCoroutine_.objProc == nullptr)
        return nullptr;
    Tcl_Obj* word = Tcl_NewStringObj("::tcl::info::coroutine", -1);
    Tcl_IncrRefCount(word);
    Tcl_Obj* name = scriptbounds::Lookups::Call(infoCoroutine_, interp, 1, &word);
    Tcl_DecrRefCount(word);
    if (name == nullptr)
        return nullptr;
    Tcl_Command coroutine =
        Tcl_GetCharLength(name) > 0 ? Tcl_FindCommand(interp, Tcl_GetString(name), nullptr, TCL_GLOBAL_ONLY) : nullptr;
    Tcl_DecrRefCount(name);
    return coroutine;
}

int ScriptGate::RefuseYield(Tcl_Interp* interp) {
    const std::string refusal = "TCLScript: yield - refused: scripts that came from another machine do not yield out "
                                "of a call that this machine's code made.";
    if (logged_.size() < MostLogged && logged_.emplace("\nyield").second)
        LogPrintf(LogLevel::Warning, "%s%s", refusal.c_str(), HostNote().c_str());
    Tcl_SetObjResult(interp, Tcl_NewStringObj(refusal.c_str(), -1));
    return TCL_ERROR;
}

std::string ScriptGate::HeldText(const char* what) const {
    return std::string(what) + " for more than " + std::to_string(limits_.matchRunMs) + " ms";
}

void ScriptGate::Exhaust(const std::string& reason) {
    used_ = true;
    if (!exhausted_.empty())
        return;
    exhausted_ = reason;
    LogPrintf(LogLevel::Error, "TCLScript: %s%s", exhausted_.c_str(), HostNote().c_str());
}

bool ScriptGate::Enter(Kind kind, std::string label) {
    if (open_ || interp_ == nullptr)
        return false;
    // Once such code is spent, what it left is refused at once, reading no clock: it may have left thousands.
    if (!exhausted_.empty() || !shut_.empty()) {
        Refuse(label);
        return false;
    }
    // The run pays from here on, the gate's own work included.
    const int64_t nowUs = TclNowUs();
    const uint64_t reading = clock_.ReadForRunAt(nowUs);
    const uint64_t counted = clock_.CountedAt(reading);
    uint64_t limitUs = uint64_t{limits_.networkCallMs} * 1000;
    limitedByMatchRun_ = false;
    limitedByFrame_ = false;
    if (kind == Kind::Call && inMatch_ && uint64_t{limits_.matchRunMs} * 1000 < limitUs) {
        limitUs = uint64_t{limits_.matchRunMs} * 1000;
        limitedByMatchRun_ = true;
    }
    // A run in a match's frame stops where the frame may cost no more.
    if (kind == Kind::Call && frameDeadline_ != ScriptClock::None &&
        frameDeadline_ - std::min(frameDeadline_, counted) < limitUs) {
        limitUs = frameDeadline_ - std::min(frameDeadline_, counted);
        limitedByFrame_ = true;
        limitedByMatchRun_ = false;
    }
    // What such code prints and logs from here on passes the meter, the gate's own lines about it included.
    outerMeter_ = SetThreadLogMeter(this);
    const ScriptClock::Limit outer = clock_.GetLimit();
    ScriptClock::Limit limit{counted + limitUs, ScriptClock::None};
    // The whole of a level's load, resources and all, has the limit of this machine's own scripts.
    if (kind == Kind::LevelLoad)
        limit.totalUs = clock_.TotalAt(reading) + uint64_t{limits_.localMs} * 1000;
    if (outer.countedUs <= limit.countedUs) {
        limit.countedUs = outer.countedUs;
        limitedByMatchRun_ = false;
        limitedByFrame_ = false;
    }
    limit.totalUs = std::min(limit.totalUs, outer.totalUs);
    outerCounted_ = outer.countedUs;
    outerTotal_ = outer.totalUs;
    clock_.SetLimit(limit, reading);
    Trace();
    open_ = true;
    running_.assign(1, Origin::OtherMachine);
    used_ = true;
    kind_ = kind;
    label_ = std::move(label);
    loads_ = 0;
    // The watchdog's thread is there once such code ran at all, and watches only while the gate is open.
    if (watchdog_ == nullptr)
        watchdog_ = std::make_unique<ScriptWatchdog>(host_, watchdogExpired_);
    guard_->BeginRun(kind == Kind::LevelLoad ? bounds_.matchMemoryBytes : bounds_.memoryBytes, levelOrigin_,
                     watchdog_.get());
    watchdog_->Arm(bounds_.commandMs);
    if (entered_)
        entered_();
    return true;
}

bool ScriptGate::CheckScript(Tcl_Obj* script) {
    return guard_->CheckScript(interp_, script);
}

int ScriptGate::Refuse(const std::string& label) {
    const std::string& reason = exhausted_.empty() ? shut_ : exhausted_;
    if (logged_.emplace(exhausted_.empty() ? "\nshut" : "\nexhausted").second)
        LogPrintf(LogLevel::Warning, "TCLScript: %s refused: %s%s", label.c_str(), reason.c_str(), HostNote().c_str());
    Tcl_ResetResult(interp_);
    Tcl_SetObjResult(interp_, Tcl_NewStringObj(("TCLScript: refused: " + reason).c_str(), -1));
    return TCL_ERROR;
}

void ScriptGate::Shut(std::string reason) {
    shut_ = std::move(reason);
}

void ScriptGate::Leave() {
    if (!open_ || interp_ == nullptr)
        return;
    open_ = false;
    running_.clear();
    // In this machine's own level nothing of another machine's is left to call: this machine's scripts run compiled
    // again, unwatched.
    if (levelOrigin_ == Origin::ThisMachine)
        Untrace();
    watchdog_->Disarm();
    while (loads_ > 0) {
        --loads_;
        clock_.ResumeLoad();
    }
    const std::string stopped = guard_->StopReason();
    const uint64_t grown = guard_->EndRun();
    // What the run cost, up to here: the rest of the way out is a few stores.
    const uint64_t reading = clock_.Read();
    const uint64_t counted = clock_.CountedAt(reading);
    const ScriptClock::Limit limit = clock_.GetLimit();
    const bool spent = clock_.SpentAt(reading);
    if (!stopped.empty()) {
        LogPrintf(LogLevel::Error, "TCLScript: %s stopped: %s%s", label_.c_str(), stopped.c_str(), HostNote().c_str());
    } else if (spent) {
        // Ended by the limit, or at it: a command that stopped at its end may have been caught, and the run ended
        // right after it.
        const bool byOuter =
            (outerCounted_ != ScriptClock::None && limit.countedUs == outerCounted_ && counted >= limit.countedUs) ||
            (outerTotal_ != ScriptClock::None && limit.totalUs == outerTotal_ &&
             clock_.TotalAt(reading) >= limit.totalUs);
        if (byOuter) {
            // The evaluation this one runs in ran out: its stop is its own to tell.
        } else if (limitedByFrame_ && counted >= limit.countedUs) {
            exhausted_ = frameHeldText_;
            LogPrintf(LogLevel::Error, "TCLScript: %s stopped: %s%s", label_.c_str(), exhausted_.c_str(),
                      HostNote().c_str());
        } else if (limitedByMatchRun_ && counted >= limit.countedUs) {
            exhausted_ = HeldText("one run of scripts that came from another machine held the game");
            LogPrintf(LogLevel::Error, "TCLScript: %s stopped: %s%s", label_.c_str(), exhausted_.c_str(),
                      HostNote().c_str());
        } else if (counted >= limit.countedUs) {
            LogPrintf(LogLevel::Error, "TCLScript: %s stopped: it ran longer than its time limit of %u ms%s",
                      label_.c_str(), limits_.networkCallMs, HostNote().c_str());
        } else {
            LogPrintf(LogLevel::Error,
                      "TCLScript: %s stopped: the level's load, its resources included, ran longer than its time "
                      "limit of %u ms%s",
                      label_.c_str(), limits_.localMs, HostNote().c_str());
        }
    }
    const int64_t nowUs = TclNowUs();
    if (kind_ == Kind::Call) {
        growth_ += grown;
        const uint64_t matchBytes = bounds_.matchMemoryBytes;
        if (exhausted_.empty() && growth_ > matchBytes) {
            exhausted_ = "scripts that came from another machine grew the game's memory by more than " +
                         std::to_string(matchBytes >> 20) + " MB";
            LogPrintf(LogLevel::Error, "TCLScript: %s%s", exhausted_.c_str(), HostNote().c_str());
        }
    }
    // The outer evaluation's limit comes back (setting it also clears a limit this run ran out of).
    clock_.SetLimit({outerCounted_, outerTotal_}, reading);
    clock_.Ended(reading, nowUs);
    SetThreadLogMeter(outerMeter_);
    outerMeter_ = nullptr;
}

bool ScriptGate::BudgetSpent() {
    if (!open_)
        return false;
    if (watchdog_ != nullptr)
        watchdog_->Beat();
    return clock_.MaybeSpent() || !guard_->StopReason().empty();
}

void ScriptGate::LoadBegins() {
    // Only the load of a downloaded level holds the call's clock; a call in a match counts what it loads.
    if (!open_ || kind_ != Kind::LevelLoad)
        return;
    ++loads_;
    clock_.PauseLoad();
    watchdog_->PauseBegins();
}

void ScriptGate::LoadEnds() {
    if (!open_ || loads_ == 0)
        return;
    --loads_;
    clock_.ResumeLoad();
    watchdog_->PauseEnds();
}

void ScriptGate::PlayerWaitBegins() {
    if (open_ && watchdog_ != nullptr)
        watchdog_->PauseBegins();
}

void ScriptGate::PlayerWaitEnds() {
    if (watchdog_ != nullptr)
        watchdog_->PauseEnds();
}

bool ScriptGate::AdmitOutput(size_t bytes) {
    const uint64_t now = platform::NowMs();
    if (outputTokens_ < 0.0) {
        outputTokens_ = limits_.outputBurstBytes;
    } else if (now > outputAt_) {
        outputTokens_ =
            std::min<double>(limits_.outputBurstBytes, outputTokens_ + static_cast<double>(now - outputAt_) *
                                                                           limits_.outputBytesPerSecond / 1000.0);
    }
    outputAt_ = now;
    if (static_cast<double>(bytes) <= outputTokens_) {
        outputTokens_ -= static_cast<double>(bytes);
        return true;
    }
    if (!outputDropSaid_) {
        outputDropSaid_ = true;
        // Past the meter: SetThreadLogMeter lets this line through as the meter's own.
        LogPrintf(LogLevel::Warning,
                  "output of scripts that came from another machine dropped: they print and log no more than %u "
                  "bytes a second%s",
                  limits_.outputBytesPerSecond, HostNote().c_str());
    }
    return false;
}

bool ScriptGate::Admit(LogLevel, std::string_view text) {
    // The line as it reaches the log: its level's word, the text and the line's end.
    return AdmitOutput(text.size() + 8);
}

std::string ScriptGate::HostNote() const {
    const std::string host = host_ ? host_() : std::string();
    return host.empty() ? std::string() : " (host " + host + ")";
}

} // namespace core
