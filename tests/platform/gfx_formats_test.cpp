#include "platform/gfx/formats.h"
#include "platform/gfx/gfxtypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace platform::gfx;

TEST(PixelFormats, LevelSizesCountWholeBlocksForCompressedFormats) {
    EXPECT_EQ(RowPitch(Format::A8R8G8B8, 5), 20u);
    EXPECT_EQ(RowPitch(Format::R5G6B5, 5), 10u);
    EXPECT_EQ(RowPitch(Format::Dxt1, 5), 16u); // two blocks of 8 bytes
    EXPECT_EQ(RowPitch(Format::Dxt5, 1), 16u);
    EXPECT_EQ(RowCount(Format::Dxt3, 9), 3u);
    EXPECT_EQ(LevelBytes(Format::Dxt1, 256, 128), 256u / 4 * 128 / 4 * 8);
    EXPECT_EQ(FullMipCount(256, 32), 9u);
    EXPECT_EQ(FullMipCount(1, 1), 1u);
}

TEST(PixelFormats, SixteenBitFormatsKeepTheirChannelsThroughARoundTrip) {
    struct Case {
        Format format;
        uint32_t in;
        uint32_t out;
    };
    const Case cases[] = {
        {Format::R5G6B5, 0xFFFF0000u, 0xFFFF0000u},   {Format::R5G6B5, 0x12345678u, 0xFF31557Bu},
        {Format::A1R5G5B5, 0x80FF8000u, 0xFFFF8400u}, {Format::A1R5G5B5, 0x7F00FF00u, 0x0000FF00u},
        {Format::X1R5G5B5, 0x00FFFFFFu, 0xFFFFFFFFu}, {Format::A4R4G4B4, 0x88442211u, 0x88442211u},
        {Format::X8R8G8B8, 0x00123456u, 0xFF123456u}, {Format::A8, 0x7F123456u, 0x7F000000u},
        {Format::L8, 0xFF808080u, 0xFF808080u},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(LevelBytes(c.format, 1, 1));
        ASSERT_TRUE(EncodeFromArgb(c.format, &c.in, 1, 1, bytes.data()));
        uint32_t out = 0;
        ASSERT_TRUE(DecodeToArgb(c.format, bytes.data(), 1, 1, &out));
        EXPECT_EQ(out, c.out) << FormatName(c.format) << " " << std::hex << c.in;
    }
}

TEST(PixelFormats, SixteenBitLayoutMatchesTheFileLayout) {
    // Red in the top five bits of the little-endian word.
    uint32_t red = 0xFFFF0000u;
    uint8_t bytes[2];
    ASSERT_TRUE(EncodeFromArgb(Format::R5G6B5, &red, 1, 1, bytes));
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xF8);
}

TEST(PixelFormats, DxtBlocksDecodeAsWrittenAndEncodeCloseToTheSource) {
    // A hand-made DXT1 block: colour 0 pure red, colour 1 pure blue, four rows of indices 0, 1, 2, 3.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    uint32_t px[16];
    ASSERT_TRUE(DecodeToArgb(Format::Dxt1, block, 4, 4, px));
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0xFF0000FFu);
    EXPECT_EQ(px[2], 0xFFAA0055u); // two thirds red
    EXPECT_EQ(px[3], 0xFF5500AAu);

    // A block of two flat colours and graded alpha survives DXT5 within a few steps per channel.
    uint32_t src[16];
    for (int i = 0; i < 16; ++i) {
        src[i] = (static_cast<uint32_t>(i * 17) << 24) | (i < 8 ? 0x00FF0000u : 0x000000FFu);
    }
    uint8_t dxt5[16];
    ASSERT_TRUE(EncodeFromArgb(Format::Dxt5, src, 4, 4, dxt5));
    uint32_t back[16];
    ASSERT_TRUE(DecodeToArgb(Format::Dxt5, dxt5, 4, 4, back));
    for (int i = 0; i < 16; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            int a = (src[i] >> shift) & 0xFF, b = (back[i] >> shift) & 0xFF;
            EXPECT_NEAR(a, b, 20) << i << " " << shift;
        }
    }
}

TEST(PixelFormats, DxtOneBitAlphaKeepsTransparentTexelsTransparent) {
    uint32_t src[16];
    for (int i = 0; i < 16; ++i) {
        src[i] = (i % 2) ? 0x00000000u : 0xFF00FF00u;
    }
    uint8_t block[8];
    ASSERT_TRUE(EncodeFromArgb(Format::Dxt1, src, 4, 4, block));
    uint32_t back[16];
    ASSERT_TRUE(DecodeToArgb(Format::Dxt1, block, 4, 4, back));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(back[i] >> 24, (i % 2) ? 0u : 255u);
    }
    EXPECT_EQ(back[0], 0xFF00FF00u);
}

