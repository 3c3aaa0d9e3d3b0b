// Handlers of the file manager's script commands. Names come from scripts, which may come from other players,
// so they are confined to the working directory like every other name.
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/log.h"
#include "core/scriptclass.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/filepath.h"
#include "platform/common/asciistring.h"
#include "platform/os/filesystem.h"

namespace files {

bool CFileManager::FindFileCommand(const std::string& pattern) {
    return Exists(pattern);
}

namespace {

// Files the game reads as code or as levels: scripts ("*.qsc") and packs ("*.qrf").
bool IsCodeFileName(std::string_view name) {
    return platform::EndsWithIgnoringAsciiCase(name, ".qsc") || platform::EndsWithIgnoringAsciiCase(name, ".qrf");
}

} // namespace

bool CFileManager::SaveToFileCommand(const std::string& name, const std::string& text) {
    if (!core::ScriptMayWriteFiles("savetofile"))
        return SetError("ERROR: CFileManager::SaveToFile(): scripts from another machine write no files!");
    if (!IsConfinedName(name)) {
        return RefuseName("SaveToFile", name);
    }
    // Scripts keep their own files in one folder of the player's data, and never as a script or a pack there: a
    // file they write can replace nothing the game or another script reads as code.
    const std::vector<std::string> parts = SplitPath(name);
    if (parts.size() < 2 || !platform::EqualsIgnoringAsciiCase(parts.front(), kScriptDataFolder) ||
        IsCodeFileName(parts.back())) {
        SetError("ERROR: CFileManager::SaveToFile(): scripts write only below '" + std::string(kScriptDataFolder) +
                 "/', and no script or pack: '" + name + "'!");
        core::LogPrintf(core::LogLevel::Warning, "%s", lastError_.c_str());
        return false;
    }
    // Every folder on the way is a real folder: a symbolic link is never followed out of the game's folder.
    std::string folder = JoinPath(workDir_, kScriptDataFolder);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (i > 0)
            folder = JoinPath(folder, parts[i]);
        const platform::PathKind kind = fs_->Kind(folder);
        if (kind == platform::PathKind::None ? !fs_->MakeDirectory(folder) : kind != platform::PathKind::Directory)
            return SetError("ERROR: CFileManager::SaveToFile(): could not create '" + name + "'!");
    }
    const std::string target = JoinPath(folder, parts.back());
    if (fs_->Kind(target) == platform::PathKind::Directory)
        return SetError("ERROR: CFileManager::SaveToFile(): could not create '" + name + "'!");
    // Written beside the target, flushed and renamed over it: a crash leaves the old file or the new one. The
    // temporary file is made new (a link left at its name goes first and is not followed), and the rename
    // replaces a link at the target rather than writing through it.
    const std::string temporary = target + ".tmp";
    if (fs_->Kind(temporary) != platform::PathKind::None)
        fs_->RemoveFile(temporary);
    int handle = fs_->CreateNew(temporary);
    if (handle < 0) {
        return SetError("ERROR: CFileManager::SaveToFile(): could not create '" + name + "'!");
    }
    bool ok = WriteAll(handle, text.data(), text.size()) && fs_->Sync(handle);
    ok = fs_->Close(handle) && ok;
    ok = ok && fs_->Rename(temporary, target);
    if (!ok) {
        fs_->RemoveFile(temporary);
        return SetError("ERROR: CFileManager::SaveToFile(): could not write '" + name + "'!");
    }
    fs_->SyncDirectory(folder);
    return true;
}

// Both file commands report a failure through their result only; the call itself succeeds.
core::CommandTable CFileManager::Commands() {
    static const core::CommandDef rows[] = {
        {"findfile", "b:s", "FIFI", core::Call<&CFileManager::FindFileCommand>, "findfile 'pattern:string' "},
        {"savetofile", "b:ss", "STFL", core::Call<&CFileManager::SaveToFileCommand>,
         "savetofile 'fileName:string' 'text:string' "},
        {"showprogress", "v:b", "SWPR", core::Call<&CFileManager::ShowProgressCommand>, "showprogress 'show:bool' "},
    };
    return rows;
}

void InstallFilesClasses() {
    core::RegisterScriptClass<CFileManager>("cfilemgr", {CFileManager::Commands()});
}

} // namespace files
