/*
 * Answers the device core's back-end calls without a GPU: creating and resetting succeed at once,
 * and with recording on each draw is stored as a DrawRecord. A lost device is modelled by two
 * flags, lost_ and needsReset_, which SetLost changes and which BackendTestCooperativeLevel and
 * BackendPresent read. Vertex and index buffers are thin subclasses that log a lock through the
 * device before the shared core carries it out; textures and depth surfaces use the shared classes
 * unchanged. Draw records pile up until ClearDraws.
 */
#include "platform/gfx/nulldevice.h"

#include <algorithm>

namespace platform::gfx {

namespace {

class NullVertexBuffer final : public VertexBufferCore {
public:
    NullVertexBuffer(NullGfxDevice* device, uint32_t size, uint32_t usage, uint32_t fvf, gfx::Pool pool)
        : VertexBufferCore(device, size, usage, fvf, pool), owner_(device) {}
    ~NullVertexBuffer() override { DetachFromDevice(); }
    bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        // Device() turns null once the resource is orphaned, and owner_ must not be used after
        // that. The record is made before the range is checked, so refused locks appear in the log
        // too, and a size of 0 is logged as 0.
        if (Device()) {
            owner_->RecordBufferLock("LockVertexBuffer", offset, size, flags);
        }
        return VertexBufferCore::Lock(offset, size, data, flags);
    }

private:
    NullGfxDevice* owner_;
};

class NullIndexBuffer final : public IndexBufferCore {
public:
    NullIndexBuffer(NullGfxDevice* device, uint32_t size, uint32_t usage, gfx::Format format, gfx::Pool pool)
        : IndexBufferCore(device, size, usage, format, pool), owner_(device) {}
    ~NullIndexBuffer() override { DetachFromDevice(); }
    bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        if (Device()) {
            owner_->RecordBufferLock("LockIndexBuffer", offset, size, flags);
        }
        return IndexBufferCore::Lock(offset, size, data, flags);
    }

private:
    NullGfxDevice* owner_;
};

} // namespace

NullGfxDevice::NullGfxDevice(Recording recording) {
    SetRecording(recording);
    modes_ = {{640, 480, 60, Format::R5G6B5},
              {640, 480, 60, Format::X8R8G8B8},
              {800, 600, 60, Format::X8R8G8B8},
              {1024, 768, 60, Format::X8R8G8B8}};
    desktop_ = {1024, 768, 60, Format::X8R8G8B8};
}

// The core is shut down here because virtual calls still reach this class's overrides; in the base
// destructor they no longer would.
NullGfxDevice::~NullGfxDevice() {
    ShutdownCore();
}

// Going back from lost takes two steps: SetLost(false) only turns Lost into NotReset, and a reset
// then clears needsReset_. On a device that is not lost, SetLost(false) changes nothing.
void NullGfxDevice::SetLost(bool lost) {
    if (lost) {
        lost_ = true;
    } else if (lost_) {
        lost_ = false;
        needsReset_ = true;
    }
}

bool NullGfxDevice::CheckDepthStencilMatch(Format adapterFormat, Format backBufferFormat, Format depthFormat) const {
    // The refused list is consulted first; a format that is not on it still has to pass the core's
    // own check.
    return std::find(refused_.begin(), refused_.end(), depthFormat) == refused_.end() &&
           DeviceCore::CheckDepthStencilMatch(adapterFormat, backBufferFormat, depthFormat);
}

bool NullGfxDevice::CheckRenderTargetFormat(Format format) const {
    return std::find(refused_.begin(), refused_.end(), format) == refused_.end() &&
           DeviceCore::CheckRenderTargetFormat(format);
}

size_t NullGfxDevice::CountCalls(const std::string& name) const {
    size_t n = 0;
    for (const CallRecord& c : CallLog()) {
        n += c.name == name ? 1 : 0;
    }
    return n;
}

std::string NullGfxDevice::LastArgs(const std::string& name) const {
    const auto& calls = CallLog();
    // Walks the log from the newest entry back, so the first match is the latest call.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->name == name) {
            return it->args;
        }
    }
    return {};
}

