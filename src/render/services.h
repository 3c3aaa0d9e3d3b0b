#pragma once
// The render area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace render {

class CRenderDevice;
class IParticleBuffers;
class IShadowTerrain;
class IWaterReflection;

inline core::ServiceSlot<CRenderDevice> renderDeviceSlot;
// Filled by the level map (shadowbuffer.h).
inline core::ServiceSlot<const IShadowTerrain> shadowTerrainSlot;
// Filled by the particle systems' shared buffers while any particle system exists (effects/particlebuffers.h).
inline core::ServiceSlot<IParticleBuffers> particleBuffersSlot;

// Filled by the level's water map while it exists.
inline core::ServiceSlot<IWaterReflection> waterReflectionSlot;

inline CRenderDevice* GetRenderDevice() {
    return renderDeviceSlot.Get();
}
// The terrain the shadow projection and the caster test measure heights on; null while no level map exists.
inline IParticleBuffers* GetParticleBuffers() {
    return particleBuffersSlot.Get();
}
inline const IShadowTerrain* GetShadowTerrain() {
    return shadowTerrainSlot.Get();
}
// The level's water, or null while the level has none.
inline IWaterReflection* GetWaterReflection() {
    return waterReflectionSlot.Get();
}

} // namespace render
