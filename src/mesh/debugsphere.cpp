/*
 * Draws the sphere by borrowing the mesh manager's shared record: the placement goes into the
 * world transform, the colour and states into the device, and the record then binds its own
 * buffers and draws its range 0.
 */
#include "mesh/debugsphere.h"

#include "mesh/qodmgr.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"

namespace mesh {

namespace {

// Lighting and depth writes off, no blending.
constexpr uint32_t SphereRenderMode = 0xC0000000u;

} // namespace

void DrawDebugSphere(const math::BoundingSphere& sphere, render::CRenderDevice& device, uint32_t argb) {
    CQODManager* manager = GetQODManager();
    CQOD* unit = manager != nullptr ? manager->GetSphere() : nullptr;
    if (unit == nullptr)
        return;
    math::Mat4 place;
    // Radius 5 and centre (10, 0, 0) take the unit vertex (1, 0, 0) to (15, 0, 0).
    place.m[0][0] = place.m[1][1] = place.m[2][2] = sphere.radius;
    place.m[3][0] = sphere.centre.x;
    place.m[3][1] = sphere.centre.y;
    place.m[3][2] = sphere.centre.z;
    device.Transforms().MultiplyWorldTransform(place);
    device.Textures().SetTexture(0, 0);
    device.States().SetTextureFactor(argb);
    device.States().SetFillMode(platform::gfx::FillMode::Wireframe);
    device.States().SetRenderMode(SphereRenderMode, render::PresetFactorOnly, -1);
    unit->BindBuffers(device, false);
    unit->DrawSubset(device, 0);
    device.States().SetFillMode(platform::gfx::FillMode::Solid);
}

} // namespace mesh
