#pragma once
// CWaterRenderer: the water map's device side. It owns the shared 17 x 17 grid (one vertex and one index buffer
// that every patch is drawn with), the per-patch colour buffers, the wave stream (the wave value at each grid
// vertex, refilled every frame), the three 256 x 256 render targets (wave heights and wave normals with five
// mip levels each, the reflection with a depth buffer) and the programs, and draws with them:
//   - the wave textures (each tick): the four scrolling layers of the wave source texture summed into the height
//     target and turned into normals by the pixel programs, or straight into the normal target by texture
//     stages without them;
//   - the reflection pass: the frame's sky, terrain, reflected meshes, strips, glows and particles (as the
//     reflection mask allows) seen through the view mirrored in the water plane, clipped at the plane, into the
//     reflection target; the mirrored terrain only where the visible water can sample it (reflectionregion.h),
//     and nothing at all while no wet cell is in view;
//   - the water itself: each visible patch in one indexed draw of 512 triangles, either by the water pixel
//     program (bumped reflection, the sun's shadow) or by texture stages (normal texture, plain reflection).
// Owned by the water map, created with it on the render device that exists and released with it; the device's
// reset re-creates the targets and the wave stream, whose contents the next frame renders again. Game thread
// only, inside the device's scene.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/types.h"
#include "render/gpubuffers.h"
#include "render/rendertarget.h"
#include "water/reflectionregion.h"

namespace render {
class CRenderDevice;
class FrameVisitContext;
} // namespace render

namespace world {

class CWaterMap;
class CViewer;
class WaveSpectrum;

class CWaterRenderer {
public:
    enum Program { FixedVertex, ShadedVertex, WaterPixel, WaveHeightPixel, WaveNormalPixel, ProgramCount };

    CWaterRenderer() = default;
    ~CWaterRenderer() { Release(); }
    CWaterRenderer(const CWaterRenderer&) = delete;
    CWaterRenderer& operator=(const CWaterRenderer&) = delete;

    // Everything above on a ready device; nothing without one.
    void Create(render::CRenderDevice* device);
    void Release();
    bool Ready() const { return device_ != nullptr; }

    // One colour buffer slot per grid cell.
    void AllocateCells(uint32_t count);
    // The patch's 289 colours into its own buffer, or none.
    void SetPatchColours(uint32_t cell, const uint32_t* colours);
    bool HasColourBuffer(uint32_t cell) const;

    // The wave values at the 17 x 17 grid vertices (row 16 and column 16 repeat row and column 0).
    void FillWaveStream(const WaveSpectrum& spectrum);
    // Animates the layers (dt > 0) and renders the wave textures.
    void RenderWaveTextures(CWaterMap& water, float dt);
    void RenderReflection(CWaterMap& water, render::FrameVisitContext& context, const CViewer& camera);
    void Draw(CWaterMap& water, render::FrameVisitContext& context, const CViewer& camera);

    uint32_t ProgramHandle(Program p) const { return programs_[static_cast<size_t>(p)]; }
    const render::CRenderTarget* ReflectionTarget() const { return reflection_.get(); }
    const render::CRenderTarget* WaveNormalTarget() const { return waveNormal_.get(); }

private:
    void WaveTexturesShaded(CWaterMap& water, float dt);
    // The height target from the four layers; false when it could not be drawn.
    bool DrawWaveHeights(CWaterMap& water);
    // The normal target from the height target's slopes.
    void DrawWaveNormals();
    void WaveTexturesFixed(CWaterMap& water, float dt);
    // The stream, index and constant set-up both draws share (c16, c17 with the given repetitions, c20-c25, c94).
    void BeginPatches(CWaterMap& water, const CViewer& camera, uint32_t vertexProgram, float repetitions);
    void DrawShaded(CWaterMap& water, render::FrameVisitContext& context, const CViewer& camera);
    void DrawFixed(CWaterMap& water, const CViewer& camera);
    // The patch's world matrix and transform constants; the shadow matrix too when asked.
    void SetPatchTransform(CWaterMap& water, uint32_t cell, const math::Mat4* shadowMatrix);
    void DrawPatch(uint32_t cell);
    void EndPatches();
    // The texels of the reflection target the visible water can sample through that mirrored view x projection.
    ReflectionRegion SampledRegion(const CWaterMap& water, const CViewer& camera, const math::Mat4& reflection) const;

    render::CRenderDevice* device_ = nullptr;
    render::CStaticVB grid_;
    render::CStaticIB indices_;
    render::CDynamicVB waveStream_;
    std::vector<render::CStaticVB> colours_;
    std::unique_ptr<render::CRenderTarget> waveHeight_, waveNormal_, reflection_;
    std::array<uint32_t, ProgramCount> programs_{};
    uint32_t bufferUsage_ = 0;
    uint32_t heightsDrawnIn_ = 0; // the height target's texture (its TexturesMade()) that holds the last heights
    float wavePeak_ = 0;          // the largest magnitude in the wave stream
};

} // namespace world
