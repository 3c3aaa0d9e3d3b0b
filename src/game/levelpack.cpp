/*
 * Tries up to four packs in turn and leaves the first that fits open in the file manager. The
 * script check looks at whichever pack is open, so it must directly follow the open it judges.
 */
#include "game/levelpack.h"

#include "files/filemgr.h"
#include "files/respack.h"

namespace game {
namespace {

// The pack of the levels that have no pack of their own.
constexpr const char* MultiplayerPack = "mp_levels.qrf";

bool HoldsScript(const files::CFileManager& files, const std::string& script) {
    const files::CResourceFile* pack = files.GetResourceFile();
    return pack != nullptr && pack->FindFile(script, nullptr, true) != nullptr;
}

} // namespace

std::string LevelScriptName(const std::string& level) {
    // "a.qrf" gives "a.qsc"; a name without a dot is kept whole and gets the ending added.
    return level.substr(0, level.rfind('.')) + ".qsc";
}

bool OpenLevelPack(files::CFileManager& files, const std::string& level, std::string* broken) {
    const auto noteBroken = [&] {
        if (broken != nullptr && broken->empty())
            *broken = files.GetBrokenPackText();
    };
    if (!level.empty()) {
        if (files.OpenResourceFile(level))
            return true;
        noteBroken();
        if (files.OpenDownloadedPack(level))
            return true;
        noteBroken();
    }
    const std::string script = LevelScriptName(level);
    // Opening this shared pack does not show that it has the level, so the script must be found
    // too.
    if (files.OpenResourceFile(MultiplayerPack) && HoldsScript(files, script))
        return true;
    if (files.OpenDownloadedPack(MultiplayerPack) && HoldsScript(files, script))
        return true;
    // A multiplayer pack without the script may still be open here.
    files.CloseResourceFile();
    return false;
}

} // namespace game
