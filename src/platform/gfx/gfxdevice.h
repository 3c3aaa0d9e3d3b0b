#pragma once
// GfxDevice: the graphics device the engine's rendering code draws through.
//
// It offers what the render device, the meshes, the terrain, the water and the overlays need, in the engine's own
// conventions (gfxtypes.h): fixed-function transforms, lights, material, fog, alpha test, blending and up to four
// texture stages; vertex and pixel programs written in GLSL against a small set of conventions (below); vertex and
// index buffers, textures, cube maps, render targets and depth surfaces; clears, viewports, the four draw calls,
// presentation, back-buffer readback, and the lost-device cycle.
//
// Back ends: "gl" (OpenGL 3.3 core through SDL; the fixed-function pipeline is emulated by generated GLSL programs)
// and "null" (draws nothing; records every call when a test asks; nulldevice.h). CreateGfxDevice picks one by the environment variable VARNO_GFX
// ("gl", the default, or "null"), read once per process.
//
// Threads. The engine has a window thread (which owns SDL and the window) and a drawing thread.
//   - Adapter queries (GetCaps, GetDesktopMode, GetDisplayModes, the Check* functions) may be called from either
//     thread, before or after CreateDevice. Before CreateDevice the GL back end answers with what OpenGL 3.3
//     guarantees; afterwards with what the context reports.
//   - CreateDevice, ResetDevice, TestCooperativeLevel and ReleaseDevice belong to the window thread. The GL back end
//     creates its context in CreateDevice and leaves it current on no thread (SDL_GL_MakeCurrent(window, NULL));
//     ResetDevice only records the new presentation parameters (and switches the window to or from desktop full
//     screen): the back buffer is remade on the drawing thread by its next BeginScene, Clear, SetRenderTarget,
//     Present or readback. ReleaseDevice frees the context; the drawing thread must have called DoneCurrent.
//   - The drawing thread calls MakeCurrent once before its first drawing call and everything else after it. Every
//     drawing call, every resource operation and every resource destructor runs on that thread.
//   - The SDL window handed to CreateDevice (an SDL_Window*, passed as void* so that engine code never sees SDL) must
//     have been created with SDL_WINDOW_OPENGL; with SDL_VIDEODRIVER=offscreen that gives a headless EGL context.
//     PrepareGlWindow, called on the window thread before the window is made, asks for the plain window surface the
//     device needs (it draws into its own back buffer, so the window needs no depth buffer or multisampling).
//
// Lost device and reset. Present returns false when the device is lost (the null back end can be switched lost).
// While lost, TestCooperativeLevel reports DeviceState::Lost; once it reports NotReset the owner releases every
// resource of Pool::Default (render targets, dynamic buffers, depth surfaces) and calls ResetDevice, which refuses
// while any of them is still alive. Managed resources survive a reset. The GL device is never lost, but ResetDevice
// (new size, format, multisampling) follows the same rule.
//
// Screen conventions. The back buffer is addressed as on the engine's original platform: pixel (0, 0) is the
// top-left one and pixel centres lie on integer coordinates. Pre-transformed vertices (fvf::XyzRhw) are in pixels
// of the current render target; the GL back end adds the half-pixel difference itself, so a quad whose corners
// are at -0.5 and width - 0.5 covers whole pixels exactly. Render-target textures are sampled the same way round as
// loaded textures (v = 0 is the top row that was rendered).
//
// Vertex programs (CreateVertexShader with GLSL source). The source is GLSL 3.30 without a #version line; the layer
// puts this in front of it:
//     uniform vec4 c[96];                       // constant registers, SetVertexShaderConstant
//     layout(location = N) in vec4 vN;          // one per register the declaration feeds, N in 0..15
//     vec4 oPos;                                // clip position: row-vector conventions, z/w in 0..1
//     vec4 oD0 = vec4(1.0);                     // diffuse colour output
//     vec4 oD1 = vec4(0.0);                     // specular colour output
//     vec4 oT0 .. oT3 = vec4(0.0, 0.0, 0.0, 1.0); // texture coordinates of stages 0..3
//     float oFog = 1.0;                         // vertex fog factor: 1 no fog, 0 fog colour only
//     float oPts;                               // point size in pixels (starts as RenderState::PointSize)
// and expects the source to define `void VertexMain()` that writes them. Matrices in constants are written
// transposed (one matrix column per register), so `oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]),
// dot(v0, c[3]))` is the usual first line. A D3DCOLOR input (DeclType::Color) arrives as (red, green, blue, alpha).
// Missing input components read as (0, 0, 0, 1). When user clip planes are enabled, the planes are in the clip space
// of oPos.
//
// Pixel programs (CreatePixelShader). GLSL 3.30 source defining `vec4 PixelMain()`, with this in front of it:
//     c[8]                                      // SetPixelShaderConstant (a macro: name no variable c)
//     uniform sampler2D s0, s1, s2, s3;         // the 2D textures of stages 0..3, with the stages' sampler states
//     in vec4 v0;                               // interpolated diffuse colour
//     in vec4 v1;                               // interpolated specular colour
//     in vec4 t0, t1, t2, t3;                   // texture coordinates of stages 0..3
//     vec4 tex0() .. tex3();                    // texture(sN, tN.xy)
// The returned colour then goes through fog and the alpha test, as the fixed-function stages' result does; the
// specular colour is not added. `discard` drops the pixel.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gfx/gfxresources.h"
#include "platform/gfx/gfxtypes.h"
#include "platform/gfx/vertexformat.h"

