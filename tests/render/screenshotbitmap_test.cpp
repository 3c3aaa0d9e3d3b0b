// The screenshot bitmap: the BMP bytes (header, bottom-up rows, padding), filling it from a read-back surface,
// and writing the file only below the working directory.
#include "render/screenshotbitmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/bytereader.h"
#include "support/fakefilesystem.h"
#include "support/tempdir.h"

namespace {

using render::CQBitmap;

// Small bitmaps with known pixels go through CQBitmap, and the results are compared byte by byte
// with what a 24-bit BMP must hold. Get32 and Get16 pick little-endian header fields out of the
// encoded bytes; a read past the end fails the test and yields 0. The encoding tests work in
// memory, while the file tests save below a temporary folder and compare the file with EncodeBmp,
// so they rely on the encoding tests for the content itself.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t value = 0;
    platform::ByteReader in(b);
    EXPECT_TRUE(in.Seek(at) && in.U32(value));
    return value;
}

// Widened to 32 bits so that the result compares with unsigned literals without a sign warning.
uint32_t Get16(const std::vector<uint8_t>& b, size_t at) {
    uint16_t value = 0;
    platform::ByteReader in(b);
    EXPECT_TRUE(in.Seek(at) && in.U16(value));
    return value;
}

// 3 x 2: top row red, green, blue; bottom row white, black, grey; alpha varies and must be dropped.
void FillThreeByTwo(CQBitmap& bitmap) {
    // Pixels has room for the six values only once Resize has succeeded; the array is in row
    // order, top row first.
    ASSERT_TRUE(bitmap.Resize(3, 2));
    const uint32_t pixels[6] = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFFFFFFFFu, 0xFF000000u, 0x12808080u};
    std::copy(pixels, pixels + 6, bitmap.Pixels());
}

TEST(ScreenshotBitmap, ThreeByTwoIsBottomUpWithPaddedRows) {
    CQBitmap bitmap;
    FillThreeByTwo(bitmap);
    const std::vector<uint8_t> bmp = bitmap.EncodeBmp();
    // Three pixels of 3 bytes make 9, padded to 12 so that a row ends on a multiple of four; two
    // rows and the 54 header bytes give 78.
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Get32(bmp, 2), 78u);
    EXPECT_EQ(Get32(bmp, 6), 0u);
    EXPECT_EQ(Get32(bmp, 10), 54u);
    EXPECT_EQ(Get32(bmp, 14), 40u);
    EXPECT_EQ(Get32(bmp, 18), 3u);
    // A positive height is what tells a BMP reader that the rows run from the bottom up.
    EXPECT_EQ(Get32(bmp, 22), 2u);
    EXPECT_EQ(Get16(bmp, 26), 1u);
    EXPECT_EQ(Get16(bmp, 28), 24u);
    // The six remaining header fields, at 30 to 50, are zero, including the image size, which an
    // uncompressed BMP may leave at 0.
    for (size_t at = 30; at < 54; at += 4) {
        EXPECT_EQ(Get32(bmp, at), 0u) << at;
    }
    const std::vector<uint8_t> rows(bmp.begin() + 54, bmp.end());
    // Bytes go out as blue, green, red: the pixel 0x12808080 becomes 80 80 80 and its alpha is
    // lost.
    const std::vector<uint8_t> expected = {
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0, 0, 0, // bottom row first
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0, // then the top row
    };
    EXPECT_EQ(rows, expected);
}

TEST(ScreenshotBitmap, FileSizesFollowTheRowPadding) {
    // One pixel pads 3 bytes to 4, giving 58; four pixels fill 12 bytes and need no padding,
    // giving 66; an empty bitmap is the header alone.
    struct Case {
        uint32_t width, height;
        size_t bytes;
    } cases[] = {{1, 1, 58}, {0, 0, 54}, {4, 1, 66}, {800, 600, 1440054}};
    for (const Case& c : cases) {
        CQBitmap bitmap;
        ASSERT_TRUE(bitmap.Resize(c.width, c.height));
        const std::vector<uint8_t> bmp = bitmap.EncodeBmp();
        EXPECT_EQ(bmp.size(), c.bytes) << c.width << "x" << c.height;
        EXPECT_EQ(Get32(bmp, 2), c.bytes);
    }
}

