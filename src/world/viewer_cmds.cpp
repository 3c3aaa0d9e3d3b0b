// The script commands of "cviewer". Times are given in milliseconds and the turn speeds in degrees per second;
// both are stored in seconds and radians.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "world/viewer.h"

namespace world {
namespace viewer_cmds {

constexpr float MinFov = 0.1f;
constexpr float MaxFov = 3.1415927f;
constexpr float RadiansPerDegree = 0.017453292f;
constexpr float DegreesPerRadian = 57.29578f;
constexpr float SecondsPerMs = 0.001f;
// The longest target path "getlink" answers, as the buffer it is written into holds.
constexpr size_t MaxLinkName = 255;

// Only the class init of CViewer registers these, and no class derives from "cviewer", so every object that
// answers them is one.
CViewer* Self(core::CBase* o) {
    return static_cast<CViewer*>(o);
}

float Fov(float x) {
    return std::clamp(x, MinFov, MaxFov);
}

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

// The plain fields: read, set, and the fields of view set within their bounds.
template <float CViewer::*Field> bool GetFloat(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->*Field);
    return true;
}
template <float CViewer::*Field> bool SetFloat(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->*Field = p->ArgFloat(0);
    return true;
}
template <float CViewer::*Field> bool SetFov(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->*Field = Fov(p->ArgFloat(0));
    return true;
}
template <bool CViewer::*Field> bool GetBool(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->*Field);
    return true;
}
template <bool CViewer::*Field> bool SetBool(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->*Field = p->ArgBool(0);
    return true;
}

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
            Self(o)->SetViewMode(m.mode);
            return true;
        }
    return false;
}

bool CmdGetViewMode(core::CBase* o, core::CCommandPrototype* p) {
    const char* name = "unknown viewmode";
    for (const ModeName& m : ShownNames)
        if (Self(o)->viewMode == m.mode)
            name = m.name;
    p->SetResultString(0, name);
    return true;
}

bool CmdSetViewDist(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = Self(o);
    c->viewDistance = p->ArgFloat(0);
    c->nearPlane = 5.0f;
    c->farPlane = c->viewDistance * static_cast<float>(c->rangeFactor);
    return true;
}

// With the zoom flag set only the current field of view changes, so the zoom later returns to the stored one.
bool CmdSetFov(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = Self(o);
    const float v = Fov(p->ArgFloat(0));
    if (!c->zoomFlag)
        c->storedFov = v;
    c->fovX = c->fovY = v;
    return true;
}

bool CmdSetZoomSpeed(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->zoomSpeed = std::max(p->ArgFloat(0), 0.01f);
    return true;
}

bool CmdSetRot(core::CBase* o, core::CCommandPrototype* p) {
    const math::Quat q{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)};
    Self(o)->SetRotation(q);
    Self(o)->SetAxesFromRotation(q);
    return true;
}

// A path that names no scene object keeps the current target and still succeeds.
bool CmdSetLink(core::CBase* o, core::CCommandPrototype* p) {
    core::CObjManager* kernel = core::GetObjManager();
    if (CObj* target = kernel != nullptr ? AsObj(kernel->Lookup(p->ArgString(0))) : nullptr)
        Self(o)->Link(target);
    return true;
}

bool CmdGetLink(core::CBase* o, core::CCommandPrototype* p) {
    const CObj* target = Self(o)->GetTarget();
    const std::string name = target != nullptr ? target->GetFullName() : std::string();
    p->SetResultString(0, std::string_view(name).substr(0, MaxLinkName));
    return true;
}

bool CmdSetHookOffset(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetHookOffset(math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)});
    return true;
}

bool CmdSetFocusDist(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->focusDistance = Self(o)->focusDistanceCurrent = p->ArgFloat(0);
    return true;
}
bool CmdSetTurnViewSpeed(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->turnViewSpeed = p->ArgFloat(0) * RadiansPerDegree;
    return true;
}
bool CmdGetTurnViewSpeed(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->turnViewSpeed * DegreesPerRadian);
    return true;
}
bool CmdSetFlybyDist(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->flybyDistance = std::clamp(p->ArgFloat(0), 0.0f, 10000.0f);
    return true;
}
bool CmdSetSmartViewOffsetV(core::CBase* o, core::CCommandPrototype* p) {
    const auto& v = p->ArgVector(0);
    Self(o)->smartViewOffset = math::Vec3{v[0], v[1], v[2]};
    return true;
}
bool CmdGetSmartViewOffsetV(core::CBase* o, core::CCommandPrototype* p) {
    const math::Vec3& v = Self(o)->GetSmartViewOffset();
    p->SetResultVector(0, v.x, v.y, v.z);
    return true;
}

