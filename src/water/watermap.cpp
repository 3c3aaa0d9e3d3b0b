/*
 * Runs a level's water: it loads patches into the grid and their colours into the renderer,
 * animates heights and fades, and picks the patches to draw. The first LoadMap or SetPatch fixes
 * the grid's size, and the cell index z * width + x then serves the grid, the renderer, the height
 * animations and the visible list alike. Update moves the patches and marks the visible list
 * stale, so it belongs before the drawing of a frame. RenderReflection and Draw share one list,
 * built by whichever asks first.
 */
#include "water/watermap.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "app/configinfo.h"
#include "app/services.h"
#include "core/log.h"
#include "core/tclobjref.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "terrain/terrainvertices.h"
#include "water/qwmfile.h"
#include "world/services.h"
#include "world/viewer.h"

namespace world {

namespace {

// Seconds a fade takes. FadeRate must stay its reciprocal, or the value would jump at the end,
// where Step puts it on the target.
constexpr float FadeTime = 0.7f;
constexpr float FadeRate = 1.4285715f; // 1 / 0.7
constexpr uint32_t DefaultGridSide = 64;

} // namespace

// ---- fades and layer animation -------------------------------------------------------------------------------------

void WaterFade::Start(float value) {
    // The rate starts from the current value, so a fade begun in the middle of another goes on
    // without a jump. From 10 to 24 it is 14 * 1.4285715, about 20 a second.
    target = value;
    remaining = FadeTime;
    rate = (value - current) * FadeRate;
}

void WaterFade::Set(float value) {
    current = target = value;
    remaining = 0;
}

void WaterFade::Step(float dt) {
    if (!(remaining > 0))
        return;
    current += dt * rate;
    remaining -= dt;
    // Landing exactly on the target removes the last step's overshoot; RenderReflection compares
    // heights with != and would otherwise start a new fade each time.
    if (remaining <= 0)
        current = target;
}

// Moves the layer's offset along a direction that turns with the clock, at a speed that swings
// around baseSpeed. The clock belongs to the caller and is advanced here.
void WaterPatchAnim::Update(float& clock, float dt) {
    clock += dt;
    const float phi = clock * directionSpeed + directionPhase;
    const float step = (std::cos(clock * speedFrequency) * speedAmplitude + baseSpeed) * dt;
    u += std::cos(phi) * step;
    v += std::sin(phi) * step;
    weight = std::cos(clock * weightFrequency) * weightAmplitude + weightBase;
    // Wraps the offsets back to 0..1: 1.25 becomes 0.25, and below zero -1.25 becomes -0.25 + 1 =
    // 0.75.
    if (u > 1)
        u -= std::floor(u);
    if (v > 1)
        v -= std::floor(v);
    if (u < 0)
        u = (u + 1) - std::ceil(u);
    if (v < 0)
        v = (v + 1) - std::ceil(v);
}

// ---- life ----------------------------------------------------------------------------------------------------------

CWaterMap::CWaterMap() {
    const app::CConfigInfo* config = app::GetConfigInfo();
    // Without a configuration every reflection bit is on; the mask below drops bits outside
    // reflect::All.
    const int32_t reflections = config != nullptr ? config->GetInt(app::CFG_GFX_WATERREFLECTIONS) : reflect::All;
    reflectionMask_ = static_cast<uint8_t>(reflections & reflect::All);
    spectrum_.Build(WaveSpectrum::Size);
    renderer_.Create(render::GetRenderDevice());
}

CWaterMap::~CWaterMap() {
    renderer_.Release();
}

// ---- patches -------------------------------------------------------------------------------------------------------

void CWaterMap::AllocGrid(uint32_t neededWidth, uint32_t neededDepth) {
    if (grid_.Allocated())
        return;
    // Stands as it is when there is no level map. A map with tiles replaces it, and one without
    // tiles can only raise it.
    uint32_t width = DefaultGridSide, depth = DefaultGridSide;
    if (const CLevelMap* map = GetLevelMap(); map != nullptr && map->Map().tilesX > 0 && map->Map().tilesZ > 0) {
        width = static_cast<uint32_t>(map->Map().tilesX);
        depth = static_cast<uint32_t>(map->Map().tilesZ);
    } else if (map != nullptr) {
        // The terrain object is there but its map is not loaded yet: its 0 x 0 tiles would drop every patch, so
        // the grid covers what the water asks for.
        width = std::max(width, neededWidth);
        depth = std::max(depth, neededDepth);
    }
    grid_.Allocate(width, depth);
    // Allocate may have cut the size to MaxWaterPatchesPerSide, so the count is taken from the
    // grid and not from width and depth.
    renderer_.AllocateCells(grid_.CellCount());
    visible_.clear();
    visible_.reserve(grid_.CellCount());
    visibleBuilt_ = false;
}

bool CWaterMap::SetPatch(uint32_t x, uint32_t z, float height, const uint32_t* colours) {
    AllocGrid();
    // A patch outside the grid is skipped and still counts as success. Returning here also keeps
    // its index from the renderer, which has only as many cells as the grid.
    if (!grid_.SetPatch(x, z, height, colours))
        return true;
    renderer_.SetPatchColours(z * grid_.Width() + x, colours);
    // Only lowers the reference height: after a patch at 12, one at 20 leaves it alone. Set also
    // ends a fade that was under way.
    if (colours != nullptr)
        refHeight_.Set(std::min(refHeight_.current, height));
    return true;
}

bool CWaterMap::LoadMap(const std::string& name) {
    const core::ResourceLoad loading; // a level's resource: its load's own limit counts it
    files::CFileManager* files = files::GetFileManager();
    std::string bytes;
    if (files == nullptr || !files->ReadWholeFile(name, bytes))
        return false;
    QwmFile file;
    std::string error;
    // Parsing ends before the grid is touched, so a refused file leaves the water as it was.
    if (!ParseQwm(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), file, error)) {
        core::LogPrintf(core::LogLevel::Warning, "CWaterMap::LoadMap(): %s refused: %s", name.c_str(), error.c_str());
        return false;
    }
    uint32_t width = 0, depth = 0;
    for (const QwmPatch& patch : file.patches) {
        // The size needed is the largest index plus 1; UINT32_MAX is kept as it is, since adding 1
        // would wrap to 0.
        width = std::max(width, patch.x < UINT32_MAX ? patch.x + 1 : patch.x);
        depth = std::max(depth, patch.z < UINT32_MAX ? patch.z + 1 : patch.z);
    }
    // Must precede the loop: SetPatch calls AllocGrid without a size, and the first call fixes the
    // grid for good.
    AllocGrid(width, depth);
    for (const QwmPatch& patch : file.patches)
        SetPatch(patch.x, patch.z, patch.height, patch.colours.data());
    return true;
}