namespace platform::gfx {

enum class Backend { GL, Null };

class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    virtual gfx::Backend Backend() const = 0;
    // The message of the last failed operation; names the operation and what failed.
    virtual const std::string& LastError() const = 0;

    // ---- adapter ----
    virtual const Caps& GetCaps() const = 0;
    virtual DisplayMode GetDesktopMode() const = 0;
    virtual std::vector<DisplayMode> GetDisplayModes() const = 0;
    virtual bool CheckDepthStencilMatch(Format adapterFormat, Format backBufferFormat, Format depthFormat) const = 0;
    virtual bool CheckMultiSample(Format format, bool windowed, uint32_t samples) const = 0;
    virtual bool CheckRenderTargetFormat(Format format) const = 0;

    // ---- device life (window thread) ----
    virtual bool CreateDevice(void* sdlWindow, const PresentParams& params) = 0;
    virtual bool ResetDevice(const PresentParams& params) = 0;
    virtual DeviceState TestCooperativeLevel() = 0;
    // Frees the device. Resources still alive become inert; shader handles stay valid for a later CreateDevice.
    virtual void ReleaseDevice() = 0;
    virtual bool IsCreated() const = 0;
    virtual const PresentParams& GetPresentParams() const = 0;

    // ---- drawing thread ----
    virtual bool MakeCurrent() = 0;
    virtual void DoneCurrent() = 0;

    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    // Shows the back buffer; false when the device is lost (nothing was shown).
    virtual bool Present() = 0;
    // Where Present shows the back buffer: on a window of another shape the picture keeps its own, between bars
    // (Letterbox). Without a window (the null back end) it fills a screen of its own size.
    virtual PicturePlace PictureOnScreen() const = 0;
    // Clears the viewport rectangle of the current render target (colour, depth and stencil by clear::* flags).
    virtual bool Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;

    virtual bool SetViewport(const Viewport& viewport) = 0;
    virtual Viewport GetViewport() const = 0;

    virtual bool SetTransform(TransformType type, const Matrix& matrix) = 0;
    virtual Matrix GetTransform(TransformType type) const = 0;
    // The transform becomes matrix * current (the new matrix applied first, as for a row vector).
    virtual bool MultiplyTransform(TransformType type, const Matrix& matrix) = 0;

    virtual bool SetMaterial(const Material& material) = 0;
    virtual Material GetMaterial() const = 0;
    // Light records are kept for the indices below MaxLightSlots; at most MaxLights may be enabled at once.
    virtual bool SetLight(uint32_t index, const Light& light) = 0;
    virtual bool GetLight(uint32_t index, Light& out) const = 0;
    virtual bool LightEnable(uint32_t index, bool enable) = 0;
    virtual bool GetLightEnable(uint32_t index) const = 0;

