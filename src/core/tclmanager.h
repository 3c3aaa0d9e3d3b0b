#pragma once
// CTclManager ("ctclmanager", also known as "ctclmgr"): owns the process's one Tcl interpreter, lives at
// "/sys/interp" and is reached through GetTclManager() (and, by the rooms of the core below it, as their
// IScriptRunner). Its Init creates a safe interpreter (Tcl's own file, process and socket commands hidden, since
// scripts can come from other players) and has the engine's commands and the dispatcher of object words installed
// (SetEngineCommands: they live above it, builtins.h and objectwords.h); it evaluates scripts, runs script files
// through a cache of compiled scripts, reads template headers and lets engine code watch global variables. Game
// thread only.
//
// Every evaluation runs under a time limit of the game thread's processor time (ScriptClock), set by the outermost
// one (TimeLimits): a script that does not return in time is cancelled, the reason is logged and the game goes on.
// Every script runs with its author's rights, whoever sets it off: its origin (core/origin.h) is written on it when it
// is stored, and every way into a script (an evaluation of a text or of a kept script, a script file, a message that
// runs one) passes Evaluate, which decides by it. Code that came from another machine (a host's remote Tcl and the
// scripts it hands the engine, every script of a level whose pack came from another machine) runs in this same
// interpreter, beside this machine's scripts, but only through a ScriptGate: it reaches an allow-list of commands,
// each held to its bounds, and the commands its marks open, under a time limit per call and a bound on memory. A
// client's match is measured by what its frames cost as a whole (FrameMeter, LevelFrame), whatever did the work; once
// they cost more than a player bears, such code runs no more until the interpreter is made anew (the client then
// leaves the match). In this machine's own level it leaves no code behind, so this machine's own scripts see the
// interpreter as it is, at full speed.
#include <tcl.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/lastingchanges.h"
#include "core/scriptguard/clock.h"
#include "core/scriptguard/gate.h"
#include "core/services.h"
#include "core/tclclocklibrary.h"
#include "core/tclobjref.h"

namespace core {

class CTclManager final : public CBase, public IScriptRunner {
public:
    // Called for a traced variable with the name it was traced by (also when a script reached it through another
    // name, such as an upvar alias), the user value given to TraceVar and Tcl's trace flags. A text it returns
    // makes the script's access fail with that text (Tcl ignores it for an unset); empty lets the access be.
    using VarTraceCallback = std::string (*)(const char* name, uintptr_t userValue, int flags);

    static constexpr size_t MaxPathLength = 259;
    enum RunMode { Cached = 0, Uncached = 1 };

    CTclManager();
    ~CTclManager() override;

    // What puts the engine's own commands and the dispatcher of object words into a fresh interpreter, and takes
    // them out before the interpreter goes (the kernel's builder gives them; without them the interpreter has
    // Tcl's commands only).
    struct EngineCommands {
        void (*install)(CTclManager& manager) = nullptr;
        void (*remove)(CTclManager& manager) = nullptr;
    };
    void SetEngineCommands(const EngineCommands& commands) { engineCommands_ = commands; }

    // Creates the interpreter and everything in it; does not fire "init". False when Tcl cannot create one.
    bool Init() override;
    // Fires "exit", removes the engine's commands, deletes the interpreter and the cache.
    bool Exit() override;

    bool HasInterpreter() const override { return interp_ != nullptr; }
    Tcl_Interp* Interp() const { return interp_; }

    // How long one outermost evaluation may run (ScriptTimeLimits).
    using TimeLimits = ScriptTimeLimits;
    void SetTimeLimits(const TimeLimits& limits) { limits_ = limits; }
    const TimeLimits& GetTimeLimits() const { return limits_; }

    // While one lives, the time limit of the evaluation under way stands still: the time its script spends waiting
    // for the player (a cutscene, a message box) is not its own. That holds for this machine's own scripts, and for
    // a level from another machine that the player plays alone, which the player chose to watch (its watchdog does
    // not watch meanwhile either); the rest of such code waits for no player (MayWaitForPlayer), and for it nothing
    // stands still.
    class PlayerWait {
    public:
        PlayerWait();
        ~PlayerWait();
        PlayerWait(const PlayerWait&) = delete;
        PlayerWait& operator=(const PlayerWait&) = delete;

