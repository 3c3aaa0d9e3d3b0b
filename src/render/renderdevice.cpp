/*
 * Creates the graphics device, resets it for a new mode or after a loss, opens and closes frames,
 * and takes everything down at the end. Init merges the mode asked for with the one held, chooses
 * buffer formats and a sample level, then creates or resets the device; both paths end in
 * PrepareDevice. Present is where a recorded resize or a lost device turns into another Init.
 * presentParams_ carries the chosen mode to the window-thread operations, which take no arguments,
 * and core_ holds the device, its capabilities and the error text. A successful BeginScene needs
 * its EndScene, because the scene lock stays held between them.
 */
#include "render/renderdevice.h"

#include "app/configinfo.h"
#include "app/messagebox.h"
#include "core/classlist.h"
#include "core/log.h"
#include "files/filemgr.h"
#include "platform/os/clock.h"
#include "platform/os/windowsystem.h"
#include "render/gpubuffers.h"
#include "render/keptstate.h"
#include "render/loadingview.h"
#include "render/messageboxview.h"
#include "render/rendertarget.h"
#include "render/screenshot.h"
#include "render/shadowbuffer.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t GlyphFvf = 0x144; // pre-transformed position, diffuse colour, one coordinate set
constexpr int NoTnLMessage = 46;
// Present sleeps this long after a failed present, so a lost device is tested about once a second
// instead of in a tight loop. The scene lock stays held during the sleep.
constexpr uint32_t LostDevicePauseMs = 1000;

// The fallback is used only when there is no configuration object at all; otherwise the stored
// value is returned as it is.
int ConfigInt(int index, int fallback) {
    app::CConfigInfo* config = app::GetConfigInfo();
    return config ? config->GetInt(index) : fallback;
}

// A window uses the desktop's format; the back buffers the device can make are 32-bit or R5G6B5.
gfx::Format WindowFormat(gfx::Format desktop) {
    // A desktop in X1R5G5B5, for example, gives an R5G6B5 back buffer, which ChooseBufferFormats
    // then pairs with a D16 depth buffer. A format not listed here is treated as a 32-bit desktop.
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

// For a window this decides whether a depth buffer with stencil is tried at all.
bool IsThirtyTwoBit(gfx::Format format) {
    return format == gfx::Format::A8R8G8B8 || format == gfx::Format::X8R8G8B8;
}

// Shader versions are major * 256 + minor in the low 16 bits.
gfx::Caps ReducedCaps(const gfx::Caps& caps) {
    // Direct3D puts a marker in the high word of a shader version, so 0xFFFF0104 becomes 0x0104,
    // which is 1 * 256 + 4 or version 1.4. Without the mask, the comparison with 0 and the split
    // into major and minor would work on the marker too.
    gfx::Caps reduced = caps;
    reduced.vertexShaderVersion &= 0xFFFF;
    reduced.pixelShaderVersion &= 0xFFFF;
    return reduced;
}

} // namespace

// The slots are filled before the two views are made, and a view is handed out only once it
// exists. The destructor undoes each of these registrations, so a new one here needs its
// counterpart there.
CRenderDevice::CRenderDevice() {
    HoldForEngine();
    renderDeviceSlot.Attach(this);
    app::renderDeviceSlot.Attach(this);
    app::consoleDeviceSlot.Attach(this);
    messageBoxView_ = std::make_unique<CMessageBoxView>(*this);
    loadingView_ = std::make_unique<CLoadingView>(*this);
    app::messageBoxPresenterSlot.Attach(messageBoxView_.get());
    if (files::CFileManager* files = files::GetFileManager())
        files->SetLoadingAnimation(loadingView_.get());
}

// Exit comes first, while the parts, the views and the slots are all still in place. The views are
// members and outlive this body, so they can be withdrawn from the presenter slot and the file
// manager before they are destroyed.
CRenderDevice::~CRenderDevice() {
    Exit();
    shadowBuffer_.reset();
    // Objects that outlive the device must not reach back into it.
    pool_.DetachAll();
    app::messageBoxPresenterSlot.Detach(messageBoxView_.get());
    if (files::CFileManager* files = files::GetFileManager())
        files->SetLoadingAnimation(nullptr);
    app::consoleDeviceSlot.Detach(this);
    app::renderDeviceSlot.Detach(this);
    renderDeviceSlot.Detach(this);
}

