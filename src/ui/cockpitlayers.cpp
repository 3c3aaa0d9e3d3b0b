// The head-up display layers of the cockpit: communication window, goal texts, crosshair with the lock marker and
// the container markers, state icon, status panel and weapon panel. Drawing them must not change the game, so
// apart from render state they touch only their own display clocks: the crosshair's lock clock restarts when
// there is no target, and the goal timers are reset while the map covers the goal texts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/playerctrl2.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "media/services.h"
#include "media/videoplayer.h"
#include "platform/gfx/gfxtypes.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "sim/objcontainer.h"
#include "ui/cockpit2.h"
#include "world/viewer.h"

namespace ui {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t ColorAdd = 0xE0000001u;
constexpr uint32_t ColorAddAlpha = 0xE0000006u;
constexpr uint32_t Grey = 0xFF9F9F9Fu;
// This vertex format has to describe CommVertex field by field: position with rhw, colour and two
// pairs of texture coordinates. DrawCommWindow sets it before drawing such vertices, so the two
// change together.
constexpr uint32_t FvfScreenTex2 = 0x244;

// The crosshair's quads lie on the view plane z = 10; a sight's quads are half a unit square, a quarter from its
// centre, and take a 1/16 x 1/8 cell of the HUD texture.
constexpr float SightZ = 10.0f, SightSize = 0.5f, SightHalf = 0.25f, SightU = 0.0625f, SightV = 0.125f;

// The order of the fields is the layout the GPU reads under CockpitFvf, and sizeof(HudVertex) is
// the stride of the draw call. Adding or moving a field breaks DrawHudQuad unless the format
// follows.
struct HudVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The position is already in screen pixels, with rhw fixed at 1. The first coordinate pair
// addresses the clip's picture and the second the mask, so one set of vertices serves both passes
// of DrawCommWindow.
struct CommVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u0, v0, u1, v1;
};

// The 8-bit flash factor of a timer that starts at 0.3 s.
uint32_t FlashFactor(float t) {
    // A timer at 0.3 gives 255, 0.15 gives 127 and 0 gives 0. The mask keeps the low eight bits,
    // so a value above 0.3 would wrap round: 0.31 gives 263, which becomes 7. Timers passed here
    // must therefore start no higher than 0.3.
    return static_cast<uint32_t>(static_cast<int32_t>(t / 0.3f * 255.0f)) & 0xFFu;
}

uint32_t Clamp255(float v) {
    // The fraction is cut off first and the clamp follows, so the offsets that DrawWeaponPanel
    // adds cannot leave the byte range: -20 becomes 0 and 285 becomes 255.
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(v), 0, 255));
}

void SetAlphaRef(render::CRenderDevice& device, uint32_t ref) {
    device.States().SetState(gfx::RenderState::AlphaRef, ref);
}

void SetAlphaFunc(render::CRenderDevice& device, gfx::Cmp func) {
    device.States().SetState(gfx::RenderState::AlphaFunc, static_cast<uint32_t>(func));
}

// A point of view space projected onto the plane z = 10.
math::Vec2 OntoPlane(const math::Vec3& p) {
    // A depth of 0 would divide by zero, so x and y are returned unscaled. Otherwise (5, 2, 20)
    // lands at (2.5, 1). A negative depth would mirror the point through the centre, which is why
    // the marker functions test p.z first.
    if (p.z == 0)
        return math::Vec2{p.x, p.y};
    return math::Vec2{p.x * 10.0f / p.z, p.y * 10.0f / p.z};
}

} // namespace

// Position and size are in screen pixels, measured from the top left corner. A negative du or dv
// reads the texture backwards, which the panels use to draw a right half from the picture of the
// left one.
void CCockpit2::DrawQuad(float x, float y, float w, float h, float u, float v, float du, float dv, uint32_t colour) {
    if (render::CRenderDevice* device = render::GetRenderDevice())
        device->Draws().DrawQuad2D(x, y, w, h, u, v, du, dv, colour, 0.0f);
}

// Here x and y are the centre of the quad and y grows upwards, the reverse of DrawQuad. The
// corners go top left, top right, bottom left, bottom right, the order a two-triangle strip needs.
// The primitive type is put back to a triangle list afterwards, because it stays set on the device
// for later draws.
void CCockpit2::DrawHudQuad(float x, float y, float z, float w, float h, float u, float v, float du, float dv,
                            uint32_t colour) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr)
        return;
    const HudVertex quad[4] = {{x - w / 2, y + h / 2, z, colour, u, v},
                               {x + w / 2, y + h / 2, z, colour, u + du, v},
                               {x - w / 2, y - h / 2, z, colour, u, v + dv},
                               {x + w / 2, y - h / 2, z, colour, u + du, v + dv}};
    device->Shaders().SetVertexShader(CockpitFvf);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
    device->Draws().DrawPrimitiveUP(quad, sizeof(HudVertex), 2);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
}

