// The built-in resources drawn by the build: both fonts parse with their header values, their glyph records
// point into their atlases, and every texture is a one-level DDS of the format its loader creates.
#include "render/builtinresources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/common/bytereader.h"
#include "platform/gfx/ddsreader.h"
#include "platform/gfx/formats.h"
#include "render/bitmapfont.h"
#include "support/tempdir.h"

namespace {

namespace res = render::resources;
using platform::gfx::Format;

// Reads the character map straight from the metrics block, not through CBitmapFont, so the data is
// checked apart from the parser. The entries are 16 bits wide and start at byte 22: the space, 32,
// is at 22 + 64 = 86. A failed read is reported and gives 0, the same as an unmapped character.
uint16_t MapEntry(std::span<const uint8_t> block, uint32_t character) {
    uint16_t glyph = 0;
    platform::ByteReader in(block);
    EXPECT_TRUE(in.Seek(22 + 2 * static_cast<size_t>(character)) && in.U16(glyph));
    return glyph;
}

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. After a
// failed read the test goes on with whatever the image holds, so callers must check it before
// relying on its contents.
platform::gfx::DdsImage ReadTexture(int id) {
    std::span<const uint8_t> bytes = res::FindBuiltinResource(id);
    platform::gfx::DdsImage image;
    std::string error;
    EXPECT_TRUE(platform::gfx::ReadDds(bytes.data(), bytes.size(), image, error)) << id << ": " << error;
    return image;
}

TEST(BuiltinResources, EveryNumberIsThereAndNoOther) {
    for (int id : {130, 132, 133, 134, 142, 145, 146, 147}) {
        EXPECT_FALSE(res::FindBuiltinResource(id).empty()) << id;
    }
    // 131 and 135 fall in gaps between valid numbers, while 148, 0 and -1 lie outside their range.
    // An unknown number gives an empty span, not an error.
    for (int id : {0, 131, 135, 148, -1}) {
        EXPECT_TRUE(res::FindBuiltinResource(id).empty()) << id;
    }
}

TEST(BuiltinResources, FontsParseWithTheirHeaderValues) {
    struct Case {
        int metrics;
        float lineHeight, topOffset, unused, lineSpacing;
        bool symbols;
    } cases[] = {{res::kSystemFontMetrics, 22, 1, 1.0f, 20, true},
                 {res::kStatisticsFontMetrics, 21, 0, 2.0f, 19, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metrics);
        std::span<const uint8_t> block = res::FindBuiltinResource(c.metrics);
        render::CBitmapFont font;
        // The null first argument shows that the metrics can be parsed without a render device, so
        // these tests need no fixture.
        ASSERT_TRUE(font.ParseMetrics(nullptr, 1, block.data(), block.size()));
        EXPECT_EQ(font.LineHeight(), c.lineHeight);
        EXPECT_EQ(font.TopOffset(), c.topOffset);
        EXPECT_EQ(font.UnusedHeaderValue(), c.unused);
        EXPECT_EQ(font.lineSpacing, c.lineSpacing);
        EXPECT_EQ(font.HighestMappedCharacter(), 255u);
        // Control characters map to glyph 0 and the space to glyph 1, so a printable character
        // must map to something above 1.
        for (uint32_t ch = 0; ch < 32; ++ch) {
            EXPECT_EQ(MapEntry(block, ch), 0) << ch;
        }
        EXPECT_EQ(MapEntry(block, ' '), 1);
        // Every printable character of the code page has a glyph of its own.
        for (uint32_t ch = 33; ch < 256; ++ch) {
            // These are the delete character and the five codes that Windows-1252 leaves
            // unassigned. 0xA0 is left out as well, because the no-break space shares glyph 1 with
            // the space and would fail the test for more than 1.
            const bool unassigned = ch == 0x7F || ch == 0x81 || ch == 0x8D || ch == 0x8F || ch == 0x90 || ch == 0x9D;
            if (!unassigned && ch != 0xA0) {
                EXPECT_GT(MapEntry(block, ch), 1) << ch;
            }
        }
        // In the system font these five codes hold symbols that fill a cell 22 wide, the same as
        // its line height. With no offset and an advance equal to the width, neighbours join
        // without a gap. The statistics font has narrower glyphs there.
        for (uint32_t ch : {0xA2u, 0xA7u, 0xAFu, 0xB1u, 0xB7u}) {
            const render::FontGlyph& g = font.GlyphFor(ch);
            if (c.symbols) {
                EXPECT_EQ(g.xOffset, 0) << ch;
                EXPECT_EQ(g.width, 22) << ch;
                EXPECT_EQ(g.advance, 22) << ch;
            } else {
                EXPECT_LT(g.width, 22) << ch;
            }
        }
        float w, h;
        font.MeasureText("Loading...", w, h, false);
        // The width is only held to a lower bound, since it depends on the drawn glyphs, but the
        // height of a single line must be exactly the line height.
        EXPECT_GT(w, 40.0f);
        EXPECT_EQ(h, c.lineHeight);
    }
}

TEST(BuiltinResources, GlyphRecordsCoverInkInTheirAtlas) {
    struct Case {
        int metrics, texture;
    } cases[] = {{res::kSystemFontMetrics, res::kSystemFontTexture},
                 {res::kStatisticsFontMetrics, res::kStatisticsFontTexture}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        std::span<const uint8_t> block = res::FindBuiltinResource(c.metrics);
        render::CBitmapFont font;
        ASSERT_TRUE(font.ParseMetrics(nullptr, 1, block.data(), block.size()));
        const platform::gfx::DdsImage image = ReadTexture(c.texture);
        ASSERT_EQ(image.format, Format::Dxt5);
        std::vector<uint32_t> argb(static_cast<size_t>(image.width) * image.height);
        ASSERT_TRUE(platform::gfx::DecodeToArgb(image.format, image.surfaces[0].data(), image.width, image.height,
                                                argb.data()));
        for (uint32_t ch = 33; ch < 256; ++ch) {
            const render::FontGlyph& g = font.GlyphFor(ch);
            // GlyphFor returns a reference into the font, so equal addresses mean the same record.
            // This skips characters that fall back to glyph 0 and those that share the space's
            // glyph.
            if (&g == &font.GlyphFor(0) || &g == &font.GlyphFor(' ')) {
                continue; // nothing to draw: the no-break space shares the space's glyph
            }
            SCOPED_TRACE(ch);
            // Rectangles lie on whole texels inside the atlas and are one line high.
            const float x0 = g.left * image.width, x1 = g.right * image.width;
            // The glyph edges are fractions of the atlas size, and multiplying by that size gives
            // texels: 0.25 of a 256-texel side would be 64. The exact comparisons below need that
            // product to come out without rounding error.
            const float y0 = g.top * image.height, y1 = g.bottom * image.height;
            ASSERT_EQ(x0, std::floor(x0));
            ASSERT_EQ(y0, std::floor(y0));
            ASSERT_EQ(x1 - x0, static_cast<float>(g.width));
            ASSERT_EQ(y1 - y0, font.LineHeight());
            // These two must stop the test, not just report: the loops below use the edges to
            // index argb, and a rectangle past the right or bottom edge could read outside the
            // vector.
            ASSERT_LE(x1, static_cast<float>(image.width));
            ASSERT_LE(y1, static_cast<float>(image.height));
            uint32_t maxAlpha = 0;
            for (uint32_t y = static_cast<uint32_t>(y0); y < static_cast<uint32_t>(y1); ++y) {
                for (uint32_t x = static_cast<uint32_t>(x0); x < static_cast<uint32_t>(x1); ++x) {
                    // Alpha is the top byte of each ARGB value. A maximum above 128 needs only one
                    // texel that is more than half opaque, so it catches records that point at an
                    // empty part of the atlas.
                    maxAlpha = std::max(maxAlpha, argb[static_cast<size_t>(y) * image.width + x] >> 24);
                }
            }
            EXPECT_GT(maxAlpha, 128u);
            // Only the sum is checked, so a negative offset passes as long as the advance
            // outweighs it.
            EXPECT_GT(g.xOffset + g.advance, 0);
        }
    }
}

TEST(BuiltinResources, TexturesAreSingleLevelDdsOfTheirFormats) {
    struct Case {
        int id;
        Format format;
    } cases[] = {{res::kSystemFontTexture, Format::Dxt5},
                 {res::kLoadingAnimation, Format::Dxt1},
                 {res::kLightSpotTexture, Format::Dxt5},
                 {res::kStatisticsFontTexture, Format::Dxt5},
                 {res::kCursorTexture, Format::A8R8G8B8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::span<const uint8_t> bytes = res::FindBuiltinResource(c.id);
        // A DDS file starts with a 4-byte mark and a 124-byte header, 128 together. Stopping here
        // on shorter data protects the memcmp, and also the unsigned subtraction below, which
        // would wrap around.
        ASSERT_GT(bytes.size(), 128u);
        EXPECT_EQ(std::memcmp(bytes.data(), "DDS ", 4), 0);
        const platform::gfx::DdsImage image = ReadTexture(c.id);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.levels, 1u);
        EXPECT_FALSE(image.cube);
        // The device copies everything after the header into level 0, so nothing may follow it.
        EXPECT_EQ(bytes.size() - 128, platform::gfx::LevelBytes(c.format, image.width, image.height));
    }
    // The loading animation is a sheet of 4 by 4 frames.
    const platform::gfx::DdsImage sheet = ReadTexture(res::kLoadingAnimation);
    // 16 is 4 frames times the 4-texel side of a DXT block, so each frame covers whole blocks and
    // shares none with its neighbour.
    EXPECT_EQ(sheet.width % 16, 0u);
    EXPECT_EQ(sheet.height % 16, 0u);
}

// The build embeds what fontgen drew then; a fresh run must give the very same bytes.
TEST(BuiltinResources, FontgenDrawsTheSameBytesEveryRun) {
    testsupport::TempDir out;
    std::vector<std::string> args = {FONTGEN_PATH, out.Path(), DEJAVU_SANS, DEJAVU_SANS_MONO};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // posix_spawn takes pointers to mutable characters. They point into the strings of args,
        // which must therefore stay unchanged until the process has been started.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a usable path. It returns
    // the error number itself, and 0 means success.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // The files may only be read once the generator has ended.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only for a process that exited normally, so WIFEXITED is tested
    // first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::pair<int, const char*> files[] = {{130, "sysfontt.abc"},  {132, "sysfontt.dds"},  {133, "loadanim.dds"},
                                                 {134, "lightspot.dds"}, {145, "sysfontt2.abc"}, {146, "sysfontt2.dds"},
                                                 {147, "cursor.dds"}};
    for (const auto& [id, name] : files) {
        std::span<const uint8_t> embedded = res::FindBuiltinResource(id);
        // Building the string from iterators keeps zero bytes, so the comparison covers the whole
        // content and its length.
        EXPECT_EQ(out.Read(name), std::string(embedded.begin(), embedded.end())) << name;
    }
}

} // namespace
