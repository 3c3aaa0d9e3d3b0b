/*
 * Keeps the system-memory side of textures and buffers and their tie to the device. A lock marks a
 * texture level or a whole buffer as locked and hands out a pointer into the stored bytes; the
 * unlock clears the mark and, unless the lock was ReadOnly, calls the virtual UploadLevel or
 * Upload, where a back end can pass the bytes on. Once the device is gone, locks and unlocks fail
 * without a message. Index buffers also remember the lowest and highest index of ranges already
 * asked for, until the next lock for writing.
 */
#include "platform/gfx/resourcecore.h"

#include <cstring>
#include <limits>

#include "platform/gfx/devicecore.h"
#include "platform/gfx/formats.h"

namespace platform::gfx {

// Registers while only the base part exists, so the device receives an object whose derived
// members are not built yet. A null device is accepted and leaves the resource unregistered.
ResourceBase::ResourceBase(DeviceCore* device, gfx::Pool pool) : device_(device), pool_(pool) {
    if (device_) {
        device_->Register(this);
    }
}

// Has an effect only if no derived destructor has detached the resource already.
ResourceBase::~ResourceBase() {
    DetachFromDevice();
}

void ResourceBase::DetachFromDevice() {
    if (device_) {
        DeviceCore* device = device_;
        // Cleared before Unregister, so the resource already counts as detached during that call
        // and later calls do nothing. Each destructor in the chain can therefore call this, and
        // only the first one reaches the device.
        device_ = nullptr;
        device->Unregister(this);
    }
}

// Returns false in every case, so callers can report and leave in one statement.
bool ResourceBase::Fail(const std::string& message) const {
    if (device_) {
        device_->Fail(message);
    }
    return false;
}

// ---- textures ----------------------------------------------------------------------------------------------------

TextureCore::TextureCore(DeviceCore* device, const TextureDesc& desc) : ResourceBase(device, desc.pool), desc_(desc) {
    // Levels are stored face after face, at face * levels + level: a cube map with 3 levels has 18
    // entries, and level 1 of face 2 is entry 7.
    uint32_t count = Faces() * desc_.levels;
    lockFlags_.assign(count, 0);
    // Render targets live on the GPU only; everything else keeps the copy that locks hand out and resets restore.
    if (!IsRenderTarget()) {
        data_.resize(count);
        for (uint32_t face = 0; face < Faces(); ++face) {
            for (uint32_t level = 0; level < desc_.levels; ++level) {
                data_[face * desc_.levels + level].assign(
                    LevelBytes(desc_.format, LevelWidth(level), LevelHeight(level)), 0);
            }
        }
    } else if (!desc_.cube) {
        for (uint32_t level = 0; level < desc_.levels; ++level) {
            auto s = std::make_unique<SurfaceCore>(SurfaceCore::Kind::TextureLevel, LevelWidth(level),
                                                   LevelHeight(level), desc_.format);
            s->SetOwner(this, level);
            surfaces_.push_back(std::move(s));
        }
    }
}

bool TextureCore::Lock(uint32_t face, uint32_t level, LockedRect& out, uint32_t flags) {
    out = LockedRect{};
    if (!Device()) {
        return false;
    }
    // Both bounds matter because the index is flat: with 3 levels, level 3 of face 0 would land on
    // level 0 of face 1.
    if (level >= desc_.levels || face >= Faces()) {
        return Fail("Texture::LockRect: level " + std::to_string(level) + " does not exist");
    }
    // Render targets have entries in lockFlags_ but none in data_, so this must come before data_
    // is indexed.
    if (data_.empty()) {
        return Fail("Texture::LockRect: a render-target texture cannot be locked");
    }
    uint32_t& state = lockFlags_[face * desc_.levels + level];
    if (state != 0) {
        return Fail("Texture::LockRect: level " + std::to_string(level) + " is already locked");
    }
    // The top bit marks the level as locked even when the caller passes flags of 0, which would
    // otherwise look unlocked.
    state = flags | 0x80000000u;
    out.pitch = static_cast<int32_t>(RowPitch(desc_.format, LevelWidth(level)));
    out.bits = data_[face * desc_.levels + level].data();
    return true;
}

bool TextureCore::Unlock(uint32_t face, uint32_t level) {
    if (!Device()) {
        return false;
    }
    if (level >= desc_.levels || face >= Faces() || lockFlags_[face * desc_.levels + level] == 0) {
        return Fail("Texture::UnlockRect: level " + std::to_string(level) + " is not locked");
    }
    uint32_t flags = lockFlags_[face * desc_.levels + level];
    // The mark is cleared before the upload, so UploadLevel sees the level as unlocked.
    lockFlags_[face * desc_.levels + level] = 0;
    if ((flags & lock::ReadOnly) == 0) {
        UploadLevel(face, level);
    }
    return true;
}

bool TextureCore::LockRect(uint32_t level, LockedRect& out, uint32_t flags) {
    if (desc_.cube) {
        out = LockedRect{};
        return Fail("Texture::LockRect: a cube map is locked by face");
    }
    return Lock(0, level, out, flags);
}

bool TextureCore::UnlockRect(uint32_t level) {
    return Unlock(0, level);
}

bool TextureCore::LockCubeRect(CubeFace face, uint32_t level, LockedRect& out, uint32_t flags) {
    if (!desc_.cube) {
        out = LockedRect{};
        return Fail("Texture::LockCubeRect: not a cube map");
    }
    return Lock(static_cast<uint32_t>(face), level, out, flags);
}

bool TextureCore::UnlockCubeRect(CubeFace face, uint32_t level) {
    if (!desc_.cube) {
        return Fail("Texture::UnlockCubeRect: not a cube map");
    }
    return Unlock(static_cast<uint32_t>(face), level);
}

// Only render-target textures that are not cube maps have surfaces; others give null, as does a
// level out of range. The texture owns the surface, so the pointer dies with it.
Surface* TextureCore::GetSurfaceLevel(uint32_t level) {
    return level < surfaces_.size() ? surfaces_[level].get() : nullptr;
}

// ---- buffers -----------------------------------------------------------------------------------------------------

std::string BufferStore::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
    *out = nullptr;
    // There is one lock for the whole buffer: a second one is refused even if its range does not
    // overlap.
    if (locked_) {
        return "already locked";
    }
    // Size 0 means everything from offset to the end: in a buffer of 100 bytes, offset 40 gives
    // 60.
    if (size == 0 && offset <= data_.size()) {
        size = static_cast<uint32_t>(data_.size()) - offset;
    }
    // Comparing size with the space left, rather than adding offset and size, avoids a 32-bit
    // overflow. The first test keeps the subtraction from wrapping.
    if (offset > data_.size() || size > data_.size() - offset) {
        return "range " + std::to_string(offset) + "+" + std::to_string(size) + " exceeds the size " +
               std::to_string(data_.size());
    }
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    lockFlags_ = flags;
    *out = data_.data() + offset;
    return {};
}

