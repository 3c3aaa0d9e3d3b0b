// The script commands of "ccockpit2": the cockpit's own, its radar and map, and the words that older scripts
// still send and that change nothing.
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "sim/objcontainer.h"
#include "ui/cockpit2.h"
#include "ui/services.h"

namespace ui {
namespace {

CCockpit2* Self(core::CBase* o) {
    return static_cast<CCockpit2*>(o);
}

core::CBase* Find(const std::string& path) {
    core::CObjManager* kernel = core::GetObjManager();
    return kernel != nullptr && !path.empty() ? kernel->Lookup(path) : nullptr;
}

bool IsContainer(const core::CBase* object) {
    return object != nullptr && dynamic_cast<const sim::CObjContainer*>(object) != nullptr;
}

// A texture by name, or -1 when it does not load.
int32_t Load(const std::string& name) {
    render::CRenderDevice* device = render::GetRenderDevice();
    return device != nullptr ? device->Textures().LoadTexture(name) : -1;
}

// Loads into the field; a failure leaves 0 and the text, and the command still succeeds.
bool LoadInto(int32_t& field, const std::string& name, core::CCommandPrototype* p, const char* failure) {
    const int32_t index = Load(name);
    field = index > 0 ? index : 0;
    if (index <= 0)
        p->Fail("%s", failure);
    return true;
}

bool CmdSetMode(core::CBase* o, core::CCommandPrototype* p) {
    static constexpr const char* Words[] = {"none", "hudonly", "cockpit"};
    for (int i = 0; i < 3; ++i) {
        if (p->ArgString(0) == Words[i]) {
            Self(o)->SetMode(static_cast<CockpitMode>(i));
            return true;
        }
    }
    return p->Fail("Error: Mode not defined!");
}

bool CmdGetMode(core::CBase* o, core::CCommandPrototype* p) {
    static constexpr const char* Words[] = {"none", "hudonly", "cockpit"};
    const int32_t mode = Self(o)->mode;
    p->SetResultString(0, mode >= 0 && mode < 3 ? Words[mode] : "none");
    return true;
}

bool CmdSetLink(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* object = Find(p->ArgString(0));
    Self(o)->linkHandle = object != nullptr ? object->GetHandle() : 0;
    return true;
}

bool CmdSetHudTex(core::CBase* o, core::CCommandPrototype* p) {
    return LoadInto(Self(o)->hudTexture, p->ArgString(0), p, "Texture loading failed!");
}

bool CmdSetHookOffset(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->hookOffset = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

bool CmdSetHookOffset2(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->hookOffset2 = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

template <int Which> bool CmdSetSignalObj(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->SetSignal(Which, p->ArgString(0), static_cast<uint32_t>(p->ArgInt(1)), p->ArgInt(2));
}

template <int Which> bool CmdSetSignalScale(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->signals[Which].scale = p->ArgFloat(0);
    return true;
}

template <int Which> bool CmdSetSignalFreq(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->signals[Which].frequency = p->ArgFloat(0);
    return true;
}

bool CmdSetIcon(core::CBase* o, core::CCommandPrototype* p) {
    if (Self(o)->SetIcon(p->ArgString(0)))
        return true;
    return p->FailFor(o, "wrong parameter!.");
}

bool CmdGetIcon(core::CBase* o, core::CCommandPrototype* p) {
    static constexpr const char* Words[] = {"none", "pickup", "landing", "slowmo", "boost"};
    const int32_t kind = Self(o)->iconKind;
    p->SetResultString(0, kind >= 0 && kind < 5 ? Words[kind] : "none");
    return true;
}

template <bool Primary> bool CmdSetGoal(core::CBase* o, core::CCommandPrototype* p) {
    GoalSlot& slot = Primary ? Self(o)->primaryGoal : Self(o)->secondaryGoal;
    slot.pending = p->ArgInt(0);
    slot.delay = static_cast<float>(p->ArgInt(1)) * 0.001f + 0.001f;
    return true;
}

bool CmdAddGoal(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->goals.push_back(p->ArgText(0));
    return true;
}

bool CmdClearGoals(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->goals.clear();
    return true;
}

bool CmdShowHud(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->showHud = p->ArgBool(0);
    return true;
}

bool CmdShowAlways(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->showAlways = p->ArgBool(0);
    return true;
}

bool CmdSetHudColor(core::CBase* o, core::CCommandPrototype* p) {
    const int index = HudColors::Find(p->ArgString(0));
    if (index < 0)
        return false;
    HudColors* colors = GetHudColors();
    if (colors == nullptr)
        return p->Fail("%s.sethudcolor - no HUD colours.", o->GetName().c_str());
    colors->value[static_cast<size_t>(index)] = static_cast<uint32_t>(p->ArgInt(1));
    return true;
}

bool CmdSetHudBoostCount(core::CBase* o, core::CCommandPrototype* p) {
    const auto count = static_cast<uint32_t>(p->ArgInt(0));
    Self(o)->boostCount = count > 2 ? 3 : static_cast<int32_t>(count);
    return true;
}

bool CmdFlashHudWpnGroup(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->flashGroup = p->ArgInt(0);
    Self(o)->flashTimer = 3.0f;
    return true;
}

bool CmdSetCrosshair(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->crosshairGroup = p->ArgInt(0);
    return true;
}

bool CmdIgnoreZoom(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->ignoreZoom = p->ArgBool(0);
    return true;
}

bool CmdIgnored(core::CBase*, core::CCommandPrototype*) {
    return true;
}

// ---- radar and map ---------------------------------------------------------------------------------------------

bool CmdAddRadarCntr(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* object = Find(p->ArgString(0));
    if (!IsContainer(object))
        return p->Fail("object is not a cobjcontainer!");
    Self(o)->AddRadarContainer(object->GetHandle(), static_cast<uint32_t>(p->ArgInt(1)), 0);
    return true;
}

bool CmdAddRadarCntr2(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* object = Find(p->ArgString(0));
    if (!IsContainer(object))
        return p->Fail("object is not a cobjcontainer!");
    const std::string& kind = p->ArgString(2);
    if (kind != "small" && kind != "big") {
        p->Fail("type unkown!");
        return true;
    }
    Self(o)->AddRadarContainer(object->GetHandle(), static_cast<uint32_t>(p->ArgInt(1)), kind == "big" ? 1 : 0);
    return true;
}

bool CmdDelRadarCntr(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* object = Find(p->ArgString(0));
    if (!IsContainer(object))
        return p->Fail("object is not a cobjcontainer!");
    Self(o)->RemoveRadarContainer(object->GetHandle());
    return true;
}

template <bool Markers> bool CmdSetContainer(core::CBase* o, core::CCommandPrototype* p) {
    CCockpit2* self = Self(o);
    core::CBase* object = nullptr;
    if (!p->ArgString(0).empty()) {
        object = Find(p->ArgString(0));
        if (object == nullptr)
            return p->FailFor(o, "obj not found!.");
        if (!IsContainer(object))
            return p->FailFor(o, "obj isn't a cobjcontainer!.");
    }
    return Markers ? self->SetMarkerContainer(object) : self->SetMissileContainer(object);
}

bool CmdSetRadarRadius(core::CBase* o, core::CCommandPrototype* p) {
    if (!(p->ArgFloat(0) > 0))
        return p->Fail("Radius must strictly positive!");
    Self(o)->radarRadius = p->ArgFloat(0);
    return true;
}

bool CmdSetRadarExRadius(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->radarInnerRadius = p->ArgFloat(0);
    return true;
}

bool CmdSetGlueBorder(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->glueBorder = p->ArgBool(0);
    return true;
}

bool CmdActivateMap(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->mapEnabled = p->ArgBool(0);
    return true;
}

bool CmdSetMapTex(core::CBase* o, core::CCommandPrototype* p) {
    return LoadInto(Self(o)->mapTexture, p->ArgString(0), p, "Map texture loading failed!");
}

bool CmdSetMapIconTex(core::CBase* o, core::CCommandPrototype* p) {
    return LoadInto(Self(o)->mapIconTexture, p->ArgString(0), p, "map icon texture loading failed!");
}

bool CmdSetMapRect(core::CBase* o, core::CCommandPrototype* p) {
    for (int i = 0; i < 4; ++i)
        Self(o)->mapRect[i] = p->ArgFloat(i);
    return true;
}

bool CmdAddMapIcon(core::CBase* o, core::CCommandPrototype* p) {
    int32_t blend = -1;
    if (!render::BlendTypeFromWord(p->ArgString(7), blend))
        return p->FailFor(o, "illegal blendtype!.");
    auto f = [p](int i) { return static_cast<float>(p->ArgInt(i)); };
    if (!Self(o)->AddMapIcon(p->ArgString(0), f(1), f(2), f(3), f(4), f(5), f(6), static_cast<uint32_t>(blend)))
        return p->FailFor(o, "mapicon allready exists!.");
    return true;
}

MapIcon* Icon(core::CBase* o, core::CCommandPrototype* p) {
    MapIcon* icon = Self(o)->FindMapIcon(p->ArgString(0));
    if (icon == nullptr)
        p->FailFor(o, "mapicon not found!.");
    return icon;
}

bool CmdShowMapIcon(core::CBase* o, core::CCommandPrototype* p) {
    MapIcon* icon = Icon(o, p);
    if (icon != nullptr)
        icon->shown = p->ArgBool(1);
    return icon != nullptr;
}

bool CmdFlashMapIcon(core::CBase* o, core::CCommandPrototype* p) {
    MapIcon* icon = Icon(o, p);
    if (icon != nullptr)
        icon->flash = p->ArgBool(1);
    return icon != nullptr;
}

bool CmdLinkMapIcon(core::CBase* o, core::CCommandPrototype* p) {
    MapIcon* icon = Icon(o, p);
    if (icon == nullptr)
        return false;
    core::CBase* object = Find(p->ArgString(1));
    if (object == nullptr)
        return p->FailFor(o, "link for mapicon not found!.");
    icon->link = object->GetHandle();
    return true;
}

bool CmdSetMapIconColor(core::CBase* o, core::CCommandPrototype* p) {
    MapIcon* icon = Icon(o, p);
    if (icon != nullptr)
        icon->colour = static_cast<uint32_t>(p->ArgInt(1));
    return icon != nullptr;
}

const core::CommandDef Commands[] = {
    {"setmode", "v:s", "SMOD", CmdSetMode, "setmode none|hudonly|cockpit"},
    {"getmode", "s:v", "GMOD", CmdGetMode, ""},
    {"setlink", "v:s", "SLNK", CmdSetLink, ""},
    {"sethudtex", "v:s", "SHTX", CmdSetHudTex, ""},
    {"sethookoffset", "v:fff", "SHOF", CmdSetHookOffset, ""},
    {"sethookoffset2", "v:fff", "SHO2", CmdSetHookOffset2, ""},
    {"setsignalobj", "v:sii", "SSGO", CmdSetSignalObj<0>, ""},
    {"setsignalobj2", "v:sii", "SSG2", CmdSetSignalObj<1>, ""},
    {"setsignalscale", "v:f", "SSGS", CmdSetSignalScale<0>, ""},
    {"setsignalscale2", "v:f", "SSS2", CmdSetSignalScale<1>, ""},
    {"setsignalfreq", "v:f", "SSGF", CmdSetSignalFreq<0>, ""},
    {"setsignalfreq2", "v:f", "SSF2", CmdSetSignalFreq<1>, ""},
    {"seticon", "v:s", "SICN", CmdSetIcon, ""},
    {"geticon", "s:v", "GICN", CmdGetIcon, ""},
    {"setprimgoal", "v:ii", "SPGL", CmdSetGoal<true>, ""},
    {"setscndgoal", "v:ii", "SSGL", CmdSetGoal<false>, ""},
    {"addgoal", "v:s", "ADGL", CmdAddGoal, ""},
    {"cleargoals", "v:v", "CLGL", CmdClearGoals, ""},
    {"showhud", "v:b", "SHUD", CmdShowHud, ""},
    {"showalways", "v:b", "SHAL", CmdShowAlways, ""},
    {"sethudcolor", "v:si", "SHCL", CmdSetHudColor, ""},
    {"sethudboostcount", "v:i", "SHBC", CmdSetHudBoostCount, ""},
    {"flashhudwpngroup", "v:i", "FHWG", CmdFlashHudWpnGroup, ""},
    {"setcrosshair", "v:i", "SCRH", CmdSetCrosshair, ""},
    {"ignorezoom", "v:b", "IGZM", CmdIgnoreZoom, ""},
    {"addradarcntr", "v:si", "ARDC", CmdAddRadarCntr, ""},
    {"addradarcntr2", "v:sis", "ARD2", CmdAddRadarCntr2, ""},
    {"delradarcntr", "v:s", "DRDC", CmdDelRadarCntr, "delradarcntr container"},
    {"setmarkercntr", "v:s", "SMKC", CmdSetContainer<true>, ""},
    {"setmissilecntr", "v:s", "SMSC", CmdSetContainer<false>, ""},
    {"setradarradius", "v:f", "SRDR", CmdSetRadarRadius, ""},
    {"setradarexradius", "v:f", "SRXR", CmdSetRadarExRadius, ""},
    {"setglueborder", "v:b", "SGLB", CmdSetGlueBorder, ""},
    {"activatemap", "v:b", "ACMP", CmdActivateMap, ""},
    {"setmaptex", "v:s", "SMPT", CmdSetMapTex, ""},
    {"setmaptexture", "v:s", "SMTX", CmdSetMapTex, ""},
    {"setmapicontex", "v:s", "SMIT", CmdSetMapIconTex, ""},
    {"setmaprect", "v:ffff", "SMRC", CmdSetMapRect, ""},
    {"addmapicon", "v:siiiiiis", "AMIC", CmdAddMapIcon, "addmapicon 'name' posX posY dimX dimY mapPosX mapPosY"},
    {"showmapicon", "v:sb", "SMIC", CmdShowMapIcon, "showmapicon 'name' true|false"},
    {"flashmapicon", "v:sb", "FMIC", CmdFlashMapIcon, "flashmapicon 'name' true|false"},
    {"linkmapicon", "v:ss", "LMIC", CmdLinkMapIcon, "linkmapicon 'name' 'linkobj'"},
    {"setmapiconcolor", "v:si", "SMCL", CmdSetMapIconColor, "setmapiconcolor 'name' color"},
    {"setcomcaption", "v:si", "SCCP", CmdIgnored, ""},
    {"setweapontex", "v:s", "SWTX", CmdIgnored, ""},
    {"setgoaltex", "v:s", "SGTX", CmdIgnored, ""},
    {"settex", "v:s", "STEX", CmdIgnored, ""},
    {"settexture", "v:s", "STXT", CmdIgnored, ""},
    {"sethudcolors", "v:ii", "SHCS", CmdIgnored, ""},
    {"setradarcolors", "v:ii", "SRCS", CmdIgnored, ""},
};

} // namespace

void CCockpit2::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, ui::Commands);
}

} // namespace ui
