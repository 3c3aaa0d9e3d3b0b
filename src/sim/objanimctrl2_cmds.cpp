// The script commands of "cobjanimctrl2". Setters and getters are dual-mode: through "ctrlcmd" they act on the
// commanded instance, otherwise on the template's defaults. The sample commands always append to the template's
// lists, which its instances share.
#include <cmath>
#include <string>

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "math/wholenumber.h"
#include "sim/objanimctrl2.h"
#include "sim/objanimmgr.h"

namespace sim {
namespace objanimctrl2_cmds {

using Instance = CObjAnimCtrl2Instance;

// The instance being commanded, or null.
Instance* Current(CObjAnimCtrl2* t) {
    // The cast also gives null for a current instance of another class, and the handlers then
    // behave as if none were commanded.
    return dynamic_cast<Instance*>(t->GetCurrentInstance());
}

bool FailInstanceOnly(core::CBase* o, core::CCommandPrototype* p) {
    // The outcome of FailFor is handed back as the command's own result, so a handler can fail and
    // report in one return.
    return p->FailFor(o, "call via 'ctrlcmd' only.");
}

// Runs fn(template) for an object of this class; a class below it that has no implementation yet makes plain
// objects, on which the command fails.
template <class Fn> bool OnTemplate(core::CBase* o, Fn fn) {
    // A failed cast returns false without calling fn, so the handlers' lambdas can rely on a valid
    // template. A null object takes the same path, as dynamic_cast of null gives null.
    CObjAnimCtrl2* t = CObjAnimCtrl2::Cast(o);
    return t != nullptr && fn(*t);
}

// A time, then Count values for the template's list of that kind.
// A time or a value that is no finite number would leave the track, and the object it moves, lost for good.
bool FailOutOfRange(core::CBase* o, core::CCommandPrototype* p) {
    return p->FailFor(o, "value out of range.");
}

template <Instance::Track Kind, int Count> bool CmdAddSample(core::CBase* o, core::CCommandPrototype* p) {
    // Argument 0 is the time and 1 to Count are the values, hence the inclusive bound: a position
    // sample checks four arguments. Checking all of them before touching the template means a
    // refused sample neither creates a list nor leaves half a key behind.
    for (int k = 0; k <= Count; ++k)
        if (!std::isfinite(p->ArgFloat(k)))
            return FailOutOfRange(o, p);
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        float v[Count];
        for (int k = 0; k < Count; ++k)
            v[k] = p->ArgFloat(k + 1);
        // The first sample of a kind creates its list with Count values per sample, the same width
        // as v. Instances made before that have no track for the kind, because MakeTrack skips
        // null lists.
        t.EnsureList(Kind, Count)->Append(p->ArgFloat(0), v);
        return true;
    });
}

bool CmdAddVisSample(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        // The flag is stored as a word instead of a float, and must be, since playback reads it
        // with Word and tests it against 0.
        t.EnsureList(Instance::Visibility, 1)->AppendWord(p->ArgFloat(0), p->ArgBool(1) ? 1u : 0u);
        return true;
    });
}

// Succeeds even when live instances keep the samples.
bool CmdClearSamples(core::CBase* o, core::CCommandPrototype*) {
    return OnTemplate(o, [](CObjAnimCtrl2& t) {
        t.ClearSamples();
        return true;
    });
}

bool CmdRepeatType(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        RepeatType type;
        // An unknown word fails here, before type is read; it has no value until the conversion
        // succeeds.
        if (!RepeatTypeFromWord(p->ArgString(0), type))
            return false;
        // On an instance this also restarts the tracks, since SetRepeatType resets them. On the
        // template it touches no existing instance and takes effect in those made later.
        if (Instance* i = Current(&t))
            i->SetRepeatType(type);
        else
            t.repeatType = type;
        return true;
    });
}

bool CmdGetRepeatType(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        Instance* i = Current(&t);
        // Unlike gettimescale, this does not fall back to the template's default: without a
        // commanded instance the command fails and sets no result.
        if (i == nullptr)
            return false;
        switch (i->GetRepeatType()) {
        case RepeatType::Loop:
            p->SetResultString(0, "loop");
            break;
        case RepeatType::Cycle:
            p->SetResultString(0, "cycle");
            break;
        default:
            p->SetResultString(0, "none");
            break;
        }
        return true;
    });
}