    private:
        CTclManager* manager_;
        ScriptClock* paused_ = nullptr;   // the clock this wait holds
        ScriptGate* unwatched_ = nullptr; // the gate whose watchdog this wait holds
        bool metered_ = false;            // the frame meter's pause is this wait's
    };
    // Whether the game may wait for the player's answer to what `text` says (a message box): not while a host's code
    // runs, nor any code from another machine in a network game, whose frames go on for the other players. Then the
    // text goes to the log and the object command under way fails, with the text. A level from another machine played
    // alone waits for the player as the player's own level does: the player is there to answer.
    bool MayWaitForPlayer(std::string_view text);

    // Keeps the interpreter's result (and error state) through a script run on the side, such as an event a
    // command fires: the command's result stays its own.
    class KeptResult {
    public:
        explicit KeptResult(CTclManager* manager);
        ~KeptResult();
        KeptResult(const KeptResult&) = delete;
        KeptResult& operator=(const KeptResult&) = delete;

    private:
        Tcl_Interp* interp_ = nullptr;
        Tcl_InterpState state_ = nullptr;
    };

    // Evaluates the script object. On an error the interpreter's result becomes the "errorInfo" text.
    bool EvalScript(CTclObjRef* script, int flags);
    // Evaluates a text (console lines, start-up code) as code of the origin running now.
    bool EvalText(std::string_view script);
    // Evaluates a text of that origin (a host's remote Tcl: another machine's).
    bool EvalText(std::string_view script, Origin origin);
    // The interpreter's result as text.
    std::string GetResultText() const;

    // Runs a script file: the path prefix is put before names that do not begin with "/". Mode Cached keeps
    // the compiled script while the cache switch is on.
    bool RunScriptFile(std::string_view name, int mode);
    // The same for a file a script named (the "script" and "template" commands and their kind): one that came
    // from another machine runs only the level's own files (MayRunScriptFile). Files the engine chooses itself,
    // such as a level's main script or a video's subtitles, are run by RunScriptFile.
    bool RunNamedScriptFile(std::string_view name, int mode);
    bool SetPath(std::string_view prefix);
    const std::string& GetPath() const { return pathPrefix_; }
    // Reads the token after "FIELD:" within the first 255 bytes of the template file NAME.qsc.
    bool ReadTemplateHeader(std::string_view name, std::string_view field, std::string& out);
    // What the template cache keeps the class of a template's objects by: the template's name and where its file's
    // bytes come from now, so that a name that finds another file later (a pack closed, another opened) is read again.
    std::string TemplateKey(std::string_view name) const;

    // Global variables, never a running procedure's locals (the configuration's traces and every reader look at
    // the globals). Setting fires the variable's write traces; without an interpreter nothing happens.
    void SetGlobal(std::string_view name, std::string_view value);
    void SetGlobal(std::string_view name, int value);
    void SetGlobal(std::string_view name, double value);
    // False when there is no such variable. A value that is not a number reads as 0.
    bool GetGlobal(std::string_view name, std::string& value) const;
    bool GetGlobal(std::string_view name, int& value) const;
    bool GetGlobal(std::string_view name, double& value) const;

    // Traces writes (or other operations, by flags) of a global variable. Remembered traces survive a reset.
    bool TraceVar(std::string_view name, VarTraceCallback callback, uintptr_t userValue, int flags, bool remember);

    CTclObjRef& GetResultObj(CTclObjRef& holder) const;
    void SetErrorResult(std::string_view text);
    // An engine command with the manager as its client data. It is on the allow-list of code from another machine,
    // which may run it as its mark says (MayRun; LevelObjects: on the object its first argument names).
    bool AddTclCommand(const char* name, Tcl_ObjCmdProc* proc, Mark mark = Mark::Unmarked);
    // A command the engine made itself, and the dispatcher of object words, for the allow-list.
    void ListEngineCommand(Tcl_Command command);
    void ListObjectWordDispatcher(Tcl_Command command);
    bool RemoveTclCommand(const char* name);

