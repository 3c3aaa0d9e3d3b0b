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
    {"setpath", "v:s", "STPH", core::Set<&CSoundManager2::soundPath>, "", core::Remote::LevelObjects},
    {"setheadphones", "v:b", "STHP", core::Call<&CSoundManager2::SetHeadphones>, "", core::Reach::PlayerData,
     core::Remote::PlayersProfile},
    {"getheadphones", "b:v", "GTHP", core::Call<&CSoundManager2::Headphones>, "", core::Remote::LevelObjects},
    {"setvolmsc", "v:f", "STVM", core::Call<&CSoundManager2::SetMusicVolume, soundmgr_cmds::Volume>, "",
     core::Reach::PlayerData, core::Remote::PlayersProfile},
    {"setvolsfx", "v:f", "STVS", core::Call<&CSoundManager2::SetSfxVolume, soundmgr_cmds::Volume>, "",
     core::Reach::PlayerData, core::Remote::PlayersProfile},
    {"getvolmsc", "f:v", "GTVM", core::Get<&CSoundManager2::musicVolume>, "", core::Remote::LevelObjects},
    {"getvolsfx", "f:v", "GTVS", core::Get<&CSoundManager2::sfxVolume>, "", core::Remote::LevelObjects},
    {"setenveffect", "v:i", "STEF", core::CommandNoOp, "", core::Remote::LevelObjects},
    {"setenveffect2", "v:iifffififfff", "STE2", core::CommandNoOp, "", core::Remote::LevelObjects},
    {"setscript", "v:s", "STSC", CmdSetScript, "", core::Reach::RunsScripts, core::Remote::LevelObjects},
    {"callsub", "v:s", "CLSB", core::CommandNoOp, "", core::Remote::LevelObjects},
    {"loadwavebank", "v:s", "LWVB", CmdLoadBank<&CSoundManager2::LoadWaveBank>, "", core::Remote::LevelObjects},
    {"loadstreamingwavebank", "v:s", "LSWB", CmdLoadBank<&CSoundManager2::LoadStreamingWaveBank>, "",
     core::Remote::LevelObjects},
    {"strmplay", "v:i", "STPL", core::Call<&CSoundManager2::StreamPlay>, "", core::Remote::LevelObjects},
    {"strmstop", "v:i", "STSP", core::Call<&CSoundManager2::StreamStop>, "", core::Remote::LevelObjects},
    {"strmqueue", "v:is", "STQU", core::Call<&CSoundManager2::StreamQueue>, "", core::Remote::LevelObjects},
    {"strmclr", "v:i", "STCQ", core::Call<&CSoundManager2::StreamClear>, "", core::Remote::LevelObjects},
    {"strmclrqueue", "v:i", "STCL", core::Call<&CSoundManager2::StreamClearQueue>, "", core::Remote::LevelObjects},
    {"strmfadein", "v:ii", "STFI", core::Call<&CSoundManager2::StreamFadeIn>, "", core::Remote::LevelObjects},
    {"strmfadeout", "v:ii", "STFO", core::Call<&CSoundManager2::StreamFadeOut>, "", core::Remote::LevelObjects},
    {"strmsetvol", "v:ii", "STVL", core::Call<&CSoundManager2::StreamSetVolume>, "", core::Remote::LevelObjects},
    {"playsound", "i:si", "PLSD", CmdPlaySound<false>, "", core::Remote::LevelObjects},
    {"stopsound", "v:i", "STSD", core::Call<&CSoundManager2::StopSound>, "", core::Remote::LevelObjects},
    {"playsoundlooped", "i:si", "PLSL", CmdPlaySound<true>, "", core::Remote::LevelObjects},
    {"showinfo", "v:b", "SWBR", core::Set<&CSoundManager2::showInfo>, "", core::Remote::LevelObjects},
    {"showstreaminfo", "v:b", "SSBR", core::Set<&CSoundManager2::showStreamInfo>, "", core::Remote::LevelObjects},
    {"setstreampacketsize", "v:i", "SSPS", core::Set<&CSoundManager2::streamPacketMs>, "", core::Remote::LevelObjects},
};

} // namespace soundmgr_cmds

core::CommandTable CSoundManager2::Commands() {
    return soundmgr_cmds::Commands;
}

} // namespace media
