// The script commands of "cphysicsctrl2". The first seven set the template's constants, also when called
// through "ctrlcmd"; the last seven act on the current instance only. A vehicle template finds these commands
// through its registry parent but has no physics fields: the commands refuse it rather than touch fields it
// does not have.
#include <algorithm>
#include <cmath>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/log.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/physicsctrl2.h"
#include "world/obj.h"

namespace sim {
namespace physicsctrl2_cmds {

bool FailNotPhysics(core::CBase* o, core::CCommandPrototype* p) {
    return p->FailFor(o, "not a physics controller.");
}

// The physics template, or null after failing the command.
CPhysicsCtrl2* Template(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CPhysicsCtrl2*>(o);
    if (t == nullptr)
        FailNotPhysics(o, p);
    return t;
}

// The current physics instance, or null after failing the command.
CPhysicsCtrl2Instance* Instance(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<world::CCtrl2*>(o);
    world::CCtrl2Instance* current = t != nullptr ? t->GetCurrentInstance() : nullptr;
    if (current == nullptr) {
        p->FailFor(o, "call via 'ctrlcmd' only.");
        return nullptr;
    }
    auto* i = dynamic_cast<CPhysicsCtrl2Instance*>(current);
    if (i == nullptr)
        FailNotPhysics(o, p);
    return i;
}

// Values whose stored result leaves the float range are refused: one infinity in a body's constants or forces
// turns its velocity into numbers that never come back.
bool FailOutOfRange(core::CBase* o, core::CCommandPrototype* p) {
    return p->FailFor(o, "value out of range.");
}

math::Vec3 Vector(const core::CCommandPrototype* p) {
    const auto& v = p->ArgVector(0);
    return {v[0], v[1], v[2]};
}

// The local vector in world axes: turned by the instance's object's rotation.
math::Vec3 ToWorld(const CPhysicsCtrl2Instance& i, const math::Vec3& v) {
    const world::CObj* object = i.GetObject();
    if (object == nullptr)
        return v;
    math::Mat3 r;
    math::QuatRotationMatrix(object->GetRotation(), r);
    math::Vec3 out;
    return math::Vec3MulMat3(out, r, v);
}

// Drag and damping constants are given positive and stored negated.
struct Negated {
    static float Apply(float k) { return -k; }
};

struct DegreesToRadiansPerAxis {
    static math::Vec3 Apply(const math::Vec3& v) { return v * math::DegreesToRadians; }
};

// The angular speed limit in radians per second per axis, taken by its size (a negative limit would pin the body's
// turn at it rather than limit it) and held within the fastest turn the body can be stepped with (the step
// multiplies the speed by itself, times the step twice): a limit past it, an infinity included, is no limit in
// practice, where a turn faster still would freeze the body for good. Far beyond any turn a frame can show.
struct AngularLimit {
    static constexpr bool takesAnyNumber = true;
    static constexpr float Largest = 1e18f;
    static math::Vec3 Apply(const math::Vec3& v) {
        const math::Vec3 r = DegreesToRadiansPerAxis::Apply(v);
        return {std::min(std::fabs(r.x), Largest), std::min(std::fabs(r.y), Largest),
                std::min(std::fabs(r.z), Largest)};
    }
};

// Scripts speak metres; the world has CPhysicsCtrl2::UnitsPerMetre units to the metre.
struct MetresToUnits {
    static math::Vec3 Apply(const math::Vec3& v) { return v * CPhysicsCtrl2::UnitsPerMetre; }
};

struct UnitsToMetres {
    static math::Vec3 Apply(const math::Vec3& v) { return v * (1.0f / CPhysicsCtrl2::UnitsPerMetre); }
};

// A vector given in the object's axes stored in world axes, in units when InMetres says it was given in metres.
template <auto Field, bool InMetres> bool CmdSetFromLocalAxes(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const math::Vec3 v = ToWorld(*i, Vector(p));
    const math::Vec3 value = InMetres ? MetresToUnits::Apply(v) : v;
    if (!math::IsFinite(value))
        return FailOutOfRange(o, p);
    i->*Field = value;
    return true;
}

bool CmdSetKda(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    const float k = Negated::Apply(p->ArgFloat(0));
    if (!std::isfinite(k))
        return FailOutOfRange(o, p);
    t->angularDamping = math::Vec3{k, k, k};
    return true;
}

bool CmdSetKdl(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    const float k = -(p->ArgFloat(0) * t->mass);
    if (!std::isfinite(k))
        return FailOutOfRange(o, p);
    t->linearDamping = k;
    return true;
}

// A mass of 0, or one that is no number, or whose inverse leaves the float range, cannot be integrated (positions
// would become no numbers): the body keeps its mass, the log says so, and the command succeeds, so a level script that
// sets one goes on.
bool CmdSetMass(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    if (!t->SetMass(p->ArgFloat(0)))
        core::LogPrintf(core::LogLevel::Warning, "%s.%s - mass %g ignored: the body keeps its mass of %g.",
                        o->GetName().c_str(), p->name.c_str(), static_cast<double>(p->ArgFloat(0)),
                        static_cast<double>(t->mass));
    return true;
}

bool CmdSetMassDist(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    const std::string& word = p->ArgString(0);
    if (word == "point")
        t->massDistribution = MassDistribution::Point;
    else if (word == "body")
        t->massDistribution = MassDistribution::Body;
    else
        return p->Fail("%s.%s - type '%s' not defined.", o->GetName().c_str(), p->name.c_str(), word.c_str());
    return true;
}

// The limit is compared by its square: one whose square leaves the float range never limits, and an infinity is such
// a limit. A negative limit is taken by its size, the speed it holds the body to, rather than turning the velocity
// round at every step.
bool CmdSetLinVelMax(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    const float limit = core::FloatRange::Apply(std::fabs(p->ArgFloat(0)) * CPhysicsCtrl2::UnitsPerMetre);
    if (std::isnan(limit))
        return FailOutOfRange(o, p);
    t->maxSpeed = limit;
    t->maxSpeedSquared = limit * limit;
    return true;
}

bool CmdSetLinVel(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    if (!i->SetLinearVelocity(ToWorld(*i, Vector(p)) * CPhysicsCtrl2::UnitsPerMetre))
        return FailOutOfRange(o, p);
    return true;
}

bool CmdSetLinVelWorld(core::CBase* o, core::CCommandPrototype* p) {
    CPhysicsCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    if (!i->SetLinearVelocity(Vector(p) * CPhysicsCtrl2::UnitsPerMetre))
        return FailOutOfRange(o, p);
    return true;
}

using TemplateCommand = core::On<&Template>;
using InstanceCommand = core::On<&Instance>;

const core::CommandDef Commands[] = {
    {"setkfa", "v:f", "SKFA", TemplateCommand::Set<&CPhysicsCtrl2::quadraticDrag, core::Finite<Negated>>, "setkfa REAL",
     core::Mark::LevelObjects},
    {"setkda", "v:f", "SKDA", CmdSetKda, "setkda REAL", core::Mark::LevelObjects},
    {"setkdl", "v:f", "SKDL", CmdSetKdl, "setkdl REAL", core::Mark::LevelObjects},
    {"setmass", "v:f", "SMAS", CmdSetMass, "setmass REAL", core::Numbers::Any, core::Mark::LevelObjects},
    {"setmassdist", "v:s", "SMDS", CmdSetMassDist, "setmassdist [POINT|BODY]", core::Mark::LevelObjects},
    {"setangvelmax", "v:3", "SAVM", TemplateCommand::Set<&CPhysicsCtrl2::maxAngularSpeed, AngularLimit>,
     "setangvelmax VECTOR", core::Mark::LevelObjects},
    {"setlinvelmax", "v:f", "SLVM", CmdSetLinVelMax, "setlinvelmax REAL", core::Numbers::Any, core::Mark::LevelObjects},
    {"setangvel", "v:3", "SASP", CmdSetFromLocalAxes<&CPhysicsCtrl2Instance::angularMomentum, false>,
     "setangvel VECTOR", core::Mark::LevelObjects},
    {"setlinvel", "v:3", "SLSP", CmdSetLinVel, "setlinvel VECTOR", core::Mark::LevelObjects},
    {"setlinvelworld", "v:3", "SLVW", CmdSetLinVelWorld, "setlinvelworld VECTOR", core::Mark::LevelObjects},
    {"setangforce", "v:3", "SAFO", CmdSetFromLocalAxes<&CPhysicsCtrl2Instance::appliedTorque, false>,
     "setangforce VECTOR", core::Mark::LevelObjects},
    {"setlinforce", "v:3", "SLFO", CmdSetFromLocalAxes<&CPhysicsCtrl2Instance::appliedForce, true>,
     "setlinforce VECTOR", core::Mark::LevelObjects},
    {"setlinforceworld", "v:3", "SLFW",
     InstanceCommand::Set<&CPhysicsCtrl2Instance::appliedForce, core::Finite<MetresToUnits>>, "setlinforceworld VECTOR",
     core::Mark::LevelObjects},
    {"getlinvelv", "3:v", "GLVV", InstanceCommand::Get<&CPhysicsCtrl2Instance::velocity, UnitsToMetres>,
     "'VECTOR' getlinvelv", core::Mark::LevelObjects},
};

} // namespace physicsctrl2_cmds

core::CommandTable CPhysicsCtrl2::Commands() {
    return physicsctrl2_cmds::Commands;
}

} // namespace sim