bool CWaterMap::SetPatchAnim(uint32_t x, uint32_t z, float height, float milliseconds) {
    if (!grid_.Allocated() || x >= grid_.Width() || z >= grid_.Depth())
        return false;
    const uint32_t cell = z * grid_.Width() + x;
    const float duration = milliseconds * 0.001f;
    // Height lost per second, so that Update can work back from the target: from 10 to 4 in 2000
    // ms the rate is 3, and with 0.5 s left the height is 4 + 3 * 0.5 = 5.5. With a duration of 0
    // the rate goes unused, because the next step finds no time left and sets the target.
    const float rate = (grid_.Patch(cell).height - height) / duration;
    // One animation per cell: a new one replaces the old, or both would write the same height in
    // each Update.
    auto it =
        std::find_if(patchAnims_.begin(), patchAnims_.end(), [&](const PatchHeightAnim& a) { return a.cell == cell; });
    if (it == patchAnims_.end())
        patchAnims_.push_back(PatchHeightAnim{cell, rate, height, duration});
    else
        *it = PatchHeightAnim{cell, rate, height, duration};
    return true;
}

void CWaterMap::SetWaveParams(float windX, float windZ, float speed, float heightScale, float colourFactor) {
    // A zero wind has no direction, so the former wind and spectrum stay; the other parameters
    // still apply.
    if (windX * windX + windZ * windZ > 0) {
        spectrum_.windX = windX;
        spectrum_.windZ = windZ;
        spectrum_.Build(WaveSpectrum::Size);
    }
    spectrum_.speed = speed;
    heightScale_.Set(heightScale);
    colourFactor_.Set(colourFactor);
}

bool CWaterMap::SetAnimParams(uint32_t layer, const std::array<float, 8>& params) {
    if (layer >= layers_.size())
        return false;
    WaterPatchAnim& a = layers_[layer];
    // Only the position in the array tells the values apart, so callers must keep to this order.
    a.directionSpeed = params[0];
    a.directionPhase = params[1];
    a.baseSpeed = params[2];
    a.speedAmplitude = params[3];
    a.speedFrequency = params[4];
    a.weightBase = params[5];
    a.weightAmplitude = params[6];
    a.weightFrequency = params[7];
    return true;
}

bool CWaterMap::SetWaveTexture(const std::string& name) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr)
        return true;
    const int index = device->Textures().LoadTexture(name);
    // A failed load leaves the former wave texture in use.
    if (index == -1)
        return false;
    waveTexture_ = index;
    return true;
}

// ---- queries -------------------------------------------------------------------------------------------------------

float CWaterMap::WaveHeight(const math::Vec3& point) const {
    return heightScale_.current * spectrum_.Value(WaveTableIndex(point.z), WaveTableIndex(point.x));
}

void CWaterMap::AddWaveHeight(math::Vec3& point) const {
    point.y += 0.4f * WaveHeight(point);
}

// ---- the frame -----------------------------------------------------------------------------------------------------

