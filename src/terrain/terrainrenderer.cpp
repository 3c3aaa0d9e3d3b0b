#include "terrain/terrainrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "app/configinfo.h"
#include "app/services.h"
#include "math/transform.h"
#include "render/framevisitcontext.h"
#include "render/programlife.h"
#include "render/renderdevice.h"
#include "render/shaderconstants.h"
#include "render/shadowbuffer.h"
#include "terrain/terrainshaders.h"
#include "terrain/terrainvertices.h"
#include "world/viewer.h"

namespace world {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t FixedRingBytes = RingVertices * sizeof(TerrainVertexFixed);   // 369,920
constexpr float ReflectionRange = 0.75f;
// Blend type alpha blending: the programs fade the terrain out by the vertex alpha.
constexpr uint32_t ShadedMode = 5;
constexpr uint32_t OpaqueMode = 0;
constexpr int FixedPreset = 3;
constexpr int ShadedPreset = 21;
constexpr int TileConstants = 11;
constexpr int ShadowMatrix = 14;
constexpr int WaterLevel = 14;
constexpr uint32_t ShadowBorder = 0xFFFFFFFFu;
constexpr uint32_t DetailBorder = 0x80808080u;

uint8_t Channel(float v) {
    if (v >= 1.0f)
        return 255;
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Truncation towards zero of a water level in height steps, kept inside the integers.
int64_t Steps(float v) {
    if (!(v == v))
        return 0;
    return static_cast<int64_t>(std::clamp(v, -1e9f, 1e9f));
}

} // namespace

// What one drawing works with.
struct CTerrainRenderer::Frame {
    render::CRenderDevice& device;
    const TerrainMap& map;
    const TerrainSurface& surface;
    const CViewer& viewer;
    render::FrameVisitContext& context;
    uint32_t savedAmbient = 0;
    bool shadows = false;
};

uint32_t CTerrainRenderer::AmbientArgb(const float (&a)[4]) {
    return gfx::ColorArgb(Channel(a[3]), Channel(a[0]), Channel(a[1]), Channel(a[2]));
}

void CTerrainRenderer::Create(render::CRenderDevice* device, bool shadows) {
    shadows_ = shadows;
    if (device == nullptr || !device->IsReady() || device->Gfx() == nullptr)
        return;
    device_ = device;
    tilesBuilt_ = false;
    if (quadIndices_.Create(device, QuadIndexCount, 0)) {
        if (uint16_t* indices = quadIndices_.Lock(0)) {
            for (uint16_t q = 0; q < QuadIndexCount / 6; ++q) {
                const uint16_t v = static_cast<uint16_t>(4 * q);
                const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                          v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)};
                std::copy(quad, quad + 6, indices + 6 * q);
            }
            quadIndices_.Unlock();
        }
    }
    const gfx::VertexDeclaration shaded = ShadedTerrainDeclaration();
    const gfx::VertexDeclaration detail = DetailTerrainDeclaration();
    programs_[Fixed] = device->Shaders().CreateVertexShader(FixedTerrainDeclaration(), nullptr);
    const struct {
        TerrainProgramFamily family;
        const gfx::VertexDeclaration& declaration;
        Program first;
    } families[3] = {{TerrainProgramFamily::Standard, shaded, StandardUnlit},
                     {TerrainProgramFamily::Detail, detail, DetailUnlit},
                     {TerrainProgramFamily::Reflection, shaded, ReflectionUnlit}};
    for (const auto& f : families) {
        const int lights[3] = {0, 4, 8};
        for (int n = 0; n < 3; ++n)
            programs_[static_cast<size_t>(f.first + n)] =
                device->Shaders().CreateVertexShader(f.declaration, TerrainVertexProgram(f.family, lights[n]));
        programs_[static_cast<size_t>(f.first + 3)] =
            device->Shaders().CreatePixelShader(TerrainPixelProgram(f.family));
    }
    // The static tiles hold the vertices of one way of drawing: the programs' when both the ground's and the
    // reflection's could be made (the device may have them while the configuration turns pixel programs off).
    programmable_ = programs_[StandardPixel] != 0 && programs_[ReflectionPixel] != 0;
    // Only the fixed reflection without clip planes builds quads per frame (it leaves cells out).
    if (!programmable_ && device->GetCaps().maxUserClipPlanes == 0)
        ring_.Create(device, FixedRingBytes, 0, 0);
}

