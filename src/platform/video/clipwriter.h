#pragma once
// Writes small video clips with FFmpeg's own encoders (MPEG-4 video, 16-bit PCM sound, in an AVI container), for
// the tests' fixtures and the demo's generated cutscene. There is no encoder for the game's original codec; the
// player takes whatever FFmpeg recognises by content.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::video {

struct ClipParams {
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t framesPerSecond = 15;
    uint32_t frameCount = 30;
    // Paints frame `index` (from 0) as B, G, R, A bytes into rows of `pitch` bytes.
    std::function<void(uint32_t index, uint8_t* pixels, uint32_t pitch)> paint;
    // Interleaved 16-bit sound; none when empty.
    std::vector<int16_t> sound;
    uint32_t soundRate = 22050;
    uint16_t soundChannels = 1;
    // Every this many frames a key frame.
    int keyFrameInterval = 15;
    // From frame `resizeFrom` on (0: never) the pictures are laterWidth x laterHeight, with a key frame that
    // announces the new size in the stream while the container keeps the first: a clip whose picture grows as it
    // plays; the later size is no smaller than the first, and `paint` still paints the first size's area.
    uint32_t resizeFrom = 0;
    uint32_t laterWidth = 0;
    uint32_t laterHeight = 0;
};

// The clip's bytes; false with the reason in error.
bool WriteClip(const ClipParams& params, std::vector<uint8_t>& out, std::string& error);

} // namespace platform::video
