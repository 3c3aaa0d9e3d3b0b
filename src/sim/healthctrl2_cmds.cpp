// The script commands of "chealthctrl2" (and of every controller class below it). Dual commands act on the
// current instance (through "ctrlcmd" or an event script run for it) and otherwise on the template's defaults;
// template-only and instance-only commands fail with "command unknown [ctrlcmd]" on the wrong side. The last
// seven read the contact the collision pass is delivering, for "collision" and "hit" event scripts.
#include <cmath>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "math/vector.h"
#include "sim/healthctrl2.h"
#include "sim/interfaces.h"
#include "sim/objcontainer.h"
#include "sim/services.h"
#include "world/obj.h"

namespace sim {
namespace healthctrl2_cmds {

constexpr uint16_t RayCollision = 2;

CHealthCtrl2* Template(core::CBase* o) {
    return dynamic_cast<CHealthCtrl2*>(o);
}

CHealthCtrl2Instance* Instance(core::CBase* o) {
    CHealthCtrl2* t = Template(o);
    return t != nullptr ? dynamic_cast<CHealthCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
}

bool FailUnknown(core::CBase* o, core::CCommandPrototype* p) {
    return p->FailFor(o, "command unknown [ctrlcmd].");
}

// The template for a template-only command, or null after failing it (an instance is current).
CHealthCtrl2* TemplateOnly(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2* t = Template(o);
    if (t == nullptr || t->GetCurrentInstance() != nullptr) {
        FailUnknown(o, p);
        return nullptr;
    }
    return t;
}

// The current instance for an instance-only command, or null after failing it.
CHealthCtrl2Instance* InstanceOnly(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2Instance* i = Instance(o);
    if (i == nullptr)
        FailUnknown(o, p);
    return i;
}

// A dual command: onInstance on the current instance, else onTemplate on the template's defaults.
template <class OnInstance, class OnTemplate>
bool CurrentOrTemplate(core::CBase* o, core::CCommandPrototype* p, OnInstance onInstance, OnTemplate onTemplate) {
    if (CHealthCtrl2Instance* i = Instance(o))
        onInstance(*i);
    else if (CHealthCtrl2* t = Template(o))
        onTemplate(*t);
    else
        return FailUnknown(o, p);
    return true;
}

std::string PathOf(const core::CBase* object) {
    return object != nullptr ? object->GetFullName() : std::string();
}

bool CmdGetHealthType(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2* t = Template(o);
    if (t == nullptr)
        return FailUnknown(o, p);
    p->SetResultString(0, t->type == HealthType::Points   ? "points"
                          : t->type == HealthType::Energy ? "energy"
                                                          : "unknown");
    return true;
}

bool CmdSetHealthType(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2* t = TemplateOnly(o, p);
    if (t == nullptr)
        return false;
    const std::string& word = p->ArgString(0);
    if (word == "points")
        t->type = HealthType::Points;
    else if (word == "energy")
        t->type = HealthType::Energy;
    else
        return p->FailFor(o, "wrong type.");
    return true;
}

bool CmdGetHealthPts(core::CBase* o, core::CCommandPrototype* p) {
    return CurrentOrTemplate(
        o, p, [p](CHealthCtrl2Instance& i) { p->SetResultFloat(0, i.health); },
        [p](CHealthCtrl2& t) { p->SetResultFloat(0, t.maxHealth); });
}

// The maximum and the damage scale are numbers the percentages (100 / maximum x health) and a later damage
// (health - amount x scale) divide and multiply by: one that would be no finite number is refused and changes
// nothing. An instance's health takes any number: its percentages are only compared, an infinite health is one no
// finite damage lowers, and a damage of any size, an infinite one too, brings health to 0 at most.
bool FailOutOfRange(core::CBase* o, core::CCommandPrototype* p) {
    return p->FailFor(o, "value out of range.");
}

bool CmdDecHealthPts(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2Instance* i = InstanceOnly(o, p);
    if (i == nullptr)
        return false;
    const float amount = p->ArgFloat(0);
    if (std::isnan(amount))
        return FailOutOfRange(o, p);
    i->Damage(amount);
    return true;
}

bool CmdSetHealthPts(core::CBase* o, core::CCommandPrototype* p) {
    const float value = p->ArgFloat(0);
    if (CHealthCtrl2Instance* i = Instance(o)) {
        if (std::isnan(value))
            return FailOutOfRange(o, p);
        i->SetHealth(value);
        return true;
    }
    CHealthCtrl2* t = Template(o);
    if (t == nullptr)
        return FailUnknown(o, p);
    if (!std::isfinite(value))
        return FailOutOfRange(o, p);
    t->maxHealth = value;
    return true;
}

bool CmdSetHealthScale(core::CBase* o, core::CCommandPrototype* p) {
    const float scale = p->ArgFloat(0);
    if (!std::isfinite(scale))
        return FailOutOfRange(o, p);
    return CurrentOrTemplate(
        o, p, [scale](CHealthCtrl2Instance& i) { i.scale = scale; }, [scale](CHealthCtrl2& t) { t.scale = scale; });
}

bool CmdResetHealthPts(core::CBase* o, core::CCommandPrototype*) {
    CHealthCtrl2Instance* i = Instance(o);
    CHealthCtrl2* t = Template(o);
    if (i != nullptr && t != nullptr)
        i->SetHealth(t->maxHealth);
    return true;
}

bool CmdSetHealthRefresh(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2* t = TemplateOnly(o, p);
    if (t == nullptr)
        return false;
    if (t->type != HealthType::Energy)
        return p->FailFor(o, "wrong type, must be energy.");
    // Any time: an infinite one never refills, one of 0 refills at once, a negative one regenerates nothing.
    const float seconds = p->ArgFloat(0) * 0.001f;
    if (std::isnan(seconds))
        return FailOutOfRange(o, p);
    t->refreshTime = seconds;
    return true;
}

bool CmdDelHealthEvent(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2* t = TemplateOnly(o, p);
    if (t == nullptr)
        return false;
    if (!t->events.Remove(p->ArgString(0)))
        return p->FailFor(o, "no such event.");
    return true;
}

bool CmdGetGenerator(core::CBase* o, core::CCommandPrototype* p) {
    CHealthCtrl2Instance* i = InstanceOnly(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    p->SetResultString(
        0, PathOf(i->generator != 0 && kernel != nullptr ? kernel->GetObjectByHandle(i->generator) : nullptr));
    return true;
}

bool CmdSetHitGenerator(core::CBase* o, core::CCommandPrototype* p) {
    auto* container = dynamic_cast<CObjContainer*>(core::LookupArgument(p->ArgString(0)));
    if (container == nullptr)
        return p->FailFor(o, "sethitgenerator: container unknown.");
    const uint32_t handle = container->GetHandle();
    return CurrentOrTemplate(
        o, p, [handle](CHealthCtrl2Instance& i) { i.hitGenerator = handle; },
        [handle](CHealthCtrl2& t) { t.hitGenerator = handle; });
}

bool CmdGetHitGenerator(core::CBase* o, core::CCommandPrototype* p) {
    uint32_t handle = 0;
    if (CHealthCtrl2Instance* i = Instance(o))
        handle = i->hitGenerator;
    else if (CHealthCtrl2* t = Template(o))
        handle = t->hitGenerator;
    CObjContainer* container = core::Resolve<CObjContainer>(handle);
    p->SetResultString(0, container != nullptr ? container->GetFullName() : "no hitgeneratorcnt defined!");
    return true;
}

bool CmdDelHitGenerator(core::CBase* o, core::CCommandPrototype*) {
    if (CHealthCtrl2Instance* i = Instance(o))
        i->hitGenerator = 0;
    else if (CHealthCtrl2* t = Template(o))
        t->hitGenerator = 0;
    return true;
}

const ContactView* CurrentContact() {
    IContactSource* source = GetContactSource();
    return source != nullptr ? source->GetCurrentContact() : nullptr;
}

// The chosen side of the current contact for the name and path commands: false after failing on a wrong word.
// Without a contact the word is not looked at and both stay null.
bool ContactSide(core::CBase* o, core::CCommandPrototype* p, world::CObj*& node, world::CObj*& object) {
    node = object = nullptr;
    const ContactView* contact = CurrentContact();
    if (contact == nullptr)
        return true;
    const std::string& word = p->ArgString(0);
    if (word == "-self") {
        node = contact->selfNode;
        object = contact->selfObject;
    } else if (word == "-other") {
        node = contact->otherNode;
        object = contact->otherObject;
    } else {
        return p->FailFor(o, "wrong argument.");
    }
    return true;
}

template <bool WantNode, bool WantPath> bool CmdContactName(core::CBase* o, core::CCommandPrototype* p) {
    if (InstanceOnly(o, p) == nullptr)
        return false;
    world::CObj* node = nullptr;
    world::CObj* object = nullptr;
    if (!ContactSide(o, p, node, object))
        return false;
    const world::CObj* side = WantNode ? node : object;
    p->SetResultString(0, side == nullptr ? std::string() : WantPath ? side->GetFullName() : side->GetName());
    return true;
}

bool CmdGetCollDist(core::CBase* o, core::CCommandPrototype* p) {
    if (InstanceOnly(o, p) == nullptr)
        return false;
    const ContactView* contact = CurrentContact();
    p->SetResultFloat(0, contact != nullptr ? contact->distance : 0.0f);
    return true;
}

bool CmdGetCollPoint(core::CBase* o, core::CCommandPrototype* p) {
    if (InstanceOnly(o, p) == nullptr)
        return false;
    const ContactView* contact = CurrentContact();
    const math::Vec3 point = contact != nullptr ? contact->point : math::Vec3{};
    p->SetResultVector(0, point.x, point.y, point.z);
    return true;
}

// The first side's direction of travel mirrored at the contact normal. Only a ray has a direction of travel;
// for anything else (and a ray that did not move) the result is the zero vector.
math::Vec3 Reflected(const ContactView& contact) {
    const math::Vec3 n = contact.normal;
    if (n.x == 0 && n.y == 0 && n.z == 0)
        return {};
    math::Vec3 d;
    if (contact.selfNode != nullptr && contact.selfNode->collisionType == RayCollision)
        d = contact.selfNode->GetMotion().direction;
    const float length = math::Vec3Length(d);
    if (!(length > 0))
        return {};
    math::Vec3DivideScalar(d, d, length);
    const float twice = 2 * math::Vec3Dot(d, n);
    return {d.x - twice * n.x, d.y - twice * n.y, d.z - twice * n.z};
}

bool CmdGetCollDir(core::CBase* o, core::CCommandPrototype* p) {
    if (InstanceOnly(o, p) == nullptr)
        return false;
    const std::string& word = p->ArgString(0);
    if (word != "-normal" && word != "-reflect")
        return p->FailFor(o, "wrong argument.");
    math::Vec3 result;
    if (const ContactView* contact = CurrentContact())
        result = word == "-normal" ? contact->normal : Reflected(*contact);
    p->SetResultVector(0, result.x, result.y, result.z);
    return true;
}

using InstanceCommand = core::On<&InstanceOnly>;
using TemplateCommand = core::On<&TemplateOnly>;

const core::CommandDef Commands[] = {
    {"gethealthtype", "s:v", "GHTY", CmdGetHealthType, "gethealthtype", core::Mark::LevelObjects},
    {"sethealthtype", "v:s", "SHTY", CmdSetHealthType, "sethealthtype [POINTS|ENERGY]", core::Mark::LevelObjects},
    {"dechealthpts", "v:f", "DHPT", CmdDecHealthPts, "dechealthpts REAL", core::Numbers::Any, core::Mark::LevelObjects},
    {"gethealthpts", "f:v", "GHPT", CmdGetHealthPts, "gethealthpts", core::Mark::LevelObjects},
    {"sethealthpts", "v:f", "SHPT", CmdSetHealthPts, "sethealthpts REAL", core::Numbers::Any, core::Mark::LevelObjects},
    {"sethealthptsimm", "v:f", "SHPI", InstanceCommand::Set<&CHealthCtrl2Instance::health, core::Unbounded<>>,
     "sethealthptsimm REAL", core::Mark::LevelObjects},
    {"sethealthscale", "v:f", "SHSC", CmdSetHealthScale, "sethealthscale REAL", core::Mark::LevelObjects},
    {"resethealthpts", "v:v", "RTPT", CmdResetHealthPts, "resethealthpts", core::Mark::LevelObjects},
    {"sethealthrefresh", "v:f", "SHTI", CmdSetHealthRefresh, "sethealthrefresh REAL", core::Numbers::Any,
     core::Mark::LevelObjects},
    // A second event at a threshold that has one is dropped without complaint. A threshold is only compared: an
    // infinite one is one no health crosses.
    {"addhealthevent", "v:sf", "AEVT",
     TemplateCommand::Call<&CHealthCtrl2::AddHealthEvent, core::AsIs, core::Unbounded<>>, "addhealthevent NAME REAL",
     core::Mark::LevelObjects},
    {"delhealthevent", "v:s", "DEVT", CmdDelHealthEvent, "delhealthevent NAME", core::Mark::LevelObjects},
    {"getgenerator", "s:v", "GETG", CmdGetGenerator, "'STRING' getgenerator", core::Mark::LevelObjects},
    {"sethitgenerator", "v:s", "SHTG", CmdSetHitGenerator, "sethitgenerator 'STRING'", core::Mark::LevelObjects},
    {"gethitgenerator", "s:v", "GHTG", CmdGetHitGenerator, "'STRING' gethitgenerator", core::Mark::LevelObjects},
    {"delhitgenerator", "v:v", "DHTG", CmdDelHitGenerator, " delhitgenerator", core::Mark::LevelObjects},
    {"activatehealth", "v:b", "ACTH", InstanceCommand::Set<&CHealthCtrl2Instance::healthActive>, "activatehealth 0|1",
     core::Mark::LevelObjects},
    {"settype", "v:s", "SHTc", CmdSetHealthType, "", core::Mark::LevelObjects},
    {"setpoints", "v:f", "SHPc", CmdSetHealthPts, "", core::Numbers::Any, core::Mark::LevelObjects},
    {"addevent", "v:sf", "AEVc", TemplateCommand::Call<&CHealthCtrl2::AddHealthEvent, core::AsIs, core::Unbounded<>>,
     "", core::Mark::LevelObjects},
    {"getcollnode", "s:s", "GCON", CmdContactName<true, false>, "getcollnode [-SELF|-OTHER]", core::Mark::LevelObjects},
    {"getcollobj", "s:s", "GCOO", CmdContactName<false, false>, "getcollobj [-SELF|-OTHER]", core::Mark::LevelObjects},
    {"getcollnodepath", "s:s", "GCNF", CmdContactName<true, true>, "getcollnodepath [-SELF|-OTHER]",
     core::Mark::LevelObjects},
    {"getcollobjpath", "s:s", "GCOF", CmdContactName<false, true>, "getcollobjpath [-SELF|-OTHER]",
     core::Mark::LevelObjects},
    {"getcolldist", "f:v", "GCOD", CmdGetCollDist, "getcolldist", core::Mark::LevelObjects},
    {"getcollpoint", "3:v", "GCOP", CmdGetCollPoint, "getcollpoint", core::Mark::LevelObjects},
    {"getcolldir", "3:s", "GCOR", CmdGetCollDir, "getcolldir [-NORMAL|-REFLECT]", core::Mark::LevelObjects},
};

} // namespace healthctrl2_cmds

core::CommandTable CHealthCtrl2::Commands() {
    return healthctrl2_cmds::Commands;
}

} // namespace sim
