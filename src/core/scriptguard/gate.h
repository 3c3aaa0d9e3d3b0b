#pragma once
// ScriptGate: the one way into code that came from another machine, and all the Tcl manager sees of the guard. Such
// code runs in the game's own interpreter, beside this machine's, and every script carries its origin (core/origin.h):
// the gate knows whose code runs now (Running), and a run of another machine's code (Enter, Leave) counts against that
// machine's limits whatever runs within it. Within a run, this machine's code that such code sets off (an event the
// player's files set, a level's own script) runs with this machine's rights, and another machine's code that this
// machine's sets off runs with that machine's (Switch). The interpreter runs a level of one origin (SetLevelOrigin):
//   - in this machine's own level another machine's code (a host's remote Tcl, and the scripts it handed the engine)
//     calls what exists and leaves no code behind: it makes, renames and deletes no command, leaves no tailcall and
//     links no variable outside a procedure, and Tcl's variables that hold or find code stay as they were. It runs at
//     the global level (the Tcl manager evaluates it so), whoever sets it off, out of reach of the variables of this
//     machine's procedures;
//   - in a level that came from another machine (its pack is another machine's) that machine's code may make
//     procedures and coroutines of its own there, and each stays its code whoever calls it: a call of one from this
//     machine's code runs it through the gate, as a run of its own when none is under way.
// A run opens only around an evaluation the Tcl manager starts from C or around such a call, so whatever Tcl runs on
// the way (a tailcall's target, a coroutine's next step, a trace) runs before it closes again. While another machine's
// code runs Tcl's command trace hands every command to the guard, which looks at it before and after it runs. In this
// machine's own level the trace lives only while a run is open, so this machine's own scripts run compiled as before
// once it closed; in another machine's level it lives as long as the interpreter, so that a call of that machine's code
// is seen. Another machine's code does not yield out of a call this machine's code made of it: it would go on later as
// whatever code runs then.
//
// On the way in the gate sets the time limit (ScriptClock: the call's limit, no later than what the frame of a match
// may still cost, nor than the limit of an evaluation under way) and starts counting the game's memory; on the way out
// it puts the outer limit back, looks at the memory, logs a stop once and, when such code held the game past what a run
// or a match's frame may, or the match's memory is used up, marks such code exhausted: from then on it is refused at
// once (the client leaves the match), and this machine's code goes on. The clock counts everything such code starts,
// the engine's commands and the events they fire included, in the game thread's processor time; it stands still only
// while a downloaded level's resources load, which the whole of the load's limit still counts. The engine's loops ask
// BudgetSpent as they go and fail once it is; a box such code causes is not waited for. What such code prints or logs
// passes a meter of bytes a second. While the gate is open a ScriptWatchdog, made at the first entry, watches from its
// own thread that no one command holds the game past the bound of a command. What a match costs this game as a whole
// is the frame meter's to say (FrameMeter); the gate holds each run to what the frame may still cost, and is exhausted
// as the meter says (Exhaust). Game thread only.
#include <tcl.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/origin.h"
#include "core/scriptguard/bounds.h"
#include "core/scriptguard/call.h"
#include "core/scriptguard/framemeter.h"

namespace core {

namespace scriptbounds {
class AllowList;
class Lookups;
} // namespace scriptbounds
class KeptGlobals;
class OwnVariables;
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
    // networkCallMs): past it the run stops, such code is spent and the game leaves the match. A host's honest line
    // (the demo's "bc" of its rules and clock) and a level's event take a few milliseconds.
    uint32_t matchRunMs = 500;
    // What the match may cost this game's frames (FrameMeter), whatever does the work.
    FrameCostLimits frames{};
    // What such code may print and log: a burst of outputBurstBytes, and outputBytesPerSecond on (wall clock).
    uint32_t outputBurstBytes = 64u << 10;
    uint32_t outputBytesPerSecond = 16u << 10;
};

class ScriptGate final : public LogMeter, private scriptbounds::OthersCode {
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
        // What the owner does as each run has opened, within it.
        std::function<void()> entered;
        // Whether an engine class has a command of that name (the class registry's answer).
        std::function<bool(std::string_view)> objectCommandName;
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

