// Every float and vector argument of every engine command, walked in the class registry as the game registers it,
// fed the numbers a script can give: an infinity of either sign ("inf", and "1e39", which becomes one as it is
// converted to a float), "nan" (which Tcl does not take as a number, so a float argument keeps the value of the
// command's previous call; a vector can carry a NaN, made by the vector command), 0 and a large finite number. Each
// argument has a row saying what its command's own description makes of them: it stores the number, clamps it,
// compares it or ignores it, and what it keeps is read back through a getter or the field that shows it; or it
// refuses a number its own arithmetic could not carry, naming that arithmetic, which the table works on the number to
// show that it cannot, and nothing changes. An argument without a row fails, so no rule can later narrow a command
// unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "effects/bolt.h"
#include "effects/clonemesh.h"
#include "effects/corona.h"
#include "effects/effectmesh.h"
#include "effects/glow.h"
#include "effects/objemitter.h"
#include "effects/particlesys.h"
#include "effects/polystrip.h"
#include "everyclass.h"
#include "game/levelmgr.h"
#include "math/wholenumber.h"
#include "media/soundsrc.h"
#include "media/videoplayer.h"
#include "render/renderdevice.h"
#include "render/textwindow.h"
#include "sim/effectctrl2.h"
#include "sim/feeler.h"
#include "sim/healthctrl2.h"
#include "sim/objanimctrl2.h"
#include "sim/objhealthcontainer.h"
#include "sim/offsetctrl2.h"
#include "sim/physicsctrl2.h"
#include "sim/sampletrack.h"
#include "sim/simfixture.h"
#include "sim/trigger.h"
#include "sim/waveanimctrl2.h"
#include "terrain/gamepotential.h"
#include "terrain/levelmap.h"
#include "ui/cockpit2.h"
#include "ui/menuanim.h"
#include "ui/menubutton.h"
#include "ui/menuelement.h"
#include "ui/menuscroller.h"
#include "ui/menuslider.h"
#include "ui/menutextfield.h"
#include "water/watermap.h"
#include "world/heapmgr.h"
#include "world/light.h"
#include "world/viewer.h"

