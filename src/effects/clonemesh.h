#pragma once
// CClMesh ("cclmesh"): one mesh record drawn at many placements (clones) given by script, such as a field of
// rocks. The clones are placed in world space once and never removed; the object's sphere is their union and its
// position that sphere's centre, so moving the object afterwards does not move the clones. The visit marks the
// clones within the scaled far distance and inside the view, and queues the object on the frame's clone-mesh list
// when any is; the clone pass draws the marked ones, fading the far ones over the object's share of the far-fade
// range. Game thread only.
#include <cstdint>
#include <vector>

#include "core/commandprototype.h"
#include "math/types.h"
#include "world/smesh.h"

namespace world {

struct CloneRecord {
    math::Vec3 position; // world space
    float scale = 1;
    math::Quat rotation; // as given, not normalised
    bool visible = false;
};

class CClMesh : public CSMesh {
public:
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    const math::BoundingSphere& GetLocalBoundingSphere() const override { return localSphere; }
    // The world sphere is set by AddClone; this only clears the dirty bit.
    bool UpdateBoundingSphere() override;
    bool DrawMesh(render::FrameVisitContext& context, bool opaque, bool translucent, bool useShader) override;
    float FarFadeFactor() const override { return viewFactor; }

    // Adds a clone and grows the union sphere over it; false, with nothing changed, when the clone or the grown
    // union is no finite place (one such sphere would leave the union, and so every later clone, lost for good).
    bool AddClone(const math::Vec3& at, float cloneScale, const math::Quat& q);
    // The clone's sphere: the mesh's sphere turned, scaled and placed as the clone.
    math::BoundingSphere CloneSphere(const CloneRecord& clone) const;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    std::vector<CloneRecord> clones;
    math::BoundingSphere localSphere;
    float viewFactor = 0.5f;

private:
    // The union of the clones' spheres, and the mesh and mesh sphere it was made with.
    math::BoundingSphere union_;
    const ::mesh::CQOD* unionMesh_ = nullptr;
    math::BoundingSphere unionMeshSphere_;
};

} // namespace world
