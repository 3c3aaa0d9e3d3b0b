// The script commands of "csoundmgr". The bank loads succeed as commands whatever the load gave (scripts rely on
// it); a failure is logged with the manager's error text.
#include <algorithm>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/log.h"
#include "media/soundmgr.h"

namespace media {
namespace soundmgr_cmds {

// Decibels to hundredths, saturating at the int range.
int32_t Hundredths(int32_t decibels) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{decibels} * 100, INT32_MIN, INT32_MAX));
}

// Scripts pass volumes from sliders and their own arithmetic, so anything past either end (even an infinity) is
// pinned to that end rather than refused; a NaN has no end to pin to and is still refused.
using Volume = core::Clamp<0, 1>;

bool CmdSetScript(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CSoundManager2>(o)->LoadMusicScript(p->ArgString(0)))
        return p->FailFor(o, "loading music script failed.");
    return true;
}

// Loads through the manager's loader; the command succeeds either way and a failure goes to the log.
template <bool (CSoundManager2::*Load)(const std::string&)>
bool CmdLoadBank(core::CBase* o, core::CCommandPrototype* p) {
    CSoundManager2* self = core::Self<CSoundManager2>(o);
    if (!(self->*Load)(p->ArgString(0)))
        core::LogPrintf(core::LogLevel::Error, "%s", self->LastError().c_str());
    return true;
}

template <bool Looped> bool CmdPlaySound(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, core::Self<CSoundManager2>(o)->PlaySound(p->ArgString(0), Hundredths(p->ArgInt(1)), Looped));
    return true;
}

const core::CommandDef Commands[] = {
    {"setpath", "v:s", "STPH", core::Set<&CSoundManager2::soundPath>, "", core::Mark::LevelObjects},
    {"setheadphones", "v:b", "STHP", core::Call<&CSoundManager2::SetHeadphones>, "", core::Mark::PlayersProfile},
    {"getheadphones", "b:v", "GTHP", core::Call<&CSoundManager2::Headphones>, "", core::Mark::LevelObjects},
    {"setvolmsc", "v:f", "STVM", core::Call<&CSoundManager2::SetMusicVolume, soundmgr_cmds::Volume>, "",
     core::Mark::PlayersProfile},
    {"setvolsfx", "v:f", "STVS", core::Call<&CSoundManager2::SetSfxVolume, soundmgr_cmds::Volume>, "",
     core::Mark::PlayersProfile},
    {"getvolmsc", "f:v", "GTVM", core::Get<&CSoundManager2::musicVolume>, "", core::Mark::LevelObjects},
    {"getvolsfx", "f:v", "GTVS", core::Get<&CSoundManager2::sfxVolume>, "", core::Mark::LevelObjects},
    {"setenveffect", "v:i", "STEF", core::CommandNoOp, "", core::Mark::LevelObjects},
    {"setenveffect2", "v:iifffififfff", "STE2", core::CommandNoOp, "", core::Mark::LevelObjects},
    {"setscript", "v:s", "STSC", CmdSetScript, "", core::Mark::LevelObjects},
    {"callsub", "v:s", "CLSB", core::CommandNoOp, "", core::Mark::LevelObjects},
    {"loadwavebank", "v:s", "LWVB", CmdLoadBank<&CSoundManager2::LoadWaveBank>, "", core::Mark::LevelObjects},
    {"loadstreamingwavebank", "v:s", "LSWB", CmdLoadBank<&CSoundManager2::LoadStreamingWaveBank>, "",
     core::Mark::LevelObjects},
    {"strmplay", "v:i", "STPL", core::Call<&CSoundManager2::StreamPlay>, "", core::Mark::LevelObjects},
    {"strmstop", "v:i", "STSP", core::Call<&CSoundManager2::StreamStop>, "", core::Mark::LevelObjects},
    {"strmqueue", "v:is", "STQU", core::Call<&CSoundManager2::StreamQueue>, "", core::Mark::LevelObjects},
    {"strmclr", "v:i", "STCQ", core::Call<&CSoundManager2::StreamClear>, "", core::Mark::LevelObjects},
    {"strmclrqueue", "v:i", "STCL", core::Call<&CSoundManager2::StreamClearQueue>, "", core::Mark::LevelObjects},
    {"strmfadein", "v:ii", "STFI", core::Call<&CSoundManager2::StreamFadeIn>, "", core::Mark::LevelObjects},
    {"strmfadeout", "v:ii", "STFO", core::Call<&CSoundManager2::StreamFadeOut>, "", core::Mark::LevelObjects},
    {"strmsetvol", "v:ii", "STVL", core::Call<&CSoundManager2::StreamSetVolume>, "", core::Mark::LevelObjects},
    {"playsound", "i:si", "PLSD", CmdPlaySound<false>, "", core::Mark::LevelObjects},
    {"stopsound", "v:i", "STSD", core::Call<&CSoundManager2::StopSound>, "", core::Mark::LevelObjects},
    {"playsoundlooped", "i:si", "PLSL", CmdPlaySound<true>, "", core::Mark::LevelObjects},
    {"showinfo", "v:b", "SWBR", core::Set<&CSoundManager2::showInfo>, "", core::Mark::LevelObjects},
    {"showstreaminfo", "v:b", "SSBR", core::Set<&CSoundManager2::showStreamInfo>, "", core::Mark::LevelObjects},
    {"setstreampacketsize", "v:i", "SSPS", core::Set<&CSoundManager2::streamPacketMs>, "", core::Mark::LevelObjects},
};

} // namespace soundmgr_cmds

core::CommandTable CSoundManager2::Commands() {
    return soundmgr_cmds::Commands;
}

} // namespace media
