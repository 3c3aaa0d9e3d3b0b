#pragma once
// Processor identification: before main, one probe thread per processor in the process's affinity mask runs
// pinned to that processor, one at a time, and records whether it has the conditional-move instructions. The
// game thread's start-up check reads the records and the floating-point probe HasFpu.
#include <cstdint>
#include <vector>

#include "platform/os/cpuprobe.h"
#include "app/services.h"

namespace app {

struct CCpuInfo {
    uint8_t hasCpuid = 0;
    uint32_t features = 0; // bit 4: conditional moves

    static constexpr uint32_t FeatureCmov = 0x10;

    // Runs on the processor itself; fills hasCpuid and features.
    bool Identify();
};

using platform::CpuProbeSystem;
using platform::HasFpu;

class CCpuInfoSet {
public:
    CCpuInfoSet(); // probes the real system
    explicit CCpuInfoSet(CpuProbeSystem& system);
    ~CCpuInfoSet() = default;
    CCpuInfoSet(const CCpuInfoSet&) = delete;
    CCpuInfoSet& operator=(const CCpuInfoSet&) = delete;

    unsigned processorCount = 0;
    std::vector<CCpuInfo> records;
    std::vector<bool> affinityMask;
    unsigned currentIndex = 0;

    // The start-up check: true when there is no record to test, or when every processor the process may run
    // on reports conditional moves. Processors outside the affinity mask are not ours to run on, so a
    // container limited to some processors of a larger machine is not refused.
    bool AllUsableHaveCmov() const;

private:
    void Collect(CpuProbeSystem& system);

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CCpuInfoSet> attached_{cpuInfoSetSlot, this};
};


} // namespace app
