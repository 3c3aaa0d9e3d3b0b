#pragma once
// The script commands of "cfilemgr", in registration order. Their handlers are the CFileManager methods named
// here; the class registration wraps them once the object tree exists.
namespace files {

struct FileManagerCommand {
    const char* name;
    const char* signature;
    const char* code;
};

inline constexpr FileManagerCommand kFileManagerCommands[] = {
    {"findfile", "b:s", "FIFI"},     // CFileManager::FindFileCommand
    {"savetofile", "b:ss", "STFL"},  // CFileManager::SaveToFileCommand
    {"showprogress", "v:b", "SWPR"}, // CFileManager::ShowProgressCommand
};

} // namespace files
