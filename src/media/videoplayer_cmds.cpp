// The script commands of "cvideoplayer". "setcomseq" succeeds as a command whatever the open gave (scripts rely
// on it); a failure is logged with the player's error text.
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/log.h"
#include "media/videoplayer.h"

namespace media {
namespace videoplayer_cmds {

bool CmdSetComSeq(core::CBase* o, core::CCommandPrototype* p) {
    CVideoPlayer* player = core::Self<CVideoPlayer>(o);
    if (!player->SetComSeq(p->ArgString(0), false))
        core::LogPrintf(core::LogLevel::Warning, "%s.%s %s: %s", o->GetName().c_str(), p->name.c_str(),
                        core::LogExcerpt(p->ArgString(0)).c_str(), core::LogExcerpt(player->LastError()).c_str());
    return true;
}

// Only an entry the player cannot play fails: its timeout and delay are times like any other, an infinite timeout
// one that never runs out and an infinite delay one that never ends.
bool CmdAddEntry(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CVideoPlayer>(o)->AddEntry(p->ArgInt(0), static_cast<uint32_t>(p->ArgInt(1)),
                                               static_cast<uint32_t>(p->ArgInt(2)), static_cast<uint32_t>(p->ArgInt(3)),
                                               p->ArgFloat(4), p->ArgFloat(5), p->ArgText(6)))
        return p->FailFor(o, "Illegal Entry.");
    return true;
}

const core::CommandDef Commands[] = {
    {"setpath", "v:s", "SPTH", core::Set<&CVideoPlayer::path>, "", core::Mark::LevelObjects},
    {"setcomseq", "v:s", "LODC", CmdSetComSeq, "", core::Mark::LevelObjects},
    {"playcomseq", "v:i", "PLYS", core::Call<&CVideoPlayer::PlayComSeqEntry>, "", core::Mark::LevelObjects},
    {"stopcomseq", "v:v", "STCQ", core::Call<&CVideoPlayer::StopComSeq>, "", core::Mark::LevelObjects},
    {"playcutscene", "v:s", "PCUT", core::Try<&CVideoPlayer::PlayCutscene>, "", core::Mark::LevelObjects},
    {"isplaying", "b:v", "ISPY", core::Call<&CVideoPlayer::Playing>, "", core::Mark::LevelObjects},
    {"addentry", "v:iiiiffs", "ADDE", CmdAddEntry, "", core::Numbers::Any, core::Mark::LevelObjects},
    {"clearentry", "v:v", "CLRE", core::Call<&CVideoPlayer::ClearEntries>, "", core::Mark::LevelObjects},
    {"addsubtitle", "v:iis", "ADDS", core::Call<&CVideoPlayer::AddCutsceneSubtitle, core::AsIs, core::AsIs, core::Text>,
     "", core::Mark::LevelObjects},
    {"clearsubtitles", "v:v", "CLRS", core::Call<&CVideoPlayer::ClearSubtitles>, "", core::Mark::LevelObjects},
    {"clearqueue", "v:v", "CLRQ", core::Call<&CVideoPlayer::ClearQueue>, "", core::Mark::LevelObjects},
    {"addmsg", "v:iiiis", "ADMS",
     core::Call<&CVideoPlayer::AddCutsceneMessage, core::AsIs, core::AsIs, core::AsIs, core::AsIs, core::Text>, "",
     core::Mark::LevelObjects},
    {"addgroup", "v:ssii", "ADDG",
     core::Call<&CVideoPlayer::AddGroup, core::AsIs, core::AsIs, core::AsIs, core::AsIs, core::Fixed<false>>, "",
     core::Mark::LevelObjects},
    {"addgroup2", "v:ssiib", "ADGZ", core::Call<&CVideoPlayer::AddGroup>, "", core::Mark::LevelObjects},
    {"playgroup", "v:sss", "PGRP", core::Call<&CVideoPlayer::PlayGroup>, "", core::Mark::LevelObjects},
    // The volume is clamped to 0 ... 1, infinities included.
    {"setvolcomseq", "v:f", "STVL", core::Call<&CVideoPlayer::SetComSeqVolume, core::Clamp<0, 1>>, "",
     core::Mark::PlayersProfile},
    {"getvolcomseq", "f:v", "GTVL", core::Call<&CVideoPlayer::ComSeqVolume>, "", core::Mark::LevelObjects},
    {"showinfo", "v:b", "SWIF", core::Set<&CVideoPlayer::showInfo>, "", core::Mark::LevelObjects},
};

} // namespace videoplayer_cmds

core::CommandTable CVideoPlayer::Commands() {
    return videoplayer_cmds::Commands;
}

} // namespace media