namespace {

// A number as the probes write it.
std::string Num(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// The words fed to each argument, in this order: "nan" right after "-1e39", so that a float argument, which keeps
// its previous value when Tcl does not take the word, runs with -inf again.
struct Word {
    const char* text;   // for a float argument
    const char* vector; // for a vector argument: the word for its x, with y and z 0
    float value;        // what the command is given
};
const Word Words[] = {
    {"inf", "{inf 0 0}", INFINITY},      {"1e39", "{1e39 0 0}", INFINITY},       {"-inf", "{-inf 0 0}", -INFINITY},
    {"-1e39", "{-1e39 0 0}", -INFINITY}, {"nan", "[vector div {0 0 0} 0]", NAN}, {"0", "{0 0 0}", 0.0f},
    {"1e30", "{1e30 0 0}", 1e30f},
};

// Why a command refuses a number: the arithmetic its description gives it that would leave what the object keeps,
// or what it works out from it every frame, no number. Each reason carries that arithmetic, worked on the refused
// number, so that a refusal states its reason and the table checks that the reason holds.
struct Reason {
    const char* why;
    float (*arithmetic)(float);
};
const Reason Place{"a place or offset: the object's matrix and bounds are made of it, distances measured from it",
                   [](float x) { return x * x; }};
const Reason Turn{"an orientation or angle: a quaternion is normalised from it, or its sine and cosine taken",
                  [](float x) { return std::sin(x); }};
const Reason Direction{"a direction: divided by its own length", [](float x) { return x / std::fabs(x); }};
const Reason Size{"a scale or size: it multiplies the matrices and the vertices drawn", [](float x) { return x * 0; }};
const Reason Colour{"a colour: each channel is blended with others and scaled to a byte",
                    [](float x) { return x * 255 - x * 255; }};
const Reason Motion{"a force, speed, acceleration or gain: integrated into velocities and places every step",
                    [](float x) { return 0.01f * x - 0.01f * x; }};
const Reason TimeScale{"a time scale: it multiplies every frame time", [](float x) { return x * 0.02f - x * 0.02f; }};
const Reason Count{"a count: made a whole number, or the number of times a loop runs",
                   [](float x) { return x - std::trunc(x); }};
const Reason Sample{"a keyframe: interpolated against its neighbours, (t - t0) / (t1 - t0)",
                    [](float x) { return (x - 0) / (x - 0); }};
const Reason Share{"a share or weight: x / x, x - x or 0 x x in what is worked out from it",
                   [](float x) { return x - x; }};
const Reason Health{"a health or its maximum: 100 / maximum x health, and a later health - damage",
                    [](float x) { return 100 / x * x; }};
const Reason FarPlane{"a view distance: the far plane lies 64 times out, and is a float",
                      [](float x) { return x * 64; }};
const Reason Pulse{"a pulse or wave: its phase is a sine of time x frequency", [](float x) { return std::sin(x); }};
const Reason CyclePause{"the share of a cycle without drops: a drop's progress max(phase - pause, 0) / (1 - pause)",
                        [](float x) { return std::max(0.5f - x, 0.0f) * (x < 1 ? 1 / (1 - x) : 0.0f); }};
const Reason RangeSquared{"a range compared squared: range x range, in which -inf reaches as far as +inf",
                          [](float x) { return x * x; }};
const Reason HeldDistance{"a distance a ship holds from what it follows: the distance left to close, d - range",
                          [](float x) { return 100 - x; }};
const Reason JetHeightAbove{"a height a jet above it is turned down from: how far above it, height - maximum",
                            [](float x) { return 100 - x; }};
const Reason HeightAbove{"a height a ship above it is pulled down from: the pull 1 - maximum / height",
                         [](float x) { return x < 100 ? 1 - x / 100 : 0.0f; }};

// What a command leaves after a word: what its probe then shows, a refusal (a part of its error text, and the reason
// when its own arithmetic is why) that changes nothing, or the call taken with nothing a probe shows changed.
struct Shown {
    enum class Kind { Value, Refused, Unchanged } kind = Kind::Unchanged;
    std::string text;
    const Reason* reason = nullptr;
};
Shown Is(float v) {
    return {Shown::Kind::Value, Num(v)};
}
Shown IsText(std::string text) {
    return {Shown::Kind::Value, std::move(text)};
}
Shown Refused(std::string part = "value out of range.") {
    return {Shown::Kind::Refused, std::move(part)};
}
Shown RefusedFor(const Reason& reason) {
    return {Shown::Kind::Refused, "value out of range.", &reason};
}
Shown Same() {
    return {Shown::Kind::Unchanged, {}};
}

// What one argument's command makes of a number.
struct Outcome {
    std::function<Shown(float)> of;
    const Reason* reason = nullptr; // the arithmetic a refusal of this argument names
    bool ignored = false;           // its description does nothing with it
};

// Keeps the number (times the unit it is kept in), infinities as they are.
Outcome Stores(float unit = 1.0f) {
    return {[unit](float x) { return std::isnan(x) ? Refused() : Is(x * unit); }};
}
// Keeps the number held within [low, high].
Outcome Clamps(float low, float high) {
    return {[=](float x) { return std::isnan(x) ? Refused() : Is(std::clamp(x, low, high)); }};
}
// Keeps the number, not below low, an infinity as the largest float (a speed, size or delay as large as you like),
// times the unit it is kept in.
Outcome AtLeast(float low, float unit = 1.0f) {
    return {[=](float x) { return std::isnan(x) ? Refused() : Is(std::max(std::min(x, FLT_MAX), low) * unit); }};
}
// Accepted and ignored: nothing it keeps changes.
Outcome Ignores() {
    return {[](float) { return Same(); }, nullptr, true};
}
// Accepted, with what the probe then shows worked out by the row.
Outcome Shows(std::function<Shown(float)> of) {
    return {std::move(of)};
}
// Refuses an infinity (and a NaN), for the reason given; a finite number goes as `finite` says.
Outcome Refuses(const Reason& reason, Outcome finite = Stores()) {
    return {[&reason, finite](float x) { return std::isfinite(x) ? finite.of(x) : RefusedFor(reason); }, &reason};
}
// Refuses an infinity above (and a NaN); an infinity below goes as `rest` says, as a finite number does.
Outcome RefusesAbove(const Reason& reason, Outcome rest = Stores()) {
    return {[&reason, rest](float x) { return x < INFINITY ? rest.of(x) : RefusedFor(reason); }, &reason};
}
// Refuses an infinity below (and a NaN); an infinity above goes as `rest` says, as a finite number does.
Outcome RefusesBelow(const Reason& reason, Outcome rest = Stores()) {
    return {[&reason, rest](float x) { return x > -INFINITY ? rest.of(x) : RefusedFor(reason); }, &reason};
}
// Refuses, for the reason given, a number beyond `limit` either way too: its later use would leave the float range.
Outcome RefusesBeyond(const Reason& reason, float limit, Outcome finite = Stores()) {
    return {[&reason, limit, finite](float x) { return std::fabs(x) <= limit ? finite.of(x) : RefusedFor(reason); },
            &reason};
}

// One float or vector argument of a row: its outcome, and the word it is given while another argument is fed.
struct Arg {
    Outcome outcome;
    std::string base = "1";
};
std::vector<Arg> Each(size_t n, const Outcome& outcome, const std::string& base = "1") {
    return std::vector<Arg>(n, Arg{outcome, base});
}

constexpr float Pi = 3.14159265f;
// The component a number gives a rotation of which it is one component and the others are 1, divided by its length
// (exactly: for 1e30 the squares leave the float range, the unit quaternion does not).
Shown UnitComponent(float x) {
    return Is(static_cast<float>(double(x) / std::sqrt(double(x) * x + 3.0)));
}
// The same for a vector of which the number is one component and the others are 1.
Shown UnitOfThree(float x) {
    return Is(static_cast<float>(double(x) / std::sqrt(double(x) * x + 2.0)));
}
// The spin (0) or its rate (1) of a particle system of a class that spins; 0 for one that does not.
float Spin(const world::CParticleSysRoot& p, size_t which) {
    if (auto* s = dynamic_cast<const world::CParticleSys*>(&p))
        return which == 0 ? s->spin : s->spinRate;
    if (auto* s = dynamic_cast<const world::CParticleSys3*>(&p))
        return which == 0 ? s->spin : s->spinRate;
    if (auto* s = dynamic_cast<const world::CParticleSys4*>(&p))
        return which == 0 ? s->spin : s->spinRate;
    return 0;
}
// The emission time left, from none, after running a system ahead by that many seconds: a step of 0.06666 s for each
// fifteenth of a second begun, at most an hour's.
float EmissionLeftAfter(float seconds) {
    const float steps = std::min(seconds * 15.0f, 3600.0f * 15.0f);
    float left = 0;
    for (float step = 0; step < steps; step += 1.0f)
        left -= 0.06666f;
    return left;
}
// A colour channel as a byte: 255 from 1 up, 0 from 0 down, else x 255 + 0.5 truncated.
float ChannelByte(float x) {
    return x >= 1 ? 255.0f : x <= 0 ? 0.0f : std::trunc(x * 255 + 0.5f);
}
// A menu element's rotation from 0 turned by delta radians: taken back by a full turn once when it passes one.
float WrappedTurn(float delta) {
    float r = 0 + delta;
    if (r > 6.2831855f)
        r -= 6.2831855f;
    else if (r < -6.2831855f)
        r += 6.2831855f;
    return r;
}
// A count of frames: truncated to a whole number, one past the range of one held at its largest.
float WholeFrames(float x) {
    return static_cast<float>(math::TruncatedToInt32(x));
}
constexpr float Degree = 0.0174532925f;
// The cosine of an angle in degrees clamped to 0 ... 180, as the view cones keep it.
float Cosine(float degrees) {
    return std::cos(std::clamp(degrees, 0.0f, 180.0f) * Degree);
}

class CommandNumbers : public simtest::SimTest {
protected:
    void InstallClasses() override { varno::InstallEveryClass(); }
    void SetUp() override;

    template <class T> T* At(const std::string& path) { return dynamic_cast<T*>(objects().Lookup(path)); }

    // What a row's command keeps, as text, for its argument (counted among its float and vector arguments).
    using Probe = std::function<std::string(size_t arg)>;
    // The number a script's getter answers.
    Probe Getter(std::string script) {
        return [this, script](size_t) { return Num(std::stof(Ok(script))); };
    }
    // The argument's word of the list a script answers.
    Probe Listed(std::string script) {
        return [this, script](size_t arg) {
            std::istringstream in(Ok(script));
            std::string word;
            for (size_t i = 0; i <= arg; ++i)
                in >> word;
            return Num(std::stof(word));
        };
    }
    // The word at a fixed place of the list a script answers, whichever argument is fed.
    Probe ListedAt(std::string script, size_t index) {
        return [this, script, index](size_t) {
            std::istringstream in(Ok(script));
            std::string word;
            for (size_t i = 0; i <= index; ++i)
                in >> word;
            return Num(std::stof(word));
        };
    }
    // A field of the object at the path, for the argument.
    template <class T, class F> Probe Field(std::string path, F field) {
        return [this, path, field](size_t arg) {
            T* object = At<T>(path);
            return object != nullptr ? Num(field(*object, arg)) : std::string("gone");
        };
    }
    // A field of the object's controller instance of the class.
    template <class T> T* InstanceOf(const std::string& path) {
        auto* object = At<world::CObj>(path);
        for (world::CCtrl2Instance* i = object != nullptr ? object->GetControllers() : nullptr; i != nullptr;
             i = i->GetNext())
            if (auto* found = dynamic_cast<T*>(i))
                return found;
        return nullptr;
    }
    template <class T, class F> Probe InstanceField(std::string path, F field) {
        return [this, path, field](size_t arg) {
            T* i = InstanceOf<T>(path);
            return i != nullptr ? Num(field(*i, arg)) : std::string("no instance");
        };
    }
    // A component of the force on the particle system the rows drive.
    float ParticleForce(size_t component) {
        return Component(At<world::CParticleSysRoot>("/gfx/scene/cparticlesys")->force, component);
    }
    // The argument's component of the first three of a vector field.
    template <class V> static float Component(const V& v, size_t arg) { return arg == 0 ? v.x : arg == 1 ? v.y : v.z; }
    // The argument's component of a two-float field of the object at the path.
    template <class T> Probe Pair(std::string path, math::Vec2 T::*member) {
        return Field<T>(path, [member](const T& t, size_t arg) { return arg == 0 ? (t.*member).x : (t.*member).y; });
    }
    // The result of the row's own call.
    Probe Result() {
        return [this](size_t) { return lastResult; };
    }

    struct Row {
        const char* className;
        const char* command;
        std::string script;    // the call, each float or vector argument written as "%"
        std::vector<Arg> args; // one per "%", in order
        Probe probe = nullptr;
        std::string before = {}; // run ahead of each word (never the row's own command)
    };
    std::vector<Row> Rows();
    std::vector<Row> CoreRows();
    std::vector<Row> SceneRows();
    std::vector<Row> EffectRows();
    std::vector<Row> SimRows();
    std::vector<Row> ActorRows();
    std::vector<Row> UiRows();

    // Feeds the words to the row's argument and checks each outcome.
    void Run(const Row& row, size_t arg, char letter, const core::CCommandPrototype& proto);
    // An object of the class (or of the first class below it that makes objects) to call a command on.
    std::string ObjectOf(const char* className);

    render::CRenderDevice* device = nullptr;
    actors::PlayerSharedState shared;
    std::optional<core::ServiceAttachment<actors::PlayerSharedState>> sharedAttached;
    std::string lastResult;
};

void CommandNumbers::SetUp() {
    SimTest::SetUp();
    sharedAttached.emplace(actors::playerSharedStateSlot, &shared);
    device = StartNullDevice();
    Make("cscene", "/gfx/scene");
    Ok("create cvar /v; /v.setf 1");
    // A scene object with health, an animation set and an object pool to take from.
    Ok("create chealthctrl2 /ctrl/h; /ctrl/h.sethealthpts 100; create cobj /gfx/scene/o");
    Ok("/gfx/scene/o.attachctrl2 /ctrl/h");
    Make("cobj", "/gfx/scene/o/hatch");
    testsupport::QanWriterBlock hatch;
    hatch.target = "hatch";
    hatch.position = {{0, 0, 0, 0}, {2, 0, 20, 0}};
    WriteQan("doors.qan", "doors", {hatch});
    Ok("$OBJANIMMGR.load doors; /gfx/scene/o.attachanim doors");
    scripts.files["bullet.qsc"] = "# class: cobj\n";
    dir.Write("bullet.qsc", "# class: cobj\n");
    Ok("create cheapmgr /sys/heapmgr; /sys/heapmgr.addheapentry bullet bullets 2 0");
    Ok("create chealthctrl2 /ctrl/energy; /ctrl/energy.sethealthtype energy; create cobjhealthcontainer /cnt/group");
    Ok("create clight /gfx/scene/lamp; /gfx/scene/lamp.setrange 200");
    Ok("create csoundsrc /gfx/scene/speaker");
    Ok("create csoundmgr /sys/soundmgr; create cvideoplayer /sys/vp");
    Ok("create cviewer /gfx/scene/cam");
    Ok("create cparticlesys /gfx/scene/cparticlesys; create cparticlesys3 /gfx/scene/cparticlesys3");
    Ok("create cparticlesys4 /gfx/scene/cparticlesys4; create cpointparticlesys /gfx/scene/cpointparticlesys");
    Ok("create cstrparticlesys /gfx/scene/cstrparticlesys");
    Ok("create cpolystrip /gfx/scene/trail; create cbolt /gfx/scene/bolt");
    Ok("create cobjemitter /gfx/scene/emit");
    Ok("create cglow /gfx/scene/glow; create caglow /gfx/scene/aglow; create cglowcone /gfx/scene/cone");
    Ok("create ccorona /gfx/scene/corona; create cclmesh /gfx/scene/clones; create cvrmesh /gfx/scene/vr");
    Ok("create crainmesh /gfx/scene/rain");
    Ok("create cboxtrigger /gfx/scene/box; create cspheretrigger /gfx/scene/ball");
    Ok("create ccylindertrigger /gfx/scene/drum; create cfeeler /gfx/scene/feeler");
    Ok("create cbasewindow /gfx/ui/panel; create ctextwindow /gfx/ui/text");
    Ok("create cphysicsctrl2 /ctrl/phys; /ctrl/phys.setmass 3; create cobj /gfx/scene/body");
    Ok("/gfx/scene/body.attachctrl2 /ctrl/phys");
    // Controllers that work on an instance, each on an object of the class it drives.
    for (const auto& [c, driven] : std::vector<std::pair<std::string, std::string>>{{"csplineanimctrl2", "cobj"},
                                                                                    {"coffsetctrl2", "cobj"},
                                                                                    {"cwaveanimctrl2", "cobj"},
                                                                                    {"cobjanimctrl2", "cobj"},
                                                                                    {"cglowctrl2", "cglow"},
                                                                                    {"ccoronactrl2", "ccorona"},
                                                                                    {"clightctrl2", "clight"},
                                                                                    {"cfovctrl2", "cviewer"}})
        Ok("create " + c + " /ctrl/" + c + "; create " + driven + " /gfx/scene/" + c + "; /gfx/scene/" + c +
           ".attachctrl2 /ctrl/" + c);
    Ok("create cweaponctrl2 /ctrl/wpn; create cweaponsys /gfx/scene/guns; create cblast /gfx/scene/blast");
    // Ships and guns with their controllers.
    Ok("create cplayerctrl2 /ctrl/player; create cplayer /gfx/scene/pship");
    Ok("/gfx/scene/pship.attachctrl2 /ctrl/player");
    Ok("create caictrl2 /ctrl/ai; create cobj /gfx/scene/aiship; /gfx/scene/aiship.attachctrl2 /ctrl/ai");
    Ok("create cobj /gfx/scene/foe; /gfx/scene/foe.setpos 0 0 100000");
    Ok("create cobjcontainer /cnt/foes; /cnt/foes.addobj /gfx/scene/foe; create cobjcontainer /cnt/none");
    Ok("/gfx/scene/aiship.ctrlcmd ai {settargetcontainer /cnt/foes}");
    Ok("create cgunctrl2 /ctrl/gun; create cplayergunctrl2 /ctrl/pgun");
    Ok("create cobj /gfx/scene/turret; /gfx/scene/turret.attachctrl2 /ctrl/pgun");
    Ok("create ccockpit2 /gfx/scene/cockpit");
    // A path of two samples, 4 s long, flown by an object.
    Ok("create csplineanimctrl2 /ctrl/path; /ctrl/path.addpossample 0 0 0 0; /ctrl/path.addpossample 4 0 0 40");
    Ok("create cobj /gfx/scene/flyer; /gfx/scene/flyer.attachctrl2 /ctrl/path");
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

std::vector<CommandNumbers::Row> CommandNumbers::Rows() {
    std::vector<Row> rows;
    for (auto part : {&CommandNumbers::CoreRows, &CommandNumbers::SceneRows, &CommandNumbers::EffectRows,
                      &CommandNumbers::SimRows, &CommandNumbers::ActorRows, &CommandNumbers::UiRows})
        for (Row& row : (this->*part)())
            rows.push_back(std::move(row));
    return rows;
}

// ---- the engine core, the render device, the level, windows, pools, sound, video and input ----------------------

std::vector<CommandNumbers::Row> CommandNumbers::CoreRows() {
    const std::string level = ObjectOf("clevelmgr");
    const auto levelField = [this, level](auto field) { return Field<game::CLevelMgr>(level, field); };
    const std::string heap = "/sys/heapmgr";
    const Probe pool = [](size_t arg) {
        world::CHeapMgr* pools = world::GetHeapMgr();
        const world::CHeapEntry* e = pools->GetEntry(pools->GetEntryHandle("made"));
        return e == nullptr ? std::string("none") : Num(arg == 0 ? e->lifetime : e->preexit);
    };
    const Probe comSeq = [this](size_t arg) {
        const auto& entries = At<media::CVideoPlayer>("/sys/vp")->Entries();
        const auto it = entries.find(7);
        return it == entries.end() ? std::string("none") : Num(arg == 0 ? it->second.timeout : it->second.delay);
    };
    const auto window = [this](auto field) { return Field<render::CTextWindow>("/gfx/ui/text", field); };
    const auto speaker = [this](auto field) { return Field<media::CSoundSrc>("/gfx/scene/speaker", field); };
    // A screen message's scale, x then y.
    const auto message = [levelField](size_t slot) {
        return levelField([slot](const game::CLevelMgr& l, size_t arg) {
            return arg == 0 ? l.messages[slot].scaleX : l.messages[slot].scaleY;
        });
    };
    const std::string input = ObjectOf("cinputmgr");
    return {
        // A script's own variable keeps its number as the 32-bit float it converts to.
        {"cvar", "setf", "/v.setf %", {{Stores()}}, Getter("/v.getf")},
        {"crenderdev", "setbackbufferscale", "/sys/renderdev.setbackbufferscale % %", Each(2, Ignores())},
        // A shadow distance reaches as far as the sun's projection can square; -1 and below mean half the far plane
        // and are only compared.
        {"crenderdev",
         "setshddist",
         "/sys/renderdev.setshddist %",
         {{Shows([](float x) { return Is(std::min(x, 1e17f)); })}},
         [this](size_t) { return Num(device->GetShadowDistance()); }},
        {"clevelmgr", "setfogcolor0", level + ".setfogcolor0 % % %", Each(3, Refuses(Colour)),
         levelField([](const game::CLevelMgr& l, size_t arg) { return Component(l.fogColor0, arg); })},
        {"clevelmgr", "setfogcolor1", level + ".setfogcolor1 % % %", Each(3, Refuses(Colour)),
         levelField([](const game::CLevelMgr& l, size_t arg) { return Component(l.fogColor1, arg); })},
        // The fog range is also scaled by a clone mesh's view factor, which may be 0.
        {"clevelmgr",
         "setfogstart",
         level + ".setfogstart %",
         {{Refuses(Share)}},
         levelField([](const game::CLevelMgr& l, size_t) { return l.fogStart; })},
        {"clevelmgr",
         "settimescale",
         level + ".settimescale %",
         {{Refuses(TimeScale)}},
         levelField([](const game::CLevelMgr& l, size_t) { return l.timeScale; })},
        // The fade's target.
        {"clevelmgr",
         "fadetimescale",
         level + ".fadetimescale 100 %",
         {{Refuses(TimeScale)}},
         levelField([](const game::CLevelMgr& l, size_t) { return l.timeScaleTarget; })},
        // Frames per second and seconds: their product, truncated to a whole number, is the count of frames captured
        // (one past the range of a whole number holds its largest). A rate below a thousandth of a frame a second
        // gives no frame time the level can step by, and is refused.
        {"clevelmgr",
         "captureframes",
         level + ".captureframes % %",
         {{Refuses(Count, Shows([](float fps) {
                       return fps >= 0.001f ? Is(WholeFrames(fps))
                                            : Refused("refused: a capture takes 0.001 frames a second");
                   }))},
          {Refuses(Count, Shows([](float seconds) { return Is(WholeFrames(seconds)); }))}},
         levelField([](const game::CLevelMgr& l, size_t) { return static_cast<float>(l.captureFramesLeft); })},
        {"clevelmgr", "setmsgscale1", level + ".setmsgscale1 % %", Each(2, Refuses(Size)), message(0)},
        {"clevelmgr", "setmsgscale2", level + ".setmsgscale2 % %", Each(2, Refuses(Size)), message(1)},
        {"clevelmgr", "setmsgscale3", level + ".setmsgscale3 % %", Each(2, Refuses(Size)), message(2)},
        {"cinputmgr", "addeffectstate", input + ".addeffectstate 0 % %", Each(2, Ignores())},
        // Windows: a texture rectangle is a place on the texture; the show and fade times are times like any other.
        {"cbasewindow", "setbacktexrect", "/gfx/ui/panel.setbacktexrect % % % %", Each(4, Refuses(Place)),
         Field<render::CBaseWindow>("/gfx/ui/panel",
                                    [](const render::CBaseWindow& w, size_t arg) {
                                        const float rect[4] = {w.texU, w.texV, w.texDU, w.texDV};
                                        return rect[arg];
                                    })},
        {"ctextwindow",
         "setfade",
         "/gfx/ui/text.setfade %",
         {{Stores()}},
         window([](const render::CTextWindow& w, size_t) { return w.fadeTime; })},
        {"ctextwindow",
         "setshow",
         "/gfx/ui/text.setshow %",
         {{Stores()}},
         window([](const render::CTextWindow& w, size_t) { return w.showTime; })},
        // The object pools' times: an infinite lifetime never runs out, an infinite pre-exit never ends.
        {"cheapmgr", "addheapentry", heap + ".addheapentry bullet made 1 %", {{Stores(0.001f)}}, pool},
        {"cheapmgr", "addheapentry2", heap + ".addheapentry2 bullet made 1 % %", Each(2, Stores(0.001f)), pool},
        {"cheapmgr", "setheapentrytimes", heap + ".setheapentrytimes % %", Each(2, Stores(0.001f)),
         [](size_t arg) {
             const world::CHeapMgr* pools = world::GetHeapMgr();
             return Num(arg == 0 ? pools->OverrideLifetime() : pools->OverridePreexit());
         }},
        // Only an entry the player cannot play fails; its timeout and delay are times (a timeout of 0 never comes:
        // 1e38 ms).
        {"cvideoplayer",
         "addentry",
         "/sys/vp.addentry 7 0 1000 1 % % text",
         {{Shows([](float ms) { return Is((ms == 0 ? 1e38f : ms) * 0.001f); })}, {Stores(0.001f)}},
         comSeq},
        {"cvideoplayer", "setvolcomseq", "/sys/vp.setvolcomseq %", {{Clamps(0, 1)}}, Getter("/sys/vp.getvolcomseq")},
        // The environment effect is accepted and ignored; the volumes clamp.
        {"csoundmgr", "setenveffect2", "/sys/soundmgr.setenveffect2 0 0 % % % 0 % 0 % % % %", Each(8, Ignores())},
        {"csoundmgr", "setvolmsc", "/sys/soundmgr.setvolmsc %", {{Clamps(0, 1)}}, Getter("/sys/soundmgr.getvolmsc")},
        {"csoundmgr", "setvolsfx", "/sys/soundmgr.setvolsfx %", {{Clamps(0, 1)}}, Getter("/sys/soundmgr.getvolsfx")},
        // A sound source's minimum distance is drawn (its debug sphere); the maximum decides only whether it is
        // heard, its square against the distance's: an infinite one, everywhere. Both go to the sound device. Its
        // factors multiply its speed, which may be 0, into its pitch and volume.
        {"csoundsrc",
         "setminmaxdist",
         "/gfx/scene/speaker.setminmaxdist % %",
         {{Refuses(Size)}, {Stores()}},
         speaker([](const media::CSoundSrc& s, size_t arg) { return arg == 0 ? s.minDistance : s.maxDistance; })},
        {"csoundsrc",
         "setpitchfactor",
         "/gfx/scene/speaker.setpitchfactor %",
         {{Refuses(Share)}},
         speaker([](const media::CSoundSrc& s, size_t) { return s.pitchFactor; })},
        {"csoundsrc",
         "setvolfactor",
         "/gfx/scene/speaker.setvolfactor %",
         {{Refuses(Share)}},
         speaker([](const media::CSoundSrc& s, size_t) { return s.volumeFactor; })},
        {"csoundsrc",
         "setdopplerfactor",
         "/gfx/scene/speaker.setdopplerfactor %",
         {{Clamps(0, 10)}},
         Field<media::CSoundSrc>("/gfx/scene/speaker",
                                 [](const media::CSoundSrc& s, size_t) { return s.dopplerFactor; })},
        {"csoundsrc",
         "setrollofffactor",
         "/gfx/scene/speaker.setrollofffactor %",
         {{Clamps(0, 10)}},
         Field<media::CSoundSrc>("/gfx/scene/speaker",
                                 [](const media::CSoundSrc& s, size_t) { return s.rolloffFactor; })},
    };
}

// ---- scene objects, the camera, lights, terrain and water -------------------------------------------------------

std::vector<CommandNumbers::Row> CommandNumbers::SceneRows() {
    const std::string o = "/gfx/scene/o.";
    // Back at the origin, unturned, at scale 1 (set from bit patterns, so through no float argument).
    const std::string home = o + "setw 0 0 0 0 0 0 1065353216 1065353216";
    const Probe health = [this](size_t) { return Num(InstanceOf<sim::CHealthCtrl2Instance>("/gfx/scene/o")->health); };
    const std::string cam = "/gfx/scene/cam.";
    const auto camera = [this](auto field) { return Field<world::CViewer>("/gfx/scene/cam", field); };
    const std::string map = ObjectOf("clevelmap");
    const std::string water = ObjectOf("cwatermap");
    const auto levelMap = [this, map](auto field) { return Field<world::CLevelMap>(map, field); };
    const auto lamp = [this](auto field) { return Field<world::CLight>("/gfx/scene/lamp", field); };
    const auto waterMap = [this, water](auto field) { return Field<world::CWaterMap>(water, field); };
    // The animation set "doors" on the object's hatch.
    const Probe doors = [this](size_t) {
        auto* hatch = At<world::CObj>("/gfx/scene/o/hatch");
        auto* i =
            hatch != nullptr ? dynamic_cast<sim::CObjAnimCtrl2Instance*>(hatch->FindControllerByName("c0")) : nullptr;
        return i != nullptr ? Num(i->GetTimeScale()) + " " + Num(i->fade.target) : std::string("no animation");
    };
    return {
        // Placing, turning and scaling a scene object. A rotation is stored divided by its length, a turn by
        // angles in degrees is the yaw-pitch-roll quaternion of them (x the pitch).
        {"cobj", "move", o + "move %", {{Refuses(Place), "{0 0 0}"}}, Listed(o + "getpos"), home},
        {"cobj",
         "rotate",
         o + "rotate %",
         {{Refuses(Turn, Shows([](float degrees) { return Is(std::sin(degrees * Degree * 0.5f)); })), "{0 0 0}"}},
         Listed(o + "getrot"),
         home},
        {"cobj", "rotateq", o + "rotateq % % % %", Each(4, Refuses(Turn, Shows(UnitComponent))), Listed(o + "getrot"),
         home},
        {"cobj", "setpos", o + "setpos % % %", Each(3, Refuses(Place)), Listed(o + "getpos")},
        {"cobj", "setposv", o + "setposv %", {{Refuses(Place), "{0 0 0}"}}, Listed(o + "getpos")},
        {"cobj", "setrot", o + "setrot % % % %", Each(4, Refuses(Turn, Shows(UnitComponent))), Listed(o + "getrot")},
        // The local y axis along (x, 0, 0): the shortest turn from up, (0, 0, -1 / sqrt 2, 1 / sqrt 2); a vector of
        // length 0 turns nothing.
        {"cobj",
         "setdiry",
         o + "setdiry %",
         {{Refuses(Direction, Shows([](float x) { return x == 0 ? Same() : Is(x > 0 ? -0.707107f : 0.707107f); })),
           "{0 1 0}"}},
         ListedAt(o + "getrot", 2),
         home},
        {"cobj", "setscale", o + "setscale %", {{Refuses(Size)}}, Getter(o + "getscale"), home},
        // Without terrain or water under it the ground is at 0: the height is the object's y.
        {"cobj", "setheight", o + "setheight %", {{Refuses(Place)}}, ListedAt(o + "getpos", 1), home},
        // A health below 0, however far below, fails as every negative one does (without a message); an infinite
        // one is set as any other (its percentages are only compared).
        {"cobj",
         "setallctrl2pts",
         o + "setallctrl2pts %",
         {{Shows([](float x) { return x < 0 ? Refused("command execution error.") : Is(x); })}},
         health},
        // The set's time scale (its absolute value) and a fade's target, as the hatch's animation shows them.
        {"cobj",
         "setanimtimescale",
         o + "setanimtimescale doors %",
         {{Refuses(TimeScale, Shows([](float x) { return IsText(Num(std::fabs(x)) + " 1"); }))}},
         doors,
         o + "fadeanimtimescale doors 0 1"},
        {"cobj",
         "fadeanimtimescale",
         o + "fadeanimtimescale doors 500 %",
         {{Refuses(TimeScale, Shows([](float x) { return IsText("1 " + Num(x)); }))}},
         doors,
         o + "setanimtimescale doors 1"},
        // A delayed take from the pools: an infinite delay never comes, a negative one is due at once.
        {"cobj",
         "heapsetd",
         o + "heapsetd bullets {} %",
         {{Stores(0.001f)}},
         [](size_t) { return Num(world::GetHeapMgr()->LastDeferredDelay()); }},
        {"cobj",
         "heapsetd2scene",
         o + "heapsetd2scene bullets {} %",
         {{Stores(0.001f)}},
         [](size_t) { return Num(world::GetHeapMgr()->LastDeferredDelay()); }},

        // The camera. Fields of view clamp; distances and offsets the camera places itself by reach as far as the
        // view can square; the times it counts down and divides by take any number but an infinity above. The view
        // distance is any whose far plane, 64 times out, is a float (1e30 too).
        {"cviewer",
         "setviewdist",
         cam + "setviewdist %",
         {{Refuses(FarPlane, Shows([](float x) { return std::isfinite(x * 64) ? Is(x) : RefusedFor(FarPlane); }))}},
         camera([](const world::CViewer& c, size_t) { return c.ViewDistance(); })},
        {"cviewer", "setfov", cam + "setfov %", {{Clamps(0.1f, 3.1415927f)}}, Getter(cam + "getfov")},
        {"cviewer", "setfovstore", cam + "setfovstore %", {{Clamps(0.1f, 3.1415927f)}}, Getter(cam + "getfovstore")},
        {"cviewer", "setfovmin", cam + "setfovmin %", {{Clamps(0.1f, 3.1415927f)}}, Getter(cam + "getfovmin")},
        {"cviewer", "setfovmax", cam + "setfovmax %", {{Clamps(0.1f, 3.1415927f)}}, Getter(cam + "getfovmax")},
        {"cviewer",
         "setfovcockpit",
         cam + "setfovcockpit %",
         {{Clamps(0.1f, 3.1415927f)}},
         Getter(cam + "getfovcockpit")},
        // max(x, 0.01): an infinite speed is kept.
        {"cviewer",
         "setzoomspeed",
         cam + "setzoomspeed %",
         {{Shows([](float x) { return std::isnan(x) ? Refused() : Is(std::max(x, 0.01f)); })}},
         Getter(cam + "getzoomspeed")},
        {"cviewer", "setrot", cam + "setrot % % % %", Each(4, Refuses(Turn, Shows(UnitComponent))),
         Listed(cam + "getrot")},
        {"cviewer", "sethookoffset", cam + "sethookoffset % % %", Each(3, RefusesBeyond(Place, 1e17f)),
         camera([](const world::CViewer& c, size_t arg) { return Component(c.hookOffset, arg); })},
        {"cviewer", "setviewplane", cam + "setviewplane %", {{Ignores()}}},
        {"cviewer",
         "setfocusdist",
         cam + "setfocusdist %",
         {{RefusesBeyond(Place, 1e17f)}},
         Getter(cam + "getfocusdist")},
        {"cviewer",
         "setfocusdistcurrent",
         cam + "setfocusdistcurrent %",
         {{RefusesBeyond(Place, 1e17f)}},
         Getter(cam + "getfocusdistcurrent")},
        {"cviewer",
         "setturnviewspeed",
         cam + "setturnviewspeed %",
         {{Refuses(Turn, Stores(Degree))}},
         camera([](const world::CViewer& c, size_t) { return c.turnViewSpeed; })},
        {"cviewer",
         "setturnviewupratio",
         cam + "setturnviewupratio %",
         {{Refuses(Direction)}},
         Getter(cam + "getturnviewupratio")},
        {"cviewer", "setflybydist", cam + "setflybydist %", {{Clamps(0, 10000)}}, Getter(cam + "getflybydist")},
        {"cviewer",
         "setsmartviewoffsetv",
         cam + "setsmartviewoffsetv %",
         {{RefusesBeyond(Place, 1e17f), "{0 1 0}"}},
         camera([](const world::CViewer& c, size_t) { return c.GetSmartViewOffset().x; })},
        // The shake's share of its time, remaining / total.
        {"cviewer",
         "setshaketime",
         cam + "setshaketime %",
         {{RefusesAbove(Share, Stores(0.001f))}},
         camera([](const world::CViewer& c, size_t) { return c.shakeTotal; })},
        {"cviewer",
         "setshakevalv",
         cam + "setshakevalv %",
         {{RefusesBeyond(Place, 1e17f), "{0 0 0}"}},
         camera([](const world::CViewer& c, size_t) { return c.shakeAmplitude.x; })},
        // A watch phase's share of its time, timer / phase time; answered in whole milliseconds.
        {"cviewer", "setwatchtimings", cam + "setwatchtimings % % %",
         Each(3, RefusesAbove(Share, Shows([](float ms) {
                                  const double whole = std::trunc(double(ms * 0.001f) * 1000.0);
                                  return Is(float(std::clamp(whole, -2147483648.0, 2147483647.0)));
                              })),
              "300"),
         Listed(cam + "getwatchtimings")},
        {"cviewer", "setinterpolturnviewspeed", cam + "setinterpolturnviewspeed % %",
         Each(2, Refuses(Turn, Stores(Degree))), camera([](const world::CViewer& c, size_t arg) {
             return arg == 0 ? c.interpolationStartSpeed : c.interpolationEndSpeed;
         })},
        // The interpolation's share of its time, remaining / total.
        {"cviewer",
         "setinterpolturnviewtime",
         cam + "setinterpolturnviewtime %",
         {{RefusesAbove(Share, Stores(0.001f))}},
         camera([](const world::CViewer& c, size_t) { return c.interpolationTotal; })},
        {"cviewer", "setinterpolturnviewupratio", cam + "setinterpolturnviewupratio % %", Each(2, Refuses(Direction)),
         camera([](const world::CViewer& c, size_t arg) {
             return arg == 0 ? c.interpolationStartUpRatio : c.interpolationEndUpRatio;
         })},
        {"cviewer", "setinterpolturnviewfocusdist", cam + "setinterpolturnviewfocusdist % %", Each(2, Clamps(0, 1e17f)),
         camera([](const world::CViewer& c, size_t arg) {
             return arg == 0 ? c.interpolationStartFocusDistance : c.interpolationEndFocusDistance;
         })},
        // max(x, 0): an infinite exponent is kept.
        {"cviewer",
         "setinterpolturnviewdistb",
         cam + "setinterpolturnviewdistb %",
         {{Shows([](float x) { return std::isnan(x) ? Refused() : Is(std::max(x, 0.0f)); })}},
         Getter(cam + "getinterpolturnviewdistb")},

        // A light: its attenuation is accepted and ignored; its range is capped at 5000 (held within the float
        // range), its colour and direction go to the device.
        {"clight", "setattenuation", "/gfx/scene/lamp.setattenuation % % %", Each(3, Ignores())},
        {"clight", "setdiffuse", "/gfx/scene/lamp.setdiffuse % % %", Each(3, Refuses(Colour)),
         lamp([](const world::CLight& l, size_t arg) { return Component(l.colour, arg); })},
        {"clight", "setdirection", "/gfx/scene/lamp.setdirection % % %", Each(3, Refuses(Direction)),
         lamp([](const world::CLight& l, size_t arg) { return Component(l.direction, arg); })},
        {"clight",
         "setrange",
         "/gfx/scene/lamp.setrange %",
         {{Shows([](float x) { return Is(std::min(std::max(x, -FLT_MAX), 5000.0f)); })}},
         lamp([](const world::CLight& l, size_t) { return l.range; })},

        // The terrain: a potential source's place and strength (the potential is summed and differenced for its
        // slope; a source infinitely far off adds strength / inf = 0, opposite infinite strengths would sum to none);
        // the reference heights and potentials are only compared; y is not used by "getground", and a place beyond
        // the map (an infinitely far one too) has the height 0.
        {"clevelmap",
         "addgamepot",
         map + ".addgamepot % % %",
         {{Stores()}, {Stores()}, {Refuses(Share)}},
         levelMap([](const world::CLevelMap& m, size_t arg) {
             if (m.GamePotentials().empty())
                 return NAN;
             const world::GamePotential& last = m.GamePotentials().back();
             return arg == 0 ? last.x : arg == 1 ? last.z : last.strength;
         })},
        {"clevelmap", "setrefhgt", map + ".setrefhgt % %", Each(2, Stores()),
         levelMap([](const world::CLevelMap& m, size_t arg) { return m.RefHeights()[arg]; })},
        {"clevelmap", "setrefpot", map + ".setrefpot % % %", Each(3, Stores()),
         levelMap([](const world::CLevelMap& m, size_t arg) { return m.RefPotentials()[arg]; })},
        {"clevelmap", "getground", map + ".getground % % %", Each(3, Shows([](float) { return IsText("0.0"); })),
         Result()},

        // The water: patches are accepted and ignored; the wave's speeds, phases, heights, scales and colours go
        // into its animation and programs.
        {"cwatermap", "addpatch", water + ".addpatch 0 0 % 0 x", {{Ignores()}}},
        {"cwatermap", "ap", water + ".ap 0 0 % 0 x", {{Ignores()}}},
        {"cwatermap", "setanimparam", water + ".setanimparam 0 % % % % % % % %", Each(8, Refuses(Pulse)),
         waterMap([](const world::CWaterMap& w, size_t arg) {
             const world::WaterPatchAnim& a = w.Layers()[0];
             const float fields[8] = {a.directionSpeed, a.directionPhase, a.baseSpeed,       a.speedAmplitude,
                                      a.speedFrequency, a.weightBase,     a.weightAmplitude, a.weightFrequency};
             return fields[arg];
         })},
        {"cwatermap", "setbumpscale", water + ".setbumpscale %", {{Refuses(Size)}}, Getter(water + ".getbumpscale")},
        {"cwatermap",
         "settexscale",
         water + ".settexscale %",
         {{Refuses(Size)}},
         waterMap([](const world::CWaterMap& w, size_t) { return w.TexScale(); })},
        // The reflection's intensity.
        {"cwatermap",
         "setfade",
         water + ".setfade %",
         {{Refuses(Colour)}},
         waterMap([](const world::CWaterMap& w, size_t) { return w.Fade(); })},
        // The fades' targets.
        {"cwatermap",
         "setrefh",
         water + ".setrefh %",
         {{Refuses(Place)}},
         waterMap([](const world::CWaterMap& w, size_t) { return w.RefHeight().target; })},
        // No patch there: a finite number fails as the patch is missing.
        {"cwatermap",
         "setpatchanim",
         water + ".setpatchanim 0 0 % %",
         {{Refuses(Place, Shows([](float) { return Refused("command execution error."); }))},
          {Refuses(Share, Shows([](float) { return Refused("command execution error."); }))}}},
        // A wind of any size draws a spectrum (with the other wind 1 it is never 0); height scale and colour factor
        // are set at once.
        {"cwatermap",
         "setwaveparam",
         water + ".setwaveparam % % % % %",
         {{Refuses(Pulse)}, {Refuses(Pulse)}, {Refuses(Pulse)}, {Refuses(Size)}, {Refuses(Colour)}},
         waterMap([](const world::CWaterMap& w, size_t arg) {
             const float fields[5] = {w.Spectrum().windX, w.Spectrum().windZ, w.Spectrum().speed,
                                      w.HeightScale().current, w.ColourFactor().current};
             return fields[arg];
         })},
        {"cwatermap",
         "setwavehscale",
         water + ".setwavehscale %",
         {{Refuses(Size)}},
         waterMap([](const world::CWaterMap& w, size_t) { return w.HeightScale().target; })},
        {"cwatermap",
         "setwavecscale",
         water + ".setwavecscale %",
         {{Refuses(Colour)}},
         waterMap([](const world::CWaterMap& w, size_t) { return w.ColourFactor().target; })},
    };
}

// ---- particles, trails, bolts, glows, coronas, effect meshes, object emitters, triggers and feelers -------------

std::vector<CommandNumbers::Row> CommandNumbers::EffectRows() {
    std::vector<Row> rows;
    // What every particle class keeps of "setparams": the emission time as it is (an infinite one never runs out),
    // except where the emission states run through it; the lifetime as it is where the emission states give the
    // particles theirs and nothing reads it; the spin and its rate only where the class spins.
    for (const char* c : {"cparticlesys", "cparticlesys3", "cparticlesys4", "cpointparticlesys"}) {
        const std::string s = std::string("/gfx/scene/") + c;
        const bool states = std::string(c) == "cparticlesys4";
        const bool spins = std::string(c) != "cpointparticlesys";
        const Probe params = Field<world::CParticleSysRoot>(s, [](const world::CParticleSysRoot& p, size_t arg) {
            const float values[7] = {p.emitTime, p.lifetime, p.rate, p.speed, p.thrust, Spin(p, 0), Spin(p, 1)};
            return values[arg];
        });
        const auto system = [this, s](auto field) { return Field<world::CParticleSysRoot>(s, field); };
        rows.push_back({c,
                        "setparams",
                        s + ".setparams 1 % % % % % % %",
                        {{states ? Refuses(Sample) : Stores()},
                         {states ? Stores() : Refuses(Share)},
                         {Refuses(Count)},
                         {Refuses(Motion)},
                         {Refuses(Motion)},
                         {spins ? Refuses(Turn) : Ignores()},
                         {spins ? Refuses(Turn) : Ignores()}},
                        params});
        rows.push_back({c,
                        "addstate",
                        s + ".addstate 0 %",
                        {{Refuses(Size)}},
                        system([](const world::CParticleSysRoot& p, size_t) {
                            return p.states.empty() ? NAN : p.states.back().size;
                        })});
        // Running a system ahead: a step of 0.06666 s for every fifteenth of a second asked for, nothing for 0 or
        // less, at most an hour ahead; each step counts the emission time down. From a system of two states, no
        // delay and no emission time left.
        rows.push_back({c,
                        "preinit",
                        s + ".preinit %",
                        {{Shows([](float seconds) { return Is(EmissionLeftAfter(seconds)); })}},
                        system([](const world::CParticleSysRoot& p, size_t) { return p.emitTimeLeft; }),
                        s + ".setdelay 0; " + s + ".setparams 0 0 1 1 1 1 1 1; " + s + ".addstate 0 1; " + s +
                            ".addstate 0 1; " + s + ".init"});
    }
    const std::string sys = "/gfx/scene/cparticlesys.";
    const auto particles = [this](auto field) {
        return Field<world::CParticleSysRoot>("/gfx/scene/cparticlesys", field);
    };
    const auto trail = [this](auto field) { return Field<world::CPolyStrip>("/gfx/scene/trail", field); };
    const auto bolt = [this](auto field) { return Field<world::CBolt>("/gfx/scene/bolt", field); };
    const auto glow = [this](auto field) { return Field<world::CGlow>("/gfx/scene/glow", field); };
    const auto cone = [this](auto field) { return Field<world::CGlowCone>("/gfx/scene/cone", field); };
    const auto corona = [this](auto field) { return Field<world::CCorona>("/gfx/scene/corona", field); };
    const auto emitter = [this](auto field) { return Field<world::CObjEmitter>("/gfx/scene/emit", field); };
    const auto rain = [this](auto field) { return Field<world::CRainMesh>("/gfx/scene/rain", field); };
    const std::string emit = "/gfx/scene/emit.";
    const float halfDegree = Degree * 0.5f;
    // A clone's place and turn make the clones' common bounds, which are squared: a huge one is refused too. A clone
    // keeps its place, scale and quaternion as given (not normalised).
    const Outcome clonePlace = Refuses(Place, RefusesBeyond(Place, 1e18f));
    const Outcome cloneTurn = Refuses(Turn, RefusesBeyond(Place, 1e18f));
    const Probe clone = Field<world::CClMesh>("/gfx/scene/clones", [](const world::CClMesh& m, size_t arg) {
        if (m.clones.empty())
            return NAN;
        const world::CloneRecord& c = m.clones.back();
        const float fields[8] = {c.position.x, c.position.y, c.position.z, c.scale,
                                 c.rotation.x, c.rotation.y, c.rotation.z, c.rotation.w};
        return fields[arg];
    });
    std::vector<Row> more = {
        {"cparticlesysroot",
         "setdelay",
         sys + "setdelay %",
         {{Stores()}},
         particles([](const world::CParticleSysRoot& p, size_t) { return p.delay; })},
        // A direction of length 0.05 or more is kept divided by its length (the others 1: never shorter).
        {"cparticlesysroot", "setdir", sys + "setdir % % %", Each(3, Refuses(Direction, Shows(UnitOfThree))),
         particles([](const world::CParticleSysRoot& p, size_t arg) { return Component(p.direction, arg); })},
        {"cparticlesysroot",
         "setinitdir",
         sys + "setinitdir % % % %",
         {{Refuses(Direction, Shows(UnitOfThree))},
          {Refuses(Direction, Shows(UnitOfThree))},
          {Refuses(Direction, Shows(UnitOfThree))},
          {Clamps(0, 6.2831855f)}},
         particles([](const world::CParticleSysRoot& p, size_t arg) {
             return arg < 3 ? Component(p.direction, arg) : p.spread;
         })},
        {"cparticlesysroot", "setradius", sys + "setradius % % %", Each(3, Refuses(Size)),
         particles([](const world::CParticleSysRoot& p, size_t arg) { return Component(p.boxSize, arg); })},
        {"cparticlesysroot",
         "setvariation",
         sys + "setvariation %",
         {{Refuses(Motion)}},
         particles([](const world::CParticleSysRoot& p, size_t) { return p.variation; })},
        // Each force is a number, and so must their sum be: it is added to the force there is.
        {"cparticlesysroot",
         "addforce",
         sys + "addforce % % %",
         {{Refuses(Motion, Shows([this](float x) { return Is(ParticleForce(0) + x); })), "0"},
          {Refuses(Motion, Shows([this](float y) { return Is(ParticleForce(1) + y); })), "0"},
          {Refuses(Motion, Shows([this](float z) { return Is(ParticleForce(2) + z); })), "0"}},
         particles([](const world::CParticleSysRoot& p, size_t arg) { return Component(p.force, arg); })},
        // Every number gives a mask of 0 or 1.
        {"cparticlesysroot", "setrestriction", sys + "setrestriction % % %",
         Each(3, Shows([](float x) { return Is(x > 1e-6f ? 1.0f : 0.0f); })),
         particles([](const world::CParticleSysRoot& p, size_t arg) { return Component(p.restriction, arg); })},
        // The emission states: lifetime, size scale and box, interpolated over the emission time.
        {"cparticlesys4", "addemitstate", "/gfx/scene/cparticlesys4.addemitstate % % % % %", Each(5, Refuses(Sample)),
         Field<world::CParticleSys4>(
             "/gfx/scene/cparticlesys4",
             [](const world::CParticleSys4& p, size_t arg) {
                 if (p.emitStates.empty())
                     return NAN;
                 const world::EmitState& e = p.emitStates.back();
                 const float fields[5] = {e.lifetime, e.sizeScale, e.boxSize.x, e.boxSize.y, e.boxSize.z};
                 return fields[arg];
             })},
        // The axis divided by its length.
        {"cstrparticlesys", "setaxis", "/gfx/scene/cstrparticlesys.setaxis % % %",
         Each(3, Refuses(Direction, Shows(UnitOfThree))),
         Field<world::CStrParticleSys>(
             "/gfx/scene/cstrparticlesys",
             [](const world::CStrParticleSys& p, size_t arg) { return Component(p.stretchAxis, arg); })},
        {"cstrparticlesys",
         "setfactor",
         "/gfx/scene/cstrparticlesys.setfactor %",
         {{Refuses(Size)}},
         Field<world::CStrParticleSys>("/gfx/scene/cstrparticlesys",
                                       [](const world::CStrParticleSys& s, size_t) { return s.stretchFactor; })},

        // A trail's widths: negatives become 0.
        {"cpolystrip",
         "setstartsize",
         "/gfx/scene/trail.setstartsize %",
         {{AtLeast(0)}},
         trail([](const world::CPolyStrip& t, size_t) { return t.startSize; })},
        {"cpolystrip",
         "setmiddlesize",
         "/gfx/scene/trail.setmiddlesize %",
         {{AtLeast(0)}},
         trail([](const world::CPolyStrip& t, size_t) { return t.middleSize; })},
        {"cpolystrip",
         "setendsize",
         "/gfx/scene/trail.setendsize %",
         {{AtLeast(0)}},
         trail([](const world::CPolyStrip& t, size_t) { return t.endSize; })},
        {"cpolystrip", "setforce", "/gfx/scene/trail.setforce % % %", Each(3, Refuses(Motion)),
         trail([](const world::CPolyStrip& t, size_t arg) { return Component(t.force, arg); })},
        {"cpolystrip",
         "setmiddleratio",
         "/gfx/scene/trail.setmiddleratio %",
         {{Refuses(Share)}},
         trail([](const world::CPolyStrip& t, size_t) { return t.middleRatio; })},
        {"cpolystrip",
         "setrestrictedplanenormalv",
         "/gfx/scene/trail.setrestrictedplanenormalv %",
         {{Refuses(Direction), "{0 1 0}"}},
         trail([](const world::CPolyStrip& t, size_t) { return t.restrictedPlaneNormal.x; })},

        {"cbolt", "setendpos", "/gfx/scene/bolt.setendpos % % %", Each(3, Refuses(Place)),
         bolt([](const world::CBolt& b, size_t arg) { return Component(b.endPos, arg); })},
        {"cbolt",
         "setendposv",
         "/gfx/scene/bolt.setendposv %",
         {{Refuses(Place), "{1 2 3}"}},
         bolt([](const world::CBolt& b, size_t) { return b.endPos.x; })},
        {"cbolt", "setvariation", "/gfx/scene/bolt.setvariation % % %", Each(3, Refuses(Place)),
         bolt([](const world::CBolt& b, size_t arg) { return Component(b.variation, arg); })},
        // A strand's arch height and half width.
        {"cbolt", "addcomp", "/gfx/scene/bolt.addcomp 0 % %", Each(2, Refuses(Place)),
         bolt([](const world::CBolt& b, size_t arg) {
             const std::vector<float>& values = arg == 0 ? b.archHeights : b.halfWidths;
             return values.empty() ? NAN : values.back();
         })},

        // Glows and coronas: their cone's angles have their cosines taken, their sizes are drawn, their attenuation
        // 1 / (constant + linear x d + quadratic x d^2) gives none for infinities of both signs.
        {"cglow", "settheta", "/gfx/scene/glow.settheta %", {{Refuses(Turn)}}, glow([](const world::CGlow& g, size_t) {
             return g.theta;
         })},
        {"cglow", "setphi", "/gfx/scene/glow.setphi %", {{Refuses(Turn)}}, glow([](const world::CGlow& g, size_t) {
             return g.phi;
         })},
        {"cglow",
         "sethotspot",
         "/gfx/scene/glow.sethotspot %",
         {{Refuses(Turn, Stores(halfDegree))}},
         glow([](const world::CGlow& g, size_t) { return g.theta; })},
        {"cglow",
         "setfalloff",
         "/gfx/scene/glow.setfalloff %",
         {{Refuses(Turn, Stores(halfDegree))}},
         glow([](const world::CGlow& g, size_t) { return g.phi; })},
        {"cglow", "setsize", "/gfx/scene/glow.setsize % %", Each(2, Refuses(Size)),
         glow([](const world::CGlow& g, size_t arg) { return arg == 0 ? g.sizeX : g.sizeY; })},
        {"cglow", "setsizex", "/gfx/scene/glow.setsizex %", {{Refuses(Size)}}, glow([](const world::CGlow& g, size_t) {
             return g.sizeX;
         })},
        {"cglow", "setsizey", "/gfx/scene/glow.setsizey %", {{Refuses(Size)}}, glow([](const world::CGlow& g, size_t) {
             return g.sizeY;
         })},
        // a = 1 / (constant + linear d + quadratic d^2): an infinite coefficient dims the glow to nothing.
        {"cglow", "setattenuation", "/gfx/scene/glow.setattenuation % % %", Each(3, Stores()),
         glow([](const world::CGlow& g, size_t arg) { return Component(g.attenuation, arg); })},
        {"cglow",
         "setspin",
         "/gfx/scene/glow.setspin %",
         {{Refuses(Turn, Stores(Degree))}},
         glow([](const world::CGlow& g, size_t) { return g.spin; })},
        // Stored; no drawing reads it.
        {"caglow", "setalignaxis", "/gfx/scene/aglow.setalignaxis % % %", Each(3, Stores()),
         Field<world::CAGlow>("/gfx/scene/aglow",
                              [](const world::CAGlow& g, size_t arg) { return Component(g.alignAxis, arg); })},
        {"cglowcone",
         "sethotspot",
         "/gfx/scene/cone.sethotspot %",
         {{Refuses(Turn, Stores(halfDegree))}},
         cone([](const world::CGlowCone& g, size_t) { return g.theta; })},
        {"cglowcone",
         "setfalloff",
         "/gfx/scene/cone.setfalloff %",
         {{Refuses(Turn, Stores(halfDegree))}},
         cone([](const world::CGlowCone& g, size_t) { return g.phi; })},
        // Any exponent above 0, an infinite one too; 0 or below fails and changes nothing.
        {"cglowcone",
         "setdistexp",
         "/gfx/scene/cone.setdistexp %",
         {{Shows([](float x) { return x > 0 ? Is(x) : Refused("command execution error."); })}},
         cone([](const world::CGlowCone& g, size_t) { return g.distanceExponent; })},
        {"cglowcone",
         "setstartsize",
         "/gfx/scene/cone.setstartsize %",
         {{Refuses(Size)}},
         cone([](const world::CGlowCone& g, size_t) { return g.startSize; })},
        {"cglowcone",
         "setendsize",
         "/gfx/scene/cone.setendsize %",
         {{Refuses(Size)}},
         cone([](const world::CGlowCone& g, size_t) { return g.endSize; })},
        {"cglowcone",
         "setlength",
         "/gfx/scene/cone.setlength %",
         {{Refuses(Size)}},
         cone([](const world::CGlowCone& g, size_t) { return g.length; })},
        {"ccorona",
         "settheta",
         "/gfx/scene/corona.settheta %",
         {{Refuses(Turn)}},
         corona([](const world::CCorona& c, size_t) { return c.theta; })},
        {"ccorona",
         "setphi",
         "/gfx/scene/corona.setphi %",
         {{Refuses(Turn)}},
         corona([](const world::CCorona& c, size_t) { return c.phi; })},
        {"ccorona",
         "sethotspot",
         "/gfx/scene/corona.sethotspot %",
         {{Refuses(Turn, Stores(halfDegree))}},
         corona([](const world::CCorona& c, size_t) { return c.theta; })},
        {"ccorona",
         "setfalloff",
         "/gfx/scene/corona.setfalloff %",
         {{Refuses(Turn, Stores(halfDegree))}},
         corona([](const world::CCorona& c, size_t) { return c.phi; })},
        {"ccorona", "setsize", "/gfx/scene/corona.setsize % %", Each(2, Refuses(Size)),
         corona([](const world::CCorona& c, size_t arg) { return arg == 0 ? c.sizeX : c.sizeY; })},
        {"ccorona",
         "setsizex",
         "/gfx/scene/corona.setsizex %",
         {{Refuses(Size)}},
         corona([](const world::CCorona& c, size_t) { return c.sizeX; })},
        {"ccorona",
         "setsizey",
         "/gfx/scene/corona.setsizey %",
         {{Refuses(Size)}},
         corona([](const world::CCorona& c, size_t) { return c.sizeY; })},
        // a = 1 / (constant + linear d + quadratic d^2): an infinite coefficient dims the corona to nothing.
        {"ccorona", "setattenuation", "/gfx/scene/corona.setattenuation % % %", Each(3, Stores()),
         corona([](const world::CCorona& c, size_t arg) { return Component(c.attenuation, arg); })},

        // Effect meshes.
        {"cclmesh",
         "addclone",
         "/gfx/scene/clones.addclone % % % % % % % %",
         {{clonePlace},
          {clonePlace},
          {clonePlace},
          {Refuses(Size)},
          {cloneTurn},
          {cloneTurn},
          {cloneTurn},
          {Refuses(Turn)}},
         clone},
        {"cclmesh",
         "ac",
         "/gfx/scene/clones.ac % % % % % % % %",
         {{clonePlace},
          {clonePlace},
          {clonePlace},
          {Refuses(Size)},
          {cloneTurn},
          {cloneTurn},
          {cloneTurn},
          {Refuses(Turn)}},
         clone},
        // The view factor scales the far fade and the fog range.
        {"cclmesh",
         "setviewf",
         "/gfx/scene/clones.setviewf %",
         {{Refuses(Share)}},
         Field<world::CClMesh>("/gfx/scene/clones", [](const world::CClMesh& c, size_t) { return c.viewFactor; })},
        // A row of the lookup texture.
        {"cvrmesh",
         "setvmap",
         "/gfx/scene/vr.setvmap %",
         {{Refuses(Place)}},
         Field<world::CVrMesh>("/gfx/scene/vr", [](const world::CVrMesh& m, size_t) { return m.lookupRow; })},
        {"crainmesh", "setalphas", "/gfx/scene/rain.setalphas % %", Each(2, Refuses(Colour)),
         rain([](const world::CRainMesh& r, size_t arg) { return arg == 0 ? r.alphaStart : r.alphaEnd; })},
        {"crainmesh",
         "setparams",
         "/gfx/scene/rain.setparams % % %",
         {{Refuses(Size)}, {Refuses(Pulse)}, {RefusesBelow(CyclePause)}},
         rain([](const world::CRainMesh& r, size_t arg) {
             const float fields[3] = {r.dropSize, r.frequency, r.pause};
             return fields[arg];
         })},

        // An object emitter: its delay, emission time and update time only count down (an infinite one never ends),
        // its rate only adds to the launch budget (an infinite one launches every waiting object); its lifetime is
        // at least 0.01 s and one past the float range lives as long as a float can say; what moves and turns the
        // objects must be numbers.
        {"cobjemitter", "setdelay", emit + "setdelay %", {{Stores()}}, emitter([](const world::CObjEmitter& e, size_t) {
             return e.delayReset;
         })},
        {"cobjemitter",
         "setupdatetime",
         emit + "setupdatetime %",
         {{Stores()}},
         emitter([](const world::CObjEmitter& e, size_t) { return e.updateTimeReset; })},
        {"cobjemitter",
         "setparams",
         emit + "setparams 1 % % % % % % %",
         {{Stores()},
          {AtLeast(0.01f)},
          {Stores()},
          {Refuses(Motion)},
          {Refuses(Motion)},
          {Refuses(Turn, Stores(Degree))},
          {Refuses(Turn, Stores(Degree))}},
         emitter([](const world::CObjEmitter& e, size_t arg) {
             const float values[7] = {e.emissionTimeReset, e.lifetime, e.rate, e.speed, e.thrust,
                                      e.startAngle,        e.spinSpeed};
             return values[arg];
         })},
        {"cobjemitter",
         "setinitdir",
         emit + "setinitdir % % % %",
         {{Refuses(Direction, Shows(UnitOfThree))},
          {Refuses(Direction, Shows(UnitOfThree))},
          {Refuses(Direction, Shows(UnitOfThree))},
          {Refuses(Turn, Stores(Degree))}},
         emitter([](const world::CObjEmitter& e, size_t arg) {
             return arg < 3 ? Component(e.initialDirection, arg) : e.spread;
         })},
        {"cobjemitter", "setinitvol", emit + "setinitvol % % %", Each(3, Refuses(Size)),
         emitter([](const world::CObjEmitter& e, size_t arg) { return Component(e.spawnVolume, arg); })},
        {"cobjemitter", "setrotvector", emit + "setrotvector % % %", Each(3, Refuses(Direction)),
         emitter([](const world::CObjEmitter& e, size_t arg) { return Component(e.spinAxis, arg); })},
        {"cobjemitter",
         "setvariation",
         emit + "setvariation %",
         {{Refuses(Motion)}},
         emitter([](const world::CObjEmitter& e, size_t) { return e.speedVariation; })},
        {"cobjemitter", "addforce", emit + "addforce % % %", Each(3, Refuses(Motion)),
         emitter([](const world::CObjEmitter& e, size_t arg) { return Component(e.force, arg); })},
        // A keyframe of each of the two state tables.
        {"cobjemitter", "addstate", emit + "addstate % %", Each(2, Refuses(Sample)),
         emitter([](const world::CObjEmitter& e, size_t arg) {
             return e.states[arg].empty() ? NAN : e.states[arg].back();
         })},
        {"cobjemitter", "setatrcpos", emit + "setatrcpos % % % % % %", Each(6, Refuses(Place)),
         emitter([](const world::CObjEmitter& e, size_t arg) {
             const math::Vec3& p = e.attractorPosition[arg / 3];
             return arg % 3 == 0 ? p.x : arg % 3 == 1 ? p.y : p.z;
         })},
        {"cobjemitter", "setatrcparam", emit + "setatrcparam % %", Each(2, Refuses(Motion)),
         emitter(
             [](const world::CObjEmitter& e, size_t arg) { return arg == 0 ? e.velocityGain[0] : e.positionGain[0]; })},
        {"cobjemitter", "setatrcparam2", emit + "setatrcparam2 % %", Each(2, Refuses(Motion)),
         emitter(
             [](const world::CObjEmitter& e, size_t arg) { return arg == 0 ? e.velocityGain[1] : e.positionGain[1]; })},
        {"cobjemitter", "setforcevector", emit + "setforcevector % % % % % %", Each(6, Refuses(Motion)),
         emitter([](const world::CObjEmitter& e, size_t arg) {
             const math::Vec3& f = e.attractorForce[arg / 3];
             return arg % 3 == 0 ? f.x : arg % 3 == 1 ? f.y : f.z;
         })},
        // The next object's start and end offsets.
        {"cobjemitter", "setobjoffset", emit + "setobjoffset % % % % % %", Each(6, Refuses(Place)),
         emitter([](const world::CObjEmitter& e, size_t arg) {
             const size_t n = e.objectOffsets.size();
             return n < 2 ? NAN : Component(e.objectOffsets[n - 2 + arg / 3], arg % 3);
         })},

        // Triggers: a box takes absolute values, a sphere and a cylinder what they are given; a range past the
        // float range holds every place.
        {"cboxtrigger", "setinrange", "/gfx/scene/box.setinrange % % %",
         Each(3, Shows([](float x) { return Is(std::min(std::fabs(x), FLT_MAX)); })),
         Field<sim::CBoxTrigger>("/gfx/scene/box",
                                 [](const sim::CBoxTrigger& b, size_t arg) {
                                     return arg == 0   ? b.inRangeExtents.x
                                            : arg == 1 ? b.inRangeExtents.y
                                                       : b.inRangeExtents.z;
                                 })},
        {"cboxtrigger", "setoutrange", "/gfx/scene/box.setoutrange % % %",
         Each(3, Shows([](float x) { return Is(std::min(std::fabs(x), FLT_MAX)); })),
         Field<sim::CBoxTrigger>("/gfx/scene/box",
                                 [](const sim::CBoxTrigger& b, size_t arg) {
                                     return arg == 0   ? b.outRangeExtents.x
                                            : arg == 1 ? b.outRangeExtents.y
                                                       : b.outRangeExtents.z;
                                 })},
        {"cspheretrigger",
         "setinrange",
         "/gfx/scene/ball.setinrange %",
         {{Clamps(-FLT_MAX, FLT_MAX)}},
         Field<sim::CSphereTrigger>("/gfx/scene/ball",
                                    [](const sim::CSphereTrigger& b, size_t) { return b.inRangeRadius; })},
        {"cspheretrigger",
         "setoutrange",
         "/gfx/scene/ball.setoutrange %",
         {{Clamps(-FLT_MAX, FLT_MAX)}},
         Field<sim::CSphereTrigger>("/gfx/scene/ball",
                                    [](const sim::CSphereTrigger& b, size_t) { return b.outRangeRadius; })},
        {"ccylindertrigger", "setinrange", "/gfx/scene/drum.setinrange % %", Each(2, Clamps(-FLT_MAX, FLT_MAX)),
         Field<sim::CCylinderTrigger>(
             "/gfx/scene/drum",
             [](const sim::CCylinderTrigger& d, size_t arg) { return arg == 0 ? d.inRangeRadius : d.inRangeLength; })},
        {"ccylindertrigger", "setoutrange", "/gfx/scene/drum.setoutrange % %", Each(2, Clamps(-FLT_MAX, FLT_MAX)),
         Field<sim::CCylinderTrigger>("/gfx/scene/drum",
                                      [](const sim::CCylinderTrigger& d, size_t arg) {
                                          return arg == 0 ? d.outRangeRadius : d.outRangeLength;
                                      })},
        // The feeler's ray ends at its length.
        {"cfeeler",
         "setdist",
         "/gfx/scene/feeler.setdist %",
         {{Refuses(Place)}},
         Field<sim::CFeeler>("/gfx/scene/feeler", [](const sim::CFeeler& f, size_t) { return f.Length(); })},
    };
    for (Row& row : more)
        rows.push_back(std::move(row));
    return rows;
}

// ---- controllers and containers ----------------------------------------------------------------------------------

std::vector<CommandNumbers::Row> CommandNumbers::SimRows() {
    const Probe health = [this](size_t) { return Num(InstanceOf<sim::CHealthCtrl2Instance>("/gfx/scene/o")->health); };
    const std::string onO = "/gfx/scene/o.ctrlcmd h ";
    const std::string fifty = onO + "{sethealthptsimm 50}";
    // The template's event named "e", which the row's call adds anew each time.
    const Probe event = [this](size_t) {
        for (const sim::HealthEvent& e : At<sim::CHealthCtrl2>("/ctrl/h")->events.Events())
            if (e.name == "e")
                return Num(e.threshold);
        return std::string("none");
    };
    const Probe groupEvent = [this](size_t) {
        for (const sim::HealthEvent& e : At<sim::CObjHealthContainer>("/cnt/group")->events.Events())
            if (e.name == "e")
                return Num(e.threshold);
        return std::string("none");
    };
    const auto physics = [this](auto field) { return Field<sim::CPhysicsCtrl2>("/ctrl/phys", field); };
    const std::string body = "/gfx/scene/body.ctrlcmd phys ";
    // A keyframe's time (given in milliseconds), colour (each channel a byte: 255 from 1 up, 0 from 0 down), size
    // factors and spin (given in degrees), as the template's shared list keeps it: time, x, y, the packed colour,
    // the spin.
    const Outcome channel = Shows([](float x) { return Is(ChannelByte(x)); });
    const std::vector<Arg> colourSample = {
        {Refuses(Sample, Stores(0.001f))}, {channel}, {channel}, {channel}, {Refuses(Size)}, {Refuses(Size)}};
    std::vector<Arg> colourSpinSample = colourSample;
    colourSpinSample.push_back({Refuses(Turn, Stores(Degree))});
    const auto colourKey = [this](const std::string& path) {
        return [this, path](size_t arg) {
            const sim::CSampleList* list = At<sim::CEffectCtrl2>(path)->Samples();
            if (list == nullptr || list->Count() == 0)
                return std::string("none");
            const size_t last = list->Count() - 1;
            const uint32_t colour = list->Word(last, 2);
            const float values[7] = {list->Time(last),
                                     static_cast<float>(colour >> 16 & 0xFF),
                                     static_cast<float>(colour >> 8 & 0xFF),
                                     static_cast<float>(colour & 0xFF),
                                     list->Value(last, 0),
                                     list->Value(last, 1),
                                     list->Value(last, 3)};
            return Num(values[arg]);
        };
    };
    // The last keyframe of a list: its time, then its values.
    const auto key = [this](const std::string& path) {
        return [this, path](size_t arg) {
            const sim::CSampleList* list = At<sim::CEffectCtrl2>(path)->Samples();
            if (list == nullptr || list->Count() == 0)
                return std::string("none");
            const size_t last = list->Count() - 1;
            return Num(arg == 0 ? list->Time(last) : list->Value(last, static_cast<int>(arg) - 1));
        };
    };
    const auto track = [this](int kind) {
        return [this, kind](size_t arg) {
            const sim::CSampleList* list = At<sim::CObjAnimCtrl2>("/ctrl/cobjanimctrl2")->GetList(kind);
            if (list == nullptr || list->Count() == 0)
                return std::string("none");
            const size_t last = list->Count() - 1;
            return Num(arg == 0 ? list->Time(last) : list->Value(last, static_cast<int>(arg) - 1));
        };
    };
    const auto timeScale = [this](const std::string& path) {
        return [this, path](size_t) {
            auto* t = dynamic_cast<sim::CEffectCtrl2*>(objects().Lookup(path));
            auto* a = dynamic_cast<sim::CObjAnimCtrl2*>(objects().Lookup(path));
            return Num(t != nullptr ? t->timeScale : a != nullptr ? a->timeScale : NAN);
        };
    };
    const auto onBody = [this](auto field) {
        return InstanceField<sim::CPhysicsCtrl2Instance>("/gfx/scene/body", field);
    };
    // What the body's constants are worked out with now.
    const auto mass = [this] { return At<sim::CPhysicsCtrl2>("/ctrl/phys")->mass; };
    // A velocity is kept as the momentum it gives, refused where that leaves the float range.
    const auto momentum = [mass](float metres) {
        const float p = metres * 10 * mass();
        return std::isfinite(p) ? Is(p) : RefusedFor(Motion);
    };
    return {
        // Health: a damage of any size brings health to 0 at most (a scale of 0 deals none), and an infinitely
        // negative one makes it infinite: its percentages are only compared. From 50, with the scale 1.
        {"chealthctrl2",
         "dechealthpts",
         onO + "{dechealthpts %}",
         {{Shows([](float x) { return Is(std::max(50 - x, 0.0f)); })}},
         health,
         fifty},
        // Lowering the health is damage of the difference, down to 0 at most; raising it takes the value, an
        // infinite one too.
        {"chealthctrl2",
         "sethealthpts",
         onO + "{sethealthpts %}",
         {{Shows([](float x) { return Is(std::max(x, 0.0f)); })}},
         health,
         fifty},
        {"chealthctrl2",
         "setpoints",
         onO + "{setpoints %}",
         {{Shows([](float x) { return Is(std::max(x, 0.0f)); })}},
         health,
         fifty},
        // The template's maximum divides every percentage.
        {"chealthctrl2",
         "sethealthpts",
         "/ctrl/energy.sethealthpts %",
         {{Refuses(Health)}},
         Getter("/ctrl/energy.gethealthpts")},
        {"chealthctrl2",
         "setpoints",
         "/ctrl/energy.setpoints %",
         {{Refuses(Health)}},
         Getter("/ctrl/energy.gethealthpts")},
        // At once, with no damage rule: any number.
        {"chealthctrl2", "sethealthptsimm", onO + "{sethealthptsimm %}", {{Stores()}}, health},
        // A scale of 0 times an infinite damage.
        {"chealthctrl2",
         "sethealthscale",
         "/ctrl/energy.sethealthscale %",
         {{Refuses(Share)}},
         Field<sim::CHealthCtrl2>("/ctrl/energy", [](const sim::CHealthCtrl2& t, size_t) { return t.scale; })},
        // An infinite refresh time never refills, one of 0 refills at once, a negative one drains.
        {"chealthctrl2",
         "sethealthrefresh",
         "/ctrl/energy.sethealthrefresh %",
         {{Stores(0.001f)}},
         Field<sim::CHealthCtrl2>("/ctrl/energy", [](const sim::CHealthCtrl2& t, size_t) { return t.refreshTime; })},
        // Thresholds are only compared: an infinite one is one no health crosses.
        {"chealthctrl2",
         "addhealthevent",
         "/ctrl/h.addhealthevent e %",
         {{Stores()}},
         event,
         "catch {/ctrl/h.delhealthevent e}"},
        {"chealthctrl2", "addevent", "/ctrl/h.addevent e %", {{Stores()}}, event, "catch {/ctrl/h.delhealthevent e}"},
        {"cobjhealthcontainer",
         "addhealthevent",
         "/cnt/group.addhealthevent e %",
         {{Stores()}},
         groupEvent,
         "catch {/cnt/group.delhealthevent e}"},

        // Keyframe effects.
        // Keyframe effects; on the template, a time scale is its default as given (instances take its size).
        {"cglowctrl2", "addsample", "/ctrl/cglowctrl2.addsample % % % % % %", colourSample,
         colourKey("/ctrl/cglowctrl2")},
        {"cglowctrl2", "addsample2", "/ctrl/cglowctrl2.addsample2 % % % % % % %", colourSpinSample,
         colourKey("/ctrl/cglowctrl2")},
        {"cglowctrl2",
         "settimescale",
         "/ctrl/cglowctrl2.settimescale %",
         {{Refuses(TimeScale)}},
         timeScale("/ctrl/cglowctrl2")},
        {"ccoronactrl2", "addsample", "/ctrl/ccoronactrl2.addsample % % % % % %", colourSample,
         colourKey("/ctrl/ccoronactrl2")},
        {"ccoronactrl2", "addsample2", "/ctrl/ccoronactrl2.addsample2 % % % % % % %", colourSpinSample,
         colourKey("/ctrl/ccoronactrl2")},
        {"ccoronactrl2",
         "settimescale",
         "/ctrl/ccoronactrl2.settimescale %",
         {{Refuses(TimeScale)}},
         timeScale("/ctrl/ccoronactrl2")},
        // A light's keyframe keeps its channels as given.
        {"clightctrl2",
         "addsample",
         "/ctrl/clightctrl2.addsample % % % %",
         {{Refuses(Sample, Stores(0.001f))}, {Refuses(Colour)}, {Refuses(Colour)}, {Refuses(Colour)}},
         key("/ctrl/clightctrl2")},
        {"clightctrl2",
         "settimescale",
         "/ctrl/clightctrl2.settimescale %",
         {{Refuses(TimeScale)}},
         timeScale("/ctrl/clightctrl2")},
        {"cfovctrl2",
         "addsample",
         "/ctrl/cfovctrl2.addsample % %",
         {{Refuses(Sample, Stores(0.001f))}, {Refuses(Turn)}},
         key("/ctrl/cfovctrl2")},
        {"cfovctrl2",
         "settimescale",
         "/ctrl/cfovctrl2.settimescale %",
         {{Refuses(TimeScale)}},
         timeScale("/ctrl/cfovctrl2")},

        // A body: its constants, forces and velocities are integrated every step.
        {"cphysicsctrl2",
         "setkfa",
         "/ctrl/phys.setkfa %",
         {{Refuses(Motion, Stores(-1))}},
         physics([](const sim::CPhysicsCtrl2& p, size_t) { return p.quadraticDrag; })},
        {"cphysicsctrl2",
         "setkda",
         "/ctrl/phys.setkda %",
         {{Refuses(Motion, Stores(-1))}},
         physics([](const sim::CPhysicsCtrl2& p, size_t) { return p.angularDamping.x; })},
        // The linear damping is the value times the mass, negated: refused where that product leaves the float range.
        {"cphysicsctrl2",
         "setkdl",
         "/ctrl/phys.setkdl %",
         {{Refuses(Motion, Shows([mass](float x) {
                       const float k = -(x * mass());
                       return std::isfinite(k) ? Is(k) : RefusedFor(Motion);
                   }))}},
         physics([](const sim::CPhysicsCtrl2& p, size_t) { return p.linearDamping; })},
        // A mass the body cannot be integrated with (0, an infinity) leaves it its mass, with a line in the log.
        {"cphysicsctrl2",
         "setmass",
         "/ctrl/phys.setmass %",
         {{Shows([](float x) { return x == 1e30f ? Is(1e30f) : Is(3); })}},
         physics([](const sim::CPhysicsCtrl2& p, size_t) { return p.mass; })},
        // Speed limits too large to square never limit and are taken by their size.
        {"cphysicsctrl2",
         "setlinvelmax",
         "/ctrl/phys.setlinvelmax %",
         {{Shows([](float x) { return Is(std::min(std::fabs(x) * 10, FLT_MAX)); })}},
         physics([](const sim::CPhysicsCtrl2& p, size_t) { return p.maxSpeed; })},
        {"cphysicsctrl2",
         "setangvelmax",
         "/ctrl/phys.setangvelmax %",
         {{Shows([](float x) { return std::isnan(x) ? Refused() : Is(std::min(std::fabs(x * Degree), 1e18f)); }),
           "{50 50 50}"}},
         physics([](const sim::CPhysicsCtrl2& p, size_t) { return p.maxAngularSpeed.x; })},
        // The body is unturned: its own axes are the world's. Velocities and forces are given in metres, kept in
        // units (10 to the metre), a velocity as its momentum; turns in radians.
        {"cphysicsctrl2",
         "setangvel",
         body + "{setangvel %}",
         {{Refuses(Motion), "{0 0 0}"}},
         onBody([](const sim::CPhysicsCtrl2Instance& i, size_t) { return i.angularMomentum.x; })},
        {"cphysicsctrl2",
         "setlinvel",
         body + "{setlinvel %}",
         {{Refuses(Motion, Shows(momentum)), "{0 0 0}"}},
         onBody([](const sim::CPhysicsCtrl2Instance& i, size_t) { return i.momentum.x; })},
        {"cphysicsctrl2",
         "setlinvelworld",
         body + "{setlinvelworld %}",
         {{Refuses(Motion, Shows(momentum)), "{0 0 0}"}},
         onBody([](const sim::CPhysicsCtrl2Instance& i, size_t) { return i.momentum.x; })},
        {"cphysicsctrl2",
         "setangforce",
         body + "{setangforce %}",
         {{Refuses(Motion), "{0 0 0}"}},
         onBody([](const sim::CPhysicsCtrl2Instance& i, size_t) { return i.appliedTorque.x; })},
        {"cphysicsctrl2",
         "setlinforce",
         body + "{setlinforce %}",
         {{Refuses(Motion, Stores(10)), "{0 0 0}"}},
         onBody([](const sim::CPhysicsCtrl2Instance& i, size_t) { return i.appliedForce.x; })},
        {"cphysicsctrl2",
         "setlinforceworld",
         body + "{setlinforceworld %}",
         {{Refuses(Motion, Stores(10)), "{0 0 0}"}},
         onBody([](const sim::CPhysicsCtrl2Instance& i, size_t) { return i.appliedForce.x; })},

        // Animations: keyframes are interpolated; positions, turns and scales place the object. A sample's time is in
        // seconds, a rotation kept without normalising.
        {"cobjanimctrl2",
         "addpossample",
         "/ctrl/cobjanimctrl2.addpossample % % % %",
         {{Refuses(Sample)}, {Refuses(Place)}, {Refuses(Place)}, {Refuses(Place)}},
         track(sim::CObjAnimCtrl2Instance::Position)},
        {"cobjanimctrl2",
         "addrotsample",
         "/ctrl/cobjanimctrl2.addrotsample % % % % %",
         {{Refuses(Sample)}, {Refuses(Turn)}, {Refuses(Turn)}, {Refuses(Turn)}, {Refuses(Turn)}},
         track(sim::CObjAnimCtrl2Instance::Rotation)},
        {"cobjanimctrl2",
         "addsclsample",
         "/ctrl/cobjanimctrl2.addsclsample % %",
         {{Refuses(Sample)}, {Refuses(Size)}},
         track(sim::CObjAnimCtrl2Instance::Scale)},
        {"cobjanimctrl2",
         "addvissample",
         "/ctrl/cobjanimctrl2.addvissample % 1",
         {{Refuses(Sample)}},
         track(sim::CObjAnimCtrl2Instance::Visibility)},
        {"cobjanimctrl2",
         "settimescale",
         "/ctrl/cobjanimctrl2.settimescale %",
         {{Refuses(TimeScale)}},
         timeScale("/ctrl/cobjanimctrl2")},
        // On the template nothing happens.
        {"cobjanimctrl2",
         "fadetimescale",
         "/ctrl/cobjanimctrl2.fadetimescale 100 %",
         {{Refuses(TimeScale, Ignores())}},
         timeScale("/ctrl/cobjanimctrl2")},
        {"csplineanimctrl2",
         "settimescale",
         "/ctrl/csplineanimctrl2.settimescale %",
         {{Refuses(TimeScale)}},
         timeScale("/ctrl/csplineanimctrl2")},
        // To the fraction of a path of samples at 0 and 4 s: a fraction of 1 or more, an infinite one too, is the
        // end; one below 0 is not clamped, and -inf would place the object infinitely far before the path.
        {"csplineanimctrl2",
         "goto",
         "/gfx/scene/flyer.ctrlcmd path {goto %}",
         {{RefusesBelow(Place, Shows([](float f) { return Is(std::min(f, 1.0f)); }))}},
         Getter("/gfx/scene/flyer.ctrlcmd path getprogress")},
        {"coffsetctrl2", "setoffset", "/gfx/scene/coffsetctrl2.ctrlcmd coffsetctrl2 {setoffset % % %}",
         Each(3, Refuses(Place)),
         InstanceField<sim::COffsetCtrl2Instance>(
             "/gfx/scene/coffsetctrl2",
             [](const sim::COffsetCtrl2Instance& i, size_t arg) { return Component(i.offset, arg); })},
        {"coffsetctrl2", "setrot", "/gfx/scene/coffsetctrl2.ctrlcmd coffsetctrl2 {setrot % % % %}",
         Each(4, Refuses(Turn)),
         InstanceField<sim::COffsetCtrl2Instance>(
             "/gfx/scene/coffsetctrl2",
             [](const sim::COffsetCtrl2Instance& i, size_t arg) {
                 const float q[4] = {i.rotation.x, i.rotation.y, i.rotation.z, i.rotation.w};
                 return q[arg];
             })},
        {"cwaveanimctrl2",
         "setscale",
         "/gfx/scene/cwaveanimctrl2.ctrlcmd cwaveanimctrl2 {setscale %}",
         {{Refuses(Size)}},
         InstanceField<sim::CWaveAnimCtrl2Instance>(
             "/gfx/scene/cwaveanimctrl2", [](const sim::CWaveAnimCtrl2Instance& i, size_t) { return i.scale; })},
    };
}

// ---- weapons, the player's ship, AI pilots and gun turrets -------------------------------------------------------

std::vector<CommandNumbers::Row> CommandNumbers::ActorRows() {
    const auto weapons = [this](auto field) { return Field<actors::CWeaponSys>("/gfx/scene/guns", field); };
    const auto guided = [this](auto field) { return Field<actors::CWeaponCtrl2>("/ctrl/wpn", field); };
    const auto player = [this](auto field) { return Field<actors::CPlayerCtrl2>("/ctrl/player", field); };
    const auto ship = [this](auto field) {
        return InstanceField<actors::CPlayerCtrl2Instance>("/gfx/scene/pship", field);
    };
    const std::string onShip = "/gfx/scene/pship.ctrlcmd player ";
    const auto pilot = [this](auto field) { return Field<actors::CAICtrl2>("/ctrl/ai", field); };
    const std::string onPilot = "/gfx/scene/aiship.ctrlcmd ai ";
    const auto gun = [this](auto field) { return Field<actors::CGunCtrl2>("/ctrl/gun", field); };
    const auto turret = [this](auto field) {
        return InstanceField<actors::CPlayerGunCtrl2Instance>("/gfx/scene/turret", field);
    };
    const std::string onTurret = "/gfx/scene/turret.ctrlcmd pgun ";
    const auto playerGun = [this](auto field) {
        return Field<actors::CPlayerGunCtrl2>("/ctrl/pgun", [field](const actors::CPlayerGunCtrl2& t, size_t arg) {
            return field(t.playerSettings, arg);
        });
    };
    const auto onAi = [this](auto field) {
        return InstanceField<actors::CAICtrl2Instance>("/gfx/scene/aiship", field);
    };
    const Outcome cone = Shows([](float x) { return Is(Cosine(x)); });
    const Outcome signedDegrees = Shows([](float x) { return Is(std::clamp(x, -180.0f, 180.0f) * Degree); });
    // A rate in degrees, not below 0 and one past the float range as the largest there is, kept in radians and
    // answered in degrees.
    const Outcome yawRate = AtLeast(0, Degree * 57.29578f);
    // A player force the flight model reads, and one it only stores.
    const auto force = [player](const char* command, float actors::CPlayerCtrl2::*field, bool read) {
        return Row{"cplayerctrl2",
                   command,
                   std::string("/ctrl/player.") + command + " %",
                   {{read ? Refuses(Motion) : Stores()}},
                   player([field](const actors::CPlayerCtrl2& t, size_t) { return t.*field; })};
    };
    const auto pilotForce = [pilot](const char* command, float actors::ShipEngines::*field, bool read, float unit) {
        return Row{"caictrl2",
                   command,
                   std::string("/ctrl/ai.") + command + " %",
                   {{read ? Refuses(Motion, Stores(unit)) : Stores()}},
                   pilot([field](const actors::CAICtrl2& t, size_t) { return t.*field; })};
    };
    using P = actors::CPlayerCtrl2;
    using E = actors::ShipEngines;
    return {
        {"cblast",
         "setradius",
         "/gfx/scene/blast.setradius %",
         {{Refuses(Size)}},
         Field<actors::CBlast>("/gfx/scene/blast", [](const actors::CBlast& b, size_t) { return b.fullRadius; })},
        // How long the blast grows: negatives are 0, one past the float range as long as a float can say.
        {"cblast",
         "setspeed",
         "/gfx/scene/blast.setspeed %",
         {{Shows([](float ms) { return Is(ms > 0 ? std::min(ms, FLT_MAX) * 0.001f : 0.0f); })}},
         Field<actors::CBlast>("/gfx/scene/blast", [](const actors::CBlast& b, size_t) { return b.growthTime; })},
        {"cweaponsys",
         "setforecast",
         "/gfx/scene/guns.setforecast %",
         {{Clamps(0, 1)}},
         weapons([](const actors::CWeaponSys& w, size_t) { return w.forecast; })},
        {"cweaponsys",
         "setplayerforecast",
         "/gfx/scene/guns.setplayerforecast %",
         {{Clamps(0, 1)}},
         weapons([](const actors::CWeaponSys& w, size_t) { return w.playerForecast; })},
        {"cweaponsys", "setmuzzleparams", "/gfx/scene/guns.setmuzzleparams % % % 3 -1", Each(3, Refuses(Size)),
         weapons([](const actors::CWeaponSys& w, size_t arg) {
             return arg == 0 ? w.muzzleStartSize : arg == 1 ? w.muzzleEndSize : w.muzzleLength;
         })},
        // The length variance is given in percent and kept as a fraction.
        {"cweaponsys",
         "setmuzzleparams2",
         "/gfx/scene/guns.setmuzzleparams2 % % % % 3 -1 200 alphablend",
         {{Refuses(Size)}, {Refuses(Size)}, {Refuses(Size)}, {Refuses(Size, Stores(0.01f))}},
         weapons([](const actors::CWeaponSys& w, size_t arg) {
             const float values[4] = {w.muzzleStartSize, w.muzzleEndSize, w.muzzleLength, w.muzzleLengthVariance};
             return values[arg];
         })},

        // A guided weapon: its angles clamp to 0 ... 180 degrees, its strew and delay have a lower bound only; the
        // homing boost is stored and read by nothing; the hit points are the damage a hit deals.
        {"cweaponctrl2",
         "setturnspeed",
         "/ctrl/wpn.setturnspeed %",
         {{Shows([](float x) { return Is(std::clamp(x, 0.0f, 180.0f) * Degree); })}},
         guided([](const actors::CWeaponCtrl2& w, size_t) { return w.turnSpeed; })},
        {"cweaponctrl2",
         "setviewangle",
         "/ctrl/wpn.setviewangle %",
         {{cone}},
         guided([](const actors::CWeaponCtrl2& w, size_t) { return w.cosViewAngle; })},
        {"cweaponctrl2",
         "setfocusangle",
         "/ctrl/wpn.setfocusangle %",
         {{cone}},
         guided([](const actors::CWeaponCtrl2& w, size_t) { return w.cosFocusAngle; })},
        {"cweaponctrl2",
         "setfocusstrew",
         "/ctrl/wpn.setfocusstrew %",
         {{AtLeast(0)}},
         guided([](const actors::CWeaponCtrl2& w, size_t) { return w.focusStrew; })},
        {"cweaponctrl2",
         "setguideddelay",
         "/ctrl/wpn.setguideddelay %",
         {{AtLeast(0)}},
         guided([](const actors::CWeaponCtrl2& w, size_t) { return w.guidedDelay; })},
        {"cweaponctrl2",
         "sethomingboost",
         "/ctrl/wpn.sethomingboost %",
         {{Stores()}},
         guided([](const actors::CWeaponCtrl2& w, size_t) { return w.homingBoost; })},
        // A blast's damage falls off as h - h x r^2 / R^2.
        {"cweaponctrl2",
         "sethitpoints",
         "/ctrl/wpn.sethitpoints %",
         {{Refuses(Share)}},
         guided([](const actors::CWeaponCtrl2& w, size_t) { return w.hitPoints; })},

        // The player's ship.
        force("sethforcereturn", &P::hoverReturnForce, true),
        force("sethforcestrafe", &P::hoverStrafeForce, true),
        force("sethforceslope", &P::hoverSlopeForce, true),
        force("sethforcepitch", &P::hoverPitchForce, true),
        force("sethforceroll", &P::hoverRollForce, false),
        force("sethforceyaw", &P::hoverYawForce, false),
        force("sethforcelift", &P::hoverLiftForce, true),
        force("seththrust", &P::hoverThrust, true),
        force("setjforcereturn", &P::jetReturnForce, true),
        force("setjforcepitch", &P::jetPitchForce, true),
        force("setjforceroll", &P::jetRollForce, true),
        force("setjforceyaw", &P::jetYawForce, false),
        force("setjthrust", &P::jetThrust, true),
        force("setjratiorp", &P::jetRollPitchRatio, false),
        // The hover height above which the ship is pulled down, 1 - maximum / height: none is above +inf.
        {"cplayerctrl2",
         "sethoverheightmax",
         "/ctrl/player.sethoverheightmax %",
         {{RefusesBelow(HeightAbove)}},
         player([](const P& t, size_t) { return t.hoverHeightMax; })},
        {"cplayerctrl2",
         "sethoverheightmin",
         "/ctrl/player.sethoverheightmin %",
         {{Refuses(Place)}},
         player([](const P& t, size_t) { return t.hoverHeightMin; })},
        {"cplayerctrl2", "setviewangle", "/ctrl/player.setviewangle %", {{cone}}, player([](const P& t, size_t) {
             return t.viewCosine;
         })},
        // Limits that clamp (to 0 ... 65536 and 0 ... 1), and hook limits clamped to -180 ... 180 degrees, kept in
        // radians.
        {"cplayerctrl2",
         "setviewdist",
         "/ctrl/player.setviewdist %",
         {{Clamps(0, 65536)}},
         player([](const P& t, size_t) { return t.ViewDistance(); })},
        {"cplayerctrl2",
         "setlowyawlimit",
         "/ctrl/player.setlowyawlimit %",
         {{Clamps(0, 1)}},
         player([](const P& t, size_t) { return t.LowYawLimit(); })},
        {"cplayerctrl2",
         "setupyawlimit",
         "/ctrl/player.setupyawlimit %",
         {{Clamps(0, 1)}},
         player([](const P& t, size_t) { return t.UpYawLimit(); })},
        {"cplayerctrl2", "sethooklimithoriz", "/ctrl/player.sethooklimithoriz % %", Each(2, signedDegrees),
         player([](const P& t, size_t arg) { return t.HookLimit(arg); })},
        {"cplayerctrl2", "sethooklimitvert", "/ctrl/player.sethooklimitvert % %", Each(2, signedDegrees),
         player([](const P& t, size_t arg) { return t.HookLimit(2 + arg); })},
        // Up and down in degrees, up clamped to 0 ... 90 and down to -90 ... 0, kept as sines.
        {"cplayerctrl2",
         "setpitchlimits",
         "/ctrl/player.setpitchlimits % %",
         {{Shows([](float up) {
               return up < -30 ? Refused("up is lower than down.") : Is(std::sin(std::clamp(up, 0.0f, 90.0f) * Degree));
           }),
           "30"},
          {Shows([](float down) {
               return down > 30 ? Refused("up is lower than down.")
                                : Is(std::sin(std::clamp(down, -90.0f, 0.0f) * Degree));
           }),
           "-30"}},
         player([](const P& t, size_t arg) { return arg == 0 ? t.pitchUpSine : t.pitchDownSine; })},
        // At most one projectile and at most a tenth of a second: the script's salvo settings only lower the
        // controller's own.
        {"cplayerctrl2",
         "setsecondarylaserchargetime",
         "/ctrl/player.setsecondarylaserchargetime %",
         {{Shows([](float x) { return Is(std::min(x, 0.1f)); })}},
         player([](const P& t, size_t) { return t.secondaryChargeTime; })},
        // The ship's slot that the animation is bound to keeps the scale (only kept).
        {"cplayerctrl2",
         "setanimtimescale",
         onShip + "{setanimtimescale doors %}",
         {{Refuses(TimeScale)}},
         ship([](const actors::CPlayerCtrl2Instance& i, size_t) { return i.AnimTimeScale(0); }),
         onShip + "{attachanim doors l_flap_up}"},
        // Only compared, and squared; the terrain's ray is bounded by its own step count.
        {"cplayerctrl2",
         "settargetrange",
         onShip + "{settargetrange %}",
         {{RefusesBelow(RangeSquared)}},
         ship([](const actors::CPlayerCtrl2Instance& i, size_t) { return i.TargetRange(); })},
        // Stored; nothing in the controller reads it.
        {"cplayerctrl2",
         "setwstolerance",
         onShip + "{setwstolerance %}",
         {{Stores()}},
         ship([](const actors::CPlayerCtrl2Instance& i, size_t) { return i.WsTolerance(); })},
        // Accepted only within its bounds, which its refusal names.
        {"cplayerctrl2",
         "setkeeplockrange",
         onShip + "{setkeeplockrange %}",
         {{Shows([](float x) { return x > 0 && x < 20000 ? Is(x) : Refused("value out of range: [0.0-20000.0]."); })}},
         Getter(onShip + "getkeeplockrange")},
        // Yaw rates in degrees per second: negatives are 0, one past the float range as the largest there is.
        {"cplayerctrl2", "sethyawacc", onShip + "{sethyawacc %}", {{yawRate}}, Getter(onShip + "gethyawacc")},
        {"cplayerctrl2", "setjyawacc", onShip + "{setjyawacc %}", {{yawRate}}, Getter(onShip + "getjyawacc")},
        {"cplayerctrl2", "sethyawmax", onShip + "{sethyawmax %}", {{yawRate}}, Getter(onShip + "gethyawmax")},
        {"cplayerctrl2", "setjyawmax", onShip + "{setjyawmax %}", {{yawRate}}, Getter(onShip + "getjyawmax")},

        // The AI pilot.
        pilotForce("sethforcereturn", &E::hoverReturnForce, false, 1),
        pilotForce("sethforcestrafe", &E::hoverStrafeForce, true, 10),
        pilotForce("sethforceslope", &E::hoverSlopeForce, true, 1),
        pilotForce("sethforcepitch", &E::hoverPitchForce, true, 1),
        pilotForce("sethforceroll", &E::hoverRollForce, false, 1),
        pilotForce("sethforceyaw", &E::hoverYawForce, true, 1),
        pilotForce("sethforcelift", &E::hoverLiftForce, true, 10),
        pilotForce("seththrust", &E::hoverThrust, true, 10),
        pilotForce("setjforcereturn", &E::jetReturnForce, false, 1),
        pilotForce("setjforcepitch", &E::jetPitchForce, true, 1),
        pilotForce("setjforceroll", &E::jetRollForce, true, 1),
        pilotForce("setjforceyaw", &E::jetYawForce, true, 1),
        pilotForce("setjthrust", &E::jetThrust, true, 10),
        pilotForce("setjratiorp", &E::jetRollPitchRatio, false, 1),
        // Lift is the instance's own (the template's call does nothing).
        {"caictrl2", "setlift", onPilot + "{setlift %}", {{Refuses(Motion)}}, Getter(onPilot + "getlift")},
        {"caictrl2", "setviewangle", "/ctrl/ai.setviewangle %", {{cone}}, pilot([](const actors::CAICtrl2& t, size_t) {
             return t.viewCone;
         })},
        {"caictrl2",
         "setwstolerance",
         "/ctrl/ai.setwstolerance %",
         {{cone}},
         pilot([](const actors::CAICtrl2& t, size_t) { return t.wsTolerance; })},
        {"caictrl2",
         "setviewdist",
         "/ctrl/ai.setviewdist %",
         {{Clamps(0, 65536)}},
         pilot([](const actors::CAICtrl2& t, size_t) { return t.viewDistance; })},
        // Ranges and heights are only compared: an infinite one reaches everywhere (or is never passed). Those
        // squared, held or passed from above keep only the infinity above.
        {"caictrl2",
         "settargetrange",
         "/ctrl/ai.settargetrange %",
         {{RefusesBelow(RangeSquared)}},
         Getter("/ctrl/ai.gettargetrange")},
        {"caictrl2",
         "setfirerange",
         "/ctrl/ai.setfirerange %",
         {{Stores()}},
         pilot([](const actors::CAICtrl2& t, size_t) { return t.fireRange; })},
        {"caictrl2",
         "setescortrange",
         "/ctrl/ai.setescortrange %",
         {{RefusesBelow(HeldDistance)}},
         Getter("/ctrl/ai.getescortrange")},
        {"caictrl2",
         "setwaypointrange",
         "/ctrl/ai.setwaypointrange %",
         {{Stores()}},
         pilot([](const actors::CAICtrl2& t, size_t) { return t.waypointRange; })},
        {"caictrl2",
         "setjetheightmax",
         "/ctrl/ai.setjetheightmax %",
         {{RefusesBelow(JetHeightAbove)}},
         Getter("/ctrl/ai.getjetheightmax")},
        {"caictrl2",
         "setinterpoltime",
         onPilot + "{setinterpoltime %}",
         {{Stores()}},
         InstanceField<actors::CAICtrl2Instance>(
             "/gfx/scene/aiship", [](const actors::CAICtrl2Instance& i, size_t) { return i.interpTime; })},
        {"caictrl2",
         "sethoverheightmax",
         "/ctrl/ai.sethoverheightmax %",
         {{RefusesBelow(HeightAbove)}},
         pilot([](const actors::CAICtrl2& t, size_t) { return t.hoverHeightMax; })},
        {"caictrl2",
         "sethoverheightmin",
         "/ctrl/ai.sethoverheightmin %",
         {{Refuses(Place)}},
         pilot([](const actors::CAICtrl2& t, size_t) { return t.hoverHeightMin; })},
        // The collision-avoid range clamps to 0 ... 1000 and is kept squared.
        {"caictrl2",
         "setcollavoidrange",
         "/ctrl/ai.setcollavoidrange %",
         {{Clamps(0, 1000)}},
         Getter("/ctrl/ai.getcollavoidrange")},
        // The length is the template's from the start.
        {"caictrl2", "setfeelerlength", "/ctrl/ai.setfeelerlength %", {{Ignores()}}},
        // Places of the course: the template's base point, the ship's waypoints and destination (which is also the
        // end of an interpolated flight); the end rotation is kept without normalising.
        {"caictrl2", "setbasepoint", "/ctrl/ai.setbasepoint % % %", Each(3, Refuses(Place)),
         pilot([](const actors::CAICtrl2& t, size_t arg) { return t.basePoint ? Component(*t.basePoint, arg) : NAN; })},
        {"caictrl2",
         "setbasepointv",
         "/ctrl/ai.setbasepointv %",
         {{Refuses(Place), "{0 0 0}"}},
         pilot([](const actors::CAICtrl2& t, size_t) { return t.basePoint ? t.basePoint->x : NAN; })},
        {"caictrl2", "addwaypoint", onPilot + "{addwaypoint % % %}", Each(3, Refuses(Place)),
         onAi([](const actors::CAICtrl2Instance& i, size_t arg) {
             return i.waypoints.empty() ? NAN : Component(i.waypoints.back(), arg);
         })},
        {"caictrl2",
         "setdestv",
         onPilot + "{setdestv %}",
         {{Refuses(Place), "{0 0 0}"}},
         onAi([](const actors::CAICtrl2Instance& i, size_t) { return i.destination.x; })},
        {"caictrl2", "setinterpolendpos", onPilot + "{setinterpolendpos % % %}", Each(3, Refuses(Place)),
         onAi([](const actors::CAICtrl2Instance& i, size_t arg) { return Component(i.destination, arg); })},
        {"caictrl2",
         "setinterpolendposv",
         onPilot + "{setinterpolendposv %}",
         {{Refuses(Place), "{0 0 0}"}},
         onAi([](const actors::CAICtrl2Instance& i, size_t) { return i.destination.x; })},
        {"caictrl2", "setinterpolendrot", onPilot + "{setinterpolendrot % % % %}", Each(4, Refuses(Turn)),
         onAi([](const actors::CAICtrl2Instance& i, size_t arg) {
             const math::Quat& q = i.InterpolationEndRotation();
             const float c[4] = {q.x, q.y, q.z, q.w};
             return c[arg];
         })},
        {"caictrl2",
         "setinterpolendspeed",
         onPilot + "{setinterpolendspeed %}",
         {{Refuses(Motion)}},
         onAi([](const actors::CAICtrl2Instance& i, size_t) { return i.InterpolationEndSpeed(); })},
        // The nearest target within the range: any range above 0 (an infinite one reaches everywhere).
        {"caictrl2",
         "selectclosesttargetinrange",
         onPilot + "{selectclosesttargetinrange %}",
         {{Shows([](float x) { return x > 0 ? IsText("/gfx/scene/foe") : Refused("range is lower equal zero!!."); })}},
         [this](size_t) { return Ok("/gfx/scene/aiship.ctrlcmd ai gettargetobj"); },
         onPilot + "{settargetcontainer /cnt/none; settargetcontainer /cnt/foes}"},

        // The gun turret: its range is also the length of its feeler's ray; angles and limits clamp, a delay has a
        // lower bound only, a turn speed of either sign turns its way.
        {"cgunctrl2",
         "setrange",
         "/ctrl/gun.setrange %",
         {{Refuses(Place)}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.range; })},
        {"cgunctrl2", "setmountlimit", "/ctrl/gun.setmountlimit % %", Each(2, signedDegrees),
         gun([](const actors::CGunCtrl2& g, size_t arg) {
             return arg == 0 ? g.settings.mountLower : g.settings.mountUpper;
         })},
        {"cgunctrl2", "setturretlimit", "/ctrl/gun.setturretlimit % %", Each(2, signedDegrees),
         gun([](const actors::CGunCtrl2& g, size_t arg) {
             return arg == 0 ? g.settings.turretLower : g.settings.turretUpper;
         })},
        {"cgunctrl2",
         "setturrettolerance",
         "/ctrl/gun.setturrettolerance %",
         {{Shows([](float x) { return Is(std::cos(std::clamp(x, 0.0f, 180.0f) * Degree * 0.5f)); })}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.turretTolerance; })},
        {"cgunctrl2",
         "setmounttolerance",
         "/ctrl/gun.setmounttolerance %",
         {{Shows([](float x) { return Is(std::cos(std::clamp(x, 0.0f, 180.0f) * Degree * 0.5f)); })}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.MountTolerance(); })},
        {"cgunctrl2",
         "setturnspeed",
         "/ctrl/gun.setturnspeed %",
         {{Shows([](float x) {
             const float s = x > 360 ? x * (x / 360) : x;
             return Is(std::clamp(s * Degree, -FLT_MAX, FLT_MAX));
         })}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.turnSpeed; })},
        {"cgunctrl2",
         "setdelayonfire",
         "/ctrl/gun.setdelayonfire %",
         {{AtLeast(0)}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.delayOnFire; })},
        {"cgunctrl2",
         "setmountviewangle",
         "/ctrl/gun.setmountviewangle %",
         {{cone}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.MountViewCosine(); })},
        {"cgunctrl2",
         "setturretviewangle",
         "/ctrl/gun.setturretviewangle %",
         {{cone}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.turretViewCos; })},
        {"cgunctrl2",
         "setwstolerance",
         "/ctrl/gun.setwstolerance %",
         {{cone}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.settings.wsTolerance; })},
        {"cgunctrl2",
         "setroundvar",
         "/ctrl/gun.setroundvar %",
         {{Clamps(0, 1)}},
         gun([](const actors::CGunCtrl2& g, size_t) { return g.roundVariance; })},

        // The player's gun.
        // Its cone and limits clamp (to 0 ... 180 degrees, 0 ... 65536, -180 ... 180 degrees).
        {"cplayergunctrl2",
         "setviewangle",
         "/ctrl/pgun.setviewangle %",
         {{cone}},
         playerGun([](const actors::PlayerGunSettings& g, size_t) { return g.ViewCosine(); })},
        {"cplayergunctrl2",
         "setviewdist",
         "/ctrl/pgun.setviewdist %",
         {{Clamps(0, 65536)}},
         playerGun([](const actors::PlayerGunSettings& g, size_t) { return g.ViewDistance(); })},
        {"cplayergunctrl2", "sethooklimithoriz", "/ctrl/pgun.sethooklimithoriz % %", Each(2, signedDegrees),
         playerGun([](const actors::PlayerGunSettings& g, size_t arg) { return g.HookLimits()[arg]; })},
        {"cplayergunctrl2", "sethooklimitvert", "/ctrl/pgun.sethooklimitvert % %", Each(2, signedDegrees),
         playerGun([](const actors::PlayerGunSettings& g, size_t arg) { return g.HookLimits()[2 + arg]; })},
        {"cplayergunctrl2",
         "setturretturnacc",
         "/ctrl/pgun.setturretturnacc %",
         {{yawRate}},
         Getter("/ctrl/pgun.getturretturnacc")},
        {"cplayergunctrl2",
         "setmountturnacc",
         "/ctrl/pgun.setmountturnacc %",
         {{yawRate}},
         Getter("/ctrl/pgun.getmountturnacc")},
        // The camera's distance pulled towards this one by the restriction's share: normal - f x (normal - this).
        {"cplayergunctrl2",
         "setviewrestrictfocusdist",
         onTurret + "{setviewrestrictfocusdist %}",
         {{Refuses(Share)}},
         Getter(onTurret + "getviewrestrictfocusdist")},
        // A side is a sign; the angle only bounds the share of the camera's pull (an infinite one gives 0, or 1 when
        // negative); the other side's angle is not used (the side shows for it, unchanged).
        {"cplayergunctrl2",
         "setviewrestrictturretvals",
         onTurret + "{setviewrestrictturretvals % % %}",
         {{Shows([](float x) { return Is(x > 0   ? 1.0f
                                         : x < 0 ? -1.0f
                                                 : 0.0f); }), "1"},
          {Stores(Degree), "90"},
          {Ignores(), "0"}},
         turret([](const actors::CPlayerGunCtrl2Instance& i, size_t arg) {
             return arg == 1 ? i.turretRestrictAngle : i.turretRestrictSide;
         })},
        // The same for the mount.
        {"cplayergunctrl2",
         "setviewrestrictmountvals",
         onTurret + "{setviewrestrictmountvals % % %}",
         {{Shows([](float x) { return Is(x > 0   ? 1.0f
                                         : x < 0 ? -1.0f
                                                 : 0.0f); }), "1"},
          {Stores(Degree), "90"},
          {Ignores(), "0"}},
         turret([](const actors::CPlayerGunCtrl2Instance& i, size_t arg) {
             return arg == 1 ? i.MountRestrictAngle() : i.MountRestrictSide();
         })},
    };
}

