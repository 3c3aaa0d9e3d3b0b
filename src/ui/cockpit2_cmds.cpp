// The script commands of "ccockpit2": the cockpit's own, its radar and map, and the words that older scripts
// still send and that change nothing.
#include <type_traits>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/lastingchanges.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "sim/objcontainer.h"
#include "ui/cockpit2.h"
#include "ui/services.h"

namespace ui {
namespace cockpit2_cmds {

// The order is that of CockpitMode, since SetMode casts the index of the matching word to the enum
// and GetMode indexes this array with the stored mode. A new word has to go to its enum position,
// and the bound of 3 in both functions has to grow with it.
constexpr const char* ModeWords[] = {"none", "hudonly", "cockpit"};

// The part of the cockpit a command acts on.
template <class Part> Part* PartOf(core::CBase* o, core::CCommandPrototype*) {
    // The return converts CCockpit2* to Part*, so this compiles only for CCockpit2 itself or a
    // class it derives from. The unused prototype parameter gives the function the shape core::On
    // takes in Commands().
    return core::Self<CCockpit2>(o);
}

// The object an argument names (core::LookupArgument).
core::CBase* Find(const std::string& path) {
    // An empty path is answered here and never reaches the lookup, so callers get null for it as
    // they do for a missing object.
    return !path.empty() ? core::LookupArgument(path) : nullptr;
}

// The test is on the object's dynamic type, so a class derived from CObjContainer passes too. Null
// is accepted and answers false, which lets callers hand over the result of Find unchecked.
bool IsContainer(const core::CBase* object) {
    return object != nullptr && dynamic_cast<const sim::CObjContainer*>(object) != nullptr;
}

// The object container at the path of argument 0; null, the command failed, when there is none.
core::CBase* RadarContainerArg(core::CCommandPrototype* p) {
    // An empty path, a path that names nothing and an object of another class all end in the same
    // message, because IsContainer answers false for null as well.
    core::CBase* object = Find(p->ArgString(0));
    if (!IsContainer(object)) {
        p->Fail("object is not a cobjcontainer!");
        return nullptr;
    }
    return object;
}

// These texts are named arrays because a string literal cannot be a template argument, and
// LoadTextureInto takes its failure text as one.
inline constexpr char HudTextureFailed[] = "Texture loading failed!";
inline constexpr char MapTextureFailed[] = "Map texture loading failed!";
inline constexpr char MapIconTextureFailed[] = "map icon texture loading failed!";

// The texture of argument 0 into the field; one that does not load leaves 0 and the failure text, and the command
// still succeeds.
template <auto Field, const char* Failure> bool LoadTextureInto(core::CBase* o, core::CCommandPrototype* p) {
    // Without a render device the index becomes -1 and takes the same path as a texture that
    // failed to load. Index 0 counts as a failure too, so a field holding 0 means that there is no
    // texture.
    render::CRenderDevice* device = render::GetRenderDevice();
    const int32_t index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    core::Self<CCockpit2>(o)->*Field = index > 0 ? index : 0;
    if (index <= 0)
        p->Fail("%s", Failure);
    return true;
}

bool SetMode(core::CBase* o, core::CCommandPrototype* p) {
    // The comparison is exact, so case matters. "cockpit" matches at i = 2 and sets the mode with
    // value 2; a word that matches nothing leaves the current mode as it was.
    for (int i = 0; i < 3; ++i) {
        if (p->ArgString(0) == ModeWords[i]) {
            core::Self<CCockpit2>(o)->SetMode(static_cast<CockpitMode>(i));
            return true;
        }
    }
    return p->Fail("Error: Mode not defined!");
}

bool GetMode(core::CBase* o, core::CCommandPrototype* p) {
    const int32_t mode = core::Self<CCockpit2>(o)->mode;
    // The range test keeps a mode outside 0 to 2 from reading past the array; such a mode is
    // reported as "none".
    p->SetResultString(0, mode >= 0 && mode < 3 ? ModeWords[mode] : "none");
    return true;
}

// Which picks the signal, 0 for "setsignalobj" and 1 for "setsignalobj2". The result of SetSignal
// becomes the command's own result, so a refusal there reaches the script.
template <int Which> bool SetSignalObj(core::CBase* o, core::CCommandPrototype* p) {
    return core::Self<CCockpit2>(o)->SetSignal(Which, p->ArgString(0), static_cast<uint32_t>(p->ArgInt(1)),
                                               p->ArgInt(2));
}

bool SetIcon(core::CBase* o, core::CCommandPrototype* p) {
    if (core::Self<CCockpit2>(o)->SetIcon(p->ArgString(0)))
        return true;
    return p->FailFor(o, "wrong parameter!.");
}

// The goal of that index is shown after the delay in milliseconds.
template <GoalSlot CockpitMessages::*Slot> bool SetGoal(core::CBase* o, core::CCommandPrototype* p) {
    // Only pending and delay are written. DrawGoals reads index and timer, so a goal already on
    // screen is not disturbed by this call.
    GoalSlot& slot = core::Self<CCockpit2>(o)->*Slot;
    slot.pending = p->ArgInt(0);
    // The extra millisecond keeps the delay above zero for an argument of 0, which gives 0.001 s;
    // an argument of 2500 gives 2.501 s.
    slot.delay = static_cast<float>(p->ArgInt(1)) * 0.001f + 0.001f;
    return true;
}

bool AddGoal(core::CBase* o, core::CCommandPrototype* p) {
    // The position in this list is the number that "setprimgoal" and "setscndgoal" refer to: the
    // first goal added after a clear is 0, the next 1. Scripts therefore depend on the order of
    // their addgoal calls.
    core::Self<CCockpit2>(o)->goals.push_back(p->ArgText(0));
    return true;
}

bool ClearGoals(core::CBase* o, core::CCommandPrototype*) {
    // The goal slots keep their indices. DrawGoals draws nothing while the list is empty, but once
    // goals are added again an old index selects from the new list.
    core::Self<CCockpit2>(o)->goals.clear();
    return true;
}

// An unknown colour name fails without a message. What code from another machine colours goes back to what it found
// when its match or level ends; a level of the player's own colours the HUD for good.
bool SetHudColor(core::CBase*, core::CCommandPrototype* p) {
    const int index = HudColors::Find(p->ArgString(0));
    if (index < 0)
        return false;
    HudColors* colors = GetHudColors();
    // This must come before the write below, because the lambda captures a copy of the whole
    // colour set at this point; taken afterwards, the copy would already hold the new colour.
    core::KeepAsFound("the HUD colours", [found = *colors] { *GetHudColors() = found; });
    colors->value[static_cast<size_t>(index)] = static_cast<uint32_t>(p->ArgInt(1));
    return true;
}

// At most three boosts are shown; a negative count, read unsigned, is more than that.
struct BoostsShown {
    static int32_t Apply(int32_t count) {
        // Read unsigned, -1 becomes 4294967295 and ends at 3, as does a count of 4, while 0, 1 and
        // 2 pass unchanged. DrawStatusPanel has pictures for three boosts.
        const auto n = static_cast<uint32_t>(count);
        return n > 2 ? 3 : static_cast<int32_t>(n);
    }
};

// ---- radar and map ---------------------------------------------------------------------------------------------

bool AddRadarCntr(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* object = RadarContainerArg(p);
    if (object == nullptr)
        return false;
    // The closing 0 is the value AddRadarCntr2 passes for "small", so this command equals the
    // newer one with that kind. The container is handed over as a handle, not as a pointer.
    core::Self<CCockpit2>(o)->AddRadarContainer(object->GetHandle(), static_cast<uint32_t>(p->ArgInt(1)), 0);
    return true;
}

// An unknown kind is reported but is no failure.
bool AddRadarCntr2(core::CBase* o, core::CCommandPrototype* p) {
    // The container is checked before the kind, so with both wrong the script reads the
    // container's message and the command fails.
    core::CBase* object = RadarContainerArg(p);
    if (object == nullptr)
        return false;
    const std::string& kind = p->ArgString(2);
    if (kind != "small" && kind != "big") {
        p->Fail("type unkown!");
        return true;
    }
    core::Self<CCockpit2>(o)->AddRadarContainer(object->GetHandle(), static_cast<uint32_t>(p->ArgInt(1)),
                                                kind == "big" ? 1 : 0);
    return true;
}

bool DelRadarCntr(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* object = RadarContainerArg(p);
    if (object == nullptr)
        return false;
    // The container must still be found at its path to be removed, because the handle that
    // identifies it is taken from the object itself.
    core::Self<CCockpit2>(o)->RemoveRadarContainer(object->GetHandle());
    return true;
}

// An empty path clears the container.
template <bool Markers> bool SetContainer(core::CBase* o, core::CCommandPrototype* p) {
    // Markers selects the marker container that DrawContainerMarkers walks, otherwise the missile
    // container is set. A path that is given but wrong returns before either setter, so the
    // container set earlier stays.
    CCockpit2* self = core::Self<CCockpit2>(o);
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

bool AddMapIcon(core::CBase* o, core::CCommandPrototype* p) {
    int32_t blend = -1;
    // The blend word is read before the icon is added, so an unknown word leaves no half-made icon
    // behind. The -1 is just a start value, as the code goes on only once the word has been
    // accepted.
    if (!render::BlendTypeFromWord(p->ArgString(7), blend))
        return p->FailFor(o, "illegal blendtype!.");
    // The six numbers arrive as whole numbers and are handed on as floats, in the order of the
    // help text: position, size, then position on the map.
    auto f = [p](int i) { return static_cast<float>(p->ArgInt(i)); };
    if (!core::Self<CCockpit2>(o)->AddMapIcon(p->ArgString(0), f(1), f(2), f(3), f(4), f(5), f(6),
                                              static_cast<uint32_t>(blend)))
        return p->FailFor(o, "mapicon allready exists!.");
    return true;
}

// The map icon named by argument 0; null, the command failed, when there is none.
MapIcon* IconArg(core::CBase* o, core::CCommandPrototype* p) {
    // The pointer leads to the cockpit's own icon, so what the callers write through it changes
    // that icon directly. They use it at once and do not keep it.
    MapIcon* icon = core::Self<CCockpit2>(o)->FindMapIcon(p->ArgString(0));
    if (icon == nullptr)
        p->FailFor(o, "mapicon not found!.");
    return icon;
}

// Argument 1 into a field of the map icon named by argument 0.
template <auto Field> bool SetMapIconField(core::CBase* o, core::CCommandPrototype* p) {
    MapIcon* icon = IconArg(o, p);
    if (icon == nullptr)
        return false;
    // The type of the field picks the argument reader: shown and flash are bool, colour is a
    // 32-bit number. The expression icon->*Field is an lvalue and decltype yields a reference,
    // which has to be stripped or the comparison with bool would never hold.
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(icon->*Field)>, bool>)
        icon->*Field = p->ArgBool(1);
    else
        icon->*Field = static_cast<uint32_t>(p->ArgInt(1));
    return true;
}

bool LinkMapIcon(core::CBase* o, core::CCommandPrototype* p) {
    MapIcon* icon = IconArg(o, p);
    if (icon == nullptr)
        return false;
    // The icon is looked up before the object, so a wrong icon name is the error reported when
    // both are wrong. A missing object leaves the earlier link in place, unlike SetLink, which
    // clears it.
    core::CBase* object = Find(p->ArgString(1));
    if (object == nullptr)
        return p->FailFor(o, "link for mapicon not found!.");
    // A handle is kept instead of a pointer, so the icon itself holds no address that could
    // outlive the object.
    icon->link = object->GetHandle();
    return true;
}

} // namespace cockpit2_cmds

// The handlers that reach the cockpit's own state.
struct CCockpit2::CommandHandlers {
    // A path that names nothing unlinks the cockpit.
    static bool SetLink(core::CBase* o, core::CCommandPrototype* p) {
        core::CBase* object = cockpit2_cmds::Find(p->ArgString(0));
        // Handle 0 stands for no link, so an empty path is the way for a script to unlink on
        // purpose; the command succeeds either way.
        core::Self<CCockpit2>(o)->linkHandle = object != nullptr ? object->GetHandle() : 0;
        return true;
    }