    // The origin of the level the interpreter runs; this machine's until said otherwise. Another machine's keeps the
    // command trace from now on.
    void SetLevelOrigin(Origin origin);
    Origin LevelOrigin() const { return levelOrigin_; }

    // The origin of the code running now.
    Origin Running() const { return running_.empty() ? Origin::ThisMachine : running_.back(); }
    // Whether a run of another machine's code is under way (whoever's code runs within it now), and whether any ran
    // in this interpreter (or a match was spent in it).
    bool Inside() const { return open_; }
    // Whether the gate guards that global itself: Tcl's variables that hold or find code.
    static bool GuardsVariable(std::string_view name);
    bool Used() const { return used_; }
    // Whether such code runs now in a call, past its level's load: what it makes then counts against
    // ScriptBounds::madeObjects.
    bool InCall() const { return open_ && kind_ == Kind::Call && Running() == Origin::OtherMachine; }

    // A call (remote Tcl, an event, a timed script, a procedure of another machine's level) or the load of a
    // downloaded level's whole script, which is a call whose resources' loading only the load's own limit (that of
    // this machine's own scripts) counts.
    enum class Kind { Call, LevelLoad };
    // A run of such code begins, from an evaluation the Tcl manager starts; `label` names it in the log. False, with
    // the refusal as the interpreter's result, once such code has used up what it may use. A run under way takes no
    // second entry (Switch).
    bool Enter(Kind kind, std::string label);
    // The run ended.
    void Leave();
    // Within a run: code of that origin runs now, until SwitchBack.
    void Switch(Origin origin) { running_.push_back(origin); }
    void SwitchBack() {
        if (running_.size() > 1)
            running_.pop_back();
    }
    // A script about to be evaluated inside: false, with the refusal as the interpreter's result, when a word of it
    // joins more substitutions than the bound.
    bool CheckScript(Tcl_Obj* script);

    // Whether the budget of the run under way is spent (its time limit, its frame's, or a stop of the guard's): an
    // engine's loop asks as it goes, and fails when it is. Asking beats the watchdog: the loop is not stuck.
    bool BudgetSpent();
    // A level's resources load (a mesh, a map, a texture, a sound): while a downloaded level loads, its call's clock
    // stands still and the watchdog does not watch. Elsewhere such code counts what it loads. Nests.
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

    // What the frame of a match under way may still cost, as a count of the clock's (ScriptClock::CountedAt): a run
    // that begins meanwhile stops there, and such code is then spent. ScriptClock::None outside a match's frames.
    void SetFrameDeadline(uint64_t countedUs, std::string heldText) {
        frameDeadline_ = countedUs;
        frameHeldText_ = std::move(heldText);
    }

    bool Exhausted() const { return !exhausted_.empty(); }
    const std::string& ExhaustedReason() const { return exhausted_; }
    // Such code is spent for that reason (the match's frames cost more than a player bears), unless it was already;
    // the log says so.
    void Exhaust(const std::string& reason);

    // The game left the match such code came from: from now on it is refused at once, for the reason given, until
    // the next match opens the gate again (Reopen). What it used up stays used up.
    void Shut(std::string reason);
    const std::string& ShutReason() const { return shut_; }
    void Reopen() {
        shut_.clear();
        logged_.erase("\nshut"); // a later match's end is said again
    }

    // Whether this game plays a match as a client (from the match's beginning to the end of the level it played): one
    // run's hold on a frame is then ScriptTimeLimits::matchRunMs.
    void SetInMatch(bool inMatch) { inMatch_ = inMatch; }

    // What runs in this machine's own level wrote of the interpreter's variables and namespaces, kept to be put back
    // (keptglobals.h).
    KeptGlobals& Globals();
    // Deletes every procedure and coroutine another machine's code made: what it made ends with the level it ran in.
    void DeleteOtherCode();
    // A level begins: the variables the interpreter holds now are this machine's, which such code writes and unsets
    // none of until the level ends (OwnVariables), but those `passed` names (the gate's own code variables are passed
    // too).
    void ProtectOwnVariables(const std::function<bool(std::string_view)>& passed);
    void ReleaseOwnVariables();

