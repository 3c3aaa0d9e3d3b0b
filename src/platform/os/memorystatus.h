#pragma once
// The memory figures that the start-up check asks for: physical memory in total and available to a new
// program, and whether the system can page memory out (swap), which decides whether the check is made at all.
#include <cstdint>
#include <string_view>

namespace platform {

struct MemoryStatus {
    uint64_t totalPhysical = 0;     // bytes
    uint64_t availablePhysical = 0; // bytes
    bool hasPagingFile = true;
};

// Reads the figures from the text of /proc/meminfo. Available memory is MemAvailable, or on kernels that lack
// it MemFree + Buffers + Cached. A paging file exists when SwapTotal is above 0, and counts as present when
// SwapTotal is missing, so that an unknown answer never stops the game. False when MemTotal or every measure
// of available memory is missing; malformed and overflowing lines are skipped.
bool ParseMemInfo(std::string_view text, MemoryStatus& status);

// The figures of this machine; false when /proc/meminfo cannot be read or parsed (then make no check).
bool ReadMemoryStatus(MemoryStatus& status);

} // namespace platform
