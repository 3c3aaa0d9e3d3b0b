// The cockpit's radar (rendered into its 128 x 128 target once per frame and shown on a tilted quad) and its
// fold-out map with the signal markers, the named icons and the ship's arrow.
#include <algorithm>
#include <cmath>

#include "actors/playerctrl2.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/services.h"
#include "math/vector.h"
#include "platform/gfx/gfxtypes.h"
#include "render/deviceguards.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "sim/objcontainer.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "ui/cockpit2.h"
#include "world/services.h"
#include "world/viewer.h"

namespace ui {

namespace gfx = platform::gfx;

namespace {

// Has to describe ScreenVertex field for field, because the device reads the raw vertex memory by
// this code and the stride alone.
constexpr uint32_t FvfScreenTex1 = 0x144;

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

// Screen position with depth 0 and rhw 1. The half pixel shift lines texels up with pixel centres
// under Direct3D 9 rules, so x = 64 is stored as 63.5.
ScreenVertex At(float x, float y, uint32_t colour, float u = 0, float v = 0) {
    return ScreenVertex{x - 0.5f, y - 0.5f, 0, 1, colour, u, v};
}

// Draws a triangle strip or a line strip straight from the caller's memory. The primitive count
// comes from the vertex count: 4 vertices give 2 triangles, 3 vertices give 2 lines. The count is
// unsigned, so a triangle strip needs at least 3 vertices and a line strip at least 2.
void Strip(render::CRenderDevice& device, gfx::PrimitiveType type, const ScreenVertex* vertices, uint32_t count) {
    device.Shaders().SetVertexShader(FvfScreenTex1);
    device.Draws().SetPrimitiveType(type);
    device.Draws().DrawPrimitiveUP(vertices, sizeof(ScreenVertex),
                                   type == gfx::PrimitiveType::TriangleStrip ? count - 2 : count - 1);
    // The triangle list is the resting state here: the arrow in DrawMap draws without setting a
    // type of its own.
    device.Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
}

// A square of half size `half` around (x, y).
void Square(render::CRenderDevice& device, float x, float y, float half, uint32_t colour) {
    // Corners go top left, top right, bottom left, bottom right, the order a strip needs to fill
    // the square. The texture coordinates stay 0, so the caller takes the texture off first.
    const ScreenVertex quad[4] = {At(x - half, y - half, colour), At(x + half, y - half, colour),
                                  At(x - half, y + half, colour), At(x + half, y + half, colour)};
    Strip(device, gfx::PrimitiveType::TriangleStrip, quad, 4);
}

} // namespace

// Turns a world offset by the heading h, so that the direction (sin h, cos h) points up, and
// scales it by k, where a scaled length of 1 lies on the rim. The rim keeps 5 pixels off the edge:
// on a 128 x 128 target with h = 0, an object at full range along x lands at (64 + 59, 64) = (123,
// 64), and one at full range along z at (64, 5).
math::Vec2 RadarPoint(float dx, float dz, float k, float h, float width, float height) {
    const float hw = width / 2, hh = height / 2;
    const float c = std::cos(h), s = std::sin(h);
    return math::Vec2{hw + (k * dx * c - k * dz * s) * (hw - 5), hh - (k * dz * c + k * dx * s) * (hh - 5)};
}

bool CockpitRadar::SetMarkerContainer(core::CBase* container) {
    markerContainer = container != nullptr ? container->GetHandle() : 0;
    return true;
}

// Keeps the handle and not the pointer; DrawRadarMissiles resolves it again on each call and draws
// nothing if that fails. Null stores 0.
bool CockpitRadar::SetMissileContainer(core::CBase* container) {
    missileContainer = container != nullptr ? container->GetHandle() : 0;
    return true;
}

// A handle appears once in the list: adding it again changes colour and kind in place, so its
// objects are not drawn twice and its place in the drawing order stays.
void CockpitRadar::AddRadarContainer(uint32_t handle, uint32_t colour, uint32_t kind) {
    for (RadarContainer& entry : radarContainers) {
        if (entry.container == handle) {
            entry.colour = colour;
            entry.kind = kind;
            return;
        }
    }
    radarContainers.push_back(RadarContainer{handle, colour, kind});
}

// A handle that is not in the list changes nothing.
void CockpitRadar::RemoveRadarContainer(uint32_t handle) {
    std::erase_if(radarContainers, [handle](const RadarContainer& entry) { return entry.container == handle; });
}

// The source rectangle is in texels of the icon texture, and w and h also serve as the size in map
// units. (mx, my) is the icon's top left corner on the map. A name already in use returns false
// and leaves the existing icon as it was.
bool CockpitMap::AddMapIcon(const std::string& name, float sx, float sy, float w, float h, float mx, float my,
                            uint32_t blend) {
    if (mapIcons.count(name) != 0)
        return false;
    MapIcon icon;
    icon.sourceX = sx;
    icon.sourceY = sy;
    icon.width = w;
    icon.height = h;
    icon.mapX = mx;
    icon.mapY = my;
    icon.blend = blend;
    mapIcons.emplace(name, icon);
    return true;
}

// Returns null for an unknown name. The pointer leads into the stored entry, so changes made
// through it show at the next DrawMap; it must not outlive that entry.
MapIcon* CockpitMap::FindMapIcon(const std::string& name) {
    auto it = mapIcons.find(name);
    return it != mapIcons.end() ? &it->second : nullptr;
}

// Paints in layers: background and compass, signals, contacts, missiles, lock, and last the black
// mask, which has to cover whatever the earlier layers put outside the round face.
void CCockpit2::DrawRadar(uint32_t background) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !device->IsReady() || !radarTarget || radarTarget->Width() == 0)
        return;
    render::ViewportGuard viewportGuard(*device);
    device->States().EnableFog(false);
    if (!radarTarget->BeginScene(0))
        return;
    const float W = static_cast<float>(radarTarget->Width()), H = static_cast<float>(radarTarget->Height());
    gfx::Viewport viewport;
    viewport.width = radarTarget->Width();
    viewport.height = radarTarget->Height();
    device->Transforms().SetViewport(viewport);
    device->States().SetCullMode(gfx::CullMode::None);
    const int32_t atlas = CheckedTexture(hudTexture);
    device->Textures().SetTexture(atlas, 0);
    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);

    const float hw = W / 2, hh = H / 2;
    // (R, S) is the half diagonal (hw, hh) turned by -heading; the other compass corners are the
    // same vector in quarter turns, which relies on a square target. For 128 x 128 and heading 0,
    // R = S = 64 and the corners are those of the target. At 90 degrees R = 64 and S = -64, so the
    // top left corner moves to the bottom left: the compass turns against the heading, as the
    // points of RadarPoint do.
    const float R = std::cos(-heading) * hw - std::sin(-heading) * hh;
    const float S = std::cos(-heading) * hh + std::sin(-heading) * hw;
    const uint32_t compass = Colors().value[HudColors::Compass];
    // The first four vertices are the background over the whole target, the last four the compass.
    // The mask at the end reuses the first four.
    const ScreenVertex disc[8] = {At(0, H, background, 0.75f, 0.5f),     At(W, H, background, 1.0f, 0.5f),
                                  At(0, 0, background, 0.75f, 0),        At(W, 0, background, 1.0f, 0),
                                  At(hw - R, hh - S, compass, 0.5f, 0),  At(hw - S, hh + R, compass, 0.5f, 0.5f),
                                  At(hw + S, hh - R, compass, 0.75f, 0), At(hw + R, hh + S, compass, 0.75f, 0.5f)};
    static constexpr uint16_t Indices[12] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
    device->Shaders().SetVertexShader(FvfScreenTex1);
    device->Draws().DrawIndexedPrimitiveUP(disc, sizeof(ScreenVertex), Indices, 0, 8, 4);

    // Has to run while the atlas is still bound, since the markers take their picture from it.
    DrawRadarSignals(device, W, H);

    // Contacts, missiles and lock are plain coloured shapes with texture coordinates of 0, so the
    // atlas comes off before them.
    device->Textures().SetTexture(-1, 0);
    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
    DrawRadarContacts(device, W, H);
    DrawRadarMissiles(device, W, H);
    DrawRadarLock(device, W, H);

    // Paint black where the background picture is nearly transparent (alpha 16 or below); that is what masks
    // everything outside the round radar.
    device->Textures().SetTexture(atlas, 0);
    // The constant black replaces the picture's colour, while the picture's alpha still decides
    // which pixels pass the reversed test.
    device->States().SetTextureFactor(0xFF000000u);
    device->States().SetRenderMode(0xF0000000u, 13, -1);
    device->States().SetState(gfx::RenderState::AlphaRef, 16);
    device->States().SetState(gfx::RenderState::AlphaFunc, static_cast<uint32_t>(gfx::Cmp::LessEqual));
    device->Shaders().SetVertexShader(FvfScreenTex1);
    // Four vertices and two triangles take just the first six indices, so the mask follows the
    // background and not the turning compass.
    device->Draws().DrawIndexedPrimitiveUP(disc, sizeof(ScreenVertex), Indices, 0, 4, 2);
    // The reversed alpha test would make later draws keep the wrong pixels, so comparison,
    // reference and culling go to fixed values here, not to those found on entry.
    device->States().SetState(gfx::RenderState::AlphaFunc, static_cast<uint32_t>(gfx::Cmp::Greater));
    device->States().SetState(gfx::RenderState::AlphaRef, 128);
    device->States().SetCullMode(gfx::CullMode::CounterClockwise);
    radarTarget->EndScene();
}

