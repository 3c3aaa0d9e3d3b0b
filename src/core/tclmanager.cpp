#include "core/tclmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/classdescriptor.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/namedobjects.h"
#include "core/objmanager.h"
#include "core/scriptguard/call.h"
#include "core/scriptguard/gate.h"
#include "core/scriptguard/keptglobals.h"
#include "core/scriptsource.h"
#include "core/tcltime.h"
#include "core/vectortype.h"

namespace core {

CClassDescriptor* CTclManager::Descriptor = nullptr;

CTclManager::CTclManager() {
    HoldForEngine();
    tclManagerSlot.Attach(this);
    scriptRunnerSlot.Attach(this);
}

CTclManager::~CTclManager() {
    Exit();
    traces_.clear();
    scriptRunnerSlot.Detach(this);
    tclManagerSlot.Detach(this);
}

bool CTclManager::ClassInit(CClassDescriptor* descriptor, CObjManager* kernel) {
    if (Descriptor == nullptr || descriptor->Name() == "ctclmanager")
        Descriptor = descriptor;
    descriptor->SetParent(kernel->GetClass("cbase"));
    RegisterCommands(descriptor);
    return true;
}

CBase* CTclManager::ClassFactory(CClassDescriptor*) {
    return new CTclManager;
}

bool CTclManager::Init() {
    if (!cache_)
        cache_ = std::make_unique<ScriptCache>();
    if (interp_ != nullptr)
        return true;
    static std::once_flag tclStarted;
    std::call_once(tclStarted, [] { Tcl_FindExecutable(nullptr); });
    interp_ = Tcl_CreateInterp();
    if (interp_ == nullptr)
        return false;
    ++interpreters_;
    globalsFound_ = {};
    refusedCommands_.clear();
    evalDepth_ = 0;
    commandDepth_ = 0;
    refusedWait_ = {};
    refusedArgument_ = {};
    clock_ = std::make_unique<ScriptClock>(interp_);
    // In a level that came from another machine, what its code finds of the globals is kept as its first run finds it,
    // within that run.
    gate_ = std::make_unique<ScriptGate>(
        interp_, ScriptGate::Settings{limits_, bounds_, *clock_, [this] { return NetworkHost(); }, watchdogAction_,
                                      [this] {
                                          if (LevelOrigin() == Origin::OtherMachine)
                                              KeepGlobalsAsFound();
                                      },
                                      [](std::string_view name) {
                                          const CObjManager* kernel = GetObjManager();
                                          return kernel != nullptr && kernel->IsClassCommandName(name);
                                      }});
    // The globals this machine's engine watches (the settings) are their owner's to keep as they were.
    gate_->Globals().SetLeftAlone([this](std::string_view name) { return LeftAloneGlobal(name); });
    // The game made its interpreter anew for the level of the match it joined.
    gate_->SetInMatch(inMatch_);
    if (Tcl_Init(interp_) != TCL_OK)
        LogPrintf(LogLevel::Warning, "CTclManager::Init(): Tcl library not found: %s", Tcl_GetStringResult(interp_));
    RegisterVectorObjType();
    globalsReaders_ = {};
    Tcl_GetCommandInfo(interp_, "::tcl::info::globals", &globalsReaders_.globals);
    Tcl_GetCommandInfo(interp_, "::tcl::namespace::children", &globalsReaders_.children);
    Tcl_GetCommandInfo(interp_, "::tcl::array::get", &globalsReaders_.arrayGet);
    Tcl_GetCommandInfo(interp_, "::trace", &globalsReaders_.trace);
    // Tcl's own commands stay reachable under these names; the engine takes the plain names. Either may be
    // missing when Tcl's library did not load.
    if (Tcl_FindCommand(interp_, "puts", nullptr, TCL_GLOBAL_ONLY) != nullptr)
        Tcl_Eval(interp_, "rename puts tcl_puts");
    if (Tcl_FindCommand(interp_, "unknown", nullptr, TCL_GLOBAL_ONLY) != nullptr)
        Tcl_Eval(interp_, "rename unknown tcl_unknown");
    Tcl_ResetResult(interp_);
    // Scripts arrive from packs and from other players: no files, processes, sockets or libraries for them.
    // The engine's own commands read files only through its script-file source.
    Tcl_MakeSafe(interp_);
    ShareStandardChannels();
    clockLibrary_.Install(interp_);
    clockLibrary_.SetSpent([this] { return ScriptBudgetSpent(); });
    // Tcl's puts stays what it is, behind the meter of what code from another machine may print.
    if (Tcl_GetCommandInfo(interp_, "tcl_puts", &tclPuts_) != 0 && tclPuts_.objProc != nullptr)
        Tcl_CreateObjCommand(interp_, "tcl_puts", MeteredPuts, this, nullptr);
    pathPrefix_.clear();
    // The engine's own commands and the dispatcher of object words, which the kernel's builder gave.
    if (engineCommands_.install != nullptr)
        engineCommands_.install(*this);
    // What code from another machine may run, as the fresh interpreter has it, before any script can change it.
    gate_->Capture();
    for (const auto& [name, record] : traces_)
        InstallTrace(record.name, record.flags);
    return true;
}

void CTclManager::LevelBegins() {
    meter_.LevelBegins();
    if (gate_ != nullptr)
        gate_->ProtectOwnVariables({});
}

void CTclManager::SetLevelOrigin(Origin origin) {
    if (gate_ != nullptr)
        gate_->SetLevelOrigin(origin);
}

void CTclManager::SetNetworkHost(std::string_view name) {
    std::lock_guard lock(hostMutex_);
    networkHost_.assign(name);
}

std::string CTclManager::NetworkHost() const {
    // The watchdog asks from its own thread, while the game thread may be stuck anywhere: it never waits here.
    std::unique_lock lock(hostMutex_, std::try_to_lock);
    return lock.owns_lock() ? networkHost_ : std::string();
}

bool CTclManager::OtherMachineExhausted() const {
    return gate_ != nullptr && gate_->Exhausted();
}

const std::string& CTclManager::ExhaustedReason() const {
    static const std::string none;
    return gate_ != nullptr ? gate_->ExhaustedReason() : none;
}

bool ScriptMayWriteFiles(std::string_view command) {
    CTclManager* tcl = GetTclManager();
    return tcl == nullptr || tcl->MayDo(Mark::PlayersFiles, command);
}

bool CTclManager::MayRunMarked(Mark mark, const CBase* object) const {
    return mark == Mark::LevelObjects && (object == nullptr || Admits(Origin::OtherMachine, *object) == NotFound::None);
}

bool CTclManager::MayDo(Mark mark, std::string_view label) {
    if (MayRun(mark, nullptr))
        return true;
    if (refusedCommands_.emplace(label).second)
        LogPrintf(LogLevel::Warning, "%.*s refused: scripts that came from another machine may not run it: %s%s",
                  static_cast<int>(label.size()), label.data(), RowOf(mark).reason,
                  gate_ != nullptr ? gate_->HostNote().c_str() : "");
    return false;
}

void CTclManager::RefuseRun(Mark mark, const std::string& label) {
    const char* what = mark == Mark::LevelObjects ? "may run it only on their level's own objects" : "may not run it";
    if (refusedCommands_.emplace(label).second) {
        const std::string why = Closes(mark) ? std::string(": ") + RowOf(mark).reason : std::string();
        LogPrintf(LogLevel::Warning, "%s refused: scripts that came from another machine %s%s%s", label.c_str(), what,
                  why.c_str(), gate_->HostNote().c_str());
    }
    SetErrorResult("TCLScript: " + label + " - refused: scripts that came from another machine " + what + ".");
}

bool CTclManager::MayReachArgument(const CBase& object) {
    if (MayRun(CommandMark(), &object))
        return true;
    refusedArgument_.Note(object.GetFullName(), commandDepth_);
    return false;
}

void CTclManager::RefuseArgument(Mark mark, const std::string& label, const std::string& argument) {
    const char* what =
        mark == Mark::LevelObjects ? "may name only their level's own objects to it" : "may not name that object to it";
    if (refusedCommands_.emplace(label + "\n" + argument).second)
        LogPrintf(LogLevel::Warning, "%s %s refused: scripts that came from another machine %s%s", label.c_str(),
                  argument.c_str(), what, gate_ != nullptr ? gate_->HostNote().c_str() : "");
    SetErrorResult("TCLScript: " + label + " - refused: scripts that came from another machine " + what + " (" +
                   argument + ").");
}

CBase* LookupArgument(std::string_view path, bool& refused) {
    CObjManager* kernel = GetObjManager();
    CBase* object = kernel != nullptr ? kernel->Lookup(path) : nullptr;
    refused = object != nullptr && !MayReachArgument(*object);
    return refused ? nullptr : object;
}

CBase* LookupArgument(std::string_view path) {
    bool refused = false;
    return LookupArgument(path, refused);
}

bool MayReachArgument(const CBase& object) {
    CTclManager* tcl = GetTclManager();
    return tcl == nullptr || tcl->MayReachArgument(object);
}

bool CTclManager::MayReachNamed(Origin namedBy, const CBase& object, const std::string& label) {
    if (Admits(namedBy, object) == NotFound::None)
        return true;
    const std::string path = object.GetFullName();
    if (refusedCommands_.emplace(label + "\n" + path).second)
        LogPrintf(LogLevel::Warning,
                  "%s %s refused: scripts that came from another machine may name only their level's own objects to "
                  "it, also by a name that finds one later%s",
                  label.c_str(), path.c_str(), gate_ != nullptr ? gate_->HostNote().c_str() : "");
    return false;
}

bool MayReachNamed(Origin namedBy, const CBase& object, const std::string& label) {
    CTclManager* tcl = GetTclManager();
    return tcl != nullptr ? tcl->MayReachNamed(namedBy, object, label) : Admits(namedBy, object) == NotFound::None;
}

void CTclManager::NetworkMatchBegins() {
    // What an earlier match left goes before this one begins.
    if (matchEndsWithLevel_)
        EndMatch();
    inMatch_ = true;
    meter_.Start();
    if (gate_ != nullptr) {
        gate_->Reopen();
        gate_->SetInMatch(true);
    }
}

void CTclManager::NetworkMatchEnds() {
    // The match's level plays on until it ends, as the level it is; its end ends the match.
    if (inMatch_ && GetLevelExtent() != nullptr) {
        matchEndsWithLevel_ = true;
        return;
    }
    EndMatch();
}

void CTclManager::LevelGone() {
    if (matchEndsWithLevel_)
        EndMatch();
}

void CTclManager::EndMatch() {
    matchEndsWithLevel_ = false;
    inMatch_ = false;
    if (meter_.Running())
        LogPrintf(LogLevel::Info,
                  "the match cost this game's frames at most %.3f s of long frames in any %.0f s (its longest frame "
                  "%.3f s; frames of more than %u ms may take %.1f s)",
                  static_cast<double>(meter_.PeakUs()) / 1e6, limits_.frames.stallWindowMs / 1000.0,
                  static_cast<double>(meter_.LongestUs()) / 1e6, limits_.frames.longFrameMs,
                  limits_.frames.stallMs / 1000.0);
    meter_.Stop();
    if (gate_ != nullptr) {
        gate_->Shut("the game left the match whose host they came from");
        gate_->SetInMatch(false);
    }
    ForgetOtherMachinesLeftovers();
}

void CTclManager::ForgetOtherMachinesLeftovers() {
    // This machine's scripts that waited for the match's frames run once the game has left it, unless another machine
    // set them off.
    std::erase_if(waiting_, [this](const WaitingScript& waiting) {
        if (waiting.script.GetOrigin() != Origin::OtherMachine && !waiting.setOffByOther)
            return false;
        waitingKeys_.erase({waiting.handle, waiting.script.Get()});
        return true;
    });
    if (CObjManager* kernel = GetObjManager()) {
        kernel->RemoveTimersBy(Origin::OtherMachine);
        kernel->ReleaseObjectsMadeBy(Origin::OtherMachine);
    }
    // The procedures and coroutines such code made go with the level they ran in.
    if (gate_ != nullptr)
        gate_->DeleteOtherCode();
    lasting_.PutBack();
}

CTclManager::LevelEnd::LevelEnd(CTclManager* manager) : manager_(manager) {
    if (manager_ == nullptr || manager_->gate_ == nullptr)
        return;
    gate_ = manager_->gate_.get();
    shut_ = gate_->ShutReason();
    gate_->Reopen();
}

CTclManager::LevelEnd::~LevelEnd() {
    if (manager_ == nullptr || GetTclManager() != manager_)
        return;
    // The variables this machine's code made before the level are no longer watched once all is put back, and outside
    // a match its frames are no longer measured.
    struct Release {
        CTclManager* manager;
        ~Release() {
            if (manager->gate_ != nullptr)
                manager->gate_->ReleaseOwnVariables();
            if (!manager->inMatch_)
                manager->meter_.Stop();
        }
    } release{manager_};
    // A match that ended while the level ran ends with it.
    if (manager_->matchEndsWithLevel_) {
        manager_->EndMatch();
        return;
    }
    manager_->ForgetOtherMachinesLeftovers();
    if (gate_ != nullptr && manager_->gate_.get() == gate_ && !shut_.empty())
        gate_->Shut(shut_);
    // A level of the match ended while the match goes on (its host restarts it): the meter runs on.
    if (manager_->gate_ != nullptr)
        manager_->gate_->SetInMatch(manager_->inMatch_);
}

namespace {

// What names the interpreter's globals as found: the part of LastingChanges.
constexpr std::string_view GlobalsPart = "the interpreter's globals";

// Calls one of Tcl's commands as the fresh interpreter had it, past every trace: its result, or null on an error.
Tcl_Obj* CallDirectly(Tcl_Interp* interp, const Tcl_CmdInfo& command, std::initializer_list<const char*> words) {
    if (command.objProc == nullptr)
        return nullptr;
    std::vector<Tcl_Obj*> objv;
    for (const char* word : words) {
        objv.push_back(Tcl_NewStringObj(word, -1));
        Tcl_IncrRefCount(objv.back());
    }
    const int status = command.objProc(command.objClientData, interp, static_cast<int>(objv.size()), objv.data());
    for (Tcl_Obj* word : objv)
        Tcl_DecrRefCount(word);
    return status == TCL_OK ? Tcl_GetObjResult(interp) : nullptr;
}

} // namespace

CTclManager::GlobalsReading CTclManager::ReadGlobals() {
    GlobalsReading reading;
    if (interp_ == nullptr)
        return reading;
    Tcl_InterpState kept = Tcl_SaveInterpState(interp_, TCL_OK);
    ScriptBudget budget(64);
    for (const std::string& name : scriptbounds::ListWords(CallDirectly(interp_, globalsReaders_.globals, {"globals"}))) {
        if (budget.Spent()) {
            reading.complete = false;
            break;
        }
        if (LeftAloneGlobal(name))
            continue;
        // A value is read as Tcl holds it, past the traces a read would run. An array this machine's scripts trace is
        // theirs to watch: reading its elements would run their traces inside the gate. Tcl's "trace info" lists the
        // traces that run scripts, and reads nothing of the variable.
        const std::string global = "::" + name;
        if (Tcl_Obj* value = scriptbounds::Lookups::ReadUntraced(interp_, global.c_str(), nullptr)) {
            reading.values[name] = GlobalValue{false, Tcl_GetString(value)};
            continue;
        }
        if (Tcl_Obj* traced =
                CallDirectly(interp_, globalsReaders_.trace, {"trace", "info", "variable", global.c_str()});
            traced == nullptr || !scriptbounds::ListWords(traced).empty())
            continue;
        if (Tcl_Obj* elements = CallDirectly(interp_, globalsReaders_.arrayGet, {"get", global.c_str()}))
            reading.values[name] = GlobalValue{true, Tcl_GetString(elements)};
    }
    std::vector<std::string> pending{"::"};
    while (!pending.empty() && reading.complete) {
        const std::string parent = std::move(pending.back());
        pending.pop_back();
        for (std::string& child :
             scriptbounds::ListWords(CallDirectly(interp_, globalsReaders_.children, {"children", parent.c_str()}))) {
            pending.push_back(child);
            reading.namespaces.insert(std::move(child));
        }
    }
    Tcl_RestoreInterpState(interp_, kept);
    return reading;
}

bool CTclManager::LeftAloneGlobal(std::string_view name) const {
    return traces_.contains(std::string(name)) || ScriptGate::GuardsVariable(name);
}

void CTclManager::KeepGlobalsAsFound() {
    lasting_.Keep(GlobalsPart, [this] { PutBackGlobals(); });
    // In a level that came from another machine: all of them, as that machine's first run finds them. In this machine's
    // own level the guard keeps what each command of such code writes, as it goes (KeptGlobals).
    if (globalsFound_.interpreter == interpreters_ || gate_->LevelOrigin() != Origin::OtherMachine)
        return;
    globalsFound_ = GlobalsAsFound{interpreters_, false, {}, {}};
    GlobalsReading found = ReadGlobals();
    // Unread, nothing of it can be put back: nothing of it goes either.
    globalsFound_.whole = found.complete;
    if (!found.complete)
        return;
    globalsFound_.values = std::move(found.values);
    globalsFound_.namespaces = std::move(found.namespaces);
}

void CTclManager::PutBackGlobals() {
    if (interp_ != nullptr && gate_ != nullptr && gate_->LevelOrigin() == Origin::ThisMachine) {
        gate_->Globals().PutBack(interp_);
        return;
    }
    GlobalsAsFound found = std::exchange(globalsFound_, GlobalsAsFound{});
    // An interpreter made anew since took nothing of such code with it.
    if (interp_ == nullptr || found.interpreter != interpreters_ || !found.whole)
        return;
    const GlobalsReading now = ReadGlobals();
    const auto remove = [&](const std::string& name) {
        Tcl_UnsetVar2(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
    };
    for (const auto& [name, value] : now.values)
        if (!found.values.contains(name))
            remove(name);
    for (const auto& [name, value] : found.values) {
        const auto current = now.values.find(name);
        if (current != now.values.end() && current->second == value)
            continue;
        if (current != now.values.end())
            remove(name);
        if (!value.array) {
            Tcl_SetVar2(interp_, name.c_str(), nullptr, value.text.c_str(), TCL_GLOBAL_ONLY);
            continue;
        }
        Tcl_Obj* elements = Tcl_NewStringObj(value.text.c_str(), static_cast<int>(value.text.size()));
        Tcl_IncrRefCount(elements);
        const std::vector<std::string> pairs = scriptbounds::ListWords(elements);
        Tcl_DecrRefCount(elements);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            Tcl_SetVar2(interp_, name.c_str(), pairs[i].c_str(), pairs[i + 1].c_str(), TCL_GLOBAL_ONLY);
    }
    // The namespaces such code made, the outer ones first: an inner one goes with its outer one.
    for (const std::string& name : now.namespaces) {
        if (found.namespaces.contains(name))
            continue;
        if (Tcl_Namespace* space = Tcl_FindNamespace(interp_, name.c_str(), nullptr, 0))
            Tcl_DeleteNamespace(space);
    }
}

bool ScriptMayChangePlayerData() {
    return RunningOrigin() == Origin::ThisMachine;
}

void CTclManager::ShareStandardChannels() {
    // Modders trace with "tcl_puts"; the process's own output streams are the only channels a script may
    // reach (files, sockets and processes stay hidden). Line buffering keeps a trace in order with the log
    // and intact when the game stops unexpectedly.
    for (int type : {TCL_STDOUT, TCL_STDERR}) {
        Tcl_Channel channel = Tcl_GetStdChannel(type);
        if (channel == nullptr)
            continue;
        Tcl_RegisterChannel(interp_, channel);
        Tcl_SetChannelOption(nullptr, channel, "-buffering", type == TCL_STDOUT ? "line" : "none");
    }
}

bool CTclManager::Exit() {
    FireEvent("exit");
    if (interp_ != nullptr) {
        Tcl_Interp* interp = interp_;
        // Deleting them fires the command traces a script set: this machine's code, as no other may set one.
        if (engineCommands_.remove != nullptr)
            engineCommands_.remove(*this);
        interp_ = nullptr;
        // Tcl runs no script while it deletes the interpreter.
        if (gate_ != nullptr)
            gate_->Detach();
        if (clock_ != nullptr)
            clock_->Detach();
        Tcl_DeleteInterp(interp);
        gate_.reset();
        clock_.reset();
        waiting_.clear();
        waitingKeys_.clear();
        engineCommandRows_.clear();
        // The interpreter's unset traces ran as it went; nothing refers to these any more.
        tracedVariables_.clear();
    }
    cache_.reset();
    return true;
}

namespace {

// What the log names a cancelled script by: its file, or its first line.
std::string ScriptLabel(Tcl_Obj* script, std::string_view file) {
    if (!file.empty())
        return std::string(file);
    std::string_view text = Tcl_GetString(script);
    const size_t start = text.find_first_not_of(" \t\r\n");
    text = start == std::string_view::npos ? std::string_view() : text.substr(start);
    text = text.substr(0, std::min(text.find_first_of("\r\n"), size_t{60}));
    return "\"" + std::string(text) + (text.size() == 60 ? "...\"" : "\"");
}

// Whether the error is Tcl's stop at a time limit: a child interpreter keeps the moment on the wall clock that its
// parent's limit had when it was made, and stops at it on its own.
bool TimeLimitError(Tcl_Interp* interp) {
    const char* code = Tcl_GetVar(interp, "errorCode", TCL_GLOBAL_ONLY);
    return code != nullptr && std::string_view(code) == "TCL LIMIT TIME";
}

} // namespace

bool CTclManager::EvalScript(CTclObjRef* script, int flags) {
    return script != nullptr && Evaluate(script, flags, {}, script->GetOrigin());
}

bool CTclManager::Evaluate(CTclObjRef* script, int flags, std::string_view file, Origin origin) {
    if (interp_ == nullptr || script == nullptr || !*script)
        return false;
    // Keep the object alive through the evaluation: the script may release the holder.
    CTclObjRef held = *script;
    Tcl_Interp* interp = interp_;
    if (origin != RunningOrigin())
        return EvaluateAcross(held, flags, file, origin);
    if (origin == Origin::OtherMachine && !gate_->CheckScript(held.Get()))
        return false;
    // The outermost evaluation sets the limit; scripts it runs on the way (events, templates) share it. It counts
    // everything the game thread does meanwhile, the resources it loads included, but not the player's answers.
    const bool outermost = evalDepth_ == 0 && !gate_->Inside();
    const uint32_t limitMs = limits_.localMs;
    ScriptClock* clock = clock_.get();
    // In a match's frame it stops where the frame may cost no more, whoever wrote it.
    const bool inFrame = outermost && InMeteredFrame() && frameDeadline_ != ScriptClock::None;
    bool byFrame = false;
    if (inFrame) {
        const int64_t nowUs = TclNowUs();
        const uint64_t reading = clock->ReadForRunAt(nowUs);
        const uint64_t counted = clock->CountedAt(reading);
        const uint64_t local = counted + uint64_t{limitMs} * 1000;
        byFrame = frameDeadline_ < local;
        clock->SetLimit({std::min(frameDeadline_, local), ScriptClock::None}, reading);
    } else if (outermost) {
        clock->BeginLocal(uint64_t{limitMs} * 1000);
    }
    ++evalDepth_;
    int status = Tcl_EvalObjEx(interp, held.Get(), flags);
    --evalDepth_;
    if (interp_ != interp)
        return status != TCL_ERROR; // the interpreter was made anew meanwhile
    if (outermost) {
        const uint64_t reading = clock->Read();
        if (status == TCL_ERROR && (clock->SpentAt(reading) || TimeLimitError(interp))) {
            if (byFrame && gate_ != nullptr) {
                LogPrintf(LogLevel::Error, "TCLScript: %s stopped: %s", ScriptLabel(held.Get(), file).c_str(),
                          meter_.HeldText().c_str());
                gate_->Exhaust(meter_.HeldText());
            } else {
                LogPrintf(LogLevel::Error, "TCLScript: %s stopped: it ran longer than its time limit of %u ms",
                          ScriptLabel(held.Get(), file).c_str(), limitMs);
            }
        }
        clock->ClearLimit();
        if (inFrame)
            clock->Ended(reading, TclNowUs());
    }
    return Finish(status);
}

bool CTclManager::EvaluateAcross(const CTclObjRef& script, int flags, std::string_view file, Origin origin) {
    ScriptGate* gate = gate_.get();
    Tcl_Interp* interp = interp_;
    // Another machine's code begins a run of its own, unless one is under way (this machine's script it set off
    // calls it back).
    const bool begins = origin == Origin::OtherMachine && !gate->Inside();
    if (begins) {
        // A whole file is a downloaded level's load, with the limits of this machine's own.
        const auto kind = file.empty() ? ScriptGate::Kind::Call : ScriptGate::Kind::LevelLoad;
        if (!gate->Enter(kind, ScriptLabel(script.Get(), file)))
            return false;
    } else {
        gate->Switch(origin);
    }
    const auto back = [&] {
        if (begins)
            gate->Leave();
        else
            gate->SwitchBack();
    };
    if (origin == Origin::OtherMachine && !gate->CheckScript(script.Get())) {
        back();
        return false;
    }
    // Each runs at the global level, whoever sets it off (an event a procedure of the other fires would otherwise run
    // in that procedure's frame): it reaches no variable of the other's procedures, by name, by uplevel or by upvar.
    ++evalDepth_;
    const int status = Tcl_EvalObjEx(interp, script.Get(), flags | TCL_EVAL_GLOBAL);
    --evalDepth_;
    if (interp_ != interp || gate_.get() != gate)
        return status != TCL_ERROR; // the interpreter was made anew meanwhile
    // In this machine's own level, what the run wrote of the globals is put back with what lasts.
    if (begins && gate->LevelOrigin() == Origin::ThisMachine && !gate->Globals().Empty())
        KeepGlobalsAsFound();
    back();
    return Finish(status);
}

bool CTclManager::Finish(int status) {
    if (status != TCL_ERROR)
        return true;
    const char* info = Tcl_GetVar(interp_, "errorInfo", TCL_GLOBAL_ONLY);
    if (info != nullptr)
        Tcl_SetObjResult(interp_, Tcl_NewStringObj(info, -1));
    return false;
}

namespace {

// Whether code from another machine that runs now may wait for the player: only a level from another machine that the
// player plays alone (no network game, where the match goes on for the others), never a host's code in this machine's
// own level.
bool SuchCodeWaitsForPlayer(const ScriptGate& gate) {
    const INetworkSink* net = GetNetworkSink();
    return gate.LevelOrigin() == Origin::OtherMachine && (net == nullptr || !net->IsMultiplayer());
}

} // namespace

CTclManager::PlayerWait::PlayerWait() : manager_(GetTclManager()) {
    if (manager_ == nullptr || manager_->interp_ == nullptr || manager_->evalDepth_ == 0)
        return;
    // What the player takes to answer is no part of the frame's cost, whoever asked.
    manager_->meter_.PauseBegins();
    metered_ = true;
    if (manager_->InOtherMachinesRun()) {
        ScriptGate* gate = manager_->gate_.get();
        if (!SuchCodeWaitsForPlayer(*gate))
            return;
        gate->PlayerWaitBegins();
        unwatched_ = gate;
    }
    paused_ = manager_->clock_.get();
    paused_->PausePlayer();
}

CTclManager::PlayerWait::~PlayerWait() {
    if (GetTclManager() != manager_)
        return;
    if (metered_)
        manager_->meter_.PauseEnds();
    if (paused_ != nullptr && manager_->clock_.get() == paused_)
        paused_->ResumePlayer();
    if (unwatched_ != nullptr && manager_->gate_.get() == unwatched_)
        unwatched_->PlayerWaitEnds();
}

bool CTclManager::MayWaitForPlayer(std::string_view text) {
    if (!InOtherMachinesRun() || SuchCodeWaitsForPlayer(*gate_))
        return true;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    LogPrintf(LogLevel::Warning, "%.*s (not waited for: scripts that came from another machine wait for no player)%s",
              static_cast<int>(std::min<size_t>(text.size(), 400)), text.data(), gate_->HostNote().c_str());
    refusedWait_.Note(text.substr(0, 200), commandDepth_);
    return false;
}

bool CTclManager::ScriptBudgetSpent() {
    return gate_ != nullptr && gate_->BudgetSpent();
}

void CTclManager::ResourceLoadBegins() {
    meter_.PauseBegins();
    if (gate_ != nullptr)
        gate_->LoadBegins();
}

void CTclManager::ResourceLoadEnds() {
    meter_.PauseEnds();
    if (gate_ != nullptr)
        gate_->LoadEnds();
}

int CTclManager::MeteredPuts(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* self = static_cast<CTclManager*>(data);
    if (self->InOtherMachinesRun() && objc >= 2) {
        int length = 0;
        Tcl_GetStringFromObj(objv[objc - 1], &length);
        if (!self->gate_->AdmitOutput(static_cast<size_t>(length) + 1)) {
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
    }
    return self->tclPuts_.objProc(self->tclPuts_.objClientData, interp, objc, objv);
}

CTclManager::KeptResult::KeptResult(CTclManager* manager) {
    if (manager == nullptr || manager->interp_ == nullptr)
        return;
    interp_ = manager->interp_;
    state_ = Tcl_SaveInterpState(interp_, TCL_OK);
}

CTclManager::KeptResult::~KeptResult() {
    if (state_ == nullptr)
        return;
    CTclManager* manager = GetTclManager();
    if (manager != nullptr && manager->interp_ == interp_)
        Tcl_RestoreInterpState(interp_, state_);
    else
        Tcl_DiscardInterpState(state_);
}

bool CTclManager::WaitsForNextFrame(const CTclObjRef& script) const {
    if (evalDepth_ != 0 || gate_ == nullptr)
        return false;
    // Another machine's script is refused at once once such code is spent; this machine's waits for the game to
    // have left the match.
    return script.GetOrigin() == Origin::ThisMachine && InMeteredFrame() && gate_->Exhausted();
}

bool CTclManager::MeteredFrames() const {
    return inMatch_ || (gate_ != nullptr && gate_->LevelOrigin() == Origin::OtherMachine);
}

CTclManager::LevelFrame::LevelFrame(CTclManager* manager) : manager_(manager) {
    if (manager_ == nullptr)
        return;
    ++manager_->levelFrames_;
    if (manager_->MeteredFrames()) {
        // A level from another machine played alone is measured from its first frame.
        if (!manager_->meter_.Running())
            manager_->meter_.Start();
        manager_->meter_.FrameBegins();
        if (manager_->clock_ != nullptr && manager_->gate_ != nullptr) {
            manager_->frameDeadline_ =
                manager_->clock_->CountedAt(manager_->clock_->Read()) + manager_->meter_.RoomUs();
            manager_->gate_->SetFrameDeadline(manager_->frameDeadline_, manager_->meter_.HeldText());
        }
    }
    manager_->FrameBegins();
}

CTclManager::LevelFrame::~LevelFrame() {
    if (manager_ == nullptr || GetTclManager() != manager_)
        return;
    --manager_->levelFrames_;
    manager_->frameDeadline_ = ScriptClock::None;
    if (manager_->gate_ != nullptr)
        manager_->gate_->SetFrameDeadline(ScriptClock::None, {});
    if (manager_->meter_.Running() && !manager_->meter_.FrameEnds() && manager_->gate_ != nullptr)
        manager_->gate_->Exhaust(manager_->meter_.Spent());
}

CTclManager::PlayerDirect::PlayerDirect(CTclManager* manager) : manager_(manager) {
    if (manager_ == nullptr)
        return;
    ++manager_->playerDirect_;
    manager_->meter_.PauseBegins();
}

CTclManager::PlayerDirect::~PlayerDirect() {
    if (manager_ == nullptr || GetTclManager() != manager_)
        return;
    --manager_->playerDirect_;
    manager_->meter_.PauseEnds();
}

void CTclManager::FrameBegins() {
    if (gate_ == nullptr)
        return;
    CObjManager* kernel = GetObjManager();
    // What waits again (this machine's script while the match is spent) goes behind the rest, once in this frame.
    for (size_t turns = waiting_.size(); turns > 0 && !waiting_.empty() && interp_ != nullptr; --turns) {
        WaitingScript next = std::move(waiting_.front());
        waiting_.pop_front();
        waitingKeys_.erase({next.handle, next.script.Get()});
        if (CBase* object = kernel != nullptr ? kernel->GetObjectByHandle(next.handle) : nullptr) {
            CObjManager::SetOffByOtherMachine setOff(next.setOffByOther);
            RunKeptScript(object, next.script);
        }
    }
}

bool CTclManager::RunKeptScript(CBase* current, const CTclObjRef& script) {
    if (interp_ == nullptr)
        return false;
    if (current != nullptr && WaitsForNextFrame(script)) {
        if (waitingKeys_.emplace(current->GetHandle(), script.Get()).second) {
            const CObjManager* kernel = GetObjManager();
            waiting_.push_back({current->GetHandle(), script, kernel != nullptr && kernel->SetOffByOther()});
        }
        return true;
    }
    // A script a command's handler runs runs on the side: the command's result stays its own.
    std::optional<KeptResult> kept;
    if (InCommand())
        kept.emplace(this);
    CObjManager* kernel = GetObjManager();
    if (kernel != nullptr && current != nullptr)
        kernel->PushCurrent(current);
    CTclObjRef held = script;
    const bool ok = EvalScript(&held, 0);
    if (kernel != nullptr && current != nullptr)
        kernel->PopCurrent();
    return ok;
}

bool CTclManager::EvalText(std::string_view script) {
    CTclObjRef obj = CTclObjRef::FromText(script);
    return EvalScript(&obj, TCL_EVAL_DIRECT);
}

bool CTclManager::EvalText(std::string_view script, Origin origin) {
    CTclObjRef obj = CTclObjRef::FromText(script);
    obj.SetOrigin(origin);
    return EvalScript(&obj, TCL_EVAL_DIRECT);
}

std::string CTclManager::GetResultText() const {
    if (interp_ == nullptr)
        return {};
    return Tcl_GetStringResult(interp_);
}

namespace {

void SetGlobalObj(Tcl_Interp* interp, std::string_view name, Tcl_Obj* value) {
    Tcl_IncrRefCount(value);
    if (interp != nullptr && !name.empty()) {
        Tcl_Obj* nameObj = Tcl_NewStringObj(name.data(), static_cast<int>(name.size()));
        Tcl_IncrRefCount(nameObj);
        Tcl_ObjSetVar2(interp, nameObj, nullptr, value, TCL_GLOBAL_ONLY);
        Tcl_DecrRefCount(nameObj);
    }
    Tcl_DecrRefCount(value);
}

Tcl_Obj* GetGlobalObj(Tcl_Interp* interp, std::string_view name) {
    if (interp == nullptr || name.empty())
        return nullptr;
    const std::string key(name);
    return Tcl_GetVar2Ex(interp, key.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

} // namespace

void CTclManager::SetGlobal(std::string_view name, std::string_view value) {
    SetGlobalObj(interp_, name, Tcl_NewStringObj(value.data(), static_cast<int>(value.size())));
}

void CTclManager::SetGlobal(std::string_view name, int value) {
    SetGlobalObj(interp_, name, Tcl_NewIntObj(value));
}

void CTclManager::SetGlobal(std::string_view name, double value) {
    SetGlobalObj(interp_, name, Tcl_NewDoubleObj(value));
}

bool CTclManager::GetGlobal(std::string_view name, std::string& value) const {
    Tcl_Obj* obj = GetGlobalObj(interp_, name);
    if (obj == nullptr)
        return false;
    int length = 0;
    const char* text = Tcl_GetStringFromObj(obj, &length);
    value.assign(text, static_cast<size_t>(length));
    return true;
}

bool CTclManager::GetGlobal(std::string_view name, int& value) const {
    Tcl_Obj* obj = GetGlobalObj(interp_, name);
    if (obj == nullptr)
        return false;
    // No interpreter given: a failed conversion leaves no message in the script's result.
    if (Tcl_GetIntFromObj(nullptr, obj, &value) != TCL_OK)
        value = 0;
    return true;
}

bool CTclManager::GetGlobal(std::string_view name, double& value) const {
    Tcl_Obj* obj = GetGlobalObj(interp_, name);
    if (obj == nullptr)
        return false;
    if (Tcl_GetDoubleFromObj(nullptr, obj, &value) != TCL_OK)
        value = 0.0;
    return true;
}

std::string CTclManager::BuildPath(std::string_view name) const {
    if (!name.empty() && name.front() == '/')
        return std::string(name);
    std::string path = pathPrefix_;
    path.append(name);
    return path;
}

bool CTclManager::MayRunScriptFile(const std::string& path) {
    if (RunningOrigin() == Origin::ThisMachine || GetScriptFileSource().InOpenPack(path))
        return true;
    if (refusedCommands_.emplace("\nfile " + path).second)
        LogPrintf(LogLevel::Warning,
                  "script file %s refused: scripts that came from another machine run only the level's own files",
                  path.c_str());
    return false;
}

bool CTclManager::RunNamedScriptFile(std::string_view name, int mode) {
    return RunFile(name, mode, true);
}

bool CTclManager::RunScriptFile(std::string_view name, int mode) {
    return RunFile(name, mode, false);
}

bool CTclManager::RunFile(std::string_view name, int mode, bool named) {
    if (interp_ == nullptr)
        return false;
    std::string path = BuildPath(name);
    if (named && !MayRunScriptFile(path)) {
        SetErrorResult("TCLScript: could not open file '" + path +
                       "': scripts that came from another machine run only the level's own files.\n");
        return false;
    }
    IScriptFileSource& source = GetScriptFileSource();
    // The text is kept by where its bytes come from, with the rights of its author: a name that finds another file
    // later (a pack closed, another opened) finds that file's text, never the one kept.
    const CacheKey key{path, path.size() <= MaxPathLength ? source.SourceOf(path) : std::string()};
    bool useCache = mode == Cached && cacheEnabled_ && cache_ && !key.source.empty();
    CTclObjRef script;
    bool fromCache = false;
    if (useCache) {
        auto it = cache_->entries.find(key);
        if (it != cache_->entries.end()) {
            ++cache_->hits;
            ++it->second.useCount;
            script = it->second.script;
            fromCache = true;
        } else {
            ++cache_->misses;
        }
    }
    if (!script) {
        std::string text;
        if (path.size() > MaxPathLength || !source.ReadScriptFile(path, text)) {
            SetErrorResult("TCLScript: could not open file '" + path + "'.\n");
            return false;
        }
        script = CTclObjRef::FromText(text);
        // A file of a pack that came from another machine, or of the pack of a level that did, is that machine's
        // code, whoever runs it; any other file (the level's own, the player's) is this machine's.
        script.SetOrigin((LevelOrigin() == Origin::OtherMachine && source.InOpenPack(path)) ||
                                 source.InPackFromOtherMachine(path)
                             ? Origin::OtherMachine
                             : Origin::ThisMachine);
    }
    const Origin origin = script.GetOrigin();
    int flags = useCache ? 0 : TCL_EVAL_DIRECT;
    if (!Evaluate(&script, flags, path, origin)) {
        std::string message = Tcl_GetStringResult(interp_);
        message += "\nfile: " + path + "\nline: " + std::to_string(Tcl_GetErrorLine(interp_)) + "\n";
        SetErrorResult(message);
        return false;
    }
    if (useCache && !fromCache)
        cache_->entries.emplace(key, CacheEntry{1, script});
    return true;
}

bool CTclManager::SetPath(std::string_view prefix) {
    KeepAsFound("the script path", [found = pathPrefix_] {
        if (CTclManager* tcl = GetTclManager())
            tcl->pathPrefix_ = found;
    });
    pathPrefix_.assign(prefix.substr(0, MaxPathLength));
    return true;
}

std::string CTclManager::TemplateKey(std::string_view name) const {
    const std::string path = BuildPath(name) + ".qsc";
    std::string key(name);
    key += '\n';
    if (path.size() <= MaxPathLength)
        key += GetScriptFileSource().SourceOf(path);
    return key;
}

bool CTclManager::ReadTemplateHeader(std::string_view name, std::string_view field, std::string& out) {
    std::string path = BuildPath(name) + ".qsc";
    std::string head;
    if (path.size() > MaxPathLength || !MayRunScriptFile(path) ||
        !GetScriptFileSource().ReadScriptHead(path, 255, head))
        return false;
    size_t zero = head.find('\0');
    if (zero != std::string::npos)
        head.resize(zero);
    size_t at = head.find(field);
    if (at == std::string::npos)
        return false;
    size_t colon = head.find(':', at + field.size());
    if (colon == std::string::npos)
        return false;
    const char* delimiters = " \n\r";
    size_t start = head.find_first_not_of(delimiters, colon + 1);
    if (start == std::string::npos)
        return false;
    size_t end = head.find_first_of(delimiters, start);
    out = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

bool CTclManager::TraceVar(std::string_view name, VarTraceCallback callback, uintptr_t userValue, int flags,
                           bool remember) {
    std::string varName(name);
    if (interp_ == nullptr || !InstallTrace(varName, flags))
        return false;
    if (remember)
        traces_.emplace(varName, VarTraceRecord{varName, callback, userValue, flags});
    return true;
}

bool CTclManager::InstallTrace(const std::string& name, int flags) {
    TracedVariable& traced = tracedVariables_.emplace_back(TracedVariable{this, name});
    // The trace's refusal text is made for each access and freed by Tcl.
    if (Tcl_TraceVar2(interp_, name.c_str(), nullptr, flags | TCL_GLOBAL_ONLY | TCL_TRACE_RESULT_DYNAMIC, VarTraceProc,
                      &traced) == TCL_OK)
        return true;
    tracedVariables_.pop_back();
    return false;
}

char* CTclManager::VarTraceProc(ClientData data, Tcl_Interp*, const char*, const char*, int flags) {
    auto* traced = static_cast<TracedVariable*>(data);
    if (traced == nullptr || traced->manager == nullptr)
        return nullptr;
    CTclManager* self = traced->manager;
    // Tcl names the variable as the access wrote it ("::CFG_X", or an upvar alias's own name): the records are
    // found by the global name the trace was set on.
    const std::string name = traced->name;
    if ((flags & TCL_TRACE_DESTROYED) != 0)
        self->tracedVariables_.remove_if([traced](const TracedVariable& t) { return &t == traced; });
    auto range = self->traces_.equal_range(name);
    // Copy: a callback may install further traces.
    std::vector<VarTraceRecord> records;
    for (auto it = range.first; it != range.second; ++it)
        records.push_back(it->second);
    std::string refusal;
    for (const VarTraceRecord& record : records) {
        std::string text = record.callback(name.c_str(), record.userValue, flags);
        if (refusal.empty())
            refusal = std::move(text);
    }
    if (refusal.empty())
        return nullptr;
    char* result = Tcl_Alloc(static_cast<unsigned>(refusal.size() + 1));
    std::memcpy(result, refusal.c_str(), refusal.size() + 1);
    return result;
}

CTclObjRef& CTclManager::GetResultObj(CTclObjRef& holder) const {
    holder.Reset(interp_ ? Tcl_GetObjResult(interp_) : nullptr);
    return holder;
}

void CTclManager::SetErrorResult(std::string_view text) {
    if (interp_ == nullptr)
        return;
    // A fresh error: the trace Tcl collects must begin with this text, not with an error handled before.
    Tcl_ResetResult(interp_);
    Tcl_SetObjResult(interp_, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

bool CTclManager::AddTclCommand(const char* name, Tcl_ObjCmdProc* proc, Mark mark) {
    if (interp_ == nullptr)
        return false;
    EngineCommand& row = engineCommandRows_.emplace_back(EngineCommand{this, proc, mark, name});
    Tcl_Command command = Tcl_CreateObjCommand(interp_, name, RunEngineCommand, &row, nullptr);
    // The engine's commands are on the allow-list of code from another machine, which runs them as their mark says.
    ListEngineCommand(command);
    return command != nullptr;
}

int CTclManager::RunEngineCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const auto* row = static_cast<const EngineCommand*>(data);
    CTclManager* self = row->manager;
    if (row->mark != Mark::Open && self->RunningOrigin() == Origin::OtherMachine) {
        // A command on the level's objects names its object first.
        const CBase* object = nullptr;
        CObjManager* kernel = GetObjManager();
        if (row->mark == Mark::LevelObjects && objc > 1 && kernel != nullptr)
            object = kernel->Lookup(Tcl_GetString(objv[1]));
        if (!self->MayRun(row->mark, object)) {
            self->RefuseRun(row->mark, object != nullptr ? row->name + " " + object->GetFullName() : row->name);
            return TCL_ERROR;
        }
    }
    return row->proc(self, interp, objc, objv);
}

void CTclManager::ListEngineCommand(Tcl_Command command) {
    if (command != nullptr && gate_ != nullptr)
        gate_->AddEngineCommand(command);
}

void CTclManager::ListObjectWordDispatcher(Tcl_Command command) {
    if (command != nullptr && gate_ != nullptr)
        gate_->SetObjectWordDispatcher(command);
}

bool CTclManager::RemoveTclCommand(const char* name) {
    return interp_ != nullptr && Tcl_DeleteCommand(interp_, name) == 0;
}

void CTclManager::ClearCache() {
    if (!cache_)
        return;
    // The compiled scripts come back as code from another machine found them.
    if (KeepsAsFound("the script cache"))
        KeepAsFound("the script cache", [found = cache_->entries] {
            if (CTclManager* tcl = GetTclManager(); tcl != nullptr && tcl->cache_)
                tcl->cache_->entries = found;
        });
    cache_->entries.clear();
}

std::string CTclManager::CacheStats() const {
    if (!cache_ || (cache_->hits == 0 && cache_->misses == 0))
        return {};
    size_t bytes = 0;
    for (const auto& [key, entry] : cache_->entries) {
        Tcl_Obj* obj = entry.script.Get();
        if (obj != nullptr && obj->bytes != nullptr)
            bytes += static_cast<size_t>(obj->length);
    }
    uint32_t total = cache_->hits + cache_->misses;
    char line[128];
    std::string text;
    text += std::string("status   : ") + (cacheEnabled_ ? "enabled" : "disabled") + "\n";
    text += "size     : " + std::to_string(cache_->entries.size()) + "\n";
    text += "mem      : " + std::to_string(bytes) + " byte\n";
    text += "access   : " + std::to_string(total) + "\n";
    std::snprintf(line, sizeof line, "hits     : %u (%.2f%%)\n", cache_->hits, 100.0 * cache_->hits / total);
    text += line;
    std::snprintf(line, sizeof line, "misses   : %u (%.2f%%)\n", cache_->misses, 100.0 * cache_->misses / total);
    text += line;
    text += "bytecode : n/a\n";
    for (const auto& [key, entry] : cache_->entries) {
        std::snprintf(line, sizeof line, "%-6d   : ", entry.useCount);
        text += line + key.path + "\n";
    }
    return text;
}

std::string CTclManager::VersionText() {
    int major = 0, minor = 0, patch = 0, type = 0;
    Tcl_GetVersion(&major, &minor, &patch, &type);
    std::string text =
        "tcl version " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (type == TCL_ALPHA_RELEASE)
        text += "(alpha)";
    else if (type == TCL_BETA_RELEASE)
        text += "(beta)";
    return text + "\n";
}

} // namespace core
