// The wave banks' ADPCM codec: block sizes, the block layout, the decoder's rules and the encoders' quality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media/adpcm.h"
#include "platform/common/bytereader.h"

namespace {

using media::AdpcmCodec;

// Two bytes per sample, in the form that Convert takes PCM and that ToSamples reads back.
std::vector<uint8_t> ToBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    platform::ByteWriter w(out);
    for (int16_t s : samples) {
        w.I16(s);
    }
    return out;
}

std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes) {
    // The halving rounds down, so an odd byte at the end would be ignored.
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = platform::LoadLittle<int16_t>(bytes.data() + 2 * i);
    return out;
}

// Encodes whole blocks with the mode (its messages swallowed) and decodes them again.
std::vector<int16_t> RoundTrip(const std::vector<int16_t>& input, uint16_t channels, int mode,
                               std::vector<uint8_t>* encoded = nullptr, std::string* printed = nullptr) {
    const media::WaveFormat format = media::MakeAdpcmFormat(channels, 22050, 64);
    // Counts blocks of 64 samples per channel. A shorter rest at the end is dropped, and the
    // output is then shorter than the input, so callers pass whole blocks.
    const uint32_t blocks = static_cast<uint32_t>(input.size() / (64u * channels));
    AdpcmCodec encoder;
    EXPECT_TRUE(encoder.Init(format, mode));
    std::vector<uint8_t> adpcm(size_t{blocks} * format.blockAlign);
    // The encoder prints while it converts. The capture has to be ended by GetCapturedStdout even
    // if the caller does not want the text, or the next call could not start its own.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(encoder.Convert(ToBytes(input), adpcm, blocks));
    const std::string text = testing::internal::GetCapturedStdout();
    if (printed != nullptr)
        *printed = text;
    if (encoded != nullptr)
        *encoded = adpcm;
    // Decoding uses a codec of its own, so nothing the encoder kept can help it.
    AdpcmCodec decoder;
    EXPECT_TRUE(decoder.Init(format, AdpcmCodec::Decode));
    std::vector<uint8_t> pcm(size_t{blocks} * 64 * 2 * channels);
    EXPECT_TRUE(decoder.Convert(adpcm, pcm, blocks));
    return ToSamples(pcm);
}

// The result is in sample units: an error of 3 on every sample gives 3. b must be at least as long
// as a, and an empty a would give NaN.
double RmsError(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// Makes one run of values without regard to channels. In a stereo test neighbouring values go to
// left and right, so each channel gets every second one and a 440 Hz sine sounds as 880 Hz. An
// unknown kind yields silence.
std::vector<int16_t> Signal(const std::string& kind, size_t count) {
    std::vector<int16_t> out(count);
    uint32_t seed = 1;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        double v = 0;
        if (kind == "silence")
            v = 0;
        else if (kind == "sine")
            v = 12000 * std::sin(2 * 3.141592653589793 * 440 * t / 22050);
        else if (kind == "low sine")
            v = 20000 * std::sin(2 * 3.141592653589793 * 55 * t / 22050);
        else if (kind == "ramp")
            v = -30000 + 60000.0 * t / static_cast<double>(count);
        else if (kind == "quiet noise") {
            // The seed wraps modulo 2^32 and starts at 1, so each run gives the same noise. Its
            // top 12 bits, 0 to 4095, are shifted to -2048 to 2047; the first value is 968 - 2048
            // = -1080.
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<double>(seed >> 20) - 2048;
        }
        out[i] = static_cast<int16_t>(std::lrint(v));
    }
    return out;
}