    // The origin of the code running now: another machine's while a host's remote Tcl runs, a script such code wrote
    // (an event, a timed script, a state's script), every script of a level whose pack another machine gave, the
    // procedures such a level made, and what those call of this machine's; this machine's while a script of its own
    // runs, also one that code of another machine set off. Another machine's code writes no file, runs no command its
    // mark closes, changes nothing of the player's, runs script files only from the level's pack and only the commands
    // of the allow-list, through the gate.
    Origin RunningOrigin() const override { return gate_ != nullptr ? gate_->Running() : Origin::ThisMachine; }
    // Whether a run of another machine's code is under way: what runs now counts against that machine's limits (its
    // call's time), whoever's code it is, and waits for no player.
    bool InOtherMachinesRun() const { return gate_ != nullptr && gate_->Inside(); }
    // IScriptRunner: runs a kept script with the object current. One of this machine's that the level's frame starts
    // once the match it plays as a client is spent waits to run when the game has left the match; an event that fires
    // again meanwhile waits once.
    bool RunKeptScript(CBase* current, const CTclObjRef& script) override;
    bool WaitsForNextFrame(const CTclObjRef& script) const override;
    // A frame of the level begins (the level's frame calls it first): what waited runs first, unless it waits again.
    void FrameBegins();

    // The level's frame runs while one lives: it begins the frame (FrameBegins), and while this game is a client in a
    // match the frame meter measures the frame as a whole (FrameMeter): every evaluation the frame starts, of either
    // origin, stops where the frame may cost no more, and a frame or frames that cost more than a player bears spend
    // the match: the game leaves it. The code keeps its author's rights; only its cost is the match's.
    class LevelFrame {
    public:
        explicit LevelFrame(CTclManager* manager);
        ~LevelFrame();
        LevelFrame(const LevelFrame&) = delete;
        LevelFrame& operator=(const LevelFrame&) = delete;

    private:
        CTclManager* manager_;
    };
    // What the player does directly while one lives (a line typed into the console): no part of the frame's cost.
    class PlayerDirect {
    public:
        explicit PlayerDirect(CTclManager* manager);
        ~PlayerDirect();
        PlayerDirect(const PlayerDirect&) = delete;
        PlayerDirect& operator=(const PlayerDirect&) = delete;

