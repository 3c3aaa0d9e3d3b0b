/*
 * Reference-counted creation and teardown of the shared particle buffers, and the lock, fill,
 * unlock and draw cycle on them. Acquire finds the object through its slot or makes it, and
 * Release deletes it when the count falls to zero. If either buffer is absent, Ready answers false
 * and both LockVertices and Bind do nothing.
 */
#include "effects/particlebuffers.h"

#include "effects/services.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace particles {

CParticleBuffers::CParticleBuffers(render::CRenderDevice* device) {
    if (device == nullptr)
        return;
    vertices_.Create(device, ParticleVertexBytes, ParticleFvf, 0);
    if (!indices_.Create(device, ParticleIndexCount, 0))
        return;
    if (uint16_t* index = indices_.Lock(0)) {
        // The highest index is 4 * 1023 + 3 = 4095, so 16 bits are enough.
        for (uint32_t i = 0; i < MaxParticles; ++i) {
            const auto a = static_cast<uint16_t>(4 * i);
            const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1),
                                      a, static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)};
            for (int k = 0; k < 6; ++k)
                index[6 * i + k] = quad[k];
        }
        indices_.Unlock();
    } else {
        // Without its quad pattern the index buffer would hold undefined contents, so it is given
        // up.
        indices_.Release();
    }
}

CParticleBuffers::~CParticleBuffers() {
    indices_.Release();
    vertices_.Release();
}

CParticleBuffers* CParticleBuffers::Get() {
    return particleBuffersSlot.Get();
}

void CParticleBuffers::Acquire() {
    CParticleBuffers* buffers = Get();
    // The new object enters the slot through its attached_ member, so no assignment is needed
    // here.
    if (buffers == nullptr)
        buffers = new CParticleBuffers(render::GetRenderDevice());
    ++buffers->users_;
}

void CParticleBuffers::Release() {
    CParticleBuffers* buffers = Get();
    if (buffers == nullptr)
        return;
    if (--buffers->users_ == 0)
        delete buffers;
}

ParticleVertex* CParticleBuffers::LockVertices() {
    if (!Ready())
        return nullptr;
    return static_cast<ParticleVertex*>(vertices_.LockAll(ParticleVertexBytes));
}

void CParticleBuffers::UnlockAndDraw(render::CRenderDevice& device, uint32_t vertexCount) {
    vertices_.Unlock();
    // Four vertices make two triangles: 8 vertices draw 4.
    if (vertexCount > 0)
        device.Draws().DrawIndexedPrimitive(0, vertexCount, 0, vertexCount / 2);
}

void CParticleBuffers::Bind(render::CRenderDevice& device) {
    if (!Ready())
        return;
    device.SetIndices(indices_, 0);
    device.SetStreamSource(vertices_, sizeof(ParticleVertex), 0);
}

} // namespace particles