// The window is drawn in two passes over the same four corners, first a dark backdrop and then the
// clip's picture. Nothing is drawn without a video player or once commFade has reached 0.
void CCockpit2::DrawCommWindow() {
    render::CRenderDevice* device = render::GetRenderDevice();
    media::CVideoPlayer* video = media::GetVideoPlayer();
    if (device == nullptr || video == nullptr || commFade <= 0)
        return;
    const math::Vec2 hud = HudScale(*device);
    const float sx = hud.x, sy = hud.y;
    float x = 48 * sx, y = 36 * sy, w = 128 * sx, h = 128 * sy;
    // The window shrinks towards its middle. At a HUD scale of 1 and a commFade of 0.5, g is 32,
    // so the top moves from 36 to 68 and the height falls from 128 to 64, leaving the centre at
    // 100. While commOpen is set just the height follows the fade; otherwise the width does too
    // and the window closes to a point.
    const float g = (1 - commFade) * 64;
    y += g;
    h *= commFade;
    if (!commOpen) {
        x += g;
        w *= commFade;
    }
    // Pre-transformed vertices are shifted by half a pixel so that texels fall on pixel centres;
    // without this the picture would be slightly blurred by filtering.
    x -= 0.5f;
    y -= 0.5f;
    // The first coordinate pair covers the top left 1/8 by 1/4 of the video texture, and the
    // second covers the whole mask.
    CommVertex quad[4] = {{x, y, 0, 1, 0, 0, 0, 0, 0},
                          {x + w, y, 0, 1, 0, 0.125f, 0, 1, 0},
                          {x, y + h, 0, 1, 0, 0, 0.25f, 0, 1},
                          {x + w, y + h, 0, 1, 0, 0.125f, 0.25f, 1, 1}};
    const int32_t mask = CheckedTexture(mapTexture);
    device->Shaders().SetVertexShader(FvfScreenTex2);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);

    // A dark backdrop in the shape of the mask.
    for (CommVertex& vertex : quad)
        vertex.colour = 0x9F000000u;
    device->States().SetRenderMode(render::rendermode::Overlay, 18, -1);
    device->Textures().SetTexture(mask, 0);
    // The backdrop has the mask on stage 0, where the first coordinate pair would be read by
    // default, so the stage is switched to the second pair. It is switched back right after the
    // draw, because the next pass puts the video on this stage and needs the first pair.
    device->States().SetStageState(0, gfx::StageState::TexCoordIndex, 1);
    device->Draws().DrawPrimitiveUP(quad, sizeof(CommVertex), 2);
    device->States().SetStageState(0, gfx::StageState::TexCoordIndex, 0);

    // The clip's picture, its brightness as its alpha, cut by the mask.
    for (CommVertex& vertex : quad)
        vertex.colour = 0xFFFFFFFFu;
    device->Textures().SetTexture(CheckedTexture(video->VideoTexture()), 0);
    device->States().SetTextureAddress(gfx::TextureAddress::Clamp, 0);
    device->Textures().SetTexture(mask, 1);
    device->States().SetStageState(1, gfx::StageState::TexCoordIndex, 1);
    // With a pixel shader the shader does the combining and the mode is set with 0; without one,
    // the other mode value selects a fixed way to combine the two stages. The shader is set after
    // the render mode.
    if (commPixelShader != 0) {
        device->States().SetRenderMode(ColorAddAlpha, 0, -1);
        device->Shaders().SetPixelShader(commPixelShader);
    } else {
        device->States().SetRenderMode(ColorAddAlpha, 24, -1);
    }
    device->Draws().DrawPrimitiveUP(quad, sizeof(CommVertex), 2);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    // Both textures are unbound and wrapping and the fixed pipeline are restored, since these
    // settings stay on the device and later layers would inherit them.
    device->Textures().SetTexture(-1, 0);
    device->Textures().SetTexture(-1, 1);
    device->States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
    if (commPixelShader != 0)
        device->Shaders().SetPixelShader(0);
}

// Each slot selects one goal text, which is typed out, stands for a while and then slides off the
// top. While the map is shown, both texts are placed by the map's fade instead.
void CCockpit2::DrawGoals() {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || goals.empty())
        return;
    render::CBitmapFont* font = device->Builtins().SystemFont();
    if (font == nullptr)
        return;
    const math::Vec2 hud = HudScale(*device);
    const float sx = hud.x, sy = hud.y;
    font->SetScale(sx, sy);
    font->blendType = render::BlendAlphaBlend;
    const HudColors& colours = Colors();
    // The slot is held by reference, so resetting the timer below writes to the cockpit's own slot
    // and not to a copy.
    struct Line {
        GoalSlot& slot;
        float base, mapBase;
        uint32_t colour;
    };
    Line lines[2] = {{primaryGoal, 165.0f, 50.0f, colours.value[HudColors::PrimGoal]},
                     {secondaryGoal, 190.0f, 85.0f, colours.value[HudColors::ScndGoal]}};
    for (Line& line : lines) {
        GoalSlot& slot = line.slot;
        // Read unsigned, a negative index becomes huge, so this one comparison skips both a slot
        // without a goal and an index past the end of the list.
        if (static_cast<uint32_t>(slot.index) >= goals.size())
            continue;
        const std::string& text = goals[static_cast<size_t>(slot.index)];
        float y;
        if (mapShown) {
            y = line.mapBase * mapFade;
            // With the timer at 0 the text does not come back once the map closes. It also makes
            // the typing formula below yield the full text: for 40 characters it gives 141.
            slot.timer = 0;
        } else {
            if (slot.timer <= 0)
                continue;
            // For the last half second the text slides up. With 0.25 s left, the primary line
            // stands at 82.5 instead of 165.
            y = line.base * std::min(2 * slot.timer, 1.0f);
        }
        const float n = static_cast<float>(text.size());
        // Twenty characters appear per second, on a timer that runs down from n / 20 + 5. For 40
        // characters that is 7 s: at 7 one character shows, at 6 there are 21, and at 5 all of
        // them, which leaves five seconds to read.
        const float typed = std::floor((n / 20.0f + 5.0f - slot.timer) * 20.0f + 1.0f);
        // Casting a negative or too large float to an unsigned integer is undefined, so the value
        // is bounded on both sides first.
        font->characterLimit = typed <= 0 ? 0u : static_cast<uint32_t>(std::min(typed, 1e9f));
        font->DrawText(static_cast<float>(device->GetWidth()) / 2, y * sy, line.colour, text,
                       render::TextDrawFlags::XCentred, 0);
    }
    // The system font belongs to the device and is shared, so scale and character limit are put
    // back; otherwise the next text drawn with it would be scaled or cut short.
    font->SetScale(1, 1);
    font->characterLimit = render::CBitmapFont::kNoCharacterLimit;
}

