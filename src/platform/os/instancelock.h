#pragma once
// The lock that keeps a second copy of the game from starting: an exclusive lock (flock) on a lock file in the
// user's runtime folder, held for as long as the object lives (and released by the system when the process
// ends, however it ends). The file is left behind; its presence means nothing, only the lock does.
//
// The lock belongs to one open of the file, so a second InstanceLock, in this process or another, is refused
// while the first holds it. The file is private to its user (mode 0600, never followed through a symbolic
// link): a file of the same name that another user made in a shared folder cannot be opened, and so makes the
// lock unavailable rather than refusing to start.
#include <string>

namespace platform {

enum class InstanceLockResult {
    Acquired,      // this is the only instance
    HeldElsewhere, // another instance holds the lock: refuse to start
    Unavailable,   // the lock file cannot be made or locked: no way to tell, so start
};

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Locks the file "name" in the folder (the runtime folder when empty); a held lock is released first.
    InstanceLockResult Acquire(const std::string& name, const std::string& folder = std::string());
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// $XDG_RUNTIME_DIR when it is set to an absolute path, else "/tmp".
std::string RuntimeFolder();

} // namespace platform