// Once a device is live the call changes nothing, and the device passed in is destroyed on return
// because the parameter owns it. Clearing displayModeRead_ makes the next Init read the desktop
// mode from the new device.
void CRenderDevice::UseGfxDevice(std::unique_ptr<gfx::GfxDevice> device) {
    if (core_.Live())
        return;
    core_.gfx = std::move(device);
    displayModeRead_ = false;
}

// ---- the window thread's operations --------------------------------------------------------------------------------

bool CRenderDevice::CreateDevice() {
    // Without a window system the device is created with a null window handle.
    void* nativeWindow = window_ ? window_->NativeWindowHandle() : nullptr;
    if (!core_.gfx->CreateDevice(nativeWindow, presentParams_)) {
        core::LogPrintf(core::LogLevel::Error, "graphics device: %s", core_.gfx->LastError().c_str());
        core_.errorText = "ERROR: CRenderDevice::Init(): -> create IDirect3DDevice8 Interface failed!";
        return false;
    }
    return true;
}

// The result is always true, so a false from RunOnWindowThread for this operation means that it
// never ran. Exit relies on that.
bool CRenderDevice::ReleaseDevice() {
    core_.gfx->ReleaseDevice();
    return true;
}

// Reads the mode from presentParams_, so Init has to store the new parameters before it asks for
// the reset.
bool CRenderDevice::ResetDevice() {
    if (!core_.gfx->ResetDevice(presentParams_)) {
        core::LogPrintf(core::LogLevel::Error, "graphics device: %s", core_.gfx->LastError().c_str());
        core_.errorText = "ERROR: CRenderDevice::Init() -> IDirect3DDevice8->Reset() failed!";
        return false;
    }
    return true;
}

// Any state but Lost passes. Present follows a pass with Init, which does the reset itself.
bool CRenderDevice::TestDevice() {
    return core_.gfx->TestCooperativeLevel() != gfx::DeviceState::Lost;
}

bool CRenderDevice::RunOnWindowThread(bool (CRenderDevice::*operation)(), const char* what) {
    if (window_ == nullptr)
        return (this->*operation)();
    // Tells an operation that ran and returned false from a request that was never served. In the
    // first case the operation's own error text stands; in the second, the failure is reported
    // below. The lambda writes to this local by reference, which is sound because SendRequest
    // returns only after the request is finished.
    bool ran = false;
    bool result = window_->SendRequest([&] {
        ran = true;
        return (this->*operation)();
    });
    if (!ran)
        return core_.Fail(std::string("CRenderDevice: the window thread does not serve ") + what);
    return result;
}

// ---- life ----------------------------------------------------------------------------------------------------------

// The back buffer is a texture of the graphics device; no device makes them larger than this.
constexpr int LargestBackBufferSide = 16384;

// The checks run from cheap to costly. With a 1920 x 1080 desktop, 1280 x 720 passes at any depth,
// while 2560 x 1440 passes only with 16 or 32 bits and only if the display lists that size. Both
// sides must fit the desktop: 1024 x 1200 goes on to the list because of its height alone.
bool CRenderDevice::ModeUsable(int width, int height, int bits, std::string& why) {
    const std::string mode = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0 || width > LargestBackBufferSide || height > LargestBackBufferSide) {
        why = mode + " is no screen size";
        return false;
    }
    if (!core_.gfx)
        core_.gfx = gfx::CreateGfxDevice();
    const gfx::DisplayMode desktop = core_.gfx->GetDesktopMode();
    // A desktop of size 0 gives nothing to compare with, so the general size limits above are the
    // only test.
    if (desktop.width == 0 || desktop.height == 0)
        return true;
    if (static_cast<uint32_t>(width) <= desktop.width && static_cast<uint32_t>(height) <= desktop.height)
        return true;
    // Only full screen can switch the display to a listed mode; a window has to fit the desktop as
    // it is. The listed mode's format is not compared, just its size.
    if (bits == 16 || bits == 32)
        for (const gfx::DisplayMode& m : core_.gfx->GetDisplayModes())
            if (m.width == static_cast<uint32_t>(width) && m.height == static_cast<uint32_t>(height))
                return true;
    why = mode + " is larger than the display (" + std::to_string(desktop.width) + " x " +
          std::to_string(desktop.height) + ")";
    return false;
}