// The three outputs are written only on success, so callers must look at the error text before
// using them.
std::string BufferStore::Unlock(uint32_t& offset, uint32_t& size, uint32_t& flags) {
    if (!locked_) {
        return "not locked";
    }
    locked_ = false;
    offset = lockOffset_;
    size = lockSize_;
    flags = lockFlags_;
    return {};
}

bool VertexBufferCore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!Device()) {
        *data = nullptr;
        return false;
    }
    std::string error = store_.Lock(offset, size, data, flags);
    return error.empty() || Fail("VertexBuffer::Lock: " + error);
}

bool VertexBufferCore::Unlock() {
    if (!Device()) {
        return false;
    }
    uint32_t offset, size, flags;
    std::string error = store_.Unlock(offset, size, flags);
    if (!error.empty()) {
        return Fail("VertexBuffer::Unlock: " + error);
    }
    if ((flags & lock::ReadOnly) == 0) {
        // The range is the resolved one: a lock asked for with size 0 arrives here with its real
        // byte count.
        Upload(offset, size, flags);
    }
    return true;
}

bool IndexBufferCore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!Device()) {
        *data = nullptr;
        return false;
    }
    // Whatever is written through the lock may change any range.
    if ((flags & lock::ReadOnly) == 0)
        knownRanges_.clear();
    std::string error = store_.Lock(offset, size, data, flags);
    return error.empty() || Fail("IndexBuffer::Lock: " + error);
}

bool IndexBufferCore::Unlock() {
    if (!Device()) {
        return false;
    }
    uint32_t offset, size, flags;
    std::string error = store_.Unlock(offset, size, flags);
    if (!error.empty()) {
        return Fail("IndexBuffer::Unlock: " + error);
    }
    if ((flags & lock::ReadOnly) == 0) {
        // Cleared again, although Lock did so, because an IndexRange call between the two may have
        // stored a result from half-written indices.
        knownRanges_.clear();
        Upload(offset, size, flags);
    }
    return true;
}

namespace {

template <class T> void ScanIndexRangeOf(const uint8_t* bytes, uint32_t count, uint32_t& lo, uint32_t& hi) {
    // Reduced in the index type, so that the compiler can take many indices per instruction.
    T low = std::numeric_limits<T>::max();
    T high = 0;
    for (uint32_t i = 0; i < count; ++i) {
        T v;
        // Copying with memcpy allows a source that is not aligned for T.
        std::memcpy(&v, bytes + static_cast<size_t>(i) * sizeof(T), sizeof v);
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    lo = low;
    hi = high;
}

} // namespace

void ScanIndexRange(const void* indices, uint32_t count, bool wide, uint32_t& lo, uint32_t& hi) {
    // This pair, with lo above hi, is how an empty range is told apart from a real one.
    lo = 0xFFFFFFFFu;
    hi = 0;
    if (count == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(indices);
    if (wide)
        ScanIndexRangeOf<uint32_t>(bytes, count, lo, hi);
    else
        ScanIndexRangeOf<uint16_t>(bytes, count, lo, hi);
}

// Reads the system-memory copy, so nothing has to come back from the GPU. The caller must keep
// start + count, both in indices, within the buffer.
void IndexBufferCore::IndexRange(uint32_t start, uint32_t count, uint32_t& lo, uint32_t& hi) {
    lo = 0xFFFFFFFFu;
    hi = 0;
    if (count == 0)
        return;
    // Start fills the upper half and count the lower, so different pairs never share a key: start
    // 6 and count 36 give 0x0000000600000024.
    const uint64_t key = (static_cast<uint64_t>(start) << 32) | count;
    if (auto it = knownRanges_.find(key); it != knownRanges_.end()) {
        lo = it->second.lo;
        hi = it->second.hi;
        return;
    }
    const uint32_t width = format_ == gfx::Format::Index32 ? 4 : 2;
    // Start is turned into bytes by the index width: index 6 begins at byte 12 with 16-bit indices
    // and at byte 24 with 32-bit ones.
    ScanIndexRange(store_.Data() + static_cast<size_t>(start) * width, count, width == 4, lo, hi);
    // A buffer drawn with ever new ranges (a ring) would only grow the list.
    if (knownRanges_.size() >= 4096)
        knownRanges_.clear();
    // Stored after the possible clearing, so the newest range is kept.
    knownRanges_[key] = KnownRange{lo, hi};
}

} // namespace platform::gfx