bool NullGfxDevice::BackendCreateDevice(void* sdlWindow, const PresentParams&) {
    window_ = sdlWindow;
    // A newly created device starts usable even if SetLost(true) was called before.
    lost_ = needsReset_ = false;
    return true;
}

bool NullGfxDevice::BackendResetDevice(const PresentParams&) {
    // Leaves lost_ alone: while that is set, the device goes on reporting Lost.
    needsReset_ = false;
    return true;
}

DeviceState NullGfxDevice::BackendTestCooperativeLevel() {
    if (lost_) {
        return DeviceState::Lost;
    }
    return needsReset_ ? DeviceState::NotReset : DeviceState::Ok;
}

bool NullGfxDevice::BackendPresent() {
    if (lost_ || needsReset_) {
        return Fail("Present: the device is lost");
    }
    // Counts successful presents only.
    ++presents_;
    return true;
}

bool NullGfxDevice::BackendDraw(const DrawCall& call) {
    if (!IsRecording())
        return true;
    DrawRecord r;
    r.call = call;
    // Pointers into the caller's memory are not kept past the call; what it pointed at is copied.
    if (call.fromMemory && call.vertices != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(call.vertices);
        // An indexed draw copies only the vertices from minIndex on: with minIndex 10, stride 20
        // and numVertices 4, bytes 200 to 279. The indices are copied unchanged, so index 12 is
        // found at vertex 2 of vertexBytes.
        const size_t first = call.indexed ? static_cast<size_t>(call.minIndex) * call.stride : 0;
        const size_t count = call.indexed ? call.numVertices : call.elementCount;
        r.vertexBytes.assign(bytes + first, bytes + first + count * call.stride);
        if (call.indexed && call.indices != nullptr) {
            const auto* indices = static_cast<const uint8_t*>(call.indices);
            const size_t width = call.indexFormat == Format::Index32 ? 4 : 2;
            r.indexBytes.assign(indices, indices + static_cast<size_t>(call.elementCount) * width);
        }
    }
    r.call.vertices = nullptr;
    r.call.indices = nullptr;
    r.vertexShader = GetVertexShader();
    r.pixelShader = GetPixelShader();
    for (uint32_t i = 0; i < MaxStages; ++i) {
        r.textures[i] = GetTexture(i);
    }
    r.renderTarget = GetRenderTarget();
    // The texture and render-target pointers in the record are not owned, so they may be followed
    // only while those resources live.
    draws_.push_back(r);
    return true;
}

bool NullGfxDevice::BackendReadSurface(SurfaceCore* surface, std::vector<uint8_t>& pixels) {
    uint32_t c = surface->clearColor;
    // Writes the colour low byte first: 0xFF102030 becomes 30 20 10 FF. Testing i + 3 rather than
    // subtracting from size() keeps an empty vector from wrapping around.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(c);
        pixels[i + 1] = static_cast<uint8_t>(c >> 8);
        pixels[i + 2] = static_cast<uint8_t>(c >> 16);
        pixels[i + 3] = static_cast<uint8_t>(c >> 24);
    }
    return true;
}

std::unique_ptr<TextureCore> NullGfxDevice::NewTexture(const TextureDesc& desc) {
    return std::make_unique<TextureCore>(this, desc);
}

std::unique_ptr<VertexBufferCore> NullGfxDevice::NewVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf,
                                                                 Pool pool) {
    // The subclass is needed only to get locks into the log; storage and range checks stay in
    // VertexBufferCore.
    return std::make_unique<NullVertexBuffer>(this, size, usage, fvf, pool);
}

std::unique_ptr<IndexBufferCore> NullGfxDevice::NewIndexBuffer(uint32_t size, uint32_t usage, Format format,
                                                               Pool pool) {
    return std::make_unique<NullIndexBuffer>(this, size, usage, format, pool);
}

std::unique_ptr<DepthSurfaceCore> NullGfxDevice::NewDepthSurface(uint32_t width, uint32_t height, Format format) {
    return std::make_unique<DepthSurfaceCore>(this, width, height, format);
}

} // namespace platform::gfx
