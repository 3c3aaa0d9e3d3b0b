/*
 * Draws a light halo as a screen-aligned square whose colour depends on where the camera stands.
 * The visit puts the object on the frame's corona list; Draw later takes the viewer and the
 * view-projection matrix from the same context and passes them to DrawFor. There ShownColour
 * combines distance and cone dimming into one packed colour, or rejects the corona, before its
 * position is projected.
 */
#include "effects/corona.h"

#include <algorithm>
#include <cmath>

#include "effects/polystrip.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "world/viewer.h"

namespace world {

uint32_t ChannelByte(float x) {
    // Example: 0.5 gives 127.5 + 0.5, so 128. The negated test below also sends NaN to 0, which
    // must not reach the integer cast.
    if (x >= 1.0f)
        return 255;
    if (!(x > 0.0f))
        return 0;
    return static_cast<uint32_t>(x * 255.0f + 0.5f);
}

// Compares cosines: w is 1 when the eye is on the cone's axis and falls as it moves away. Between
// falloff and hotspot the brightness rises linearly in the cosine: with cos(phi) 0.5, cos(theta) 1
// and w 0.75 it is 0.5. On false, b is left unwritten.
bool ConeBrightness(const math::Vec3& n, const math::Vec3& axis, float theta, float phi, float& b) {
    const float w = -math::Vec3Dot(n, axis);
    const float cosPhi = std::cos(phi);
    if (w < cosPhi)
        return false;
    // Equal half-angles leave no band to blend over and would divide by zero, so the whole cone is
    // at full brightness.
    b = phi == theta ? 1.0f : std::min(1.0f, (w - cosPhi) / (std::cos(theta) - cosPhi));
    return true;
}

bool CCorona::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (!IsActive() || !IsVisible())
        return visible;
    // The larger scaled size serves as the radius of the sphere tested against the view. With no
    // viewer, or with culling off, the corona is listed untested.
    const float r = std::max(sizeFactorX * sizeX, sizeFactorY * sizeY);
    if (culling && context.viewer != nullptr && context.viewer->IsSphereOutside(GetPosition(), r))
        return visible;
    context.coronas.push_back(this);
    return visible;
}

void CCorona::SetActive(bool on) {
    CObj::SetActive(on);
    // Both states are read back, so activating a hidden corona still passes false, in step with
    // WantsVisit.
    PropagateVisitFlag(IsActive() && IsVisible());
}

void CCorona::SetVisible(bool on) {
    CObj::SetVisible(on);
    PropagateVisitFlag(IsActive() && IsVisible());
}

bool CCorona::Update(float dt) {
    CObj::Update(dt);
    return true;
}

bool CCorona::ResetVisibility() {
    visibilityFactor = 1;
    return true;
}

void CCorona::SetColor(uint32_t argb) {
    constexpr float Inv = 1.0f / 255.0f;
    red = static_cast<float>((argb >> 16) & 255) * Inv;
    green = static_cast<float>((argb >> 8) & 255) * Inv;
    blue = static_cast<float>(argb & 255) * Inv;
    alpha = static_cast<float>(argb >> 24) * Inv;
}

// The colour is written only when the result is true.
bool CCorona::ShownColour(const math::Vec3& camera, const math::Vec3& viewDirection, uint32_t& argb) const {
    const math::Vec3& p = GetPosition();
    const math::Vec3 v{camera.x - p.x, camera.y - p.y, camera.z - p.z};
    const float d = math::Vec3Length(v);
    // At the corona's own position there is no direction to the eye, and the division below would
    // be by zero.
    if (d <= 0.000001f)
        return false;
    const math::Vec3 n{v.x / d, v.y / d, v.z / d};
    if (math::Vec3Dot(n, viewDirection) > 0)
        return false; // behind the camera
    // Example: attenuation (1, 0.01, 0) at distance 100 gives 1 / 2, half brightness.
    const float a = 1.0f / (attenuation.x + attenuation.y * d + attenuation.z * d * d);
    math::Vec3 axis;
    math::QuatAxisY(GetRotation(), axis);
    float b = 1;
    if (!ConeBrightness(n, axis, theta, phi, b))
        return false;
    // Alpha is dimmed along with the colours; a product above 1 is capped by ChannelByte.
    const float k = b * a;
    argb =
        ChannelByte(alpha * k) << 24 | ChannelByte(red * k) << 16 | ChannelByte(green * k) << 8 | ChannelByte(blue * k);
    return true;
}

bool CCorona::Draw(render::FrameVisitContext& context) {
    const auto* camera = dynamic_cast<const CViewer*>(context.viewer);
    // A viewer of another kind draws nothing and still counts as success.
    return camera == nullptr || DrawFor(*camera, context.coronaViewProjection);
}

bool CCorona::DrawFor(const CViewer& camera, const math::Mat4& viewProjection) {
    math::Vec3 eye;
    math::Mat4CameraPosition(camera.view, eye);
    // The camera's viewing direction in world space: the third column of its view's rotation block.
    const math::Vec3 forward{camera.view.m[0][2], camera.view.m[1][2], camera.view.m[2][2]};
    uint32_t argb = 0;
    if (!ShownColour(eye, forward, argb))
        return true;
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !device->IsReady())
        return true;
    const math::Vec3& p = GetPosition();
    const math::Mat4& m = viewProjection;
    const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    // Depth is capped at the far plane, so a corona beyond it is still drawn instead of being
    // clipped.
    const float sx = x / w, sy = y / w, sz = std::min(z / w, 1.0f);
    // Size 15 gives 0.15 to each side of the centre, 0.3 of a screen that spans 2, or 15 percent
    // of its width.
    const float hx = sizeFactorX * sizeX * 0.01f;
    const float hy = sizeFactorY * sizeY * 0.01f;
    // Left pair, then right pair: the order a strip of two triangles needs.
    const StripVertex quad[4] = {
        {sx - hx, sy - hy, sz, argb, 0, 1},
        {sx - hx, sy + hy, sz, argb, 0, 0},
        {sx + hx, sy - hy, sz, argb, 1, 1},
        {sx + hx, sy + hy, sz, argb, 1, 0},
    };
    device->Textures().SetTexture(texture, 0);
    device->Draws().DrawPrimitiveUP(quad, sizeof(StripVertex), 2);
    return true;
}

} // namespace world
