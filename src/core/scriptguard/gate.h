#pragma once
// ScriptGate: the one way into code that came from another machine, and all the Tcl manager sees of the guard.
// Such code runs in the game's own interpreter, in one of two ways:
//   - as a visitor, in an interpreter that runs this machine's own copy of a level: a host's remote Tcl and the
//     scripts such code handed the engine (events, timed scripts, state scripts), each evaluated from C by the
//     Tcl manager. A visitor calls what exists (the engine's objects, the level's procedures, the listed Tcl
//     commands) and leaves no code behind: it makes, renames and deletes no command, leaves no tailcall and links
//     no variable outside a procedure, and Tcl's variables that hold or find code stay as they were. It runs at
//     the global level (the Tcl manager evaluates it so), whoever fires it, out of reach of the variables of this
//     machine's procedures;
//   - as the whole interpreter, once it runs a level that came from another machine (TakeWholeInterpreter):
//     every evaluation in it is such code, which may make procedures and coroutines of its own there.
// Either way the gate opens only around an evaluation the Tcl manager starts from C, so whatever Tcl runs on the
// way (a tailcall's target, a coroutine's next step, a trace) runs before it closes again. While it is open Tcl's
// command trace hands every command to the guard, which looks at it before and after it runs. For a visitor the
// trace lives only while the gate is open, so this machine's own scripts run compiled as before once it closed;
// in a whole interpreter it lives as long as the interpreter, and a command that runs while the gate is shut (one
// that found a way in past the Tcl manager) is refused.
//
// On the way in the gate sets the time limit (ScriptClock: the call's limit, no later than what is left of the
// share of time such code has, nor than the limit of an evaluation under way) and starts counting the game's memory;
// on the way out it puts the outer limit back, counts what the run cost against the share and the frame's share (to
// the microsecond, from the first thing the gate did on the way in), looks at the memory, logs a stop once and, when
// the share or the match's memory is used up, marks such code exhausted: from then on it is refused
// at once (the client leaves the match), and this machine's code goes on. The clock counts everything such code
// starts, the engine's commands and the events they fire included, in the game thread's processor time; it stands
// still only while a downloaded level's resources load, which the whole of the load's limit still counts. The
// engine's loops ask BudgetSpent as they go and fail once it is; a box such code causes is not waited for. What such
// code prints or logs passes a meter of bytes a second. While the gate is open a ScriptWatchdog, made at the first
// entry, watches from its own thread that no one command holds the game past the bound of a command. Game thread
// only.
#include <tcl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/log.h"
#include "core/scriptguard/bounds.h"

namespace core {

namespace scriptbounds {
class AllowList;
class Lookups;
} // namespace scriptbounds
class KeptGlobals;
class ScriptClock;
class ScriptGuard;
class ScriptWatchdog;

// How long one outermost evaluation may run, in milliseconds of the game thread's processor time (ScriptClock).
// Honest scripts stay far below: a level's whole script, which loads its meshes, maps and textures as it goes, takes
// seconds on a slow machine, and an event, a timed script or a host's remote Tcl line takes milliseconds.
struct ScriptTimeLimits {
    // Every evaluation of this machine's own scripts, and the whole of a downloaded level's load, its resources
    // included.
    uint32_t localMs = 60000;
    // Any evaluation of code from another machine, a downloaded level's load too (less its resources' loading).
    uint32_t networkCallMs = 2000;
    // One run of such code while this game is in a match as a client, but a downloaded level's load (which keeps
    // networkCallMs): past it the run stops, such code is spent and the game leaves the match, so that a host gets
    // one stall of the game's frames, never one every few seconds within its share. A host's honest line (the demo's
    // "bc" of its rules and clock) and a level's event take a few milliseconds, loading what they use included.
    uint32_t matchRunMs = 500;
    // What all of those may use together: at most networkShareMs of any networkWindowMs (wall clock). An honest
    // level spends a few milliseconds of each frame in its scripts.
    uint32_t networkShareMs = 3000;
    uint32_t networkWindowMs = 10000;
    // What they may use in one frame: past it, what the engine would start of such code (its timed scripts, the
    // events and state scripts it left) waits for the next frame, and so does the host's next message.
    uint32_t networkFrameMs = 50;
    // What such code may print and log: a burst of outputBurstBytes, and outputBytesPerSecond on (wall clock).
    uint32_t outputBurstBytes = 64u << 10;
    uint32_t outputBytesPerSecond = 16u << 10;
};

class ScriptGate final : public LogMeter {
public:
    // What the gate reads where its owner keeps it, so that a change there reaches it at once.
    struct Settings {
        const ScriptTimeLimits& limits;
        const ScriptBounds& bounds;
        // The interpreter's clock, which evaluations of this machine's own scripts share.
        ScriptClock& clock;
        // The host such code came from ("address:port"; empty when none is known), asked from any thread.
        std::function<std::string()> host;
        // What the watchdog does with its line when one command held the game past its bound (on its own thread);
        // empty: it writes the line and ends the program at once.
        const std::function<void(const std::string& line)>& watchdogExpired;
    };

