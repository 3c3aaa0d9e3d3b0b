#pragma once
// The record of the level packs this game downloaded from a server. A downloaded pack stays another machine's for
// good: whenever a client plays it again (a later join, after a restart) its scripts run as scripts from another
// machine do, while a pack the player had already (the game's own, or one the player put there) runs as the
// player's own. The record is the file "downloads.txt" of the working folder (app::DownloadedPacksFileName): one
// bare pack name a line, lines beginning with "#" are comments. The join adds a name when a download completes;
// scripts may not write the file (app/scriptfiles.h). Game thread only.
#include <string>

namespace files {

class CFileManager;

// Whether the bare pack name ("mp_canyon.qrf") is in the record, letters ignoring case. A missing or unreadable
// record holds no pack.
bool IsDownloadedPack(CFileManager& files, const std::string& pack);

// Adds the bare pack name to the record, which is replaced in one step; a name already there stays once. False, with
// the reason in the log, when the file could not be written.
bool RecordDownloadedPack(CFileManager& files, const std::string& pack);

} // namespace files
