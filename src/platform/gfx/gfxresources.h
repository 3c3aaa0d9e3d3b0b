#pragma once
// Resources a GfxDevice creates: textures (2D and cube), surfaces (render-target levels, depth buffers, the back
// buffer), vertex buffers and index buffers.
//
// Ownership: the Create functions of the device hand out std::unique_ptr; the owner destroys the resource when it
// is done with it. Surfaces returned by Texture::GetSurfaceLevel and GfxDevice::GetBackBuffer belong to the texture
// or the device and must not be deleted. Every resource must be destroyed before its device; a resource that
// outlives its device is inert (its operations fail) and its destructor frees nothing more.
//
// Locking follows the engine's expectations: a lock hands out a CPU pointer into the resource's own copy of the
// data, and the unlock sends the locked range to the GPU. Locking twice without an unlock fails. Everything here
// is called on the drawing thread only.
#include <cstdint>

#include "platform/gfx/gfxtypes.h"

namespace platform::gfx {

class Surface {
public:
    virtual ~Surface() = default;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual gfx::Format Format() const = 0;
    // True for a depth-stencil surface, false for a colour surface.
    virtual bool IsDepth() const = 0;
};

class Texture {
public:
    virtual ~Texture() = default;
    virtual bool IsCube() const = 0;
    // Size of level 0 (for a cube map, the edge length of a face).
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual uint32_t Levels() const = 0;
    virtual gfx::Format Format() const = 0;
    virtual gfx::Pool Pool() const = 0;
    virtual uint32_t Usage() const = 0;
    uint32_t LevelWidth(uint32_t level) const { return level < 32 && (Width() >> level) > 0 ? Width() >> level : 1; }
    uint32_t LevelHeight(uint32_t level) const { return level < 32 && (Height() >> level) > 0 ? Height() >> level : 1; }

    // Level `level` of a 2D texture (face is ignored) or of one cube face. Compressed formats lock whole 4x4
    // blocks: the pitch is the byte length of one row of blocks. lock::ReadOnly leaves the GPU copy untouched.
    virtual bool LockRect(uint32_t level, LockedRect& out, uint32_t flags = 0) = 0;
    virtual bool UnlockRect(uint32_t level) = 0;
    virtual bool LockCubeRect(CubeFace face, uint32_t level, LockedRect& out, uint32_t flags = 0) = 0;
    virtual bool UnlockCubeRect(CubeFace face, uint32_t level) = 0;

    // The surface of a level of a render-target texture (usage::RenderTarget), owned by the texture; null for other
    // textures and cube maps.
    virtual Surface* GetSurfaceLevel(uint32_t level) = 0;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    virtual uint32_t Size() const = 0; // bytes
    virtual uint32_t Fvf() const = 0;
    virtual uint32_t Usage() const = 0;
    virtual gfx::Pool Pool() const = 0;
    // Locks `size` bytes from `offset` (size 0: to the end of the buffer). lock::Discard gives fresh storage (the
    // GPU may still read the old one); lock::NoOverwrite promises not to touch data a queued draw reads.
    virtual bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags = 0) = 0;
    virtual bool Unlock() = 0;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    virtual uint32_t Size() const = 0;      // bytes
    virtual gfx::Format Format() const = 0; // Index16 or Index32
    virtual uint32_t Usage() const = 0;
    virtual gfx::Pool Pool() const = 0;
    virtual bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags = 0) = 0;
    virtual bool Unlock() = 0;
};

} // namespace platform::gfx
