#pragma once
// The OpenGL 3.3 core back end of GfxDevice.
//
// How the engine's conventions are kept:
//   - The back buffer is a framebuffer object of its own (colour and depth renderbuffers, multisampled when asked);
//     Present copies it to the window, scaled to the window's size and turned the right way up. Every render
//     target, the back buffer included, is stored with the top row of the picture first, so textures that were
//     rendered and textures that were loaded are sampled alike and readback needs no flip.
//   - Vertex sides negate clip y (top row first), add the half-pixel offset so that pixel centres sit on integer
//     coordinates, and keep clip z in 0..1 (glClipControl when the context has it, a z fix-up otherwise).
//     Triangle winding is judged as on the screen, y downwards.
//   - The fixed-function pipeline, texture stages, fog and alpha test are GLSL programs (glshaders.h), cached by
//     what changes their code; everything else reaches them as uniforms.
//   - Texture wrapping (Wrap0..3) inserts a geometry stage for triangles that moves wrapped coordinates by whole
//     units, so each triangle interpolates the shorter way round.
// Not reproduced, on purpose: dithering; switching clipping off (GL always clips to the view volume); software
// vertex processing (recorded only); full-screen display-mode changes (full screen is the desktop's mode, the back
// buffer is scaled into it). Approximated: ZBias is a polygon offset of that many depth units. Texture transforms
// are not applied to pre-transformed vertices; point sprites give their 0..1 coordinates to every stage; the
// texture argument Temp reads zero.
// Threads: see gfxdevice.h. Resources and draws need the context current on the calling thread (MakeCurrent).
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/devicecore.h"
#include "platform/gfx/glfuncs.h"
#include "platform/gfx/glshaders.h"

namespace platform::gfx {

class GlDevice final : public DeviceCore {
public:
    GlDevice();
    ~GlDevice() override;

    gfx::Backend Backend() const override { return gfx::Backend::GL; }
    DisplayMode GetDesktopMode() const override;
    std::vector<DisplayMode> GetDisplayModes() const override;

    const gl::Functions& Gl() const { return gl_; }
    bool ContextAlive() const { return context_ != nullptr; }
    // Binds a texture on the unit kept for uploads, away from the four stage units.
    void BindForUpload(unsigned target, unsigned name);
    // Binds a buffer to the array binding (uploads go through it), unless it is bound already.
    void BindArrayBuffer(unsigned name);
    // A buffer's GL object is being deleted: nothing may still count it as bound.
    void BufferDeleted(unsigned name);
    // The device sets in the context only what differs from what it last set there. Whoever changes the context
    // behind its back (a benchmark's own drawing) calls this: everything is set again before the next draw.
    void ForgetContextState();
    bool S3tc() const { return caps_.s3tc; }
    // The back buffer on the window's drawable, as Present scales it there.
    PicturePlace PictureOnScreen() const override;

protected:
    bool BackendCreateDevice(void* sdlWindow, const PresentParams& params) override;
    bool BackendResetDevice(const PresentParams& params) override;
    void BackendReleaseDevice() override;
    bool BackendMakeCurrent() override;
    void BackendDoneCurrent() override;
    bool BackendPresent() override;
    bool BackendClear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    bool BackendDraw(const DrawCall& call) override;
    bool BackendCreateVertexShader(uint32_t handle, const VertexShaderInfo& info) override;
    void BackendDeleteVertexShader(uint32_t handle) override;
    bool BackendCreatePixelShader(uint32_t handle, const PixelShaderInfo& info) override;
    void BackendDeletePixelShader(uint32_t handle) override;
    bool BackendSetRenderTarget(SurfaceCore* color, SurfaceCore* depth) override;
    bool BackendReadSurface(SurfaceCore* surface, std::vector<uint8_t>& pixels) override;
    std::unique_ptr<TextureCore> NewTexture(const TextureDesc& desc) override;
    std::unique_ptr<VertexBufferCore> NewVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool) override;
    std::unique_ptr<IndexBufferCore> NewIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool) override;
    std::unique_ptr<DepthSurfaceCore> NewDepthSurface(uint32_t width, uint32_t height, Format format) override;
    void BackendResourceGone(ResourceBase* resource) override;

