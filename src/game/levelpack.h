#pragma once
// Which pack holds a level, for the join (is the level here, and in which version?) and for the level's load alike, so
// that both open the same pack: the pack named after the level, else the multiplayer pack "mp_levels.qrf" that holds
// the level's script (the level's name with ".qsc" in place of its extension). At each step the player's own pack (the
// data folder) comes before one downloaded from a server (the folder of downloads, files/downloadedpacks.h); the file
// manager then knows whose the open pack is (CFileManager::GetResourceFileOrigin). Game thread only.
#include <string>

namespace files {
class CFileManager;
}

namespace game {

// The script a pack holds for the level: its name with ".qsc" in place of its extension.
std::string LevelScriptName(const std::string& level);

// Opens the pack that holds the level; false, with no pack open, when none does. `broken`, when given, gets the text
// of the first pack named after the level that is there but cannot be read (CFileManager::GetBrokenPackText).
bool OpenLevelPack(files::CFileManager& files, const std::string& level, std::string* broken = nullptr);

} // namespace game