// Switching the shake on repeats the last shake time.
bool CmdSetShakeFlag(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = Self(o);
    c->shakeActive = p->ArgBool(0);
    if (c->shakeActive)
        c->shakeRemaining = std::max(c->shakeTotal, 0.0f);
    return true;
}
// Restarts the countdown of a running shake but does not start one.
bool CmdSetShakeTime(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = Self(o);
    c->shakeTotal = p->ArgFloat(0) * SecondsPerMs;
    c->shakeRemaining = std::max(c->shakeTotal, 0.0f);
    return true;
}
bool CmdGetShakeTime(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->shakeTotal * 1000.0f);
    return true;
}
bool CmdSetShakeValV(core::CBase* o, core::CCommandPrototype* p) {
    const auto& v = p->ArgVector(0);
    Self(o)->shakeAmplitude = math::Vec3{v[0], v[1], v[2]};
    return true;
}
bool CmdGetShakeValV(core::CBase* o, core::CCommandPrototype* p) {
    const math::Vec3& v = Self(o)->shakeAmplitude;
    p->SetResultVector(0, v.x, v.y, v.z);
    return true;
}

bool CmdWatch(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->Watch(p->ArgString(0));
    return true;
}
bool CmdSetWatchTimings(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = Self(o);
    c->watchInTime = p->ArgFloat(0) * SecondsPerMs;
    c->watchHoldTime = p->ArgFloat(1) * SecondsPerMs;
    c->watchOutTime = p->ArgFloat(2) * SecondsPerMs;
    return true;
}
bool CmdGetWatchTimings(core::CBase* o, core::CCommandPrototype* p) {
    const CViewer* c = Self(o);
    p->SetResultInt(0, TruncatedMs(c->watchInTime));
    p->SetResultInt(1, TruncatedMs(c->watchHoldTime));
    p->SetResultInt(2, TruncatedMs(c->watchOutTime));
    return true;
}

bool CmdSetInterpolTurnViewSpeed(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->interpolationStartSpeed = p->ArgFloat(0) * RadiansPerDegree;
    Self(o)->interpolationEndSpeed = p->ArgFloat(1) * RadiansPerDegree;
    return true;
}
bool CmdSetInterpolTurnViewTime(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->interpolationTotal = p->ArgFloat(0) * SecondsPerMs;
    return true;
}
// Only the orbit interpolates; in other modes nothing happens.
bool CmdSetInterpolTurnViewFlag(core::CBase* o, core::CCommandPrototype* p) {
    CViewer* c = Self(o);
    if (c->viewMode != ViewTurn)
        return true;
    c->interpolationActive = p->ArgBool(0);
    if (c->interpolationActive && c->interpolationTotal > 0)
        c->interpolationRemaining = c->interpolationTotal;
    return true;
}
bool CmdSetInterpolTurnViewUpRatio(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->interpolationStartUpRatio = p->ArgFloat(0);
    Self(o)->interpolationEndUpRatio = p->ArgFloat(1);
    return true;
}
bool CmdSetInterpolTurnViewFocusDist(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->interpolationStartFocusDistance = std::max(p->ArgFloat(0), 0.0f);
    Self(o)->interpolationEndFocusDistance = std::max(p->ArgFloat(1), 0.0f);
    return true;
}
bool CmdGetTurnViewInterpolTimePassed(core::CBase* o, core::CCommandPrototype* p) {
    const CViewer* c = Self(o);
    p->SetResultInt(0, Ms(c->interpolationTotal - std::max(c->interpolationRemaining, 0.0f)));
    return true;
}
bool CmdGetTurnViewInterpolTimeRemain(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Ms(Self(o)->interpolationRemaining));
    return true;
}
bool CmdSetInterpolTurnViewDistB(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->interpolationExponent = std::max(p->ArgFloat(0), 0.0f);
    return true;
}

