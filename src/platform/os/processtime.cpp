/*
 * Reports the process's processor time and the summed time its threads waited to run, unless an
 * installed source answers instead. The processor time is one clock reading. The waits are added
 * up from per-thread counters: ListThreads keeps a map of open statistics files, and ReadWaits
 * adds what each counter gained since its last reading.
 */
#include "platform/os/processtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace platform {
namespace {

std::atomic<ProcessTimeSource*> installedSource{nullptr};

uint64_t ProcessCpuUs() {
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// The second field of a thread's schedstat line: nanoseconds spent runnable on a run queue.
bool ReadWaitNs(int fd, uint64_t& waitNs) {
    char line[128];
    // Reading at offset 0 each time lets one open descriptor serve for every reading.
    const ssize_t got = pread(fd, line, sizeof line - 1, 0);
    if (got <= 0)
        return false;
    line[got] = '\0';
    char* end = nullptr;
    std::strtoull(line, &end, 10);
    if (end == line)
        return false;
    const char* second = end;
    waitNs = std::strtoull(second, &end, 10);
    return end != second;
}

} // namespace

void SetProcessTimeSource(ProcessTimeSource* source) {
    installedSource.store(source, std::memory_order_release);
}

ProcessTimeReader::~ProcessTimeReader() {
    for (auto& [tid, thread] : threads_)
        if (thread.fd >= 0)
            close(thread.fd);
}

ProcessTimes ProcessTimeReader::Now() {
    if (ProcessTimeSource* source = installedSource.load(std::memory_order_acquire))
        return source->NowTimes();
    ProcessTimes times;
    times.cpuUs = ProcessCpuUs();
    // Once unavailable_ is set the files are not tried again. The total is still reported, so
    // waitUs does not fall back when the waits become unknown.
    times.waitKnown = !unavailable_ && ReadWaits();
    times.waitUs = waitNs_ / 1000u;
    return times;
}

bool ProcessTimeReader::ListThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    for (auto& [tid, thread] : threads_)
        thread.seen = false;
    while (const dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not wholly a number, such as "." and "..".
        if (end == entry->d_name || *end != '\0')
            continue;
        Thread& thread = threads_[static_cast<int>(tid)];
        thread.seen = true;
        // A known thread keeps its last reading, so the wait gathered since then is still counted
        // by ReadWaits.
        if (thread.fd >= 0)
            continue;
        const std::string path = "/proc/self/task/" + std::string(entry->d_name) + "/schedstat";
        thread.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A thread met for the first time adds nothing: what it waited before is no part of what comes now.
        if (thread.fd >= 0 && !ReadWaitNs(thread.fd, thread.waitNs)) {
            close(thread.fd);
            thread.fd = -1;
        }
    }
    closedir(tasks);
    // Drops threads that have ended and those whose file could not be opened or read. Each entry
    // left has an open descriptor, which ReadWaits relies on.
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (it->second.seen && it->second.fd >= 0) {
            ++it;
            continue;
        }
        if (it->second.fd >= 0)
            close(it->second.fd);
        it = threads_.erase(it);
    }
    return true;
}

bool ProcessTimeReader::ReadWaits() {
    const int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    bool listedNow = false;
    // A negative listedMs_ forces a listing, at the first reading or after a thread's file failed.
    if (listedMs_ < 0 || nowMs - listedMs_ >= 500) {
        if (!ListThreads()) {
            unavailable_ = true;
            return false;
        }
        listedMs_ = nowMs;
        listedNow = true;
    }
    bool any = false;
    bool gone = false;
    for (auto& [tid, thread] : threads_) {
        uint64_t waitNs = 0;
        if (!ReadWaitNs(thread.fd, waitNs)) {
            gone = true;
            continue;
        }
        any = true;
        // Only growth counts: from 5000 to 8000 adds 3000, while a lower figure adds nothing and
        // avoids an unsigned wrap.
        if (waitNs > thread.waitNs)
            waitNs_ += waitNs - thread.waitNs;
        thread.waitNs = waitNs;
    }
    // A thread that ended is found gone at the next listing.
    if (gone)
        listedMs_ = -1;
    // Failure is final only right after a fresh listing; with an older list the threads may simply
    // have ended, and the next call lists them again.
    if (!any && listedNow) {
        unavailable_ = true;
        return false;
    }
    return any;
}

} // namespace platform