void CTerrainRenderer::Release() {
    if (render::ProgramsDeletable(device_)) {
        for (int p = 0; p < ProgramCount; ++p) {
            const uint32_t handle = programs_[static_cast<size_t>(p)];
            if (handle == 0)
                continue;
            if (p == StandardPixel || p == DetailPixel || p == ReflectionPixel)
                device_->Shaders().DeletePixelShader(handle);
            else
                device_->Shaders().DeleteVertexShader(handle);
        }
    }
    programs_.fill(0);
    ring_.Release();
    render::BufferRelease(quadIndices_);
    ForgetTiles();
    device_ = nullptr;
}

void CTerrainRenderer::ForgetTiles() {
    render::BufferRelease(tiles_);
    spans_.clear();
    tilesBuilt_ = false;
}

bool CTerrainRenderer::EnsureTiles(const TerrainMap& map, const TerrainSurface& surface) {
    if (tilesBuilt_ && builtAtlasWidth_ == surface.atlasWidth && builtAtlasHeight_ == surface.atlasHeight)
        return tiles_.buffer != nullptr || spans_.empty();
    ForgetTiles();
    tilesBuilt_ = true;
    builtAtlasWidth_ = surface.atlasWidth;
    builtAtlasHeight_ = surface.atlasHeight;
    // Tiles that share a grid share its quads: each grid is built once, in the order of its first tile.
    const int32_t tileCount = map.TileCount();
    spans_.assign(static_cast<size_t>(std::max(tileCount, 0)), TileSpan{});
    std::vector<uint8_t> bytes;
    std::vector<std::pair<const uint32_t*, TileSpan>> built;
    const uint32_t stride = TileVertexBytes();
    std::vector<uint8_t> scratch(static_cast<size_t>(TileRingVertices) * stride);
    for (int32_t tile = 0; tile < tileCount; ++tile) {
        const uint32_t* grid = map.TileGrid(tile);
        if (grid == nullptr)
            continue;
        auto same = std::find_if(built.begin(), built.end(), [&](const auto& b) { return b.first == grid; });
        if (same != built.end()) {
            spans_[static_cast<size_t>(tile)] = same->second;
            continue;
        }
        const uint32_t count =
            programmable_ ? EmitTileDetail(map, grid, surface.atlasWidth, surface.atlasHeight,
                                           reinterpret_cast<TerrainVertexDetail*>(scratch.data()))
                          : EmitTileFixed(map, grid, surface.atlasWidth, surface.atlasHeight,
                                          reinterpret_cast<TerrainVertexFixed*>(scratch.data()));
        const TileSpan span{static_cast<uint32_t>(bytes.size() / stride), count};
        bytes.insert(bytes.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(count * stride));
        built.emplace_back(grid, span);
        spans_[static_cast<size_t>(tile)] = span;
    }
    if (bytes.empty())
        return true;
    if (!tiles_.Create(device_, static_cast<uint32_t>(bytes.size()), 0, 0))
        return false;
    void* data = tiles_.Lock(0);
    if (data == nullptr) {
        render::BufferRelease(tiles_);
        return false;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    render::BufferUnlock(tiles_);
    return true;
}

void CTerrainRenderer::DrawStaticTile(Frame& f, int tx, int tz) {
    const size_t tile = static_cast<size_t>(tz) * static_cast<size_t>(f.map.tilesX) + static_cast<size_t>(tx);
    if (tile >= spans_.size() || spans_[tile].count == 0)
        return;
    const TileSpan& span = spans_[tile];
    f.device.SetIndices(quadIndices_, span.first);
    f.device.Draws().DrawIndexedPrimitive(0, span.count, 0, span.count / 2);
}

// ---- shared steps --------------------------------------------------------------------------------------------------

template <class Vertex, class Emit> void CTerrainRenderer::DrawTile(Frame& f, Emit emit) {
    uint32_t offset = 0;
    auto* vertices = static_cast<Vertex*>(ring_.Lock(TileRingVertices * sizeof(Vertex), offset));
    if (vertices == nullptr)
        return;
    const uint32_t count = emit(vertices);
    render::BufferUnlock(ring_);
    if (count == 0)
        return;
    f.device.SetIndices(quadIndices_, offset / static_cast<uint32_t>(sizeof(Vertex)));
    f.device.Draws().DrawIndexedPrimitive(0, count, 0, count / 2);
}

void CTerrainRenderer::SetTileProgram(Frame& f, Program unlit, const math::Vec3& min, const math::Vec3& max) {
    const int lights = f.device.Lights().SelectLightsForBox(min, max, true);
    Program program = unlit;
    if (lights > 0) {
        f.device.Shaders().SetVSConstWorldViewInverse(render::vsconst::WorldViewInverse);
        const int slots = lights <= 4 ? 4 : 8;
        f.device.Shaders().SetVSConstLightPositions(render::vsconst::PointLights, slots, true);
        program = static_cast<Program>(unlit + (slots == 4 ? 1 : 2));
    }
    f.device.Shaders().SetVertexShader(programs_[static_cast<size_t>(program)]);
}

namespace {

void SetTableFog(render::CRenderDevice& device, gfx::FogMode mode) {
    if (device.GetCaps().tableFog)
        device.States().SetState(gfx::RenderState::FogTableMode, static_cast<uint32_t>(mode));
}

// The tile constants of the programs: transforms (c0-c7) and where the tile lies in the colour map (c11).
void SetTileConstants(render::CRenderDevice& device, const TerrainMap& map, int tx, int tz) {
    device.Shaders().SetVSConstWorldViewProj(render::vsconst::WorldViewProj);
    device.Shaders().SetVSConstWorldView(render::vsconst::WorldView);
    const float tile[4] = {static_cast<float>(tx) / static_cast<float>(map.tilesX),
                           static_cast<float>(tz) / static_cast<float>(map.tilesZ),
                           1.0f / static_cast<float>(TileCells * map.tilesX),
                           1.0f / static_cast<float>(TileCells * map.tilesZ)};
    device.Shaders().SetVertexShaderConstant(TileConstants, tile, 1);
}

// Stage 0 places the tile's colour-map coordinates (0..1 over the tile) in the whole terrain.
math::Mat4 ColourMapTransform(const TerrainMap& map, int tx, int tz) {
    math::Mat4 m;
    m.m[0][0] = 1.0f / static_cast<float>(map.tilesX);
    m.m[1][1] = 1.0f / static_cast<float>(map.tilesZ);
    m.m[2][0] = static_cast<float>(tx) / static_cast<float>(map.tilesX);
    m.m[2][1] = static_cast<float>(tz) / static_cast<float>(map.tilesZ);
    return m;
}

// The view distance up to which the far fade leaves the terrain opaque (alpha 1 at every pixel), less a cell for
// the error of interpolating the per-vertex fade across a quad; below 0 when nothing is.
float OpaqueDistance(render::CRenderDevice& device, const TerrainMap& map) {
    const float start = device.States().GetFarFadeStart(), end = device.States().GetFarFadeEnd();
    if (end == start)
        return std::numeric_limits<float>::max();
    if (!(end > start))
        return -1.0f;
    return start - map.cellSize;
}

// The farthest view-space distance of the box's points (at one of its corners), as the programs measure the fade.
float FarthestViewDistance(const math::Mat4& view, const math::Vec3& min, const math::Vec3& max) {
    float farthest = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const math::Vec3 p{corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y, corner & 4 ? max.z : min.z};
        math::Vec3 v;
        math::Vec3TransformCoord(v, p, view);
        farthest = std::max(farthest, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    }
    return farthest;
}

// The squared distance from the point to the box (0 inside it).
float SquaredDistanceToBox(const math::Vec3& p, const math::Vec3& min, const math::Vec3& max) {
    const float dx = std::max({min.x - p.x, 0.0f, p.x - max.x});
    const float dy = std::max({min.y - p.y, 0.0f, p.y - max.y});
    const float dz = std::max({min.z - p.z, 0.0f, p.z - max.z});
    return dx * dx + dy * dy + dz * dz;
}

// The tiles of the range in drawing order (rows of z outside, columns of x inside), those with a grid only.
template <class Visit> void ForEachTile(const TerrainMap& map, const TileRange& range, Visit visit) {
    for (int tz = range.firstZ; tz <= range.lastZ; ++tz)
        for (int tx = range.firstX; tx <= range.lastX; ++tx)
            if (const uint32_t* grid = map.TileGrid(tz * map.tilesX + tx))
                visit(tx, tz, grid);
}

} // namespace

void CTerrainRenderer::BeginFixed(Frame& f) {
    render::CRenderDevice& d = f.device;
    d.States().SetRenderMode(0, FixedPreset, -1);
    d.Textures().SetTexture(f.surface.colourMap, 0);
    d.Textures().SetTexture(f.surface.tileAtlas, 1);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 0);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 1);
    SetTableFog(d, gfx::FogMode::None);
    d.Shaders().SetVertexShader(programs_[Fixed]);
    d.SetStreamSource(tiles_, sizeof(TerrainVertexFixed), 0);
    f.savedAmbient = d.States().GetAmbient();
    d.States().SetAmbient(AmbientArgb(f.surface.ambient));
}