// The signal markers that have shown themselves, pulsing.
void CCockpit2::DrawRadarSignals(render::CRenderDevice* device, float W, float H) {
    for (const SignalMarker& marker : signals) {
        const world::CObj* object = core::Resolve<world::CObj>(marker.object);
        if (object == nullptr || marker.delay > 0 || marker.flash > 0)
            continue;
        math::Vec3 d;
        math::Vec3Subtract(d, object->GetPosition(), linkPosition);
        const float lengthSq = math::Vec3Dot(d, d);
        // Within range the distance is to scale; beyond it the offset is cut to length 1, so a far
        // signal is held at the rim instead of vanishing. With a radius of 1000, a signal level
        // with the ship and 500 away sits halfway out, and one 4000 away on the rim. The length
        // includes height, so a far signal high above lies further in.
        const float k = lengthSq < radarRadius * radarRadius ? 1 / radarRadius : 1 / std::sqrt(lengthSq);
        // Half the size in pixels: a scale of 4 at phase 1 gives 4.5, a quad 9 pixels wide.
        const float s = marker.scale * marker.phase * 0.5f + 2.5f;
        const math::Vec2 p = RadarPoint(d.x, d.z, k, heading, W, H);
        // Both colours have the same red, green and blue, so the pulse changes the alpha alone.
        device->Draws().DrawQuad2D(p.x - s, p.y - s, 2 * s, 2 * s, 0.4375f, 0.6875f, 0.0625f, 0.125f,
                                   ColorLerp8(marker.colour, marker.colour & 0x00FFFFFFu, LerpFactor(marker.phase)), 0);
    }
}

