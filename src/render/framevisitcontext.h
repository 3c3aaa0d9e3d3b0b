#pragma once
// FrameVisitContext: the per-frame collector between the scene tree and the draw passes. Its owner (the level
// manager, the cockpit) empties it with Reset at the start of every frame, sets the frame's camera, and lets the
// scene visit it: every visible object puts itself on the list of its kind or into the slot of its kind.
// Everything that runs after the visit (draw passes, lights, the shadow pass, sound) reads these lists instead of
// walking the tree a second time. Plain pointers are safe here only because nothing leaves the tree between the
// visit and the last pass; never keep one past the frame. Every list takes its nodes from the pool allocator.
// Game thread only.
#include "core/base.h"
#include "core/poolallocator.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "math/types.h"

namespace render {

class CShadowBuffer;
class ISceneLight;
class IShadowTerrain;
class ViewFrustum;

// A mesh object inside the view: its world sphere, the object and its squared distance to the camera (the sort
// key of the mesh passes).
struct MeshListEntry {
    math::BoundingSphere sphere;
    core::CBase* mesh = nullptr;
    float distanceSq = 0;
};

// An object and its squared distance to the camera (the sort key of the particle pass and the sound update).
struct DistanceEntry {
    core::CBase* object = nullptr;
    float distanceSq = 0;
};

// Which of its tiles a terrain drawing draws. The main view draws the tiles the far fade leaves opaque first, then
// the sky behind them, then the fading tiles over the sky: the ground hides most of the sky, and the rasteriser
// rejects those pixels by depth before shading them.
enum class TerrainTiles : uint8_t { All, Opaque, Fading };

class FrameVisitContext : public game::IFrameContext {
public:
    using ObjectList = core::PoolList<core::CBase*>;
    using MeshList = core::PoolList<MeshListEntry>;
    using DistanceList = core::PoolList<DistanceEntry>;
    using LightList = core::PoolList<ISceneLight*>;
    using ViewerList = core::PoolList<ViewFrustum*>;

    // Every list empty, both matrices identity, no pointers set.
    FrameVisitContext() = default;
    FrameVisitContext(const FrameVisitContext&) = delete;
    FrameVisitContext& operator=(const FrameVisitContext&) = delete;

    // Empties every list and clears the terrain, sky, cockpit, water, camera, shadow-buffer, shadow-terrain and
    // reflection-region slots. The water height and the two matrices keep their values.
    void Reset();

    core::CBase* terrain = nullptr; // the level map, when visible
    core::CBase* sky = nullptr;     // the sky mesh, when visible and inside the view
    // Set by the draw passes while they draw: the terrain's tiles a terrain drawing draws, and whether the sky is
    // drawn behind ground already drawn (at the far end of the depth range, with the depth test on).
    TerrainTiles terrainTiles = TerrainTiles::All;
    bool skyBehindDrawnGround = false;
    // Directional lights first, then point lights inside the view; each group in the order of the visit.
    LightList lights;
    ObjectList coronas;
    ObjectList glows; // glows and aligned glows
    ObjectList glowCones;
    ObjectList debugVolumes; // triggers and blasts
    MeshList meshes;
    DistanceList particles;
    ObjectList polyStrips;
    ObjectList bolts;
    DistanceList soundSources;
    ObjectList weaponSystems;
    ObjectList feelers;
    ObjectList shadowCasters;
    ObjectList reflected;
    MeshList cloneMeshes;
    core::CBase* cockpit = nullptr;
    core::CBase* water = nullptr;
    // Written by the water reflection pass, so a visit tests reflections against the previous frame's height.
    float waterHeight = 0;
    // Set by the water reflection pass while it draws, when the visible water samples only part of its texture:
    // that part as planes of the camera's own view, which the mirrored drawings test their mirrored bounds
    // against. Null otherwise (the camera's frustum then stands for the whole texture).
    const ViewFrustum* reflectionRegion = nullptr;
    MeshList farFadeMeshes;
    MeshList farFadeClones;
    math::Mat4 viewMatrix;
    math::Mat4 projectionMatrix;
    // The frame's view x projection, written by the corona pass for the coronas it draws in screen space.
    math::Mat4 coronaViewProjection;
    // The frame's camera, whose planes every visit tests against; set by the owner after Reset.
    ViewFrustum* viewer = nullptr;
    // Every camera visited this frame, in visit order.
    ViewerList viewers;
    CShadowBuffer* shadowBuffer = nullptr;
    // The terrain the shadow projection and the casters measure heights on (GetShadowTerrain), set by the owner
    // after Reset; null without a level map.
    const IShadowTerrain* shadowTerrain = nullptr;
};

} // namespace render
