#pragma once
// CRenderStates: the render-state cache of the render device. It keeps what the drawing code sets and reads back
// (the render mode with its texture-stage preset, fog, ambient, the alpha reference, the fill mode, the texture
// filter, the cube environment map, the clear values, the shadow colour and switch, the reflection clip) and sends
// a single render or stage state to the graphics device only when it differs from the device's own.
//
// The render mode (SetRenderMode) sets lighting, depth test and writes, alpha test and the blend type by one flags
// word (rendermode.h), the texture stages by a preset, and stage-0 scrolling by a texture-animation slot of the
// texture registry; only what changed since the last call reaches the device. Lighting and fog can be forbidden
// (the "lighting" and "fog" commands): while forbidden nothing switches them on, also across a reset.
//
// The render device owns the one cache (CRenderDevice::States()); SetDefaults sends every state again after
// each creation and reset of the graphics device. What the commands set of the look (the lighting and fog switches,
// the ambient light, the fill mode, the shadow colour and switch, the cube environment map) code from another machine
// changes only until the match or the level it ran in ends (keptstate.h). Game thread only.
#include <cstdint>

#include "math/types.h"
#include "platform/gfx/gfxtypes.h"
#include "render/rendercore.h"

namespace render {

class CTextureRegistry;
class CTransformState;

class CRenderStates {
public:
    CRenderStates(RenderCore& core, CTextureRegistry& textures, CTransformState& transforms);
    CRenderStates(const CRenderStates&) = delete;
    CRenderStates& operator=(const CRenderStates&) = delete;

    // The flags word, a preset (0..24) and a texture-animation slot (-1: none).
    void SetRenderMode(uint32_t flags, int preset, int animSlot);
    void SetBlendMode(uint32_t blendType);
    // Every state the device relies on, sent again; clipping in software only without hardware transform and
    // lighting. Nothing without a created graphics device.
    void SetDefaults(bool hardwareTnL);

    // Single states, sent only when they differ from the device's.
    void SetState(platform::gfx::RenderState state, uint32_t value);
    void SetStateF(platform::gfx::RenderState state, float value);
    void SetStageState(int stage, platform::gfx::StageState state, uint32_t value);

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
    // Anisotropic filtering where the setting (CFG_GFX_FILTERANISO) and the device allow it, else linear; every
    // stage filtered anew.
    void SetAnisotropicFiltering(bool on);
    platform::gfx::TextureFilter GetTextureFilter() const { return textureFilter_; }
    // The registry index of the cube environment map that presets 4 and 19 bind on stage 1.
    void SetCubeEnvMap(int textureIndex);
    int GetCubeEnvMap() const { return cubeEnvMap_; }
    // Set while far meshes are drawn with vertex programs, which generate and scroll their own coordinates.
    void SetTexGenSuppressed(bool suppressed) { texGenSuppressed_ = suppressed; }

    // The values Clear uses.
    void SetClearColor(uint32_t argb) { clearColor_ = argb; }
    void SetClearDepth(float depth) { clearDepth_ = depth; }
    void SetClearStencil(uint32_t stencil) { clearStencil_ = stencil; }
    uint32_t ClearColor() const { return clearColor_; }
    float ClearDepth() const { return clearDepth_; }
    uint32_t ClearStencil() const { return clearStencil_; }

    // The colour of the casters' silhouettes in the sun's shadow map ("setshdcolor").
    void SetShadowColor(uint32_t argb);
    uint32_t GetShadowColor() const { return shadowColor_; }
    // The shadow switch (on at start): the frame projects and draws the shadow map only while it is on.
    void SetShadowsEnabled(bool on);
    bool ShadowsEnabled() const { return shadowsEnabled_; }
    // The reflection clip is on only while the water reflection pass draws its mirrored scene (the mesh pass turns
    // it off again). Meshes bound meanwhile get a user clip plane, so geometry on the far side of the water plane
    // stays out of the reflection.
    void SetReflectionClip(bool on) { reflectionClip_ = on; }
    bool ReflectionClip() const { return reflectionClip_; }

private:
    void ApplyPreset(int preset);
    // Preset 14: the only one with a three-argument operation and a third stage where the device has one.
    void ApplyMultiplyAddPreset();
    // The stage's coordinates become the eye-space reflection vector, turned back into world directions.
    void SetReflection(int stage);

    RenderCore& core_;
    CTextureRegistry& textures_;
    CTransformState& transforms_;

    // The flags and preset last applied (meaningless until modeCached_).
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
    uint32_t clearColor_ = 0;
    float clearDepth_ = 1.0f;
    uint32_t clearStencil_ = 0;
    uint32_t shadowColor_ = 0xFFA0A0A0u;
    bool shadowsEnabled_ = true;
    bool reflectionClip_ = false;
};

} // namespace render