// Every active object of the radar containers within range (or held on the rim with the glue border), faded out
// towards the inner radius.
void CCockpit2::DrawRadarContacts(render::CRenderDevice* device, float W, float H) {
    for (const RadarContainer& entry : radarContainers) {
        // A container that no longer resolves is skipped, but its entry stays until
        // RemoveRadarContainer is called.
        auto* container = core::Resolve<sim::CObjContainer>(entry.container);
        if (container == nullptr)
            continue;
        for (int32_t i = 0; i < container->Count(); ++i) {
            const world::CObj* object = container->GetObjectAt(i);
            if (object == nullptr || !object->IsActive())
                continue;
            math::Vec3 d;
            math::Vec3Subtract(d, object->GetPosition(), linkPosition);
            const float lengthSq = math::Vec3Dot(d, d);
            // With the glue border on, objects out of range go on and are pulled to the rim by k
            // below.
            if (!glueBorder && lengthSq >= radarRadius * radarRadius)
                continue;
            if (lengthSq < radarInnerRadius * radarInnerRadius)
                continue;
            const float length = std::sqrt(lengthSq);
            uint32_t alpha = entry.colour >> 24;
            // Alpha climbs from 0 at the inner radius to the entry's own value midway to the outer
            // one. With radii 200 and 1000 and alpha 200, a distance of 400 gives 200 * 200 * 2 /
            // 800 = 100. The division cannot hit zero: a length at or beyond the inner radius and
            // below the midpoint means the outer radius is the larger.
            if (radarInnerRadius > 0 && length < (radarInnerRadius + radarRadius) / 2) {
                const float faded =
                    (length - radarInnerRadius) * static_cast<float>(alpha) * 2 / (radarRadius - radarInnerRadius);
                alpha = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(faded), 0, 255));
            }
            // Taking the larger of the two gives true scale within range and the rim beyond it, as
            // for the signals.
            const float k = 1 / std::max(length, radarRadius);
            const math::Vec2 p = RadarPoint(d.x, d.z, k, heading, W, H);
            // The shift binds tighter than the or, so the faded alpha lands in the top byte over
            // the entry's colour. Kind 1 makes a square 5 pixels wide, other kinds 3.
            Square(*device, p.x, p.y, entry.kind == 1 ? 2.5f : 1.5f, (entry.colour & 0x00FFFFFFu) | alpha << 24);
        }
    }
}

