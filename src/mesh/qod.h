#pragma once
// CQOD: one mesh record as the mesh manager keeps it for the whole run, and how it is put on the screen.
//
// A record holds its vertices and triangles in GPU buffers, the attribute ranges (range i is drawn with material
// i), the materials with their render modes, presets, textures and texture-scroll slots, its local bounds, and
// the collision tree with the low-detail collision mesh the tree may refer to. Records come in two kinds:
//   - static-buffer meshes (files of version 3.02 on): drawn by the fixed-function pipeline through a
//     declaration-only shader of their vertex format, or through the manager's programmable mesh shader of that
//     format, which adds per-vertex fog and the far fade;
//   - library meshes (files before 3.02 and the built-in shapes): drawn only by the fixed-function pipeline with
//     their own vertex format. The programmable path draws nothing for them.
//
// The mesh objects set the world transform and the matrix constants and call Draw; the draw passes choose the
// path and the sweep (opaque materials, translucent ones). Game thread only, inside the device's scene.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/types.h"
#include "mesh/collisiontree.h"
#include "mesh/qodmesh.h"
#include "render/gpubuffers.h"

namespace render {
class CRenderDevice;
class CShadowBuffer;
} // namespace render

namespace mesh {

struct MeshMaterial {
    uint32_t renderMode = 0; // RenderModeFlags; blend type 0 draws in the opaque sweep
    int preset = 0;          // TextureStagePreset
    int texture0 = 0;        // texture indices of stages 0 and 1, 0 = none
    int texture1 = 0;
    int animSlot = -1; // texture-animation slot, -1 = none

    uint32_t BlendType() const { return renderMode & 0xFu; }
    bool AlphaTested() const { return (renderMode & 0x10000000u) != 0; }
};

class CQOD {
public:
    CQOD() = default;
    ~CQOD() { Destroy(); }
    CQOD(const CQOD&) = delete;
    CQOD& operator=(const CQOD&) = delete;

    // Binds stream 0, the indices and the vertex shader (programmable or declaration-only). A library mesh
    // (versions 3.00 and 3.01, the debug shapes) binds its own format instead, except on the programmable path
    // when there is a program for its format; false when it bound its own format.
    bool BindBuffers(render::CRenderDevice& device, bool programmable);
    // One indexed draw of attribute range i with the current primitive type; nothing for a range the record
    // does not have.
    void DrawSubset(render::CRenderDevice& device, size_t i);
    // The opaque materials (blend type 0), the translucent ones, or both; through the programmable shader when
    // useShader is set and the device has vertex shaders (a record without a program for its format draws on the
    // fixed path then, without the far fade). A record without materials draws range 0 untextured in every
    // call.
    void Draw(render::CRenderDevice& device, bool opaque, bool translucent, bool useShader);
    // The silhouette in the shadow colour: the collision mesh when highQuality is not set and there is one,
    // else every material that casts (alpha-tested ones textured, opaque and alpha-blended ones flat).
    void DrawShadow(render::CRenderDevice& device, uint32_t shadowColor, bool highQuality);
    // The sun's shadow map laid over what the opaque sweep drew (the opaque ranges again, darkening by the map);
    // nothing before the shadow pass of the frame drew the map.
    void DrawReceivedShadow(render::CRenderDevice& device, const render::CShadowBuffer& shadow);
    // The low-detail collision mesh, flat in the colour, from memory; nothing without one.
    void DrawCollisionMesh(render::CRenderDevice& device, uint32_t color);
    // Stream 0 only.
    void BindStream(render::CRenderDevice& device);
    // Stream 0, the indices and the given vertex shader.
    bool BindWithShader(render::CRenderDevice& device, uint32_t shader);
    // Each range's vertices as a point list.
    void DrawPoints(render::CRenderDevice& device);
    // The largest index plus one (0 without indices).
    uint32_t GetVertexCount() const;
    const MeshMaterial* GetMaterial(size_t i) const { return i < materials.size() ? &materials[i] : nullptr; }
    // Moves the buffers into the software-processing pool when the device's vertex shaders are older than the
    // version; true when nothing had to move or the move worked.
    bool CreateSoftwareVB(render::CRenderDevice& device, uint32_t minimumVersion);
    // Releases everything the record owns.
    void Destroy();

    std::string name;
    bool libraryMesh = false;
    bool builtinShape = false; // the debug sphere or cylinder: always the fixed path
    std::unique_ptr<render::CStaticVB> vertexBuffer;
    std::unique_ptr<render::CStaticIB> indexBuffer;
    uint32_t stride = 0;
    uint32_t fixedShader = 0;  // declaration-only shader of the format, 0 for other formats
    uint32_t vertexShader = 0; // programmable mesh shader of the format, 0 for other formats
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    std::vector<AttributeRange> attributeRanges;
    std::vector<MeshMaterial> materials;
    math::BoundingSphere boundingSphere;
    std::unique_ptr<CollisionTree> collisionTree;
    math::Vec3 boxMin;
    math::Vec3 boxMax;
    // The collision tree may refer to these arrays: they are moved in once and never changed.
    std::vector<math::Vec3> collisionVertices;
    std::vector<uint16_t> collisionIndices;
};

} // namespace mesh
