// The script commands of the keyframe effect controllers. A setter reached through "ctrlcmd" changes that one
// instance; called on the template it changes the defaults new instances start from. Samples are different: the
// list is shared by all instances, so a sample command always extends the template's list.
#include <bit>
#include <cmath>
#include <string>

#include "core/classdescriptor.h"
#include "math/constants.h"
#include "sim/effectctrl2.h"

namespace sim {
namespace {

CEffectCtrl2Instance* Current(CEffectCtrl2& t) {
    return dynamic_cast<CEffectCtrl2Instance*>(t.GetCurrentInstance());
}

// Runs fn(template) for an object of a controller class of this family.
template <class Fn> bool OnTemplate(core::CBase* o, Fn fn) {
    CEffectCtrl2* t = CEffectCtrl2::Cast(o);
    return t != nullptr && fn(*t);
}

// Time in milliseconds, R, G, B, x, y and, with spin, a spin in degrees: (time, x, y, colour, spin). A colour part
// takes any number (255 from 1 up, 0 from 0 down, an infinity too); the time, the size factors and the spin are
// interpolated against their neighbours and must be numbers.
template <bool WithSpin> bool CmdAddColourSample(core::CBase* o, core::CCommandPrototype* p) {
    for (int i : {0, 4, 5, 6})
        if ((i < 6 || WithSpin) && !std::isfinite(p->ArgFloat(i)))
            return p->FailFor(o, "value out of range.");
    return OnTemplate(o, [p](CEffectCtrl2& t) {
        const uint32_t colour = KeyColour(p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3));
        const float values[4] = {p->ArgFloat(4), p->ArgFloat(5), std::bit_cast<float>(colour),
                                 WithSpin ? p->ArgFloat(6) * math::DegreesToRadians : 0.0f};
        t.EnsureSamples(4)->Append(p->ArgFloat(0) * 0.001f, values);
        return true;
    });
}

bool CmdAddFovSample(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CEffectCtrl2& t) {
        const float values[1] = {p->ArgFloat(1)};
        t.EnsureSamples(1)->Append(p->ArgFloat(0) * 0.001f, values);
        return true;
    });
}

bool CmdAddLightSample(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CEffectCtrl2& t) {
        const float values[4] = {p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3), 1.0f};
        t.EnsureSamples(4)->Append(p->ArgFloat(0) * 0.001f, values);
        return true;
    });
}

// A dual setter: fn(instance) on the instance being commanded, else fn(template) on the template's defaults.
template <class OnInstance, class OnDefaults>
bool SetOnCurrentOrTemplate(core::CBase* o, OnInstance onInstance, OnDefaults onDefaults) {
    return OnTemplate(o, [&](CEffectCtrl2& t) {
        if (CEffectCtrl2Instance* i = Current(t))
            onInstance(*i);
        else
            onDefaults(t);
        return true;
    });
}

bool CmdRepeatType(core::CBase* o, core::CCommandPrototype* p) {
    if (CEffectCtrl2::Cast(o) == nullptr)
        return false;
    const std::string& word = p->ArgString(0);
    RepeatType type;
    if (!RepeatTypeFromWord(word, type))
        return p->FailFor(o, "type '" + word + "' not defined.");
    return SetOnCurrentOrTemplate(
        o,
        [type](CEffectCtrl2Instance& i) {
            i.track.repeatType = type;
            i.track.Reset();
        },
        [type](CEffectCtrl2& t) { t.repeatType = type; });
}

bool CmdSetTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    const float scale = p->ArgFloat(0);
    return SetOnCurrentOrTemplate(
        o, [scale](CEffectCtrl2Instance& i) { i.track.timeScale = std::fabs(scale); },
        [scale](CEffectCtrl2& t) { t.timeScale = scale; });
}

// Another word fails without a message of its own.
bool CmdSetPlayDir(core::CBase* o, core::CCommandPrototype* p) {
    bool backward = false;
    if (CEffectCtrl2::Cast(o) == nullptr || !PlayDirFromWord(p->ArgString(0), backward))
        return false;
    return SetOnCurrentOrTemplate(
        o, [backward](CEffectCtrl2Instance& i) { i.track.SetPlayDir(backward); },
        [backward](CEffectCtrl2& t) { t.backward = backward; });
}

constexpr core::CommandDef RepeatTypeCommand = {
    "repeattype", "v:s", "REPT", CmdRepeatType, "repeattype [none|loop|cycle]", core::Mark::LevelObjects};
constexpr core::CommandDef TimeScaleCommand = {"settimescale",  "v:f", "STTS",
                                               CmdSetTimeScale, "",    core::Mark::LevelObjects};
constexpr core::CommandDef PlayDirCommand = {"setplaydir", "v:s", "SPLD", CmdSetPlayDir, "", core::Mark::LevelObjects};

const core::CommandDef ColourCommands[] = {
    {"addsample", "v:ffffff", "ADDS", CmdAddColourSample<false>, "addsample time R G B x y", core::Numbers::Any,
     core::Mark::LevelObjects},
    {"addsample2", "v:fffffff", "ADD2", CmdAddColourSample<true>, "addsample time R G B x y spin", core::Numbers::Any,
     core::Mark::LevelObjects},
    RepeatTypeCommand,
    TimeScaleCommand,
    PlayDirCommand,
};

const core::CommandDef FovCommands[] = {
    {"addsample", "v:ff", "ADDS", CmdAddFovSample, "addsample time fov", core::Mark::LevelObjects},
    RepeatTypeCommand,
    TimeScaleCommand,
    PlayDirCommand,
};

const core::CommandDef LightCommands[] = {
    {"addsample", "v:ffff", "ADDS", CmdAddLightSample, "addsample time R G B", core::Mark::LevelObjects},
    RepeatTypeCommand,
    TimeScaleCommand,
    PlayDirCommand,
};

} // namespace

core::CommandTable CCoronaCtrl2::Commands() {
    return ColourCommands;
}

core::CommandTable CGlowCtrl2::Commands() {
    return ColourCommands;
}

core::CommandTable CFovCtrl2::Commands() {
    return FovCommands;
}

core::CommandTable CLightCtrl2::Commands() {
    return LightCommands;
}

} // namespace sim
