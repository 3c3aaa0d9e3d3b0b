#pragma once
// The vertex and index buffers the drawing code fills.
//
// CDynamicVB: a ring of vertex data in the default pool, appended to every frame. Appends never overwrite data
// written since the last discard, so draws the driver still has queued keep theirs; the ring is discarded (fresh
// storage, writing from offset 0) at the first append of a frame, when an append does not fit, after a LockAll,
// and after creation. A dynamic buffer registers with the render device at its first successful Create: the
// device releases its storage before a reset and creates it again, with the same size, format and usage, after.
//
// CStaticVB and CStaticIB: write-only buffers in the managed pool, which survive resets by themselves.
//
// The owner keeps the object and calls Release when done (the destructor does it too). Game thread only.
#include <cstdint>
#include <memory>

#include "platform/gfx/gfxresources.h"

namespace render {

class CRenderDevice;

class CDynamicVB {
public:
    CDynamicVB() = default;
    ~CDynamicVB() { Release(); }
    CDynamicVB(const CDynamicVB&) = delete;
    CDynamicVB& operator=(const CDynamicVB&) = delete;

    // Makes the buffer (usage 0, or usage::SoftwareProcessing for vertices processed in software, which puts it in
    // system memory). False without a ready device or when the device refuses; size and registration then stay.
    bool Create(CRenderDevice* device, uint32_t size, uint32_t fvf, uint32_t usage);
    // Appends `bytes` to the ring: returns where to write them (null when they cannot be had) and the byte offset
    // at which they start, for the draw.
    void* Lock(uint32_t bytes, uint32_t& offset);
    // Locks bytes 0 to `bytes` with a discard; the next append starts at 0 again.
    void* LockAll(uint32_t bytes);
    bool Unlock();
    // Leaves the device's registry and frees the buffer.
    void Release();
    // The device's side of a reset: frees the storage but keeps the parameters and the registration.
    void ReleaseBuffer() { buffer.reset(); }
    void DetachDevice();

    std::unique_ptr<platform::gfx::VertexBuffer> buffer;
    uint32_t size = 0; // capacity in bytes; non-zero once created, which also means registered
    uint32_t fvf = 0;
    uint32_t usage = 0;
    uint32_t writeOffset = 0;
    bool discardNext = true;

private:
    CRenderDevice* device_ = nullptr;
};

class CStaticVB {
public:
    bool Create(CRenderDevice* device, uint32_t size, uint32_t fvf, uint32_t usage);
    // The first `bytes` bytes (0: the whole buffer).
    void* Lock(uint32_t bytes);
    bool Unlock();
    void Release() { buffer.reset(); }

    std::unique_ptr<platform::gfx::VertexBuffer> buffer;
    uint32_t size = 0;
    uint32_t fvf = 0;
};

class CStaticIB {
public:
    // A buffer of `count` 16-bit indices.
    bool Create(CRenderDevice* device, uint32_t count, uint32_t usage);
    // The first `count` indices (0: all of them).
    uint16_t* Lock(uint32_t count);
    bool Unlock();
    void Release() { buffer.reset(); }

    std::unique_ptr<platform::gfx::IndexBuffer> buffer;
    uint32_t count = 0;
};

inline bool BufferUnlock(CDynamicVB& b) {
    return b.Unlock();
}
inline bool BufferUnlock(CStaticVB& b) {
    return b.Unlock();
}
inline bool BufferUnlock(CStaticIB& b) {
    return b.Unlock();
}
inline void BufferRelease(CStaticVB& b) {
    b.Release();
}
inline void BufferRelease(CStaticIB& b) {
    b.Release();
}

} // namespace render
