#pragma once
// The particle area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace particles {

class CParticleBuffers;

// Filled while at least one particle system exists (particlebuffers.h).
inline core::ServiceSlot<CParticleBuffers> particleBuffersSlot;

} // namespace particles
