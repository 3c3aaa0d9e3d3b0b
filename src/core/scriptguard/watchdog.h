#pragma once
// ScriptWatchdog: the backstop of the bounds of code from another machine. Tcl stops such code at its time limit,
// but looks at the limit only between commands; a cost hidden inside one command (one that no bound foresaw) would
// hold the game for as long as it lasts. A thread of the watchdog's own watches whether Tcl still reaches the points
// where it looks at its limits while such code runs: a few times a second it asks Tcl (Tcl_AsyncMark) to beat at
// the next such point, and every command such code begins beats too. When no beat came for longer than the bound
// of one command, Tcl is stuck inside one command: the watchdog writes a line naming the host that sent the code
// and ends the program at once, with exit code 1. Nothing is lost that way: the settings and the profiles are
// written whole when they change, and nothing is written on the way out.
//
// An endless loop of Tcl's own (while 1 {}) beats all along and is left to Tcl's time limit. The watch pauses while
// a command of the engine's runs (the engine's own loads keep their own bounds) and while the game waits for the
// player; a command of such code that the engine runs meanwhile (an event's script) is watched again.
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
#include <vector>

namespace core {

class ScriptWatchdog {
public:
    // `host` names the host the code came from (any thread; empty when none is known). `expired` runs on the
    // watchdog's thread with the line to write; by default the line goes to standard error past the log's lock (the
    // stuck thread may hold it) and the program ends at once.
    using Expired = std::function<void(const std::string& line)>;
    ScriptWatchdog(std::function<std::string()> host, Expired expired = {});
    // Stops the thread. Game thread.
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Code from another machine begins to run: one command of it may hold Tcl for at most `boundMs`.
    void Arm(uint32_t boundMs);
    // It ended.
    void Disarm();
    // A command of it begins; `name` (kept, so static) names it in the line. An engine's command pauses the
    // watch until it ends; one of such code that it runs in turn is watched again.
    void CommandBegins(const char* name, bool engine) {
        ++depth_;
        if (engine)
            engineDepths_.push_back(depth_);
        command_.store(name, std::memory_order_relaxed);
        Publish();
    }
    void CommandEnds(bool engine) {
        if (engine && !engineDepths_.empty())
            engineDepths_.pop_back();
        --depth_;
        Publish();
    }
    // The game waits for the player: not Tcl's time.
    void PlayerWaitBegins() {
        ++playerWaits_;
        Publish();
    }
    void PlayerWaitEnds() {
        playerWaits_ -= playerWaits_ > 0;
        Publish();
    }

    // Whether the watch is on now (the game thread's view).
    bool Watching() const {
        return armed_.load(std::memory_order_relaxed) && playerWaits_ == 0 &&
               (engineDepths_.empty() || depth_ > engineDepths_.back());
    }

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
    int64_t depth_ = 0;
    std::vector<int64_t> engineDepths_;
    uint32_t playerWaits_ = 0;

    // Shared with the watchdog's thread.
    std::atomic<uint32_t> beat_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> asleep_{false}; // the thread waits for Arm
    std::atomic<uint32_t> boundMs_{0};
    std::atomic<const char*> command_{nullptr};
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace core
