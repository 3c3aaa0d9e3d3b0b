/*
 * Builds a texture with an optional depth surface and points the device's output at one of its mip
 * levels and back. Create must succeed before BeginScene, and again after ReleaseResources, which
 * leaves no texture to draw into. Each BeginScene needs its EndScene before the next one on the
 * same target, because there is a single pair of saved surfaces and a second call would overwrite
 * it. Failures on these paths go through Fail, which keeps the text for GetErrorText and logs it.
 */
#include "render/rendertarget.h"

#include "core/log.h"
#include "render/renderdevice.h"

namespace render {

namespace gfx = platform::gfx;

namespace {


} // namespace

CRenderTarget::CRenderTarget(CRenderDevice* device) : device_(device) {}

CRenderTarget::~CRenderTarget() {
    // DetachDevice clears both conditions, so a target that outlives its device doesn't call into
    // it here.
    if (registered && device_ != nullptr)
        device_->Pool().UnregisterRenderTarget(this);
    depthSurface.reset();
    texture.reset();
}

bool CRenderTarget::Fail(const char* text) {
    errorText = text;
    core::LogPrintf(core::LogLevel::Error, "%s", text);
    return false;
}

bool CRenderTarget::Create(uint32_t newWidth, uint32_t newHeight, bool withDepth, uint32_t newLevels, bool sixteen) {
    if (device_ == nullptr || !device_->IsReady() || device_->Gfx() == nullptr)
        return false;
    gfx::GfxDevice* g = device_->Gfx();
    sixteenBit = sixteen;
    // The old surfaces go before the new ones are made, so a failure further down leaves the
    // target without a texture, not with its former one.
    depthSurface.reset();
    texture.reset();
    hasDepth = false;

    gfx::Format color = gfx::Format::A8R8G8B8;
    gfx::Format depth = gfx::Format::D24S8;
    if (sixteen) {
        // The first 16-bit format the device renders to; a device that takes none renders this one in 32 bits.
        for (gfx::Format candidate : {gfx::Format::R5G6B5, gfx::Format::X1R5G5B5, gfx::Format::A1R5G5B5}) {
            if (g->CheckRenderTargetFormat(candidate)) {
                color = candidate;
                break;
            }
        }
        depth = gfx::Format::D16;
    }
    if (!g->CreateTexture(newWidth, newHeight, newLevels, gfx::usage::RenderTarget, color, gfx::Pool::Default,
                          texture)) {
        core::LogPrintf(core::LogLevel::Error, "graphics device: %s", g->LastError().c_str());
        return Fail("CRenderTarget::Create() failed (CreateTexture)!");
    }
    if (withDepth) {
        if (!g->CreateDepthStencilSurface(newWidth, newHeight, depth, depthSurface)) {
            core::LogPrintf(core::LogLevel::Error, "graphics device: %s", g->LastError().c_str());
            // Nothing of a half-made target may stay behind: it would block the next device reset.
            texture.reset();
            return Fail("CRenderTarget::Create() failed (CreateTexture)!");
        }
        hasDepth = true;
    }
    // Creating again after a reset finds the target still registered and must not enter it in the
    // pool twice.
    if (!registered) {
        device_->Pool().RegisterRenderTarget(this);
        registered = true;
    }
    width = newWidth;
    height = newHeight;
    // Stored as requested: 0 stays 0, so creating again with Levels() asks for the full chain once
    // more.
    levels = newLevels;
    ++texturesMade;
    return true;
}

bool CRenderTarget::BeginScene(uint32_t level) {
    if (device_ == nullptr || device_->Gfx() == nullptr || !texture)
        return Fail("CRenderTarget::BeginScene() failed (GetSurfaceLevel)!");
    gfx::GfxDevice* g = device_->Gfx();
    // Read before SetRenderTarget replaces them; EndScene has no other record of what to restore.
    savedTarget = g->GetRenderTarget();
    savedDepth = g->GetDepthStencilSurface();
    surface = texture->GetSurfaceLevel(level);
    if (surface == nullptr)
        return Fail("CRenderTarget::BeginScene() failed (GetSurfaceLevel)!");
    if (!g->SetRenderTarget(surface, depthSurface.get())) {
        core::LogPrintf(core::LogLevel::Error, "graphics device: %s", g->LastError().c_str());
        return Fail("CRenderTarget::BeginScene() failed (SetRenderTarget)!");
    }
    device_->Shaders().SetVertexShader(platform::gfx::fvf::Xyz);
    return true;
}

bool CRenderTarget::EndScene() {
    if (device_ == nullptr || device_->Gfx() == nullptr || !device_->Gfx()->SetRenderTarget(savedTarget, savedDepth))
        return Fail("CRenderTarget::EndScene() failed (SetRenderTarget)!");
    surface = nullptr;
    savedTarget = nullptr;
    savedDepth = nullptr;
    return true;
}

// The saved surfaces stay, as do the size and format flags, so HasDepth() can be true while no
// depth surface exists.
bool CRenderTarget::ReleaseResources() {
    surface = nullptr;
    depthSurface.reset();
    texture.reset();
    return true;
}

void CRenderTarget::DetachDevice() {
    ReleaseResources();
    savedTarget = nullptr;
    savedDepth = nullptr;
    registered = false;
    device_ = nullptr;
}

} // namespace render
