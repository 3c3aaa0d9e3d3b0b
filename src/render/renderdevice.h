#pragma once
// CRenderDevice ("crenderdev", the one object "/sys/renderdev"): the engine's render device. Every part of the
// game draws through it: it owns the graphics device (platform/gfx), creates it for the main window, resets it
// when the mode changes or the device was lost, and keeps what the drawing code shares: the render mode and the
// single render states, the transforms with their combined matrices, the frame's lights and the vertex-shader
// constants, the draw wrappers with their counters, the viewport, the registries of the default-pool
// resources (dynamic vertex buffers, render targets) that are released before and re-created after a reset,
// the texture registry (textures known by index), the frame's own overlays (fade, subtitle, console, statistics),
// the screenshot copy, and the built-in fonts and textures that every Init loads from the program's resources.
// It also draws the message boxes and the file manager's loading animation (messageboxview.h, loadingview.h).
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
//     never takes it: Resize (window thread, holding core::ServiceLock()) only records the new size under
//     a small lock of its own that no one holds while waiting for another thread, so a resize arriving while the
//     game thread waits for the window thread cannot deadlock. The next Present applies it.
//
// Errors: operations that fail leave their message in GetErrorText() and return false; callers act on the
// result only. The one failure the device shows itself is missing hardware transform and lighting (message 46).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/interfaces.h"
#include "app/services.h"
#include "core/base.h"
#include "math/types.h"
#include "platform/gfx/gfxdevice.h"
#include "render/bitmapfont.h"
#include "render/scenelight.h"
#include "render/services.h"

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

