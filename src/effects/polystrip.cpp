/*
 * Moves, fades and draws the trail ribbons. An update first brings the samples up to date and then
 * steps a running fade, so drawing finds finished positions and colours. Visit lists the trail for
 * the frame; DrawStrip then has BuildVertices fill the shared block and submits it before another
 * trail writes there. SetSampleNum has to come first, because without a ring the update and draw
 * steps return early. In rail mode LayRail must run before UpdateRail, which only moves samples
 * already laid.
 */
#include "effects/polystrip.h"

#include <algorithm>
#include <cmath>

#include "core/classdescriptor.h"
#include "effects/services.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/renderstates.h"
#include "render/services.h"
#include "world/interfaces.h"
#include "world/services.h"
#include "world/viewer.h"

namespace world {

namespace gfx = platform::gfx;

namespace polystrip {

// Lighting and depth writes off; the blend type goes in the low bits.
constexpr uint32_t StripModeFlags = 0xC0000000u;
// Applied just before a draw and put back to 0 right after it, since a device state left on would
// also shift whatever is drawn next.
constexpr uint32_t DepthBias = 16;

// The trails that exist now, subclasses included (the count of a dying trail still includes it).
int32_t TrailCount() {
    return CPolyStrip::Descriptor != nullptr ? CPolyStrip::Descriptor->ClassInstances() : 0;
}

// (1 - remaining / total) scaled to 0..255, limited to that range (a zero or negative total counts as done).
uint32_t FadeWeight(float remaining, float total) {
    // With 0.25 of 1 second left, t is 0.75 and the weight 191, the fraction being dropped.
    const float t = total > 0 ? 1.0f - remaining / total : 1.0f;
    return static_cast<uint32_t>(std::clamp(t, 0.0f, 1.0f) * 255.0f);
}

} // namespace polystrip

// The weights add up to 255 but the divisor is 256, so no channel can spill into its neighbour and
// results come out slightly low: 255 blended with 255 gives 254. g must stay within 0..255,
// because 255 - g would wrap for a larger one.
uint32_t BlendColour(uint32_t a, uint32_t b, uint32_t g) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        out |= ((cb * g + ca * (255 - g)) / 256) << shift;
    }
    return out;
}

// ---- the shared block ------------------------------------------------------------------------------------------

StripScratch* CPolyStrip::Scratch() {
    // The block enters the slot through its own attachment member while it is constructed, which
    // is why the constructor can drop the result of new.
    return stripScratchSlot.Get();
}

// ---- the trail -------------------------------------------------------------------------------------------------

CPolyStrip::CPolyStrip() {
    // The factory runs before the count rises, so the first trail sees 0.
    if (polystrip::TrailCount() == 0 && Scratch() == nullptr)
        new StripScratch;
}

CPolyStrip::~CPolyStrip() {
    // This trail is still counted here: of two trails, the first to die reads 2 and keeps the
    // block, the second reads 1 and frees it.
    if (polystrip::TrailCount() <= 1)
        delete Scratch();
}

bool CPolyStrip::Visit(render::FrameVisitContext& context, bool visible) {
    // Runs before the early returns below, so the base visit happens even when the trail itself is
    // not listed.
    CObj::Visit(context, visible);
    if (!IsActive() || !IsVisible())
        return visible;
    // A viewer that is not a CViewer has no far plane to test against, so the trail is then listed
    // at any distance.
    const auto* camera = dynamic_cast<const CViewer*>(context.viewer);
    if (camera != nullptr) {
        const math::Vec3 d = camera->GetPosition() - GetPosition();
        // Both sides are squared, which saves a root. The 1.5 applies to the square, so a far
        // plane of 1000 lists trails up to about 1225 units away. Written as a negated less-than,
        // the test also drops a distance that is not a number.
        if (!(math::Vec3Dot(d, d) < 1.5f * camera->farPlane * camera->farPlane))
            return visible;
    }
    context.polyStrips.push_back(this);
    return visible;
}

