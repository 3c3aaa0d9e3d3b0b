#pragma once
// SIGINT and SIGTERM (Ctrl+C in a terminal, `kill`, a session that ends) as a request to quit the program.
//
// The object blocks both signals in the thread that makes it, and so in every thread started from there on, and
// waits for them on a thread of its own (sigwait): no code runs in a signal handler, and the request reaches the
// program as an ordinary call on that thread. Make it before any other thread starts (the window thread does, first
// thing), so that no thread is left where a signal could still take its default action or SDL's handler.
// Destroying it stops the waiting thread and gives the making thread its old signal mask back.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace platform {

class QuitSignals {
public:
    // `asked` runs on the signals' thread with the signal's number, once for every signal that arrives.
    explicit QuitSignals(std::function<void(int signal)> asked);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool Watching() const { return watcher_.joinable(); }

private:
    void Watch();

    const std::function<void(int)> asked_;
    sigset_t set_{};
    sigset_t previous_{};
    bool maskChanged_ = false;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

} // namespace platform
