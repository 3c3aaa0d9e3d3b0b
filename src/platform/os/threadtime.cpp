#include "platform/os/threadtime.h"

#include <pthread.h>

#include <atomic>
#include <ctime>

namespace platform {
namespace {

std::atomic<ThreadTimeSource*> installedSource{nullptr};

} // namespace

void SetThreadTimeSource(ThreadTimeSource* source) {
    installedSource.store(source, std::memory_order_release);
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
    if (ThreadTimeSource* source = installedSource.load(std::memory_order_acquire))
        return source->NowUs();
    timespec now{};
    if (!valid_ || clock_gettime(static_cast<clockid_t>(clock_), &now) != 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

} // namespace platform
