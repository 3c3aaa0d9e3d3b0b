// The script commands of the render device "/sys/renderdev", in their registration order.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "math/constants.h"
#include "render/renderdevice.h"

namespace render {
namespace {

namespace gfx = platform::gfx;

// The device's parts, for commands bound to them.
CRenderStates* DeviceStates(core::CBase* o, core::CCommandPrototype*) {
    return &core::Self<CRenderDevice>(o)->States();
}
CTextureRegistry* DeviceTextures(core::CBase* o, core::CCommandPrototype*) {
    return &core::Self<CRenderDevice>(o)->Textures();
}

// A shadow distance: -1 and below mean half the far plane, any greater value is the distance. One farther than the
// sun's projection can square (an infinity included) reaches as far as it can; one below -1, an infinite one too, is
// only compared and kept as it is.
struct ShadowDistanceReach {
    static float Apply(float d) { return std::min(d, math::MaxViewDistance); }
};
using ShadowDistance = core::Unbounded<ShadowDistanceReach>;

// The index of a registered texture, found without loading; an unknown name draws the plain colour.
int FadeTexture(CRenderDevice* device, const std::string& name) {
    const int index = device->Textures().GetTextureIndex(name);
    return index > 0 ? index : 0;
}

template <void (CFrameOverlays::*Fade)(uint32_t, uint32_t, int)>
bool CmdFade(core::CBase* o, core::CCommandPrototype* p) {
    CRenderDevice* device = core::Self<CRenderDevice>(o);
    (device->Overlays().*Fade)(static_cast<uint32_t>(p->ArgInt(0)), static_cast<uint32_t>(p->ArgInt(1)),
                               FadeTexture(device, p->ArgString(2)));
    return true;
}

// The words are compared exactly; any other fails without a message of its own.
bool CmdFillMode(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    CRenderStates& states = core::Self<CRenderDevice>(o)->States();
    if (word == "point")
        states.SetFillMode(gfx::FillMode::Point);
    else if (word == "wire")
        states.SetFillMode(gfx::FillMode::Wireframe);
    else if (word == "solid")
        states.SetFillMode(gfx::FillMode::Solid);
    else
        return false;
    return true;
}

// The new mode is set by the next Present. A width or height of 0 keeps the one held before; a depth of 0 is a
// window, as ever (16 and 32 are full screen).
bool CmdInit(core::CBase* o, core::CCommandPrototype* p) {
    CRenderDevice* device = core::Self<CRenderDevice>(o);
    const CModeRequest::Mode held = device->RequestedMode();
    const int width = p->ArgInt(0) != 0 ? p->ArgInt(0) : held.width;
    const int height = p->ArgInt(1) != 0 ? p->ArgInt(1) : held.height;
    const int bits = p->ArgInt(2);
    // A mode the display cannot show would be retried on every frame; it is refused here instead.
    std::string why;
    if (!device->ModeUsable(width, height, bits, why))
        return p->FailFor(o, why + ".");
    device->Resize(width, height, bits);
    return true;
}

bool CmdTexRes(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    CTextureRegistry& textures = core::Self<CRenderDevice>(o)->Textures();
    if (word == "16")
        return textures.SetTextureResolution(0);
    if (word == "32")
        return textures.SetTextureResolution(1);
    if (word == "compressed")
        return textures.SetTextureResolution(2);
    return false;
}

// The three loading commands succeed with their result; a failure leaves only the message.
int LoadTextureOrSayWhy(core::CBase* o, core::CCommandPrototype* p) {
    const int index = core::Self<CRenderDevice>(o)->Textures().LoadTexture(p->ArgString(0));
    if (index < 0)
        p->FailFor(o, "can't load texture '" + p->ArgString(0) + "'.");
    return index;
}

bool CmdSetSphericalEnvMap(core::CBase* o, core::CCommandPrototype* p) {
    LoadTextureOrSayWhy(o, p);
    return true;
}

bool CmdSetCubeEnvMap(core::CBase* o, core::CCommandPrototype* p) {
    const int index = LoadTextureOrSayWhy(o, p);
    core::Self<CRenderDevice>(o)->States().SetCubeEnvMap(index < 0 ? 0 : index);
    return true;
}

bool CmdLoadTexture(core::CBase* o, core::CCommandPrototype* p) {
    const int index = LoadTextureOrSayWhy(o, p);
    p->SetResultInt(0, index < 0 ? 0 : index);
    return true;
}

bool CmdShowSubtitle(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CRenderDevice>(o)->Overlays().ShowSubtitle(p->ArgText(0), static_cast<uint32_t>(p->ArgInt(1)));
    return true;
}

bool IsSixteenBit(gfx::Format format) {
    switch (format) {
    case gfx::Format::R5G6B5:
    case gfx::Format::X1R5G5B5:
    case gfx::Format::A1R5G5B5:
    case gfx::Format::A4R4G4B4:
    case gfx::Format::X4R4G4B4:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string CRenderDevice::GetDisplayModesText() const {
    if (!core_.gfx)
        return std::string();
    std::string text;
    std::set<std::tuple<uint32_t, uint32_t, int>> listed;
    for (const gfx::DisplayMode& mode : core_.gfx->GetDisplayModes()) {
        const int bits = IsSixteenBit(mode.format) ? 16 : 32;
        if (!listed.insert({mode.width, mode.height, bits}).second)
            continue;
        text += std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" + std::to_string(bits);
        text += '\xFF';
    }
    return text;
}

std::string CRenderDevice::GetPixelShaderVersionText() const {
    const uint32_t version = core_.caps.pixelShaderVersion;
    std::ostringstream out;
    out << static_cast<double>(version >> 8) + static_cast<double>(version & 0xFF) * 0.1;
    return out.str();
}

bool CRenderDevice::HasAntialias() const {
    if (!core_.gfx)
        return false;
    return core_.gfx->CheckMultiSample(presentParams_.backBufferFormat, presentParams_.windowed, 2) &&
           core_.gfx->CheckMultiSample(presentParams_.depthStencilFormat, presentParams_.windowed, 2);
}

// What a level sets of the device's look and paths, and the textures it loads, code from another machine sets too,
// until the match or the level it ran in ends (keptstate.h), as it shows a subtitle; the display mode, the texture
// quality and whether subtitles show are the player's.
core::CommandTable CRenderDevice::Commands() {
    using D = CRenderDevice;
    using States = core::On<&DeviceStates>;
    using Textures = core::On<&DeviceTextures>;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"fadefrom", "v:iis", "FDFR", CmdFade<&CFrameOverlays::FadeFrom>, "fadefrom time color texture", Open},
        {"fadeto", "v:iis", "FDTO", CmdFade<&CFrameOverlays::FadeTo>, "fadeto time color texture", Open},
        {"fillmode", "v:s", "FMOD", CmdFillMode, "fillmode [point|wire|solid]", Open},
        {"fog", "v:b", "FOG ", States::Call<&CRenderStates::AllowFog>, "fog [0|1]", Open},
        {"init", "v:iii", "INIT", CmdInit, "init width height bits", DisplayDevice},
        {"lighting", "v:b", "LGHT", States::Call<&CRenderStates::AllowLighting>, "lighting [0|1]", Open},
        {"texres", "v:s", "TXRS", CmdTexRes, "texres [16|32|compressed]", DisplayDevice},
        {"texcount", "i:v", "TXCT", Textures::Call<&CTextureRegistry::GetTextureCount>, "texcount", Open},
        {"setpath", "v:s", "STPT", Textures::Call<&CTextureRegistry::SetTexturePath>, "setpath path", Open},
        {"setambient", "v:i", "STAB", States::Call<&CRenderStates::SetAmbient>, "setambient color", Open},
        {"setsphericalenvmap", "v:s", "SSEM", CmdSetSphericalEnvMap, "setsphericalenvmap texture", Open},
        {"setcubeenvmap", "v:s", "SCEM", CmdSetCubeEnvMap, "setcubeenvmap texture", Open},
        {"loadtexture", "i:s", "LDTX", CmdLoadTexture, "loadtexture texture", Open},
        {"loadandregtextures", "i:s", "LART", core::CommandNoOp, "loadandregtextures file", Open},
        {"reloadtextures", "v:v", "RLTX", Textures::Call<&CTextureRegistry::ReloadTextures>, "reloadtextures", Open},
        {"stats", "v:b", "STAT", core::Call<&D::SetStatisticsDisplay>, "stats [0|1]", Open},
        {"setsubtitles", "v:b", "STST", core::Call<&D::EnableSubtitles>, "setsubtitles [0|1]", PlayersProfile},
        {"getsubtitles", "b:v", "GTST", core::Call<&D::SubtitlesEnabled>, "getsubtitles", Open},
        {"showsubtitle", "v:si", "SSUT", CmdShowSubtitle, "showsubtitle text time", Open},
        {"setbackbufferscale", "v:ff", "SBBS", core::CommandNoOp, "setbackbufferscale x y", Open},
        {"setpresentinterval", "v:s", "SPIV", core::CommandNoOp, "setpresentinterval interval", Open},
        {"setantialiasing", "v:b", "SAAG", core::CommandNoOp, "setantialiasing [0|1]", Open},
        {"setshdcolor", "v:i", "STSC", States::Call<&CRenderStates::SetShadowColor>, "setshdcolor color", Open},
        {"setshddist", "v:f", "STSD", core::Call<&D::SetShadowDistance, ShadowDistance>, "setshddist distance", Open},
        {"addnoshrink", "v:s", "ADNS", Textures::Call<&CTextureRegistry::AddNoShrink>, "addnoshrink texture", Open},
        {"getdisplaymodes", "s:v", "GDSM", core::Call<&D::GetDisplayModesText>, "getdisplaymodes", Open},
        {"getpsversion", "s:v", "GTPV", core::Call<&D::GetPixelShaderVersionText>, "getpsversion", Open},
        {"hasantialias", "b:v", "HSAA", core::Call<&D::HasAntialias>, "hasantialias", Open},
        {"hasanisofilt", "b:v", "HSAI", core::Call<&D::HasAnisotropicFiltering>, "hasanisofilt", Open},
        {"getresx", "i:v", "GTRX", core::Call<&D::GetWidth>, "getresx", Open},
        {"getresy", "i:v", "GTRY", core::Call<&D::GetHeight>, "getresy", Open},
    };
    return rows;
}

} // namespace render
