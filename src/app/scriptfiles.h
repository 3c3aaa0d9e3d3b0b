#pragma once
// The files that scripts write by name: the settings ("writescript") and any text ("savetofile"). One rule for
// both, stated by what it protects. A script may write a file named relative to the working folder, except where
// the name
//   - leaves the working folder: an absolute name, a ".." component, or a folder on the way that is a symbolic
//     link (or no folder at all);
//   - names what the game reads as its code or installation: a pack (".qrf", anywhere), or "missions.qsc",
//     "varno.reg" or the record of downloaded levels ("downloads.txt") in the working folder;
//   - lies in the data folder ("data/", and the folder CFG_GAM_PATHDATA names) or the videos' folder ("movies/",
//     and the folder CFG_GAM_PATHFMV names).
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

// The record of the level packs this game downloaded from a server (files/downloadedpacks.h), in the working folder.
inline constexpr const char* DownloadedPacksFileName = "downloads.txt";

// Checks the name against the rule, makes the missing folders below `workDir` (empty: the current folder) and
// replaces the file with the contents. A refusal or a failed write logs one warning naming the command, the name
// and why ("savetofile refused 'data/x.txt': it lies in the data folder 'data/'"), which `reason` also gives; an
// existing file is then left as it was.
bool WriteScriptFile(platform::FileSystem& fs, const std::string& workDir, std::string_view command,
                     std::string_view name, std::string_view contents, std::string& reason);

} // namespace app
