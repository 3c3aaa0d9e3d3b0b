// Script commands of "cweaponctrl2". Each has a fixed scope: template settings, or the instance made current by
// "ctrlcmd" or by one of its events, or either of the two, in which case a current instance wins.
#include <algorithm>
#include <cmath>

#include "actors/weaponctrl2.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "world/obj.h"

namespace actors {
namespace weaponctrl2_cmds {

constexpr float DegreesToRadians = 0.017453292f;

CWeaponCtrl2* Template(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CWeaponCtrl2*>(o);
    if (t == nullptr)
        p->FailFor(o, "not a weapon controller.");
    return t;
}

// The current weapon instance, or null (no failure) outside "ctrlcmd".
CWeaponCtrl2Instance* Current(core::CBase* o) {
    auto* t = dynamic_cast<world::CCtrl2*>(o);
    return t != nullptr ? dynamic_cast<CWeaponCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
}

// The current weapon instance, or null after failing the command.
CWeaponCtrl2Instance* InstanceOnly(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2Instance* i = Current(o);
    if (i == nullptr)
        p->FailFor(o, "use via ctrlcmd only.");
    return i;
}

// The template when no instance is current, or null after failing the command.
CWeaponCtrl2* TemplateOnly(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<world::CCtrl2*>(o);
    if (t != nullptr && t->GetCurrentInstance() != nullptr) {
        p->FailFor(o, "do not use via ctrlcmd.");
        return nullptr;
    }
    return Template(o, p);
}

// A current instance takes the value for that one shot; with none current the change goes to the template.
ShotGuidance* InstanceOrTemplateGuidance(core::CBase* o, core::CCommandPrototype* p) {
    if (CWeaponCtrl2Instance* i = Current(o))
        return i;
    return Template(o, p);
}

// Angles are given in degrees, within 0..180 (any number is clamped into it, infinities included).
struct ClampedDegreesToRadians {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) { return std::clamp(degrees, 0.0f, 180.0f) * DegreesToRadians; }
};

struct CosineOfDegrees {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) { return std::cos(ClampedDegreesToRadians::Apply(degrees)); }
};

world::CObj* ObjectAt(const std::string& path) {
    return world::AsObj(core::LookupArgument(path));
}

bool CmdSetWpGenerator(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2Instance* i = InstanceOnly(o, p);
    if (i == nullptr)
        return false;
    world::CObj* generator = ObjectAt(p->ArgString(0));
    if (generator == nullptr)
        return p->FailFor(o, "generator doesn't exist.");
    i->SetGenerator(generator);
    i->hitGenerator = generator->GetHandle();
    return true;
}

bool CmdGetWpGenerator(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2Instance* i = InstanceOnly(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* generator = i->Generator();
    p->SetResultString(0, generator != nullptr ? generator->GetName() : std::string());
    return true;
}

bool CmdSetTargetObj(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2Instance* i = InstanceOnly(o, p);
    if (i == nullptr)
        return false;
    world::CObj* target = ObjectAt(p->ArgString(0));
    if (target == nullptr)
        return p->FailFor(o, "target doesn't exist.");
    i->SetTarget(target);
    return true;
}

bool CmdGetTargetObj(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2Instance* i = InstanceOnly(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* target = i->Target();
    p->SetResultString(0, target != nullptr ? target->GetFullName() : std::string());
    return true;
}

bool CmdIgnored(core::CBase*, core::CCommandPrototype*) {
    return true;
}

using OnTemplate = core::On<Template>;
using OnTemplateOnly = core::On<TemplateOnly>;
using OnGuidance = core::On<InstanceOrTemplateGuidance>;

} // namespace weaponctrl2_cmds

core::CommandTable CWeaponCtrl2::Commands() {
    using namespace weaponctrl2_cmds;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setguidedflag", "v:b", "SGDF", OnGuidance::Set<&ShotGuidance::guided>, "setguidedflag 'bool'", LevelObjects},
        {"setturnspeed", "v:f", "STSP", OnTemplate::Set<&CWeaponCtrl2::turnSpeed, ClampedDegreesToRadians>,
         "setturnspeed 'real'", LevelObjects},
        {"setviewangle", "v:f", "SVWA", OnTemplate::Set<&CWeaponCtrl2::cosViewAngle, CosineOfDegrees>,
         "setviewangle 'real'", LevelObjects},
        // Stored only: nothing reads it, so any number is kept as it is.
        {"sethomingboost", "v:f", "SHMB", OnTemplate::Set<&CWeaponCtrl2::homingBoost, core::Unbounded<>>,
         "sethomingboost 'real'", LevelObjects},
        {"setwpgenerator", "v:s", "SWPG", CmdSetWpGenerator, "setwpgenerator 'string'", LevelObjects},
        {"getwpgenerator", "s:v", "GWPG", CmdGetWpGenerator, "'string' getwpgenerator", LevelObjects},
        {"sethitpoints", "v:f", "SHTP", OnTemplateOnly::Set<&CWeaponCtrl2::hitPoints>, "sethitpoints REAL",
         LevelObjects},
        {"setfocusangle", "v:f", "SFCA", OnGuidance::Set<&ShotGuidance::cosFocusAngle, CosineOfDegrees>,
         "setfocusangle REAL", LevelObjects},
        {"setfocusstrew", "v:f", "SFCS", OnGuidance::Set<&ShotGuidance::focusStrew, core::AtLeast<0>>,
         "setfocusstrew REAL", LevelObjects},
        {"setguideddelay", "v:f", "SGDD", OnGuidance::Set<&ShotGuidance::guidedDelay, core::AtLeast<0>>,
         "setguideddelay REAL", LevelObjects},
        {"settargetobj", "v:s", "STGO", CmdSetTargetObj, "settargetobj 'string'", LevelObjects},
        {"gettargetobj", "s:v", "GTGO", CmdGetTargetObj, "'string' gettargetobj", LevelObjects},
        {"setgenerator", "v:s", "SGEN", CmdSetWpGenerator, "setgenerator 'string'", LevelObjects},
        {"setlifetime", "v:i", "SLFT", CmdIgnored, "setlifetime 'int'", LevelObjects},
        {"setmapcoll", "v:b", "SMPC", CmdIgnored, "setmapcoll bool", LevelObjects},
    };
    return rows;
}

} // namespace actors