// ---- the cockpit and the menus -----------------------------------------------------------------------------------

std::vector<CommandNumbers::Row> CommandNumbers::UiRows() {
    const std::string cockpit = "/gfx/scene/cockpit.";
    const auto radar = [this](auto field) { return Field<ui::CCockpit2>("/gfx/scene/cockpit", field); };
    const std::string elementPath = ObjectOf("cmenuelement");
    const std::string element = elementPath + ".";
    const std::string sliderPath = ObjectOf("cmenuslider");
    const std::string fieldPath = ObjectOf("cmenutextfield");
    const std::string scrollerPath = ObjectOf("cmenuscroller");
    const std::string interactive = ObjectOf("cmenuielement") + ".";
    const std::string button = ObjectOf("cmenubutton") + ".";
    const std::string slider = sliderPath + ".";
    const std::string field = fieldPath + ".";
    const std::string scroller = scrollerPath + ".";
    const std::string trans = ObjectOf("cmenutransanim") + ".";
    const std::string colour = ObjectOf("cmenucoloranim") + ".";
    const Outcome place = Refuses(Place);
    const Outcome size = Refuses(Size);
    // A body texture's rectangle, u1, v1, u2, v2 (the texture named does not load: its index is 0).
    const auto rect = [](const ui::TexRect& t, size_t arg) {
        const float r[4] = {t.u1, t.v1, t.u2, t.v2};
        return r[arg];
    };
    const auto elementField = [this, elementPath](auto f) { return Field<ui::CMenuElement>(elementPath, f); };
    const auto sliderField = [this, sliderPath](auto f) { return Field<ui::CMenuSlider>(sliderPath, f); };
    const std::string interactivePath = ObjectOf("cmenuielement");
    const std::string buttonPath = ObjectOf("cmenubutton");
    const std::string transPath = ObjectOf("cmenutransanim");
    const std::string colourPath = ObjectOf("cmenucoloranim");
    // The last sample of one of the translation (0), rotation (1) and scale (2) lists: its time, then its values.
    const auto transSample = [this, transPath](int list) {
        return [this, transPath, list](size_t arg) {
            const ui::CMenuTransAnim* a = At<ui::CMenuTransAnim>(transPath);
            const sim::CSampleList* l = list == 0 ? a->Translations() : list == 1 ? a->Rotations() : a->Scales();
            if (l == nullptr || l->Count() == 0)
                return std::string("none");
            const size_t last = l->Count() - 1;
            return Num(arg == 0 ? l->Time(last) : l->Value(last, static_cast<int>(arg) - 1));
        };
    };
    // A slider's value: x rounded half up to a whole number.
    const Outcome wholeValue = Refuses(Count, Shows([](float x) { return Is(std::floor(x + 0.5f)); }));
    return {
        // The cockpit: its camera offsets and the map's rectangle are places, the radar's markers pulse.
        {"ccockpit2", "sethookoffset", cockpit + "sethookoffset % % %", Each(3, place),
         radar([](const ui::CCockpit2& c, size_t arg) { return Component(c.HookOffset(), arg); })},
        {"ccockpit2", "sethookoffset2", cockpit + "sethookoffset2 % % %", Each(3, place),
         radar([](const ui::CCockpit2& c, size_t arg) { return Component(c.HookOffset2(), arg); })},
        {"ccockpit2", "setmaprect", cockpit + "setmaprect % % % %", Each(4, place),
         radar([](const ui::CCockpit2& c, size_t arg) { return c.MapRect(arg); })},
        {"ccockpit2",
         "setsignalscale",
         cockpit + "setsignalscale %",
         {{Refuses(Size)}},
         radar([](const ui::CCockpit2& c, size_t) { return c.signals[0].scale; })},
        {"ccockpit2",
         "setsignalscale2",
         cockpit + "setsignalscale2 %",
         {{Refuses(Size)}},
         radar([](const ui::CCockpit2& c, size_t) { return c.signals[1].scale; })},
        {"ccockpit2",
         "setsignalfreq",
         cockpit + "setsignalfreq %",
         {{Refuses(Pulse)}},
         radar([](const ui::CCockpit2& c, size_t) { return c.signals[0].frequency; })},
        {"ccockpit2",
         "setsignalfreq2",
         cockpit + "setsignalfreq2 %",
         {{Refuses(Pulse)}},
         radar([](const ui::CCockpit2& c, size_t) { return c.signals[1].frequency; })},
        // Any radius above 0, an infinite one too; 0 and below fail with the radar's own message.
        {"ccockpit2",
         "setradarradius",
         cockpit + "setradarradius %",
         {{Shows([](float x) { return x > 0 ? Is(x) : Refused("Radius must strictly positive!"); })}},
         radar([](const ui::CCockpit2& c, size_t) { return c.RadarRadius(); })},
        // Not checked: the inner radius is only compared with the contacts' distances.
        {"ccockpit2",
         "setradarexradius",
         cockpit + "setradarexradius %",
         {{Stores()}},
         radar([](const ui::CCockpit2& c, size_t) { return c.RadarInnerRadius(); })},

        // Menu elements: places, sizes, turns and texture rectangles all make the quads drawn.
        {"cmenuelement", "setpos", element + "setpos % %", Each(2, Refuses(Place)),
         Pair(elementPath, &ui::CMenuElement::position)},
        {"cmenuelement", "setsize", element + "setsize % %", Each(2, Refuses(Size)),
         Pair(elementPath, &ui::CMenuElement::size)},
        {"cmenuelement", "setpivot", element + "setpivot % %", Each(2, Refuses(Place)),
         Pair(elementPath, &ui::CMenuElement::pivot)},
        // A rotation given in degrees is kept in radians; a turn by one is added to it, taken back by a full turn
        // once when the sum passes one either way. A scale multiplies the one there is (1 here).
        {"cmenuelement",
         "setrotation",
         element + "setrotation %",
         {{Refuses(Turn, Stores(0.017453292f))}},
         elementField([](const ui::CMenuElement& e, size_t) { return e.rotation; })},
        {"cmenuelement",
         "rotate",
         element + "rotate %",
         {{Refuses(Turn, Shows([](float degrees) { return Is(WrappedTurn(degrees * 3.1415927f * 0.0055555557f)); }))}},
         elementField([](const ui::CMenuElement& e, size_t) { return e.rotation; }),
         element + "setrotation 0"},
        {"cmenuelement", "scale", element + "scale % %", Each(2, size),
         elementField([](const ui::CMenuElement& e, size_t arg) { return arg == 0 ? e.scale.x : e.scale.y; }),
         element + "setscale 1 1"},
        {"cmenuelement", "setscale", element + "setscale % %", Each(2, size),
         elementField([](const ui::CMenuElement& e, size_t arg) { return arg == 0 ? e.scale.x : e.scale.y; })},
        {"cmenuelement", "setpassivetex", element + "setpassivetex x % % % %", Each(4, place),
         elementField([rect](const ui::CMenuElement& e, size_t arg) { return rect(e.passiveTexture, arg); })},
        {"cmenuelement", "setlabelpos", element + "setlabelpos % %", Each(2, Refuses(Place)),
         Pair(elementPath, &ui::CMenuElement::labelPos)},
        {"cmenuielement", "setactivetex", interactive + "setactivetex x % % % %", Each(4, place),
         Field<ui::CMenuIElement>(
             interactivePath, [rect](const ui::CMenuIElement& e, size_t arg) { return rect(e.activeTexture, arg); })},
        {"cmenuielement", "setovertex", interactive + "setovertex x % % % %", Each(4, place),
         Field<ui::CMenuIElement>(interactivePath,
                                  [rect](const ui::CMenuIElement& e, size_t arg) { return rect(e.overTexture, arg); })},
        {"cmenubutton", "setclicktex", button + "setclicktex x % % % %", Each(4, place),
         Field<ui::CMenuButton>(buttonPath,
                                [rect](const ui::CMenuButton& b, size_t arg) { return rect(b.clickTexture, arg); })},
        {"cmenuslider", "setfadernormtex", slider + "setfadernormtex x % % % %", Each(4, place),
         sliderField([rect](const ui::CMenuSlider& s, size_t arg) { return rect(s.faderNormal, arg); })},
        {"cmenuslider", "setfaderovertex", slider + "setfaderovertex x % % % %", Each(4, place),
         sliderField([rect](const ui::CMenuSlider& s, size_t arg) { return rect(s.faderOver, arg); })},
        {"cmenuslider", "setfaderclicktex", slider + "setfaderclicktex x % % % %", Each(4, place),
         sliderField([rect](const ui::CMenuSlider& s, size_t arg) { return rect(s.faderClick, arg); })},
        {"cmenuslider", "setfadersize", slider + "setfadersize % %", Each(2, Refuses(Size)),
         Pair(sliderPath, &ui::CMenuSlider::faderSize)},
        {"cmenuslider",
         "setfaderlinestart",
         slider + "setfaderlinestart %",
         {{Refuses(Place)}},
         Field<ui::CMenuSlider>(sliderPath, [](const ui::CMenuSlider& s, size_t) { return s.lineStart; })},
        {"cmenuslider",
         "setfaderlineend",
         slider + "setfaderlineend %",
         {{Refuses(Place)}},
         Field<ui::CMenuSlider>(sliderPath, [](const ui::CMenuSlider& s, size_t) { return s.lineEnd; })},
        {"cmenuslider", "setsliderfillpos", slider + "setsliderfillpos % %", Each(2, Refuses(Place)),
         Pair(sliderPath, &ui::CMenuSlider::fillPos)},
        {"cmenuslider", "setsliderfillsize", slider + "setsliderfillsize % %", Each(2, Refuses(Size)),
         Pair(sliderPath, &ui::CMenuSlider::fillSize)},
        // The slider's values are whole numbers, shown as their digits; the value is not held to the bounds.
        {"cmenuslider",
         "setsliderminvalue",
         slider + "setsliderminvalue %",
         {{wholeValue}},
         sliderField([](const ui::CMenuSlider& s, size_t) { return s.minimum; })},
        {"cmenuslider",
         "setslidermaxvalue",
         slider + "setslidermaxvalue %",
         {{wholeValue}},
         sliderField([](const ui::CMenuSlider& s, size_t) { return s.maximum; })},
        {"cmenuslider",
         "setslidercurrentvalue",
         slider + "setslidercurrentvalue %",
         {{wholeValue}},
         sliderField([](const ui::CMenuSlider& s, size_t) { return s.value; })},
        {"cmenutextfield", "settextareapos", field + "settextareapos % %", Each(2, Refuses(Place)),
         Pair(fieldPath, &ui::CMenuTextField::areaPos)},
        {"cmenutextfield", "settextareasize", field + "settextareasize % %", Each(2, Refuses(Size)),
         Pair(fieldPath, &ui::CMenuTextField::areaSize)},
        {"cmenutextfield", "settextoffset", field + "settextoffset % %", Each(2, Refuses(Place)),
         Pair(fieldPath, &ui::CMenuTextField::textOffset)},
        {"cmenutextfield",
         "settextoffsetx",
         field + "settextoffsetx %",
         {{Refuses(Place)}},
         Pair(fieldPath, &ui::CMenuTextField::textOffset)},
        {"cmenutextfield",
         "settextoffsety",
         field + "settextoffsety %",
         {{Refuses(Place)}},
         Field<ui::CMenuTextField>(fieldPath, [](const ui::CMenuTextField& f, size_t) { return f.textOffset.y; })},
        {"cmenuscroller", "setviewportpos", scroller + "setviewportpos % %", Each(2, Refuses(Place)),
         Pair(scrollerPath, &ui::CMenuScroller::viewportPos)},
        {"cmenuscroller", "setviewportsize", scroller + "setviewportsize % %", Each(2, Refuses(Size)),
         Pair(scrollerPath, &ui::CMenuScroller::viewportSize)},
        {"cmenuscroller", "setspoffset", scroller + "setspoffset % %", Each(2, Refuses(Place)),
         Pair(scrollerPath, &ui::CMenuScroller::scrollOffset)},
        {"cmenuscroller",
         "setspoffsetx",
         scroller + "setspoffsetx %",
         {{Refuses(Place)}},
         Pair(scrollerPath, &ui::CMenuScroller::scrollOffset)},
        {"cmenuscroller",
         "setspoffsety",
         scroller + "setspoffsety %",
         {{Refuses(Place)}},
         Field<ui::CMenuScroller>(scrollerPath, [](const ui::CMenuScroller& s, size_t) { return s.scrollOffset.y; })},
        // Menu animations: keyframes are interpolated; times are given in milliseconds, angles in degrees.
        {"cmenutransanim",
         "addtranssample",
         trans + "addtranssample % % %",
         {{Refuses(Sample, Stores(0.001f))}, {place}, {place}},
         transSample(0)},
        {"cmenutransanim",
         "addrotsample",
         trans + "addrotsample % %",
         {{Refuses(Sample, Stores(0.001f))}, {Refuses(Turn, Stores(0.017453292f))}},
         transSample(1)},
        {"cmenutransanim",
         "addscalesample",
         trans + "addscalesample % % %",
         {{Refuses(Sample, Stores(0.001f))}, {size}, {size}},
         transSample(2)},
        {"cmenucoloranim",
         "addcolorsample",
         colour + "addcolorsample % 0",
         {{Refuses(Sample, Stores(0.001f))}},
         [this, colourPath](size_t) {
             const sim::CSampleList* l = At<ui::CMenuColorAnim>(colourPath)->Samples();
             return l == nullptr || l->Count() == 0 ? std::string("none") : Num(l->Time(l->Count() - 1));
         }},
    };
}

