#pragma once
// The real file system with hooks for tests: it records every system read, can make writes or renames fail,
// and can give listed items chosen creation times (a new file's birth time is too coarse to order files made
// one after another in a test).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/os/filesystem.h"

namespace testsupport {

class TestFileSystem : public platform::PosixFileSystem {
public:
    int64_t Read(int handle, void* buffer, size_t count) override;
    int64_t Write(int handle, const void* buffer, size_t count) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool List(const std::string& directory, std::vector<platform::DirItem>& items) override;

    // The byte count asked of every system read, in order.
    std::vector<size_t> readSizes;
    // Total bytes written before every further write fails; -1 never fails.
    int64_t writeBudget = -1;
    bool failRename = false;
    // Creation time by item name, for items of any listed folder.
    std::map<std::string, int64_t> creationTimes;
};

} // namespace testsupport
