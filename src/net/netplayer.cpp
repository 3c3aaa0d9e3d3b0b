/*
 * Gives a ship its part in a network match. The id read from the object's name decides which ships
 * the host updates, the own flag decides which contacts a client reports, and the group decides
 * which names team mates see. On a single machine or on the host a collision takes the ordinary
 * player path. The name tag is drawn after the mesh and relies on the world matrix the mesh draw
 * has left in the device.
 */
#include "net/netplayer.h"

#include <cstdlib>

#include "actors/netactor.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/transform.h"
#include "net/messages.h"
#include "net/services.h"
#include "net/spawn.h"
#include "render/bitmapfont.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "world/contact.h"
#include "world/ctrl2instance.h"

namespace net {

// A player's ship as every ship: collision type player, mask ray, sphere, box and player.
CNetPlayer::CNetPlayer() = default;

// In "player-3_h012" the last "_" is at index 8, so the digits start at 10 and the id is 12, read
// in base 10. The first character must be a digit because strtol would also accept blanks or a
// sign, and would return 0 for letters. Anything after the digits is ignored, and on false id
// keeps its value.
bool CNetPlayer::ParsePlayerId(const std::string& name, int32_t& id) {
    size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore + 2 >= name.size())
        return false;
    const char* digits = name.c_str() + underscore + 2;
    if (*digits < '0' || *digits > '9')
        return false;
    long value = std::strtol(digits, nullptr, 10);
    if (value < 0 || value > INT32_MAX)
        return false;
    id = static_cast<int32_t>(value);
    return true;
}

bool CNetPlayer::Init() {
    ParsePlayerId(GetName(), playerId);
    return true;
}

bool CNetPlayer::WantsUpdate() const {
    CNetMgr* net = GetNetManager();
    // Above 0 leaves out the host's own ship (0) and a ship whose name gave no id (-1).
    return net != nullptr && net->IsHostingMultiplayer() && playerId > 0;
}

bool CNetPlayer::Update(float dt) {
    if (!WantsUpdate())
        return true;
    if (auto* control = dynamic_cast<actors::INetShipControl*>(PlayerControllerOf(this)))
        control->UpdateRemoteShip(dt, TakesPartInCollision());
    return true;
}

void CNetPlayer::OnCollision(world::ContactRecord& contact) {
    CNetMgr* net = GetNetManager();
    if (net == nullptr || !net->IsMultiplayer() || net->IsHost()) {
        actors::CPlayer::OnCollision(contact);
        return;
    }
    if (!own)
        return; // the host decides, and its contacts arrive as message 40
    // The client's own ship reacts here at once; the host hears of the contact afterwards, through
    // the message built below.
    actors::CPlayer::OnCollision(contact);
    INetClientSession* client = net->ClientSession();
    if (client == nullptr || !contact.HasSides())
        return;
    const auto id = [](const world::CObj* o) { return o != nullptr ? o->GetHandle() : 0u; };
    core::NetContact wire;
    wire.distance = contact.distance;
    wire.direction = contact.normal;
    wire.point = contact.point;
    wire.objectA = id(contact.first->node);
    wire.subObjectA = id(contact.first->object);
    wire.objectB = id(contact.second->node);
    wire.subObjectB = id(contact.second->object);
    NetMessage m;
    BuildHit(m, wire);
    client->Send(m);
}

bool CNetPlayer::NameTagShown() const {
    CNetMgr* net = GetNetManager();
    if (net != nullptr && net->showAllNames)
        return true;
    game::CLevelMgr* level = game::GetLevelManager();
    core::CBase* player = level != nullptr ? level->GetPlayerObject() : nullptr;
    // Without a local ship there is neither an aim nor a group to compare with.
    if (player == nullptr)
        return false;
    if (auto* control = dynamic_cast<const actors::INetShipControl*>(PlayerControllerOf(player));
        control != nullptr && control->IsAimedAt(GetHandle()))
        return true;
    const auto* mine = dynamic_cast<const CNetPlayer*>(player);
    return net != nullptr && net->IsTeamGame() && mine != nullptr && mine->group == group;
}

bool CNetPlayer::DrawMesh(render::FrameVisitContext& context, bool opaque, bool translucent, bool useShader) {
    const bool drawn = actors::CPlayer::DrawMesh(context, opaque, translucent, useShader);
    if (!translucent || opaque || own || playerName.empty() || !NameTagShown())
        return drawn;
    render::CRenderDevice* device = render::GetRenderDevice();
    render::CBitmapFont* font = device != nullptr ? device->Builtins().SystemFont() : nullptr;
    if (font == nullptr)
        return drawn;
    // The ship's origin on the screen, through the world matrix the mesh draw has set.
    math::Mat4 worldView, worldViewProjection;
    math::MatrixMultiply(worldView, device->Transforms().GetWorldTransform(), device->Transforms().GetViewTransform());
    math::MatrixMultiply(worldViewProjection, worldView, device->Transforms().GetProjectionTransform());
    math::Vec4 clip;
    math::Vec4Transform(clip, math::Vec4{0, 0, 0, 1}, worldViewProjection);
    if (clip.w <= 0.0f)
        return drawn; // behind the camera: the projection would mirror it onto the screen
    platform::gfx::Viewport viewport;
    device->Transforms().GetViewport(viewport);
    // The division by w gives -1 to 1 across the viewport, with y pointing up, hence the minus for
    // y. In an 800 x 600 viewport at 0,0 a clip position of x 2, y 1, w 4 lands at 600, 225, and
    // the tag 30 pixels higher at 195.
    const float x = static_cast<float>(viewport.x) + (1.0f + clip.x / clip.w) * 0.5f * viewport.width;
    const float y = static_cast<float>(viewport.y) + (1.0f - clip.y / clip.w) * 0.5f * viewport.height;
    font->blendType = render::BlendAlphaBlend;
    font->DrawText(x, y - TagLift, group == 0 ? TagColourGroup0 : TagColourOther, playerName,
                   render::TextDrawFlags::XCentred, 0);
    // The device's built-in font is a shared one, so the blend type and scale are put back for
    // whoever draws text next.
    font->blendType = render::BlendNone;
    font->SetScale(1, 1);
    return drawn;
}

} // namespace net
