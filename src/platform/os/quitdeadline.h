#pragma once
// A bound on how long the program may take to end once the player (or the system) has asked it to. The window
// thread arms it when it asks the game to quit, and the program calls Done once the game thread has ended. When
// Done has not come within the grace time, the deadline's action runs on a thread of the deadline's own: the
// program writes a line to the log and ends at once (EndProcessNow), so a game thread stuck in one long script
// command or in a frame that never returns cannot keep the game open.
//
// Ending that way runs no destructor, so nothing may depend on one to keep the player's data: every file the game
// writes is replaced whole (atomicfile.h), and each is written when its content changes, not at exit.
//
// The deadline counts real time, never the replaceable game clock: a test's frozen clock must not keep a stuck
// program alive.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace platform {

class QuitDeadline {
public:
    // `expired` runs at most once, on the deadline's thread, when the grace time has passed after the first Arm
    // without Done.
    QuitDeadline(std::chrono::milliseconds grace, std::function<void()> expired);
    // Done.
    ~QuitDeadline();
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

    // Any thread, any number of times: the first call starts the grace time; later calls change nothing.
    void Arm();
    // Any thread: the program ends by itself. The action never starts after this has returned.
    void Done();
    bool Armed() const;

private:
    void Watch(std::chrono::steady_clock::time_point until);

    const std::chrono::milliseconds grace_;
    const std::function<void()> expired_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool done_ = false;
    std::thread watcher_;
};

// Ends the process at once with the exit code: no destructor, no exit handler, no buffered output written, other
// threads stopped wherever they are. For a process whose threads cannot be made to finish.
[[noreturn]] void EndProcessNow(int exitCode);

// Writes the text to standard error by write(2) alone: no lock, no buffer, nothing allocated. For the last line of a
// process about to end with EndProcessNow, whose stuck thread may hold the log's lock while it waits to write to a
// full pipe: when standard error takes nothing within a moment, the text is dropped rather than waited for.
void WriteWithoutWaiting(std::string_view text);

} // namespace platform
