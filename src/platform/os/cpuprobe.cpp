/*
 * Answers the processor questions from sysconf, the scheduler's affinity calls and, on x86 builds,
 * CPUID and the x87 unit. The probe object keeps no state, so its calls need no order among
 * themselves. A pinned run adds a second thread, held at a gate until its affinity is settled.
 * Builds for other processors return constants with which the checks pass.
 */
#include "platform/os/cpuprobe.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VARNO_X86 1
#endif

namespace platform {
namespace {

class LinuxCpuProbe final : public CpuProbeSystem {
public:
    unsigned ProcessorCount() override {
        long n = sysconf(_SC_NPROCESSORS_CONF);
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }

    bool AffinityMask(std::vector<bool>& mask) override {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return false;
        // The mask has CPU_SETSIZE flags whatever the processor count, so its length says nothing
        // about the machine.
        mask.assign(CPU_SETSIZE, false);
        for (int i = 0; i < CPU_SETSIZE; ++i)
            mask[i] = CPU_ISSET(i, &set);
        return true;
    }

    bool RunPinned(unsigned processor, const std::function<void()>& probe) override {
        // A cpu_set_t has no bit for such a number.
        if (processor >= CPU_SETSIZE)
            return false;
        // The thread waits at the gate until it is pinned, and never runs the probe when pinning fails.
        struct Gate {
            pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
            pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
            int state = 0; // 0 waiting, 1 run, 2 abandon
            const std::function<void()>* probe = nullptr;
        } gate;
        // The gate and the probe are reached by pointer from the new thread; the join below keeps
        // both alive until it ends.
        gate.probe = &probe;
        auto routine = [](void* arg) -> void* {
            auto* g = static_cast<Gate*>(arg);
            pthread_mutex_lock(&g->mutex);
            // The loop covers spurious wake-ups, and a state set before this thread got here skips
            // the wait altogether.
            while (g->state == 0)
                pthread_cond_wait(&g->cond, &g->mutex);
            int state = g->state;
            pthread_mutex_unlock(&g->mutex);
            if (state == 1)
                (*g->probe)();
            return nullptr;
        };
        pthread_t thread;
        if (pthread_create(&thread, nullptr, routine, &gate) != 0)
            return false;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(processor, &set);
        bool pinned = pthread_setaffinity_np(thread, sizeof set, &set) == 0;
        pthread_mutex_lock(&gate.mutex);
        gate.state = pinned ? 1 : 2;
        pthread_cond_signal(&gate.cond);
        pthread_mutex_unlock(&gate.mutex);
        pthread_join(thread, nullptr);
        return pinned;
    }

    bool HasCpuid() override {
#ifdef VARNO_X86
        return __get_cpuid_max(0, nullptr) >= 1;
#else
        return true;
#endif
    }

    uint32_t CpuidLeaf1Edx() override {
#ifdef VARNO_X86
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return 0;
        return d;
#else
        // Conditional moves are an x86 matter; every other processor has what the game needs.
        return 1u << 15;
#endif
    }
};

} // namespace

CpuProbeSystem& SystemCpuProbe() {
    static LinuxCpuProbe* probe = new LinuxCpuProbe; // used before main and after it; never destroyed
    return *probe;
}

bool HasFpu() {
#ifdef VARNO_X86
    // Both start values fail the test below (low byte 0x5A, control 0), so it passes only if the
    // unit really stored its words.
    uint16_t status = 0x5A5A;
    uint16_t control = 0;
    __asm__ volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control));
    // After FNINIT the control word is 0x037F, and 0x037F & 0x103F is 0x3F.
    return (status & 0xFF) == 0 && (control & 0x103F) == 0x3F;
#else
    return true;
#endif
}

} // namespace platform
