// The script commands of "cweaponsys" (times in milliseconds).
#include <algorithm>

#include "actors/weaponsys.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "world/heapmgr.h"
#include "world/services.h"

namespace actors {
namespace weaponsys_cmds {

// The handle of the object at the path, 0 when there is none; false when the command may not reach it
// (core::LookupArgument), and the handle stays as it was.
bool HandleAt(const std::string& path, uint32_t& handle) {
    // Stays false when the path simply names nothing, so a missing object and a refused one can be
    // told apart below.
    bool refused = false;
    const core::CBase* object = core::LookupArgument(path, refused);
    if (refused)
        return false;
    // A path that finds no object still counts as success and writes 0, so a command can clear a
    // link this way.
    handle = object != nullptr ? object->GetHandle() : 0;
    return true;
}

// Times are given in milliseconds.
struct Milliseconds {
    // An argument of 1500 comes back as 1.5.
    static float Apply(float ms) { return ms * 0.001f; }
};

// Looks the name up in the heap manager. Without a manager the handle is 0, and the addwp commands
// carry on with that 0 instead of failing.
uint32_t EntryHandle(const std::string& name) {
    world::CHeapMgr* pools = world::GetHeapMgr();
    return pools != nullptr ? pools->GetEntryHandle(name) : 0;
}

// Passes nullptr and 0 rather than anything from the script, and returns true whatever happened
// inside Fire.
bool CmdFire(core::CBase* o, core::CCommandPrototype*) {
    core::Self<CWeaponSys>(o)->Fire(nullptr, 0);
    return true;
}

bool CmdSetCapacityLink(core::CBase* o, core::CCommandPrototype* p) {
    uint32_t link = 0;
    // A refused path ends the command before the setter runs, so the earlier link survives.
    if (!HandleAt(p->ArgString(0), link))
        return false;
    core::Self<CWeaponSys>(o)->SetCapacityLink(link);
    return true;
}

bool CmdSetGeneratorRoot(core::CBase* o, core::CCommandPrototype* p) {
    // The member goes in by reference and is written directly: a refused path leaves the old root
    // in place and makes the command fail, an unknown one sets the root to 0.
    return HandleAt(p->ArgString(0), core::Self<CWeaponSys>(o)->generatorRoot);
}

bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    render::CRenderDevice* device = render::GetRenderDevice();
    // With no render device the index is -1, which the next line treats like a failed load.
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    // Negative results become 0, so muzzleTexture never receives a negative index from here. The
    // command succeeds even if nothing was loaded.
    core::Self<CWeaponSys>(o)->muzzleTexture = index < 0 ? 0 : index;
    return true;
}

bool CmdSetMuzzleParams(core::CBase* o, core::CCommandPrototype* p) {
    // The short form has no arguments for length variance, time and blend type, so it supplies 0,
    // 1000 and 1. Steps and colour therefore sit at arguments 3 and 4 here, but at 4 and 5 in
    // setmuzzleparams2.
    core::Self<CWeaponSys>(o)->SetMuzzleParams(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), 0.0f, p->ArgInt(3),
                                               p->ArgInt(4), 1000, 1);
    return true;
}

bool CmdSetMuzzleParams2(core::CBase* o, core::CCommandPrototype* p) {
    int32_t blend = 0;
    // The blend word is checked before the setter is called, so an unknown word leaves all muzzle
    // settings as they were.
    if (!render::BlendTypeFromWord(p->ArgString(7), blend))
        return p->FailFor(o, "illegal blendtype!.");
    core::Self<CWeaponSys>(o)->SetMuzzleParams(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3),
                                               p->ArgInt(4), p->ArgInt(5), static_cast<uint32_t>(p->ArgInt(6)), blend);
    return true;
}

bool CmdAddWp(core::CBase* o, core::CCommandPrototype* p) {
    // The last three values are fixed at 0; addwp2 fills the first two of them from the script.
    core::Self<CWeaponSys>(o)->AddWeapon(EntryHandle(p->ArgString(0)), p->ArgInt(1), p->ArgInt(2), 0, 0, 0);
    return true;
}

bool CmdAddWp2(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CWeaponSys>(o)->AddWeapon(EntryHandle(p->ArgString(0)), p->ArgInt(1), p->ArgInt(2), p->ArgInt(3),
                                         p->ArgInt(4), 0);
    return true;
}

