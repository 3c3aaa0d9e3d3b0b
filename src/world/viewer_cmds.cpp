// The script commands of "cviewer". Times are given in milliseconds and the turn speeds in degrees per second;
// both are stored in seconds and radians.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "math/constants.h"
#include "math/quaternion.h"
#include "world/transformchecks.h"
#include "world/viewer.h"

namespace world {
namespace viewer_cmds {

// The part of the camera a bound command acts on.
template <class Part> Part* PartOf(core::CBase* o, core::CCommandPrototype*) {
    return core::Self<CViewer>(o);
}

constexpr float MinFov = 0.1f;
constexpr float MaxFov = 3.1415927f;
constexpr float DegreesPerRadian = 57.29578f;
// The longest target path "getlink" answers, as the buffer it is written into holds.
constexpr size_t MaxLinkName = 255;

// Seconds back to whole milliseconds, truncated toward zero in double (so that 0.033 s answers 32), bounded to
// the integer range.
int32_t TruncatedMs(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    if (!(ms > -2147483648.0))
        return ms < 0 ? INT32_MIN : 0;
    return static_cast<int32_t>(std::min(ms, 2147483647.0));
}

int32_t Ms(float seconds) {
    return std::max(TruncatedMs(seconds), 0);
}

// What the bound commands do to a value on its way in or out. The clamps take every number, infinities included.
struct FovRange {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float x) { return std::clamp(x, MinFov, MaxFov); }
};
// Not below 0.01; an infinite speed is kept (a zoom that is done at once) and -inf gives 0.01.
struct AtLeastHundredth {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float x) { return std::max(x, 0.01f); }
    static bool Accepts(float x) { return !std::isnan(x); }
};
// Not below 0; an infinite exponent is kept (the orbit's values hold their start until its last frame) and -inf
// gives 0.
struct AtLeastZero {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float x) { return std::max(x, 0.0f); }
    static bool Accepts(float x) { return !std::isnan(x); }
};
struct RadiansToDegrees {
    static float Apply(float x) { return x * DegreesPerRadian; }
};
struct SecondsToMs {
    static float Apply(float x) { return x * 1000.0f; }
};
struct SecondsToWholeMs {
    static int32_t Apply(float x) { return Ms(x); }
};

// A distance or an offset the camera places itself by (through Rule): refused when it lies beyond the farthest
// distance the view can square.
template <class Rule = core::AsIs> struct Distance {
    template <class V> static auto Apply(V value) { return Rule::Apply(value); }
    static bool Accepts(float d) { return std::isfinite(d) && std::fabs(d) <= math::MaxViewDistance; }
    static bool Accepts(const math::Vec3& v) { return Accepts(v.x) && Accepts(v.y) && Accepts(v.z); }
};

// A time in milliseconds kept in seconds that the camera counts down and divides by (the shake's share of its time,
// a watch phase's, the orbit's interpolation): an infinite one would leave inf / inf there and is refused; one any
// distance below 0, an infinite one too, is simply over, and nothing is divided by it.
struct CountdownMs {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float ms) { return core::MsToSeconds::Apply(ms); }
    static bool Accepts(float seconds) { return seconds < INFINITY; }
};

// Not below 0, and no farther than the camera can place itself: an infinite focus distance is the farthest there is.
struct FocusDistanceAtLeastZero {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float d) { return std::max(std::min(d, math::MaxViewDistance), 0.0f); }
};

struct ModeName {
    const char* name;
    int32_t mode;
};

// The names "setviewmode" takes, in the order they are compared.
constexpr ModeName RequestNames[] = {
    {"observer", ViewObserver},    {"external", ViewExternal},  {"hooked", ViewHooked}, {"flyby", ViewFlyby},
    {"smart", ViewSmart},          {"3dsmax", View3dsMax},      {"turn", ViewTurn},     {"back", ViewBack},
    {"hooked_fix", ViewHookedFix}, {"smart_fix", ViewSmartFix},
};

// The names "getviewmode" answers; the transitions, the requests and the watch have none.
constexpr ModeName ShownNames[] = {
    {"observer", ViewObserver}, {"external", ViewExternal}, {"hooked", ViewHooked}, {"flyby", ViewFlyby},
    {"smart", ViewSmart},       {"turn", ViewTurn},         {"3dsmax", View3dsMax}, {"back", ViewBack},
};