private:
    struct Uniforms;
    struct UniformWriter;
    struct Program {
        unsigned name = 0;
        int loc[64] = {};
        uint64_t serial = 0;
        // What the program holds, so that only what changed is uploaded; empty before the first upload.
        std::shared_ptr<Uniforms> sent;
        std::vector<float> vsSent, psSent;
        // Elements of the constant arrays the program uses (the compiler drops those past the last one read).
        int vsConstCount = 0, psConstCount = 0;
    };
    struct ContextCache;
    struct Fbo {
        unsigned name = 0;
        bool usesBackBuffer = false;
        const ResourceBase* colorOwner = nullptr;
        const ResourceBase* depthOwner = nullptr;
    };

    bool EnsureBackBuffer();
    void DestroyBackBuffer();
    void DeleteGlObjects();
    unsigned FramebufferFor(SurfaceCore* color, SurfaceCore* depth);
    bool BindTarget();
    unsigned ResolvedBackBuffer();
    // A picture of the size on the window's drawable, where Present shows it; none while the drawable has no pixels.
    std::optional<PicturePlace> PictureOnDrawable(int pictureWidth, int pictureHeight) const;
    void ApplyStates();
    void ApplyDepthStates(bool hasDepth);
    void ApplyBlendStates();
    void ApplyCullMode();
    void ApplyDepthBias();
    void ApplyStencilStates(bool hasDepth);
    void ApplyColorWriteMask();
    void ApplySamplers();
    void ApplyTextures();
    // The uniforms from the device's states, in steps; a step that reads what an earlier one computed says which.
    void ComputeUniforms();
    void ComputeViewportUniforms(Uniforms& u) const;
    void ComputeClipPlaneUniforms(Uniforms& u) const;
    void ComputeTransformUniforms(Uniforms& u) const;
    void ComputeLightUniforms(Uniforms& u) const;
    void ComputeMaterialUniforms(Uniforms& u, const VertexLayout* layout) const;
    void ComputeTextureCoordUniforms(Uniforms& u, const VertexLayout* layout) const;
    void ComputeWrapUniforms(Uniforms& u) const;
    void ComputePointUniforms(Uniforms& u) const;
    void ComputeFogUniforms(Uniforms& u) const;
    void ComputeFragmentUniforms(Uniforms& u) const;
    float RenderStateFloat(RenderState state) const { return BitsFloat(GetRenderState(state)); }
    void UploadUniforms(Program& program);
    // The registers of a constant array that differ from what the program holds (`sent`), in one upload.
    void UploadConstants(int location, int used, int declared, const float* values, std::vector<float>& sent);
    Program* CurrentProgram(bool wrap);
    void UpdateFragmentKey();
    unsigned CurrentFragmentShader();
    unsigned WrapGeometryShader();
    bool LinkShaders(Program& program, unsigned vs, unsigned gs, unsigned fs);
    void FindUniformLocations(Program& program);
    void AssignSamplerUnits(unsigned program);
    unsigned CompileShader(unsigned type, const std::string& source, std::string& log);
    unsigned FixedVertexShader(uint32_t key);
    unsigned ProgramVertexShader(uint32_t handle);
    unsigned FixedFragmentShader(const FixedFragmentKey& key, const FragmentVariant& variant);
    unsigned ProgramFragmentShader(uint32_t handle, const FragmentVariant& variant);
    void SetupAttributes(const VertexLayout& layout, const DrawCall& call);
    // Switches a capability and sets states, each only where the context holds another value.
    void SetCapability(int cap, bool on);
    void UseProgramCached(unsigned name);
    void ActiveUnit(unsigned unit);
    void BindElementBuffer(unsigned name);
    void SetViewportCached(const Viewport& v);
    void DropProgramsUsing(unsigned shader);

    void* window_ = nullptr;
    void* context_ = nullptr;
    gl::Functions gl_;
    bool clipControl_ = false;
    bool anisotropy_ = false;
    // Set by the window thread's CreateDevice and ResetDevice, served by the drawing thread.
    std::atomic<bool> backBufferDirty_{true};
    std::atomic<bool> swapIntervalDirty_{true};
    unsigned vao_ = 0;
    unsigned streamVbo_ = 0;
    unsigned streamIbo_ = 0;
    unsigned samplers_[MaxStages] = {};
    unsigned bbColor_ = 0, bbDepth_ = 0, bbFbo_ = 0;
    unsigned resolveColor_ = 0, resolveFbo_ = 0;
    uint32_t bbSamples_ = 0;
    uint32_t bbWidth_ = 0, bbHeight_ = 0;
    std::map<std::pair<SurfaceCore*, SurfaceCore*>, Fbo> fbos_;
    unsigned boundFbo_ = 0;

    std::map<uint32_t, unsigned> fixedVs_;
    std::map<uint32_t, unsigned> programVs_;
    std::map<std::string, unsigned> fixedFs_;
    std::map<std::pair<uint32_t, uint32_t>, unsigned> programFs_; // handle, variant key
    std::map<std::array<unsigned, 3>, Program> programs_; // vertex, geometry (0: none), fragment
    Program* currentProgram_ = nullptr;
    unsigned currentVs_ = 0, currentGs_ = 0, currentFs_ = 0;
    unsigned wrapGs_ = 0;
    FixedFragmentKey fragmentKey_;
    bool fragmentKeyDirty_ = true;

    std::unique_ptr<Uniforms> uniforms_;
    std::unique_ptr<ContextCache> cache_;
    uint64_t serial_ = 1;
    bool pointSprite_ = false;
    // The layout of the last draw, and whether it drew from memory: a draw with the same layout and streams leaves
    // the vertex attributes as they are.
    const VertexLayout* lastLayout_ = nullptr;
    bool lastDrawFromMemory_ = true;
    unsigned boundTextures_[MaxStages][2] = {};
};

} // namespace platform::gfx
