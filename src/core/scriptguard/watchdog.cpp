#include "core/scriptguard/watchdog.h"

#include <algorithm>

#include "core/log.h"
#include "platform/os/quitdeadline.h"

namespace core {

ScriptWatchdog::ScriptWatchdog(std::function<std::string()> host, Expired expired)
    : host_(std::move(host)), expired_(std::move(expired)) {
    async_ = Tcl_AsyncCreate(Beat, this);
    Publish();
    thread_ = std::thread(&ScriptWatchdog::Watch, this);
}

ScriptWatchdog::~ScriptWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // After the thread, which marks it.
    if (async_ != nullptr)
        Tcl_AsyncDelete(async_);
}

void ScriptWatchdog::Arm(uint32_t boundMs) {
    pauses_ = 0;
    boundMs_.store(boundMs, std::memory_order_relaxed);
    armed_.store(true);
    Publish();
    // The thread sleeps only once nothing was armed for a while: it is woken then, and the call costs no more
    // otherwise. Either it sees the watch armed before it sleeps, or it is seen asleep here (both sequentially
    // consistent), and the lock keeps the wake from coming before its wait.
    if (asleep_.load()) {
        std::lock_guard lock(mutex_);
        stop_.notify_one();
    }
}

void ScriptWatchdog::Disarm() {
    armed_.store(false, std::memory_order_relaxed);
    Publish();
}

int ScriptWatchdog::Beat(ClientData data, Tcl_Interp*, int code) {
    static_cast<ScriptWatchdog*>(data)->Publish();
    return code;
}

void ScriptWatchdog::Watch() {
    uint32_t seen = beat_.load(std::memory_order_relaxed);
    uint64_t since = gameThread_.NowUs();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_.load(std::memory_order_relaxed)) {
            // No such code runs: nothing to look at until Arm wakes the thread.
            asleep_.store(true);
            stop_.wait(lock, [this] { return stopping_ || armed_.load(); });
            asleep_.store(false, std::memory_order_relaxed);
            if (stopping_)
                return;
            seen = beat_.load(std::memory_order_relaxed);
            since = gameThread_.NowUs();
        }
        const uint32_t bound = boundMs_.load(std::memory_order_relaxed);
        // A few times a second; more often under a small bound, so that it is never passed by more than a fraction
        // (of the wall clock, which runs at least as fast as the game thread's processor time).
        const auto period = std::chrono::milliseconds(std::clamp<uint32_t>(bound / 8, 5, 250));
        if (stop_.wait_for(lock, period, [this] { return stopping_; }))
            return;
        const uint32_t beat = beat_.load(std::memory_order_relaxed);
        const uint64_t now = gameThread_.NowUs();
        const bool watching = (beat & 1u) != 0;
        if (watching)
            Tcl_AsyncMark(async_); // Tcl beats at the next point where it looks at its limits
        if (beat != seen || !watching) {
            seen = beat;
            since = now;
            continue;
        }
        // The last beat came before `since`: the game thread has spent at least this long inside one command.
        const uint64_t stalledMs = (now - std::min(now, since)) / 1000;
        if (bound > 0 && stalledMs >= bound) {
            lock.unlock();
            Fire(static_cast<uint32_t>(stalledMs));
            return;
        }
    }
}

void ScriptWatchdog::Fire(uint32_t stalledMs) {
    const std::string host = host_ ? host_() : std::string();
    const char* command = command_.load(std::memory_order_relaxed);
    std::string text = "scripts that came from another machine";
    if (!host.empty())
        text += " (the host " + host + ")";
    text += " held the game inside one command for " + std::to_string(stalledMs) + " ms, past the bound of " +
            std::to_string(boundMs_.load(std::memory_order_relaxed)) + " ms";
    if (command != nullptr)
        text += std::string(" (the last command they began: ") + command + ")";
    text += ": the game ends without them";
    const std::string line = LogLine(LogLevel::Error, text);
    if (expired_) {
        expired_(line);
        return;
    }
    platform::WriteWithoutWaiting(line);
    platform::EndProcessNow(1);
}

} // namespace core
