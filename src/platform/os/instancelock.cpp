/*
 * Takes an exclusive flock without waiting and keeps the descriptor in fd_, which serves as both
 * the lock and the record of holding it.
 */
#include "platform/os/instancelock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::string RuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && dir[0] == '/')
        return dir;
    return "/tmp";
}

InstanceLockResult InstanceLock::Acquire(const std::string& name, const std::string& folder) {
    Release();
    std::string path = folder.empty() ? RuntimeFolder() : folder;
    // The path is never empty here, since RuntimeFolder falls back to "/tmp".
    if (path.back() != '/')
        path += '/';
    path += name;
    int fd;
    do {
        // O_CLOEXEC keeps a program started from this process from inheriting the descriptor and
        // prolonging the lock.
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return InstanceLockResult::Unavailable;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read before close, which may overwrite errno.
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? InstanceLockResult::HeldElsewhere : InstanceLockResult::Unavailable;
    }
    fd_ = fd;
    return InstanceLockResult::Acquired;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace platform
