#pragma once
// A pack read from an open file through the file system layer (the file manager's pack, the pack tool).
#include "files/respack.h"
#include "platform/os/filesystem.h"

namespace files {

class FilePackSource final : public PackSource {
public:
    // The handle stays the caller's; the size is taken once, when the source is made.
    FilePackSource(platform::FileSystem& fs, int handle);
    uint64_t Size() override { return size_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override;

private:
    platform::FileSystem& fs_;
    int handle_;
    uint64_t size_ = 0;
};

} // namespace files