// The missiles within range, flickering between three oranges.
void CCockpit2::DrawRadarMissiles(render::CRenderDevice* device, float W, float H) {
    auto* missiles = core::Resolve<sim::CObjContainer>(missileContainer);
    if (missiles != nullptr) {
        for (int32_t i = 0; i < missiles->Count(); ++i) {
            const world::CObj* object = missiles->GetObjectAt(i);
            if (object == nullptr || !object->IsActive())
                continue;
            math::Vec3 d;
            math::Vec3Subtract(d, object->GetPosition(), linkPosition);
            // The glue border does not apply to missiles: out of range they are left out.
            if (math::Vec3Dot(d, d) >= radarRadius * radarRadius)
                continue;
            const math::Vec2 p = RadarPoint(d.x, d.z, 1 / radarRadius, heading, W, H);
            // A fresh random number per missile and frame picks the colour, about a third of the
            // time each.
            const float r = static_cast<float>(core::Rand()) / static_cast<float>(core::RandMax);
            Square(*device, p.x, p.y, 2, r < 0.333f ? 0xFFFFAA00u : (r < 0.666f ? 0xFFFFFF00u : 0xFFFF5500u));
        }
    }
}

// The locked target within range, with a stem and arrow head showing whether it is above or below.
void CCockpit2::DrawRadarLock(render::CRenderDevice* device, float W, float H) {
    const world::CObj* locked = core::Resolve<world::CObj>(lockedHandle);
    if (locked != nullptr && locked->IsActive()) {
        math::Vec3 d;
        math::Vec3Subtract(d, locked->GetPosition(), linkPosition);
        if (math::Vec3Dot(d, d) < radarRadius * radarRadius) {
            const math::Vec2 p = RadarPoint(d.x, d.z, 1 / radarRadius, heading, W, H);
            // One pixel of stem per 100 units of height, up to 12 pixels at 1200 units. Screen y
            // grows downwards, so a target above gives a stem going up. For d.y = 500 the stem
            // ends at p.y - 5, tip is p.y - 10, and the head runs from p.y - 5.5 to its point at
            // p.y - 14.5. The sign of a flips the head for a target below; equal height counts as
            // below.
            const float t = std::clamp(d.y * 0.01f, -12.0f, 12.0f);
            const float a = d.y > 0 ? 4.5f : -4.5f;
            const float tip = d.y > 0 ? p.y - t - 5 : p.y - t + 5;
            const ScreenVertex stem[2] = {At(p.x, p.y, 0xFFFFFFFFu), At(p.x, p.y - t, 0xFFFFFFFFu)};
            const ScreenVertex head[3] = {At(p.x + a, tip + a, 0xFFFFFFFFu), At(p.x, tip - a, 0xFFFFFFFFu),
                                          At(p.x - a, tip + a, 0xFFFFFFFFu)};
            Strip(*device, gfx::PrimitiveType::LineStrip, stem, 2);
            Strip(*device, gfx::PrimitiveType::LineStrip, head, 3);
        }
    }
}