    static bool GetIcon(core::CBase* o, core::CCommandPrototype* p) {
        // The words stand in the order of the icon kinds, with "none" first. A kind outside 0 to 4
        // is reported as "none" and does not index the array.
        static constexpr const char* Words[] = {"none", "pickup", "landing", "slowmo", "boost"};
        const int32_t kind = core::Self<CCockpit2>(o)->iconKind;
        p->SetResultString(0, kind >= 0 && kind < 5 ? Words[kind] : "none");
        return true;
    }

    static bool FlashHudWpnGroup(core::CBase* o, core::CCommandPrototype* p) {
        CCockpit2* cockpit = core::Self<CCockpit2>(o);
        // The group is stored as given. DrawWeaponPanel tests it against 0 to 7 before use, so a
        // number outside that range starts the timer but shows no flash.
        cockpit->flashGroup = p->ArgInt(0);
        cockpit->flashTimer = 3.0f;
        return true;
    }

    // Any radius above 0, an infinite one too (the radar then shows everything at its centre); 0 or below, however
    // far below, fails with the radar's own message.
    static bool SetRadarRadius(core::CBase* o, core::CCommandPrototype* p) {
        // The negated comparison also refuses NaN, which a plain test for 0 or below would let
        // through. A refused value leaves the old radius in force.
        if (!(p->ArgFloat(0) > 0))
            return p->Fail("Radius must strictly positive!");
        core::Self<CCockpit2>(o)->radarRadius = p->ArgFloat(0);
        return true;
    }

