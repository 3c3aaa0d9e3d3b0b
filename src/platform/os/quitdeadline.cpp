#include "platform/os/quitdeadline.h"

#include <poll.h>
#include <unistd.h>

namespace platform {

QuitDeadline::QuitDeadline(std::chrono::milliseconds grace, std::function<void()> expired)
    : grace_(grace), expired_(std::move(expired)) {}

QuitDeadline::~QuitDeadline() {
    Done();
}

void QuitDeadline::Arm() {
    std::lock_guard lock(mutex_);
    if (armed_ || done_)
        return;
    armed_ = true;
    watcher_ = std::thread(&QuitDeadline::Watch, this, std::chrono::steady_clock::now() + grace_);
}

void QuitDeadline::Done() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    // No Arm starts a watcher once done_ is set, so watcher_ is settled here.
    if (watcher_.joinable() && watcher_.get_id() != std::this_thread::get_id())
        watcher_.join();
}

bool QuitDeadline::Armed() const {
    std::lock_guard lock(mutex_);
    return armed_;
}

void QuitDeadline::Watch(std::chrono::steady_clock::time_point until) {
    {
        std::unique_lock lock(mutex_);
        if (changed_.wait_until(lock, until, [this] { return done_; }))
            return;
    }
    if (expired_)
        expired_();
}

void EndProcessNow(int exitCode) {
    ::_exit(exitCode);
}

void WriteWithoutWaiting(std::string_view text) {
    // A blocking write to a full pipe would wait as long as the stuck writer does; a writable pipe takes a short
    // line whole. A few turns at most, for a terminal or file that takes the line in parts.
    constexpr int WaitMs = 100;
    for (int turn = 0; turn < 8 && !text.empty(); ++turn) {
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        if (::poll(&out, 1, WaitMs) != 1 || (out.revents & POLLOUT) == 0)
            return;
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace platform
