#pragma once
// Replacing a file's whole contents so that a crash or a full disk never leaves a torn file, and so that nothing
// planted beside it can redirect the write: the data goes to "<path>.tmp", a file made new for this write (a file
// or symbolic link already lying at that name is removed first, and the creation refuses to follow a link or to
// open anything that is already there), and is then renamed over the old file. A reader sees the old file or the
// new one, never a mix; a link at the path itself is replaced, never written through.
//
// Every file the game writes goes through here: settings, profiles, the scripts' files, screenshots and captured
// frames. Callers confine the path and check the folders on the way first. Any thread, on the file system given.
#include <string>
#include <string_view>

#include "platform/os/filesystem.h"

namespace platform {

enum class AtomicWriteResult {
    Written,
    NotCreated,  // the temporary file could not be made (a folder in the way, a missing folder, no permission)
    NotWritten,  // writing or flushing the data failed (a full disk)
    NotReplaced, // the rename over the old file failed
};

struct AtomicWriteOptions {
    // Flush the data and the folder to the storage device before and after the rename. Pictures that a crash
    // may cost are written without it, so a capture at thirty frames a second does not wait for the disk.
    bool durable = true;
};

// The old file is unchanged and the temporary file removed unless the result is Written.
AtomicWriteResult WriteFileAtomically(FileSystem& fs, const std::string& path, std::string_view contents,
                                      AtomicWriteOptions options = {});

// The same on the real file system; true when written.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

// True when every folder of `path` below `base` (the path's components but the last) is a real folder: missing
// ones are made, and a symbolic link, a file or anything else in the way fails. `path` is relative to `base`
// with "/" separators; an empty base is the current folder.
bool MakeRealFolders(FileSystem& fs, const std::string& base, std::string_view path);

} // namespace platform