void CTerrainRenderer::EndFixed(Frame& f) {
    f.device.States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
    f.device.States().SetTextureAddress(gfx::TextureAddress::Wrap, 1);
    f.device.States().SetAmbient(f.savedAmbient);
}

// ---- the frame's terrain -------------------------------------------------------------------------------------------

bool CTerrainRenderer::Draw(const TerrainMap& map, const TerrainSurface& surface, render::FrameVisitContext& context) {
    const auto* viewer = dynamic_cast<const CViewer*>(context.viewer);
    if (device_ == nullptr || viewer == nullptr || !device_->IsReady() || !EnsureTiles(map, surface))
        return true;
    Frame f{*device_, map, surface, *viewer, context};
    f.shadows = shadows_ && context.shadowBuffer != nullptr;
    const app::CConfigInfo* config = app::GetConfigInfo();
    const bool detailAllowed = config == nullptr || config->GetInt(app::CFG_GFX_DETAILMAP) != 0;
    if (programmable_ && detailAllowed && surface.detailTexture > 0 && programs_[DetailPixel] != 0)
        DrawShaded(f, true);
    else if (programmable_)
        DrawShaded(f, false);
    else if (context.terrainTiles != render::TerrainTiles::Opaque)
        DrawFixed(f); // tiles the far fade leaves opaque are not told apart here: all are drawn with the rest
    return true;
}

