#pragma once
// DeviceCore: the GfxDevice behaviour both back ends share. It keeps every state the engine sets (render and stage
// states, transforms, material, lights, clip planes, constants, bindings, viewport), checks every argument (a bad
// call fails with a message, it never reaches the GPU), knows the live resources, and calls the back end through
// the Backend* hooks for the work that touches a GPU. Each setter marks a dirty bit that a back end may read to
// update only what changed before a draw.
//
// When recording is on (the null back end, when a test asks), every public call is also appended to a call log.
#include <array>
#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/gfx/gfxdevice.h"
#include "platform/gfx/resourcecore.h"

namespace platform::gfx {

struct CallRecord {
    std::string name;
    std::string args;
};

struct VertexShaderInfo {
    VertexDeclaration declaration;
    VertexLayout layout;
    std::string glsl; // empty for a declaration-only shader
    bool programmable = false;
};

struct PixelShaderInfo {
    std::string glsl;
};

// One draw as the back end receives it, after the checks.
struct DrawCall {
    PrimitiveType type = PrimitiveType::TriangleList;
    uint32_t primitiveCount = 0;
    uint32_t elementCount = 0; // vertices (non-indexed) or indices (indexed) to draw
    bool indexed = false;
    bool fromMemory = false;
    uint32_t startVertex = 0;                // non-indexed
    uint32_t minIndex = 0, numVertices = 0;  // indexed
    uint32_t startIndex = 0, baseVertex = 0; // indexed, from buffers
    const void* vertices = nullptr;          // from memory
    uint32_t stride = 0;                     // from memory
    const void* indices = nullptr;           // from memory
    Format indexFormat = Format::Index16;
};

namespace dirty {
enum : uint32_t {
    RenderStates = 1u << 0,
    StageStates = 1u << 1,
    Transforms = 1u << 2,
    Lights = 1u << 3,
    Material = 1u << 4,
    Textures = 1u << 5,
    VertexConstants = 1u << 6,
    PixelConstants = 1u << 7,
    Viewport = 1u << 8,
    ClipPlanes = 1u << 9,
    Streams = 1u << 10,
    Shaders = 1u << 11,
    RenderTarget = 1u << 12,
    All = 0xFFFFFFFFu,
};
}

class DeviceCore : public GfxDevice {
public:
    DeviceCore();
    ~DeviceCore() override;

    const std::string& LastError() const override { return lastError_; }
    bool Fail(const std::string& message) const;

    const Caps& GetCaps() const override { return caps_; }
    bool CheckDepthStencilMatch(Format adapterFormat, Format backBufferFormat, Format depthFormat) const override;
    bool CheckMultiSample(Format format, bool windowed, uint32_t samples) const override;
    bool CheckRenderTargetFormat(Format format) const override;

    bool CreateDevice(void* sdlWindow, const PresentParams& params) override;
    bool ResetDevice(const PresentParams& params) override;
    DeviceState TestCooperativeLevel() override;
    void ReleaseDevice() override;
    bool IsCreated() const override { return created_; }
    const PresentParams& GetPresentParams() const override { return params_; }
    bool MakeCurrent() override;
    void DoneCurrent() override;

    bool BeginScene() override;
    bool EndScene() override;
    bool Present() override;
    // The back buffer on a screen of its own size.
    PicturePlace PictureOnScreen() const override;
    bool Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    bool SetViewport(const Viewport& viewport) override;
    Viewport GetViewport() const override { return viewport_; }

    bool SetTransform(TransformType type, const Matrix& matrix) override;
    Matrix GetTransform(TransformType type) const override;
    bool MultiplyTransform(TransformType type, const Matrix& matrix) override;
    bool SetMaterial(const Material& material) override;
    Material GetMaterial() const override { return material_; }
    bool SetLight(uint32_t index, const Light& light) override;
    bool GetLight(uint32_t index, Light& out) const override;
    bool LightEnable(uint32_t index, bool enable) override;
    bool GetLightEnable(uint32_t index) const override;

