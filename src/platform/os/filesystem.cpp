/*
 * Carries out the file services as thin calls on Linux descriptors, turning system errors into -1,
 * false or PathKind::None. The three ways of opening a file all pass through one filter that
 * closes whatever is not a regular file, so the handles they give out can be read, written and
 * measured as plain files. No state is kept between calls; the descriptor itself holds the
 * position, and the caller must close it.
 */
#include "platform/os/filesystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Links are never followed on the way here, so a link's own mode arrives and falls through to
// Other, as do FIFOs and devices.
PathKind KindOfMode(unsigned mode) {
    if (S_ISREG(mode)) {
        return PathKind::File;
    }
    if (S_ISDIR(mode)) {
        return PathKind::Directory;
    }
    return PathKind::Other;
}

// Opened non-blocking so that a FIFO in a data folder cannot stall the game; only regular files are kept.
int KeepRegularFile(int fd) {
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    // Asks the open descriptor rather than the path, so the answer is about the very file that was
    // opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    // Clears just this one flag and writes the others back as they were.
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int PosixFileSystem::OpenRead(const std::string& path) {
    int fd = KeepRegularFile(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd >= 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return fd;
}

int PosixFileSystem::CreateWrite(const std::string& path) {
    // A FIFO without a reader makes this open fail at once instead of waiting for one, because of
    // O_NONBLOCK.
    return KeepRegularFile(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644));
}

int PosixFileSystem::CreateNew(const std::string& path) {
    return KeepRegularFile(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

int64_t PosixFileSystem::Read(int handle, void* buffer, size_t count) {
    // Linux moves at most about 2 GB in one call; the caller sees a short read and decides.
    if (count > 0x7ffff000u) {
        count = 0x7ffff000u;
    }
    for (;;) {
        ssize_t n = read(handle, buffer, count);
        // Only an interrupted call is repeated; 0 means end of file and goes back to the caller
        // like any count.
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

int64_t PosixFileSystem::Write(int handle, const void* buffer, size_t count) {
    // The same limit as for reading: a larger buffer is written in part, so callers must loop on
    // the count, as WriteAll does.
    if (count > 0x7ffff000u) {
        count = 0x7ffff000u;
    }
    for (;;) {
        ssize_t n = write(handle, buffer, count);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

int64_t PosixFileSystem::Seek(int handle, int64_t distance, int origin) {
    // An origin outside 0 to 2 is refused before lseek, leaving the position unchanged.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence == -1) {
        return -1;
    }
    return lseek(handle, distance, whence);
}

bool PosixFileSystem::Close(int handle) {
    // Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
    // belong to another file.
    return close(handle) == 0;
}

int64_t PosixFileSystem::Size(int handle) {
    struct stat st {};
    if (fstat(handle, &st) != 0) {
        return -1;
    }
    return st.st_size;
}

bool PosixFileSystem::Sync(int handle) {
    return fsync(handle) == 0;
}

PathKind PosixFileSystem::Kind(const std::string& path) {
    struct stat st {};
    // Any failure gives None, including a folder on the way that may not be searched, not just a
    // missing item.
    if (lstat(path.c_str(), &st) != 0) {
        return PathKind::None;
    }
    return KindOfMode(st.st_mode);
}

bool PosixFileSystem::List(const std::string& directory, std::vector<DirItem>& items) {
    items.clear();
    int dirFd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    // From success on, the stream owns dirFd and closedir closes it; only the failure path closes
    // it by hand.
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return false;
    }
    while (struct dirent* ent = readdir(dir)) {
        std::string name = ent->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct statx sx {};
        if (statx(dirFd, ent->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_BTIME | STATX_MTIME, &sx) !=
            0) {
            continue; // removed since it was listed
        }
        DirItem item;
        item.name = std::move(name);
        item.kind = KindOfMode(sx.stx_mode);
        // The mask tells which fields the file system really filled in; not all of them record a
        // birth time.
        const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        // For example, 2 s and 5 ns become 2000000005.
        item.creationTime = t.tv_sec * 1000000000LL + t.tv_nsec;
        items.push_back(std::move(item));
    }
    closedir(dir);
    return true;
}

bool PosixFileSystem::MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) {
        return true;
    }
    // EEXIST is also reported for a file or a link at the path, so the kind decides.
    return errno == EEXIST && Kind(path) == PathKind::Directory;
}

bool PosixFileSystem::RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool PosixFileSystem::RemoveDirectory(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileSystem::SyncDirectory(const std::string& path) {
    // An empty path means the current folder, which is what FolderOf yields for a bare file name.
    int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

FileSystem& RealFileSystem() {
    static PosixFileSystem real;
    return real;
}

} // namespace platform