// An unknown name fails without a message of its own.
bool CmdSetViewMode(core::CBase* o, core::CCommandPrototype* p) {
    for (const ModeName& m : RequestNames)
        if (p->ArgString(0) == m.name) {
            core::Self<CViewer>(o)->SetViewMode(m.mode);
            return true;
        }
    return false;
}

bool CmdGetViewMode(core::CBase* o, core::CCommandPrototype* p) {
    const char* name = "unknown viewmode";
    for (const ModeName& m : ShownNames)
        if (core::Self<CViewer>(o)->viewMode == m.mode)
            name = m.name;
    p->SetResultString(0, name);
    return true;
}

bool CmdSetViewDist(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CViewer>(o)->SetViewDistance(p->ArgFloat(0)))
        return p->FailFor(o, "value out of range.");
    return true;
}

// Refused as every scene object's "setrot" refuses it; the axes are turned by the quaternion as given, brought
// into the float range first when its squares would leave it.
bool CmdSetRot(core::CBase* o, core::CCommandPrototype* p) {
    const math::Quat q{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)};
    CViewer* c = core::Self<CViewer>(o);
    if (!RotationUsable(*c, q, o, p))
        return false;
    math::Quat axes = q;
    math::QuatMakeNormalizable(axes);
    c->SetRotation(q);
    c->SetAxesFromRotation(axes);
    return true;
}

// A path that names no scene object keeps the current target and still succeeds.
bool CmdSetLink(core::CBase* o, core::CCommandPrototype* p) {
    if (CObj* target = AsObj(core::LookupArgument(p->ArgString(0))))
        core::Self<CViewer>(o)->Link(target);
    return true;
}

bool CmdGetLink(core::CBase* o, core::CCommandPrototype* p) {
    const CObj* target = core::Self<CViewer>(o)->GetTarget();
    const std::string name = target != nullptr ? target->GetFullName() : std::string();
    p->SetResultString(0, std::string_view(name).substr(0, MaxLinkName));
    return true;
}

bool CmdSetFocusDist(core::CBase* o, core::CCommandPrototype* p) {
    if (!Distance<>::Accepts(p->ArgFloat(0)))
        return p->FailFor(o, "value out of range.");
    core::Self<CViewer>(o)->SetFocusDistance(p->ArgFloat(0));
    return true;
}
// Switching the shake on repeats the last shake time.
bool CmdSetShakeFlag(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = core::Self<CViewer>(o);
    c->shakeActive = p->ArgBool(0);
    if (c->shakeActive)
        c->shakeRemaining = std::max(c->shakeTotal, 0.0f);
    return true;
}
// Restarts the countdown of a running shake but does not start one.
bool CmdSetShakeTime(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = core::Self<CViewer>(o);
    if (!CountdownMs::Accepts(CountdownMs::Apply(p->ArgFloat(0))))
        return p->FailFor(o, "value out of range.");
    c->shakeTotal = CountdownMs::Apply(p->ArgFloat(0));
    c->shakeRemaining = std::max(c->shakeTotal, 0.0f);
    return true;
}
} // namespace viewer_cmds