    private:
        CTclManager* manager_;
    };
    // The formats Tcl's clock library keeps compiled (for tests).
    size_t ClockFormatsKept() const { return clockLibrary_.KeptFormats(); }
    // Whether the level's frames are measured (FrameMeter): while this game plays a match as a client (and the level
    // it played, until that level ends), and while it plays a level from another machine, alone or hosted.
    bool MeteredFrames() const;
    // Whether such a frame is under way, outside what the player does directly: what the frame starts is bounded by
    // what the frame may still cost.
    bool InMeteredFrame() const {
        return levelFrames_ > 0 && playerDirect_ == 0 && gate_ != nullptr && MeteredFrames();
    }
    // What the match costs this game's frames.
    const FrameMeter& Meter() const { return meter_; }
    // Kept scripts waiting for the next frame.
    size_t WaitingScripts() const { return waiting_.size(); }
    bool ScriptBudgetSpent() override;
    uint64_t MadeObjectsBound() const override {
        return gate_ != nullptr && gate_->InCall() ? bounds_.madeObjects : Uncounted;
    }
    void ResourceLoadBegins() override;
    void ResourceLoadEnds() override;
    // The origin of the level the interpreter runs, until it is made anew: another machine's when its pack came from
    // one (a downloaded level, wherever it is played). Its pack's script files are then that machine's code whoever
    // runs them, and that code may make procedures of its own, which stay its code whoever calls them.
    void SetLevelOrigin(Origin origin);
    // A level begins to load, before its scripts run: every variable the interpreter holds now is one this machine's
    // code made outside the level (the menu's, the player's hooks and their namespaces, what the engine published),
    // which code from another machine reads but writes and unsets none of until the level has ended
    // (OwnVariables); what the level makes as it loads and plays stays open to it.
    void LevelBegins();
    Origin LevelOrigin() const { return gate_ != nullptr ? gate_->LevelOrigin() : Origin::ThisMachine; }
    // Whether code from another machine ran in this interpreter, or a match charged what this machine did.
    bool OtherMachineRan() const { return gate_ != nullptr && gate_->Used(); }
    // The host such code comes from ("address:port"), as the network client names it when it connects; the log
    // names it when such code holds the game. Any thread may read it (empty while the game thread holds it).
    void SetNetworkHost(std::string_view name);
    std::string NetworkHost() const;
    // What the watchdog does with its line when one command of such code held the game past its bound, on the
    // watchdog's thread: by default it writes the line and ends the program. A test or a fuzzer may take the line
    // instead; the watchdog an interpreter makes when such code first runs in it uses it.
    void SetWatchdogAction(std::function<void(const std::string& line)> action) { watchdogAction_ = std::move(action); }
    const std::function<void(const std::string& line)>& WatchdogAction() const { return watchdogAction_; }
    // What one command of such code may make or do.
    void SetScriptBounds(const ScriptBounds& bounds) { bounds_ = bounds; }
    const ScriptBounds& GetScriptBounds() const { return bounds_; }
    // Whether the match's frames, a run of such code or its growth of memory cost more than a player bears: such code
    // runs no more in this interpreter, and the game leaves the match. The reason, for the log and the player.
    bool OtherMachineExhausted() const;
    const std::string& ExhaustedReason() const;
    // Whether a command with that mark may run now on the object (null: it names none): always for this machine's
    // own scripts; for code from another machine as the mark says (Mark).
    bool MayRun(Mark mark, const CBase* object) const {
        return mark == Mark::Open || RunningOrigin() == Origin::ThisMachine || MayRunMarked(mark, object);
    }
    // A run MayRun refused: the interpreter's error ("TCLScript: LABEL - refused: ..."), logged once per label (the
    // command as the call named it, with its object) with the mark's reason.
    void RefuseRun(Mark mark, const std::string& label);
    // What a command's handler does besides its mark, such as writing a file its row closes anyway: MayRun without an
    // object, the refusal logged once per label; no error is set.
    bool MayDo(Mark mark, std::string_view label);

    // Whether the object command whose handler runs now may reach an object one of its arguments names, as MayRun
    // checks the object the command runs on, by the command's mark. A refusal is kept for the dispatcher, which fails
    // the command with it however its handler ends (TakeRefusedArgument).
    bool MayReachArgument(const CBase& object);
    // The path or number of the argument a handler was refused under the object command that ends now (of
    // CommandCall's `depth`); empty when none.
    std::string TakeRefusedArgument(int depth) { return refusedArgument_.Take(depth); }
    // The interpreter's error for a command refused an argument ("TCLScript: LABEL - refused: ...").
    void RefuseArgument(Mark mark, const std::string& label, const std::string& argument);
    // core::MayReachNamed.
    bool MayReachNamed(Origin namedBy, const CBase& object, const std::string& label);

    // The game joined a match: code from its host may run again, should the end of an earlier match have shut it
    // out of this interpreter.
    void NetworkMatchBegins();
    // The game left the match (the player left, the host went or closed the link, the match ended, it cost more than
    // a player bears): the objects such code made beyond the level and the timed scripts it queued go, none of it runs
    // again in this interpreter until the next match begins, and what it changed of what lasts is put back as it
    // found it (LastingChanges). What it did to the level's own objects ends with the level. While the match's level
    // is there, all of that waits for the level's end (LevelEnd): the level runs on as a level until then (its own
    // handlers, also a downloaded level's, its textures, its globals), and its exit events see it as it stood; the
    // host can send nothing more meanwhile, its link being gone.
    void NetworkMatchEnds();
    // The level manager goes: a match's end that waited for its level's end and did not see one comes now.
    void LevelGone();
    // A level ends, in its order, while one lives: its own exit events (the level manager's "exit", the pools'
    // "heap_exit", whatever the level or a host set) run first, with their authors' rights and under the same limits,
    // also when the game has left the match the level came with; when it goes, everything code from another machine
    // changed of what lasts is put back, what it made beyond the level and the timed scripts it left go, and the
    // match's end shuts that code out again. Nothing those events do outlives the level.
    class LevelEnd {
    public:
        explicit LevelEnd(CTclManager* manager);
        ~LevelEnd();
        LevelEnd(const LevelEnd&) = delete;
        LevelEnd& operator=(const LevelEnd&) = delete;

