#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/video/videodecoder.h"
#include "support/clipfixture.h"
#include "support/fakeclock.h"

namespace {

using platform::video::MemorySource;
using Decoder = platform::video::VideoDecoder;

// The decoder's bound per call counts the engine's clock, which stands still here unless a test moves it.
class VideoDecoder : public ::testing::Test {
protected:
    testsupport::FakeClock clock;
};

std::unique_ptr<Decoder> OpenClip(std::vector<uint8_t> bytes, bool sound = false) {
    auto decoder = platform::video::CreateFFmpegDecoder();
    std::string error;
    platform::video::OpenOptions options;
    options.sound = sound;
    EXPECT_TRUE(decoder->Open(std::make_unique<MemorySource>(std::move(bytes)), options, error)) << error;
    return decoder;
}

// Decodes the current frame over as many calls as the decoder's bound per call takes.
bool DecodeAsked(Decoder& decoder) {
    for (int call = 0; call < 64; ++call) {
        if (decoder.DecodeFrame())
            return true;
        if (!decoder.Pending())
            return false;
    }
    return false;
}

// The frame index (from 0) whose colour the decoder's current picture shows.
uint32_t ShownFrame(Decoder& decoder, uint32_t frames) {
    std::vector<uint8_t> pixels(64 * 4 * 16, 0);
    EXPECT_TRUE(decoder.CopyToBuffer(pixels.data(), 64 * 4, 64, 16));
    return testsupport::NearestFrame(pixels.data() + (8 * 64 + 16) * 4, frames);
}

TEST_F(VideoDecoder, ReadsSizeFrameCountAndRate) {
    auto decoder = OpenClip(testsupport::ColorClip(20, 15));
    EXPECT_EQ(decoder->Width(), 32u);
    EXPECT_EQ(decoder->Height(), 16u);
    EXPECT_EQ(decoder->FrameCount(), 20u);
    EXPECT_EQ(decoder->FrameRate() / decoder->FrameRateDivisor(), 15u);
    EXPECT_EQ(decoder->CurrentFrame(), 1u);
}

TEST_F(VideoDecoder, DecodesEveryFrameInOrderAndStopsAtTheEnd) {
    auto decoder = OpenClip(testsupport::ColorClip(20, 15));
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(decoder->DecodeFrame()) << i;
        EXPECT_EQ(ShownFrame(*decoder, 20), i);
        decoder->NextFrame();
    }
    EXPECT_FALSE(decoder->DecodeFrame());
}

