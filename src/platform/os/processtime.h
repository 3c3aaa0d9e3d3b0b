#pragma once
// The processor time all the process's threads have used, and how long they waited for a core while they could run:
// beside the wall clock, what tells a frame that cost this game much from one that other programs on a busy machine
// stretched. The waits come from the kernel's scheduler statistics of each thread; where the system keeps none, they
// read as unknown.
//
// Tests replace both with one source of their own (SetProcessTimeSource), so that a frame costs what the test says
// without the test spending the time.
#include <cstdint>
#include <map>

namespace platform {

struct ProcessTimes {
    uint64_t cpuUs = 0;
    uint64_t waitUs = 0; // summed over the threads, never less than an earlier reading's
    bool waitKnown = false;
};

class ProcessTimeSource {
public:
    virtual ~ProcessTimeSource() = default;
    virtual ProcessTimes NowTimes() = 0;
};

// Installs a replacement; null restores the system's. The caller keeps ownership and restores the system's before the
// replacement is destroyed. Game thread only, as the readers are.
void SetProcessTimeSource(ProcessTimeSource* source);

// Reads the process's times. It keeps the threads' statistics files open between readings, so that a reading costs a
// read of each; threads that came or went since the last one are found anew. One thread uses a reader.
class ProcessTimeReader {
public:
    ProcessTimeReader() = default;
    ~ProcessTimeReader();
    ProcessTimeReader(const ProcessTimeReader&) = delete;
    ProcessTimeReader& operator=(const ProcessTimeReader&) = delete;

    ProcessTimes Now();

private:
    struct Thread {
        int fd = -1;
        uint64_t waitNs = 0; // at its last reading
        bool seen = false;
    };
    // Adds each thread's wait since its last reading to the total; false when the system keeps no statistics.
    bool ReadWaits();
    // Finds the threads that came and went since the last look; false when the system keeps no statistics.
    bool ListThreads();

    std::map<int, Thread> threads_;
    uint64_t waitNs_ = 0;
    bool unavailable_ = false;
    // When the threads were last listed (steady clock, ms): they are listed again at most every so often, as a
    // listing costs many times what reading the threads' files does.
    int64_t listedMs_ = -1;
};

} // namespace platform
