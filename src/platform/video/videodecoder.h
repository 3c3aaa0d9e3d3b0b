#pragma once
// The video layer the engine plays its clips through, in place of the Bink library: a decoder that reads a clip
// from a byte source of the engine's (the file manager, so packs work and names stay confined), and gives its
// size, frame count and frame rate, decodes one frame at a time into a 32-bit buffer, steps and seeks by frame
// number, and hands out the sound that was decoded alongside. Timing, pausing and volume are the engine's: the
// decoder only decodes.
//
// The real back end is FFmpeg, which recognises the container and the codec by content. The null back end opens
// nothing. One decoder belongs to one thread (the game thread).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::video {

// Where a clip's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to count bytes from the current position; the number read, 0 at the end, -1 on failure.
    virtual int64_t Read(uint8_t* buffer, uint32_t count) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Size() = 0;
};

// A clip held in memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int64_t Read(uint8_t* buffer, uint32_t count) override;
    bool Seek(uint64_t position) override;
    uint64_t Size() override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

struct OpenOptions {
    bool sound = true;
    // Which of the clip's sound streams plays (0 the first); the first when the clip has fewer.
    uint32_t soundTrack = 0;
};

class VideoDecoder {
public:
    // A frame that does not come out after this many packets counts as a failed decode, so a corrupt clip can
    // never hold the caller for long.
    static constexpr uint32_t kMaxPacketsPerFrame = 256;
    // One call is made within one game frame, so one call's work is bounded, whatever the clip: DecodeFrame decodes
    // at most this many frames on its way to the current one, and stops reading the clip once it has taken about
    // this many milliseconds of the engine's clock (platform/os/clock.h) or once the decoder has refused a packet
    // in it (a frame whose packets the decoder keeps refusing fails after a few); so does the analysis of a clip as
    // it opens (Open, and a DecodeFrame or Goto that goes back to the clip's start) on the clock, with what it
    // learned standing.
    static constexpr uint32_t kMaxFramesPerCall = 16;
    static constexpr uint32_t kCallBudgetMs = 10;

    virtual ~VideoDecoder() = default;
    // Opens the clip; false with the reason in error when it holds no video stream the decoder can decode.
    virtual bool Open(std::unique_ptr<ByteSource> source, const OpenOptions& options, std::string& error) = 0;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual uint32_t FrameCount() const = 0;
    // Frames per second as a fraction.
    virtual uint32_t FrameRate() const = 0;
    virtual uint32_t FrameRateDivisor() const = 0;
    // The frame (from 1) that the next DecodeFrame decodes.
    virtual uint32_t CurrentFrame() const = 0;
    // Decodes the current frame; false when it cannot be had (a damaged or truncated clip, its end, or a picture
    // that the stream makes larger than 4096 on a side), or not in this call (Pending).
    virtual bool DecodeFrame() = 0;
    // Set by a DecodeFrame that stopped at its bound before it reached the current frame: the next call goes on
    // from there. Cleared by every other outcome.
    virtual bool Pending() const = 0;
    // Copies the last decoded frame, clipped to width x height, as 32-bit pixels (B, G, R, A bytes: the
    // engine's A8R8G8B8) into rows of `pitch` bytes. False when no frame was decoded.
    virtual bool CopyToBuffer(uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height) = 0;
    // Steps to the next frame, decoded or not.
    virtual void NextFrame() = 0;
    // Makes `frame` (from 1) the current frame: the exact frame, whatever the container's seeking can do. Sound
    // decoded before is dropped. False when the frame lies beyond the clip or cannot be reached.
    virtual bool Goto(uint32_t frame) = 0;
    // The sound decoded so far (16-bit interleaved samples at SoundRate with SoundChannels), handed over and
    // forgotten. Empty when the clip has no sound or sound was not asked for.
    virtual void TakeSound(std::vector<int16_t>& out) = 0;
    virtual uint32_t SoundRate() const = 0;
    virtual uint16_t SoundChannels() const = 0;
};

enum class Backend { FFmpeg, Null };

// VARNO_VIDEO=null selects the null back end; anything else (or nothing) FFmpeg. Read once.
Backend SelectedBackend();
std::unique_ptr<VideoDecoder> CreateVideoDecoder();
std::unique_ptr<VideoDecoder> CreateFFmpegDecoder();
std::unique_ptr<VideoDecoder> CreateNullDecoder();

} // namespace platform::video