TEST_F(VideoDecoder, GotoShowsExactlyTheFrameAskedForBackAndForth) {
    auto decoder = OpenClip(testsupport::ColorClip(40, 15));
    for (uint32_t frame : {16u, 31u, 2u, 40u, 1u, 17u, 17u, 39u}) {
        ASSERT_TRUE(decoder->Goto(frame)) << frame;
        ASSERT_TRUE(DecodeAsked(*decoder)) << frame;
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

// A call is made within one game frame: a frame far ahead (after a seek, or a late frame that the player steps
// to) is reached over several calls, each decoding at most its share of the frames in between.
TEST_F(VideoDecoder, OneCallDecodesABoundedNumberOfFramesAndTheNextGoesOnFromThere) {
    auto decoder = OpenClip(testsupport::ColorClip(40, 15));
    constexpr uint32_t share = Decoder::kMaxFramesPerCall;
    static_assert(2 * share < 40 && 3 * share >= 40);
    ASSERT_TRUE(decoder->Goto(40));
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(decoder->DecodeFrame()) << call;
        EXPECT_TRUE(decoder->Pending()) << call;
        EXPECT_EQ(decoder->CurrentFrame(), 40u);
    }
    ASSERT_TRUE(decoder->DecodeFrame());
    EXPECT_FALSE(decoder->Pending());
    EXPECT_EQ(ShownFrame(*decoder, 40), 39u);
    // A move elsewhere forgets the unfinished way; the end of the clip is no pending frame.
    ASSERT_TRUE(decoder->Goto(1));
    ASSERT_TRUE(decoder->Goto(1 + 2 * share));
    EXPECT_FALSE(decoder->DecodeFrame());
    ASSERT_TRUE(decoder->Goto(2));
    EXPECT_FALSE(decoder->Pending());
    ASSERT_TRUE(decoder->DecodeFrame());
    EXPECT_EQ(ShownFrame(*decoder, 40), 1u);
    decoder->NextFrame();
    ASSERT_TRUE(decoder->Goto(40));
    EXPECT_TRUE(DecodeAsked(*decoder));
    decoder->NextFrame();
    EXPECT_FALSE(decoder->DecodeFrame());
    EXPECT_FALSE(decoder->Pending());
}

// A machine so busy that every reading of the clock finds a millisecond gone.
class CrawlingClock final : public platform::Clock {
public:
    uint64_t NowMs() override { return now_ += 1; }
    void SleepMs(uint32_t ms) override { now_ += ms; }

private:
    uint64_t now_ = 1000;
};

// Besides its share of frames, a call has its share of time: once it has taken about as long as a frame may, the
// frames still ahead are left to the next call.
TEST_F(VideoDecoder, OneCallStopsWhenItHasTakenItsTimeAndTheNextGoesOn) {
    auto decoder = OpenClip(testsupport::ColorClip(40, 15));
    CrawlingClock busy;
    platform::SetClock(&busy);
    ASSERT_TRUE(decoder->Goto(Decoder::kMaxFramesPerCall));
    int calls = 0;
    bool decoded = false;
    while (!decoded && calls < 16) {
        ++calls;
        decoded = decoder->DecodeFrame();
        if (!decoded && !decoder->Pending())
            break;
    }
    platform::SetClock(&clock);
    ASSERT_TRUE(decoded);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(ShownFrame(*decoder, 40), Decoder::kMaxFramesPerCall - 1);
}

// A crafted clip of a few kilobytes whose stream announces pictures of 8190 x 8190 inside a container of 32 x 16:
// decoders set up their tables for the size they are told before they check it, which took a large part of a
// second at every open and for every frame asked for. The announced size now refuses the clip as it opens, before
// any decoder is told it; a size within the bound still plays.
TEST_F(VideoDecoder, AClipWhoseStreamAnnouncesAPictureBeyondThePlayersSizeIsRefusedAsItOpens) {
    const struct {
        const char* what;
        uint32_t width, height;
        bool opens;
    } rows[] = {
        {"8190 x 8190", 8190, 8190, false},
        {"8190 wide", 8190, 16, false},
        {"as the container says", 32, 16, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> bytes = testsupport::ColorClip(4, 15, true);
        ASSERT_GT(testsupport::AnnouncePictureSize(bytes, r.width, r.height), 0u);
        auto decoder = platform::video::CreateFFmpegDecoder();
        std::string error;
        const bool opened = decoder->Open(std::make_unique<MemorySource>(bytes), {}, error);
        EXPECT_EQ(opened, r.opens) << error;
        if (opened) {
            for (uint32_t i = 0; i < 4; ++i) {
                ASSERT_TRUE(decoder->DecodeFrame()) << i;
                EXPECT_EQ(ShownFrame(*decoder, 4), i);
                decoder->NextFrame();
            }
        } else {
            EXPECT_FALSE(decoder->DecodeFrame());
        }
    }
}

TEST_F(VideoDecoder, HandsOutTheSoundDecodedAlongTheFrames) {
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

TEST_F(VideoDecoder, WithoutSoundAskedForHandsOutNone) {
    auto decoder = OpenClip(testsupport::ColorClip(10, 15, true), false);
    ASSERT_TRUE(decoder->DecodeFrame());
    std::vector<int16_t> sound{1};
    decoder->TakeSound(sound);
    EXPECT_TRUE(sound.empty());
    EXPECT_EQ(decoder->SoundChannels(), 0u);
}

TEST_F(VideoDecoder, RefusesWhatIsNoClip) {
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

TEST_F(VideoDecoder, ATruncatedOrDamagedClipEndsInAFailedDecode) {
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
TEST_F(VideoDecoder, FramesThatGrowBeyondThePlayersPictureSizeAreNotDecoded) {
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

TEST_F(VideoDecoder, TheNullBackEndOpensNothing) {
    auto decoder = platform::video::CreateNullDecoder();
    std::string error;
    EXPECT_FALSE(decoder->Open(std::make_unique<MemorySource>(testsupport::ColorClip(5, 15)), {}, error));
    EXPECT_FALSE(decoder->DecodeFrame());
}

} // namespace
