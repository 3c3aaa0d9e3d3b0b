#pragma once
// The files that scripts write by name: the settings ("writescript") and any text ("savetofile"). One rule for
// both, stated by what it protects. A script may write a file named relative to the working folder, except where
// the name
//   - leaves the working folder: an absolute name, a ".." component, or a folder on the way that is a symbolic
//     link (or no folder at all);
//   - names what the game reads as its code or installation: a pack (".qrf", anywhere), or "missions.qsc",
//     "varno.reg" or the old record of downloaded levels ("downloads.txt") in the working folder;
//   - lies in the data folder ("data/", and the folder CFG_GAM_PATHDATA names), the videos' folder ("movies/",
//     and the folder CFG_GAM_PATHFMV names) or the folder of downloaded levels ("downloads/"), whose files the game
//     knows as another machine's by where they lie.
// Names are matched ignoring case, as the game reads them, and go to the file or folder that a read of the same name
// would find. Missing folders are made as real folders; the file is replaced in one step and never written through
// a link (platform/os/atomicfile.h). Scripts from another machine write nothing at all: the commands refuse them
// before they come here (core::ScriptMayWriteFiles). Saved games, screenshots and captured frames are the engine's
// own files, written where their names put them, and do not come here.
//
// Game thread: the protected folders are read from the configuration when a file is written.
#include <string>
#include <string_view>

#include "platform/os/filesystem.h"

namespace app {

// The folder of the working folder where the level packs downloaded from a server are written
// (files/downloadedpacks.h).
inline constexpr const char* DownloadsFolderName = "downloads";
// The record of the level packs that earlier versions of the game downloaded into the data folder, in the working
// folder: read, never written (files/downloadedpacks.h).
inline constexpr const char* DownloadedPacksFileName = "downloads.txt";

// Checks the name against the rule, makes the missing folders below `workDir` (empty: the current folder) and
// replaces the file with the contents. A refusal or a failed write logs one warning naming the command, the name
// and why ("savetofile refused 'data/x.txt': it lies in the data folder 'data/'"), which `reason` also gives; an
// existing file is then left as it was.
bool WriteScriptFile(platform::FileSystem& fs, const std::string& workDir, std::string_view command,
                     std::string_view name, std::string_view contents, std::string& reason);

} // namespace app