    using GfxDevice::SetRenderState;
    using GfxDevice::SetStageState;
    bool SetRenderState(RenderState state, uint32_t value) override;
    uint32_t GetRenderState(RenderState state) const override;
    bool SetStageState(uint32_t stage, StageState state, uint32_t value) override;
    uint32_t GetStageState(uint32_t stage, StageState state) const override;
    bool SetClipPlane(uint32_t index, const float plane[4]) override;
    bool GetClipPlane(uint32_t index, float plane[4]) const override;
    bool SetTexture(uint32_t stage, Texture* texture) override;
    Texture* GetTexture(uint32_t stage) const override;

    bool SetVertexShader(uint32_t fvfOrHandle) override;
    uint32_t GetVertexShader() const override { return vertexShader_; }
    bool CreateVertexShader(const VertexDeclaration& declaration, const char* glsl, uint32_t& handle) override;
    bool DeleteVertexShader(uint32_t handle) override;
    bool SetVertexShaderConstant(uint32_t firstRegister, const float* data, uint32_t count) override;
    bool GetVertexShaderConstant(uint32_t firstRegister, float* data, uint32_t count) const override;
    bool CreatePixelShader(const char* glsl, uint32_t& handle) override;
    bool SetPixelShader(uint32_t handle) override;
    uint32_t GetPixelShader() const override { return pixelShader_; }
    bool DeletePixelShader(uint32_t handle) override;
    bool SetPixelShaderConstant(uint32_t firstRegister, const float* data, uint32_t count) override;

    bool CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool,
                            std::unique_ptr<VertexBuffer>& out) override;
    bool CreateIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool,
                           std::unique_ptr<IndexBuffer>& out) override;
    bool SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) override;
    bool SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) override;
    bool DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    bool DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                              uint32_t primitiveCount) override;
    bool DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
    bool DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                const void* indices, Format indexFormat, const void* vertices,
                                uint32_t stride) override;

    bool CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                       std::unique_ptr<Texture>& out) override;
    bool CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                           std::unique_ptr<Texture>& out) override;
    bool CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                   std::unique_ptr<Surface>& out) override;
    bool SetRenderTarget(Surface* color, Surface* depth) override;
    Surface* GetRenderTarget() const override { return renderTarget_; }
    Surface* GetDepthStencilSurface() const override { return depthSurface_; }
    Surface* GetBackBuffer() override { return backBuffer_.get(); }
    bool ReadSurface(Surface* surface, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height) override;

    // ---- for resources and back ends ----
    void Register(ResourceBase* resource);
    void Unregister(ResourceBase* resource);
    size_t LiveResourceCount(Pool pool) const;
    const VertexShaderInfo* FindVertexShader(uint32_t handle) const;
    const PixelShaderInfo* FindPixelShader(uint32_t handle) const;
    // The layout of the current FVF or vertex shader; null when none is current.
    const VertexLayout* CurrentLayout() const { return currentLayout_; }
    const VertexShaderInfo* CurrentVertexShaderInfo() const;

    struct Stream {
        VertexBufferCore* buffer = nullptr;
        uint32_t stride = 0;
    };
    const Stream& GetStream(uint32_t i) const { return streams_[i]; }
    IndexBufferCore* GetIndexBuffer() const { return indices_; }
    uint32_t GetBaseVertexIndex() const { return baseVertex_; }
    const float* VertexConstants() const { return &vsConst_[0][0]; }
    const float* PixelConstants() const { return &psConst_[0][0]; }
    // Indices of enabled lights, in enabling order.
    const std::vector<uint32_t>& EnabledLights() const { return enabledLights_; }
    const std::vector<Light>& Lights() const { return lights_; }
    bool InScene() const { return inScene_; }

