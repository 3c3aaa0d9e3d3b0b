/*
 * Queues glow sprites and light beams during the scene visit and draws them later as camera-facing
 * quads. Visit lists an object only while it is active, visible and not outside the viewer's
 * frustum. DrawGlow then takes centres into view space and adds the corner offsets there, so the
 * quads face the camera without a rotation of their own. The lists take the object's own address,
 * so it must live until they are drawn.
 */
#include "effects/glow.h"

#include <algorithm>
#include <cmath>

#include "effects/corona.h"
#include "effects/polystrip.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "render/viewfrustum.h"

namespace world {

namespace {

// Lighting and depth writes off; the blend type in the low bits.
constexpr uint32_t GlowModeFlags = 0xC0000000u;

render::CRenderDevice* ReadyDevice() {
    render::CRenderDevice* device = render::GetRenderDevice();
    return device != nullptr && device->IsReady() ? device : nullptr;
}

void SetGlowMode(render::CRenderDevice& device, int32_t blendType, int32_t texture) {
    device.States().SetRenderMode(GlowModeFlags | (static_cast<uint32_t>(blendType) & render::rendermode::BlendMask), 0,
                                  -1);
    device.Textures().SetTexture(texture, 0);
}

// Four corners in strip order around c at its depth, with the texture's corners.
void DrawQuad(render::CRenderDevice& device, const math::Vec3& c, const float (&corner)[4][2], uint32_t argb) {
    const StripVertex quad[4] = {
        {c.x + corner[0][0], c.y + corner[0][1], c.z, argb, 0, 1},
        {c.x + corner[1][0], c.y + corner[1][1], c.z, argb, 0, 0},
        {c.x + corner[2][0], c.y + corner[2][1], c.z, argb, 1, 1},
        {c.x + corner[3][0], c.y + corner[3][1], c.z, argb, 1, 0},
    };
    device.Draws().DrawPrimitiveUP(quad, sizeof(StripVertex), 2);
}

} // namespace

// ---- the glow --------------------------------------------------------------------------------------------------

bool CGlow::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (!IsActive() || !IsVisible())
        return visible;
    const float r = std::max(sizeFactorX * sizeX, sizeFactorY * sizeY);
    if (context.viewer != nullptr && context.viewer->IsSphereOutside(GetPosition(), r))
        return visible;
    context.glows.push_back(this);
    return visible;
}

void CGlow::SetActive(bool on) {
    CObj::SetActive(on);
    // Read back after the base call, so the flag follows the state the object now reports and
    // matches WantsVisit.
    PropagateVisitFlag(IsActive() && IsVisible());
}

void CGlow::SetVisible(bool on) {
    CObj::SetVisible(on);
    PropagateVisitFlag(IsActive() && IsVisible());
}

// Scales all four bytes of the colour, alpha included, by distance and cone brightness together.
// An attenuation of {1, 0.01, 0} at distance 100 gives 1 / (1 + 1) = 0.5; the default {1, 0, 0}
// gives 1 at any distance.
bool CGlow::ShownColour(const math::Vec3& eye, uint32_t& argb) const {
    const math::Vec3& p = GetPosition();
    const math::Vec3 v{eye.x - p.x, eye.y - p.y, eye.z - p.z};
    const float d = math::Vec3Length(v);
    if (d <= 0.000001f)
        return false;
    const math::Vec3 n{v.x / d, v.y / d, v.z / d};
    const float a = 1.0f / (attenuation.x + attenuation.y * d + attenuation.z * d * d);
    math::Vec3 axis;
    math::QuatAxisY(GetRotation(), axis);
    float b = 1;
    if (!ConeBrightness(n, axis, theta, phi, b))
        return false;
    const float k = b * a;
    constexpr float Inv = 1.0f / 255.0f;
    argb = 0;
    for (int shift = 0; shift < 32; shift += 8)
        argb |= ChannelByte(static_cast<float>((colour >> shift) & 0xFF) * Inv * k) << shift;
    return true;
}

