#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/video/videodecoder.h"
#include "support/clipfixture.h"

namespace {

using platform::video::MemorySource;
using platform::video::VideoDecoder;

std::unique_ptr<VideoDecoder> OpenClip(std::vector<uint8_t> bytes, bool sound = false) {
    auto decoder = platform::video::CreateFFmpegDecoder();
    std::string error;
    platform::video::OpenOptions options;
    options.sound = sound;
    EXPECT_TRUE(decoder->Open(std::make_unique<MemorySource>(std::move(bytes)), options, error)) << error;
    return decoder;
}

// The frame index (from 0) whose colour the decoder's current picture shows.
uint32_t ShownFrame(VideoDecoder& decoder, uint32_t frames) {
    std::vector<uint8_t> pixels(64 * 4 * 16, 0);
    EXPECT_TRUE(decoder.CopyToBuffer(pixels.data(), 64 * 4, 64, 16));
    return testsupport::NearestFrame(pixels.data() + (8 * 64 + 16) * 4, frames);
}

TEST(VideoDecoder, ReadsSizeFrameCountAndRate) {
    auto decoder = OpenClip(testsupport::ColorClip(20, 15));
    EXPECT_EQ(decoder->Width(), 32u);
    EXPECT_EQ(decoder->Height(), 16u);
    EXPECT_EQ(decoder->FrameCount(), 20u);
    EXPECT_EQ(decoder->FrameRate() / decoder->FrameRateDivisor(), 15u);
    EXPECT_EQ(decoder->CurrentFrame(), 1u);
}

TEST(VideoDecoder, DecodesEveryFrameInOrderAndStopsAtTheEnd) {
    auto decoder = OpenClip(testsupport::ColorClip(20, 15));
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(decoder->DecodeFrame()) << i;
        EXPECT_EQ(ShownFrame(*decoder, 20), i);
        decoder->NextFrame();
    }
    EXPECT_FALSE(decoder->DecodeFrame());
}

TEST(VideoDecoder, GotoShowsExactlyTheFrameAskedForBackAndForth) {
    auto decoder = OpenClip(testsupport::ColorClip(40, 15));
    for (uint32_t frame : {16u, 31u, 2u, 40u, 1u, 17u, 17u, 39u}) {
        ASSERT_TRUE(decoder->Goto(frame)) << frame;
        ASSERT_TRUE(decoder->DecodeFrame()) << frame;
        EXPECT_EQ(ShownFrame(*decoder, 40), frame - 1) << frame;
    }
    // Stepping over frames without decoding them still lands on the right one.
    decoder->NextFrame();
    ASSERT_TRUE(decoder->Goto(5));
    decoder->NextFrame();
    decoder->NextFrame();
    ASSERT_TRUE(decoder->DecodeFrame());
    EXPECT_EQ(ShownFrame(*decoder, 40), 6u);
    EXPECT_FALSE(decoder->Goto(0));
    EXPECT_FALSE(decoder->Goto(41));
}

TEST(VideoDecoder, HandsOutTheSoundDecodedAlongTheFrames) {
    auto decoder = OpenClip(testsupport::ColorClip(30, 15, true), true);
    EXPECT_EQ(decoder->SoundRate(), 22050u);
    EXPECT_EQ(decoder->SoundChannels(), 1u);
    std::vector<int16_t> all, part;
    for (uint32_t i = 0; i < 30; ++i) {
        ASSERT_TRUE(decoder->DecodeFrame());
        decoder->NextFrame();
        decoder->TakeSound(part);
        all.insert(all.end(), part.begin(), part.end());
    }
    // Two seconds of the tone, give or take what the container holds back at the end.
    EXPECT_GT(all.size(), 22050u * 3 / 2);
    EXPECT_LE(all.size(), 22050u * 2);
    int peak = 0;
    for (int16_t s : all)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 10000);
}

