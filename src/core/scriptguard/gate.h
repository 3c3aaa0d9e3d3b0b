#pragma once
// ScriptGate: the one way into code that came from another machine. Such code runs in the game's own interpreter,
// beside this machine's scripts, and is entered three ways, all through here:
//   - CTclManager evaluates a script from another machine (a host's remote Tcl, a script the engine kept that such
//     code gave it, every evaluation of an interpreter marked as running a downloaded level);
//   - this machine's code calls a procedure or coroutine that such code made (a tick event calling a procedure the
//     host redefined, a trace or the interpreter's reset running one): Tcl's command trace sees the call, wherever
//     it comes from, also outside any evaluation (a variable the engine sets, a command it deletes);
//   - nested code inherits: everything such code runs is such code, whatever the script's own origin.
// On the way in the gate sets Tcl's time limit (the call's limit, no later than what is left of the share of time
// such code has, nor than the limit of an evaluation under way) and starts counting the game's memory; on the way
// out it puts the outer limit back, counts the time against the share (time waiting for the player left out),
// looks at the memory, logs a stop once and, when the share or the match's memory is used up, marks such code
// exhausted: from then on it is refused at once (the client leaves the match), and this machine's code goes on.
// While inside, a ScriptGuard looks at every command before and after it runs, and a ScriptWatchdog watches that no
// one command holds Tcl past the bound of a command.
//
// The gate exists once code from another machine ran; before that, and for games without it, Tcl runs every
// command the fast way (its command trace keeps Tcl from compiling commands inline). Game thread only.
#include <tcl.h>

#include <cstdint>
#include <deque>
#include <list>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/scriptguard/allowlist.h"
#include "core/scriptguard/guard.h"
#include "core/scriptguard/watchdog.h"

namespace core {

class CTclManager;

class ScriptGate {
public:
    ScriptGate(CTclManager& manager, Tcl_Interp* interp, const scriptbounds::AllowList& allowList,
               const scriptbounds::Lookups& lookups);
    ~ScriptGate();
    ScriptGate(const ScriptGate&) = delete;
    ScriptGate& operator=(const ScriptGate&) = delete;

    // Takes the command trace off, before the interpreter is deleted: what Tcl runs while it deletes it runs no
    // script of anyone's. The destructor does it too.
    void Detach();

    // Whether code from another machine is running.
    bool Inside() const { return open_; }

    // A call (remote Tcl, an event, a timed script, a made procedure) or the load of a downloaded level's whole
    // script, which has the limits of this machine's own scripts and is not counted against the share.
    enum class Kind { Call, LevelLoad };
    // Code from another machine begins; `label` names it in the log. False, with the refusal as the interpreter's
    // result, once such code has used up what it may use.
    bool Enter(Kind kind, std::string label);
    // It ended with this Tcl status.
    void Leave(int status);
    // A script about to be evaluated inside (ScriptGuard::CheckScript).
    bool CheckScript(Tcl_Obj* script) { return guard_.CheckScript(interp_, script); }

    // What watches the commands of such code from outside the game thread.
    ScriptWatchdog& Watchdog() { return watchdog_; }
    // " (host 10.0.0.7:40000)", naming the host such code came from at the end of a log line; empty when none is
    // known.
    std::string HostNote() const;

    bool Exhausted() const { return !exhausted_.empty(); }
    const std::string& ExhaustedReason() const { return exhausted_; }

    // ScriptGuard's: a procedure or coroutine code from another machine made under this name.
    void CommandMade(Tcl_Interp* interp, Tcl_Obj* name);
    // Whether "yield" may run now: not when it would leave a coroutine of this machine's code that called a
    // procedure of such code (the way out would come back later, into this machine's code).
    bool MayYield(Tcl_Interp* interp);

private:
    struct MadeRecord {
        ScriptGate* gate;
        ClientData key;
    };
    static int OnCommand(ClientData data, Tcl_Interp* interp, int level, const char* command, Tcl_Command token,
                         int objc, Tcl_Obj* const objv[]);
    static int LeaveAfterCommand(ClientData data[], Tcl_Interp* interp, int result);
    static void MadeCommandDeleted(ClientData data, Tcl_Interp* interp, const char* oldName, const char* newName,
                                   int flags);
    bool IsMade(const Tcl_CmdInfo& info) const;
    int Refuse(const std::string& label);
    // The time such code used in the window that ends now (ms of Tcl's clock).
    uint64_t TimeUsed(int64_t nowMs);
    std::string ShareSpentText() const;

    CTclManager& manager_;
    Tcl_Interp* interp_;
    const scriptbounds::AllowList& allowList_;
    const scriptbounds::Lookups& lookups_;
    ScriptGuard guard_;
    ScriptWatchdog watchdog_;
    Tcl_Trace trace_ = nullptr;

    // Made procedures and coroutines, by their implementation's data; forgotten when they are deleted.
    std::unordered_set<ClientData> made_;
    std::list<MadeRecord*> records_;

    // The run under way.
    bool open_ = false;
    uint64_t runNumber_ = 0;
    Kind kind_ = Kind::Call;
    std::string label_;
    Tcl_Time started_{};
    uint32_t limitMs_ = 0;
    bool limitedByShare_ = false;
    bool limitedByOuter_ = false;
    bool hadOuter_ = false;
    Tcl_Time outer_{};
    uint64_t waitedAtEntry_ = 0;
    // Entered by a call of this machine's code made inside this coroutine (empty: none).
    bool enteredByCall_ = false;
    std::string coroutineAtEntry_;

    // Runs of calls: when each ended and how long it ran (ms).
    std::deque<std::pair<int64_t, uint64_t>> runs_;
    uint64_t runsSum_ = 0;
    uint64_t growth_ = 0; // the game's memory grown during them, in bytes
    std::string exhausted_;
    std::set<std::string, std::less<>> logged_;
};

} // namespace core