// Render mode lighting on without blending and texture-stage preset 3 (colour map + diffuse, times the atlas);
// both stages clamped, then wrapped again; vertex fog (the table fog mode stays none); the device's ambient colour
// is the terrain's for the drawing and comes back afterwards.
void CTerrainRenderer::DrawFixed(Frame& f) {
    BeginFixed(f);
    const TileRange range = VisibleTileRange(f.map, f.viewer.GetPosition(), f.viewer.ViewDistance(), 1.0f);
    ForEachTile(f.map, range, [&](int tx, int tz, const uint32_t*) {
        math::Vec3 min, max;
        TileBox(f.map, tx, tz, min, max);
        if (BoxOutsideFrustum(f.viewer, min, max))
            return;
        f.device.Transforms().SetWorldTransform(TileWorldMatrix(f.map, tx, tz));
        f.device.Transforms().SetTextureTransform(ColourMapTransform(f.map, tx, tz), 0);
        f.device.Lights().SelectLightsForBox(min, max, true);
        DrawStaticTile(f, tx, tz);
    });
    EndFixed(f);
}

// Render mode alpha blending with preset 21 (no blending for the tiles the far fade leaves opaque, which go first),
// the programs of the family, vertex fog; with shadows the shadow map on
// stage 2 (border white), the sun vector in c18 and the family's pixel program, and in the detailed drawing the
// detail texture on stage 3. Afterwards: table fog linear, stages 0 and 1 wrapped, stages 2 and 3 emptied and no
// pixel program.
void CTerrainRenderer::DrawShaded(Frame& f, bool detail) {
    render::CRenderDevice& d = f.device;
    d.States().SetRenderMode(ShadedMode, ShadedPreset, -1);
    d.Textures().SetTexture(f.surface.colourMap, 0);
    d.Textures().SetTexture(f.surface.tileAtlas, 1);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 0);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 1);
    const Program unlit = detail ? DetailUnlit : StandardUnlit;
    d.Shaders().SetVertexShader(programs_[unlit]);
    // The shaded programs read the detail vertex's first 20 bytes.
    d.SetStreamSource(tiles_, sizeof(TerrainVertexDetail), 0);
    SetTableFog(d, gfx::FogMode::None);
    d.Shaders().SetVSConstFog(render::vsconst::Fog);
    d.Shaders().SetVertexShaderConstant(render::vsconst::Ambient, f.surface.ambient, 1);
    const render::CShadowBuffer* shadow = f.shadows ? f.context.shadowBuffer : nullptr;
    if (shadow != nullptr) {
        d.SetRenderTargetTexture(shadow->shadowTexture, 2);
        d.States().SetTextureAddress(gfx::TextureAddress::Border, 2);
        d.States().SetStageState(2, gfx::StageState::BorderColor, ShadowBorder);
        d.Shaders().SetVertexShaderConstant(render::vsconst::SunDirection, shadow->sunDirection, 1);
        if (detail) {
            d.Textures().SetTexture(f.surface.detailTexture, 3);
            d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 3);
            d.States().SetStageState(3, gfx::StageState::BorderColor, DetailBorder);
        }
        d.Shaders().SetPixelShader(programs_[detail ? DetailPixel : StandardPixel]);
    }
    const TileRange range = VisibleTileRange(f.map, f.viewer.GetPosition(), f.viewer.ViewDistance(), 1.0f);
    // Tiles wholly nearer than the far fade are opaque: drawn first, nearest first, without blending or the alpha
    // test, so the rasteriser can reject hidden pixels before shading them.
    visible_.clear();
    const float opaqueLimit = OpaqueDistance(d, f.map);
    const math::Vec3 camera = f.viewer.GetPosition();
    ForEachTile(f.map, range, [&](int tx, int tz, const uint32_t*) {
        math::Vec3 min, max;
        TileBox(f.map, tx, tz, min, max);
        if (BoxOutsideFrustum(f.viewer, min, max))
            return;
        const bool opaque = FarthestViewDistance(d.Transforms().GetViewTransform(), min, max) <= opaqueLimit;
        visible_.push_back({tx, tz, SquaredDistanceToBox(camera, min, max), opaque});
    });
    const auto firstFading = std::stable_partition(visible_.begin(), visible_.end(),
                                                   [](const VisibleTile& t) { return t.opaque; });
    std::stable_sort(visible_.begin(), firstFading,
                     [](const VisibleTile& a, const VisibleTile& b) { return a.nearest < b.nearest; });
    // The frame may draw the two groups apart (see render::TerrainTiles).
    const render::TerrainTiles tiles = f.context.terrainTiles;
    const auto first = tiles == render::TerrainTiles::Fading ? firstFading : visible_.begin();
    const auto last = tiles == render::TerrainTiles::Opaque ? firstFading : visible_.end();
    if (first != firstFading)
        d.States().SetRenderMode(OpaqueMode, ShadedPreset, -1);
    for (auto it = first; it != last; ++it) {
        const int tx = it->tx, tz = it->tz;
        // The fading tiles keep their order: where two overlap, the blend must come out as before.
        if (it == firstFading)
            d.States().SetRenderMode(ShadedMode, ShadedPreset, -1);
        math::Vec3 min, max;
        TileBox(f.map, tx, tz, min, max);
        const math::Mat4 world = TileWorldMatrix(f.map, tx, tz);
        d.Transforms().SetWorldTransform(world);
        SetTileConstants(d, f.map, tx, tz);
        if (shadow != nullptr) {
            math::Mat4 toMap, transposed;
            math::MatrixMultiply(toMap, world, *shadow->GetTextureMatrix());
            math::MatrixTranspose(transposed, toMap);
            d.Shaders().SetVertexShaderConstant(ShadowMatrix, &transposed.m[0][0], 4);
        }
        SetTileProgram(f, unlit, min, max);
        DrawStaticTile(f, tx, tz);
    }
    if (last == firstFading)
        d.States().SetRenderMode(ShadedMode, ShadedPreset, -1);
    SetTableFog(d, gfx::FogMode::Linear);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 1);
    if (shadow != nullptr) {
        d.Textures().SetTexture(0, 2);
        if (detail)
            d.Textures().SetTexture(0, 3);
        d.Shaders().SetPixelShader(0);
    }
}