void CRenderDevice::FallbackMode(int& width, int& height) {
    if (!core_.gfx)
        core_.gfx = gfx::CreateGfxDevice();
    // The desktop is taken only within limits on both sides: 1024 x 600 is used as it is, while
    // 640 x 400 or an unreported 0 x 0 gives 800 x 600.
    const gfx::DisplayMode desktop = core_.gfx->GetDesktopMode();
    if (desktop.width >= 640 && desktop.height >= 480 && desktop.width <= LargestBackBufferSide &&
        desktop.height <= LargestBackBufferSide) {
        width = static_cast<int>(desktop.width);
        height = static_cast<int>(desktop.height);
    } else {
        width = 800;
        height = 600;
    }
}

// Present calls this with the scene lock already held, which works because the mutex is recursive.
// A false return can come before or after the device exists, so callers cannot take it to mean
// that there is no device.
bool CRenderDevice::Init(platform::WindowSystem* window, int width, int height, int bits) {
    std::lock_guard scene(sceneLock_);
    window_ = window;
    // Read again on every Init, so a changed setting takes effect at the next creation or reset.
    vsync_ = ConfigInt(app::CFG_GFX_VSYNC, 0) != 0;

    if (!core_.gfx)
        core_.gfx = gfx::CreateGfxDevice();
    // Read once per graphics device and kept through resets, because a later switch to a window
    // takes its format from here. Exit and UseGfxDevice clear the flag.
    if (!displayModeRead_) {
        displayMode_ = core_.gfx->GetDesktopMode();
        displayModeRead_ = true;
    }

    depthHasStencil_ = false;
    // The size is checked after the merge, so an argument of 0 is valid once a size is held. A
    // size that is still not positive fails here, before the window or the device is touched.
    const CModeRequest::Mode requested = modeRequest_.Merge(width, height, bits);
    if (requested.width <= 0 || requested.height <= 0) {
        return core_.Fail("ERROR: CRenderDevice::Init() -> invalid resolution " + std::to_string(requested.width) +
                          "x" + std::to_string(requested.height));
    }
    const bool created = core_.gfx->IsCreated();

    // For a first creation the window gets its size before the device is made for it. With an
    // existing device, ResetForMode sizes the window after the reset.
    if (bits == 0 && !created && window_ != nullptr)
        window_->SetClientSize(requested.width, requested.height);

    gfx::PresentParams params = ChooseBufferFormats(requested);
    const int samples = ChooseMultiSample(params);
    // A window presents at once; full screen waits for the retrace unless vsync is switched off.
    params.vsync = !params.windowed && vsync_;
    // The old parameters are kept so that ResetForMode can see whether the size or the window
    // state changed. The new ones must be in the member before either branch, since CreateDevice
    // and ResetDevice read them there.
    const gfx::PresentParams previous = presentParams_;
    presentParams_ = params;

    if (!created) {
        if (!CreateFirstDevice(params))
            return false;
    } else if (!ResetForMode(params, previous, requested)) {
        return false;
    }
    return PrepareDevice(params, samples, created);
}

