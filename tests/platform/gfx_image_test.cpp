/*
 * Checks DDS parsing and texture creation against image files built in memory, so the expected
 * bytes and colours are known exactly. Two helpers produce a DXT1 DDS with a different colour in
 * each top-level block and a 24-bit TGA, while cube maps and the other pixel layouts are assembled
 * inside the tests. The first group of tests hands the bytes straight to the DDS reader and
 * inspects the surfaces it returns. The second goes through a device to create a texture, then
 * locks it and compares raw bytes or pixels decoded to ARGB.
 */
#include "platform/common/bytereader.h"
#include "platform/gfx/ddsreader.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/imageloader.h"
#include "platform/gfx/nulldevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/ddswriter.h"

namespace {

using namespace platform::gfx;
using testsupport::DdsFile;
using testsupport::DdsLayout;

// 0xF800 red, 0x07E0 green, 0x001F blue, 0xFFFF white in 5:6:5.
std::vector<uint8_t> FourBlockDxt1(uint32_t levels = 1) {
    // The 8x8 top level is four 8-byte blocks, 32 bytes in all. Smaller levels are solid green, a
    // colour that differs from the top level's red first block, so a test can tell which level it
    // got.
    DdsFile image;
    image.width = image.height = 8;
    image.levels = levels;
    image.surfaces.push_back(testsupport::Dxt1Surface(8, 8, {0xF800, 0x07E0, 0x001F, 0xFFFF}));
    for (uint32_t l = 1; l < levels; ++l) {
        // The lower bound keeps an edge from reaching zero; with four levels the edges run 8, 4,
        // 2, 1.
        uint32_t s = std::max(1u, 8u >> l);
        image.surfaces.push_back(testsupport::Dxt1Surface(s, s, {0x07E0}));
    }
    return testsupport::WriteDds(image);
}

// An uncompressed 24-bit TGA, bottom row first as the format's default.
std::vector<uint8_t> Tga(uint32_t w, uint32_t h, const std::vector<uint32_t>& topDownArgb) {
    std::vector<uint8_t> f;
    platform::ByteWriter out(f);
    // The fields up to the final descriptor byte add up to the 18-byte TGA header, and pixel data
    // follows at once because the zeros declare no image ID and no colour map.
    out.Zeros(2);
    out.U8(2); // uncompressed true colour
    out.Zeros(9);
    out.U16(static_cast<uint16_t>(w));
    out.U16(static_cast<uint16_t>(h));
    out.U8(24);
    out.U8(0);
    // Counts from h - 1 down to 0; testing before the decrement lets the unsigned counter stop
    // without wrapping.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = topDownArgb[y * w + x];
            // Bytes go out as blue, green, red. The alpha of the input is dropped, so a loaded
            // image has to get its opaque alpha from the loader.
            f.push_back(static_cast<uint8_t>(c));
            f.push_back(static_cast<uint8_t>(c >> 8));
            f.push_back(static_cast<uint8_t>(c >> 16));
        }
    }
    return f;
}

