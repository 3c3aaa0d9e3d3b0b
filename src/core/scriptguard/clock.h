#pragma once
// ScriptClock: what the interpreter's time limits count, and Tcl's time limit held to it. A limit counts the
// processor time of the thread that evaluates (the game thread), never the wall clock: a busy machine, which keeps
// the game thread waiting for a core, neither stops nor ends an honest script. Besides the processor time it counts
// what was charged to it (a script's own wait, which takes no processor time but holds the game all the same), and
// it leaves out what was paused: the time the player takes to answer (for this machine's own scripts) and a level's
// resources loading (meshes, maps, textures, sounds), which only the whole of a level's load counts.
//
// Tcl looks at its time limit by the wall clock only. The clock sets it to the moment by which its own limit could
// be reached at the earliest (now, plus what is left of it), and when Tcl reaches that moment, looks at what was
// counted: when something is left, Tcl's limit moves on by as much, and the evaluation goes on; else Tcl stops it.
// Game thread only.
#include <tcl.h>

#include <cstdint>
#include <limits>

#include "platform/os/threadtime.h"

namespace core {

class ScriptClock {
public:
    static constexpr uint64_t None = std::numeric_limits<uint64_t>::max();

    // What a limit is reached at: a count of CountedAt, and one of TotalAt (None: no such limit).
    struct Limit {
        uint64_t countedUs = None;
        uint64_t totalUs = None;
        bool Set() const { return countedUs != None || totalUs != None; }
    };

    explicit ScriptClock(Tcl_Interp* interp);
    ~ScriptClock();
    ScriptClock(const ScriptClock&) = delete;
    ScriptClock& operator=(const ScriptClock&) = delete;
    // Takes Tcl's time limit off, before the interpreter is deleted. The destructor does it too.
    void Detach();

    // A reading of the game thread's processor time and the charged waits, in microseconds, from which CountedAt and
    // TotalAt take their counts. Reading the processor time is a system call of a microsecond or two: an operation
    // reads once.
    uint64_t Read() const;
    // An outermost evaluation of this machine's own scripts begins: its limit is `limitUs` of the total from now. It
    // looks at the wall clock once (as Tcl's limit needs) and takes a reading of the processor time only when the
    // last one it took is a few milliseconds old (so it may count as much too many): this machine's evaluations are
    // many and short and have a minute.
    void BeginLocal(uint64_t limitUs);
    // A reading for the start of a run that begins `wallUs` (Tcl's clock) after the end of the last one, which Ended
    // noted: that end's own reading while the two lie within a few microseconds on the wall and nothing moved the
    // counts meanwhile (the engine running one run after another: what it does in between is the runs' cost), else
    // a new reading. Runs of code from another machine come in thousands a frame; a reading is a system call.
    uint64_t ReadForRunAt(int64_t wallUs);
    void Ended(uint64_t reading, int64_t wallUs) {
        endReading_ = reading;
        endWallUs_ = wallUs;
    }
    // Microseconds of processor time and charged waits at a reading, less every pause: what a script's own work
    // counts.
    uint64_t CountedAt(uint64_t reading) const;
    // The same with resource loads: what the whole of a level's load counts.
    uint64_t TotalAt(uint64_t reading) const;

    // Tcl stops the evaluation under way once the limit is reached.
    void SetLimit(const Limit& limit) { SetLimit(limit, limit.Set() ? Read() : 0); }
    void SetLimit(const Limit& limit, uint64_t reading);
    void ClearLimit();
    const Limit& GetLimit() const { return limit_; }
    // Whether the limit set is reached (or was made so by Stop).
    bool Spent() const { return limit_.Set() && SpentAt(Read()); }
    bool SpentAt(uint64_t reading) const;
    // The same, without reading the processor time before the wall clock says it could be spent at all: for a look
    // after every command of the engine's.
    bool MaybeSpent() const;
    // What is left of the limit (None while none is set).
    uint64_t LeftUs() const { return limit_.Set() ? LeftAt(Read()) : None; }
    uint64_t LeftAt(uint64_t reading) const;
    // The limit counts as reached from now until it is set or cleared again: the evaluation under way unwinds.
    void Stop();

    // A wait that takes no processor time but holds the game: counted as if it did.
    void Charge(uint64_t us) {
        chargedUs_ += us;
        endWallUs_ = -1;
    }
    // While the player answers (for this machine's own scripts): neither count moves on. While a level's resource
    // loads: only the total moves on. Either nests.
    void PausePlayer();
    void ResumePlayer();
    void PauseLoad();
    void ResumeLoad();

private:
    static void OnTimeLimit(ClientData data, Tcl_Interp* interp);
    // Sets Tcl's time limit to now plus what is left.
    void Arm(uint64_t reading);
    // Sets it to `left` microseconds past `nowUs` (Tcl's clock).
    void ArmAt(int64_t nowUs, uint64_t left);
    bool CountedStill() const { return playerDepth_ > 0 || loadDepth_ > 0; }
    bool TotalStill() const { return playerDepth_ > 0; }
    // A pause begins (by 1) or ends (by -1): the pause's depth moves, and each count stands still or goes on.
    void Step(int& depth, int by);

    Tcl_Interp* interp_;
    // The thread that made the clock, which evaluates.
    const platform::ThreadTime thread_ = platform::ThreadTime::Current();
    Limit limit_;
    bool stopped_ = false;
    uint64_t chargedUs_ = 0;
    // The reading at the end of the last run, and when (Tcl's clock, microseconds; -1: none that a run may take).
    uint64_t endReading_ = 0;
    int64_t endWallUs_ = -1;
    // The reading BeginLocal last took, and when on the wall (Tcl's clock, microseconds) it took it.
    uint64_t localCpuUs_ = 0;
    int64_t localWallUs_ = -1;
    // The moment on Tcl's clock before which the limit cannot be reached.
    int64_t earliestWallUs_ = 0;
    // Pauses: how deep, and for each count the time it stood still before and since when it stands still now.
    int playerDepth_ = 0;
    int loadDepth_ = 0;
    uint64_t countedOffUs_ = 0;
    uint64_t countedStillAt_ = 0;
    uint64_t totalOffUs_ = 0;
    uint64_t totalStillAt_ = 0;
};

} // namespace core