    // For the fresh interpreter, before the engine's commands go into it.
    ScriptGate(Tcl_Interp* interp, const Settings& settings);
    ~ScriptGate() override;
    ScriptGate(const ScriptGate&) = delete;
    ScriptGate& operator=(const ScriptGate&) = delete;

    // The engine's commands, as the engine makes them, and the dispatcher of object words, which the engine's
    // resolver hands out for words with a point in them.
    void AddEngineCommand(Tcl_Command command);
    void SetObjectWordDispatcher(Tcl_Command command);
    // What such code may run, taken from the interpreter once the engine's commands are in it and before any
    // script ran: each command is known by its implementation, so that one renamed or made under a listed name
    // reaches nothing it could not reach before.
    void Capture();

    // From now on the interpreter runs a level that came from another machine: every evaluation is such code.
    void TakeWholeInterpreter();
    bool WholeInterpreter() const { return whole_; }

    // Whether code from another machine is running, and whether any ran in this interpreter.
    bool Inside() const { return open_; }
    // Whether the gate guards that global itself: Tcl's variables that hold or find code.
    static bool GuardsVariable(std::string_view name);
    bool Used() const { return used_; }
    // Whether such code runs now in a call, past its level's load: what it makes then counts against
    // ScriptBounds::madeObjects.
    bool InCall() const { return open_ && kind_ == Kind::Call; }

    // A call (remote Tcl, an event, a timed script, any evaluation of a whole interpreter) or the load of a
    // downloaded level's whole script, which is a call whose resources' loading only the load's own limit (that of
    // this machine's own scripts) counts.
    enum class Kind { Call, LevelLoad };
    // Such code begins, from an evaluation the Tcl manager starts; `label` names it in the log. False, with the
    // refusal as the interpreter's result, once such code has used up what it may use. Nested entries are part of
    // the outermost one.
    bool Enter(Kind kind, std::string label);
    // The outermost entry ended.
    void Leave();
    // A script about to be evaluated inside: false, with the refusal as the interpreter's result, when a word of it
    // joins more substitutions than the bound.
    bool CheckScript(Tcl_Obj* script);

    // Whether the budget of the run under way is spent (its time limit, its share, or a stop of the guard's): an
    // engine's loop asks as it goes, and fails when it is. Asking beats the watchdog: the loop is not stuck.
    bool BudgetSpent();
    // A level's resources load (a mesh, a map, a texture, a sound): while a downloaded level loads, its call's clock
    // stands still and the watchdog does not watch. Elsewhere such code pays for what it loads. Nests.
    void LoadBegins();
    void LoadEnds();
    // The player watches or answers what such code showed, where the player chose to play it (a level from another
    // machine played alone: its cutscene, its box): the watchdog does not watch meanwhile (the clock's pause is the
    // Tcl manager's). Nests; nothing while no such code runs.
    void PlayerWaitBegins();
    void PlayerWaitEnds();
    // Whether the run under way may print or log `bytes` more: false past the meter, which says so in the log once.
    bool AdmitOutput(size_t bytes);
    bool Admit(LogLevel level, std::string_view text) override;
    // " (host 10.0.0.7:40000)", naming the host such code came from at the end of a log line; empty when none is
    // known.
    std::string HostNote() const;