core::CommandTable CViewer::Commands() {
    using Projection = core::On<&viewer_cmds::PartOf<ViewerProjection>>;
    using Chase = core::On<&viewer_cmds::PartOf<ViewerChase>>;
    using Orbit = core::On<&viewer_cmds::PartOf<ViewerOrbit>>;
    using Shake = core::On<&viewer_cmds::PartOf<ViewerShake>>;
    using Watch = core::On<&viewer_cmds::PartOf<ViewerWatch>>;
    // These read what the camera keeps to itself, so they are written here, where its parts are open.
    constexpr core::CommandHandler getWatchTimings = [](core::CBase* o, core::CCommandPrototype* p) {
        const CViewer* c = core::Self<CViewer>(o);
        p->SetResultInt(0, viewer_cmds::TruncatedMs(c->watchInTime));
        p->SetResultInt(1, viewer_cmds::TruncatedMs(c->watchHoldTime));
        p->SetResultInt(2, viewer_cmds::TruncatedMs(c->watchOutTime));
        return true;
    };
    // Only the orbit interpolates; in other modes nothing happens.
    constexpr core::CommandHandler setInterpolTurnViewFlag = [](core::CBase* o, core::CCommandPrototype* p) {
        CViewer* c = core::Self<CViewer>(o);
        if (c->viewMode != ViewTurn)
            return true;
        c->interpolationActive = p->ArgBool(0);
        if (c->interpolationActive && c->interpolationTotal > 0)
            c->interpolationRemaining = c->interpolationTotal;
        return true;
    };
    constexpr core::CommandHandler getTurnViewInterpolTimePassed = [](core::CBase* o, core::CCommandPrototype* p) {
        const CViewer* c = core::Self<CViewer>(o);
        p->SetResultInt(0, viewer_cmds::Ms(c->interpolationTotal - std::max(c->interpolationRemaining, 0.0f)));
        return true;
    };
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setviewmode", "v:s", "SVMD", viewer_cmds::CmdSetViewMode, "setviewmode 'string'", LevelObjects},
        {"getviewmode", "s:v", "GVMD", viewer_cmds::CmdGetViewMode, "'string' getviewmode", LevelObjects},
        {"setviewdist", "v:f", "SVDT", viewer_cmds::CmdSetViewDist, "setviewdist 'real'", LevelObjects},
        {"setfov", "v:f", "SFOV", core::Call<&CViewer::SetFov, viewer_cmds::FovRange>, "setfov 'real'", LevelObjects},
        {"setfovstore", "v:f", "SFVS", &Projection::Set<&ViewerProjection::storedFov, viewer_cmds::FovRange>,
         "setfovstore 'real'", LevelObjects},
        {"getfov", "f:v", "GFOV", &Projection::Get<&ViewerProjection::fovX>, "'real' getfov", LevelObjects},
        {"getfovstore", "f:v", "GFVS", &Projection::Get<&ViewerProjection::storedFov>, "'real' getfovstore",
         LevelObjects},
        {"setfovmin", "v:f", "SFVM", &Projection::Set<&ViewerProjection::minFov, viewer_cmds::FovRange>,
         "setfovmin 'real'", LevelObjects},
        {"getfovmin", "f:v", "GFVM", &Projection::Get<&ViewerProjection::minFov>, "'real' getfovmin", LevelObjects},
        {"setfovmax", "v:f", "SFVX", &Projection::Set<&ViewerProjection::maxFov, viewer_cmds::FovRange>,
         "setfovmax 'real'", LevelObjects},
        {"getfovmax", "f:v", "GFVX", &Projection::Get<&ViewerProjection::maxFov>, "'real' getfovmax", LevelObjects},
        {"setfovcockpit", "v:f", "SFVC", &Projection::Set<&ViewerProjection::cockpitFov, viewer_cmds::FovRange>,
         "setfovcockpit 'real'", LevelObjects},
        {"getfovcockpit", "f:v", "GFVC", &Projection::Get<&ViewerProjection::cockpitFov>, "'real' getfovcockpit",
         LevelObjects},
        {"setzoomspeed", "v:f", "SZMS", &Projection::Set<&ViewerProjection::zoomSpeed, viewer_cmds::AtLeastHundredth>,
         "setzoomspeed 'real'", LevelObjects},
        {"getzoomspeed", "f:v", "GZMS", &Projection::Get<&ViewerProjection::zoomSpeed>, "'real' getzoomspeed",
         LevelObjects},
        {"setzoomflag", "v:b", "SZMF", &Projection::Set<&ViewerProjection::zoomFlag>, "setzoomflag [0|1]",
         LevelObjects},
        {"getzoomflag", "b:v", "GZMF", &Projection::Get<&ViewerProjection::zoomFlag>, "[0|1] getzoomflag",
         LevelObjects},
        {"setrot", "v:ffff", "SROT", viewer_cmds::CmdSetRot, "setrot 'real' 'real' 'real' 'real'", LevelObjects},
        {"setlink", "v:s", "SLNK", viewer_cmds::CmdSetLink, "setlink 'string'", LevelObjects},
        {"getlink", "s:v", "GLNK", viewer_cmds::CmdGetLink, "'string' getlink", LevelObjects},
        {"sethookoffset", "v:fff", "SHOF", core::Call<&CViewer::SetHookOffset, viewer_cmds::Distance<>>, "",
         LevelObjects},
        {"setviewplane", "v:f", "SVPL", core::CommandNoOp, "setviewplane 'real'", LevelObjects},
        {"setfocusdist", "v:f", "SFCD", viewer_cmds::CmdSetFocusDist, "setfocusdist 'real'", LevelObjects},
        {"getfocusdist", "f:v", "GFCD", &Chase::Get<&ViewerChase::focusDistance>, "'real' getfocusdist", LevelObjects},
        {"setfocusdistcurrent", "v:f", "SFDS", &Chase::Set<&ViewerChase::focusDistanceCurrent, viewer_cmds::Distance<>>,
         "setfocusdistcurrent 'real'", LevelObjects},
        {"getfocusdistcurrent", "f:v", "GFDS", &Chase::Get<&ViewerChase::focusDistanceCurrent>,
         "'real' getfocusdistcurrent", LevelObjects},
        {"sethookinertiaflag", "v:b", "SHIF", &Chase::Set<&ViewerChase::hookInertia>, "sethookinertiaflag 'bool'",
         LevelObjects},
        {"gethookinertiaflag", "b:v", "GHIF", &Chase::Get<&ViewerChase::hookInertia>, "'bool' gethookinertiaflag",
         LevelObjects},
        {"setturnviewspeed", "v:f", "STVS",
         &Orbit::Set<&ViewerOrbit::turnViewSpeed, core::Finite<core::DegreesToRadians>>, "setturnviewspeed 'real'",
         LevelObjects},
        {"getturnviewspeed", "f:v", "GTVS", &Orbit::Get<&ViewerOrbit::turnViewSpeed, viewer_cmds::RadiansToDegrees>,
         "'real' getturnviewspeed", LevelObjects},
        {"setturnviewupratio", "v:f", "STVR", &Orbit::Set<&ViewerOrbit::turnViewUpRatio, core::Finite<>>,
         "setturnviewupratio 'real'", LevelObjects},
        {"getturnviewupratio", "f:v", "GTVR", &Orbit::Get<&ViewerOrbit::turnViewUpRatio>, "'real' getturnviewupratio",
         LevelObjects},
        {"setflybydist", "v:f", "SFBD", &Chase::Set<&ViewerChase::flybyDistance, core::Clamp<0, 10000>>,
         "setflybydist 'real'", LevelObjects},
        {"getflybydist", "f:v", "GFBD", &Chase::Get<&ViewerChase::flybyDistance>, "'real' getflybydist", LevelObjects},
        {"setsmartviewoffsetv", "v:3", "SSVV", &Chase::Set<&ViewerChase::smartViewOffset, viewer_cmds::Distance<>>,
         "setsmartviewoffsetv 'vector'", LevelObjects},
        {"getsmartviewoffsetv", "3:v", "GSVV", core::Call<&CViewer::GetSmartViewOffset>, "'vector' getsmartviewoffsetv",
         LevelObjects},
        {"setconsiderheightflag", "v:b", "SCHF", &Chase::Set<&ViewerChase::considerHeight>,
         "setconsiderheightflag [0|1]", LevelObjects},
        {"getconsiderheightflag", "b:v", "GCHF", &Chase::Get<&ViewerChase::considerHeight>,
         "[0|1] getconsiderheightflag", LevelObjects},
        {"setshakeflag", "v:b", "SSHF", viewer_cmds::CmdSetShakeFlag, "setshakeflag [0|1]", LevelObjects},
        {"getshakeflag", "b:v", "GSHF", &Shake::Get<&ViewerShake::shakeActive>, "[0|1] getshakeflag", LevelObjects},
        {"setshaketime", "v:f", "SSHT", viewer_cmds::CmdSetShakeTime, "setshaketime in milliseconds",
         core::Numbers::Any, LevelObjects},
        {"getshaketime", "f:v", "GSHT", &Shake::Get<&ViewerShake::shakeTotal, viewer_cmds::SecondsToMs>,
         "[milliseconds] getshaketime", LevelObjects},
        {"setshakevalv", "v:3", "SSHV", &Shake::Set<&ViewerShake::shakeAmplitude, viewer_cmds::Distance<>>,
         "setshakevalv [VECTOR] in worldunits", LevelObjects},
        {"getshakevalv", "3:v", "GSHV", &Shake::Get<&ViewerShake::shakeAmplitude>, "[VECTOR] getshakeval",
         LevelObjects},
        {"watch", "v:s", "WTCH", core::Call<&CViewer::Watch>, "watch [object]", LevelObjects},
        {"setwatchtimings", "v:fff", "SWTC",
         &Watch::SetAll<core::Via<&ViewerWatch::watchInTime, viewer_cmds::CountdownMs>,
                        core::Via<&ViewerWatch::watchHoldTime, viewer_cmds::CountdownMs>,
                        core::Via<&ViewerWatch::watchOutTime, viewer_cmds::CountdownMs>>,
         "setwatchtimings [in hold out in ms]", LevelObjects},
        {"getwatchtimings", "iii:v", "GWTC", getWatchTimings, "[in hold out in ms] getwatchtimings", LevelObjects},
        {"setinterpolturnviewspeed", "v:ff", "SITS",
         &Orbit::SetAll<core::Via<&ViewerOrbit::interpolationStartSpeed, core::Finite<core::DegreesToRadians>>,
                        core::Via<&ViewerOrbit::interpolationEndSpeed, core::Finite<core::DegreesToRadians>>>,
         "setinterpolturnviewspeed [start end in angle/sec]", LevelObjects},
        {"setinterpolturnviewtime", "v:f", "SITT",
         &Orbit::Set<&ViewerOrbit::interpolationTotal, viewer_cmds::CountdownMs>,
         "setinterpolturnviewtime [time in Milliseconds]", LevelObjects},
        {"setinterpolturnviewflag", "v:b", "SITV", setInterpolTurnViewFlag, "setinterpolturnviewflag [0|1]",
         LevelObjects},
        {"getinterpolturnviewflag", "b:v", "GITV", &Orbit::Get<&ViewerOrbit::interpolationActive>,
         "[0|1] getinterpolturnviewflag", LevelObjects},
        {"setinterpolturnviewupratio", "v:ff", "SITR",
         &Orbit::SetAll<core::Via<&ViewerOrbit::interpolationStartUpRatio, core::Finite<>>,
                        core::Via<&ViewerOrbit::interpolationEndUpRatio, core::Finite<>>>,
         "setinterpolturnviewupratio [start end [-100..0..100]", LevelObjects},
        {"setinterpolturnviewfocusdist", "v:ff", "SITF",
         &Orbit::SetAll<core::Via<&ViewerOrbit::interpolationStartFocusDistance, viewer_cmds::FocusDistanceAtLeastZero>,
                        core::Via<&ViewerOrbit::interpolationEndFocusDistance, viewer_cmds::FocusDistanceAtLeastZero>>,
         "setinterpolturnviewfocusdist [start end [0..X]", LevelObjects},
        {"getinterpolfocusdist", "f:v", "GIII", &Chase::Get<&ViewerChase::focusDistanceCurrent>,
         "'real' getinterpolfocusdist", LevelObjects},
        {"getturnviewinterpoltimepassed", "i:v", "GITP", getTurnViewInterpolTimePassed,
         "'int' getturnviewinterpoltimepassed", LevelObjects},
        {"getturnviewinterpoltimeremain", "i:v", "GITR",
         &Orbit::Get<&ViewerOrbit::interpolationRemaining, viewer_cmds::SecondsToWholeMs>,
         "'int' getturnviewinterpoltimeremain", LevelObjects},
        {"setinterpolturnviewdistb", "v:f", "SITB",
         &Orbit::Set<&ViewerOrbit::interpolationExponent, viewer_cmds::AtLeastZero>,
         "setinterpolturnviewdistb [REAL 0.0f - inf]", LevelObjects},
        {"getinterpolturnviewdistb", "f:v", "GITB", &Orbit::Get<&ViewerOrbit::interpolationExponent>,
         "[REAL 0.0f - inf] getinterpolturnviewdistb", LevelObjects},
    };
    return rows;
}

} // namespace world
