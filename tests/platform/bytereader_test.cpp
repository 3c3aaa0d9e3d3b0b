// The byte reader and writer every binary format goes through.
#include "platform/common/bytereader.h"

#include <gtest/gtest.h>

#include "platform/common/asciistring.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// The values differ in every byte, so a swapped order shows up, and the reader has to ask for them
// in the order they were written.
TEST(ByteReader, ReadsWhatTheWriterWroteLittleEndian) {
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    w.U8(0xAB);
    w.U16(0x1234);
    w.U32(0xDEADBEEF);
    w.I32(-2);
    w.F32(1.5f);
    w.U64(0x0102030405060708ull);
    w.CString("name");
    w.FixedString("pad", 6);
    // The terms are the encoded sizes in write order. CString takes 5 bytes for four letters and a
    // zero; FixedString fills all 6 bytes of its field, though "pad" has three letters.
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 4 + 8 + 5 + 6);
    EXPECT_EQ(bytes[1], 0x34); // low byte first
    EXPECT_EQ(bytes[2], 0x12);

    ByteReader r(bytes);
    uint8_t a;
    uint16_t b;
    uint32_t c;
    int32_t d;
    float e;
    uint64_t f;
    std::string name, pad;
    // The reads must stay in this order, since each starts where the one before it ended; && also
    // stops at the first failure.
    ASSERT_TRUE(r.U8(a) && r.U16(b) && r.U32(c) && r.I32(d) && r.F32(e) && r.U64(f) && r.CString(name, 16) &&
                r.FixedString(6, pad));
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, 0xDEADBEEFu);
    EXPECT_EQ(d, -2);
    EXPECT_EQ(e, 1.5f);
    EXPECT_EQ(f, 0x0102030405060708ull);
    EXPECT_EQ(name, "name");
    EXPECT_EQ(pad, "pad");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.Ok());
}

TEST(ByteReader, AReadPastTheEndConsumesNothingChangesNothingAndStaysFailed) {
    const uint8_t bytes[] = {1, 2, 3};
    ByteReader r(bytes, sizeof bytes);
    uint32_t value = 77;
    EXPECT_FALSE(r.U32(value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_FALSE(r.Ok());
    // Three bytes are left and the position is still 0, so a single byte would fit. The refusal
    // comes from the earlier failure alone.
    uint8_t small = 0;
    EXPECT_FALSE(r.U8(small)) << "a failed reader stays failed";
    EXPECT_EQ(small, 0);
}

TEST(ByteReader, CountsStringsAndTagsAreCheckedAgainstTheBytesLeft) {
    // The explicit length keeps the zero inside the text and the "abc" after it. The tag fills
    // offsets 0 to 3, the string 4 to 6, its zero 7 and "abc" 8 to 10.
    const std::string data("QOD \x05xy\0abc", 11);
    struct Case {
        const char* what;
        bool (*read)(ByteReader&);
        bool ok;
    } cases[] = {
        {"tag", [](ByteReader& r) { return r.Tag("QOD "); }, true},
        {"wrong tag", [](ByteReader& r) { return r.Tag("QAN "); }, false},
        {"huge count", [](ByteReader& r) { return r.Fits(0xFFFFFFFFFFFFFFFFull, 4); }, false},
        {"array beyond the end",
         [](ByteReader& r) {
             std::vector<uint32_t> v;
             // Three 32-bit values need 12 bytes and the data has 11.
             return r.Array(3, v);
         },
         false},
        {"string without its zero",
         [](ByteReader& r) {
             std::string s;
             // Skipping 8 leaves "abc" with no zero, so a generous limit does not help.
             return r.Skip(8) && r.CString(s, 100);
         },
         false},
        {"string zero beyond the limit",
         [](ByteReader& r) {
             std::string s;
             // The limit counts the zero: three characters and their terminator need 4, so 3 fails
             // here and 4 passes in the next case.
             return r.Skip(4) && r.CString(s, 3);
         },
         false},
        {"string at its limit",
         [](ByteReader& r) {
             std::string s;
             return r.Skip(4) && r.CString(s, 4) && s == "\x05xy";
         },
         true},
        {"seek to the end", [](ByteReader& r) { return r.Seek(11) && r.AtEnd(); }, true},
        {"seek past the end", [](ByteReader& r) { return r.Seek(12); }, false},
    };
    for (const Case& c : cases) {
        // A fresh reader per case, because a failure sticks.
        ByteReader r(data);
        EXPECT_EQ(c.read(r), c.ok) << c.what;
    }
}

TEST(ByteReader, FixedOffsetLoadsAndStoresAgreeWithTheStream) {
    uint8_t block[14] = {};
    platform::StoreLittle<uint32_t>(block, 0xA1B2C3D4u);
    platform::StoreLittle<int16_t>(block + 4, -3);
    platform::StoreLittle(block + 6, -0.25f);
    platform::StoreLittle<uint32_t>(block + 10, 0x01020304u);
    EXPECT_EQ(block[0], 0xD4);
    EXPECT_EQ(block[3], 0xA1);
    EXPECT_EQ(platform::LoadLittle<uint32_t>(block), 0xA1B2C3D4u);
    EXPECT_EQ(platform::LoadLittle<int16_t>(block + 4), -3);
    EXPECT_EQ(platform::LoadLittle<float>(block + 6), -0.25f);

    ByteReader r(block, sizeof block);
    uint32_t a, d;
    int16_t b;
    float c;
    ASSERT_TRUE(r.U32(a) && r.I16(b) && r.F32(c) && r.U32(d));
    EXPECT_EQ(a, 0xA1B2C3D4u);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(c, -0.25f);
    EXPECT_EQ(d, 0x01020304u);

    ByteReader runs(block, sizeof block);
    std::vector<uint16_t> words;
    std::vector<float> floats;
    // Six bytes go to the words: 0xA1B2C3D4 splits into its low and high halves and -3 reads as
    // 0xFFFD. That leaves the position at offset 6, where the float begins.
    ASSERT_TRUE(runs.Array(3, words) && runs.Floats(1, floats));
    EXPECT_EQ(words, (std::vector<uint16_t>{0xC3D4, 0xA1B2, 0xFFFD}));
    EXPECT_EQ(floats, std::vector<float>{-0.25f});
}

TEST(ByteWriter, PatchesOnlyWhatItHasWritten) {
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    w.U32(0);
    w.U16(0);
    // Bytes 1 to 4 become 44 33 22 11; the last patch then replaces the 11. The patch at 3 would
    // need bytes 3 to 6 of a 6-byte buffer and is dropped whole.
    w.PatchU32(1, 0x11223344u);
    w.PatchU32(3, 0xFFFFFFFFu); // would reach past the end
    w.PatchU16(4, 0xBEEF);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0x44, 0x33, 0x22, 0xEF, 0xBE}));
}

TEST(AsciiString, OnlyAsciiLettersChangeCase) {
    EXPECT_EQ(platform::AsciiLowered("MeshES/Rock\xC9.QOD"), "meshes/rock\xC9.qod");
    EXPECT_TRUE(platform::EqualsIgnoringAsciiCase("Config.QSC", "config.qsc"));
    // These two bytes differ by 0x20, just as ASCII cases do, so folding by that bit alone would
    // wrongly match them.
    EXPECT_FALSE(platform::EqualsIgnoringAsciiCase("\xC9", "\xE9"));
    EXPECT_TRUE(platform::StartsWithIgnoringAsciiCase("FULLINSTALL", "full"));
    EXPECT_FALSE(platform::StartsWithIgnoringAsciiCase("ful", "full"));
}

} // namespace
