#pragma once
// Processor identification: before main, one probe thread per processor in the process's affinity mask runs
// pinned to that processor, one at a time, and records whether it has the conditional-move instructions. The
// game thread's start-up check reads the records and the floating-point probe HasFpu.
#include <cstdint>
#include <functional>
#include <vector>

namespace app {

struct CCpuInfo {
    uint8_t hasCpuid = 0;
    uint32_t features = 0; // bit 4: conditional moves

    static constexpr uint32_t FeatureCmov = 0x10;

    // Runs on the processor itself; fills hasCpuid and features.
    bool Identify();
};

// What the identification asks of the operating system; the real one by default, a fake in tests.
class CpuProbeSystem {
public:
    virtual ~CpuProbeSystem() = default;
    virtual unsigned ProcessorCount() = 0;
    // One flag per processor number; false when the mask cannot be read.
    virtual bool AffinityMask(std::vector<bool>& mask) = 0;
    // Runs `probe` on a new thread pinned to `processor` and waits for it. False (probe not run) when the
    // thread cannot be created or pinned.
    virtual bool RunPinned(unsigned processor, const std::function<void()>& probe) = 0;
    // Whether CPUID exists, and leaf 1's EDX.
    virtual bool HasCpuid() = 0;
    virtual uint32_t CpuidLeaf1Edx() = 0;
};

CpuProbeSystem& SystemCpuProbe();

class CCpuInfoSet {
public:
    CCpuInfoSet(); // probes the real system
    explicit CCpuInfoSet(CpuProbeSystem& system);
    ~CCpuInfoSet();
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
    CCpuInfoSet* previous_ = nullptr;
};

// The process-wide set, or null before its construction and after its destruction.
CCpuInfoSet* GetCpuInfoSet();

// The floating-point probe of the calling thread's processor: FNINIT, then the status word's low byte must be 0
// and the control word masked with 0x103F must be 0x3F. On x86-64 the engine's float arithmetic runs on SSE,
// which the x87 control word does not govern, so the probe's reset of that word changes no game result; on
// other processors there is no x87 unit to probe and the check passes.
bool HasFpu();

} // namespace app