// The centre is found first, then the device is set up once, and the sight, the lock marker and
// the container markers are drawn with that shared state. The three helpers set no render mode or
// texture of their own, so they rely on being called from here.
void CCockpit2::DrawCrosshair(world::CViewer* camera) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || camera == nullptr || !showHud)
        return;
    float r = 0;
    const math::Vec2 centre = CrosshairCentre(*camera, r);

    device->Transforms().SetWorldTransform(math::Mat4());
    // The points are brought into view space on the CPU with camera.view, so the camera's
    // projection is what takes the quads on the plane z = 10 to the screen.
    device->Transforms().SetProjectionTransform(camera->projection);
    device->States().SetRenderMode(ColorAddAlpha, 15, -1);
    device->States().SetTextureAddress(gfx::TextureAddress::Clamp, 0);
    device->Textures().SetTexture(CheckedTexture(hudTexture), 0);
    // The range test guards the array. The sight turns grey when the controller is active and the
    // current group is empty or invalid; with an inactive controller it stays green.
    const bool hasAmmo = currentGroup >= 0 && currentGroup < 8 && groupLevel[currentGroup] > 0;
    const uint32_t c = hasAmmo || !controllerActive ? 0xFF00FF00u : Grey;
    DrawGroupSight(device, centre.x, centre.y, r, c);
    DrawLockMarker(device, camera);
    DrawContainerMarkers(device, camera);
    device->States().SetTextureAddress(gfx::TextureAddress::Wrap, 0);
}

// Where the sight stands on the plane z = 10: the aimed target (sliding out from the centre for a quarter second
// after a lock), else the point 8000 units ahead of the ship. r is how far the sight's corners open.
math::Vec2 CCockpit2::CrosshairCentre(const world::CViewer& camera, float& r) {
    math::Vec3 p;
    // A y of -FLT_MAX marks that no target is aimed at, so the field can be tested without a
    // separate flag. DrawGroupSight uses the same test.
    if (aimedTargetPos.y > -FLT_MAX) {
        math::Vec3MulMat4(p, camera.view, aimedTargetPos);
        math::Vec2 c = OntoPlane(p);
        // During the slide the offset from the screen centre is scaled by lockTime * 4: after 0.1
        // s the sight has covered 0.4 of the way. It stays opened by 0.05 until it arrives and
        // then closes to 0.
        if (lockTime < 0.25f) {
            c.x *= lockTime * 4;
            c.y *= lockTime * 4;
            r = 0.05f;
        } else {
            r = 0;
        }
        return c;
    }
    // Restarting the clock here makes the next lock slide out from the centre again.
    lockTime = 0;
    r = 0.05f;
    math::Vec3 forward, ahead;
    // The ship's forward direction is the z axis of its rotation. The point is taken far ahead in
    // the world and then projected, so the sight shows where the ship points even when the camera
    // looks elsewhere.
    math::QuatAxisZ(linkRotation, forward);
    math::Vec3Scale(ahead, forward, 8000.0f);
    math::Vec3Add(ahead, ahead, linkPosition);
    math::Vec3MulMat4(p, camera.view, ahead);
    return OntoPlane(p);
}

void CCockpit2::SightQuad(float x, float y, float u, float v, float du, float dv, uint32_t colour) {
    DrawHudQuad(x, y, SightZ, SightSize, SightSize, u, v, du, dv, colour);
}