    // A frame of the game begins: what such code used in the last one is forgotten.
    void FrameBegins() { frameUsedUs_ = 0; }
    // Whether such code used up what it may use in this frame (ScriptTimeLimits::networkFrameMs).
    bool FrameSpent() const { return frameUsedUs_ >= uint64_t{limits_.networkFrameMs} * 1000; }
    // Microseconds such code used in the window that ends now.
    uint64_t ShareUsedUs();

    bool Exhausted() const { return !exhausted_.empty(); }
    const std::string& ExhaustedReason() const { return exhausted_; }

    // The game left the match such code came from: from now on it is refused at once, for the reason given, until
    // the next match opens the gate again (Reopen). What it used up stays used up.
    void Shut(std::string reason);
    void Reopen() {
        shut_.clear();
        logged_.erase("\nshut"); // a later match's end is said again
    }

    // Whether this game is in a match as a client: one run's hold on a frame is then ScriptTimeLimits::matchRunMs.
    void SetInMatch(bool inMatch) { inMatch_ = inMatch; }

    // What visitors' runs wrote of the interpreter's variables and namespaces, kept to be put back (keptglobals.h).
    KeptGlobals& Globals();

    // Takes the command trace and the variable traces off and lets go of the texts the guard checked, before the
    // interpreter is deleted. The destructor does it too.
    void Detach();

private:
    // A variable of Tcl's own that holds or finds code (auto_index, which "auto_load" runs, and the rest): what
    // this machine's scripts last left in it, by element ("" for a plain variable), to put back what a visitor
    // changes.
    struct CodeVariable {
        ScriptGate* gate;
        std::string name;
        std::map<std::string, std::string> kept;
    };

    static int OnCommand(ClientData data, Tcl_Interp* interp, int level, const char* command, Tcl_Command token,
                         int objc, Tcl_Obj* const objv[]);
    static char* OnCodeVariable(ClientData data, Tcl_Interp* interp, const char* name, const char* element, int flags);
    void Trace();
    void Untrace();
    void WatchCodeVariable(CodeVariable& variable);
    int RefuseOutside(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    int Refuse(const std::string& label);
    // The time such code used in the window that ends now (ms of Tcl's clock), in microseconds.
    uint64_t TimeUsed(int64_t nowMs);
    std::string ShareSpentText() const;

    Tcl_Interp* interp_;
    const ScriptTimeLimits& limits_;
    const ScriptBounds& bounds_;
    ScriptClock& clock_;
    const std::function<std::string()> host_;
    const std::function<void(const std::string& line)>& watchdogExpired_;
    std::unique_ptr<scriptbounds::AllowList> allowList_;
    std::unique_ptr<scriptbounds::Lookups> lookups_;
    std::unique_ptr<ScriptGuard> guard_;
    std::unique_ptr<ScriptWatchdog> watchdog_;
    Tcl_Trace trace_ = nullptr;
    bool whole_ = false;
    bool used_ = false;
    std::deque<CodeVariable> codeVariables_;

    // The run under way.
    bool open_ = false;
    Kind kind_ = Kind::Call;
    std::string label_;
    uint64_t started_ = 0; // the clock's count at the entry
    bool limitedByShare_ = false;
    bool limitedByMatchRun_ = false;
    bool inMatch_ = false;
    uint64_t outerCounted_ = 0;
    uint64_t outerTotal_ = 0;
    int loads_ = 0; // resource loads under way that hold the clock
    LogMeter* outerMeter_ = nullptr;

    // Runs of calls: when they ended (ms of Tcl's clock; the runs that ended in one millisecond are one entry) and
    // what they cost, the gate's own work included (microseconds).
    std::deque<std::pair<int64_t, uint64_t>> runs_;
    uint64_t runsSum_ = 0;
    uint64_t frameUsedUs_ = 0;
    uint64_t growth_ = 0; // the game's memory grown during them, in bytes
    std::string exhausted_;
    std::string shut_;
    std::set<std::string, std::less<>> logged_;
    // The output meter: bytes that may still go out, as of when (ms of the engine's clock), and whether a drop was
    // said.
    double outputTokens_ = -1.0;
    uint64_t outputAt_ = 0;
    bool outputDropSaid_ = false;
};

} // namespace core
