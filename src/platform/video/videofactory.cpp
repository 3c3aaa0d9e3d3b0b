/*
 * Serves bytes held in memory as a seekable stream, and creates the video decoder for the backend
 * that an environment variable selects.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/video/videodecoder.h"

namespace platform::video {

int64_t MemorySource::Read(uint8_t* buffer, uint32_t count) {
    if (position_ >= bytes_.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<int64_t>(n);
}

bool MemorySource::Seek(uint64_t position) {
    // The end itself is a valid position; a Read from there returns 0.
    if (position > bytes_.size())
        return false;
    position_ = position;
    return true;
}

Backend SelectedBackend() {
    // Read once, at the first call; later changes to the variable have no effect.
    static const Backend chosen = [] {
        const char* value = std::getenv("VARNO_VIDEO");
        return value && std::strcmp(value, "null") == 0 ? Backend::Null : Backend::FFmpeg;
    }();
    return chosen;
}

std::unique_ptr<VideoDecoder> CreateVideoDecoder() {
    return SelectedBackend() == Backend::Null ? CreateNullDecoder() : CreateFFmpegDecoder();
}

} // namespace platform::video