// The current weapon group's sight around (px, py), in colour c.
void CCockpit2::DrawGroupSight(render::CRenderDevice* device, float px, float py, float r, uint32_t c) {
    constexpr float q = SightHalf, U = SightU, V = SightV;
    auto quad = [this](float x, float y, float u, float v, float du, float dv, uint32_t colour) {
        SightQuad(x, y, u, v, du, dv, colour);
    };
    switch (currentGroup) {
    case 0: {
        device->States().SetTextureFactor(0x00007F7F);
        quad(px - q - r, py + q + r, 0.75f, 0.5f, U, V, c);
        quad(px + q + r, py + q + r, 0.8125f, 0.5f, -U, V, c);
        quad(px - q - r, py - q - r, 0.75f, 0.625f, U, -V, c);
        quad(px + q + r, py - q - r, 0.8125f, 0.625f, -U, -V, c);
        // The side marks move outwards with the secondary charge, by 0.25 at half charge and 0.5
        // at full. A maximum of 0 leaves them in place and avoids the division.
        const float v = secondaryChargeMax > 0 ? 0.5f * std::min(secondaryCharge / secondaryChargeMax, 1.0f) : 0;
        quad(px - q - v, py, 0.8125f, 0.5f, U, V, c);
        quad(px + q + v, py, 0.875f, 0.5f, -U, V, c);
        break;
    }
    case 1:
        DrawAmmoPipSight(device, px, py, c);
        break;
    case 2:
        device->States().SetTextureFactor(0x00007F7F);
        // The upper pair alone opens, one and a half times as far as r: 0.075 while r is 0.05. The
        // lower pair stays fixed.
        quad(px - q, py + q + 1.5f * r, 0.75f, 0.625f, U, V, c);
        quad(px + q, py + q + 1.5f * r, 0.8125f, 0.625f, -U, V, c);
        quad(px - q, py - q, 0.75f, 0.75f, U, V, c);
        quad(px + q, py - q, 0.8125f, 0.75f, -U, V, c);
        break;
    case 3: {
        device->States().SetTextureFactor(0x00007F7F);
        quad(px - q, py + q, 0.875f, 0.5f, U, V, c);
        quad(px + q, py + q, 0.9375f, 0.5f, -U, V, c);
        quad(px - q, py - q, 0.875f, 0.625f, U, V, c);
        quad(px + q, py - q, 0.9375f, 0.625f, -U, V, c);
        // The three outer marks stand 0.2 away at no charge and close in as the first slot
        // charges, touching the sight at 1.
        const float l = 0.2f * (1 - slotCharge[0]);
        quad(px - q - l, py, 0.9375f, 0.5f, U, V, c);
        quad(px + q + l, py, 1.0f, 0.5f, -U, V, c);
        quad(px, py + q + l, 0.9375f, 0.625f, U, V, c);
        break;
    }
    case 4:
        device->States().SetTextureFactor(0x007F007F);
        quad(px - q, py + q, 0.75f, 0.5f, U, V, c);
        quad(px + q, py + q, 0.8125f, 0.5f, -U, V, c);
        quad(px - q, py - q, 0.75f, 0.625f, U, V, c);
        quad(px + q, py - q, 0.8125f, 0.625f, -U, V, c);
        break;
    case 5: {
        device->States().SetTextureFactor(0x00007F7F);
        // With a target in aim this colour replaces the one passed in, the grey of an empty group
        // included, and runs between green and red with the primary charge.
        if (aimedTargetPos.y > -FLT_MAX)
            c = ColorLerp8(0xFF00FF00u, 0xFFFF0000u, LerpFactor(primaryCharge));
        // The corners stand 0.5 apart from their closed place at no charge and meet at full
        // charge; the minimum keeps a charge above 1 from crossing them over.
        const float f = 0.5f * (1 - std::min(primaryCharge, 1.0f));
        quad(px - q - f, py + q + f, 0.75f, 0.875f, U, V, c);
        quad(px + q + f, py + q + f, 0.8125f, 0.875f, -U, V, c);
        quad(px - q - f, py - q - f, 0.75f, 1.0f, U, -V, c);
        quad(px + q + f, py - q - f, 0.8125f, 1.0f, -U, -V, c);
        break;
    }
    case 6:
        DrawSegmentSight(device, px, py, c);
        break;
    case 7: {
        device->States().SetTextureFactor(0x007F007F);
        const float g = 1.5f * r;
        quad(px - q - g, py + q, 0.875f, 0.75f, U, V, c);
        quad(px + q + g, py + q, 0.9375f, 0.75f, U, V, c);
        quad(px - q - g, py - q, 0.875f, 0.875f, U, V, c);
        quad(px + q + g, py - q, 0.9375f, 0.875f, U, V, c);
        break;
    }
    default:
        break;
    }
}

// Six pips for the second slot's charge, no more lit than there are rounds.
void CCockpit2::DrawAmmoPipSight(render::CRenderDevice* device, float px, float py, uint32_t c) {
    constexpr float q = SightHalf, U = SightU, V = SightV;
    auto quad = [this](float x, float y, float u, float v, float du, float dv, uint32_t colour) {
        SightQuad(x, y, u, v, du, dv, colour);
    };
    device->States().SetTextureFactor(0x007F7F00);
    quad(px - q, py + q, 0.875f, 0.5f, U, V, c);
    quad(px + q, py + q, 0.9375f, 0.5f, -U, V, c);
    quad(px - q, py - q, 0.875f, 0.625f, U, V, c);
    quad(px + q, py - q, 0.9375f, 0.625f, U, V, c);
    // Adding 0.5 before the floor rounds to the nearest pip. A charge of 0.5 gives 3 pips, but
    // with two rounds left just 2 are lit.
    const int32_t n = std::min(static_cast<int32_t>(std::floor(slotCharge[1] * 6 + 0.5f)), ammoDisplay);
    // Pips 1 to 3 are on the left and 4 to 6 on the right. The right ones are read backwards, so
    // pip 4 starts at 1.0 and mirrors the cell of pip 3, and pip 6 mirrors that of pip 1. The row
    // thus fills towards one end on the left and returns on the right.
    const float pipU[6] = {0.8125f, 0.875f, 0.9375f, 1.0f, 0.9375f, 0.875f};
    for (int k = 1; k <= 6; ++k) {
        const bool left = k <= 3;
        quad(left ? px - q : px + q, py - q, pipU[k - 1], 0.75f, left ? U : -U, V, n >= k ? c : Grey);
    }
}

