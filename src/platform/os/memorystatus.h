#pragma once
// The memory figures that the start-up check asks for: physical memory in total and available to a new
// program, and whether the system can commit more than physical memory, which decides whether the check is
// made at all.
#include <cstdint>
#include <string_view>

namespace platform {

struct MemoryStatus {
    uint64_t totalPhysical = 0;     // bytes
    uint64_t availablePhysical = 0; // bytes
    bool hasPagingFile = true;
};

// Reads the figures from the text of /proc/meminfo and of /proc/sys/vm/overcommit_memory. Available memory is
// MemAvailable, or on kernels that lack it MemFree + Buffers + Cached.
//
// What the game's check calls a paging file is commit beyond physical memory. Linux pages and overcommits
// always, except when the kernel enforces a strict commit limit (overcommit_memory 2); only then does missing
// swap leave the system without it. So the paging file counts as present unless the policy is strict and
// SwapTotal is 0; a missing or unreadable figure counts as present, so that an unknown answer never stops the
// game. False when MemTotal or every measure of available memory is missing; malformed and overflowing lines
// are skipped.
bool ParseMemInfo(std::string_view meminfo, std::string_view overcommitPolicy, MemoryStatus& status);

// The figures of this machine; false when /proc/meminfo cannot be read or parsed (then make no check).
bool ReadMemoryStatus(MemoryStatus& status);

// The memory this process has in use now, in bytes: under the address sanitizer what its allocator has handed
// out (freed blocks it holds in quarantine do not count), else the resident pages. 0 when it cannot be read.
// Cheap enough to read a few hundred times a second.
uint64_t ProcessMemoryInUse();

} // namespace platform
