#include "platform/os/quitsignals.h"

#include <signal.h>

#include <cerrno>

namespace platform {

QuitSignals::QuitSignals(std::function<void(int)> asked) : asked_(std::move(asked)) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &set_, &previous_) != 0)
        return;
    maskChanged_ = true;
    // The watcher inherits the blocked mask, which sigwait needs.
    watcher_ = std::thread(&QuitSignals::Watch, this);
}

QuitSignals::~QuitSignals() {
    if (watcher_.joinable()) {
        stopping_ = true;
        // Sent to the watcher alone: it takes it from its sigwait and sees that it is to stop.
        pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
    }
    if (maskChanged_)
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void QuitSignals::Watch() {
    for (;;) {
        int signal = 0;
        const int failed = sigwait(&set_, &signal);
        if (stopping_)
            return;
        if (failed != 0) {
            if (failed == EINTR)
                continue;
            return;
        }
        if (asked_)
            asked_(signal);
    }
}

} // namespace platform
