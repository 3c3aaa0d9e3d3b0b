#pragma once
// The null graphics back end: a complete GfxDevice that draws nothing but keeps every state and checks every call as
// the GL back end does. A test that asks for it (Recording::On) also gets each call in a log and each draw
// recorded, so that it can see what rendering code asked for; without it (a window-less host, which runs for hours)
// nothing is kept.
//
// Tests set the capabilities the code under test branches on (vertex- and pixel-program versions, table fog, two
// or four texture stages, multisampling) and the display modes, and can make the device lost: Present then fails
// and TestCooperativeLevel reports Lost until SetLost(false), then NotReset until a ResetDevice succeeds.
// ReadSurface returns the surface filled with the colour of its last clear. Buffer locks are recorded too
// ("LockVertexBuffer", "LockIndexBuffer": offset, size and flags as asked), and draws from memory keep a copy of
// the vertices and indices they read.
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/devicecore.h"

namespace platform::gfx {

struct DrawRecord {
    DrawCall call; // the pointers into the caller's memory are cleared
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    Texture* textures[MaxStages] = {};
    Surface* renderTarget = nullptr;
    // Draws from memory: copies of the vertices the call read (from minIndex for an indexed draw) and of its
    // indices; empty for draws from buffers.
    std::vector<uint8_t> vertexBytes;
    std::vector<uint8_t> indexBytes;
};

class NullGfxDevice : public DeviceCore {
public:
    enum class Recording { Off, On };
    explicit NullGfxDevice(Recording recording = Recording::Off);
    ~NullGfxDevice() override;

    gfx::Backend Backend() const override { return gfx::Backend::Null; }
    DisplayMode GetDesktopMode() const override { return desktop_; }
    std::vector<DisplayMode> GetDisplayModes() const override { return modes_; }

    // ---- test controls ----
    void SetCaps(const Caps& caps) { caps_ = caps; }
    void SetDisplayModes(const std::vector<DisplayMode>& modes, const DisplayMode& desktop) {
        modes_ = modes;
        desktop_ = desktop;
    }
    void SetLost(bool lost);
    // Formats the adapter refuses: as depth buffers (CheckDepthStencilMatch) and as render targets
    // (CheckRenderTargetFormat).
    void SetRefusedFormats(std::vector<Format> formats) { refused_ = std::move(formats); }
    bool CheckDepthStencilMatch(Format adapterFormat, Format backBufferFormat, Format depthFormat) const override;
    bool CheckRenderTargetFormat(Format format) const override;

    // ---- what was asked (with Recording::On) ----
    void SetRecording(Recording recording) { DeviceCore::SetRecording(recording == Recording::On); }
    bool IsRecording() const { return DeviceCore::IsRecording(); }
    const std::vector<CallRecord>& Calls() const { return CallLog(); }
    size_t CountCalls(const std::string& name) const;
    // The arguments of the last call of that name; empty when there was none.
    std::string LastArgs(const std::string& name) const;
    void ClearCalls() { CallLog().clear(); }
    const std::vector<DrawRecord>& Draws() const { return draws_; }
    void ClearDraws() { draws_.clear(); }
    uint32_t PresentCount() const { return presents_; }
    void* Window() const { return window_; }
    // Called by this back end's buffers.
    void RecordBufferLock(const char* name, uint32_t offset, uint32_t size, uint32_t flags) const {
        Record(name, "offset=%u size=%u flags=%#x", offset, size, flags);
    }

protected:
    bool BackendCreateDevice(void* sdlWindow, const PresentParams& params) override;
    bool BackendResetDevice(const PresentParams& params) override;
    DeviceState BackendTestCooperativeLevel() override;
    void BackendReleaseDevice() override { window_ = nullptr; }
    bool BackendPresent() override;
    bool BackendClear(uint32_t, uint32_t, float, uint32_t) override { return true; }
    bool BackendDraw(const DrawCall& call) override;
    bool BackendCreateVertexShader(uint32_t, const VertexShaderInfo&) override { return true; }
    void BackendDeleteVertexShader(uint32_t) override {}
    bool BackendCreatePixelShader(uint32_t, const PixelShaderInfo&) override { return true; }
    void BackendDeletePixelShader(uint32_t) override {}
    bool BackendSetRenderTarget(SurfaceCore*, SurfaceCore*) override { return true; }
    bool BackendReadSurface(SurfaceCore* surface, std::vector<uint8_t>& pixels) override;
    std::unique_ptr<TextureCore> NewTexture(const TextureDesc& desc) override;
    std::unique_ptr<VertexBufferCore> NewVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool) override;
    std::unique_ptr<IndexBufferCore> NewIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool) override;
    std::unique_ptr<DepthSurfaceCore> NewDepthSurface(uint32_t width, uint32_t height, Format format) override;

private:
    std::vector<DisplayMode> modes_;
    DisplayMode desktop_;
    std::vector<DrawRecord> draws_;
    std::vector<Format> refused_;
    bool lost_ = false;
    bool needsReset_ = false;
    uint32_t presents_ = 0;
    void* window_ = nullptr;
};

} // namespace platform::gfx
