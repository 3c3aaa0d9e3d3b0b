/*
 * Provides a video back end that refuses every clip and holds no state, so its answers are the
 * same whatever was called before.
 */
#include "platform/video/videodecoder.h"

namespace platform::video {
namespace {

// Opens nothing, so the engine runs as without a video file.
class NullDecoder final : public VideoDecoder {
public:
    // The source is owned by the parameter, so it is destroyed even though the open fails.
    bool Open(std::unique_ptr<ByteSource>, const OpenOptions&, std::string& error) override {
        error = "no video decoder";
        return false;
    }
    uint32_t Width() const override { return 0; }
    uint32_t Height() const override { return 0; }
    uint32_t FrameCount() const override { return 0; }
    // Nonzero, as is the divisor, so a frame time worked out from the two never divides by zero.
    uint32_t FrameRate() const override { return 30; }
    uint32_t FrameRateDivisor() const override { return 1; }
    uint32_t CurrentFrame() const override { return 1; }
    bool DecodeFrame() override { return false; }
    // Tells the caller that a false DecodeFrame is final, not one to call again.
    bool Pending() const override { return false; }
    bool CopyToBuffer(uint8_t*, uint32_t, uint32_t, uint32_t) override { return false; }
    void NextFrame() override {}
    bool Goto(uint32_t) override { return false; }
    // Clears what the caller passed in, so samples from an earlier take don't remain.
    void TakeSound(std::vector<int16_t>& out) override { out.clear(); }
    uint32_t SoundRate() const override { return 0; }
    uint16_t SoundChannels() const override { return 0; }
};

} // namespace

std::unique_ptr<VideoDecoder> CreateNullDecoder() {
    return std::make_unique<NullDecoder>();
}

} // namespace platform::video
