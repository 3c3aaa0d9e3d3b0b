// The script commands of the render device "/sys/renderdev", in their registration order.
#include <set>
#include <sstream>
#include <tuple>

#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/commandprototype.h"
#include "render/renderdevice.h"

namespace render {
namespace {

namespace gfx = platform::gfx;

CRenderDevice* Self(core::CBase* o) {
    return static_cast<CRenderDevice*>(o);
}

// The index of a registered texture, found without loading; an unknown name draws the plain colour.
int FadeTexture(CRenderDevice* device, const std::string& name) {
    const int index = device->Textures().GetTextureIndex(name);
    return index > 0 ? index : 0;
}

bool CmdFadeFrom(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->Overlays().FadeFrom(static_cast<uint32_t>(p->ArgInt(0)), static_cast<uint32_t>(p->ArgInt(1)),
                                 FadeTexture(Self(o), p->ArgString(2)));
    return true;
}

bool CmdFadeTo(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->Overlays().FadeTo(static_cast<uint32_t>(p->ArgInt(0)), static_cast<uint32_t>(p->ArgInt(1)),
                               FadeTexture(Self(o), p->ArgString(2)));
    return true;
}

// The words are compared exactly; any other fails without a message of its own.
bool CmdFillMode(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    if (word == "point")
        Self(o)->States().SetFillMode(gfx::FillMode::Point);
    else if (word == "wire")
        Self(o)->States().SetFillMode(gfx::FillMode::Wireframe);
    else if (word == "solid")
        Self(o)->States().SetFillMode(gfx::FillMode::Solid);
    else
        return false;
    return true;
}

bool CmdFog(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->States().AllowFog(p->ArgBool(0));
    return true;
}

// The new mode is set by the next Present.
bool CmdInit(core::CBase* o, core::CCommandPrototype* p) {
    // A mode the display cannot show would be retried on every frame; it is refused here instead.
    std::string why;
    if (!Self(o)->ModeUsable(p->ArgInt(0), p->ArgInt(1), p->ArgInt(2), why))
        return p->Fail("%s.init - %s.", o->GetName().c_str(), why.c_str());
    Self(o)->Resize(p->ArgInt(0), p->ArgInt(1), p->ArgInt(2));
    return true;
}

bool CmdLighting(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->States().AllowLighting(p->ArgBool(0));
    return true;
}

bool CmdTexRes(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    if (word == "16")
        return Self(o)->Textures().SetTextureResolution(0);
    if (word == "32")
        return Self(o)->Textures().SetTextureResolution(1);
    if (word == "compressed")
        return Self(o)->Textures().SetTextureResolution(2);
    return false;
}

bool CmdTexCount(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->Textures().GetTextureCount());
    return true;
}

bool CmdSetPath(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->Textures().SetTexturePath(p->ArgString(0));
    return true;
}

bool CmdSetAmbient(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->States().SetAmbient(static_cast<uint32_t>(p->ArgInt(0)));
    return true;
}

// The three loading commands succeed with their result; a failure leaves only the message.
bool CmdSetSphericalEnvMap(core::CBase* o, core::CCommandPrototype* p) {
    if (Self(o)->Textures().LoadTexture(p->ArgString(0)) < 0)
        p->Fail("%s.setsphericalenvmap - can't load texture '%s'.", o->GetName().c_str(), p->ArgString(0).c_str());
    return true;
}

bool CmdSetCubeEnvMap(core::CBase* o, core::CCommandPrototype* p) {
    const int index = Self(o)->Textures().LoadTexture(p->ArgString(0));
    Self(o)->States().SetCubeEnvMap(index < 0 ? 0 : index);
    if (index < 0)
        p->Fail("%s.setcubeenvmap - can't load texture '%s'.", o->GetName().c_str(), p->ArgString(0).c_str());
    return true;
}

bool CmdLoadTexture(core::CBase* o, core::CCommandPrototype* p) {
    const int index = Self(o)->Textures().LoadTexture(p->ArgString(0));
    p->SetResultInt(0, index < 0 ? 0 : index);
    if (index < 0)
        p->Fail("%s.loadtexture - can't load texture '%s'.", o->GetName().c_str(), p->ArgString(0).c_str());
    return true;
}

bool CmdNothing(core::CBase*, core::CCommandPrototype*) {
    return true;
}

bool CmdReloadTextures(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->Textures().ReloadTextures();
    return true;
}

bool CmdStats(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetStatisticsDisplay(p->ArgBool(0));
    return true;
}

bool CmdSetSubtitles(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->EnableSubtitles(p->ArgBool(0));
    return true;
}

bool CmdGetSubtitles(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->SubtitlesEnabled());
    return true;
}