    private:
        CTclManager* manager_;
        ScriptGate* gate_ = nullptr;
        std::string shut_;
    };

    // Whether an object command's handler is running: an event it fires runs on the side (KeptResult).
    bool InCommand() const { return commandDepth_ > 0; }
    // Why the object command's handler that ends now (of CommandCall's `depth`) must fail whatever it did: a wait
    // for the player it caused while code from another machine ran (MayWaitForPlayer). Empty when none.
    std::string TakeRefusedWait(int depth) { return refusedWait_.Take(depth); }
    // Whether a refusal waits for the object command of that depth (TakeRefusedWait, TakeRefusedArgument).
    bool RefusalPending(int depth) const { return std::max(refusedWait_.depth, refusedArgument_.depth) >= depth; }
    int CommandDepth() const { return commandDepth_; }
    // Marks an object command's handler, of a command with that mark, as running for as long as it lives.
    class CommandCall {
    public:
        CommandCall(CTclManager* manager, Mark mark)
            : manager_(manager), outerMark_(std::exchange(manager->commandMark_, mark)) {
            ++manager_->commandDepth_;
        }
        ~CommandCall() {
            --manager_->commandDepth_;
            manager_->commandMark_ = outerMark_;
        }
        CommandCall(const CommandCall&) = delete;
        CommandCall& operator=(const CommandCall&) = delete;

    private:
        CTclManager* manager_;
        Mark outerMark_;
    };
    // The mark of the object command whose handler runs now; outside one, LevelObjects, the narrowest that reaches
    // objects at all.
    Mark CommandMark() const { return commandDepth_ > 0 ? commandMark_ : Mark::LevelObjects; }

    void SetCacheEnabled(bool on) { cacheEnabled_ = on; }
    bool CacheEnabled() const { return cacheEnabled_; }
    void ClearCache();
    // The "getstats" text; empty while nothing has been looked up.
    std::string CacheStats() const;
    // "tcl version 8.6.13" and a line break.
    static std::string VersionText();

    static bool ClassInit(CClassDescriptor* descriptor, CObjManager* kernel);
    static CBase* ClassFactory(CClassDescriptor* descriptor);
    static void RegisterCommands(CClassDescriptor* descriptor);
    static CClassDescriptor* Descriptor;

private:
    // A compiled script is kept by its path and where its bytes came from (IScriptFileSource::SourceOf); the script
    // carries the rights of its author (CTclObjRef::GetOrigin), decided when it was read.
    struct CacheKey {
        std::string path;
        std::string source;
        auto operator<=>(const CacheKey&) const = default;
    };
    struct CacheEntry {
        int32_t useCount = 1;
        CTclObjRef script;
    };
    struct ScriptCache {
        std::map<CacheKey, CacheEntry> entries;
        uint32_t hits = 0;
        uint32_t misses = 0;
    };
    struct VarTraceRecord {
        std::string name;
        VarTraceCallback callback;
        uintptr_t userValue;
        int flags;
    };
    // What one trace installed in the interpreter hands Tcl: the variable's global name, whatever name an access
    // uses. They go with the interpreter, or with the trace when the variable is unset.
    struct TracedVariable {
        CTclManager* manager;
        std::string name;
    };