bool CmdAddWp3(core::CBase* o, core::CCommandPrototype* p) {
    // The argument order differs from addwp and addwp2: the id comes first and the heap entry
    // second, so the name is read from argument 1.
    core::Self<CWeaponSys>(o)->AddWeaponWithSound(static_cast<uint32_t>(p->ArgInt(0)), EntryHandle(p->ArgString(1)),
                                                  p->ArgInt(2), p->ArgInt(3));
    return true;
}

} // namespace weaponsys_cmds

// Each row joins a script name to its handler. In the signature the result stands before the colon
// and the arguments after it, one letter each. The letters must agree with the indices and types
// the handler reads: "v:ffffiiis" puts the string at index 7, where CmdSetMuzzleParams2 looks for
// the blend word.
core::CommandTable CWeaponSys::Commands() {
    using enum core::Mark;
    // Static, so the rows are built on the first call and outlive it.
    static const core::CommandDef rows[] = {
        {"fire", "v:v", "FIRE", weaponsys_cmds::CmdFire, "fire", LevelObjects},
        {"reload", "v:i", "RELD", core::Try<&CWeaponSys::Reload>, "reload 'rounds'", LevelObjects},
        {"setcapacity", "v:i", "SCAP", core::Set<&CWeaponSys::capacity>, "setcapacity 'capacity'", LevelObjects},
        {"getcapacity", "i:v", "GCAP", core::Get<&CWeaponSys::capacity>, "'capacity' getcapacity", LevelObjects},
        {"setmaxcapacity", "v:i", "SMCP", core::Set<&CWeaponSys::maxCapacity>, "setmaxcapacity 'maxCapacity'",
         LevelObjects},
        {"getmaxcapacity", "i:v", "GMCP", core::Get<&CWeaponSys::maxCapacity>, "'maxCapacity' getmaxcapacity",
         LevelObjects},
        {"setcapacitylink", "v:s", "SCPL", weaponsys_cmds::CmdSetCapacityLink, "setcapacitylink 'weaponSystem'",
         LevelObjects},
        {"setautoreloadtime", "v:i", "SART", core::Set<&CWeaponSys::autoReloadTime, weaponsys_cmds::Milliseconds>,
         "setautoreloadtime 'ms'", LevelObjects},
        {"setautoreloadcount", "v:i", "SARC", core::Set<&CWeaponSys::autoReloadCount>, "setautoreloadcount 'rounds'",
         LevelObjects},
        {"setforecast", "v:f", "SFCT", core::Set<&CWeaponSys::forecast, core::Clamp<0, 1>>, "setforecast [0.0 - 1.0]",
         LevelObjects},
        {"setrailflag", "v:b", "SRLF", core::Set<&CWeaponSys::railFlag>, "setrailflag 'bool'", LevelObjects},
        {"getrailflag", "b:v", "GRLF", core::Get<&CWeaponSys::railFlag>, "'bool' getrailflag", LevelObjects},
        {"setplayerforecast", "v:f", "SPFC", core::Set<&CWeaponSys::playerForecast, core::Clamp<0, 1>>,
         "setplayerforecast [0.0 - 1.0]", LevelObjects},
        {"setgeneratorroot", "v:s", "SGNR", weaponsys_cmds::CmdSetGeneratorRoot, "setgeneratorroot 'object'",
         LevelObjects},
        {"settexture", "v:s", "STEX", weaponsys_cmds::CmdSetTexture, "settexture 'texture'", LevelObjects},
        {"setmuzzleparams", "v:fffii", "SMZP", weaponsys_cmds::CmdSetMuzzleParams,
         "setmuzzleparams 'startSize' 'endSize' 'length' 'steps' 'color'", LevelObjects},
        {"setmuzzleparams2", "v:ffffiiis", "SMZ2", weaponsys_cmds::CmdSetMuzzleParams2,
         "setmuzzleparams2 'startSize' 'endSize' 'length' 'lengthvariance' 'steps' 'color 'time' 'blendtype'",
         LevelObjects},
        {"addwp", "v:sii", "ADWP", weaponsys_cmds::CmdAddWp, "addwp 'heapEntry' 'REAL' 'frequency'", LevelObjects},
        {"addwp2", "v:siiii", "ADW2", weaponsys_cmds::CmdAddWp2, "use addwp3 instead!", LevelObjects},
        {"addwp3", "v:isii", "ADW3", weaponsys_cmds::CmdAddWp3, "addwp3 'id' 'heapEntry' 'frequency' 'usedAmmo'",
         LevelObjects},
    };
    return rows;
}

} // namespace actors
