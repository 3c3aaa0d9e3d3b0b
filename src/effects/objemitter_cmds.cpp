// The script commands of "cobjemitter"; all succeed and none writes a message of its own. The usage texts of
// "setinitvol" and "setrotvector" name each other, as scripts have always seen them.
#include <algorithm>
#include <cmath>

#include "core/commandbinding.h"
#include "effects/objemitter.h"
#include "math/constants.h"

namespace world {
namespace objemitter_cmds {

math::Vec3 Vector(const core::CCommandPrototype* p, int first) {
    return math::Vec3{p->ArgFloat(first), p->ArgFloat(first + 1), p->ArgFloat(first + 2)};
}

bool CmdAddState(core::CBase* o, core::CCommandPrototype* p) {
    CObjEmitter* self = core::Self<CObjEmitter>(o);
    self->states[0].push_back(p->ArgFloat(0));
    self->states[1].push_back(p->ArgFloat(1));
    return true;
}

// Any delay: an infinite one never ends, a negative one is over at once.
bool CmdSetDelay(core::CBase* o, core::CCommandPrototype* p) {
    CObjEmitter* self = core::Self<CObjEmitter>(o);
    self->delay = self->delayReset = p->ArgFloat(0);
    return true;
}

// The emission time and the rate are taken as they are (an infinite emission time never runs out, an infinite rate
// launches every waiting object each frame); the lifetime is at least 0.01 s, and one past the float range lives as
// long as a float can say; the speed, thrust and angles move and turn the objects and must be numbers.
bool CmdSetParams(core::CBase* o, core::CCommandPrototype* p) {
    for (int i = 4; i < 8; ++i)
        if (!std::isfinite(p->ArgFloat(i)))
            return p->FailFor(o, "value out of range.");
    const float lifetime = std::max(core::FloatRange::Apply(p->ArgFloat(2)), 0.01f);
    if (!std::isfinite(lifetime))
        return p->FailFor(o, "value out of range.");
    CObjEmitter* e = core::Self<CObjEmitter>(o);
    e->loop = p->ArgBool(0);
    e->emissionTime = e->emissionTimeReset = p->ArgFloat(1);
    e->lifetime = lifetime;
    e->rate = p->ArgFloat(3);
    e->speed = p->ArgFloat(4);
    e->thrust = p->ArgFloat(5);
    e->startAngle = p->ArgFloat(6) * math::DegreesToRadians;
    e->spinSpeed = p->ArgFloat(7) * math::DegreesToRadians;
    return true;
}

// A vector of length 0.001 or less means straight up; one shorter than 0.05 leaves the direction as it was; a long
// one gives its direction, however long.
bool CmdSetInitDir(core::CBase* o, core::CCommandPrototype* p) {
    CObjEmitter* e = core::Self<CObjEmitter>(o);
    const math::Vec3 d = Vector(p, 0);
    const double len = math::WideLength(d);
    if (len <= 0.001)
        e->initialDirection = math::Vec3{0, 1, 0};
    else if (len >= 0.05)
        e->initialDirection = math::DividedByWideLength(d, len);
    e->spread = p->ArgFloat(3) * math::DegreesToRadians;
    return true;
}

bool CmdSetObjOffset(core::CBase* o, core::CCommandPrototype* p) {
    CObjEmitter* self = core::Self<CObjEmitter>(o);
    self->objectOffsets.push_back(Vector(p, 0));
    self->objectOffsets.push_back(Vector(p, 3));
    return true;
}

} // namespace objemitter_cmds

core::CommandTable CObjEmitter::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"addstate", "v:ff", "ADST", objemitter_cmds::CmdAddState, "addstate 'real' 'real'", LevelObjects},
        {"setatrcpos", "v:ffffff", "APOS",
         core::SetAll<core::Item<&CObjEmitter::attractorPosition, 0>, core::Item<&CObjEmitter::attractorPosition, 1>>,
         "setatrcpos 'real' 'real'", LevelObjects},
        {"setdelay", "v:f", "SDEL", objemitter_cmds::CmdSetDelay, "setdelay 'real'", core::Numbers::Any, LevelObjects},
        // An infinite update time moves the objects all their lives; a negative one not at all.
        {"setupdatetime", "v:f", "SUPT", core::Set<&CObjEmitter::updateTimeReset, core::Unbounded<>>,
         "setupdatetime 'real'", LevelObjects},
        {"setparams", "v:bfffffff", "SPRM", objemitter_cmds::CmdSetParams,
         "setparams 'bool' 'real' 'real' 'real' 'real''real' 'real' 'real' ", core::Numbers::Any, LevelObjects},
        {"setinitdir", "v:ffff", "SIND", objemitter_cmds::CmdSetInitDir, "setinitdir 'real' 'real' 'real' 'real'",
         LevelObjects},
        {"setinitvol", "v:fff", "SRVC", core::Set<&CObjEmitter::spawnVolume>, "setrotvector 'real' 'real' 'real' ",
         LevelObjects},
        {"setrotvector", "v:fff", "SIVL", core::Set<&CObjEmitter::spinAxis>, "setinitvol 'real' 'real' 'real' ",
         LevelObjects},
        {"setvariation", "v:f", "SVAR", core::Set<&CObjEmitter::speedVariation>, "setvariation 'real' 'real' 'real'",
         LevelObjects},
        {"addforce", "v:fff", "AFRC", core::Set<&CObjEmitter::force>, "addforce 'real' 'real' 'real'", LevelObjects},
        {"setalternateflag", "v:b", "SATF", core::Set<&CObjEmitter::alternate>, "setalternateflag 'bool' ",
         LevelObjects},
        {"setcountflag", "v:b", "SCTF", core::Set<&CObjEmitter::countFlag>, "setcountflag 'bool' ", LevelObjects},
        {"setatrcparam", "v:ff", "SAPR",
         core::SetAll<core::Item<&CObjEmitter::velocityGain, 0>, core::Item<&CObjEmitter::positionGain, 0>>,
         "setatrcparam 'real' 'real' ", LevelObjects},
        {"setatrcparam2", "v:ff", "SATP",
         core::SetAll<core::Item<&CObjEmitter::velocityGain, 1>, core::Item<&CObjEmitter::positionGain, 1>>,
         "setatrcparam2 'real' 'real' ", LevelObjects},
        {"setforcevector", "v:ffffff", "SFRV",
         core::SetAll<core::Item<&CObjEmitter::attractorForce, 0>, core::Item<&CObjEmitter::attractorForce, 1>>,
         "setforcevector 'real' 'real' 'real' 'real' 'real' 'real'", LevelObjects},
        {"setobjoffset", "v:ffffff", "SOOF", objemitter_cmds::CmdSetObjOffset,
         "setobjoffset 'real' 'real' 'real' 'real' 'real' 'real'", LevelObjects},
    };
    return rows;
}

} // namespace world