// The back buffer of the requested size in the format of the requested depth (the desktop's in a window), with a
// depth buffer the adapter can pair with it: 24-bit with stencil for a 32-bit back buffer where it can, else
// 16-bit.
gfx::PresentParams CRenderDevice::ChooseBufferFormats(const CModeRequest::Mode& requested) {
    // Besides returning the parameters, this sets depthHasStencil_, which has to agree with the
    // depth format in the end. Any depth other than 16 or 32 ends in the window branch.
    gfx::PresentParams params;
    params.backBufferWidth = static_cast<uint32_t>(requested.width);
    params.backBufferHeight = static_cast<uint32_t>(requested.height);
    params.autoDepthStencil = true;
    params.multiSample = 0;
    if (requested.bits == 16) {
        params.windowed = false;
        params.backBufferFormat = gfx::Format::R5G6B5;
        params.depthStencilFormat = gfx::Format::D16;
    } else if (requested.bits == 32) {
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

    // D16 is the last resort and is taken without a test. D24S8 is accepted if it matches the back
    // buffer under either 32-bit adapter format; if neither matches, the stencil flag is withdrawn
    // together with the format.
    if (params.depthStencilFormat != gfx::Format::D16) {
        bool matched = false;
        for (gfx::Format adapter : {gfx::Format::X8R8G8B8, gfx::Format::A8R8G8B8}) {
            if (core_.gfx->CheckDepthStencilMatch(adapter, params.backBufferFormat, params.depthStencilFormat)) {
                matched = true;
                break;
            }
        }
        if (!matched) {
            params.depthStencilFormat = gfx::Format::D16;
            depthHasStencil_ = false;
        }
    }
    return params;
}

// The largest level the device has at most the one asked for; 1 sample is no multisampling. The setting keeps
// the level taken.
int CRenderDevice::ChooseMultiSample(gfx::PresentParams& params) {
    int samples = ConfigInt(app::CFG_GFX_AALEVEL, 0);
    if (samples < 0)
        samples = 0;
    if (samples != 0) {
        // Steps down one level at a time. If 8 is asked for and the device has 4 and 2, then 8, 7,
        // 6 and 5 fail and 4 is taken. If 2 fails, the count reaches 1 and becomes 0, which ends
        // the loop without another test.
        while (!core_.gfx->CheckMultiSample(params.backBufferFormat, params.windowed, static_cast<uint32_t>(samples))) {
            --samples;
            if (samples <= 1) {
                samples = 0;
                break;
            }
        }
    }
    // The next Init reads this setting again, so it starts from the level taken here and not from
    // the one first asked for.
    if (app::CConfigInfo* config = app::GetConfigInfo())
        config->SetInt(app::CFG_GFX_AALEVEL, samples);
    params.multiSample = static_cast<uint32_t>(samples);
    return samples;
}

// The first creation: refused without hardware transform and lighting; the new device shows a black frame.
bool CRenderDevice::CreateFirstDevice(const gfx::PresentParams& params) {
    // Read before creation because the transform and lighting test decides whether a device is
    // made at all. PrepareDevice reads the capabilities again afterwards.
    core_.caps = ReducedCaps(core_.gfx->GetCaps());
    if (!core_.caps.hardwareTnL) {
        core_.errorText = "ERROR: CRenderDevice::Init() -> no hardware transform and lighting";
        app::ShowMessage(NoTnLMessage);
        return false;
    }
    hardwareVertexProcessing_ = core_.caps.vertexShaderVersion != 0;
    if (!RunOnWindowThread(&CRenderDevice::CreateDevice, "CreateDevice"))
        return false;
    // The device was made on the window thread, but drawing happens on this one, so it must become
    // current here. On failure it is released again, so that a later Init does not find a created
    // device that cannot be drawn with.
    if (!core_.gfx->MakeCurrent()) {
        core::LogPrintf(core::LogLevel::Error, "graphics device: %s", core_.gfx->LastError().c_str());
        core_.errorText = "ERROR: CRenderDevice::Init(): -> create IDirect3DDevice8 Interface failed!";
        RunOnWindowThread(&CRenderDevice::ReleaseDevice, "ReleaseDevice");
        return false;
    }
    windowed_ = params.windowed;
    // Set before the first Clear, which does nothing on a device that is not ready.
    core_.ready = true;
    states_.SetClearColor(0);
    Clear(true);
    core_.gfx->Present();
    return true;
}

// A device that exists already is reset to the new mode.
bool CRenderDevice::ResetForMode(const gfx::PresentParams& params, const gfx::PresentParams& previous,
                                 const CModeRequest::Mode& requested) {
    // The dynamic resources go before the reset, and PrepareDevice makes them again after it. The
    // window is resized below only when needed: going from 800 x 600 to 1024 x 768, or from full
    // screen to a window of the same size, sets the client size, while a reset of an unchanged
    // window leaves it alone.
    ReleaseDynamicResources();
    if (!RunOnWindowThread(&CRenderDevice::ResetDevice, "ResetDevice"))
        return false;
    // A window takes the size asked for (a new size from the window itself is already its size).
    if (params.windowed && window_ != nullptr &&
        (params.backBufferWidth != previous.backBufferWidth || params.backBufferHeight != previous.backBufferHeight ||
         !previous.windowed))
        window_->SetClientSize(requested.width, requested.height);
    return true;
}

// After creation or reset: the device's capabilities, every state, the default-pool resources and the built-in
// assets again.
bool CRenderDevice::PrepareDevice(const gfx::PresentParams& params, int samples, bool wasCreated) {
    core_.caps = ReducedCaps(core_.gfx->GetCaps());
    // Must be set before SetDefaultStates, which passes it on to the state cache.
    hardwareTnL_ = core_.caps.hardwareTnL;
    windowed_ = params.windowed;
    SetAnisotropicFiltering(true);
    SetDefaultStates();
    if (samples != 0)
        states_.SetState(gfx::RenderState::MultisampleAntialias, 1);
    shaders_.RestoreVertexShader();

    // A failure here makes Init fail although the device exists. When Present made the call, it
    // marks the request pending again and the whole reset is repeated on a later frame.
    if (!pool_.Recreate()) {
        core_.errorText = "ERROR: CRenderDevice::Init() -> Pool().Recreate() failed!";
        return false;
    }
    builtins_.LoadAll();
    // The reset lost the picture on the screen, so a loop that skips unchanged frames has to draw
    // again.
    frameInvalid_ = true;
    core::LogPrintf(core::LogLevel::Info, "render device %s: %ux%u %s%s, depth %s, %u samples",
                    wasCreated ? "reset" : "created", params.backBufferWidth, params.backBufferHeight,
                    gfx::FormatName(params.backBufferFormat), params.windowed ? " in a window" : " full screen",
                    gfx::FormatName(params.depthStencilFormat), params.multiSample);
    return true;
}

bool CRenderDevice::Present() {
    if (!IsReady())
        return false;
    std::lock_guard scene(sceneLock_);
    ++presentSerial_;
    if (overlays_.StatisticsShown())
        overlays_.FrameRate().Tick();
    // A failed present takes the same path as a mode change: marking the request pending makes the
    // block below test the device and reset it to the mode already held.
    if (!core_.gfx->Present()) {
        modeRequest_.SetPending();
        platform::SleepMs(LostDevicePauseMs);
    }
    bool result = true;
    CModeRequest::Mode mode;
    if (modeRequest_.Take(mode)) {
        // The test comes first and its failure skips Init, so a device that is still lost is not
        // reset. If either step fails, the request is set pending again and the next Present
        // retries.
        bool recovered = RunOnWindowThread(&CRenderDevice::TestDevice, "TestDevice") &&
                         Init(window_, mode.width, mode.height, mode.bits);
        if (recovered)
            result = false;
        else
            modeRequest_.SetPending();
    }
    return result;
}

bool CRenderDevice::Resize(int width, int height, int bits) {
    if (!IsReady())
        return false;
    modeRequest_.Request(width, height, bits);
    return true;
}

bool CRenderDevice::Resize(int width, int height) {
    return Resize(width, height, modeRequest_.Bits());
}

bool CRenderDevice::Exit() {
    core::CBase::Exit();
    std::lock_guard scene(sceneLock_);
    // EndScene gives back the lock level that BeginScene took. The guard above releases only its
    // own, so without this the mutex would stay locked after Exit.
    if (inScene_)
        EndScene();
    if (core_.Live()) {
        // Cleared before the textures are released, because ReleaseTextures loads the built-in
        // ones again on a ready device.
        core_.ready = false;
        ClearTextureAnimSlots();
        ReleaseDynamicResources();
        ReleaseTextures();
        builtins_.ReleaseFonts();
        // This thread lets go of the device before the window thread releases it.
        core_.gfx->DoneCurrent();
        if (!RunOnWindowThread(&CRenderDevice::ReleaseDevice, "ReleaseDevice")) {
            // The window thread is gone; nothing else can free the device any more.
            core_.gfx->ReleaseDevice();
        }
    }
    // With the object gone and displayModeRead_ cleared, a later Init starts afresh with a new
    // graphics device and a new reading of the desktop.
    core_.gfx.reset();
    displayModeRead_ = false;
    core_.ready = false;
    overlays_.SetStatisticsDisplay(false);
    hardwareTnL_ = false;
    vsync_ = false;
    return true;
}

void CRenderDevice::SetShadowDistance(float distance) {
    // Comes before the change, so that the value handed over is the one found. The function beside
    // it sets that value again through this same method.
    KeepDeviceState("the shadow distance", GetShadowDistance(),
                    [](CRenderDevice& device, float found) { device.SetShadowDistance(found); });
    if (!shadowBuffer_)
        shadowBuffer_ = std::make_unique<CShadowBuffer>(this);
    shadowBuffer_->shadowDistance = distance;
}

// Before a shadow buffer exists the answer is the half-far value, which is also what
// SetShadowDistance then passes on as the value found.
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
    // A buffer made by SetShadowDistance arrives here without targets and gets them now, keeping
    // its distance. After a failed Create the flag is still false, so the next call tries again.
    if (!shadowBuffer_->created)
        shadowBuffer_->Create(CShadowBuffer::DefaultSize, CShadowBuffer::DefaultSize);
    return shadowBuffer_->created ? shadowBuffer_.get() : nullptr;
}

