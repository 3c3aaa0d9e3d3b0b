/*
 * Joins a level's terrain grid to textures, collision and drawing. Load parses a QLM file into a
 * local QlmFile, moves its map into map_, fetches the textures it names and ends in PostLoad,
 * which builds the height trees and switches collision on. Whatever replaces map_ must also make
 * the renderer forget its tiles, rebuild the trees and mark the object dirty, because all three
 * follow from the grids.
 */
#include "terrain/levelmap.h"

#include <span>

#include "app/configinfo.h"
#include "app/services.h"
#include "core/log.h"
#include "core/tclobjref.h"
#include "files/filemgr.h"
#include "files/filepath.h"
#include "files/services.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "terrain/qlmfile.h"
#include "terrain/services.h"
#include "world/objflags.h"
#include "world/services.h"

namespace world {

namespace {

constexpr uint16_t TerrainCollisionType = 16;
constexpr uint16_t RayCollisionMask = 2;
constexpr int DefaultAtlasSide = 1024;

} // namespace

CLevelMap::CLevelMap() {
    const app::CConfigInfo* config = app::GetConfigInfo();
    // With no configuration object shadows count as switched on.
    const bool shadows = config == nullptr || config->GetInt(app::CFG_GFX_SHADOWS) != 0;
    renderer_.Create(render::GetRenderDevice(), shadows);
}

CLevelMap::~CLevelMap() {
    // The destructor's body runs before any member is destroyed, so the renderer lets go while the
    // map and the service slots are still in place.
    renderer_.Release();
}

bool CLevelMap::Exit() {
    FreeHeightQuadtrees();
    return true;
}

bool CLevelMap::PostLoad() {
    // Init comes here before any file is read, so this has to work without tiles; the list of
    // trees is then empty.
    BuildHeightQuadtrees();
    objectFlags |= objflag::CollisionOn;
    SetCollision(true, false);
    MarkDirty();
    SetCollision(true, true);
    collisionType = TerrainCollisionType;
    collisionMask = RayCollisionMask;
    return true;
}

void CLevelMap::UpdateCollisionRecord() {
    ICollisionRecord* record = GetCollisionRecord();
    if (!TakesPartInCollision() || record == nullptr)
        return;
    // The terrain starts at the origin, so half its extent is both its centre and its half size:
    // 32 cells of size 10 give 160, which covers 0 to 320.
    const float halfX = static_cast<float>(map_.cellsX) * map_.cellSize * 0.5f;
    const float halfZ = static_cast<float>(map_.cellsZ) * map_.cellSize * 0.5f;
    record->SetBounds(halfX, halfZ, halfX, halfZ);
}

int CLevelMap::LoadMapTexture(const std::string& name, bool noShrink) {
    render::CRenderDevice* device = render::GetRenderDevice();
    // The file manager refuses such names too; they are not even handed to the texture registry.
    if (device == nullptr || !files::IsConfinedName(name))
        return -1;
    if (noShrink)
        device->Textures().AddNoShrink(name);
    return device->Textures().LoadTexture(name);
}

bool CLevelMap::Load(const std::string& name) {
    const core::ResourceLoad loading; // a level's resource: its load's own limit counts it
    files::CFileManager* files = files::GetFileManager();
    std::string bytes;
    if (files == nullptr || !files->ReadWholeFile(name, bytes))
        return false;
    QlmFile file;
    std::string error;
    const QlmRead read = ReadQlm(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), file, error);
    if (read == QlmRead::Refused) {
        core::LogPrintf(core::LogLevel::Warning, "CLevelMap::Load(): %s refused: %s", name.c_str(), error.c_str());
        return false;
    }
    if (read != QlmRead::Whole) {
        // A file that fails after its grids leaves them in place: the new tile counts, heights and grids (and the new
        // palette when only the texture names failed) replace the old ones, the textures stay. The height trees and
        // the collision record follow the new grids, so that no ray test reads past them.
        core::LogPrintf(core::LogLevel::Warning, "CLevelMap::Load(): %s failed after its grids: %s", name.c_str(),
                        error.c_str());
        // The parser returns an empty palette when the normals failed, so the present one is
        // carried over before the move would wipe it. Both arrays go together, as packedNormals
        // matches normals index by index.
        if (read == QlmRead::GridsOnly) {
            file.map.normals = map_.normals;
            file.map.packedNormals = map_.packedNormals;
        }
        map_ = std::move(file.map);
        renderer_.ForgetTiles();
        // The parsed map comes without height trees and this path does not go through PostLoad, so
        // they are built here.
        map_.BuildHeightQuadtrees();
        MarkDirty();
        return false;
    }
    map_ = std::move(file.map);
    renderer_.ForgetTiles();

    render::CRenderDevice* device = render::GetRenderDevice();
    const int colourMap = LoadMapTexture(file.colourMapName, true);
    surface_.colourMap = colourMap < 0 ? 0 : colourMap;
    if (colourMap >= 0) {
        uint32_t w = 0, h = 0;
        // An index of 0 or more proves that the device exists, since LoadMapTexture gives -1
        // without one; the same holds for the atlas below.
        device->Textures().GetTextureSize(colourMap, w, h);
        colourMapWidth_ = static_cast<int>(w);
        colourMapHeight_ = static_cast<int>(h);
    }
    const int atlas = LoadMapTexture(file.atlasName, false);
    surface_.tileAtlas = atlas < 0 ? 0 : atlas;
    if (atlas >= 0) {
        // The squares are 64 texels at the atlas's size before the shrink.
        uint32_t w = 0, h = 0;
        device->Textures().GetTextureSize(atlas, w, h);
        const int shrink = device->Textures().GetTextureShrink();
        // Shifting left undoes the shrink: a side of 1024 loaded with a shrink of 1 reports 512,
        // and 512 << 1 is 1024 again. A reported side of 0 falls back to DefaultAtlasSide.
        surface_.atlasWidth = w != 0 ? static_cast<int>(w << shrink) : DefaultAtlasSide;
        surface_.atlasHeight = h != 0 ? static_cast<int>(h << shrink) : DefaultAtlasSide;
    }
    return PostLoad();
}

void CLevelMap::SetAmbient(uint32_t argb) {
    // The word holds alpha in its top byte, the array holds it last: 0xFF804000 becomes about
    // 0.502, 0.251, 0 and 1.
    surface_.ambient[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    surface_.ambient[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    surface_.ambient[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    surface_.ambient[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

bool CLevelMap::SetDetailTexture(const std::string& name) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(name) : -1;
    if (index < 0)
        return false;
    surface_.detailTexture = index;
    return true;
}

bool CLevelMap::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (IsVisible())
        context.terrain = this;
    return visible;
}

bool CLevelMap::Draw(render::FrameVisitContext& context) {
    return renderer_.Draw(map_, surface_, context);
}

bool CLevelMap::DrawReflection(render::FrameVisitContext& context, float waterHeight) {
    return renderer_.DrawReflection(map_, surface_, context, waterHeight);
}

} // namespace world