    static bool SetMapRect(core::CBase* o, core::CCommandPrototype* p) {
        for (int i = 0; i < 4; ++i)
            core::Self<CCockpit2>(o)->mapRect[i] = p->ArgFloat(i);
        return true;
    }
};

// The rows are static, so they outlive the call that returns them. The aliases let plain field
// setters be written in the table itself, each bound to the part of the cockpit that holds the
// field.
core::CommandTable CCockpit2::Commands() {
    namespace cmds = cockpit2_cmds;
    using Frame = core::On<&cmds::PartOf<CockpitFrame>>;
    using Radar = core::On<&cmds::PartOf<CockpitRadar>>;
    using Map = core::On<&cmds::PartOf<CockpitMap>>;
    using Crosshair = core::On<&cmds::PartOf<CockpitCrosshair>>;
    using Status = core::On<&cmds::PartOf<CockpitStatus>>;
    using enum core::Mark;
    // A row gives the command's name, its signature, a four-letter code, the handler, the help
    // text and the marks. The signature has the result before the colon and the arguments after
    // it, and handlers read arguments by that position: "v:sis" gives AddRadarCntr2 a string at 0,
    // a number at 1 and a string at 2. Changing a signature means changing its handler. No two
    // rows share a name or a code, and "setmaptex" and "setmaptexture" are two names for the same
    // handler.
    static const core::CommandDef rows[] = {
        {"setmode", "v:s", "SMOD", cmds::SetMode, "setmode none|hudonly|cockpit", LevelObjects},
        {"getmode", "s:v", "GMOD", cmds::GetMode, "", LevelObjects},
        {"setlink", "v:s", "SLNK", CommandHandlers::SetLink, "", LevelObjects},
        {"sethudtex", "v:s", "SHTX", cmds::LoadTextureInto<&CockpitFrame::hudTexture, cmds::HudTextureFailed>, "",
         LevelObjects},
        {"sethookoffset", "v:fff", "SHOF", &Frame::Set<&CockpitFrame::hookOffset>, "", LevelObjects},
        {"sethookoffset2", "v:fff", "SHO2", &Frame::Set<&CockpitFrame::hookOffset2>, "", LevelObjects},
        {"setsignalobj", "v:sii", "SSGO", cmds::SetSignalObj<0>, "", LevelObjects},
        {"setsignalobj2", "v:sii", "SSG2", cmds::SetSignalObj<1>, "", LevelObjects},
        {"setsignalscale", "v:f", "SSGS",
         &Radar::Set<core::Part<core::Item<&CockpitRadar::signals, 0>, &SignalMarker::scale>>, "", LevelObjects},
        {"setsignalscale2", "v:f", "SSS2",
         &Radar::Set<core::Part<core::Item<&CockpitRadar::signals, 1>, &SignalMarker::scale>>, "", LevelObjects},
        {"setsignalfreq", "v:f", "SSGF",
         &Radar::Set<core::Part<core::Item<&CockpitRadar::signals, 0>, &SignalMarker::frequency>>, "", LevelObjects},
        {"setsignalfreq2", "v:f", "SSF2",
         &Radar::Set<core::Part<core::Item<&CockpitRadar::signals, 1>, &SignalMarker::frequency>>, "", LevelObjects},
        {"seticon", "v:s", "SICN", cmds::SetIcon, "", LevelObjects},
        {"geticon", "s:v", "GICN", CommandHandlers::GetIcon, "", LevelObjects},
        {"setprimgoal", "v:ii", "SPGL", cmds::SetGoal<&CockpitMessages::primaryGoal>, "", LevelObjects},
        {"setscndgoal", "v:ii", "SSGL", cmds::SetGoal<&CockpitMessages::secondaryGoal>, "", LevelObjects},
        {"addgoal", "v:s", "ADGL", cmds::AddGoal, "", LevelObjects},
        {"cleargoals", "v:v", "CLGL", cmds::ClearGoals, "", LevelObjects},
        {"showhud", "v:b", "SHUD", &Frame::Set<&CockpitFrame::showHud>, "", LevelObjects},
        {"showalways", "v:b", "SHAL", &Frame::Set<&CockpitFrame::showAlways>, "", LevelObjects},
        {"sethudcolor", "v:si", "SHCL", cmds::SetHudColor, "", LevelObjects},
        {"sethudboostcount", "v:i", "SHBC", &Status::Set<&CockpitStatus::boostCount, cmds::BoostsShown>, "",
         LevelObjects},
        {"flashhudwpngroup", "v:i", "FHWG", CommandHandlers::FlashHudWpnGroup, "", LevelObjects},
        {"setcrosshair", "v:i", "SCRH", &Crosshair::Set<&CockpitCrosshair::crosshairGroup>, "", LevelObjects},
        {"ignorezoom", "v:b", "IGZM", &Frame::Set<&CockpitFrame::ignoreZoom>, "", LevelObjects},
        {"addradarcntr", "v:si", "ARDC", cmds::AddRadarCntr, "", LevelObjects},
        {"addradarcntr2", "v:sis", "ARD2", cmds::AddRadarCntr2, "", LevelObjects},
        {"delradarcntr", "v:s", "DRDC", cmds::DelRadarCntr, "delradarcntr container", LevelObjects},
        {"setmarkercntr", "v:s", "SMKC", cmds::SetContainer<true>, "", LevelObjects},
        {"setmissilecntr", "v:s", "SMSC", cmds::SetContainer<false>, "", LevelObjects},
        {"setradarradius", "v:f", "SRDR", CommandHandlers::SetRadarRadius, "", core::Numbers::Any, LevelObjects},
        // Not checked: the inner radius is only compared (squared) with the contacts' distances.
        {"setradarexradius", "v:f", "SRXR", &Radar::Set<&CockpitRadar::radarInnerRadius, core::Unbounded<>>, "",
         LevelObjects},
        {"setglueborder", "v:b", "SGLB", &Radar::Set<&CockpitRadar::glueBorder>, "", LevelObjects},
        {"activatemap", "v:b", "ACMP", &Map::Set<&CockpitMap::mapEnabled>, "", LevelObjects},
        {"setmaptex", "v:s", "SMPT", cmds::LoadTextureInto<&CockpitMap::mapTexture, cmds::MapTextureFailed>, "",
         LevelObjects},
        {"setmaptexture", "v:s", "SMTX", cmds::LoadTextureInto<&CockpitMap::mapTexture, cmds::MapTextureFailed>, "",
         LevelObjects},
        {"setmapicontex", "v:s", "SMIT", cmds::LoadTextureInto<&CockpitMap::mapIconTexture, cmds::MapIconTextureFailed>,
         "", LevelObjects},
        {"setmaprect", "v:ffff", "SMRC", CommandHandlers::SetMapRect, "", LevelObjects},
        {"addmapicon", "v:siiiiiis", "AMIC", cmds::AddMapIcon, "addmapicon 'name' posX posY dimX dimY mapPosX mapPosY",
         LevelObjects},
        {"showmapicon", "v:sb", "SMIC", cmds::SetMapIconField<&MapIcon::shown>, "showmapicon 'name' true|false",
         LevelObjects},
        {"flashmapicon", "v:sb", "FMIC", cmds::SetMapIconField<&MapIcon::flash>, "flashmapicon 'name' true|false",
         LevelObjects},
        {"linkmapicon", "v:ss", "LMIC", cmds::LinkMapIcon, "linkmapicon 'name' 'linkobj'", LevelObjects},
        {"setmapiconcolor", "v:si", "SMCL", cmds::SetMapIconField<&MapIcon::colour>, "setmapiconcolor 'name' color",
         LevelObjects},
        {"setcomcaption", "v:si", "SCCP", core::CommandNoOp, "", LevelObjects},
        {"setweapontex", "v:s", "SWTX", core::CommandNoOp, "", LevelObjects},
        {"setgoaltex", "v:s", "SGTX", core::CommandNoOp, "", LevelObjects},
        {"settex", "v:s", "STEX", core::CommandNoOp, "", LevelObjects},
        {"settexture", "v:s", "STXT", core::CommandNoOp, "", LevelObjects},
        {"sethudcolors", "v:ii", "SHCS", core::CommandNoOp, "", LevelObjects},
        {"setradarcolors", "v:ii", "SRCS", core::CommandNoOp, "", LevelObjects},
    };
    return rows;
}

} // namespace ui
