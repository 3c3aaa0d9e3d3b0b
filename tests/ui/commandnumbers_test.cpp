// Every engine command that takes a float or a vector, walked in the class registry as the game registers it, fed the
// numbers a script can give that are no finite float: an infinity, a value past the float range (1e39, which becomes
// one as it is converted) and "nan" (which Tcl does not take as a number: the command keeps its previous argument; a
// vector can carry a NaN, made by the vector command). Each command either refuses them with "value out of range.",
// before anything changes, or is listed below with what it makes of them, as its own rules say: a clamp gives its
// ends, a stored value that keeps its meaning at any size is held at the float range's end, a command that does
// nothing takes anything. A command in neither group (a new one that takes such numbers and is not listed) fails.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "actors/playerctrl2.h"
#include "actors/services.h"
#include "actors/weapon.h"
#include "actors/weaponctrl2.h"
#include "actors/weaponsys.h"
#include "ai/aictrl2.h"
#include "ai/gunctrl2.h"
#include "ai/playergunctrl2.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/commandprototype.h"
#include "effects/objemitter.h"
#include "effects/particlesys.h"
#include "effects/polystrip.h"
#include "everyclass.h"
#include "media/soundsrc.h"
#include "render/renderdevice.h"
#include "sim/physicsctrl2.h"
#include "sim/simfixture.h"
#include "sim/trigger.h"
#include "world/light.h"
#include "world/viewer.h"

