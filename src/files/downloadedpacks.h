#pragma once
// Where a pack came from decides whose it is. A pack downloaded from a server is another machine's from its first
// byte, whatever becomes of the join it came with: the download is written into the folder of downloads
// ("downloads" in the working folder, app::DownloadsFolderName), never into the data folder, and only
// CFileManager::OpenDownloadedPack opens a pack there, as another machine's. Whenever a client plays such a pack (a
// later join, a level hosted, a local game, after a restart) its scripts run as scripts from another machine do,
// while a pack of the data folder (the game's own, or one the player put there) runs as the player's own. Nothing
// the game opens as its own (the menu "menu.qrf", its loading texts and pictures, the player's levels and
// "mp_levels.qrf") is looked for among the downloads. Scripts may not write the folder (app/scriptfiles.h).
//
// Earlier versions of the game wrote downloads into the data folder and named them, once a join had succeeded, in the
// record "downloads.txt" of the working folder (app::DownloadedPacksFileName): one bare pack name a line, lines
// beginning with "#" are comments. The record is still read, never written: a pack of the data folder that it names
// stays another machine's, opened only as a download. Game thread only.
#include <string>
#include <vector>

namespace files {

class CFileManager;

// The bare pack names of the old record; none when it is missing or unreadable.
std::vector<std::string> RecordedDownloads(CFileManager& files);

// Whether the bare pack name is among the recorded ones, letters ignoring case.
bool IsRecorded(const std::vector<std::string>& recorded, const std::string& pack);

} // namespace files
