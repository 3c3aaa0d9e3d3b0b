#pragma once
// What processor identification asks of the operating system and the processor: the processor count, the
// process's affinity mask, a thread pinned to one processor, CPUID leaf 1, and the x87 probe. The real probe is
// this machine's; tests hand the identification a fake.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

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

// This machine's probe.
CpuProbeSystem& SystemCpuProbe();

// The floating-point probe of the calling thread's processor: FNINIT, then the status word's low byte must be 0
// and the control word masked with 0x103F must be 0x3F. On x86-64 the engine's float arithmetic runs on SSE,
// which the x87 control word does not govern, so the probe's reset of that word changes no game result; on
// other processors there is no x87 unit to probe and the check passes.
bool HasFpu();

} // namespace platform