protected:
    // Back-end hooks. Errors are reported through Fail.
    virtual bool BackendCreateDevice(void* sdlWindow, const PresentParams& params) = 0;
    virtual bool BackendResetDevice(const PresentParams& params) = 0;
    virtual DeviceState BackendTestCooperativeLevel() { return DeviceState::Ok; }
    virtual void BackendReleaseDevice() = 0;
    virtual bool BackendMakeCurrent() { return true; }
    virtual void BackendDoneCurrent() {}
    virtual bool BackendPresent() = 0;
    virtual bool BackendClear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual bool BackendDraw(const DrawCall& call) = 0;
    virtual bool BackendCreateVertexShader(uint32_t handle, const VertexShaderInfo& info) = 0;
    virtual void BackendDeleteVertexShader(uint32_t handle) = 0;
    virtual bool BackendCreatePixelShader(uint32_t handle, const PixelShaderInfo& info) = 0;
    virtual void BackendDeletePixelShader(uint32_t handle) = 0;
    virtual bool BackendSetRenderTarget(SurfaceCore* color, SurfaceCore* depth) = 0;
    virtual bool BackendReadSurface(SurfaceCore* surface, std::vector<uint8_t>& pixels) = 0;
    virtual std::unique_ptr<TextureCore> NewTexture(const TextureDesc& desc) = 0;
    virtual std::unique_ptr<VertexBufferCore> NewVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf,
                                                              Pool pool) = 0;
    virtual std::unique_ptr<IndexBufferCore> NewIndexBuffer(uint32_t size, uint32_t usage, Format format,
                                                            Pool pool) = 0;
    virtual std::unique_ptr<DepthSurfaceCore> NewDepthSurface(uint32_t width, uint32_t height, Format format) = 0;
    // A resource is going away: the back end forgets anything it keeps about it.
    virtual void BackendResourceGone(ResourceBase* resource) { (void)resource; }

    // Orphans all resources and frees shaders; back ends call it from their destructor while their GPU objects can
    // still be freed.
    void ShutdownCore();
    // Makes every live resource inert (their GPU objects are freed by the back end's Orphan).
    void OrphanResources();
    void SetRecording(bool on) { recording_ = on; }
    bool IsRecording() const { return recording_; }
    void Record(const char* name, const char* format = nullptr, ...) const __attribute__((format(printf, 3, 4)));
    std::vector<CallRecord>& CallLog() const { return calls_; }
    bool ValidatePresentParams(const PresentParams& params) const;
    void ResetStates();

    Caps caps_;
    uint32_t dirty_ = dirty::All;
    SurfaceCore* renderTarget_ = nullptr;
    SurfaceCore* depthSurface_ = nullptr;
    std::unique_ptr<SurfaceCore> backBuffer_;
    std::unique_ptr<SurfaceCore> autoDepth_;
    PresentParams params_;

    std::array<uint32_t, static_cast<size_t>(RenderState::Count)> renderStates_{};
    std::array<std::array<uint32_t, static_cast<size_t>(StageState::Count)>, MaxStages> stageStates_{};
    std::array<Matrix, static_cast<size_t>(TransformType::Count)> transforms_{};
    std::array<TextureCore*, MaxStages> textures_{};
    float clipPlanes_[MaxClipPlanes][4] = {};

private:
    bool CheckDraw(const char* op, PrimitiveType type, uint32_t primitiveCount, uint32_t& elements);
    bool CheckStreams(const char* op, uint32_t firstVertex, uint32_t vertexCount);
    void MakeSurfaces();
    void BindDefaultTargets();

    bool created_ = false;
    bool inScene_ = false;
    bool recording_ = false;
    mutable std::string lastError_;
    mutable std::vector<CallRecord> calls_;
    std::unordered_set<ResourceBase*> resources_;

    Viewport viewport_;
    Material material_;
    std::vector<Light> lights_;
    std::vector<uint8_t> lightEnabled_;
    std::vector<uint32_t> enabledLights_;
    float vsConst_[VertexConstantCount][4] = {};
    float psConst_[PixelConstantCount][4] = {};

    uint32_t vertexShader_ = 0;
    uint32_t pixelShader_ = 0;
    VertexLayout fvfLayout_;
    const VertexLayout* currentLayout_ = nullptr;
    uint32_t nextVertexShader_ = 1;
    uint32_t nextPixelShader_ = 1;
    std::map<uint32_t, std::unique_ptr<VertexShaderInfo>> vertexShaders_;
    std::map<uint32_t, std::unique_ptr<PixelShaderInfo>> pixelShaders_;

    std::array<Stream, MaxStreams> streams_{};
    IndexBufferCore* indices_ = nullptr;
    uint32_t baseVertex_ = 0;
};

// Vertices a draw of `count` primitives of `type` reads.
uint32_t PrimitiveElementCount(PrimitiveType type, uint32_t count);

} // namespace platform::gfx
