/*
 * Serves a pack's bytes from an open file handle: the size read at construction bounds each
 * request, then ReadAt seeks and reads.
 */
#include "files/filepacksource.h"

namespace files {

FilePackSource::FilePackSource(platform::FileSystem& fs, int handle) : fs_(fs), handle_(handle) {
    int64_t size = fs_.Size(handle_);
    size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool FilePackSource::ReadAt(uint64_t offset, void* destination, size_t count) {
    if (offset > size_ || count > size_ - offset) {
        return false;
    }
    if (fs_.Seek(handle_, static_cast<int64_t>(offset), 0) != static_cast<int64_t>(offset)) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(destination);
    // One read may deliver fewer bytes than asked, so it repeats until count reaches zero.
    while (count > 0) {
        int64_t n = fs_.Read(handle_, out, count);
        if (n <= 0) {
            return false;
        }
        out += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace files