TEST(DdsReader, ReadsCompressedChainsAndUncompressedLayouts) {
    DdsImage img;
    std::string error;
    auto file = FourBlockDxt1(4);
    ASSERT_TRUE(ReadDds(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.format, Format::Dxt1);
    EXPECT_EQ(img.levels, 4u);
    EXPECT_EQ(img.surfaces[0].size(), 32u);
    EXPECT_EQ(img.surfaces[3].size(), 8u); // a 1x1 level is one block

    struct Case {
        DdsLayout layout;
        uint32_t bytes;
        Format format;
    };
    const Case cases[] = {{DdsLayout::Argb8888, 4, Format::A8R8G8B8},
                          {DdsLayout::Xrgb8888, 4, Format::X8R8G8B8},
                          {DdsLayout::Rgb888, 3, Format::X8R8G8B8},
                          {DdsLayout::Rgb565, 2, Format::R5G6B5},
                          {DdsLayout::Argb1555, 2, Format::A1R5G5B5},
                          {DdsLayout::Argb4444, 2, Format::A4R4G4B4},
                          {DdsLayout::L8, 1, Format::L8}};
    for (const Case& c : cases) {
        // The same img is filled again for each layout, so the reader must replace the surfaces of
        // the previous read for these comparisons to hold.
        DdsFile image;
        image.width = 2;
        image.height = 1;
        image.layout = c.layout;
        std::vector<uint8_t> px(2 * c.bytes);
        for (size_t i = 0; i < px.size(); ++i) {
            // Each byte of the two pixels is different, so a swapped channel or a shifted pixel
            // would show up in the comparison.
            px[i] = static_cast<uint8_t>(0x10 + i);
        }
        image.surfaces.push_back(px);
        auto f = testsupport::WriteDds(image);
        ASSERT_TRUE(ReadDds(f.data(), f.size(), img, error)) << error;
        EXPECT_EQ(img.format, c.format);
        if (c.layout == DdsLayout::Rgb888) {
            // Expanded to four bytes per pixel with an opaque alpha.
            EXPECT_EQ(img.surfaces[0], (std::vector<uint8_t>{0x10, 0x11, 0x12, 0xFF, 0x13, 0x14, 0x15, 0xFF}));
        } else {
            EXPECT_EQ(img.surfaces[0], px);
        }
    }
}

TEST(DdsReader, ReadsAllSixCubeFaces) {
    DdsFile image;
    image.cube = true;
    for (uint16_t face = 0; face < 6; ++face) {
        // Every face gets its own colour. Face 5 is 0x6000, stored low byte first at the start of
        // its block, which is why byte 1 of the last surface is expected to be 0x60.
        image.surfaces.push_back(testsupport::Dxt1Surface(4, 4, {static_cast<uint16_t>(0x1000 * (face + 1))}));
    }
    auto f = testsupport::WriteDds(image);
    DdsImage img;
    std::string error;
    ASSERT_TRUE(ReadDds(f.data(), f.size(), img, error)) << error;
    EXPECT_TRUE(img.cube);
    ASSERT_EQ(img.surfaces.size(), 6u);
    EXPECT_EQ(img.surfaces[5][1], 0x60);
}

TEST(DdsReader, RefusesEveryTruncationAndImpossibleHeaders) {
    auto file = FourBlockDxt1(4);
    DdsImage img;
    std::string error;
    // Tries every proper prefix, from the empty buffer through cuts inside the header and inside
    // each level to a file one byte short.
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + n);
        EXPECT_FALSE(ReadDds(cut.data(), cut.size(), img, error)) << n;
        EXPECT_FALSE(error.empty());
    }
    // Works on a fresh copy, so each case has exactly one damaged field and a refusal can be tied
    // to it.
    auto patch = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> f = file;
        platform::ByteWriter(f).PatchU32(offset, value);
        return f;
    };
    // Offsets count from the start of the file, including the 4-byte magic. An 8x8 image has only
    // four levels (8, 4, 2, 1), which makes a fifth impossible.
    const std::pair<size_t, uint32_t> bad[] = {
        {0, 0x20534444 + 1},  // magic
        {4, 100},             // header size
        {12, 0},              // height 0
        {16, 1u << 20},       // width far beyond the data
        {28, 5},              // five levels of an 8x8 image
        {84, 0x31545845},     // unknown compression
        {112, 0x200 | 0x400}, // cube map with one face
    };
    for (auto [offset, value] : bad) {
        auto f = patch(offset, value);
        EXPECT_FALSE(ReadDds(f.data(), f.size(), img, error)) << offset;
    }
}

// Gives each test its own device, since the framework builds a new fixture per test. Textures held
// in a test body are released before the device member is destroyed.
class ImageLoader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.CreateDevice(nullptr, PresentParams{})); }
    // Returns one level as w * h ARGB values, row by row, so pixel (x, y) is at y * w + x. The
    // level must not be locked by the caller. The lock is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value. No pitch is passed to the decoder, so the
    // rows are read as tightly packed.
    std::vector<uint32_t> Level(Texture& t, uint32_t level) {
        LockedRect r;
        EXPECT_TRUE(t.LockRect(level, r, lock::ReadOnly));
        uint32_t w = t.LevelWidth(level), h = t.LevelHeight(level);
        std::vector<uint32_t> argb(w * h);
        DecodeToArgb(t.Format(), static_cast<uint8_t*>(r.bits), w, h, argb.data());
        t.UnlockRect(level);
        return argb;
    }
    NullGfxDevice device{NullGfxDevice::Recording::On};
};

TEST_F(ImageLoader, KeepsACompressedDdsBlockForBlock) {
    auto file = FourBlockDxt1(4);
    std::unique_ptr<Texture> t;
    std::string error;
    TextureLoadParams p;
    p.levels = 4;
    ASSERT_TRUE(CreateTextureFromMemory(device, file.data(), file.size(), p, t, error)) << error;
    EXPECT_EQ(t->Format(), Format::Dxt1);
    EXPECT_EQ(t->Levels(), 4u);
    LockedRect r;
    ASSERT_TRUE(t->LockRect(0, r, lock::ReadOnly));
    // Pixel data starts at 128, after the 4-byte magic and the 124-byte header. Equal bytes show
    // that the blocks were copied and not decoded and compressed again.
    EXPECT_EQ(std::memcmp(r.bits, file.data() + 128, 32), 0);
    // Must come before the calls to Level, which lock the same level again.
    t->UnlockRect(0);
    EXPECT_EQ(Level(*t, 0)[0], 0xFFFF0000u);
    // Index 63 is the bottom right pixel, which lies in the fourth, white block.
    EXPECT_EQ(Level(*t, 0)[7 * 8 + 7], 0xFFFFFFFFu);
    EXPECT_EQ(Level(*t, 1)[0], 0xFF00FF00u); // the file's own second level, not a reduction of the first

    ImageInfo info;
    ASSERT_TRUE(GetImageInfoFromMemory(file.data(), file.size(), info, error));
    EXPECT_EQ(info.levels, 4u);
    EXPECT_EQ(info.format, Format::Dxt1);
}