bool CRenderDevice::ReleaseDynamicResources() {
    // The records are built anew every frame; nothing selected survives a reset.
    lights_.Clear();
    pool_.Release();
    return true;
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
    gfx::Surface* depth = core_.gfx->GetDepthStencilSurface();
    // D24S8 is the one format treated as having stencil, matching what ChooseBufferFormats can
    // pick. With no depth surface bound, the stencil flag is left out.
    if (withStencil && depth != nullptr && depth->Format() == gfx::Format::D24S8)
        flags |= gfx::clear::Stencil;
    return core_.gfx->Clear(flags, states_.ClearColor(), states_.ClearDepth(), states_.ClearStencil());
}

bool CRenderDevice::ClearTarget() {
    if (!IsReady())
        return false;
    // Only the colour target is flagged, so the depth and stencil values passed along have no
    // effect.
    return core_.gfx->Clear(gfx::clear::Target, states_.ClearColor(), states_.ClearDepth(), states_.ClearStencil());
}

// ---- scene ---------------------------------------------------------------------------------------------------------

bool CRenderDevice::BeginScene(float frameTime) {
    // Locked by hand because the lock must outlive this call: success keeps it until EndScene,
    // failure releases it here. A second BeginScene on the same thread gets through the recursive
    // lock, finds inScene_ set and gives back just its own level. Both ends must run on one
    // thread.
    sceneLock_.lock();
    // The order matters: the graphics device is asked only when it is ready and no scene is open.
    // Animations and overlays advance after this test, so a skipped frame does not move them.
    if (!IsReady() || inScene_ || !core_.gfx->BeginScene()) {
        core_.errorText = "CRenderDevice::BeginScene() failed!";
        sceneLock_.unlock();
        return false;
    }
    pool_.BeginFrame();
    overlays_.Advance(frameTime);
    textures_.AdvanceAnimations(frameTime);
    inScene_ = true;
    return true;
}