// Ten segments lit by the first slot's charge.
void CCockpit2::DrawSegmentSight(render::CRenderDevice* device, float px, float py, uint32_t c) {
    constexpr float q = SightHalf, U = SightU, V = SightV;
    auto quad = [this](float x, float y, float u, float v, float du, float dv, uint32_t colour) {
        SightQuad(x, y, u, v, du, dv, colour);
    };
    device->States().SetTextureFactor(0x00007F7F);
    // The charge is rounded to nine steps, so 0.5 gives 5 lit segments.
    const int32_t n = static_cast<int32_t>(std::floor(slotCharge[0] * 9 + 0.5f));
    struct Segment {
        float dx, dy, u, v, du, dv;
    };
    static constexpr Segment Segments[10] = {{q, q, 0.9375f, 0.75f, -U, V},   {q, q, 1.0f, 0.75f, -U, V},
                                             {q, -q, 1.0f, 0.875f, -U, -V},   {q, -q, 0.9375f, 0.875f, -U, -V},
                                             {-q, -q, 0.875f, 0.875f, U, -V}, {-q, -q, 0.9375f, 0.875f, U, -V},
                                             {-q, q, 0.9375f, 0.75f, U, V},   {-q, q, 0.875f, 0.75f, U, V},
                                             {-q, -q, 0.875f, 0.875f, U, V},  {q, -q, 0.9375f, 0.875f, -U, V}};
    for (int k = 1; k <= 10; ++k) {
        const Segment& g = Segments[k - 1];
        // There are ten segments for nine steps, so the tenth lights together with the ninth at n
        // = 9.
        const bool lit = k == 10 ? n >= 9 : n >= k;
        quad(px + g.dx, py + g.dy, g.u, g.v, g.du, g.dv, lit ? c : Grey);
    }
}

// The locked target's corners, when it is in front of the camera.
void CCockpit2::DrawLockMarker(render::CRenderDevice* device, const world::CViewer* camera) {
    constexpr float z = SightZ, U = SightU, V = SightV;
    math::Vec3 p;
    // The handle is resolved at each draw, so a target that no longer exists yields null and
    // simply gets no marker.
    const world::CObj* locked = core::Resolve<world::CObj>(lockedHandle);
    if (locked != nullptr && locked->IsActive()) {
        math::Vec3MulMat4(p, camera->view, locked->GetPosition());
        if (p.z > 0) {
            const math::Vec2 m = OntoPlane(p);
            // Half the side is used as the offset, so the four quads meet at the target's centre.
            // The cells are those of the sight of group 5, drawn larger and in red whatever the
            // ammunition.
            constexpr float h = 0.375f, side = 0.75f;
            device->States().SetTextureFactor(0x00007F7F);
            DrawHudQuad(m.x - h, m.y + h, z, side, side, 0.75f, 0.875f, U, V, 0xFFFF0000u);
            DrawHudQuad(m.x + h, m.y + h, z, side, side, 0.8125f, 0.875f, -U, V, 0xFFFF0000u);
            DrawHudQuad(m.x - h, m.y - h, z, side, side, 0.75f, 1.0f, U, -V, 0xFFFF0000u);
            DrawHudQuad(m.x + h, m.y - h, z, side, side, 0.8125f, 1.0f, -U, -V, 0xFFFF0000u);
        }
    }
}

// A marker on every active object of the marker container in front of the camera.
void CCockpit2::DrawContainerMarkers(render::CRenderDevice* device, const world::CViewer* camera) {
    constexpr float z = SightZ;
    math::Vec3 p;
    auto* markers = core::Resolve<sim::CObjContainer>(markerContainer);
    if (markers != nullptr) {
        device->States().SetTextureFactor(0x007F007F);
        for (int32_t i = 0; i < markers->Count(); ++i) {
            const world::CObj* marked = markers->GetObjectAt(i);
            // Empty places in the container are skipped along with inactive objects, so Count() is
            // an upper bound for the markers drawn, not their number.
            if (marked == nullptr || !marked->IsActive())
                continue;
            math::Vec3MulMat4(p, camera->view, marked->GetPosition());
            if (p.z <= 0)
                continue;
            const math::Vec2 m = OntoPlane(p);
            DrawHudQuad(m.x, m.y, z, 1, 1, 0.875f, 0.5f, 0.125f, 0.25f, 0xFFFFB000u);
        }
    }
}

