#pragma once
// The part of every resource that both back ends share: its description, its system-memory copy, lock
// bookkeeping and its registration with the device (so that a reset can count default-pool resources and a
// destroyed resource is unbound everywhere). Back ends derive from these to attach their GPU objects.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/gfxresources.h"

namespace platform::gfx {

class DeviceCore;

class ResourceBase {
public:
    ResourceBase(DeviceCore* device, gfx::Pool pool);
    virtual ~ResourceBase();
    ResourceBase(const ResourceBase&) = delete;
    ResourceBase& operator=(const ResourceBase&) = delete;

    DeviceCore* Device() const { return device_; }
    gfx::Pool ResourcePool() const { return pool_; }
    // Called by a device that is destroyed first: the back end frees its GPU objects, and the resource becomes inert.
    virtual void Orphan() { device_ = nullptr; }

protected:
    bool Fail(const std::string& message) const;
    // Leaves the device's registry (unbinding the resource everywhere). The destructor of the most derived class
    // calls it first, while the object is still whole.
    void DetachFromDevice();

private:
    DeviceCore* device_;
    gfx::Pool pool_;
};

class TextureCore;

class SurfaceCore : public Surface {
public:
    enum class Kind { BackBuffer, AutoDepth, TextureLevel, DepthStencil };
    SurfaceCore(Kind kind, uint32_t width, uint32_t height, gfx::Format format)
        : kind_(kind), width_(width), height_(height), format_(format) {}

    uint32_t Width() const override { return width_; }
    uint32_t Height() const override { return height_; }
    gfx::Format Format() const override { return format_; }
    bool IsDepth() const override { return kind_ == Kind::AutoDepth || kind_ == Kind::DepthStencil; }

    Kind GetKind() const { return kind_; }
    TextureCore* Owner() const { return owner_; }
    uint32_t Level() const { return level_; }
    void SetOwner(TextureCore* owner, uint32_t level) {
        owner_ = owner;
        level_ = level;
    }
    // The colour the null back end reports for this surface after its last clear.
    uint32_t clearColor = 0;

private:
    Kind kind_;
    uint32_t width_, height_;
    gfx::Format format_;
    TextureCore* owner_ = nullptr;
    uint32_t level_ = 0;
};

// A depth-stencil surface made by CreateDepthStencilSurface; always in the default pool.
class DepthSurfaceCore : public SurfaceCore, public ResourceBase {
public:
    DepthSurfaceCore(DeviceCore* device, uint32_t width, uint32_t height, gfx::Format format)
        : SurfaceCore(Kind::DepthStencil, width, height, format), ResourceBase(device, gfx::Pool::Default) {}
    ~DepthSurfaceCore() override { DetachFromDevice(); }
};

struct TextureDesc {
    bool cube = false;
    uint32_t width = 0, height = 0, levels = 0;
    uint32_t usage = 0;
    gfx::Format format = gfx::Format::Unknown;
    gfx::Pool pool = gfx::Pool::Managed;
};

class TextureCore : public Texture, public ResourceBase {
public:
    TextureCore(DeviceCore* device, const TextureDesc& desc);
    ~TextureCore() override { DetachFromDevice(); }

    bool IsCube() const override { return desc_.cube; }
    uint32_t Width() const override { return desc_.width; }
    uint32_t Height() const override { return desc_.height; }
    uint32_t Levels() const override { return desc_.levels; }
    gfx::Format Format() const override { return desc_.format; }
    gfx::Pool Pool() const override { return desc_.pool; }
    uint32_t Usage() const override { return desc_.usage; }

    bool LockRect(uint32_t level, LockedRect& out, uint32_t flags) override;
    bool UnlockRect(uint32_t level) override;
    bool LockCubeRect(CubeFace face, uint32_t level, LockedRect& out, uint32_t flags) override;
    bool UnlockCubeRect(CubeFace face, uint32_t level) override;
    Surface* GetSurfaceLevel(uint32_t level) override;