bool CmdSet2None(core::CBase* o, core::CCommandPrototype*) {
    return OnTemplate(o, [](CObjAnimCtrl2& t) {
        // Differs from "repeattype none" on an instance by not resetting: the tracks keep their
        // place and play out from there. On the template both commands do the same.
        if (Instance* i = Current(&t))
            i->SetRepeatTypeNone();
        else
            t.repeatType = RepeatType::None;
        return true;
    });
}

bool CmdFadeTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    // The duration is read as an integer, so just the target scale needs the finite check.
    if (!std::isfinite(p->ArgFloat(1)))
        return FailOutOfRange(o, p);
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        // The script gives milliseconds and the fade counts seconds, so 1500 becomes 1.5. The
        // template has no fade to start, so without an instance the command does nothing and still
        // succeeds.
        if (Instance* i = Current(&t))
            i->FadeTimeScale(static_cast<float>(p->ArgInt(0)) * 0.001f, p->ArgFloat(1));
        return true;
    });
}

bool CmdSetPlayDir(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        bool backward = false;
        // The word is checked before either target is touched, so an unknown direction leaves the
        // present one in force.
        if (!PlayDirFromWord(p->ArgString(0), backward))
            return false;
        if (Instance* i = Current(&t))
            i->SetPlayDir(backward);
        else
            t.backward = backward;
        return true;
    });
}

bool CmdReset(core::CBase* o, core::CCommandPrototype*) {
    return OnTemplate(o, [](CObjAnimCtrl2& t) {
        // ResetAndApply also writes the first samples into the object, so the jump back shows
        // without waiting for the next update. Without an instance there is nothing to rewind, and
        // the command still succeeds.
        if (Instance* i = Current(&t))
            i->ResetAndApply();
        return true;
    });
}

bool CmdGetAnimLength(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        // The length comes from the template's lists even through "ctrlcmd". Seconds become whole
        // milliseconds: 2.5 gives 2500.
        p->SetResultInt(0, math::TruncatedToInt32(t.GetAnimLength() * 1000.0f));
        return true;
    });
}

bool CmdGetCurrentAnimTime(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [p](CObjAnimCtrl2& t) {
        const Instance* i = Current(&t);
        // Fractions of a millisecond are cut off, not rounded: 1.2345 seconds reports 1234.
        // Without a commanded instance the answer is 0, which a script cannot tell from an
        // instance at its start.
        p->SetResultInt(0, i != nullptr ? math::TruncatedToInt32(i->GetCurrentTime() * 1000.0f) : 0);
        return true;
    });
}

bool CmdReferenceSampleData(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [o, p](CObjAnimCtrl2& t) {
        // The two failures are kept apart so a script learns whether the name was unknown or
        // belongs to another class. The template's own lists are given up just after both checks
        // pass.
        core::CBase* found = core::LookupArgument(p->ArgString(0));
        if (found == nullptr)
            return p->FailFor(o, "referenced ctrl no found!.");
        const CObjAnimCtrl2* other = CObjAnimCtrl2::Cast(found);
        if (other == nullptr)
            return p->FailFor(o, "referenced ctrl is not a cobjanimctrl2!.");
        t.ReferenceSampleData(*other);
        return true;
    });
}

// Hands the commanded instance's state to the manager's store, or takes it back.
template <auto Transfer> bool CmdTransferData(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, [o, p](CObjAnimCtrl2& t) {
        Instance* i = Current(&t);
        if (i == nullptr)
            return FailInstanceOnly(o, p);
        // Transfer is a pointer to a manager method, so saving and loading share this body and
        // differ in the table entry alone. When there is no manager, nothing is transferred and
        // the command still succeeds.
        if (CObjAnimManager2* manager = GetObjAnimManager())
            (manager->*Transfer)(*i);
        return true;
    });
}

