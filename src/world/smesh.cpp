/*
 * Enters meshes into the frame's lists during the visit and draws them when asked. The visit
 * builds a world sphere from the object's current rotation, position and scale, tests it against
 * the view, the shadow buffer and the mirrored view, and pushes the object's pointer into the
 * context for each test it passes. The draw methods set the world matrix on the device before they
 * hand over to the mesh. CSMesh can enter the view, shadow and reflection lists, CGstMesh only the
 * last two, and CSky takes a single place of its own in the context.
 */
#include "world/smesh.h"

#include "app/constants.h"
#include "math/matrix.h"
#include "math/transform.h"
#include "mesh/qodmgr.h"
#include "render/deviceguards.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/shaderconstants.h"
#include "render/shadowbuffer.h"
#include "world/objflags.h"
#include "world/viewer.h"

namespace world {

namespace {

// Lighting, depth writes and depth test off, alpha blending.
constexpr uint32_t SkyMode = 0xE0000005u;

float DistanceSq(const math::Vec3& a, const math::Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The camera position of the frame: the viewer's, or the one the device's view matrix places.
math::Vec3 CameraPosition(const render::FrameVisitContext& context, const render::CRenderDevice* device) {
    // A context viewer of another type, or none, falls through to the device's view matrix.
    if (const auto* viewer = dynamic_cast<const world::CViewer*>(context.viewer))
        return viewer->GetPosition();
    math::Vec3 position;
    if (device != nullptr)
        math::Mat4CameraPosition(device->Transforms().GetViewTransform(), position);
    return position;
}

// Without a frustum nothing is culled: every sphere counts as inside.
bool Inside(const render::ViewFrustum* frustum, const math::BoundingSphere& s) {
    return frustum == nullptr || !frustum->IsSphereOutside(s.centre, s.radius);
}

} // namespace

// An object without a mesh gets the shared empty sphere, so callers need no null check.
const math::BoundingSphere& CSMesh::GetLocalBoundingSphere() const {
    return mesh != nullptr ? mesh->boundingSphere : app::EmptyBoundingSphere;
}

math::Mat4 CSMesh::WorldMatrix() const {
    math::Mat4 m;
    math::MatrixRotationQuaternion(m, rotation);
    // Only the rotation rows are scaled, so the position is not: with scale 2, no rotation and
    // position (10, 0, 0), the point (1, 0, 0) lands at (12, 0, 0).
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            m.m[row][c] *= scale;
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    return m;
}

// Computed at each call, so it follows a move made since any stored bounds were built.
math::BoundingSphere CSMesh::CurrentWorldSphere() const {
    math::BoundingSphere s = GetLocalBoundingSphere();
    s.Transform(rotation, position, scale);
    return s;
}

bool CSMesh::IsStaticShaded() const {
    return (appFlags & world::appflag::StaticShaded) != 0;
}

bool CSMesh::ReceivesShadow() const {
    return (displayFlags & world::displayflag::ReceivesShadow) != 0;
}

void CSMesh::CollectShadowAndReflection(render::FrameVisitContext& context, const math::BoundingSphere& s,
                                        bool aboveWaterOnly) {
    if ((displayFlags & world::displayflag::CastsShadow) != 0 && context.shadowBuffer != nullptr &&
        Inside(context.shadowBuffer, s)) {
        const render::IShadowTerrain* terrain = context.shadowTerrain;
        // Height 0 stands in when there is no terrain. With radius 5, position 12 and terrain at
        // 20, the difference of -8 is below -5 and the object casts nothing.
        const float h = terrain != nullptr ? terrain->GetCellMaxHeight(position) : 0.0f;
        // Casters sunk deeper than their radius into the terrain throw nothing onto it.
        if (position.y - h > -s.radius)
            context.shadowCasters.push_back(this);
    }
    if ((appFlags & world::appflag::Reflected) != 0 &&
        (!aboveWaterOnly || s.centre.y + s.radius > context.waterHeight)) {
        math::BoundingSphere mirrored = s;
        // Mirrors the centre in the water plane: at water height 10, a centre at 14 goes to 6. The
        // mirrored sphere is what has to be in view, so an object outside the view can still be
        // reflected.
        mirrored.centre.y = 2.0f * context.waterHeight - s.centre.y;
        if (Inside(context.viewer, mirrored))
            context.reflected.push_back(this);
    }
}

bool CSMesh::Visit(render::FrameVisitContext& context, bool visible) {
    const bool r = CObj::Visit(context, visible);
    if (!IsVisible())
        return r;
    const math::BoundingSphere s = CurrentWorldSphere();
    if (r && Inside(context.viewer, s)) {
        const math::Vec3 camera = CameraPosition(context, render::GetRenderDevice());
        // The squared distance is taken from the object's position, not from the sphere's centre.
        context.meshes.push_back(render::MeshListEntry{s, this, DistanceSq(position, camera)});
    }
    // Outside the view test on purpose: an object off screen may still throw a shadow or show in
    // the water.
    CollectShadowAndReflection(context, s, true);
    return r;
}

bool CSMesh::DrawMesh(render::FrameVisitContext& context, bool opaque, bool translucent, bool useShader) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (mesh == nullptr || device == nullptr)
        return true;
    // Set first, as the shader constant calls below are given no matrix and rely on the device's
    // transforms.
    device->Transforms().SetWorldTransform(WorldMatrix());
    if (device->GetCaps().vertexShaderVersion >= platform::gfx::ShaderVersion11) {
        device->Shaders().SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
        device->Shaders().SetVSConstWorldView(render::vsconst::WorldView);
        device->Shaders().SetVSConstWorldViewInverse(render::vsconst::WorldViewInverse);
        if (useShader) {
            const math::Vec3 camera = CameraPosition(context, device);
            const float c[4] = {camera.x, camera.y, camera.z, 1.0f};
            device->Shaders().SetVertexShaderConstant(render::vsconst::CameraPosition, c, 1);
        }
        device->Shaders().SetVSConstWorld(render::vsconst::World);
    }
    mesh->Draw(*device, opaque, translucent, useShader);
    // The shadow goes over the surface just drawn, and only in the opaque pass without a shader,
    // so an object drawn in several passes does not receive it in each.
    if (opaque && !useShader && ReceivesShadow() && context.shadowBuffer != nullptr)
        mesh->DrawReceivedShadow(*device, *context.shadowBuffer);
    return true;
}

bool CSMesh::DrawShadow(uint32_t shadowColor) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (mesh == nullptr || device == nullptr)
        return true;
    // The same matrix as in DrawMesh, so the shadow matches the drawn mesh.
    device->Transforms().SetWorldTransform(WorldMatrix());
    mesh->DrawShadow(*device, shadowColor, (displayFlags & world::displayflag::HighShadowQuality) != 0);
    return true;
}

