// Handlers of the file manager's script commands. Names come from scripts, which may come from other players,
// so they are confined to the working directory like every other name.
#include "files/filemgr_cmds.h"

#include "files/filemgr.h"
#include "files/filepath.h"
#include "files/filesystem.h"

namespace files {

bool CFileManager::FindFileCommand(const std::string& pattern) {
    return Exists(pattern);
}

bool CFileManager::SaveToFileCommand(const std::string& name, const std::string& text) {
    if (!IsConfinedName(name)) {
        return RefuseName("SaveToFile", name);
    }
    std::string path;
    if (!ResolvePath(*fs_, workDir_, name, true, path)) {
        return SetError("ERROR: CFileManager::SaveToFile(): could not create '" + name + "'!");
    }
    int handle = fs_->CreateWrite(path);
    if (handle < 0) {
        return SetError("ERROR: CFileManager::SaveToFile(): could not create '" + name + "'!");
    }
    bool ok = WriteAll(handle, text.data(), text.size());
    ok = fs_->Close(handle) && ok;
    return ok || SetError("ERROR: CFileManager::SaveToFile(): could not write '" + name + "'!");
}

} // namespace files