bool CmdShowSubtitle(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->Overlays().ShowSubtitle(p->ArgText(0), static_cast<uint32_t>(p->ArgInt(1)));
    return true;
}

bool CmdSetShadowColor(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->States().SetShadowColor(static_cast<uint32_t>(p->ArgInt(0)));
    return true;
}

bool CmdSetShadowDistance(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetShadowDistance(p->ArgFloat(0));
    return true;
}

bool CmdAddNoShrink(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->Textures().AddNoShrink(p->ArgString(0));
    return true;
}

bool CmdGetDisplayModes(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultString(0, Self(o)->GetDisplayModesText());
    return true;
}

bool CmdGetPsVersion(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultString(0, Self(o)->GetPixelShaderVersionText());
    return true;
}

bool CmdHasAntialias(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->HasAntialias());
    return true;
}

bool CmdHasAnisoFilt(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->HasAnisotropicFiltering());
    return true;
}

bool CmdGetResX(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->GetWidth());
    return true;
}

bool CmdGetResY(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->GetHeight());
    return true;
}

const core::CommandDef RenderDeviceCommands[] = {
    {"fadefrom", "v:iis", "FDFR", CmdFadeFrom, "fadefrom time color texture"},
    {"fadeto", "v:iis", "FDTO", CmdFadeTo, "fadeto time color texture"},
    {"fillmode", "v:s", "FMOD", CmdFillMode, "fillmode [point|wire|solid]"},
    {"fog", "v:b", "FOG ", CmdFog, "fog [0|1]"},
    {"init", "v:iii", "INIT", CmdInit, "init width height bits"},
    {"lighting", "v:b", "LGHT", CmdLighting, "lighting [0|1]"},
    {"texres", "v:s", "TXRS", CmdTexRes, "texres [16|32|compressed]"},
    {"texcount", "i:v", "TXCT", CmdTexCount, "texcount"},
    {"setpath", "v:s", "STPT", CmdSetPath, "setpath path"},
    {"setambient", "v:i", "STAB", CmdSetAmbient, "setambient color"},
    {"setsphericalenvmap", "v:s", "SSEM", CmdSetSphericalEnvMap, "setsphericalenvmap texture"},
    {"setcubeenvmap", "v:s", "SCEM", CmdSetCubeEnvMap, "setcubeenvmap texture"},
    {"loadtexture", "i:s", "LDTX", CmdLoadTexture, "loadtexture texture"},
    {"loadandregtextures", "i:s", "LART", CmdNothing, "loadandregtextures file"},
    {"reloadtextures", "v:v", "RLTX", CmdReloadTextures, "reloadtextures"},
    {"stats", "v:b", "STAT", CmdStats, "stats [0|1]"},
    {"setsubtitles", "v:b", "STST", CmdSetSubtitles, "setsubtitles [0|1]"},
    {"getsubtitles", "b:v", "GTST", CmdGetSubtitles, "getsubtitles"},
    {"showsubtitle", "v:si", "SSUT", CmdShowSubtitle, "showsubtitle text time"},
    {"setbackbufferscale", "v:ff", "SBBS", CmdNothing, "setbackbufferscale x y"},
    {"setpresentinterval", "v:s", "SPIV", CmdNothing, "setpresentinterval interval"},
    {"setantialiasing", "v:b", "SAAG", CmdNothing, "setantialiasing [0|1]"},
    {"setshdcolor", "v:i", "STSC", CmdSetShadowColor, "setshdcolor color"},
    {"setshddist", "v:f", "STSD", CmdSetShadowDistance, "setshddist distance"},
    {"addnoshrink", "v:s", "ADNS", CmdAddNoShrink, "addnoshrink texture"},
    {"getdisplaymodes", "s:v", "GDSM", CmdGetDisplayModes, "getdisplaymodes"},
    {"getpsversion", "s:v", "GTPV", CmdGetPsVersion, "getpsversion"},
    {"hasantialias", "b:v", "HSAA", CmdHasAntialias, "hasantialias"},
    {"hasanisofilt", "b:v", "HSAI", CmdHasAnisoFilt, "hasanisofilt"},
    {"getresx", "i:v", "GTRX", CmdGetResX, "getresx"},
    {"getresy", "i:v", "GTRY", CmdGetResY, "getresy"},
};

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

core::CommandTable CRenderDevice::Commands() {
    return RenderDeviceCommands;
}

} // namespace render
