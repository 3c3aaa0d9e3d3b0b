/*
 * Collects lights for the frame and draws their debug icons. During the scene visit a light that
 * is active and not black enters context.lights, with directional lights ahead of point lights;
 * code that takes the front entry as the sun relies on this order.
 */
#include "world/light.h"

#include <algorithm>

#include "math/vector.h"
#include "mesh/debugsphere.h"
#include "render/debugdraw.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/viewfrustum.h"
#include "world/viewer.h"

namespace world {

namespace {

constexpr float MinColour = 0.01f;
constexpr float IconHalfSize = 7.5f;
constexpr uint32_t IconRenderMode = 0x80000000u;

// Adding 0.5 before the cut to an integer rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1
// gives 255.
uint32_t ColourByte(float c) {
    return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

bool CLight::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    // A light is dropped only when all three components are at or below MinColour; (0, 0, 0.02) is
    // still collected.
    if (!IsActive() || (colour.x <= MinColour && colour.y <= MinColour && colour.z <= MinColour))
        return visible;
    if (type == render::LightType::Directional) {
        // After the directional lights met before this one: the first visited is the sun the meshes are lit by.
        auto firstPoint = std::find_if(context.lights.begin(), context.lights.end(), [](render::ISceneLight* light) {
            return light->GetLightType() != render::LightType::Directional;
        });
        // With D1 and P1 listed, a new directional D2 goes in before P1, giving D1, D2, P1.
        context.lights.insert(firstPoint, this);
    } else if (context.viewer == nullptr || !context.viewer->IsSphereOutside(GetPosition(), range)) {
        context.lights.push_back(this);
    }
    return visible;
}

bool CLight::Draw(render::FrameVisitContext& context) {
    const CViewer* camera = dynamic_cast<const CViewer*>(context.viewer);
    return camera == nullptr || DrawIcon(camera->view);
}

void CLight::SetActive(bool on) {
    CObj::SetActive(on);
    // Must follow the base call, since switching off recomputes the flag from WantsVisit(), which
    // asks IsActive().
    PropagateVisitFlag(on);
}

void CLight::SetRange(float r) {
    range = std::min(r, MaxRange);
    // SetRange(10) gives (1, 0.1, 0.1); SetRange(10000) caps range at 5000 but still uses 1/10000
    // as the linear term.
    attenuation = math::Vec3{1, 1 / r, 1 / (0.1f * r * r)};
}

uint32_t CLight::IconColour() const {
    return ColourByte(alpha) << 24 | ColourByte(colour.x) << 16 | ColourByte(colour.y) << 8 | ColourByte(colour.z);
}

bool CLight::DrawIcon(const math::Mat4& view) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !device->IsReady())
        return true;
    math::Vec3 p;
    math::Vec3MulMat4(p, view, GetPosition());
    const uint32_t argb = IconColour();
    const render::ColourVertex corners[4] = {
        {p.x - IconHalfSize, p.y + IconHalfSize, p.z, argb},
        {p.x + IconHalfSize, p.y + IconHalfSize, p.z, argb},
        {p.x - IconHalfSize, p.y - IconHalfSize, p.z, argb},
        {p.x + IconHalfSize, p.y - IconHalfSize, p.z, argb},
    };
    render::DrawViewQuad(*device, corners, IconRenderMode);
    if (type != render::LightType::Directional)
        mesh::DrawDebugSphere(math::BoundingSphere{GetPosition(), range}, *device, argb & 0x1FFFFFFFu);
    return true;
}

} // namespace world
