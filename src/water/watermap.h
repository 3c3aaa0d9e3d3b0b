#pragma once
// CWaterMap ("cwatermap"): the level's water. Its shape comes from a QWM file (qwmfile.h) as a grid of square
// patches (watergrid.h), flat but each at a height of its own; over it runs an animated wave field (wavefield.h)
// that moves the vertices, lightens the colours and gives other objects waves to ride. Its drawing, the wave textures
// and the reflection of the scene in it are in waterrenderer.h.
//
// At most one water exists at a time: its constructor attaches it to world::GetWaterSurface() (the heights the
// camera, physics, wave riding and the trails ask for) and to render::GetWaterReflection() (the level frame's
// reflection pass); its destructor detaches both. "CFG_GFX_WATERREFLECTIONS" is read once, by the constructor:
// its low six bits are the reflection mask.
//
// Every frame: the tick (Update) renders the wave textures and runs the fades, the patch height animations and
// the wave field; the visit makes the water the frame's water while it is shown; the level frame runs the
// reflection pass; the water pass draws it. The list of visible patches is built once per frame by whichever of
// the reflection and the draw comes first. Game thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/commandprototype.h"
#include "math/types.h"
#include "render/frameobject.h"
#include "render/services.h"
#include "water/watergrid.h"
#include "water/waterrenderer.h"
#include "water/wavefield.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace world {

class CViewer;

// Bits of the reflection mask: what the reflection pass draws.
namespace reflect {
inline constexpr uint8_t Meshes = 0x01;
inline constexpr uint8_t Glows = 0x02;
inline constexpr uint8_t Strips = 0x04;
inline constexpr uint8_t Particles = 0x08;
inline constexpr uint8_t Sky = 0x10;
inline constexpr uint8_t Map = 0x20;
inline constexpr uint8_t All = 0x3F;
} // namespace reflect

// A value that moves to its target over 0.7 s of frames.
struct WaterFade {
    float remaining = 0, current = 0, rate = 0, target = 0;

    void Start(float value);
    // Set at once: no fade runs.
    void Set(float value);
    void Step(float dt);
};

// The scroll and weight animation of one of the four layers of the wave source texture.
class WaterPatchAnim {
public:
    virtual ~WaterPatchAnim() = default;
    // Advances the shared animation clock by dt first, then the offsets and the weight.
    void Update(float& clock, float dt);

    float directionSpeed = 0, directionPhase = 0, baseSpeed = 0.2f, speedAmplitude = 0, speedFrequency = 0;
    float weightBase = 1.0f, weightAmplitude = 0, weightFrequency = 0;
    float u = 0, v = 0, weight = 0;
};

struct PatchHeightAnim {
    uint32_t cell = 0;
    float rate = 0; // height per second
    float target = 0;
    float remaining = 0; // seconds
};

class CWaterMap final : public CObj, public IWaterSurface, public render::IWaterReflection {
public:
    CWaterMap();
    ~CWaterMap() override;

    // The base visit, then, while the water is shown (the visible bit of its display flags), it becomes the
    // frame's water, which the water pass draws.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool Draw(render::FrameVisitContext& context) override;
    bool WantsUpdate() const override { return true; }
    // The tick: wave textures, then (dt > 0) the patch height animations and the fades, then the wave field
    // while the height scale is not 0.
    bool Update(float dt) override;

    // ---- IWaterSurface ---------------------------------------------------------------------------------------
    float GetHeightAt(float x, float z) const override { return grid_.GetHeightAt(x, z); }
    float GetSurfaceHeightAt(float x, float z) const override { return grid_.GetSurfaceHeightAt(x, z); }
    PatchGrid GetPatchGrid() const override {
        return grid_.Allocated() ? PatchGrid{WaterPatchSize, grid_.Width(), grid_.Depth()} : PatchGrid{};
    }
    bool GetPatchWater(uint32_t column, uint32_t row, float& height, const uint8_t*& presence) const override {
        if (!grid_.Allocated() || column >= grid_.Width() || row >= grid_.Depth())
            return false;
        const WaterPatch& patch = grid_.Patch(row * grid_.Width() + column);
        if (!patch.hasColours || patch.height == -1.0f)
            return false;
        height = patch.height;
        presence = patch.mask.data();
        return true;
    }
    float WaveHeight(const math::Vec3& point) const override;
    void AddWaveHeight(math::Vec3& point) const override;

    // ---- render::IWaterReflection ----------------------------------------------------------------------------
    void RenderReflection(render::FrameVisitContext& context) override;

