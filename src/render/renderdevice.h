#pragma once
// CRenderDevice ("crenderdev", the one object "/sys/renderdev"): the engine's render device. Every part of the
// game draws through it. It owns the graphics device (platform/gfx), creates it for the main window, resets it
// when the mode changes or the device was lost, and carries the script commands (renderdev_cmds.cpp). What the
// drawing code shares lives in the device's parts, each with its own header:
//
//   RenderCore        rendercore.h       the graphics device, its capabilities, the ready flag, the error text
//   CModeRequest      moderequest.h      the mode asked for and the pending reset (the window thread's side)
//   CTextureRegistry  textureregistry.h  textures by name and index, search paths, reloads, animation slots
//   CTransformState   transformstate.h   transforms with their combined matrices, the billboard, the viewport
//   CLightSet         lightset.h         the frame's light records and the eight lights per object
//   CRenderStates     renderstates.h     the render-state cache: render mode, blend, fog, filters, clear values
//   CShaders          shaders.h          vertex and pixel programs and the shader constants
//   CDrawCalls        drawcalls.h        the draw wrappers and the frame's draw counters
//   CDefaultPool      defaultpool.h      the dynamic buffers and render targets re-made after a reset
//   CBuiltinAssets    builtinassets.h    the built-in fonts and textures every Init loads
//   CFrameOverlays    frameoverlays.h    fades, the subtitle band, the console band, the statistics overlay
//   CopyBackBuffer    screenshot.h       screenshots
// plus the sun's shadow map (shadowbuffer.h), the message boxes (messageboxview.h) and the file manager's loading
// animation (loadingview.h). Callers reach a part through its accessor (`dev->States().SetFogColor(c)`,
// `dev->Textures().LoadTexture(name)`); the device itself keeps its life (Init, BeginScene, Present, Exit), the
// app interfaces it implements, and what needs more than one part or the graphics device's own handles: binding
// buffers, clearing, screenshots, the shadow map, the capabilities and the screen size.
// Guards that put device state back at the end of a scope are in deviceguards.h.
//
// One device exists at a time; GetRenderDevice() (render/services.h) reaches it, and from its constructor until
// its destructor it also fills the app area's slots of the render device, the console's device and the message
// box presenter.
//
// Threads and locks.
//   - The game thread calls everything. The window thread calls only Resize, IsReady and IsWindowed, and runs the
//     four device operations on request.
//   - The four device operations (create, release, reset, test for a lost device) run on the window thread: the
//     game thread hands them over with WindowSystem::SendRequest and waits for the result. Afterwards the game
//     thread makes the graphics device current (GfxDevice::MakeCurrent) and does all drawing. Without a window
//     system (tests, tools) the operations run on the calling thread.
//   - The scene lock is one recursive mutex, taken by the game thread from BeginScene to EndScene and for the
//     whole of Init, Present and Exit; the device operations are requested while it is held. The window thread
//     never takes it: Resize (window thread, holding core::ServiceLock()) only records the new size in the mode
//     request, whose lock no one holds while waiting for another thread, so a resize arriving while the game
//     thread waits for the window thread cannot deadlock. The next Present applies it.
//
// Errors: operations that fail leave their message in GetErrorText() and return false; callers act on the
// result only. The one failure the device shows itself is missing hardware transform and lighting (message 46).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/interfaces.h"
#include "app/services.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "math/types.h"
#include "platform/gfx/gfxdevice.h"
#include "render/bitmapfont.h"
#include "render/builtinassets.h"
#include "render/defaultpool.h"
#include "render/drawcalls.h"
#include "render/frameoverlays.h"
#include "render/lightset.h"
#include "render/moderequest.h"
#include "render/rendercore.h"
#include "render/renderstates.h"
#include "render/scenelight.h"
#include "render/services.h"
#include "render/shaders.h"
#include "render/textureregistry.h"
#include "render/transformstate.h"

namespace platform {
class WindowSystem;
}