// WantsVisit depends on the active state, so a change must be passed on. The end of a fade-out and
// the start of a fade-in both come through here.
void CPolyStrip::SetActive(bool on) {
    CObj::SetActive(on);
    PropagateVisitFlag(on);
}

void CPolyStrip::SetVisible(bool on) {
    CObj::SetVisible(on);
    PropagateVisitFlag(on);
}

bool CPolyStrip::Update(float dt) {
    if (!CObj::Update(dt))
        return false;
    // A rail trail gets neither sampling nor fading from here; its fades advance only when the
    // owner calls UpdateRail.
    if (mode == StripMode::Strip)
        UpdateStrip(dt);
    return true;
}

// Works without a ring too, as the loop then has no samples. A rail already laid collapses onto
// the current position and has to be laid again.
bool CPolyStrip::Reset() {
    const math::Vec3 p = GetPosition();
    for (uint32_t i = 0; i < sampleCount; ++i)
        samples[i] = p;
    std::copy(std::begin(colors), std::end(colors), currentColors);
    fadingIn = false;
    fadingOut = false;
    head = 0;
    return true;
}

void CPolyStrip::SetSampleNum(uint16_t n) {
    // A request for 2 gives 5 and one for 5000 gives 1024. The upper limit also keeps two vertices
    // per sample within the 2048 of the shared block.
    n = std::clamp(n, MinSamples, MaxSamples);
    sampleCount = n;
    samples = std::make_unique<math::Vec3[]>(n);
    const math::Vec3 p = GetPosition();
    for (uint32_t i = 0; i < n; ++i)
        samples[i] = p;
    head = 0;
    // A rail longer than the new ring would send UpdateRail past its end.
    railSampleCount = std::min(railSampleCount, n);
}

bool CPolyStrip::SetTexture(const std::string& name) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(name) : -1;
    texture = index < 0 ? 0 : index;
    return index >= 0;
}

void CPolyStrip::UpdateStrip(float dt) {
    const uint32_t n = sampleCount;
    if (n < 2 || !samples)
        return;
    const math::Vec3 p = GetPosition();
    // A zero length would lay samples without end; it counts as one unit.
    const float length = sampleLength > 0 ? static_cast<float>(sampleLength) : 1.0f;
    // The head sample follows the object, so the distance is measured from the last fixed sample,
    // one slot behind it.
    math::Vec3 d = p - SampleBehind(1);
    const float dist = math::Vec3Length(d);
    if (dist != 0)
        d = d * (1.0f / dist);
    if (dist > static_cast<float>(n - 1) * length) {
        // Further than the whole ring spans: the tail is laid straight behind the object along the jump.
        for (uint32_t a = 1; a < n; ++a)
            SampleBehind(a) = p - d * (static_cast<float>(a) * length);
    } else {
        // With a length of 25 and a distance of 60, k is 2: samples are fixed at 25 and 50, and
        // the head ends up at 60. Below one length nothing is laid and only the head moves.
        const auto k = static_cast<uint32_t>(dist / length);
        for (uint32_t i = 0; i < k; ++i) {
            samples[head] = SampleBehind(1) + d * length;
            // The slot after the head holds the oldest sample, so advancing gives that one up. It
            // also makes the sample just laid the one behind the head, from which the next pass
            // measures.
            head = static_cast<int32_t>((static_cast<uint32_t>(head) + 1) % n);
        }
    }
    const math::Vec3 f = force * dt;
    if (f.x != 0 || f.y != 0 || f.z != 0)
        for (uint32_t i = 1; i < n; ++i) {
            // i = 1 is the oldest sample and i = n - 1 the one just behind the head. In a ring of
            // 5 they move by 4 and 1 times the step, so the drift grows toward the tail.
            math::Vec3& s = samples[(static_cast<uint32_t>(head) + i) % n];
            s = s + f * static_cast<float>(n - i);
        }
    samples[head] = p;
    if (fadingIn)
        StepFadeIn(dt);
    else if (fadingOut)
        StepFadeOut(dt);
}

