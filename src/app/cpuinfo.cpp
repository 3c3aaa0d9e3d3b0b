#include "app/cpuinfo.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

#include "core/staticorder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VARNO_X86 1
#endif

namespace app {
namespace {

CCpuInfoSet* processWide = nullptr;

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
        mask.assign(CPU_SETSIZE, false);
        for (int i = 0; i < CPU_SETSIZE; ++i)
            mask[i] = CPU_ISSET(i, &set);
        return true;
    }

    bool RunPinned(unsigned processor, const std::function<void()>& probe) override {
        if (processor >= CPU_SETSIZE)
            return false;
        // The thread waits at the gate until it is pinned, and never runs the probe when pinning fails.
        struct Gate {
            pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
            pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
            int state = 0; // 0 waiting, 1 run, 2 abandon
            const std::function<void()>* probe = nullptr;
        } gate;
        gate.probe = &probe;
        auto routine = [](void* arg) -> void* {
            auto* g = static_cast<Gate*>(arg);
            pthread_mutex_lock(&g->mutex);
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

// The probe runs on the pinned thread and needs to reach the system interface there.
thread_local CpuProbeSystem* probingSystem = nullptr;

} // namespace

CpuProbeSystem& SystemCpuProbe() {
    static LinuxCpuProbe* probe = new LinuxCpuProbe; // used before main and after it; never destroyed
    return *probe;
}

bool CCpuInfo::Identify() {
    CpuProbeSystem& system = probingSystem ? *probingSystem : SystemCpuProbe();
    hasCpuid = system.HasCpuid() ? 1 : 0;
    if (!hasCpuid)
        return true;
    if (system.CpuidLeaf1Edx() & (1u << 15))
        features |= FeatureCmov;
    return true;
}

CCpuInfoSet::CCpuInfoSet() : CCpuInfoSet(SystemCpuProbe()) {}

CCpuInfoSet::CCpuInfoSet(CpuProbeSystem& system) {
    previous_ = processWide;
    processWide = this;
    Collect(system);
}

CCpuInfoSet::~CCpuInfoSet() {
    if (processWide == this)
        processWide = previous_;
}

void CCpuInfoSet::Collect(CpuProbeSystem& system) {
    processorCount = system.ProcessorCount();
    if (!system.AffinityMask(affinityMask)) {
        processorCount = 0;
        affinityMask.clear();
        return;
    }
    records.assign(processorCount, CCpuInfo{});
    for (unsigned i = 0; i < processorCount; ++i) {
        if (i >= affinityMask.size() || !affinityMask[i])
            continue;
        currentIndex = i;
        CCpuInfo* record = &records[i];
        system.RunPinned(i, [record, &system] {
            probingSystem = &system;
            record->Identify();
            probingSystem = nullptr;
        });
    }
}

bool CCpuInfoSet::AllUsableHaveCmov() const {
    for (unsigned i = 0; i < records.size(); ++i) {
        if (i >= affinityMask.size() || !affinityMask[i])
            continue;
        if (!(records[i].features & CCpuInfo::FeatureCmov))
            return false;
    }
    return true;
}

CCpuInfoSet* GetCpuInfoSet() { return processWide; }

bool HasFpu() {
#ifdef VARNO_X86
    uint16_t status = 0x5A5A;
    uint16_t control = 0;
    __asm__ volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control));
    return (status & 0xFF) == 0 && (control & 0x103F) == 0x3F;
#else
    return true;
#endif
}

namespace {
__attribute__((init_priority(VARNO_INIT_PRIORITY_CPUINFO))) CCpuInfoSet theCpuInfoSet;
}

} // namespace app
