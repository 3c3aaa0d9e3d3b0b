#pragma once
// CParticleBuffers: the one vertex buffer and the one quad index buffer that every particle system of the process
// draws through. The first particle system made creates them (Acquire) and the last one destroyed releases them
// (Release); in between the object sits in render::particleBuffersSlot, where the particle pass finds it to bind
// them once for all systems. The object also holds the little state every system of a class shares.
//
// The vertex buffer holds 4096 vertices of 24 bytes (position, ARGB colour, texture coordinates) and is refilled
// from vertex 0 by every system that draws. The index buffer never changes: it covers 1024 quads, quad i being
// the two triangles (4i, 4i+2, 4i+1) and (4i, 4i+3, 4i+2), so a system writes four corners per particle and no
// indices. Game thread only.
#include <cstdint>

#include "effects/services.h"
#include "render/frameobject.h"
#include "render/gpubuffers.h"
#include "render/services.h"

namespace render {
class CRenderDevice;
}

namespace particles {

// One vertex of a particle quad, in view space.
struct ParticleVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == 24);

inline constexpr uint32_t ParticleFvf = 0x142;
inline constexpr uint32_t MaxParticles = 1024;
inline constexpr uint32_t ParticleVertexCount = MaxParticles * 4;
inline constexpr uint32_t ParticleVertexBytes = ParticleVertexCount * sizeof(ParticleVertex);
inline constexpr uint32_t ParticleIndexCount = MaxParticles * 6;

class CParticleBuffers : public render::IParticleBuffers {
public:
    // Counts one more particle system; the first one creates the buffers on the current render device. Without a
    // device nothing is created and the systems draw nothing.
    static void Acquire();
    // Counts one fewer; the last one releases the index buffer, then the vertex buffer.
    static void Release();
    // The buffers while any particle system exists, else null.
    static CParticleBuffers* Get();

    // The whole vertex buffer, locked with a discard; null when it cannot be had.
    ParticleVertex* LockVertices();
    // Unlocks and, when any vertices were written, draws their quads with the device's current primitive type.
    void UnlockAndDraw(render::CRenderDevice& device, uint32_t vertexCount);

    // For the particle pass: the index buffer and the vertex buffer with a stride of 24 bytes.
    void Bind(render::CRenderDevice& device) override;

    // The vertex storage, for reading back what the last system wrote.
    platform::gfx::VertexBuffer* VertexStorage() const { return vertices_.buffer.get(); }
    bool Ready() const { return vertices_.buffer != nullptr && indices_.buffer != nullptr; }
    uint32_t Users() const { return users_; }

    // The spin alternation of "cparticlesys" and of "cparticlesys3": each shared by all systems of its class, set
    // while no system exists, so that a level always starts alike.
    uint8_t spinToggle = 1;
    uint8_t spinToggle3 = 1;

private:
    explicit CParticleBuffers(render::CRenderDevice* device);
    ~CParticleBuffers() override;

    render::CDynamicVB vertices_;
    render::CStaticIB indices_;
    uint32_t users_ = 0;

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CParticleBuffers> attached_{particleBuffersSlot, this};
    core::ServiceAttachment<render::IParticleBuffers> attachedForRender_{render::particleBuffersSlot, this};
};

} // namespace particles
