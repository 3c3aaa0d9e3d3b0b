#pragma once
// The start-up checks the program makes before it opens its window for play, answered for Linux: a second
// instance is refused (message 39); safe mode does not exist; the graphics check refuses a machine that cannot
// make an OpenGL 3.3 context (message 41) and the memory check refuses a machine without swap and with too
// little free memory (message 43), or asks whether to go on (message 44).
#include <cstdint>

namespace platform {
struct MemoryStatus;
}

namespace app {

// The graphics code that a working OpenGL 3.3 context (or the null device) reports, and the code for none.
constexpr int GraphicsCodeReady = 0x900;
constexpr int GraphicsCodeNone = 0;

// The message that refuses the graphics, or 0 when the code is good enough: 41 for no usable graphics at all,
// 42 for an older interface.
int GraphicsCheckMessage(int graphicsCode);

// Without swap the game needs free memory: at most 256 MB available gives message 43 (refuse); more gives
// message 44 (ask). 0 when the check passes or the figures are unknown.
int MemoryCheckMessage(const platform::MemoryStatus* status);

constexpr uint64_t MinimumFreeMemory = 268435456;

} // namespace app
