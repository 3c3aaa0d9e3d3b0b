#include "platform/os/threadtime.h"

#include <pthread.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace platform {
namespace {

std::atomic<ThreadTimeSource*> installedSource{nullptr};
// Readings in progress, on any thread: a replacement is only taken away once none reads it any more, so that the
// watchdog's thread never reads one its owner has destroyed.
std::atomic<int> readers{0};

} // namespace

void SetThreadTimeSource(ThreadTimeSource* source) {
    installedSource.store(source, std::memory_order_seq_cst);
    while (readers.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

bool ThreadTimeReplaced() {
    return installedSource.load(std::memory_order_acquire) != nullptr;
}

ThreadTime ThreadTime::Current() {
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
        return ThreadTime(false, 0);
    return ThreadTime(true, static_cast<int>(clock));
}

uint64_t ThreadTime::NowUs() const {
    if (installedSource.load(std::memory_order_relaxed) != nullptr) {
        readers.fetch_add(1, std::memory_order_seq_cst);
        ThreadTimeSource* source = installedSource.load(std::memory_order_seq_cst);
        const uint64_t us = source != nullptr ? source->NowUs() : 0;
        readers.fetch_sub(1, std::memory_order_seq_cst);
        if (source != nullptr)
            return us;
    }
    timespec now{};
    if (!valid_ || clock_gettime(static_cast<clockid_t>(clock_), &now) != 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

} // namespace platform
