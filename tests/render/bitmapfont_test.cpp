// The bitmap font: parsing of both metrics block types with every field checked against the block, measuring,
// and drawing through a recording renderer (quad positions for every flag, truncation, the character limit,
// the quote replacements and the pen continuing from one draw to the next).
#include "render/bitmapfont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/filemgr.h"
#include "support/abcwriter.h"
#include "support/recordingfontrenderer.h"
#include "support/tempdir.h"

namespace {

using render::CBitmapFont;
using render::TextDrawFlags;
using testsupport::AbcGlyph;
using testsupport::RecordingFontRenderer;

// Passed to ParseMetrics and looked for again in the recorded runs, to show that the index travels
// through the font unchanged.
constexpr int32_t kTexture = 7;

// Glyph i has left u = i / 100, so a recorded quad tells which glyph it shows.
AbcGlyph Glyph(int index, int16_t xOffset, int16_t width, int16_t advance) {
    // The right edge lies 0.005 further, half the step of 0.01 between glyphs, so neighbouring
    // ranges never touch and the left edge alone identifies a glyph.
    const float left = static_cast<float>(index) / 100.0f;
    return AbcGlyph{left, 0.5f, left + 0.005f, 0.75f, xOffset, width, advance};
}

// Line height 22, top offset 1, line spacing 20. Pen moves: fallback 5, space 4, 'a' 8, 'b' 9, '.' 3, '"' 3,
// '`' 2, '\'' 1, 0x93 4, the picture 0xA2 22. 0x84, 0x91, 0x92 and 0x94 are not mapped.
testsupport::AbcType5 TestFont() {
    testsupport::AbcType5 block;
    // Each of the 256 entries starts at glyph 0, the fallback, so whatever is not mapped below
    // draws that glyph and moves the pen by 5.
    block.map.assign(256, 0);
    // The pen moves by x offset plus advance, not by the advance alone: 'a' is 1 + 7 = 8 and '.'
    // is 1 + 2 = 3. The expected positions and widths in these tests build on those sums.
    block.glyphs = {Glyph(0, 0, 5, 5), Glyph(1, 0, 0, 4), Glyph(2, 1, 6, 7), Glyph(3, 0, 8, 9), Glyph(4, 1, 2, 2),
                    Glyph(5, 0, 3, 3), Glyph(6, 0, 2, 2), Glyph(7, 0, 1, 1), Glyph(8, 0, 4, 4), Glyph(9, 0, 22, 22)};
    block.map[' '] = 1;
    block.map['a'] = 2;
    block.map['b'] = 3;
    block.map['.'] = 4;
    block.map['"'] = 5;
    block.map['`'] = 6;
    block.map['\''] = 7;
    block.map[0x93] = 8;
    block.map[0xA2] = 9;
    return block;
}

int GlyphOf(const std::array<render::FontVertex, 4>& quad) {
    // Corner 0 is the bottom left one, so its u is the glyph's left edge. The product is rounded,
    // since 0.03f * 100 may land just below 3 and a plain cast would then name the glyph before.
    return static_cast<int>(std::lround(quad[0].u * 100.0f));
}

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The block is gone when SetUp returns. The tests can go on using the font only because
        // ParseMetrics takes a copy.
        const std::vector<uint8_t> block = testsupport::WriteAbc(TestFont());
        ASSERT_TRUE(font.ParseMetrics(&renderer, kTexture, block.data(), block.size()));
    }

    std::vector<int> Glyphs() const {
        std::vector<int> out;
        for (const auto& q : renderer.quads) {
            out.push_back(GlyphOf(q));
        }
        return out;
    }
    std::vector<float> LeftEdges() const {
        std::vector<float> out;
        for (const auto& q : renderer.quads) {
            out.push_back(q[0].x);
        }
        return out;
    }
    std::vector<float> TopEdges() const {
        std::vector<float> out;
        for (const auto& q : renderer.quads) {
            // Read from corner 1, the top left one; corner 0, used for the left edges, lies at the
            // bottom of the quad.
            out.push_back(q[1].y);
        }
        return out;
    }
    std::vector<uint32_t> Colours() const {
        std::vector<uint32_t> out;
        for (const auto& q : renderer.quads) {
            out.push_back(q[0].colour);
        }
        return out;
    }

    // Declared before the font, which is handed its address, so it is destroyed after the font.
    RecordingFontRenderer renderer;
    CBitmapFont font;
};

