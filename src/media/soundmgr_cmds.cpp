// The script commands of "csoundmgr". The bank loads succeed as commands whatever the load gave (scripts rely on
// it); a failure is logged with the manager's error text.
#include <algorithm>

#include "core/classdescriptor.h"
#include "core/log.h"
#include "media/soundmgr.h"

namespace media {
namespace soundmgr_cmds {

CSoundManager2* Self(core::CBase* o) {
    return static_cast<CSoundManager2*>(o);
}

int32_t Hundredths(int32_t decibels) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{decibels} * 100, INT32_MIN, INT32_MAX));
}

bool CmdSetPath(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->soundPath = p->ArgString(0);
    return true;
}

bool CmdSetHeadphones(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetHeadphones(p->ArgBool(0));
    return true;
}

bool CmdGetHeadphones(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->Headphones());
    return true;
}

bool CmdSetVolMsc(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetMusicVolume(p->ArgFloat(0));
    return true;
}

bool CmdSetVolSfx(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetSfxVolume(p->ArgFloat(0));
    return true;
}

bool CmdGetVolMsc(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->musicVolume);
    return true;
}

bool CmdGetVolSfx(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->sfxVolume);
    return true;
}

bool CmdSetScript(core::CBase* o, core::CCommandPrototype* p) {
    if (!Self(o)->LoadMusicScript(p->ArgString(0)))
        return p->FailFor(o, "loading music script failed.");
    return true;
}

void LogLoad(CSoundManager2* self, bool ok) {
    if (!ok)
        core::LogPrintf(core::LogLevel::Error, "%s", self->LastError().c_str());
}

bool CmdLoadWaveBank(core::CBase* o, core::CCommandPrototype* p) {
    LogLoad(Self(o), Self(o)->LoadWaveBank(p->ArgString(0)));
    return true;
}

bool CmdLoadStreamingWaveBank(core::CBase* o, core::CCommandPrototype* p) {
    LogLoad(Self(o), Self(o)->LoadStreamingWaveBank(p->ArgString(0)));
    return true;
}

bool CmdStrmPlay(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamPlay(p->ArgInt(0));
    return true;
}

bool CmdStrmStop(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamStop(p->ArgInt(0));
    return true;
}

bool CmdStrmQueue(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamQueue(p->ArgInt(0), p->ArgString(1));
    return true;
}

bool CmdStrmClr(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamClear(p->ArgInt(0));
    return true;
}

bool CmdStrmClrQueue(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamClearQueue(p->ArgInt(0));
    return true;
}

bool CmdStrmFadeIn(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamFadeIn(p->ArgInt(0), p->ArgInt(1));
    return true;
}

bool CmdStrmFadeOut(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamFadeOut(p->ArgInt(0), p->ArgInt(1));
    return true;
}

bool CmdStrmSetVol(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StreamSetVolume(p->ArgInt(0), p->ArgInt(1));
    return true;
}

bool CmdPlaySound(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->PlaySound(p->ArgString(0), Hundredths(p->ArgInt(1)), false));
    return true;
}

bool CmdStopSound(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->StopSound(p->ArgInt(0));
    return true;
}

bool CmdPlaySoundLooped(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, Self(o)->PlaySound(p->ArgString(0), Hundredths(p->ArgInt(1)), true));
    return true;
}

bool CmdShowInfo(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->showInfo = p->ArgBool(0);
    return true;
}

bool CmdShowStreamInfo(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->showStreamInfo = p->ArgBool(0);
    return true;
}

bool CmdSetStreamPacketSize(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->streamPacketMs = p->ArgInt(0);
    return true;
}

const core::CommandDef Commands[] = {
    {"setpath", "v:s", "STPH", CmdSetPath, ""},
    {"setheadphones", "v:b", "STHP", CmdSetHeadphones, ""},
    {"getheadphones", "b:v", "GTHP", CmdGetHeadphones, ""},
    {"setvolmsc", "v:f", "STVM", CmdSetVolMsc, ""},
    {"setvolsfx", "v:f", "STVS", CmdSetVolSfx, ""},
    {"getvolmsc", "f:v", "GTVM", CmdGetVolMsc, ""},
    {"getvolsfx", "f:v", "GTVS", CmdGetVolSfx, ""},
    {"setenveffect", "v:i", "STEF", core::CommandNoOp, ""},
    {"setenveffect2", "v:iifffififfff", "STE2", core::CommandNoOp, ""},
    {"setscript", "v:s", "STSC", CmdSetScript, ""},
    {"callsub", "v:s", "CLSB", core::CommandNoOp, ""},
    {"loadwavebank", "v:s", "LWVB", CmdLoadWaveBank, ""},
    {"loadstreamingwavebank", "v:s", "LSWB", CmdLoadStreamingWaveBank, ""},
    {"strmplay", "v:i", "STPL", CmdStrmPlay, ""},
    {"strmstop", "v:i", "STSP", CmdStrmStop, ""},
    {"strmqueue", "v:is", "STQU", CmdStrmQueue, ""},
    {"strmclr", "v:i", "STCQ", CmdStrmClr, ""},
    {"strmclrqueue", "v:i", "STCL", CmdStrmClrQueue, ""},
    {"strmfadein", "v:ii", "STFI", CmdStrmFadeIn, ""},
    {"strmfadeout", "v:ii", "STFO", CmdStrmFadeOut, ""},
    {"strmsetvol", "v:ii", "STVL", CmdStrmSetVol, ""},
    {"playsound", "i:si", "PLSD", CmdPlaySound, ""},
    {"stopsound", "v:i", "STSD", CmdStopSound, ""},
    {"playsoundlooped", "i:si", "PLSL", CmdPlaySoundLooped, ""},
    {"showinfo", "v:b", "SWBR", CmdShowInfo, ""},
    {"showstreaminfo", "v:b", "SSBR", CmdShowStreamInfo, ""},
    {"setstreampacketsize", "v:i", "SSPS", CmdSetStreamPacketSize, ""},
};

} // namespace soundmgr_cmds

core::CommandTable CSoundManager2::Commands() {
    return soundmgr_cmds::Commands;
}

} // namespace media
