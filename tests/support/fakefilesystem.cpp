/*
 * Passes file operations on to PosixFileSystem with test hooks around them. The hooks read public
 * fields at each call, so a test can change them between two operations.
 */
#include "support/fakefilesystem.h"

#include <algorithm>

namespace testsupport {

int64_t TestFileSystem::Read(int handle, void* buffer, size_t count) {
    // Noted before the read, so short and failed reads count too.
    readSizes.push_back(count);
    return platform::PosixFileSystem::Read(handle, buffer, count);
}

int64_t TestFileSystem::Write(int handle, const void* buffer, size_t count) {
    if (writeBudget >= 0) {
        if (writeBudget == 0) {
            return -1;
        }
        // The write that crosses the budget is cut short, not refused: with 10 left, 16 bytes
        // write at most 10, and once the budget is 0 the next write returns -1.
        count = std::min<size_t>(count, static_cast<size_t>(writeBudget));
        int64_t n = platform::PosixFileSystem::Write(handle, buffer, count);
        writeBudget -= n > 0 ? n : 0;
        return n;
    }
    return platform::PosixFileSystem::Write(handle, buffer, count);
}

bool TestFileSystem::Rename(const std::string& from, const std::string& to) {
    return !failRename && platform::PosixFileSystem::Rename(from, to);
}

bool TestFileSystem::List(const std::string& directory, std::vector<platform::DirItem>& items) {
    if (!platform::PosixFileSystem::List(directory, items)) {
        return false;
    }
    for (platform::DirItem& item : items) {
        auto it = creationTimes.find(item.name);
        if (it != creationTimes.end()) {
            item.creationTime = it->second;
        }
    }
    return true;
}

} // namespace testsupport
