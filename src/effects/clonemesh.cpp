/*
 * Places copies of one mesh by script command, picks those worth drawing in a visit and draws
 * them. Adding a clone stores its placement and grows a running union sphere, which becomes the
 * object's own bounds and position. A clone's sphere is not stored but made on demand from the
 * mesh's current sphere. The visit writes a mark on each clone and the drawing reads it, so a draw
 * shows what the last marking visit chose. Drawing changes the device's fade and fog ranges for
 * its own use and puts them back.
 */
#include "effects/clonemesh.h"

#include <cmath>

#include "app/constants.h"
#include "core/commandbinding.h"
#include "math/transform.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "render/shaderconstants.h"
#include "world/viewer.h"

namespace world {

namespace clonemesh {

// Left squared, so that the visit compares distances without taking a root for each clone.
float DistanceSq(const math::Vec3& a, const math::Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The scale multiplies only the rotation block and the translation goes in the fourth row, so the
// position itself is not scaled. Example: with no rotation, scale 2 and position (10, 0, 0), the
// mesh point (1, 0, 0) lands at (12, 0, 0).
math::Mat4 PlacementMatrix(const CloneRecord& clone) {
    math::Mat4 m;
    math::MatrixRotationQuaternion(m, clone.rotation);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            m.m[row][c] *= clone.scale;
    m.m[3][0] = clone.position.x;
    m.m[3][1] = clone.position.y;
    m.m[3][2] = clone.position.z;
    return m;
}

// A sphere whose centre and radius are numbers, and whose distance to the camera the visit can square.
bool Finite(const math::BoundingSphere& s) {
    // Squares are tested too, because a finite float can overflow when squared: 1e20 is finite,
    // but its square is beyond the float range. The factor 4 matches the 4 r^2 term in the visit's
    // distance test.
    return math::IsFinite(s.centre) && std::isfinite(s.radius) && std::isfinite(math::Vec3Dot(s.centre, s.centre)) &&
           std::isfinite(s.radius * s.radius * 4.0f);
}

} // namespace clonemesh

// Without a mesh the empty sphere is placed instead, so clones can be added before the mesh is
// set; the union is then remade on the first add after it.
math::BoundingSphere CClMesh::CloneSphere(const CloneRecord& clone) const {
    math::BoundingSphere s = mesh != nullptr ? mesh->boundingSphere : app::EmptyBoundingSphere;
    s.Transform(clone.rotation, clone.position, clone.scale);
    return s;
}

bool CClMesh::AddClone(const math::Vec3& at, float cloneScale, const math::Quat& q) {
    CloneRecord clone;
    clone.position = at;
    clone.scale = cloneScale;
    clone.rotation = q;
    const math::BoundingSphere own = CloneSphere(clone);
    // A refused clone leaves here before any member is touched.
    if (!math::IsFinite(at) || !std::isfinite(cloneScale) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
        !std::isfinite(q.z) || !std::isfinite(q.w) || !clonemesh::Finite(own))
        return false;
    // The union is grown from the one kept for the clones before, so that a field of thousands of clones is added
    // in time linear in their number; it is made again from every clone only when the mesh, whose sphere each
    // clone's is made from, is not the one it was made with.
    const math::BoundingSphere meshSphere = mesh != nullptr ? mesh->boundingSphere : app::EmptyBoundingSphere;
    const math::Vec3 &held = unionMeshSphere_.centre, &now = meshSphere.centre;
    // The sphere is compared by value besides the pointer, so a record whose bounds changed in
    // place also forces a remake. The refreshed union stays even if the new clone is refused
    // below, since it covers only clones already stored.
    if (unionMesh_ != mesh || held.x != now.x || held.y != now.y || held.z != now.z ||
        unionMeshSphere_.radius != meshSphere.radius) {
        // With no clones there is nothing to merge, and union_ is overwritten below by the first
        // clone's own sphere.
        if (!clones.empty()) {
            union_ = CloneSphere(clones.front());
            for (size_t i = 1; i < clones.size(); ++i)
                union_.Merge(CloneSphere(clones[i]));
        }
        unionMesh_ = mesh;
        unionMeshSphere_ = meshSphere;
    }
    // The first clone starts the union with its own sphere, so no default sphere is merged in and
    // stretches it.
    math::BoundingSphere u = own;
    if (!clones.empty()) {
        u = union_;
        u.Merge(own);
        // Two spheres that pass alone can still merge into one too large to square, so the union
        // is tested before it is stored.
        if (!clonemesh::Finite(u))
            return false;
    }
    // From here on nothing can refuse the clone, so the list, the union and the object's bounds
    // change together.
    clones.push_back(clone);
    union_ = u;
    worldSphere = u;
    position = u.centre;
    PositionChanged();
    // The local radius is the world radius with the object's scale divided out: radius 50 at scale
    // 2 gives 25. A scale of zero divides by 1 instead. The local centre is the origin because the
    // position was just set to the union's centre.
    const float inverse = scale != 0.0f ? 1.0f / scale : 1.0f;
    localSphere.centre = math::Vec3{};
    localSphere.radius = u.radius * inverse;
    MarkDirty();
    return true;
}

bool CClMesh::UpdateBoundingSphere() {
    displayFlags &= static_cast<uint8_t>(~displayflag::TransformDirty);
    return true;
}

bool CClMesh::Visit(render::FrameVisitContext& context, bool visible) {
    const bool r = CObj::Visit(context, visible);
    // Leaving early keeps the marks of an earlier visit and queues nothing here.
    if (!r || !IsVisible())
        return r;
    const auto* viewer = dynamic_cast<const CViewer*>(context.viewer);
    if (viewer == nullptr)
        return r;
    const math::Vec3 camera = viewer->GetPosition();
    // The view factor shortens the viewer's range: at the default 0.5, a view distance of 1000
    // with range factor 1 gives 500.
    const float maxDist = viewFactor * (viewer->ViewDistance() * static_cast<float>(viewer->RangeFactor()));
    bool any = false;
    // Runs over the whole list without stopping at the first hit, because each mark has to be
    // renewed for the drawing.
    for (CloneRecord& clone : clones) {
        clone.visible = false;
        const math::BoundingSphere s = CloneSphere(clone);
        // Generous on purpose: a clone whose sphere reaches within the distance with twice its radius is tested.
        if (maxDist * maxDist > clonemesh::DistanceSq(s.centre, camera) - 4.0f * s.radius * s.radius)
            clone.visible = !viewer->IsSphereOutside(s.centre, s.radius);
        any = any || clone.visible;
    }
    // One entry stands for all the clones, and its squared distance is measured to the object's
    // position, not to the nearest clone.
    if (any)
        context.cloneMeshes.push_back(
            render::MeshListEntry{worldSphere, this, clonemesh::DistanceSq(position, camera)});
    return r;
}

bool CClMesh::DrawMesh(render::FrameVisitContext&, bool opaque, bool translucent, bool useShader) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (mesh == nullptr || device == nullptr)
        return true;
    const bool vs11 = device->GetCaps().vertexShaderVersion >= platform::gfx::ShaderVersion11;
    // Kept for the end of the method: these ranges belong to the device, and later meshes would
    // otherwise fade and fog over this object's shortened ones.
    const float fadeStart = device->States().GetFarFadeStart(), fadeEnd = device->States().GetFarFadeEnd();
    const float fogStart = device->States().GetFogStart(), fogEnd = device->States().GetFogEnd();
    // Example: at view factor 0.5 a far fade from 1000 to 1200 becomes 436 to 536 while the clones
    // are drawn.
    if (useShader) {
        // The clones fade out over the object's share of the far range.
        device->States().SetFarFadeRange(fadeStart * viewFactor - 64.0f, fadeEnd * viewFactor - 64.0f);
        if (!vs11)
            device->States().SetFogRange(fogStart * viewFactor, fogEnd * viewFactor);
        device->Shaders().SetVSConstFog(render::vsconst::Fog);
    }
    for (const CloneRecord& clone : clones) {
        if (!clone.visible)
            continue;
        // The clone's placement replaces the object's own matrix. The shader constants below
        // depend on the world transform, so they are sent again for each clone, after it is set.
        device->Transforms().SetWorldTransform(clonemesh::PlacementMatrix(clone));
        if (vs11) {
            device->Shaders().SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
            device->Shaders().SetVSConstWorldView(render::vsconst::WorldView);
            device->Shaders().SetVSConstWorldViewInverse(render::vsconst::WorldViewInverse);
            device->Shaders().SetVSConstWorld(render::vsconst::World);
        }
        mesh->Draw(*device, opaque, translucent, useShader);
    }
    // Mirrors the conditions above, so only what was changed is put back.
    if (useShader) {
        device->States().SetFarFadeRange(fadeStart, fadeEnd);
        if (!vs11)
            device->States().SetFogRange(fogStart, fogEnd);
    }
    return true;
}

namespace clonemesh {

// Arguments 0 to 2 are the position, 3 the scale and 4 to 7 the quaternion; a clone that AddClone
// refuses becomes a script error.
bool CmdAddClone(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CClMesh>(o)->AddClone(math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)}, p->ArgFloat(3),
                                          math::Quat{p->ArgFloat(4), p->ArgFloat(5), p->ArgFloat(6), p->ArgFloat(7)}))
        return p->FailFor(o, "value out of range.");
    return true;
}

} // namespace clonemesh

core::CommandTable CClMesh::Commands() {
    using enum core::Mark;
    // Static, so the rows outlive the call. The first two names share one handler and signature,
    // so they behave alike.
    static const core::CommandDef rows[] = {
        {"addclone", "v:ffffffff", "ADCL", clonemesh::CmdAddClone, "addclone x y z s qx qy qz qw", LevelObjects},
        {"ac", "v:ffffffff", "ADC2", clonemesh::CmdAddClone, "addclone x y z s qx qy qz qw", LevelObjects},
        {"setviewf", "v:f", "STVF", core::Set<&CClMesh::viewFactor, core::Finite<>>, "setviewf real", LevelObjects},
    };
    return rows;
}

} // namespace world
