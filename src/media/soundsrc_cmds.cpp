// The script commands of "csoundsrc".
#include <algorithm>

#include "core/classdescriptor.h"
#include "media/soundmgr.h"
#include "media/soundsrc.h"

namespace media {
namespace soundsrc_cmds {

CSoundSrc* Self(core::CBase* o) {
    return static_cast<CSoundSrc*>(o);
}

// Decibels to hundredths, at most 0 and at least -10000.
int32_t Hundredths(int32_t decibels) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{decibels} * 100, -10000, 0));
}

bool CmdSetSound(core::CBase* o, core::CCommandPrototype* p) {
    if (CSoundManager2* manager = GetSoundManager())
        Self(o)->waveIndex = manager->FindWaveIndex(p->ArgString(0));
    return true;
}

bool CmdReset(core::CBase* o, core::CCommandPrototype*) {
    CSoundSrc* s = Self(o);
    CSoundManager2* manager = GetSoundManager();
    if (manager != nullptr && s->IsActive() && manager->IsVoicePlaying(s->voiceIndex))
        manager->RewindVoice(s->voiceIndex);
    return true;
}

bool CmdSetLoop(core::CBase* o, core::CCommandPrototype* p) {
    CSoundSrc* s = Self(o);
    s->loop = p->ArgBool(0);
    CSoundManager2* manager = GetSoundManager();
    // The voice finishes its current pass.
    if (!s->loop && manager != nullptr && manager->IsVoicePlaying(s->voiceIndex))
        manager->PlayVoice(s->voiceIndex, false);
    return true;
}

bool CmdSetMinMaxDist(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->minDistance = p->ArgFloat(0);
    Self(o)->maxDistance = p->ArgFloat(1);
    return true;
}

bool CmdSetPitch(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->pitch = std::clamp(p->ArgInt(0), -8192, 8191);
    return true;
}

bool CmdUsePhysics(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->usePhysics = p->ArgBool(0);
    return true;
}

bool CmdSetPitchFactor(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->pitchFactor = p->ArgFloat(0);
    return true;
}

bool CmdSetVolFactor(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->volumeFactor = p->ArgFloat(0);
    return true;
}

bool CmdSetVol(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->volume = Hundredths(p->ArgInt(0));
    return true;
}

bool CmdSetConeAngles(core::CBase* o, core::CCommandPrototype* p) {
    auto angle = [](int32_t a) { return a > 359 || a < 0 ? 360 : a; };
    Self(o)->insideConeAngle = angle(p->ArgInt(0));
    Self(o)->outsideConeAngle = angle(p->ArgInt(1));
    return true;
}

bool CmdSetConeOutVol(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->coneOutsideVolume = Hundredths(p->ArgInt(0));
    return true;
}

bool CmdSetDopplerFactor(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->dopplerFactor = std::clamp(p->ArgFloat(0), 0.0f, 10.0f);
    return true;
}

bool CmdSetRolloffFactor(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->rolloffFactor = std::clamp(p->ArgFloat(0), 0.0f, 10.0f);
    return true;
}

const core::CommandDef Commands[] = {
    {"setsound", "v:s", "STAF", CmdSetSound, ""},
    {"reset", "v:v", "RSET", CmdReset, ""},
    {"setloop", "v:b", "STLP", CmdSetLoop, ""},
    {"setminmaxdist", "v:ff", "SMXD", CmdSetMinMaxDist, ""},
    {"setpitch", "v:i", "STPH", CmdSetPitch, ""},
    {"usephysics", "v:b", "UPHS", CmdUsePhysics, ""},
    {"setpitchfactor", "v:f", "PFTR", CmdSetPitchFactor, ""},
    {"setvolfactor", "v:f", "VFTR", CmdSetVolFactor, ""},
    {"setvol", "v:i", "STVL", CmdSetVol, ""},
    {"setconeangles", "v:ii", "STCA", CmdSetConeAngles, ""},
    {"setconeoutvol", "v:i", "STCV", CmdSetConeOutVol, ""},
    {"setdopplerfactor", "v:f", "DFTR", CmdSetDopplerFactor, ""},
    {"setrollofffactor", "v:f", "RFTR", CmdSetRolloffFactor, ""},
};

} // namespace soundsrc_cmds

core::CommandTable CSoundSrc::Commands() {
    return soundsrc_cmds::Commands;
}

} // namespace media