void CPolyStrip::UpdateRail(float dt) {
    if (sampleCount < 2 || !samples)
        return;
    // The rail fills slots 0 to railSampleCount - 1 with the trail's end last, and BuildVertices
    // starts its walk at the head.
    head = railSampleCount > 0 ? railSampleCount - 1 : 0;
    constexpr float Step = 3.14159265f / 60.0f;
    const float r = 30.0f * dt;
    // u and w are both perpendicular to the rail and to each other, so they span the circle the
    // samples move out on. A rail parallel to the y axis makes both zero and stays straight.
    const math::Vec3 u = math::Cross(railAxis, math::Vec3{0, 1, 0});
    const math::Vec3 w = math::Cross(railAxis, u) * r;
    const math::Vec3 ur = u * r;
    float a = 0;
    for (int32_t i = head; i >= 1; --i) {
        // The angle depends only on the slot, so each frame pushes a sample further out in the
        // same direction. At 3 degrees per sample a full turn takes 120 samples. Slot 0, the end
        // point, stays put.
        samples[i] += ur * std::cos(a) + w * std::sin(a);
        a += Step;
    }
    if (fadingIn)
        StepFadeIn(dt);
    else if (fadingOut)
        StepFadeOut(dt);
}

void CPolyStrip::LayRail(const math::Vec3& endPoint) {
    // A trail without a ring has nowhere to lay the rail.
    if (sampleCount == 0 || !samples) {
        railSampleCount = 0;
        return;
    }
    const math::Vec3 at = GetPosition();
    math::Vec3 d = at - endPoint;
    const float len = math::Vec3Length(d);
    const float length = sampleLength > 0 ? static_cast<float>(sampleLength) : 1.0f;
    // A rail of 110 units at length 25 gets 4 samples: the trail's position, two more at 25 and 50
    // units from it, and the end point. The last segment takes up the remaining 60.
    const auto n = static_cast<uint16_t>(std::min<float>(std::trunc(len / length), sampleCount));
    // A rail of no length has no direction, so the previous axis is kept.
    if (len != 0) {
        d = d * (1.0f / len);
        railAxis = d;
    }
    railSampleCount = n;
    samples[0] = endPoint;
    if (n == 0)
        return;
    samples[n - 1] = at;
    for (int32_t i = n - 2; i >= 1; --i)
        samples[i] = samples[i + 1] - d * length;
}

void CPolyStrip::StepFadeOut(float dt) {
    fadeTimer -= dt;
    if (fadeTimer <= 0) {
        fadingOut = false;
        // Without this the trail would go on being updated and listed while showing nothing.
        SetActive(false);
        std::fill(std::begin(currentColors), std::end(currentColors), 0u);
        return;
    }
    // The weight is turned round to run from 255 down to 0. All four channels are scaled, alpha
    // included.
    const uint32_t f = 255 - polystrip::FadeWeight(fadeTimer, fadeOutTime);
    for (int c = 0; c < 3; ++c) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((fadeColors[c] >> shift) & 0xFF) * f) / 256) << shift;
        currentColors[c] = out;
    }
}

void CPolyStrip::StepFadeIn(float dt) {
    fadeTimer -= dt;
    if (fadeTimer <= 0) {
        fadingIn = false;
        // Copied rather than blended, because a blend at full weight would still fall short of the
        // set colours.
        std::copy(std::begin(colors), std::end(colors), currentColors);
        return;
    }
    const uint32_t g = polystrip::FadeWeight(fadeTimer, fadeInTime);
    for (int c = 0; c < 3; ++c)
        currentColors[c] = BlendColour(fadeColors[c], colors[c], g);
}

void CPolyStrip::FadeOut(float seconds) {
    // Starting from the shown colours lets a fade-out interrupt a fade-in without a jump in
    // brightness.
    std::copy(std::begin(currentColors), std::end(currentColors), fadeColors);
    fadingOut = true;
    fadingIn = false;
    fadeTimer = fadeOutTime = seconds;
}

