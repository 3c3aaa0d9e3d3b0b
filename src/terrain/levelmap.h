#pragma once
// CLevelMap ("clevelmap"): the level's terrain, a height field of square tiles from a QLM file (qlmfile.h). Vertex
// normals are indices into a 256-entry palette; the sunlight is baked into one colour map spread across the
// entire terrain; each cell shows one 64 x 64-texel square of the tile atlas. Scripts add the detail texture and
// the ambient colour. It answers the ground queries (terrainmap.h), the play-area potential
// (gamepotential.h) and the reference thresholds the player's controller reads, and draws itself in the frame's
// terrain pass and into the water's reflection (terrainrenderer.h).
//
// At most one level map exists at a time: its constructor attaches it to world::GetLevelMap(), to the scene core's
// world::GetTerrainSurface() and to the render area's shadow terrain (the sun's shadow projection measures heights
// on it); its destructor detaches all three. Its position plays no part: the terrain lies from (0, 0) to
// (cells x * cell size, cells z * cell size).
//
// A load that fails in the file's header or its grids changes nothing: they are read and checked into new buffers
// first. One that fails after them (the normals or the texture names) keeps what read good: the new grids, and the
// new normals when only the names failed, with the old textures. The collision side is set up by PostLoad
// (collision on, type terrain, mask ray); the collision records themselves belong to the collision system. Game
// thread only.
#include <string>
#include <vector>

#include "core/commandprototype.h"
#include "math/types.h"
#include "render/frameobject.h"
#include "render/services.h"
#include "render/shadowbuffer.h"
#include "terrain/gamepotential.h"
#include "terrain/services.h"
#include "terrain/terrainmap.h"
#include "terrain/terrainrenderer.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace world {

class CLevelMap final : public CObj,
                        public ITerrainSurface,
                        public render::IShadowTerrain,
                        public render::ITerrainReflection {
public:
    // Made with the render device that exists (its vertex ring, quad indices and programs); "CFG_GFX_SHADOWS" is
    // read once here.
    CLevelMap();
    ~CLevelMap() override;

    // PostLoad: the object's Init, run when it is initialised (with no map) and after every load. Fires no "init".
    bool Init() override { return PostLoad(); }
    // Frees the height trees; fires no "exit".
    bool Exit() override;
    // The base visit, then, while visible, the level map is the frame's terrain whatever the view test gave.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool Draw(render::FrameVisitContext& context) override;
    bool DrawReflection(render::FrameVisitContext& context, float waterHeight) override;
    core::CClassDescriptor* GetCollisionClass() const override { return Descriptor; }
    // The record covers the whole terrain: x from 0 to cells x * cell size, z likewise.
    void UpdateCollisionRecord() override;

    // "loadmap": reads the QLM file through the file manager and, when it is good, takes its grids, then loads the
    // colour map (exempt from the texture shrink) and the atlas by the names in the file. A texture that cannot
    // be loaded leaves its index at 0 without failing the load. False, with nothing changed, when the file cannot
    // be read or is refused before its normals; false, with the grids (and the normals) that read good taken and
    // their height trees built, when its normals or texture names fail.
    bool Load(const std::string& name);
    // Rebuilds the height trees for the current grids and switches collision on as terrain (type 16) hit by rays
    // (mask 2).
    bool PostLoad();
    void BuildHeightQuadtrees() { map_.BuildHeightQuadtrees(); }
    void FreeHeightQuadtrees() { map_.FreeHeightQuadtrees(); }

    // ---- queries (terrainmap.h) ------------------------------------------------------------------------------
    GridPoint WorldToGrid(const math::Vec3& p) const { return map_.WorldToGrid(p); }
    GridPoint NearestVertex(const math::Vec3& p) const { return map_.NearestVertex(p); }
    float GetCellMaxHeight(const math::Vec3& p) const override { return map_.GetCellMaxHeight(p); }
    float GetHeight(const math::Vec3& p) const override { return map_.GetHeight(p); }
    float MaxHeightInRadius(const math::Vec3& p, float radius) const { return map_.MaxHeightInRadius(p, radius); }
    math::Vec3 AverageNormal(const math::Vec3& p, float radius) const { return map_.AverageNormal(p, radius); }
    math::Vec3 RayHit(const math::Vec3& start, const math::Vec3& direction, float length) const override {
        return map_.RayHit(start, direction, length);
    }
    math::Vec3 RayHitCoarse(const math::Vec3& start, const math::Vec3& direction, float length) const {
        return map_.RayHitCoarse(start, direction, length);
    }

    // ---- the play area ---------------------------------------------------------------------------------------
    void AddGamePot(float x, float z, float strength) {
        potentialSources_.push_back(world::GamePotential{x, z, strength});
    }
    void ClearGamePots() { potentialSources_.clear(); }
    // FLT_MAX without sources.
    float GamePotential(const math::Vec3& p) const { return SumGamePotential(potentialSources_, p); }
    math::Vec3 GamePotentialGradient(const math::Vec3& p) const {
        return world::GamePotentialGradient(potentialSources_, p);
    }
    const std::vector<world::GamePotential>& GamePotentials() const { return potentialSources_; }
    // The player's play-area band: 0 at a potential of at least in, 1 at least mid, 2 at least out, else 3; and
    // its height band: 2 above out, 1 above mid, else 0.
    void SetRefPot(float in, float mid, float out) { refPotentials_ = {in, mid, out}; }
    void SetRefHeight(float mid, float out) { refHeights_ = {mid, out}; }
    const std::array<float, 3>& RefPotentials() const { return refPotentials_; }
    const std::array<float, 2>& RefHeights() const { return refHeights_; }

    // ---- what scripts set ------------------------------------------------------------------------------------
    // From an ARGB word, each channel / 255.
    void SetAmbient(uint32_t argb);
    // "settex": false, with the detail texture unchanged, when the texture cannot be loaded.
    bool SetDetailTexture(const std::string& name);
    void SetShowBox(int32_t value) { showBox_ = value; }
    int32_t ShowBox() const { return showBox_; }

    const TerrainMap& Map() const { return map_; }
    const TerrainSurface& Surface() const { return surface_; }
    int ColourMapWidth() const { return colourMapWidth_; }
    int ColourMapHeight() const { return colourMapHeight_; }
    const CTerrainRenderer& Renderer() const { return renderer_; }

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

private:
    // A texture named by the file: -1 when it cannot be loaded, or when its name could reach outside the folders
    // the game reads from.
    int LoadMapTexture(const std::string& name, bool noShrink);

    TerrainMap map_;
    TerrainSurface surface_;
    int colourMapWidth_ = 0, colourMapHeight_ = 0;
    std::vector<world::GamePotential> potentialSources_;
    std::array<float, 3> refPotentials_{1e-6f, 5e-7f, 1e-7f};
    std::array<float, 2> refHeights_{1000.0f, 2000.0f};
    int32_t showBox_ = 0;
    CTerrainRenderer renderer_;

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CLevelMap> attached_{levelMapSlot, this};
    core::ServiceAttachment<ITerrainSurface> attachedAsSurface_{terrainSurfaceSlot, this};
    core::ServiceAttachment<const render::IShadowTerrain> attachedForShadows_{render::shadowTerrainSlot, this};
};

} // namespace world
