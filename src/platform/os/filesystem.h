#pragma once
// FileSystem: the operating-system file services the file layer uses, behind one interface so that tests can
// count system reads, make a write fail half-way or give files chosen creation times. The real implementation
// is POSIX. Paths are plain strings with "/" separators; a relative path is relative to the process's current
// directory. A file is named by a small integer handle, -1 when invalid.
//
// Used by the game thread only (the file manager, the pack writer); the real implementation keeps no state,
// so a handle made independent for another component may be read on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class PathKind { None, File, Directory, Other };

struct DirItem {
    std::string name;
    PathKind kind = PathKind::None; // of the item itself: a symbolic link is Other
    int64_t creationTime = 0;       // nanoseconds since 1970: birth time, else last modification
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing regular file for reading; -1 when it is missing or is not a regular file.
    virtual int OpenRead(const std::string& path) = 0;
    // Creates a regular file for writing, or truncates an existing one; -1 on failure.
    virtual int CreateWrite(const std::string& path) = 0;
    // Creates a new regular file for writing (and reading back); -1 when anything (a file, a link) already lies at the
    // path.
    virtual int CreateNew(const std::string& /*path*/) { return -1; }
    // One system read or write; the number of bytes moved, -1 on failure.
    virtual int64_t Read(int handle, void* buffer, size_t count) = 0;
    virtual int64_t Write(int handle, const void* buffer, size_t count) = 0;
    // origin: 0 start, 1 current position, 2 end. The new position, -1 on failure.
    virtual int64_t Seek(int handle, int64_t distance, int origin) = 0;
    virtual bool Close(int handle) = 0;
    // The file's size in bytes, -1 on failure.
    virtual int64_t Size(int handle) = 0;
    // Flushes the file's data to the storage device.
    virtual bool Sync(int handle) = 0;

    // What lies at the path, without following a final symbolic link.
    virtual PathKind Kind(const std::string& path) = 0;
    // The directory's items without "." and "..", in no particular order; false when it cannot be read.
    virtual bool List(const std::string& directory, std::vector<DirItem>& items) = 0;
    virtual bool MakeDirectory(const std::string& path) = 0; // true also when a real folder (not a link) is there
    virtual bool RemoveFile(const std::string& path) = 0;
    virtual bool RemoveDirectory(const std::string& path) = 0; // only an empty one
    // Replaces `to` by `from` in one step: a reader sees the old file or the new one, never a mix.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Makes a completed rename in the directory durable.
    virtual bool SyncDirectory(const std::string& path) = 0;
};

// The POSIX implementation. Its methods are virtual so that a test can derive from it and change one service.
class PosixFileSystem : public FileSystem {
public:
    int OpenRead(const std::string& path) override;
    int CreateWrite(const std::string& path) override;
    int CreateNew(const std::string& path) override;
    int64_t Read(int handle, void* buffer, size_t count) override;
    int64_t Write(int handle, const void* buffer, size_t count) override;
    int64_t Seek(int handle, int64_t distance, int origin) override;
    bool Close(int handle) override;
    int64_t Size(int handle) override;
    bool Sync(int handle) override;
    PathKind Kind(const std::string& path) override;
    bool List(const std::string& directory, std::vector<DirItem>& items) override;
    bool MakeDirectory(const std::string& path) override;
    bool RemoveFile(const std::string& path) override;
    bool RemoveDirectory(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool SyncDirectory(const std::string& path) override;
};

// The process-wide real file system.
FileSystem& RealFileSystem();

} // namespace platform
