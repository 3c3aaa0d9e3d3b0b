// The script commands of "cvideoplayer". "setcomseq" succeeds as a command whatever the open gave (scripts rely
// on it); a failure is logged with the player's error text.
#include "core/classdescriptor.h"
#include "core/log.h"
#include "media/videoplayer.h"

namespace media {
namespace videoplayer_cmds {

CVideoPlayer* Self(core::CBase* o) {
    return static_cast<CVideoPlayer*>(o);
}

bool CmdSetPath(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->path = p->ArgString(0);
    return true;
}

bool CmdSetComSeq(core::CBase* o, core::CCommandPrototype* p) {
    if (!Self(o)->SetComSeq(p->ArgString(0), false))
        core::LogPrintf(core::LogLevel::Warning, "%s.%s %s: %s", o->GetName().c_str(), p->name.c_str(),
                        p->ArgString(0).c_str(), Self(o)->LastError().c_str());
    return true;
}

bool CmdPlayComSeq(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->PlayComSeqEntry(p->ArgInt(0));
    return true;
}

bool CmdStopComSeq(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->StopComSeq();
    return true;
}

bool CmdPlayCutscene(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->PlayCutscene(p->ArgString(0));
}

bool CmdIsPlaying(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->Playing());
    return true;
}

bool CmdAddEntry(core::CBase* o, core::CCommandPrototype* p) {
    if (!Self(o)->AddEntry(p->ArgInt(0), static_cast<uint32_t>(p->ArgInt(1)), static_cast<uint32_t>(p->ArgInt(2)),
                           static_cast<uint32_t>(p->ArgInt(3)), p->ArgFloat(4), p->ArgFloat(5), p->ArgText(6)))
        return p->FailFor(o, "Illegal Entry.");
    return true;
}

bool CmdClearEntry(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->ClearEntries();
    return true;
}

bool CmdAddSubtitle(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddCutsceneSubtitle(static_cast<uint32_t>(p->ArgInt(0)), static_cast<uint32_t>(p->ArgInt(1)),
                                 p->ArgText(2));
    return true;
}

bool CmdClearSubtitles(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->ClearSubtitles();
    return true;
}

bool CmdClearQueue(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->ClearQueue();
    return true;
}

bool CmdAddMsg(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddCutsceneMessage(static_cast<uint32_t>(p->ArgInt(0)), static_cast<uint32_t>(p->ArgInt(1)),
                                static_cast<uint32_t>(p->ArgInt(2)), static_cast<uint32_t>(p->ArgInt(3)),
                                p->ArgText(4));
    return true;
}

bool CmdAddGroup(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddGroup(p->ArgString(0), p->ArgString(1), p->ArgInt(2), p->ArgInt(3), false);
    return true;
}

bool CmdAddGroup2(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddGroup(p->ArgString(0), p->ArgString(1), p->ArgInt(2), p->ArgInt(3), p->ArgBool(4));
    return true;
}

bool CmdPlayGroup(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->PlayGroup(p->ArgString(0), p->ArgString(1), p->ArgString(2));
    return true;
}

bool CmdSetVolComSeq(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetComSeqVolume(p->ArgFloat(0));
    return true;
}

bool CmdGetVolComSeq(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->ComSeqVolume());
    return true;
}

bool CmdShowInfo(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->showInfo = p->ArgBool(0);
    return true;
}

const core::CommandDef Commands[] = {
    {"setpath", "v:s", "SPTH", CmdSetPath, ""},           {"setcomseq", "v:s", "LODC", CmdSetComSeq, ""},
    {"playcomseq", "v:i", "PLYS", CmdPlayComSeq, ""},     {"stopcomseq", "v:v", "STCQ", CmdStopComSeq, ""},
    {"playcutscene", "v:s", "PCUT", CmdPlayCutscene, ""}, {"isplaying", "b:v", "ISPY", CmdIsPlaying, ""},
    {"addentry", "v:iiiiffs", "ADDE", CmdAddEntry, ""},   {"clearentry", "v:v", "CLRE", CmdClearEntry, ""},
    {"addsubtitle", "v:iis", "ADDS", CmdAddSubtitle, ""}, {"clearsubtitles", "v:v", "CLRS", CmdClearSubtitles, ""},
    {"clearqueue", "v:v", "CLRQ", CmdClearQueue, ""},     {"addmsg", "v:iiiis", "ADMS", CmdAddMsg, ""},
    {"addgroup", "v:ssii", "ADDG", CmdAddGroup, ""},      {"addgroup2", "v:ssiib", "ADGZ", CmdAddGroup2, ""},
    {"playgroup", "v:sss", "PGRP", CmdPlayGroup, ""},     {"setvolcomseq", "v:f", "STVL", CmdSetVolComSeq, ""},
    {"getvolcomseq", "f:v", "GTVL", CmdGetVolComSeq, ""}, {"showinfo", "v:b", "SWIF", CmdShowInfo, ""},
};

} // namespace videoplayer_cmds

core::CommandTable CVideoPlayer::Commands() {
    return videoplayer_cmds::Commands;
}

} // namespace media