const core::CommandDef Commands[] = {
    {"setviewmode", "v:s", "SVMD", CmdSetViewMode, "setviewmode 'string'"},
    {"getviewmode", "s:v", "GVMD", CmdGetViewMode, "'string' getviewmode"},
    {"setviewdist", "v:f", "SVDT", CmdSetViewDist, "setviewdist 'real'"},
    {"setfov", "v:f", "SFOV", CmdSetFov, "setfov 'real'"},
    {"setfovstore", "v:f", "SFVS", SetFov<&CViewer::storedFov>, "setfovstore 'real'"},
    {"getfov", "f:v", "GFOV", GetFloat<&CViewer::fovX>, "'real' getfov"},
    {"getfovstore", "f:v", "GFVS", GetFloat<&CViewer::storedFov>, "'real' getfovstore"},
    {"setfovmin", "v:f", "SFVM", SetFov<&CViewer::minFov>, "setfovmin 'real'"},
    {"getfovmin", "f:v", "GFVM", GetFloat<&CViewer::minFov>, "'real' getfovmin"},
    {"setfovmax", "v:f", "SFVX", SetFov<&CViewer::maxFov>, "setfovmax 'real'"},
    {"getfovmax", "f:v", "GFVX", GetFloat<&CViewer::maxFov>, "'real' getfovmax"},
    {"setfovcockpit", "v:f", "SFVC", SetFov<&CViewer::cockpitFov>, "setfovcockpit 'real'"},
    {"getfovcockpit", "f:v", "GFVC", GetFloat<&CViewer::cockpitFov>, "'real' getfovcockpit"},
    {"setzoomspeed", "v:f", "SZMS", CmdSetZoomSpeed, "setzoomspeed 'real'"},
    {"getzoomspeed", "f:v", "GZMS", GetFloat<&CViewer::zoomSpeed>, "'real' getzoomspeed"},
    {"setzoomflag", "v:b", "SZMF", SetBool<&CViewer::zoomFlag>, "setzoomflag [0|1]"},
    {"getzoomflag", "b:v", "GZMF", GetBool<&CViewer::zoomFlag>, "[0|1] getzoomflag"},
    {"setrot", "v:ffff", "SROT", CmdSetRot, "setrot 'real' 'real' 'real' 'real'"},
    {"setlink", "v:s", "SLNK", CmdSetLink, "setlink 'string'"},
    {"getlink", "s:v", "GLNK", CmdGetLink, "'string' getlink"},
    {"sethookoffset", "v:fff", "SHOF", CmdSetHookOffset, ""},
    {"setviewplane", "v:f", "SVPL", core::CommandNoOp, "setviewplane 'real'"},
    {"setfocusdist", "v:f", "SFCD", CmdSetFocusDist, "setfocusdist 'real'"},
    {"getfocusdist", "f:v", "GFCD", GetFloat<&CViewer::focusDistance>, "'real' getfocusdist"},
    {"setfocusdistcurrent", "v:f", "SFDS", SetFloat<&CViewer::focusDistanceCurrent>, "setfocusdistcurrent 'real'"},
    {"getfocusdistcurrent", "f:v", "GFDS", GetFloat<&CViewer::focusDistanceCurrent>, "'real' getfocusdistcurrent"},
    {"sethookinertiaflag", "v:b", "SHIF", SetBool<&CViewer::hookInertia>, "sethookinertiaflag 'bool'"},
    {"gethookinertiaflag", "b:v", "GHIF", GetBool<&CViewer::hookInertia>, "'bool' gethookinertiaflag"},
    {"setturnviewspeed", "v:f", "STVS", CmdSetTurnViewSpeed, "setturnviewspeed 'real'"},
    {"getturnviewspeed", "f:v", "GTVS", CmdGetTurnViewSpeed, "'real' getturnviewspeed"},
    {"setturnviewupratio", "v:f", "STVR", SetFloat<&CViewer::turnViewUpRatio>, "setturnviewupratio 'real'"},
    {"getturnviewupratio", "f:v", "GTVR", GetFloat<&CViewer::turnViewUpRatio>, "'real' getturnviewupratio"},
    {"setflybydist", "v:f", "SFBD", CmdSetFlybyDist, "setflybydist 'real'"},
    {"getflybydist", "f:v", "GFBD", GetFloat<&CViewer::flybyDistance>, "'real' getflybydist"},
    {"setsmartviewoffsetv", "v:3", "SSVV", CmdSetSmartViewOffsetV, "setsmartviewoffsetv 'vector'"},
    {"getsmartviewoffsetv", "3:v", "GSVV", CmdGetSmartViewOffsetV, "'vector' getsmartviewoffsetv"},
    {"setconsiderheightflag", "v:b", "SCHF", SetBool<&CViewer::considerHeight>, "setconsiderheightflag [0|1]"},
    {"getconsiderheightflag", "b:v", "GCHF", GetBool<&CViewer::considerHeight>, "[0|1] getconsiderheightflag"},
    {"setshakeflag", "v:b", "SSHF", CmdSetShakeFlag, "setshakeflag [0|1]"},
    {"getshakeflag", "b:v", "GSHF", GetBool<&CViewer::shakeActive>, "[0|1] getshakeflag"},
    {"setshaketime", "v:f", "SSHT", CmdSetShakeTime, "setshaketime in milliseconds"},
    {"getshaketime", "f:v", "GSHT", CmdGetShakeTime, "[milliseconds] getshaketime"},
    {"setshakevalv", "v:3", "SSHV", CmdSetShakeValV, "setshakevalv [VECTOR] in worldunits"},
    {"getshakevalv", "3:v", "GSHV", CmdGetShakeValV, "[VECTOR] getshakeval"},
    {"watch", "v:s", "WTCH", CmdWatch, "watch [object]"},
    {"setwatchtimings", "v:fff", "SWTC", CmdSetWatchTimings, "setwatchtimings [in hold out in ms]"},
    {"getwatchtimings", "iii:v", "GWTC", CmdGetWatchTimings, "[in hold out in ms] getwatchtimings"},
    {"setinterpolturnviewspeed", "v:ff", "SITS", CmdSetInterpolTurnViewSpeed,
     "setinterpolturnviewspeed [start end in angle/sec]"},
    {"setinterpolturnviewtime", "v:f", "SITT", CmdSetInterpolTurnViewTime,
     "setinterpolturnviewtime [time in Milliseconds]"},
    {"setinterpolturnviewflag", "v:b", "SITV", CmdSetInterpolTurnViewFlag, "setinterpolturnviewflag [0|1]"},
    {"getinterpolturnviewflag", "b:v", "GITV", GetBool<&CViewer::interpolationActive>, "[0|1] getinterpolturnviewflag"},
    {"setinterpolturnviewupratio", "v:ff", "SITR", CmdSetInterpolTurnViewUpRatio,
     "setinterpolturnviewupratio [start end [-100..0..100]"},
    {"setinterpolturnviewfocusdist", "v:ff", "SITF", CmdSetInterpolTurnViewFocusDist,
     "setinterpolturnviewfocusdist [start end [0..X]"},
    {"getinterpolfocusdist", "f:v", "GIII", GetFloat<&CViewer::focusDistanceCurrent>, "'real' getinterpolfocusdist"},
    {"getturnviewinterpoltimepassed", "i:v", "GITP", CmdGetTurnViewInterpolTimePassed,
     "'int' getturnviewinterpoltimepassed"},
    {"getturnviewinterpoltimeremain", "i:v", "GITR", CmdGetTurnViewInterpolTimeRemain,
     "'int' getturnviewinterpoltimeremain"},
    {"setinterpolturnviewdistb", "v:f", "SITB", CmdSetInterpolTurnViewDistB,
     "setinterpolturnviewdistb [REAL 0.0f - inf]"},
    {"getinterpolturnviewdistb", "f:v", "GITB", GetFloat<&CViewer::interpolationExponent>,
     "[REAL 0.0f - inf] getinterpolturnviewdistb"},
};

} // namespace viewer_cmds

void CViewer::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, viewer_cmds::Commands);
}

} // namespace world
