#include "platform/os/quitdeadline.h"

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

} // namespace platform