void CPolyStrip::FadeIn(float seconds) {
    // Has to come first: it clears both fade flags and shows the set colours, which the lines
    // below then override.
    Reset();
    SetActive(true);
    fadeTimer = fadeInTime = seconds;
    // From black to the set colours: the reset shows the set colours, which the fade then brings in.
    std::fill(std::begin(fadeColors), std::end(fadeColors), 0u);
    std::fill(std::begin(currentColors), std::end(currentColors), 0u);
    fadingOut = false;
    fadingIn = seconds > 0;
    if (!fadingIn)
        std::copy(std::begin(colors), std::end(colors), currentColors);
}

// BuildVertices divides by this count less one, so a single sample must count as none.
uint32_t CPolyStrip::DrawnSampleCount() const {
    if (!IsActive() || sampleCount < 2 || !samples)
        return 0;
    if (mode == StripMode::Rail)
        return railSampleCount >= 2 ? railSampleCount : 0;
    return sampleCount;
}

uint32_t CPolyStrip::BuildVertices(const math::Vec3& camera, StripVertex* out, bool raiseOnWaves) {
    const uint32_t n = DrawnSampleCount();
    if (n == 0)
        return 0;
    const IWaterSurface* water = raiseOnWaves ? GetWaterSurface() : nullptr;
    const float nf = static_cast<float>(n - 1);
    const float invN = 1.0f / nf;
    const float middle = nf * middleRatio;
    const float invM = middle > 0 ? 1.0f / middle : 0.0f;
    const float tail = (1.0f - middleRatio) * nf;
    const float invM2 = tail > 0 ? 1.0f / tail : 0.0f;
    const bool hasMiddle = middleSize != -1.0f;
    const auto middleIndex = static_cast<int64_t>(middle);
    // In rail mode the rail's samples are walked from the last laid one; the ring's head is kept in range.
    uint32_t k = static_cast<uint32_t>(head) % n;
    // Starting from the side used at the last build keeps the ribbon from swapping its edges
    // between frames.
    math::Vec3 previous = lastSide;
    for (uint32_t i = 0; i < n; ++i) {
        // Walks from the head toward older slots. At the last sample it wraps to the head, so the
        // direction there points back along the trail and the sign test below turns the side round
        // again.
        const uint32_t kNext = (k + n - 1) % n;
        const math::Vec3& p = samples[k];
        const math::Vec3& q = samples[kNext];
        float t;
        float from, to;
        uint32_t ca, cb;
        if (!hasMiddle) {
            t = static_cast<float>(i) * invN;
            from = startSize;
            to = endSize;
            ca = currentColors[0];
            cb = currentColors[2];
        } else if (static_cast<int64_t>(i) <= middleIndex) {
            // A middle point at the head (ratio 0) gives the head the middle's values.
            t = middle > 0 ? static_cast<float>(i) * invM : 1.0f;
            from = startSize;
            to = middleSize;
            ca = currentColors[0];
            cb = currentColors[1];
        } else {
            // With 11 samples and a ratio of 0.5 the middle lies at 5: sample 5 has the middle's
            // values and sample 6 is 0.2 of the way to the end's.
            t = tail > 0 ? (static_cast<float>(i) - middle) * invM2 : 1.0f;
            from = middleSize;
            to = endSize;
            ca = currentColors[1];
            cb = currentColors[2];
        }
        const float tc = t > 0 ? std::min(t, 1.0f) : 0.0f;
        const float size = from + std::min(t, 1.0f) * (to - from);
        const uint32_t colour = BlendColour(ca, cb, static_cast<uint32_t>(tc * 255.0f));
        const math::Vec3 d = q - p;
        math::Vec3 side = restricted ? math::Cross(d, restrictedPlaneNormal) : math::Cross(d, q - camera);
        const float lengthSq = math::Vec3Dot(side, side);
        // Samples that coincide, as all do after a reset, give a zero cross product; a fixed side
        // avoids dividing by zero.
        side = lengthSq > 0 ? side * (1.0f / std::sqrt(lengthSq)) : math::Vec3{1, 0, 0};
        if (math::Vec3Dot(side, previous) < 0)
            side = -side;
        previous = side;
        if (i == 0)
            lastSide = side;
        const math::Vec3 o = side * (size * 0.5f);
        const float u =
            staticTex ? static_cast<float>(i) * invN : static_cast<float>(k) * static_cast<float>(texRepeat) * invN;
        math::Vec3 a = p - o;
        math::Vec3 b = p + o;
        if (water != nullptr) {
            water->AddWaveHeight(a);
            water->AddWaveHeight(b);
        }
        out[2 * i] = StripVertex{a.x, a.y, a.z, colour, u, 1.0f};
        out[2 * i + 1] = StripVertex{b.x, b.y, b.z, colour, u, 0.0f};
        k = kNext;
    }
    return n;
}