// ---- CGstMesh ------------------------------------------------------------------------------------------------------

bool CGstMesh::Visit(render::FrameVisitContext& context, bool visible) {
    const bool r = CObj::Visit(context, visible);
    // Never enters the view's mesh list. Passing false also lets objects wholly under the water
    // into the reflection, and the base visit's result does not matter here.
    if (IsVisible())
        CollectShadowAndReflection(context, CurrentWorldSphere(), false);
    return r;
}

// ---- CSky ----------------------------------------------------------------------------------------------------------

bool CSky::Visit(render::FrameVisitContext& context, bool visible) {
    // A hidden sky returns before the base visit. Both paths hand back the caller's flag, not the
    // base result.
    if (!IsVisible())
        return visible;
    if (CObj::Visit(context, visible))
        context.sky = this;
    return visible;
}

bool CSky::Draw(render::FrameVisitContext& context) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (mesh == nullptr || device == nullptr)
        return true;
    // The sky's own projection reaches a hundred times further; the frame's comes back afterwards.
    render::ProjectionGuard frameProjection(*device);
    // With any other viewer the projection already set on the device stays in use.
    if (const auto* viewer = dynamic_cast<const world::CViewer*>(context.viewer)) {
        math::Mat4 sky;
        device->Transforms().SetProjectionTransform(viewer->BuildSkyProjection(sky));
    }
    // Texture 0 is bound when the mesh has no materials, instead of reading past an empty list.
    device->Textures().SetTexture(mesh->materials.empty() ? 0 : mesh->materials[0].texture0, 0);
    // Behind ground already drawn the sky goes to the far end of the depth range with the depth test on: the
    // ground hides it there as it would have covered it, and hidden pixels are not shaded at all.
    render::ViewportGuard viewport(*device);
    if (context.skyBehindDrawnGround) {
        platform::gfx::Viewport far = viewport.Saved();
        // Equal ends squeeze the depth range to one value, so every sky pixel lands at depth 1.
        far.minZ = far.maxZ = 1.0f;
        device->Transforms().SetViewport(far);
        // Clearing this one bit turns the depth test back on; the rest of the sky mode, with depth
        // writes off, stays.
        device->States().SetRenderMode(SkyMode & ~render::rendermode::ZTestOff, 0, -1);
    } else {
        // The viewport was not changed on this path, so the guard has nothing to put back.
        viewport.Dismiss();
        device->States().SetRenderMode(SkyMode, 0, -1);
    }
    device->Transforms().SetWorldTransform(WorldMatrix());
    mesh->BindBuffers(*device, false);
    // Only the first subset is drawn, matching the single texture bound above.
    mesh->DrawSubset(*device, 0);
    return true;
}

} // namespace world
