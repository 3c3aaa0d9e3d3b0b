/*
 * Keeps one record per processor and answers from them whether conditional moves can be used.
 * Construction runs Collect, which has each processor in the affinity mask run Identify on itself,
 * handing over the system interface through a thread-local pointer. AllUsableHaveCmov must skip
 * the same processors as Collect, because their records stay zeroed.
 */
#include "app/cpuinfo.h"

#include "core/staticorder.h"

namespace app {
namespace {


// The probe runs on the pinned thread and needs to reach the system interface there.
thread_local platform::CpuProbeSystem* probingSystem = nullptr;

} // namespace

bool CCpuInfo::Identify() {
    platform::CpuProbeSystem& system = probingSystem ? *probingSystem : platform::SystemCpuProbe();
    hasCpuid = system.HasCpuid() ? 1 : 0;
    if (!hasCpuid)
        return true;
    // EDX bit 15 reports conditional moves: 0x8000 there gives 0x10 in features.
    if (system.CpuidLeaf1Edx() & (1u << 15))
        features |= FeatureCmov;
    return true;
}

CCpuInfoSet::CCpuInfoSet() : CCpuInfoSet(platform::SystemCpuProbe()) {}

CCpuInfoSet::CCpuInfoSet(platform::CpuProbeSystem& system) {
    Collect(system);
}

void CCpuInfoSet::Collect(platform::CpuProbeSystem& system) {
    processorCount = system.ProcessorCount();
    // Without a mask the records stay empty, so AllUsableHaveCmov returns true.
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
        // With four records and the mask {1, 0, 1}, processors 1 and 3 are skipped, 3 because it
        // lies beyond the mask. A usable processor without CPUID has features 0 and fails the
        // check.
        if (i >= affinityMask.size() || !affinityMask[i])
            continue;
        if (!(records[i].features & CCpuInfo::FeatureCmov))
            return false;
    }
    return true;
}


namespace {
__attribute__((init_priority(VARNO_INIT_PRIORITY_CPUINFO))) CCpuInfoSet theCpuInfoSet;
}

} // namespace app