// Scrolls the coordinates of stage 0: by (uShift, vShift) once per period (seconds; 0 or less: no scrolling);
// time runs in [0, period).
struct TextureAnimSlot {
    float uShift = 0;
    float vShift = 0;
    float period = 0;
    float time = 0;
    // The shift at the current time.
    float Phase() const { return period > 0 ? time / period : 0.0f; }
};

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
    // Shows the frame. False when the device was re-initialised during this call (a lost device came back or a
    // new mode was applied: the frame was lost) and when the device is not ready; true otherwise. A failed
    // present counts as a lost device: it is retried after a pause of one second per frame.
    bool Present() override;
    // Any thread (the window thread on a new window size): records the size and depth for the next Present.
    // False when the device is not ready.
    bool Resize(int width, int height, int bits);
    // Fires "exit", releases everything the device holds and the graphics device itself.
    bool Exit() override;

    bool IsReady() const override { return ready_.load(); }
    bool IsWindowed() const override { return windowed_.load(); }

    // A frame is drawn between BeginScene and EndScene, and shown by Present. BeginScene takes the scene lock and
    // advances what runs on frame time (the fade, the subtitle's time, the texture animations); false means the
    // frame must be skipped (no EndScene, no Present). EndScene draws the device's overlays on top of the scene
    // (the subtitle, the console while it is open, the statistics) and leaves the lock.
    bool BeginScene(float frameTime);
    void EndScene();
    bool InScene() const { return inScene_; }

    const std::string& GetErrorText() const { return errorText_; }
    // The graphics device, for the drawing code that calls it directly; null before the first Init.
    platform::gfx::GfxDevice* Gfx() const { return gfx_.get(); }
    // The capabilities read at the last Init, shader versions as major * 256 + minor.
    const platform::gfx::Caps& GetCaps() const { return caps_; }
    const platform::gfx::PresentParams& GetPresentParams() const { return presentParams_; }
    bool HasHardwareTnL() const { return hardwareTnL_; }
    // Vertex programs run in hardware (else the device was made for mixed vertex processing).
    bool HardwareVertexProcessing() const { return hardwareVertexProcessing_; }
    bool DepthHasStencil() const { return depthHasStencil_; }
    bool Vsync() const { return vsync_; }
    bool ResetPending() const;

    // Frame-rate figures, kept by Present while the statistics display is on.
    float InstantFps() const { return instantFps_; }
    float AverageFps() const { return averageFps_; }
    bool StatisticsShown() const { return showStats_.load(); }

    // The default-pool resources: released before a reset, created again with their parameters after it
    // (dynamic vertex buffers first, then render targets). The objects register themselves at their first
    // successful Create and leave at Release or destruction.
    bool RecreateDynamicResources();
    bool ReleaseDynamicResources();
    void RegisterDynamicVB(CDynamicVB* buffer);
    void UnregisterDynamicVB(CDynamicVB* buffer);
    void RegisterRenderTarget(CRenderTarget* target);
    void UnregisterRenderTarget(CRenderTarget* target);
    size_t GetDynamicVBCount() const { return dynamicVBs_.size(); }
    size_t GetRenderTargetCount() const { return renderTargets_.size(); }

    // ---- buffers --------------------------------------------------------------------------------------------
    void SetStreamSource(const CDynamicVB& buffer, uint32_t stride, int stream);
    void SetStreamSource(const CStaticVB& buffer, uint32_t stride, int stream);
    void UnbindStream(int stream);
    // Index values are relative to the base vertex.
    void SetIndices(const CStaticIB& buffer, uint32_t baseVertexIndex);
    // Binds a render target's texture on the stage.
    void SetRenderTargetTexture(const CRenderTarget& target, int stage);

    // ---- render mode and render states ----------------------------------------------------------------------
    // Lighting, depth test and writes, alpha test and blend type by one flags word (rendermode.h), the texture
    // stages by a preset, stage-0 scrolling by a texture-animation slot (-1: none). Only what changed since the
    // last call reaches the graphics device.
    void SetRenderMode(uint32_t flags, int preset, int animSlot);
    void SetBlendMode(uint32_t blendType);
    // Every state the device relies on, sent again; Init calls it after every creation and reset.
    void SetDefaultStates();

    void SetLighting(bool on);
    // While lighting (fog) is not allowed, nothing switches it on.
    void AllowLighting(bool allow);
    bool LightingAllowed() const { return lightingAllowed_; }
    void EnableFog(bool on);
    void AllowFog(bool allow);
    bool FogAllowed() const { return fogAllowed_; }
    void SetFogColor(uint32_t argb);
    uint32_t GetFogColor() const { return fogColor_; }
    // Linear range fog between the two distances in world units.
    void SetFogRange(float start, float end);
    float GetFogStart() const { return fogStart_; }
    float GetFogEnd() const { return fogEnd_; }
    // The distances over which shader-drawn meshes fade out before the far plane (a shader constant only).
    void SetFarFadeRange(float start, float end);
    float GetFarFadeStart() const { return farFadeStart_; }
    float GetFarFadeEnd() const { return farFadeEnd_; }
    void SetAmbient(uint32_t argb);
    uint32_t GetAmbient() const { return ambient_; }
    void SetCullMode(platform::gfx::CullMode mode);
    void SetFillMode(platform::gfx::FillMode mode);
    platform::gfx::FillMode GetFillMode() const { return fillMode_; }
    void SetClipping(bool on);
    void EnableZTest(bool on);
    void EnableZWrite(bool on);
    void SetAlphaTest(bool on);
    uint32_t GetAlphaRef() const { return alphaRef_; }
    void SetTextureFactor(uint32_t argb);
    void SetMaterial(const platform::gfx::Material& material);
    void SetDiffuseMaterialSource(platform::gfx::MaterialSource source);
    void SetAmbientMaterialSource(platform::gfx::MaterialSource source);
    void SetSpecularMaterialSource(platform::gfx::MaterialSource source);
    void SetEmissiveMaterialSource(platform::gfx::MaterialSource source);
    void EnablePointSprites(bool on);
    void SetPointSizeMin(float size);
    void SetPointSizeMax(float size);
    // Scale points by distance with the factors a, b, c (set only when on).
    void SetPointScale(bool on, float a, float b, float c);
    // User clip planes: plane i in world space for fixed-function drawing, in clip space for vertex programs; the
    // mask's bit i enables plane i.
    void SetClipPlane(int index, const math::Plane& plane);
    void SetClipPlaneEnable(uint32_t mask);
    // U, V and W addressing of the stage.
    void SetTextureAddress(platform::gfx::TextureAddress mode, int stage);
    // Filtered: the device's filter (linear or anisotropic) with linear mip filtering; else point sampling.
    void SetTextureFiltering(bool filtered, int stage);
    bool HasAnisotropicFiltering() const { return caps_.maxAnisotropy > 1; }
    // 2-sample multisampling works for both the back buffer's and the depth buffer's format.
    bool HasAntialias() const;
    // The adapter's modes as "WxHxBITS" entries, each ended by the byte 0xFF, without repeats of one size and
    // depth (refresh rates and formats of equal depth collapse).
    std::string GetDisplayModesText() const;
    // The pixel-shader version as a number: "1.1", "1.4", "2", "0" without pixel programs.
    std::string GetPixelShaderVersionText() const;
    platform::gfx::TextureFilter GetTextureFilter() const { return textureFilter_; }
    // The registry index of the cube environment map that presets 4 and 19 bind on stage 1.
    void SetCubeEnvMap(int textureIndex) { cubeEnvMap_ = textureIndex; }
    int GetCubeEnvMap() const { return cubeEnvMap_; }
    // Set while far meshes are drawn with vertex programs, which generate and scroll their own coordinates.
    void SetTexGenSuppressed(bool suppressed) { texGenSuppressed_ = suppressed; }
    void SetShadowColor(uint32_t argb) { shadowColor_ = argb; }
    // The sun's shadow map, made (512 x 512) when it is first asked for on a ready device; its targets follow the
    // device's resets. Null while the device is not ready.
    CShadowBuffer* GetShadowBuffer();
    // The shadow buffer's distance ("setshddist"): how far from the look-at point the sun's map reaches; -1 or
    // less takes half the camera's far distance. Kept by the shadow buffer, which exists (without its targets)
    // from the first call, so a level may set it before the first frame.
    void SetShadowDistance(float distance);
    float GetShadowDistance() const;
    uint32_t GetShadowColor() const { return shadowColor_; }
    // The camera-facing basis: the inverse rotation of the view, kept by SetViewTransform.
    const math::Mat4& GetBillboardMatrix() const { return billboard_; }
    void SetTextureTransform(const math::Mat4& matrix, int stage);

    // ---- transforms -----------------------------------------------------------------------------------------
    // The device keeps its own copies, so drawing code can read them back, and combines them lazily for the vertex
    // programs.
    void SetWorldTransform(const math::Mat4& matrix);
    // With updateBillboard the camera-facing basis follows the new view.
    void SetViewTransform(const math::Mat4& matrix, bool updateBillboard);
    void SetViewTransformNoBillboard(const math::Mat4& matrix);
    void SetProjectionTransform(const math::Mat4& matrix);
    // world = world x matrix (the world transform first, then the matrix).
    void MultiplyWorldTransform(const math::Mat4& matrix);
    const math::Mat4& GetWorldTransform() const { return world_; }
    const math::Mat4& GetViewTransform() const { return view_; }
    const math::Mat4& GetProjectionTransform() const { return projection_; }
    // Computes world x view and world x view x projection when a transform changed since.
    void UpdateCombinedMatrices();
    bool MatricesDirty() const { return matricesDirty_; }
    const math::Mat4& GetWorldView() {
        UpdateCombinedMatrices();
        return worldView_;
    }
    const math::Mat4& GetWorldViewProj() {
        UpdateCombinedMatrices();
        return worldViewProj_;
    }

    // ---- lights ---------------------------------------------------------------------------------------------
    // Builds the frame's light records (at most MaxLightRecords, in the scene's order) and hands them to the
    // device, not enabled.
    void SetLights(const std::vector<SceneLight>& lights);
    // The same, with positions and directions in the frame of an object at that position and rotation.
    void SetLightsInFrame(const std::vector<SceneLight>& lights, const math::Vec3& position,
                          const math::Quat& rotation);
    // Enable at most eight lights for one object: the leading directional lights (unless skipped), then the
    // lights whose range reaches the sphere or box. Return how many are enabled.
    int SelectLights(const math::BoundingSphere& sphere, bool skipDirectional);
    int SelectLightsForBox(const math::Vec3& min, const math::Vec3& max, bool skipDirectional);
    int SelectDirectionalLights();
    void DisableSelectedLights();
    void LightEnable(int index, bool on);
    const std::vector<platform::gfx::Light>& GetLightRecords() const { return lights_; }
    const std::vector<int>& GetSelectedLights() const { return selectedLights_; }
    static constexpr size_t MaxLightRecords = 64;

    // ---- shaders and constants ------------------------------------------------------------------------------
    // A vertex shader from a declaration and GLSL program (null: the fixed-function pipeline with that layout);
    // 0 on failure.
    uint32_t CreateVertexShader(const platform::gfx::VertexDeclaration& declaration, const char* glsl);
    // Makes the plain position format current first, so the deleted shader is never current.
    void DeleteVertexShader(uint32_t handle);
    // Makes an FVF code or a vertex-shader handle current, unless it already is.
    void SetVertexShader(uint32_t fvfOrHandle);
    uint32_t GetCurrentVertexShader() const { return currentVertexShader_; }
    // 0 when pixel programs are switched off (CFG_GFX_USEPS), missing, or fail to build.
    uint32_t CreatePixelShader(const char* glsl);
    void SetPixelShader(uint32_t handle);
    void DeletePixelShader(uint32_t handle);
    // major * 256 + minor; 0 without pixel programs.
    uint32_t GetPixelShaderVersion() const { return caps_.pixelShaderVersion; }
    void SetVertexShaderConstant(int first, const float* data, int count);
    void SetPixelShaderConstant(int first, const float* data, int count);

    // The constant writers; r is the first register (shaderconstants.h has the shared layout).
    void SetVSConstWorld(int r);
    void SetVSConstWorldView(int r);
    void SetVSConstWorldViewProj(int r);
    // Rows 1 to 3 of the inverse of world x view, not transposed.
    void SetVSConstWorldViewInverse(int r);
    // (-1 / (fogEnd - fogStart), fogEnd / (fogEnd - fogStart), the same for the far fade): x * distance + y runs
    // from 1 at the start to 0 at the end. An empty range gives (0, 1): no fog, no fade.
    void SetVSConstFog(int r);
    void SetVSConstAmbient(int r);
    // The direction towards the first directional light (in view space when asked) and its colour; zeros when
    // the frame starts with no directional light.
    void SetVSConstDirectionalLight(int r, bool viewSpace);
    // Per selected light: position (in view space when asked), colour, attenuation; zeros beyond them.
    void SetVSConstLightPositions(int r, int count, bool viewSpace);
    // The scroll offset of a texture-animation slot; zeros for -1.
    void SetVSConstTextureAnim(int r, int slot);

    // ---- draws ----------------------------------------------------------------------------------------------
    // Every draw wrapper draws with the current primitive type, ignores the device's result (a failed draw leaves
    // its message with the graphics device) and counts the call; triangle types also count their triangles.
    // Strip drawing sets the type to a strip before its draws and back to a list after them.
    void SetPrimitiveType(platform::gfx::PrimitiveType type) { primitiveType_ = type; }
    platform::gfx::PrimitiveType GetPrimitiveType() const { return primitiveType_; }
    void DrawPrimitiveUP(const void* vertices, uint32_t stride, uint32_t primitiveCount);
    void DrawPrimitive(uint32_t startVertex, uint32_t primitiveCount);
    void DrawIndexedPrimitiveUP(const void* vertices, uint32_t stride, const uint16_t* indices, uint32_t minIndex,
                                uint32_t vertexCount, uint32_t primitiveCount);
    void DrawIndexedPrimitive(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
    // A screen rectangle of pre-transformed vertices (format 0x144) with the texture rectangle (u, v) to
    // (u + du, v + dv), shifted by half a pixel so that texel centres land on pixel centres and (0, 0, w, h) covers
    // exactly w x h pixels. The caller sets the render mode and the texture of stage 0.
    void DrawQuad2D(float x, float y, float width, float height, float u, float v, float du, float dv, uint32_t color,
                    float z);
    // The current frame's figures, set to 0 by EndScene.
    uint32_t GetDrawCalls() const { return drawCalls_; }
    uint32_t GetIndexedDrawCalls() const { return indexedDrawCalls_; }
    uint32_t GetTriangles() const { return triangles_; }
    uint32_t GetQuads() const { return quads_; }

    // ---- viewport -------------------------------------------------------------------------------------------
    void SetViewport(const platform::gfx::Viewport& viewport);
    // Reads the device's viewport back (a render target sets its own) and keeps it as the screen size.
    void GetViewport(platform::gfx::Viewport& out);
    // The screen size every part of the game draws for: the viewport last set or read.
    int GetWidth() const { return static_cast<int>(viewport_.width); }
    int GetHeight() const { return static_cast<int>(viewport_.height); }
    // The video standard the video player asks for: 0, a VGA display.
    int GetVideoStandard() const { return 0; }

    // ---- clearing -------------------------------------------------------------------------------------------
    // Clears the colour target and the depth buffer with the stored values, and the stencil too when asked and
    // the depth buffer has one.
    bool Clear(bool withStencil);
    bool ClearTarget();
    void SetClearColor(uint32_t argb) { clearColor_ = argb; }
    void SetClearDepth(float depth) { clearDepth_ = depth; }
    void SetClearStencil(uint32_t stencil) { clearStencil_ = stencil; }

    // ---- textures -------------------------------------------------------------------------------------------
    // The texture registry: every part of the game knows a texture by its index here, 0 meaning none. Index 0 is
    // never used; the registry grows at the end and a freed slot is filled again by the next texture made, so an
    // index stays valid for its holder until the texture is unloaded. Names are kept in lower case.
    //
    // LoadTexture finds "<search path><name>.<extension>" through the file manager, trying the extensions of
    // app::TextureExtensions in order; the first file that opens decides (one that cannot be decoded fails at once).
    // Returns the index, or -1 with the message in GetErrorText. A name already registered returns its index.
    int LoadTexture(const std::string& name);
    // The index of the registered name (any case), -1 for an empty or unknown name; loads nothing.
    int GetTextureIndex(const std::string& name) const;
    bool IsValidTextureIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < textures_.size(); }
    // The registry's length, entry 0 included.
    int GetTextureCount() const { return static_cast<int>(textures_.size()); }
    // Binds the registry's texture of that index on the stage; 0 (and any index outside the registry) unbinds.
    void SetTexture(int index, int stage);
    // The size of level 0 of a two-dimensional texture; false (both 0) for free slots, cube maps and other indices.
    bool GetTextureSize(int index, uint32_t& width, uint32_t& height) const;
    // Releases the texture of a slot from 1 up (unbinding every stage first); the slot becomes free.
    void UnloadTexture(int index);
    // Loads a texture's file again through the search path it came from, into the same slot: holders keep their
    // index. When the file cannot be loaded the slot keeps its old texture and the message is left in
    // GetErrorText. Textures made in memory are left alone. Always true.
    bool ReloadTexture(int index);
    void ReloadTextures();
    // Search paths back to the single empty one, every stage unbound, every texture released, only entry 0 left.
    void ClearTextureRegistry();
    // Makes the (lower-cased) path prefix current, adding it to the search paths when it is new. A path is put
    // directly before the name: "menutex/" looks for "menutex/<name>.<ext>".
    void SetTexturePath(const std::string& path);
    int GetCurrentTexturePath() const { return currentPath_; }
    const std::vector<std::string>& GetTexturePaths() const { return searchPaths_; }
    // A name loaded at full size whatever the detail setting.
    void AddNoShrink(const std::string& name);
    // 0: 16-bit, 1: 32-bit, 2: compressed; applies to textures loaded afterwards.
    bool SetTextureResolution(int code);
    int GetTextureResolution() const { return textureResolution_; }
    // The format a file of that index in app::TextureExtensions is loaded in at the current resolution; Unknown
    // keeps the file's.
    platform::gfx::Format GetTextureFormat(int extensionIndex) const;
    // CFG_GFX_TEXSHRINK clamped to 0..3: textures larger than 32 both ways are loaded at 1 / 2^shrink of their size.
    int GetTextureShrink() const;
    // A texture of one level in A8R8G8B8 made in memory for the video player, which writes its level 0 every
    // frame (GetTextureObject); never reloaded. A registered name returns its index; -1 on failure.
    int CreateVideoTexture(const std::string& name, uint32_t width, uint32_t height);
    // The graphics texture of a slot, null for free slots and other indices.
    platform::gfx::Texture* GetTextureObject(int index) const;
    // The registered name ("" for a free slot) and the search path it came through (-1: made in memory).
    const std::string& GetTextureName(int index) const;
    int GetTextureSearchPath(int index) const;

    // Texture-animation slots: coordinate scrolling of stage 0, advanced by BeginScene. A slot is known by its
    // index; the records stay where they are while the list grows.
    int AddTextureAnimSlot();
    // Null when the index is not a slot's.
    TextureAnimSlot* GetTextureAnimSlot(int index);
    int GetTextureAnimSlotCount() const { return static_cast<int>(animSlots_.size()); }

    // ---- frame overlays, fades and screenshots ---------------------------------------------------------------
    // A fade from the colour to the scene (FadeFrom) or from the scene to the colour (FadeTo) over that many
    // milliseconds of frame time; 0 switches the fade off. A positive texture index is drawn with the colour.
    // A fade to a colour keeps covering the screen once complete, until another fade starts or it is switched off.
    void FadeFrom(uint32_t milliseconds, uint32_t argb, int textureIndex);
    void FadeTo(uint32_t milliseconds, uint32_t argb, int textureIndex);
    // The fade's full-screen quad; the level frame draws it after its passes.
    void DrawFade();
    bool FadingFrom() const { return fadeFrom_; }
    bool FadingTo() const { return fadeTo_; }
    // Shows the text in a band near the bottom of the screen for that many milliseconds of frame time (0 takes
    // it away); nothing while subtitles are disabled.
    void ShowSubtitle(const std::string& text, uint32_t milliseconds);
    bool SubtitleShown() const { return subtitleShown_; }
    const std::string& SubtitleText() const { return subtitleText_; }
    // The statistics overlay (two lines of figures, then the lines others added), drawn by EndScene while the
    // statistics are on; the added lines are emptied every frame either way.
    void ShowStats();
    // Lines the level and the input code add under the statistics while they are shown.
    void AppendStatsText(std::string_view text) { statsText_.append(text); }
    const std::string& GetStatsText() const { return statsText_; }
    // The first statistics line as ShowStats composes it ("fps:060.00 [060.00], 0").
    std::string StatsLines() const;
    // For tests and tools that need fixed figures in the overlay.
    void SetFrameRateFigures(float instant, float average) {
        instantFps_ = instant;
        averageFps_ = average;
    }
    // Copies the back buffer into the bitmap, sized as the viewport (clipped to the back buffer); outside a scene.
    // False, with the message in GetErrorText and the bitmap unchanged, when it cannot be read.
    bool GetScreenshot(CQBitmap& bitmap);

    // The two built-in fonts ("sysfontt" for message boxes, subtitles and loading texts, "sysfontt2" for the
    // statistics, the console and the text windows); null when their resources could not be loaded.
    CBitmapFont* SystemFont() const { return systemFont_.get(); }
    CBitmapFont* StatsFont() const { return statsFont_.get(); }
    // The loaders of the built-in resources, run by every Init in this order: a texture already registered
    // under its name is kept and only the font is given its index again. False when a resource is missing, is
    // not a DDS image of the size it claims or cannot be made.
    bool LoadSystemFont();
    bool LoadSystemTextures();
    bool LoadSystemFont2();
    bool LoadSystemCursor();

    // The device's drawing of message boxes and of the file manager's loading animation; the constructor installs
    // both (the animation when a file manager exists) and the destructor takes them away again.
    CMessageBoxView& MessageBoxView() { return *messageBoxView_; }
    CLoadingView& LoadingView() { return *loadingView_; }

    // ---- IFontRenderer --------------------------------------------------------------------------------------
    int32_t LoadFontTexture(const std::string& name) override { return LoadTexture(name); }
    void BeginGlyphs(int32_t textureIndex, uint32_t renderMode) override;
    void DrawGlyphQuad(const FontVertex (&quad)[4]) override;
    void EndGlyphs() override;
    bool AlternativeTexelOffset() const override { return alternativeTexelOffset_; }

    // ---- app::IRenderDevice ---------------------------------------------------------------------------------
    bool InitDevice(platform::WindowSystem* window, int width, int height, int bitDepth) override {
        return Init(window, width, height, bitDepth);
    }
    bool Clear() override;
    // Window thread: keeps the bit depth requested before.
    bool Resize(int width, int height) override;
    void ClearTextureAnimSlots() override;
    // Unbinds every stream, then ClearTextureRegistry; a ready device registers its built-in textures again.
    void ReleaseTextures() override;
    void SetAnisotropicFiltering(bool on) override;
    void EnableSubtitles(bool on) override;
    bool SubtitlesEnabled() const override { return subtitlesEnabled_; }
    void SetStatisticsDisplay(bool on) override { showStats_ = on; }

    // ---- app::IConsoleDevice --------------------------------------------------------------------------------
    bool CanDraw() const override { return IsReady(); }

    static bool ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel);
    static core::CBase* ClassFactory(core::CClassDescriptor* descriptor);
    static core::CClassDescriptor* Descriptor;

