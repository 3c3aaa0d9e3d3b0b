#include "app/scriptfiles.h"

#include <vector>

#include "app/configinfo.h"
#include "app/services.h"
#include "core/log.h"
#include "core/pathname.h"
#include "platform/common/asciistring.h"
#include "platform/common/pathstring.h"
#include "platform/os/atomicfile.h"

namespace app {
namespace {

// A protected folder: its components as the setting or the default spells them, and how the reason names it.
struct Folder {
    std::vector<std::string> parts;
    std::string shown;
};

void AddFolder(std::vector<Folder>& folders, std::string_view setting, const char* what) {
    std::string normalized;
    // A folder outside the working folder cannot be reached by a confined name; an empty one would be the working
    // folder itself, where the settings live, and is the default folder's business.
    if (!core::ConfineName(setting, &normalized) || normalized.empty())
        return;
    folders.push_back({platform::SplitPath(normalized), std::string(what) + " '" + normalized + "/'"});
}

std::vector<Folder> ProtectedFolders() {
    std::vector<Folder> folders;
    AddFolder(folders, "data/", "the data folder");
    AddFolder(folders, "movies/", "the videos' folder");
    AddFolder(folders, std::string(DownloadsFolderName) + "/", "the folder of downloaded levels");
    if (const CConfigInfo* config = GetConfigInfo()) {
        AddFolder(folders, config->GetString(CFG_GAM_PATHDATA), "the data folder");
        AddFolder(folders, config->GetString(CFG_GAM_PATHFMV), "the videos' folder");
    }
    return folders;
}

bool LiesIn(const std::vector<std::string>& parts, const Folder& folder) {
    if (parts.size() <= folder.parts.size())
        return false;
    for (size_t i = 0; i < folder.parts.size(); ++i)
        if (!platform::EqualsIgnoringAsciiCase(parts[i], folder.parts[i]))
            return false;
    return true;
}

bool Refuse(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

// The name as the log shows it: a script's control characters never reach it.
std::string Shown(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// The rule; `relative` is the name below the working folder as found on disk.
bool Check(platform::FileSystem& fs, const std::string& workDir, std::string_view name, std::string& relative,
           std::string& reason) {
    relative.clear();
    reason.clear();
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Refuse(reason, "a file name holds no control characters");
    std::string normalized;
    if (!core::ConfineName(name, &normalized))
        return Refuse(reason, name.empty() ? "no file name" : "the name leaves the working folder");
    // A name must end in a file part: "notes/" and "notes/." name a folder.
    if (normalized.empty() || name.back() == '/' || name.back() == '\\' || name.ends_with("/.") ||
        name.ends_with("\\.") || name == ".")
        return Refuse(reason, "the name has no file part");

    // Each component as a read of the same name would find it; from the first missing one on, as written.
    std::vector<std::string> parts = platform::SplitPath(normalized);
    std::string folder = workDir;
    bool exists = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string found;
        exists = exists && core::FindOnDisk(fs, folder, parts[i], found);
        if (exists)
            parts[i] = found;
        folder = platform::JoinPath(folder, parts[i]);
        if (!exists)
            continue;
        const platform::PathKind kind = fs.Kind(folder);
        if (i + 1 < parts.size() && kind != platform::PathKind::Directory)
            return Refuse(reason, kind == platform::PathKind::File
                                      ? "'" + parts[i] + "' is a file, not a folder"
                                      : "the name passes through '" + parts[i] + "', which is no real folder");
        if (i + 1 == parts.size() && kind == platform::PathKind::Directory)
            return Refuse(reason, "it names a folder");
    }

    const std::string& file = parts.back();
    if (platform::EndsWithIgnoringAsciiCase(file, ".qrf"))
        return Refuse(reason, "it names a pack, which the game reads as its data");
    if (parts.size() == 1 && (platform::EqualsIgnoringAsciiCase(file, "missions.qsc") ||
                              platform::EqualsIgnoringAsciiCase(file, "varno.reg")))
        return Refuse(reason, "the game reads '" + file + "' at every start");
    if (parts.size() == 1 && platform::EqualsIgnoringAsciiCase(file, DownloadedPacksFileName))
        return Refuse(reason, "the game keeps in '" + file + "' which levels came from another machine");
    for (const Folder& protectedFolder : ProtectedFolders())
        if (LiesIn(parts, protectedFolder))
            return Refuse(reason, "it lies in " + protectedFolder.shown);
    for (const std::string& part : parts)
        relative = platform::JoinPath(relative, part);
    return true;
}

} // namespace

bool WriteScriptFile(platform::FileSystem& fs, const std::string& workDir, std::string_view command,
                     std::string_view name, std::string_view contents, std::string& reason) {
    std::string relative;
    if (!Check(fs, workDir, name, relative, reason)) {
        core::LogPrintf(core::LogLevel::Warning, "%.*s refused '%s': %s", static_cast<int>(command.size()),
                        command.data(), Shown(name).c_str(), reason.c_str());
        return false;
    }
    if (!platform::MakeRealFolders(fs, workDir, relative))
        reason = "its folder could not be made";
    else if (platform::WriteFileAtomically(fs, platform::JoinPath(workDir, relative), contents) !=
             platform::AtomicWriteResult::Written)
        reason = "the file could not be written";
    else
        return true;
    core::LogPrintf(core::LogLevel::Warning, "%.*s: could not write '%s': %s", static_cast<int>(command.size()),
                    command.data(), Shown(name).c_str(), reason.c_str());
    return false;
}

} // namespace app
