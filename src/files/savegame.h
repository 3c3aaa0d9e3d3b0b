#pragma once
// Saved games (player profiles): folder "savegames" of the working directory, one folder per profile named by a
// decimal number from 101 upward, holding N/N.sav (the game manager's 2048-byte options block) and an empty
// folder "input". The file manager's saved-game operations (filemgr.h) read and write them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

inline constexpr const char* kSavegameFolder = "savegames";
inline constexpr uint32_t kSavegameBlockSize = 2048;
// The first word of an options block that the game manager applies.
inline constexpr uint32_t kOptionsBlockVersion = 276;
inline constexpr uint32_t kFirstSavegameNumber = 101;

// Results of WriteSavegame and ReadSavegame.
inline constexpr int kSavegameOk = 0;
inline constexpr int kSavegameShortRead = 1;
inline constexpr int kSavegameShortWrite = 2;
inline constexpr int kSavegameNoFile = 4;

// Offsets of the options-block fields that the profile listing shows.
inline constexpr size_t kBlockFreeMissions = 4;
inline constexpr size_t kBlockFreeShowrooms = 8;
inline constexpr size_t kBlockLastMission = 12;
inline constexpr size_t kBlockLastShowroom = 16;
inline constexpr size_t kBlockProfileName = 28;
inline constexpr size_t kBlockProfileNameSize = 260;
inline constexpr size_t kBlockProfileValue = 288;
inline constexpr size_t kBlockGameVars = 316; // 256 signed 16-bit values

struct SavegameRecord {
    std::string name;         // the folder name
    int64_t creationTime = 0; // of the folder, nanoseconds since 1970
};

// Profile folders are named by decimal numbers only (1 to 9 digits, not 0), so that a name from a script can
// never reach outside "savegames" nor name anything but a profile.
bool IsProfileFolderName(std::string_view name);

// Whether the block holds the current options version in its first word.
inline bool HasOptionsBlockVersion(const uint8_t* block, size_t size) {
    if (size < 4) {
        return false;
    }
    uint32_t version = static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
                       static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
    return version == kOptionsBlockVersion;
}

} // namespace files
