#pragma once
// CPolyStrip ("cpolystrip"): a trail, used behind moving objects and for rail shots. It keeps its recent positions
// in a ring of samples and draws a ribbon through them.
//
// Strip mode (the default): every frame the trail lays new samples one sample length apart on the line from the
// previous sample toward its position, lets the older samples drift under a force, and keeps the head sample at
// its position. Rail mode: the owner (a weapon) lays the samples once along a straight shot (LayRail) and winds
// them outward on a widening helix every frame (UpdateRail); the trail itself samples nothing.
//
// The ribbon (DrawStrip) is one triangle strip of two vertices per sample, camera-facing or in a fixed plane, its
// width and colour running from head to tail through two or three control values. Every trail of both trail
// classes writes its vertices into one shared block (StripScratch), made by the first trail and freed by the last,
// as the class's instance count (subclasses included) tells.
//
// CWavePolyStrip ("cwavepolystrip"): the same trail whose ribbon lies on the water: every drawn vertex is raised
// by the water's wave height, and with a stencil buffer the ribbon is confined to the water's pixels.
//
// Colours are packed ARGB words as the script gives them. Game thread only.
#include <cstdint>
#include <memory>

#include "core/commandprototype.h"
#include "effects/services.h"
#include "math/types.h"
#include "render/frameobject.h"
#include "world/obj.h"

namespace world {

// The vertex of trails and bolts: a position, a diffuse colour and one texture coordinate pair (format 0x142).
struct StripVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(StripVertex) == 24);

inline constexpr uint32_t StripFvf = 0x142;

// The block every trail draws from: room for the 1024 vertex pairs of the largest ring. It sits in
// world::stripScratchSlot while any trail exists.
class StripScratch {
public:
    static constexpr uint32_t VertexCount = 2048;
    StripScratch() = default;
    ~StripScratch() = default;
    StripScratch(const StripScratch&) = delete;
    StripScratch& operator=(const StripScratch&) = delete;
    StripVertex vertices[VertexCount];

private:
    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<StripScratch> attached_{stripScratchSlot, this};
};

enum class StripMode : int32_t { Strip = 0, Rail = 1 };

class CPolyStrip : public CObj, public render::IPolyStripObject {
public:
    static constexpr uint16_t MinSamples = 5;
    static constexpr uint16_t MaxSamples = 1024;

    // The first trail of either class makes the shared block.
    CPolyStrip();
    // The last trail of either class frees it.
    ~CPolyStrip() override;

    // The base visit (children), then the trail is listed when active, visible and within 1.5 times the square
    // of the camera's far distance; returns the visibility given.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool WantsVisit() const override { return IsActive() && IsVisible(); }
    bool WantsUpdate() const override { return IsActive(); }
    void SetActive(bool on) override;
    void SetVisible(bool on) override;
    // The base update; in strip mode the sampling. False when inactive.
    bool Update(float dt) override;

    // Every sample to the current position, the set colours shown, every fade ended, the head at 0.
    bool Reset();
    // Clamps n to MinSamples..MaxSamples, makes a new ring filled with the current position, head 0.
    void SetSampleNum(uint16_t n);
    void SetForce(float x, float y, float z) { force = math::Vec3{x, y, z}; }
    // False (and no texture) when the texture cannot be loaded.
    bool SetTexture(const std::string& name);
    void UpdateStrip(float dt);
    // The rail winding, called by the weapon system every frame while its rail trail is active.
    void UpdateRail(float dt);
    // Lays the rail from the end point to the trail's position.
    void LayRail(const math::Vec3& endPoint);
    void StepFadeOut(float dt);
    void StepFadeIn(float dt);
    // Starts a fade-out of `seconds` from the colours shown now.
    void FadeOut(float seconds);
    // Resets and activates the trail and fades its colours in from black over `seconds`.
    void FadeIn(float seconds);

    // The ribbon, with the camera position of the view in force; always true.
    bool DrawStrip(const math::Vec3& camera) override;

    // The sample `age` slots behind the head.
    math::Vec3& SampleBehind(uint32_t age) { return samples[(head + sampleCount - age % sampleCount) % sampleCount]; }
    // The number of pairs the ribbon has now: 0 when it is not drawn.
    uint32_t DrawnSampleCount() const;
    // Fills the shared block with the ribbon's vertices (2 per sample) and returns the pair count; `raise` lifts
    // each written position (the wave trail's waves). 0 when there is nothing to draw.
    uint32_t BuildVertices(const math::Vec3& camera, StripVertex* out, bool raiseOnWaves);

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    std::unique_ptr<math::Vec3[]> samples;
    uint16_t sampleCount = 0;
    uint16_t railSampleCount = 0;
    uint16_t sampleLength = 25;
    uint32_t currentColors[3] = {0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu};
    uint32_t colors[3] = {0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu};
    uint32_t fadeColors[3] = {};
    float startSize = 20;
    float middleSize = -1; // exactly -1: no middle point
    float endSize = 0;
    int32_t texture = 0;
    int32_t head = 0;
    int32_t texRepeat = 1;
    float fadeTimer = 1;
    float fadeInTime = 1;
    float fadeOutTime = 1;
    bool fadingIn = false;
    bool fadingOut = false;
    math::Vec3 lastSide{0, 1, 0};
    math::Vec3 force;
    int32_t blendType = 2;
    float middleRatio = 0.5f;
    StripMode mode = StripMode::Strip;
    math::Vec3 railAxis{0, 0, 1};
    bool staticTex = false;
    bool restricted = false;
    math::Vec3 restrictedPlaneNormal{0, 1, 0};

protected:
    // The shared block, or null while no trail made one.
    static StripScratch* Scratch();
};

class CWavePolyStrip : public CPolyStrip {
public:
    // Raised onto the water's waves (drawn flat without water); with a stencil buffer only on the water's pixels.
    bool DrawStrip(const math::Vec3& camera) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
};

// The channel blend of the trails and bolts: each of the four 8-bit channels (b * g + a * (255 - g)) / 256.
uint32_t BlendColour(uint32_t a, uint32_t b, uint32_t g);

} // namespace world
