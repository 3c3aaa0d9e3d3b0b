// Handlers of the file manager's script commands. Names come from scripts, which may come from other players,
// so they are confined to the working directory like every other name.
#include "app/scriptfiles.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/lastingchanges.h"
#include "core/scriptclass.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/services.h"

namespace files {

bool CFileManager::FindFileCommand(const std::string& pattern) {
    return Exists(pattern);
}

bool CFileManager::SaveToFileCommand(const std::string& name, const std::string& text) {
    if (!core::ScriptMayWriteFiles("savetofile"))
        return SetError("ERROR: CFileManager::SaveToFile(): scripts from another machine write no files!");
    std::string reason;
    if (!app::WriteScriptFile(*fs_, workDir_, "savetofile", name, text, reason))
        return SetError("ERROR: CFileManager::SaveToFile(): could not write '" + name + "': " + reason + "!");
    return true;
}

namespace {

// The loading animation that code from another machine switches stays switched only until the match or the level it
// ran in ends.
bool CmdShowProgress(core::CBase* o, core::CCommandPrototype* p) {
    core::KeepAsFound("the loading animation", [show = core::Self<CFileManager>(o)->showProgress] {
        if (CFileManager* files = GetFileManager())
            files->ShowProgressCommand(show);
    });
    core::Self<CFileManager>(o)->ShowProgressCommand(p->ArgBool(0));
    return true;
}

} // namespace

// Both file commands report a failure through their result only; the call itself succeeds. Which files there are and
// what they hold are the player's.
core::CommandTable CFileManager::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"findfile", "b:s", "FIFI", core::Call<&CFileManager::FindFileCommand>, "findfile 'pattern:string' ",
         PlayersFiles},
        {"savetofile", "b:ss", "STFL", core::Call<&CFileManager::SaveToFileCommand>,
         "savetofile 'fileName:string' 'text:string' ", PlayersFiles},
        {"showprogress", "v:b", "SWPR", CmdShowProgress, "showprogress 'show:bool' ", Open},
    };
    return rows;
}

void InstallFilesClasses() {
    core::RegisterScriptClass<CFileManager>("cfilemgr", {CFileManager::Commands()});
}

} // namespace files