    static char* VarTraceProc(ClientData data, Tcl_Interp* interp, const char* name, const char* element, int flags);
    bool InstallTrace(const std::string& name, int flags);
    std::string BuildPath(std::string_view name) const;
    void ShareStandardChannels();
    // The one way into a script: evaluates it with the rights of `origin`, under the limit of a whole script file
    // (`file` names it) or of a single call (`file` empty).
    bool Evaluate(CTclObjRef* script, int flags, std::string_view file, Origin origin);
    // The same for a script of another origin than the code running now: another machine's begins a run of the gate,
    // or goes on in the run under way; this machine's runs with this machine's rights within the run under way.
    // Either runs at the global level, out of reach of the other's variables.
    bool EvaluateAcross(const CTclObjRef& script, int flags, std::string_view file, Origin origin);
    // The interpreter's result after an evaluation that ended with this status: the "errorInfo" text on an error.
    bool Finish(int status);
    // What code from another machine left goes: the scripts it queued and left waiting, what it made beyond the level,
    // and what it changed of what lasts is put back.
    void ForgetOtherMachinesLeftovers();
    // The match's end (NetworkMatchEnds), now: such code is shut out, and what it left goes.
    void EndMatch();
    // MayRun once its quick answer does not hold.
    bool MayRunMarked(Mark mark, const CBase* object) const;
    // Whether a script may run the file of that path now: one from another machine runs only the level's own
    // files, those of the open pack; the client's own files (its configuration, saved games and every other file
    // outside the pack) are never read into the interpreter for it. Refusals are logged once per file.
    bool MayRunScriptFile(const std::string& path);
    // RunScriptFile, and RunNamedScriptFile when `named`.
    bool RunFile(std::string_view name, int mode, bool named);
    // Tcl's own puts under its name "tcl_puts": what code from another machine prints passes the gate's meter.
    static int MeteredPuts(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

    // The interpreter's globals and namespaces as code from another machine found them, put back at the end of the
    // match or of the level it ran in. In the interpreter of a level that came from another machine, all of them are
    // kept as that machine's first run finds them, and whatever it made besides goes; the reading happens within the
    // run's gate, so it counts as the run's. In this machine's own level the guard keeps what each command of such code
    // writes, as it goes (KeptGlobals). A global's text is its value, read past the traces a read would run, or an
    // array's list of elements and values. An array this machine's scripts trace is theirs to watch: reading its
    // elements would run their trace inside the gate, so it is passed.
    struct GlobalValue {
        bool array = false;
        std::string text;
        bool operator==(const GlobalValue&) const = default;
    };
    // A reading stops once the run's budget is spent (it asks as an engine's loop does): then it is not complete,
    // and nothing is taken from it.
    struct GlobalsReading {
        std::map<std::string, GlobalValue> values;
        std::set<std::string> namespaces;
        bool complete = true;
    };
    struct GlobalsAsFound {
        uint64_t interpreter = 0; // the interpreter they were found in (interpreters_)
        bool whole = false;
        std::map<std::string, GlobalValue> values;
        std::set<std::string> namespaces;
    };
    // Tcl's own commands that read the globals and namespaces, as the fresh interpreter had them: called directly, so
    // nothing a script made under their names runs.
    struct GlobalsReaders {
        Tcl_CmdInfo globals{}, children{}, arrayGet{}, trace{};
    };
    GlobalsReading ReadGlobals();
    // A global this machine's engine watches (the settings), or one the gate guards itself: neither is read nor put
    // back for such code.
    bool LeftAloneGlobal(std::string_view name) const;
    void KeepGlobalsAsFound();
    void PutBackGlobals();

    // An engine command as AddTclCommand makes it: its mark is asked before its procedure runs.
    struct EngineCommand {
        CTclManager* manager;
        Tcl_ObjCmdProc* proc;
        Mark mark;
        std::string name;
    };
    static int RunEngineCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

    Tcl_Interp* interp_ = nullptr;
    std::unique_ptr<ScriptCache> cache_;
    bool cacheEnabled_ = true;
    std::set<std::string, std::less<>> refusedCommands_;
    TimeLimits limits_;
    // What the match this game plays as a client costs its frames; it outlives the interpreters the match runs in.
    FrameMeter meter_{limits_.frames};
    ScriptBounds bounds_;
    // The clock of the time limits, and the gate code from another machine runs through, with what it may run,
    // captured from the fresh interpreter.
    std::unique_ptr<ScriptClock> clock_;
    std::unique_ptr<ScriptGate> gate_;
    // Tcl's "clock format", "scan" and "add", loaded on the trusted side once and kept for every interpreter.
    TclClockLibrary clockLibrary_;
    Tcl_CmdInfo tclPuts_{};
    // What fails the object command of a depth once its handler ends, whatever the handler answers: the first
    // refusal noted while a command runs, taken by the dispatcher as that command ends (or by an outer one's).
    struct PendingRefusal {
        std::string text;
        int depth = 0;
        void Note(std::string_view what, int at) {
            if (text.empty() && at > 0) {
                text.assign(what);
                depth = at;
            }
        }
        // Whether a refusal waits for the command of that depth (at least 1): one noted for it or a command it runs.
        bool Pending(int at) const { return depth >= at; }
        std::string Take(int at) {
            if (!Pending(at))
                return {};
            depth = 0;
            return std::exchange(text, std::string());
        }
    };
    PendingRefusal refusedWait_;
    PendingRefusal refusedArgument_;
    int evalDepth_ = 0;
    int commandDepth_ = 0;
    Mark commandMark_ = Mark::LevelObjects;
    EngineCommands engineCommands_;
    std::string pathPrefix_;
    std::deque<EngineCommand> engineCommandRows_; // those of this interpreter
    std::multimap<std::string, VarTraceRecord> traces_;
    std::list<TracedVariable> tracedVariables_;
    bool inMatch_ = false;            // from NetworkMatchBegins to the match's end, whatever interpreter runs meanwhile
    bool matchEndsWithLevel_ = false; // the match ended while its level was there: its end waits for the level's
    int levelFrames_ = 0;             // LevelFrame
    // What the frame of the match under way may still cost, as a count of the clock's; None outside one.
    uint64_t frameDeadline_ = ScriptClock::None;
    int playerDirect_ = 0; // PlayerDirect
    mutable std::mutex hostMutex_;
    std::string networkHost_;
    std::function<void(const std::string& line)> watchdogAction_;
    LastingChanges lasting_;
    uint64_t interpreters_ = 0; // interpreters made so far
    GlobalsReaders globalsReaders_;
    GlobalsAsFound globalsFound_;
    // Kept scripts of code from another machine that wait for the next frame, in the order they came, and which
    // object's script each is (an event that fires again while it waits is not queued twice).
    struct WaitingScript {
        uint32_t handle;
        CTclObjRef script;
        bool setOffByOther; // another machine set it off (CObjManager::SetOffByOtherMachine)
    };
    std::deque<WaitingScript> waiting_;
    std::set<std::pair<uint32_t, const Tcl_Obj*>> waitingKeys_;
};

// The object an argument of the object command under way names by path, as its handler resolves it:
// null when the argument names nothing, and null when code from another machine runs the command and the object is not
// one the command's mark lets it reach (CTclManager::MayReachArgument): an object named as an argument is checked as
// the command's own object is, whatever the handler does with it. The dispatcher then fails the command with the
// refusal. Every handler, and everything it calls, that resolves a path a script gave goes through here (an object
// argument, a handle, is checked by the dispatcher before the handler runs).
CBase* LookupArgument(std::string_view path);
// The same for a handler that tells a name refused from one that names nothing yet (a container's member or a link
// kept to be looked up later, a handle left as it was): `refused` says which.
CBase* LookupArgument(std::string_view path, bool& refused);
// Whether the object command under way may reach the object, which an argument named (LookupArgument's check).
bool MayReachArgument(const CBase& object);
// Whether code of that origin may reach the object that a name it gave earlier finds only now (a container's pending
// member, an offset link by name, each named to a command on the level's objects): another machine's code only its
// level's own objects, as when it named it (core::Admits). A refusal is logged once for the label and the object.
bool MayReachNamed(Origin namedBy, const CBase& object, const std::string& label);

// Whether a script command may write a file now: not while code that came from another machine runs (the player's
// files: CTclManager::MayDo). True without a Tcl manager (engine code, tools).
bool ScriptMayWriteFiles(std::string_view command);
// Whether what runs now may change the player's own options, progress or profile: not while code that came from
// another machine runs. True without a Tcl manager.
bool ScriptMayChangePlayerData();

} // namespace core