// --- parsing ---------------------------------------------------------------------------------------------------

TEST_F(BitmapFontTest, Type5BlockGivesItsHeaderMapAndGlyphs) {
    EXPECT_TRUE(font.IsUsable());
    EXPECT_EQ(font.LineHeight(), 22.0f);
    EXPECT_EQ(font.TopOffset(), 1.0f);
    // The header value the font does not use is still kept, so this field's position in the block
    // is checked too.
    EXPECT_EQ(font.UnusedHeaderValue(), 1.0f);
    EXPECT_EQ(font.lineSpacing, 20.0f);
    EXPECT_EQ(font.HighestMappedCharacter(), 255u);
    EXPECT_EQ(font.GlyphCount(), 10u);
    EXPECT_EQ(font.TextureIndex(), kTexture);
    EXPECT_EQ(font.GlyphFor('a').xOffset, 1);
    EXPECT_EQ(font.GlyphFor('a').width, 6);
    EXPECT_EQ(font.GlyphFor('a').advance, 7);
    EXPECT_FLOAT_EQ(font.GlyphFor('b').left, 0.03f);
    // Unmapped characters and characters above the map take glyph 0.
    EXPECT_EQ(&font.GlyphFor('z'), &font.GlyphFor(0));
    // The map ends at 255, so this character must be caught by a range check and not looked up.
    EXPECT_EQ(&font.GlyphFor(0x263A), &font.GlyphFor(0));
}

TEST(BitmapFontParse, KeepsItsOwnCopyOfTheBlock) {
    std::vector<uint8_t> block = testsupport::WriteAbc(TestFont());
    CBitmapFont font;
    // Parsing works without a renderer; one is needed only to draw.
    ASSERT_TRUE(font.ParseMetrics(nullptr, 0, block.data(), block.size()));
    // Overwrites every byte the font was given. A font that still pointed into this vector would
    // now read a line height and glyphs made of 0xFF bytes.
    std::fill(block.begin(), block.end(), 0xFF);
    EXPECT_EQ(font.LineHeight(), 22.0f);
    EXPECT_EQ(font.GlyphFor('a').advance, 7);
}

