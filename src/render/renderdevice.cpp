#include "render/renderdevice.h"

#include "app/configinfo.h"
#include "app/messagebox.h"
#include "core/classlist.h"
#include "core/log.h"
#include "files/filemgr.h"
#include "platform/os/clock.h"
#include "platform/os/windowsystem.h"
#include "render/gpubuffers.h"
#include "render/loadingview.h"
#include "render/messageboxview.h"
#include "render/rendertarget.h"
#include "render/shadowbuffer.h"

namespace render {

namespace gfx = platform::gfx;

namespace {


constexpr int NoTnLMessage = 46;
constexpr uint32_t LostDevicePauseMs = 1000;

int ConfigInt(int index, int fallback) {
    app::CConfigInfo* config = app::GetConfigInfo();
    return config ? config->GetInt(index) : fallback;
}

// A window uses the desktop's format; the back buffers the device can make are 32-bit or R5G6B5.
gfx::Format WindowFormat(gfx::Format desktop) {
    switch (desktop) {
    case gfx::Format::A8R8G8B8:
    case gfx::Format::X8R8G8B8:
    case gfx::Format::R5G6B5:
        return desktop;
    case gfx::Format::X1R5G5B5:
    case gfx::Format::A1R5G5B5:
    case gfx::Format::A4R4G4B4:
    case gfx::Format::X4R4G4B4:
        return gfx::Format::R5G6B5;
    default:
        return gfx::Format::X8R8G8B8;
    }
}

bool IsThirtyTwoBit(gfx::Format format) {
    return format == gfx::Format::A8R8G8B8 || format == gfx::Format::X8R8G8B8;
}

// Shader versions are major * 256 + minor in the low 16 bits.
gfx::Caps ReducedCaps(const gfx::Caps& caps) {
    gfx::Caps reduced = caps;
    reduced.vertexShaderVersion &= 0xFFFF;
    reduced.pixelShaderVersion &= 0xFFFF;
    return reduced;
}

} // namespace

core::CClassDescriptor* CRenderDevice::Descriptor = nullptr;


core::CBase* CRenderDevice::ClassFactory(core::CClassDescriptor*) {
    return new CRenderDevice;
}

CRenderDevice::CRenderDevice() {
    textures_.emplace_back();
    lights_.reserve(MaxLightRecords);
    selectedLights_.reserve(gfx::MaxLights);
    renderDeviceSlot.Attach(this);
    app::renderDeviceSlot.Attach(this);
    app::consoleDeviceSlot.Attach(this);
    messageBoxView_ = std::make_unique<CMessageBoxView>(*this);
    loadingView_ = std::make_unique<CLoadingView>(*this);
    app::messageBoxPresenterSlot.Attach(messageBoxView_.get());
    if (files::CFileManager* files = files::GetFileManager())
        files->SetLoadingAnimation(loadingView_.get());
}

CRenderDevice::~CRenderDevice() {
    Exit();
    shadowBuffer_.reset();
    // Objects that outlive the device must not reach back into it.
    for (CDynamicVB* buffer : dynamicVBs_)
        buffer->DetachDevice();
    for (CRenderTarget* target : renderTargets_)
        target->DetachDevice();
    dynamicVBs_.clear();
    renderTargets_.clear();
    app::messageBoxPresenterSlot.Detach(messageBoxView_.get());
    if (files::CFileManager* files = files::GetFileManager())
        files->SetLoadingAnimation(nullptr);
    app::consoleDeviceSlot.Detach(this);
    app::renderDeviceSlot.Detach(this);
    renderDeviceSlot.Detach(this);
}

void CRenderDevice::UseGfxDevice(std::unique_ptr<gfx::GfxDevice> device) {
    if (gfx_ && gfx_->IsCreated())
        return;
    gfx_ = std::move(device);
    displayModeRead_ = false;
}

bool CRenderDevice::Fail(std::string text) {
    errorText_ = std::move(text);
    core::LogPrintf(core::LogLevel::Error, "%s", errorText_.c_str());
    return false;
}

bool CRenderDevice::ResetPending() const {
    std::lock_guard lock(resizeLock_);
    return resetPending_;
}

// ---- the window thread's operations --------------------------------------------------------------------------------

bool CRenderDevice::CreateDevice() {
    void* nativeWindow = window_ ? window_->NativeWindowHandle() : nullptr;
    if (!gfx_->CreateDevice(nativeWindow, presentParams_)) {
        core::LogPrintf(core::LogLevel::Error, "graphics device: %s", gfx_->LastError().c_str());
        errorText_ = "ERROR: CRenderDevice::Init(): -> create IDirect3DDevice8 Interface failed!";
        return false;
    }
    return true;
}

bool CRenderDevice::ReleaseDevice() {
    gfx_->ReleaseDevice();
    return true;
}

bool CRenderDevice::ResetDevice() {
    if (!gfx_->ResetDevice(presentParams_)) {
        core::LogPrintf(core::LogLevel::Error, "graphics device: %s", gfx_->LastError().c_str());
        errorText_ = "ERROR: CRenderDevice::Init() -> IDirect3DDevice8->Reset() failed!";
        return false;
    }
    return true;
}

bool CRenderDevice::TestDevice() {
    return gfx_->TestCooperativeLevel() != gfx::DeviceState::Lost;
}

bool CRenderDevice::RunOnWindowThread(bool (CRenderDevice::*operation)(), const char* what) {
    if (window_ == nullptr)
        return (this->*operation)();
    bool ran = false;
    bool result = window_->SendRequest([&] {
        ran = true;
        return (this->*operation)();
    });
    if (!ran)
        return Fail(std::string("CRenderDevice: the window thread does not serve ") + what);
    return result;
}

// ---- life ----------------------------------------------------------------------------------------------------------

bool CRenderDevice::Init(platform::WindowSystem* window, int width, int height, int bits) {
    std::lock_guard scene(sceneLock_);
    window_ = window;
    vsync_ = ConfigInt(app::CFG_GFX_VSYNC, 0) != 0;

    if (!gfx_)
        gfx_ = gfx::CreateGfxDevice();
    if (!displayModeRead_) {
        displayMode_ = gfx_->GetDesktopMode();
        displayModeRead_ = true;
    }

    depthHasStencil_ = false;
    int requestedWidth, requestedHeight, requestedBits;
    {
        std::lock_guard lock(resizeLock_);
        if (width != 0)
            requestedWidth_ = width;
        if (height != 0)
            requestedHeight_ = height;
        if (bits != 0)
            requestedBits_ = bits;
        requestedWidth = requestedWidth_;
        requestedHeight = requestedHeight_;
        requestedBits = requestedBits_;
    }
    if (requestedWidth <= 0 || requestedHeight <= 0) {
        return Fail("ERROR: CRenderDevice::Init() -> invalid resolution " + std::to_string(requestedWidth) + "x" +
                    std::to_string(requestedHeight));
    }
    const bool created = gfx_->IsCreated();

    if (bits == 0 && !created && window_ != nullptr)
        window_->SetClientSize(requestedWidth, requestedHeight);

    gfx::PresentParams params;
    params.backBufferWidth = static_cast<uint32_t>(requestedWidth);
    params.backBufferHeight = static_cast<uint32_t>(requestedHeight);
    params.autoDepthStencil = true;
    params.multiSample = 0;
    if (requestedBits == 16) {
        params.windowed = false;
        params.backBufferFormat = gfx::Format::R5G6B5;
        params.depthStencilFormat = gfx::Format::D16;
    } else if (requestedBits == 32) {
        params.windowed = false;
        params.backBufferFormat = gfx::Format::A8R8G8B8;
        params.depthStencilFormat = gfx::Format::D24S8;
        depthHasStencil_ = true;
    } else {
        params.windowed = true;
        params.backBufferFormat = WindowFormat(displayMode_.format);
        depthHasStencil_ = IsThirtyTwoBit(params.backBufferFormat);
        params.depthStencilFormat = depthHasStencil_ ? gfx::Format::D24S8 : gfx::Format::D16;
    }

    if (params.depthStencilFormat != gfx::Format::D16) {
        bool matched = false;
        for (gfx::Format adapter : {gfx::Format::X8R8G8B8, gfx::Format::A8R8G8B8}) {
            if (gfx_->CheckDepthStencilMatch(adapter, params.backBufferFormat, params.depthStencilFormat)) {
                matched = true;
                break;
            }
        }
        if (!matched) {
            params.depthStencilFormat = gfx::Format::D16;
            depthHasStencil_ = false;
        }
    }

    // The largest level the device has at most the one asked for; 1 sample is no multisampling.
    int samples = ConfigInt(app::CFG_GFX_AALEVEL, 0);
    if (samples < 0)
        samples = 0;
    if (samples != 0) {
        while (!gfx_->CheckMultiSample(params.backBufferFormat, params.windowed, static_cast<uint32_t>(samples))) {
            --samples;
            if (samples <= 1) {
                samples = 0;
                break;
            }
        }
    }
    if (app::CConfigInfo* config = app::GetConfigInfo())
        config->SetInt(app::CFG_GFX_AALEVEL, samples);
    params.multiSample = static_cast<uint32_t>(samples);

    // A window presents at once; full screen waits for the retrace unless vsync is switched off.
    params.vsync = !params.windowed && vsync_;
    presentParams_ = params;

    if (!created) {
        caps_ = ReducedCaps(gfx_->GetCaps());
        if (!caps_.hardwareTnL) {
            errorText_ = "ERROR: CRenderDevice::Init() -> no hardware transform and lighting";
            app::ShowMessage(NoTnLMessage);
            return false;
        }
        hardwareVertexProcessing_ = caps_.vertexShaderVersion != 0;
        if (!RunOnWindowThread(&CRenderDevice::CreateDevice, "CreateDevice"))
            return false;
        if (!gfx_->MakeCurrent()) {
            core::LogPrintf(core::LogLevel::Error, "graphics device: %s", gfx_->LastError().c_str());
            errorText_ = "ERROR: CRenderDevice::Init(): -> create IDirect3DDevice8 Interface failed!";
            RunOnWindowThread(&CRenderDevice::ReleaseDevice, "ReleaseDevice");
            return false;
        }
        windowed_ = params.windowed;
        ready_ = true;
        clearColor_ = 0;
        Clear(true);
        gfx_->Present();
    } else {
        ReleaseDynamicResources();
        if (!RunOnWindowThread(&CRenderDevice::ResetDevice, "ResetDevice"))
            return false;
    }

    caps_ = ReducedCaps(gfx_->GetCaps());
    hardwareTnL_ = caps_.hardwareTnL;
    windowed_ = params.windowed;
    SetAnisotropicFiltering(true);
    SetDefaultStates();
    if (samples != 0)
        SetState(gfx::RenderState::MultisampleAntialias, 1);
    // A reset forgot the current vertex shader; the drawing code relies on the cached one being current.
    if (currentVertexShader_ != 0 && !gfx_->SetVertexShader(currentVertexShader_))
        currentVertexShader_ = 0;

    if (!RecreateDynamicResources()) {
        errorText_ = "ERROR: CRenderDevice::Init() -> RecreateDynamicResources() failed!";
        return false;
    }
    LoadBuiltinResources();
    core::LogPrintf(core::LogLevel::Info, "render device %s: %ux%u %s%s, depth %s, %u samples",
                    created ? "reset" : "created", params.backBufferWidth, params.backBufferHeight,
                    gfx::FormatName(params.backBufferFormat), params.windowed ? " in a window" : " full screen",
                    gfx::FormatName(params.depthStencilFormat), params.multiSample);
    return true;
}

bool CRenderDevice::TakeResetPending(int& width, int& height, int& bits) {
    std::lock_guard lock(resizeLock_);
    if (!resetPending_)
        return false;
    resetPending_ = false;
    width = requestedWidth_;
    height = requestedHeight_;
    bits = requestedBits_;
    return true;
}

void CRenderDevice::UpdateFrameRate() {
    double now = static_cast<double>(platform::NowMs()) * 0.001;
    if (now != lastPresentTime_)
        instantFps_ = static_cast<float>(1.0 / (now - lastPresentTime_));
    lastPresentTime_ = now;
    ++framesInWindow_;
    if (now - fpsWindowStart_ > 1.0) {
        averageFps_ = static_cast<float>(framesInWindow_ / (now - fpsWindowStart_));
        framesInWindow_ = 0;
        fpsWindowStart_ = now;
    }
}

bool CRenderDevice::Present() {
    if (!IsReady())
        return false;
    std::lock_guard scene(sceneLock_);
    if (showStats_)
        UpdateFrameRate();
    if (!gfx_->Present()) {
        {
            std::lock_guard lock(resizeLock_);
            resetPending_ = true;
        }
        platform::SleepMs(LostDevicePauseMs);
    }
    bool result = true;
    int width, height, bits;
    if (TakeResetPending(width, height, bits)) {
        bool recovered =
            RunOnWindowThread(&CRenderDevice::TestDevice, "TestDevice") && Init(window_, width, height, bits);
        if (recovered) {
            result = false;
        } else {
            std::lock_guard lock(resizeLock_);
            resetPending_ = true;
        }
    }
    return result;
}

bool CRenderDevice::Resize(int width, int height, int bits) {
    if (!IsReady())
        return false;
    std::lock_guard lock(resizeLock_);
    if (width != requestedWidth_ || height != requestedHeight_ || bits != requestedBits_) {
        requestedWidth_ = width;
        requestedHeight_ = height;
        requestedBits_ = bits;
        resetPending_ = true;
    }
    return true;
}

bool CRenderDevice::Resize(int width, int height) {
    int bits;
    {
        std::lock_guard lock(resizeLock_);
        bits = requestedBits_;
    }
    return Resize(width, height, bits);
}

bool CRenderDevice::Exit() {
    core::CBase::Exit();
    std::lock_guard scene(sceneLock_);
    if (inScene_)
        EndScene();
    if (gfx_ && gfx_->IsCreated()) {
        ready_ = false;
        ClearTextureAnimSlots();
        ReleaseDynamicResources();
        ReleaseTextures();
        systemFont_.reset();
        statsFont_.reset();
        gfx_->DoneCurrent();
        if (!RunOnWindowThread(&CRenderDevice::ReleaseDevice, "ReleaseDevice")) {
            // The window thread is gone; nothing else can free the device any more.
            gfx_->ReleaseDevice();
        }
    }
    gfx_.reset();
    displayModeRead_ = false;
    ready_ = false;
    showStats_ = false;
    hardwareTnL_ = false;
    vsync_ = false;
    return true;
}

void CRenderDevice::SetShadowDistance(float distance) {
    if (!shadowBuffer_)
        shadowBuffer_ = std::make_unique<CShadowBuffer>(this);
    shadowBuffer_->shadowDistance = distance;
}

float CRenderDevice::GetShadowDistance() const {
    return shadowBuffer_ ? shadowBuffer_->shadowDistance : CShadowBuffer::HalfFarDistance;
}

CShadowBuffer* CRenderDevice::GetShadowBuffer() {
    if (!IsReady())
        return nullptr;
    // Made once; after a reset its targets are re-created with the others. A failure leaves the frame without
    // shadows, not without a device.
    if (!shadowBuffer_)
        shadowBuffer_ = std::make_unique<CShadowBuffer>(this);
    if (!shadowBuffer_->created)
        shadowBuffer_->Create(CShadowBuffer::DefaultSize, CShadowBuffer::DefaultSize);
    return shadowBuffer_->created ? shadowBuffer_.get() : nullptr;
}

bool CRenderDevice::RecreateDynamicResources() {
    for (CDynamicVB* buffer : dynamicVBs_) {
        if (!buffer->Create(this, buffer->size, buffer->fvf, buffer->usage))
            return Fail("CRenderDevice::RecreateDynamicResources() failed (CDynamicVB)!");
    }
    for (CRenderTarget* target : renderTargets_) {
        if (!target->Create(target->Width(), target->Height(), target->HasDepth(), target->Levels(),
                            target->IsSixteenBit()))
            return Fail("CRenderDevice::RecreateDynamicResources() failed (CRenderTarget)!");
    }
    return true;
}

bool CRenderDevice::ReleaseDynamicResources() {
    // The records are built anew every frame; nothing selected survives a reset.
    lights_.clear();
    lights_.shrink_to_fit();
    selectedLights_.clear();
    for (CDynamicVB* buffer : dynamicVBs_)
        buffer->ReleaseBuffer();
    for (CRenderTarget* target : renderTargets_)
        target->ReleaseResources();
    return true;
}

void CRenderDevice::RegisterDynamicVB(CDynamicVB* buffer) {
    dynamicVBs_.push_back(buffer);
}

void CRenderDevice::UnregisterDynamicVB(CDynamicVB* buffer) {
    std::erase(dynamicVBs_, buffer);
}

void CRenderDevice::RegisterRenderTarget(CRenderTarget* target) {
    renderTargets_.push_back(target);
}

void CRenderDevice::UnregisterRenderTarget(CRenderTarget* target) {
    std::erase(renderTargets_, target);
}

// ---- clearing ------------------------------------------------------------------------------------------------------

bool CRenderDevice::Clear() {
    return Clear(true);
}

bool CRenderDevice::Clear(bool withStencil) {
    if (!IsReady())
        return false;
    uint32_t flags = gfx::clear::Target | gfx::clear::ZBuffer;
    // The current depth buffer decides: a render target may bring one without stencil.
    gfx::Surface* depth = gfx_->GetDepthStencilSurface();
    if (withStencil && depth != nullptr && depth->Format() == gfx::Format::D24S8)
        flags |= gfx::clear::Stencil;
    return gfx_->Clear(flags, clearColor_, clearDepth_, clearStencil_);
}

bool CRenderDevice::ClearTarget() {
    if (!IsReady())
        return false;
    return gfx_->Clear(gfx::clear::Target, clearColor_, clearDepth_, clearStencil_);
}

} // namespace render