void CCockpit2::DrawIcon() {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !showHud || iconKind == IconNone)
        return;
    const math::Vec2 hud = HudScale(*device);
    const float sx = hud.x, sy = hud.y;
    const float x = static_cast<float>(device->GetWidth()) - 47 * sx - 32 * sx;
    const float y = static_cast<float>(device->GetHeight()) - 146 * sy - 32 * sy;
    const float W = 32 * sx, H = 32 * sy;
    const uint32_t icon = Colors().value[HudColors::Icon];
    // The second colour is the first with its alpha cleared, so the icon fades with iconCycle
    // while its hue stays the same.
    const uint32_t colour = ColorLerp8(icon, icon & 0x00FFFFFFu, LerpFactor(iconCycle / 1.0f));
    // The blink count picks one of three texture factors and, when it is 1, 3 or 5, the second of
    // two neighbouring pictures. Together they tell counts 0 to 5 apart: a count of 3 uses the
    // middle factor and the second picture.
    const uint32_t factor = iconBlinkCount <= 1 ? 0x00007F7Fu : (iconBlinkCount <= 3 ? 0x007F007Fu : 0x007F7F00u);
    const bool second = iconBlinkCount == 1 || iconBlinkCount == 3 || iconBlinkCount == 5;
    device->States().SetRenderMode(render::rendermode::Overlay, 15, -1);
    device->Textures().SetTexture(CheckedTexture(hudTexture), 0);
    device->States().SetTextureFactor(factor);
    constexpr float v = 0.875f, dv = 0.125f;
    if (iconKind == IconSlowmo) {
        const float du = 0.0625f;
        DrawQuad(x, y, W, H, 0.0f + (second ? du : 0), v, du, dv, colour);
    } else {
        const float du = 0.03125f;
        // The kinds left here besides pickup and landing fall through to 0.25, the boost icon
        // among them. A new kind would show that picture until it gets its own branch.
        float u = iconKind == IconPickup ? 0.125f : (iconKind == IconLanding ? 0.1875f : 0.25f);
        if (second)
            u += du;
        // These icons store half a picture and mirror it for the right side. The quads overlap by
        // one and a half pixels in the middle so that no gap shows, and the edge of the cell is
        // trimmed by 1/32 to keep neighbouring texels out.
        DrawQuad(x + 0.5f, y, W / 2 + 0.5f, H, u + du / 32, v, du - du / 32, dv, colour);
        DrawQuad(x + W / 2 - 0.5f, y, W / 2 - 0.5f, H, u + du + du / 32, v, -(du - du / 32), dv, colour);
    }
    device->States().SetTextureFiltering(true, 0);
}