bool CGlow::DrawGlow(const math::Vec3& eye, const math::Mat4& view) {
    uint32_t argb = 0;
    if (!ShownColour(eye, argb))
        return true;
    render::CRenderDevice* device = ReadyDevice();
    if (device == nullptr)
        return true;
    math::Vec3 c;
    math::Vec3MulMat4(c, view, GetPosition());
    const float hx = sizeFactorX * sizeX;
    const float hy = sizeFactorY * sizeY;
    float corner[4][2] = {{-hx, -hy}, {-hx, hy}, {hx, -hy}, {hx, hy}};
    if (spin != 0) {
        const float cs = std::cos(spin), sn = std::sin(spin);
        // The extents are in the corners before the turn, so an oblong glow turns as a whole: a
        // quarter turn takes (-15, -5) to (5, -15). Both sums need the old k[0], hence the
        // temporaries.
        for (auto& k : corner) {
            const float x = k[0] * cs - k[1] * sn;
            const float y = k[0] * sn + k[1] * cs;
            k[0] = x;
            k[1] = y;
        }
    }
    SetGlowMode(*device, blendType, texture);
    DrawQuad(*device, c, corner, argb);
    return true;
}

// ---- the glow cone ---------------------------------------------------------------------------------------------

bool CGlowCone::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (!IsActive() || !IsVisible())
        return visible;
    if (context.viewer != nullptr && context.viewer->IsSphereOutside(GetPosition(), length + endSize + startSize))
        return visible;
    context.glowCones.push_back(this);
    return visible;
}

void CGlowCone::SetActive(bool on) {
    CObj::SetActive(on);
    PropagateVisitFlag(IsActive() && IsVisible());
}

void CGlowCone::SetVisible(bool on) {
    CObj::SetVisible(on);
    PropagateVisitFlag(IsActive() && IsVisible());
}

bool CGlowCone::DrawGlow(const math::Vec3& eye, const math::Mat4& view) {
    render::CRenderDevice* device = ReadyDevice();
    // The public field can be set without the script command's clamp, so it is capped again here;
    // zero must leave before the divisions by n.
    const uint32_t n = std::min(spriteCount, MaxSprites);
    if (device == nullptr || n == 0)
        return true;
    SetGlowMode(*device, blendType, texture);
    math::Vec3 axis;
    math::QuatAxisZ(GetRotation(), axis);
    const math::Vec3& base = GetPosition();
    // Blend weight in 16.16 fixed point. For n = 4 the sprites get 0, 63, 127 and 191 of 255, so
    // the last stops short of the end colour. The loop header advances it, so a skipped sprite
    // still counts.
    const uint32_t step = (255u * 65536u) / n;
    const float cosPhi = std::cos(phi);
    const float cosTheta = std::cos(theta);
    uint32_t weight = 0;
    for (uint32_t i = 1; i <= n; ++i, weight += step) {
        // i starts at 1, so the last sprite sits at the full length. With n = 4 and an exponent of
        // 2 the fractions are 1/16, 1/4, 9/16 and 1, which crowds the sprites toward the object.
        const float g = std::pow(static_cast<float>(i) / static_cast<float>(n), distanceExponent);
        const float s = startSize + g * (endSize - startSize);
        const math::Vec3 p{base.x + axis.x * g * length, base.y + axis.y * g * length, base.z + axis.z * g * length};
        math::Vec3 c;
        math::Vec3MulMat4(c, view, p);
        if (c.z <= 0)
            continue; // behind the camera
        const math::Vec3 v{eye.x - p.x, eye.y - p.y, eye.z - p.z};
        const float d = math::Vec3Length(v);
        if (d <= 0.000001f)
            continue;
        // Cosine of the angle between the beam and the line from this sprite to the eye. It grows
        // toward the axis, so a value below cosPhi lies outside the cone.
        const float w = math::Vec3Dot(v, axis) / d;
        if (w < cosPhi)
            break; // further sprites only lie further outside
        uint32_t k = 255;
        if (phi != theta) {
            // Limited to 0..1; a factor without a value (equal cosines) counts as 0.
            const float f = (w - cosPhi) / (cosTheta - cosPhi);
            // With cosPhi 0.5 and cosTheta 0.9, w = 0.7 gives f = 0.5 and k = 127.
            k = f > 0 ? static_cast<uint32_t>(std::min(f, 1.0f) * 255.0f) : 0;
        }
        const uint32_t h = weight >> 16;
        uint32_t argb = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t start = (startColour >> shift) & 0xFF;
            const uint32_t end = (endColour >> shift) & 0xFF;
            // Shifting by 8 divides by 256, not 255: a full 255 comes out as 254 here and at most
            // 253 after k, so no channel spills into the next byte.
            const uint32_t channel = (end * h + start * (255 - h)) >> 8;
            argb |= ((channel * k) >> 8) << shift;
        }
        const float corner[4][2] = {{-s, -s}, {-s, s}, {s, -s}, {s, s}};
        DrawQuad(*device, c, corner, argb);
    }
    return true;
}

} // namespace world