bool CRenderDevice::FingerprintFrame(const std::function<void()>& draw, uint64_t& fingerprint) {
    fingerprint = 0;
    if (!IsReady() || inScene_ || draws_.Fingerprinting())
        return false;
    std::lock_guard scene(sceneLock_);
    // The draw function runs here without BeginScene, so fingerprinting does not advance fades or
    // texture animations. The end-of-frame overlays are included because they are part of the
    // picture.
    draws_.BeginFingerprint();
    draw();
    overlays_.DrawEndOfFrame();
    const bool known = draws_.EndFingerprint(fingerprint);
    // Tested after EndFingerprint, so the recording is closed whatever the answer. The output may
    // already hold a number when the result is false, so callers must go by the result.
    return known && !overlays_.StatisticsShown() && !modeRequest_.Pending();
}

void CRenderDevice::EndScene(bool drawOverlays) {
    // Without an open scene there is no lock to give back, and unlocking a mutex that is not held
    // is undefined.
    if (!inScene_)
        return;
    if (drawOverlays)
        overlays_.DrawEndOfFrame();
    // The counters are reset after the overlays, which are therefore drawn while the frame's
    // counts still stand.
    draws_.ResetCounters();
    inScene_ = false;
    core_.gfx->EndScene();
    sceneLock_.unlock();
}