void CCockpit2::DrawStatusPanel() {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !showHud || !controllerActive)
        return;
    const math::Vec2 hud = HudScale(*device);
    const float sx = hud.x, sy = hud.y;
    const float ox = static_cast<float>(device->GetWidth()) - 200 * sx;
    const float oy = static_cast<float>(device->GetHeight()) - 155 * sy;
    const HudColors& k = Colors();
    const uint32_t outline = k.value[HudColors::Outline], fill = k.value[HudColors::Fill];
    const uint32_t speedbar = k.value[HudColors::SpeedBar] | 0xFF000000u;
    // Positions inside the panel are given in unscaled units from its top left corner, and this
    // helper applies origin and scale, so the numbers below hold at any resolution.
    auto quad = [&](float x, float y, float w, float h, float u, float v, float du, float dv, uint32_t colour) {
        DrawQuad(ox + x * sx, oy + y * sy, w * sx, h * sy, u, v, du, dv, colour);
    };
    device->Textures().SetTexture(CheckedTexture(hudTexture), 0);
    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
    quad(0, 0, 80, 128, 0, 0, 0.15625f, 0.5f, outline);
    quad(80, 0, 80, 128, 0.15625f, 0, -0.15625f, 0.5f, outline);
    const uint32_t missile = ColorLerp8(fill, k.value[HudColors::HitFlash], FlashFactor(missileFlash));
    quad(7, 4, 48, 48, 0.15625f, 0.4375f, 0.09375f, 0.1875f, missile);
    quad(105, 4, 48, 48, 0.25f, 0.4375f, -0.09375f, 0.1875f, missile);
    quad(33, 45, 32, 32, 0.15625f, 0.125f, 0.0625f, 0.125f, fill);
    quad(33, 45, 32, 32, 0.15625f, 0, 0.0625f, 0.125f, outline);

    // The bar is full at half the maximum speed: 25 of 100 fills it halfway, 50 and above
    // completely. A maximum of 0 shows it empty instead of dividing by zero.
    const float speedFraction = maxSpeed > 0 ? std::min(2 * speed / maxSpeed, 1.0f) : 0.0f;
    device->States().SetRenderMode(ColorAdd, 0, -1);
    // The bar is filled by the alpha test. Its picture is drawn whole, and texels whose alpha does
    // not exceed the reference are dropped. Half full gives a reference of 127, a full bar 0. This
    // relies on the Greater comparison that DrawWeaponPanel puts back when it ends.
    SetAlphaRef(*device, static_cast<uint32_t>((1 - speedFraction) * 255));
    quad(33, 45, 32, 32, 0.40625f, 0.125f, 0.0625f, 0.125f, speedbar);

    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
    const float slotU[3] = {0.21875f, 0.28125f, 0.34375f};
    for (float u : slotU)
        quad(94, 46, 32, 32, u, 0.125f, 0.0625f, 0.125f, fill);
    // The boosts fill from the last picture backwards: a count of 1 lights index 2, a count of 2
    // lights 1 and 2. A count outside 1 to 3 gives 3 and the loop does not run.
    const int first = boostCount == 3 ? 0 : (boostCount == 2 ? 1 : (boostCount == 1 ? 2 : 3));
    for (int i = first; i < 3; ++i)
        quad(94, 46, 32, 32, slotU[i], 0.125f, 0.0625f, 0.125f, speedbar);
    for (float u : slotU)
        quad(94, 46, 32, 32, u, 0, 0.0625f, 0.125f, outline);

    uint32_t healthColour;
    bool redBlink = false;
    if (shownHealth > 0.6f) {
        healthColour = 0xFF00FF00u;
    } else if (shownHealth > 0.3f) {
        healthColour = 0xFFFFFF00u;
    } else if (shownHealth > 0.15f) {
        healthColour = 0xFFFF0000u;
    } else if (shownHealth < 0) {
        healthColour = 0xFF7F7F7Fu;
    } else {
        // From 0 to 0.15 the colour blinks, red while the timer is below 0.6 and grey after that.
        // The flag is kept because the wings further down turn red in the same rhythm.
        redBlink = lowHealthTimer < 0.6f;
        healthColour = redBlink ? 0xFFFF0000u : 0xFF7F7F7Fu;
    }
    device->States().SetRenderMode(ColorAdd, 0, -1);
    // Negative health is a valid value here, shown in grey, so the fraction is clamped before the
    // cast; it would otherwise give a reference above 255.
    SetAlphaRef(*device, static_cast<uint32_t>(std::clamp(1 - shownHealth, 0.0f, 1.0f) * 255));
    quad(32, 0, 96, 48, 0.3125f, 0.8125f, 0.1875f, 0.1875f, healthColour | 0xFF000000u);
    // The reference stays on the device, so without this reset the quads below would be cut by the
    // health level.
    SetAlphaRef(*device, 0);

    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
    const uint32_t hit = k.value[HudColors::HitFlash];
    // The four hit flashes are the upper, lower, left and right parts of the ship. The indices do
    // not follow that order: left is 3 and right is 2. Each part runs between its fill and the
    // flash colour on its own timer.
    quad(57, 12, 48, 32, 0.5f, 0.5f, 0.09375f, 0.125f, ColorLerp8(fill, hit, FlashFactor(hitFlash[0])));
    quad(56, 39, 48, 32, 0.5f, 0.625f, 0.09375f, 0.125f, ColorLerp8(fill, hit, FlashFactor(hitFlash[1])));
    quad(48, 23, 32, 40, 0.59375f, 0.5f, 0.0625f, 0.15625f, ColorLerp8(fill, hit, FlashFactor(hitFlash[3])));
    quad(80, 23, 32, 40, 0.65625f, 0.5f, -0.0625f, 0.15625f, ColorLerp8(fill, hit, FlashFactor(hitFlash[2])));

    const uint32_t wing = redBlink ? 0xFFFF0000u : k.value[HudColors::Player];
    // The six wing pictures lie in two columns and three rows, and the clamp keeps the step inside
    // them. Step 5 gives column 1 and row 2, and the wings sit five units lower than at step 0.
    const int32_t step = std::clamp(wingStep, 0, 5);
    const float c = static_cast<float>(step % 2), s = static_cast<float>(step / 2);
    const float wy = 25 + static_cast<float>(step);
    quad(56, wy, 24, 32, c * 4 / 64, (s * 4 + 16) / 32, 0.046875f, 0.125f, wing);
    quad(80, wy, 24, 32, c * 4 / 64 + 3.0f / 64, (s * 4 + 16) / 32, -0.046875f, 0.125f, wing);

    DrawWeaponPanel(ox, oy);
    device->States().SetTextureFiltering(true, 0);
}

