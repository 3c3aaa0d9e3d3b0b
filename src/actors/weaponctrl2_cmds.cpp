// Script commands of "cweaponctrl2". Each has a fixed scope: template settings, or the instance made current by
// "ctrlcmd" or by one of its events, or either of the two, in which case a current instance wins.
#include <algorithm>
#include <cmath>

#include "actors/weaponctrl2.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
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

float CosineOfDegrees(float degrees) {
    return std::cos(std::clamp(degrees, 0.0f, 180.0f) * DegreesToRadians);
}

// A current instance takes the value for that one shot; with none current the change goes to the template.
template <class Set> bool InstanceOrTemplate(core::CBase* o, core::CCommandPrototype* p, Set set) {
    if (CWeaponCtrl2Instance* i = Current(o)) {
        set(i->guided, i->cosFocusAngle, i->focusStrew, i->guidedDelay);
        return true;
    }
    CWeaponCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    set(t->guided, t->cosFocusAngle, t->focusStrew, t->guidedDelay);
    return true;
}

bool CmdSetGuidedFlag(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    return InstanceOrTemplate(o, p, [on](bool& guided, float&, float&, float&) { guided = on; });
}

bool CmdSetTurnSpeed(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    t->turnSpeed = std::clamp(p->ArgFloat(0), 0.0f, 180.0f) * DegreesToRadians;
    return true;
}

bool CmdSetViewAngle(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    t->cosViewAngle = CosineOfDegrees(p->ArgFloat(0));
    return true;
}

bool CmdSetHomingBoost(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    t->homingBoost = p->ArgFloat(0);
    return true;
}

world::CObj* ObjectAt(const std::string& path) {
    core::CObjManager* kernel = core::GetObjManager();
    return kernel != nullptr ? world::AsObj(kernel->Lookup(path)) : nullptr;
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

bool CmdSetHitPoints(core::CBase* o, core::CCommandPrototype* p) {
    CWeaponCtrl2* t = TemplateOnly(o, p);
    if (t == nullptr)
        return false;
    t->hitPoints = p->ArgFloat(0);
    return true;
}

bool CmdSetFocusAngle(core::CBase* o, core::CCommandPrototype* p) {
    const float c = CosineOfDegrees(p->ArgFloat(0));
    return InstanceOrTemplate(o, p, [c](bool&, float& cosine, float&, float&) { cosine = c; });
}

bool CmdSetFocusStrew(core::CBase* o, core::CCommandPrototype* p) {
    const float s = std::max(p->ArgFloat(0), 0.0f);
    return InstanceOrTemplate(o, p, [s](bool&, float&, float& strew, float&) { strew = s; });
}

bool CmdSetGuidedDelay(core::CBase* o, core::CCommandPrototype* p) {
    const float d = std::max(p->ArgFloat(0), 0.0f);
    return InstanceOrTemplate(o, p, [d](bool&, float&, float&, float& delay) { delay = d; });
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

const core::CommandDef Commands[] = {
    {"setguidedflag", "v:b", "SGDF", CmdSetGuidedFlag, "setguidedflag 'bool'"},
    {"setturnspeed", "v:f", "STSP", CmdSetTurnSpeed, "setturnspeed 'real'"},
    {"setviewangle", "v:f", "SVWA", CmdSetViewAngle, "setviewangle 'real'"},
    {"sethomingboost", "v:f", "SHMB", CmdSetHomingBoost, "sethomingboost 'real'"},
    {"setwpgenerator", "v:s", "SWPG", CmdSetWpGenerator, "setwpgenerator 'string'"},
    {"getwpgenerator", "s:v", "GWPG", CmdGetWpGenerator, "'string' getwpgenerator"},
    {"sethitpoints", "v:f", "SHTP", CmdSetHitPoints, "sethitpoints REAL"},
    {"setfocusangle", "v:f", "SFCA", CmdSetFocusAngle, "setfocusangle REAL"},
    {"setfocusstrew", "v:f", "SFCS", CmdSetFocusStrew, "setfocusstrew REAL"},
    {"setguideddelay", "v:f", "SGDD", CmdSetGuidedDelay, "setguideddelay REAL"},
    {"settargetobj", "v:s", "STGO", CmdSetTargetObj, "settargetobj 'string'"},
    {"gettargetobj", "s:v", "GTGO", CmdGetTargetObj, "'string' gettargetobj"},
    {"setgenerator", "v:s", "SGEN", CmdSetWpGenerator, "setgenerator 'string'"},
    {"setlifetime", "v:i", "SLFT", CmdIgnored, "setlifetime 'int'"},
    {"setmapcoll", "v:b", "SMPC", CmdIgnored, "setmapcoll bool"},
};

} // namespace weaponctrl2_cmds

void CWeaponCtrl2::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, weaponctrl2_cmds::Commands);
}

} // namespace actors