TEST(AdpcmFormat, BlockSizesFollowTheLayout) {
    // A mono block is a 4-byte header and 32 bytes of 4-bit codes; stereo doubles both.
    EXPECT_EQ(media::AdpcmBlockAlign(1, 64), 36u);
    EXPECT_EQ(media::AdpcmBlockAlign(2, 64), 72u);
    const media::WaveFormat mono = media::MakeAdpcmFormat(1, 44100, 64);
    EXPECT_EQ(mono.formatTag, 0x69);
    // The integer division drops a fraction: 24806.25 becomes 24806.
    EXPECT_EQ(mono.avgBytesPerSec, 44100u * 36 / 64);
    EXPECT_TRUE(media::IsValidAdpcmFormat(mono));
    const media::WaveFormat pcm = media::MakePcmFormat(2, 16000);
    EXPECT_EQ(pcm.blockAlign, 4);
    EXPECT_EQ(pcm.avgBytesPerSec, 64000u);

    // A stereo format with the mono block size, three channels, or another tag are refused.
    media::WaveFormat stereo = media::MakeAdpcmFormat(2, 22050, 64);
    stereo.blockAlign = 36;
    media::WaveFormat three = media::MakeAdpcmFormat(2, 22050, 64);
    three.channels = 3;
    media::WaveFormat tagged = mono;
    tagged.formatTag = 0x11;
    AdpcmCodec codec;
    for (const media::WaveFormat& f : {stereo, three, tagged})
        EXPECT_FALSE(codec.Init(f, AdpcmCodec::Decode));
    // No Init has succeeded on this codec, so even converting zero blocks must fail.
    EXPECT_FALSE(codec.Convert({}, {}, 0));
}

TEST(AdpcmDecoder, ZeroCodesRiseByAnEighthStepWhileTheIndexFalls) {
    std::vector<uint8_t> block(36, 0);
    block[0] = 100; // first sample 100
    block[2] = 10;  // step index 10: step 19
    AdpcmCodec codec;
    ASSERT_TRUE(codec.Init(media::MakeAdpcmFormat(1, 22050, 64), AdpcmCodec::Decode));
    std::vector<uint8_t> pcm(128);
    ASSERT_TRUE(codec.Convert(block, pcm, 1));
    const std::vector<int16_t> out = ToSamples(pcm);
    // The steps for indices 10 down to 0. Each zero code adds an eighth of the step, rounded down,
    // and lowers the index by one until it stays at 0. The additions are 2, 2, 2, then seven times
    // 1, then 0, so the output climbs from 100 to 113 and stays there.
    const int steps[] = {19, 17, 16, 14, 13, 12, 11, 10, 9, 8, 7};
    int expected = 100;
    EXPECT_EQ(out[0], 100);
    for (int k = 0; k < 63; ++k) {
        expected += (k < 11 ? steps[k] : 7) >> 3;
        ASSERT_EQ(out[static_cast<size_t>(k) + 1], expected) << k;
    }
}

TEST(AdpcmDecoder, AStepIndexAbove88FailsTheWholeConversion) {
    std::vector<uint8_t> blocks(72, 0);
    // This is the index byte in the header of the second block; the first block is valid, yet the
    // call as a whole must fail.
    blocks[36 + 2] = 89;
    AdpcmCodec codec;
    ASSERT_TRUE(codec.Init(media::MakeAdpcmFormat(1, 22050, 64), AdpcmCodec::Decode));
    std::vector<uint8_t> pcm(256);
    EXPECT_FALSE(codec.Convert(blocks, pcm, 2));
    // Too little room on either side is refused too.
    blocks[36 + 2] = 88;
    // 88 is the highest index allowed. This success also shows that 72 bytes in and 256 out are
    // just enough, so the two calls below fail for the single missing byte.
    EXPECT_TRUE(codec.Convert(blocks, pcm, 2));
    EXPECT_FALSE(codec.Convert(blocks, std::span<uint8_t>(pcm.data(), 255), 2));
    EXPECT_FALSE(codec.Convert(std::span<const uint8_t>(blocks.data(), 71), pcm, 2));
}

TEST(AdpcmDecoder, StereoBlocksInterleaveTheirGroupsOfCodes) {
    // Left codes all 1 (rising), right codes all 9 (falling), from index 0 (step 7: +/- 0 + 1 per code).
    std::vector<uint8_t> block(72, 0);
    // After two 4-byte headers come 8 groups, each with 4 bytes for the left channel and then 4
    // for the right. Each byte holds two codes, so a group carries 8 codes per channel.
    for (int group = 0; group < 8; ++group) {
        for (int b = 0; b < 4; ++b) {
            block[8 + 8 * group + b] = 0x11;
            block[8 + 8 * group + 4 + b] = 0x99;
        }
    }
    AdpcmCodec codec;
    ASSERT_TRUE(codec.Init(media::MakeAdpcmFormat(2, 22050, 64), AdpcmCodec::Decode));
    std::vector<uint8_t> pcm(256);
    ASSERT_TRUE(codec.Convert(block, pcm, 1));
    const std::vector<int16_t> out = ToSamples(pcm);
    // Sample 0 comes from the headers and is 0 on both sides. From there the left channel counts
    // up to 63 and the right down to -63; mixing up the groups would break the steady rise.
    for (int k = 1; k < 64; ++k) {
        EXPECT_GT(out[2 * k], out[2 * (k - 1)]) << k;
        EXPECT_EQ(out[2 * k + 1], -out[2 * k]) << k;
    }
}