void CRenderDevice::SetDefaultStates() {
    if (!core_.Live())
        return;
    // The local copy is not used further; the call is made for what it does to transforms_, since
    // GetWidth and GetHeight report the viewport last set or read.
    gfx::Viewport viewport;
    transforms_.GetViewport(viewport);
    states_.SetDefaults(hardwareTnL_);
}

void CRenderDevice::ReleaseTextures() {
    if (core_.Live()) {
        // Stops at the smaller of the device's stream count and the engine's own limit.
        for (uint32_t stream = 0; stream < core_.caps.maxStreams && stream < gfx::MaxStreams; ++stream)
            core_.gfx->SetStreamSource(stream, nullptr, 0);
    }
    textures_.Clear();
    // The fonts and the loading animation draw with the built-in textures: they come back at once, so those
    // indices never point at a texture loaded later.
    if (IsReady())
        builtins_.LoadAll();
}

bool CRenderDevice::GetScreenshot(CQBitmap& bitmap) {
    return CopyBackBuffer(core_, transforms_.Viewport().width, transforms_.Viewport().height, bitmap);
}

// ---- buffers -------------------------------------------------------------------------------------------------------

void CRenderDevice::SetStreamSource(const CDynamicVB& buffer, uint32_t stride, int stream) {
    // A negative stream is dropped before the cast, which would turn -1 into 4294967295.
    if (core_.Live() && stream >= 0)
        core_.gfx->SetStreamSource(static_cast<uint32_t>(stream), buffer.buffer.get(), stride);
}

void CRenderDevice::SetStreamSource(const CStaticVB& buffer, uint32_t stride, int stream) {
    if (core_.Live() && stream >= 0)
        core_.gfx->SetStreamSource(static_cast<uint32_t>(stream), buffer.buffer.get(), stride);
}

void CRenderDevice::UnbindStream(int stream) {
    if (core_.Live() && stream >= 0)
        core_.gfx->SetStreamSource(static_cast<uint32_t>(stream), nullptr, 0);
}

// With a base of 100, an index value of 3 fetches vertex 103, so meshes sharing one vertex buffer
// can each count from 0.
void CRenderDevice::SetIndices(const CStaticIB& buffer, uint32_t baseVertexIndex) {
    if (core_.Live())
        core_.gfx->SetIndices(buffer.buffer.get(), baseVertexIndex);
}

void CRenderDevice::SetRenderTargetTexture(const CRenderTarget& target, int stage) {
    if (core_.Live() && stage >= 0 && stage < gfx::MaxStages)
        core_.gfx->SetTexture(static_cast<uint32_t>(stage), target.GetTexture());
}

// ---- glyphs --------------------------------------------------------------------------------------------------------

void CRenderDevice::BeginGlyphs(int32_t textureIndex, uint32_t renderMode) {
    if (!IsReady())
        return;
    // Glyphs are drawn without mipmaps. This and the fan type set below are states shared with all
    // other drawing, so EndGlyphs has to follow before anything else is drawn.
    states_.SetStageState(0, gfx::StageState::MipFilter, static_cast<uint32_t>(gfx::TextureFilter::None));
    textures_.SetTexture(textureIndex, 0);
    states_.SetRenderMode(renderMode, 0, -1);
    shaders_.SetVertexShader(GlyphFvf);
    draws_.SetPrimitiveType(gfx::PrimitiveType::TriangleFan);
}

void CRenderDevice::DrawGlyphQuad(const FontVertex (&quad)[4]) {
    if (!IsReady())
        return;
    // The 2 counts triangles, not vertices. As a fan, the four corners give triangles 0-1-2 and
    // 0-2-3, so they must come in order around the quad's edge.
    draws_.DrawPrimitiveUP(quad, sizeof(FontVertex), 2);
}

void CRenderDevice::EndGlyphs() {
    if (!IsReady())
        return;
    // Goes to fixed values, a triangle list and filtering switched on for stage 0, instead of
    // whatever was set before BeginGlyphs. The texture, render mode and vertex format stay as the
    // glyphs left them.
    draws_.SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    states_.SetTextureFiltering(true, 0);
}

} // namespace render
