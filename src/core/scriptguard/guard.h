#pragma once
// ScriptGuard: looks at every command that code from another machine runs (ScriptGate says when), before it runs
// and at its result after it ran. A command absent from the allow-list is refused before it runs with "TCLScript:
// NAME - not available to scripts that came from another machine."; so is one that would leave code behind when
// the run is in an interpreter that runs this machine's own level. A listed one whose words, or whose
// bounded form, pass a bound is refused with a Tcl error that names the bound; a result past a bound is turned into
// such an error, and a variable grown past it is put back. Each refusal is logged once per command (and bound).
//
// Tcl checks its time limit only between commands and does not see memory at all: the guard bounds each command
// before it runs, and reads the game's memory every so many commands and stops the run once it grew past its bound.
// Nothing the guard looks up runs a script: a script run from inside Tcl's command trace would not be seen by it.
// Game thread only.
#include <tcl.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "core/origin.h"
#include "core/scriptguard/allowlist.h"
#include "core/scriptguard/keptglobals.h"
#include "core/scriptguard/values.h"

namespace core {

class ScriptClock;
class ScriptWatchdog;

class ScriptGuard {
public:
    // The allow-list and the look-ups are those captured from the fresh interpreter.
    // `hostNote` ends a log line with the host such code came from (empty when none is known).
    ScriptGuard(const ScriptBounds& bounds, const scriptbounds::AllowList& allowList,
                const scriptbounds::Lookups& lookups, ScriptClock& clock, std::function<std::string()> hostNote);
    ScriptGuard(const ScriptGuard&) = delete;
    ScriptGuard& operator=(const ScriptGuard&) = delete;

    // A command about to run as code from another machine. TCL_OK lets it run (its result is looked at once it
    // ran); TCL_ERROR refuses it, with the refusal as the interpreter's result.
    int Check(Tcl_Interp* interp, Tcl_Command command, const Tcl_CmdInfo& info, int objc, Tcl_Obj* const objv[]);
    // A script about to be evaluated as such code: false, with the refusal as the interpreter's result, when a word
    // of it joins more substitutions than the bound. A script object seen before is not read again.
    bool CheckScript(Tcl_Interp* interp, Tcl_Obj* script);

    // A run of such code begins: the memory it may grow the game's by is counted from now. In an interpreter that runs
    // this machine's own level (`level`) it leaves no code behind. Every command it begins beats the watchdog, the
    // engine's commands too.
    void BeginRun(uint64_t memoryBytes, Origin level, ScriptWatchdog* watchdog);
    // It ended: the game's memory grew by the result meanwhile.
    uint64_t EndRun();
    // Why the guard stopped the run under way (or the last one); empty when it did not.
    const std::string& StopReason() const { return stopReason_; }
    // Lets go of the texts it knows it checked (it reads them again when they come back): before the interpreter
    // goes.
    void Forget() {
        meter_.Forget();
        keptGlobals_.Clear();
    }
    // What runs in this machine's own level wrote of the interpreter's variables and namespaces, as this machine's
    // scripts had it.
    KeptGlobals& Globals() { return keptGlobals_; }
    // What is told of each command such code made (a procedure, a coroutine) once the command that made it ran: its
    // name as that command gave it.
    void SetOnMade(std::function<void(Tcl_Interp* interp, Tcl_Obj* name)> onMade) { onMade_ = std::move(onMade); }
    // What such code made in the interpreter, which the commands that make, replace, delete or rename a command ask
    // (and through which they make the namespaces such a command makes).
    void SetOthersCode(scriptbounds::OthersCode* others) { others_ = others; }

    // "info hostname" for ::tcl::info::hostname, "string repeat" for ::tcl::string::repeat: Tcl's commands as
    // scripts write them.
    static std::string CommandName(std::string_view word);

private:
    struct Kept;
    static int AfterCommand(ClientData data[], Tcl_Interp* interp, int result);
    int Refuse(Tcl_Interp* interp, const std::string& command, const ScriptVerdict& verdict);
    int RefuseAbsent(Tcl_Interp* interp, const std::string& command);
    // Stops the run under way: the clock's limit runs out at once.
    void Stop(std::string reason);
    void CheckMemory();
    // True, with the reason as the interpreter's result, once the run under way has been stopped.
    bool HaltIfStopped(Tcl_Interp* interp);

    const scriptbounds::AllowList& allowList_;
    const scriptbounds::Lookups& lookups_;
    ScriptClock& clock_;
    const std::function<std::string()> hostNote_;
    scriptbounds::ValueMeter meter_;
    KeptGlobals keptGlobals_;
    ScriptWatchdog* watchdog_ = nullptr;
    std::function<void(Tcl_Interp*, Tcl_Obj*)> onMade_;
    scriptbounds::OthersCode* others_ = nullptr;
    bool running_ = false;
    Origin level_ = Origin::ThisMachine;
    uint64_t memoryAtStart_ = 0;
    uint64_t memoryLimit_ = 0;
    uint32_t commandsSinceMemory_ = 0;
    uint64_t bytesSinceMemory_ = 0;
    std::string stopReason_;
    std::set<std::string, std::less<>> logged_;
};

} // namespace core