namespace {

// A number as the probes write it.
std::string Num(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
std::string Nums(std::initializer_list<float> values) {
    std::string text;
    for (float v : values)
        text += (text.empty() ? "" : " ") + Num(v);
    return text;
}

const float Largest = FLT_MAX;
const float HalfTurnCosine = std::cos(3.14159265f * 0.5f);

// The words fed to an argument, in this order: "nan" last, so that the value a float argument keeps when Tcl does not
// take the word is the one of the call before it (-1e39, that is -inf).
struct Word {
    const char* text;   // for a float argument
    const char* vector; // for a vector argument: its x component
    char side;          // '+' an infinity, '-' a negative one, 'n' no number
};
const Word Words[] = {
    {"inf", "{inf 0 0}", '+'},
    {"1e39", "{1e39 0 0}", '+'},
    {"-inf", "{-inf 0 0}", '-'},
    {"-1e39", "{-1e39 0 0}", '-'},
    {"nan", "[vector div {0 0 0} 0]", 'n'},
};

constexpr const char* OutOfRange = "!value out of range.";

class CommandNumbers : public simtest::SimTest {
protected:
    void InstallClasses() override { varno::InstallEveryClass(); }

    void SetUp() override {
        SimTest::SetUp();
        sharedAttached.emplace(actors::playerSharedStateSlot, &shared);
        device = StartNullDevice();
        Make("cscene", "/gfx/scene");
        Ok("create cvar /v; /v.setf 1");
        Ok("create clight /gfx/scene/lamp; /gfx/scene/lamp.setrange 200");
        Ok("create csoundsrc /gfx/scene/speaker");
        Ok("create csoundmgr /sys/soundmgr; create cvideoplayer /sys/vp");
        Ok("create cviewer /gfx/scene/cam");
        Ok("create cparticlesys /gfx/scene/sparks; /gfx/scene/sparks.setinitdir 0 1 0 1");
        for (const char* c : {"cparticlesys3", "cparticlesys4", "cpointparticlesys", "cstrparticlesys"})
            Ok(std::string("create ") + c + " /gfx/scene/" + c + "; /gfx/scene/" + c + ".setparticles 4");
        Ok("create cpolystrip /gfx/scene/trail");
        Ok("create cobjemitter /gfx/scene/emit; /gfx/scene/emit.setparams 1 1 2 3 4 5 6 7");
        Ok("create cboxtrigger /gfx/scene/box; create cspheretrigger /gfx/scene/ball");
        Ok("create ccylindertrigger /gfx/scene/drum");
        Ok("create cphysicsctrl2 /ctrl/phys; /ctrl/phys.setmass 3");
        Ok("create cweaponctrl2 /ctrl/wpn; create cweaponsys /gfx/scene/guns; create cblast /gfx/scene/blast");
        // Ships and guns with their controllers, for the commands that act on an instance.
        Ok("create cplayerctrl2 /ctrl/player; create cplayer /gfx/scene/pship; /gfx/scene/pship.attachctrl2 "
           "/ctrl/player");
        Ok("create caictrl2 /ctrl/ai; create cobj /gfx/scene/aiship; /gfx/scene/aiship.attachctrl2 /ctrl/ai");
        Ok("create cobj /gfx/scene/foe; /gfx/scene/foe.setpos 0 0 100000");
        Ok("create cobjcontainer /cnt/foes; /cnt/foes.addobj /gfx/scene/foe; create cobjcontainer /cnt/none");
        Ok("/gfx/scene/aiship.ctrlcmd ai {settargetcontainer /cnt/foes}");
        Ok("create cgunctrl2 /ctrl/gun; create cplayergunctrl2 /ctrl/pgun");
        Ok("create cobj /gfx/scene/turret; /gfx/scene/turret.attachctrl2 /ctrl/pgun");
    }

    template <class T> T* At(const std::string& path) { return dynamic_cast<T*>(objects().Lookup(path)); }

    // What a row's command keeps, as text; none for a command that keeps nothing (or nothing a test can read).
    using Probe = std::function<std::string()>;
    // The number a script's getter answers.
    Probe Getter(std::string script) {
        return [this, script] { return Num(std::stof(Ok(script))); };
    }
    // A field of the object at the path.
    template <class T, class F> Probe Field(std::string path, F field) {
        return [this, path, field] { return Num(field(*At<T>(path))); };
    }

    // How one argument of a listed command takes the words: what its probe shows after an infinity and after a
    // negative one: a number, "" when there is no probe, "huge" for a finite number of 1e30 or more (one past the
    // float range taken as the largest there is, through a change of unit), or "!" and a part of the error for a
    // refusal, which changes nothing. For "nan" a float argument keeps the previous call's value, so it shows what
    // -1e39 showed; a vector holding a NaN is refused. `before` runs ahead of each word (and calls no command with a
    // float argument, which would change that previous value).
    struct Taken {
        const char* className;
        const char* command;
        int arg;
        std::string script; // the call, "%" standing for the word
        Probe probe;
        std::string high, low;
        std::string before = {};
    };
    std::vector<Taken> TakenRows();

    // Feeds the words to the row's argument and checks each result.
    void RunTaken(const Taken& row, char letter);
    // Feeds the words to an argument of a command no row lists: each is refused.
    void RunRefused(const char* className, const std::string& command, const std::vector<char>& letters, size_t arg);
    // An object of the class (or of the first class below it that makes objects) to call a command on.
    std::string ObjectOf(const char* className);

    render::CRenderDevice* device = nullptr;
    actors::PlayerSharedState shared;
    std::optional<core::ServiceAttachment<actors::PlayerSharedState>> sharedAttached;
};

std::vector<CommandNumbers::Taken> CommandNumbers::TakenRows() {
    using sim::CBoxTrigger;
    using sim::CCylinderTrigger;
    using sim::CSphereTrigger;
    const float pi = 3.14159274f;
    const std::string cam = "/gfx/scene/cam.";
    const std::string sparks = "/gfx/scene/sparks.";
    const std::string emit = "/gfx/scene/emit.setparams ";
    const Probe sparksDirection = [this] {
        const math::Vec3 d = At<world::CParticleSysRoot>("/gfx/scene/sparks")->direction;
        return Nums({d.x, d.y, d.z});
    };
    const auto restriction = [this](int axis) {
        return Field<world::CParticleSysRoot>("/gfx/scene/sparks", [axis](const world::CParticleSysRoot& s) {
            return axis == 0 ? s.restriction.x : axis == 1 ? s.restriction.y : s.restriction.z;
        });
    };
    const auto emitter = [this](int i) {
        return Field<world::CObjEmitter>("/gfx/scene/emit", [i](const world::CObjEmitter& e) {
            const float values[7] = {e.emissionTime, e.lifetime, e.rate, e.speed, e.thrust, e.startAngle, e.spinSpeed};
            return values[i - 1];
        });
    };
    const Probe phys = [this] {
        auto* p = At<sim::CPhysicsCtrl2>("/ctrl/phys");
        return Nums({p->mass, p->inverseMass, p->gravityForce});
    };
    const std::string mass = Nums({3, 1.0f / 3, -294.3f});
    const Probe lamp = [this] {
        auto* l = At<world::CLight>("/gfx/scene/lamp");
        return Nums({l->range, l->attenuation.x, l->attenuation.y, l->attenuation.z});
    };
    const Probe target = [this] { return Ok("/gfx/scene/aiship.ctrlcmd ai gettargetobj"); };
    const Probe turret = [this] {
        auto* i =
            dynamic_cast<actors::CPlayerGunCtrl2Instance*>(At<world::CObj>("/gfx/scene/turret")->GetControllers());
        return Nums({i->turretRestrictSide, i->turretRestrictAngle});
    };
    const std::string restricted = Nums({0, 1.5707964f});
    return {
        // A script's own variable keeps what a 32-bit float can hold of it.
        {"cvar", "setf", 0, "/v.setf %", Getter("/v.getf"), Num(Largest), Num(-Largest)},
        // A shadow distance reaches as far as the projection can; -1 and below mean half the far plane.
        {"crenderdev", "setshddist", 0, "/sys/renderdev.setshddist %",
         [this] { return Num(device->GetShadowDistance()); }, "1e+17", Num(-Largest)},
        // Accepted and ignored.
        {"crenderdev", "setbackbufferscale", 0, "/sys/renderdev.setbackbufferscale % 1", nullptr, "", ""},
        {"crenderdev", "setbackbufferscale", 1, "/sys/renderdev.setbackbufferscale 1 %", nullptr, "", ""},
        {"cinputmgr", "addeffectstate", 1, ObjectOf("cinputmgr") + ".addeffectstate 0 % 0", nullptr, "", ""},
        {"cinputmgr", "addeffectstate", 2, ObjectOf("cinputmgr") + ".addeffectstate 0 0 %", nullptr, "", ""},
        {"cviewer", "setviewplane", 0, cam + "setviewplane %", nullptr, "", ""},
        {"clight", "setattenuation", 0, "/gfx/scene/lamp.setattenuation % 0 0", nullptr, "", ""},
        {"clight", "setattenuation", 1, "/gfx/scene/lamp.setattenuation 0 % 0", nullptr, "", ""},
        {"clight", "setattenuation", 2, "/gfx/scene/lamp.setattenuation 0 0 %", nullptr, "", ""},
        {"cwatermap", "addpatch", 2, ObjectOf("cwatermap") + ".addpatch 0 0 % 0 x", nullptr, "", ""},
        {"cwatermap", "ap", 2, ObjectOf("cwatermap") + ".ap 0 0 % 0 x", nullptr, "", ""},
        {"caictrl2", "setfeelerlength", 0, "/ctrl/ai.setfeelerlength %", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 2, "/sys/soundmgr.setenveffect2 0 0 % 0 0 0 0 0 0 0 0 0", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 3, "/sys/soundmgr.setenveffect2 0 0 0 % 0 0 0 0 0 0 0 0", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 4, "/sys/soundmgr.setenveffect2 0 0 0 0 % 0 0 0 0 0 0 0", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 6, "/sys/soundmgr.setenveffect2 0 0 0 0 0 0 % 0 0 0 0 0", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 8, "/sys/soundmgr.setenveffect2 0 0 0 0 0 0 0 0 % 0 0 0", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 9, "/sys/soundmgr.setenveffect2 0 0 0 0 0 0 0 0 0 % 0 0", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 10, "/sys/soundmgr.setenveffect2 0 0 0 0 0 0 0 0 0 0 % 0", nullptr, "", ""},
        {"csoundmgr", "setenveffect2", 11, "/sys/soundmgr.setenveffect2 0 0 0 0 0 0 0 0 0 0 0 %", nullptr, "", ""},
        // A light's range is capped at 5000, its attenuation worked out from the range given.
        {"clight", "setrange", 0, "/gfx/scene/lamp.setrange %", lamp, Nums({5000, 1, 1 / Largest, 0}),
         Nums({-Largest, 1, -1 / Largest, 0})},
        // Volumes and factors that clamp.
        {"csoundmgr", "setvolmsc", 0, "/sys/soundmgr.setvolmsc %", Getter("/sys/soundmgr.getvolmsc"), "1", "0"},
        {"csoundmgr", "setvolsfx", 0, "/sys/soundmgr.setvolsfx %", Getter("/sys/soundmgr.getvolsfx"), "1", "0"},
        {"cvideoplayer", "setvolcomseq", 0, "/sys/vp.setvolcomseq %", Getter("/sys/vp.getvolcomseq"), "1", "0"},
        {"csoundsrc", "setdopplerfactor", 0, "/gfx/scene/speaker.setdopplerfactor %",
         Field<media::CSoundSrc>("/gfx/scene/speaker", [](const media::CSoundSrc& s) { return s.dopplerFactor; }), "10",
         "0"},
        {"csoundsrc", "setrollofffactor", 0, "/gfx/scene/speaker.setrollofffactor %",
         Field<media::CSoundSrc>("/gfx/scene/speaker", [](const media::CSoundSrc& s) { return s.rolloffFactor; }), "10",
         "0"},
        // The camera's fields of view clamp to 0.1 ... pi; the speeds and distances with a lower bound only take an
        // infinity as the largest they can be.
        {"cviewer", "setfov", 0, cam + "setfov %", Getter(cam + "getfov"), Num(pi), "0.1"},
        {"cviewer", "setfovstore", 0, cam + "setfovstore %", Getter(cam + "getfovstore"), Num(pi), "0.1"},
        {"cviewer", "setfovmin", 0, cam + "setfovmin %", Getter(cam + "getfovmin"), Num(pi), "0.1"},
        {"cviewer", "setfovmax", 0, cam + "setfovmax %", Getter(cam + "getfovmax"), Num(pi), "0.1"},
        {"cviewer", "setfovcockpit", 0, cam + "setfovcockpit %", Getter(cam + "getfovcockpit"), Num(pi), "0.1"},
        {"cviewer", "setflybydist", 0, cam + "setflybydist %", Getter(cam + "getflybydist"), "10000", "0"},
        {"cviewer", "setzoomspeed", 0, cam + "setzoomspeed %", Getter(cam + "getzoomspeed"), Num(Largest), "0.01"},
        {"cviewer", "setinterpolturnviewdistb", 0, cam + "setinterpolturnviewdistb %",
         Getter(cam + "getinterpolturnviewdistb"), Num(Largest), "0"},
        {"cviewer", "setinterpolturnviewfocusdist", 0, cam + "setinterpolturnviewfocusdist % 7",
         Field<world::CViewer>("/gfx/scene/cam",
                               [](const world::CViewer& c) { return c.interpolationStartFocusDistance; }),
         "1e+17", "0"},
        {"cviewer", "setinterpolturnviewfocusdist", 1, cam + "setinterpolturnviewfocusdist 7 %",
         Field<world::CViewer>("/gfx/scene/cam",
                               [](const world::CViewer& c) { return c.interpolationEndFocusDistance; }),
         "1e+17", "0"},
        // A particle system's spread clamps to a full turn and its restriction is a mask; the direction must be a
        // number.
        {"cparticlesysroot", "setinitdir", 0, sparks + "setinitdir % 1 0 1", sparksDirection, OutOfRange, OutOfRange},
        {"cparticlesysroot", "setinitdir", 1, sparks + "setinitdir 0 % 0 1", sparksDirection, OutOfRange, OutOfRange},
        {"cparticlesysroot", "setinitdir", 2, sparks + "setinitdir 0 1 % 1", sparksDirection, OutOfRange, OutOfRange},
        {"cparticlesysroot", "setinitdir", 3, sparks + "setinitdir 0 1 0 %",
         Field<world::CParticleSysRoot>("/gfx/scene/sparks", [](const world::CParticleSysRoot& s) { return s.spread; }),
         Num(6.2831855f), "0"},
        {"cparticlesysroot", "setrestriction", 0, sparks + "setrestriction % 0 0", restriction(0), "1", "0"},
        {"cparticlesysroot", "setrestriction", 1, sparks + "setrestriction 0 % 0", restriction(1), "1", "0"},
        {"cparticlesysroot", "setrestriction", 2, sparks + "setrestriction 0 0 %", restriction(2), "1", "0"},
        // Running a system ahead: nothing for 0 or less, at most an hour ahead.
        {"cparticlesys", "preinit", 0, sparks + "preinit %", nullptr, "", ""},
        {"cparticlesys3", "preinit", 0, "/gfx/scene/cparticlesys3.preinit %", nullptr, "", ""},
        {"cparticlesys4", "preinit", 0, "/gfx/scene/cparticlesys4.preinit %", nullptr, "", ""},
        {"cpointparticlesys", "preinit", 0, "/gfx/scene/cpointparticlesys.preinit %", nullptr, "", ""},
        // A trail's widths: negatives become 0.
        {"cpolystrip", "setstartsize", 0, "/gfx/scene/trail.setstartsize %",
         Field<world::CPolyStrip>("/gfx/scene/trail", [](const world::CPolyStrip& t) { return t.startSize; }),
         Num(Largest), "0"},
        {"cpolystrip", "setmiddlesize", 0, "/gfx/scene/trail.setmiddlesize %",
         Field<world::CPolyStrip>("/gfx/scene/trail", [](const world::CPolyStrip& t) { return t.middleSize; }),
         Num(Largest), "0"},
        {"cpolystrip", "setendsize", 0, "/gfx/scene/trail.setendsize %",
         Field<world::CPolyStrip>("/gfx/scene/trail", [](const world::CPolyStrip& t) { return t.endSize; }),
         Num(Largest), "0"},
        // An object emitter's lifetime is at least 0.01; its other parameters must be numbers.
        {"cobjemitter", "setparams", 1, emit + "1 % 2 3 4 5 6 7", emitter(1), OutOfRange, OutOfRange},
        {"cobjemitter", "setparams", 2, emit + "1 1 % 3 4 5 6 7", emitter(2), Num(Largest), "0.01"},
        {"cobjemitter", "setparams", 3, emit + "1 1 2 % 4 5 6 7", emitter(3), OutOfRange, OutOfRange},
        {"cobjemitter", "setparams", 4, emit + "1 1 2 3 % 5 6 7", emitter(4), OutOfRange, OutOfRange},
        {"cobjemitter", "setparams", 5, emit + "1 1 2 3 4 % 6 7", emitter(5), OutOfRange, OutOfRange},
        {"cobjemitter", "setparams", 6, emit + "1 1 2 3 4 5 % 7", emitter(6), OutOfRange, OutOfRange},
        {"cobjemitter", "setparams", 7, emit + "1 1 2 3 4 5 6 %", emitter(7), OutOfRange, OutOfRange},
        // Triggers: a box takes absolute values, a sphere and a cylinder what they are given; an infinite range
        // holds every place.
        {"cboxtrigger", "setinrange", 0, "/gfx/scene/box.setinrange % 0 0",
         Field<CBoxTrigger>("/gfx/scene/box", [](const CBoxTrigger& b) { return b.inRangeExtents.x; }), Num(Largest),
         Num(Largest)},
        {"cboxtrigger", "setinrange", 1, "/gfx/scene/box.setinrange 0 % 0",
         Field<CBoxTrigger>("/gfx/scene/box", [](const CBoxTrigger& b) { return b.inRangeExtents.y; }), Num(Largest),
         Num(Largest)},
        {"cboxtrigger", "setinrange", 2, "/gfx/scene/box.setinrange 0 0 %",
         Field<CBoxTrigger>("/gfx/scene/box", [](const CBoxTrigger& b) { return b.inRangeExtents.z; }), Num(Largest),
         Num(Largest)},
        {"cboxtrigger", "setoutrange", 0, "/gfx/scene/box.setoutrange % 0 0",
         Field<CBoxTrigger>("/gfx/scene/box", [](const CBoxTrigger& b) { return b.outRangeExtents.x; }), Num(Largest),
         Num(Largest)},
        {"cboxtrigger", "setoutrange", 1, "/gfx/scene/box.setoutrange 0 % 0",
         Field<CBoxTrigger>("/gfx/scene/box", [](const CBoxTrigger& b) { return b.outRangeExtents.y; }), Num(Largest),
         Num(Largest)},
        {"cboxtrigger", "setoutrange", 2, "/gfx/scene/box.setoutrange 0 0 %",
         Field<CBoxTrigger>("/gfx/scene/box", [](const CBoxTrigger& b) { return b.outRangeExtents.z; }), Num(Largest),
         Num(Largest)},
        {"cspheretrigger", "setinrange", 0, "/gfx/scene/ball.setinrange %",
         Field<CSphereTrigger>("/gfx/scene/ball", [](const CSphereTrigger& b) { return b.inRangeRadius; }),
         Num(Largest), Num(-Largest)},
        {"cspheretrigger", "setoutrange", 0, "/gfx/scene/ball.setoutrange %",
         Field<CSphereTrigger>("/gfx/scene/ball", [](const CSphereTrigger& b) { return b.outRangeRadius; }),
         Num(Largest), Num(-Largest)},
        {"ccylindertrigger", "setinrange", 0, "/gfx/scene/drum.setinrange % 5",
         Field<CCylinderTrigger>("/gfx/scene/drum", [](const CCylinderTrigger& d) { return d.inRangeRadius; }),
         Num(Largest), Num(-Largest)},
        {"ccylindertrigger", "setinrange", 1, "/gfx/scene/drum.setinrange 5 %",
         Field<CCylinderTrigger>("/gfx/scene/drum", [](const CCylinderTrigger& d) { return d.inRangeLength; }),
         Num(Largest), Num(-Largest)},
        {"ccylindertrigger", "setoutrange", 0, "/gfx/scene/drum.setoutrange % 5",
         Field<CCylinderTrigger>("/gfx/scene/drum", [](const CCylinderTrigger& d) { return d.outRangeRadius; }),
         Num(Largest), Num(-Largest)},
        {"ccylindertrigger", "setoutrange", 1, "/gfx/scene/drum.setoutrange 5 %",
         Field<CCylinderTrigger>("/gfx/scene/drum", [](const CCylinderTrigger& d) { return d.outRangeLength; }),
         Num(Largest), Num(-Largest)},
        // A body keeps a mass it cannot be integrated with; speed limits too large to square never limit, and are
        // taken by their size.
        {"cphysicsctrl2", "setmass", 0, "/ctrl/phys.setmass %", phys, mass, mass},
        {"cphysicsctrl2", "setlinvelmax", 0, "/ctrl/phys.setlinvelmax %",
         Field<sim::CPhysicsCtrl2>("/ctrl/phys", [](const sim::CPhysicsCtrl2& p) { return p.maxSpeed; }), Num(Largest),
         Num(Largest)},
        {"cphysicsctrl2", "setangvelmax", 0, "/ctrl/phys.setangvelmax %",
         Field<sim::CPhysicsCtrl2>("/ctrl/phys", [](const sim::CPhysicsCtrl2& p) { return p.maxAngularSpeed.x; }),
         "1e+18", "1e+18"},
        // A guided weapon's angles clamp to 0 ... 180 degrees; its strew and delay have a lower bound only.
        {"cweaponctrl2", "setturnspeed", 0, "/ctrl/wpn.setturnspeed %",
         Field<actors::CWeaponCtrl2>("/ctrl/wpn", [](const actors::CWeaponCtrl2& w) { return w.turnSpeed; }), Num(pi),
         "0"},
        {"cweaponctrl2", "setviewangle", 0, "/ctrl/wpn.setviewangle %",
         Field<actors::CWeaponCtrl2>("/ctrl/wpn", [](const actors::CWeaponCtrl2& w) { return w.cosViewAngle; }), "-1",
         "1"},
        {"cweaponctrl2", "setfocusangle", 0, "/ctrl/wpn.setfocusangle %",
         Field<actors::CWeaponCtrl2>("/ctrl/wpn", [](const actors::CWeaponCtrl2& w) { return w.cosFocusAngle; }), "-1",
         "1"},
        {"cweaponctrl2", "setfocusstrew", 0, "/ctrl/wpn.setfocusstrew %",
         Field<actors::CWeaponCtrl2>("/ctrl/wpn", [](const actors::CWeaponCtrl2& w) { return w.focusStrew; }),
         Num(Largest), "0"},
        {"cweaponctrl2", "setguideddelay", 0, "/ctrl/wpn.setguideddelay %",
         Field<actors::CWeaponCtrl2>("/ctrl/wpn", [](const actors::CWeaponCtrl2& w) { return w.guidedDelay; }),
         Num(Largest), "0"},
        {"cweaponsys", "setforecast", 0, "/gfx/scene/guns.setforecast %",
         Field<actors::CWeaponSys>("/gfx/scene/guns", [](const actors::CWeaponSys& w) { return w.forecast; }), "1",
         "0"},
        {"cweaponsys", "setplayerforecast", 0, "/gfx/scene/guns.setplayerforecast %",
         Field<actors::CWeaponSys>("/gfx/scene/guns", [](const actors::CWeaponSys& w) { return w.playerForecast; }),
         "1", "0"},
        {"cblast", "setspeed", 0, "/gfx/scene/blast.setspeed %",
         Field<actors::CBlast>("/gfx/scene/blast", [](const actors::CBlast& b) { return b.growthTime; }), "huge", "0"},
        // The player's ship: its angles and limits clamp, its yaw rates have a lower bound only, a lock range past
        // its bounds is refused with the bounds named.
        {"cplayerctrl2", "setviewangle", 0, "/ctrl/player.setviewangle %",
         Field<actors::CPlayerCtrl2>("/ctrl/player", [](const actors::CPlayerCtrl2& t) { return t.viewCosine; }), "-1",
         "1"},
        {"cplayerctrl2", "setviewdist", 0, "/ctrl/player.setviewdist %", nullptr, "", ""},
        {"cplayerctrl2", "setlowyawlimit", 0, "/ctrl/player.setlowyawlimit %", nullptr, "", ""},
        {"cplayerctrl2", "setupyawlimit", 0, "/ctrl/player.setupyawlimit %", nullptr, "", ""},
        {"cplayerctrl2", "sethooklimithoriz", 0, "/ctrl/player.sethooklimithoriz % 0", nullptr, "", ""},
        {"cplayerctrl2", "sethooklimithoriz", 1, "/ctrl/player.sethooklimithoriz 0 %", nullptr, "", ""},
        {"cplayerctrl2", "sethooklimitvert", 0, "/ctrl/player.sethooklimitvert % 0", nullptr, "", ""},
        {"cplayerctrl2", "sethooklimitvert", 1, "/ctrl/player.sethooklimitvert 0 %", nullptr, "", ""},
        {"cplayerctrl2", "setpitchlimits", 0, "/ctrl/player.setpitchlimits % 0",
         Field<actors::CPlayerCtrl2>("/ctrl/player", [](const actors::CPlayerCtrl2& t) { return t.pitchUpSine; }), "1",
         "!up is lower than down."},
        {"cplayerctrl2", "setpitchlimits", 1, "/ctrl/player.setpitchlimits 0 %",
         Field<actors::CPlayerCtrl2>("/ctrl/player", [](const actors::CPlayerCtrl2& t) { return t.pitchDownSine; }),
         "!up is lower than down.", "-1"},
        {"cplayerctrl2", "setsecondarylaserchargetime", 0, "/ctrl/player.setsecondarylaserchargetime %",
         Field<actors::CPlayerCtrl2>("/ctrl/player",
                                     [](const actors::CPlayerCtrl2& t) { return t.secondaryChargeTime; }),
         Num(Largest), "0.1"},
        {"cplayerctrl2", "setkeeplockrange", 0, "/gfx/scene/pship.ctrlcmd player {setkeeplockrange %}",
         Getter("/gfx/scene/pship.ctrlcmd player getkeeplockrange"), "!value out of range: [0.0-20000.0].",
         "!value out of range: [0.0-20000.0]."},
        {"cplayerctrl2", "sethyawacc", 0, "/gfx/scene/pship.ctrlcmd player {sethyawacc %}",
         Getter("/gfx/scene/pship.ctrlcmd player gethyawacc"), "huge", "0"},
        {"cplayerctrl2", "setjyawacc", 0, "/gfx/scene/pship.ctrlcmd player {setjyawacc %}",
         Getter("/gfx/scene/pship.ctrlcmd player getjyawacc"), "huge", "0"},
        {"cplayerctrl2", "sethyawmax", 0, "/gfx/scene/pship.ctrlcmd player {sethyawmax %}",
         Getter("/gfx/scene/pship.ctrlcmd player gethyawmax"), "huge", "0"},
        {"cplayerctrl2", "setjyawmax", 0, "/gfx/scene/pship.ctrlcmd player {setjyawmax %}",
         Getter("/gfx/scene/pship.ctrlcmd player getjyawmax"), "huge", "0"},
        // The AI pilot: angles clamp to 0 ... 180, the collision-avoid range to 0 ... 1000 (kept squared); an
        // infinite range to look for a target in is any range.
        {"caictrl2", "setviewangle", 0, "/ctrl/ai.setviewangle %",
         Field<actors::CAICtrl2>("/ctrl/ai", [](const actors::CAICtrl2& t) { return t.viewCone; }), "-1", "1"},
        {"caictrl2", "setwstolerance", 0, "/ctrl/ai.setwstolerance %",
         Field<actors::CAICtrl2>("/ctrl/ai", [](const actors::CAICtrl2& t) { return t.wsTolerance; }), "-1", "1"},
        {"caictrl2", "setviewdist", 0, "/ctrl/ai.setviewdist %",
         Field<actors::CAICtrl2>("/ctrl/ai", [](const actors::CAICtrl2& t) { return t.viewDistance; }), "65536", "0"},
        {"caictrl2", "setcollavoidrange", 0, "/ctrl/ai.setcollavoidrange %", Getter("/ctrl/ai.getcollavoidrange"),
         "1000", "0"},
        {"caictrl2", "selectclosesttargetinrange", 0, "/gfx/scene/aiship.ctrlcmd ai {selectclosesttargetinrange %}",
         target, "/gfx/scene/foe", "!range is lower equal zero!!.",
         "/gfx/scene/aiship.ctrlcmd ai {settargetcontainer /cnt/none; settargetcontainer /cnt/foes}"},
        // The gun turret and the player's gun: angles and limits clamp, speeds and accelerations have a lower bound
        // only.
        {"cgunctrl2", "setmountlimit", 0, "/ctrl/gun.setmountlimit % 0",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.mountLower; }),
         Num(pi), Num(-pi)},
        {"cgunctrl2", "setmountlimit", 1, "/ctrl/gun.setmountlimit 0 %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.mountUpper; }),
         Num(pi), Num(-pi)},
        {"cgunctrl2", "setturretlimit", 0, "/ctrl/gun.setturretlimit % 0",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.turretLower; }),
         Num(pi), Num(-pi)},
        {"cgunctrl2", "setturretlimit", 1, "/ctrl/gun.setturretlimit 0 %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.turretUpper; }),
         Num(pi), Num(-pi)},
        {"cgunctrl2", "setturrettolerance", 0, "/ctrl/gun.setturrettolerance %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.turretTolerance; }),
         Num(HalfTurnCosine), "1"},
        {"cgunctrl2", "setmounttolerance", 0, "/ctrl/gun.setmounttolerance %", nullptr, "", ""},
        {"cgunctrl2", "setturnspeed", 0, "/ctrl/gun.setturnspeed %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.turnSpeed; }),
         Num(Largest), "0"},
        {"cgunctrl2", "setdelayonfire", 0, "/ctrl/gun.setdelayonfire %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.delayOnFire; }),
         Num(Largest), "0"},
        {"cgunctrl2", "setmountviewangle", 0, "/ctrl/gun.setmountviewangle %", nullptr, "", ""},
        {"cgunctrl2", "setturretviewangle", 0, "/ctrl/gun.setturretviewangle %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.turretViewCos; }),
         "-1", "1"},
        {"cgunctrl2", "setwstolerance", 0, "/ctrl/gun.setwstolerance %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.settings.wsTolerance; }), "-1",
         "1"},
        {"cgunctrl2", "setroundvar", 0, "/ctrl/gun.setroundvar %",
         Field<actors::CGunCtrl2>("/ctrl/gun", [](const actors::CGunCtrl2& g) { return g.roundVariance; }), "1", "0"},
        {"cplayergunctrl2", "setviewangle", 0, "/ctrl/pgun.setviewangle %", nullptr, "", ""},
        {"cplayergunctrl2", "setviewdist", 0, "/ctrl/pgun.setviewdist %", nullptr, "", ""},
        {"cplayergunctrl2", "sethooklimithoriz", 0, "/ctrl/pgun.sethooklimithoriz % 0", nullptr, "", ""},
        {"cplayergunctrl2", "sethooklimithoriz", 1, "/ctrl/pgun.sethooklimithoriz 0 %", nullptr, "", ""},
        {"cplayergunctrl2", "sethooklimitvert", 0, "/ctrl/pgun.sethooklimitvert % 0", nullptr, "", ""},
        {"cplayergunctrl2", "sethooklimitvert", 1, "/ctrl/pgun.sethooklimitvert 0 %", nullptr, "", ""},
        {"cplayergunctrl2", "setturretturnacc", 0, "/ctrl/pgun.setturretturnacc %",
         Getter("/ctrl/pgun.getturretturnacc"), "huge", "0"},
        {"cplayergunctrl2", "setmountturnacc", 0, "/ctrl/pgun.setmountturnacc %", Getter("/ctrl/pgun.getmountturnacc"),
         "huge", "0"},
        // A side is a sign, the other side's angle is not used; the angle must be a number.
        {"cplayergunctrl2", "setviewrestrictturretvals", 0,
         "/gfx/scene/turret.ctrlcmd pgun {setviewrestrictturretvals % 90 0}", turret, Nums({1, 1.5707964f}),
         Nums({-1, 1.5707964f})},
        {"cplayergunctrl2", "setviewrestrictturretvals", 1,
         "/gfx/scene/turret.ctrlcmd pgun {setviewrestrictturretvals 0 % 0}", turret, OutOfRange, OutOfRange},
        {"cplayergunctrl2", "setviewrestrictturretvals", 2,
         "/gfx/scene/turret.ctrlcmd pgun {setviewrestrictturretvals 0 90 %}", turret, restricted, restricted},
        {"cplayergunctrl2", "setviewrestrictmountvals", 0,
         "/gfx/scene/turret.ctrlcmd pgun {setviewrestrictmountvals % 90 0}", nullptr, "", ""},
        {"cplayergunctrl2", "setviewrestrictmountvals", 1,
         "/gfx/scene/turret.ctrlcmd pgun {setviewrestrictmountvals 0 % 0}", nullptr, OutOfRange, OutOfRange},
        {"cplayergunctrl2", "setviewrestrictmountvals", 2,
         "/gfx/scene/turret.ctrlcmd pgun {setviewrestrictmountvals 0 90 %}", nullptr, "", ""},
    };
}