    // Takes the command trace and the variable traces off and lets go of the texts the guard checked, before the
    // interpreter is deleted. The destructor does it too.
    void Detach();

private:
    // A variable of Tcl's own that holds or finds code (auto_index, which "auto_load" runs, and the rest): what
    // this machine's scripts last left in it, by element ("" for a plain variable), to put back what another
    // machine's code in this machine's own level changes.
    struct CodeVariable {
        ScriptGate* gate;
        std::string name;
        std::map<std::string, std::string> kept;
    };

    // scriptbounds::OthersCode: the records below. A namespace such code made carries the gate's mark as its client
    // data from the moment Tcl made it, and loses it with the namespace.
    bool Made(Tcl_Command command) const override { return command != nullptr && otherCode_.contains(command); }
    bool MadeNamespace(Tcl_Namespace* ns) const override { return ns != nullptr && ns->clientData == &namespaceMark_; }
    void MakeNamespace(Tcl_Interp* interp, std::string_view path) override;
    bool IsObjectCommandName(std::string_view name) const override {
        return objectCommandName_ && objectCommandName_(name);
    }
    bool IsThisMachinesVariable(Tcl_Interp* interp, std::string_view name) const override;

    // A procedure or coroutine another machine's code made, known by its command until it is deleted.
    struct OtherCommand {
        ScriptGate* gate;
        Tcl_Command command;
    };
    // A call of another machine's code that this machine's code made, under way: the coroutine that ran where it was
    // made (none: null), and whether it opened the run.
    struct CallIn {
        Tcl_Command coroutine;
        bool entered;
    };

    static int OnCommand(ClientData data, Tcl_Interp* interp, int level, const char* command, Tcl_Command token,
                         int objc, Tcl_Obj* const objv[]);
    static char* OnCodeVariable(ClientData data, Tcl_Interp* interp, const char* name, const char* element, int flags);
    static void OnOtherCommandDeleted(ClientData data, Tcl_Interp* interp, const char* oldName, const char* newName,
                                      int flags);
    static int EndCallIn(ClientData data[], Tcl_Interp* interp, int result);
    void Trace();
    void Untrace();
    void WatchCodeVariable(CodeVariable& variable);
    // A command of this machine's code: a call of another machine's code goes into it.
    int OnOwnCommand(Tcl_Interp* interp, Tcl_Command token, int objc, Tcl_Obj* const objv[]);
    int BeginCallIn(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    // Another machine's code made the command of that name (ScriptGuard::SetOnMade).
    void NoteMade(Tcl_Interp* interp, Tcl_Obj* name);
    // The coroutine that runs now; null outside one.
    Tcl_Command CurrentCoroutine(Tcl_Interp* interp) const;
    int RefuseYield(Tcl_Interp* interp);
    int Refuse(const std::string& label);
    std::string HeldText(const char* what) const;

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
    Origin levelOrigin_ = Origin::ThisMachine;
    bool used_ = false;
    std::deque<CodeVariable> codeVariables_;
    std::unordered_map<Tcl_Command, std::unique_ptr<OtherCommand>> otherCode_;
    // Whose address marks the namespaces such code made.
    const char namespaceMark_ = 0;
    std::vector<CallIn> callsIn_;
    // Tcl's "yield" and "info coroutine", as the fresh interpreter has them.
    Tcl_Command yield_ = nullptr;
    Tcl_CmdInfo infoCoroutine_{};
    std::function<void()> entered_;
    std::function<bool(std::string_view)> objectCommandName_;
    std::unique_ptr<OwnVariables> ownVariables_;

    // The run under way, and whose code runs now within it (the first, another machine's).
    bool open_ = false;
    std::vector<Origin> running_;
    Kind kind_ = Kind::Call;
    std::string label_;
    bool limitedByMatchRun_ = false;
    bool limitedByFrame_ = false;
    bool inMatch_ = false;
    uint64_t outerCounted_ = 0;
    uint64_t outerTotal_ = 0;
    int loads_ = 0; // resource loads under way that hold the clock
    LogMeter* outerMeter_ = nullptr;
    // What the frame of a match under way may still cost (SetFrameDeadline), and what a stop there says.
    uint64_t frameDeadline_ = ~uint64_t{0};
    std::string frameHeldText_;

    uint64_t growth_ = 0; // the game's memory grown during the runs, in bytes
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