private:
    // The four operations of the window thread.
    bool CreateDevice();
    bool ReleaseDevice();
    bool ResetDevice();
    bool TestDevice();
    // Runs a device operation on the window thread (or here, without a window system).
    bool RunOnWindowThread(bool (CRenderDevice::*operation)(), const char* what);

    bool Fail(std::string text);
    void UpdateFrameRate();
    // Takes a pending reset with the requested mode; false when none is pending.
    bool TakeResetPending(int& width, int& height, int& bits);
    // The graphics device exists and can take states.
    bool Live() const { return gfx_ && gfx_->IsCreated(); }
    // Single states, sent only when they differ from the device's.
    void SetState(platform::gfx::RenderState state, uint32_t value);
    void SetStateF(platform::gfx::RenderState state, float value);
    void SetStageState(int stage, platform::gfx::StageState state, uint32_t value);
    void ApplyPreset(int preset);
    void BuildLights(const std::vector<SceneLight>& lights, const math::Mat4* inverseFrame, const math::Mat3* turn);
    // Enables the selected lights; returns their number.
    int EnableSelected();
    // The leading directional records up to eight; appended unless skipped. Returns the first index after them.
    size_t SelectDirectionalRun(bool skip);
    void SetTransform(platform::gfx::TransformType type, const math::Mat4& matrix);
    void CountTriangles(uint32_t primitiveCount);
    void SetReflection(int stage);
    // A texture of one level made from a built-in DDS resource and registered under the name (kept when the name
    // is registered already); its index, or -1.
    int LoadBuiltinTexture(int resource, const char* name, platform::gfx::Format format);
    bool LoadBuiltinFont(std::unique_ptr<CBitmapFont>& font, int textureResource, int metricsResource,
                         const char* name);
    void LoadBuiltinResources();
    void DrawSubtitle();
    void DrawConsole();

    std::unique_ptr<platform::gfx::GfxDevice> gfx_;
    platform::WindowSystem* window_ = nullptr;
    platform::gfx::Caps caps_;
    platform::gfx::DisplayMode displayMode_;
    bool displayModeRead_ = false;
    platform::gfx::PresentParams presentParams_;

    // The mode asked for by Init and Resize, and whether the next Present must re-initialise. Guarded by
    // resizeLock_, which is never held while waiting for another thread.
    mutable std::mutex resizeLock_;
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
    int requestedBits_ = 0;
    bool resetPending_ = false;

    std::recursive_mutex sceneLock_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> windowed_{false};
    bool inScene_ = false;
    bool depthHasStencil_ = false;
    bool hardwareTnL_ = false;
    bool hardwareVertexProcessing_ = false;
    bool vsync_ = false;
    std::string errorText_;

    std::atomic<bool> showStats_{false};
    bool subtitlesEnabled_ = false;
    bool subtitleShown_ = false;
    std::string subtitleText_;
    float subtitleRemaining_ = 0;
    bool fadeFrom_ = false;
    bool fadeTo_ = false;
    uint32_t fadeColour_ = 0;
    float fadeDuration_ = 0;
    float fadeElapsed_ = 0;
    int fadeTexture_ = 0;
    std::string statsText_;
    std::unique_ptr<CBitmapFont> systemFont_;
    std::unique_ptr<CBitmapFont> statsFont_;
    bool alternativeTexelOffset_ = false;
    std::unique_ptr<CMessageBoxView> messageBoxView_;
    std::unique_ptr<CLoadingView> loadingView_;
    double lastPresentTime_ = 0;
    double fpsWindowStart_ = 0;
    uint32_t framesInWindow_ = 0;
    float instantFps_ = 0;
    float averageFps_ = 0;

    // Render mode: the flags and preset last applied (meaningless until modeCached_).
    uint32_t cachedFlags_ = 0;
    int cachedPreset_ = 0;
    bool modeCached_ = false;
    bool lightingAllowed_ = true;
    bool fogAllowed_ = true;
    uint32_t fogColor_ = 0;
    float fogStart_ = 0;
    float fogEnd_ = 0;
    float farFadeStart_ = 0;
    float farFadeEnd_ = 0;
    bool alphaTest_ = false;
    uint32_t alphaRef_ = 0;
    uint32_t ambient_ = 0;
    platform::gfx::FillMode fillMode_ = platform::gfx::FillMode::Solid;
    platform::gfx::TextureFilter textureFilter_ = platform::gfx::TextureFilter::Linear;
    int cubeEnvMap_ = 0;
    bool keepStage0TexGen_ = false;
    bool keepStage1TexGen_ = false;
    bool texGenSuppressed_ = false;
    uint32_t shadowColor_ = 0xFFA0A0A0u;
    math::Mat4 billboard_;

    math::Mat4 world_, view_, projection_;
    math::Mat4 worldView_, worldViewProj_;
    bool matricesDirty_ = true;
    std::vector<platform::gfx::Light> lights_;
    std::vector<int> selectedLights_;
    uint32_t currentVertexShader_ = 0;

    platform::gfx::Viewport viewport_;
    platform::gfx::PrimitiveType primitiveType_ = platform::gfx::PrimitiveType::TriangleList;
    uint32_t drawCalls_ = 0;
    uint32_t indexedDrawCalls_ = 0;
    uint32_t triangles_ = 0;
    uint32_t quads_ = 0;
    uint32_t clearColor_ = 0;
    float clearDepth_ = 1.0f;
    uint32_t clearStencil_ = 0;

    // Textures: the slot a new texture goes to (the first free one from 1, else one past the end), registration
    // there, and the file search of LoadTexture (false with the message when no file opens or it is refused).
    size_t FreeTextureSlot() const;
    int RegisterTexture(size_t slot, std::unique_ptr<platform::gfx::Texture> texture, const std::string& name,
                        int path);
    bool LoadTextureFile(const std::string& lowerName, int path, std::unique_ptr<platform::gfx::Texture>& out);
    // Unbinds the texture from every stage that holds it, before it is released.
    void UnbindTexture(const platform::gfx::Texture* texture);

    struct TextureEntry {
        std::unique_ptr<platform::gfx::Texture> texture;
        std::string name;
        int path = 0; // search path it was loaded through, -1 for a texture made in memory
    };
    std::vector<TextureEntry> textures_;
    std::vector<std::string> searchPaths_{std::string()};
    int currentPath_ = 0;
    int textureResolution_ = 2;
    std::vector<std::string> noShrinkNames_;
    std::vector<std::unique_ptr<TextureAnimSlot>> animSlots_;

    // Registered in order of their first Create; the objects unregister themselves.
    std::vector<CDynamicVB*> dynamicVBs_;
    std::vector<CRenderTarget*> renderTargets_; // the records stay put while the list grows
    std::unique_ptr<CShadowBuffer> shadowBuffer_;
};

} // namespace render
