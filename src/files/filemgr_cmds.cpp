// Handlers of the file manager's script commands. Names come from scripts, which may come from other players,
// so they are confined to the working directory like every other name.
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "files/filemgr.h"
#include "files/filepath.h"
#include "platform/os/filesystem.h"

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

namespace {

CFileManager* Self(core::CBase* o) {
    return static_cast<CFileManager*>(o);
}

// Both commands report a failure through their result only; the call itself succeeds.
bool CmdFindFile(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->FindFileCommand(p->ArgString(0)));
    return true;
}

bool CmdSaveToFile(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->SaveToFileCommand(p->ArgString(0), p->ArgString(1)));
    return true;
}

bool CmdShowProgress(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->ShowProgressCommand(p->ArgBool(0));
    return true;
}

const core::CommandDef FileManagerCommands[] = {
    {"findfile", "b:s", "FIFI", CmdFindFile, "findfile 'pattern:string' "},
    {"savetofile", "b:ss", "STFL", CmdSaveToFile, "savetofile 'fileName:string' 'text:string' "},
    {"showprogress", "v:b", "SWPR", CmdShowProgress, "showprogress 'show:bool' "},
};

} // namespace

core::CClassDescriptor* CFileManager::Descriptor = nullptr;

bool CFileManager::ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel) {
    Descriptor = descriptor;
    core::SetListedParent(descriptor, kernel);
    core::RegisterCommandTable(descriptor, FileManagerCommands);
    return true;
}

core::CBase* CFileManager::ClassFactory(core::CClassDescriptor*) {
    return new CFileManager;
}

void InstallFilesClasses() {
    core::SetClassImplementation("cfilemgr", CFileManager::ClassInit, CFileManager::ClassFactory);
}

} // namespace files