namespace render {

class CDynamicVB;
class CStaticVB;
class CStaticIB;
class CRenderTarget;
class CShadowBuffer;
class CQBitmap;
class CMessageBoxView;
class CLoadingView;

class CRenderDevice final : public core::CBase,
                            public app::IRenderDevice,
                            public app::IConsoleDevice,
                            public IFontRenderer {
public:
    CRenderDevice();
    ~CRenderDevice() override;

    // ---- life -----------------------------------------------------------------------------------------------
    // The graphics device to use, handed over before the first Init (tests give a null device). Without one,
    // Init makes the device that VARNO_GFX selects.
    void UseGfxDevice(std::unique_ptr<platform::gfx::GfxDevice> device);

    using core::CBase::Init;
    // Creates the device for the window's main window, or re-initialises (resets) it when it exists. A width,
    // height or bit depth of 0 keeps the value requested before. Bits 16 or 32 ask for full screen with that
    // depth, anything else for a window in the desktop's format. The multisample level really used is written
    // back into CFG_GFX_AALEVEL.
    bool Init(platform::WindowSystem* window, int width, int height, int bits);
    // Whether the display can show the mode: width and height above 0 and within the desktop, or one of the
    // display's modes. False with the reason in `why`. Reads the desktop from the graphics device, which it makes
    // when there is none yet.
    bool ModeUsable(int width, int height, int bits, std::string& why);
    // The mode to fall back on when the one asked for cannot be shown: the desktop's size, else 800 x 600.
    void FallbackMode(int& width, int& height);
    // Shows the frame. Returns false whenever the frame never reached the screen: the device is not ready, or it
    // got re-initialised inside this call (a lost device recovered, or a new mode took effect). A failed
    // present counts as a lost device: it is retried after a pause of one second per frame.
    bool Present() override;
    // Any thread (the window thread on a new window size): records the size and depth for the next Present.
    // False when the device is not ready.
    bool Resize(int width, int height, int bits);
    // Fires "exit", releases everything the device holds and the graphics device itself.
    bool Exit() override;

    bool IsReady() const override { return core_.IsReady(); }
    bool IsWindowed() const override { return windowed_.load(); }

    // A frame is drawn between BeginScene and EndScene, and shown by Present. BeginScene takes the scene lock and
    // advances what runs on frame time (the fade, the subtitle's time, the texture animations); false means the
    // frame must be skipped (no EndScene, no Present). EndScene draws the device's overlays on top of the scene
    // (the subtitle, the console while it is open, the statistics) and leaves the lock; a frame drawn over a kept
    // picture that shows them already ends without them.
    bool BeginScene(float frameTime);
    void EndScene(bool drawOverlays = true);
    bool InScene() const { return inScene_; }
    // What the frame that `draw` (and the end-of-frame overlays) would make comes to, without drawing it: a loop
    // that shows the same picture again need not draw it. False when the picture cannot be told by its draws, or
    // must be made whatever it is: outside a ready device, with the statistics shown, a mode change waiting or a
    // draw from a vertex buffer.
    bool FingerprintFrame(const std::function<void()>& draw, uint64_t& fingerprint);
    // Any thread: the picture on the screen has to be made again (the window was uncovered).
    void InvalidateFrame() override { frameInvalid_ = true; }
    // Whether the picture on the screen was lost since the last call (InvalidateFrame, a reset of the device).
    bool TakeFrameInvalid() { return frameInvalid_.exchange(false); }
    // Counts the frames presented, whoever drew them: a loop that skips drawing knows whether its picture is still
    // the last one shown.
    uint64_t PresentSerial() const { return presentSerial_; }

    const std::string& GetErrorText() const { return core_.errorText; }
    // The graphics device, for the drawing code that calls it directly; null before the first Init.
    platform::gfx::GfxDevice* Gfx() const { return core_.gfx.get(); }
    // The capabilities read at the last Init, shader versions as major * 256 + minor.
    const platform::gfx::Caps& GetCaps() const { return core_.caps; }
    const platform::gfx::PresentParams& GetPresentParams() const { return presentParams_; }
    bool HasHardwareTnL() const { return hardwareTnL_; }
    // Vertex programs run in hardware (else the device was made for mixed vertex processing).
    bool HardwareVertexProcessing() const { return hardwareVertexProcessing_; }
    bool DepthHasStencil() const { return depthHasStencil_; }
    bool Vsync() const { return vsync_; }
    bool ResetPending() const { return modeRequest_.Pending(); }
    // The mode asked for last: the one in force, or the one the next Present sets.
    CModeRequest::Mode RequestedMode() const { return modeRequest_.Current(); }

    // ---- the parts --------------------------------------------------------------------------------------------
    CTextureRegistry& Textures() { return textures_; }
    const CTextureRegistry& Textures() const { return textures_; }
    CTransformState& Transforms() { return transforms_; }
    const CTransformState& Transforms() const { return transforms_; }
    CLightSet& Lights() { return lights_; }
    const CLightSet& Lights() const { return lights_; }
    CRenderStates& States() { return states_; }
    const CRenderStates& States() const { return states_; }
    CShaders& Shaders() { return shaders_; }
    const CShaders& Shaders() const { return shaders_; }
    CDrawCalls& Draws() { return draws_; }
    const CDrawCalls& Draws() const { return draws_; }
    CDefaultPool& Pool() { return pool_; }
    const CDefaultPool& Pool() const { return pool_; }
    CBuiltinAssets& Builtins() { return builtins_; }
    const CBuiltinAssets& Builtins() const { return builtins_; }
    CFrameOverlays& Overlays() { return overlays_; }
    const CFrameOverlays& Overlays() const { return overlays_; }
    // The device's drawing of message boxes and of the file manager's loading animation; the constructor installs
    // both (the animation when a file manager exists) and the destructor takes them away again.
    CMessageBoxView& MessageBoxView() { return *messageBoxView_; }
    CLoadingView& LoadingView() { return *loadingView_; }

    // Releases the default pool's resources and forgets the frame's lights, whose records point into them.
    bool ReleaseDynamicResources();

    // ---- buffers: the bindings that need the buffer's own handle as well as the draw state ----------------------
    void SetStreamSource(const CDynamicVB& buffer, uint32_t stride, int stream);
    void SetStreamSource(const CStaticVB& buffer, uint32_t stride, int stream);
    void UnbindStream(int stream);
    // Index values are relative to the base vertex.
    void SetIndices(const CStaticIB& buffer, uint32_t baseVertexIndex);
    // Binds a render target's texture on the stage.
    void SetRenderTargetTexture(const CRenderTarget& target, int stage);

    // ---- what the device can do -------------------------------------------------------------------------------
    // Every state the device relies on, sent again; Init calls it after every creation and reset.
    void SetDefaultStates();
    bool HasAnisotropicFiltering() const { return core_.caps.maxAnisotropy > 1; }
    // 2-sample multisampling works for both the back buffer's and the depth buffer's format.
    bool HasAntialias() const;
    // The adapter's modes as "WxHxBITS" entries, each ended by the byte 0xFF, without repeats of one size and
    // depth (refresh rates and formats of equal depth collapse).
    std::string GetDisplayModesText() const;
    // major * 256 + minor; 0 without pixel programs.
    uint32_t GetPixelShaderVersion() const { return core_.caps.pixelShaderVersion; }
    // The pixel-shader version as a number: "1.1", "1.4", "2", "0" without pixel programs.
    std::string GetPixelShaderVersionText() const;

    // ---- the sun's shadow map ---------------------------------------------------------------------------------
    // Made (512 x 512) when it is first asked for on a ready device; its targets follow the device's resets. Null
    // while the device is not ready.
    CShadowBuffer* GetShadowBuffer();
    // The shadow buffer's distance ("setshddist"): how far from the look-at point the sun's map reaches; -1 or
    // less takes half the camera's far distance. Kept by the shadow buffer, which exists (without its targets)
    // from the first call, so a level may set it before the first frame.
    void SetShadowDistance(float distance);
    float GetShadowDistance() const;

    // ---- screen -----------------------------------------------------------------------------------------------
    // The screen size every part of the game draws for, in whole pixels: the viewport last set or read.
    int GetWidth() const { return static_cast<int>(transforms_.Viewport().width); }
    int GetHeight() const { return static_cast<int>(transforms_.Viewport().height); }
    // The video standard the video player asks for: 0, a VGA display.
    int GetVideoStandard() const { return 0; }
    // Clears the colour target and the depth buffer with the stored values, and the stencil too when asked and
    // the depth buffer has one.
    bool Clear(bool withStencil);
    bool ClearTarget();
    // Copies the back buffer into the bitmap, sized as the viewport (clipped to the back buffer); outside a scene.
    // False, with the message in GetErrorText and the bitmap unchanged, when it cannot be read.
    bool GetScreenshot(CQBitmap& bitmap);

    // ---- IFontRenderer --------------------------------------------------------------------------------------
    int32_t LoadFontTexture(const std::string& name) override { return textures_.LoadTexture(name); }
    void BeginGlyphs(int32_t textureIndex, uint32_t renderMode) override;
    void DrawGlyphQuad(const FontVertex (&quad)[4]) override;
    void EndGlyphs() override;
    // The device draws glyphs with the standard half-texel offset.
    bool AlternativeTexelOffset() const override { return false; }

    // ---- app::IRenderDevice ---------------------------------------------------------------------------------
    bool InitDevice(platform::WindowSystem* window, int width, int height, int bitDepth) override {
        return Init(window, width, height, bitDepth);
    }
    bool CheckMode(int width, int height, int bitDepth, std::string& why) override {
        return ModeUsable(width, height, bitDepth, why);
    }
    void GetFallbackMode(int& width, int& height) override { FallbackMode(width, height); }
    std::string DeviceErrorText() const override { return GetErrorText(); }
    bool Clear() override;
    // Window thread: keeps the bit depth requested before.
    bool Resize(int width, int height) override;
    void ClearTextureAnimSlots() override { textures_.ClearTextureAnimSlots(); }
    // Unbinds every stream, then empties the texture registry; a ready device registers its built-in textures again.
    void ReleaseTextures() override;
    void SetAnisotropicFiltering(bool on) override { states_.SetAnisotropicFiltering(on); }
    void EnableSubtitles(bool on) override { overlays_.EnableSubtitles(on); }
    bool SubtitlesEnabled() const override { return overlays_.SubtitlesEnabled(); }
    void SetStatisticsDisplay(bool on) override { overlays_.SetStatisticsDisplay(on); }

    // ---- app::IConsoleDevice --------------------------------------------------------------------------------
    bool CanDraw() const override { return IsReady(); }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    // The four operations of the window thread.
    bool CreateDevice();
    bool ReleaseDevice();
    bool ResetDevice();
    bool TestDevice();
    // Runs a device operation on the window thread (or here, without a window system).
    bool RunOnWindowThread(bool (CRenderDevice::*operation)(), const char* what);
    // The steps of Init.
    platform::gfx::PresentParams ChooseBufferFormats(const CModeRequest::Mode& requested);
    int ChooseMultiSample(platform::gfx::PresentParams& params);
    bool CreateFirstDevice(const platform::gfx::PresentParams& params);
    bool ResetForMode(const platform::gfx::PresentParams& params, const platform::gfx::PresentParams& previous,
                      const CModeRequest::Mode& requested);
    bool PrepareDevice(const platform::gfx::PresentParams& params, int samples, bool wasCreated);

    RenderCore core_;
    platform::WindowSystem* window_ = nullptr;
    platform::gfx::DisplayMode displayMode_;
    bool displayModeRead_ = false;
    platform::gfx::PresentParams presentParams_;
    CModeRequest modeRequest_;
    std::recursive_mutex sceneLock_;
    std::atomic<bool> windowed_{false};
    std::atomic<bool> frameInvalid_{true};
    uint64_t presentSerial_ = 0;
    bool inScene_ = false;
    bool depthHasStencil_ = false;
    bool hardwareTnL_ = false;
    bool hardwareVertexProcessing_ = false;
    bool vsync_ = false;

    // The parts, in the order they are made (each may use those before it).
    CTextureRegistry textures_{core_};
    CTransformState transforms_{core_};
    CLightSet lights_{core_};
    CRenderStates states_{core_, textures_, transforms_};
    CShaders shaders_{core_, transforms_, lights_, states_, textures_};
    CDrawCalls draws_{core_, shaders_};
    CDefaultPool pool_{core_, *this};
    CBuiltinAssets builtins_{core_, textures_, *this};
    CFrameOverlays overlays_{*this};
    std::unique_ptr<CShadowBuffer> shadowBuffer_;
    std::unique_ptr<CMessageBoxView> messageBoxView_;
    std::unique_ptr<CLoadingView> loadingView_;
};

} // namespace render
