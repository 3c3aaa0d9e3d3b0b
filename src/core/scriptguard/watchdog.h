#pragma once
// ScriptWatchdog: the backstop of the bounds of code from another machine. Tcl stops such code at its time limit,
// and the engine's loops ask whether its budget is spent, but both look only at certain points; a cost hidden between
// two of them (inside one command that no bound foresaw, or an engine's loop that does not ask) would hold the game
// for as long as it lasts. A thread of the watchdog's own watches whether the game thread still reaches such points
// while such code runs: a few times a second it asks Tcl (Tcl_AsyncMark) to beat at the next point where Tcl looks
// at its limits, and every command such code begins beats, as every question of an engine's loop about the budget
// does. When the game thread spent more processor time than the bound of one command since the last beat, it is
// stuck: the watchdog writes a line naming the host that sent the code and ends the program at once, with exit code
// 1. Nothing is lost that way: the settings and the profiles are written whole when they change, and nothing is
// written on the way out.
//
// It counts the game thread's processor time, not the wall clock: a machine so busy that the game thread waits for
// a core ends no honest command. An endless loop of Tcl's own (while 1 {}) beats all along and is left to the time
// limit. The watch pauses only while a downloaded level's resources load (the load's own limit holds there) and while
// the player watches or answers what a level from another machine played alone showed (a cutscene, a box).
//
// The game thread writes a relaxed atomic beat per command, and its state when it changes; nothing else is shared
// but whether it is armed: while it is not, no such code runs and the thread sleeps until Arm wakes it.
// Made, armed and paused on the game thread (the thread Tcl's async handler runs on).
#include <tcl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/threadtime.h"

namespace core {

class ScriptWatchdog {
public:
    // Made on the game thread, whose processor time it counts. `host` names the host the code came from (any thread;
    // empty when none is known). `expired` runs on the watchdog's thread with the line to write; by default the line
    // goes to standard error past the log's lock (the stuck thread may hold it) and the program ends at once.
    using Expired = std::function<void(const std::string& line)>;
    ScriptWatchdog(std::function<std::string()> host, Expired expired = {});
    // Stops the thread. Game thread.
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Code from another machine begins to run on this thread (the game thread): one command of it may hold the
    // thread for at most `boundMs` of its processor time.
    void Arm(uint32_t boundMs);
    // It ended.
    void Disarm();
    // A command of it begins; `name` (kept, so static) names it in the line.
    void CommandBegins(const char* name) {
        command_.store(name, std::memory_order_relaxed);
        Publish();
    }
    void CommandEnds() { Publish(); }
    // An engine's loop asked about the budget: the thread is not stuck.
    void Beat() { Publish(); }
    // A downloaded level's resources load, or the player watches what it showed: not watched until it ended. Nests.
    void PauseBegins() {
        ++pauses_;
        Publish();
    }
    void PauseEnds() {
        pauses_ -= pauses_ > 0;
        Publish();
    }

    // Whether the watch is on now (the game thread's view).
    bool Watching() const { return armed_.load(std::memory_order_relaxed) && pauses_ == 0; }

private:
    static int Beat(ClientData data, Tcl_Interp* interp, int code);
    void Publish() {
        beats_ += 2;
        // The low bit says whether the watch is on; the count changes with every beat.
        beat_.store(beats_ | (Watching() ? 1u : 0u), std::memory_order_relaxed);
    }
    void Watch();
    void Fire(uint32_t stalledMs);

    const std::function<std::string()> host_;
    const Expired expired_;
    Tcl_AsyncHandler async_ = nullptr;

    // The game thread's own.
    uint32_t beats_ = 0;
    uint32_t pauses_ = 0;

    // Shared with the watchdog's thread.
    std::atomic<uint32_t> beat_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> asleep_{false}; // the thread waits for Arm
    std::atomic<uint32_t> boundMs_{0};
    // The processor time of the thread that made the watchdog, the game thread.
    const platform::ThreadTime gameThread_ = platform::ThreadTime::Current();
    std::atomic<const char*> command_{nullptr};
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace core
