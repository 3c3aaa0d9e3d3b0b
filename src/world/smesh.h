#pragma once
// The static mesh objects: scene objects that show one mesh record at their position, rotation and uniform scale.
//
// CSMesh ("csmesh") is the base of every mesh class. Its visit puts the object on three of the frame's lists: the
// mesh list when its sphere is inside the view, the shadow casters when it casts a shadow and its sphere is inside
// the light camera's view above the terrain, and the reflected meshes when it is mirrored in the water. The draw
// passes then call DrawMesh (the opaque or translucent materials, through the mesh shaders for far meshes) and
// DrawShadow (the silhouette for the shadow map).
//
// CGstMesh ("cgstmesh") only casts a shadow and shows in the water reflection; it never enters the mesh list.
// CSky ("csky") is the sky: drawn first, with a projection whose far plane lies 100 times farther, neither writing
// nor testing depth, so everything drawn later covers it.
//
// The records belong to the mesh manager and outlive every object. Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "math/types.h"
#include "mesh/qod.h"
#include "render/frameobject.h"
#include "world/obj.h"

namespace world {

class CSMesh : public world::CObj, public render::IMeshObject {
public:
    CSMesh() = default;
    ~CSMesh() override = default;

    bool Visit(render::FrameVisitContext& context, bool visible) override;
    // The mesh's sphere, or the shared empty one without a mesh.
    const math::BoundingSphere& GetLocalBoundingSphere() const override;
    const ::mesh::CollisionTree* GetCollisionTree() const {
        return mesh != nullptr ? mesh->collisionTree.get() : nullptr;
    }
    const ::mesh::CollisionTree* GetCollisionMesh() const override { return GetCollisionTree(); }

    bool DrawMesh(render::FrameVisitContext& context, bool opaque, bool translucent, bool useShader) override;
    bool DrawShadow(uint32_t shadowColor) override;
    bool IsStaticShaded() const override;
    bool ReceivesShadow() const override;

    // Rotation of the quaternion, its rows times the scale, the position in the fourth row.
    math::Mat4 WorldMatrix() const;
    // The local sphere placed in the world, computed afresh.
    math::BoundingSphere CurrentWorldSphere() const;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    ::mesh::CQOD* mesh = nullptr;
    ::mesh::CQOD* secondMesh = nullptr; // kept for the classes that draw two meshes

protected:
    // Step 3 of the visit: the shadow casters and the reflected meshes.
    void CollectShadowAndReflection(render::FrameVisitContext& context, const math::BoundingSphere& sphere,
                                    bool aboveWaterOnly);
};

class CGstMesh : public CSMesh {
public:
    bool Visit(render::FrameVisitContext& context, bool visible) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
};

class CSky : public CSMesh {
public:
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    // The first attribute range with the first material's texture, under the sky projection.
    bool Draw(render::FrameVisitContext& context) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
};

} // namespace world