TEST(AdpcmEncoder, RoundTripsATableOfSignalsWithinTheCodecsBound) {
    struct Case {
        const char* kind;
        uint16_t channels;
        // The largest RMS error allowed, in sample units. Silence has to come back exactly.
        double maxRms;
    };
    const Case cases[] = {{"silence", 1, 0.0},     {"sine", 1, 400}, {"low sine", 1, 100}, {"ramp", 1, 100},
                          {"quiet noise", 1, 900}, {"sine", 2, 600}, {"ramp", 2, 100}};
    for (const Case& c : cases) {
        // 40 whole blocks per channel, so RoundTrip drops nothing and the sizes can match.
        const std::vector<int16_t> input = Signal(c.kind, 64 * 40 * c.channels);
        std::vector<uint8_t> encoded;
        const std::vector<int16_t> output = RoundTrip(input, c.channels, AdpcmCodec::EncodeNormal, &encoded);
        // Has to stop the test on a mismatch, because RmsError and the loop below index both
        // vectors by the size of the input.
        ASSERT_EQ(output.size(), input.size()) << c.kind;
        EXPECT_LE(RmsError(input, output), c.maxRms) << c.kind << " " << c.channels;
        // Every block starts with its input sample, exactly.
        for (size_t b = 0; b < 40; ++b)
            for (size_t ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(output[b * 64 * c.channels + ch], input[b * 64 * c.channels + ch]) << c.kind << b;
    }
}

TEST(AdpcmEncoder, DecodingAndReencodingKeepsTheHeaderSample) {
    std::vector<uint8_t> first;
    const std::vector<int16_t> decoded = RoundTrip(Signal("sine", 64 * 4), 1, AdpcmCodec::EncodeNormal, &first);
    std::vector<uint8_t> second;
    RoundTrip(decoded, 1, AdpcmCodec::EncodeNormal, &second);
    // The decoded block starts with exactly the sample stored in its header, so encoding it again
    // must store the same two bytes. The step index and the codes are not compared and may change.
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(second[b * 36], first[b * 36]);
        EXPECT_EQ(second[b * 36 + 1], first[b * 36 + 1]);
    }
}

TEST(AdpcmEncoder, TheSearchingStrategiesSayWhatTheyChoseAndDoNoWorse) {
    const std::vector<int16_t> input = Signal("low sine", 64 * 30);
    std::string normalText, wholeText, blockText;
    const double normal = RmsError(input, RoundTrip(input, 1, AdpcmCodec::EncodeNormal, nullptr, &normalText));
    const double whole = RmsError(input, RoundTrip(input, 1, AdpcmCodec::EncodeWholeFile, nullptr, &wholeText));
    const double perBlock = RmsError(input, RoundTrip(input, 1, AdpcmCodec::EncodePerBlock, nullptr, &blockText));
    // Searching backwards from position 0 can only match at the start, so 0 means that the text
    // begins with this prefix. The number after 0x is left open.
    EXPECT_EQ(normalText.rfind("Using normal encoding...\nDifference between original and decoded streams: 0x", 0), 0u)
        << normalText;
    EXPECT_EQ(wholeText.rfind("Using whole file encoding...\nDifference between original and decoded streams: 0x", 0),
              0u)
        << wholeText;
    EXPECT_NE(wholeText.find("\nStep index chosen: "), std::string::npos) << wholeText;
    EXPECT_EQ(blockText.rfind("Using per-block encoding\n\nDifference between original and decoded streams: 0x", 0), 0u)
        << blockText;
    // The searching modes may be up to 1% worse than normal encoding on the same input: with a
    // normal error of 50, 50.5 would still pass.
    EXPECT_LE(whole, normal * 1.01);
    EXPECT_LE(perBlock, normal * 1.01);
}

} // namespace
