#pragma once
// ScriptGuard: once the interpreter runs scripts that came from another machine, it looks at every command before
// it runs and at its result after it ran, in the game's interpreter and in every child interpreter such a script
// makes. A command whose cost (ScriptCost) passes a bound is refused with a Tcl error that names the bound, and
// the refusal is logged once per command and bound; a result past a bound is turned into such an error too.
//
// Tcl checks its time limit only between commands and does not see memory at all: the guard bounds each command
// before it runs, reads the game's memory every so many commands and stops an evaluation that grows it past its
// bound, and carries the time limit of the game's interpreter into its children (a child keeps the limit it had
// when it was made; a script that made it could otherwise run it past any later one).
//
// The trace that does this keeps Tcl from compiling commands inline, so that every command is seen; scripts of
// this machine alone never pay for it: the guard exists only once such scripts ran. Game thread only.
#include <tcl.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/scriptcost.h"

namespace core {

class ScriptGuard final : private ScriptCost::Context {
public:
    ScriptGuard(Tcl_Interp* interp, const ScriptBounds& bounds);
    ~ScriptGuard() override;
    ScriptGuard(const ScriptGuard&) = delete;
    ScriptGuard& operator=(const ScriptGuard&) = delete;

    const ScriptBounds& Bounds() const { return cost_.Bounds(); }

    // Takes the guard's traces off every interpreter it watches, before the game's interpreter is deleted: what
    // Tcl runs while it deletes it is this machine's own clean-up. The destructor does it too.
    void Detach();

    // An outermost evaluation begins: the child interpreters get the game's interpreter's time limit, and the
    // memory it may grow by is counted from now.
    void BeginEvaluation(uint64_t memoryBytes);
    // It ended: the children's limits are taken off again. The game's memory grew by the result meanwhile.
    uint64_t EndEvaluation();
    // Why the guard stopped the evaluation under way (or the last one); empty when it did not.
    const std::string& StopReason() const { return stopReason_; }

    // A script about to be evaluated: false, with the refusal as the interpreter's result, when a word of it
    // joins more substitutions than the bound. A script object seen before is not read again.
    bool CheckScript(Tcl_Obj* script);

private:
    static int OnCommand(ClientData data, Tcl_Interp* interp, int level, const char* command, Tcl_Command token,
                         int objc, Tcl_Obj* const objv[]);
    static int AfterCommand(ClientData data[], Tcl_Interp* interp, int result);
    static void OnInterpDeleted(ClientData data, Tcl_Interp* interp);

    void Attach(Tcl_Interp* interp);
    void AttachChildren(Tcl_Interp* parent);
    void Forget(Tcl_Interp* interp);
    // Refuses with the bound's text; logged once per command and bound.
    int Refuse(Tcl_Interp* interp, std::string_view command, const ScriptVerdict& verdict);
    // Stops the evaluation under way: every guarded interpreter's time limit runs out at once.
    void Stop(std::string reason);
    void CheckMemory();
    // True, with the reason as the interpreter's result, once the evaluation under way has been stopped.
    bool HaltIfStopped(Tcl_Interp* interp);

    // ScriptCost::Context
    uint64_t RemainingMs(Tcl_Interp* interp) override;
    Tcl_Obj* Candidates(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    bool ReadRunsScripts(Tcl_Interp* interp, std::string_view name) override;

    ScriptCost cost_;
    Tcl_Interp* main_;
    std::map<Tcl_Interp*, Tcl_Trace> guarded_;
    // Look-ups the guard makes itself run unguarded.
    int ownCalls_ = 0;
    bool evaluating_ = false;
    uint64_t memoryAtStart_ = 0;
    uint64_t memoryLimit_ = 0;
    uint32_t commandsSinceMemory_ = 0;
    uint64_t bytesSinceMemory_ = 0;
    std::string stopReason_;
    std::set<std::string, std::less<>> logged_;
    // The names of the commands whose results are still to be looked at, by turn: a refused result is named by
    // the command that gave it.
    Tcl_Obj* pendingNames_[64] = {};
    uint32_t nextName_ = 0;
    Tcl_CmdInfo traceCommand_{};
    bool haveTraceCommand_ = false;
};

} // namespace core
