// The script commands of "cobjemitter"; all succeed and none writes a message of its own. The usage texts of
// "setinitvol" and "setrotvector" name each other, as scripts have always seen them.
#include <algorithm>
#include <cmath>

#include "core/classdescriptor.h"
#include "effects/objemitter.h"

namespace world {
namespace objemitter_cmds {

constexpr float Degree = 0.017453292f;

// Only the emitter class registers these, so every object that answers them is one.
CObjEmitter* Self(core::CBase* o) {
    return static_cast<CObjEmitter*>(o);
}

math::Vec3 Vector(const core::CCommandPrototype* p, int first) {
    return math::Vec3{p->ArgFloat(first), p->ArgFloat(first + 1), p->ArgFloat(first + 2)};
}

bool CmdAddState(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->states[0].push_back(p->ArgFloat(0));
    Self(o)->states[1].push_back(p->ArgFloat(1));
    return true;
}

bool CmdSetAtrcPos(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->attractorPosition[0] = Vector(p, 0);
    Self(o)->attractorPosition[1] = Vector(p, 3);
    return true;
}

bool CmdSetDelay(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->delay = Self(o)->delayReset = p->ArgFloat(0);
    return true;
}

bool CmdSetUpdateTime(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->updateTimeReset = p->ArgFloat(0);
    return true;
}

bool CmdSetParams(core::CBase* o, core::CCommandPrototype* p) {
    CObjEmitter* e = Self(o);
    e->loop = p->ArgBool(0);
    e->emissionTime = e->emissionTimeReset = p->ArgFloat(1);
    e->lifetime = std::max(p->ArgFloat(2), 0.01f);
    e->rate = p->ArgFloat(3);
    e->speed = p->ArgFloat(4);
    e->thrust = p->ArgFloat(5);
    e->startAngle = p->ArgFloat(6) * Degree;
    e->spinSpeed = p->ArgFloat(7) * Degree;
    return true;
}

// A vector of length 0.001 or less means straight up; one shorter than 0.05 leaves the direction as it was.
bool CmdSetInitDir(core::CBase* o, core::CCommandPrototype* p) {
    CObjEmitter* e = Self(o);
    const math::Vec3 d = Vector(p, 0);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len <= 0.001f)
        e->initialDirection = math::Vec3{0, 1, 0};
    else if (len >= 0.05f)
        e->initialDirection = math::Vec3{d.x / len, d.y / len, d.z / len};
    e->spread = p->ArgFloat(3) * Degree;
    return true;
}

bool CmdSetInitVol(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->spawnVolume = Vector(p, 0);
    return true;
}

bool CmdSetRotVector(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->spinAxis = Vector(p, 0);
    return true;
}

bool CmdSetVariation(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->speedVariation = p->ArgFloat(0);
    return true;
}

bool CmdAddForce(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->force = Vector(p, 0);
    return true;
}

bool CmdSetAlternateFlag(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->alternate = p->ArgBool(0);
    return true;
}

bool CmdSetCountFlag(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->countFlag = p->ArgBool(0);
    return true;
}

template <int Which> bool CmdSetAtrcParam(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->velocityGain[Which] = p->ArgFloat(0);
    Self(o)->positionGain[Which] = p->ArgFloat(1);
    return true;
}

bool CmdSetForceVector(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->attractorForce[0] = Vector(p, 0);
    Self(o)->attractorForce[1] = Vector(p, 3);
    return true;
}

bool CmdSetObjOffset(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->objectOffsets.push_back(Vector(p, 0));
    Self(o)->objectOffsets.push_back(Vector(p, 3));
    return true;
}

const core::CommandDef Commands[] = {
    {"addstate", "v:ff", "ADST", CmdAddState, "addstate 'real' 'real'"},
    {"setatrcpos", "v:ffffff", "APOS", CmdSetAtrcPos, "setatrcpos 'real' 'real'"},
    {"setdelay", "v:f", "SDEL", CmdSetDelay, "setdelay 'real'"},
    {"setupdatetime", "v:f", "SUPT", CmdSetUpdateTime, "setupdatetime 'real'"},
    {"setparams", "v:bfffffff", "SPRM", CmdSetParams,
     "setparams 'bool' 'real' 'real' 'real' 'real''real' 'real' 'real' "},
    {"setinitdir", "v:ffff", "SIND", CmdSetInitDir, "setinitdir 'real' 'real' 'real' 'real'"},
    {"setinitvol", "v:fff", "SRVC", CmdSetInitVol, "setrotvector 'real' 'real' 'real' "},
    {"setrotvector", "v:fff", "SIVL", CmdSetRotVector, "setinitvol 'real' 'real' 'real' "},
    {"setvariation", "v:f", "SVAR", CmdSetVariation, "setvariation 'real' 'real' 'real'"},
    {"addforce", "v:fff", "AFRC", CmdAddForce, "addforce 'real' 'real' 'real'"},
    {"setalternateflag", "v:b", "SATF", CmdSetAlternateFlag, "setalternateflag 'bool' "},
    {"setcountflag", "v:b", "SCTF", CmdSetCountFlag, "setcountflag 'bool' "},
    {"setatrcparam", "v:ff", "SAPR", CmdSetAtrcParam<0>, "setatrcparam 'real' 'real' "},
    {"setatrcparam2", "v:ff", "SATP", CmdSetAtrcParam<1>, "setatrcparam2 'real' 'real' "},
    {"setforcevector", "v:ffffff", "SFRV", CmdSetForceVector,
     "setforcevector 'real' 'real' 'real' 'real' 'real' 'real'"},
    {"setobjoffset", "v:ffffff", "SOOF", CmdSetObjOffset, "setobjoffset 'real' 'real' 'real' 'real' 'real' 'real'"},
};

} // namespace objemitter_cmds

void CObjEmitter::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, objemitter_cmds::Commands);
}

} // namespace world
