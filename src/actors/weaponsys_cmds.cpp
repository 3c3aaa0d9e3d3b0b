// The script commands of "cweaponsys" (times in milliseconds).
#include <algorithm>

#include "actors/weaponsys.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "world/heapmgr.h"
#include "world/services.h"

namespace actors {
namespace weaponsys_cmds {

CWeaponSys* Self(core::CBase* o) {
    return static_cast<CWeaponSys*>(o);
}

// The handle of the object at the path, 0 when there is none.
uint32_t HandleAt(const std::string& path) {
    core::CObjManager* kernel = core::GetObjManager();
    const core::CBase* object = kernel != nullptr ? kernel->Lookup(path) : nullptr;
    return object != nullptr ? object->GetHandle() : 0;
}

uint32_t EntryHandle(const std::string& name) {
    world::CHeapMgr* pools = world::GetHeapMgr();
    return pools != nullptr ? pools->GetEntryHandle(name) : 0;
}

bool CmdFire(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->Fire(nullptr, 0);
    return true;
}

bool CmdReload(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->Reload(p->ArgInt(0));
}

bool CmdSetCapacity(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->capacity = p->ArgInt(0);
    return true;
}

bool CmdGetCapacity(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->capacity);
    return true;
}

bool CmdSetMaxCapacity(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->maxCapacity = p->ArgInt(0);
    return true;
}

bool CmdGetMaxCapacity(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->maxCapacity);
    return true;
}

bool CmdSetCapacityLink(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetCapacityLink(HandleAt(p->ArgString(0)));
    return true;
}

bool CmdSetAutoReloadTime(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->autoReloadTime = static_cast<float>(p->ArgInt(0)) * 0.001f;
    return true;
}

bool CmdSetAutoReloadCount(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->autoReloadCount = p->ArgInt(0);
    return true;
}

bool CmdSetForecast(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->forecast = std::clamp(p->ArgFloat(0), 0.0f, 1.0f);
    return true;
}

bool CmdSetRailFlag(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->railFlag = p->ArgBool(0);
    return true;
}

bool CmdGetRailFlag(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->railFlag);
    return true;
}

bool CmdSetPlayerForecast(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->playerForecast = std::clamp(p->ArgFloat(0), 0.0f, 1.0f);
    return true;
}

bool CmdSetGeneratorRoot(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->generatorRoot = HandleAt(p->ArgString(0));
    return true;
}

bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    Self(o)->muzzleTexture = index < 0 ? 0 : index;
    return true;
}

bool CmdSetMuzzleParams(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetMuzzleParams(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), 0.0f, p->ArgInt(3), p->ArgInt(4), 1000, 1);
    return true;
}

bool CmdSetMuzzleParams2(core::CBase* o, core::CCommandPrototype* p) {
    int32_t blend = 0;
    if (!render::BlendTypeFromWord(p->ArgString(7), blend))
        return p->FailFor(o, "illegal blendtype!.");
    Self(o)->SetMuzzleParams(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3), p->ArgInt(4), p->ArgInt(5),
                             static_cast<uint32_t>(p->ArgInt(6)), blend);
    return true;
}

bool CmdAddWp(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddWeapon(EntryHandle(p->ArgString(0)), p->ArgInt(1), p->ArgInt(2), 0, 0, 0);
    return true;
}

bool CmdAddWp2(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddWeapon(EntryHandle(p->ArgString(0)), p->ArgInt(1), p->ArgInt(2), p->ArgInt(3), p->ArgInt(4), 0);
    return true;
}

bool CmdAddWp3(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddWeaponWithSound(static_cast<uint32_t>(p->ArgInt(0)), EntryHandle(p->ArgString(1)), p->ArgInt(2),
                                p->ArgInt(3));
    return true;
}

const core::CommandDef Commands[] = {
    {"fire", "v:v", "FIRE", CmdFire, "fire"},
    {"reload", "v:i", "RELD", CmdReload, "reload 'rounds'"},
    {"setcapacity", "v:i", "SCAP", CmdSetCapacity, "setcapacity 'capacity'"},
    {"getcapacity", "i:v", "GCAP", CmdGetCapacity, "'capacity' getcapacity"},
    {"setmaxcapacity", "v:i", "SMCP", CmdSetMaxCapacity, "setmaxcapacity 'maxCapacity'"},
    {"getmaxcapacity", "i:v", "GMCP", CmdGetMaxCapacity, "'maxCapacity' getmaxcapacity"},
    {"setcapacitylink", "v:s", "SCPL", CmdSetCapacityLink, "setcapacitylink 'weaponSystem'"},
    {"setautoreloadtime", "v:i", "SART", CmdSetAutoReloadTime, "setautoreloadtime 'ms'"},
    {"setautoreloadcount", "v:i", "SARC", CmdSetAutoReloadCount, "setautoreloadcount 'rounds'"},
    {"setforecast", "v:f", "SFCT", CmdSetForecast, "setforecast [0.0 - 1.0]"},
    {"setrailflag", "v:b", "SRLF", CmdSetRailFlag, "setrailflag 'bool'"},
    {"getrailflag", "b:v", "GRLF", CmdGetRailFlag, "'bool' getrailflag"},
    {"setplayerforecast", "v:f", "SPFC", CmdSetPlayerForecast, "setplayerforecast [0.0 - 1.0]"},
    {"setgeneratorroot", "v:s", "SGNR", CmdSetGeneratorRoot, "setgeneratorroot 'object'"},
    {"settexture", "v:s", "STEX", CmdSetTexture, "settexture 'texture'"},
    {"setmuzzleparams", "v:fffii", "SMZP", CmdSetMuzzleParams,
     "setmuzzleparams 'startSize' 'endSize' 'length' 'steps' 'color'"},
    {"setmuzzleparams2", "v:ffffiiis", "SMZ2", CmdSetMuzzleParams2,
     "setmuzzleparams2 'startSize' 'endSize' 'length' 'lengthvariance' 'steps' 'color 'time' 'blendtype'"},
    {"addwp", "v:sii", "ADWP", CmdAddWp, "addwp 'heapEntry' 'REAL' 'frequency'"},
    {"addwp2", "v:siiii", "ADW2", CmdAddWp2, "use addwp3 instead!"},
    {"addwp3", "v:isii", "ADW3", CmdAddWp3, "addwp3 'id' 'heapEntry' 'frequency' 'usedAmmo'"},
};

} // namespace weaponsys_cmds

void CWeaponSys::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, weaponsys_cmds::Commands);
}

} // namespace actors