// Shows the picture that DrawRadar left in the target, so that has to be finished first. The quad
// spans -1 to 1 in its own space and is placed by the transforms in force at the call; just the
// projection is set here.
void CCockpit2::DrawRadarDisc(world::CViewer* camera) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !showHud || !radarTarget)
        return;
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const Vertex quad[4] = {{-1, 1, 0, signalShade, 0, 0},
                            {1, 1, 0, signalShade, 1, 0},
                            {-1, -1, 0, signalShade, 0, 1},
                            {1, -1, 0, signalShade, 1, 1}};
    device->States().SetRenderMode(render::rendermode::Overlay, 8, -1);
    device->SetRenderTargetTexture(*radarTarget, 0);
    device->Transforms().SetProjectionTransform(radarProjection);
    device->Shaders().SetVertexShader(CockpitFvf);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    device->Draws().DrawPrimitiveUP(quad, sizeof(Vertex), 2);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    // The target must not stay bound as a texture when DrawRadar next renders into it.
    device->Textures().SetTexture(-1, 0);
    // Without a camera the radar's projection stays in force for whatever is drawn next.
    if (camera != nullptr)
        device->Transforms().SetProjectionTransform(camera->projection);
}

// Turns a world position into map units within the shown section, whose left, top, right and
// bottom mapRect gives as fractions of the whole map. The section must have a width and height
// other than zero, which DrawMap checks before calling. Positions outside the section give results
// outside 0 to 256.
math::Vec2 CockpitMap::MapPosition(float x, float z) const {
    // The whole terrain maps onto the 256 map units, whatever its cells measure; without one, a terrain of 1024 x 1024
    // cells of 64 units.
    int32_t cellsX = 1024, cellsZ = 1024;
    float cellSize = 64.0f;
    if (const world::CLevelMap* map = world::GetLevelMap()) {
        // All three values must be positive, or the defaults stay together as a set; a zero would
        // end up as a divisor below.
        if (map->Map().cellsX > 0 && map->Map().cellsZ > 0 && map->Map().cellSize > 0) {
            cellsX = map->Map().cellsX;
            cellsZ = map->Map().cellsZ;
            cellSize = map->Map().cellSize;
        }
    }
    const float ex = 256.0f / (static_cast<float>(cellsX) * cellSize);
    const float ez = 256.0f / (static_cast<float>(cellsZ) * cellSize);
    // With the default terrain, 65536 units wide, x = 16384 is 64 map units; a section from 0.25
    // to 0.75 turns that into (64 - 64) / 0.5 = 0, its left edge. z is taken from 256 because it
    // grows upwards on the map while screen y grows downwards.
    return math::Vec2{(x * ex - mapRect[0] * 256) / (mapRect[2] - mapRect[0]),
                      (256 - z * ez - mapRect[1] * 256) / (mapRect[3] - mapRect[1])};
}