std::string Filled(const std::string& script, const std::vector<std::string>& words) {
    std::string out;
    size_t next = 0;
    for (char c : script) {
        if (c == '%' && next < words.size())
            out += words[next++];
        else
            out += c;
    }
    return out;
}

void CommandNumbers::Run(const Row& row, size_t arg, char letter, const core::CCommandPrototype& proto) {
    const Arg& a = row.args[arg];
    for (const Word& word : Words) {
        SCOPED_TRACE(word.text);
        if (!row.before.empty())
            Ok(row.before);
        // A float argument keeps its previous value for a word Tcl does not take as a number.
        const float given = letter == 'f' && std::isnan(word.value) ? -INFINITY : word.value;
        const Shown expected = a.outcome.of(given);
        std::vector<std::string> words;
        for (size_t k = 0; k < row.args.size(); ++k)
            words.push_back(k != arg ? row.args[k].base : letter == '3' ? word.vector : word.text);
        const std::string script = Filled(row.script, words);
        const std::string before = row.probe ? row.probe(arg) : std::string();
        if (expected.kind == Shown::Kind::Refused) {
            const std::string error = Err(script);
            EXPECT_NE(error.find(expected.text), std::string::npos) << script << "\n-> " << error;
            if (expected.reason != nullptr) {
                EXPECT_FALSE(std::isfinite(expected.reason->arithmetic(given)))
                    << script << ": refused as " << expected.reason->why << ", which carries it";
            }
            if (row.probe) {
                EXPECT_EQ(row.probe(arg), before) << script << ": a refusal changes nothing";
            } else if (!std::isfinite(given)) {
                EXPECT_EQ(proto.numbers, core::Numbers::Finite) << script << ": refused before any handler ran";
            }
            continue;
        }
        lastResult = Ok(script);
        if (expected.kind == Shown::Kind::Value && row.probe) {
            EXPECT_EQ(row.probe(arg), expected.text) << script;
        } else if (expected.kind == Shown::Kind::Unchanged && row.probe) {
            EXPECT_EQ(row.probe(arg), before) << script;
        }
    }
}

