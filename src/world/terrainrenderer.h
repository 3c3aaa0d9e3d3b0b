#pragma once
// CTerrainRenderer: how the level map draws its terrain each frame, and mirrored into the water's reflection.
// Every tile with a grid within the camera's view distance (plus two tiles) whose box meets the view frustum becomes
// up to 256 textured quads, one per cell with a surface, written into the shared vertex ring and drawn with the
// fixed quad index buffer: one locked append and one indexed draw per tile, the vertices rebuilt every frame from
// the four-byte vertex words.
//
// Three ways of drawing, chosen per frame:
//   - detailed: vertex programs and the detail texture, when "CFG_GFX_DETAILMAP" is not 0, a detail texture is set
//     and the detail pixel program exists;
//   - shaded: vertex programs, when the standard pixel program exists;
//   - fixed: the fixed-function pipeline (no pixel programs, or "CFG_GFX_USEPS" 0).
// The programmable ways apply the sun's shadow map when the level map was made with "CFG_GFX_SHADOWS" on and the
// frame has a shadow map (the device's shadow switch); the reflection has a fixed and a programmable way too.
// Lights: only point lights are selected per tile (the sun's light is in the colour map); the ambient colour is the
// terrain's own.
//
// Owned by the level map, which creates it with itself and releases it in its destructor; the device's reset
// re-creates the ring (a dynamic buffer), the index buffer and the programs survive it. The state the drawings
// change and put back is listed with each of them in the source. Game thread only, inside the device's scene.
#include <array>
#include <cstdint>

#include "render/gpubuffers.h"
#include "world/terrainmap.h"

namespace render {
class CRenderDevice;
class FrameVisitContext;
} // namespace render

namespace world {

class CViewer;

// What the drawing needs of the level map besides the grid.
struct TerrainSurface {
    int colourMap = 0; // texture indices; 0 binds nothing
    int tileAtlas = 0;
    int detailTexture = 0; // 0 when "settex" set none
    float ambient[4] = {0, 0, 0, 1};
    int atlasWidth = 1024, atlasHeight = 1024; // nominal size of the atlas in texels
};

class CTerrainRenderer {
public:
    // The programs in the order they are made.
    enum Program {
        Fixed,
        StandardUnlit,
        Standard4,
        Standard8,
        StandardPixel,
        DetailUnlit,
        Detail4,
        Detail8,
        DetailPixel,
        ReflectionUnlit,
        Reflection4,
        Reflection8,
        ReflectionPixel,
        ProgramCount
    };

    CTerrainRenderer() = default;
    ~CTerrainRenderer() { Release(); }
    CTerrainRenderer(const CTerrainRenderer&) = delete;
    CTerrainRenderer& operator=(const CTerrainRenderer&) = delete;

    // The vertex ring (9,248 vertices of 24 bytes when the device has vertex and pixel programs, else of 40), the
    // 1,536 quad indices and the thirteen programs, on a ready device; nothing without one. `shadows` is the
    // level map's "CFG_GFX_SHADOWS" at its construction.
    void Create(render::CRenderDevice* device, bool shadows);
    // Deletes the programs and frees the buffers (the programs only while the device that made them still lives).
    void Release();

    // The frame's terrain, by one of the three ways (see above).
    bool Draw(const TerrainMap& map, const TerrainSurface& surface, render::FrameVisitContext& context);
    // The terrain mirrored in the water plane at that height, for the water's reflection pass, which has set the
    // mirrored view and the clip plane.
    bool DrawReflection(const TerrainMap& map, const TerrainSurface& surface, render::FrameVisitContext& context,
                        float waterHeight);

    uint32_t ProgramHandle(Program p) const { return programs_[static_cast<size_t>(p)]; }
    const render::CDynamicVB& Ring() const { return ring_; }
    bool Shadows() const { return shadows_; }

    // The terrain's ambient colour as the device takes it: each channel 255 at 1 or more, 0 at 0 or less, else
    // rounded.
    static uint32_t AmbientArgb(const float (&ambient)[4]);

private:
    struct Frame;
    void DrawFixed(Frame& f);
    void DrawShaded(Frame& f, bool detail);
    void DrawReflectionFixed(Frame& f, float waterHeight);
    void DrawReflectionShaded(Frame& f, float waterHeight);
    // The fixed-function states of the fixed drawings (and the saved ambient colour).
    void BeginFixed(Frame& f);
    void EndFixed(Frame& f);
    // One tile's vertices into the ring (written by emit, which returns their number) and its draw.
    template <class Vertex, class Emit> void DrawTile(Frame& f, Emit emit);
    void SetTileProgram(Frame& f, Program unlit, const math::Vec3& min, const math::Vec3& max);

    render::CRenderDevice* device_ = nullptr;
    render::CDynamicVB ring_;
    render::CStaticIB quadIndices_;
    std::array<uint32_t, ProgramCount> programs_{};
    bool shadows_ = false;
};

} // namespace world
