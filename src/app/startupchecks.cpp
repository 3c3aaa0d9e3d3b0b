/*
 * Turns graphics and memory readings into message numbers, 0 meaning no message.
 */
#include "app/startupchecks.h"

#include "platform/os/memorystatus.h"

namespace app {

int GraphicsCheckMessage(int graphicsCode) {
    if (graphicsCode >= GraphicsCodeReady)
        return 0;
    return graphicsCode == GraphicsCodeNone ? 41 : 42;
}

int MemoryCheckMessage(const platform::MemoryStatus* status) {
    if (status == nullptr || status->hasPagingFile)
        return 0;
    // Exactly 268435456 bytes available still gives 43; one more gives 44.
    return status->availablePhysical <= MinimumFreeMemory ? 43 : 44;
}

} // namespace app