    virtual bool SetRenderState(RenderState state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(RenderState state) const = 0;
    virtual bool SetStageState(uint32_t stage, StageState state, uint32_t value) = 0;
    virtual uint32_t GetStageState(uint32_t stage, StageState state) const = 0;
    // Enum-typed and float-typed conveniences.
    template <class E>
    requires std::is_enum_v<E>
    bool SetRenderState(RenderState state, E value) { return SetRenderState(state, static_cast<uint32_t>(value)); }
    bool SetRenderState(RenderState state, bool value) { return SetRenderState(state, value ? 1u : 0u); }
    bool SetRenderStateF(RenderState state, float value) { return SetRenderState(state, FloatBits(value)); }
    template <class E>
    requires std::is_enum_v<E>
    bool SetStageState(uint32_t stage, StageState state, E value) {
        return SetStageState(stage, state, static_cast<uint32_t>(value));
    }

    // Plane (a, b, c, d): points with a*x + b*y + c*z + d < 0 are clipped away. World space for fixed-function
    // drawing, clip space for vertex programs.
    virtual bool SetClipPlane(uint32_t index, const float plane[4]) = 0;
    virtual bool GetClipPlane(uint32_t index, float plane[4]) const = 0;

    virtual bool SetTexture(uint32_t stage, Texture* texture) = 0;
    virtual Texture* GetTexture(uint32_t stage) const = 0;

    // ---- vertex processing ----
    // Makes an FVF code (bit 0 clear) or a vertex-shader handle (bit 0 set) current.
    virtual bool SetVertexShader(uint32_t fvfOrHandle) = 0;
    virtual uint32_t GetVertexShader() const = 0;
    // Creates a vertex shader from a declaration and GLSL source (conventions above), or from a declaration alone
    // (glsl null): then the fixed-function pipeline draws with that layout, the registers saying what each element
    // is (reg::*), and a four-float position is a pre-transformed screen position. Handles have bit 0 set.
    virtual bool CreateVertexShader(const VertexDeclaration& declaration, const char* glsl, uint32_t& handle) = 0;
    virtual bool DeleteVertexShader(uint32_t handle) = 0;
    virtual bool SetVertexShaderConstant(uint32_t firstRegister, const float* data, uint32_t count) = 0;
    virtual bool GetVertexShaderConstant(uint32_t firstRegister, float* data, uint32_t count) const = 0;

    virtual bool CreatePixelShader(const char* glsl, uint32_t& handle) = 0;
    virtual bool SetPixelShader(uint32_t handle) = 0; // 0: the fixed-function texture stages
    virtual uint32_t GetPixelShader() const = 0;
    virtual bool DeletePixelShader(uint32_t handle) = 0;
    virtual bool SetPixelShaderConstant(uint32_t firstRegister, const float* data, uint32_t count) = 0;

    // ---- buffers and draws ----
    virtual bool CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool,
                                    std::unique_ptr<VertexBuffer>& out) = 0;
    virtual bool CreateIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool,
                                   std::unique_ptr<IndexBuffer>& out) = 0;
    virtual bool SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) = 0;
    // Index values of DrawIndexedPrimitive are relative to baseVertexIndex.
    virtual bool SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) = 0;

    virtual bool DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual bool DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                                      uint32_t primitiveCount) = 0;
    // Draws from memory through stream 0; afterwards stream 0 (and, for the indexed form, the index buffer) is
    // unbound, as the engine's original platform did.
    virtual bool DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) = 0;
    virtual bool DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t primitiveCount, const void* indices, Format indexFormat,
                                        const void* vertices, uint32_t stride) = 0;

    // ---- textures and surfaces ----
    // levels 0 makes the full chain down to 1x1.
    virtual bool CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                               Pool pool, std::unique_ptr<Texture>& out) = 0;
    virtual bool CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                   std::unique_ptr<Texture>& out) = 0;
    virtual bool CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                           std::unique_ptr<Surface>& out) = 0;

    // The render target is a level surface of a render-target texture or the back buffer; depth may be null (no
    // depth buffer). Sets the viewport to the whole target.
    virtual bool SetRenderTarget(Surface* color, Surface* depth) = 0;
    virtual Surface* GetRenderTarget() const = 0;
    virtual Surface* GetDepthStencilSurface() const = 0;
    virtual Surface* GetBackBuffer() = 0;
    // Copies a colour surface (the back buffer, or a render-target level) into `pixels`: top row first, each pixel
    // 4 bytes blue, green, red, alpha (the ARGB word in little-endian order).
    virtual bool ReadSurface(Surface* surface, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height) = 0;
};

// Sets SDL's OpenGL attributes for the window the GL device will draw into (window thread, before the window).
void PrepareGlWindow();

// The backend selected by VARNO_GFX (read on the first call, then fixed for the process).
Backend SelectedBackend();
// A new device of the selected back end, not yet created (CreateDevice makes it usable).
std::unique_ptr<GfxDevice> CreateGfxDevice();
std::unique_ptr<GfxDevice> CreateGfxDevice(Backend backend);

} // namespace platform::gfx