// The panel shares the origin of the status panel, which passes it in already scaled. The layers
// go up in order: segment backgrounds, level bars, group icons, then the ammunition digits. The
// texture is the one DrawStatusPanel has bound.
void CCockpit2::DrawWeaponPanel(float ox, float oy) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr)
        return;
    const math::Vec2 hud = HudScale(*device);
    const float sx = hud.x, sy = hud.y;
    auto quad = [&](float x, float y, float w, float h, float u, float v, float du, float dv, uint32_t colour) {
        DrawQuad(ox + x * sx, oy + y * sy, w * sx, h * sy, u, v, du, dv, colour);
    };
    const HudColors& k = Colors();
    const uint32_t fill = k.value[HudColors::Fill], active = k.value[HudColors::ActiveFill];
    // Eight weapon groups share five segments: groups 1 and 7 use segment 1, and groups 4, 5 and 6
    // use segment 4. Colours are therefore kept per segment, and an active group lights the icons
    // of the groups that share its segment.
    static constexpr int SegmentOfGroup[8] = {0, 1, 2, 3, 4, 4, 4, 1};
    uint32_t segmentColour[5], iconColour[5];
    for (int i = 0; i < 5; ++i) {
        segmentColour[i] = fill;
        iconColour[i] = k.value[HudColors::WpnIcon];
    }
    if (currentGroup >= 0 && currentGroup < 8) {
        segmentColour[SegmentOfGroup[currentGroup]] = active;
        iconColour[SegmentOfGroup[currentGroup]] = k.value[HudColors::ActiveWpnIcon];
    }
    // This follows the marking of the current group, so a flash also shows on the active segment
    // by overriding its colour until the timer runs out.
    if (flashTimer > 0 && flashGroup >= 0 && flashGroup < 8)
        segmentColour[SegmentOfGroup[flashGroup]] = ColorLerp8(fill, active, LerpFactor(flashTimer));

    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
    struct Segment {
        float x, y, w, u, du;
    };
    static constexpr Segment Segments[5] = {{3, 40, 40, 0.15625f, 0.078125f},
                                            {17, 65, 48, 0.234375f, 0.09375f},
                                            {52, 74, 56, 0.328125f, 0.109375f},
                                            {96, 65, 48, 0.328125f, -0.09375f},
                                            {118, 40, 40, 0.234375f, -0.078125f}};
    for (int i = 0; i < 5; ++i)
        quad(Segments[i].x, Segments[i].y, Segments[i].w, 48, Segments[i].u, 0.25f, Segments[i].du, 0.1875f,
             segmentColour[i]);

    const float* level = groupLevel;
    const bool* available = groupAvailable;
    const uint32_t bar = active | 0xFF000000u;
    device->States().SetRenderMode(ColorAdd, 0, -1);
    SetAlphaFunc(*device, gfx::Cmp::Greater);
    if (available[0]) {
        // As with the speed bar, the level becomes an alpha reference: 0.75 gives 63, so most of
        // the picture passes. The bars for segments 1 and 2 subtract a small offset and need the
        // clamp, since a full level would otherwise give -20 or -7.
        SetAlphaRef(*device, static_cast<uint32_t>((1 - level[0]) * 255));
        quad(5, 40, 16, 48, 0.46875f, 0, 0.03125f, 0.1875f, bar);
    }
    if (available[1] || available[7]) {
        SetAlphaRef(*device,
                    available[1] ? Clamp255((1 - level[1]) * 255 - 20) : static_cast<uint32_t>((1 - level[7]) * 255));
        quad(8, 75, 48, 48, 0.25f, 0.4375f, 0.09375f, 0.1875f, bar);
    }
    if (available[2]) {
        SetAlphaRef(*device, Clamp255((1 - level[2]) * 255 - 7));
        quad(48, 107, 64, 16, 0.3125f, 0.75f, 0.125f, 0.0625f, bar);
    }
    // From here texels below the reference pass, so the reference grows with the level instead of
    // shrinking: 0.5 in group 3 gives 157, and a full level gives 285, clamped to 255.
    SetAlphaFunc(*device, gfx::Cmp::Less);
    if (available[3]) {
        SetAlphaRef(*device, Clamp255(level[3] * 255 + 30));
        quad(104, 75, 48, 48, 0.34375f, 0.4375f, -0.09375f, 0.1875f, bar);
    }
    if (available[4] || available[5] || available[6]) {
        // Of the three groups on this bar the lowest available one sets the level: 4 before 5, and
        // 5 before 6.
        SetAlphaRef(*device, available[4] ? Clamp255(level[4] * 255 + 15)
                                          : static_cast<uint32_t>((available[5] ? level[5] : level[6]) * 255));
        quad(139, 40, 16, 48, 0.5f, 0, -0.03125f, 0.1875f, bar);
    }
    // The comparison and the reference are put back for whatever is drawn next. DrawStatusPanel
    // sets no comparison itself and depends on this one.
    SetAlphaFunc(*device, gfx::Cmp::Greater);
    SetAlphaRef(*device, 0);
    device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);

    struct Icon {
        float x, y, u, v;
    };
    static constexpr Icon Icons[8] = {{9, 46, 0.125f, 0.625f},   {27, 73, 0.1875f, 0.625f}, {64, 84, 0.25f, 0.625f},
                                      {103, 73, 0.25f, 0.75f},   {120, 45, 0.125f, 0.75f},  {120, 45, 0.375f, 0.625f},
                                      {120, 45, 0.1875f, 0.75f}, {27, 73, 0.3125f, 0.625f}};
    // Groups that share a segment also share the icon's place, so if two of them are available
    // their icons are drawn one over the other, the higher number last.
    for (int g = 0; g < 8; ++g)
        if (available[g])
            quad(Icons[g].x, Icons[g].y, 32, 32, Icons[g].u, Icons[g].v, 0.0625f, 0.125f,
                 iconColour[SegmentOfGroup[g]]);

    quad(56, 57, 48, 32, 0.5f, 0.75f, 0.09375f, 0.125f, active);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", ammoDisplay);
    const float digitX[3] = {63, 72, 81};
    bool shown = false;
    for (int i = 0; i < 3; ++i) {
        const int d = digits[i] - '0';
        if (d < 0 || d > 9)
            continue; // a negative count prints a sign: it has no digit picture
        // Leading zeros are left out, but the last digit is drawn in any case: 7 shows as "7", 0
        // as "0", and 105 keeps its middle zero because the flag stays set after the first digit.
        shown = shown || d != 0 || i == 2;
        if (!shown)
            continue;
        // The digits lie in two columns and five rows. For 7 the column is 15 and the row 9, so
        // the picture starts at 15/32 and 9/16.
        quad(digitX[i], 66, 16, 16, static_cast<float>((d % 2) + 14) / 32, static_cast<float>((d / 2) + 6) / 16,
             1.0f / 32, 1.0f / 16, k.value[HudColors::ActiveWpnIcon]);
    }
}

} // namespace ui
