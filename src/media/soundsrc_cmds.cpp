// The script commands of "csoundsrc".
#include <algorithm>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "media/soundmgr.h"
#include "media/soundsrc.h"

namespace media {
namespace soundsrc_cmds {

// Decibels to hundredths, at most 0 and at least -10000.
struct DecibelsToHundredths {
    static int32_t Apply(int32_t decibels) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{decibels} * 100, -10000, 0));
    }
};

// An angle outside 0..359 degrees means the full circle.
struct ConeAngle {
    static int32_t Apply(int32_t degrees) { return degrees > 359 || degrees < 0 ? 360 : degrees; }
};

bool CmdSetSound(core::CBase* o, core::CCommandPrototype* p) {
    if (CSoundManager2* manager = GetSoundManager())
        core::Self<CSoundSrc>(o)->waveIndex = manager->FindWaveIndex(p->ArgString(0));
    return true;
}

bool CmdReset(core::CBase* o, core::CCommandPrototype*) {
    CSoundSrc* s = core::Self<CSoundSrc>(o);
    CSoundManager2* manager = GetSoundManager();
    if (manager != nullptr && s->IsActive() && manager->IsVoicePlaying(s->voiceIndex))
        manager->RewindVoice(s->voiceIndex);
    return true;
}

bool CmdSetLoop(core::CBase* o, core::CCommandPrototype* p) {
    CSoundSrc* s = core::Self<CSoundSrc>(o);
    s->loop = p->ArgBool(0);
    CSoundManager2* manager = GetSoundManager();
    // The voice finishes its current pass.
    if (!s->loop && manager != nullptr && manager->IsVoicePlaying(s->voiceIndex))
        manager->PlayVoice(s->voiceIndex, false);
    return true;
}

const core::CommandDef Commands[] = {
    {"setsound", "v:s", "STAF", CmdSetSound, "", core::Mark::LevelObjects},
    {"reset", "v:v", "RSET", CmdReset, "", core::Mark::LevelObjects},
    {"setloop", "v:b", "STLP", CmdSetLoop, "", core::Mark::LevelObjects},
    // The maximum distance only decides whether the source is heard at all (the distance squared against it
    // squared): an infinite one is heard everywhere. The minimum is drawn and places the sound's fall-off.
    {"setminmaxdist", "v:ff", "SMXD",
     core::SetAll<&CSoundSrc::minDistance, core::Via<&CSoundSrc::maxDistance, core::Unbounded<>>>, "",
     core::Mark::LevelObjects},
    {"setpitch", "v:i", "STPH", core::Set<&CSoundSrc::pitch, core::Clamp<-8192, 8191>>, "", core::Mark::LevelObjects},
    {"usephysics", "v:b", "UPHS", core::Set<&CSoundSrc::usePhysics>, "", core::Mark::LevelObjects},
    {"setpitchfactor", "v:f", "PFTR", core::Set<&CSoundSrc::pitchFactor>, "", core::Mark::LevelObjects},
    {"setvolfactor", "v:f", "VFTR", core::Set<&CSoundSrc::volumeFactor>, "", core::Mark::LevelObjects},
    {"setvol", "v:i", "STVL", core::Set<&CSoundSrc::volume, DecibelsToHundredths>, "", core::Mark::LevelObjects},
    {"setconeangles", "v:ii", "STCA",
     core::SetAll<core::Via<&CSoundSrc::insideConeAngle, ConeAngle>,
                  core::Via<&CSoundSrc::outsideConeAngle, ConeAngle>>,
     "", core::Mark::LevelObjects},
    {"setconeoutvol", "v:i", "STCV", core::Set<&CSoundSrc::coneOutsideVolume, DecibelsToHundredths>, "",
     core::Mark::LevelObjects},
    {"setdopplerfactor", "v:f", "DFTR", core::Set<&CSoundSrc::dopplerFactor, core::Clamp<0, 10>>, "",
     core::Mark::LevelObjects},
    {"setrollofffactor", "v:f", "RFTR", core::Set<&CSoundSrc::rolloffFactor, core::Clamp<0, 10>>, "",
     core::Mark::LevelObjects},
};

} // namespace soundsrc_cmds

core::CommandTable CSoundSrc::Commands() {
    return soundsrc_cmds::Commands;
}

} // namespace media
