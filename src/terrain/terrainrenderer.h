#pragma once
// CTerrainRenderer: how the level map draws its terrain each frame, and mirrored into the water's reflection.
// Every tile with a grid within the camera's view distance (plus two tiles) whose box meets the view frustum is drawn
// as up to 256 textured quads, one per cell with a surface, with the fixed quad index buffer: one indexed draw per
// tile. The quads of every grid of the map are built once, at the first drawing after the map was loaded, into one
// static vertex buffer (tiles that share a grid share its quads), so a frame writes no vertices. Only the fixed
// reflection on a device without clip planes, which leaves out the cells under the water, still builds its quads
// per frame, in a vertex ring.
//
// Three ways of drawing, chosen per frame:
//   - detailed: vertex programs and the detail texture, when "CFG_GFX_DETAILMAP" is not 0, a detail texture is set
//     and the detail pixel program exists;
//   - shaded: vertex programs, when the standard pixel program exists;
//   - fixed: the fixed-function pipeline (no pixel programs, or "CFG_GFX_USEPS" 0).
// The programmable ways apply the sun's shadow map when the level map was made with "CFG_GFX_SHADOWS" on and the
// frame has a shadow map (the device's shadow switch); the reflection has a fixed and a programmable way too.
// The programmable ways draw the tiles that lie wholly nearer than the far fade first, nearest first and without
// blending (their alpha is 1 at every pixel), then the fading ones in row order with alpha blending.
// Lights: only point lights are selected per tile (the sun's light is in the colour map); the ambient colour is the
// terrain's own.
//
// Owned by the level map, which creates it with itself, tells it when a map was loaded and releases it in its
// destructor; the device's reset re-creates the ring (a dynamic buffer), the static buffers and the programs survive
// it. The state the drawings
// change and put back is listed with each of them in the source. Game thread only, inside the device's scene.
#include <array>
#include <cstdint>
#include <vector>

#include "render/gpubuffers.h"
#include "terrain/terrainmap.h"
#include "terrain/terrainvertices.h"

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

    // The 1,536 quad indices and the thirteen programs, on a ready device; nothing without one. Without vertex and
    // pixel programs and without clip planes also the vertex ring of the fixed reflection (9,248 vertices of 40
    // bytes). `shadows` is the level map's "CFG_GFX_SHADOWS" at its construction.
    void Create(render::CRenderDevice* device, bool shadows);
    // A map was loaded: the quads are built again at the next drawing.
    void ForgetTiles();
    // Deletes the programs and frees the buffers (the programs only while the device that made them still lives).
    void Release();

    // The frame's terrain, by one of the three ways (see above).
    bool Draw(const TerrainMap& map, const TerrainSurface& surface, render::FrameVisitContext& context);
    // The terrain mirrored in the water plane at that height, for the water's reflection pass, which has set the
    // mirrored view and the clip plane: the tiles above the water whose mirrored boxes meet the camera's frustum,
    // or the context's reflection region where the pass narrowed it.
    bool DrawReflection(const TerrainMap& map, const TerrainSurface& surface, render::FrameVisitContext& context,
                        float waterHeight);

    uint32_t ProgramHandle(Program p) const { return programs_[static_cast<size_t>(p)]; }
    const render::CDynamicVB& Ring() const { return ring_; }
    // Where a tile's quads lie in the static buffer (in vertices of TileVertexBytes); count 0 for none.
    struct TileSpan {
        uint32_t first = 0, count = 0;
    };
    const render::CStaticVB& TileVertices() const { return tiles_; }
    const std::vector<TileSpan>& TileSpans() const { return spans_; }
    // 24 bytes (TerrainVertexDetail, which the shaded programs read too) with programs, else 40.
    uint32_t TileVertexBytes() const { return programmable_ ? sizeof(TerrainVertexDetail) : sizeof(TerrainVertexFixed); }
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
    // Builds the static buffer for the map when it has none yet; false when it cannot be had.
    bool EnsureTiles(const TerrainMap& map, const TerrainSurface& surface);
    // Draws one tile from the static buffer, which is the current stream.
    void DrawStaticTile(Frame& f, int tx, int tz);
    void SetTileProgram(Frame& f, Program unlit, const math::Vec3& min, const math::Vec3& max);

    render::CRenderDevice* device_ = nullptr;
    render::CDynamicVB ring_;
    render::CStaticIB quadIndices_;
    render::CStaticVB tiles_;
    std::vector<TileSpan> spans_; // per tile of the map
    struct VisibleTile {
        int tx = 0, tz = 0;
        float nearest = 0; // squared distance from the camera to the tile's box
        bool opaque = false;
    };
    std::vector<VisibleTile> visible_; // the frame's tiles, kept to spare an allocation a frame
    bool tilesBuilt_ = false;
    int builtAtlasWidth_ = 0, builtAtlasHeight_ = 0; // the atlas corners depend on its size
    std::array<uint32_t, ProgramCount> programs_{};
    bool shadows_ = false;
    bool programmable_ = false;
};

} // namespace world