TEST_F(ImageLoader, ShrinksWithABoxFilterAndBuildsTheChain) {
    // 4x2: left half black, right half white; one grey column pair in the middle would show point filtering.
    std::vector<uint32_t> px = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                0xFF000000u, 0xFF808080u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    auto file = Tga(4, 2, px);
    std::unique_ptr<Texture> t;
    std::string error;
    TextureLoadParams p;
    // Halves both edges, so each target pixel averages a 2x2 square of the source. The level count
    // keeps its default, which is expected to give the full chain of 2x1 and 1x1.
    p.width = 2;
    p.height = 1;
    p.format = Format::A8R8G8B8;
    ASSERT_TRUE(CreateTextureFromMemory(device, file.data(), file.size(), p, t, error)) << error;
    EXPECT_EQ(t->Levels(), 2u);
    std::vector<uint32_t> l0 = Level(*t, 0);
    EXPECT_EQ(l0[0], 0xFF202020u); // (0 + 0 + 0 + 0x80) / 4
    EXPECT_EQ(l0[1], 0xFFFFFFFFu);
    EXPECT_EQ(Level(*t, 1)[0], 0xFF909090u); // (0x20 + 0xFF) / 2, rounded
}

TEST_F(ImageLoader, ConvertsToTheRequestedFormatIncludingCompression) {
    std::vector<uint32_t> px(16 * 16, 0xFF3366CCu);
    auto file = Tga(16, 16, px);
    std::string error;
    // The channels 0x33, 0x66 and 0xCC are multiples of 0x11, so four bits hold them exactly. Five
    // bits step by about 8, within the tolerance of 9: 0xCC (204) becomes 25 and expands to about
    // 206.
    for (Format f : {Format::A4R4G4B4, Format::R5G6B5, Format::Dxt5, Format::Dxt1}) {
        std::unique_ptr<Texture> t;
        TextureLoadParams p;
        p.format = f;
        p.levels = 1;
        ASSERT_TRUE(CreateTextureFromMemory(device, file.data(), file.size(), p, t, error)) << error;
        EXPECT_EQ(t->Format(), f);
        uint32_t c = Level(*t, 0)[5];
        // Covers blue, green and red and leaves alpha out, as R5G6B5 stores none. The image is one
        // flat colour, so any pixel would serve.
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), static_cast<int>((0xFF3366CCu >> shift) & 0xFF), 9)
                << FormatName(f);
        }
    }
}

TEST_F(ImageLoader, RefusesBadFilesWithAMessage) {
    std::unique_ptr<Texture> t;
    std::string error;
    TextureLoadParams p;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(CreateTextureFromMemory(device, junk, sizeof junk, p, t, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t, nullptr);
    auto dds = FourBlockDxt1();
    // Leaves the 128-byte header whole but only 12 of the 32 data bytes, so the file is still
    // recognisable as DDS and the message can name that format.
    dds.resize(140);
    EXPECT_FALSE(CreateTextureFromMemory(device, dds.data(), dds.size(), p, t, error));
    EXPECT_NE(error.find("DDS"), std::string::npos);
    // This file is complete and valid; it is refused only because it holds a flat image where a
    // cube map is asked for.
    auto flat = FourBlockDxt1();
    EXPECT_FALSE(CreateCubeTextureFromMemory(device, flat.data(), flat.size(), p, t, error));
}

TEST_F(ImageLoader, LoadsCubeMapsFaceByFace) {
    DdsFile image;
    image.cube = true;
    image.layout = DdsLayout::Xrgb8888;
    image.width = image.height = 2;
    for (uint32_t face = 0; face < 6; ++face) {
        // Fills each face with one byte value, from 0 to 200, which still fits in eight bits.
        std::vector<uint8_t> s(2 * 2 * 4, static_cast<uint8_t>(face * 40));
        image.surfaces.push_back(s);
    }
    auto file = testsupport::WriteDds(image);
    std::unique_ptr<Texture> t;
    std::string error;
    TextureLoadParams p;
    p.levels = 1;
    ASSERT_TRUE(CreateCubeTextureFromMemory(device, file.data(), file.size(), p, t, error)) << error;
    ASSERT_TRUE(t->IsCube());
    LockedRect r;
    // Negative Z is the last face in DDS order, index 5, so its bytes are 5 * 40 = 200. Faces
    // stored in the wrong order would give another value here.
    ASSERT_TRUE(t->LockCubeRect(CubeFace::NegativeZ, 0, r, lock::ReadOnly));
    EXPECT_EQ(static_cast<uint8_t*>(r.bits)[0], 200);
    t->UnlockCubeRect(CubeFace::NegativeZ, 0);
}

} // namespace