bool CWaterMap::Update(float dt) {
    render::CRenderDevice* device = render::GetRenderDevice();
    // Opens a scene only if none is running; began makes sure that only a scene opened here is
    // closed at the end.
    const bool began = device != nullptr && device->IsReady() && !device->InScene() && device->BeginScene(0.0f);
    visibleBuilt_ = false;
    renderer_.RenderWaveTextures(*this, dt);
    if (dt > 0) {
        // The index moves on only when an animation stays, because erase shifts the next one into
        // slot i. The cells need no check: SetPatchAnim tested them and the grid keeps its size.
        for (size_t i = 0; i < patchAnims_.size();) {
            PatchHeightAnim& a = patchAnims_[i];
            a.remaining -= dt;
            WaterPatch& patch = grid_.Patch(a.cell);
            if (a.remaining > 0) {
                patch.height = a.target + a.rate * a.remaining;
                ++i;
            } else {
                patch.height = a.target;
                patchAnims_.erase(patchAnims_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        refHeight_.Step(dt);
        colourFactor_.Step(dt);
        heightScale_.Step(dt);
    }
    // At scale 0 the spectrum stands still and its stream is not refilled.
    if (heightScale_.current != 0) {
        spectrum_.Advance(dt);
        renderer_.FillWaveStream(spectrum_);
    }
    if (began)
        device->EndScene();
    return true;
}

bool CWaterMap::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    // The water's "shown" switch is the visible bit of its display flags.
    if (IsVisible())
        context.water = this;
    return visible;
}

void CWaterMap::BuildVisiblePatchList(const CViewer& camera) {
    // The first camera after an Update decides the list; later calls keep it, whichever camera
    // they pass.
    if (visibleBuilt_)
        return;
    visible_.clear();
    visibleBuilt_ = true;
    const std::array<int32_t, 4>& dirty = grid_.DirtyBounds();
    if (!grid_.Allocated() || dirty[0] > dirty[2] || dirty[1] > dirty[3])
        return;
    const math::Vec3 p = camera.GetPosition();
    const double reach = camera.ViewDistance();
    // The view distance in cells plus two patches each way, inside the patches ever set.
    const auto range = [&](float coordinate, int32_t low, int32_t high, int32_t& first, int32_t& last) {
        const double cells = static_cast<double>(coordinate) / WaterCellSize;
        // A patch is 16 cells wide, hence 0.0625. At x = 5120 (cell 80) with a reach of 32 cells
        // the range is 48 / 16 - 2 = 1 to 112 / 16 + 2 = 9.
        double a = std::trunc((cells - reach) * 0.0625 - 2.0), b = std::trunc((cells + reach) * 0.0625 + 2.0);
        // Only NaN differs from itself. It would pass through the clamp into an undefined cast, so
        // the full range is taken instead.
        if (!(a == a) || !(b == b)) {
            a = low;
            b = high;
        }
        // Each bound may go one step past the range, which leaves it empty when the camera is far
        // off: with patches 3 to 6 and a camera far to the east, first is 7 and last 6.
        first = static_cast<int32_t>(std::clamp(a, static_cast<double>(low), static_cast<double>(high) + 1.0));
        last = static_cast<int32_t>(std::clamp(b, static_cast<double>(low) - 1.0, static_cast<double>(high)));
    };
    int32_t firstX = 0, lastX = -1, firstZ = 0, lastZ = -1;
    range(p.x, dirty[0], dirty[2], firstX, lastX);
    range(p.z, dirty[1], dirty[3], firstZ, lastZ);
    for (int32_t z = firstZ; z <= lastZ; ++z)
        for (int32_t x = firstX; x <= lastX; ++x) {
            const uint32_t cell = static_cast<uint32_t>(z) * grid_.Width() + static_cast<uint32_t>(x);
            const WaterPatch& patch = grid_.Patch(cell);
            if (!patch.hasColours)
                continue;
            const math::Vec3 min{WaterPatchSize * static_cast<float>(x), patch.height,
                                 WaterPatchSize * static_cast<float>(z)};
            const math::Vec3 max{min.x + WaterPatchSize, patch.height, min.z + WaterPatchSize};
            if (!BoxOutsideFrustum(camera, min, max))
                visible_.push_back(cell);
        }
}

void CWaterMap::RenderReflection(render::FrameVisitContext& context) {
    const auto* camera = dynamic_cast<const CViewer*>(context.viewer);
    if (camera == nullptr || !renderer_.Ready())
        return;
    BuildVisiblePatchList(*camera);
    if (visible_.empty())
        return;
    if (adaptRefHeight_) {
        // Follow the patch under the camera, unless a fade is already on its way.
        const math::Vec3 p = camera->GetPosition();
        // Restarting the fade in each frame would set its time back to 0.7 s again and again, and
        // the height would creep towards the patch's without arriving.
        uint32_t cell = 0;
        if (grid_.CellAt(p.x, p.z, cell) && grid_.Patch(cell).hasColours &&
            grid_.Patch(cell).height != refHeight_.current && refHeight_.remaining <= 0)
            refHeight_.Start(grid_.Patch(cell).height);
    }
    renderer_.RenderReflection(*this, context, *camera);
}

bool CWaterMap::Draw(render::FrameVisitContext& context) {
    const auto* camera = dynamic_cast<const CViewer*>(context.viewer);
    if (camera == nullptr)
        return true;
    // Returns at once if RenderReflection has built the list, and builds it where that pass left
    // early, as when the renderer was not ready.
    BuildVisiblePatchList(*camera);
    if (!visible_.empty())
        renderer_.Draw(*this, context, *camera);
    return true;
}

} // namespace world