std::string CommandNumbers::ObjectOf(const char* className) {
    auto isBelow = [](const char* name, std::string_view ancestor) {
        for (const char* c = name; c != nullptr; c = core::ClassParentName(c))
            if (ancestor == c)
                return true;
        return false;
    };
    for (const core::ClassEntry& entry : core::ClassList) {
        if (entry.abstract || !isBelow(entry.name, className))
            continue;
        core::CClassDescriptor* d = objects().GetClass(entry.name);
        const std::string path = d->EngineKeepsOne() ? d->EnginePlace() : std::string("/t/") + entry.name;
        if (objects().Lookup(path) == nullptr) {
            EXPECT_NE(objects().CreateByClassName(entry.name, path), nullptr) << entry.name;
        }
        return path;
    }
    ADD_FAILURE() << "no class makes objects of " << className;
    return "/";
}

std::string Replaced(std::string script, const std::string& word) {
    return script.replace(script.find('%'), 1, word);
}

void CommandNumbers::RunTaken(const Taken& row, char letter) {
    for (const Word& word : Words) {
        SCOPED_TRACE(word.text);
        if (!row.before.empty())
            Ok(row.before);
        const std::string expected = word.side == '+'                    ? row.high
                                     : letter == '3' && word.side == 'n' ? std::string(OutOfRange)
                                                                         : row.low;
        const std::string before = row.probe ? row.probe() : std::string();
        const std::string script = Replaced(row.script, letter == '3' ? word.vector : word.text);
        if (!expected.empty() && expected[0] == '!') {
            const std::string error = Err(script);
            EXPECT_NE(error.find(expected.substr(1)), std::string::npos) << error;
            EXPECT_EQ(row.probe ? row.probe() : std::string(), before) << "a refusal changes nothing";
            continue;
        }
        Ok(script);
        if (!row.probe)
            continue;
        const std::string shown = row.probe();
        if (expected == "huge") {
            const float value = std::stof(shown);
            EXPECT_TRUE(std::isfinite(value) && value >= 1e30f) << shown;
        } else {
            EXPECT_EQ(shown, expected);
        }
    }
}