// ---- the water's reflection ----------------------------------------------------------------------------------------

bool CTerrainRenderer::DrawReflection(const TerrainMap& map, const TerrainSurface& surface,
                                      render::FrameVisitContext& context, float waterHeight) {
    const auto* viewer = dynamic_cast<const CViewer*>(context.viewer);
    if (device_ == nullptr || viewer == nullptr || !device_->IsReady() || !EnsureTiles(map, surface))
        return true;
    ring_.discardNext = true;
    Frame f{*device_, map, surface, *viewer, context};
    if (programmable_)
        DrawReflectionShaded(f, waterHeight);
    else
        DrawReflectionFixed(f, waterHeight);
    return true;
}

namespace {

// A tile above the water with its box mirrored in the water plane, and the unmirrored lowest height; false for a
// tile that lies under the water (or, with `strict`, reaches exactly to it).
bool MirroredBox(const TerrainMap& map, int tx, int tz, float w, bool strict, math::Vec3& min, math::Vec3& max,
                 float& low) {
    TileBox(map, tx, tz, min, max);
    low = min.y;
    const float high = max.y;
    if (strict ? !(high > w) : high < w)
        return false;
    min.y = 2.0f * w - high;
    max.y = 2.0f * w - low;
    return true;
}

// The planes the mirrored boxes are tested against: those of the part of the view the water samples, when the
// reflection pass narrowed it, else the camera's.
const render::ViewFrustum& MirrorCulling(const render::FrameVisitContext& context, const CViewer& viewer) {
    return context.reflectionRegion != nullptr ? *context.reflectionRegion : viewer;
}

} // namespace