TEST_F(CommandNumbers, EveryFloatAndVectorArgumentDoesWhatItsCommandSays) {
    const std::vector<Row> rows = Rows();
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
                if (c == 'f' || c == '3')
                    letters.push_back(c);
            if (letters.empty())
                continue;
            bool found = false;
            for (size_t r = 0; r < rows.size(); ++r) {
                const Row& row = rows[r];
                if (entry.name != std::string(row.className) || name != row.command)
                    continue;
                found = true;
                used.insert(r);
                ASSERT_EQ(row.args.size(), letters.size()) << entry.name << "." << name << ": one outcome per argument";
                // Whatever a command takes is read back, unless its description ignores it.
                for (const Arg& a : row.args) {
                    bool taken = false;
                    for (const Word& word : Words)
                        taken = taken || a.outcome.of(word.value).kind != Shown::Kind::Refused;
                    if (taken && !a.outcome.ignored) {
                        EXPECT_TRUE(row.probe) << entry.name << "." << name << ": a number taken is read back";
                    }
                }
                for (size_t k = 0; k < letters.size(); ++k) {
                    ++arguments;
                    const Reason* reason = row.args[k].outcome.reason;
                    SCOPED_TRACE(std::string(entry.name) + "." + name + " argument " + std::to_string(k) +
                                 (reason != nullptr ? std::string(", refused: ") + reason->why : ""));
                    Run(row, k, letters[k], *proto);
                }
            }
            EXPECT_TRUE(found) << entry.name << "." << name << " has float or vector arguments and no row";
        }
    }
    // The engine's tables hold some 650 float and vector arguments.
    EXPECT_GT(arguments, 640);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_TRUE(used.contains(r)) << "no such command: " << rows[r].className << "." << rows[r].command;
}

} // namespace
