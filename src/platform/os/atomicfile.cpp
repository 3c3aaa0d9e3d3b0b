#include "platform/os/atomicfile.h"

#include "platform/common/pathstring.h"

namespace platform {
namespace {

bool WriteAll(FileSystem& fs, int handle, std::string_view data) {
    while (!data.empty()) {
        const int64_t written = fs.Write(handle, data.data(), data.size());
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

AtomicWriteResult WriteFileAtomically(FileSystem& fs, const std::string& path, std::string_view contents,
                                      AtomicWriteOptions options) {
    if (path.empty() || path.back() == '/')
        return AtomicWriteResult::NotCreated;
    const std::string temporary = path + ".tmp";
    // Whatever lies at the temporary name (a crash's leftover, or a planted link) goes first; removing a link
    // removes the link, not its target. Should something be put there again meanwhile, the creation below fails.
    const PathKind left = fs.Kind(temporary);
    if (left != PathKind::None && left != PathKind::Directory)
        fs.RemoveFile(temporary);
    const int handle = fs.CreateNew(temporary);
    if (handle < 0)
        return AtomicWriteResult::NotCreated;
    bool ok = WriteAll(fs, handle, contents) && (!options.durable || fs.Sync(handle));
    ok = fs.Close(handle) && ok;
    if (!ok) {
        fs.RemoveFile(temporary);
        return AtomicWriteResult::NotWritten;
    }
    if (!fs.Rename(temporary, path)) {
        fs.RemoveFile(temporary);
        return AtomicWriteResult::NotReplaced;
    }
    // The rename is durable only once the folder's entry is on disk too; failing here loses nothing.
    if (options.durable)
        fs.SyncDirectory(FolderOf(path));
    return AtomicWriteResult::Written;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents) {
    return WriteFileAtomically(RealFileSystem(), path, contents) == AtomicWriteResult::Written;
}

bool MakeRealFolders(FileSystem& fs, const std::string& base, std::string_view path) {
    std::string folder = base;
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        const std::string_view part = path.substr(0, slash);
        if (part.empty() || part.back() == '/')
            continue;
        folder = JoinPath(base, part);
        const PathKind kind = fs.Kind(folder);
        if (kind == PathKind::Directory)
            continue;
        if (kind != PathKind::None || !fs.MakeDirectory(folder) || fs.Kind(folder) != PathKind::Directory)
            return false;
    }
    return true;
}

} // namespace platform