bool CPolyStrip::DrawStrip(const math::Vec3& camera) {
    StripScratch* scratch = Scratch();
    render::CRenderDevice* device = render::GetRenderDevice();
    if (scratch == nullptr || DrawnSampleCount() == 0)
        return true;
    const uint32_t n = BuildVertices(camera, scratch->vertices, false);
    if (device == nullptr || !device->IsReady())
        return true;
    device->Textures().SetTexture(texture, 0);
    device->States().SetRenderMode(
        polystrip::StripModeFlags | (static_cast<uint32_t>(blendType) & render::rendermode::BlendMask), 0, -1);
    const bool bias = (appFlags & appflag::Reflected) == 0;
    if (bias)
        device->States().SetState(gfx::RenderState::ZBias, polystrip::DepthBias);
    // A strip of 2n vertices holds 2n - 2 triangles: 5 samples give 10 vertices and 8 triangles.
    device->Draws().DrawPrimitiveUP(scratch->vertices, sizeof(StripVertex), 2 * n - 2);
    if (bias)
        device->States().SetState(gfx::RenderState::ZBias, 0);
    return true;
}

// ---- the wave trail --------------------------------------------------------------------------------------------

bool CWavePolyStrip::DrawStrip(const math::Vec3& camera) {
    StripScratch* scratch = Scratch();
    render::CRenderDevice* device = render::GetRenderDevice();
    if (scratch == nullptr || DrawnSampleCount() == 0)
        return true;
    const uint32_t n = BuildVertices(camera, scratch->vertices, true);
    if (device == nullptr || !device->IsReady())
        return true;
    const uint32_t blend = static_cast<uint32_t>(blendType) & render::rendermode::BlendMask;
    device->Textures().SetTexture(texture, 0);
    device->States().SetRenderMode(polystrip::StripModeFlags | blend, 0, -1);
    render::CRenderStates& states = device->States();
    const bool stencil = device->DepthHasStencil();
    if (stencil) {
        // Only where the water marked its pixels, and never hidden by the water's own depth.
        states.SetState(gfx::RenderState::StencilEnable, 1);
        states.SetState(gfx::RenderState::StencilRef, 1);
        states.SetState(gfx::RenderState::StencilFunc, static_cast<uint32_t>(gfx::Cmp::Equal));
        states.SetState(gfx::RenderState::ZFunc, static_cast<uint32_t>(gfx::Cmp::Always));
    } else {
        states.SetState(gfx::RenderState::ZBias, polystrip::DepthBias);
    }
    device->Draws().DrawPrimitiveUP(scratch->vertices, sizeof(StripVertex), 2 * n - 2);
    if (stencil) {
        // Depth writes back on through the render mode, so the mode cache knows them and the next draw that
        // asks for another mode finds the device as the cache believes it.
        states.SetState(gfx::RenderState::ZFunc, static_cast<uint32_t>(gfx::Cmp::LessEqual));
        device->States().SetRenderMode(render::rendermode::LightingOff | blend, 0, -1);
        // The reference and comparison set above can stay, as they have no effect while the
        // stencil test is off.
        states.SetState(gfx::RenderState::StencilEnable, 0);
    } else {
        states.SetState(gfx::RenderState::ZBias, 0);
    }
    return true;
}

} // namespace world