void CCockpit2::DrawMap() {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || mapFade <= 0 || !mapEnabled)
        return;
    const math::Vec2 hud = HudScale(*device);
    const float sx = hud.x, sy = hud.y;
    // The map unfolds from its middle line: at a fade of 0.5 it starts at 176 and is 128 high, so
    // its centre stays at 240.
    const float top = 112 + 256 * (1 - mapFade) * 0.5f;
    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
    device->Textures().SetTexture(CheckedTexture(mapTexture), 0);
    device->Draws().DrawQuad2D(192 * sx, top * sy, 256 * sx, 256 * mapFade * sy, 0, 0, 1, 1, 0xFFFFFFFFu, 0);
    // Markers, icons and arrow wait until the fade is exactly 1.0f, so whatever drives mapFade has
    // to end on that value. An empty section would divide by zero in MapPosition.
    if (mapFade != 1.0f || mapRect[2] - mapRect[0] == 0 || mapRect[3] - mapRect[1] == 0)
        return;
    const float left = 192, mapTop = 112;

    device->Textures().SetTexture(CheckedTexture(hudTexture), 0);
    for (const SignalMarker& marker : signals) {
        const world::CObj* object = core::Resolve<world::CObj>(marker.object);
        if (object == nullptr || marker.delay > 0 || marker.flash > 0)
            continue;
        const math::Vec2 m = MapPosition(object->GetPosition().x, object->GetPosition().z);
        // The full size here, not half of it as on the radar: a scale of 4 at phase 1 gives 6.5
        // map units.
        const float s = marker.phase * marker.scale + 2.5f;
        device->Draws().DrawQuad2D((left + m.x - s / 2) * sx, (mapTop + m.y - s / 2) * sy, s * sx, s * sy, 0.4375f,
                                   0.6875f, 0.0625f, 0.125f,
                                   ColorLerp8(marker.colour, marker.colour & 0x00FFFFFFu, LerpFactor(marker.phase)), 0);
    }

    const int32_t iconTexture = CheckedTexture(mapIconTexture);
    uint32_t tw = 0, th = 0;
    // The texture's size is needed to turn the icons' texels into texture coordinates; without it
    // the icons are skipped and the arrow is still drawn.
    if (device->Textures().GetTextureSize(iconTexture, tw, th) && tw != 0 && th != 0) {
        device->Textures().SetTexture(iconTexture, 0);
        for (const auto& [name, icon] : mapIcons) {
            if (!icon.shown)
                continue;
            float x = icon.mapX, y = icon.mapY;
            const world::CObj* linked = core::Resolve<world::CObj>(icon.link);
            // A linked icon is centred on its object. Without a link that resolves, the icon's
            // fixed top left corner applies.
            if (linked != nullptr) {
                const math::Vec2 m = MapPosition(linked->GetPosition().x, linked->GetPosition().z);
                x = m.x - icon.width / 2;
                y = m.y - icon.height / 2;
            }
            // A flashing icon goes to colour 0 while mapBlink is above 0.9.
            const uint32_t colour = icon.flash && mapBlink > 0.9f ? 0u : icon.colour;
            // Each icon brings its own blending, so the mode is set per icon; the mask keeps other
            // bits of blend out of it.
            device->States().SetRenderMode(0xE0000000u | (icon.blend & render::rendermode::BlendMask), 0, -1);
            device->Draws().DrawQuad2D((left + x) * sx, (mapTop + y) * sy, icon.width * sx, icon.height * sy,
                                       icon.sourceX / static_cast<float>(tw), icon.sourceY / static_cast<float>(th),
                                       icon.width / static_cast<float>(tw), icon.height / static_cast<float>(th),
                                       colour, 0);
        }
    }

    const math::Vec2 ship = MapPosition(linkPosition.x, linkPosition.z);
    // The nose reaches 4 units from the centre, so holding the centre between 4 and 252 keeps the
    // arrow on the map when the ship is outside the section.
    const float X = (left + std::clamp(ship.x, 4.0f, 252.0f)) * sx;
    const float Y = (mapTop + std::clamp(ship.y, 4.0f, 252.0f)) * sy;
    const float c = std::cos(heading), s = std::sin(heading);
    // Nose first, then the two tail corners. At heading 0 the nose points up; at 90 degrees it
    // points right, towards growing x, which agrees with RadarPoint.
    const ScreenVertex arrow[3] = {
        At(X + 4 * sy * s, Y - 4 * sy * c, 0xFFFFFFFFu, 0, 0),
        At(X + 2.6f * sx * c - 4 * sy * s, Y + 2.6f * sx * s + 4 * sy * c, 0xFFFFFFFFu, 1, 0),
        At(X - 2.6f * sx * c - 4 * sy * s, Y - 2.6f * sx * s + 4 * sy * c, 0xFFFFFFFFu, 0, 1)};
    device->Textures().SetTexture(-1, 0);
    device->States().SetRenderMode(0xE0000000u, 0, -1);
    device->Shaders().SetVertexShader(FvfScreenTex1);
    device->Draws().DrawPrimitiveUP(arrow, sizeof(ScreenVertex), 1);
}

} // namespace ui