// The second column gives the result type before the colon and the argument types after it. The
// argument letters must agree in order and type with the handler's Arg calls: "v:fffff" supplies
// CmdAddSample with a time and four rotation values.
const core::CommandDef Commands[] = {
    {"addpossample", "v:ffff", "ADPS", CmdAddSample<Instance::Position, 3>, "addpossample time x y z",
     core::Mark::LevelObjects},
    {"addrotsample", "v:fffff", "ADRS", CmdAddSample<Instance::Rotation, 4>, "addrotsample time x y z w",
     core::Mark::LevelObjects},
    {"addvissample", "v:fb", "ADVS", CmdAddVisSample, "addvissample time 0|1 ", core::Mark::LevelObjects},
    {"addsclsample", "v:ff", "ADSS", CmdAddSample<Instance::Scale, 1>, "addscalesample time scale",
     core::Mark::LevelObjects},
    {"clearsamples", "v:v", "CLRS", CmdClearSamples, "clearsamples", core::Mark::LevelObjects},
    {"repeattype", "v:s", "REPT", CmdRepeatType, "repeattype none | loop | cycle", core::Mark::LevelObjects},
    {"getrepeattype", "s:v", "GRPT", CmdGetRepeatType, "[none | loop | cycle] getrepeattype", core::Mark::LevelObjects},
    {"set2none", "v:v", "ST2N", CmdSet2None, "", core::Mark::LevelObjects},
    {"settimescale", "v:f", "STTS", CmdAnimSetTimeScale, "", core::Mark::LevelObjects},
    {"gettimescale", "f:v", "GTTS", CmdAnimGetTimeScale, "", core::Mark::LevelObjects},
    {"fadetimescale", "v:if", "FDTS", CmdFadeTimeScale, "", core::Mark::LevelObjects},
    {"setplaydir", "v:s", "SPLD", CmdSetPlayDir, "", core::Mark::LevelObjects},
    {"reset", "v:v", "RSET", CmdReset, "", core::Mark::LevelObjects},
    {"getanimlength", "i:v", "GAML", CmdGetAnimLength, "", core::Mark::LevelObjects},
    {"getcurrentanimtime", "i:v", "GCAT", CmdGetCurrentAnimTime, "", core::Mark::LevelObjects},
    {"referencesampledata", "i:s", "RSDT", CmdReferenceSampleData, "", core::Mark::LevelObjects},
    {"loaddata", "v:v", "LDDA", CmdTransferData<&CObjAnimManager2::LoadState>, "", core::Mark::LevelObjects},
    {"savedata", "v:v", "SDDA", CmdTransferData<&CObjAnimManager2::SaveState>, "", core::Mark::LevelObjects},
};

} // namespace objanimctrl2_cmds

bool CmdAnimSetTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    // Checked before the target is chosen, so a value that is not finite reaches neither an
    // instance nor the template's default.
    if (!std::isfinite(p->ArgFloat(0)))
        return objanimctrl2_cmds::FailOutOfRange(o, p);
    return objanimctrl2_cmds::OnTemplate(o, [p](CObjAnimCtrl2& t) {
        const float value = p->ArgFloat(0);
        if (objanimctrl2_cmds::Instance* i = objanimctrl2_cmds::Current(&t)) {
            // The order matters: FadeTimeScale takes the scale just set as its start, and its zero
            // duration stops BeginUpdate from stepping. With an old fade left running, the next
            // update would overwrite the new value.
            i->SetTimeScale(value);
            i->FadeTimeScale(0, value); // ends a running fade
        } else {
            t.timeScale = value;
        }
        return true;
    });
}

bool CmdAnimGetTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    return objanimctrl2_cmds::OnTemplate(o, [p](CObjAnimCtrl2& t) {
        const objanimctrl2_cmds::Instance* i = objanimctrl2_cmds::Current(&t);
        // The two sources can differ for the same setting: after -2 the template answers -2, while
        // an instance answers 2 because it keeps the absolute value.
        p->SetResultFloat(0, i != nullptr ? i->GetTimeScale() : t.timeScale);
        return true;
    });
}

core::CommandTable CObjAnimCtrl2::Commands() {
    // The namespace is spelled out because plain Commands would name this member function here.
    return objanimctrl2_cmds::Commands;
}

} // namespace sim