    // "loadmap": reads the QWM file through the file manager and sets every patch it holds. False, with nothing
    // changed, when it cannot be read or is refused.
    bool LoadMap(const std::string& name);
    // Makes the grid (AllocGrid) when there is none, then stores the patch; a patch outside the grid changes
    // nothing. A patch with colours lowers the mirror plane to its height at once.
    bool SetPatch(uint32_t x, uint32_t z, float height, const uint32_t* colours);
    // Makes the grid once: the level map's tiles; 64 x 64 without a level map; with a level map whose map is not
    // loaded yet, 64 x 64 or the patches asked for (a water file's extent), whichever is larger. At most
    // MaxWaterPatchesPerSide a side.
    void AllocGrid(uint32_t neededWidth = 0, uint32_t neededDepth = 0);
    void SetRefHeight(float value) { refHeight_.Start(value); }
    void SetWaveHeightScale(float value) { heightScale_.Start(value); }
    void SetWaveColorScale(float value) { colourFactor_.Start(value); }
    // A non-zero wind draws a new wave field; the speed is kept, height scale and colour factor set at once.
    void SetWaveParams(float windX, float windZ, float speed, float heightScale, float colourFactor);
    // Moves the patch's height to the target over the time; false (nothing changes) outside the grid.
    bool SetPatchAnim(uint32_t x, uint32_t z, float height, float milliseconds);
    // The cells of this frame's visible patches, built once per frame.
    void BuildVisiblePatchList(const CViewer& camera);

    // ---- what scripts set ------------------------------------------------------------------------------------
    // "settex": false, keeping the texture, when it cannot be loaded.
    bool SetWaveTexture(const std::string& name);
    void SetBumpScale(float v) { bumpScale_ = v; }
    float BumpScale() const { return bumpScale_; }
    void SetTexScale(float v) { texScale_ = v; }
    float TexScale() const { return texScale_; }
    void SetFade(float v) { fade_ = v; }
    float Fade() const { return fade_; }
    void SetUsePixelProgram(bool on) { usePixelProgram_ = on; }
    bool SetAnimParams(uint32_t layer, const std::array<float, 8>& params);
    void SetRefAdapt(bool on) { adaptRefHeight_ = on; }
    // Bits 6 and 7 stay as they are.
    void SetReflectionMask(uint8_t bits) {
        reflectionMask_ = static_cast<uint8_t>((reflectionMask_ & 0xC0) | (bits & reflect::All));
    }

    const WaterGrid& Grid() const { return grid_; }
    const WaveSpectrum& Spectrum() const { return spectrum_; }
    const WaterFade& RefHeight() const { return refHeight_; }
    const WaterFade& HeightScale() const { return heightScale_; }
    const WaterFade& ColourFactor() const { return colourFactor_; }
    const std::vector<PatchHeightAnim>& PatchAnims() const { return patchAnims_; }
    const std::array<WaterPatchAnim, 4>& Layers() const { return layers_; }
    const std::vector<uint32_t>& VisiblePatches() const { return visible_; }
    uint8_t ReflectionMask() const { return reflectionMask_; }
    const math::Mat4& ReflectionMatrix() const { return reflectionMatrix_; }
    const CWaterRenderer& Renderer() const { return renderer_; }

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

private:
    friend class CWaterRenderer;

    WaterGrid grid_;
    WaveSpectrum spectrum_;
    std::array<WaterPatchAnim, 4> layers_;
    // The layers' animation clock: it runs on by each layer's dt, so faster than the frames when several layers
    // move in one frame, and is never reset.
    float animClock_ = 0;
    math::Mat4 reflectionMatrix_;
    std::vector<uint32_t> visible_;
    bool visibleBuilt_ = false;
    std::vector<PatchHeightAnim> patchAnims_;
    WaterFade colourFactor_{0, 1.0f / 190.0f, 0, 1.0f / 190.0f};
    WaterFade heightScale_{0, 0.5f, 0, 0.5f};
    WaterFade refHeight_{0, 10000.0f, 0, 10000.0f};
    int32_t waveTexture_ = 0;
    float bumpScale_ = 0.1f;
    float texScale_ = 2.0f;
    float fade_ = 1.0f;
    uint8_t reflectionMask_ = reflect::All;
    bool adaptRefHeight_ = true;
    bool usePixelProgram_ = true;
    CWaterRenderer renderer_;

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<IWaterSurface> attached_{waterSurfaceSlot, this};
    core::ServiceAttachment<render::IWaterReflection> attachedForReflection_{render::waterReflectionSlot, this};
};

} // namespace world