// As the fixed drawing over three quarters of the view distance, with user clip plane 0 enabled where the device
// has clip planes (it stays enabled); without clip planes the cells of tiles that reach under the water are left
// out when all four corners are at most three steps above it. The table fog mode stays none.
void CTerrainRenderer::DrawReflectionFixed(Frame& f, float w) {
    const bool clipPlanes = f.device.GetCaps().maxUserClipPlanes > 0;
    if (clipPlanes)
        f.device.States().SetClipPlaneEnable(1);
    BeginFixed(f);
    const int64_t waterStep = Steps(w / f.map.heightScale) + 3;
    const TileRange range = VisibleTileRange(f.map, f.viewer.GetPosition(), f.viewer.ViewDistance(), ReflectionRange);
    const render::ViewFrustum& culling = MirrorCulling(f.context, f.viewer);
    ForEachTile(f.map, range, [&](int tx, int tz, const uint32_t* grid) {
        math::Vec3 min, max;
        float low = 0;
        if (!MirroredBox(f.map, tx, tz, w, true, min, max, low) || BoxOutsideFrustum(culling, min, max))
            return;
        const int64_t skip = !clipPlanes && low <= w ? waterStep : -1;
        f.device.Transforms().SetWorldTransform(TileWorldMatrix(f.map, tx, tz));
        f.device.Transforms().SetTextureTransform(ColourMapTransform(f.map, tx, tz), 0);
        if (skip < 0) {
            f.device.Lights().SelectLightsForBox(min, max, true);
            DrawStaticTile(f, tx, tz);
            return;
        }
        // The cells under the water are left out: this tile's quads are built for the frame.
        f.device.SetStreamSource(ring_, sizeof(TerrainVertexFixed), 0);
        DrawTile<TerrainVertexFixed>(f, [&](TerrainVertexFixed* out) {
            const uint32_t n = EmitTileFixed(f.map, grid, f.surface.atlasWidth, f.surface.atlasHeight, out, skip);
            f.device.Lights().SelectLightsForBox(min, max, true);
            return n;
        });
        f.device.SetStreamSource(tiles_, sizeof(TerrainVertexFixed), 0);
    });
    EndFixed(f);
}