TEST(PixelFormats, SmallLevelsOfCompressedTexturesUseOneBlock) {
    uint32_t src[2] = {0xFFFFFFFFu, 0xFF000000u};
    uint8_t block[8];
    ASSERT_TRUE(EncodeFromArgb(Format::Dxt1, src, 2, 1, block));
    uint32_t back[2];
    ASSERT_TRUE(DecodeToArgb(Format::Dxt1, block, 2, 1, back));
    EXPECT_EQ(back[0], 0xFFFFFFFFu);
    EXPECT_EQ(back[1], 0xFF000000u);
}

} // namespace

namespace {

// A picture shown on a screen of another shape keeps its shape, centred between bars.
TEST(Letterbox, ScalesThePictureToFitAndCentresIt) {
    using platform::gfx::Letterbox;
    using platform::gfx::LetterboxRect;
    struct Case {
        int pw, ph, sw, sh;
        LetterboxRect expected;
    } cases[] = {
        {800, 600, 800, 600, {0, 0, 800, 600}},       // the same size
        {800, 600, 1600, 1200, {0, 0, 1600, 1200}},   // the same shape, larger
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}}, // a wide screen: bars left and right
        {800, 600, 1024, 1280, {0, 256, 1024, 768}},  // a tall screen: bars above and below
        {1280, 720, 1024, 768, {0, 96, 1024, 576}},   // a wide picture on a 4:3 screen
        {800, 600, 801, 600, {0, 0, 800, 600}},       // a pixel too wide: half a bar rounds to none
        {0, 600, 1024, 768, {0, 0, 1024, 768}},       // nothing to scale
    };
    for (const Case& c : cases)
        EXPECT_EQ(Letterbox(c.pw, c.ph, c.sw, c.sh), c.expected)
            << c.pw << "x" << c.ph << " on " << c.sw << "x" << c.sh;
}

// A point of the screen lands on the point of the picture shown under it, whatever the screen's shape; over a bar it
// lands on the picture's nearest edge.
TEST(Letterbox, APointOfTheScreenFindsThePointOfThePictureShownThere) {
    using platform::gfx::Letterbox;
    using platform::gfx::PicturePlace;
    struct Point {
        int x, y;
    };
    struct Case {
        const char* mode;
        int pw, ph, sw, sh;
        Point onScreen, onPicture;
    } cases[] = {
        {"a window of the picture's size", 800, 600, 800, 600, {0, 0}, {0, 0}},
        {"a window of the picture's size", 800, 600, 800, 600, {799, 599}, {799, 599}},
        {"a window of the picture's size", 800, 600, 800, 600, {800, 600}, {800, 600}},
        {"full screen at the desktop's size", 1600, 1200, 1600, 1200, {1200, 845}, {1200, 845}},
        {"the same shape, larger", 800, 600, 1600, 1200, {1202, 846}, {601, 423}},
        // 1600 x 1000 between bars of 100 rows.
        {"letterboxed", 1280, 800, 1600, 1200, {0, 100}, {0, 0}},
        {"letterboxed", 1280, 800, 1600, 1200, {800, 600}, {640, 400}},
        {"letterboxed", 1280, 800, 1600, 1200, {800, 900}, {640, 640}},
        {"letterboxed", 1280, 800, 1600, 1200, {200, 1000}, {160, 720}},
        {"letterboxed", 1280, 800, 1600, 1200, {1600, 1100}, {1280, 800}},
        {"letterboxed, on the upper bar", 1280, 800, 1600, 1200, {1500, 50}, {1200, 0}},
        {"letterboxed, on the lower bar", 1280, 800, 1600, 1200, {10, 1199}, {8, 800}},
        // 1440 x 1080 between bars of 240 columns.
        {"pillarboxed", 800, 600, 1920, 1080, {240, 0}, {0, 0}},
        {"pillarboxed", 800, 600, 1920, 1080, {960, 540}, {400, 300}},
        {"pillarboxed", 800, 600, 1920, 1080, {1644, 270}, {780, 150}},
        {"pillarboxed, on the left bar", 800, 600, 1920, 1080, {100, 1080}, {0, 600}},
        {"pillarboxed, on the right bar", 800, 600, 1920, 1080, {1919, 0}, {800, 0}},
        {"no screen known", 800, 600, 0, 0, {400, 150}, {400, 150}},
    };
    for (const Case& c : cases) {
        // The screen point given as shares of the screen (of the picture where no screen is known).
        const double sw = c.sw > 0 ? c.sw : c.pw, sh = c.sh > 0 ? c.sh : c.ph;
        const PicturePlace place{c.sw, c.sh, Letterbox(c.pw, c.ph, c.sw, c.sh)};
        const platform::gfx::Share share = ShareOfPicture(place, {c.onScreen.x / sw, c.onScreen.y / sh});
        EXPECT_EQ(std::lround(share.x * c.pw), c.onPicture.x)
            << c.mode << ": " << c.pw << "x" << c.ph << " on " << c.sw << "x" << c.sh << " at " << c.onScreen.x;
        EXPECT_EQ(std::lround(share.y * c.ph), c.onPicture.y)
            << c.mode << ": " << c.pw << "x" << c.ph << " on " << c.sw << "x" << c.sh << " at " << c.onScreen.y;
    }
}

} // namespace
