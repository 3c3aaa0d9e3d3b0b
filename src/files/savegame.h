#pragma once
// Saved games (player profiles): folder "savegames" of the working directory, one folder per profile named by a
// decimal number from 101 upward, holding N/N.sav (the game manager's 2048-byte options block, files/optionsblock.h)
// and an empty folder "input". The file manager's saved-game operations (filemgr.h) read and write them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

inline constexpr const char* kSavegameFolder = "savegames";
inline constexpr uint32_t kFirstSavegameNumber = 101;

// Results of WriteSavegame and ReadSavegame.
inline constexpr int kSavegameOk = 0;
inline constexpr int kSavegameShortRead = 1;
inline constexpr int kSavegameShortWrite = 2;
inline constexpr int kSavegameNoFile = 4;

struct SavegameRecord {
    std::string name;         // the folder name
    int64_t creationTime = 0; // of the folder, nanoseconds since 1970
};

// Profile folders are named by decimal numbers only (1 to 9 digits, not 0), so that a name from a script can
// never reach outside "savegames" nor name anything but a profile.
bool IsProfileFolderName(std::string_view name);

} // namespace files
