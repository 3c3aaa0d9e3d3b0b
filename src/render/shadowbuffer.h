#pragma once
// CShadowBuffer: the sun's shadow map. Once per frame, before the scene visit, UpdateProjection aims an orthographic
// camera along the sun's direction, framing the ground ahead of the viewer where shadows are seen; its planes (the
// ViewFrustum part) cull the shadow casters. The shadow pass then draws every caster as a flat silhouette into a white
// 16-bit texture between BeginScene and EndScene, and EndScene softens it, when pixel shaders are available, with
// what two 2 x 2 box blurs in a row would give (1 2 1 by 1 2 1 over 3 x 3 texels), in one pass of four filtered
// taps: the silhouettes then go into the intermediate texture and the blur writes the map. Receivers project the
// map onto themselves with GetTextureMatrix (world point to map coordinates).
//
// The render device owns the one shadow buffer and creates it at 512 x 512. Its two textures are render targets,
// so the device releases and re-creates them around every reset. The frame projects and draws the map only while
// the device's shadow switch is on (CRenderStates::ShadowsEnabled). Game thread only, inside the device's scene.
#include <cstdint>
#include <string>

#include "math/types.h"
#include "render/rendertarget.h"
#include "render/viewfrustum.h"

namespace render {

class CRenderDevice;

// What the shadow projection needs of the camera.
struct ShadowView {
    math::Vec3 position;
    math::Vec3 forward;    // the viewing direction
    float farDistance = 0; // view distance times range factor
};

// What the shadow projection needs of the terrain. The level map implements it and attaches itself to the render
// area's slot (services.h, GetShadowTerrain); the frame hands it to the visit in the frame visit context.
class IShadowTerrain {
public:
    virtual ~IShadowTerrain() = default;
    // The highest corner of the cell under the point; 0 outside the map.
    virtual float GetCellMaxHeight(const math::Vec3& point) const = 0;
    // The point where the ray from start along direction meets the surface within length.
    virtual math::Vec3 RayHit(const math::Vec3& start, const math::Vec3& direction, float length) const = 0;
};

class CShadowBuffer : public ViewFrustum {
public:
    static constexpr uint32_t DefaultSize = 512;

    explicit CShadowBuffer(CRenderDevice* device);
    ~CShadowBuffer() override;
    CShadowBuffer(const CShadowBuffer&) = delete;
    CShadowBuffer& operator=(const CShadowBuffer&) = delete;

    // Both textures (R5G6B5 where the device renders to it) and the blur shader; the map starts white.
    bool Create(uint32_t width, uint32_t height);
    // Redirects drawing into the map (or, with the blur, its intermediate): no lighting, no fog, no depth, cleared
    // to white.
    bool BeginScene();
    // Blurs the silhouettes into the map (with pixel shaders) and puts the device's target and states back.
    bool EndScene();
    // The light camera for this frame; the terrain may be null (height 0 everywhere, no ray hit).
    void UpdateProjection(const ShadowView& view, const math::Vec3& sunDirection, const IShadowTerrain* terrain);
    const math::Mat4* GetTextureMatrix() const { return &textureMatrix; }
    // Frees the textures and the blur shader.
    bool ReleaseResources();

    const std::string& GetErrorText() const { return errorText; }
    // The silhouettes of this frame are in the map: set by a successful EndScene, cleared by UpdateProjection.
    bool HasFrameMap() const { return frameMap; }

    // The sun direction of the last projection (not normalised), and a fourth value the terrain reads with it.
    float sunDirection[4] = {0, 0, 0, -0.02f};
    CRenderTarget shadowTexture;
    CRenderTarget blurTexture; // with the blur, the silhouettes before it
    math::Mat4 lightView;
    math::Mat4 lightProjection;
    math::Mat4 textureMatrix; // lightView x lightProjection x bias
    std::string errorText;
    uint32_t blurShader = 0;
    uint32_t width = 0, height = 0;
    static constexpr float HalfFarDistance = -1.0f;
    float shadowDistance = HalfFarDistance; // -1 or less: half the viewer's far-plane distance
    bool created = false;
    bool frameMap = false;

private:
    // One full-target quad of the blur program over the four filtered taps of `from`, into the current target.
    void Blur(const CRenderTarget& from);

    CRenderDevice* device_;
};

} // namespace render