TEST(ScreenshotBitmap, CopiesTheReadBackSurfaceAndRefusesAShortOne) {
    // A 3 x 2 surface, blue, green, red, alpha per pixel; the bitmap takes its top-left 2 x 2.
    std::vector<uint8_t> surface;
    // The low digit of each channel is the pixel's index, so a copied value shows where it came
    // from.
    for (uint8_t i = 0; i < 6; ++i) {
        surface.insert(surface.end(), {i, static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>(0x20 + i), 0xFF});
    }
    CQBitmap bitmap;
    ASSERT_TRUE(bitmap.CopyFromReadback(surface, 3, 2, 2, 2));
    EXPECT_EQ(bitmap.Width(), 2u);
    EXPECT_EQ(bitmap.Height(), 2u);
    const uint32_t* p = bitmap.Pixels();
    EXPECT_EQ(p[0], 0xFF201000u);
    EXPECT_EQ(p[1], 0xFF211101u);
    // The second row starts at surface pixel 3, not 2: the source is stepped by its own width, not
    // by that of the bitmap.
    EXPECT_EQ(p[2], 0xFF231303u);
    EXPECT_EQ(p[3], 0xFF241404u);

    // Four columns cannot be taken from a surface three wide.
    EXPECT_FALSE(bitmap.CopyFromReadback(surface, 3, 2, 4, 2));
    surface.resize(surface.size() - 1);
    // The surface now has 23 bytes where 3 x 2 x 4 = 24 are needed.
    EXPECT_FALSE(bitmap.CopyFromReadback(surface, 3, 2, 3, 2));
    EXPECT_EQ(bitmap.Width(), 2u); // unchanged by the refusals
    EXPECT_FALSE(bitmap.Resize(CQBitmap::kMaxSide + 1, 1));
}

// Each test gets a new folder and file system, so files and a changed writeBudget do not reach the
// next one.
class ScreenshotFileTest : public ::testing::Test {
protected:
    testsupport::TempDir root;
    testsupport::TestFileSystem fs;
};

TEST_F(ScreenshotFileTest, WritesTheEncodedBytes) {
    CQBitmap bitmap;
    FillThreeByTwo(bitmap);
    // The folder has to exist beforehand, since saving does not create it.
    root.MakeDir("capture");
    EXPECT_TRUE(bitmap.SaveBMP(fs, root.Path(), "capture/screenshot0.bmp"));
    const std::vector<uint8_t> expected = bitmap.EncodeBmp();
    EXPECT_EQ(root.Read("capture/screenshot0.bmp"), std::string(expected.begin(), expected.end()));
}

TEST_F(ScreenshotFileTest, FailuresLeaveTheirMessage) {
    CQBitmap empty;
    EXPECT_FALSE(empty.SaveBMP(fs, root.Path(), "a.bmp"));
    EXPECT_EQ(empty.GetErrorText(), "CQBitmap::SaveBMP(): no map found!");

    CQBitmap bitmap;
    FillThreeByTwo(bitmap);
    // A path above the root, an absolute path, a missing folder and an empty name all fail with
    // the same message, which quotes the name as given.
    for (const std::string name : {"../outside.bmp", "/tmp/absolute.bmp", "missing/folder.bmp", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bitmap.SaveBMP(fs, root.Path(), name));
        EXPECT_EQ(bitmap.GetErrorText(), "CQBitmap::SaveBMP(): Create " + name + " failed!");
    }
    EXPECT_FALSE(root.Exists("../outside.bmp"));

    fs.writeBudget = 60; // the header and part of the first row
    EXPECT_FALSE(bitmap.SaveBMP(fs, root.Path(), "short.bmp"));
}

// Screenshots and captured frames land in the game's folder: a link planted at the picture's temporary name, at its
// own name or at its folder never makes the write land elsewhere.
TEST_F(ScreenshotFileTest, APlantedLinkNeverRedirectsThePicture) {
    namespace stdfs = std::filesystem;
    CQBitmap bitmap;
    FillThreeByTwo(bitmap);
    const std::vector<uint8_t> expected = bitmap.EncodeBmp();
    root.Write("outside/victim.bmp", "precious");
    root.MakeDir("work");
    // The work folder is the root for saving here, so its sibling "outside" lies beyond it yet
    // still within the temporary folder.
    const std::string work = root / "work";
    stdfs::create_symlink(root / "outside/victim.bmp", root / "work/screenshot0.bmp.tmp");
    stdfs::create_symlink(root / "outside/victim.bmp", root / "work/level_0000.bmp");
    stdfs::create_directory_symlink(root / "outside", root / "work/shots");
    // Links at the temporary and the final name are replaced by the picture; a link in place of a
    // folder makes the save fail.
    EXPECT_TRUE(bitmap.SaveBMP(fs, work, "screenshot0.bmp"));
    EXPECT_TRUE(bitmap.SaveBMP(fs, work, "level_0000.bmp"));
    EXPECT_FALSE(bitmap.SaveBMP(fs, work, "shots/screenshot1.bmp"));
    EXPECT_EQ(root.Read("outside/victim.bmp"), "precious");
    // One entry means that only the victim is there, with no picture and no leftover temporary
    // file beside it.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(root / "outside"), stdfs::directory_iterator()), 1);
    for (const char* name : {"work/screenshot0.bmp", "work/level_0000.bmp"}) {
        EXPECT_FALSE(stdfs::is_symlink(root / name)) << name;
        EXPECT_EQ(root.Read(name), std::string(expected.begin(), expected.end())) << name;
    }
}

} // namespace
