#pragma once
// The effects' process-wide objects: what all particle systems, trails, bolts and effect meshes share while any
// of them exists (core/services.h has the rule).
#include "core/services.h"

namespace particles {

class CParticleBuffers;

// Filled while at least one particle system exists (particlebuffers.h).
inline core::ServiceSlot<CParticleBuffers> particleBuffersSlot;

} // namespace particles

namespace world {

class CEffectMeshShared;
class StripScratch;
class BoltBuffer;

// The programs and the phase buffer of the view-ray and rain meshes, while any such mesh exists.
inline core::ServiceSlot<CEffectMeshShared> effectMeshSlot;
// The vertex block every trail draws from, while any trail exists.
inline core::ServiceSlot<StripScratch> stripScratchSlot;
// The dynamic vertex buffer every bolt draws from, while any bolt exists.
inline core::ServiceSlot<BoltBuffer> boltBufferSlot;

} // namespace world
