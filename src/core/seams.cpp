/*
 * Holds two unowned pointers, null until set; a setter replaces the earlier pointer without
 * deleting its object, and null clears it.
 */
#include "core/seams.h"

namespace core {
namespace {
INetworkSeam* networkSeam = nullptr;
IEngineHooks* engineHooks = nullptr;
} // namespace

void SetNetworkSeam(INetworkSeam* seam) {
    networkSeam = seam;
}
INetworkSeam* GetNetworkSeam() {
    return networkSeam;
}
void SetEngineHooks(IEngineHooks* hooks) {
    engineHooks = hooks;
}
IEngineHooks* GetEngineHooks() {
    return engineHooks;
}

} // namespace core