    const TextureDesc& Desc() const { return desc_; }
    uint32_t Faces() const { return desc_.cube ? 6 : 1; }
    bool IsRenderTarget() const { return (desc_.usage & usage::RenderTarget) != 0; }
    // The system-memory copy of a level; empty for textures without one (render targets).
    const std::vector<uint8_t>& LevelData(uint32_t face, uint32_t level) const {
        return data_[face * desc_.levels + level];
    }
    bool HasSystemCopy() const { return !data_.empty(); }

protected:
    // Sends a level's system-memory copy to the GPU after an unlock that may have changed it.
    virtual void UploadLevel(uint32_t face, uint32_t level) {
        (void)face;
        (void)level;
    }

private:
    bool Lock(uint32_t face, uint32_t level, LockedRect& out, uint32_t flags);
    bool Unlock(uint32_t face, uint32_t level);

    TextureDesc desc_;
    std::vector<std::vector<uint8_t>> data_;
    std::vector<uint32_t> lockFlags_; // per face*levels: 0 unlocked, else the lock flags | 1
    std::vector<std::unique_ptr<SurfaceCore>> surfaces_;
};

// Shared by vertex and index buffers: the storage and the lock range.
class BufferStore {
public:
    explicit BufferStore(uint32_t size) : data_(size) {}
    uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
    const uint8_t* Data() const { return data_.data(); }
    bool Locked() const { return locked_; }
    // Returns an error text, empty on success.
    std::string Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
    std::string Unlock(uint32_t& offset, uint32_t& size, uint32_t& flags);

private:
    std::vector<uint8_t> data_;
    bool locked_ = false;
    uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;
};

class VertexBufferCore : public VertexBuffer, public ResourceBase {
public:
    VertexBufferCore(DeviceCore* device, uint32_t size, uint32_t usage, uint32_t fvf, gfx::Pool pool)
        : ResourceBase(device, pool), store_(size), usage_(usage), fvf_(fvf) {}
    ~VertexBufferCore() override { DetachFromDevice(); }
    uint32_t Size() const override { return store_.Size(); }
    uint32_t Fvf() const override { return fvf_; }
    uint32_t Usage() const override { return usage_; }
    gfx::Pool Pool() const override { return ResourcePool(); }
    bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    bool Unlock() override;
    const BufferStore& Store() const { return store_; }

protected:
    virtual void Upload(uint32_t offset, uint32_t size, uint32_t flags) {
        (void)offset;
        (void)size;
        (void)flags;
    }

private:
    BufferStore store_;
    uint32_t usage_, fvf_;
};

// The smallest and largest of `count` indices of 16 bits (or 32 when `wide`); lo > hi when there are none.
void ScanIndexRange(const void* indices, uint32_t count, bool wide, uint32_t& lo, uint32_t& hi);

class IndexBufferCore : public IndexBuffer, public ResourceBase {
public:
    IndexBufferCore(DeviceCore* device, uint32_t size, uint32_t usage, gfx::Format format, gfx::Pool pool)
        : ResourceBase(device, pool), store_(size), usage_(usage), format_(format) {}
    ~IndexBufferCore() override { DetachFromDevice(); }
    uint32_t Size() const override { return store_.Size(); }
    gfx::Format Format() const override { return format_; }
    uint32_t Usage() const override { return usage_; }
    gfx::Pool Pool() const override { return ResourcePool(); }
    bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    bool Unlock() override;
    const BufferStore& Store() const { return store_; }

    // The lowest and highest index of `count` indices from `start`. Each range is read once after the buffer was
    // last written: static buffers are drawn with the same ranges frame after frame.
    void IndexRange(uint32_t start, uint32_t count, uint32_t& lo, uint32_t& hi);

protected:
    virtual void Upload(uint32_t offset, uint32_t size, uint32_t flags) {
        (void)offset;
        (void)size;
        (void)flags;
    }

private:
    struct KnownRange {
        uint32_t lo, hi;
    };
    BufferStore store_;
    uint32_t usage_;
    gfx::Format format_;
    std::unordered_map<uint64_t, KnownRange> knownRanges_; // by start << 32 | count
};

} // namespace platform::gfx