// The reflection programs with user clip plane 1 only: the pixel program discards what lies less than half a height
// step above the water (c14.y), so nothing at the waterline is mirrored. The colour map and atlas are clamped for
// this pass alone and set back to wrapping when it ends, and linear table fog with no pixel program is what the
// following passes find.
void CTerrainRenderer::DrawReflectionShaded(Frame& f, float w) {
    render::CRenderDevice& d = f.device;
    if (d.GetCaps().maxUserClipPlanes > 0)
        d.States().SetClipPlaneEnable(2);
    d.States().SetRenderMode(ShadedMode, 0, -1);
    d.Shaders().SetPixelShader(programs_[ReflectionPixel]);
    d.Textures().SetTexture(f.surface.colourMap, 1);
    d.Textures().SetTexture(f.surface.tileAtlas, 2);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 1);
    d.States().SetTextureAddress(gfx::TextureAddress::Clamp, 2);
    d.Shaders().SetVertexShader(programs_[ReflectionUnlit]);
    d.SetStreamSource(tiles_, sizeof(TerrainVertexDetail), 0);
    SetTableFog(d, gfx::FogMode::None);
    d.Shaders().SetVSConstFog(render::vsconst::Fog);
    d.Shaders().SetVertexShaderConstant(render::vsconst::Ambient, f.surface.ambient, 1);
    const float level[4] = {f.surface.ambient[0], w / f.map.heightScale + 0.5f, f.surface.ambient[2],
                            f.surface.ambient[3]};
    d.Shaders().SetVertexShaderConstant(WaterLevel, level, 1);
    const TileRange range = VisibleTileRange(f.map, f.viewer.GetPosition(), f.viewer.ViewDistance(), ReflectionRange);
    const render::ViewFrustum& culling = MirrorCulling(f.context, f.viewer);
    ForEachTile(f.map, range, [&](int tx, int tz, const uint32_t*) {
        math::Vec3 min, max;
        float low = 0;
        if (!MirroredBox(f.map, tx, tz, w, false, min, max, low) || BoxOutsideFrustum(culling, min, max))
            return;
        d.Transforms().SetWorldTransform(TileWorldMatrix(f.map, tx, tz));
        SetTileConstants(d, f.map, tx, tz);
        SetTileProgram(f, ReflectionUnlit, min, max);
        DrawStaticTile(f, tx, tz);
    });
    SetTableFog(d, gfx::FogMode::Linear);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 1);
    d.States().SetTextureAddress(gfx::TextureAddress::Wrap, 2);
    d.Shaders().SetPixelShader(0);
}

} // namespace world