TEST(VideoDecoder, WithoutSoundAskedForHandsOutNone) {
    auto decoder = OpenClip(testsupport::ColorClip(10, 15, true), false);
    ASSERT_TRUE(decoder->DecodeFrame());
    std::vector<int16_t> sound{1};
    decoder->TakeSound(sound);
    EXPECT_TRUE(sound.empty());
    EXPECT_EQ(decoder->SoundChannels(), 0u);
}

TEST(VideoDecoder, RefusesWhatIsNoClip) {
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        std::vector<uint8_t>(5000, 0xA5),
        {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '},
    };
    for (const auto& bytes : cases) {
        auto decoder = platform::video::CreateFFmpegDecoder();
        std::string error;
        EXPECT_FALSE(decoder->Open(std::make_unique<MemorySource>(bytes), {}, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(decoder->DecodeFrame());
    }
}

TEST(VideoDecoder, ATruncatedOrDamagedClipEndsInAFailedDecode) {
    std::vector<uint8_t> whole = testsupport::ColorClip(30, 15, true);
    std::vector<uint8_t> truncated(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2));
    std::vector<uint8_t> damaged = whole;
    for (size_t i = damaged.size() / 3; i < damaged.size(); i += 7)
        damaged[i] ^= 0x5A;
    for (auto* bytes : {&truncated, &damaged}) {
        auto decoder = platform::video::CreateFFmpegDecoder();
        std::string error;
        if (!decoder->Open(std::make_unique<MemorySource>(*bytes), {}, error))
            continue;
        uint32_t decoded = 0;
        for (uint32_t i = 0; i < decoder->FrameCount() + 5; ++i) {
            if (decoder->DecodeFrame())
                ++decoded;
            decoder->NextFrame();
        }
        EXPECT_LT(decoded, 30u);
        EXPECT_TRUE(decoder->Goto(1) || decoder->FrameCount() == 0);
    }
}

// A clip's stream may announce a larger picture than its container in any later frame. Beyond the size the player
// takes (4096 on a side) those frames are not decoded, neither in area (the decoder refuses them before it makes
// their pictures, which cost seconds to decode and to free) nor on one side alone; the frames before them show,
// and the clip goes back to its start.
TEST(VideoDecoder, FramesThatGrowBeyondThePlayersPictureSizeAreNotDecoded) {
    const struct {
        const char* what;
        uint32_t width, height;
        bool shown;
    } rows[] = {
        {"more pixels than 4096 x 4096", 4112, 4112, false},
        {"wider than 4096", 4112, 16, false},
        {"larger, within the bound", 64, 48, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        platform::video::ClipParams params = testsupport::ColorClipParams(5, 15, false);
        params.keyFrameInterval = 1;
        params.resizeFrom = 3;
        params.laterWidth = r.width;
        params.laterHeight = r.height;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(platform::video::WriteClip(params, bytes, error)) << error;
        auto decoder = OpenClip(bytes);
        ASSERT_EQ(decoder->Width(), 32u);
        ASSERT_EQ(decoder->FrameCount(), 5u);
        for (uint32_t i = 0; i < 5; ++i) {
            const bool decoded = decoder->DecodeFrame();
            EXPECT_EQ(decoded, i < 3 || r.shown) << i;
            if (decoded) {
                EXPECT_EQ(ShownFrame(*decoder, 5), i) << i;
            }
            decoder->NextFrame();
        }
        // Back to the start, and on over the frames that are refused to the frame asked for.
        ASSERT_TRUE(decoder->Goto(1));
        ASSERT_TRUE(decoder->DecodeFrame());
        EXPECT_EQ(ShownFrame(*decoder, 5), 0u);
        ASSERT_TRUE(decoder->Goto(5));
        EXPECT_EQ(decoder->DecodeFrame(), r.shown);
    }
}

TEST(VideoDecoder, TheNullBackEndOpensNothing) {
    auto decoder = platform::video::CreateNullDecoder();
    std::string error;
    EXPECT_FALSE(decoder->Open(std::make_unique<MemorySource>(testsupport::ColorClip(5, 15)), {}, error));
    EXPECT_FALSE(decoder->DecodeFrame());
}

} // namespace