void CommandNumbers::RunRefused(const char* className, const std::string& command, const std::vector<char>& letters,
                                size_t arg) {
    const std::string path = ObjectOf(className);
    core::CBase* object = objects().Lookup(path);
    ASSERT_NE(object, nullptr);
    core::CCommandPrototype* proto = object->GetClassDescriptor()->FindCommand(command);
    ASSERT_EQ(proto, objects().GetClass(className)->FindCommand(command)) << path << " has a command of its own";
    for (const Word& word : Words) {
        SCOPED_TRACE(word.text);
        std::string script = path + "." + command;
        for (size_t k = 0; k < letters.size(); ++k) {
            const char c = letters[k];
            script += ' ';
            if (k == arg)
                script += c == '3' ? word.vector : word.text;
            else
                script += c == 's' ? "x" : c == '3' ? "{0 0 0}" : "0";
        }
        const std::string error = Err(script);
        EXPECT_NE(error.find("value out of range."), std::string::npos) << error;
        if (letters[arg] == 'f') {
            EXPECT_FALSE(std::isnan(proto->args[arg].f)) << "\"nan\" is no number to Tcl and never reaches a command";
        }
    }
}

TEST_F(CommandNumbers, EveryCommandRefusesWhatItCannotKeepOrTakesItAsItsRulesSay) {
    const std::vector<Taken> rows = TakenRows();
    std::set<size_t> used;
    int arguments = 0;
    for (const core::ClassEntry& entry : core::ClassList) {
        core::CClassDescriptor* d = objects().GetClass(entry.name);
        ASSERT_NE(d, nullptr) << entry.name;
        if (d->CommandsByName() == nullptr)
            continue;
        for (const auto& [name, proto] : *d->CommandsByName()) {
            std::vector<char> letters;
            for (char c : proto->signature.substr(proto->signature.find(':') + 1))
                if (c != 'v')
                    letters.push_back(c);
            for (size_t k = 0; k < letters.size(); ++k) {
                if (letters[k] != 'f' && letters[k] != '3')
                    continue;
                ++arguments;
                SCOPED_TRACE(std::string(entry.name) + "." + name + " argument " + std::to_string(k));
                size_t row = rows.size();
                for (size_t r = 0; r < rows.size(); ++r)
                    if (entry.name == std::string(rows[r].className) && name == rows[r].command &&
                        static_cast<int>(k) == rows[r].arg)
                        row = r;
                if (row < rows.size()) {
                    used.insert(row);
                    RunTaken(rows[row], letters[k]);
                } else {
                    RunRefused(entry.name, name, letters, k);
                }
            }
        }
    }
    // The engine's tables hold some 360 commands with float or vector arguments.
    EXPECT_GT(arguments, 500);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_TRUE(used.contains(r)) << "no such argument: " << rows[r].className << "." << rows[r].command << " "
                                      << rows[r].arg;
}

} // namespace