TEST(BitmapFontParse, MalformedBlocksAreRefusedAndDrawNothing) {
    const std::vector<uint8_t> good = testsupport::WriteAbc(TestFont());
    // 22 bytes of header and 256 map entries of 2 bytes each give 534, where the glyph count
    // starts. A cut at mapEnd + 2 therefore leaves only half of that count.
    const size_t mapEnd = 22 + 2 * 256;
    // n must not exceed the size of the good block, since it is added to begin() unchecked.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto withFont = [](auto change) {
        // Each change works on a new copy of the test font, so no case carries over into the next.
        testsupport::AbcType5 block = TestFont();
        change(block);
        return testsupport::WriteAbc(block);
    };
    testsupport::AbcType4 type4;
    // A range of 32 to 34 needs three records, and three are given, so the base block is
    // consistent until a case changes it.
    type4.first = 32;
    type4.last = 34;
    type4.glyphs = {Glyph(0, 0, 4, 4), Glyph(1, 0, 4, 4), Glyph(2, 0, 4, 4)};
    auto withType4 = [&](auto change) {
        testsupport::AbcType4 block = type4;
        change(block);
        return testsupport::WriteAbc(block);
    };
    // The limits are tested at their edge: 21 of 22 header bytes, one byte less than the whole
    // block, 11 glyphs counted with 10 present, and map entry 10 where the last glyph is 9.
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    } cases[] = {
        {"empty", {}},
        {"type only", cut(4)},
        {"type 5 header cut", cut(21)},
        {"map cut", cut(22 + 100)},
        {"glyph count cut", cut(mapEnd + 2)},
        {"last glyph record cut", cut(good.size() - 1)},
        {"more glyphs counted than present", withFont([](auto& b) { b.glyphCount = 11; })},
        {"negative glyph count", withFont([](auto& b) { b.glyphCount = -1; })},
        {"no glyphs", withFont([](auto& b) {
             // The map is cleared as well, so no entry above 0 is left pointing at a removed
             // glyph. What is missing then is glyph 0 itself, which every lookup falls back on.
             b.glyphs.clear();
             b.map.assign(256, 0);
         })},
        {"map entry past the glyphs", withFont([](auto& b) { b.map['a'] = 10; })},
        {"line height not a number", withFont([](auto& b) { b.lineHeight = std::nanf(""); })},
        {"infinite line spacing", withFont([](auto& b) { b.lineSpacing = std::numeric_limits<float>::infinity(); })},
        {"unknown type",
         [&] {
             std::vector<uint8_t> b = good;
             // The type is stored with its lowest byte first, so changing this one byte turns type
             // 5 into type 3 and leaves the rest of the block intact.
             b[0] = 3;
             return b;
         }()},
        {"type 4 header cut",
         [&] {
             std::vector<uint8_t> b = withType4([](auto&) {});
             b.resize(27);
             return b;
         }()},
        {"type 4 last below first", withType4([](auto& b) { b.last = 31; })},
        {"type 4 last character 0xFFFF", withType4([](auto& b) {
             // One past 0xFFFF is 0 in 16 bits, so a map size or a loop bound kept in that width
             // would wrap around at this character.
             b.first = 0xFFFF;
             b.last = 0xFFFF;
         })},
        {"type 4 records cut", withType4([](auto& b) { b.glyphs.pop_back(); })},
        {"type 4 texture width 0", withType4([](auto& b) { b.textureWidth = 0; })},
        {"type 4 texture height 0", withType4([](auto& b) { b.textureHeight = 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFontRenderer renderer;
        CBitmapFont font;
        EXPECT_FALSE(font.ParseMetrics(&renderer, kTexture, c.block.data(), c.block.size()));
        EXPECT_FALSE(font.IsUsable());
        // The -1 values show that Measure writes both results even for a font that holds no
        // metrics. Measure and Draw still return true, so a caller cannot tell a refused font by
        // their result; IsUsable is what tells it.
        float w = -1, h = -1;
        EXPECT_TRUE(font.Measure(u"ab", w, h, false));
        EXPECT_EQ(w, 0.0f);
        EXPECT_EQ(h, 0.0f);
        EXPECT_TRUE(font.Draw(10, 10, 0xFFFFFFFF, u"ab", 0, 0));
        // No run may even be begun, which is stricter than finding no quads.
        EXPECT_TRUE(renderer.runs.empty());
    }
}

TEST_F(BitmapFontTest, RefusedBlockAfterAGoodOneLeavesTheFontUnusable) {
    // Type 9 and nothing after it. SetUp has already parsed a good block, so the refusal must also
    // drop the old metrics, or the draw below would still show text.
    const uint8_t bad[] = {9, 0, 0, 0};
    EXPECT_FALSE(font.ParseMetrics(&renderer, kTexture, bad, sizeof bad));
    font.Draw(0, 0, 0xFFFFFFFF, u"ab", 0, 0);
    EXPECT_TRUE(renderer.runs.empty());
}

TEST(BitmapFontParse, Type4BlockBuildsItsMapAndWidensTheGlyphs) {
    testsupport::AbcType4 block;
    block.lineHeight = 16;
    block.textureWidth = 256;
    block.textureHeight = 128;
    block.first = 32;
    block.last = 34;
    block.glyphs = {AbcGlyph{0.25f, 0.5f, 0.5f, 1.0f, 0, 3, 4}, AbcGlyph{0.5f, 0.25f, 0.75f, 0.5f, 1, 5, 6},
                    AbcGlyph{0.0f, 0.0f, 0.125f, 0.25f, 0, 7, 8}};
    const std::vector<uint8_t> bytes = testsupport::WriteAbc(block);
    CBitmapFont font;
    ASSERT_TRUE(font.ParseMetrics(nullptr, 3, bytes.data(), bytes.size()));
    // A type 4 height of 16 comes out as 17 while the line spacing stays 16. In the same way the
    // glyph's width grows from 5 to 6 and its advance remains 6.
    EXPECT_EQ(font.LineHeight(), 17.0f);
    EXPECT_EQ(font.lineSpacing, 16.0f);
    EXPECT_EQ(font.FirstCharacter(), 32);
    EXPECT_EQ(font.LastCharacter(), 34);
    EXPECT_EQ(font.HighestMappedCharacter(), 34u);
    // Character 33 is the second of the range, 33 - 32 = 1, so the values below come from the
    // second record.
    const render::FontGlyph& g = font.GlyphFor(33);
    EXPECT_EQ(g.xOffset, 1);
    EXPECT_EQ(g.width, 6);
    EXPECT_EQ(g.advance, 6);
    // Texture coordinates are scaled by (size - 1) / size: the left edge 0.5 becomes 0.5 * 255 /
    // 256 = 0.498046875 across, and the top edge 0.25 becomes 0.25 * 127 / 128 = 0.248046875 down.
    EXPECT_FLOAT_EQ(g.left, 0.5f * 255 / 256);
    EXPECT_FLOAT_EQ(g.right, 0.75f * 255 / 256);
    EXPECT_FLOAT_EQ(g.top, 0.25f * 127 / 128);
    EXPECT_FLOAT_EQ(g.bottom, 0.5f * 127 / 128);
    // With the space first, control characters and characters past the last one draw the space.
    EXPECT_EQ(&font.GlyphFor('\t'), &font.GlyphFor(' '));
    EXPECT_EQ(&font.GlyphFor(35), &font.GlyphFor(' '));
    // The last character belongs to the range, so 34 has its own glyph, while 35 above already
    // falls back to the space.
    EXPECT_EQ(font.GlyphFor(34).advance, 8);
}

// --- loading ---------------------------------------------------------------------------------------------------

class BitmapFontLoadTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the directory exists by now. The relative
    // names in the tests below are then looked up inside it.
    BitmapFontLoadTest() { files.SetWorkingDirectory(root.Path()); }

    testsupport::TempDir root;
    files::CFileManager files;
    RecordingFontRenderer renderer;
    CBitmapFont font;
};

TEST_F(BitmapFontLoadTest, LoadsTheTextureThenTheMetricsFileBesideIt) {
    root.Write("fonts/menu.abc", testsupport::WriteAbc(TestFont()));
    // The texture goes by the bare name, while the metrics file has the same name with .abc added.
    // The index 12 must end up in the font.
    renderer.textures["fonts/menu"] = 12;
    EXPECT_TRUE(font.Load(&renderer, "fonts/menu"));
    EXPECT_TRUE(font.IsUsable());
    EXPECT_EQ(font.TextureIndex(), 12);
    EXPECT_EQ(font.lineSpacing, 20.0f);
}

TEST_F(BitmapFontLoadTest, FailsWithoutTheTextureTheFileOrAGoodBlock) {
    // Each name lacks exactly one thing: plain has good metrics but no texture, nofile has a
    // texture but no metrics, and broken has both but its block ends after the type.
    root.Write("plain.abc", testsupport::WriteAbc(TestFont()));
    // The length is given because a string built from the literal alone would stop at the first
    // zero byte and write one byte instead of four.
    root.Write("broken.abc", std::string("\x05\x00\x00\x00", 4));
    renderer.textures["broken"] = 2;
    renderer.textures["nofile"] = 3;
    EXPECT_FALSE(font.Load(&renderer, "plain")); // the texture is missing
    EXPECT_FALSE(font.Load(&renderer, "nofile"));
    EXPECT_FALSE(font.Load(&renderer, "broken"));
    EXPECT_FALSE(font.IsUsable());
}

// --- measuring -------------------------------------------------------------------------------------------------

TEST_F(BitmapFontTest, MeasuresWidestLineAndLineBottoms) {
    // The width is the widest line's sum of pen moves, "ab" being 8 + 9 = 17. The height is 22 for
    // the first line and 20 for each further one, so "b\nbbb\na" is 27 by 22 + 2 * 20 = 62, and a
    // trailing break counts as a line. A zero character ends the text, and U+263A adds the
    // fallback's 5.
    struct Case {
        std::u16string text;
        // Stops at the first line break. With a break in front, nothing has been measured yet, so
        // even the height stays 0.
        bool stop;
        // Applied to the finished sums: at a y scale of 2, "a\nb" is (22 + 20) * 2 = 84 high.
        float xScale, yScale;
        float width, height;
    } cases[] = {
        {u"", false, 1, 1, 0, 0},
        {u"ab", false, 1, 1, 17, 22},
        {u"ab\n", false, 1, 1, 17, 42},
        {u"a\nab", false, 1, 1, 17, 42},
        {u"b\nbbb\na", false, 1, 1, 27, 62},
        {u"\nab", true, 1, 1, 0, 0},
        {u"ab\nbbb", true, 1, 1, 17, 22},
        {u"ab", false, 2, 0.5f, 34, 11},
        {u"a\nb", false, 1, 2, 9, 84},
        {std::u16string(u"a\0b", 3), false, 1, 1, 8, 22},
        {u"a\u263A", false, 1, 1, 13, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // Set for every case, because the one font is shared and would keep the scale of the case
        // before.
        font.SetScale(c.xScale, c.yScale);
        float w = -1, h = -1;
        EXPECT_TRUE(font.Measure(c.text, w, h, c.stop));
        EXPECT_FLOAT_EQ(w, c.width);
        EXPECT_FLOAT_EQ(h, c.height);
    }
}

TEST_F(BitmapFontTest, MeasureTextTakesBytesAsTheirOwnCharacters) {
    float w, h;
    // The byte must be widened without its sign. Where char is signed, 0x93 would otherwise become
    // 0xFF93, lie above the map and measure 5 from the fallback glyph instead of 4.
    font.MeasureText("\x93", w, h, false);
    EXPECT_EQ(w, 4.0f); // its own glyph, not the straight quote that DrawText shows
    font.MeasureText("a\xA2", w, h, false);
    // 'a' moves the pen by 8 and the picture by 22.
    EXPECT_EQ(w, 30.0f);
}

// --- drawing ---------------------------------------------------------------------------------------------------

TEST_F(BitmapFontTest, DrawsOneQuadPerGlyphFromTheFlooredPen) {
    // The blend type has to show up in the low bits of the render mode recorded below.
    font.blendType = 5;
    font.Draw(10.7f, 20.2f, 0x80112233u, u"ab", TextDrawFlags::Left, 0);
    ASSERT_EQ(renderer.runs.size(), 1u);
    EXPECT_EQ(renderer.runs[0].texture, kTexture);
    EXPECT_EQ(renderer.runs[0].renderMode, 0xE0000005u);
    EXPECT_TRUE(renderer.runs[0].ended);
    ASSERT_EQ(renderer.quads.size(), 2u);
    // 'a': pen (10, 19) after the top offset, x offset 1, width 6, quad height 22, half a pixel up and left.
    const auto& a = renderer.quads[0];
    // The corners run bottom left, top left, top right, bottom right. Across, 10 + 1 - 0.5 = 10.5
    // and 6 more make 16.5; down, 19 - 0.5 = 18.5 and 22 more make 40.5.
    const float expect[4][4] = {{10.5f, 40.5f, 0.02f, 0.75f},
                                {10.5f, 18.5f, 0.02f, 0.5f},
                                {16.5f, 18.5f, 0.025f, 0.5f},
                                {16.5f, 40.5f, 0.025f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(a[i].x, expect[i][0]);
        EXPECT_FLOAT_EQ(a[i].y, expect[i][1]);
        EXPECT_FLOAT_EQ(a[i].u, expect[i][2]);
        EXPECT_FLOAT_EQ(a[i].v, expect[i][3]);
        EXPECT_EQ(a[i].z, 0.0f);
        EXPECT_EQ(a[i].rhw, 1.0f);
        EXPECT_EQ(a[i].colour, 0x80112233u);
    }
    // 'b' starts at pen 10 + 8 = 18 with no x offset, so its edges are 17.5 and 17.5 + 8 = 25.5.
    // The pen then ends at 18 + 9 = 27, counted from the floored 10 and not from 10.7.
    EXPECT_FLOAT_EQ(renderer.quads[1][0].x, 17.5f);
    EXPECT_FLOAT_EQ(renderer.quads[1][3].x, 25.5f);
    EXPECT_EQ(font.penX, 27.0f);
    EXPECT_EQ(font.penY, 19.0f);
}

TEST_F(BitmapFontTest, AlignmentFlagsPlaceEachLine) {
    // The lines are 17 and 9 wide. Right alignment starts them at 83 and 91. Centring gives 91.5
    // and 95.5, which are floored to 91 and 95. Each quad then adds its glyph's x offset and loses
    // half a pixel, so the first 'a' is at 91 + 1 - 0.5 = 91.5. With both flags set, centring
    // wins.
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<float> left;
    } cases[] = {
        {"left", TextDrawFlags::Left, {100.5f, 107.5f, 99.5f}},
        {"right", TextDrawFlags::Right, {83.5f, 90.5f, 90.5f}},
        {"x-centred", TextDrawFlags::XCentred, {91.5f, 98.5f, 94.5f}},
        {"right and x-centred centre", TextDrawFlags::Right | TextDrawFlags::XCentred, {91.5f, 98.5f, 94.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quads of successive draws pile up in the recorder, so each case has to start empty.
        renderer.Clear();
        font.Draw(100, 1, 0xFFFFFFFF, u"ab\nb", c.flags, 0);
        EXPECT_EQ(LeftEdges(), c.left);
        EXPECT_EQ(TopEdges(), (std::vector<float>{-0.5f, -0.5f, 19.5f}));
    }
}

TEST_F(BitmapFontTest, YCentredCentresTheWholeText) {
    font.Draw(0, 101, 0xFFFFFFFF, u"a\nb", TextDrawFlags::YCentred, 0);
    // 42 pixels high around y 100 (after the top offset): the first line's pen at 79.
    EXPECT_EQ(TopEdges(), (std::vector<float>{78.5f, 98.5f}));
}

TEST_F(BitmapFontTest, LineBreakReturnsToTheUnflooredX) {
    // The first line starts at the floored 10, putting 'a' at 10 + 1 - 0.5 = 10.5. The break goes
    // back to 10.5 itself, so 'b' is at 10.5 - 0.5 = 10 and the pen ends at 10.5 + 9 = 19.5.
    font.Draw(10.5f, 1, 0xFFFFFFFF, u"a\nb", 0, 0);
    EXPECT_EQ(LeftEdges(), (std::vector<float>{10.5f, 10.0f}));
    EXPECT_EQ(font.penX, 19.5f);
    EXPECT_EQ(font.penY, 20.0f);
}

TEST_F(BitmapFontTest, ScaleSlantAndTexelOffsetShapeTheQuads) {
    font.SetScale(2, 0.5f);
    font.slant = 3;
    renderer.alternativeTexelOffset = true;
    font.Draw(0, 1, 0xFFFFFFFF, u"ab\nb", 0, 0);
    ASSERT_EQ(renderer.quads.size(), 3u);
    const auto& a = renderer.quads[0];
    // The x offset 1 is doubled by the scale. The alternative texel offset moves the quad left by
    // 1/32 instead of half a pixel, while the vertical half pixel stays, as the top at -0.5 shows.
    const float x0 = 2.0f - 1.0f / 32;
    EXPECT_FLOAT_EQ(a[0].x, x0);
    // The slant moves only the two top corners, and by its plain value of 3: the x scale of 2 does
    // not apply to it.
    EXPECT_FLOAT_EQ(a[1].x, x0 + 3);
    EXPECT_FLOAT_EQ(a[2].x, x0 + 12 + 3);
    EXPECT_FLOAT_EQ(a[3].x, x0 + 12);
    EXPECT_FLOAT_EQ(a[1].y, -0.5f);
    EXPECT_FLOAT_EQ(a[0].y, 10.5f);
    // 'a' moves the pen by (1 + 7) * 2 = 16.
    EXPECT_FLOAT_EQ(renderer.quads[1][0].x, 16.0f - 1.0f / 32);
    // The next line is the scaled line spacing lower.
    EXPECT_FLOAT_EQ(renderer.quads[2][1].y, 9.5f);
}

TEST_F(BitmapFontTest, TruncatedFirstLineEndsWithAnEllipsis) {
    // Ellipsis 9 wide: 'a' (1 + 6 + 9 = 16) and 'b' (8 + 8 + 9 = 25) fit in 30, the next 'a' (17 + 7 + 9) not.
    font.Draw(0, 1, 0xFF00FF00u, u"ababab\nb", TextDrawFlags::Truncated, 30);
    // Glyph 4 is the dot. The second line's 'b' is missing: once the first line is cut, nothing
    // after it is drawn.
    EXPECT_EQ(Glyphs(), (std::vector<int>{2, 3, 4, 4, 4}));
    // The dots start at pen 8 + 9 = 17 and move it by 3 each, their x offset of 1 included: 17 + 1
    // - 0.5 = 17.5, then 20.5 and 23.5. The pen is left at 17 + 9 = 26.
    EXPECT_EQ(LeftEdges(), (std::vector<float>{0.5f, 7.5f, 17.5f, 20.5f, 23.5f}));
    // The dots stay on the text's line, in its colour, as a draw of their own.
    EXPECT_EQ(TopEdges(), (std::vector<float>{-0.5f, -0.5f, -0.5f, -0.5f, -0.5f}));
    EXPECT_EQ(Colours(), (std::vector<uint32_t>(5, 0xFF00FF00u)));
    ASSERT_EQ(renderer.runs.size(), 2u);
    EXPECT_TRUE(renderer.runs[0].ended);
    EXPECT_TRUE(renderer.runs[1].ended);
    EXPECT_EQ(font.penX, 26.0f);
}

TEST_F(BitmapFontTest, TruncatedDrawsEverythingWhenTheFirstLineFitsOrNoWidthIsGiven) {
    // The first line is exactly 17 wide and still counts as fitting. Only that line is compared
    // with the width, so the second one is drawn in full although it is 51 wide: 2 + 6 = 8 quads.
    font.Draw(0, 1, 0xFFFFFFFF, u"ab\nababab", TextDrawFlags::Truncated, 17);
    EXPECT_EQ(renderer.quads.size(), 8u);
    renderer.Clear();
    // A width of 0 means no limit here, not a limit that nothing fits into.
    font.Draw(0, 1, 0xFFFFFFFF, u"ababab", TextDrawFlags::Truncated, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{2, 3, 2, 3, 2, 3}));
}

TEST_F(BitmapFontTest, CharacterLimitCountsGlyphsNotLineBreaks) {
    font.characterLimit = 0;
    font.Draw(0, 0, 0xFFFFFFFF, u"ab", 0, 0);
    EXPECT_TRUE(renderer.quads.empty());
    font.characterLimit = 3;
    // The break uses up none of the limit, so 'a', 'b' and 'a' are drawn and the last 'b' is
    // dropped.
    font.Draw(0, 0, 0xFFFFFFFF, u"a\nbab", 0, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{2, 3, 2}));
}

TEST_F(BitmapFontTest, LastCharactersOfTheLimitFadeToWhite) {
    // Over the last three places of the limit the colour moves to white by thirds, alpha included.
    // From black the channels reach 0x54 = 84 and 0xA9 = 169, one below the exact 85 and 170, and
    // then 255. Places are counted from the limit, not from the text's end: with limit 3, "ab"
    // takes only the first two steps and never reaches white.
    struct Case {
        std::u16string text;
        uint32_t limit;
        uint32_t colour;
        std::vector<uint32_t> colours;
    } cases[] = {
        {u"abab", 4, 0xFF000000u, {0xFF000000u, 0xFE545454u, 0xFEA9A9A9u, 0xFFFFFFFFu}},
        {u"ab", 3, 0xFF000000u, {0xFE545454u, 0xFEA9A9A9u}},
        {u"ab", CBitmapFont::kNoCharacterLimit, 0x12345678u, {0x12345678u, 0x12345678u}},
        // The symbol glyphs are light grey whatever the colour, keeping its alpha.
        {u"\u00A2a", CBitmapFont::kNoCharacterLimit, 0x80123456u, {0x80CFCFCFu, 0x80123456u}},
        {u"a\u00A2", 2, 0x00000000u, {0xA9A9A9A9u, 0xFFCFCFCFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        renderer.Clear();
        font.characterLimit = c.limit;
        font.Draw(0, 0, c.colour, c.text, 0, 0);
        EXPECT_EQ(Colours(), c.colours);
    }
}

TEST_F(BitmapFontTest, DrawTextStraightensTypographicQuotes) {
    // The bytes 0x84, 0x93 and 0x94 become the straight double quote, 0x91 the backquote and 0x92
    // the apostrophe, before the map is consulted.
    font.DrawText(0, 0, 0xFFFFFFFF, "\x84\x93\x94\x91\x92", 0, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{5, 5, 5, 6, 7}));
    renderer.Clear();
    // Draw takes the same codes as they are: 0x93 shows its own glyph 8, and the four codes
    // without a map entry show the fallback.
    font.Draw(0, 0, 0xFFFFFFFF, u"\u0084\u0093\u0094\u0091\u0092", 0, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{0, 8, 0, 0, 0}));
}

TEST_F(BitmapFontTest, DrawTextAtLastPosContinuesWhereTheLastDrawEnded) {
    font.DrawText(10.7f, 20.2f, 0xFFFFFFFF, "ab", 0, 0);
    // The stored pen (27, 19) is used as it stands: 'a' lands at 27 + 1 - 0.5 = 27.5, and the top
    // offset is not taken off a second time, which would put it a pixel higher.
    font.DrawTextAtLastPos(0xFFFFFFFF, "a", 0, 0);
    EXPECT_EQ(LeftEdges(), (std::vector<float>{10.5f, 17.5f, 27.5f}));
    EXPECT_EQ(TopEdges(), (std::vector<float>{18.5f, 18.5f, 18.5f}));
    renderer.Clear();
    font.DrawText(0, 1, 0xFFFFFFFF, "a\n", 0, 0);
    // After a trailing break the pen is at the start of the next line, (0, 20), so the following
    // draw begins there and not behind the 'a'.
    font.DrawTextAtLastPos(0xFFFFFFFF, "b", 0, 0);
    EXPECT_EQ(LeftEdges(), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(TopEdges(), (std::vector<float>{-0.5f, 19.5f}));
}

TEST(BitmapFontDefaults, EmptyFontHasTheDefaultsAndDrawsNothing) {
    CBitmapFont font;
    EXPECT_FALSE(font.IsUsable());
    EXPECT_EQ(font.LineHeight(), 36.0f);
    EXPECT_EQ(font.lineSpacing, 36.0f);
    EXPECT_EQ(font.TopOffset(), 0.0f);
    EXPECT_EQ(font.XScale(), 1.0f);
    EXPECT_EQ(font.YScale(), 1.0f);
    EXPECT_EQ(font.blendType, 0u);
    // The default has to be a huge limit, since 0 would stop every glyph from being drawn.
    EXPECT_EQ(font.characterLimit, 0xFFFFFFFFu);
    // No renderer was ever given, so Draw must return before it needs one, and still report
    // success.
    EXPECT_TRUE(font.Draw(0, 0, 0xFFFFFFFF, u"ab", 0, 0));
}

} // namespace
